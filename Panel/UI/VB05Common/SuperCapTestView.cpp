/*
 * Runs the super-capacitor test page. Initialize finds the four child controls and sets their
 * starting texts. The idle processing that OnActivate and RegisterIdleHandlers keep going calls
 * Poll at most every 20 ms. Poll turns one voltage reading into the bar, the power label and, when
 * the power changes, new instructions and a new status. That status goes out through PageSupport
 * under the first parameter's ID and comes back through SetValue, the only place that sets the
 * status label; GetTestResult reads the stored value back.
 */
#include "Panel/UI/VB05Common/SuperCapTestView.h"

#include "Panel/Engine/VB05Common/Platform/VB05Peripherals.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Controls/PartNames.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <algorithm>

namespace Vx
{
namespace
{
// The page polls this often while it is shown.
constexpr std::int64_t kPollIntervalMs = 20;

// Sets the label's text to its own create parameter under the key, so every wording comes from the
// label's create parameters.
void ShowParam(LControl& label, const char* key)
{
    label.SetText(label.GetCreateParam(key));
}
} // namespace

LSuperCapTestView::LSuperCapTestView(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

LSuperCapTestView::~LSuperCapTestView() = default;

// Integer arithmetic truncates: a full scale of 4095 gives 4095 * 70 / 100 = 2866, so a raw 2866
// counts as connected and 2865 does not.
std::int32_t LSuperCapTestView::GetConnectedThreshold()
{
    return VB05::GetSuperCapFullScaleRaw() * 70 / 100;
}

VxRESULT LSuperCapTestView::Initialize()
{
    const VxRESULT result = LControl::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this);

    mStatusLabel = PageSupport::RequiredChild<LTestStatusMultiLookLabel>(*this, "testStatusLabel",
                                                                         "Cannot fild testStatusLabel control");
    mInstructionsLabel =
        PageSupport::RequiredChild<LLabel>(*this, "instructionsLabel", "Cannot fild instructionsLabel control");
    mPowerLabel = PageSupport::RequiredChild<LLabel>(*this, "externalPowerStateLabel",
                                                     "Cannot fild externalPowerStateLabel control");
    mChargeBar = PageSupport::RequiredChild<LProgressBar>(*this, "supercapLifeProgressBar");

    // Until the first reading the page shows untested and unknown power and asks for the power to
    // be taken away, which matches mPowerWasConnected starting true.
    ShowParam(*mStatusLabel, "LABEL_UNTESTED");
    ShowParam(*mInstructionsLabel, "LABEL_DISCONNECT_POWER_SUPPLY");
    ShowParam(*mPowerLabel, "LABEL_EXTERNAL_POWER_UNKNOWN");
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LSuperCapTestView, LControl, mHandler, IsCreated())

VxRESULT LSuperCapTestView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // Null conditions are asserted and ignored; otherwise the idle holder follows them.
    if (conditions.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    mIdle.Follow(conditions);
    return VXR_OK;
}

VxRESULT LSuperCapTestView::RegisterIdleHandlers()
{
    const VxRESULT result = LControl::RegisterIdleHandlers();
    // A page made visible shows without a change of its conditions.
    if (IsVisible(true))
        mIdle.Hold();
    return result;
}

VxRESULT LSuperCapTestView::ProcessIdle()
{
    const std::int64_t now = PageSupport::NowMs();
    // With mLastPoll at 0, a NowMs of 15 does nothing; at 20 Poll runs, and the next poll waits
    // until 40 or later.
    if (now - mLastPoll >= kPollIntervalMs)
    {
        mLastPoll = now;
        Poll();
    }
    return VXR_OK;
}

void LSuperCapTestView::Poll()
{
    std::int32_t raw = 0;
    // A failed reading empties the bar and shows unknown power but leaves mPowerWasConnected
    // alone, so it counts as no change of power.
    if (!VB05::GetSuperCapVoltageRaw(raw))
    {
        mChargeBar->SetValue(0.0);
        ShowParam(*mPowerLabel, "LABEL_EXTERNAL_POWER_UNKNOWN");
        return;
    }
    const std::int32_t full = VB05::GetSuperCapFullScaleRaw();
    // The share of full scale, capped at 1: with a full scale of 4095, a raw 2048 shows about 0.5
    // and a raw 5000 shows 1.0.
    mChargeBar->SetValue(std::min(static_cast<double>(raw) / static_cast<double>(full), 1.0));

    const bool connected = raw >= GetConnectedThreshold();
    ShowParam(*mPowerLabel, connected ? "LABEL_EXTERNAL_POWER_CONNECTED" : "LABEL_EXTERNAL_POWER_DISCONNECTED");

    // The bar's active overlay, when it has one, takes look 1 with external power and look 0
    // without.
    if (const RCPtr<LControl> overlay = PageSupport::ExpectedChild<LControl>(mChargeBar, PartName::kActiveOverlay);
        !overlay.IsNull())
        overlay->SetLook(connected ? 1 : 0);

    // Only a change writes instructions and a status. Because mPowerWasConnected starts true, a
    // first connected reading does nothing, the first disconnected one writes testing, and the
    // next connected one writes passed.
    if (mPowerWasConnected && !connected)
    {
        ShowParam(*mInstructionsLabel, "LABEL_CONNECT_POWER_SUPPLY");
        WriteStatus(kTesting);
    }
    else if (!mPowerWasConnected && connected)
    {
        ShowParam(*mInstructionsLabel, "LABEL_DISCONNECT_POWER_SUPPLY");
        WriteStatus(kPassed);
    }
    mPowerWasConnected = connected;
}

void LSuperCapTestView::WriteStatus(TestResult status)
{
    PageSupport::WriteTestStatus(*this, GetFirstParamID(), status);
}

std::int32_t LSuperCapTestView::SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t)
{
    if (descriptor.mParamID == GetFirstParamID())
    {
        static constexpr const char* kStatusKeys[] = {"LABEL_UNTESTED", "LABEL_FAILED", "LABEL_PASSED",
                                                      "LABEL_TESTING"};
        // The status's numeric value indexes kStatusKeys. A negative int8 turns into a huge
        // unsigned index, so it clears the text like any value of 4 or more.
        const auto status = static_cast<TestResult>(value.GetInt8());
        const auto index = static_cast<std::uint32_t>(status);
        if (index < std::size(kStatusKeys))
        {
            ShowParam(*mStatusLabel, kStatusKeys[index]);
        }
        else
        {
            VX_ASSERT_FALSE();
            mStatusLabel->SetText(Text());
        }
        mStatusLabel->SelectStatusLook(status);
    }
    else
    {
        VX_ASSERT_FALSE();
    }
    // The result is posted on every call, including one for a parameter other than the page's.
    PostTestResult(Variant());
    return 0;
}

ITestModule::TestResult LSuperCapTestView::GetTestResult()
{
    // Read from the root module engine's stored value, not from the label.
    return PageSupport::ReadTestStatus(GetFirstParamID());
}

void LSuperCapTestView::ResetTest()
{
    WriteStatus(kUntested);
    PostTestResult(Variant());
}
} // namespace Vx
