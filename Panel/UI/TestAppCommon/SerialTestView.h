#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/SerialNumberProgramming.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Controls/TextBox.h"

#include <cstdint>
#include <memory>

namespace Vx
{
// The page on which every unit gets its identity at the end of the line: the
// operator scans the 19-character code, the page writes its last 15
// characters into the controller board's manufacturing data and into the boot
// loader's "serial#", reads both back, and keeps the outcome in the serial
// test's three parameters (100 the result, 101 the board, 102 the boot
// loader).  Made for "TestApp.System.SerialTestView".  Everything runs on the
// UI thread, which waits for the board's reply and for the boot loader's
// tools.
class LSerialTestView : public LTestModuleView, public ISerialTest
{
public:
    using Bytes = SerialNumberProgramming::Bytes;

    // The scanned code and the part of it that is the serial number.
    static constexpr std::int32_t kScannedLength = 19;
    static constexpr std::uint32_t kSerialOffset = 4;

    static constexpr std::uint32_t kTestStatusOffset = 0;
    static constexpr std::uint32_t kMidiDeviceSerialOffset = 1;
    static constexpr std::uint32_t kBootloaderSerialOffset = 2;

    LSerialTestView(const RCPtr<LControl>& parent, const Text& name);
    ~LSerialTestView() override;

    // Finds the children and subscribes; throws when a child is missing or
    // of another class, or a subscription or the inquirer fails.
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // Absorbs the Enter that ends a scan.
    VxRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;

    TestResult GetTestResult() override;
    // Reads both copies again, empties the text box and focuses it; erases
    // nothing.
    void ResetTest() override;

    // Shows the text box for scanning, or hides it.
    void SetReadyForScan(bool ready);

    // Stores the place, then reads both copies: present counts as passed.
    void Attach(LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex) override;
    std::int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t flags) override;
    using LControl::GetValue;
    using LControl::SetValue;

    NotificationHandlerResultCode OnSerialNumberTextChanged(const RCPtr<LNotificationDistributor>& from,
                                                            const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnProgramSerialButtonClicked(const RCPtr<LNotificationDistributor>& from,
                                                               const ConstRCPtr<LNotification>& notification);

    // Each reads back and shows what it read on its label.
    VxRESULT ReadMidiDeviceSerialNumber(Bytes& serial);
    VxRESULT ReadBootloaderSerialNumber(Bytes& serial);

private:
    // What a copy's programming came to: what was read back on the label (a
    // failed programming reads nothing and leaves it), the verdict in the
    // parameter at the offset.
    void ShowVerification(const RCPtr<LTestStatusMultiLookLabel>& label, std::uint32_t offset,
                          const SerialNumberProgramming::Verification& verification, const Bytes& readBack);
    // Attach's and ResetTest's read: present is passed, absent untested.
    void ReadPresentSerialNumbers();
    void ShowSerialNumber(const RCPtr<LTestStatusMultiLookLabel>& label, VxRESULT result, const Bytes& serial);
    void WriteStatus(std::uint32_t offset, std::int32_t status);
    void OnTestStatusChanged();

    RCPtr<LNotificationHandler<LSerialTestView>> mHandler;
    RCPtr<LLabel> mInstructionsLabel;
    RCPtr<LTextBox> mSerialInput;
    RCPtr<LTestStatusMultiLookLabel> mMidiDeviceSerialLabel;
    RCPtr<LTestStatusMultiLookLabel> mBootloaderSerialLabel;
    RCPtr<LButton> mProgramButton;
    // The inquirer and the programmer, with the boot loader's tools.
    std::unique_ptr<SerialNumberProgramming> mProgramming;
};
} // namespace Vx
