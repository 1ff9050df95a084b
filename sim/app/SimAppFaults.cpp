#include "sim/app/SimAppFaults.h"

#include "sim/SimControllerBoard.h"

#include <cstring>

namespace SimApp
{

namespace
{
    const Fault kFaults[] = {
        { "board-unplugged", "the controller board is not plugged in", [] (Rig& rig)
          { rig.board.unplug(); } },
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
