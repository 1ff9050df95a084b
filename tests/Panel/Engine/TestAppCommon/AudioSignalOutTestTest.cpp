// The audio output test on the simulated sound card shaped as the device's
// four-output card (what the card played is checked sample by sample), and its
// fault paths on the simulated card and on fake devices.

#include "Panel/Engine/TestAppCommon/AudioSignalOutTest.h"

#include "sim/alsa/SimAlsa.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Sim::SimAlsa;
using Sim::SimPcmStream;
using Sim::SimSoundCard;
using Vx::AudioSignalOutTestConfiguration;
using Vx::LAudioDevice;
using Vx::LAudioSignalOutTest;
using Vx::LAudioSignalOutTestEngine;
using Vx::RCPtr;
using Vx::VxRESULT;
using String = Vx::StringT<char, unsigned short>;
using Samples = std::vector<float>;
using namespace std::chrono_literals;
namespace Provider = Vx::AudioSignalOutTestConfigurationProvider;

constexpr VxRESULT kFail = static_cast<VxRESULT>(0x80000008);
constexpr int kOutputs = 4;
const std::string kRn12 = "RN12, USB Audio, Direct hardware device without any conversions";
const std::string kFailedToFind =
    "  Failed to find audio device matching to \"RN12.*Direct hardware device without any conversions\"";

// The device's card: four outputs, a stereo input, both rates.
SimSoundCard Rn12Card()
{
    SimSoundCard card;
    card.id = "RN12";
    card.description = kRn12;
    SimPcmStream playback;
    playback.channelsMin = playback.channelsMax = kOutputs;
    playback.rates = {44100, 96000};
    card.playback = playback;
    SimPcmStream capture;
    capture.rates = {44100, 96000};
    card.capture = capture;
    card.captureData.assign(2 * sizeof(std::int32_t), 0);
    return card;
}

SimSoundCard OtherCard()
{
    SimSoundCard card;
    card.id = "SPK";
    card.description = "Speaker, Direct hardware device without any conversions";
    card.playback = SimPcmStream{};
    return card;
}

AudioSignalOutTestConfiguration Configuration(int index)
{
    AudioSignalOutTestConfiguration configuration;
    EXPECT_TRUE(Provider::GetConfiguration(index, configuration));
    return configuration;
}

// The card's S32_LE frames as one float channel each.
std::vector<Samples> Channels(const std::vector<uint8_t>& bytes, int channels = kOutputs)
{
    std::vector<Samples> out(static_cast<size_t>(channels));
    const size_t frameBytes = static_cast<size_t>(channels) * sizeof(std::int32_t);
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
        for (int c = 0; c < channels; ++c)
        {
            std::int32_t word = 0;
            std::memcpy(&word, bytes.data() + at + static_cast<size_t>(c) * sizeof word, sizeof word);
            out[static_cast<size_t>(c)].push_back(static_cast<float>(word / 2147483648.0));
        }
    return out;
}

bool AllZero(const Samples& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, samples.size());
    return std::all_of(samples.begin() + static_cast<long>(std::min(from, to)), samples.begin() + static_cast<long>(to),
                       [](float s) { return s == 0.0f; });
}

size_t FirstAbove(const Samples& samples, float level, size_t from = 0)
{
    for (size_t i = from; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > level)
            return i;
    return samples.size();
}

// The frequency from the rising zero crossings of samples [from, to) (the
// median of their spacings, so that a period the card played late and
// silent does not count), and the peak there.
struct SineReading
{
    double frequency = 0;
    float peak = 0;
    int crossings = 0;
};

SineReading ReadSine(const Samples& samples, double rate, size_t from, size_t to)
{
    SineReading reading;
    to = std::min(to, samples.size());
    std::vector<double> crossings;
    for (size_t i = from + 1; i < to; ++i)
    {
        reading.peak = std::max(reading.peak, std::fabs(samples[i]));
        const float before = samples[i - 1], after = samples[i];
        if (before < 0.0f && after >= 0.0f)
            crossings.push_back(static_cast<double>(i - 1) + before / (before - after));
    }
    reading.crossings = static_cast<int>(crossings.size());
    if (crossings.size() < 3)
        return reading;
    std::vector<double> spacings;
    for (size_t i = 1; i < crossings.size(); ++i)
        spacings.push_back(crossings[i] - crossings[i - 1]);
    std::nth_element(spacings.begin(), spacings.begin() + static_cast<long>(spacings.size() / 2), spacings.end());
    reading.frequency = rate / spacings[spacings.size() / 2];
    return reading;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

bool HasLine(const std::string& text, const std::string& line)
{
    const auto lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The last playback hw_params line's field.
std::string PlaybackField(const std::vector<std::string>& log, const std::string& field)
{
    std::string value;
    bool playback = false;
    for (const auto& line : log)
    {
        if (line.rfind("open ", 0) == 0)
            playback = line.find(" playback") != line.npos;
        if (!playback || line.rfind("hw_params", 0) != 0)
            continue;
        std::istringstream words(line);
        for (std::string word; words >> word;)
            if (word.rfind(field + "=", 0) == 0)
                value = word.substr(field.size() + 1);
    }
    return value;
}

class AudioSignalOut : public ::testing::Test
{
protected:
    void SetUp() override { sim.setCards({OtherCard(), Rn12Card()}); }

    // The recording's length, without reading what grows while the card plays.
    size_t RecordedFrames() const { return sim.recordingSize("RN12") / (kOutputs * sizeof(std::int32_t)); }

    // Waits until the card has played frames more than it had.
    void Play(size_t frames)
    {
        const size_t target = RecordedFrames() + frames;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (RecordedFrames() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_GE(RecordedFrames(), target);
    }

    SimAlsa sim;
};

TEST_F(AudioSignalOut, TheConfigurationsAreTheCardAtBothRates)
{
    ASSERT_EQ(Provider::GetConfigurationCount(), 2);
    const float rates[] = {44100.0f, 96000.0f};
    for (int index = 0; index < 2; ++index)
    {
        const AudioSignalOutTestConfiguration configuration = Configuration(index);
        EXPECT_STREQ(configuration.mDevicePattern.mName.GetCString(),
                     "RN12.*Direct hardware device without any conversions");
        EXPECT_EQ(configuration.mDevicePattern.mAudioType, LAudioDevice::kAudioTypeALSA);
        EXPECT_EQ(configuration.mSampleRate, rates[index]);
    }
    for (const int index : {2, -1})
    {
        AudioSignalOutTestConfiguration untouched;
        untouched.mSampleRate = 7.0f;
        VxTest::CaptureStderr assertion;
        EXPECT_FALSE(Provider::GetConfiguration(index, untouched));
        EXPECT_NE(assertion.Finish().find("AudioSignalOutTestConfigurationProvider.cpp:"), std::string::npos);
        EXPECT_EQ(untouched.mSampleRate, 7.0f);
        EXPECT_TRUE(untouched.mDevicePattern.mName.IsEmpty());
    }
}

TEST_F(AudioSignalOut, PlaysTheSineOnTheSelectedOutputsAtEitherRate)
{
    const RCPtr<LAudioSignalOutTestEngine> engine = LAudioSignalOutTestEngine::Create();
    for (int index = 0; index < 2; ++index)
    {
        const double rate = Configuration(index).mSampleRate;
        SCOPED_TRACE(rate);
        sim.clearRecordings();
        {
            VxTest::CaptureStderr trace;
            ASSERT_EQ(engine->Start(Configuration(index)), 0);
            ASSERT_EQ(engine->SetOutputMask(5), 0);
            std::string line = "Audio Output Mask: 1 0 1 ";
            for (int i = 0; i < 29; ++i)
                line += "0 ";
            EXPECT_TRUE(HasLine(trace.Finish(), line));
        }
        ASSERT_EQ(engine->SetSignalType(LAudioSignalOutTest::kSineWave), 0);
        std::uint32_t mask = 0;
        std::int32_t type = -1;
        EXPECT_EQ(engine->GetOutputMask(mask), 0);
        EXPECT_EQ(mask, 5u);
        EXPECT_EQ(engine->GetSignalType(type), 0);
        EXPECT_EQ(type, LAudioSignalOutTest::kSineWave);
        EXPECT_EQ(engine->GetTest()->GetPeriod(), 256);

        Play(static_cast<size_t>(rate / 4));
        EXPECT_EQ(engine->Stop(), 0);
        EXPECT_EQ(engine->GetTest(), nullptr);

        const auto log = sim.log("RN12");
        EXPECT_EQ(PlaybackField(log, "rate"), std::to_string(static_cast<int>(rate)));
        EXPECT_EQ(PlaybackField(log, "channels"), "4");
        EXPECT_EQ(PlaybackField(log, "period"), "256");

        const auto channels = Channels(sim.recording("RN12"));
        const Samples& signal = channels[0];
        // Silent until the mask set after the start reached a block.
        const size_t start = FirstAbove(signal, 0.5f);
        ASSERT_LT(start + static_cast<size_t>(rate / 10), signal.size());
        const SineReading sine = ReadSine(signal, rate, start, signal.size());
        EXPECT_NEAR(sine.frequency, 1000.0, 5.0);
        EXPECT_GT(sine.peak, 0.99f);
        // Channel 2 carries the same samples; 1 and 3 stay exactly silent.
        EXPECT_EQ(channels[2], signal);
        EXPECT_TRUE(AllZero(channels[1]));
        EXPECT_TRUE(AllZero(channels[3]));
    }
}

TEST_F(AudioSignalOut, MaskAndSignalChangesReachTheNextPeriodsWithoutARestart)
{
    const RCPtr<LAudioSignalOutTestEngine> engine = LAudioSignalOutTestEngine::Create();
    VxTest::CaptureStderr trace;
    ASSERT_EQ(engine->Start(Configuration(0)), 0);
    Play(4410);
    // Channel 1 and bits of channels the card lacks.
    ASSERT_EQ(engine->SetOutputMask(0xFFFFFFF2u), 0);
    Play(8820);
    const auto logBefore = sim.log("RN12");
    const auto startsBefore = std::count(logBefore.begin(), logBefore.end(), "start");
    ASSERT_EQ(engine->SetSignalType(LAudioSignalOutTest::kWhiteNoise), 0);
    Play(8820);
    const auto log = sim.log("RN12");
    EXPECT_EQ(std::count(log.begin(), log.end(), "start"), startsBefore);
    EXPECT_EQ(engine->Stop(), 0);
    trace.Finish();

    const auto channels = Channels(sim.recording("RN12"));
    for (const int silent : {0, 2, 3})
        EXPECT_TRUE(AllZero(channels[static_cast<size_t>(silent)])) << silent;
    const Samples& played = channels[1];
    const size_t sineStart = FirstAbove(played, 0.5f);
    ASSERT_LT(sineStart, played.size());
    EXPECT_GE(sineStart, 4410u);
    // The sine ends with its last negative sample; noise follows.
    size_t lastNegative = 0;
    for (size_t i = 0; i < played.size(); ++i)
        if (played[i] < 0.0f)
            lastNegative = i;
    ASSERT_GT(lastNegative, sineStart);
    EXPECT_NEAR(ReadSine(played, 44100.0, sineStart, lastNegative).frequency, 1000.0, 5.0);
    const size_t noiseStart = lastNegative + 1;
    ASSERT_LT(noiseStart + 4410, played.size());
    std::set<float> values;
    for (size_t i = noiseStart; i < played.size(); ++i)
    {
        EXPECT_GE(played[i], 0.0f);
        EXPECT_LE(played[i], 1.0f);
        values.insert(played[i]);
    }
    EXPECT_GT(values.size(), 1000u);
}

TEST_F(AudioSignalOut, TheEngineHoldsOneTestAtATime)
{
    const RCPtr<LAudioSignalOutTestEngine> engine = LAudioSignalOutTestEngine::Create();
    VxTest::CaptureStderr trace;
    ASSERT_EQ(engine->Start(Configuration(0)), 0);
    const RCPtr<LAudioSignalOutTest> first = engine->GetTest();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsRunning());
    // The card is opened again, at the other rate.
    ASSERT_EQ(engine->Start(Configuration(1)), 0);
    EXPECT_FALSE(first->IsRunning());
    ASSERT_NE(engine->GetTest(), first);
    EXPECT_TRUE(engine->GetTest()->IsRunning());
    EXPECT_EQ(PlaybackField(sim.log("RN12"), "rate"), "96000");
    EXPECT_EQ(engine->Stop(), 0);
    trace.Finish();
}

TEST_F(AudioSignalOut, AMissingOrUnopenableCardFailsTheStart)
{
    struct Case
    {
        const char* name;
        std::vector<SimSoundCard> cards;
        bool notFound;
    };
    SimSoundCard busy = Rn12Card();
    busy.busy = true;
    SimSoundCard gone = Rn12Card();
    gone.present = false;
    const std::vector<Case> cases{
        {"no such card", {OtherCard()}, true},
        {"a busy card", {OtherCard(), busy}, false},
        {"a card listed but gone", {OtherCard(), gone}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sim.setCards(c.cards);
        const RCPtr<LAudioSignalOutTestEngine> engine = LAudioSignalOutTestEngine::Create();
        VxTest::CaptureStderr trace;
        const VxRESULT result = engine->Start(Configuration(0));
        const std::string text = trace.Finish();
        EXPECT_LT(result, 0);
        if (c.notFound)
        {
            EXPECT_EQ(result, kFail);
            EXPECT_TRUE(HasLine(text, kFailedToFind));
        }
        // The failed test is held and answers the setters until stopped.
        VxTest::CaptureStderr quiet;
        EXPECT_EQ(engine->SetOutputMask(1), 0);
        EXPECT_EQ(engine->SetSignalType(LAudioSignalOutTest::kWhiteNoise), 0);
        EXPECT_EQ(engine->Stop(), 0);
        EXPECT_EQ(engine->Stop(), 1);
        EXPECT_EQ(engine->SetOutputMask(1), kFail);
    }
}

TEST_F(AudioSignalOut, ACardThatStopsWhilePlayingIsStoppedWithoutHanging)
{
    SimSoundCard card = Rn12Card();
    card.stallPlaybackPeriod = 20;
    sim.setCards({card});
    const RCPtr<LAudioSignalOutTestEngine> engine = LAudioSignalOutTestEngine::Create();
    VxTest::CaptureStderr trace;
    ASSERT_EQ(engine->Start(Configuration(0)), 0);
    ASSERT_EQ(engine->SetOutputMask(1), 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline)
    {
        const auto log = sim.log("RN12");
        if (std::find(log.begin(), log.end(), "stall") != log.end())
            break;
        std::this_thread::sleep_for(5ms);
    }
    // The audio thread found the stop in its write, which it now waits in.
    ASSERT_TRUE(VxTest::WaitUntilAsleep(VxTest::WaitForThread("Juce ALSA")));
    EXPECT_EQ(engine->Stop(), 0);
    trace.Finish();
    const auto log = sim.log("RN12");
    EXPECT_NE(std::find(log.begin(), log.end(), "stall"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "close"), log.end());
}

// Fake devices: a device that cannot be made, and one whose ring takes no
// more frames.
class AudioSignalOutOnFakes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        script.outputChannels = kOutputs;
        script.inputChannels = 0;
        script.alsaNames = {"Card"};
        VxTest::FakeAudio::gScript = &script;
        previous = LAudioDevice::SetDeviceTypeFactory(&VxTest::FakeAudio::MakeFakeType);
    }
    void TearDown() override
    {
        LAudioDevice::SetDeviceTypeFactory(previous);
        VxTest::FakeAudio::gScript = nullptr;
    }

    static RCPtr<LAudioSignalOutTest> MakeTest()
    {
        return LAudioSignalOutTest::Create({String("Card"), LAudioDevice::kAudioTypeALSA}, 256, 48000.0);
    }

    VxTest::FakeAudio::FakeScript script;
    LAudioDevice::DeviceTypeFactory previous = nullptr;
};

TEST_F(AudioSignalOutOnFakes, ADeviceThatCannotBeMadeFailsTheStart)
{
    script.creationsLeft = 0;
    const RCPtr<LAudioSignalOutTest> test = MakeTest();
    VxTest::CaptureStderr trace;
    EXPECT_EQ(test->Start(), kFail);
    trace.Finish();
    EXPECT_FALSE(test->IsRunning());
}

TEST_F(AudioSignalOutOnFakes, ABlockTheDeviceDoesNotTakeEndsTheRender)
{
    const RCPtr<LAudioSignalOutTest> test = MakeTest();
    test->SetOutputMask(0xFFFFFFF1u);
    VxTest::CaptureStderr trace;
    ASSERT_EQ(test->Start(), 0);
    EXPECT_EQ(test->GetRenderChannelCount(), kOutputs);
    EXPECT_EQ(test->GetRenderMask(), 0xFu);
    EXPECT_EQ(test->GetCaptureMask(), 0u);

    // The two periods rendered at the start fill the ring: a further period
    // finds no room, which ends the render instead of trying for ever.
    Vx::RCPtrArray<Vx::LIBuffer> capture;
    test->RenderSamples(0, 256, capture);
    EXPECT_EQ(test->GetShortRenderCount(), 1);

    // What the first period played: the sine on channel 0 alone.
    const auto outputs = script.current->Block();
    ASSERT_EQ(outputs.size(), 4u);
    EXPECT_GT(*std::max_element(outputs[0].begin(), outputs[0].end()), 0.2f);
    for (int c = 1; c < 4; ++c)
        EXPECT_TRUE(AllZero(outputs[static_cast<size_t>(c)])) << c;
    test->Stop();
    trace.Finish();
    EXPECT_FALSE(test->IsRunning());
}

// A device whose list lacks the requested size runs at its default period;
// the two periods rendered before the start come in blocks of at most twice
// the requested size, and the sine runs on across them without a jump.
TEST_F(AudioSignalOutOnFakes, ADeviceWithoutTheRequestedSizeRunsAtItsDefaultInBoundedBlocks)
{
    script.defaultBufferSize = 256;
    const RCPtr<LAudioSignalOutTest> test =
        LAudioSignalOutTest::Create({String("Card"), LAudioDevice::kAudioTypeALSA}, 64, 48000.0);
    test->SetOutputMask(1);
    VxTest::CaptureStderr trace;
    ASSERT_EQ(test->Start(), 0);
    EXPECT_EQ(test->GetPeriod(), 256);
    ASSERT_FALSE(script.opens.empty());
    EXPECT_EQ(script.opens.back().blockSize, 256);

    Samples played;
    for (int period = 0; period < 2; ++period)
    {
        const auto outputs = script.current->Block();
        played.insert(played.end(), outputs[0].begin(), outputs[0].end());
    }
    test->Stop();
    trace.Finish();
    ASSERT_EQ(played.size(), 512u);
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_NEAR(played[i], std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0), 1e-4) << i;
    EXPECT_EQ(test->GetShortRenderCount(), 0);
}

// A period the worker rendered too late (a loaded machine) is counted and
// traced, the first eight and then every 64th, and never asserted.
TEST_F(AudioSignalOutOnFakes, LatePeriodsAreCountedAndTracedNotAsserted)
{
    const RCPtr<LAudioSignalOutTest> test = MakeTest();
    VxTest::CaptureStderr trace;
    ASSERT_EQ(test->Start(), 0);
    for (int i = 0; i < 128; ++i)
        test->OnRenderDataLate(100);
    test->Stop();
    const std::string text = trace.Finish();
    EXPECT_EQ(test->GetLateCount(), 128);
    EXPECT_EQ(VxTest::AssertionsIn(text), 0) << text;
    std::vector<std::string> counts;
    for (const auto& line : Lines(text))
        if (line.rfind("LAudioSignalOutTest: Render data late counter: ", 0) == 0)
            counts.push_back(line.substr(line.rfind(':') + 2));
    EXPECT_EQ(counts, (std::vector<std::string>{"1 (100 frames)", "2 (100 frames)", "3 (100 frames)", "4 (100 frames)",
                                                "5 (100 frames)", "6 (100 frames)", "7 (100 frames)", "8 (100 frames)",
                                                "64 (100 frames)", "128 (100 frames)"}));
}

TEST_F(AudioSignalOutOnFakes, ATestLetGoOfWhilePlayingStopsItsDevice)
{
    {
        RCPtr<LAudioSignalOutTest> test = MakeTest();
        VxTest::CaptureStderr trace;
        ASSERT_EQ(test->Start(), 0);
        ASSERT_NE(script.current, nullptr);
        EXPECT_TRUE(script.current->IsStarted());
        test = nullptr;
        trace.Finish();
    }
    EXPECT_TRUE(VxTest::FakeAudio::AllDeleted(script));
}

TEST(AudioSignalOutEngine, WithoutATestTheSettersFail)
{
    const RCPtr<LAudioSignalOutTestEngine> engine = LAudioSignalOutTestEngine::Create();
    std::uint32_t mask = 9;
    std::int32_t type = 9;
    EXPECT_EQ(engine->Stop(), 1);
    EXPECT_EQ(engine->SetOutputMask(1), kFail);
    EXPECT_EQ(engine->GetOutputMask(mask), kFail);
    EXPECT_EQ(engine->SetSignalType(1), kFail);
    EXPECT_EQ(engine->GetSignalType(type), kFail);
    EXPECT_EQ(mask, 9u);
    EXPECT_EQ(type, 9);
}

TEST(AudioSignalOutMask, TheTraceTextHas32TokensBitZeroFirst)
{
    struct Case
    {
        std::uint32_t mask;
        std::string ones; // positions of "1 "
    };
    for (const Case& c : {Case{0, ""}, Case{5, "0,2"}, Case{0x80000001u, "0,31"}, Case{0xFFFFFFFFu, "all"}})
    {
        std::string expected;
        for (int bit = 0; bit < 32; ++bit)
        {
            const bool set = c.ones == "all" || (c.ones == "0,2" && (bit == 0 || bit == 2)) ||
                             (c.ones == "0,31" && (bit == 0 || bit == 31));
            expected += set ? "1 " : "0 ";
        }
        EXPECT_EQ(std::string(LAudioSignalOutTest::FormatOutputMask(c.mask).GetCString()), expected) << c.mask;
    }
    EXPECT_EQ(LAudioSignalOutTest::ChannelMask(0), 0u);
    EXPECT_EQ(LAudioSignalOutTest::ChannelMask(4), 0xFu);
    EXPECT_EQ(LAudioSignalOutTest::ChannelMask(32), 0xFFFFFFFFu);
    EXPECT_EQ(LAudioSignalOutTest::ChannelMask(40), 0xFFFFFFFFu);
}
} // namespace
