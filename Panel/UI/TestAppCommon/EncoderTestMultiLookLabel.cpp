/*
 * Decodes control changes from an endless encoder and from a platter into motion, and turns that
 * motion into a pass/fail test. Each label starts testing on a first decoded message and adds up
 * forward motion until a full turn. It then sets the arrow to ask for the turn back, and adds up
 * backward motion until it passes. Patterns come from the expected input messages when idle
 * handlers are registered. Decoding and the sums run under the label's recursive test lock, which
 * TurnedControlSteps shares when the status parameter comes back. An untested status clears the
 * sums through ResetTestState.
 */
#include "Panel/UI/TestAppCommon/EncoderTestMultiLookLabel.h"

#include "VxFramework/ObjectBase/Exception.h"

#include <algorithm>

namespace Vx
{
namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

// Copies at most the two leading bytes: a one-byte message gives a one-byte prefix, and an empty
// message gives an empty prefix.
MidiMessage FirstTwoBytes(const MidiMessage& message)
{
    MidiMessage cut;
    for (std::uint32_t i = 0; i < message.GetCount() && i < 2; ++i)
        cut.Add(message.GetDataConst()[i]);
    return cut;
}

// A read past the end gives 0, so callers need no length check; ByteAt of a two-byte message at
// index 2 is 0.
std::uint8_t ByteAt(const MidiMessage& message, std::uint32_t index)
{
    return index < message.GetCount() ? static_cast<std::uint8_t>(message.GetDataConst()[index]) : 0;
}
} // namespace

// A friend of both labels, for their lock, arrow and per-test state.
struct TurnedControlSteps
{
    // The label's status parameter came back: the arrow follows the status
    // while it is still the current one, and untested also clears the test.
    template <class Label>
    static VxRESULT SetValue(Label& label, const ParamDescriptor& descriptor, const Variant& value)
    {
        // Only the label's own status parameter, and only while the value is still the current
        // status, changes the arrow; every other value goes straight to the base below.
        if (label.IsOwnParam(descriptor) && label.IsCurrentStatus(value))
        {
            const Lock lock(label.GetTestLock());
            // Untested restores the first-direction arrow and clears the sums, while a finished
            // test (passed or failed) hides the arrow.
            switch (value.GetInt8())
            {
            case ITestModule::kUntested:
                label.SetArrowState(true, 1);
                label.ResetTestState();
                break;
            case ITestModule::kTesting:
                // A turn back asked for by the worker stays asked for.
                label.SetArrowState(true, FirstTurnDone(label) ? 0 : 1);
                break;
            case ITestModule::kFailed:
            case ITestModule::kPassed:
                label.SetArrowState(false, 1);
                break;
            default:
                VX_ASSERT_FALSE();
                break;
            }
        }
        // The base always receives the value, whether or not the arrow changed.
        return label.LMidiCommunicatingTestModuleMultiLookLabel::SetValue(descriptor, value);
    }

    // The first turn is done: the arrow asks for the turn back.
    static bool FirstTurnDone(const LEncoderTestMultiLookLabel& label)
    {
        // Both sides are unsigned; with the default threshold of 20, the first turn is done once
        // 20 forward steps are counted.
        return label.mForwardSum >= label.mTurnThreshold;
    }
    static bool FirstTurnDone(const LPlatterTestMultiLookLabel& label)
    {
        // Uses the label's own count, which starts at 3600.
        return label.mForwardSum >= label.mCountsPerRevolution;
    }
};

// ---- Encoder ------------------------------------------------------------------

LEncoderTestMultiLookLabel::LEncoderTestMultiLookLabel(const RCPtr<LControl>& parent, const Text& name)
    : LMidiCommunicatingTestModuleMultiLookLabel(parent, name)
{
}

LEncoderTestMultiLookLabel::~LEncoderTestMultiLookLabel() = default;

// The arrow is looked up and set to its first-direction state only when the base initialized; on
// failure the result passes back unchanged.
VxRESULT LEncoderTestMultiLookLabel::Initialize()
{
    const VxRESULT result = LMidiCommunicatingTestModuleMultiLookLabel::Initialize();
    if (result >= 0)
    {
        FindDirectionArrow();
        SetArrowState(true, 1);
    }
    return result;
}

VxRESULT LEncoderTestMultiLookLabel::RegisterIdleHandlers()
{
    const VxRESULT result = LMidiCommunicatingTestModuleMultiLookLabel::RegisterIdleHandlers();
    // The patterns are read even when the base registration failed.
    ReadPatterns();
    return result;
}

void LEncoderTestMultiLookLabel::ReadPatterns()
{
    // Only step 0's expected messages are read; each one must be exactly two bytes, the control
    // change's status and controller number.
    MessageList expected;
    if (GetExpectedInputMessages(0, expected) < 0)
        VX_ASSERT_FALSE();
    if (expected.GetCount() == 0)
        VX_ASSERT_FALSE();
    const Lock lock(GetTestLock());
    for (std::uint32_t i = 0; i < expected.GetCount(); ++i)
    {
        const MidiMessage& message = *expected.GetAtConst(i);
        if (message.GetCount() != 2)
            VX_ASSERT_FALSE();
        // Each expected message adds one prefix, so any of them is accepted as this encoder in
        // DecodeIncrement.
        mEncoderPrefixes.Add(FirstTwoBytes(message));
    }
}

void LEncoderTestMultiLookLabel::SetTurnThreshold(std::uint32_t threshold)
{
    const Lock lock(GetTestLock());
    // A zero threshold would count the first turn done before any movement, so 0 falls back to 20.
    mTurnThreshold = threshold == 0 ? kDefaultTurnThreshold : threshold;
}

void LEncoderTestMultiLookLabel::SetIncrementEncoding(std::int32_t encoding)
{
    const Lock lock(GetTestLock());
    mIncrementEncoding = encoding;
}

std::uint32_t LEncoderTestMultiLookLabel::GetTurnThreshold()
{
    const Lock lock(GetTestLock());
    return mTurnThreshold;
}

std::uint32_t LEncoderTestMultiLookLabel::GetForwardSum()
{
    const Lock lock(GetTestLock());
    return mForwardSum;
}

std::uint32_t LEncoderTestMultiLookLabel::GetBackwardSum()
{
    const Lock lock(GetTestLock());
    return mBackwardSum;
}

bool LEncoderTestMultiLookLabel::DecodeIncrement(const MidiMessage& message, std::int32_t& increment)
{
    const Lock lock(GetTestLock());
    // Accepts only three-byte control changes on any channel (status high nibble 0xB); for example
    // B0 10 01 passes this check, while a note-on or a two-byte message does not.
    if (message.GetCount() != 3 || (ByteAt(message, 0) & 0xF0) != 0xB0)
        return false;
    for (std::uint32_t i = 0; i < mEncoderPrefixes.GetCount(); ++i)
    {
        const MidiMessage& prefix = *mEncoderPrefixes.GetAtConst(i);
        // The status byte, including its channel, and the controller number must both match one
        // prefix.
        if (prefix.GetCount() != 2 || ByteAt(message, 0) != ByteAt(prefix, 0) ||
            ByteAt(message, 1) != ByteAt(prefix, 1))
            continue;
        // Worked values for data byte 0x7F: encoding 0 gives 127-128 = -1, encoding 1 gives 127-64
        // = +63, and encoding 2 gives 128-127 = +1. For data 1: +1, -63 and -1. For data 63: -65,
        // -1 and +65.
        const std::int32_t value = ByteAt(message, 2) & 0x7F;
        switch (mIncrementEncoding)
        {
        case 0:
            increment = value <= 62 ? value : value - 128;
            return true;
        case 1:
            increment = value - 64;
            return true;
        case 2:
            increment = value <= 62 ? -value : 128 - value;
            return true;
        default:
            return false;
        }
    }
    // No prefix matched, which is also the case when none were read.
    return false;
}

VxRESULT LEncoderTestMultiLookLabel::ProcessMidiInput(const MidiMessage& message)
{
    // The mutex is recursive, so DecodeIncrement and SetTestResult can take the same lock again on
    // this thread.
    const Lock lock(GetTestLock());
    std::int32_t increment = 0;
    if (!DecodeIncrement(message, increment))
        return VXR_OK;
    const TestResult status = GetTestResult();
    if (status == kUntested)
    {
        // The first message starts the test and is not counted.
        SetTestResult(kTesting);
        return VXR_OK;
    }
    if (status != kTesting)
        return VXR_OK;
    // Phase one runs until the forward sum reaches the threshold. With threshold 20, four steps of
    // +5 reach 20 and the arrow asks for the turn back. A -1 at sum 5 fails the test, while a -1,
    // or a zero increment, at sum 0 is ignored.
    if (mForwardSum < mTurnThreshold)
    {
        if (increment > 0)
        {
            // increment is positive here, so the cast keeps its value.
            mForwardSum += static_cast<std::uint32_t>(increment);
            if (mForwardSum >= mTurnThreshold)
                SetArrowState(true, 0);
        }
        else if (mForwardSum != 0)
        {
            SetTestResult(kFailed);
        }
    }
    else if (mBackwardSum < mTurnThreshold)
    {
        if (increment < 0)
        {
            // increment is negative here, so its negation is the positive size of the step.
            mBackwardSum += static_cast<std::uint32_t>(-increment);
            if (mBackwardSum >= mTurnThreshold)
                SetTestResult(kPassed);
        }
        else if (mBackwardSum != 0)
        {
            SetTestResult(kFailed);
        }
    }
    return VXR_OK;
}

VxRESULT LEncoderTestMultiLookLabel::SetValue(const ParamDescriptor& descriptor, const Variant& value)
{
    // The shared status handling lives in TurnedControlSteps, which has friend access to the sums
    // and the threshold.
    return TurnedControlSteps::SetValue(*this, descriptor, value);
}

void LEncoderTestMultiLookLabel::ResetTest()
{
    // Does nothing beyond the base; the sums are cleared when the status comes back untested.
    LMidiCommunicatingTestModuleMultiLookLabel::ResetTest();
}

// Takes no lock itself: it is reached from TurnedControlSteps::SetValue, which already holds the
// test lock.
void LEncoderTestMultiLookLabel::ResetTestState()
{
    mForwardSum = 0;
    mBackwardSum = 0;
}

// ---- Platter ------------------------------------------------------------------

LPlatterTestMultiLookLabel::LPlatterTestMultiLookLabel(const RCPtr<LControl>& parent, const Text& name)
    : LMidiCommunicatingTestModuleMultiLookLabel(parent, name)
{
}

LPlatterTestMultiLookLabel::~LPlatterTestMultiLookLabel() = default;

// Same start as the encoder: the arrow is found and set to its first direction only after the base
// initialized.
VxRESULT LPlatterTestMultiLookLabel::Initialize()
{
    const VxRESULT result = LMidiCommunicatingTestModuleMultiLookLabel::Initialize();
    if (result >= 0)
    {
        FindDirectionArrow();
        SetArrowState(true, 1);
    }
    return result;
}

VxRESULT LPlatterTestMultiLookLabel::RegisterIdleHandlers()
{
    const VxRESULT result = LMidiCommunicatingTestModuleMultiLookLabel::RegisterIdleHandlers();
    ReadPatterns();
    return result;
}

// Step 0's first expected message gives the MSB prefix and step 1's gives the LSB prefix. A step
// without messages leaves its prefix empty, so DecodePosition never matches it. The prefixes are
// read without the lock and stored under it.
void LPlatterTestMultiLookLabel::ReadPatterns()
{
    MidiMessage prefixes[2];
    for (std::uint32_t step = 0; step < 2; ++step)
    {
        MessageList expected;
        if (GetExpectedInputMessages(step, expected) < 0 || expected.GetCount() == 0)
        {
            VX_ASSERT_FALSE();
            continue;
        }
        const MidiMessage& first = *expected.GetAtConst(0);
        if (first.GetCount() != 2)
            VX_ASSERT_FALSE();
        prefixes[step] = FirstTwoBytes(first);
    }
    const Lock lock(GetTestLock());
    mMsbPrefix = prefixes[0];
    mLsbPrefix = prefixes[1];
}

bool LPlatterTestMultiLookLabel::DecodePosition(const MidiMessage& message, std::int32_t& position)
{
    const Lock lock(GetTestLock());
    if (message.GetCount() != 3)
        return false;
    // An empty prefix (a label without patterns) recognises nothing.
    if (mLsbPrefix.GetCount() != 0 && MidiMessage::StartsWith(message, mLsbPrefix))
    {
        // An LSB completes a reading; an MSB is only kept and waits for the next LSB.
        mLastLsb = message;
    }
    else if (mMsbPrefix.GetCount() != 0 && MidiMessage::StartsWith(message, mMsbPrefix))
    {
        mLastMsb = message;
        return false;
    }
    else
    {
        return false;
    }
    // The first LSB after a reset gives no position; from the second on, each LSB pairs with the
    // latest MSB, which ByteAt reads as 0 when none has arrived.
    ++mReadingCount;
    if (mReadingCount == 1)
        return false;
    // MSB data 5 and LSB data 10 give 5*128+10 = 650.
    position = (ByteAt(mLastMsb, 2) & 0x7F) * 128 + (ByteAt(mLastLsb, 2) & 0x7F);
    return true;
}

std::int32_t LPlatterTestMultiLookLabel::GetShortestDelta(std::int32_t position, std::int32_t previous)
{
    // half is 1800. From previous 3500 to position 100, the difference 3400 is at least half, so
    // the result is 100+3600-3500 = +200. From 100 to 3500 the result is 3500-100-3600 = -200.
    // From 0 to 1800 the movement counts as the wrap, -1800.
    constexpr std::int32_t half = kCountsPerRevolution / 2;
    if (position > previous && position - previous >= half)
        return position - previous - kCountsPerRevolution;
    if (position <= previous && previous - position >= half)
        return position + kCountsPerRevolution - previous;
    return position - previous;
}

VxRESULT LPlatterTestMultiLookLabel::ProcessMidiInput(const MidiMessage& message)
{
    const Lock lock(GetTestLock());
    std::int32_t position = 0;
    if (!DecodePosition(message, position))
        return VXR_OK;
    // The first position only primes the previous one, so a jump from an unknown start is never
    // counted.
    if (!mHasPreviousPosition)
    {
        mPreviousPosition = position;
        mHasPreviousPosition = true;
        return VXR_OK;
    }
    const std::int32_t delta = GetShortestDelta(position, mPreviousPosition);
    const TestResult status = GetTestResult();
    // The first movement starts the test and is not counted, but the previous position still moves
    // on below.
    if (status == kUntested)
    {
        SetTestResult(kTesting);
    }
    else if (status == kTesting && mForwardSum < mCountsPerRevolution)
    {
        // Backward motion during phase one lowers the sum but never below 0: at sum 1000 a delta
        // of -300 gives 700, and at sum 100 it gives 0.
        mForwardSum = std::max(0, mForwardSum + delta);
        if (mForwardSum >= mCountsPerRevolution)
            SetArrowState(true, 0);
    }
    else if (status == kTesting && mBackwardSum > -mCountsPerRevolution)
    {
        // The backward sum runs at or below 0, and forward motion undoes progress only up to 0.
        // The test passes at -3600 or lower.
        mBackwardSum = std::min(0, mBackwardSum + delta);
        if (mBackwardSum <= -mCountsPerRevolution)
            SetTestResult(kPassed);
    }
    // Updated after every decoded position, including the one that starts the test, so each delta
    // is measured from the last reading.
    mPreviousPosition = position;
    return VXR_OK;
}

VxRESULT LPlatterTestMultiLookLabel::SetValue(const ParamDescriptor& descriptor, const Variant& value)
{
    // The status handling is shared with the encoder label through TurnedControlSteps.
    return TurnedControlSteps::SetValue(*this, descriptor, value);
}

void LPlatterTestMultiLookLabel::ResetTest()
{
    LMidiCommunicatingTestModuleMultiLookLabel::ResetTest();
}

void LPlatterTestMultiLookLabel::ResetTestState()
{
    // Resetting the reading count makes the next LSB a priming reading again. The last MSB and LSB
    // messages are kept.
    mReadingCount = 0;
    mPreviousPosition = 0;
    mHasPreviousPosition = false;
    mForwardSum = 0;
    mBackwardSum = 0;
}

std::int32_t LPlatterTestMultiLookLabel::GetForwardSum()
{
    // Both sums are read under the test lock because ProcessMidiInput changes them under it.
    const Lock lock(GetTestLock());
    return mForwardSum;
}

std::int32_t LPlatterTestMultiLookLabel::GetBackwardSum()
{
    const Lock lock(GetTestLock());
    return mBackwardSum;
}
} // namespace Vx
