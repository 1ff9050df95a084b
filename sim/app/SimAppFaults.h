#pragma once

// The faults of a unit that sim_app can simulate (--fault <name>), each put
// in place after the simulated device is installed and before the
// application starts.

#include "sim/app/SimAppRig.h"

#include <span>

namespace SimApp
{

struct Fault
{
    const char* name;
    const char* description;
    void (*apply) (Rig&);
};

std::span<const Fault> faults();

/** The fault of that name; null for none. */
const Fault* findFault (const char* name);

} // namespace SimApp
