/*
 * Tests the JUCE-backed audio device layer against a simulated ALSA sound system. Each test sets
 * simulated cards on the fixture's SimAlsa and then asks Vx::JuceAudioIODeviceType for device IDs
 * or devices by name. It checks listing by capability filter, and a device's open, start, stop and
 * close through an AudioIODeviceCallback. The last test renders a sine through LAudioDevice, reads
 * it back from the simulator's recording of the card, and measures it one DFT bin at a time. The
 * cards are always set before a type or device is queried.
 */
#include "VxFramework/MidiAndAudio/Audio/JuceAudioDevice.h"
#include "VxFramework/MidiAndAudio/Audio/AudioDevice.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "sim/alsa/SimAlsa.h"
#include "tests/support/MalformedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Sim::SimAlsa;
using Sim::SimPcmStream;
using Sim::SimSoundCard;
using Vx::LAudioDevice;
using Vx::RCPtr;
using String = Vx::StringT<char, unsigned short>;
using namespace std::chrono_literals;

// Builds a simulated card whose id is also its description; the same stream, with the given rates
// (48 kHz by default), is copied into playback, capture or both, so a card with neither flag has
// no streams.
SimSoundCard Card(const std::string& id, bool playback, bool capture, std::vector<unsigned int> rates = {48000})
{
    SimPcmStream stream;
    stream.rates = std::move(rates);
    SimSoundCard card;
    card.id = id;
    card.description = id;
    if (playback)
        card.playback = stream;
    if (capture)
        card.capture = stream;
    return card;
}

// Collects the listed names in order and checks that each entry is typed ALSA, so a wrong type
// fails the test that called it.
std::vector<std::string> Names(const Vx::IArray<LAudioDevice::AudioDeviceID>& ids)
{
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < ids.GetCount(); ++i)
    {
        EXPECT_EQ(ids.GetAtConst(i)->mAudioType, LAudioDevice::kAudioTypeALSA);
        names.push_back(ids.GetAtConst(i)->mName.GetCString());
    }
    return names;
}

// Every test starts with three cards: one with both directions, one output-only and one
// input-only; tests that need other cards replace them with setCards.
class JuceAudioDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim.setCards({Card("BOTH", true, true), Card("OUT", true, false), Card("IN", false, true)});
    }

    SimAlsa sim;
};

TEST_F(JuceAudioDevice, ListsTheAlsaDevicesByCapability)
{
    struct Case
    {
        std::int32_t capability;
        std::vector<std::string> names;
    };
    // Each case pairs a capability with the names expected, in order; kInputAndOutputDevices keeps
    // only the card that has both streams.
    const std::vector<Case> cases{
        {LAudioDevice::kOutputDevices, {"BOTH", "OUT"}},
        {LAudioDevice::kInputDevices, {"BOTH", "IN"}},
        {LAudioDevice::kInputAndOutputDevices, {"BOTH"}},
        {LAudioDevice::kInputOrOutputDevices, {"BOTH", "IN", "OUT"}}, // inputs, then outputs not among them
    };
    Vx::JuceAudioIODeviceType type;
    EXPECT_STREQ(type.GetTypeName().GetCString(), "JuceAudio");
    for (const auto& c : cases)
    {
        Vx::Array<LAudioDevice::AudioDeviceID> ids;
        // A stale entry goes in first, so the expected lists show that GetDeviceIDs clears the
        // array before filling it rather than appending.
        ids.Add({String("stale"), LAudioDevice::kAudioTypeALSA});
        type.GetDeviceIDs(LAudioDevice::kAudioTypeALSA, ids, c.capability);
        EXPECT_EQ(Names(ids), c.names) << "capability " << c.capability;
    }

    // JUCE makes no JACK type here: nothing to list.
    Vx::Array<LAudioDevice::AudioDeviceID> jack;
    type.GetDeviceIDs(LAudioDevice::kAudioTypeJACK, jack, LAudioDevice::kInputOrOutputDevices);
    EXPECT_EQ(jack.GetCount(), 0u);

    Vx::Array<LAudioDevice::AudioDeviceID> all;
    // GetDeviceList gives the same names, in the same order, as the widest capability.
    LAudioDevice::GetDeviceList(all);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"BOTH", "IN", "OUT"}));
}

// A card whose description is no valid UTF-8 is listed made valid, and the
// name it had finds it all the same: both pass the one conversion.
TEST_F(JuceAudioDevice, ACardNamedInMalformedUtf8IsListedMadeValidAndOpensByEitherName)
{
    // One output-only card whose id stays "BAD" while its description is replaced by the malformed
    // text.
    SimSoundCard card = Card("BAD", true, false);
    card.description = VxTest::kMalformedName;
    sim.setCards({card});
    Vx::JuceAudioIODeviceType type;
    Vx::Array<LAudioDevice::AudioDeviceID> ids;
    type.GetDeviceIDs(LAudioDevice::kAudioTypeALSA, ids, LAudioDevice::kOutputDevices);
    EXPECT_EQ(Names(ids), std::vector<std::string>{VxTest::kMalformedNameMadeValid});

    // The raw name and the repaired name must each open a device with the card's two output
    // channels.
    for (const std::string& name : {VxTest::kMalformedName, VxTest::kMalformedNameMadeValid})
    {
        std::unique_ptr<Vx::AudioIODevice> device(
            type.CreateDeviceFromID({String(name.c_str()), LAudioDevice::kAudioTypeALSA}));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetOutputChannelNames().GetCount(), 2u);
    }
}

TEST_F(JuceAudioDevice, AnUnknownCapabilityIsALogicError)
{
    Vx::JuceAudioIODeviceType type;
    Vx::Array<LAudioDevice::AudioDeviceID> ids;
    try
    {
        // 4 is none of the capability constants used above, so GetDeviceIDs must throw.
        type.GetDeviceIDs(LAudioDevice::kAudioTypeALSA, ids, 4);
        FAIL() << "no exception";
    }
    catch (const std::logic_error& error)
    {
        // rfind from position 0 is a starts-with test: the message must begin with the category,
        // the text, an empty field and the source file, and the line number after it is not
        // checked.
        EXPECT_EQ(std::string(error.what())
                      .rfind("Logic Error : Unhandled IOCapability specified :  : "
                             "VxFramework/MidiAndAudio/Audio/JuceAudioDevice.cpp : Line ",
                             0),
                  0u)
            << error.what();
        // The thrown object must be both a std::logic_error and a Vx::ExceptionBase.
        EXPECT_NE(dynamic_cast<const Vx::ExceptionBase*>(&error), nullptr);
    }
}

TEST_F(JuceAudioDevice, WrapsTheJuceDeviceOfTheName)
{
    Vx::JuceAudioIODeviceType type;
    // An unlisted name and a JACK ID each give null rather than throwing.
    EXPECT_EQ(type.CreateDeviceFromID({String("NOT LISTED"), LAudioDevice::kAudioTypeALSA}), nullptr);
    EXPECT_EQ(type.CreateDeviceFromID({String("BOTH"), LAudioDevice::kAudioTypeJACK}), nullptr);

    std::unique_ptr<Vx::AudioIODevice> device(type.CreateDeviceFromID({String("BOTH"), LAudioDevice::kAudioTypeALSA}));
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->GetName().GetCString(), "BOTH");
    EXPECT_STREQ(device->GetTypeName().GetCString(), "JUCE");
    ASSERT_EQ(device->GetOutputChannelNames().GetCount(), 2u);
    EXPECT_STREQ(device->GetOutputChannelNames()[1].GetCString(), "channel 2");
    EXPECT_EQ(device->GetAvailableSampleRates().GetCount(), 1u);
    // Fifty buffer sizes are offered, with 128 as the default; their values are not checked here.
    EXPECT_EQ(device->GetAvailableBufferSizes().GetCount(), 50u);
    EXPECT_EQ(device->GetDefaultBufferSize(), 128);

    // Masks beyond 32 bits pass both ways; the device takes what it has.
    EXPECT_TRUE(device->Open(std::uint64_t{1} << 40 | 1, 0b11, 48000, 256).IsEmpty());
    EXPECT_TRUE(device->IsOpen());
    // Bit 40 comes back in the active input mask, so the 64-bit mask is not narrowed on its way
    // through Open.
    EXPECT_EQ(device->GetActiveInputChannels(), (std::uint64_t{1} << 40) | 1);
    EXPECT_EQ(device->GetActiveOutputChannels(), 0b11u);
    EXPECT_EQ(device->GetCurrentSampleRate(), 48000.0);
    EXPECT_EQ(device->GetCurrentBufferSizeSamples(), 256);
    EXPECT_EQ(device->GetCurrentBitDepth(), 32);
    EXPECT_FALSE(device->HasControlPanel());

    // Zeroes every output buffer so the card plays silence, keeps the input count it was handed
    // and counts blocks; the counters are atomic because the test reads them while the device
    // keeps calling back.
    struct Callback : Vx::AudioIODeviceCallback
    {
        void AudioDeviceIOCallback(const float* const*, std::int32_t inputs, float* const* outputs,
                                   std::int32_t numOutputs, std::int32_t samples) override
        {
            for (std::int32_t c = 0; c < numOutputs; ++c)
                std::fill(outputs[c], outputs[c] + samples, 0.0f);
            numInputs = inputs;
            ++blocks;
        }
        void AudioDeviceAboutToStart(Vx::AudioIODevice* device) override { startedBy = device; }
        void AudioDeviceStopped() override { ++stopped; }

        std::atomic<int> blocks{0}, stopped{0}, numInputs{0};
        Vx::AudioIODevice* startedBy = nullptr;
    } callback;
    device->Start(&callback);
    EXPECT_EQ(callback.startedBy, device.get());
    EXPECT_TRUE(device->IsPlaying());
    // Waits at most 500 × 2 ms = 1 s, leaving early once three blocks are in.
    for (int i = 0; i < 500 && callback.blocks < 3; ++i)
        std::this_thread::sleep_for(2ms);
    device->Stop();
    EXPECT_GE(callback.blocks.load(), 3);
    // The callback is handed two inputs, the card's capture channels, even though the reported
    // mask holds bit 40 as well.
    EXPECT_EQ(callback.numInputs.load(), 2);
    // Stop must deliver AudioDeviceStopped exactly once.
    EXPECT_EQ(callback.stopped.load(), 1);
    device->Close();
    EXPECT_FALSE(device->IsOpen());

    // 32 kHz is not among the card's rates (48000 only), so Open returns a non-empty error and
    // GetLastError holds its text.
    EXPECT_FALSE(device->Open(0, 0b11, 32000, 256).IsEmpty()) << "a rate the card does not run at";
    EXPECT_STREQ(device->GetLastError().GetCString(), "Invalid argument");
}

//==============================================================================
// Renders a sine on the device's worker, a block per period, after two
// blocks of silence.
class SineReceiver : public Vx::LAudioDeviceCallbackReceiver
{
public:
    // mIncrement is the phase step of a 1 kHz tone at the given rate: at 48 kHz that is
    // 2π·1000/48000 ≈ 0.1309 rad, or 48 samples a period. Each of the two channel buffers holds 2
    // × blockSize floats and starts zero-filled.
    SineReceiver(LAudioDevice& device, std::int32_t blockSize, double rate)
        : mDevice(device), mIncrement(2.0 * std::numbers::pi * 1000.0 / rate)
    {
        for (int c = 0; c < 2; ++c)
            mBuffers.Add(Vx::LAudioSampleBuffer::Create(static_cast<std::uint32_t>(2 * blockSize * sizeof(float)), 0,
                                                        Vx::kBufferZeroFill));
    }

    void OnAboutToStart() override
    {
        // The frame count comes from the buffer size in bytes divided by sizeof(float): 2 × 256 =
        // 512 frames for a block of 256.
        const auto frames = static_cast<std::int32_t>(mBuffers[0]->GetSize() / sizeof(float));
        mDevice.RenderSamples(0, frames, mBuffers);
    }

    // Writes a half-amplitude sine into both channels, carrying the phase across calls so that one
    // block joins the next without a step. frames must not exceed the buffers' 2 × blockSize
    // capacity.
    void RenderSamples(std::int32_t, std::int32_t frames, Vx::IArray<RCPtr<Vx::LIBuffer>>&) override
    {
        for (std::int32_t i = 0; i < frames; ++i)
        {
            const float value = static_cast<float>(0.5 * std::sin(mPhase));
            mPhase += mIncrement;
            for (int c = 0; c < 2; ++c)
                static_cast<float*>(mBuffers[c]->GetData())[i] = value;
        }
        mDevice.RenderSamples(0, frames, mBuffers);
        ++renders;
    }

    // Late-data reports are only counted.
    void OnRenderDataLate(std::int32_t) override { ++late; }

    std::atomic<int> renders{0}, late{0};

private:
    LAudioDevice& mDevice;
    double mIncrement;
    double mPhase = 0.0;
    Vx::RCPtrArray<Vx::LIBuffer> mBuffers;
};

// The amplitude of the frequency in a stretch of samples that holds a whole
// number of its periods.
double Amplitude(const std::vector<float>& samples, std::size_t from, std::size_t count, double frequency, double rate)
{
    // Correlates the stretch with a complex exponential at the frequency, one DFT bin, and scales
    // by 2/count so that a sine of amplitude A yields about A. For example, 0.5·sin over 480
    // samples at 48 kHz gives |sum| ≈ 0.5·480/2 = 120, and 2·120/480 = 0.5.
    std::complex<double> sum;
    for (std::size_t n = 0; n < count; ++n)
        sum += static_cast<double>(samples[from + n]) *
               std::polar(1.0, -2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate);
    return 2.0 * std::abs(sum) / static_cast<double>(count);
}

// Takes the middle element after sorting (the upper middle for an even count), or 0 for no values,
// so a few disturbed stretches cannot sway the result.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

TEST_F(JuceAudioDevice, ASineRenderedThroughTheDeviceIsRecordedClean)
{
    struct Case
    {
        std::string card;
        double hardwareRate;
    };
    // Two output-only cards, one at 48 kHz and one that runs only at 96 kHz. The receiver always
    // renders at 48 kHz, so the second recording has been through rate doubling.
    sim.setCards({Card("FE66", true, false), Card("GU74", true, false, {96000})});
    for (const auto& c : {Case{"FE66", 48000.0}, Case{"GU74", 96000.0}})
    {
        SCOPED_TRACE(c.card);
        constexpr std::int32_t kBlock = 256;
        RCPtr<LAudioDevice> device = LAudioDevice::Create({String(c.card.c_str()), LAudioDevice::kAudioTypeALSA});
        ASSERT_NE(device, nullptr);
        RCPtr<SineReceiver> receiver(new SineReceiver(*device, kBlock, 48000.0));
        device->SetCallbackReceiver(receiver);
        // Opening at 48 kHz must succeed on the 96 kHz card as well.
        ASSERT_EQ(device->Open(48000.0), 0);
        ASSERT_EQ(device->GetDefaultBufferSize(), 128);
        ASSERT_EQ(device->Start(0, 0b11, kBlock, 2), 0);
        // Waits at most 1000 × 5 ms = 5 s for 100 renders, that is 25600 frames, about 0.53 s of
        // audio at 48 kHz.
        for (int i = 0; i < 1000 && receiver->renders < 100; ++i)
            std::this_thread::sleep_for(5ms);
        device->Stop();
        device->Close();
        device->SetCallbackReceiver(nullptr);
        device = nullptr;

        // Channel 0 of the recorded S32_LE frames.
        const auto bytes = sim.recording(c.card);
        std::vector<float> samples;
        // Each frame is 8 bytes, two 4-byte S32_LE channels; only the first word is decoded, and
        // it is scaled by 2^31 into [-1, 1).
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8)
        {
            std::int32_t word = 0;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            samples.push_back(static_cast<float>(word) / 2147483648.0f);
        }

        // 10 ms stretches after the start: ten periods of the sine, and of
        // the image that doubling the rate leaves at 47 kHz.
        const auto stretch = static_cast<std::size_t>(c.hardwareRate / 100.0);
        const auto start = static_cast<std::size_t>(c.hardwareRate / 10.0);
        std::vector<double> level, neighbours, image;
        for (std::size_t from = start; from + stretch <= samples.size(); from += stretch)
        {
            level.push_back(Amplitude(samples, from, stretch, 1000.0, c.hardwareRate));
            neighbours.push_back(std::max(Amplitude(samples, from, stretch, 900.0, c.hardwareRate),
                                          Amplitude(samples, from, stretch, 1100.0, c.hardwareRate)));
            // The image is probed only on the card that ran at a higher rate than was rendered.
            if (c.hardwareRate > 48000.0)
                image.push_back(Amplitude(samples, from, stretch, 47000.0, c.hardwareRate));
        }
        // Twenty stretches, 200 ms after the skipped start, is the least the medians are trusted
        // on.
        ASSERT_GE(level.size(), 20u);
        EXPECT_NEAR(Median(level), 0.5, 0.005) << "the level rendered";
        // 0.001 is 0.2 % of the expected level.
        EXPECT_LT(Median(neighbours), 0.001) << "at 1 kHz, not beside it";
        if (!image.empty())
        {
            EXPECT_LT(Median(image), 0.5e-4) << "the interpolation filter removes the image (-80 dB)";
        }
    }
}
} // namespace
