// The RGB LED messages, the calibration messages and the parser of the
// board's calibration-data reply: bytes only, no ports.

#include "Panel/Engine/TestAppCommon/RGBLEDProtocol.h"
#include "Panel/Engine/TestAppCommon/RGBLEDCalibrationProtocol.h"

#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace VxTest;
using Vx::RGBLEDCalibrationEntries;
using Vx::RGBLEDCalibrationEntry;
using Vx::RGBLEDCalibrationTarget;
using Vx::VxRESULT;

namespace
{
// The result every refused reply is expected to return from ParseRGBLEDCalibrationDataMessage; the
// refusal tests compare against this value.
constexpr VxRESULT kInvalid = static_cast<VxRESULT>(0x80000003);
// The device and product bytes sit at positions 4 and 5 of every expected message, after F0 and
// the three manufacturer bytes.
constexpr int kDevice = 0x05;
constexpr int kProduct = 0x0E;

// The manufacturer id 00 3A 51 gives every message the header F0 00 3A 51 05 0E. indexed adds an
// LED-index byte and rn19 changes the request and table commands. command -1 leaves the set-LED
// command at its default 03, as the first case of SetLEDBytes shows.
Vx::MidiDeviceDescription Board(bool indexed = false, bool rn19 = false, int command = -1)
{
    Vx::MidiDeviceDescription description;
    for (const int byte : {0x00, 0x3A, 0x51})
        description.manufacturerID.Add(static_cast<signed char>(byte));
    description.deviceID = kDevice;
    description.productID = kProduct;
    description.rgbLedCommand = command;
    description.rgbLedIndexed = indexed;
    description.rn19Variant = rn19;
    return description;
}

// Each argument is cast to signed char, so 0x90 arrives negative. SetRGB then stores 0 for any
// component with bit 7 set, so a test that needs a raw high byte writes color directly.
RGBLEDCalibrationEntry Entry(int number, int red, int green, int blue, int index = 0)
{
    RGBLEDCalibrationEntry entry(static_cast<signed char>(number));
    entry.ledIndex = static_cast<signed char>(index);
    entry.SetRGB(static_cast<signed char>(red), static_cast<signed char>(green), static_cast<signed char>(blue));
    return entry;
}

// The three colour bytes in red, green, blue order, so they can be compared with a brace list.
Bytes Rgb(const RGBLEDCalibrationEntry& entry)
{
    return {entry.color.red, entry.color.green, entry.color.blue};
}

// A reply of the board: header with the message id, the length given (the
// entry bytes' count unless told), the entry bytes, F7.
Bytes Reply(const Bytes& entryBytes, int messageId = 0x7B, int length = -1)
{
    // A negative length means the real entry count. Passing a length lets the refusal tests send a
    // count that disagrees with the bytes.
    const int count = length < 0 ? static_cast<int>(entryBytes.size()) : length;
    // The count goes out as two 7-bit bytes, high first: 160 entry bytes give 01 20, since 160 >>
    // 7 = 1 and 160 & 0x7F = 0x20.
    Bytes reply{0xF0, 0x00, 0x3A, 0x51, kDevice, kProduct, messageId, (count >> 7) & 0x7F, count & 0x7F};
    reply.insert(reply.end(), entryBytes.begin(), entryBytes.end());
    reply.push_back(0xF7);
    return reply;
}

// Counts the JUCE assertion lines naming the given source file in captured stderr and returns the
// count as decimal text.
std::string Asserted(const std::string& text, const char* file)
{
    return std::to_string(CountOf(text, std::string("JUCE Assertion failure in ") + file + ":"));
}
} // namespace

TEST(RGBLEDMessages, SetLEDBytes)
{
    // F0 00 3A 51 dd pp cc 00 len [index] number r g b F7
    struct Case
    {
        const char* name;
        Vx::MidiDeviceDescription board;
        Bytes message;
    };
    const Case cases[] = {
        {"command -1, no index", Board(), {0xF0, 0, 0x3A, 0x51, kDevice, kProduct, 0x03, 0, 4, 0x0B, 1, 2, 3, 0xF7}},
        {"indexed", Board(true), {0xF0, 0, 0x3A, 0x51, kDevice, kProduct, 0x03, 0, 5, 0x02, 0x0B, 1, 2, 3, 0xF7}},
        {"own command",
         Board(false, false, 0x21),
         {0xF0, 0, 0x3A, 0x51, kDevice, kProduct, 0x21, 0, 4, 0x0B, 1, 2, 3, 0xF7}},
    };
    // Every case sends LED 0x0B, colour 1 2 3 and index 2. The index byte appears only for the
    // indexed board, which raises the length from 4 to 5.
    for (const Case& c : cases)
        EXPECT_EQ(BytesOf(Vx::CreateSetRGBLEDMessage(c.board, 0x0B, 1, 2, 3, 2)), c.message) << c.name;

    // From a colour: each component halved, alpha ignored.
    struct Colour
    {
        std::uint32_t argb;
        Bytes rgb;
    };
    for (const Colour& c :
         {Colour{0xFFFF0000, {127, 0, 0}}, Colour{0xFF00FF00, {0, 127, 0}}, Colour{0xFF0000FF, {0, 0, 127}},
          Colour{0xFF000000, {0, 0, 0}}, Colour{0x00808080, {64, 64, 64}}, Colour{0xFFFFFFFF, {127, 127, 127}}})
    {
        // 0xFF halves to 127 and 0x80 to 64. After the nine header bytes and the LED number, the
        // colour sits at bytes 10 to 12 of the 14, and F7 is byte 13.
        const Bytes bytes = BytesOf(Vx::CreateSetRGBLEDMessageFromRGB(Board(), 0x28, c.argb, 0));
        ASSERT_EQ(bytes.size(), 14u);
        EXPECT_EQ(Bytes(bytes.begin() + 10, bytes.begin() + 13), c.rgb) << std::hex << c.argb;
    }
}

TEST(RGBLEDMessages, ABoardWithoutIdOrAByteOfEightBitsIsAsserted)
{
    // With the id removed, each builder asserts once but still builds its message, only without
    // the three id bytes.
    Vx::MidiDeviceDescription noId = Board();
    noId.manufacturerID.RemoveAll();
    RGBLEDCalibrationTarget target(noId);
    CaptureStderr capture;
    // Built all the same, without id bytes.
    EXPECT_EQ(BytesOf(Vx::CreateSetRGBLEDMessage(noId, 1, 2, 3, 4, 0)),
              (Bytes{0xF0, kDevice, kProduct, 0x03, 0, 4, 1, 2, 3, 4, 0xF7}));
    // The store message keeps the request header with a zero length: F0, device, product, 7C, 00
    // 00, F7.
    EXPECT_EQ(BytesOf(Vx::CreateStoreRGBLEDCalibrationDataMessage(target)),
              (Bytes{0xF0, kDevice, kProduct, 0x7C, 0, 0, 0xF7}));
    EXPECT_EQ(Vx::CreateRequestRGBLEDCalibrationDataMessage(target).GetCount(), 7u);
    EXPECT_EQ(Vx::CreateStartRGBLEDCalibrationMessage(target, 1.0).GetCount(), 8u);
    EXPECT_EQ(Vx::CreateSetRGBLEDCalibrationDataMessage(target, {Entry(1, 2, 3, 4)}).GetCount(), 11u);
    std::string text = capture.Finish();
    // One assertion comes from the set-LED builder and four from the four calibration builders,
    // one for each message built without an id.
    EXPECT_EQ(Asserted(text, "RGBLEDProtocol.cpp"), "1") << text;
    EXPECT_EQ(Asserted(text, "RGBLEDCalibrationProtocol.cpp"), "4") << text;

    // A byte with bit 7 set would end the System Exclusive message early and
    // reach the board as channel messages: nothing is built.
    CaptureStderr refusals;
    // A red byte of 0x80, the LED number -1, index -1 on an indexed board and command 0x90 all
    // have bit 7 set. Each returns an empty message and asserts once, four in total.
    EXPECT_EQ(Vx::CreateSetRGBLEDMessage(Board(), 1, static_cast<signed char>(0x80), 0, 0, 0).GetCount(), 0u);
    EXPECT_EQ(Vx::CreateSetRGBLEDMessage(Board(), -1, 0, 0, 0, 0).GetCount(), 0u) << "the default LED number";
    EXPECT_EQ(Vx::CreateSetRGBLEDMessage(Board(true), 1, 0, 0, 0, -1).GetCount(), 0u);
    EXPECT_EQ(Vx::CreateSetRGBLEDMessage(Board(false, false, 0x90), 1, 0, 0, 0, 0).GetCount(), 0u);
    text = refusals.Finish();
    EXPECT_EQ(Asserted(text, "RGBLEDProtocol.cpp"), "4") << text;
    // Without the index flag the index is not sent and not checked.
    EXPECT_EQ(Vx::CreateSetRGBLEDMessage(Board(), 1, 0, 0, 0, -1).GetCount(), 14u);
}

TEST(RGBLEDCalibrationMessages, StartRequestSetAndStoreBytes)
{
    const Bytes header{0xF0, 0x00, 0x3A, 0x51, kDevice, kProduct};
    // Prepends the six-byte header that every calibration message shares.
    const auto with = [&](const Bytes& rest) {
        Bytes bytes = header;
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        return bytes;
    };

    // The brightness is kept as given and sent clamped, in whole percent.
    struct Start
    {
        double brightness;
        int percent;
    };
    // 0.999 becomes 99, so the percent is truncated, not rounded. NaN goes out as 0 and infinity
    // as 100, while calibrationBrightness keeps the value exactly as given.
    for (const Start& s :
         {Start{0.5, 50}, Start{1.7, 100}, Start{-0.2, 0}, Start{0.25, 25}, Start{0.999, 99},
          Start{std::numeric_limits<double>::quiet_NaN(), 0}, Start{std::numeric_limits<double>::infinity(), 100}})
    {
        RGBLEDCalibrationTarget target(Board());
        EXPECT_EQ(BytesOf(Vx::CreateStartRGBLEDCalibrationMessage(target, s.brightness)),
                  with({0x7A, 0x00, 0x01, s.percent, 0xF7}))
            << s.brightness;
        // NaN never compares equal, even to itself, so it needs its own check.
        if (std::isnan(s.brightness))
            EXPECT_TRUE(std::isnan(target.calibrationBrightness));
        else
            EXPECT_EQ(target.calibrationBrightness, s.brightness);
    }

    RGBLEDCalibrationTarget target(Board());
    EXPECT_EQ(BytesOf(Vx::CreateRequestRGBLEDCalibrationDataMessage(target)), with({0x7B, 0x00, 0x00, 0xF7}));
    EXPECT_EQ(BytesOf(Vx::CreateStoreRGBLEDCalibrationDataMessage(target)), with({0x7C, 0x00, 0x00, 0xF7}));
    // Two 4-byte entries give a length of 8.
    EXPECT_EQ(BytesOf(Vx::CreateSetRGBLEDCalibrationDataMessage(target, {Entry(32, 120, 50, 60), Entry(33, 1, 2, 3)})),
              with({0x7B, 0x00, 0x08, 32, 120, 50, 60, 33, 1, 2, 3, 0xF7}));
    // An empty table still yields a message, with length 00 00.
    EXPECT_EQ(BytesOf(Vx::CreateSetRGBLEDCalibrationDataMessage(target, {})), with({0x7B, 0x00, 0x00, 0xF7}));

    // Indexed boards get the LED index before each entry.
    const RGBLEDCalibrationTarget indexed(Board(true));
    // With the index byte each entry takes five bytes, so one entry has length 5.
    EXPECT_EQ(BytesOf(Vx::CreateSetRGBLEDCalibrationDataMessage(indexed, {Entry(32, 120, 50, 60, 1)})),
              with({0x7B, 0x00, 0x05, 1, 32, 120, 50, 60, 0xF7}));

    // RN19-variant boards: the request is a start with the last brightness,
    // the table goes under command 03.
    RGBLEDCalibrationTarget rn19(Board(false, true));
    // The start records 0.8 on the target. The RN19 request then resends it as a start at 80
    // percent.
    Vx::CreateStartRGBLEDCalibrationMessage(rn19, 0.8);
    EXPECT_EQ(BytesOf(Vx::CreateRequestRGBLEDCalibrationDataMessage(rn19)), with({0x7A, 0x00, 0x01, 80, 0xF7}));
    EXPECT_EQ(rn19.calibrationBrightness, 0.8);
    EXPECT_EQ(BytesOf(Vx::CreateSetRGBLEDCalibrationDataMessage(rn19, {Entry(32, 120, 50, 60)})),
              with({0x03, 0x00, 0x04, 32, 120, 50, 60, 0xF7}));

    // Taking another board keeps the brightness.
    Vx::MidiDeviceDescription other = Board();
    other.productID = 0x22;
    // Assigning a description replaces the board fields, here productID and rn19Variant, but
    // leaves calibrationBrightness at 0.8.
    rn19 = other;
    EXPECT_EQ(rn19.productID, 0x22);
    EXPECT_FALSE(rn19.rn19Variant);
    EXPECT_EQ(rn19.calibrationBrightness, 0.8);
}

TEST(RGBLEDCalibrationMessages, ATableTheLengthCannotCountOrAnEightBitByteIsRefused)
{
    // 4095 four-byte entries are 16380 bytes, the most a 14-bit length counts.
    const RGBLEDCalibrationTarget target(Board());
    const RGBLEDCalibrationTarget indexed(Board(true));
    // 4095 × 4 = 16380 fits under the 14-bit maximum of 16383. The message is 9 header bytes, the
    // table and F7.
    EXPECT_EQ(
        Vx::CreateSetRGBLEDCalibrationDataMessage(target, RGBLEDCalibrationEntries(4095, Entry(1, 2, 3, 4))).GetCount(),
        9u + 16380u + 1u);
    // 3276 five-byte entries also give 16380 bytes.
    EXPECT_EQ(Vx::CreateSetRGBLEDCalibrationDataMessage(indexed, RGBLEDCalibrationEntries(3276, Entry(1, 2, 3, 4)))
                  .GetCount(),
              9u + 16380u + 1u);

    // Everything from here on is refused, and each refusal asserts once.
    CaptureStderr capture;
    // Cut to 14 bits, the length would tell the board of another table.
    EXPECT_EQ(
        Vx::CreateSetRGBLEDCalibrationDataMessage(target, RGBLEDCalibrationEntries(4096, Entry(1, 2, 3, 4))).GetCount(),
        0u);
    // 3277 × 5 = 16385, which would read as 1 when cut to 14 bits.
    EXPECT_EQ(Vx::CreateSetRGBLEDCalibrationDataMessage(indexed, RGBLEDCalibrationEntries(3277, Entry(1, 2, 3, 4)))
                  .GetCount(),
              0u);
    // 16384 entries are 65536 bytes: taken modulo 65536 they would be none.
    EXPECT_EQ(Vx::CreateSetRGBLEDCalibrationDataMessage(target, RGBLEDCalibrationEntries(16384, Entry(1, 2, 3, 4)))
                  .GetCount(),
              0u);
    // The default LED number -1 and a colour written past SetRGB.
    RGBLEDCalibrationEntry raw = Entry(1, 2, 3, 4);
    // Writing color directly skips the bit-7 clearing that SetRGB applies.
    raw.color.blue = static_cast<signed char>(0x90);
    EXPECT_EQ(
        Vx::CreateSetRGBLEDCalibrationDataMessage(target, {Entry(1, 2, 3, 4), RGBLEDCalibrationEntry()}).GetCount(),
        0u);
    EXPECT_EQ(Vx::CreateSetRGBLEDCalibrationDataMessage(target, {raw}).GetCount(), 0u);
    const std::string text = capture.Finish();
    // Five refusals: three oversize tables, the default LED number and the raw colour byte.
    EXPECT_EQ(Asserted(text, "RGBLEDCalibrationProtocol.cpp"), "5") << text;
    EXPECT_EQ(CountOf(text, "MidiProtocol.cpp"), 0) << "refused before the header is given a length";
}

TEST(RGBLEDCalibrationEntry, ComponentsAndColourBalance)
{
    // A default entry has index 0, LED number -1 (which the builders refuse) and full white, 127
    // 127 127.
    RGBLEDCalibrationEntry entry;
    EXPECT_EQ(entry.ledIndex, 0);
    EXPECT_EQ(entry.ledNumber, -1);
    EXPECT_EQ(Rgb(entry), (Bytes{127, 127, 127}));

    // Bit 7 set stores 0.
    entry.SetRGB(static_cast<signed char>(0x90), 5, static_cast<signed char>(0xFF));
    EXPECT_EQ(Rgb(entry), (Bytes{0, 5, 0}));
    entry.SetComponent(1, static_cast<signed char>(0x80));
    entry.SetComponent(2, 9);
    EXPECT_EQ(Rgb(entry), (Bytes{0, 0, 9}));
    EXPECT_EQ(entry.GetComponent(2), 9);
    entry.SetDefaultColor();
    EXPECT_EQ(Rgb(entry), (Bytes{127, 127, 127}));

    // Saturating steps.
    struct Step
    {
        int from, delta, to;
    };
    // Every step is clamped to 0..127: 10 - 20 ends at 0 and 120 + 10 at 127.
    for (const Step& s : {Step{10, -20, 0}, Step{10, -10, 0}, Step{10, -3, 7}, Step{120, 10, 127}, Step{120, 7, 127},
                          Step{100, 5, 105}, Step{50, 0, 50}})
    {
        RGBLEDCalibrationEntry one = Entry(1, s.from, 0, 0);
        one.AdjustComponent(0, s.delta);
        EXPECT_EQ(one.GetComponent(0), s.to) << s.from << " " << s.delta;
    }

    struct Balance
    {
        Bytes from;
        int component, delta;
        Bytes to;
    };
    // The expected values show the rule. A positive delta raises the named component up to 127,
    // and the rest comes off the other two: 120 + 10 stops at 127, so green and blue each lose the
    // remaining 3. A negative delta first raises the other two by as much as the one with less
    // room allows. The named component loses only what is left: with 100 120 125 and -10, blue has
    // room for 2, so the others gain 2 and red loses 8.
    const Balance balances[] = {
        {{120, 50, 60}, 0, +10, {127, 47, 57}},     {{120, 50, 60}, 0, -10, {120, 60, 70}},
        {{100, 127, 127}, 0, -10, {90, 127, 127}},  {{100, 120, 125}, 0, -10, {92, 122, 127}},
        {{127, 127, 127}, 1, +10, {117, 127, 117}}, {{60, 50, 120}, 2, +10, {57, 47, 127}},
        {{0, 0, 0}, 0, -127, {0, 127, 127}},        {{127, 0, 0}, 0, +127, {127, 0, 0}},
        {{10, 20, 30}, 0, 0, {10, 20, 30}},
    };
    for (const Balance& b : balances)
    {
        RGBLEDCalibrationEntry one = Entry(1, b.from[0], b.from[1], b.from[2]);
        one.AdjustColorBalance(b.component, b.delta);
        EXPECT_EQ(Rgb(one), b.to) << b.component << " " << b.delta;
    }

    // No such component; a step beyond a signed byte's is clamped.
    CaptureStderr capture;
    RGBLEDCalibrationEntry one = Entry(1, 120, 50, 60);
    // Components 3, -1 and 7 do not exist. Each call asserts and changes nothing, and
    // GetComponent(3) also asserts and yields 0.
    one.AdjustComponent(3, 5);
    one.AdjustColorBalance(-1, 5);
    one.SetComponent(7, 5);
    EXPECT_EQ(one.GetComponent(3), 0);
    EXPECT_EQ(Rgb(one), (Bytes{120, 50, 60}));
    // The -1000 step is clamped to -127 and asserts, which is the fifth assertion. Blue has room
    // for 67, so green goes 50 → 117, blue goes 60 → 127, and red loses 127 - 67 = 60.
    one.AdjustColorBalance(0, -1000);
    const std::string text = capture.Finish();
    EXPECT_EQ(Asserted(text, "RGBLEDCalibrationProtocol.cpp"), "5") << text;
    EXPECT_EQ(Rgb(one), (Bytes{60, 117, 127})) << "-127: green and blue take 67, red loses 60";
}

TEST(CalibrationReply, WholeRepliesParse)
{
    RGBLEDCalibrationEntries entries;
    Bytes twelve;
    for (int i = 0; i < 12; ++i)
        twelve.insert(twelve.end(), {27 + i, 100 + i, 50, i});
    ASSERT_EQ(Vx::ParseRGBLEDCalibrationDataMessage(Board(), Message(Reply(twelve)), entries), 0);
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[11].ledNumber, 38);
    EXPECT_EQ(entries[11].ledIndex, 0);
    EXPECT_EQ(Rgb(entries[11]), (Bytes{111, 50, 11}));

    // A colour byte with bit 7 set is kept as 0.
    ASSERT_EQ(Vx::ParseRGBLEDCalibrationDataMessage(Board(), Message(Reply({32, 0x90, 5, 0xFF})), entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Rgb(entries[0]), (Bytes{0, 5, 0}));

    // No entries is a table too.
    ASSERT_EQ(Vx::ParseRGBLEDCalibrationDataMessage(Board(), Message(Reply({})), entries), 0);
    EXPECT_TRUE(entries.empty());

    // Indexed entries; RN19-variant replies carry 7A; lengths beyond 127.
    ASSERT_EQ(Vx::ParseRGBLEDCalibrationDataMessage(Board(true), Message(Reply({1, 32, 1, 2, 3})), entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].ledIndex, 1);
    EXPECT_EQ(entries[0].ledNumber, 32);
    // An RN19-variant board accepts 7A as the reply id. The non-RN19 board refuses 7A in the
    // malformed cases.
    ASSERT_EQ(Vx::ParseRGBLEDCalibrationDataMessage(Board(false, true), Message(Reply({32, 1, 2, 3}, 0x7A)), entries),
              0);
    ASSERT_EQ(entries.size(), 1u);
    // 160 bytes need the high length byte (01 20) and make 40 four-byte entries.
    const Bytes many(160, 0x11);
    ASSERT_EQ(Vx::ParseRGBLEDCalibrationDataMessage(Board(), Message(Reply(many)), entries), 0);
    EXPECT_EQ(entries.size(), 40u);

    // A one-byte manufacturer id moves everything two bytes down.
    Vx::MidiDeviceDescription shortId = Board();
    shortId.manufacturerID.RemoveAll();
    shortId.manufacturerID.Add(0x41);
    // The parser takes the id length from the board description, so the device byte moves up to
    // position 2.
    ASSERT_EQ(Vx::ParseRGBLEDCalibrationDataMessage(
                  shortId, Message({0xF0, 0x41, kDevice, kProduct, 0x7B, 0x00, 0x04, 32, 1, 2, 3, 0xF7}), entries),
              0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Rgb(entries[0]), (Bytes{1, 2, 3}));
}

TEST(CalibrationReply, EveryMalformedReplyIsRefusedWithItsLine)
{
    const Bytes entry{32, 1, 2, 3};
    Bytes wrongProduct = Reply(entry);
    // Byte 5 is the product byte.
    wrongProduct[5] = 0x0F;
    Bytes wrongMaker = Reply(entry);
    // Byte 3 is the last manufacturer byte.
    wrongMaker[3] = 0x52;
    struct Case
    {
        const char* name;
        Bytes message;
        const char* line;
        bool emptied; // from the message id on, the entries are emptied
    };
    const Case cases[] = {
        {"nothing", {}, "  ERROR: message is empty", false},
        {"one byte", {0xF0}, "  ERROR: message is empty", false},
        {"a note", {0x90, 0x20, 0x7F}, "  ERROR: not a sysex message", false},
        {"start and end", {0xF0, 0xF7}, "  ERROR: no ManufacturerID", false},
        {"short 3-byte id", {0xF0, 0x00, 0x3A, 0xF7}, "  ERROR: ManufacturerID is too short", false},
        {"id only", {0xF0, 0x00, 0x3A, 0x51, 0xF7}, "  ERROR: no DeviceID", false},
        {"no product", {0xF0, 0x00, 0x3A, 0x51, kDevice, 0xF7}, "  ERROR: no ProductID", false},
        {"other product", wrongProduct, "  ERROR: ManufacturerID of ProductID mismatch", false},
        {"other maker", wrongMaker, "  ERROR: ManufacturerID of ProductID mismatch", false},
        {"1-byte id",
         {0xF0, 0x41, kDevice, kProduct, 0x7B, 0, 4, 32, 1, 2, 3, 0xF7},
         "  ERROR: ManufacturerID of ProductID mismatch",
         false},
        {"no message id", {0xF0, 0x00, 0x3A, 0x51, kDevice, kProduct, 0xF7}, "  ERROR: no MessageID", true},
        {"another command", Reply(entry, 0x7C), "  ERROR: MessageID mismatch", true},
        {"an RN19 reply", Reply(entry, 0x7A), "  ERROR: MessageID mismatch", true},
        {"our own request", {0xF0, 0x00, 0x3A, 0x51, kDevice, kProduct, 0x7B, 0xF7}, "  ERROR: no length", true},
        {"half a length", {0xF0, 0x00, 0x3A, 0x51, kDevice, kProduct, 0x7B, 0x00, 0xF7}, "  ERROR: no length", true},
        {"length one more", Reply(entry, 0x7B, 5), "  ERROR: length mismatch", true},
        {"length one less", Reply(entry, 0x7B, 3), "  ERROR: length mismatch", true},
        {"length 128 on 0 bytes", Reply({}, 0x7B, 128), "  ERROR: length mismatch", true},
        {"47 entry bytes", Reply(Bytes(47, 1)), "  ERROR: length is not multiple of entry size", true},
    };
    for (const Case& c : cases)
    {
        // The list starts with one entry so each case can show whether the refusal cleared it.
        RGBLEDCalibrationEntries entries{Entry(9, 9, 9, 9)};
        // Receives the error text that the parser reports for a refusal.
        const char* line = nullptr;
        EXPECT_EQ(Vx::ParseRGBLEDCalibrationDataMessage(Board(), Message(c.message), entries, &line), kInvalid)
            << c.name;
        EXPECT_STREQ(line, c.line) << c.name;
        EXPECT_EQ(entries.size(), c.emptied ? 0u : 1u) << c.name;
    }

    // Indexed boards count in 5-byte entries.
    RGBLEDCalibrationEntries entries;
    const char* line = nullptr;
    // 48 bytes are not a whole number of 5-byte entries.
    EXPECT_EQ(Vx::ParseRGBLEDCalibrationDataMessage(Board(true), Message(Reply(Bytes(48, 1))), entries, &line),
              kInvalid);
    EXPECT_STREQ(line, "  ERROR: length is not multiple of entry size");

    // Every cut of a whole reply is refused; ASan sees a read past its bytes.
    Bytes whole;
    // Three indexed entries with index 1, LED numbers 32 to 34 and colour 1 2 3.
    for (int i = 0; i < 3; ++i)
        whole.insert(whole.end(), {1, 32 + i, 1, 2, 3});
    whole = Reply(whole);
    // Every proper prefix, from 0 bytes up to one short of the whole reply.
    for (size_t size = 0; size + 1 < whole.size(); ++size)
    {
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
        // Prefixes longer than one byte get F7 as their last byte, so each still ends like a
        // System Exclusive message. Sizes 0 and 1 are left to the empty-message check.
        if (size > 1)
            cut.back() = 0xF7;
        EXPECT_EQ(Vx::ParseRGBLEDCalibrationDataMessage(Board(true), Message(cut), entries), kInvalid) << size;
    }
    // A whole reply succeeds and leaves the error text unset.
    EXPECT_EQ(Vx::ParseRGBLEDCalibrationDataMessage(Board(true), Message(whole), entries, &line), 0);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(entries.size(), 3u);
}
