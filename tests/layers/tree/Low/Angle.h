#pragma once
// Runs against the layers with angle brackets: the check must refuse it.
#include <High/High.h>
