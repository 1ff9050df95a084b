#pragma once

#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/Engine/TestAppCommon/MidiClient.h"
#include "Panel/Engine/TestAppCommon/RGBLEDCalibrationMapping.h"
#include "Panel/Engine/TestAppCommon/RGBLEDCalibrationProtocol.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Mutex.h"
#include "VxFramework/Utilities/Threading/EventData.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Vx
{
// The RGB LED calibration page: reads the board's calibration table, lets the
// operator pick LEDs by pressing them on the board and balance their red,
// green and blue drive with the encoder, sends every change at once so the
// LEDs show it, and saves the table into the board or clears it to neutral.
// Leaving the page puts back and stores the table as last read.  The board's
// messages arrive on the MIDI worker, which changes the data under the page's
// lock and posts NID_UPDATE_UI; the controls change only on the UI thread.
// Made for "TestApp.Calibration.RGBLEDsCalibrationView".
class LRGBLEDCalibrationView : public LTestModuleView, public LMidiClientCallbackReceiver
{
public:
    struct LEDID
    {
        signed char ledIndex = 0;
        signed char ledNumber = -1;
        bool operator==(const LEDID& other) const { return ledIndex == other.ledIndex && ledNumber == other.ledNumber; }
    };

    enum CalibrationDataState : std::int32_t
    {
        NoData = 0,
        Selecting = 1,
        Adjusting = 2,
        Writing = 3,
    };
    enum CalibrationSelection : std::int32_t
    {
        Brightness = 0,
        Red = 1,
        Green = 2,
        Blue = 3,
        Adjustment = 4,
    };
    enum AdjustmentMode : std::int32_t
    {
        Simple = 0,
        Fine = 1,
    };

    static constexpr std::uint32_t kReplyTimeoutMs = 500;
    static constexpr std::uint32_t kStorePauseMs = 400;

    LRGBLEDCalibrationView(const RCPtr<LControl>& parent, const Text& name);
    ~LRGBLEDCalibrationView() override;

    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT RemoveContainedReferences() override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // The page gives no verdict.
    TestResult GetTestResult() override { return kUntested; }

    // MIDI worker, under the page's lock: a calibration reply, an LED press
    // or an encoder step.
    void HandleMidiMessage(const MidiMessage& message, std::uint32_t timeStampMs) override;

    NotificationHandlerResultCode OnSelectButtonClicked(const RCPtr<LNotificationDistributor>& from,
                                                        const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnClearButtonClicked(const RCPtr<LNotificationDistributor>& from,
                                                       const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnSaveButtonClicked(const RCPtr<LNotificationDistributor>& from,
                                                      const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode UpdateUI(const RCPtr<LNotificationDistributor>& from,
                                           const ConstRCPtr<LNotification>& notification);

    // The encoder step of a message: false when it gives none.
    static bool DecodeEncoderStep(const MidiMessage& message, const MidiMessage& decrement,
                                  const MidiMessage& increment, std::int32_t& step);
    // The colour change of an encoder step: steps × 10 (Simple) or × 1
    // (Fine), held within what a signed byte takes, so a fast turn never
    // wraps into the other direction.
    static std::int32_t ColorDelta(std::int32_t step, AdjustmentMode mode);
    // 0.25, 0.5, 0.75, or 1.0 for any other index.
    static double BrightnessOf(std::int32_t index);

    // Copies under the lock, for whoever watches the page.
    CalibrationDataState GetDataState();
    CalibrationSelection GetSelection();
    std::int32_t GetBrightnessIndex();
    AdjustmentMode GetAdjustmentMode();
    RGBLEDCalibrationEntries GetWorkingData();
    RGBLEDCalibrationEntries GetDeviceData();
    RGBLEDCalibrationEntries GetDefaultData();
    std::vector<LEDID> GetSelectedLEDs();
    const RCPtr<LMidiClient>& GetMidiClient() const noexcept { return mClient; }

private:
    void SubscribeToRootWindow();
    void PostUpdateUI();
    void UpdateControls();
    void ReadCalibrationData();
    bool RequestCalibrationData();
    // Sends the table and the store message, then gives the board its time.
    void WriteAndStoreCalibrationData(const RCPtr<LMidiClient>& client, const RGBLEDCalibrationEntries& entries);
    // Under the lock: the messages go out on the caller's thread.
    void SendCalibrationData(const RGBLEDCalibrationEntries& entries);
    void StartCalibration();
    void OnWriteButtonClicked(bool clear);
    const RGBLEDCalibrationEntry* FindCalibrationEntry(const RGBLEDCalibrationEntries& data, const LEDID& id) const;
    RGBLEDCalibrationEntry* FindCalibrationEntry(RGBLEDCalibrationEntries& data, const LEDID& id);
    const RGBLEDSelectionMapping* FindSelectionRow(const MidiMessage& message) const;
    void TakeEncoderStep(std::int32_t step);

    RCPtr<LNotificationHandler<LRGBLEDCalibrationView>> mHandler;
    RCPtr<LMidiClient> mClient;
    RCPtr<LButton> mClearButton;
    RCPtr<LButton> mSaveButton;
    std::array<RCPtr<LButton>, 5> mSelectButtons;
    RCPtr<LLabel> mBrightnessLabel;
    RCPtr<LLabel> mRedLabel;
    RCPtr<LLabel> mGreenLabel;
    RCPtr<LLabel> mBlueLabel;
    RCPtr<LLabel> mAdjustmentLabel;
    RCPtr<LLabel> mErrorLabel;

    // Read only after Initialize.
    MidiMessage mDecrementPattern;
    MidiMessage mIncrementPattern;
    std::vector<RGBLEDSelectionMapping> mSelectionRows;
    Array<MidiMessage> mAllOffMessages;
    bool mRestoreBeforeBrightness = false;

    // Everything below changes on both threads: under mLock.
    Mutex mLock;
    RGBLEDCalibrationEntries mDefaultData;
    RGBLEDCalibrationEntries mDeviceData;
    RGBLEDCalibrationEntries mWorkingData;
    std::vector<LEDID> mSelectedLEDs;
    RGBLEDCalibrationTarget mTarget;
    RGBLEDCalibrationEntries mReceivedData;
    CalibrationDataState mDataState = NoData;
    CalibrationSelection mSelection = Brightness;
    std::int32_t mBrightnessIndex = 3;
    AdjustmentMode mAdjustmentMode = Simple;
    Text mErrorText;

    Event mReplyEvent{Event::kAutoReset};

    // The window the worker posts into: written on the UI thread, read on
    // the MIDI worker.
    std::mutex mWindowLock;
    // Not held: the window owns the page through its controls, and a
    // reference back would keep both, and the MIDI client's ports, alive
    // after the application let go of the window.  The window's teardown
    // releases its controls while it still exists; the page's teardown then
    // clears this.
    LRootWindow* mWindow = nullptr;
};
} // namespace Vx
