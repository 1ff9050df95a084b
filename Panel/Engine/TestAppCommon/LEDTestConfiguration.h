#pragma once

#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/MidiAndAudio/Midi/MidiPortProperties.h"
#include "VxFramework/Utilities/Storage/ArrayUtils.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <cstdint>

namespace Vx
{
// One LED of the control surface: its control on the LED test page and the
// messages that put the hardware LED into each look.
struct LEDBinding
{
    // Look indices of the LED controls.
    static constexpr std::int32_t kLookOff = 0;
    static constexpr std::int32_t kLookOn = 1; // white on RGB LEDs
    static constexpr std::int32_t kLookRed = 2;
    static constexpr std::int32_t kLookGreen = 3;
    static constexpr std::int32_t kLookBlue = 4;

    struct Look
    {
        std::int32_t lookIndex = kLookOff;
        // Sent to the control surface to show this look.
        Array<MidiMessage> messages;
    };

    // Group ("ledGroup") and control name.
    StringArrayT<char, unsigned short> controlPath;
    Look offLook;
    Look onLook;
    // The looks the test steps the LED through, in order.
    Array<Look> testLooks;
};

// The LED test's device data: which messages show each LED's looks, switch
// every LED on or off, and which encoder messages step the test.
class LEDTestConfiguration
{
public:
    // CreateLEDMessage kinds.
    static constexpr std::int32_t kControlChange = 0;
    static constexpr std::int32_t kNote = 1;

    // The one configuration, built on first use from the control surface's
    // port as the MIDI manager knows it then.
    static const LEDTestConfiguration& GetInstance();

    // Built now, from the control surface's port as the MIDI manager knows it
    // (default properties when it knows none).
    LEDTestConfiguration();

    const Array<LEDBinding>& GetBindings() const { return mBindings; }
    std::uint32_t GetBindingCount() const { return mBindings.GetCount(); }
    // False, out unchanged, for an index beyond the end.
    bool GetBinding(std::uint32_t index, LEDBinding& out) const;
    void AddBinding(const LEDBinding& binding) { mBindings.Add(binding); }

    const MidiPortProperties& GetControllerPort() const { return mControllerPort; }
    const Array<MidiMessage>& GetNoteOnMessages() const { return mNoteOnMessages; }
    const Array<MidiMessage>& GetNoteOffMessages() const { return mNoteOffMessages; }
    Array<MidiMessage> GetInitializationMessages() const { return mInitializationMessages; }
    Array<MidiMessage> GetTerminationMessages() const { return mTerminationMessages; }
    const MidiMessage& GetEncoderIncrementMessage() const { return mEncoderIncrementMessage; }
    const MidiMessage& GetEncoderDecrementMessage() const { return mEncoderDecrementMessage; }

    // kControlChange: B0 + channel, number, value.  kNote: value 0 gives a
    // note-off 80 + channel, number, 00; values 1 and 2 a note-on with that
    // velocity.  Another kind or note value, a channel above 15 or a number
    // or value that is no 7-bit value is asserted and gives an empty message,
    // which no port sends.
    static MidiMessage CreateLEDMessage(std::int32_t kind, std::int32_t channel, std::int32_t number,
                                        std::int32_t value);
    // The set-RGB-LED message of the controller port for a colour 0xAARRGGBB.
    MidiMessage CreateRGBLEDMessage(signed char ledIndex, signed char ledNumber, std::uint32_t color) const;

    // Three-byte channel messages, refused as CreateLEDMessage refuses them.
    static MidiMessage CreateControlChangeMessage(std::int32_t channel, std::int32_t number, std::int32_t value);
    static MidiMessage CreateNoteOnMessage(std::int32_t channel, std::int32_t number, std::int32_t value);
    static MidiMessage CreateNoteOffMessage(std::int32_t channel, std::int32_t number, std::int32_t value);

private:
    Array<LEDBinding> mBindings;
    MidiPortProperties mControllerPort;
    Array<MidiMessage> mNoteOffMessages;
    Array<MidiMessage> mNoteOnMessages;
    Array<MidiMessage> mInitializationMessages;
    Array<MidiMessage> mTerminationMessages;
    MidiMessage mEncoderIncrementMessage;
    MidiMessage mEncoderDecrementMessage;
};
} // namespace Vx
