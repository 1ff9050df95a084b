/*
 * Builds the calibration page's fixed device data once, in the constructor: the two encoder
 * prefixes, one selection mapping per kRows row and a single all-off message.
 * GetRGBLEDSelectionMappings holds the one instance the page reads.
 */
#include "Panel/Engine/TestAppCommon/RGBLEDCalibrationMapping.h"

#include "VxFramework/ObjectBase/NoDestructor.h"

#include <cstdint>

namespace Vx
{
namespace
{
constexpr std::uint8_t kStatusNoteOn = 0x90;

struct Row
{
    const char* control;
    std::uint8_t number; // the button's note and its LED's number
};

// A control's name does not give its number: button28SavedLoop uses 30 and button29RollMode uses
// 28.
constexpr Row kRows[] = {
    {"button27HotCueMode", 27}, {"button28SavedLoop", 30}, {"button29RollMode", 28}, {"button30SlicerLoops", 29},
    {"button33Pad01", 32},      {"button34Pad02", 33},     {"button35Pad03", 34},    {"button36Pad04", 35},
    {"button37Pad05", 36},      {"button38Pad06", 37},     {"button39Pad07", 38},    {"button40Pad08", 39},
};
} // namespace

RGBLEDCalibrationMapping::RGBLEDCalibrationMapping()
    : mEncoderIncrementPrefix(MidiMessage::FromHexString("B006")),
      mEncoderDecrementPrefix(MidiMessage::FromHexString("B006"))
{
    for (const Row& row : kRows)
    {
        RGBLEDSelectionMapping mapping;
        // Each row uses LED index 0.
        mapping.ledIndex = 0;
        mapping.ledNumber = static_cast<signed char>(row.number);
        // A note-on of the button at any velocity.
        mapping.selectMessages.Add(MidiMessage::Make2(kStatusNoteOn, row.number));
        // For example "calibrationGroup/button33Pad01".
        mapping.controlPath = StringT<char, unsigned short>("calibrationGroup/") + row.control;
        mSelectionMappings.push_back(mapping);
    }
    mAllLedsOffMessages.Add(MidiMessage::FromHexString("807500"));
    // Overrides the member's default of true.
    mStoreOnBrightnessChange = false;
}

const RGBLEDCalibrationMapping& GetRGBLEDSelectionMappings()
{
    // Built on the first call; C++ runs a function-local static's initialisation once, even when
    // first calls overlap.
    static const NoDestructor<RGBLEDCalibrationMapping> mapping;
    return *mapping;
}
} // namespace Vx
