/*
 * Runs one platter-motor check through the control surface. Run opens a MIDI client with this
 * object as its callback receiver and narrows input to the two position controllers. It then sends
 * direction, speed, both parameters and start, sleeps to let the motor settle, raises mMeasuring
 * and waits on mMeasurementDone. Meanwhile HandleMidiMessage, on the MIDI worker, pairs high and
 * low report parts and accumulates wrapped counts with CountDelta. One clock second after the
 * first counted report, it fits the speed with FitSpeed, publishes it and sets the event. Run then
 * judges the speed with CheckSpeed; once the client exists, every path sends stop, closes the
 * client and pauses.
 */
#include "Panel/Engine/RN31MotorTest.h"

#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "VxFramework/MidiAndAudio/Midi/MidiFilter.h"
#include "VxFramework/MidiAndAudio/Midi/MidiPortProperties.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <thread>

namespace Vx
{
namespace
{
using String = StringT<char, unsigned short>;

// The control surface, which drives the motor.
constexpr std::int32_t kFunctionID = 0;
constexpr std::int32_t kFunctionIndex = 0;
constexpr std::uint32_t kSettleMs = 1000;
// Allows the one-second measurement plus margin. The window only opens at the first report counted
// after measuring is raised, so the wait must cover more than one second.
constexpr std::uint32_t kMeasurementWaitMs = 2000;
// The motor runs down before the next test may start it again.
constexpr std::uint32_t kStopPauseMs = 2000;
// Compared against IRN31MotorClock::Now, which counts microseconds, so this is one second.
constexpr std::int64_t kMeasurementMicroseconds = 1000000;
// A second of reports every 10 ms, with room to spare.
constexpr std::size_t kExpectedSamples = 256;
// Both parameters at the board's middle value.
constexpr double kParameterX = 1.0;

const MidiMessage& PositionHighPrefix()
{
    static const MidiMessage prefix = MidiMessage::FromHexString(String("B011"));
    return prefix;
}

const MidiMessage& PositionLowPrefix()
{
    static const MidiMessage prefix = MidiMessage::FromHexString(String("B031"));
    return prefix;
}

bool IsPositionPart(const MidiMessage& message, const MidiMessage& prefix)
{
    // Only full three-byte messages count, so a bare two-byte prefix is never taken as a report
    // part.
    return message.GetCount() == 3 && MidiMessage::StartsWith(message, prefix);
}

class MachineClock : public IRN31MotorClock
{
public:
    std::int64_t Now() override { return GetMicroseconds(); }
    void Sleep(std::uint32_t milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    std::int32_t Wait(Event& event, std::uint32_t milliseconds) override { return event.Wait(milliseconds); }
};
} // namespace

IRN31MotorClock& IRN31MotorClock::GetMachineClock()
{
    // Never destroyed: a test still running at exit may use it.
    static MachineClock* const clock = new MachineClock;
    return *clock;
}

LRN31MotorTest::LRN31MotorTest(std::int32_t direction, std::int32_t speedType, IRN31MotorClock& clock)
    : mDirection(direction), mSpeedType(speedType), mClock(clock)
{
    // Reserved up front so that push_back on the MIDI worker does not reallocate during a normal
    // measurement: about 100 reports at 10 ms intervals fit well within 256.
    mSamples.reserve(kExpectedSamples);
}

RCPtr<LRN31MotorTest> LRN31MotorTest::Create(std::int32_t direction, std::int32_t speedType, IRN31MotorClock& clock)
{
    return RCPtr<LRN31MotorTest>(new LRN31MotorTest(direction, speedType, clock));
}

std::int32_t LRN31MotorTest::Abort()
{
    return LThreadedTest::Abort();
}

void LRN31MotorTest::LogMessages(const IArray<MidiMessage>& messages)
{
    Log(String("Sending MIDI commands:"));
    for (std::uint32_t i = 0; i < messages.GetCount(); ++i)
        Log(String::Format("    %s", MidiMessage::ToHexString(messages[i]).GetCString()));
}

std::int32_t LRN31MotorTest::Run()
{
    // Clears everything left over from an earlier run before the client exists. Without this, the
    // MIDI worker could pair a stale high part or find mStarted already set and never reset its
    // count.
    mMeasuring.store(false);
    mStarted.store(false);
    mSpeedMeasured.store(false);
    mHighPart.RemoveAll();
    mLowPart.RemoveAll();

    Log(String("Creating MidiClient"));
    MidiPortProperties properties;
    // The result of GetPortProperties is ignored. Without a manager, properties keeps its
    // default-constructed port names.
    if (const RCPtr<LMidiManager> manager = GetApplicationMidiManager(); !manager.IsNull())
        static_cast<void>(manager->GetPortProperties(kFunctionID, kFunctionIndex, properties));

    const RCPtr<LMidiClient> client = LMidiClient::Create(properties.inputPortName, properties.outputPortName,
                                                          RCPtr<LMidiClientCallbackReceiver>(this));
    if (client.IsNull())
    {
        Log(String("Failed to create MidiClient"));
        return kResultFailed;
    }

    std::int32_t result = kResultFailed;
    Log(String::Format("Opening MIDI devices: input=\"%s\", output=\"%s\"", client->GetInputPortName().GetCString(),
                       client->GetOutputPortName().GetCString()));
    if (client->Open() < 0)
    {
        Log(String("Failed to open MIDI devices"));
    }
    else
    {
        // Only the position reports reach the handler.
        const RCPtr<LMidiFilterByDenyAllowPrefixLists> filter = LMidiFilterByDenyAllowPrefixLists::Create();
        Array<MidiMessage> allow;
        allow.Add(MidiMessage::Make2(0xB0, RN31MotorMidiProtocol::kPositionHighController));
        allow.Add(MidiMessage::Make2(0xB0, RN31MotorMidiProtocol::kPositionLowController));
        filter->SetAllowList(allow);
        client->SetFilter(RCPtr<LIMidiFilter>(filter));

        Array<MidiMessage> start;
        // Sends direction and speed first, then both parameters as high-low pairs, and start last,
        // so the motor has its settings before it runs; seven messages in all. An invalid
        // direction or speed adds an empty message here.
        start.Add(mProtocol.CreateDirectionMessage(mDirection));
        start.Add(mProtocol.CreateSpeedMessage(mSpeedType));
        start.AppendAll(mProtocol.CreateParameterAMessages(kParameterX));
        start.AppendAll(mProtocol.CreateParameterBMessages(kParameterX));
        start.Add(mProtocol.CreateStartMessage());
        LogMessages(start);
        static_cast<void>(client->SendMessages(start));

        Log(String::Format("Waiting %d ms for motor speed to stabilize", static_cast<int>(kSettleMs)));
        mClock.Sleep(kSettleMs);

        // Measuring is raised only after the settle sleep. Reports arriving while the motor spins
        // up are stored as parts but never counted.
        mMeasuring.store(true);
        Log(String("Taking platter speed measurement"));
        double speed = 0.0;
        // Both a timeout and a failed fit (fewer than two samples, or all stamped at one
        // millisecond) leave result as failed.
        if (mClock.Wait(mMeasurementDone, kMeasurementWaitMs) != 0 || !mSpeedMeasured.load())
        {
            // Nothing more is counted once the wait is given up.
            mMeasuring.store(false);
            Log(String("Failed to measure platter speed"));
        }
        else
        {
            speed = mSpeedRpm.load();
            Log(String::Format("Measured platter speed: %.3f RPM", speed));
            result = CheckSpeed(mDirection, mSpeedType, speed) ? kResultSucceeded : kResultFailed;
        }
    }

    // Reached on every path after the client exists, including a failed open, so stop is always
    // sent.
    Array<MidiMessage> stop;
    stop.Add(mProtocol.CreateStopMessage());
    LogMessages(stop);
    static_cast<void>(client->SendMessages(stop));
    client->Close();
    mClock.Sleep(kStopPauseMs);
    return result;
}

void LRN31MotorTest::HandleMidiMessage(const MidiMessage& message, std::uint32_t timeStampMs)
{
    if (IsPositionPart(message, PositionHighPrefix()))
    {
        // A high part only replaces the stored one; counting waits for the low part that follows
        // it.
        mHighPart = message;
        return;
    }
    if (!IsPositionPart(message, PositionLowPrefix()))
        return;
    mLowPart = message;

    // If no high part has arrived since Run cleared it, or measuring is not raised, the low part
    // is kept but nothing is counted. A later low part reuses the last high part if no new one
    // came in between.
    if (mHighPart.GetCount() != 3 || !mMeasuring.load())
        return;

    const std::int32_t position = RN31MotorMidiProtocol::DecodePosition(mHighPart, mLowPart);
    // The first counted report opens the measurement. Its clock time starts the one-second window,
    // and its own position becomes the base, so its delta and its sample count are both 0.
    if (!mStarted.load())
    {
        mStarted.store(true);
        mFirstReportTime = mClock.Now();
        mSamples.clear();
        mCount = 0;
        mLastPosition.store(position);
    }

    mCount += CountDelta(mDirection, mLastPosition.load(), position);
    mLastPosition.store(position);
    // Samples take the MIDI timestamp rather than mClock, so FitSpeed works over the times the
    // input thread saw; mClock only decides when the window closes.
    mSamples.push_back(PositionSample{timeStampMs, mCount});

    if (mClock.Now() - mFirstReportTime >= kMeasurementMicroseconds)
    {
        double speed = 0.0;
        const bool measured = FitSpeed(mSamples, speed);
        // Speed and its flag are stored before measuring is cleared and the event is set. This
        // ordering means Run reads a finished result once its wait returns 0.
        mSpeedRpm.store(speed);
        mSpeedMeasured.store(measured);
        mMeasuring.store(false);
        mMeasurementDone.Set();
    }
}

bool LRN31MotorTest::CheckSpeed(std::int32_t direction, std::int32_t speedType, double speedRpm)
{
    // A speed of exactly 0 passes this sign check in either direction and is then rejected by the
    // range check.
    if ((direction == kDirectionForward && speedRpm < 0.0) || (direction == kDirectionReverse && speedRpm > 0.0))
        return false;
    const double magnitude = speedRpm < 0.0 ? -speedRpm : speedRpm;
    switch (speedType)
    {
    case kSpeed33:
        // Nominal 33 1/3 RPM plus or minus 5 %: 95/3 is about 31.67 RPM, and 35.0 is the upper
        // limit.
        return magnitude >= 95.0 / 3.0 && magnitude <= 35.0;
    case kSpeed45:
        return magnitude >= 42.75 && magnitude <= 47.25;
    default:
        VX_ASSERT_FALSE();
        return false;
    }
}

std::int32_t LRN31MotorTest::CountDelta(std::int32_t direction, std::int32_t lastPosition, std::int32_t position)
{
    constexpr std::int32_t kRange = RN31MotorMidiProtocol::kPositionRange;
    constexpr std::int32_t kHalf = kRange / 2;
    std::int32_t delta = position - lastPosition;
    // With 16384 counts and a half of 8192: moving from 16380 to 20 gives -16360, which becomes
    // +24; moving from 20 to 16380 gives +16360, which becomes -24. A step of exactly 8192 stays
    // +8192 going forward and becomes -8192 in reverse.
    if (delta > kHalf || (delta == kHalf && direction == kDirectionReverse))
        delta -= kRange;
    else if (delta < -kHalf || (delta == -kHalf && direction != kDirectionReverse))
        delta += kRange;
    return delta;
}

bool LRN31MotorTest::ComputeSpeed(double count, std::uint32_t firstTimeStampMs, std::uint32_t lastTimeStampMs,
                                  double& speedRpm)
{
    // Unsigned subtraction, so a later timestamp across the 32-bit wrap still gives the short
    // positive span.
    const std::uint32_t elapsedMs = lastTimeStampMs - firstTimeStampMs;
    if (elapsedMs == 0)
        return false;
    // For example, 2000 counts over 1000 ms give 2000 / 3600 x 60000 / 1000 = 33.33 RPM, and 2700
    // counts give 45 RPM.
    speedRpm = count / static_cast<double>(RN31MotorMidiProtocol::kCountsPerRevolution) * 60000.0 / elapsedMs;
    return true;
}

// The line through all the reports, rather than the first and the last: a
// late timestamp at either end would otherwise be taken whole for a change
// of speed.  Its slope is a mean of the speed over the whole second (the
// middle weighs most), so a platter that slows or stops in it reads slower.
bool LRN31MotorTest::FitSpeed(const std::vector<PositionSample>& samples, double& speedRpm)
{
    if (samples.size() < 2)
        return false;
    const std::uint32_t first = samples.front().timeStampMs;
    // Milliseconds after the first report, across a wrap of the clock.
    const auto at = [first](const PositionSample& sample) {
        // Casting the unsigned difference to signed handles both wrap and lateness. First
        // 0xFFFFFFF0 and sample 0x10 give 32. A sample stamped 2 ms before the first gives -2
        // rather than about four billion.
        return static_cast<double>(static_cast<std::int32_t>(sample.timeStampMs - first));
    };
    const double n = static_cast<double>(samples.size());
    double meanTime = 0.0;
    double meanCount = 0.0;
    for (const PositionSample& sample : samples)
    {
        // Each term is divided by n as it is added, so the loops end with the means of time and
        // count.
        meanTime += at(sample) / n;
        meanCount += sample.count / n;
    }
    double timeSquares = 0.0;
    double products = 0.0;
    for (const PositionSample& sample : samples)
    {
        const double time = at(sample) - meanTime;
        timeSquares += time * time;
        // These are the centred sums of the least-squares slope, which is products over
        // timeSquares. For example, samples (0, 0), (10, 20) and (20, 40) give 400 / 200 = 2
        // counts per ms.
        products += time * (sample.count - meanCount);
    }
    if (timeSquares <= 0.0)
        return false;
    // The slope itself, not the line's counts over the span from the first
    // to the last timestamp: a last report stamped at or before the first
    // one's millisecond leaves no span, or one of the wrong sign, while the
    // slope through the reports stays good.
    const double countsPerMs = products / timeSquares;
    // For example, 2 counts per ms is 2000 per second: 2 / 3600 x 60000 = 33.33 RPM.
    speedRpm = countsPerMs / static_cast<double>(RN31MotorMidiProtocol::kCountsPerRevolution) * 60000.0;
    return true;
}
} // namespace Vx
