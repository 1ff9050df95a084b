#pragma once
// Shared by High's parts; includes nothing of theirs.
#include "Low/Low.h"
