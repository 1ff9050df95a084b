/*
 * Programs the Ethernet MAC address from the text box. Each text change records the time and holds
 * the idle tick. Once kSettleMs has passed since the last change, ProcessIdle decodes the text
 * into six bytes and refuses all-zero or group addresses. It then writes the address to the boot
 * environment and the interface, reads both back and records passed or failed. The status lives in
 * the parameter at GetFirstParamID: GetTestResult reads it, and SetValue mirrors it on the
 * permanent-address label and posts the result. Attach derives the starting status from what both
 * sources already hold.
 */
#include "Panel/UI/VB05Common/MACTestView.h"

#include "Panel/Engine/VB05Common/Platform/VB05Network.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"
#include "VxFramework/Utilities/Storage/Buffer.h"
#include "VxFramework/Utilities/Storage/TextSubstitution.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

namespace Vx
{
namespace
{
// Return without modifiers, as the scanner ends a code.
constexpr std::uint32_t kReturnKey = 0x200D0000u;
constexpr std::uint32_t kAddressLength = 6;

} // namespace

LMACTestView::LMACTestView(const RCPtr<LControl>& parent, const Text& name)
    : LTestModuleView(parent, name), mInterfaceName(VB05::GetInterfaceName(VB05::NETWORK_INTERFACE_ETHERNET))
{
}

LMACTestView::~LMACTestView() = default;

VxRESULT LMACTestView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this);
    mInstructionsLabel = PageSupport::RequiredChild<LLabel>(*this, "instructionsLabel");
    mInputTextBox = PageSupport::RequiredChild<LTextBox>(*this, "ethernetMACInputTextBox");
    // Text changes reach OnTextChange only through this subscription made in Initialize.
    PageSupport::Listen(*mHandler, &LMACTestView::OnTextChange, mInputTextBox, Nid::kTextBoxTextChange);
    mCurrentAddressLabel = PageSupport::RequiredChild<LTestStatusMultiLookLabel>(*this, "ethernetCurrentMACLabel");
    mPermanentAddressLabel = PageSupport::RequiredChild<LTestStatusMultiLookLabel>(*this, "ethernetPermanentMACLabel");
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LMACTestView, LTestModuleView, mHandler, IsCreated())

NotificationHandlerResultCode LMACTestView::OnTextChange(const RCPtr<LNotificationDistributor>&,
                                                         const ConstRCPtr<LNotification>&)
{
    // Each change restarts the wait. Changes at 1000 and 1200 ms mean nothing is programmed before
    // 1500 ms.
    mLastChange = PageSupport::NowMs();
    mIdle.Hold();
    return 1;
}

VxRESULT LMACTestView::ProcessIdle()
{
    // The idle tick stays held, so this runs again until the text has settled.
    if (PageSupport::NowMs() < mLastChange + kSettleMs)
        return VXR_OK;
    // The tick is released even if the text is then rejected; the next change holds it again.
    mIdle.Release();

    // Twelve hexadecimal digits and nothing else; the address reaches the
    // tools only as the six bytes decoded here.
    const Text text = mInputTextBox->GetText();
    // Any length other than 12 is ignored silently, and the status stays as it was.
    if (text.GetLength() != 2 * kAddressLength)
        return VXR_OK;
    RCPtr<LIBuffer> decoded;
    // A failed decode, or a result that is not exactly six bytes, is ignored like a wrong length.
    if (text.DecodeBinaryData(0, decoded, 0) < 0 || decoded.IsNull() || decoded->GetSize() != kAddressLength)
        return VXR_OK;
    Array<unsigned char> entered;
    const auto* data = static_cast<const unsigned char*>(decoded->GetData());
    for (std::uint32_t i = 0; i < kAddressLength; ++i)
        entered.Add(data[i]);

    // An all-zero address is no address (the page itself counts it as not
    // programmed): it would overwrite a good one, so it is refused.  A group
    // address (broadcast, multicast) names no single device: the interface
    // refuses it and the boot loader does not take it.
    if (VB05::IsAllZero(entered))
    {
        DebugTracer::Get().Trace(1, "LMACTestView: refusing the all-zero MAC address");
        WriteStatus(kFailed);
        return VXR_OK;
    }
    if (VB05::IsGroupAddress(entered))
    {
        DebugTracer::Get().Trace(1, "LMACTestView: refusing the group MAC address %s",
                                 VB05::FormatMACAddress(entered).GetCString());
        WriteStatus(kFailed);
        return VXR_OK;
    }

    DebugTracer::Get().Trace(-1, "Starting MAC address setting");
    // Testing is recorded before the tools run, so the status shows the attempt even if it ends
    // badly.
    WriteStatus(kTesting);
    // The return values of both writes are not checked; the read-back below decides the result.
    VB05::SetMACAddress(mInterfaceName, VB05::MAC_ADDRESS_SOURCE_BOOT_ENVIRONMENT, entered);
    VB05::SetMACAddress(mInterfaceName, VB05::MAC_ADDRESS_SOURCE_INTERFACE, entered);
    // The labels show what the two sources hold after the writes.
    RefreshAddressLabels();

    // Both read back: the stored address for the next start, the running one
    // for this one.
    Array<unsigned char> stored;
    Array<unsigned char> running;
    const bool storedSet = VB05::GetMACAddress(mInterfaceName, VB05::MAC_ADDRESS_SOURCE_BOOT_ENVIRONMENT, stored) &&
                           VB05::AreEqual(stored, entered);
    const bool runningSet = VB05::GetMACAddress(mInterfaceName, VB05::MAC_ADDRESS_SOURCE_INTERFACE, running) &&
                            VB05::AreEqual(running, entered);
    // Both sources must read back equal to the entry. If the environment took the address but the
    // interface did not, the result is failed.
    WriteStatus(storedSet && runningSet ? kPassed : kFailed);
    return VXR_OK;
}

void LMACTestView::RefreshAddressLabels()
{
    const struct
    {
        LTestStatusMultiLookLabel* label;
        std::int32_t source;
    } labels[] = {{mCurrentAddressLabel.Get(), VB05::MAC_ADDRESS_SOURCE_INTERFACE},
                  {mPermanentAddressLabel.Get(), VB05::MAC_ADDRESS_SOURCE_BOOT_ENVIRONMENT}};
    // The current label shows the interface and the permanent label shows the boot environment. An
    // unreadable source shows "UNKNOWN", and a missing label is skipped.
    for (const auto& entry : labels)
    {
        if (entry.label == nullptr)
            continue;
        Array<unsigned char> bytes;
        const Text address =
            VB05::GetMACAddress(mInterfaceName, entry.source, bytes) ? VB05::FormatMACAddress(bytes) : Text("UNKNOWN");
        // The format comes from the skin: only its "%s" takes the address.
        entry.label->SetText(SubstituteStrings(entry.label->GetCreateParam("LABEL"), {address}));
    }
}

void LMACTestView::WriteStatus(TestResult status)
{
    PageSupport::WriteTestStatus(*this, GetFirstParamID(), status);
}

void LMACTestView::Attach(LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex)
{
    IMACTest::Attach(parent, firstParamID, attachIndex);
    RefreshAddressLabels();
    Array<unsigned char> stored;
    Array<unsigned char> running;
    const bool readStored = VB05::GetMACAddress(mInterfaceName, VB05::MAC_ADDRESS_SOURCE_BOOT_ENVIRONMENT, stored);
    const bool readRunning = VB05::GetMACAddress(mInterfaceName, VB05::MAC_ADDRESS_SOURCE_INTERFACE, running);
    // Both sources must be readable, and the stored address must be neither all zero nor a group
    // address and must match the running one.
    const bool programmed = readStored && readRunning && !VB05::IsAllZero(stored) && !VB05::IsGroupAddress(stored) &&
                            VB05::AreEqual(stored, running);
    WriteStatus(programmed ? kPassed : kUntested);
}

std::int32_t LMACTestView::SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t)
{
    // Only the page's first parameter changes the label's look, but a result is posted for any
    // parameter.
    if (descriptor.mParamID == GetFirstParamID() && !mPermanentAddressLabel.IsNull())
        mPermanentAddressLabel->SelectStatusLook(static_cast<TestResult>(value.GetInt8()));
    PostTestResult(Variant());
    return 0;
}

ITestModule::TestResult LMACTestView::GetTestResult()
{
    return PageSupport::ReadTestStatus(GetFirstParamID());
}

void LMACTestView::ResetTest()
{
    // Only the text and labels are refreshed; the recorded status is kept. The focus is moved only
    // when the page is visible.
    mInputTextBox->SetText(Text(""));
    RefreshAddressLabels();
    if (IsVisible(true))
        mInputTextBox->SetFocus(true);
}

VxRESULT LMACTestView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // The labels are read again whenever the page becomes shown, because the addresses may have
    // changed meanwhile.
    if (PageSupport::BecameShown(conditions))
        RefreshAddressLabels();
    return VXR_OK;
}

VxRESULT LMACTestView::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    // Consuming this key with VXR_OK keeps the scanner's end of code from reaching LPanel; every
    // other key goes there.
    if (!key.IsNull() && key->key.code == kReturnKey)
    {
        DebugTracer::Get().Trace(-1, "LMACTestView::OnUnhandledChildKey handling %s", key->ToString().GetCString());
        return VXR_OK;
    }
    return LPanel::OnUnhandledChildKey(key);
}
} // namespace Vx
