/*
 * Opens one named input port and one named output port through the application's MIDI manager, and
 * reopens or closes them as the input device connects and disconnects. Open calls OpenPorts and
 * then registers OnConnectionStatusChanged with the application centre. OpenPorts registers
 * OnMidiDataCaptured with the comm interface, and that handler passes each message from this
 * client's capture port to the receiver. The MIDI service's worker reads the handler table and the
 * receiver while the owner's thread changes them, so both are guarded by mDispatchLock. Close,
 * RemoveContainedReferences and the destructor all unregister the handlers before they drop the
 * ports.
 */
#include "Panel/Engine/TestAppCommon/MidiClient.h"

#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "VxFramework/MidiAndAudio/Midi/MidiNotificationData.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

// The "application" centre, which carries the connection notices.
RCPtr<LNotificationDistributor> GetApplicationCenter(bool create)
{
    // With no manager there is no centre, and callers then skip registering or unregistering.
    const RCPtr<LNotificationCenterManager> manager = LNotificationCenterManager::GetInstance();
    if (manager == nullptr)
        return nullptr;
    const auto& name = LNotificationCenterManager::GetDefaultCenterName();
    // Open passes true and so uses GetCenter, because it needs a centre to register on; Close
    // passes false and only looks the centre up with FindCenter.
    return RCPtr<LNotificationDistributor>(create ? manager->GetCenter(name) : manager->FindCenter(name));
}
} // namespace

LMidiClient::LMidiClient(const String& inputPortName, const String& outputPortName,
                         const RCPtr<LMidiClientCallbackReceiver>& receiver)
    : mHandler(MakeHandlerTable(this, std::nothrow)), mInputPortName(inputPortName), mOutputPortName(outputPortName),
      mReceiver(receiver)
{
    // The table is made with nothrow, so a failure shows up here as null and is turned into the
    // thrown error. Without a table no handler could ever be registered.
    VX_THROW_IF_NULL(mHandler.Get(), "Failed to create LNotificationHandler");
}

LMidiClient::~LMidiClient()
{
    // Close takes both handlers off the service before the ports are cleared, so no notice can
    // arrive for a client that is being destroyed.
    Close();
}

RCPtr<LMidiClient> LMidiClient::Create(const String& inputPortName, const String& outputPortName,
                                       const RCPtr<LMidiClientCallbackReceiver>& receiver)
{
    // The client starts closed: Send returns VXR_E_NOTAVAILABLE and nothing is captured until Open
    // succeeds.
    return RCPtr<LMidiClient>(new LMidiClient(inputPortName, outputPortName, receiver));
}

RCPtr<LMidiClient> LMidiClient::CreateForFunction(std::int32_t functionID, std::int32_t functionIndex,
                                                  const RCPtr<LMidiClientCallbackReceiver>& receiver)
{
    MidiPortProperties properties;
    // When the lookup fails, the client is still built from whatever properties holds.
    if (Failed(GetMidiPortPropertiesByFunction(functionID, functionIndex, properties)))
        VX_ASSERT_FALSE();
    // Without a receiver nothing would take the input's messages.
    return Create(receiver != nullptr ? properties.inputPortName : String(), properties.outputPortName, receiver);
}

VxRESULT LMidiClient::Open()
{
    // OpenPorts closes any ports it already holds, so calling Open twice reopens them; mOpen
    // becomes true only when OpenPorts succeeds.
    const VxRESULT result = OpenPorts();
    mOpen = Succeeded(result);
    if (!mOpen)
        return result;

    const RCPtr<LNotificationDistributor> center = GetApplicationCenter(true);
    // Open still succeeds when there is no centre; the client then simply gets no reconnect
    // handling.
    if (mComm == nullptr || center == nullptr)
        return result;
    if (Failed(RegisterHandler(&LMidiClient::OnConnectionStatusChanged, center,
                               Nid::kMidiInputDeviceConnectionStatusChanged)))
        VX_ASSERT_FALSE();
    return result;
}

void LMidiClient::Close()
{
    // The connection handler is removed before ClosePorts, so a "connected" notice on its way
    // cannot reopen the ports after they are closed.
    const RCPtr<LNotificationDistributor> center = GetApplicationCenter(false);
    if (center != nullptr)
        UnregisterHandler(center, Nid::kMidiInputDeviceConnectionStatusChanged);
    ClosePorts();
    mOpen = false;
}

void LMidiClient::EnableCapture(bool enable)
{
    // The flag is stored even while the client is closed, and the next OpenPorts subscribes or not
    // according to it.
    mCaptureEnabled = enable;
    if (!mOpen)
        return;
    if (enable)
        SubscribeToCapturedData();
    else
        UnsubscribeFromCapturedData();
}

void LMidiClient::SetFilter(const RCPtr<LIMidiFilter>& filter)
{
    // The filter is both handed over now and kept, because each OpenPorts gives mFilter to the new
    // comm and each ClosePorts takes it back.
    if (mComm != nullptr)
        mComm->SetMidiFilter(this, filter);
    mFilter = filter;
}

void LMidiClient::SetReceiver(const RCPtr<LMidiClientCallbackReceiver>& receiver)
{
    RCPtr<LMidiClientCallbackReceiver> previous;
    {
        const Lock lock(mDispatchLock);
        previous = mReceiver;
        mReceiver = receiver;
    }
    // The old receiver may go with this reference: not under the lock.
}

VxRESULT LMidiClient::Send(const MidiMessage& message)
{
    if (mComm == nullptr || mRenderPort == nullptr)
        return VXR_E_NOTAVAILABLE;
    return mComm->Send(mRenderPort, message);
}

VxRESULT LMidiClient::SendMessages(const IArray<MidiMessage>& messages)
{
    // Example: with three messages where the second fails, the first is sent, the third is never
    // tried, and the second's code is returned.
    VxRESULT result = VXR_NOTHING_DONE;
    for (std::uint32_t i = 0; i < messages.GetCount(); ++i)
    {
        result = Send(*messages.GetAtConst(i));
        if (Failed(result))
            break;
    }
    return result;
}

VxRESULT LMidiClient::SendHexString(const String& text)
{
    return Send(MidiMessage::FromHexString(text));
}

// Looked up under the lock, called without it: a handler reopens ports, which
// takes the service's filter lock, while the service's worker holds that lock
// when it comes here.
NotificationHandlerResultCode LMidiClient::Receive(const RCPtr<LNotificationDistributor>& from,
                                                   const ConstRCPtr<LNotification>& notification)
{
    return ReceiveThroughLockedTable<LNotificationClient>(*this, mHandler, mDispatchLock, from, notification);
}

VxRESULT LMidiClient::Unregister(const RCPtr<LNotificationDistributor>& from, const char* id)
{
    return UnregisterThroughLockedTable<LNotificationClient>(*this, mHandler, mDispatchLock, from, id);
}

VxRESULT LMidiClient::RemoveContainedReferences()
{
    // Close runs before the base class releases its references, so the handlers and ports are gone
    // while the client is still whole.
    Close();
    return LNotificationClient::RemoveContainedReferences();
}

NotificationHandlerResultCode LMidiClient::OnMidiDataCaptured(const RCPtr<LNotificationDistributor>& /*from*/,
                                                              const ConstRCPtr<LNotification>& notification)
{
    // Captured data from the comm carries a capture port id; anything from another port, or with
    // no data, is dropped. The handler always returns 1.
    const RCPtr<LMidiCaptureNotificationData> data(notification->GetParam());
    if (data == nullptr || data->capturePortId != mCapturePortId.load())
        return 1;
    RCPtr<LMidiClientCallbackReceiver> receiver;
    {
        const Lock lock(mDispatchLock);
        // The receiver is copied under the lock and called without it. SetReceiver may swap the
        // receiver in the meantime, and the copied reference keeps the old one alive for this
        // call.
        receiver = mReceiver;
    }
    if (receiver != nullptr)
        receiver->HandleMidiMessage(MidiMessage(data->message), data->timeStampMs);
    return 1;
}

NotificationHandlerResultCode LMidiClient::OnConnectionStatusChanged(const RCPtr<LNotificationDistributor>& /*from*/,
                                                                     const ConstRCPtr<LNotification>& notification)
{
    // Notices already on their way when Close runs are ignored here.
    if (!mOpen)
        return 1;
    const RCPtr<LMidiDeviceConnectionStatusChangedNotification> change(notification->GetParam());
    if (change == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    // Only the input port's name is checked, yet both directions follow that device, because
    // OpenPorts reopens the output as well.
    if (!(change->portName == mInputPortName))
        return 1;
    // Statuses other than connected and disconnected are ignored. mOpen stays true across a
    // disconnect, so a later connect reopens the ports.
    if (change->status == LMidiDeviceConnectionStatusChangedNotification::kConnected)
        OpenPorts();
    else if (change->status == LMidiDeviceConnectionStatusChangedNotification::kDisconnected)
        ClosePorts();
    return 1;
}

VxRESULT LMidiClient::OpenPorts()
{
    // Closing first makes this method repeatable: the old subscription, filter and ports go before
    // any new ones are opened.
    ClosePorts();
    if (mInputPortName.IsEmpty() && mOutputPortName.IsEmpty())
        return VXR_E_INVALIDARG;

    const RCPtr<LMidiManager> manager = GetApplicationMidiManager();
    if (manager == nullptr)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    mComm = manager->GetCommInterface();
    if (mComm == nullptr)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }

    VxRESULT result = VXR_OK;
    if (!mOutputPortName.IsEmpty())
    {
        // The output port is opened first; any later failure calls ClosePorts, so the client never
        // stays half open.
        result = manager->OpenRenderPort(mOutputPortName, mRenderPort);
        if (Failed(result))
        {
            ClosePorts();
            return result;
        }
    }
    // With an output port only, the filter is handed over and no capture handler is registered.
    if (mInputPortName.IsEmpty())
    {
        mComm->SetMidiFilter(this, mFilter);
        return result;
    }

    result = manager->OpenCapturePort(mInputPortName, mCapturePort);
    // The id is read even when opening failed, and ClosePorts then resets it to 0. The worker
    // reads it atomically in OnMidiDataCaptured.
    mCapturePortId = mCapturePort != nullptr ? mComm->GetCapturePortId(mCapturePort) : 0;
    if (Failed(result))
    {
        ClosePorts();
        return result;
    }
    if (mCaptureEnabled)
    {
        result = SubscribeToCapturedData();
        if (Failed(result))
        {
            ClosePorts();
            return result;
        }
    }
    // The filter is handed over only after every step has succeeded, the same as on the
    // output-only path.
    mComm->SetMidiFilter(this, mFilter);
    return result;
}

void LMidiClient::ClosePorts()
{
    // Both unsubscribing and clearing the filter need mComm, so mComm is cleared last.
    UnsubscribeFromCapturedData();
    if (mComm != nullptr)
        mComm->SetMidiFilter(this, nullptr);
    mCapturePortId = 0;
    mRenderPort = nullptr;
    mCapturePort = nullptr;
    mComm = nullptr;
}

VxRESULT LMidiClient::SubscribeToCapturedData()
{
    if (mComm == nullptr)
        return VXR_E_FAIL;
    const VxRESULT result =
        RegisterHandler(&LMidiClient::OnMidiDataCaptured, RCPtr<LNotificationDistributor>(mComm), kNidMidiDataCaptured);
    if (Failed(result))
        VX_ASSERT_FALSE();
    return result;
}

void LMidiClient::UnsubscribeFromCapturedData()
{
    if (mComm != nullptr)
        UnregisterHandler(RCPtr<LNotificationDistributor>(mComm), kNidMidiDataCaptured);
}

VxRESULT LMidiClient::RegisterHandler(LNotificationHandler<LMidiClient>::Handler handler,
                                      const RCPtr<LNotificationDistributor>& distributor, const char* id)
{
    const Lock lock(mDispatchLock);
    // The lock is taken because the worker looks up entries in this same table.
    return mHandler->Register(handler, distributor, id, 0);
}

void LMidiClient::UnregisterHandler(const RCPtr<LNotificationDistributor>& distributor, const char* id)
{
    // The entry goes first, so that the worker finds no handler for what
    // may still be on its way.
    bool registered = false;
    {
        const Lock lock(mDispatchLock);
        registered = mHandler->RemoveEntry(distributor, id);
    }
    // The base class's Unregister runs only when an entry was actually removed, so closing a
    // second time does nothing more.
    if (registered)
        LNotificationClient::Unregister(distributor, id);
}
} // namespace Vx
