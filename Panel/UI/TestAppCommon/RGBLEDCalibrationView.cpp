/*
 * Drives an RGB LED calibration session with a board over a MIDI client. On focus it opens the
 * client, starts calibration at the chosen brightness and requests the board's table, waiting on
 * an event that the MIDI worker sets. It keeps three copies of the table: as read, with default
 * colours, and as edited. The board's LED presses and encoder messages arrive on the worker
 * through HandleMidiMessage. They change the LED selection, brightness, adjustment mode or colours
 * under mLock, and ask the window to redraw through a posted kUpdateUi. Save and clear write a
 * table, store it and read it back. Losing focus restores the table as read, turns every LED off
 * and closes the client.
 */
#include "Panel/UI/TestAppCommon/RGBLEDCalibrationView.h"

#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace Vx
{
namespace
{
// The order must follow CalibrationSelection: the button at index i sets mSelection to i, and
// TakeEncoderStep expects Red, Green and Blue to be consecutive.
const char* const kSelectButtonNames[] = {"selectBrightnessButton", "selectRedButton", "selectGreenButton",
                                          "selectBlueButton", "selectAdjustmentButton"};

// Sends outside the page's lock are made with a copy of what is to go.
void SendAll(const RCPtr<LMidiClient>& client, const std::vector<MidiMessage>& messages)
{
    // Each Send result is dropped, and a null client sends nothing.
    if (client.IsNull())
        return;
    for (const MidiMessage& message : messages)
        static_cast<void>(client->Send(message));
}
} // namespace

LRGBLEDCalibrationView::LRGBLEDCalibrationView(const RCPtr<LControl>& parent, const Text& name)
    : LTestModuleView(parent, name)
{
}

LRGBLEDCalibrationView::~LRGBLEDCalibrationView() = default;

VxRESULT LRGBLEDCalibrationView::Initialize()
{
    // The base view is set up first. Its failure is returned before any child lookup or
    // subscription.
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this, "Failed to create norification handler");

    // The clear, save and select buttons are looked up as optional. UpdateControls skips any
    // select button that is null.
    mClearButton = PageSupport::OptionalChild<LButton>(*this, "clearButton");
    mSaveButton = PageSupport::OptionalChild<LButton>(*this, "saveButton");
    // Indexes kSelectButtonNames by mSelectButtons' size, so the two must hold the same number of
    // entries.
    for (std::size_t i = 0; i < mSelectButtons.size(); ++i)
        mSelectButtons[i] = PageSupport::OptionalChild<LButton>(*this, kSelectButtonNames[i]);
    // Every label is written by UpdateUI: a skin without one cannot show the
    // page.
    const struct
    {
        RCPtr<LLabel>* label;
        const char* name;
    } labels[] = {{&mBrightnessLabel, "stateBrightnessLabel"}, {&mRedLabel, "stateRedLabel"},
                  {&mGreenLabel, "stateGreenLabel"},           {&mBlueLabel, "stateBlueLabel"},
                  {&mAdjustmentLabel, "stateAdjustmentLabel"}, {&mErrorLabel, "errorLabel"}};
    // RequiredChild throws the null-pointer exception at this file's position for a missing or
    // wrongly typed label, and Initialize stops there.
    for (const auto& entry : labels)
    {
        *entry.label = PageSupport::RequiredChild<LLabel>(*this, entry.name);
    }

    for (const RCPtr<LButton>& button : mSelectButtons)
    {
        PageSupport::Listen(*mHandler, &LRGBLEDCalibrationView::OnSelectButtonClicked, button, Nid::kLeftClick);
    }
    PageSupport::Listen(*mHandler, &LRGBLEDCalibrationView::OnClearButtonClicked, mClearButton, Nid::kLeftClick);
    PageSupport::Listen(*mHandler, &LRGBLEDCalibrationView::OnSaveButtonClicked, mSaveButton, Nid::kLeftClick);
    // Subscribes now if the root window already exists. OnActivate tries again for a page made
    // before its window.
    SubscribeToRootWindow();

    // The client calls back into this page, which is its receiver. The extra contained reference
    // taken next is given back in RemoveContainedReferences.
    mClient = LMidiClient::CreateForFunction(0, 0, RCPtr<LMidiClientCallbackReceiver>(this));
    VX_THROW_IF_NULL(mClient.Get(), "Failed to create MIDI client");
    // The client holds the page as its receiver.
    AdjustContainedRefCount(1);

    MidiPortProperties properties;
    // A failed lookup only asserts. The session then runs with whatever the properties struct
    // held.
    if (Failed(GetMidiPortPropertiesByFunction(0, 0, properties)))
        VX_ASSERT_FALSE();

    // Copies every mapping value the session needs, so later handlers read only members of this
    // page.
    const RGBLEDCalibrationMapping& mapping = GetRGBLEDSelectionMappings();
    mDecrementPattern = mapping.GetEncoderDecrementPrefix();
    mIncrementPattern = mapping.GetEncoderIncrementPrefix();
    mSelectionRows = mapping.GetSelectionMappings();
    mAllOffMessages = mapping.GetAllLedsOffMessages();
    mRestoreBeforeBrightness = mapping.GetStoreOnBrightnessChange();

    const RCPtr<LControl> self(this);
    // Each mapped LED control must exist below the page. A missing one throws, and the result is
    // only checked, not kept.
    for (const RGBLEDSelectionMapping& row : mSelectionRows)
        PageSupport::RequiredChildAt<LControl>(self, row.controlPath.GetCString(), "Failed to find child control");
    {
        // Start state: the brightness selector is selected and the brightness index is 3, which
        // BrightnessOf maps to 1.0 and the label to "LABEL_BRIGHTNESS_100". The adjustment mode is
        // Simple.
        const ScopedLock lock(mLock);
        mTarget = MidiDeviceDescription(properties);
        mSelection = Brightness;
        mBrightnessIndex = 3;
        mAdjustmentMode = Simple;
    }
    UpdateControls();
    return result;
}

void LRGBLEDCalibrationView::SubscribeToRootWindow()
{
    // The window is found outside mWindowLock; the lock only guards the comparison and the store.
    const RCPtr<LRootWindow> window = FindRootWindow();
    {
        const std::lock_guard<std::mutex> lock(mWindowLock);
        // A missing window, or the one already subscribed to, ends the call without a second
        // registration.
        if (window.IsNull() || window.Get() == mWindow)
            return;
    }
    // The page was made before its window existed, or moved to another one.
    PageSupport::Listen(*mHandler, &LRGBLEDCalibrationView::UpdateUI, window, Nid::kUpdateUi);
    const std::lock_guard<std::mutex> lock(mWindowLock);
    mWindow = window.Get();
}

void LRGBLEDCalibrationView::PostUpdateUI()
{
    RCPtr<LRootWindow> window;
    {
        const std::lock_guard<std::mutex> lock(mWindowLock);
        // The pointer is copied into a counted reference under the lock and posted outside it.
        // PostUpdateUI is called from the MIDI worker with mLock held, and the posted kUpdateUi
        // lets UpdateUI redraw through the window instead.
        window = RCPtr<LRootWindow>(mWindow);
    }
    if (!window.IsNull())
        window->PostNotification(Nid::kUpdateUi, nullptr);
}

VX_NOTIFICATION_HANDLER_CHAIN(LRGBLEDCalibrationView, LTestModuleView, mHandler, IsCreated())

// ---- Screen ------------------------------------------------------------------

NotificationHandlerResultCode LRGBLEDCalibrationView::UpdateUI(const RCPtr<LNotificationDistributor>&,
                                                               const ConstRCPtr<LNotification>&)
{
    UpdateControls();
    return 1;
}

void LRGBLEDCalibrationView::UpdateControls()
{
    const ScopedLock lock(mLock);
    // Checks only the select button whose index equals mSelection. Null buttons are skipped.
    for (std::size_t i = 0; i < mSelectButtons.size(); ++i)
    {
        if (!mSelectButtons[i].IsNull())
            mSelectButtons[i]->SetChecked(static_cast<std::int32_t>(i) == mSelection);
    }
    static constexpr const char* kBrightnessKeys[] = {"LABEL_BRIGHTNESS_25", "LABEL_BRIGHTNESS_50",
                                                      "LABEL_BRIGHTNESS_75", "LABEL_BRIGHTNESS_100"};
    // Brightness indexes 0 to 3 pick the 25, 50, 75 and 100 percent texts from the label's create
    // parameters. Any other index blanks the label.
    mBrightnessLabel->SetText(mBrightnessIndex >= 0 && mBrightnessIndex <= 3
                                  ? mBrightnessLabel->GetCreateParam(kBrightnessKeys[mBrightnessIndex])
                                  : Text());
    mAdjustmentLabel->SetText(mAdjustmentMode == Simple ? mAdjustmentLabel->GetCreateParam("LABEL_ADJUSTMENT_SIMPLE")
                              : mAdjustmentMode == Fine ? mAdjustmentLabel->GetCreateParam("LABEL_ADJUSTMENT_FINE")
                                                        : Text());
    // With no LED selected, the colour labels show "N/A". Otherwise they show the first selected
    // LED's working colour. An LED missing from the working table asserts and leaves the colour
    // default-constructed.
    if (mSelectedLEDs.empty())
    {
        mRedLabel->SetText(Text("N/A"));
        mGreenLabel->SetText(Text("N/A"));
        mBlueLabel->SetText(Text("N/A"));
    }
    else
    {
        RGBLEDCalibrationColor color;
        if (const RGBLEDCalibrationEntry* entry = FindCalibrationEntry(mWorkingData, mSelectedLEDs.front()))
            color = entry->color;
        else
            VX_ASSERT_FALSE();
        mRedLabel->SetText(Text::Format("R: %d", color.red));
        mGreenLabel->SetText(Text::Format("G: %d", color.green));
        mBlueLabel->SetText(Text::Format("B: %d", color.blue));
    }
    const RCPtr<LControl> self(this);
    // Sets look 1 on each mapped control whose LED is in the selection and look 0 on the rest.
    // Rows whose control has gone are skipped.
    for (const RGBLEDSelectionMapping& row : mSelectionRows)
    {
        const RCPtr<LControl> control = PageSupport::OptionalChildAt<LControl>(self, row.controlPath.GetCString());
        if (control.IsNull())
            continue;
        const LEDID id{row.ledIndex, row.ledNumber};
        const bool selected = std::find(mSelectedLEDs.begin(), mSelectedLEDs.end(), id) != mSelectedLEDs.end();
        control->SetLook(selected ? 1 : 0);
    }
    mErrorLabel->SetText(mErrorText);
    // The error label is shown only in the NoData state.
    mErrorLabel->SetVisible(mDataState == NoData);
}

// ---- The board's table -------------------------------------------------------

double LRGBLEDCalibrationView::BrightnessOf(std::int32_t index)
{
    // Index 0 gives 0.25, 1 gives 0.5 and 2 gives 0.75. Every other index, 3 included, gives full
    // brightness.
    switch (index)
    {
    case 0:
        return 0.25;
    case 1:
        return 0.5;
    case 2:
        return 0.75;
    default:
        return 1.0;
    }
}

void LRGBLEDCalibrationView::StartCalibration()
{
    const ScopedLock lock(mLock);
    // Starts calibration on the board at the current brightness. The send result is ignored.
    if (!mClient.IsNull())
        static_cast<void>(mClient->Send(CreateStartRGBLEDCalibrationMessage(mTarget, BrightnessOf(mBrightnessIndex))));
}

void LRGBLEDCalibrationView::SendCalibrationData(const RGBLEDCalibrationEntries& entries)
{
    const ScopedLock lock(mLock);
    // An empty table would go out as the board's read request.
    if (entries.empty() || mClient.IsNull())
        return;
    static_cast<void>(mClient->Send(CreateSetRGBLEDCalibrationDataMessage(mTarget, entries)));
}

bool LRGBLEDCalibrationView::RequestCalibrationData()
{
    MidiMessage request;
    {
        const ScopedLock lock(mLock);
        // The event is reset before the request is built. A reply that arrives after the send is
        // taken by HandleMidiMessage, which sets the event, so this wait sees it.
        mReplyEvent.Reset();
        request = CreateRequestRGBLEDCalibrationDataMessage(mTarget);
    }
    if (mClient.IsNull() || Failed(mClient->Send(request)))
        return false;
    // Never under the lock: the reply is taken under it.
    return mReplyEvent.Wait(kReplyTimeoutMs) == 0;
}

void LRGBLEDCalibrationView::ReadCalibrationData()
{
    StartCalibration();
    const bool received = RequestCalibrationData();
    {
        const ScopedLock lock(mLock);
        if (received)
        {
            // The reply becomes the table as read. The default table is that table with each entry
            // set to its default colour. The working table starts as another copy.
            mDeviceData = mReceivedData;
            mDefaultData = mDeviceData;
            for (RGBLEDCalibrationEntry& entry : mDefaultData)
                entry.SetDefaultColor();
            mWorkingData = mDeviceData;
            // The working table is sent back to the board. The selection is cleared so that
            // editing starts afresh.
            SendCalibrationData(mWorkingData);
            mSelectedLEDs.clear();
            mDataState = Selecting;
            mErrorText = Text();
        }
        else
        {
            // No reply or a failed send leaves the earlier tables in place. The NoData state shows
            // the error label and blocks writes until a later read succeeds.
            mDataState = NoData;
            mErrorText = Text("ERROR: Failed to read calibration data from device");
        }
    }
    UpdateControls();
}

void LRGBLEDCalibrationView::WriteAndStoreCalibrationData(const RCPtr<LMidiClient>& client,
                                                          const RGBLEDCalibrationEntries& entries)
{
    if (client.IsNull())
        return;
    std::vector<MidiMessage> messages;
    {
        const ScopedLock lock(mLock);
        // With an empty table, only the store message is sent. The messages are built under mLock
        // because they read mTarget, and they are sent after it is released.
        if (!entries.empty())
            messages.push_back(CreateSetRGBLEDCalibrationDataMessage(mTarget, entries));
        messages.push_back(CreateStoreRGBLEDCalibrationDataMessage(mTarget));
    }
    SendAll(client, messages);
    // The board needs the time to write its storage.
    std::this_thread::sleep_for(std::chrono::milliseconds(kStorePauseMs));
}

// ---- Buttons -----------------------------------------------------------------

NotificationHandlerResultCode LRGBLEDCalibrationView::OnSelectButtonClicked(const RCPtr<LNotificationDistributor>& from,
                                                                            const ConstRCPtr<LNotification>&)
{
    // The distributor is the clicked button. Anything else asserts and is ignored.
    auto* const button = dynamic_cast<LButton*>(from.Get());
    if (button == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    {
        const ScopedLock lock(mLock);
        // The clicked button's index becomes the selection. A button outside the array leaves the
        // selection unchanged.
        for (std::size_t i = 0; i < mSelectButtons.size(); ++i)
        {
            if (mSelectButtons[i].Get() == button)
                mSelection = static_cast<CalibrationSelection>(i);
        }
    }
    UpdateControls();
    return 1;
}

void LRGBLEDCalibrationView::OnWriteButtonClicked(bool clear)
{
    RGBLEDCalibrationEntries entries;
    bool write = false;
    {
        const ScopedLock lock(mLock);
        // In NoData there is nothing to write. The click then only retries the read below.
        if (mDataState != NoData)
        {
            write = true;
            mDataState = Writing;
            // Clear writes the default table, and save writes the working one. The Writing state
            // is set before the write so that the redraw before it shows that state.
            entries = clear ? mDefaultData : mWorkingData;
        }
    }
    if (write)
    {
        UpdateControls();
        WriteAndStoreCalibrationData(mClient, entries);
    }
    // A read always follows, so the screen and tables reflect what the board holds after the
    // store.
    ReadCalibrationData();
}

NotificationHandlerResultCode LRGBLEDCalibrationView::OnClearButtonClicked(const RCPtr<LNotificationDistributor>&,
                                                                           const ConstRCPtr<LNotification>&)
{
    OnWriteButtonClicked(true);
    return 1;
}

NotificationHandlerResultCode LRGBLEDCalibrationView::OnSaveButtonClicked(const RCPtr<LNotificationDistributor>&,
                                                                          const ConstRCPtr<LNotification>&)
{
    OnWriteButtonClicked(false);
    return 1;
}

// ---- The board's messages ----------------------------------------------------

bool LRGBLEDCalibrationView::DecodeEncoderStep(const MidiMessage& message, const MidiMessage& decrement,
                                               const MidiMessage& increment, std::int32_t& step)
{
    // Reads the status byte as the MIDI status: 0xB0 is control change and 0x90 is note on, on any
    // channel. The count check comes first, so the bytes are read only for three-byte messages.
    const std::uint32_t count = message.GetCount();
    const auto byte = [&](std::uint32_t i) { return static_cast<std::uint8_t>(message.GetDataConst()[i]); };
    // A data byte with its top bit set is no MIDI value: no step.
    const bool controlChange = count == 3 && (byte(0) & 0xF0) == 0xB0 && byte(2) < 0x80;
    const bool noteOn = count == 3 && (byte(0) & 0xF0) == 0x90;
    if (MidiMessage::StartsWith(message, decrement))
    {
        // Under the decrement prefix, a control-change value above 63 is a negative step. Value
        // 126 gives 126 - 128 = -2. A note on gives -1.
        if (controlChange && byte(2) > 63)
        {
            step = static_cast<std::int32_t>(byte(2)) - 128;
            return true;
        }
        if (!controlChange && noteOn)
        {
            step = -1;
            return true;
        }
    }
    // A message may match both prefixes. A decrement match that yields no step still reaches this
    // test.
    if (MidiMessage::StartsWith(message, increment))
    {
        // Under the increment prefix, a control-change value from 0 to 63 is the step itself, so 5
        // gives 5, and values above 63 give no step. A note on gives a step of 0.
        if (controlChange)
        {
            if (byte(2) > 63)
                return false;
            step = byte(2);
            return true;
        }
        if (noteOn)
        {
            step = 0;
            return true;
        }
    }
    return false;
}

std::int32_t LRGBLEDCalibrationView::ColorDelta(std::int32_t step, AdjustmentMode mode)
{
    // Simple mode scales a step by 10 and Fine uses it as it is. The result is clamped to
    // -127..127: step 3 in Simple gives 30, and step -20 gives -200, clamped to -127.
    const std::int32_t delta = mode == Simple ? step * 10 : step;
    return std::clamp(delta, -127, 127);
}

const RGBLEDCalibrationEntry* LRGBLEDCalibrationView::FindCalibrationEntry(const RGBLEDCalibrationEntries& data,
                                                                           const LEDID& id) const
{
    // A linear search matching both the index and the number. The first match wins, and nullptr is
    // returned when nothing matches.
    for (const RGBLEDCalibrationEntry& entry : data)
    {
        if (entry.ledIndex == id.ledIndex && entry.ledNumber == id.ledNumber)
            return &entry;
    }
    return nullptr;
}

RGBLEDCalibrationEntry* LRGBLEDCalibrationView::FindCalibrationEntry(RGBLEDCalibrationEntries& data, const LEDID& id)
{
    // Reuses the const search. The const_cast only takes off the const added for this call,
    // because data came in non-const.
    return const_cast<RGBLEDCalibrationEntry*>(static_cast<const LRGBLEDCalibrationView*>(this)->FindCalibrationEntry(
        static_cast<const RGBLEDCalibrationEntries&>(data), id));
}

const RGBLEDSelectionMapping* LRGBLEDCalibrationView::FindSelectionRow(const MidiMessage& message) const
{
    // The first row with any select message that prefixes the message wins, in mapping order.
    for (const RGBLEDSelectionMapping& row : mSelectionRows)
    {
        for (std::uint32_t i = 0; i < row.selectMessages.GetCount(); ++i)
        {
            if (MidiMessage::StartsWith(message, *row.selectMessages.GetAtConst(i)))
                return &row;
        }
    }
    return nullptr;
}

void LRGBLEDCalibrationView::HandleMidiMessage(const MidiMessage& message, std::uint32_t)
{
    // Runs on the MIDI worker. The whole message is handled under mLock, which every screen and
    // button path also takes.
    const ScopedLock lock(mLock);
    // Parsed aside: a faulty reply leaves what was received before.
    RGBLEDCalibrationEntries parsed;
    // A calibration data reply is stored and wakes RequestCalibrationData. Nothing else in a reply
    // message is looked at.
    if (Succeeded(ParseRGBLEDCalibrationDataMessage(mTarget, message, parsed)))
    {
        mReceivedData = std::move(parsed);
        mReplyEvent.Set();
        return;
    }
    if (const RGBLEDSelectionMapping* row = FindSelectionRow(message))
    {
        const LEDID id{row->ledIndex, row->ledNumber};
        // Pressing an LED while adjusting starts a new selection containing only that LED. While
        // selecting, a press toggles the LED in or out. In NoData or Writing, the selection stays
        // as it is but a redraw is still posted.
        if (mDataState == Adjusting)
        {
            mSelectedLEDs.clear();
            mDataState = Selecting;
        }
        if (mDataState == Selecting)
        {
            const auto found = std::find(mSelectedLEDs.begin(), mSelectedLEDs.end(), id);
            if (found == mSelectedLEDs.end())
                mSelectedLEDs.push_back(id);
            else
                mSelectedLEDs.erase(found);
        }
        PostUpdateUI();
    }
    // A select message is also tested as an encoder step, because the code does not return after a
    // select match.
    std::int32_t step = 0;
    if (!DecodeEncoderStep(message, mDecrementPattern, mIncrementPattern, step))
        return;
    TakeEncoderStep(step);
    PostUpdateUI();
}

void LRGBLEDCalibrationView::TakeEncoderStep(std::int32_t step)
{
    switch (mSelection)
    {
    case Brightness:
        // The index wraps within 0 to 3 for steps of either sign: index 0 with step -1 gives 3,
        // and index 3 with step 130 gives 1. A step of 0 keeps the index but still restarts
        // calibration.
        mBrightnessIndex = ((mBrightnessIndex + step) % 4 + 4) % 4;
        // When the mapping asks for it, the table as read is written and stored first, while data
        // is present. This blocks the worker for the store pause with mLock held.
        if (mRestoreBeforeBrightness && mDataState != NoData)
            WriteAndStoreCalibrationData(mClient, mDeviceData);
        // Restarts calibration at the new brightness and resends the edited table, so the board
        // shows the edits at that level.
        StartCalibration();
        SendCalibrationData(mWorkingData);
        break;
    case Adjustment:
        // The mode value always ends up as 0 or 1: an odd step flips it and an even step leaves it
        // unchanged.
        mAdjustmentMode = static_cast<AdjustmentMode>(((mAdjustmentMode + step) % 2 + 2) % 2);
        break;
    case Red:
    case Green:
    case Blue:
        // The first colour step after LEDs are selected moves the state to Adjusting. Without a
        // selection, or in NoData or Writing, the colours stay unchanged.
        if (mDataState == Selecting && !mSelectedLEDs.empty())
            mDataState = Adjusting;
        if (mDataState == Adjusting)
        {
            // Red gives component 0, Green 1 and Blue 2, from their order in CalibrationSelection.
            const std::int32_t component = mSelection - Red;
            const std::int32_t delta = ColorDelta(step, mAdjustmentMode);
            for (const LEDID& id : mSelectedLEDs)
            {
                RGBLEDCalibrationEntry* const entry = FindCalibrationEntry(mWorkingData, id);
                if (entry == nullptr)
                {
                    VX_ASSERT_FALSE();
                    continue;
                }
                entry->AdjustColorBalance(component, delta);
            }
        }
        // The working table is resent on every colour step, whether or not it changed.
        SendCalibrationData(mWorkingData);
        break;
    }
}

// ---- Activation --------------------------------------------------------------

VxRESULT LRGBLEDCalibrationView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // Without conditions or a client, only the base view handles the activation.
    if (!conditions.IsNull() && !mClient.IsNull())
    {
        DebugTracer& tracer = DebugTracer::Get();
        if (conditions->GainedFocus() || conditions->GainedContainsFocus())
        {
            tracer.Trace(-1, "RGB LED Calibration Page activates");
            SubscribeToRootWindow();
            // A client that fails to open sets the NoData state with an error. Otherwise the
            // board's table is read, which blocks for up to the reply timeout.
            if (Failed(mClient->Open()))
            {
                {
                    const ScopedLock lock(mLock);
                    mDataState = NoData;
                    mErrorText = Text("ERROR: Failed to open MIDI device");
                }
                UpdateControls();
            }
            else
            {
                ReadCalibrationData();
            }
        }
        else if (conditions->LostFocus() || conditions->LostContainsFocus())
        {
            tracer.Trace(-1, "RGB LED Calibration Page deactivates");
            RGBLEDCalibrationEntries restore;
            bool write = false;
            {
                const ScopedLock lock(mLock);
                // The table as read is written back only if a read had succeeded, so leaving the
                // page undoes unsaved edits on the board. Every LED is then turned off and the
                // client closed.
                write = mDataState != NoData;
                restore = mDeviceData;
            }
            if (write)
                WriteAndStoreCalibrationData(mClient, restore);
            tracer.Trace(-1, "  Sending ALL LEDS OFF message");
            static_cast<void>(mClient->SendMessages(mAllOffMessages));
            mClient->Close();
        }
    }
    return LTestModuleView::OnActivate(conditions);
}

VxRESULT LRGBLEDCalibrationView::RemoveContainedReferences()
{
    if (!mClient.IsNull())
    {
        // The client is closed and loses its receiver before it is dropped, so no further
        // callbacks reach this page.
        mClient->Close();
        mClient->SetReceiver(nullptr);
        {
            // The worker may still be inside HandleMidiMessage.
            const ScopedLock lock(mLock);
            mClient = nullptr;
        }
        // Gives back the reference taken in Initialize for the client's hold on the page.
        AdjustContainedRefCount(-1);
    }
    {
        const std::lock_guard<std::mutex> lock(mWindowLock);
        mWindow = nullptr;
    }
    return LTestModuleView::RemoveContainedReferences();
}

// ---- Copies ------------------------------------------------------------------

LRGBLEDCalibrationView::CalibrationDataState LRGBLEDCalibrationView::GetDataState()
{
    // Each getter copies the field under mLock, so a caller on another thread sees a consistent
    // value.
    const ScopedLock lock(mLock);
    return mDataState;
}

LRGBLEDCalibrationView::CalibrationSelection LRGBLEDCalibrationView::GetSelection()
{
    const ScopedLock lock(mLock);
    return mSelection;
}

std::int32_t LRGBLEDCalibrationView::GetBrightnessIndex()
{
    const ScopedLock lock(mLock);
    return mBrightnessIndex;
}

LRGBLEDCalibrationView::AdjustmentMode LRGBLEDCalibrationView::GetAdjustmentMode()
{
    const ScopedLock lock(mLock);
    return mAdjustmentMode;
}

RGBLEDCalibrationEntries LRGBLEDCalibrationView::GetWorkingData()
{
    const ScopedLock lock(mLock);
    return mWorkingData;
}

RGBLEDCalibrationEntries LRGBLEDCalibrationView::GetDeviceData()
{
    const ScopedLock lock(mLock);
    return mDeviceData;
}

RGBLEDCalibrationEntries LRGBLEDCalibrationView::GetDefaultData()
{
    const ScopedLock lock(mLock);
    return mDefaultData;
}

std::vector<LRGBLEDCalibrationView::LEDID> LRGBLEDCalibrationView::GetSelectedLEDs()
{
    const ScopedLock lock(mLock);
    return mSelectedLEDs;
}
} // namespace Vx
