#include "Panel/UI/VB05Common/RTCTestView.h"

#include "Panel/Engine/VB05Common/Platform/VB05Peripherals.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <cstdlib>
#include <string>

namespace Vx
{
namespace
{
std::int64_t NowMs()
{
    IControlHost* const host = GetControlHost();
    // The 32-bit tick count read as signed, so that elapsed time is a signed
    // difference.
    return host == nullptr ? 0 : static_cast<std::int64_t>(static_cast<std::int32_t>(host->GetTickCount()));
}

template <class T>
RCPtr<T> FindRequired(const LControl& parent, const char* name)
{
    RCPtr<T> child(dynamic_cast<T*>(parent.FindChild(LControl::Text(name)).Get()));
    if (child.IsNull())
        ThrowNullPointer(std::string("Cannot find child ") + name, __FILE__, __LINE__);
    return child;
}

// The label's "LABEL" format with the text in its %s.
void ShowFormatted(LLabel& label, const LControl::Text& text)
{
    const LControl::Text format = label.GetCreateParam("LABEL");
    const std::string pattern(format.GetCString());
    const std::size_t at = pattern.find("%s");
    // Only the one %s is filled: the format comes from the skin, and any
    // other conversion in it is shown as written.
    const std::string shown =
        at == std::string::npos ? pattern : pattern.substr(0, at) + text.GetCString() + pattern.substr(at + 2);
    label.SetText(LControl::Text(shown.c_str()));
}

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
    mHandler = MakeHandlerTable(this, std::nothrow);
    VX_THROW_IF_NULL(mHandler.Get(), "Failed to create notification handler");

    mDateLabel = FindRequired<LLabel>(*this, "dateLabel");
    mTimeLabel = FindRequired<LLabel>(*this, "timeLabel");
    const RCPtr<LControl> datePanel = FindRequired<LControl>(*this, "setDatePanel");
    mMonth = FindRequired<LComboBox>(*datePanel, "month");
    mDay = FindRequired<LComboBox>(*datePanel, "day");
    mYear = FindRequired<LComboBox>(*datePanel, "year");
    const RCPtr<LControl> timePanel = FindRequired<LControl>(*this, "setTimePanel");
    mHour = FindRequired<LComboBox>(*timePanel, "hour");
    mMinute = FindRequired<LComboBox>(*timePanel, "minute");
    mSecond = FindRequired<LComboBox>(*timePanel, "second");

    Fill(*mMonth, 1, 12);
    Fill(*mDay, 1, 31);
    Fill(*mYear, 2016, 2025);
    for (int value = 0; value <= 59; ++value)
    {
        mSecond->AddString(Text::Format("%d", value));
        mMinute->AddString(Text::Format("%d", value));
    }
    Fill(*mHour, 0, 23);
    mHour->SelectString(Text("12"));
    mMinute->SelectString(Text("0"));
    mSecond->SelectString(Text("0"));
    mYear->SelectString(Text("2020"));

    mSetButton = RCPtr<LButton>(dynamic_cast<LButton*>(FindChild(Text("setDateTimeButton")).Get()));
    if (mSetButton.IsNull())
        ThrowNullPointer("Cannot find setDateTimeButton", __FILE__, __LINE__);
    mHandler->RegisterOrThrow(&LRTCTestView::OnSetClicked, RCPtr<LNotificationDistributor>(mSetButton.Get()),
                              Nid::kLeftClick, 0);
    RequestIdle();
    mIdleHeld = true;
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LRTCTestView, LTestModuleView, mHandler, IsCreated())

VxRESULT LRTCTestView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    const VxRESULT result = LTestModuleView::OnActivate(conditions);
    if (conditions.IsNull())
        return result;
    const bool wasVisible = (conditions->previous & kVisible) != 0;
    const bool isVisible = (conditions->current & kVisible) != 0;
    if (isVisible && !wasVisible && !mIdleHeld)
    {
        RequestIdle();
        mIdleHeld = true;
    }
    else if (!isVisible && wasVisible && mIdleHeld)
    {
        ReleaseIdle();
        mIdleHeld = false;
    }
    return result;
}

VxRESULT LRTCTestView::ProcessIdle()
{
    const std::int64_t now = NowMs();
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
    Text date(kFailedToRead);
    Text clock(kFailedToRead);
    if (VB05::ReadRTC(time))
    {
        date = Text::Format("%02d/%02d/%04d", time.month, time.day, time.year);
        clock = Text::Format("%02d:%02d:%02d", time.hour, time.minute, time.second);
    }
    ShowFormatted(*mDateLabel, date);
    ShowFormatted(*mTimeLabel, clock);
}

bool LRTCTestView::WriteChosenTime()
{
    const LComboBox* const boxes[] = {mSecond.Get(), mMinute.Get(), mHour.Get(), mDay.Get(), mMonth.Get(), mYear.Get()};
    std::int32_t values[6] = {};
    for (std::size_t i = 0; i < 6; ++i)
    {
        // What the box shows is its selected item's text.
        LComboBox& box = *const_cast<LComboBox*>(boxes[i]);
        const RCPtr<LRefCountedObject> item = box.GetSelectedItemData();
        const Text text = item.IsNull() ? Text() : item->ToString();
        if (text.IsEmpty())
        {
            VX_ASSERT_FALSE();
            return false;
        }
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
    const RCPtr<LControl> self(this);
    WriteChosenTime();
    return 1;
}

RCPtr<IManualVerificationTest> LRTCTestView::GetManualVerificationTest()
{
    return RCPtr<IManualVerificationTest>(
        dynamic_cast<IManualVerificationTest*>(FindChild(Text("manualVerificationTest")).Get()));
}

void LRTCTestView::ResetTest()
{
    if (auto* manual = dynamic_cast<ITestModule*>(GetManualVerificationTest().Get()))
        manual->ResetTest();
    else
        VX_ASSERT_FALSE();
    static_cast<void>(PostTestResult(Variant()));
}
} // namespace Vx
