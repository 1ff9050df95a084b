#pragma once

// What the device's ALSA MIDI backend tells of JUCE's MIDI ports beyond JUCE's
// own calls.  The backend itself is native/juce_linux_Midi.h.

#include <juce_audio_devices/juce_audio_devices.h>

namespace juce
{

/** Whether an input opened by its device is still connected to that device:
    ALSA reports the subscription from the device's port to the input's own
    port.  An unplugged device takes its subscriptions with it.  False for
    inputs made by createNewDevice, which have no device. */
bool isConnected (const MidiInput& input);

/** The same for an output: the subscription from its own port to the device's. */
bool isConnected (const MidiOutput& output);

} // namespace juce
