#pragma once

#include "Panel/Engine/TestAppCommon/MidiProtocol.h"

#include <cstdint>
#include <vector>

namespace Vx
{
// An RGB LED's red, green and blue drive, each 0..127.
struct RGBLEDCalibrationColor
{
    signed char red = 127;
    signed char green = 127;
    signed char blue = 127;
};

// One RGB LED's calibration as the board keeps it.
struct RGBLEDCalibrationEntry
{
    static constexpr signed char kMaxComponent = 127;

    RGBLEDCalibrationEntry() = default;
    explicit RGBLEDCalibrationEntry(signed char ledNumber) : ledNumber(ledNumber) {}
    RGBLEDCalibrationEntry(signed char ledNumber, const RGBLEDCalibrationColor& color)
        : ledNumber(ledNumber), color(color)
    {
    }

    // Red, green and blue 127.
    void SetDefaultColor() { color = RGBLEDCalibrationColor(); }

    // Component 0 red, 1 green, 2 blue; any other index is asserted and
    // reads as 0 or changes nothing.
    signed char GetComponent(std::int32_t component) const;
    void GetRGB(signed char& red, signed char& green, signed char& blue) const;
    // Stores, then a value with bit 7 set becomes 0.
    void SetComponent(std::int32_t component, signed char value);
    void SetRGB(signed char red, signed char green, signed char blue);

    // Moves one component by delta, saturating within 0..127.
    void AdjustComponent(std::int32_t component, std::int32_t delta);
    // Moves one component by delta (-127..127) and the other two the other
    // way for what the first could not take, so that a component at its limit
    // is balanced by the others.
    void AdjustColorBalance(std::int32_t component, std::int32_t delta);

    // Sent only to boards whose payloads carry the LED index.
    signed char ledIndex = 0;
    signed char ledNumber = -1;
    RGBLEDCalibrationColor color;
};

using RGBLEDCalibrationEntries = std::vector<RGBLEDCalibrationEntry>;

// The board the calibration messages address, and the brightness the last
// start message asked for (RN19-variant boards are asked again with it).
struct RGBLEDCalibrationTarget : MidiDeviceDescription
{
    RGBLEDCalibrationTarget() = default;
    explicit RGBLEDCalibrationTarget(const MidiDeviceDescription& description) : MidiDeviceDescription(description) {}

    // Takes another board; the brightness stays.
    RGBLEDCalibrationTarget& operator=(const MidiDeviceDescription& description)
    {
        MidiDeviceDescription::operator=(description);
        return *this;
    }

    // 0..1; full brightness until a start message says otherwise.
    double calibrationBrightness = 1.0;
};

// Puts the board into calibration mode at a brightness in percent.
class StartRGBLEDCalibrationMessage : public CommonMIDIHeader
{
public:
    static constexpr signed char kCommand = 0x7A;

    explicit StartRGBLEDCalibrationMessage(const MidiDeviceDescription& description) : CommonMIDIHeader(description) {}
    void SetBrightnessPercent(signed char percent) { mPercent = percent; }
    void Serialize(IArray<signed char>& out) const override;

private:
    signed char mPercent = 0;
};

// Asks the board for its calibration table.
class RequestRGBLEDCalibrationDataMessage : public CommonMIDIHeader
{
public:
    static constexpr signed char kCommand = 0x7B;

    explicit RequestRGBLEDCalibrationDataMessage(const MidiDeviceDescription& description)
        : CommonMIDIHeader(description)
    {
    }
};

// Replaces the board's working calibration table.
class SetRGBLEDCalibrationDataMessage : public CommonMIDIHeader
{
public:
    static constexpr signed char kCommand = 0x7B;

    explicit SetRGBLEDCalibrationDataMessage(const MidiDeviceDescription& description)
        : CommonMIDIHeader(description), mIndexed(description.rgbLedIndexed)
    {
    }

    // 5 bytes with the LED index, 4 without.
    std::uint32_t GetEntrySize() const { return mIndexed ? 5u : 4u; }
    void SetEntries(const RGBLEDCalibrationEntries& entries) { mEntries = entries; }
    void Serialize(IArray<signed char>& out) const override;

private:
    bool mIndexed;
    RGBLEDCalibrationEntries mEntries;
};

// The same table for RN19-variant boards, under their command.
class SetRGBLEDCalibrationDataMessageRN19 : public SetRGBLEDCalibrationDataMessage
{
public:
    static constexpr signed char kCommand = 0x03;

    explicit SetRGBLEDCalibrationDataMessageRN19(const MidiDeviceDescription& description)
        : SetRGBLEDCalibrationDataMessage(description)
    {
    }
};

// Keeps the working table in the board's storage.
class StoreRGBLEDCalibrationDataMessage : public CommonMIDIHeader
{
public:
    static constexpr signed char kCommand = 0x7C;

    explicit StoreRGBLEDCalibrationDataMessage(const MidiDeviceDescription& description) : CommonMIDIHeader(description)
    {
    }
};

// Stores the brightness in the target as given; the message carries it
// clamped to 0..1 in whole percent (a brightness that is no number sends 0).
MidiMessage CreateStartRGBLEDCalibrationMessage(RGBLEDCalibrationTarget& target, double brightness);
// RN19-variant boards answer a start with their table: they get a start with
// the target's brightness; others the request proper.
MidiMessage CreateRequestRGBLEDCalibrationDataMessage(const RGBLEDCalibrationTarget& target);
// A table whose bytes a 14-bit length cannot count, or an entry with a byte
// that is no 7-bit value, is asserted and gives an empty message, which no
// port sends: cut or split, it would reach the board as another table.
MidiMessage CreateSetRGBLEDCalibrationDataMessage(const RGBLEDCalibrationTarget& target,
                                                  const RGBLEDCalibrationEntries& entries);
MidiMessage CreateStoreRGBLEDCalibrationDataMessage(const RGBLEDCalibrationTarget& target);

// Takes the board's calibration-data reply apart: 0 with the entries, or
// VXR_E_INVALIDARG for anything else (foreign messages included).  A failure at
// the message id or later leaves the entries empty, an earlier one leaves
// them as they were.  failure, when given, gets the line traced for the
// failure (null on success).
VxRESULT ParseRGBLEDCalibrationDataMessage(const MidiDeviceDescription& description, const MidiMessage& message,
                                           RGBLEDCalibrationEntries& entries, const char** failure = nullptr);
} // namespace Vx
