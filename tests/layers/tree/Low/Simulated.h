#pragma once
// Product code never includes the simulator, however it is written.
#include <sim/Sim.h>
