#include "sim/app/SimAppFaults.h"

#include "sim/SimControllerBoard.h"
#include "sim/app/SimAppBus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace SimApp
{

namespace
{
    const Fault kFaults[] = {
        { "board-unplugged", "the controller board is not plugged in", [] (Rig& rig)
          { rig.board.unplug(); } },
        { "bus-restart", "the system bus and BlueZ restart at the script's bus-restart step", [] (Rig& rig)
          {
              // The run's own bus, so that the step can end it and start it again.
              std::string why;
              if (! OwnBus::start (rig.scratch / "bus", why))
              {
                  std::fprintf (stderr, "sim_app: bus-restart: %s\n", why.c_str());
                  std::exit (1);
              }
          } },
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
