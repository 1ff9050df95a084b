#pragma once
// A part's own file builds on the shared one: the check must let it pass.
#include "High/Common/Kit.h"
