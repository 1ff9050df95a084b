/*
 * Wraps one audio device in an idle, prepared and streaming life cycle and hands the device's
 * callbacks on to a receiver. PrepareStreaming creates and opens the device. StartStreaming
 * registers the client as the device's callback receiver and starts every channel. StopStreaming
 * and UnprepareStreaming undo these steps through WithdrawFromDevice. While the device holds the
 * client, the client keeps a reference to itself in mSelf, counted as contained together with the
 * device's reference, and Forward hands that reference to the receiver so a callback never ends by
 * releasing an outside one.
 */
#include "Panel/Engine/TestAppCommon/AudioDeviceClient.h"

#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace Vx
{
namespace
{
// Every channel of a device of that many channels.
std::uint64_t AllChannels(std::int32_t count)
{
    if (count <= 0)
        return 0;
    // Shifting a 64-bit one by 64 is undefined, so 64 or more channels take every bit; a count of
    // 2 gives (1 << 2) - 1 = 3, channels 0 and 1.
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}
} // namespace

RCPtr<LAudioDeviceClient> LAudioDeviceClient::Create(const AudioDeviceID& id)
{
    // Null when allocation fails, so callers must check the pointer.
    return RCPtr<LAudioDeviceClient>(new (std::nothrow) LAudioDeviceClient(id));
}

LAudioDeviceClient::LAudioDeviceClient(const AudioDeviceID& id) : mDeviceID(id) {}

LAudioDeviceClient::~LAudioDeviceClient()
{
    // CheckedState inside UnprepareStreaming throws on a state no operation makes, and a
    // destructor must not let that escape.
    try
    {
        if (mState.load() != kIdle)
            UnprepareStreaming();
    }
    catch (const std::exception&)
    {
        // A state no operation makes: the device goes all the same.
    }
    // The device reference goes even when unpreparing threw.
    mDevice = nullptr;
}

void LAudioDeviceClient::TraceLine(const char* format, ...) const
{
    char text[DebugTracer::kLineBufferSize];
    va_list arguments;
    va_start(arguments, format);
    // Text longer than the tracer's line buffer is cut off, and every line carries the device
    // name.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    DebugTracer::Get().Trace(-1, "LAudioDeviceClient: %s: %s", mDeviceID.mName.GetCString(), text);
}

std::int32_t LAudioDeviceClient::CheckedState() const
{
    const std::int32_t state = mState.load();
    // Any value other than the three states throws, so every caller reasons only about kIdle,
    // kPrepared and kStreaming.
    if (state != kIdle && state != kPrepared && state != kStreaming)
        VX_THROW(std::runtime_error, "");
    return state;
}

VxRESULT LAudioDeviceClient::SetCallbackReceiver(const RCPtr<LAudioDeviceClientCallbackReceiver>& receiver)
{
    const std::int32_t state = CheckedState();
    if (state == kStreaming)
    {
        TraceLine("Unexpected SetCallbackReceiver() call: state=%d", state);
        return VXR_E_UNEXPECTED;
    }
    // The old receiver is taken out under the lock but released when previous leaves scope after
    // it, so its destructor never runs under the client's lock.
    RCPtr<LAudioDeviceClientCallbackReceiver> previous;
    {
        ScopedLock lock(mLock);
        previous = mReceiver;
        mReceiver = receiver;
    }
    return VXR_OK;
}

VxRESULT LAudioDeviceClient::PrepareStreaming(std::int32_t bufferSizeFrames, double sampleRateHz)
{
    const std::int32_t state = CheckedState();
    // Compared with the size actually in use, which may be the device's default rather than the
    // size asked for before.
    if (state == kPrepared && sampleRateHz == mSampleRate && bufferSizeFrames == mBufferSize)
        return VXR_NOTHING_DONE;
    if (state != kIdle)
    {
        TraceLine("Unexpected PrepareStreaming() call: state=%d", state);
        return VXR_E_UNEXPECTED;
    }

    TraceLine("PrepareStreaming: sampleRateHz=%f, bufferSizeFrames=%d", sampleRateHz, bufferSizeFrames);
    // Stored before the device exists, so after a failed create or open the state stays idle while
    // these fields hold the new values.
    mBufferSize = bufferSizeFrames;
    mSampleRate = sampleRateHz;

    TraceLine("Creating audio device: %s", mDeviceID.mName.GetCString());
    RCPtr<LAudioDevice> device = LAudioDevice::Create(mDeviceID);
    if (device == nullptr)
    {
        TraceLine("Failed to create audio device: %s", mDeviceID.mName.GetCString());
        return VXR_E_FAIL;
    }

    TraceLine("Opening device for sample rate: %f", sampleRateHz);
    const VxRESULT result = device->Open(sampleRateHz);
    if (Failed(result))
        return result;

    // A size the device does not list is replaced by its default; for example, 300 frames asked of
    // a device listing only 256 and 512 gives the default.
    mBufferSize = device->IsBufferSizeAvailable(bufferSizeFrames) ? bufferSizeFrames : device->GetDefaultBufferSize();
    TraceLine("Actual buffer size:    %d", mBufferSize);
    TraceLine("Capture channel count: %d", device->GetCaptureChannelCount());
    TraceLine("Render  channel cound: %d", device->GetRenderChannelCount());
    mDevice = device;
    mState.store(kPrepared);
    return result;
}

VxRESULT LAudioDeviceClient::StartStreaming()
{
    const std::int32_t state = CheckedState();
    if (state == kStreaming)
        return VXR_NOTHING_DONE;
    if (state == kIdle)
    {
        TraceLine("Unexpected StartStreaming() call: state=%d", state);
        return VXR_E_UNEXPECTED;
    }
    if (mDevice == nullptr)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }

    TraceLine("StartStreaming");
    // The local copy keeps the device alive for the rest of the call.
    RCPtr<LAudioDevice> device = mDevice;
    {
        ScopedLock lock(mLock);
        // Set before the device is registered, so the very first callback already hands the
        // receiver the client's own reference.
        mSelf = RCPtr<LAudioDeviceClient>(this);
    }
    device->SetCallbackReceiver(RCPtr<LAudioDeviceCallbackReceiver>(this));
    // The device's reference and the one for the receiver are the client's
    // own parts; counted once they exist, so that no release in between can
    // take the caller's reference for the last outside one.
    AdjustContainedRefCount(2);
    // Tells WithdrawFromDevice that the two references exist and must be given back exactly once.
    mHeldByDevice = true;

    const std::uint64_t captureMask = AllChannels(device->GetCaptureChannelCount());
    const std::uint64_t renderMask = AllChannels(device->GetRenderChannelCount());
    TraceLine("Starting audio streaming");
    TraceLine("Buffer size frames:    %d", mBufferSize);
    // Only the low 32 bits are traced; Start receives the full 64-bit masks.
    TraceLine("Capture channel mask:  0x%02X", static_cast<unsigned int>(captureMask & 0xFFFFFFFFu));
    TraceLine("Render channel mask:   0x%02X", static_cast<unsigned int>(renderMask & 0xFFFFFFFFu));

    const VxRESULT result = device->Start(captureMask, renderMask, mBufferSize, 2);
    TraceLine("Audio streaming start result: %d", result);
    // On failure the registration is rolled back, so a prepared client is never held by its
    // device.
    if (Succeeded(result))
        mState.store(kStreaming);
    else
        WithdrawFromDevice(); // a device that does not run keeps no receiver
    return result;
}

void LAudioDeviceClient::WithdrawFromDevice()
{
    // Guarded by mHeldByDevice, so StopStreaming, UnprepareStreaming and RemoveContainedReferences
    // may each call it and only the first acts.
    if (!mHeldByDevice)
        return;
    mHeldByDevice = false;
    // The count first: dropping these references must not look like the last
    // outside release.
    AdjustContainedRefCount(-2);
    // Waits for a call in progress on another thread.
    if (mDevice != nullptr)
        mDevice->SetCallbackReceiver(nullptr);
    // The self reference is taken under the lock but released when the function returns, after the
    // lock, since it may be the client's last reference.
    RCPtr<LAudioDeviceClient> self;
    {
        ScopedLock lock(mLock);
        // A callback on this thread is still passing mSelf on, so it is only marked; Forward
        // releases it when the outermost call ends.
        if (mCallDepth > 0)
            mSelfRetired = true; // a call of this thread still hands it on
        else
            self = std::move(mSelf);
    }
}

template <class Call>
void LAudioDeviceClient::Forward(const Call& call)
{
    // caller holds a temporary reference when there is no mSelf; retired receives an mSelf that
    // was withdrawn during a call.
    RCPtr<LAudioDeviceClient> caller;
    RCPtr<LAudioDeviceClient> retired;
    {
        ScopedLock lock(mLock);
        // Depth raises mCallDepth for one call and lowers it on exit, exceptions included, so
        // nested forwarded calls on this thread are counted.
        struct Depth
        {
            std::int32_t& depth;
            explicit Depth(std::int32_t& d) : depth(d) { ++depth; }
            ~Depth() { --depth; }
        };
        {
            const Depth depth(mCallDepth);
            if (mReceiver != nullptr)
            {
                // Whenever a receiver is set.  While the device holds the
                // client the receiver gets the client's own reference; else
                // whoever calls holds the client, and an ordinary one will do.
                if (mSelf == nullptr)
                    caller = RCPtr<LAudioDeviceClient>(this);
                call(*mReceiver, mSelf != nullptr ? mSelf : caller);
            }
        }
        // Only the outermost call, back at depth zero, lets go of a withdrawn mSelf.
        if (mCallDepth == 0 && mSelfRetired)
        {
            mSelfRetired = false;
            retired = std::move(mSelf);
        }
    }
    // Released after the lock: either may be the client's last reference.
}

VxRESULT LAudioDeviceClient::StopStreaming()
{
    if (CheckedState() != kStreaming)
        return VXR_NOTHING_DONE;

    TraceLine("StopStreaming");
    // The receiver goes first, so the device's OnStopped reaches nobody.
    WithdrawFromDevice();
    // Stopped after the receiver is withdrawn, so the device's OnStopped does not reach the
    // client.
    if (mDevice != nullptr)
        mDevice->Stop();
    else
        VX_ASSERT_FALSE();
    ScopedLock lock(mLock);
    // Back to prepared: the device stays open and StartStreaming can run again.
    mState.store(kPrepared);
    return VXR_OK;
}

VxRESULT LAudioDeviceClient::UnprepareStreaming()
{
    const std::int32_t state = CheckedState();
    if (state == kIdle)
        return VXR_NOTHING_DONE;
    // A streaming client is stopped first; if that fails, the device stays open.
    const VxRESULT result = state == kStreaming ? StopStreaming() : VXR_OK;
    TraceLine("UnprepareStreaming");
    if (Failed(result))
        return result;

    // Returns at once when StopStreaming already withdrew.
    WithdrawFromDevice();
    if (mDevice != nullptr)
        mDevice->Close();
    else
        VX_ASSERT_FALSE();
    mDevice = nullptr;
    mState.store(kIdle);
    return result;
}

VxRESULT LAudioDeviceClient::RemoveContainedReferences()
{
    // Runs when the last outside reference goes; only a client the device still holds has
    // references to give back.
    if (mHeldByDevice)
    {
        try
        {
            UnprepareStreaming();
        }
        catch (const std::exception&)
        {
            // If unpreparing threw, the references are still given back so the client can be
            // destroyed.
            WithdrawFromDevice();
        }
    }
    return LAudioDeviceCallbackReceiver::RemoveContainedReferences();
}

std::int32_t LAudioDeviceClient::GetBufferSize()
{
    if (CheckedState() == kIdle)
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    return mBufferSize;
}

std::int32_t LAudioDeviceClient::GetCaptureChannelCount()
{
    if (CheckedState() == kIdle || mDevice == nullptr)
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    return mDevice->GetCaptureChannelCount();
}

std::int32_t LAudioDeviceClient::GetRenderChannelCount()
{
    if (CheckedState() == kIdle || mDevice == nullptr)
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    return mDevice->GetRenderChannelCount();
}

double LAudioDeviceClient::GetSampleRate()
{
    if (CheckedState() == kIdle || mDevice == nullptr)
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    return mDevice->GetCurrentSampleRate();
}

std::int32_t LAudioDeviceClient::RenderSamples(std::int32_t offset, std::int32_t frameCount,
                                               const IArray<RCPtr<LIBuffer>>& renderBuffers)
{
    if (CheckedState() == kIdle || mDevice == nullptr)
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    // The public overload with a const list: the client's user writes render data through the
    // device, also from inside a callback.
    return mDevice->RenderSamples(offset, frameCount, renderBuffers);
}

void LAudioDeviceClient::RenderSamples(std::int32_t offset, std::int32_t frameCount,
                                       IArray<RCPtr<LIBuffer>>& captureBuffers)
{
    // The device's capture callback, forwarded with the client reference that Forward chooses.
    Forward([&](LAudioDeviceClientCallbackReceiver& receiver, const RCPtr<LAudioDeviceClient>& self) {
        receiver.RenderSamples(self, offset, frameCount, captureBuffers);
    });
}

void LAudioDeviceClient::OnAboutToStart()
{
    Forward([](LAudioDeviceClientCallbackReceiver& receiver, const RCPtr<LAudioDeviceClient>& self) {
        receiver.OnAboutToStart(self);
    });
}

void LAudioDeviceClient::OnStopped()
{
    Forward([](LAudioDeviceClientCallbackReceiver& receiver, const RCPtr<LAudioDeviceClient>& self) {
        receiver.OnStopped(self);
    });
}

void LAudioDeviceClient::OnRenderDataLate(std::int32_t missingFrames)
{
    Forward([&](LAudioDeviceClientCallbackReceiver& receiver, const RCPtr<LAudioDeviceClient>& self) {
        receiver.OnRenderDataLate(self, missingFrames);
    });
}

void LAudioDeviceClient::OnError(const String& message)
{
    Forward([&](LAudioDeviceClientCallbackReceiver& receiver, const RCPtr<LAudioDeviceClient>& self) {
        receiver.OnError(self, message);
    });
}
} // namespace Vx
