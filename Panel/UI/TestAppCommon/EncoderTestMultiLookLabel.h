#pragma once

#include "Panel/UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"

#include <cstdint>

namespace Vx
{
// What the two turned controls' labels do alike, written once beside them.
struct TurnedControlSteps;

// The label of an endless encoder sending relative control changes: the
// operator turns it one way by the threshold, then back by as much.  A turn
// against the current direction once progress has started fails the test.
class LEncoderTestMultiLookLabel : public LMidiCommunicatingTestModuleMultiLookLabel
{
public:
    static constexpr std::uint32_t kDefaultTurnThreshold = 20;

    LEncoderTestMultiLookLabel(const RCPtr<LControl>& parent, const Text& name);
    ~LEncoderTestMultiLookLabel() override;

    using LMidiCommunicatingTestModuleMultiLookLabel::SetValue;
    VxRESULT Initialize() override;
    VxRESULT RegisterIdleHandlers() override;
    VxRESULT SetValue(const ParamDescriptor& descriptor, const Variant& value) override;
    void ResetTest() override;
    VxRESULT ProcessMidiInput(const MidiMessage& message) override;

    // 0 selects the default, 20.
    void SetTurnThreshold(std::uint32_t threshold);
    void SetIncrementEncoding(std::int32_t encoding);
    std::uint32_t GetTurnThreshold();
    // The signed increment of a 3-byte control change on one of the
    // prefixes; false for anything else or an unknown encoding.
    bool DecodeIncrement(const MidiMessage& message, std::int32_t& increment);
    std::uint32_t GetForwardSum();
    std::uint32_t GetBackwardSum();

protected:
    void ResetTestState() override;

private:
    friend struct TurnedControlSteps;
    void ReadPatterns();

    Array<MidiMessage> mEncoderPrefixes;
    std::uint32_t mTurnThreshold = kDefaultTurnThreshold;
    std::uint32_t mForwardSum = 0;
    std::uint32_t mBackwardSum = 0;
    std::int32_t mIncrementEncoding = 0;
};

// The platter's label: its 14-bit position (MSB, then LSB control change) on
// a circle of 3600 counts; one revolution forwards, then one backwards.
// Turning the wrong way only delays progress.
class LPlatterTestMultiLookLabel : public LMidiCommunicatingTestModuleMultiLookLabel
{
public:
    static constexpr std::int32_t kCountsPerRevolution = 3600;

    LPlatterTestMultiLookLabel(const RCPtr<LControl>& parent, const Text& name);
    ~LPlatterTestMultiLookLabel() override;

    using LMidiCommunicatingTestModuleMultiLookLabel::SetValue;
    VxRESULT Initialize() override;
    VxRESULT RegisterIdleHandlers() override;
    VxRESULT SetValue(const ParamDescriptor& descriptor, const Variant& value) override;
    void ResetTest() override;
    VxRESULT ProcessMidiInput(const MidiMessage& message) override;

    // Stores MSB and LSB messages; true with a position for an LSB message
    // other than the first after a reset.
    bool DecodePosition(const MidiMessage& message, std::int32_t& position);
    // The movement from previous to position the short way round; half a
    // revolution counts as a wrap.
    static std::int32_t GetShortestDelta(std::int32_t position, std::int32_t previous);
    std::int32_t GetForwardSum();
    std::int32_t GetBackwardSum();

protected:
    void ResetTestState() override;

private:
    friend struct TurnedControlSteps;
    void ReadPatterns();

    std::int32_t mCountsPerRevolution = kCountsPerRevolution;
    MidiMessage mMsbPrefix;
    MidiMessage mLsbPrefix;
    MidiMessage mLastMsb;
    MidiMessage mLastLsb;
    std::uint32_t mReadingCount = 0;
    std::int32_t mPreviousPosition = 0;
    bool mHasPreviousPosition = false;
    std::int32_t mForwardSum = 0;
    std::int32_t mBackwardSum = 0;
};
} // namespace Vx
