#pragma once
// Shared code that includes a part's own file: the check must refuse it.
#include "High/Own/Page.h"
