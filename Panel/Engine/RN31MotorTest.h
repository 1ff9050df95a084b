#pragma once

#include "Panel/Engine/RN31MotorMidiProtocol.h"
#include "Panel/Engine/TestAppCommon/MidiClient.h"
#include "Panel/Engine/TestAppCommon/ThreadedTest.h"
#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Utilities/Threading/EventData.h"
#include "VxFramework/Utilities/Threading/Thread.h"

#include <atomic>
#include <cstdint>

namespace Vx
{
// Checks that the platter turns in the commanded direction at the commanded
// nominal speed: starts the motor through the control surface, lets it
// settle for a second, counts the board's position reports for a second and
// compares the speed with a window of 5 % around the nominal one.
//
// Run is on the test's worker thread, HandleMidiMessage on the MIDI
// service's worker.  The worker writes the measurement only while measuring
// is set and clears it last; the test thread reads it after the
// measurement-done event.
class LRN31MotorTest : public LThreadedTest, public LMidiClientCallbackReceiver
{
public:
    static constexpr std::int32_t kDirectionForward = 0;
    static constexpr std::int32_t kDirectionReverse = 1;
    static constexpr std::int32_t kSpeed33 = 0;
    static constexpr std::int32_t kSpeed45 = 1;

    static RCPtr<LRN31MotorTest> Create(std::int32_t direction, std::int32_t speedType);

    std::int32_t GetDirection() const noexcept { return mDirection; }
    std::int32_t GetSpeedType() const noexcept { return mSpeedType; }

    std::int32_t Abort() override;
    void HandleMidiMessage(const MidiMessage& message, std::uint32_t timeStampMs) override;

    // The speed in the direction's sign lies within 5 % of the nominal speed
    // (95/3 ... 35.0 or 42.75 ... 47.25 RPM); another speed type is asserted
    // and fails.
    static bool CheckSpeed(std::int32_t direction, std::int32_t speedType, double speedRpm);

    // Counts from one position to the next, the shorter way round the 16384
    // counts (a half turn goes the commanded direction's way): a board's
    // small step back is a step back, not nearly a whole wrap forward.
    static std::int32_t CountDelta(std::int32_t direction, std::int32_t lastPosition, std::int32_t position);

    // RPM of count positions over the milliseconds between two timestamps;
    // false when no time passed between them.
    static bool ComputeSpeed(std::int32_t count, std::uint32_t firstTimeStampMs, std::uint32_t lastTimeStampMs,
                             double& speedRpm);

protected:
    std::int32_t Run() override;

private:
    LRN31MotorTest(std::int32_t direction, std::int32_t speedType);

    void LogMessages(const IArray<MidiMessage>& messages);

    const std::int32_t mDirection;
    const std::int32_t mSpeedType;
    const RN31MotorMidiProtocol mProtocol{};
    std::atomic<bool> mMeasuring{false};
    std::atomic<bool> mStarted{false};
    Event mMeasurementDone{Event::kAutoReset};
    std::atomic<std::int32_t> mCount{0};
    // Only the MIDI worker uses it.
    Stopwatch mStopwatch;
    std::atomic<std::uint32_t> mFirstTimeStamp{0};
    std::atomic<std::uint32_t> mLastTimeStamp{0};
    // Written and read by the MIDI worker only, once the client exists.
    MidiMessage mHighPart;
    MidiMessage mLowPart;
    std::atomic<std::int32_t> mLastPosition{0};
};
} // namespace Vx
