/*
 * The page's control: Initialize looks up the run button and status label, routes button clicks
 * and test-run notifications to the two handlers, and shows untested. A click creates the test-run
 * link on first use and starts it, and later test-run notifications are passed to that link. The
 * status returns through SetValue, which updates the label, while GetTestResult and ResetTest read
 * and write the same first parameter.
 */
#include "tests/Panel/UI/TestAppCommon/RecipePage.h"

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/Notification/NotificationIds.h"

namespace VxTest
{
using namespace Vx;

LRecipePage::LRecipePage(const RCPtr<LControl>& parent, const Text& name) : LTestModuleView(parent, name) {}

LRecipePage::~LRecipePage() = default;

VxRESULT LRecipePage::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    // A failed base initialization returns before any child lookup or listening.
    if (result < 0)
        return result;
    // The handler table must exist before the Listen calls below register against it.
    mHandler = PageSupport::MakePageHandlerTable(*this);
    mRunButton = PageSupport::RequiredChild<LButton>(*this, "runButton");
    mStatusLabel = PageSupport::RequiredChild<LTestStatusMultiLookLabel>(*this, "statusLabel");
    PageSupport::Listen(*mHandler, &LRecipePage::OnRunClicked, mRunButton, Nid::kLeftClick);
    TestRunLink::Listen(*mHandler, &LRecipePage::OnTestRun);
    ShowStatus(kUntested);
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LRecipePage, LTestModuleView, mHandler, IsCreated())

VxRESULT LRecipePage::RemoveContainedReferences()
{
    // The run is released before the base class drops its own contained references.
    mRun.Release();
    return LTestModuleView::RemoveContainedReferences();
}

NotificationHandlerResultCode LRecipePage::OnRunClicked(const RCPtr<LNotificationDistributor>&,
                                                        const ConstRCPtr<LNotification>&)
{
    // Made at the first run: the tree is attached after Initialize, so the
    // status parameter's id is known only now.
    if (mRun.GetEngine().IsNull())
        mRun.Create(Text(kTestId), GetFirstParamID());
    // A failed start is ignored here, and the label keeps its last status.
    static_cast<void>(mRun.Start());
    return 1;
}

NotificationHandlerResultCode LRecipePage::OnTestRun(const RCPtr<LNotificationDistributor>&,
                                                     const ConstRCPtr<LNotification>& notification)
{
    mRun.Follow(*this, notification);
    return 1;
}

std::int32_t LRecipePage::SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t)
{
    // Only the first parameter, the status, changes the label, but every call below posts an empty
    // result.
    if (descriptor.mParamID == GetFirstParamID())
        ShowStatus(static_cast<TestResult>(value.GetInt8()));
    PostTestResult(Variant());
    return 0;
}

void LRecipePage::ShowStatus(TestResult status)
{
    mStatusLabel->SetText(MakeTestStatusLabelText(*this, *mStatusLabel, status));
    mStatusLabel->SelectStatusLook(status);
}

ITestModule::TestResult LRecipePage::GetTestResult()
{
    return PageSupport::ReadTestStatus(GetFirstParamID());
}

void LRecipePage::ResetTest()
{
    PageSupport::WriteTestStatus(*this, GetFirstParamID(), kUntested);
}
} // namespace VxTest
