/*
 * Plays a sine or white noise from one audio device on the output channels a mask selects, and
 * silence on the rest. Start finds the device by a name pattern, opens it, makes one float buffer
 * per render channel, creates both generators and registers the test as the device's callback
 * receiver. After that, the device's worker calls RenderSamples once per period. mRenderLock
 * guards the device pointer, buffers, channel lists and generators between the controlling thread
 * and the worker, while the requested mask and signal type are atomics read at the next render.
 * LAudioSignalOutTestEngine owns at most one test and forwards settings to it.
 */
#include "Panel/Engine/TestAppCommon/AudioSignalOutTest.h"

#include "Panel/Engine/TestAppCommon/AudioManager.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <regex>

namespace Vx
{
namespace
{
using RenderLock = std::lock_guard<std::mutex>;

// The largest period the test takes: its block of floats stays far inside
// what one buffer can hold.
constexpr std::int32_t kMaxRequestedBufferSize = 1 << 20;
} // namespace

LAudioSignalOutTest::LAudioSignalOutTest(const LAudioDevice::AudioDeviceID& devicePattern,
                                         std::int32_t requestedBufferSize, double sampleRate)
    : mDevicePattern(devicePattern), mSampleRate(sampleRate), mRequestedBufferSize(requestedBufferSize)
{
}

LAudioSignalOutTest::~LAudioSignalOutTest()
{
    // Closes a device that is still open, for example after a Start that failed partway.
    Stop();
}

RCPtr<LAudioSignalOutTest> LAudioSignalOutTest::Create(const LAudioDevice::AudioDeviceID& devicePattern,
                                                       std::int32_t requestedBufferSize, double sampleRate)
{
    return RCPtr<LAudioSignalOutTest>(new (std::nothrow)
                                          LAudioSignalOutTest(devicePattern, requestedBufferSize, sampleRate));
}

std::uint64_t LAudioSignalOutTest::ChannelMask(std::int32_t channelCount)
{
    if (channelCount <= 0)
        return 0;
    // Masks are capped at 32 channels: 3 channels give 0b111 = 7, and 40 give 0xFFFFFFFF.
    if (channelCount >= 32)
        return 0xFFFFFFFFu;
    return (std::uint64_t{1} << channelCount) - 1;
}

StringT<char, unsigned short> LAudioSignalOutTest::FormatOutputMask(std::uint32_t mask)
{
    // Two characters per bit, lowest bit first, plus the terminator; a mask of 5 begins "1 0 1 "
    // and continues with zeros.
    char text[2 * 32 + 1];
    for (int bit = 0; bit < 32; ++bit)
    {
        text[2 * bit] = (mask >> bit) & 1u ? '1' : '0';
        text[2 * bit + 1] = ' ';
    }
    text[2 * 32] = '\0';
    return StringT<char, unsigned short>(text);
}

VxRESULT LAudioSignalOutTest::Start()
{
    Stop();
    // Stop always clears mDevice, so a device still set here breaks that rule; it is dropped under
    // the render lock all the same.
    if (mDevice != nullptr)
    {
        VX_ASSERT_FALSE();
        const RenderLock lock(mRenderLock);
        mDevice = nullptr;
    }
    // With at most 1 << 20 frames, the two-period block is 8 MiB per channel, so the 32-bit byte
    // count below cannot overflow.
    if (mRequestedBufferSize <= 0 || mRequestedBufferSize > kMaxRequestedBufferSize)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }

    DebugTracer& tracer = DebugTracer::Get();
    StringT<char, unsigned short> name;
    try
    {
        name = LAudioManager::FindDeviceName(mDevicePattern.mName);
    }
    catch (const std::regex_error&)
    {
        // A pattern that is no expression matches no device.
        VX_ASSERT_FALSE();
    }
    // An unmatched or invalid pattern ends here with VXR_E_FAIL before any device is made.
    if (name.IsEmpty())
    {
        tracer.Trace(-1, "  Failed to find audio device matching to \"%s\"", mDevicePattern.mName.GetCString());
        return VXR_E_FAIL;
    }

    const RCPtr<LAudioDevice> device = LAudioDevice::Create({name, mDevicePattern.mAudioType});
    if (device == nullptr)
        return VXR_E_FAIL;
    {
        const RenderLock lock(mRenderLock);
        // Stored before Open, so Stop closes the device even when a later step of Start fails.
        mDevice = device;
    }
    const VxRESULT opened = device->Open(mSampleRate);
    if (Failed(opened))
        return opened;

    mPeriod =
        device->IsBufferSizeAvailable(mRequestedBufferSize) ? mRequestedBufferSize : device->GetDefaultBufferSize();
    mCaptureChannelCount = device->GetCaptureChannelCount();
    mCaptureMask = ChannelMask(mCaptureChannelCount);
    mRenderChannelCount = device->GetRenderChannelCount();
    mRenderMask = ChannelMask(mRenderChannelCount);

    {
        const RenderLock lock(mRenderLock);
        // Two requested periods per block: a request of 256 frames gives 512-frame blocks of 2048
        // bytes per channel.
        mBlockSize = 2 * mRequestedBufferSize;
        mSignalChannels.RemoveAll();
        mSilentChannels.RemoveAll();
        mRenderBuffers.RemoveAll();
        const std::int32_t renderChannels = std::max(mRenderChannelCount, 0);
        const auto bytes = static_cast<std::uint32_t>(mBlockSize) * static_cast<std::uint32_t>(sizeof(float));
        for (std::int32_t i = 0; i < renderChannels; ++i)
        {
            // Buffers start zero-filled; a failure leaves the device open and set, for Stop to
            // close.
            const RCPtr<LIBuffer> buffer = LAudioSampleBuffer::Create(bytes, 0, kBufferZeroFill);
            if (buffer == nullptr || buffer->GetSize() < bytes || Failed(mRenderBuffers.Add(buffer)))
                return VXR_E_FAIL;
        }

        mSineGenerator = LSineWaveGenerator::Create(kFullScaleDb, kSineFrequencyHz, mSampleRate);
        mNoiseGenerator = LWhiteNoiseGenerator::Create(kFullScaleDb, mSampleRate);
        if (mSineGenerator == nullptr || mNoiseGenerator == nullptr)
            return VXR_E_FAIL;
        // Builds the channel lists from the current mask under the same lock the worker renders
        // under.
        ApplyOutputMask();
    }

    // The device's reference to this test is one of the test's own parts.
    device->SetCallbackReceiver(RCPtr<LAudioDeviceCallbackReceiver>(this));
    AdjustContainedRefCount(1);
    mHeldByDevice = true;
    // A failed start leaves the registration in place for Stop to remove.
    return device->Start(mCaptureMask, mRenderMask, mPeriod, 2);
}

void LAudioSignalOutTest::Stop()
{
    // The local reference keeps the device alive through Stop and Close after mDevice is cleared.
    const RCPtr<LAudioDevice> device = mDevice;
    if (device == nullptr)
        return;
    device->Stop();
    device->Close();
    // Only the first Stop after a Start gives back the contained count.
    if (mHeldByDevice)
    {
        mHeldByDevice = false;
        AdjustContainedRefCount(-1);
        // Waits for a call of the device in progress: none comes after it.
        device->SetCallbackReceiver(nullptr);
    }
    const RenderLock lock(mRenderLock);
    // Cleared under the render lock, so a render in progress finishes with the device and later
    // renders see null and return 0.
    mDevice = nullptr;
}

VxRESULT LAudioSignalOutTest::RemoveContainedReferences()
{
    if (mHeldByDevice)
        Stop();
    return LAudioDeviceCallbackReceiver::RemoveContainedReferences();
}

void LAudioSignalOutTest::SetOutputMask(std::uint32_t mask)
{
    // Only stored: the worker's next Render applies it, so setting it never waits for the render
    // lock.
    mRequestedOutputMask.store(mask);
    DebugTracer::Get().Trace(-1, "Audio Output Mask: %s", FormatOutputMask(mask).GetCString());
}

void LAudioSignalOutTest::ApplyOutputMask()
{
    // Bit i sends the signal to channel i; mask 0b101 on four channels puts 0 and 2 in the signal
    // list and 1 and 3 in the silent list, and channels past 32 join neither list.
    const std::uint32_t mask = mRequestedOutputMask.load();
    mSignalChannels.RemoveAll();
    mSilentChannels.RemoveAll();
    const std::uint32_t channels = std::min<std::uint32_t>(mRenderBuffers.GetCount(), 32);
    for (std::uint32_t i = 0; i < channels; ++i)
    {
        if ((mask >> i) & 1u)
            mSignalChannels.Add(mRenderBuffers[i]);
        else
            mSilentChannels.Add(mRenderBuffers[i]);
    }
    mAppliedOutputMask = mask;
}

std::int32_t LAudioSignalOutTest::Render(std::int32_t frameCount)
{
    // Rebuilds the lists on the worker, which already holds the render lock here.
    if (mRequestedOutputMask.load() != mAppliedOutputMask)
        ApplyOutputMask();
    if (mDevice == nullptr || mBlockSize <= 0)
        return 0;

    std::int32_t total = 0;
    std::int32_t remaining = frameCount;
    while (remaining > 0)
    {
        // A period longer than one block is rendered in pieces: 1024 frames with 512-frame blocks
        // take two passes, each from offset 0 of the same buffers.
        const std::int32_t block = std::min(remaining, mBlockSize);
        if (mSignalChannels.GetCount() > 0)
        {
            const std::int32_t signalType = mSignalType.load();
            if (signalType == kSineWave)
                mSineGenerator->Render(mSignalChannels, 0, block);
            else if (signalType == kWhiteNoise)
                mNoiseGenerator->Render(mSignalChannels, 0, block);
        }
        for (std::uint32_t i = 0; i < mSilentChannels.GetCount(); ++i)
        {
            const RCPtr<LIBuffer>& buffer = mSilentChannels[i];
            if (buffer == nullptr)
            {
                VX_ASSERT_FALSE();
                continue;
            }
            std::memset(buffer->GetData(), 0, static_cast<std::size_t>(block) * sizeof(float));
        }

        // The device may take fewer frames than offered; each such pass is counted as a short
        // render.
        const std::int32_t accepted = mDevice->RenderSamples(0, block, mRenderBuffers);
        if (accepted < block)
        {
            VX_ASSERT_FALSE();
            ++mShortRenderCount;
        }
        // A device that takes nothing now takes nothing on a second try
        // either: the rest of the period is left to the next one.
        if (accepted <= 0)
            break;
        remaining -= accepted;
        total += accepted;
    }
    return total;
}

void LAudioSignalOutTest::RenderSamples(std::int32_t /*offset*/, std::int32_t frameCount,
                                        IArray<RCPtr<LIBuffer>>& /*captureBuffers*/)
{
    // Runs on the device's worker once per period; the capture buffers are ignored.
    VX_ASSERT(frameCount == mPeriod);
    const RenderLock lock(mRenderLock);
    Render(frameCount);
    // Counted after the render, whether or not the device took every frame.
    mRenderedPeriodCount.fetch_add(1);
}

void LAudioSignalOutTest::OnAboutToStart()
{
    // Fills the device's ring of two periods before the first one plays.
    const RenderLock lock(mRenderLock);
    // Two periods can exceed one block, and then Render loops.
    Render(2 * mPeriod);
}

void LAudioSignalOutTest::OnRenderDataLate(std::int32_t missingFrames)
{
    // The worker did not get to run within a period: on a loaded machine that
    // happens without any fault of the test, so it is counted and traced (the
    // first few and then every 64th, to keep the log readable), not asserted.
    // The device plays silence for the missing frames and keeps its pace.
    const std::int32_t late = mLateCount.fetch_add(1) + 1;
    // Traced at counts 1 to 8, then at 64, 128, 192 and so on.
    if (late <= 8 || late % 64 == 0)
        DebugTracer::Get().Trace(-1, "LAudioSignalOutTest: Render data late counter: %d (%d frames)", late,
                                 missingFrames);
}

//==============================================================================
RCPtr<LAudioSignalOutTestEngine> LAudioSignalOutTestEngine::Create()
{
    return RCPtr<LAudioSignalOutTestEngine>(new (std::nothrow) LAudioSignalOutTestEngine());
}

LAudioSignalOutTestEngine::~LAudioSignalOutTestEngine()
{
    Stop();
}

VxRESULT LAudioSignalOutTestEngine::Start(const AudioSignalOutTestConfiguration& configuration)
{
    // Any earlier test is stopped and released before the new one is made.
    Stop();
    // The buffer size is always kRequestedBufferSize; only the device pattern and rate come from
    // the configuration.
    mTest = LAudioSignalOutTest::Create(configuration.mDevicePattern, kRequestedBufferSize,
                                        static_cast<double>(configuration.mSampleRate));
    if (mTest == nullptr)
        return VXR_E_FAIL;
    // The test is kept even when its Start fails, so a later Stop closes whatever it opened.
    return mTest->Start();
}

VxRESULT LAudioSignalOutTestEngine::Stop()
{
    // VXR_NOTHING_DONE when there is no test.
    if (mTest == nullptr)
        return VXR_NOTHING_DONE;
    mTest->Stop();
    mTest = nullptr;
    return VXR_OK;
}

VxRESULT LAudioSignalOutTestEngine::SetOutputMask(std::uint32_t mask)
{
    // Like every setter and getter here, fails with VXR_E_FAIL when there is no test, leaving the
    // output untouched.
    if (mTest == nullptr)
        return VXR_E_FAIL;
    mTest->SetOutputMask(mask);
    return VXR_OK;
}

VxRESULT LAudioSignalOutTestEngine::GetOutputMask(std::uint32_t& mask)
{
    if (mTest == nullptr)
        return VXR_E_FAIL;
    mask = mTest->GetOutputMask();
    return VXR_OK;
}

VxRESULT LAudioSignalOutTestEngine::SetSignalType(std::int32_t signalType)
{
    if (mTest == nullptr)
        return VXR_E_FAIL;
    mTest->SetSignalType(signalType);
    return VXR_OK;
}

VxRESULT LAudioSignalOutTestEngine::GetSignalType(std::int32_t& signalType)
{
    if (mTest == nullptr)
        return VXR_E_FAIL;
    signalType = mTest->GetSignalType();
    return VXR_OK;
}
} // namespace Vx
