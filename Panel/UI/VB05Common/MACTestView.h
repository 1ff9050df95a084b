#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Controls/TextBox.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>

namespace Vx
{
// The MAC address page: the operator types or scans the twelve hexadecimal
// digits of the Ethernet address; 300 ms after the last change the page
// stores the address in the boot loader's environment and on the running
// interface, reads the stored one back and records passed or failed as the
// status parameter of IMACTest.  The two address labels show what the
// interface and the environment hold.  Main thread only: the tools run
// synchronously.
class LMACTestView : public LTestModuleView, public IMACTest
{
public:
    LMACTestView(const RCPtr<LControl>& parent, const Text& name);
    ~LMACTestView() override;

    using LControl::GetParent;
    using LControl::GetValue;
    using LControl::SetValue;

    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    // Return is the scanner's end of code: taken here, not passed on.
    VxRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;
    VxRESULT ProcessIdle() override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    TestResult GetTestResult() override;
    // Empties the text box; the status stays.
    void ResetTest() override;

    // Passed when the environment's address is set and the interface runs
    // with it, else untested.
    void Attach(LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex) override;
    std::int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t flags) override;

    // How long the text must rest before it is programmed.
    static constexpr std::int64_t kSettleMs = 300;

private:
    NotificationHandlerResultCode OnTextChange(const RCPtr<LNotificationDistributor>& from,
                                               const ConstRCPtr<LNotification>& notification);
    void RefreshAddressLabels();
    void WriteStatus(TestResult status);

    RCPtr<LNotificationHandler<LMACTestView>> mHandler;
    RCPtr<LLabel> mInstructionsLabel;
    RCPtr<LTextBox> mInputTextBox;
    RCPtr<LTestStatusMultiLookLabel> mCurrentAddressLabel;
    RCPtr<LTestStatusMultiLookLabel> mPermanentAddressLabel;
    Text mInterfaceName;
    std::int64_t mLastChange = 0;
    // The idle tick from a change of the text until it is taken.
    PageSupport::IdleHolder mIdle{*this};
};
} // namespace Vx
