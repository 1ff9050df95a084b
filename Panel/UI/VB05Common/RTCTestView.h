#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/ComboBox.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>

namespace Vx
{
// The clock page: the date and time of the real-time clock, refreshed at most
// once a second while the page is shown, six combo boxes and a button that
// set the clock, and a manual verification panel,
// "manualVerificationTest", whose answer is the page's result.  The labels'
// "LABEL" parameters are formats with one %s; an unreadable clock shows
// "Failed to read" in both.  Main thread only; the clock is read and written
// synchronously.
class LRTCTestView : public Vx::LTestModuleView, public Vx::IRTCTest
{
public:
    using Text = Vx::StringT<char, unsigned short>;
    using Vx::LControl::GetParent;
    using Vx::LControl::GetValue;
    using Vx::LControl::SetValue;

    // The clock's text when it cannot be read.
    static constexpr const char* kFailedToRead = "Failed to read";
    // How often the labels follow the clock.
    static constexpr std::int64_t kRefreshMs = 1000;

    LRTCTestView(const Vx::RCPtr<Vx::LControl>& parent, const Text& name);
    ~LRTCTestView() override;

    // Takes the idle request while shown and gives it up while hidden.
    Vx::VxRESULT OnActivate(const Vx::RCPtr<Vx::LConditionsParam>& conditions) override;
    Vx::VxRESULT ProcessIdle() override;
    // Throws a runtime error naming a missing child, and a failed result when
    // the button's click cannot be registered.
    Vx::VxRESULT Initialize() override;
    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override;
    using Vx::LTestModuleView::Unregister;
    Vx::VxRESULT Unregister(const Vx::RCPtr<Vx::LNotificationDistributor>& from, const char* id) override;
    // Resets the manual verification (an assertion without it), then posts
    // the view's result.
    void ResetTest() override;
    // The child "manualVerificationTest"; null when missing or of another kind.
    Vx::RCPtr<Vx::IManualVerificationTest> GetManualVerificationTest() override;

    // One read of the clock into the two labels.
    void RefreshLabels();
    // The six choices written to the clock; false (after an assertion) when
    // one is not chosen or the clock refuses the time.
    bool WriteChosenTime();

private:
    Vx::NotificationHandlerResultCode OnSetClicked(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                                   const Vx::ConstRCPtr<Vx::LNotification>& notification);

    Vx::RCPtr<Vx::LNotificationHandler<LRTCTestView>> mHandler;
    Vx::RCPtr<Vx::LLabel> mDateLabel;
    Vx::RCPtr<Vx::LLabel> mTimeLabel;
    Vx::RCPtr<Vx::LComboBox> mMonth;
    Vx::RCPtr<Vx::LComboBox> mDay;
    Vx::RCPtr<Vx::LComboBox> mYear;
    Vx::RCPtr<Vx::LComboBox> mHour;
    Vx::RCPtr<Vx::LComboBox> mMinute;
    Vx::RCPtr<Vx::LComboBox> mSecond;
    Vx::RCPtr<Vx::LButton> mSetButton;
    std::int64_t mLastRefresh = 0;
    Vx::PageSupport::IdleHolder mIdle{*this};
};
} // namespace Vx
