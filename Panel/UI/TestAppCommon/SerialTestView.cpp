/*
 * Drives the serial test page. Initialize looks up the page's children, subscribes to the text box
 * and the program button, and builds the programmer. Text in the box shows the program button only
 * when it is exactly kScannedLength characters long. Clicking the button programs the serial into
 * the board and then the boot loader, shows each read-back and writes each verdict to its
 * parameter offset. SetValue sets the label looks for offsets 1 and 2, then folds both into offset
 * 0 through OnTestStatusChanged, so the overall result follows the two copies.
 */
#include "Panel/UI/TestAppCommon/SerialTestView.h"

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/System/VirtualKeys.h"
#include "VxFramework/Utilities/DebugTracer.h"
#include "VxFramework/Utilities/Storage/TextSubstitution.h"

namespace Vx
{
LSerialTestView::LSerialTestView(const RCPtr<LControl>& parent, const Text& name) : LTestModuleView(parent, name) {}

LSerialTestView::~LSerialTestView() = default;

VxRESULT LSerialTestView::Initialize()
{
    // The base must initialize first; on a negative result the page returns before finding any
    // child, and the members stay null.
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    // The handler table has to exist before any Listen call below uses it.
    mHandler = PageSupport::MakePageHandlerTable(*this);

    mInstructionsLabel = PageSupport::RequiredChild<LLabel>(*this, "instructionsLabel");
    mSerialInput = PageSupport::RequiredChild<LTextBox>(*this, "serialNumberInputTextBox");
    PageSupport::Listen(*mHandler, &LSerialTestView::OnSerialNumberTextChanged, mSerialInput, Nid::kTextBoxTextChange);
    mSerialInput->SetMaxLength(kScannedLength);
    mProgramButton = PageSupport::RequiredChild<LButton>(*this, "programmSerialButton");
    PageSupport::Listen(*mHandler, &LSerialTestView::OnProgramSerialButtonClicked, mProgramButton, Nid::kLeftClick);
    // Hidden until the box holds a full-length code.
    mProgramButton->SetVisible(false);
    mMidiDeviceSerialLabel =
        PageSupport::RequiredChild<LTestStatusMultiLookLabel>(*this, "midiDeviceSerialTestStatusLabel");
    mBootloaderSerialLabel =
        PageSupport::RequiredChild<LTestStatusMultiLookLabel>(*this, "bootloaderSerialTestStatusLabel");

    // A missing inquirer throws, as a missing child does, so the later handlers use mProgramming
    // without checking it.
    mProgramming = std::make_unique<SerialNumberProgramming>(DeviceBootloaderSerialNumberCalls());
    VX_THROW_IF_NULL(mProgramming->GetInquirer().Get(), "Failed to create MIDI inquirer");

    // The page starts with the plain instructions and no text box; scanning needs a later
    // SetReadyForScan(true).
    SetReadyForScan(false);
    return VXR_OK;
}

// Past the test-module view to the control's own handling: the view's result
// is its own parameters', not its children's (it holds no child modules),
// and no child of it takes a sibling key or is a scroll bar.
VX_NOTIFICATION_HANDLER_CHAIN_PAST(LSerialTestView, LTestModuleView, LControl, mHandler, IsCreated())

VxRESULT LSerialTestView::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    // A scanner ends its code with Enter, which the text box leaves alone.
    if (!key.IsNull() && key->key == KeyCode(Vk::kReturn, 0))
    {
        DebugTracer::Get().Trace(-1, "LSerialTestView::OnUnhandledChildKey handling %s", key->ToString().GetCString());
        return VXR_OK;
    }
    return LPanel::OnUnhandledChildKey(key);
}

void LSerialTestView::SetReadyForScan(bool ready)
{
    // The null checks let this be called before Initialize has found the children.
    if (!mInstructionsLabel.IsNull())
        mInstructionsLabel->SetText(
            mInstructionsLabel->GetCreateParam(ready ? "LABEL_READY_FOR_SERIAL_SCAN" : "LABEL"));
    if (!mSerialInput.IsNull())
        mSerialInput->SetVisible(ready);
}

NotificationHandlerResultCode LSerialTestView::OnSerialNumberTextChanged(const RCPtr<LNotificationDistributor>&,
                                                                         const ConstRCPtr<LNotification>&)
{
    // Only an exact length shows the button: 18 characters hide it, 19 show it.
    mProgramButton->SetVisible(mSerialInput->GetText().GetLength() == kScannedLength);
    return 1;
}

NotificationHandlerResultCode LSerialTestView::OnProgramSerialButtonClicked(const RCPtr<LNotificationDistributor>&,
                                                                            const ConstRCPtr<LNotification>&)
{
    // The counted reference keeps the page alive until the handler returns, across programming
    // calls that wait on the board and on the boot loader's tools.
    const RCPtr<LControl> self(this);
    const Text scanned = mSerialInput->GetText();
    // The length is checked again rather than relying on the button's visibility; a short text
    // does nothing.
    if (scanned.GetLength() != kScannedLength)
        return 1;
    // The first four characters name the product line; only the rest is the
    // unit's number.
    Bytes serial;
    // With a 19-character code and an offset of 4, count is 15, and characters 4 through 18 become
    // the serial bytes.
    const auto count = static_cast<std::uint32_t>(kScannedLength) - kSerialOffset;
    serial.SetCount(count);
    for (std::uint32_t i = 0; i < count; ++i)
        serial[i] = static_cast<signed char>(scanned.GetCString()[kSerialOffset + i]);
    Bytes readBack;
    // The board's copy is programmed, shown and recorded before the boot loader's; the same
    // read-back buffer then goes to the second call.
    const SerialNumberProgramming::Verification midi =
        mProgramming->ProgramAndVerifyMidiDeviceSerialNumber(serial, readBack);
    ShowVerification(mMidiDeviceSerialLabel, kMidiDeviceSerialOffset, midi, readBack);
    const SerialNumberProgramming::Verification bootloader =
        mProgramming->ProgramAndVerifyBootloaderSerialNumber(serial, readBack);
    ShowVerification(mBootloaderSerialLabel, kBootloaderSerialOffset, bootloader, readBack);
    // Emptying the box readies it for the next unit's scan.
    mSerialInput->SetText(Text());
    return 1;
}

void LSerialTestView::ShowVerification(const RCPtr<LTestStatusMultiLookLabel>& label, std::uint32_t offset,
                                       const SerialNumberProgramming::Verification& verification, const Bytes& readBack)
{
    // A programming that read nothing back leaves the label as it was, but the verdict is still
    // written.
    if (verification.readBack)
        ShowSerialNumber(label, verification.readResult, readBack);
    WriteStatus(offset, verification.status);
}

VxRESULT LSerialTestView::ReadMidiDeviceSerialNumber(Bytes& serial)
{
    const VxRESULT result = mProgramming->ReadMidiDeviceSerialNumber(serial);
    ShowSerialNumber(mMidiDeviceSerialLabel, result, serial);
    return result;
}

VxRESULT LSerialTestView::ReadBootloaderSerialNumber(Bytes& serial)
{
    const VxRESULT result = mProgramming->ReadBootloaderSerialNumber(serial);
    ShowSerialNumber(mBootloaderSerialLabel, result, serial);
    return result;
}

void LSerialTestView::ShowSerialNumber(const RCPtr<LTestStatusMultiLookLabel>& label, VxRESULT result,
                                       const Bytes& serial)
{
    // Without the label, as before Initialize has found it, nothing is shown.
    if (label.IsNull())
        return;
    const Text text = SerialNumberProgramming::TextOf(serial);
    // The format comes from the skin: only its "%s" takes the number, so a
    // format without one, or with other conversions, shows as it stands.
    if (result >= 0 && !text.IsEmpty())
        label->SetText(SubstituteStrings(label->GetCreateParam("LABEL").GetCString(), {text.GetCString()}));
    else
        label->SetText(label->GetCreateParam("LABEL_NA"));
}

void LSerialTestView::Attach(LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex)
{
    // The base attaches first because the status writes below go to the module's parameters; the
    // aggregate is refreshed once both copies are recorded.
    ISerialTest::Attach(parent, firstParamID, attachIndex);
    ReadPresentSerialNumbers();
    OnTestStatusChanged();
}

void LSerialTestView::ReadPresentSerialNumbers()
{
    Bytes serial;
    // A read that fails or yields empty text gives kUntested, not kFailed, so a blank unit is not
    // failed before it is programmed.
    VxRESULT read = ReadMidiDeviceSerialNumber(serial);
    WriteStatus(kMidiDeviceSerialOffset,
                read >= 0 && !SerialNumberProgramming::TextOf(serial).IsEmpty() ? kPassed : kUntested);
    read = ReadBootloaderSerialNumber(serial);
    WriteStatus(kBootloaderSerialOffset,
                read >= 0 && !SerialNumberProgramming::TextOf(serial).IsEmpty() ? kPassed : kUntested);
}

void LSerialTestView::ResetTest()
{
    ReadPresentSerialNumbers();
    mSerialInput->SetText(Text());
    mSerialInput->SetFocus(true);
}

std::int32_t LSerialTestView::SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t)
{
    const std::uint32_t offset = GetOffsetOf(descriptor.mParamID);
    // A change to the overall result is only reported upward, with no further aggregation.
    if (offset == kTestStatusOffset)
    {
        PostTestResult(Variant());
        return 0;
    }
    // Per-copy values arrive as a signed byte holding a TestResult; any other offset changes no
    // label but still refreshes the aggregate.
    const auto status = static_cast<TestResult>(value.GetInt8());
    if (offset == kMidiDeviceSerialOffset)
        mMidiDeviceSerialLabel->SelectStatusLook(status);
    else if (offset == kBootloaderSerialOffset)
        mBootloaderSerialLabel->SelectStatusLook(status);
    OnTestStatusChanged();
    return 0;
}

void LSerialTestView::OnTestStatusChanged()
{
    Variant current;
    // The stored overall result, read for the trace and for the comparison below.
    PageSupport::ReadParameter(PageSupport::ParameterAt(*this, kTestStatusOffset), current);
    Array<unsigned int> offsets;
    offsets.Add(kMidiDeviceSerialOffset);
    offsets.Add(kBootloaderSerialOffset);
    TestResult aggregate = kUntested;
    // The aggregate covers only the two copies at offsets 1 and 2; if it cannot be formed, the
    // stored result is left alone.
    if (!AggregateParamResults(RCPtr<LParameterizedModule>(static_cast<ISerialTest*>(this)), offsets, aggregate))
    {
        VX_ASSERT_FALSE();
        return;
    }
    DebugTracer::Get().Trace(-1, "ISerialTest::TestStatus: %d -> %d", static_cast<int>(current.GetInt32()),
                             static_cast<int>(aggregate));
    // Offset 0 is written only when the aggregate differs from what is stored.
    if (current.GetInt8() != static_cast<std::int8_t>(aggregate))
        WriteStatus(kTestStatusOffset, aggregate);
}

void LSerialTestView::WriteStatus(std::uint32_t offset, std::int32_t status)
{
    PageSupport::WriteTestStatus(*this, PageSupport::ParameterAt(*this, offset), status);
}

ITestModule::TestResult LSerialTestView::GetTestResult()
{
    // The result is whatever offset 0 holds, not a fresh aggregate.
    return PageSupport::ReadTestStatus(PageSupport::ParameterAt(*this, kTestStatusOffset));
}
} // namespace Vx
