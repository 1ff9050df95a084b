/*
 * A progress bar control that shows a value as a filled overlay, a percent label and, optionally,
 * an estimate of the time remaining. Initialize finds the parts and loads the unit words from the
 * application string table. OnValueChanged then treats the value as a fraction from 0 to 1: it
 * sizes the overlay and sets the percent text. While estimation is on, it also passes a seconds
 * estimate to UpdateTimeRemaining. SetTimeEstimation must be turned on first, because it records
 * the start time and value that the estimate is measured from.
 */
#include "VxFramework/Controls/ProgressBar.h"

#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/Controls/PartNames.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Vx
{
namespace
{
constexpr std::int32_t kMostSeconds = std::numeric_limits<std::int32_t>::max();

// A rate just above 0 gives more seconds than an int holds: the text then
// shows the most it can.
std::int32_t SecondsToShow(double seconds) noexcept
{
    // The negated test also catches NaN, so NaN and any value of 2^31-1 or more give kMostSeconds.
    if (!(seconds < static_cast<double>(kMostSeconds)))
        return kMostSeconds;
    return RoundHalfAwayFromZero(seconds);
}

RCPtr<LStringTable> ApplicationStrings()
{
    IControlHost* const host = GetControlHost();
    // With no host or no factory this returns null, and Initialize then skips every lookup,
    // leaving the unit words unset.
    if (host == nullptr)
        return nullptr;
    const RCPtr<LControlFactory>& factory = host->GetControlFactory();
    return factory.IsNull() ? RCPtr<LStringTable>() : factory->GetApplicationStringTable();
}
} // namespace

LProgressBar::LProgressBar(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

LProgressBar::~LProgressBar()
{
    mPercentCompleteLabel = nullptr;
    mTimeRemainingLabel = nullptr;
    mActiveOverlay = nullptr;
    mHandler = nullptr;
}

VxRESULT LProgressBar::Initialize()
{
    const VxRESULT result = LControl::Initialize();
    mHandler = MakeHandlerTable(this);
    mActiveOverlay = FindRequiredPart<LPanel>(*this, PartName::kActiveOverlay);
    mTimeRemainingLabel = FindRequiredPart<LLabel>(*this, kTimeRemainingLabelPart);
    // The time label stays hidden until UpdateTimeRemaining first shows it.
    if (!mTimeRemainingLabel.IsNull())
        mTimeRemainingLabel->SetVisible(false);
    mPercentCompleteLabel = FindRequiredPart<LLabel>(*this, kPercentCompleteLabelPart);
    if (const RCPtr<LStringTable> strings = ApplicationStrings(); !strings.IsNull())
    {
        strings->Lookup("HOURS_SINGULAR", mHoursSingular);
        strings->Lookup("HOURS_PLURAL", mHoursPlural);
        strings->Lookup("MINUTES_SINGULAR", mMinutesSingular);
        strings->Lookup("MINUTES_PLURAL", mMinutesPlural);
        strings->Lookup("SECONDS_SINGULAR", mSecondsSingular);
        strings->Lookup("SECONDS_PLURAL", mSecondsPlural);
        strings->Lookup("REMAINING", mRemainingText);
    }
    SetValue(0.0);
    SetValueRange(0, 0.0, 100.0);
    return result;
}

VxRESULT LProgressBar::OnCreated()
{
    const VxRESULT result = LControl::OnCreated();
    if (Failed(result))
    {
        VX_ASSERT_FALSE();
        return result;
    }
    SetNotFocusable(true);
    // Called once here so the overlay and labels show the value before any change arrives.
    OnValueChanged();
    return VXR_OK;
}

VxRESULT LProgressBar::OnValueChanged()
{
    const RCPtr<LControl> self(this);
    const double value = GetValue();
    double percent = value * 100.0;
    // A value outside 0..1, or NaN, is clamped after the assertion: 1.2 gives 100, while -0.1 and
    // NaN give 0.
    if (!(percent >= 0.0 && percent <= 100.0))
    {
        VX_ASSERT_FALSE();
        percent = percent > 100.0 ? 100.0 : 0.0;
    }

    if (!mActiveOverlay.IsNull())
    {
        // For example, 40 percent of a 250-pixel width gives a fill of 100; a fill of 0 hides the
        // overlay instead of sizing it.
        const std::int32_t fill = RoundHalfAwayFromZero(percent * GetBounds().width / 100.0);
        if (fill > 0)
        {
            mActiveOverlay->SetVisible(true);
            LLayoutDescriptor::PositionSpec position;
            LLayoutDescriptor::SizeSpec size;
            // The overlay's width is set only when axis 0's placement can be read; on a negative
            // result its size is left as it was.
            if (mActiveOverlay->GetAxisPlacement(0, position, size) >= 0)
            {
                size.reference = SizeReference::Self;
                size.abs = fill;
                mActiveOverlay->SetAxisPlacement(0, position, size);
            }
        }
        else
        {
            mActiveOverlay->SetVisible(false);
        }
    }

    if (!mPercentCompleteLabel.IsNull())
        mPercentCompleteLabel->SetText(Text::FormatFloat(0, percent));

    if (mEstimating)
    {
        const double now = ElapsedSeconds();
        // An estimate is made only when the value rose since the last sample and time has passed
        // since then.
        if (value - mLastValue > 0.0 && now - mLastTime > 0.0)
        {
            // The rate is averaged from the start: from 0 at 0 s to 0.25 at 10 s it is 0.025 per
            // second, so (1 - 0.25) / 0.025 gives 30 s.
            const double rate = (value - mStartValue) / (now - mStartTime);
            // The sample moves only after more than a second, so the test above compares small,
            // quick steps with an older sample.
            if (now - mLastTime > 1.0)
            {
                mLastTime = now;
                mLastValue = value;
            }
            // Only progress gives an estimate: a rate of 0 or less (the value
            // back at or below its start) has no time to show.
            if (rate > 0.0)
                UpdateTimeRemaining(SecondsToShow((1.0 - value) / rate));
        }
        // At completion estimation stops, and the last estimate stays on the label.
        if (value >= 1.0)
            mEstimating = false;
    }
    return VXR_OK;
}

void LProgressBar::SetTimeEstimation(bool on)
{
    // Turning on estimation again while it is already on keeps the existing baseline.
    if (on == mEstimating)
        return;
    mEstimating = on;
    if (on)
    {
        mStartTime = mLastTime = ElapsedSeconds();
        mStartValue = mLastValue = GetValue();
    }
}

VxRESULT LProgressBar::UpdateTimeRemaining(std::int32_t seconds)
{
    if (seconds < 0)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    if (mTimeRemainingLabel.IsNull())
        return VXR_E_FAIL;
    const RCPtr<LControl> self(this);
    mTimeRemainingLabel->SetVisible(true);
    Text text;
    if (seconds == 0)
    {
        text = Text::Format("0 %s %s", mSecondsPlural.GetCString(), mRemainingText.GetCString());
    }
    else
    {
        const std::int32_t hours = seconds > 3599 ? seconds / 3600 : 0;
        // For 3725 s this gives hours 1, minutes 125 / 60 = 2 and rest 5. With any hours, minutes
        // are printed even when 0, so 3605 s shows 1 hour, 0 minutes and 5 seconds.
        const std::int32_t minutes = seconds >= 60 ? (seconds % 3600) / 60 : 0;
        const std::int32_t rest = seconds % 60;
        if (hours != 0)
            text = Text::Format("%d %s ", hours, (hours == 1 ? mHoursSingular : mHoursPlural).GetCString());
        if (hours != 0 || minutes != 0)
            text =
                text + Text::Format("%d %s ", minutes, (minutes == 1 ? mMinutesSingular : mMinutesPlural).GetCString());
        text = text + Text::Format("%d %s %s", rest, (rest == 1 ? mSecondsSingular : mSecondsPlural).GetCString(),
                                   mRemainingText.GetCString());
    }
    mTimeRemainingLabel->SetText(text);
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LProgressBar, LControl, mHandler, IsCreated())
} // namespace Vx
