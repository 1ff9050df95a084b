/*
 * Maps a test status to a status label's look and to its text. SelectStatusLook asks the
 * subclass's StatusToLookIndex for a look index and passes it to SetLook. MakeTestStatusLabelText
 * reads the status's text from the owner under the status's key, then substitutes it, after any
 * leading arguments, into the label's "LABEL" format.
 */
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"

#include "VxFramework/Utilities/Storage/TextSubstitution.h"

#include <vector>

namespace Vx
{
LTestStatusMultiLookLabel::LTestStatusMultiLookLabel(const RCPtr<LControl>& parent, const Text& name)
    : LMultiLookLabel(parent, name)
{
}

LTestStatusMultiLookLabel::~LTestStatusMultiLookLabel() = default;

VxRESULT LTestStatusMultiLookLabel::SelectStatusLook(ITestModule::TestResult status)
{
    return SetLook(StatusToLookIndex(status));
}

// This explicit instantiation matches the extern declaration in the header, so other units use it
// rather than instantiating their own.
template class LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>;

const char* GetTestStatusTextKey(ITestModule::TestResult status)
{
    static constexpr const char* kKeys[] = {"TEST_UNTESTED_LABEL", "TEST_FAILED_LABEL", "TEST_PASSED_LABEL",
                                            "TEST_TESTING_LABEL", "TEST_INCONCLUSIVE_LABEL"};
    // The cast to unsigned turns a negative status into a huge index, so the one bound check
    // rejects it too; for example, -1 becomes 4294967295 and yields null.
    const auto index = static_cast<std::uint32_t>(status);
    return index < std::size(kKeys) ? kKeys[index] : nullptr;
}

LControl::Text MakeTestStatusLabelText(LControl& owner, LControl& label, ITestModule::TestResult status,
                                       std::initializer_list<LControl::Text> leadingArguments)
{
    const char* key = GetTestStatusTextKey(status);
    const LControl::Text statusText = key != nullptr ? owner.GetCreateParam(key) : LControl::Text("INVALID STATUS");
    const LControl::Text format = label.GetCreateParam("LABEL");
    // These pointers borrow from leadingArguments and statusText, and both live until
    // SubstituteStrings below returns.
    std::vector<const char*> arguments;
    for (const LControl::Text& text : leadingArguments)
        arguments.push_back(text.GetCString());
    arguments.push_back(statusText.GetCString());
    return SubstituteStrings(format.GetCString(), std::span<const char* const>(arguments));
}
} // namespace Vx
