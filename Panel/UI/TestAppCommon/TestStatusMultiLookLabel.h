#pragma once

#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "Panel/UI/TestAppCommon/MultiLookLabel.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabelTraits.h"

#include <cstdint>

namespace Vx
{
// A multi-look label that shows a test status as a look.  Its owner writes
// the text (StatusLabelText) and picks the look; the label only maps the
// status.
class LTestStatusMultiLookLabel : public LMultiLookLabel
{
public:
    LTestStatusMultiLookLabel(const RCPtr<LControl>& parent, const Text& name);
    ~LTestStatusMultiLookLabel() override;

    virtual std::int32_t StatusToLookIndex(ITestModule::TestResult status) = 0;

    // Shows the status's look alone: SetLook's result (a look the skin lacks:
    // an assertion and VXR_E_INVALIDARG, the previous look stays).
    VxRESULT SelectStatusLook(ITestModule::TestResult status);
};

// A status label whose mapping comes from the tag's traits.
template <class Tag>
class LFixedTestStatusMultiLookLabel : public LTestStatusMultiLookLabel
{
public:
    LFixedTestStatusMultiLookLabel(const RCPtr<LControl>& parent, const Text& name)
        : LTestStatusMultiLookLabel(parent, name)
    {
    }
    ~LFixedTestStatusMultiLookLabel() override = default;

    std::int32_t StatusToLookIndex(ITestModule::TestResult status) override
    {
        return TestStatusMultiLookLabelTraits<Tag>::StatusToLookIndex(status);
    }
};

extern template class LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>;

// The create parameter of an owner view that holds a status's text:
// "TEST_UNTESTED_LABEL" to "TEST_INCONCLUSIVE_LABEL"; null for any other
// status.
const char* GetTestStatusTextKey(ITestModule::TestResult status);

// A status label's text as its owner builds it: the owner's status text
// (its create parameter named by the status's key; "INVALID STATUS" for a
// status outside 0..4) filled into the label's "LABEL" format.  The format
// comes from the skin, so only its "%s" take arguments (SubstituteStrings);
// the arguments are the ones given before the status text (a size, say),
// then the status text.  A missing parameter: its assertion and empty text.
LControl::Text MakeTestStatusLabelText(LControl& owner, LControl& label, ITestModule::TestResult status,
                                       std::initializer_list<LControl::Text> leadingArguments = {});
} // namespace Vx
