/*
 * Provides the framework's MIDI service on top of JUCE. LMidiComm keeps its capture ports and its
 * render ports in two arrays guarded by mPortsLock. OpenPort either hands out an existing port
 * whose name contains the request or creates and opens a new one, and it counts the array's
 * reference as contained. Because of that count, a port's RemoveContainedReferences can take it
 * back out of the array. Capture ports copy each message JUCE delivers and queue it on the
 * service's pool, whose ThreadMain passes it to DistributeCapturedData. Render ports send at once
 * under their own lock, and ReopenReturnedPorts closes and reopens disconnected ports in place.
 */
#include "VxFramework/MidiAndAudio/Midi/Juce/MidiComm.h"

#include "JuceBackend/ValidUtf8.h"
#include "JuceBackend/juce_linux_MidiConnection.h"

#include <cmath>
#include <cstring>

namespace Vx
{
namespace
{
using String = LMidiCommInterface::String;

// The device JUCE lists under exactly this name, case and all.
template <class Device>
juce::String FindIdentifier(const String& name)
{
    // When several devices share the name, the first one JUCE lists wins. The empty result for no
    // match is what Open checks for.
    const juce::String wanted = ToJuceString(name.GetCString());
    for (const auto& device : Device::getAvailableDevices())
    {
        if (device.name == wanted)
            return device.identifier;
    }
    return {};
}

// JUCE's time stamp (seconds) in whole milliseconds; outside the 32-bit range
// it wraps as the millisecond counter does.
std::uint32_t ToMilliseconds(double seconds)
{
    // For example, 1.2345 s becomes 1234 ms. Negative and NaN times fail the check below and give
    // 0.
    const double milliseconds = std::floor(seconds * 1000.0);
    if (!(milliseconds >= 0.0))
        return 0;
    return static_cast<std::uint32_t>(std::fmod(milliseconds, 4294967296.0));
}

bool ContainsIgnoringCase(const String& portName, const String& wanted)
{
    // A substring match on both names in lower case: a port named "USB Keyboard" matches a request
    // for "keyboard".
    return portName.ToLower().Find(wanted.ToLower().GetCString()) >= 0;
}

// Shares an open port whose name contains the wanted one, or opens a new one.
template <class Port>
VxRESULT OpenPort(RCPtrArray<Port, 1, 0>& ports, const String& name, const RCPtr<LMidiComm>& owner,
                  RCPtr<LRefCountedObject>& out)
{
    // Every name contains the empty one: it would hand out whatever port
    // was opened last.
    if (name.IsEmpty())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // Walks from the newest port down; an empty array runs no iteration.
    for (std::uint32_t i = ports.GetCount(); i-- > 0;)
    {
        const RCPtr<Port> port = ports[i];
        if (!ContainsIgnoringCase(port->GetName(), name))
            continue;
        VxRESULT result = VXR_OK;
        if (!port->IsConnected())
        {
            // The stale device handle is released before the port reopens the device under the
            // same name.
            port->Close();
            if (!port->Open())
                result = VXR_E_FAIL;
        }
        // Handed out even when closed, so that a later open retries it.
        out = RCPtr<LRefCountedObject>(port);
        return result;
    }

    const RCPtr<Port> port = Port::Create(name, owner);
    // A port that fails to open is never added to the array.
    if (port == nullptr || !port->Open())
        return VXR_E_FAIL;
    ports.Add(port);
    // The array's reference is the port's own: its release logic must see
    // when only the service still holds it.
    port->AdjustContainedRefCount(1);
    out = RCPtr<LRefCountedObject>(port);
    return VXR_OK;
}

// A port cut off from its device is reopened once JUCE lists that device
// again; one whose device is still missing stays closed for the next try.
template <class Port>
void ReopenReturned(RCPtrArray<Port, 1, 0>& ports, LMidiComm::StringArray& reopened)
{
    // A port that is merely closed also counts as not connected, so it is retried here too.
    for (std::uint32_t i = 0; i < ports.GetCount(); ++i)
    {
        const RCPtr<Port> port = ports[i];
        if (port->IsConnected())
            continue;
        port->Close();
        if (port->Open())
            reopened.Add(port->GetName());
    }
}

template <class Port>
VxRESULT RemovePort(RCPtrArray<Port, 1, 0>& ports, const Port* port)
{
    // Matches by address; only the first match is removed.
    for (std::uint32_t i = ports.GetCount(); i-- > 0;)
    {
        if (ports[i].Get() == port)
        {
            RCPtr<Port> removed;
            // The array's reference moves into removed and is released when it goes out of scope.
            ports.RemoveAt(i, removed);
            return VXR_OK;
        }
    }
    VX_ASSERT_FALSE();
    return VXR_E_FAIL;
}
} // namespace

// --- LMidiComm ---------------------------------------------------------------

LMidiComm::LMidiComm() : mThreadPool(new LThreadPool(1, kThreadPriorityHigher)) {}

LMidiComm::~LMidiComm() = default;

VxRESULT LMidiComm::OpenCapturePort(const String& name, RCPtr<LRefCountedObject>& port)
{
    // The lock is held for the whole search and open, so two callers asking for the same name get
    // one port between them.
    const ScopedLock lock(mPortsLock);
    return OpenPort(mCapturePorts, name, RCPtr<LMidiComm>(this), port);
}

VxRESULT LMidiComm::OpenRenderPort(const String& name, RCPtr<LRefCountedObject>& port)
{
    const ScopedLock lock(mPortsLock);
    return OpenPort(mRenderPorts, name, RCPtr<LMidiComm>(this), port);
}

VxRESULT LMidiComm::Send(const RCPtr<LRefCountedObject>& port, const MidiMessage& message)
{
    const RCPtr<LMidiRenderPort> render(port);
    // An empty message is rejected before it reaches the port. No service lock is taken here.
    if (render == nullptr || message.GetCount() == 0)
        return VXR_E_INVALIDARG;
    return render->Send(message.GetDataConst(), message.GetCount());
}

VxRESULT LMidiComm::SendBuffer(const RCPtr<LRefCountedObject>& port, const RCPtr<LIBuffer>& buffer)
{
    const RCPtr<LMidiRenderPort> render(port);
    if (render == nullptr || buffer == nullptr || buffer->GetSize() == 0)
        return VXR_E_INVALIDARG;
    // The buffer's bytes are reinterpreted as signed char for the port's Send.
    return render->Send(static_cast<const signed char*>(buffer->GetData()), buffer->GetSize());
}

std::int32_t LMidiComm::ThreadMain(RCPtr<LRefCountedObject>& parameter)
{
    // Runs on the pool's single worker; its return value is DistributeCapturedData's result.
    const RCPtr<LMidiCaptureNotificationData> data(parameter);
    if (data == nullptr)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    return DistributeCapturedData(data);
}

VxRESULT LMidiComm::GetInputPortNames(StringArray& names)
{
    names.RemoveAll();
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        names.Add(String(device.name.toRawUTF8()));
    return VXR_OK;
}

VxRESULT LMidiComm::GetOutputPortNames(StringArray& names)
{
    names.RemoveAll();
    for (const auto& device : juce::MidiOutput::getAvailableDevices())
        names.Add(String(device.name.toRawUTF8()));
    return VXR_OK;
}

void LMidiComm::QueueCapturedData(const RCPtr<LMidiCaptureNotificationData>& data)
{
    // The service itself is the worker, and every message gets the same priority.
    mThreadPool->QueueWork(RCPtr<LThreadWorker>(this), RCPtr<LRefCountedObject>(data), kCapturePriority);
}

VxRESULT LMidiComm::RemoveCapturePort(const LMidiCapturePort* port)
{
    const ScopedLock lock(mPortsLock);
    return RemovePort(mCapturePorts, port);
}

VxRESULT LMidiComm::RemoveRenderPort(const LMidiRenderPort* port)
{
    const ScopedLock lock(mPortsLock);
    return RemovePort(mRenderPorts, port);
}

std::uint32_t LMidiComm::GetCapturePortCount()
{
    const ScopedLock lock(mPortsLock);
    return mCapturePorts.GetCount();
}

std::uint32_t LMidiComm::GetRenderPortCount()
{
    const ScopedLock lock(mPortsLock);
    return mRenderPorts.GetCount();
}

std::uint32_t LMidiComm::ReopenReturnedPorts(StringArray& reopened)
{
    // Cleared before the lock is taken. Capture ports are handled before render ports, which puts
    // the input names first.
    reopened.RemoveAll();
    const ScopedLock lock(mPortsLock);
    ReopenReturned(mCapturePorts, reopened);
    ReopenReturned(mRenderPorts, reopened);
    return reopened.GetCount();
}

// --- LMidiCapturePort --------------------------------------------------------

LMidiCapturePort::LMidiCapturePort(const String& name, const RCPtr<LMidiComm>& owner) : mName(name), mOwner(owner) {}

LMidiCapturePort::~LMidiCapturePort()
{
    Close();
}

RCPtr<LMidiCapturePort> LMidiCapturePort::Create(const String& name, const RCPtr<LMidiComm>& owner)
{
    if (name.IsEmpty() || owner == nullptr)
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    return RCPtr<LMidiCapturePort>(new LMidiCapturePort(name, owner));
}

bool LMidiCapturePort::Open()
{
    const juce::String identifier = FindIdentifier<juce::MidiInput>(mName);
    if (identifier.isEmpty())
        return false;
    // A successful open replaces any earlier input held by the port.
    mInput = juce::MidiInput::openDevice(identifier, this);
    if (mInput == nullptr)
        return false;
    // Messages only begin to arrive once the input has been started.
    mInput->start();
    return true;
}

void LMidiCapturePort::Close()
{
    if (mInput == nullptr)
        return;
    // Once stopped, no delivery to this port runs or starts.
    mInput->stop();
    mInput.reset();
}

bool LMidiCapturePort::IsConnected() const
{
    return mInput != nullptr && juce::isConnected(*mInput);
}

void LMidiCapturePort::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    const RCPtr<LMidiCaptureNotificationData> data(new LMidiCaptureNotificationData());
    // The same address as the LRefCountedObject handle OpenPort hands out, so receivers can tell
    // which port a message came from.
    data->capturePortId = reinterpret_cast<std::intptr_t>(static_cast<LRefCountedObject*>(this));
    data->portName = mName;
    data->timeStampMs = ToMilliseconds(message.getTimeStamp());
    const int size = message.getRawDataSize();
    // When the message is empty or the copy's storage cannot be set, the payload is still queued
    // with an empty message.
    if (size > 0 && Succeeded(data->message.SetCount(static_cast<std::uint32_t>(size))))
        std::memcpy(data->message.GetData(), message.getRawData(), static_cast<std::size_t>(size));
    mOwner->QueueCapturedData(data);
}

VxRESULT LMidiCapturePort::RemoveContainedReferences()
{
    // Leaves the service's array under the service lock, then undoes the contained count that
    // OpenPort added.
    mOwner->RemoveCapturePort(this);
    AdjustContainedRefCount(-1);
    return LRefCountedObject::RemoveContainedReferences();
}

// --- LMidiRenderPort ---------------------------------------------------------

LMidiRenderPort::LMidiRenderPort(const String& name, const RCPtr<LMidiComm>& owner) : mName(name), mOwner(owner) {}

LMidiRenderPort::~LMidiRenderPort()
{
    Close();
}

RCPtr<LMidiRenderPort> LMidiRenderPort::Create(const String& name, const RCPtr<LMidiComm>& owner)
{
    if (name.IsEmpty() || owner == nullptr)
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    return RCPtr<LMidiRenderPort>(new LMidiRenderPort(name, owner));
}

bool LMidiRenderPort::Open()
{
    const juce::String identifier = FindIdentifier<juce::MidiOutput>(mName);
    if (identifier.isEmpty())
        return false;
    // The device is opened outside the lock, so senders wait only for the swap.
    auto output = juce::MidiOutput::openDevice(identifier);
    if (output == nullptr)
        return false;
    const ScopedLock lock(mOutputLock);
    mOutput = std::move(output);
    return true;
}

void LMidiRenderPort::Close()
{
    // The output is moved out under the lock and destroyed when closed goes out of scope, after
    // the lock is released.
    std::unique_ptr<juce::MidiOutput> closed;
    {
        const ScopedLock lock(mOutputLock);
        closed = std::move(mOutput);
    }
}

bool LMidiRenderPort::IsConnected() const
{
    const ScopedLock lock(mOutputLock);
    return mOutput != nullptr && juce::isConnected(*mOutput);
}

VxRESULT LMidiRenderPort::Send(const signed char* data, std::uint32_t length)
{
    const ScopedLock lock(mOutputLock);
    // Lengths above 0x7FFFFFFF are rejected because they are narrowed to int for
    // juce::MidiMessage.
    if (mOutput == nullptr || length == 0 || length > 0x7FFFFFFFu)
        return VXR_E_FAIL;
    // A time stamp of 0 and sendMessageNow send the bytes immediately, with no scheduling.
    mOutput->sendMessageNow(juce::MidiMessage(data, static_cast<int>(length), 0.0));
    return VXR_OK;
}

VxRESULT LMidiRenderPort::RemoveContainedReferences()
{
    // Mirrors the capture port: it leaves the service's array first, then drops its contained
    // count.
    mOwner->RemoveRenderPort(this);
    AdjustContainedRefCount(-1);
    return LRefCountedObject::RemoveContainedReferences();
}
} // namespace Vx
