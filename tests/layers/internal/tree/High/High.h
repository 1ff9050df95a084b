#pragma once
#include "Low/Public.h"
// Another layer's internals: the check must refuse it.
#include "Low/native/Inner.h"
