/*
 * A fixed table of faults, each pairing a name and description with a function that breaks one
 * part of the rig: the board, fans, RAM, system bus, LEDs, touch panel, motor, a disk or the
 * Ethernet link. faults() exposes the whole table, which the usage error prints; findFault looks
 * one up by exact name, and each chosen fault's function is then called once on the rig.
 */
#include "sim/app/SimAppFaults.h"

#include "sim/SimBoardLeds.h"
#include "sim/SimControllerBoard.h"
#include "sim/SimFanController.h"
#include "sim/SimulatedDevice.h"
#include "sim/SimPlatterMotor.h"
#include "sim/app/SimAppBus.h"
#include "sim/app/SimAppDevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace SimApp
{

namespace
{
    // Names should stay distinct: findFault returns the first entry whose name matches.
    const Fault kFaults[] = {
        { "board-unplugged", "the controller board is not plugged in", [] (Rig& rig)
          { rig.board.unplug(); } },
        { "fan-silent", "the fan controller does not answer", [] (Rig& rig)
          {
              // Only the silent flag changes; every other fault field keeps its default.
              Sim::SimFanController::Faults silent;
              silent.silent = true;
              rig.fans.setFaults (silent);
          } },
        { "ram-mismatch", "a RAM cell does not hold its value: bit 0 of a byte is stuck at 0", [] (Rig& rig)
          { rig.device.deviceCalls.setStuckBit (1000, 0, false); } },
        { "bus-restart", "the system bus and BlueZ restart at the script's bus-restart step", [] (Rig& rig)
          {
              // The run's own bus, so that the step can end it and start it again.
              std::string why;
              // A bus that cannot start ends the whole program here with status 1, before the
              // application runs.
              if (! OwnBus::start (rig.scratch / "bus", why))
              {
                  std::fprintf (stderr, "sim_app: bus-restart: %s\n", why.c_str());
                  std::exit (1);
              }
          } },
        { "led-dead-channel", "one LED channel of the controller board is dead: the USB LED never lights", [] (Rig& rig)
          { rig.leds.killNoteLed (0x2d); } },
        { "touch-corner", "the touch panel never reports its bottom right corner (from 1080, 600 on)", [] (Rig& rig)
          {
              // The portrait panel's raw units: the operator's (x, y) is column y of line 1279 - x.
              rig.device.input.setDeadRegion (Sim::SimInput::Region { 600.0, 0.0, 800.0, 200.0 });
          } },
        { "motor-wrong-speed", "the platter turns at 30 RPM whatever speed is asked for", [] (Rig& rig)
          {
              Sim::SimPlatterMotor::Faults faults;
              faults.countsPerSecond = 1800;
              rig.motor.setFaults (faults);
          } },
        { "storage-missing", "no stick in the second back USB port", [] (Rig& rig)
          { removeDisk (rig, kBackUSB2Disk); } },
        { "ethernet-no-carrier", "the Ethernet cable carries no link", [] (Rig& rig)
          { unplugEthernetCable (rig); } },
    };
} // namespace

std::span<const Fault> faults()
{
    // The span views the static table, so it stays valid for the whole program.
    return kFaults;
}

const Fault* findFault (const char* name)
{
    // Linear, case-sensitive scan; the name passed must not be null.
    for (const auto& fault : kFaults)
        if (std::strcmp (fault.name, name) == 0)
            return &fault;
    // The caller treats null as an unknown name and lists the known ones.
    return nullptr;
}

} // namespace SimApp
