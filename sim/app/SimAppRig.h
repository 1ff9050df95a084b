#pragma once

// What the simulator runs the application on: the simulated device and its
// stand-ins, for the faults a run plants before the application starts.

#include <filesystem>

namespace Sim
{
class SimulatedDevice;
class SimControllerBoard;
class SimBoardLeds;
class SimPlatterMotor;
class SimFanController;
class SimAlsa;
} // namespace Sim

namespace SimApp
{

struct Rig
{
    Sim::SimulatedDevice& device;
    Sim::SimControllerBoard& board;
    Sim::SimBoardLeds& leds;
    Sim::SimPlatterMotor& motor;
    Sim::SimFanController& fans;
    Sim::SimAlsa& alsa;
    // The run's own files, beside its pictures.
    std::filesystem::path scratch;
};

} // namespace SimApp
