#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
// How far an operation has got: the "activeOverlay" part as wide as the
// share done, the percentage in the label "percentCompleteLabel" and, while
// the estimate runs, the time remaining in the label "timeRemainingLabel",
// worked out from the average rate since the estimate was switched on.  The
// value range is 0..100, so the scaled value is the percentage.  The time
// texts come from the application's string table ("HOURS_SINGULAR",
// "HOURS_PLURAL", "MINUTES_SINGULAR", "MINUTES_PLURAL", "SECONDS_SINGULAR",
// "SECONDS_PLURAL", "REMAINING").  Created for "Framework.ProgressBar".
//
// The three parts are required: a missing one is an assertion when the bar
// is initialized, and only what shows in it stays off.
class LProgressBar : public LControl
{
public:
    static constexpr const char* kTimeRemainingLabelPart = "timeRemainingLabel";
    static constexpr const char* kPercentCompleteLabelPart = "percentCompleteLabel";

    LProgressBar(const RCPtr<LControl>& parent, const Text& name);
    ~LProgressBar() override;

    // Overlay and percentage, then one estimate step while estimating.
    VxRESULT OnValueChanged() override;
    VxRESULT Initialize() override;
    VxRESULT OnCreated() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    // Shows the time-remaining label with "<h> hours <m> minutes <s> seconds
    // remaining" in the string table's words, singular for 1 (hours only
    // from an hour on, minutes from a minute on or with hours).  0;
    // a negative time: an assertion and VXR_E_INVALIDARG, the label unchanged;
    // VXR_E_FAIL without the label.
    virtual VxRESULT UpdateTimeRemaining(std::int32_t seconds);
    // On: the estimate starts from the present time and value and runs until
    // the value reaches 1.
    virtual void SetTimeEstimation(bool on);

    bool IsEstimating() const noexcept { return mEstimating; }

private:
    RCPtr<LNotificationHandler<LProgressBar>> mHandler;
    RCPtr<LPanel> mActiveOverlay;
    RCPtr<LLabel> mTimeRemainingLabel;
    RCPtr<LLabel> mPercentCompleteLabel;
    Text mHoursSingular;
    Text mHoursPlural;
    Text mMinutesSingular;
    Text mMinutesPlural;
    Text mSecondsSingular;
    Text mSecondsPlural;
    Text mRemainingText;
    double mStartTime = 0.0;
    double mStartValue = 0.0;
    double mLastTime = 0.0;
    double mLastValue = 0.0;
    bool mEstimating = false;
};
} // namespace Vx
