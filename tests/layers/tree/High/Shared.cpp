// Sits in Low with its header, so High's files are above it.
#include "High/Shared.h"
#include "High/High.h"
