/*
 * Runs the sweep test of one absolute controller label. ProcessMidiInput picks a path from the
 * number of expected input steps and the IS_CIRCULAR parameter: one step reads a 7-bit value, and
 * two steps read an MSB message and then an LSB message. Each path matches the message against the
 * expected prefixes, moves the status from untested to testing on the first match, records
 * positions in mHistory and sets passed or failed. A message that matches nothing fails a running
 * test. The label's recursive test lock guards the history.
 */
#include "Panel/UI/TestAppCommon/AbsoluteControllerTestMultiLookLabel.h"

#include "VxFramework/ControlBase/StringTable.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

namespace Vx
{
namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

// Returned for the 7-bit circular path, which has no test.
constexpr VxRESULT kNotImplemented = VXR_E_NOTIMPL;
// Returned when the label expects neither one nor two input steps.
constexpr VxRESULT kNoTest = VXR_E_FAIL;

// A missing table or key reads as false; the match ignores case, so "TRUE" is true and "yes" is
// false.
bool IsTrueParam(const RCPtr<LStringTable>& params, const char* key)
{
    LStringTable::Text text;
    if (params.IsNull() || !params->Lookup(LStringTable::Text(key), text))
        return false;
    return std::string(text.ToLower().GetCString()) == "true";
}

// Equal neighbours pass, and a list of zero or one value always passes: {127, 90, 90, 3} passes,
// while {127, 90, 95} fails at 95.
bool IsNonIncreasing(const Array<std::uint16_t>& values)
{
    for (std::uint32_t i = 1; i < values.GetCount(); ++i)
    {
        if (*values.GetAtConst(i) > *values.GetAtConst(i - 1))
            return false;
    }
    return true;
}

// The mirror of IsNonIncreasing: {0, 40, 40, 90} passes, while {0, 40, 30} fails.
bool IsNonDecreasing(const Array<std::uint16_t>& values)
{
    for (std::uint32_t i = 1; i < values.GetCount(); ++i)
    {
        if (*values.GetAtConst(i) < *values.GetAtConst(i - 1))
            return false;
    }
    return true;
}

// Past the end it reads 0, so a short message compares as if it were padded with zeros.
std::uint8_t ByteAt(const MidiMessage& message, std::uint32_t index)
{
    return index < message.GetCount() ? static_cast<std::uint8_t>(message.GetDataConst()[index]) : 0;
}

std::uint8_t LastByte(const MidiMessage& message)
{
    return message.GetCount() == 0 ? 0 : ByteAt(message, message.GetCount() - 1);
}
} // namespace

LAbsoluteControllerTestMultiLookLabel::LAbsoluteControllerTestMultiLookLabel(const RCPtr<LControl>& parent,
                                                                             const Text& name)
    : LMidiCommunicatingTestModuleMultiLookLabel(parent, name)
{
}

LAbsoluteControllerTestMultiLookLabel::~LAbsoluteControllerTestMultiLookLabel() = default;

// A failure of the base is returned before the arrow is looked up; the two parameters are read
// once, here.
VxRESULT LAbsoluteControllerTestMultiLookLabel::Initialize()
{
    const VxRESULT result = LMidiCommunicatingTestModuleMultiLookLabel::Initialize();
    if (result < 0)
        return result;
    FindDirectionArrow();
    SetArrowState(true, 0);
    const RCPtr<LStringTable> params = GetLabelParams();
    mCircular = IsTrueParam(params, "IS_CIRCULAR");
    mReversePolarity = IsTrueParam(params, "IS_REVERSE_POLARITY_TEST");
    return VXR_OK;
}

// Only a status value of the label's own parameter touches the arrow, and the base SetValue runs
// afterwards for every value. Untested clears the history only when the label has an arrow,
// testing keeps the arrow's current look, and any other status passes false with that look.
VxRESULT LAbsoluteControllerTestMultiLookLabel::SetValue(const ParamDescriptor& descriptor, const Variant& value)
{
    if (IsOwnParam(descriptor) && IsCurrentStatus(value))
    {
        const Lock lock(GetTestLock());
        switch (value.GetInt8())
        {
        case kUntested:
            if (HasDirectionArrow())
            {
                mHistory.RemoveAll();
                SetArrowState(true, 0);
            }
            break;
        case kTesting:
            SetArrowState(true, GetArrowLook());
            break;
        default:
            SetArrowState(false, GetArrowLook());
            break;
        }
    }
    return LMidiCommunicatingTestModuleMultiLookLabel::SetValue(descriptor, value);
}

// The circular and polarity flags read in Initialize keep their values.
void LAbsoluteControllerTestMultiLookLabel::ResetTestState()
{
    mHistory.RemoveAll();
    mMsb = 0;
    mForwardCircleDone = false;
}

Array<std::uint16_t> LAbsoluteControllerTestMultiLookLabel::GetHistory()
{
    const Lock lock(GetTestLock());
    return mHistory;
}

// An empty expected message matches any message.
bool LAbsoluteControllerTestMultiLookLabel::MatchesPrefix(const MidiMessage& message, const MidiMessage& expected)
{
    for (std::uint32_t i = 0; i < expected.GetCount(); ++i)
    {
        if (ByteAt(message, i) != static_cast<std::uint8_t>(expected.GetDataConst()[i]))
            return false;
    }
    return true;
}

// A step whose expected messages cannot be fetched matches nothing; matching any one of its
// messages is enough.
bool LAbsoluteControllerTestMultiLookLabel::MatchesStep(std::uint32_t step, const MidiMessage& message)
{
    MessageList expected;
    if (GetExpectedInputMessages(step, expected) < 0)
        return false;
    for (std::uint32_t i = 0; i < expected.GetCount(); ++i)
    {
        if (MatchesPrefix(message, *expected.GetAtConst(i)))
            return true;
    }
    return false;
}

bool LAbsoluteControllerTestMultiLookLabel::MatchesSingleInput(const MidiMessage& message)
{
    return MatchesStep(0, message);
}

// Step 0 is tried first, so a message that matches both steps counts as the MSB. On false, step is
// left unchanged.
bool LAbsoluteControllerTestMultiLookLabel::MatchDoubleInput(const MidiMessage& message, std::uint32_t& step)
{
    if (GetExpectedInputStepCount() != 2)
        return false;
    if (MatchesStep(0, message))
    {
        step = 0;
        return true;
    }
    if (MatchesStep(1, message))
    {
        step = 1;
        return true;
    }
    return false;
}

VxRESULT LAbsoluteControllerTestMultiLookLabel::ProcessMidiInput(const MidiMessage& message)
{
    const Lock lock(GetTestLock());
    switch (GetExpectedInputStepCount())
    {
    case 1:
        return mCircular ? ProcessCircularInput(message) : ProcessLinearInput(message);
    case 2:
        if (mCircular)
        {
            // Its result tells whether an MSB was stored; the step test's is 0.
            static_cast<void>(ProcessCircularInput14Bit(message));
            return VXR_OK;
        }
        return ProcessLinearInput14Bit(message);
    default:
        return kNoTest;
    }
}

// The first matching message starts the test, but positions are recorded only from the first 127;
// a later 0 ends the test and is not recorded. Example: 127, 100, 60, 0 records {127, 100, 60} and
// passes, while 127, 100, 110, 0 fails.
VxRESULT LAbsoluteControllerTestMultiLookLabel::ProcessLinearInput(const MidiMessage& message)
{
    const Lock lock(GetTestLock());
    if (!MatchesSingleInput(message))
    {
        if (GetTestResult() == kTesting)
            SetTestResult(kFailed);
        return VXR_OK;
    }
    if (GetTestResult() == kUntested)
    {
        SetTestResult(kTesting);
        mHistory.RemoveAll();
        SetArrowState(true, 0);
    }
    // A finished test ignores further matching messages until its status becomes untested again.
    if (GetTestResult() != kTesting)
        return VXR_OK;
    const std::uint8_t value = LastByte(message);
    if (mHistory.GetCount() == 0)
    {
        // The operator first moves the control to its maximum.
        if (value == 127)
        {
            mHistory.Add(127);
            SetArrowState(true, 1);
        }
    }
    else if (value == 0)
    {
        SetTestResult(IsNonIncreasing(mHistory) ? kPassed : kFailed);
    }
    else
    {
        mHistory.Add(value);
    }
    return VXR_OK;
}

// Messages come in pairs: the step 0 message only stores the MSB, and the step 1 message combines
// it with the LSB as MSB * 127 + LSB, so MSB 64 with LSB 10 records 8138. Recording starts when
// both bytes equal the start value (127, or 0 with reverse polarity) and ends, without recording,
// when both equal the end value.
VxRESULT LAbsoluteControllerTestMultiLookLabel::ProcessLinearInput14Bit(const MidiMessage& message)
{
    const Lock lock(GetTestLock());
    std::uint32_t step = 0;
    if (!MatchDoubleInput(message, step))
    {
        if (GetTestResult() == kTesting)
            SetTestResult(kFailed);
        return VXR_OK;
    }
    // Either step's message starts the test, so an MSB message alone moves the status to testing.
    if (GetTestResult() == kUntested)
    {
        SetTestResult(kTesting);
        mHistory.RemoveAll();
        SetArrowState(true, 0);
    }
    if (GetTestResult() != kTesting)
        return VXR_OK;
    const std::uint8_t value = LastByte(message);
    if (step == 0)
    {
        mMsb = value;
        return VXR_OK;
    }
    const std::uint8_t startValue = mReversePolarity ? 0 : 127;
    const std::uint8_t endValue = mReversePolarity ? 127 : 0;
    if (mHistory.GetCount() == 0)
    {
        if (value == startValue && mMsb == startValue)
        {
            mHistory.Add(mReversePolarity ? 0 : 16256);
            SetArrowState(true, 1);
        }
    }
    else if (value == endValue && mMsb == endValue)
    {
        bool passed = false;
        if (mReversePolarity)
            passed = mHistory.GetCount() <= 1 || IsNonDecreasing(mHistory);
        else
            passed = IsNonIncreasing(mHistory);
        SetTestResult(passed ? kPassed : kFailed);
    }
    else
    {
        // 127, not 128: the largest position is the start value, 16256.
        mHistory.Add(static_cast<std::uint16_t>(mMsb * 127 + value));
    }
    return VXR_OK;
}

VxRESULT LAbsoluteControllerTestMultiLookLabel::ProcessCircularInput(const MidiMessage& /*message*/)
{
    return kNotImplemented;
}

// The value comes from the third byte masked to 7 bits, and the MSB is stored even when no test
// runs. A position is MSB * 128 + LSB, in 0..16383, so MSB 10 with LSB 5 gives 1285. The first
// phase waits for a full forward circle, then clears the history and passes after
// kBackwardStepsToPass backward steps; no position fails it. Returns true only when an MSB was
// stored.
bool LAbsoluteControllerTestMultiLookLabel::ProcessCircularInput14Bit(const MidiMessage& message)
{
    const Lock lock(GetTestLock());
    std::uint32_t step = 0;
    if (!MatchDoubleInput(message, step))
    {
        if (GetTestResult() == kTesting)
            SetTestResult(kFailed);
        return false;
    }
    const std::uint8_t value = static_cast<std::uint8_t>(ByteAt(message, 2) & 0x7F);
    if (step == 0)
    {
        mMsb = static_cast<std::uint8_t>(ByteAt(message, 2) & 0x7F);
        return true;
    }
    const auto position = static_cast<std::uint16_t>(mMsb * 128 + value);
    if (GetTestResult() == kUntested)
    {
        SetTestResult(kTesting);
        mHistory.RemoveAll();
        mForwardCircleDone = false;
        SetArrowState(true, 0);
    }
    if (GetTestResult() != kTesting)
        return false;
    mHistory.Add(position);
    const Rotation rotation = AnalyzeRotation(mHistory);
    if (!mForwardCircleDone)
    {
        if (rotation.fullForwardCircle)
        {
            DebugTracer::Get().Trace(-1, "FullCircleForwardRotationTestPassed");
            mHistory.RemoveAll();
            mForwardCircleDone = true;
            SetArrowState(true, 1);
        }
    }
    else if (rotation.backwardSteps >= kBackwardStepsToPass)
    {
        DebugTracer::Get().Trace(-1, "BackwardMovementTestPassed");
        SetTestResult(kPassed);
    }
    return false;
}

// A rise of at least 8192 counts as a backward wrap through 0 and also as a backward step, and a
// fall of at least 8192 counts as a forward wrap: 100 to 16300 is backward, and 16300 to 100 is
// forward. With equal wraps, a full circle needs start + 3600. With more forward wraps the target
// is taken modulo 16384, so start 15000 needs 2216 after the wrap. Once found, the flag stays set.
LAbsoluteControllerTestMultiLookLabel::Rotation
LAbsoluteControllerTestMultiLookLabel::AnalyzeRotation(const Array<std::uint16_t>& history)
{
    Rotation rotation;
    const std::uint32_t count = history.GetCount();
    if (count < 2)
        return rotation;
    const std::int32_t start = *history.GetAtConst(0);
    std::uint32_t forwardWraps = 0;
    std::uint32_t backwardWraps = 0;
    for (std::uint32_t i = 1; i < count; ++i)
    {
        const std::int32_t current = *history.GetAtConst(i);
        const auto difference = static_cast<std::int16_t>(current - *history.GetAtConst(i - 1));
        if (difference >= 8192)
        {
            ++backwardWraps;
            ++rotation.backwardSteps;
        }
        else if (difference <= -8192)
        {
            ++forwardWraps;
        }
        else if (difference < 0)
        {
            ++rotation.backwardSteps;
        }
        if (forwardWraps == backwardWraps)
        {
            if (current >= start + kFullCircleDistance)
                rotation.fullForwardCircle = true;
        }
        else if (forwardWraps > backwardWraps)
        {
            if (current >= (start + kFullCircleDistance) % 16384)
                rotation.fullForwardCircle = true;
        }
    }
    return rotation;
}
} // namespace Vx
