#pragma once
// Keeps to the layers in every form: the check must let it pass.
#include "High.h"
#include "Low/Low.h"
#include <Low/Low.h>
#include <juce_core/juce_core.h>
#include <vector>
