// The LED test's bindings and the calibration page's selection table, checked
// row by row against the control surface's LEDs.

#include "Panel/Engine/TestAppCommon/LEDTestConfiguration.h"
#include "Panel/Engine/TestAppCommon/RGBLEDCalibrationMapping.h"

#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VxTest;
using Vx::LEDBinding;
using Vx::LEDTestConfiguration;

namespace
{
// Turns each message of the array into its bytes, in array order, so a whole list can be compared
// with EXPECT_EQ against a brace-initialised vector.
std::vector<Bytes> List(const Vx::IArray<Vx::MidiMessage>& messages)
{
    std::vector<Bytes> out;
    for (std::uint32_t i = 0; i < messages.GetCount(); ++i)
        out.push_back(BytesOf(*messages.GetAtConst(i)));
    return out;
}

// The control surface's LEDs in the page's order: name, RGB, number.
struct Led
{
    const char* control;
    bool rgb;
    // The note number for a plain LED, or the LED number carried in the set-RGB message for an RGB
    // one; the expected bytes below are built from it either way.
    int number;
};

// Row i is checked against binding i, so these rows must keep the configuration's order; there are
// 45 rows, 14 of them RGB, which matches the counts asserted in the first test.
const Led kLeds[] = {
    {"led01USB", false, 45},
    {"led02SD", false, 46},
    {"led03Network", false, 47},
    {"button02View", false, 14},
    {"button03Source", false, 13},
    {"button04Shortcuts", false, 12},
    {"button05Layer", true, 11},
    {"button08Load", false, 18},
    {"button09AutoLoopSet", false, 10},
    {"button10ManualLoopIn", false, 8},
    {"button11ManualLoopOut", false, 9},
    {"button12Censor", false, 7},
    {"button13TrackPrev", false, 5},
    {"button14TrackNext", false, 6},
    {"button15BeatJumpBack", false, 3},
    {"button16BeatJumpForward", false, 4},
    {"button17Cue", false, 2},
    {"button18PlayPause", false, 1},
    {"led07WheelRing", true, 40},
    {"button23SlipMode", false, 23},
    {"button26Shift", false, 26},
    {"button27HotCueMode", true, 27},
    {"button28SavedLoop", true, 30},
    {"button29RollMode", true, 28},
    {"button30SlicerLoops", true, 29},
    {"button31ParameterBack", false, 52},
    {"button32ParameterForward", false, 53},
    {"button33Pad01", true, 32},
    {"button34Pad02", true, 33},
    {"button35Pad03", true, 34},
    {"button36Pad04", true, 35},
    {"button37Pad05", true, 36},
    {"button38Pad06", true, 37},
    {"button39Pad07", true, 38},
    {"button40Pad08", true, 39},
    {"button19MotorOnOff", false, 19},
    {"button20Sync", false, 20},
    {"button21MasterDeck", false, 21},
    {"button22KeyLock", false, 22},
    {"led04PitchArrowUp", false, 43},
    {"led05PitchFaderCenter", false, 42},
    {"led06PitchArrowDown", false, 41},
    {"button24PitchDown", false, 24},
    {"button25PitchUp", false, 25},
    {"led08USBSDPipe", false, 48},
};

// The set-RGB-LED message of the identified control surface (device 00,
// product 0E, command 03, no index).
Bytes SetRgb(int number, int red, int green, int blue)
{
    // The number and the colour values go in as given, and the tests pass only 0 to 127. For
    // example, SetRgb(11, 127, 127, 127) ends in 0x0B, 0x7F, 0x7F, 0x7F, 0xF7, which are the layer
    // button's on-look bytes checked later.
    return {0xF0, 0x00, 0x3A, 0x51, 0x00, 0x0E, 0x03, 0x00, 0x04, number, red, green, blue, 0xF7};
}

// Pairs a look's index with the bytes of its one message, so a failed comparison shows both
// through PrintTo.
struct LookBytes
{
    int lookIndex;
    Bytes message;
    bool operator==(const LookBytes& other) const { return lookIndex == other.lookIndex && message == other.message; }
};

// A look with no message or with several fails the expectation and yields empty bytes rather than
// indexing a missing message, so the comparison that follows fails as well.
LookBytes Of(const LEDBinding::Look& look)
{
    EXPECT_EQ(look.messages.GetCount(), 1u) << "every look is one message";
    return {look.lookIndex, look.messages.GetCount() == 1 ? BytesOf(*look.messages.GetAtConst(0)) : Bytes()};
}

// gtest finds this overload by argument-dependent lookup in the anonymous namespace and uses it to
// print a failing LookBytes, with the index in decimal and the bytes in hex.
void PrintTo(const LookBytes& look, std::ostream* out)
{
    *out << "look " << look.lookIndex << ":";
    for (const int byte : look.message)
        *out << " " << std::hex << byte;
}

class LEDTables : public MidiWorld
{
protected:
    // The configuration of an identified control surface.
    void Identify()
    {
        UnplugMidiThrough();
        // Whatever the manager prints while it is installed and while it detects ports is held
        // here and streamed into the failure message of the assertion.
        CaptureStderr capture;
        InstallManager();
        ASSERT_EQ(manager->DetectPorts(), 0) << capture.Finish();
    }
};
} // namespace

TEST_F(LEDTables, EveryBindingAsTheControlSurfaceHasIt)
{
    // Must come before the configuration is built, because the bindings take the port identified
    // here, as the output name checked next shows.
    Identify();
    const LEDTestConfiguration configuration;
    EXPECT_STREQ(configuration.GetControllerPort().outputPortName.GetCString(), "Control Surface");

    const auto& bindings = configuration.GetBindings();
    // Both the array length and the count getter must agree with the 45 table rows.
    ASSERT_EQ(bindings.GetCount(), std::size(kLeds));
    ASSERT_EQ(configuration.GetBindingCount(), 45u);
    int rgbCount = 0;
    for (std::uint32_t i = 0; i < bindings.GetCount(); ++i)
    {
        const Led& led = kLeds[i];
        const LEDBinding& binding = *bindings.GetAtConst(i);
        ASSERT_EQ(binding.controlPath.GetCount(), 2u);
        EXPECT_STREQ(binding.controlPath.GetAtConst(0)->GetCString(), "ledGroup");
        EXPECT_STREQ(binding.controlPath.GetAtConst(1)->GetCString(), led.control) << i;

        std::vector<LookBytes> tests;
        for (std::uint32_t t = 0; t < binding.testLooks.GetCount(); ++t)
            tests.push_back(Of(*binding.testLooks.GetAtConst(t)));
        // For led01USB (45) this expects off {0x80, 45, 0} at index 0 and on {0x90, 45, 2} at
        // index 1, and the single test look must equal the on look.
        if (!led.rgb)
        {
            EXPECT_EQ(Of(binding.offLook), (LookBytes{0, {0x80, led.number, 0x00}})) << led.control;
            EXPECT_EQ(Of(binding.onLook), (LookBytes{1, {0x90, led.number, 0x02}})) << led.control;
            EXPECT_EQ(tests, std::vector<LookBytes>{Of(binding.onLook)}) << led.control;
            continue;
        }
        // The RGB looks are off with all values 0, on with all values 127, then red, green and
        // blue at indices 2, 3 and 4.
        ++rgbCount;
        EXPECT_EQ(Of(binding.offLook), (LookBytes{0, SetRgb(led.number, 0, 0, 0)})) << led.control;
        EXPECT_EQ(Of(binding.onLook), (LookBytes{1, SetRgb(led.number, 127, 127, 127)})) << led.control;
        std::vector<LookBytes> expected{
            {2, SetRgb(led.number, 127, 0, 0)}, {3, SetRgb(led.number, 0, 127, 0)}, {4, SetRgb(led.number, 0, 0, 127)}};
        // Only the wheel ring is tested in white as well.
        if (std::string(led.control) == "led07WheelRing")
            expected.push_back(Of(binding.onLook));
        EXPECT_EQ(tests, expected) << led.control;
    }
    EXPECT_EQ(rgbCount, 14);

    // The button's on look, byte for byte.
    LEDBinding layer;
    // Index 6 is the seventh row of kLeds, button05Layer with number 11, which shows up as 0x0B
    // among the bytes.
    ASSERT_TRUE(configuration.GetBinding(6, layer));
    EXPECT_EQ(BytesOf(*layer.onLook.messages.GetAtConst(0)),
              (Bytes{0xF0, 0x00, 0x3A, 0x51, 0x00, 0x0E, 0x03, 0x00, 0x04, 0x0B, 0x7F, 0x7F, 0x7F, 0xF7}));

    EXPECT_EQ(List(configuration.GetNoteOffMessages()), (std::vector<Bytes>{{0x80, 0x75, 0x00}}));
    EXPECT_EQ(List(configuration.GetNoteOnMessages()), (std::vector<Bytes>{{0x90, 0x75, 0x01}}));
    EXPECT_TRUE(configuration.GetInitializationMessages().IsEmpty());
    EXPECT_TRUE(configuration.GetTerminationMessages().IsEmpty());
    // The two encoder messages differ only in their last byte, 0x01 for increment and 0x7F for
    // decrement.
    EXPECT_EQ(BytesOf(configuration.GetEncoderIncrementMessage()), (Bytes{0xB0, 0x06, 0x01}));
    EXPECT_EQ(BytesOf(configuration.GetEncoderDecrementMessage()), (Bytes{0xB0, 0x06, 0x7F}));
}

TEST_F(LEDTables, GettingAndAddingBindings)
{
    Identify();
    LEDTestConfiguration configuration;
    LEDBinding binding;
    ASSERT_TRUE(configuration.GetBinding(0, binding));
    EXPECT_STREQ(binding.controlPath.GetAtConst(1)->GetCString(), "led01USB");

    // Beyond the end: false, the output as it was.
    ASSERT_TRUE(configuration.GetBinding(44, binding));
    // Both 45 (one past the last) and the largest unsigned index give false and leave the output
    // holding the binding fetched at 44, as the check after them shows.
    EXPECT_FALSE(configuration.GetBinding(45, binding));
    EXPECT_FALSE(configuration.GetBinding(0xFFFFFFFFu, binding));
    EXPECT_STREQ(binding.controlPath.GetAtConst(1)->GetCString(), "led08USBSDPipe");

    // A copy: changing it leaves the table alone.
    binding.controlPath.GetAt(1)->operator=("extra");
    // The edited copy is appended at 45. Fetching 44 afterwards still reads led08USBSDPipe, so the
    // rename changed only the local binding.
    configuration.AddBinding(binding);
    ASSERT_EQ(configuration.GetBindingCount(), 46u);
    ASSERT_TRUE(configuration.GetBinding(44, binding));
    EXPECT_STREQ(binding.controlPath.GetAtConst(1)->GetCString(), "led08USBSDPipe");
    ASSERT_TRUE(configuration.GetBinding(45, binding));
    EXPECT_STREQ(binding.controlPath.GetAtConst(1)->GetCString(), "extra");
}

TEST_F(LEDTables, WithoutAnIdentifiedPortTheRGBLooksCarryNoId)
{
    // No manager: default port properties.  Nothing can open such a port, so
    // these looks are never sent; building them must not fail.
    CaptureStderr capture;
    // No manager is installed here, so the port keeps its default properties and construction must
    // still finish.
    const LEDTestConfiguration configuration;
    const std::string text = capture.Finish();
    // 14 RGB LEDs times 5 looks gives 70 reports, so the wheel ring's extra white test look adds
    // none.
    EXPECT_EQ(CountOf(text, "JUCE Assertion failure in RGBLEDProtocol.cpp:"), 14 * 5) << text;
    EXPECT_TRUE(configuration.GetControllerPort().outputPortName.IsEmpty());
    ASSERT_EQ(configuration.GetBindingCount(), 45u);
    LEDBinding usb;
    ASSERT_TRUE(configuration.GetBinding(0, usb));
    // Plain looks do not depend on the port: led01USB's on look is the same note-on as on an
    // identified surface.
    EXPECT_EQ(BytesOf(*usb.onLook.messages.GetAtConst(0)), (Bytes{0x90, 45, 0x02}));
}

TEST(LEDMessages, NotesAndControlChanges)
{
    // kind 1 builds notes: value 0 gives a note off, 1 or 2 a note on. kind 0 builds control
    // changes. Other kinds, a note value of 3 or below 0, channels outside 0 to 15, and a number
    // or value of 128 are refused.
    struct Case
    {
        int kind, channel, number, value;
        Bytes message; // empty: refused with an assertion
    };
    const Case cases[] = {
        {1, 0, 45, 0, {0x80, 0x2D, 0x00}},
        {1, 0, 45, 2, {0x90, 0x2D, 0x02}},
        {1, 0, 45, 1, {0x90, 0x2D, 0x01}},
        {1, 15, 45, 2, {0x9F, 0x2D, 0x02}},
        {0, 0, 6, 127, {0xB0, 0x06, 0x7F}},
        {0, 3, 6, 0, {0xB3, 0x06, 0x00}},
        {1, 0, 45, 3, {}},
        {1, 0, 45, -1, {}},
        {2, 0, 45, 2, {}},
        {-1, 0, 45, 2, {}},
        // A channel above 15 would turn B0 into C0, a note into a control change.
        {0, 16, 6, 1, {}},
        {1, 16, 45, 2, {}},
        {1, -1, 45, 2, {}},
        {1, 0, 128, 2, {}},
        {0, 0, 6, 128, {}},
    };
    // Each case gets its own capture, so the count is per call: exactly one assertion for a
    // refused case and none for an accepted one. For example, channel 15 with a note on gives 0x90
    // + 15 = 0x9F.
    for (const Case& c : cases)
    {
        CaptureStderr capture;
        const Bytes message = BytesOf(LEDTestConfiguration::CreateLEDMessage(c.kind, c.channel, c.number, c.value));
        const std::string text = capture.Finish();
        EXPECT_EQ(message, c.message) << c.kind << " " << c.channel << " " << c.number << " " << c.value;
        EXPECT_EQ(CountOf(text, "JUCE Assertion failure in LEDTestConfiguration.cpp:"), c.message.empty() ? 1 : 0)
            << text;
    }

    // The named builders take the channel first: channel 1 gives 0x91, channel 2 gives 0x82 and
    // channel 15 gives 0xBF. Channel 16 gives an empty message, and the capture swallows its
    // assertion text.
    EXPECT_EQ(BytesOf(LEDTestConfiguration::CreateNoteOnMessage(1, 60, 100)), (Bytes{0x91, 60, 100}));
    EXPECT_EQ(BytesOf(LEDTestConfiguration::CreateNoteOffMessage(2, 60, 64)), (Bytes{0x82, 60, 64}));
    EXPECT_EQ(BytesOf(LEDTestConfiguration::CreateControlChangeMessage(15, 7, 1)), (Bytes{0xBF, 7, 1}));
    CaptureStderr capture;
    EXPECT_TRUE(LEDTestConfiguration::CreateControlChangeMessage(16, 7, 1).IsEmpty());
    capture.Finish();
}

TEST(LEDMessages, TheProcessWideConfigurationIsBuiltOnce)
{
    // The capture swallows whatever the first construction prints. The same reference is returned
    // afterwards, which the address check confirms.
    CaptureStderr capture;
    const LEDTestConfiguration& first = LEDTestConfiguration::GetInstance();
    capture.Finish();
    EXPECT_EQ(&first, &LEDTestConfiguration::GetInstance());
    EXPECT_EQ(first.GetBindingCount(), 45u);
}

TEST(RGBLEDCalibrationMapping, TheSelectableLEDs)
{
    const Vx::RGBLEDCalibrationMapping& mapping = Vx::GetRGBLEDSelectionMappings();
    EXPECT_EQ(&mapping, &Vx::GetRGBLEDSelectionMappings());
    // Both prefixes are the same two bytes, so the prefix alone cannot tell increment from
    // decrement.
    EXPECT_EQ(BytesOf(mapping.GetEncoderIncrementPrefix()), (Bytes{0xB0, 0x06}));
    EXPECT_EQ(BytesOf(mapping.GetEncoderDecrementPrefix()), (Bytes{0xB0, 0x06}));
    EXPECT_EQ(List(mapping.GetAllLedsOffMessages()), (std::vector<Bytes>{{0x80, 0x75, 0x00}}));
    EXPECT_FALSE(mapping.GetStoreOnBrightnessChange());

    struct Row
    {
        const char* path;
        int number;
    };
    // The ledNumber of each row matches the number of the same control in kLeds; button28SavedLoop
    // is 30, for example. The layer button and the wheel ring are RGB but not listed, which leaves
    // 12 rows of the 14 RGB LEDs.
    const Row rows[] = {
        {"calibrationGroup/button27HotCueMode", 27}, {"calibrationGroup/button28SavedLoop", 30},
        {"calibrationGroup/button29RollMode", 28},   {"calibrationGroup/button30SlicerLoops", 29},
        {"calibrationGroup/button33Pad01", 32},      {"calibrationGroup/button34Pad02", 33},
        {"calibrationGroup/button35Pad03", 34},      {"calibrationGroup/button36Pad04", 35},
        {"calibrationGroup/button37Pad05", 36},      {"calibrationGroup/button38Pad06", 37},
        {"calibrationGroup/button39Pad07", 38},      {"calibrationGroup/button40Pad08", 39},
    };
    const auto mappings = mapping.GetSelectionMappings();
    ASSERT_EQ(mappings.size(), std::size(rows));
    for (size_t i = 0; i < mappings.size(); ++i)
    {
        EXPECT_STREQ(mappings[i].controlPath.GetCString(), rows[i].path);
        EXPECT_EQ(mappings[i].ledIndex, 0);
        EXPECT_EQ(mappings[i].ledNumber, rows[i].number);
        // Each selection message is a two-byte note-on prefix without a velocity, so a press of
        // that note at any velocity begins with it.
        EXPECT_EQ(List(mappings[i].selectMessages), (std::vector<Bytes>{{0x90, rows[i].number}}));
    }

    // The first row one of whose messages begins the note picks the LED.
    const auto pick = [&](const Bytes& note) {
        for (const auto& row : mappings)
            for (std::uint32_t m = 0; m < row.selectMessages.GetCount(); ++m)
                if (Vx::MidiMessage::StartsWith(Message(note), *row.selectMessages.GetAtConst(m)))
                    return static_cast<int>(row.ledNumber);
        return -1;
    };
    // 0x1E is 30, the saved-loop button's number. A note off with the same number does not begin
    // with 0x90, and 0x2D (45) belongs to a plain LED, so both of those pick nothing.
    EXPECT_EQ(pick({0x90, 0x1E, 0x40}), 30);
    // A message exactly as long as the prefix still matches, so StartsWith accepts equal length.
    EXPECT_EQ(pick({0x90, 0x1E}), 30);
    EXPECT_EQ(pick({0x90, 0x20, 0x7F}), 32);
    EXPECT_EQ(pick({0x80, 0x1E, 0x00}), -1) << "a release picks nothing";
    EXPECT_EQ(pick({0x90, 0x2D, 0x7F}), -1) << "no RGB LED";
}
