#pragma once

// What the device view and its pages ask of test views that are separate
// classes (the remote player control test, the MIDI monitors, the serial
// number test): each such class registers its operation here when it
// is built into the application.  An operation nobody registered, or one that
// refuses the control (not of its class), leaves the caller's step undone
// after an assertion.

#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/ObjectBase/RefCountedObject.h"
#include "VxFramework/Utilities/Storage/StringT.h"

#include <cstdint>
#include <string>

namespace Vx
{
class LControl;

// The remote player control test's set-up.
struct RemotePlayerConfiguration
{
    MidiMessage remoteStartMessage;
    MidiMessage remoteStopMessage;
    bool useAudioDevice = false;
    // A regular expression for the audio device's description.
    std::string audioDeviceNamePattern;
    // Stored by the test view, read nowhere.
    std::int32_t reserved = 0;
    double sampleRate = 0.0;
};

// A MIDI monitor's input, listening and length.
struct MidiMonitorSetup
{
    StringT<char, unsigned short> inputPortName;
    // Listens exactly while visible with its ancestors.
    bool listenWhileVisible = true;
    // 0 leaves the monitor's own limit.
    std::int32_t maxMessages = 0;
};

// Each returns false when the control is not of its class.
using RemotePlayerConfigurer = bool (*)(LControl& view, const RemotePlayerConfiguration& configuration);
using MidiMonitorConfigurer = bool (*)(LControl& monitor, const MidiMonitorSetup& setup);
using SerialScanReadiness = bool (*)(LControl& view, bool ready);

// Register (or with null remove) each operation; the class that implements
// it does so at the application's start-up.
void RegisterRemotePlayerConfigurer(RemotePlayerConfigurer operation);
void RegisterMidiMonitorConfigurer(MidiMonitorConfigurer operation);
void RegisterSerialScanReadiness(SerialScanReadiness operation);

// The operations on the control; false (after an assertion) for a null
// control, an unregistered operation or a control it refuses.
bool ConfigureRemotePlayer(const RCPtr<LControl>& view, const RemotePlayerConfiguration& configuration);
bool ConfigureMidiMonitor(const RCPtr<LControl>& monitor, const MidiMonitorSetup& setup);
bool SetSerialReadyForScan(const RCPtr<LControl>& view, bool ready);
} // namespace Vx
