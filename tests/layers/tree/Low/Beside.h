#pragma once
// Runs against the layers by a path from this folder: the check must refuse it.
#include "../High/High.h"
