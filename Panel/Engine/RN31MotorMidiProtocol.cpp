/*
 * Builds the platter motor's control-change commands and decodes the board's position reports.
 * Every message uses status byte B0 exactly, so channel 1 only. Fixed commands carry value 0,
 * while speed and direction carry 0 or 1. Each parameter goes out as a high then a low 7-bit half
 * of one 14-bit value from ToParameterValue, and DecodePosition joins a report's two halves back
 * together.
 */
#include "Panel/Engine/RN31MotorMidiProtocol.h"

#include "VxFramework/ObjectBase/Exception.h"

#include <cmath>

namespace Vx
{
namespace
{
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kStart = 0x41;
constexpr std::uint8_t kStop = 0x42;
constexpr std::uint8_t kCommand67 = 0x43;
constexpr std::uint8_t kCommand68 = 0x44;
constexpr std::uint8_t kSpeed = 0x45;
constexpr std::uint8_t kDirection = 0x46;
constexpr std::uint8_t kParameterAHigh = 0x69;
constexpr std::uint8_t kParameterALow = 0x49;
constexpr std::uint8_t kParameterBHigh = 0x6A;
constexpr std::uint8_t kParameterBLow = 0x4A;
// The largest 14-bit value, which is the upper clamp of ToParameterValue.
constexpr std::int32_t kMaxParameterValue = 0x3FFF;
// Not 16383: 1.0 is the middle of the board's range.
constexpr double kParameterScale = 8191.0;

// The high half goes first, then the low half. For example, x of 0.5 gives 4095, sent as B0 hh 1F
// and then B0 ll 7F. The clamp keeps value at most 16383, so value >> 7 always fits in seven bits.
Array<MidiMessage> ParameterMessages(std::uint8_t highController, std::uint8_t lowController, double x)
{
    const std::int32_t value = RN31MotorMidiProtocol::ToParameterValue(x);
    Array<MidiMessage> messages;
    messages.Add(MidiMessage::Make3(kControlChange, highController, static_cast<std::uint8_t>(value >> 7)));
    messages.Add(MidiMessage::Make3(kControlChange, lowController, static_cast<std::uint8_t>(value & 0x7F)));
    return messages;
}

MidiMessage ZeroOrOne(std::uint8_t controller, std::int32_t value)
{
    // Only 0 and 1 are accepted; any other value trips the assertion and returns a
    // default-constructed, empty message.
    if (value != 0 && value != 1)
    {
        VX_ASSERT_FALSE();
        return MidiMessage();
    }
    return MidiMessage::Make3(kControlChange, controller, static_cast<std::uint8_t>(value));
}

bool IsController(const MidiMessage& message, std::uint8_t controller)
{
    // The message must be exactly three bytes long, with status exactly B0 (channel 1 only) and
    // the requested controller. A shorter message is rejected by the count check before its bytes
    // are indexed.
    return message.GetCount() == 3 && static_cast<std::uint8_t>(message[0]) == kControlChange &&
           static_cast<std::uint8_t>(message[1]) == controller;
}
} // namespace

MidiMessage RN31MotorMidiProtocol::CreateStartMessage() const
{
    return MidiMessage::Make3(kControlChange, kStart, 0);
}

MidiMessage RN31MotorMidiProtocol::CreateStopMessage() const
{
    return MidiMessage::Make3(kControlChange, kStop, 0);
}

MidiMessage RN31MotorMidiProtocol::CreateCommand67Message() const
{
    return MidiMessage::Make3(kControlChange, kCommand67, 0);
}

MidiMessage RN31MotorMidiProtocol::CreateCommand68Message() const
{
    return MidiMessage::Make3(kControlChange, kCommand68, 0);
}

MidiMessage RN31MotorMidiProtocol::CreateSpeedMessage(std::int32_t speed) const
{
    return ZeroOrOne(kSpeed, speed);
}

MidiMessage RN31MotorMidiProtocol::CreateDirectionMessage(std::int32_t direction) const
{
    return ZeroOrOne(kDirection, direction);
}

Array<MidiMessage> RN31MotorMidiProtocol::CreateParameterAMessages(double x) const
{
    return ParameterMessages(kParameterAHigh, kParameterALow, x);
}

Array<MidiMessage> RN31MotorMidiProtocol::CreateParameterBMessages(double x) const
{
    return ParameterMessages(kParameterBHigh, kParameterBLow, x);
}

std::int32_t RN31MotorMidiProtocol::ToParameterValue(double x)
{
    const double scaled = x * kParameterScale;
    // NaN and any x of zero or below return 0 here, before any conversion; for example, x of -0.2
    // gives 0.
    if (std::isnan(scaled) || scaled <= 0.0)
        return 0;
    if (scaled >= static_cast<double>(kMaxParameterValue))
        return kMaxParameterValue;
    // Truncates toward zero: x of 0.5 scales to 4095.5 and gives 4095.
    return static_cast<std::int32_t>(scaled);
}

std::int32_t RN31MotorMidiProtocol::DecodePosition(const MidiMessage& high, const MidiMessage& low)
{
    if (!IsController(high, kPositionHighController) || !IsController(low, kPositionLowController))
        return -1;
    // Each data byte keeps only its low seven bits, so the result stays within 0 ... 16383. For
    // example, mm 0x10 and ll 0x05 give 16 x 128 + 5 = 2053.
    return (static_cast<std::uint8_t>(high[2]) & 0x7F) * 128 + (static_cast<std::uint8_t>(low[2]) & 0x7F);
}
} // namespace Vx
