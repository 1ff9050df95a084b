#pragma once

#include "Panel/Engine/RN31MotorMidiProtocol.h"
#include "Panel/Engine/TestAppCommon/MidiClient.h"
#include "Panel/Engine/TestAppCommon/ThreadedTest.h"
#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Utilities/Threading/EventData.h"
#include "VxFramework/Utilities/Threading/Thread.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Vx
{
// The clock the motor test pauses, waits for its measurement and times it
// by.  The device uses the machine's monotonic clock; tests drive one of
// their own, so that when each report arrives is theirs to say rather than
// how busy the machine is.
class IRN31MotorClock
{
public:
    virtual ~IRN31MotorClock() = default;

    // The machine's monotonic clock.
    static IRN31MotorClock& GetMachineClock();

    // Microseconds of one monotonic clock.
    virtual std::int64_t Now() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // Event::Wait: 0 once the event is set, else WAIT_TIMEOUT when the time
    // ran out.
    virtual std::int32_t Wait(Event& event, std::uint32_t milliseconds) = 0;
};

// Checks that the platter turns in the commanded direction at the commanded
// nominal speed: starts the motor through the control surface, lets it
// settle for a second, takes the board's position reports for a second and
// compares the speed with a window of 5 % around the nominal one.
//
// A report's timestamp is when the MIDI input thread read it, which a busy
// scheduler makes late now and then (50 ms late is 5 % of the second): the
// speed is the slope of the line fitted through all the reports, so that no
// single report's timestamp decides it.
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

    // The clock outlives the test.
    static RCPtr<LRN31MotorTest> Create(std::int32_t direction, std::int32_t speedType,
                                        IRN31MotorClock& clock = IRN31MotorClock::GetMachineClock());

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
    static bool ComputeSpeed(double count, std::uint32_t firstTimeStampMs, std::uint32_t lastTimeStampMs,
                             double& speedRpm);

    // A position report: its timestamp and the counts from the first report
    // of the measurement.
    struct PositionSample
    {
        std::uint32_t timeStampMs;
        std::int32_t count;
    };

    // RPM of the slope of the least-squares line of the counts over their
    // timestamps (which may wrap round the 32-bit millisecond clock); false
    // for fewer than two samples or when all were stamped at one moment.
    static bool FitSpeed(const std::vector<PositionSample>& samples, double& speedRpm);

protected:
    std::int32_t Run() override;

private:
    LRN31MotorTest(std::int32_t direction, std::int32_t speedType, IRN31MotorClock& clock);

    void LogMessages(const IArray<MidiMessage>& messages);

    const std::int32_t mDirection;
    const std::int32_t mSpeedType;
    IRN31MotorClock& mClock;
    const RN31MotorMidiProtocol mProtocol{};
    std::atomic<bool> mMeasuring{false};
    std::atomic<bool> mStarted{false};
    Event mMeasurementDone{Event::kAutoReset};
    // The measurement's result, written before the measurement-done event.
    std::atomic<bool> mSpeedMeasured{false};
    std::atomic<double> mSpeedRpm{0.0};
    // Only the MIDI worker uses them.
    std::int64_t mFirstReportTime = 0;
    std::vector<PositionSample> mSamples;
    std::int32_t mCount = 0;
    // Written and read by the MIDI worker only, once the client exists.
    MidiMessage mHighPart;
    MidiMessage mLowPart;
    std::atomic<std::int32_t> mLastPosition{0};
};
} // namespace Vx
