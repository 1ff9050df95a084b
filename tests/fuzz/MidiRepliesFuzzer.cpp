// The boards' MIDI replies as a port may deliver them: the platter motor's
// position reports decoded and counted, the calibration page's encoder steps,
// the version-match reply and the motor controller's firmware version.  None
// may crash or read past a message; a position is 14 bits, a count moves the
// short way round to the next position, a step is one control change's worth
// of a pattern the message begins with, and a version is two numbers.
//
// Input: messages, each a length byte (0 ... 31) and that many bytes.  The
// first two are the encoder's decrement and increment patterns.
#include "Panel/Engine/RN31MotorFirmwareVersionBinding.h"
#include "Panel/Engine/RN31MotorMidiProtocol.h"
#include "Panel/Engine/RN31MotorTest.h"
#include "Panel/Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"
#include "Panel/Engine/TestAppCommon/MidiMatchVersion.h"
#include "Panel/UI/TestAppCommon/RGBLEDCalibrationView.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using Vx::MidiMessage;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<MidiMessage> Messages(const std::uint8_t* data, std::size_t size)
{
    std::vector<MidiMessage> messages;
    for (std::size_t at = 0; at < size;)
    {
        const std::size_t length = data[at++] % 32;
        MidiMessage message;
        for (std::size_t i = 0; i < length && at < size; ++i)
            message.Add(static_cast<signed char>(data[at++]));
        messages.push_back(message);
    }
    return messages;
}

void CountPositions(const std::vector<MidiMessage>& messages)
{
    constexpr std::int32_t kRange = Vx::RN31MotorMidiProtocol::kPositionRange;
    for (const std::int32_t direction : {Vx::LRN31MotorTest::kDirectionForward, Vx::LRN31MotorTest::kDirectionReverse})
    {
        std::int32_t count = 0;
        std::int32_t last = -1;
        for (std::size_t i = 0; i + 1 < messages.size(); ++i)
        {
            const std::int32_t position = Vx::RN31MotorMidiProtocol::DecodePosition(messages[i], messages[i + 1]);
            Check(position >= -1 && position < kRange);
            if (position < 0)
                continue;
            if (last >= 0)
            {
                const std::int32_t delta = Vx::LRN31MotorTest::CountDelta(direction, last, position);
                Check(delta >= -kRange / 2 && delta <= kRange / 2 && (last + delta - position) % kRange == 0);
                count += delta;
            }
            last = position;
        }
        double speed = 0.0;
        const std::uint32_t elapsed = messages.empty() ? 0u : static_cast<std::uint32_t>(messages[0].GetCount());
        if (Vx::LRN31MotorTest::ComputeSpeed(count, 1000, 1000 + elapsed, speed))
        {
            Vx::LRN31MotorTest::CheckSpeed(direction, Vx::LRN31MotorTest::kSpeed33, speed);
            Vx::LRN31MotorTest::CheckSpeed(direction, Vx::LRN31MotorTest::kSpeed45, speed);
        }
    }
}

void DecodeSteps(const std::vector<MidiMessage>& messages)
{
    if (messages.size() < 2)
        return;
    for (const MidiMessage& message : messages)
    {
        std::int32_t step = 1000;
        if (!Vx::LRGBLEDCalibrationView::DecodeEncoderStep(message, messages[0], messages[1], step))
            continue;
        Check(step >= -64 && step <= 63);
        Check(MidiMessage::StartsWith(message, messages[0]) || MidiMessage::StartsWith(message, messages[1]));
    }
}

void FormatVersion(const Vx::IArray<signed char>& data)
{
    Vx::StringT<char, unsigned short> text("unchanged");
    const bool formatted = Vx::BindToRN31MidiInquiryMotorFirmwareVersion::FormatVersion(data, text);
    Check(formatted == (data.GetCount() >= 5));
    int major = 0;
    int minor = 0;
    Check(!formatted || std::sscanf(text.GetCString(), "%d.%d", &major, &minor) == 2);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<MidiMessage> messages = Messages(data, size);
    CountPositions(messages);
    DecodeSteps(messages);

    // Never run: its handler only keeps the reports' parts.
    const Vx::RCPtr<Vx::LRN31MotorTest> motorTest = Vx::LRN31MotorTest::Create(0, 0);
    const Vx::RCPtr<Vx::LMidiMatchVersion> match = Vx::LMidiMatchVersion::Create();
    const Vx::MidiInquiryProtocol inquiry;
    std::uint32_t time = 0;
    for (const MidiMessage& message : messages)
    {
        motorTest->HandleMidiMessage(message, time += 10);
        match->HandleMidiMessage(message, time);
        FormatVersion(message);
        Vx::MidiInquiryResult result;
        if (!Vx::Failed(inquiry.ParseIdentityReply(message, result)))
            FormatVersion(result.additionalData);
    }
    return 0;
}
