#pragma once

#include "Panel/Engine/TestAppCommon/MidiProtocol.h"

#include <cstdint>

namespace Vx
{
// Sets one RGB LED of a board to one colour: [LED index] LED number, red,
// green, blue.
class SetRGBLEDMessage : public CommonMIDIHeader
{
public:
    // The command 0x03 stands for when a board names none.
    static constexpr signed char kDefaultCommand = 0x03;

    // The header of the description and its index flag; command, length and
    // payload are the builder's.
    explicit SetRGBLEDMessage(const MidiDeviceDescription& description);

    // The payload's size: 5 with the LED index, 4 without.
    std::uint32_t GetPayloadLength() const { return mIndexed ? 5u : 4u; }

    void SetLED(signed char ledIndex, signed char ledNumber);
    void SetColor(signed char red, signed char green, signed char blue);
    void Serialize(IArray<signed char>& out) const override;

private:
    bool mIndexed;
    signed char mLedIndex = 0;
    signed char mLedNumber = -1;
    signed char mRed = 0;
    signed char mGreen = 0;
    signed char mBlue = 0;
};

// The set-RGB-LED message for a board: its rgbLedCommand (0x03 when that is
// negative).  Every byte must be a 7-bit value: one with bit 7 set would end
// the System Exclusive message early and turn the rest into channel messages,
// so it is asserted and an empty message, which no port sends, comes back.
MidiMessage CreateSetRGBLEDMessage(const MidiDeviceDescription& description, signed char ledNumber, signed char red,
                                   signed char green, signed char blue, signed char ledIndex);
// The same from a colour 0xAARRGGBB: each 8-bit component halved; the alpha
// byte is ignored.
MidiMessage CreateSetRGBLEDMessageFromRGB(const MidiDeviceDescription& description, signed char ledNumber,
                                          std::uint32_t color, signed char ledIndex);
} // namespace Vx
