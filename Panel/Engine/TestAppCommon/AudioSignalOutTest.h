#pragma once

#include "Panel/Engine/TestAppCommon/AudioSignalOutTestConfigurationProvider.h"
#include "Panel/Engine/TestAppCommon/SineWaveGenerator.h"
#include "Panel/Engine/TestAppCommon/WhiteNoiseGenerator.h"
#include "VxFramework/MidiAndAudio/Audio/AudioDevice.h"
#include "VxFramework/ObjectBase/RefCountedObject.h"
#include "VxFramework/ObjectBase/Result.h"
#include "VxFramework/Utilities/Storage/RCPtrArray.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Vx
{
// Plays a 1000 Hz sine or white noise at full scale on the output channels
// the operator selects, silence on the others, while the operator listens.
// It is the receiver of the audio device it opens: every period is rendered
// on the device's worker.  Start, Stop and the setters run on the main
// thread; a new mask or signal type is taken up at the next rendered block.
class LAudioSignalOutTest : public LAudioDeviceCallbackReceiver
{
public:
    enum SignalType : std::int32_t
    {
        kSineWave = 0,
        kWhiteNoise = 1
    };

    static constexpr double kSineFrequencyHz = 1000.0;
    static constexpr double kFullScaleDb = 0.0;

    static RCPtr<LAudioSignalOutTest> Create(const LAudioDevice::AudioDeviceID& devicePattern,
                                             std::int32_t requestedBufferSize, double sampleRate);
    ~LAudioSignalOutTest() override;

    // Stops first.  The device's start result; VXR_E_FAIL when no device
    // matches the pattern or cannot be made, or a buffer or generator cannot
    // be allocated; the device's negative result when it does not open.
    VxRESULT Start();
    void Stop();

    // Bit i plays the signal on render channel i; bits of channels the device
    // lacks are kept and play nowhere.
    void SetOutputMask(std::uint32_t mask);
    std::uint32_t GetOutputMask() const { return mRequestedOutputMask.load(); }
    void SetSignalType(std::int32_t signalType) { mSignalType.store(signalType); }
    std::int32_t GetSignalType() const { return mSignalType.load(); }

    bool IsRunning() const { return mDevice != nullptr; }
    std::int32_t GetPeriod() const { return mPeriod; }
    std::int32_t GetRenderChannelCount() const { return mRenderChannelCount; }
    std::uint64_t GetCaptureMask() const { return mCaptureMask; }
    std::uint64_t GetRenderMask() const { return mRenderMask; }
    // Blocks the device would not take whole, and periods it reported late
    // (each late one is traced, never asserted: a loaded machine may delay
    // the worker past a period).
    std::int32_t GetShortRenderCount() const { return mShortRenderCount.load(); }
    std::int32_t GetLateCount() const { return mLateCount.load(); }
    // Periods the device asked for since the start: how a watcher sees that
    // the card still plays at its pace.
    std::uint32_t GetRenderedPeriodCount() const { return mRenderedPeriodCount.load(); }
    double GetSampleRate() const { return mSampleRate; }

    // The mask's trace text: 32 tokens "1 " or "0 ", bit 0 first.
    static StringT<char, unsigned short> FormatOutputMask(std::uint32_t mask);
    // 2^count - 1 in 32 bits: all 32 low bits from 32 channels on.
    static std::uint64_t ChannelMask(std::int32_t channelCount);

    // The device's calls.
    void RenderSamples(std::int32_t offset, std::int32_t frameCount, IArray<RCPtr<LIBuffer>>& captureBuffers) override;
    void OnAboutToStart() override;
    void OnRenderDataLate(std::int32_t missingFrames) override;
    void OnStopped() override {}
    void OnError(const StringT<char, unsigned short>& message) override {}

    // A test let go of while playing stops its device, whose reference to it
    // is one of its own parts.
    VxRESULT RemoveContainedReferences() override;

private:
    LAudioSignalOutTest(const LAudioDevice::AudioDeviceID& devicePattern, std::int32_t requestedBufferSize,
                        double sampleRate);

    VxRESULT StartDevice();
    // Under the render lock.
    void ApplyOutputMask();
    std::int32_t Render(std::int32_t frameCount);

    const LAudioDevice::AudioDeviceID mDevicePattern;
    const double mSampleRate;
    const std::int32_t mRequestedBufferSize;
    RCPtr<LAudioDevice> mDevice;
    bool mHeldByDevice = false;
    std::int32_t mCaptureChannelCount = 0;
    std::uint64_t mCaptureMask = 0;
    std::int32_t mRenderChannelCount = 0;
    std::uint64_t mRenderMask = 0;
    std::int32_t mPeriod = 0;
    std::atomic<std::uint32_t> mRequestedOutputMask{0};
    std::uint32_t mAppliedOutputMask = 0;
    RCPtrArray<LIBuffer> mRenderBuffers;
    std::int32_t mBlockSize = 0;
    RCPtrArray<LIBuffer> mSignalChannels;
    RCPtrArray<LIBuffer> mSilentChannels;
    std::atomic<std::int32_t> mSignalType{kSineWave};
    RCPtr<LSineWaveGenerator> mSineGenerator;
    RCPtr<LWhiteNoiseGenerator> mNoiseGenerator;
    std::atomic<std::int32_t> mShortRenderCount{0};
    std::atomic<std::int32_t> mLateCount{0};
    std::atomic<std::uint32_t> mRenderedPeriodCount{0};
    // Held by the worker while it renders and by Start while it replaces
    // the buffers, so that a pass of a device being stopped never meets a
    // half-made list.  Never taken on the audio thread.
    std::mutex mRenderLock;
};

// Holds at most one running audio output test: what the audio output page
// starts when it shows and stops when it hides.  Main thread only.
class LAudioSignalOutTestEngine : public virtual LRefCountedObject
{
public:
    static constexpr std::int32_t kRequestedBufferSize = 256;

    static RCPtr<LAudioSignalOutTestEngine> Create();
    // Stops a test still running.
    ~LAudioSignalOutTestEngine() override;

    // Stops first; the new test is kept also when its start fails.  The
    // test's Start result; VXR_E_FAIL when no test could be made.
    VxRESULT Start(const AudioSignalOutTestConfiguration& configuration);
    // 0; 1 when no test is held.
    VxRESULT Stop();
    // 0; VXR_E_FAIL when no test is held.
    VxRESULT SetOutputMask(std::uint32_t mask);
    VxRESULT GetOutputMask(std::uint32_t& mask);
    VxRESULT SetSignalType(std::int32_t signalType);
    VxRESULT GetSignalType(std::int32_t& signalType);

    RCPtr<LAudioSignalOutTest> GetTest() const { return mTest; }

private:
    LAudioSignalOutTestEngine() = default;

    RCPtr<LAudioSignalOutTest> mTest;
};
} // namespace Vx
