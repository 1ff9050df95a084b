/*
 * Runs the clock page. Initialize looks up the two labels, the six combo boxes and the set button
 * by name, fills each box with its range and default, and hooks the button's click. OnActivate
 * hands the visibility conditions to the idle holder, and ProcessIdle rereads the clock into the
 * labels at most once every kRefreshMs. A click writes the six selected values to the clock in one
 * call. ResetTest resets the manual verification child and then posts the page's result.
 */
#include "Panel/UI/VB05Common/RTCTestView.h"

#include "Panel/Engine/VB05Common/Platform/VB05Peripherals.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <cstdlib>
#include <string>

namespace Vx
{
namespace
{

// The label's "LABEL" format with the text in its %s.
void ShowFormatted(LLabel& label, const LControl::Text& text)
{
    const LControl::Text format = label.GetCreateParam("LABEL");
    const std::string pattern(format.GetCString());
    // Only the first %s is replaced. For example, "Time: %s" with "09:05:00" gives "Time:
    // 09:05:00". A format with no %s is shown unchanged.
    const std::size_t at = pattern.find("%s");
    // Only the one %s is filled: the format comes from the skin, and any
    // other conversion in it is shown as written.
    const std::string shown =
        at == std::string::npos ? pattern : pattern.substr(0, at) + text.GetCString() + pattern.substr(at + 2);
    label.SetText(LControl::Text(shown.c_str()));
}

// The bounds are inclusive, so Fill(box, 1, 12) adds the twelve items "1" through "12".
void Fill(LComboBox& box, int first, int last)
{
    for (int value = first; value <= last; ++value)
        box.AddString(LControl::Text::Format("%d", value));
}
} // namespace

LRTCTestView::LRTCTestView(const RCPtr<LControl>& parent, const Text& name) : LTestModuleView(parent, name) {}

LRTCTestView::~LRTCTestView() = default;

VxRESULT LRTCTestView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this);

    mDateLabel = PageSupport::RequiredChild<LLabel>(*this, "dateLabel");
    mTimeLabel = PageSupport::RequiredChild<LLabel>(*this, "timeLabel");
    const RCPtr<LControl> datePanel = PageSupport::RequiredChild<LControl>(*this, "setDatePanel");
    mMonth = PageSupport::RequiredChild<LComboBox>(*datePanel, "month");
    mDay = PageSupport::RequiredChild<LComboBox>(*datePanel, "day");
    mYear = PageSupport::RequiredChild<LComboBox>(*datePanel, "year");
    const RCPtr<LControl> timePanel = PageSupport::RequiredChild<LControl>(*this, "setTimePanel");
    mHour = PageSupport::RequiredChild<LComboBox>(*timePanel, "hour");
    mMinute = PageSupport::RequiredChild<LComboBox>(*timePanel, "minute");
    mSecond = PageSupport::RequiredChild<LComboBox>(*timePanel, "second");

    Fill(*mMonth, 1, 12);
    Fill(*mDay, 1, 31);
    Fill(*mYear, 2016, 2025);
    // Seconds and minutes share the range 0 to 59, so one loop fills both.
    for (int value = 0; value <= 59; ++value)
    {
        mSecond->AddString(Text::Format("%d", value));
        mMinute->AddString(Text::Format("%d", value));
    }
    Fill(*mHour, 0, 23);
    // Defaults are chosen by item text, so each must match Fill's "%d" output exactly: "0", not
    // "00".
    mHour->SelectString(Text("12"));
    mMinute->SelectString(Text("0"));
    mSecond->SelectString(Text("0"));
    mYear->SelectString(Text("2020"));

    mSetButton = PageSupport::RequiredChild<LButton>(*this, "setDateTimeButton", "Cannot find setDateTimeButton");
    PageSupport::Listen(*mHandler, &LRTCTestView::OnSetClicked, mSetButton, Nid::kLeftClick);
    mIdle.Hold();
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LRTCTestView, LTestModuleView, mHandler, IsCreated())

VxRESULT LRTCTestView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    const VxRESULT result = LTestModuleView::OnActivate(conditions);
    mIdle.Follow(conditions);
    return result;
}

VxRESULT LRTCTestView::ProcessIdle()
{
    const std::int64_t now = PageSupport::NowMs();
    // mLastRefresh starts at 0, so the first refresh happens on the first idle pass once NowMs
    // reaches kRefreshMs. After that, each refresh waits at least kRefreshMs from the last one.
    if (now - mLastRefresh >= kRefreshMs)
    {
        mLastRefresh = now;
        RefreshLabels();
    }
    return VXR_OK;
}

void LRTCTestView::RefreshLabels()
{
    VB05::RTCTime time{};
    // Both texts start as kFailedToRead, so a failed read shows it in both labels and does not
    // keep the last good values.
    Text date(kFailedToRead);
    Text clock(kFailedToRead);
    if (VB05::ReadRTC(time))
    {
        date = Text::Format("%02d/%02d/%04d", time.month, time.day, time.year);
        // Two-digit fields; for example, hour 9, minute 5, second 0 gives "09:05:00".
        clock = Text::Format("%02d:%02d:%02d", time.hour, time.minute, time.second);
    }
    ShowFormatted(*mDateLabel, date);
    ShowFormatted(*mTimeLabel, clock);
}

bool LRTCTestView::WriteChosenTime()
{
    // The order here (second, minute, hour, day, month, year) is the positional order of the
    // RTCTime initializer below. Reordering either one moves values into the wrong fields.
    const LComboBox* const boxes[] = {mSecond.Get(), mMinute.Get(), mHour.Get(), mDay.Get(), mMonth.Get(), mYear.Get()};
    std::int32_t values[6] = {};
    for (std::size_t i = 0; i < 6; ++i)
    {
        // What the box shows is its selected item's text.
        LComboBox& box = *const_cast<LComboBox*>(boxes[i]);
        const RCPtr<LRefCountedObject> item = box.GetSelectedItemData();
        // A box with nothing selected has no item data, so its text is empty. The method then
        // returns before anything reaches the clock.
        const Text text = item.IsNull() ? Text() : item->ToString();
        if (text.IsEmpty())
        {
            VX_ASSERT_FALSE();
            return false;
        }
        // The text is the "%d" string from Fill, so atoi gives back the number that was listed.
        values[i] = std::atoi(text.GetCString());
    }
    const VB05::RTCTime time{values[0], values[1], values[2], values[3], values[4], values[5]};
    if (!VB05::WriteRTC(time))
    {
        VX_ASSERT_FALSE();
        return false;
    }
    return true;
}

NotificationHandlerResultCode LRTCTestView::OnSetClicked(const RCPtr<LNotificationDistributor>& /*from*/,
                                                         const ConstRCPtr<LNotification>& /*notification*/)
{
    // Keeps a reference to the page until the handler returns.
    const RCPtr<LControl> self(this);
    // A failed write has already asserted inside WriteChosenTime; the click counts as handled
    // either way.
    WriteChosenTime();
    return 1;
}

RCPtr<IManualVerificationTest> LRTCTestView::GetManualVerificationTest()
{
    return PageSupport::OptionalChild<IManualVerificationTest>(*this, "manualVerificationTest");
}

void LRTCTestView::ResetTest()
{
    // GetManualVerificationTest returns null when the child is missing or of another kind; the
    // cast then yields null and the else branch asserts.
    if (auto* manual = dynamic_cast<ITestModule*>(GetManualVerificationTest().Get()))
        manual->ResetTest();
    else
        VX_ASSERT_FALSE();
    // The result is posted even when the reset could not reach the manual verification.
    static_cast<void>(PostTestResult(Variant()));
}
} // namespace Vx
