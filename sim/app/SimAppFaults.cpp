#include "sim/app/SimAppFaults.h"

#include "sim/SimControllerBoard.h"
#include "sim/SimPlatterMotor.h"
#include "sim/app/SimAppDevice.h"

#include <cstring>

namespace SimApp
{

namespace
{
    const Fault kFaults[] = {
        { "board-unplugged", "the controller board is not plugged in", [] (Rig& rig)
          { rig.board.unplug(); } },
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
