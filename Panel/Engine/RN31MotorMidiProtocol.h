#pragma once

#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <cstdint>

namespace Vx
{
// The platter motor's commands to the control surface, control changes on
// channel 1, and the board's position report, a 14-bit controller pair
// (B0 11 mm, then B0 31 ll).  No state: every builder is const.
class RN31MotorMidiProtocol
{
public:
    // Positions are counts 0 ... 16383 that wrap; 3600 counts make one turn.
    static constexpr std::int32_t kPositionRange = 16384;
    static constexpr std::int32_t kCountsPerRevolution = 3600;
    static constexpr std::uint8_t kPositionHighController = 0x11;
    static constexpr std::uint8_t kPositionLowController = 0x31;

    // B0 41 00 and B0 42 00.
    MidiMessage CreateStartMessage() const;
    MidiMessage CreateStopMessage() const;
    // B0 43 00 and B0 44 00; nothing in the system sends them.
    MidiMessage CreateCommand67Message() const;
    MidiMessage CreateCommand68Message() const;
    // B0 45 vv: 0 is 33 1/3 RPM, 1 is 45 RPM.  Another value is asserted and
    // gives an empty message.
    MidiMessage CreateSpeedMessage(std::int32_t speed) const;
    // B0 46 vv: 0 forward, 1 reverse.  Another value is asserted and gives
    // an empty message.
    MidiMessage CreateDirectionMessage(std::int32_t direction) const;
    // B0 69 hh, B0 49 ll and B0 6A hh, B0 4A ll: x scaled by 8191 into 14
    // bits (1.0 gives 3F 7F, 2.0 and more the top).
    Array<MidiMessage> CreateParameterAMessages(double x) const;
    Array<MidiMessage> CreateParameterBMessages(double x) const;

    // The 14-bit value of x: x x 8191 truncated, clamped to 0 ... 16383.  The
    // clamp comes first, so that a large x or NaN (which gives 0) never
    // overflows the conversion.
    static std::int32_t ToParameterValue(double x);

    // The position of a report's two parts (mm x 128 + ll); -1 unless high
    // is a three-byte B0 11 message and low a three-byte B0 31 message.
    static std::int32_t DecodePosition(const MidiMessage& high, const MidiMessage& low);
};
} // namespace Vx
