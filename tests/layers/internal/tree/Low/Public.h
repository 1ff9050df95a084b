#pragma once
// Its own layer's internals: allowed.
#include "Low/native/Inner.h"
