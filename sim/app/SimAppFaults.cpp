#include "sim/app/SimAppFaults.h"

#include "sim/SimControllerBoard.h"
#include "sim/SimFanController.h"
#include "sim/SimulatedDevice.h"

#include <cstring>

namespace SimApp
{

namespace
{
    const Fault kFaults[] = {
        { "board-unplugged", "the controller board is not plugged in", [] (Rig& rig)
          { rig.board.unplug(); } },
        { "fan-silent", "the fan controller does not answer", [] (Rig& rig)
          {
              Sim::SimFanController::Faults silent;
              silent.silent = true;
              rig.fans.setFaults (silent);
          } },
        { "ram-mismatch", "a RAM cell does not hold its value: bit 0 of a byte is stuck at 0", [] (Rig& rig)
          { rig.device.deviceCalls.setStuckBit (1000, 0, false); } },
    };
} // namespace

std::span<const Fault> faults()
{
    return kFaults;
}

const Fault* findFault (const char* name)
{
    for (const auto& fault : kFaults)
        if (std::strcmp (fault.name, name) == 0)
            return &fault;
    return nullptr;
}

} // namespace SimApp
