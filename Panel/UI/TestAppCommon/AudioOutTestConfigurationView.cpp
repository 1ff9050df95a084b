/*
 * Plays a test signal on one card while the page is shown, and stops it when the page hides or is
 * torn down. Initialize creates the engine and wires the channel panel and the signal box to it.
 * StartSignal looks up the configuration by attach index, starts the engine and pushes the current
 * channel mask and signal type to it. ProcessIdle then compares rendered periods against the clock
 * and stops a card that stalls or races ahead, and the status label reports each outcome through
 * Substitute.
 */
#include "Panel/UI/TestAppCommon/AudioOutTestConfigurationView.h"

#include "Panel/Engine/TestAppCommon/AudioSignalOutTestConfigurationProvider.h"
#include "Panel/UI/TestAppCommon/ManualVerificationTestPanel.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Controls/ComboBox.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <new>
#include <string>

using namespace Vx;

namespace
{
using String = StringT<char, unsigned short>;

// The skin's text with its first "%s" replaced by the argument; no format
// of the skin's ever reaches printf.
String Substitute(const String& text, const char* argument)
{
    // A null text reads as empty, and a null argument leaves it unchanged. Only the first "%s" is
    // replaced, so "Playing at %s Hz" with "48000" gives "Playing at 48000 Hz".
    std::string out(text.GetCString() == nullptr ? "" : text.GetCString());
    if (argument != nullptr)
    {
        const std::size_t at = out.find("%s");
        if (at != std::string::npos)
            out.replace(at, 2, argument);
    }
    return String(out.c_str());
}

// A card gone from under its stream fails every write at once, and its
// thread then asks for periods as fast as they can be rendered: far more
// than the rate allows over a window.
bool IsRunningAway(std::uint32_t periods, std::int64_t elapsedMs, double sampleRate, std::int32_t period)
{
    // Without a positive period and rate no pace can be judged, so nothing counts as running away.
    if (period <= 0 || sampleRate <= 0.0)
        return false;
    // Example: 500 ms at 48000 Hz with 480-sample periods expects 50 periods, so more than 4 * 50
    // + 16 = 216 counts as running away.
    const double expected = static_cast<double>(elapsedMs) * sampleRate / 1000.0 / static_cast<double>(period);
    return static_cast<double>(periods) > 4.0 * expected + 16.0;
}
} // namespace

//==============================================================================
RCPtr<LSignalTypeItemData> LSignalTypeItemData::Create(std::int32_t signalType, const String& text)
{
    // A failed allocation gives a null pointer rather than an exception.
    return RCPtr<LSignalTypeItemData>(new (std::nothrow) LSignalTypeItemData(signalType, text));
}

LSignalTypeItemData::LSignalTypeItemData(std::int32_t signalType, const String& text)
    : mSignalType(signalType), mText(text)
{
}

LSignalTypeItemData::~LSignalTypeItemData() = default;

String LSignalTypeItemData::ToString() const
{
    return mText;
}

//==============================================================================
LAudioOutTestConfigurationView::LAudioOutTestConfigurationView(const RCPtr<LControl>& parent, const Text& name)
    : LTestModuleView(parent, name)
{
}

LAudioOutTestConfigurationView::~LAudioOutTestConfigurationView() = default;

// Only the handler table, the engine and the output panel are required. The status label and the
// signal box may be absent, and without the box the page never sets a signal type; with it, index
// 0 (the sine wave) is the first choice.
VxRESULT LAudioOutTestConfigurationView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this, "Cannot create notification handler");
    mEngine = LAudioSignalOutTestEngine::Create();
    VX_THROW_IF_NULL(mEngine.Get(), "Failed to create LAudioLoopbackTestEngine");

    mOutputSelectPanel = PageSupport::RequiredChild<LOutputSelectPanel>(*this, "outputChannelSelectPanel",
                                                                        "Failed to find outputChannelSelectPanel");
    PageSupport::Listen(*mHandler, &LAudioOutTestConfigurationView::ApplyOutputSelection, mOutputSelectPanel,
                        Nid::kOutputSelectionChanged);

    mStatusLabel = PageSupport::OptionalChild<LLabel>(*this, "audioStatusLabel");

    mSignalTypeComboBox = PageSupport::OptionalChild<LComboBox>(*this, "signalTypeComboBox");
    if (mSignalTypeComboBox.IsNull())
        return VXR_OK;
    mSignalTypeComboBox->AddItem(LSignalTypeItemData::Create(LAudioSignalOutTest::kSineWave, String("Sine wave")));
    mSignalTypeComboBox->AddItem(LSignalTypeItemData::Create(LAudioSignalOutTest::kWhiteNoise, String("White noise")));
    // Before the handler is registered: the engine takes the choice when
    // the page shows.
    mSignalTypeComboBox->SetSelectedIndex(0);
    PageSupport::Listen(*mHandler, &LAudioOutTestConfigurationView::ApplySignalType, mSignalTypeComboBox,
                        Nid::kSelectionChange);
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LAudioOutTestConfigurationView, LTestModuleView, mHandler, IsCreated())

VxRESULT LAudioOutTestConfigurationView::RemoveContainedReferences()
{
    // The card is let go of with the page.
    StopSignal();
    return LTestModuleView::RemoveContainedReferences();
}

// Looks the child up by name from this page, through the manual verification panel's search.
RCPtr<IManualVerificationTest> LAudioOutTestConfigurationView::GetManualVerificationTest()
{
    return LManualVerificationTestPanel::FindManualVerificationTest(RCPtr<LControl>(this),
                                                                    Text("manualVerificationTest"));
}

// StartSignal later hands this index to the configuration provider.
void LAudioOutTestConfigurationView::Attach(LParameterizedModule* parent, std::int32_t firstParamID,
                                            std::uint32_t attachIndex)
{
    mConfigurationIndex = static_cast<std::int32_t>(attachIndex);
    IAudioOutTestConfiguration::Attach(parent, firstParamID, attachIndex);
}

// Null conditions assert and change nothing. mShown keeps a second shown edge from restarting a
// running test, while a hidden edge stops even a page that never started.
VxRESULT LAudioOutTestConfigurationView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    const PageSupport::VisibilityEdge edge = PageSupport::VisibilityEdgeOf(conditions);
    if (edge == PageSupport::VisibilityEdge::kShown && !mShown)
        StartSignal();
    else if (edge == PageSupport::VisibilityEdge::kHidden)
        StopSignal();
    return VXR_OK;
}

// The base's result is returned whether or not the test starts here.
VxRESULT LAudioOutTestConfigurationView::RegisterIdleHandlers()
{
    const VxRESULT result = LTestModuleView::RegisterIdleHandlers();
    // A page made visible shows without a change of its conditions.
    if (IsVisible(true) && !mShown)
        StartSignal();
    return result;
}

// mShown is set before the configuration is looked up, so a failed start is not retried until
// StopSignal runs. An unknown configuration stops the engine and leaves started failed, which
// shows the start-failed text. Only a successful start resets the pace counters and holds the idle
// tick. The reset, empty selection and the signal type are pushed to the engine in either case.
void LAudioOutTestConfigurationView::StartSignal()
{
    if (mEngine.IsNull() || mOutputSelectPanel.IsNull())
        return;
    mShown = true;
    mOutputSelectPanel->SetSelection(0);
    AudioSignalOutTestConfiguration configuration;
    // Without a configuration the empty pattern would match whatever card
    // comes first, and play on it at no rate: nothing is started then.
    const bool known = AudioSignalOutTestConfigurationProvider::GetConfiguration(mConfigurationIndex, configuration);
    VxRESULT started = VXR_E_FAIL;
    if (known)
        started = mEngine->Start(configuration);
    else
        mEngine->Stop();
    if (started < 0)
    {
        DebugTracer::Get().Trace(1, "Failed to start Audio Out Test");
        ShowStatus("LABEL_START_FAILED");
    }
    else
    {
        const std::string rate = std::to_string(static_cast<long>(configuration.mSampleRate));
        ShowStatus("LABEL_PLAYING", rate.c_str());
        mWatching = true;
        mSampleRate = static_cast<double>(configuration.mSampleRate);
        mPeriodsSeen = mPeriodsAtCheck = 0;
        mCheckStartTick = mLastPeriodTick = PageSupport::NowMs();
        mWatchIdle.Hold();
    }
    ApplyOutputSelection(nullptr, nullptr);
    ApplySignalType(nullptr, nullptr);
}

// Clears mShown so that the next shown edge starts a new test; the engine is stopped even if it
// never started.
void LAudioOutTestConfigurationView::StopSignal()
{
    mShown = false;
    mWatching = false;
    mWatchIdle.Release();
    if (!mEngine.IsNull())
        mEngine->Stop();
}

// A change in the rendered period count resets the stall clock, so 1000 ms without a new period
// counts as lost. The pace is checked once at least 500 ms have passed since the last check, and
// the unsigned difference of counts stays correct across a wrap of the counter. A lost card is
// stopped, and the label shows the stopped text.
VxRESULT LAudioOutTestConfigurationView::ProcessIdle()
{
    const RCPtr<LAudioSignalOutTest> test = mEngine.IsNull() ? nullptr : mEngine->GetTest();
    if (!mWatching || test.IsNull())
        return VXR_OK;
    const std::int64_t now = PageSupport::NowMs();
    const std::uint32_t periods = test->GetRenderedPeriodCount();
    if (periods != mPeriodsSeen)
    {
        mPeriodsSeen = periods;
        mLastPeriodTick = now;
    }
    bool lost = now - mLastPeriodTick >= kStalledTimeoutMs;
    const std::int64_t window = now - mCheckStartTick;
    if (window >= kPaceWindowMs)
    {
        lost = lost || IsRunningAway(periods - mPeriodsAtCheck, window, mSampleRate, test->GetPeriod());
        mPeriodsAtCheck = periods;
        mCheckStartTick = now;
    }
    if (lost)
    {
        DebugTracer::Get().Trace(1, "Audio Out Test stopped: the audio device stopped playing");
        StopSignal();
        ShowStatus("LABEL_DEVICE_STOPPED");
    }
    return VXR_OK;
}

// Without a label no text is shown; the key names a create parameter of the label.
void LAudioOutTestConfigurationView::ShowStatus(const char* key, const char* argument)
{
    if (!mStatusLabel.IsNull())
        mStatusLabel->SetText(Substitute(mStatusLabel->GetCreateParam(key), argument));
}

NotificationHandlerResultCode
LAudioOutTestConfigurationView::ApplyOutputSelection(const RCPtr<LNotificationDistributor>&,
                                                     const ConstRCPtr<LNotification>&)
{
    if (!mEngine.IsNull() && !mOutputSelectPanel.IsNull())
        mEngine->SetOutputMask(mOutputSelectPanel->GetSelection());
    return 1;
}

// Item data of another type, or none at all, leaves the engine's signal type unchanged.
NotificationHandlerResultCode LAudioOutTestConfigurationView::ApplySignalType(const RCPtr<LNotificationDistributor>&,
                                                                              const ConstRCPtr<LNotification>&)
{
    if (mSignalTypeComboBox.IsNull() || mEngine.IsNull())
        return 1;
    const RCPtr<LRefCountedObject> item = mSignalTypeComboBox->GetSelectedItemData();
    if (const auto* const signal = dynamic_cast<const LSignalTypeItemData*>(item.Get()))
        mEngine->SetSignalType(signal->GetSignalType());
    return 1;
}
