#pragma once
// The same by a path from this folder: the check must refuse it.
#include "../Own/Page.h"
