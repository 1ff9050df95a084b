/*
 * Implements the RGB LED calibration protocol in three parts. Entry helpers keep each colour
 * component within 0..127. The factory functions set command and length, then build the message
 * from the header and the serialised payload; RN19-variant targets get their own commands. The
 * parser checks the board's reply field by field, traces each failure and reports it through an
 * optional pointer.
 */
#include "Panel/Engine/TestAppCommon/RGBLEDCalibrationProtocol.h"

#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <algorithm>
#include <cmath>

namespace Vx
{
namespace
{
// Below the trace log's threshold in normal operation: the calibration view
// offers the parser every message the board sends.
constexpr std::int32_t kTraceLevel = 5;

constexpr signed char kSysExStart = static_cast<signed char>(0xF0);
constexpr std::int32_t kMaxDelta = 127;

std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high)
{
    return std::min(std::max(value, low), high);
}

signed char DataOrZero(signed char byte)
{
    // A signed char with bit 7 set is negative, so 0x80 (-128) becomes 0.
    return byte < 0 ? 0 : byte;
}

// Null, asserted, for an index that names no component.
template <class Color>
auto ComponentOf(Color& color, std::int32_t component) -> decltype(&color.red)
{
    // The returned pointer takes Color's constness, so a const colour yields a read-only pointer.
    switch (component)
    {
    case 0:
        return &color.red;
    case 1:
        return &color.green;
    case 2:
        return &color.blue;
    default:
        VX_ASSERT_FALSE();
        return nullptr;
    }
}

// c must not be negative; asserted, then the step is made all the same.
void Adjust(signed char& c, std::int32_t d)
{
    VX_ASSERT(c >= 0);
    const std::int32_t max = RGBLEDCalibrationEntry::kMaxComponent;
    // Each bound is tested before adding, so the sum never leaves 0..127 or wraps the signed char.
    // With c 100 and d 40, 127 - 100 = 27 < 40 gives 127; with c 10 and d -30, the result is 0.
    if (d < 0)
        c = static_cast<signed char>(c < -d ? 0 : c + d);
    else if (d > 0)
        c = static_cast<signed char>(max - c < d ? max : c + d);
}

bool IsSevenBit(const RGBLEDCalibrationEntry& entry, bool indexed)
{
    // A negative byte has bit 7 set. The LED index counts only when it is sent.
    return (!indexed || entry.ledIndex >= 0) && entry.ledNumber >= 0 && entry.color.red >= 0 &&
           entry.color.green >= 0 && entry.color.blue >= 0;
}

MidiMessage BuildSetCalibrationData(SetRGBLEDCalibrationDataMessage& message, signed char command,
                                    const RGBLEDCalibrationEntries& entries, bool indexed)
{
    // Computed in 64 bits so that the entry count times the entry size cannot wrap before the
    // comparison.
    const std::uint64_t length = static_cast<std::uint64_t>(entries.size()) * message.GetEntrySize();
    if (length >= CommonMIDIHeader::kMaxLength)
    {
        VX_ASSERT_FALSE();
        return MidiMessage();
    }
    // Every entry is checked before the message is touched, so a refusal leaves its command and
    // length unset.
    for (const RGBLEDCalibrationEntry& entry : entries)
    {
        if (!IsSevenBit(entry, indexed))
        {
            VX_ASSERT_FALSE();
            return MidiMessage();
        }
    }
    message.SetCommand(command);
    // The byte count of the entries: three indexed entries give 15.
    message.SetLength(static_cast<std::uint32_t>(length));
    message.SetEntries(entries);
    return CommonMIDIHeader::BuildMessage(message);
}
} // namespace

//==============================================================================
signed char RGBLEDCalibrationEntry::GetComponent(std::int32_t component) const
{
    const signed char* value = ComponentOf(color, component);
    // An index that names no component reads as 0.
    return value != nullptr ? *value : 0;
}

void RGBLEDCalibrationEntry::GetRGB(signed char& red, signed char& green, signed char& blue) const
{
    red = color.red;
    green = color.green;
    blue = color.blue;
}

void RGBLEDCalibrationEntry::SetComponent(std::int32_t component, signed char value)
{
    if (signed char* target = ComponentOf(color, component))
        *target = DataOrZero(value);
}

void RGBLEDCalibrationEntry::SetRGB(signed char red, signed char green, signed char blue)
{
    color.red = DataOrZero(red);
    color.green = DataOrZero(green);
    color.blue = DataOrZero(blue);
}

void RGBLEDCalibrationEntry::AdjustComponent(std::int32_t component, std::int32_t delta)
{
    if (signed char* target = ComponentOf(color, component))
        Adjust(*target, delta);
}

void RGBLEDCalibrationEntry::AdjustColorBalance(std::int32_t component, std::int32_t delta)
{
    signed char* c0 = ComponentOf(color, component);
    if (c0 == nullptr)
        return;
    // The other two components are found by rotation: for component 2, c1 is red and c2 is green.
    signed char* c1 = ComponentOf(color, (component + 1) % 3);
    signed char* c2 = ComponentOf(color, (component + 2) % 3);
    VX_ASSERT(*c0 >= 0);
    VX_ASSERT(*c1 >= 0);
    VX_ASSERT(*c2 >= 0);
    VX_ASSERT(delta >= -kMaxDelta && delta <= kMaxDelta);
    // The clamp also holds where the asserts are not checked.
    const std::int32_t d = Clamp(delta, -kMaxDelta, kMaxDelta);
    const std::int32_t max = kMaxComponent;

    if (d > 0)
    {
        // What c0 cannot take dims the other two.
        const std::int32_t s = std::min(max - *c0, d);
        Adjust(*c0, s);
        Adjust(*c1, -(d - s));
        Adjust(*c2, -(d - s));
    }
    else if (d < 0)
    {
        // Brighten the other two first; what they cannot take dims c0.
        const std::int32_t s = Clamp(std::min(max - std::max<std::int32_t>(*c1, *c2), -d), 0, max);
        Adjust(*c1, s);
        Adjust(*c2, s);
        Adjust(*c0, d + s);
    }
}

//==============================================================================
void StartRGBLEDCalibrationMessage::Serialize(IArray<signed char>& out) const
{
    CommonMIDIHeader::Serialize(out);
    // The payload is this one byte, matching the length of 1 set at creation.
    out.Add(mPercent);
}

void SetRGBLEDCalibrationDataMessage::Serialize(IArray<signed char>& out) const
{
    CommonMIDIHeader::Serialize(out);
    for (const RGBLEDCalibrationEntry& entry : mEntries)
    {
        // Entry layout: the LED index (indexed boards only), the LED number, then red, green and
        // blue, so 5 or 4 bytes as GetEntrySize says.
        if (mIndexed)
            out.Add(entry.ledIndex);
        out.Add(entry.ledNumber);
        out.Add(entry.color.red);
        out.Add(entry.color.green);
        out.Add(entry.color.blue);
    }
}

MidiMessage CreateStartRGBLEDCalibrationMessage(RGBLEDCalibrationTarget& target, double brightness)
{
    VX_ASSERT(!target.manufacturerID.IsEmpty());
    // The value is kept unclamped; a later RN19 request passes it through this same clamping
    // again.
    target.calibrationBrightness = brightness;
    // A NaN fails every comparison and would pass a plain clamp.
    const double clamped = std::isnan(brightness) ? 0.0 : std::min(std::max(brightness, 0.0), 1.0);
    StartRGBLEDCalibrationMessage message(target);
    message.SetCommand(StartRGBLEDCalibrationMessage::kCommand);
    message.SetLength(1);
    // Truncates toward zero: 0.755 gives 75. The result stays within 0..100.
    message.SetBrightnessPercent(static_cast<signed char>(clamped * 100.0));
    return CommonMIDIHeader::BuildMessage(message);
}

MidiMessage CreateRequestRGBLEDCalibrationDataMessage(const RGBLEDCalibrationTarget& target)
{
    if (target.rn19Variant)
    {
        // A copy is made because the start builder writes the brightness into its target, and this
        // target is const.
        RGBLEDCalibrationTarget again = target;
        return CreateStartRGBLEDCalibrationMessage(again, target.calibrationBrightness);
    }
    VX_ASSERT(!target.manufacturerID.IsEmpty());
    RequestRGBLEDCalibrationDataMessage message(target);
    message.SetCommand(RequestRGBLEDCalibrationDataMessage::kCommand);
    // No payload.
    message.SetLength(0);
    return CommonMIDIHeader::BuildMessage(message);
}

MidiMessage CreateSetRGBLEDCalibrationDataMessage(const RGBLEDCalibrationTarget& target,
                                                  const RGBLEDCalibrationEntries& entries)
{
    VX_ASSERT(!target.manufacturerID.IsEmpty());
    if (target.rn19Variant)
    {
        // Same layout as the standard table, under the RN19 command.
        SetRGBLEDCalibrationDataMessageRN19 message(target);
        return BuildSetCalibrationData(message, SetRGBLEDCalibrationDataMessageRN19::kCommand, entries,
                                       target.rgbLedIndexed);
    }
    SetRGBLEDCalibrationDataMessage message(target);
    return BuildSetCalibrationData(message, SetRGBLEDCalibrationDataMessage::kCommand, entries, target.rgbLedIndexed);
}

MidiMessage CreateStoreRGBLEDCalibrationDataMessage(const RGBLEDCalibrationTarget& target)
{
    VX_ASSERT(!target.manufacturerID.IsEmpty());
    StoreRGBLEDCalibrationDataMessage message(target);
    message.SetCommand(StoreRGBLEDCalibrationDataMessage::kCommand);
    message.SetLength(0);
    return CommonMIDIHeader::BuildMessage(message);
}

//==============================================================================
VxRESULT ParseRGBLEDCalibrationDataMessage(const MidiDeviceDescription& description, const MidiMessage& message,
                                           RGBLEDCalibrationEntries& entries, const char** failure)
{
    DebugTracer& tracer = DebugTracer::Get();
    // Traces the line, hands it out through failure when given and returns VXR_E_INVALIDARG, so
    // that every check below is a single return.
    const auto fail = [&](const char* line) {
        tracer.Trace(kTraceLevel, "%s", line);
        if (failure != nullptr)
            *failure = line;
        return VXR_E_INVALIDARG;
    };

    tracer.Trace(kTraceLevel, "Parsing calibration data message:");
    const std::uint32_t n = message.GetCount();
    const signed char* bytes = message.GetDataConst();
    // Guards the read of bytes[0]; a single byte counts as empty.
    if (n <= 1)
        return fail("  ERROR: message is empty");
    if (bytes[0] != kSysExStart)
        return fail("  ERROR: not a sysex message");
    if (n == 2)
        return fail("  ERROR: no ManufacturerID");

    std::uint32_t idLength = 1;
    // Under the MIDI standard, a leading zero marks a three-byte manufacturer id.
    if (bytes[1] == 0)
    {
        // F0, three id bytes and the final byte need five bytes.
        if (n < 5)
            return fail("  ERROR: ManufacturerID is too short");
        idLength = 3;
    }
    // The bytes after the id, the last one (F7) not counted.
    const std::uint32_t r = n - 1 - idLength - 1;
    const signed char* at = bytes + 1 + idLength;
    if (r == 0)
        return fail("  ERROR: no DeviceID");
    if (r == 1)
        return fail("  ERROR: no ProductID");

    const MidiDeviceDescription::Bytes& id = description.manufacturerID;
    // The device id at[0] is not compared; only the product id and the manufacturer id are.
    bool sameBoard = id.GetCount() == idLength && at[1] == description.productID;
    for (std::uint32_t i = 0; sameBoard && i < idLength; ++i)
        sameBoard = id.GetDataConst()[i] == bytes[1 + i];
    if (!sameBoard)
        return fail("  ERROR: ManufacturerID of ProductID mismatch");

    // Cleared only once the board has matched, which gives the documented split between failures
    // that empty the entries and those that leave them.
    entries.clear();
    if (r == 2)
        return fail("  ERROR: no MessageID");
    const signed char expectedId =
        description.rn19Variant ? StartRGBLEDCalibrationMessage::kCommand : SetRGBLEDCalibrationDataMessage::kCommand;
    if (at[2] != expectedId)
        return fail("  ERROR: MessageID mismatch");
    if (r < 5)
        return fail("  ERROR: no length");
    // A 14-bit length, high byte first: 0x01, 0x02 gives 130. Bytes with bit 7 set are rejected on
    // the next line, whatever this sum gives.
    const std::uint32_t length = static_cast<std::uint32_t>(at[3]) * 128u + static_cast<std::uint32_t>(at[4]);
    if (at[3] < 0 || at[4] < 0 || length != r - 5)
        return fail("  ERROR: length mismatch");
    // Taken from the description, as is the expected message id.
    const std::uint32_t entrySize = description.rgbLedIndexed ? 5 : 4;
    if (length % entrySize != 0)
        return fail("  ERROR: length is not multiple of entry size");

    // The data starts after device, product, message id and the two length bytes.
    const signed char* data = at + 5;
    entries.resize(length / entrySize);
    for (RGBLEDCalibrationEntry& entry : entries)
    {
        // Resets to the defaults, so non-indexed boards read with ledIndex 0.
        entry = RGBLEDCalibrationEntry();
        if (description.rgbLedIndexed)
            entry.ledIndex = *data++;
        entry.ledNumber = *data++;
        // SetRGB turns any colour byte with bit 7 set into 0.
        entry.SetRGB(data[0], data[1], data[2]);
        data += 3;
    }
    tracer.Trace(kTraceLevel, "  OK: parsing completed");
    if (failure != nullptr)
        *failure = nullptr;
    return VXR_OK;
}
} // namespace Vx
