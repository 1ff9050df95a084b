/*
 * Builds, once, the LED test's bindings, one for each row of the control table. Each binding names
 * its control path under "ledGroup" and carries an off look, an on look and the looks the test
 * steps through. Single LEDs are driven by note messages on channel 1. RGB LEDs are driven by
 * set-RGB-LED messages made for the controller port that the MIDI manager reports. GetInstance
 * hands out the one instance, GetBinding copies a binding out by index, and the Create helpers
 * range-check channel and data bytes, giving an empty message on bad input.
 */
#include "Panel/Engine/TestAppCommon/LEDTestConfiguration.h"

#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "Panel/Engine/TestAppCommon/RGBLEDProtocol.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/NoDestructor.h"

namespace Vx
{
namespace
{
using String = StringT<char, unsigned short>;

// Function ID and index under which the MIDI manager is asked for the controller port.
constexpr std::int32_t kControllerFunctionID = 0;
constexpr std::int32_t kControllerFunctionIndex = 0;
// Zero-based, since ChannelMessage adds it to the status byte.
constexpr std::int32_t kChannel1 = 0;
constexpr std::int32_t kNoteOffValue = 0;
// Note value of a lit single LED; CreateLEDMessage accepts only 1 or 2 for a note on, and 0
// becomes a note off.
constexpr std::int32_t kNoteOnValue = 2;
constexpr signed char kRGBLedIndex = 0;

// Status bytes for channel 0; ChannelMessage adds the channel to them.
constexpr std::uint8_t kStatusNoteOff = 0x80;
constexpr std::uint8_t kStatusNoteOn = 0x90;
constexpr std::uint8_t kStatusControlChange = 0xB0;

constexpr std::uint32_t kColorOff = 0xFF000000;
constexpr std::uint32_t kColorWhite = 0xFFFFFFFF;
constexpr std::uint32_t kColorRed = 0xFFFF0000;
constexpr std::uint32_t kColorGreen = 0xFF00FF00;
constexpr std::uint32_t kColorBlue = 0xFF0000FF;

enum class Kind
{
    Single,   // a note on channel 1
    RGB,      // the set-RGB-LED message, LED index 0
    RGBWhite, // the same, tested in white as well
};

// One control of the page: its control name, how its LED is driven, and the note or LED number it
// uses.
struct Row
{
    const char* control;
    Kind kind;
    std::uint8_t number;
};

// In the page's control order; a few RGB numbers are not.
constexpr Row kRows[] = {
    {"led01USB", Kind::Single, 45},
    {"led02SD", Kind::Single, 46},
    {"led03Network", Kind::Single, 47},
    {"button02View", Kind::Single, 14},
    {"button03Source", Kind::Single, 13},
    {"button04Shortcuts", Kind::Single, 12},
    {"button05Layer", Kind::RGB, 11},
    {"button08Load", Kind::Single, 18},
    {"button09AutoLoopSet", Kind::Single, 10},
    {"button10ManualLoopIn", Kind::Single, 8},
    {"button11ManualLoopOut", Kind::Single, 9},
    {"button12Censor", Kind::Single, 7},
    {"button13TrackPrev", Kind::Single, 5},
    {"button14TrackNext", Kind::Single, 6},
    {"button15BeatJumpBack", Kind::Single, 3},
    {"button16BeatJumpForward", Kind::Single, 4},
    {"button17Cue", Kind::Single, 2},
    {"button18PlayPause", Kind::Single, 1},
    {"led07WheelRing", Kind::RGBWhite, 40},
    {"button23SlipMode", Kind::Single, 23},
    {"button26Shift", Kind::Single, 26},
    {"button27HotCueMode", Kind::RGB, 27},
    {"button28SavedLoop", Kind::RGB, 30},
    {"button29RollMode", Kind::RGB, 28},
    {"button30SlicerLoops", Kind::RGB, 29},
    {"button31ParameterBack", Kind::Single, 52},
    {"button32ParameterForward", Kind::Single, 53},
    {"button33Pad01", Kind::RGB, 32},
    {"button34Pad02", Kind::RGB, 33},
    {"button35Pad03", Kind::RGB, 34},
    {"button36Pad04", Kind::RGB, 35},
    {"button37Pad05", Kind::RGB, 36},
    {"button38Pad06", Kind::RGB, 37},
    {"button39Pad07", Kind::RGB, 38},
    {"button40Pad08", Kind::RGB, 39},
    {"button19MotorOnOff", Kind::Single, 19},
    {"button20Sync", Kind::Single, 20},
    {"button21MasterDeck", Kind::Single, 21},
    {"button22KeyLock", Kind::Single, 22},
    {"led04PitchArrowUp", Kind::Single, 43},
    {"led05PitchFaderCenter", Kind::Single, 42},
    {"led06PitchArrowDown", Kind::Single, 41},
    {"button24PitchDown", Kind::Single, 24},
    {"button25PitchUp", Kind::Single, 25},
    {"led08USBSDPipe", Kind::Single, 48},
};

// A look that sends exactly one message under the given look index.
LEDBinding::Look MakeLook(std::int32_t lookIndex, const MidiMessage& message)
{
    LEDBinding::Look look;
    look.lookIndex = lookIndex;
    look.messages.Add(message);
    return look;
}

// MIDI data bytes keep the top bit clear, so only 0 to 127 pass.
bool IsDataValue(std::int32_t value)
{
    return value >= 0 && value <= 0x7F;
}

// A channel above 15 would change the status byte's kind.
MidiMessage ChannelMessage(std::uint8_t status, std::int32_t channel, std::int32_t number, std::int32_t value)
{
    // For example, channel 0, number 45, value 2 under note-on status gives 0x90, 45, 2; a channel
    // of 16 or a number of 128 asserts and gives an empty message.
    if (channel < 0 || channel > 15 || !IsDataValue(number) || !IsDataValue(value))
    {
        VX_ASSERT_FALSE();
        return MidiMessage();
    }
    // Status plus channel, e.g. 0x80 + 3 = 0x83, a note off on channel 4.
    return MidiMessage::Make3(static_cast<std::uint8_t>(status + channel), static_cast<std::uint8_t>(number),
                              static_cast<std::uint8_t>(value));
}
} // namespace

// Built on the first call; NoDestructor keeps it alive through exit, and callers get it only as
// const.
const LEDTestConfiguration& LEDTestConfiguration::GetInstance()
{
    static const NoDestructor<LEDTestConfiguration> instance;
    return *instance;
}

LEDTestConfiguration::LEDTestConfiguration()
    : mEncoderIncrementMessage(MidiMessage::FromHexString("B00601")),
      mEncoderDecrementMessage(MidiMessage::FromHexString("B0067F"))
{
    mNoteOffMessages.Add(MidiMessage::FromHexString("807500"));
    mNoteOnMessages.Add(MidiMessage::FromHexString("907501"));
    // Without an identified port the defaults stay: its RGB LEDs then get
    // messages without an id, which no board takes.
    GetMidiPortPropertiesByFunction(kControllerFunctionID, kControllerFunctionIndex, mControllerPort);

    // One binding per row, added in table order, so a binding's index is its row's index.
    for (const Row& row : kRows)
    {
        LEDBinding binding;
        binding.controlPath.Add(String("ledGroup"));
        binding.controlPath.Add(String(row.control));
        // A single LED has one test look, its on look, so the test lights it once.
        if (row.kind == Kind::Single)
        {
            binding.offLook =
                MakeLook(LEDBinding::kLookOff, CreateLEDMessage(kNote, kChannel1, row.number, kNoteOffValue));
            binding.onLook =
                MakeLook(LEDBinding::kLookOn, CreateLEDMessage(kNote, kChannel1, row.number, kNoteOnValue));
            binding.testLooks.Add(binding.onLook);
        }
        else
        {
            // RGB rows use numbers up to 40, which fit a signed char.
            const auto number = static_cast<signed char>(row.number);
            binding.offLook = MakeLook(LEDBinding::kLookOff, CreateRGBLEDMessage(kRGBLedIndex, number, kColorOff));
            binding.onLook = MakeLook(LEDBinding::kLookOn, CreateRGBLEDMessage(kRGBLedIndex, number, kColorWhite));
            // RGB LEDs step through red, green and blue; RGBWhite rows add the white on look,
            // giving four test looks instead of three.
            binding.testLooks.Add(MakeLook(LEDBinding::kLookRed, CreateRGBLEDMessage(kRGBLedIndex, number, kColorRed)));
            binding.testLooks.Add(
                MakeLook(LEDBinding::kLookGreen, CreateRGBLEDMessage(kRGBLedIndex, number, kColorGreen)));
            binding.testLooks.Add(
                MakeLook(LEDBinding::kLookBlue, CreateRGBLEDMessage(kRGBLedIndex, number, kColorBlue)));
            if (row.kind == Kind::RGBWhite)
                binding.testLooks.Add(binding.onLook);
        }
        mBindings.Add(binding);
    }
}

// An index past the end gives false and leaves out untouched.
bool LEDTestConfiguration::GetBinding(std::uint32_t index, LEDBinding& out) const
{
    if (index >= mBindings.GetCount())
        return false;
    out = *mBindings.GetAtConst(index);
    return true;
}

MidiMessage LEDTestConfiguration::CreateLEDMessage(std::int32_t kind, std::int32_t channel, std::int32_t number,
                                                   std::int32_t value)
{
    // kControlChange passes straight through. For kNote, value 0 gives a note off and 1 or 2 a
    // note on; e.g. (kNote, 0, 45, 0) turns LED note 45 off on channel 1. Any other value or kind
    // asserts and gives an empty message.
    switch (kind)
    {
    case kControlChange:
        return CreateControlChangeMessage(channel, number, value);
    case kNote:
        if (value == 0)
            return CreateNoteOffMessage(channel, number, 0);
        if (value == 1 || value == 2)
            return CreateNoteOnMessage(channel, number, value);
        VX_ASSERT_FALSE();
        return MidiMessage();
    default:
        VX_ASSERT_FALSE();
        return MidiMessage();
    }
}

// Made for the controller port found by the constructor; ledIndex goes last to
// CreateSetRGBLEDMessageFromRGB.
MidiMessage LEDTestConfiguration::CreateRGBLEDMessage(signed char ledIndex, signed char ledNumber,
                                                      std::uint32_t color) const
{
    return CreateSetRGBLEDMessageFromRGB(MidiDeviceDescription(mControllerPort), ledNumber, color, ledIndex);
}

// Each of the three builders forwards to ChannelMessage with its own status byte, so all share the
// same range checks.
MidiMessage LEDTestConfiguration::CreateControlChangeMessage(std::int32_t channel, std::int32_t number,
                                                             std::int32_t value)
{
    return ChannelMessage(kStatusControlChange, channel, number, value);
}

MidiMessage LEDTestConfiguration::CreateNoteOnMessage(std::int32_t channel, std::int32_t number, std::int32_t value)
{
    return ChannelMessage(kStatusNoteOn, channel, number, value);
}

MidiMessage LEDTestConfiguration::CreateNoteOffMessage(std::int32_t channel, std::int32_t number, std::int32_t value)
{
    return ChannelMessage(kStatusNoteOff, channel, number, value);
}
} // namespace Vx
