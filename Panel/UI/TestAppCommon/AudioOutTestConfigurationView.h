#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/AudioSignalOutTest.h"
#include "Panel/UI/TestAppCommon/OutputSelectPanel.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/TaggableObject.h"

#include <cstdint>

namespace Vx
{
class LComboBox;

// An item of the signal type box: the signal type and the text the box
// shows for it.
class LSignalTypeItemData : public LTaggableObject, public virtual LRefCountedObject
{
public:
    static RCPtr<LSignalTypeItemData> Create(std::int32_t signalType, const StringT<char, unsigned short>& text);
    ~LSignalTypeItemData() override;

    std::int32_t GetSignalType() const noexcept { return mSignalType; }
    const StringT<char, unsigned short>& GetText() const noexcept { return mText; }
    // The text: what the box shows.
    StringT<char, unsigned short> ToString() const override;

private:
    LSignalTypeItemData(std::int32_t signalType, const StringT<char, unsigned short>& text);

    std::int32_t mSignalType;
    StringT<char, unsigned short> mText;
};

// One page of the audio output test: while it is shown it plays the test
// signal of one configuration (the card and its rate) on the channels the
// operator chooses on "outputChannelSelectPanel", with the signal chosen in
// the optional "signalTypeComboBox"; its result is the operator's verdict on
// "manualVerificationTest".  Each showing starts a new test with no channel
// selected; hiding the page stops it.
//
// The optional label "audioStatusLabel" tells the operator whether the card
// plays (its "LABEL_PLAYING" text, "%s" standing for the rate in Hz), could
// not be started ("LABEL_START_FAILED") or stopped playing while shown
// ("LABEL_DEVICE_STOPPED"): a card that plays no period for
// kStalledTimeoutMs, or far more periods than its rate allows (a card gone
// from under its stream fails every write at once), is stopped.
//
// Main thread only; the engine hands the mask and the signal type to the
// audio worker as single words.
class LAudioOutTestConfigurationView : public LTestModuleView, public IAudioOutTestConfiguration
{
public:
    // A shown page whose card played nothing for this long has lost it.
    static constexpr std::int64_t kStalledTimeoutMs = 1000;
    // The card's pace is checked over at least this long.
    static constexpr std::int64_t kPaceWindowMs = 500;

    LAudioOutTestConfigurationView(const RCPtr<LControl>& parent, const Text& name);
    ~LAudioOutTestConfigurationView() override;

    using LControl::GetValue;
    using LControl::SetValue;
    using LParameterizedModule::GetValue;
    using LParameterizedModule::SetValue;

    // Starts the test when the page becomes visible, stops it when hidden.
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    // Throws "Null Pointer : " errors without a handler, an engine or the
    // output select panel and failed-result exceptions for refused
    // registrations.
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // Starts the test of a page that is visible from the start.
    VxRESULT RegisterIdleHandlers() override;
    // Watches the card's pace while a test plays.
    VxRESULT ProcessIdle() override;
    VxRESULT RemoveContainedReferences() override;

    // The child "manualVerificationTest".
    RCPtr<IManualVerificationTest> GetManualVerificationTest() override;
    // Takes the attach index as the configuration index.
    void Attach(LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex) override;

    std::int32_t GetConfigurationIndex() const noexcept { return mConfigurationIndex; }
    const RCPtr<LAudioSignalOutTestEngine>& GetEngine() const noexcept { return mEngine; }
    const RCPtr<LOutputSelectPanel>& GetOutputSelectPanel() const noexcept { return mOutputSelectPanel; }

    NotificationHandlerResultCode ApplyOutputSelection(const RCPtr<LNotificationDistributor>& from,
                                                       const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode ApplySignalType(const RCPtr<LNotificationDistributor>& from,
                                                  const ConstRCPtr<LNotification>& notification);

private:
    void StartSignal();
    void StopSignal();
    void ShowStatus(const char* key, const char* argument = nullptr);

    RCPtr<LNotificationHandler<LAudioOutTestConfigurationView>> mHandler;
    std::int32_t mConfigurationIndex = 0;
    RCPtr<LAudioSignalOutTestEngine> mEngine;
    RCPtr<LOutputSelectPanel> mOutputSelectPanel;
    RCPtr<LComboBox> mSignalTypeComboBox;
    RCPtr<LLabel> mStatusLabel;
    // Started for the current showing.
    bool mShown = false;
    // The card's pace while a started test plays.
    bool mWatching = false;
    double mSampleRate = 0.0;
    std::uint32_t mPeriodsSeen = 0;
    std::uint32_t mPeriodsAtCheck = 0;
    std::int64_t mCheckStartTick = 0;
    std::int64_t mLastPeriodTick = 0;
    // The idle tick while the pace is watched.
    PageSupport::IdleHolder mWatchIdle{*this};
};
} // namespace Vx
