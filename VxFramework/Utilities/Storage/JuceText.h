#pragma once

// Text from outside into JUCE: Vx::ToValidUtf8 and Vx::ToJuceString.  They
// live in the backend, the bottom layer, whose own listings (MIDI clients,
// ALSA names) take the same conversion.
#include "JuceBackend/ValidUtf8.h"
