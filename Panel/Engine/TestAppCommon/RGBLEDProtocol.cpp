/*
 * Builds the System Exclusive message that sets one RGB LED of a board to one colour.
 * SetRGBLEDMessage holds the LED and colour bytes and writes them after the common header.
 * CreateSetRGBLEDMessage first checks that every byte is 7-bit. It then fills in the command,
 * length, LED and colour, and lets the header build the message. The RGB variant halves each 8-bit
 * component before passing it on.
 */
#include "Panel/Engine/TestAppCommon/RGBLEDProtocol.h"

#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
namespace
{
bool IsDataByte(signed char byte)
{
    // A signed char with bit 7 set is negative, so a non-negative byte is a 7-bit data byte.
    return byte >= 0;
}

signed char HalfOf(std::uint32_t color, int shift)
{
    // Halving maps 0..255 onto 0..127, so the result is always a data byte; for example, colour
    // 0x00FF8040 with shift 8 takes 0x80 and gives 0x40.
    return static_cast<signed char>(((color >> shift) & 0xFF) >> 1);
}
} // namespace

SetRGBLEDMessage::SetRGBLEDMessage(const MidiDeviceDescription& description)
    : CommonMIDIHeader(description), mIndexed(description.rgbLedIndexed)
{
}

void SetRGBLEDMessage::SetLED(signed char ledIndex, signed char ledNumber)
{
    mLedIndex = ledIndex;
    mLedNumber = ledNumber;
}

void SetRGBLEDMessage::SetColor(signed char red, signed char green, signed char blue)
{
    mRed = red;
    mGreen = green;
    mBlue = blue;
}

void SetRGBLEDMessage::Serialize(IArray<signed char>& out) const
{
    CommonMIDIHeader::Serialize(out);
    // The index byte goes out only for boards whose description sets rgbLedIndexed, which matches
    // GetPayloadLength's 5 against 4.
    if (mIndexed)
        out.Add(mLedIndex);
    out.Add(mLedNumber);
    out.Add(mRed);
    out.Add(mGreen);
    out.Add(mBlue);
}

MidiMessage CreateSetRGBLEDMessage(const MidiDeviceDescription& description, signed char ledNumber, signed char red,
                                   signed char green, signed char blue, signed char ledIndex)
{
    VX_ASSERT(!description.manufacturerID.IsEmpty());
    // The command is checked here because a negative rgbLedCommand selects kDefaultCommand below;
    // ledIndex is checked only when the board uses it.
    const bool sevenBit = description.rgbLedCommand <= 0x7F && IsDataByte(ledNumber) && IsDataByte(red) &&
                          IsDataByte(green) && IsDataByte(blue) && (!description.rgbLedIndexed || IsDataByte(ledIndex));
    if (!sevenBit)
    {
        VX_ASSERT_FALSE();
        return MidiMessage();
    }
    SetRGBLEDMessage message(description);
    message.SetCommand(description.rgbLedCommand < 0 ? SetRGBLEDMessage::kDefaultCommand
                                                     : static_cast<signed char>(description.rgbLedCommand));
    // The length can be set before the payload because it depends only on mIndexed.
    message.SetLength(message.GetPayloadLength());
    message.SetLED(ledIndex, ledNumber);
    message.SetColor(red, green, blue);
    return CommonMIDIHeader::BuildMessage(message);
}

MidiMessage CreateSetRGBLEDMessageFromRGB(const MidiDeviceDescription& description, signed char ledNumber,
                                          std::uint32_t color, signed char ledIndex)
{
    return CreateSetRGBLEDMessage(description, ledNumber, HalfOf(color, 16), HalfOf(color, 8), HalfOf(color, 0),
                                  ledIndex);
}
} // namespace Vx
