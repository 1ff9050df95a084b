#pragma once

// What the audio output pages' tests and benchmark share: the simulated sound
// card shaped as the device's four-output card, what it played read back as
// float channels, and the pages' world: the fixture skin of
// tests/Panel/UI/fixtures/audiopages in the views' harness, its main control
// over the engine (without the device library, so that every value is kept
// and posted back by the engine itself), and a device module double as
// "viewDevice" that hands the audio output test's ids to the page.

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceControlClientInterface.h"
#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "Panel/Main/ControlRegistrations.h"
#include "Panel/UI/TestAppCommon/AudioOutTestConfigurationView.h"
#include "Panel/UI/TestAppCommon/AudioOutTestView.h"
#include "Panel/UI/TestAppCommon/OutputSelectPanel.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/Controls/Panel.h"
#include "sim/alsa/SimAlsa.h"
#include "tests/Panel/UI/DeviceViewDouble.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace VxTest::AudioPages
{
using Samples = std::vector<float>;
constexpr int kOutputs = 4;
// The audio output test's first parameter id: one verdict per configuration.
constexpr std::int32_t kFirstParamID = 80;
inline const char* const kCardId = "RN12";

// The device's card: four outputs, a stereo input, both rates; on the test's
// clock, its time goes on only as Play drives it.
inline Sim::SimSoundCard Rn12Card(bool testClock = false)
{
    Sim::SimSoundCard card;
    card.testClock = testClock;
    card.id = kCardId;
    card.description = "RN12, USB Audio, Direct hardware device without any conversions";
    Sim::SimPcmStream playback;
    playback.channelsMin = playback.channelsMax = kOutputs;
    playback.rates = {44100, 96000};
    card.playback = playback;
    Sim::SimPcmStream capture;
    capture.rates = {44100, 96000};
    card.capture = capture;
    card.captureData.assign(2 * sizeof(std::int32_t), 0);
    return card;
}

// The card's S32_LE frames as one float channel each.
inline std::vector<Samples> Channels(const std::vector<uint8_t>& bytes, int channels = kOutputs)
{
    std::vector<Samples> out(static_cast<size_t>(channels));
    const size_t frameBytes = static_cast<size_t>(channels) * sizeof(std::int32_t);
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
    {
        for (int c = 0; c < channels; ++c)
        {
            std::int32_t word = 0;
            std::memcpy(&word, bytes.data() + at + static_cast<size_t>(c) * sizeof word, sizeof word);
            out[static_cast<size_t>(c)].push_back(static_cast<float>(word / 2147483648.0));
        }
    }
    return out;
}

inline size_t FirstAbove(const Samples& samples, float level, size_t from = 0)
{
    for (size_t i = from; i < samples.size(); ++i)
    {
        if (std::fabs(samples[i]) > level)
            return i;
    }
    return samples.size();
}

inline bool AllZero(const Samples& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
}

// The frequency from the median spacing of the rising zero crossings of
// samples [from, to), and the peak there.
struct SineReading
{
    double frequency = 0;
    float peak = 0;
};

inline SineReading ReadSine(const Samples& samples, double rate, size_t from, size_t to)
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
    if (crossings.size() < 3)
        return reading;
    std::vector<double> spacings;
    for (size_t i = 1; i < crossings.size(); ++i)
        spacings.push_back(crossings[i] - crossings[i - 1]);
    std::nth_element(spacings.begin(), spacings.begin() + static_cast<long>(spacings.size() / 2), spacings.end());
    reading.frequency = rate / spacings[spacings.size() / 2];
    return reading;
}

// The device module: hands the audio output test's ids to the view attached
// over it; every other id is its own, and its values are dropped.
class AudioDeviceDouble : public DeviceViewDouble
{
public:
    using DeviceViewDouble::DeviceViewDouble;

    using Vx::LControl::GetValue;
    using Vx::LControl::SetValue;

    void AttachAudioOutTest(const Vx::RCPtr<Vx::LAudioOutTestView>& view)
    {
        mView = view;
        view->Attach(this, kFirstParamID, 0);
    }
    Vx::RCPtr<Vx::LParameterizedModule> GetModule(std::int32_t paramID) override
    {
        if (!mView.IsNull() && paramID >= kFirstParamID &&
            paramID < kFirstParamID + static_cast<std::int32_t>(Vx::IAudioOutTest::kSpan))
            return mView->GetModule(paramID);
        return Vx::RCPtr<Vx::LParameterizedModule>(this);
    }
    // The values of every other id are dropped.
    std::int32_t SetValue(const Vx::ParamDescriptor&, const Vx::Variant&, std::uint32_t) override { return 0; }
    Vx::VxRESULT RemoveContainedReferences() override
    {
        mView = nullptr;
        return DeviceViewDouble::RemoveContainedReferences();
    }

private:
    Vx::RCPtr<Vx::LAudioOutTestView> mView;
};

inline void RegisterAudioPagesTypes(Vx::LControlFactory& factory)
{
    Vx::RegisterApplicationControlTypes(factory);
    factory.RegisterControlType(Vx::LControlFactory::Text("Test.DeviceDouble"), &Vx::CreateControl<AudioDeviceDouble>);
}

inline HarnessSetup AudioPagesSetup()
{
    // The fixture folder lies beside the views' golden pictures.
    HarnessSetup setup = ViewHarness::Application(ViewHarness::Application().goldens + "/../fixtures/audiopages");
    setup.registerApplicationTypes = &RegisterAudioPagesTypes;
    return setup;
}

// A folder without the device library: the engine keeps values itself.
class EmptyDirectory
{
public:
    EmptyDirectory()
    {
        char pattern[] = "/tmp/audiopages-XXXXXX";
        const char* made = mkdtemp(pattern);
        mPath = made != nullptr ? made : "/nonexistent-audiopages";
    }
    ~EmptyDirectory() { rmdir(mPath.c_str()); }
    EmptyDirectory(const EmptyDirectory&) = delete;
    EmptyDirectory& operator=(const EmptyDirectory&) = delete;
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// The audio output test's page on the simulated card.
class AudioPagesWorld
{
public:
    AudioPagesWorld() { Vx::SetRootModuleEngineProvider(&Provide); }
    ~AudioPagesWorld()
    {
        CaptureStderr quiet;
        if (!h.window.IsNull())
            h.window->CreateTopControl(Vx::StringT<char, unsigned short>());
        Engine() = nullptr;
        Vx::SetRootModuleEngineProvider(nullptr);
        quiet.Finish();
    }
    AudioPagesWorld(const AudioPagesWorld&) = delete;
    AudioPagesWorld& operator=(const AudioPagesWorld&) = delete;

    // The engine, the page (its first tab showing after the idle handlers
    // ran) and the test attached at its ids.
    void Start()
    {
        Engine() = Vx::MakeRCPtr<Vx::LRootModuleEngine>();
        ASSERT_EQ(Engine()->Start(0), 0);
        h.CreateTop("audioMain");
        device = h.Find<AudioDeviceDouble>({"viewDevice"});
        ASSERT_FALSE(device.IsNull());
        view = h.Find<Vx::LAudioOutTestView>({"viewDevice", "pageArea", "audioOutTest"});
        ASSERT_FALSE(view.IsNull());
        device->AttachAudioOutTest(view);
        Settle();
    }

    Vx::RCPtr<Vx::LAudioOutTestConfigurationView> Page(int index)
    {
        return Vx::RCPtr<Vx::LAudioOutTestConfigurationView>(
            dynamic_cast<Vx::LAudioOutTestConfigurationView*>(view->GetTabControl()->GetPage(index).Get()));
    }
    Vx::RCPtr<Vx::LControl> InPage(int index, std::initializer_list<const char*> path)
    {
        return VxTest::Part<Vx::LControl>(Vx::RCPtr<Vx::LControl>(Page(index).Get()), path);
    }

    // Idle passes until nothing is pending (bounded).
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
        {
            if (!h.Idle() && i >= 3)
                break;
        }
    }

    std::int32_t Value(std::int32_t paramID)
    {
        Vx::Variant value;
        Engine()->GetParamValue(Vx::ParamDescriptor(paramID), value);
        return value.GetInt8();
    }

    // The recording grows while the card plays (it is emptied only between
    // streams): marks and slices are taken in frames, and only the slice is
    // read.
    size_t RecordedFrames(int channels = kOutputs) const
    {
        return sim.recordingSize(kCardId) / (static_cast<size_t>(channels) * sizeof(std::int32_t));
    }
    std::vector<Samples> ChannelsSince(size_t frame, int channels = kOutputs) const
    {
        return Channels(sim.recording(kCardId, frame * static_cast<size_t>(channels) * sizeof(std::int32_t)), channels);
    }

    // Until the card has played frames more than it had.  A card on the
    // test's clock goes on a period at a time once both its streams run, each
    // once the last was played and the shown page's test has rendered every
    // block asked of it: however long a busy machine holds the page's threads
    // off, the card never runs ahead of them.  The 20 s only end a test whose
    // product hangs.
    void Play(size_t frames, int channels = kOutputs)
    {
        const size_t target = RecordedFrames(channels) + frames;
        if (!OnTestClock())
        {
            WaitFor([&] { return RecordedFrames(channels) >= target; });
        }
        else
        {
            const Vx::RCPtr<Vx::LAudioSignalOutTest> test =
                Page(view->GetTabControl()->GetSelectedIndex())->GetEngine()->GetTest();
            ASSERT_FALSE(test.IsNull()) << "the shown page plays";
            ASSERT_GT(test->GetPeriod(), 0);
            const size_t period = static_cast<size_t>(test->GetPeriod());
            ASSERT_TRUE(WaitFor([&] { return RunningStreams() == 2; })) << "the card's streams never started:\n"
                                                                        << LogText();
            const size_t first = RecordedFrames(channels);
            const std::uint32_t rendered = test->GetRenderedPeriodCount();
            while (RecordedFrames(channels) < target)
            {
                const size_t before = sim.recordingSize(kCardId);
                ASSERT_EQ(sim.advance(kCardId, 1), 2) << "both streams take the period";
                ASSERT_TRUE(WaitFor([&] { return sim.recordingSize(kCardId) > before; })) << "no period played";
                const auto blocks = static_cast<std::uint32_t>((RecordedFrames(channels) - first) / period);
                ASSERT_TRUE(WaitFor([&] { return test->GetRenderedPeriodCount() - rendered >= blocks; }))
                    << "the page's test rendered no block";
            }
        }
        ASSERT_GE(RecordedFrames(channels), target);
    }

    // True once done() holds, false when it did not within 20 s: the bound
    // only ends a test whose product hangs.
    template <typename Done>
    static bool WaitFor(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    }

    bool OnTestClock() const
    {
        for (const auto& card : sim.getCards())
        {
            if (card.id == kCardId)
                return card.testClock;
        }
        return false;
    }
    // The card's log, a line each, for a failure's message.
    std::string LogText() const
    {
        std::string text;
        for (const auto& line : sim.log(kCardId))
            text += line + "\n";
        return text;
    }
    // The streams of the card's last opening that started and did not stop
    // since.  A device closed under a thread stuck on the card stops its
    // streams twice (one drop under the thread, one in the close): only the
    // lines after the last close count.
    int RunningStreams() const
    {
        int running = 0;
        for (const auto& line : sim.log(kCardId))
            running = line == "close" ? 0 : running + (line == "start" ? 1 : line == "stop" ? -1 : 0);
        return running;
    }

    static Vx::RCPtr<Vx::LRootModuleEngine> Provide() { return Engine(); }
    static Vx::RCPtr<Vx::LRootModuleEngine>& Engine()
    {
        static Vx::RCPtr<Vx::LRootModuleEngine> engine;
        return engine;
    }

    Sim::SimAlsa sim;
    EmptyDirectory directory;
    Vx::ScopedDeviceControlClientDirectory lookup{directory.Path()};
    ViewHarness h{AudioPagesSetup()};
    Vx::RCPtr<AudioDeviceDouble> device;
    Vx::RCPtr<Vx::LAudioOutTestView> view;
};
} // namespace VxTest::AudioPages
