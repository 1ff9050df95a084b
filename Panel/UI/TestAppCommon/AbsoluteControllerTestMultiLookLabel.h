#pragma once

#include "Panel/UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"

#include <cstdint>

namespace Vx
{
// The label of a pot or a slider: the operator sweeps the control in one
// direction over its whole range, guided by the direction arrow, and the test
// passes when the reported values never turn back.  A circular control turns
// one revolution forwards, then backwards.  Expected messages are prefixes
// (status and controller number); the value is read from what arrives.
class LAbsoluteControllerTestMultiLookLabel : public LMidiCommunicatingTestModuleMultiLookLabel
{
public:
    // Position counts of one revolution of a circular control.
    static constexpr std::int32_t kFullCircleDistance = 3600;
    // Backward steps (messages) that pass the circular test's second phase.
    static constexpr std::uint32_t kBackwardStepsToPass = 128;

    // What AnalyzeRotation finds in a position history.
    struct Rotation
    {
        bool fullForwardCircle = false;
        std::uint32_t backwardSteps = 0;
    };

    LAbsoluteControllerTestMultiLookLabel(const RCPtr<LControl>& parent, const Text& name);
    ~LAbsoluteControllerTestMultiLookLabel() override;

    virtual bool MatchesSingleInput(const MidiMessage& message);
    virtual VxRESULT ProcessLinearInput(const MidiMessage& message);
    virtual VxRESULT ProcessLinearInput14Bit(const MidiMessage& message);
    virtual VxRESULT ProcessCircularInput(const MidiMessage& message);
    virtual bool ProcessCircularInput14Bit(const MidiMessage& message);
    virtual bool MatchDoubleInput(const MidiMessage& message, std::uint32_t& step);

    using LMidiCommunicatingTestModuleMultiLookLabel::SetValue;
    VxRESULT Initialize() override;
    VxRESULT SetValue(const ParamDescriptor& descriptor, const Variant& value) override;
    VxRESULT ProcessMidiInput(const MidiMessage& message) override;

    // The history's start, wraps and backward steps (positions 0..16383).
    static Rotation AnalyzeRotation(const Array<std::uint16_t>& history);
    bool IsCircular() const noexcept { return mCircular; }
    bool IsReversePolarity() const noexcept { return mReversePolarity; }
    // A copy, under the label's lock.
    Array<std::uint16_t> GetHistory();

protected:
    void ResetTestState() override;

private:
    // The incoming message cut (or padded with zeros) to the expected one's
    // length equals it.
    static bool MatchesPrefix(const MidiMessage& message, const MidiMessage& expected);
    bool MatchesStep(std::uint32_t step, const MidiMessage& message);

    Array<std::uint16_t> mHistory;
    std::uint8_t mMsb = 0;
    bool mForwardCircleDone = false;
    bool mCircular = false;
    bool mReversePolarity = false;
};
} // namespace Vx
