#pragma once

#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Utilities/Storage/StringT.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <vector>

namespace Vx
{
// One RGB LED the calibration page can pick, and the button that picks it.
struct RGBLEDSelectionMapping
{
    signed char ledIndex = 0;
    // As in the calibration entries.
    signed char ledNumber = -1;
    // A message that begins with one of these picks the LED.
    Array<MidiMessage> selectMessages;
    // "calibrationGroup/" and the control's name.
    StringT<char, unsigned short> controlPath;
};

// The calibration page's device data: the encoder, the selectable LEDs and
// the all-off messages.
class RGBLEDCalibrationMapping
{
public:
    // Built at once; GetRGBLEDSelectionMappings keeps the one the page uses.
    RGBLEDCalibrationMapping();

    // Control change 6 of the main encoder: values 1..63 turn up, 64..127 down.
    MidiMessage GetEncoderIncrementPrefix() const { return mEncoderIncrementPrefix; }
    MidiMessage GetEncoderDecrementPrefix() const { return mEncoderDecrementPrefix; }
    std::vector<RGBLEDSelectionMapping> GetSelectionMappings() const { return mSelectionMappings; }
    Array<MidiMessage> GetAllLedsOffMessages() const { return mAllLedsOffMessages; }
    bool GetStoreOnBrightnessChange() const { return mStoreOnBrightnessChange; }

private:
    MidiMessage mEncoderIncrementPrefix;
    MidiMessage mEncoderDecrementPrefix;
    std::vector<RGBLEDSelectionMapping> mSelectionMappings;
    Array<MidiMessage> mAllLedsOffMessages;
    bool mStoreOnBrightnessChange = true;
};

// The one mapping, built on first use.
const RGBLEDCalibrationMapping& GetRGBLEDSelectionMappings();
} // namespace Vx
