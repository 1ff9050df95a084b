/*
 * Exercises the sine and white noise generators and the WAV file writer. Buffers fills each buffer
 * with kUntouched, so any sample a generator writes stands out, and Samples reads a buffer back as
 * floats. The generator tests check phase carried across blocks, gain from decibels, and refused
 * settings, which they detect by the JUCE assertion text captured from stderr. The WaveFileWriter
 * fixture makes a fresh temporary directory for each test and reads the output back with JUCE's
 * WAV reader. It checks exact samples, failure codes, a size limit enforced in a child process,
 * and that only plain files are replaced.
 */
#include "Panel/Engine/TestAppCommon/SineWaveGenerator.h"
#include "Panel/Engine/TestAppCommon/WaveFileWriter.h"
#include "Panel/Engine/TestAppCommon/WhiteNoiseGenerator.h"

#include "VxFramework/MidiAndAudio/Audio/AudioDevice.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MalformedText.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{
using Vx::RCPtr;
using String = Vx::StringT<char, unsigned short>;

// 7.0 lies outside every range these tests render: sine output stays within about ±2 and noise
// within [0, gain). A sample equal to it was therefore never written.
constexpr float kUntouched = 7.0f;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Buffers of the sizes given, every sample kUntouched; a size below 0 is a null entry.
Vx::RCPtrArray<Vx::LIBuffer> Buffers(std::vector<int> sizes)
{
    Vx::RCPtrArray<Vx::LIBuffer> buffers;
    for (const int size : sizes)
    {
        if (size < 0)
        {
            buffers.Add(nullptr);
            continue;
        }
        // The size is given in bytes: 32 samples give a 128-byte buffer.
        RCPtr<Vx::LIBuffer> buffer = Vx::LAudioSampleBuffer::Create(static_cast<std::uint32_t>(size * sizeof(float)));
        std::fill_n(static_cast<float*>(buffer->GetData()), size, kUntouched);
        buffers.Add(buffer);
    }
    return buffers;
}

std::vector<float> Samples(const RCPtr<Vx::LIBuffer>& buffer)
{
    const float* data = static_cast<const float*>(buffer->GetData());
    // The sample count comes from the byte size, so a 128-byte buffer gives 32 floats.
    return std::vector<float>(data, data + buffer->GetSize() / sizeof(float));
}

bool Asserted(const std::string& trace, const char* file)
{
    // Matches JUCE's assertion prefix followed by the file name and a colon, so an assertion from
    // some other file does not count.
    return trace.find(std::string("JUCE Assertion failure in ") + file + ":") != std::string::npos;
}

TEST(SineWaveGenerator, StartsAtZeroAndRunsOnAcrossBlocksWithinOneTurn)
{
    Vx::SineWaveGenerator sine(0.0, 1000.0, 44100.0);
    // The increment is 2π·1000/44100, about 0.1425 radians per sample.
    EXPECT_DOUBLE_EQ(sine.GetPhaseIncrement(), kTwoPi * 1000.0 / 44100.0);
    EXPECT_EQ(sine.GetGain(), 1.0f);
    auto buffers = Buffers({1000});
    int n = 0;
    // The block sizes add up to exactly 1000. Each block is rendered at offset 0, so the buffer's
    // front holds only the latest block. n counts samples across all the blocks, which proves the
    // phase carries over between calls and stays wrapped below 2π.
    for (const int block : {1, 7, 44, 256, 692})
    {
        sine.Render(buffers, 0, block);
        EXPECT_GE(sine.GetPhase(), 0.0);
        EXPECT_LT(sine.GetPhase(), kTwoPi);
        const auto samples = Samples(buffers[0]);
        if (n == 0)
        {
            // The phase starts at 0, so the first sample is exactly sin 0.
            EXPECT_EQ(samples[0], 0.0f) << "the first sample";
        }
        for (int i = 0; i < block; ++i, ++n)
            ASSERT_NEAR(samples[static_cast<std::size_t>(i)], std::sin(kTwoPi * 1000.0 * n / 44100.0), 2e-4)
                << "sample " << n << " of a block of " << block;
    }
}

TEST(SineWaveGenerator, GainFollowsDecibels)
{
    struct Case
    {
        double db;
        float gain;
    };
    // The gain is 10^(dB/20): -6 dB gives 0.501187 and -20 dB gives 0.1. -200 dB gives 1e-10,
    // which is within the 1e-6 tolerance of 0, as is -300 dB.
    for (const auto& c :
         {Case{0.0, 1.0f}, Case{-6.0, 0.501187f}, Case{-20.0, 0.1f}, Case{-200.0, 0.0f}, Case{-300.0, 0.0f}})
    {
        Vx::SineWaveGenerator sine(0.0, 1000.0, 48000.0);
        sine.SetGainDb(c.db);
        EXPECT_NEAR(sine.GetGain(), c.gain, 1e-6) << c.db << " dB";
        EXPECT_EQ(sine.GetGainDb(), c.db);
        auto buffers = Buffers({48});
        // 1000 Hz at 48000 Hz repeats every 48 samples. Sample 12 sits at phase π/2, so the peak
        // equals the gain.
        sine.Render(buffers, 0, 48); // one period
        const auto samples = Samples(buffers[0]);
        EXPECT_NEAR(*std::max_element(samples.begin(), samples.end()), c.gain, 1e-5) << c.db << " dB";
    }
}

TEST(SineWaveGenerator, AGeneratorWithoutIncrementAssertsAndWritesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(Vx::SineWaveGenerator&)> change;
    };
    // Each change leaves a generator that Render refuses.
    const std::vector<Case> cases{
        {"frequency 0", [](Vx::SineWaveGenerator& s) { s.SetFrequency(0.0); }},
        {"rate 0", [](Vx::SineWaveGenerator& s) { s = Vx::SineWaveGenerator(0.0, 1000.0, 0.0); }},
        {"default", [](Vx::SineWaveGenerator& s) { s = Vx::SineWaveGenerator(); }},
        {"rate only", [](Vx::SineWaveGenerator& s) { s = Vx::SineWaveGenerator(48000.0); }},
    };
    for (const auto& c : cases)
    {
        Vx::SineWaveGenerator sine(0.0, 1000.0, 48000.0);
        c.change(sine);
        auto buffers = Buffers({16, 16});
        VxTest::CaptureStderr captured;
        // Rendering twice asserts twice, hence exactly two trace lines. Both buffers must still
        // hold only kUntouched.
        sine.Render(buffers, 0, 16);
        sine.Render(buffers, 0, 16);
        const std::string trace = captured.Finish();
        EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 2) << c.name << ": " << trace;
        EXPECT_TRUE(Asserted(trace, "SineWaveGenerator.cpp")) << c.name;
        EXPECT_EQ(Samples(buffers[0]), std::vector<float>(16, kUntouched)) << c.name;
        EXPECT_EQ(Samples(buffers[1]), std::vector<float>(16, kUntouched)) << c.name;
    }
}

TEST(SignalGenerators, OutOfRangeSettingsAreAssertedAndKept)
{
    struct Case
    {
        const char* name;
        std::function<float()> make; // the gain made
        float gain;
    };
    // Out-of-range values assert but are kept, not clamped. 6 dB gives 10^(6/20) = 1.995262 rather
    // than 1, and negative frequencies or rates leave the gain at 1.
    const std::vector<Case> cases{
        {"sine above 0 dB", [] { return Vx::SineWaveGenerator(6.0, 1000.0, 48000.0).GetGain(); }, 1.995262f},
        {"sine at a negative frequency", [] { return Vx::SineWaveGenerator(0.0, -1.0, 48000.0).GetGain(); }, 1.0f},
        {"sine at a negative rate", [] { return Vx::SineWaveGenerator(0.0, 1.0, -48000.0).GetGain(); }, 1.0f},
        {"noise above 0 dB", [] { return Vx::WhiteNoiseGenerator(6.0, 48000.0).GetGain(); }, 1.995262f},
        {"noise at a negative rate", [] { return Vx::WhiteNoiseGenerator(0.0, -1.0).GetGain(); }, 1.0f},
    };
    for (const auto& c : cases)
    {
        VxTest::CaptureStderr captured;
        EXPECT_NEAR(c.make(), c.gain, 1e-5) << c.name;
        const std::string trace = captured.Finish();
        // Either file name is accepted, since the cases come from both generators.
        EXPECT_TRUE(Asserted(trace, "SineWaveGenerator.cpp") || Asserted(trace, "WhiteNoiseGenerator.cpp")) << c.name;
    }
}

// Over 100000 samples, the noise must stay in [0, gain), reach above 0.99·gain, and average within
// 0.01 of gain/2.
TEST(WhiteNoiseGenerator, StaysWithinZeroAndItsGain)
{
    for (const double db : {0.0, -6.0})
    {
        RCPtr<Vx::LWhiteNoiseGenerator> noise = Vx::LWhiteNoiseGenerator::Create(db, 48000.0);
        auto buffers = Buffers({100000});
        noise->Render(buffers, 0, 100000);
        const auto samples = Samples(buffers[0]);
        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        EXPECT_GE(*low, 0.0f) << db;
        EXPECT_LT(*high, noise->GetGain()) << db;
        EXPECT_GT(*high, 0.99f * noise->GetGain()) << db << " dB: spread over the whole range";
        double sum = 0;
        for (const float sample : samples)
            sum += sample;
        EXPECT_NEAR(sum / samples.size(), noise->GetGain() / 2.0, 0.01) << db;
    }
    // Each generator has its own sequence.
    auto first = Buffers({64});
    auto second = Buffers({64});
    Vx::WhiteNoiseGenerator(0.0, 48000.0).Render(first, 0, 64);
    Vx::WhiteNoiseGenerator(0.0, 48000.0).Render(second, 0, 64);
    // Two generators with the same settings must not produce the same 64 samples.
    EXPECT_NE(Samples(first[0]), Samples(second[0]));
    // Without a gain the bounds stay (0, 1), from the engine's default seed:
    // its first word is 3499211612.
    auto seeded = Buffers({64});
    Vx::WhiteNoiseGenerator(48000.0).Render(seeded, 0, 64);
    // The first sample is the first 32-bit word scaled by 2^-32, which places it in [0, 1). A
    // default-constructed generator must then give the same 64 samples as one built with only a
    // rate.
    EXPECT_EQ(Samples(seeded[0])[0], 3499211612.0f * 0x1p-32f);
    auto again = Buffers({64});
    Vx::WhiteNoiseGenerator().Render(again, 0, 64);
    EXPECT_EQ(Samples(again[0]), Samples(seeded[0]));
}

// Both generators: the block at its offset in every buffer of the list,
// nothing outside it, and nothing written where the block does not fit.
TEST(SignalGenerators, FillEveryBufferOfTheListWithTheSameBlock)
{
    struct Generator
    {
        const char* name;
        std::function<void(Vx::IArray<RCPtr<Vx::LIBuffer>>&, std::int32_t, std::int32_t)> render;
    };
    // One instance of each kind serves every case below. Its sine phase moves on between renders,
    // which is harmless because samples are only compared with each other and with kUntouched.
    auto sine = Vx::LSineWaveGenerator::Create(0.0, 1000.0, 48000.0);
    auto noise = Vx::LWhiteNoiseGenerator::Create(0.0, 48000.0);
    const std::vector<Generator> generators{
        {"sine", [&](auto& list, std::int32_t offset, std::int32_t count) { sine->Render(list, offset, count); }},
        {"noise", [&](auto& list, std::int32_t offset, std::int32_t count) { noise->Render(list, offset, count); }},
    };
    for (const auto& g : generators)
    {
        SCOPED_TRACE(g.name);
        auto buffers = Buffers({32, 32, 32});
        // Offset 8 and count 16 in 32-sample buffers write samples 8 to 23, leaving 16 samples, 0
        // to 7 and 24 to 31, untouched.
        g.render(buffers, 8, 16);
        const auto first = Samples(buffers[0]);
        // Every buffer must equal the first, so noise writes one block to all buffers rather than
        // fresh values for each.
        for (std::uint32_t b = 1; b < 3; ++b)
            EXPECT_EQ(Samples(buffers[b]), first) << "buffer " << b;
        EXPECT_EQ(std::count(first.begin(), first.end(), kUntouched), 16);
        EXPECT_EQ(std::count(first.begin() + 8, first.begin() + 24, kUntouched), 0);

        // An empty list: nothing happens.
        Vx::RCPtrArray<Vx::LIBuffer> none;
        g.render(none, 0, 16);

        struct Bad
        {
            const char* name;
            std::vector<int> sizes;
            std::int32_t offset, count;
            bool firstWritten;
        };
        // If the first buffer cannot take the block (too short, negative offset or count, or
        // null), nothing is written anywhere. If only a later buffer is short or missing, the
        // other buffers still get the block. For both generators, the assertion names
        // SineWaveGenerator.cpp.
        for (const auto& bad :
             {Bad{"past the first buffer", {16, 32}, 8, 16, false}, Bad{"negative offset", {16}, -1, 4, false},
              Bad{"negative count", {16}, 0, -4, false}, Bad{"null first buffer", {-1, 16}, 0, 4, false},
              Bad{"another buffer too short", {16, 8, 16}, 4, 8, true},
              Bad{"another buffer missing", {16, -1, 16}, 4, 8, true}})
        {
            SCOPED_TRACE(bad.name);
            auto list = Buffers(bad.sizes);
            VxTest::CaptureStderr captured;
            g.render(list, bad.offset, bad.count);
            EXPECT_TRUE(Asserted(captured.Finish(), "SineWaveGenerator.cpp"));
            if (list[0] != nullptr)
            {
                const auto first = Samples(list[0]);
                // Samples 4 to 11 are exactly the block of the cases with offset 4 and count 8.
                // They must be fully written when firstWritten is set and fully untouched
                // otherwise.
                EXPECT_EQ(std::count(first.begin() + 4, first.begin() + 12, kUntouched), bad.firstWritten ? 0 : 8);
            }
            if (list.GetCount() > 1 && list[1] != nullptr)
            {
                // The second buffer stays untouched in every bad case, including a long enough one
                // behind a first buffer that refused.
                EXPECT_EQ(Samples(list[1]), std::vector<float>(list[1]->GetSize() / sizeof(float), kUntouched));
            }
            if (bad.firstWritten)
            {
                EXPECT_EQ(Samples(list[2]), Samples(list[0])) << "the buffers that hold the block get it";
            }
        }
    }
}

class WaveFileWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, which is why it needs a mutable string. TearDown
        // removes the whole directory.
        std::string pattern = (std::filesystem::temp_directory_path() / "wavXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        path = (directory / "out.wav").string();
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // The file's samples as JUCE's reader gives them, left-justified 32-bit.
    std::vector<std::vector<int>> ReadBack(unsigned int channels, int bits, double rate)
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader(
            format.createReaderFor(new juce::FileInputStream(juce::File(path)), true));
        if (reader == nullptr)
        {
            ADD_FAILURE() << "no WAV file";
            return {};
        }
        EXPECT_EQ(reader->numChannels, channels);
        EXPECT_EQ(reader->bitsPerSample, static_cast<unsigned int>(bits));
        EXPECT_EQ(reader->sampleRate, rate);
        // JUCE must find no metadata in the written file.
        EXPECT_TRUE(reader->metadataValues.getAllKeys().isEmpty());
        std::vector<std::vector<int>> samples(channels, std::vector<int>(reader->lengthInSamples));
        std::vector<int*> pointers;
        for (auto& channel : samples)
            pointers.push_back(channel.data());
        // Reads as integers into one vector per channel, covering the whole file.
        reader->read(pointers.data(), static_cast<int>(channels), 0, static_cast<int>(reader->lengthInSamples), false);
        return samples;
    }

    std::filesystem::path directory;
    std::string path;
};

TEST_F(WaveFileWriter, WritesSamplesThatReadBackExactly)
{
    // Multiples of 1/128 below one half: every whole-number depth holds them
    // exactly; 32 bits are floats, read back as their bits.
    constexpr int kFrames = 300;
    std::vector<float> left(kFrames), right(kFrames);
    for (int i = 0; i < kFrames; ++i)
    {
        // Left holds (i%127 − 63)/128, from -63/128 to 63/128, and right holds (63 − i%101)/128.
        // Both stay within ±63/128, below one half.
        left[static_cast<std::size_t>(i)] = static_cast<float>(i % 127 - 63) / 128.0f;
        right[static_cast<std::size_t>(i)] = static_cast<float>(63 - i % 101) / 128.0f;
    }
    const auto expected = [](float sample, int bits) {
        // A whole-number depth reads back left-justified, so k/128 becomes k·2^24. For example,
        // 0.25 gives 32·2^24 = 2^29, and 32 bits compare the raw float bits.
        return bits == 32 ? std::bit_cast<int>(sample) : static_cast<int>(std::lround(sample * 128.0f)) * (1 << 24);
    };
    for (const int bits : {8, 16, 24, 32})
    {
        SCOPED_TRACE(bits);
        RCPtr<Vx::LWaveFileWriter> writer = Vx::LWaveFileWriter::Create();
        ASSERT_EQ(writer->Open(String(path.c_str()), 2, bits, 48000.0), 0);
        const float* channels[] = {left.data(), right.data()};
        // In two writes: the start sample picks up where the first ended.
        ASSERT_EQ(writer->Write(channels, 2, 0, 100), 0);
        // The second call writes frames 100 to 299 of the same arrays, so the file holds all 300
        // in order.
        ASSERT_EQ(writer->Write(channels, 2, 100, kFrames - 100), 0);
        ASSERT_EQ(writer->Close(), 0);
        const auto samples = ReadBack(2, bits, 48000.0);
        ASSERT_EQ(samples.size(), 2u);
        ASSERT_EQ(samples[0].size(), static_cast<std::size_t>(kFrames));
        for (int i = 0; i < kFrames; ++i)
        {
            ASSERT_EQ(samples[0][static_cast<std::size_t>(i)], expected(left[static_cast<std::size_t>(i)], bits)) << i;
            ASSERT_EQ(samples[1][static_cast<std::size_t>(i)], expected(right[static_cast<std::size_t>(i)], bits)) << i;
        }
    }
}

TEST_F(WaveFileWriter, BuffersAndMissingChannels)
{
    auto buffers = Buffers({64});
    std::fill_n(static_cast<float*>(buffers[0]->GetData()), 64, 0.25f);
    RCPtr<Vx::LWaveFileWriter> writer = Vx::LWaveFileWriter::Create();
    ASSERT_EQ(writer->Open(String(path.c_str()), 2, 16, 44100.0), 0);
    // One buffer for a file of two channels: the second is silent.
    ASSERT_EQ(writer->WriteBuffers(buffers, 16, 48), 0);
    EXPECT_EQ(writer->WriteBuffers(buffers, 32, 48), Vx::VXR_E_FAIL) << "past the buffer's end";
    auto withNull = Buffers({64, -1});
    EXPECT_EQ(writer->WriteBuffers(withNull, 0, 8), Vx::VXR_E_FAIL);
    writer = nullptr; // closes
    const auto samples = ReadBack(2, 16, 44100.0);
    ASSERT_EQ(samples.size(), 2u);
    // 0.25 at 16 bits reads back as 1 << 29.
    EXPECT_EQ(samples[0], std::vector<int>(48, 1 << 29));
    EXPECT_EQ(samples[1], std::vector<int>(48, 0));
}

TEST_F(WaveFileWriter, BadCallsFailAndLoseNothing)
{
    const float samples[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float* channels[] = {samples};
    RCPtr<Vx::LWaveFileWriter> writer = Vx::LWaveFileWriter::Create();
    EXPECT_EQ(writer->Write(channels, 1, 0, 4), Vx::VXR_E_FAIL) << "before Open";
    auto buffers = Buffers({4});
    EXPECT_EQ(writer->WriteBuffers(buffers, 0, 4), Vx::VXR_E_FAIL) << "before Open";

    {
        // The existing file must survive every failed Open below.
        std::ofstream existing(path);
        existing << "keep me";
    }
    struct Case
    {
        const char* name;
        std::string path;
        std::int32_t channels, bits;
        double rate;
    };
    // Each case has one bad setting. After each, Write fails too, so a failed Open leaves nothing
    // open.
    for (const auto& c : {Case{"relative path", "out.wav", 1, 16, 48000.0}, Case{"no channels", path, 0, 16, 48000.0},
                          Case{"too many channels", path, 256, 16, 48000.0}, Case{"12 bits", path, 1, 12, 48000.0},
                          Case{"rate 0", path, 1, 16, 0.0}, Case{"negative rate", path, 1, 16, -48000.0},
                          Case{"rate beyond 32 bits", path, 1, 16, 5e9},
                          Case{"no such directory", (directory / "missing" / "out.wav").string(), 1, 16, 48000.0}})
    {
        EXPECT_EQ(writer->Open(String(c.path.c_str()), c.channels, c.bits, c.rate), Vx::VXR_E_FAIL) << c.name;
        EXPECT_EQ(writer->Write(channels, 1, 0, 4), Vx::VXR_E_FAIL) << c.name << ": nothing open";
        std::ifstream kept(path);
        std::string text;
        std::getline(kept, text);
        EXPECT_EQ(text, "keep me") << c.name;
    }

    // A good Open replaces the file; bad writes on it fail.
    ASSERT_EQ(writer->Open(String(path.c_str()), 1, 16, 48000.0), 0);
    // A null channel list, a negative start and a negative count fail, while zero frames succeeds.
    EXPECT_EQ(writer->Write(nullptr, 1, 0, 4), Vx::VXR_E_FAIL);
    EXPECT_EQ(writer->Write(channels, 1, -1, 4), Vx::VXR_E_FAIL);
    EXPECT_EQ(writer->Write(channels, 1, 0, -4), Vx::VXR_E_FAIL);
    EXPECT_EQ(writer->Write(channels, 1, 0, 0), 0) << "nothing to write";
    ASSERT_EQ(writer->Close(), 0);
    EXPECT_EQ(writer->Write(channels, 1, 0, 4), Vx::VXR_E_FAIL) << "after Close";
    // The good Open replaced the old text with a WAV file. Every failed write left it with no
    // samples.
    EXPECT_TRUE(ReadBack(1, 16, 48000.0)[0].empty());
}

// A path that is no valid UTF-8 reaches the file system made valid.
TEST_F(WaveFileWriter, APathThatIsNoValidUtf8IsWrittenMadeValid)
{
    const float samples[4] = {0.5f, 0.25f, 0.0f, -0.5f};
    const float* channels[] = {samples};
    RCPtr<Vx::LWaveFileWriter> writer = Vx::LWaveFileWriter::Create();
    const std::string asked = (directory / (VxTest::kMalformedName + ".wav")).string();
    // Open accepts the name, and the file appears under the made-valid name as the directory's
    // only entry.
    ASSERT_EQ(writer->Open(String(asked.c_str()), 1, 16, 48000.0), 0);
    ASSERT_EQ(writer->Write(channels, 1, 0, 4), 0);
    ASSERT_EQ(writer->Close(), 0);
    path = (directory / (VxTest::kMalformedNameMadeValid + ".wav")).string();
    // 0.5, 0.25, 0 and -0.5 at 16 bits read back as 2^30, 2^29, 0 and -2^30.
    EXPECT_EQ(ReadBack(1, 16, 48000.0)[0], (std::vector<int>{1 << 30, 1 << 29, 0, -(1 << 30)}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()), 1);
}

// Files may grow only so far in a child process, where writes beyond the
// limit fail as on a full medium: what each call answered, and what the
// file then holds.
TEST_F(WaveFileWriter, AWriteThatFailsIsReportedAndTheHeaderClaimsOnlyWhatTheFileHolds)
{
    // The size of the header alone.
    RCPtr<Vx::LWaveFileWriter> writer = Vx::LWaveFileWriter::Create();
    ASSERT_EQ(writer->Open(String(path.c_str()), 1, 16, 48000.0), 0);
    ASSERT_EQ(writer->Close(), 0);
    // Measured from an empty mono 16-bit file. room in each case is counted on top of this size.
    const auto headerSize = static_cast<rlim_t>(std::filesystem::file_size(path));

    std::vector<float> block(1000);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>(static_cast<int>(i % 64) - 32) / 128.0f;
    const float* channels[] = {block.data()};
    struct Case
    {
        const char* name;
        int bits;
        std::int32_t frames;
        int writes;
        // Bytes the file may hold beyond its header.
        rlim_t room;
        // Bit 0 the Open, bits 1 to 4 the writes, bit 5 the Close: set for 0.
        int answers;
        std::int32_t framesKept;
        // The pad byte after data of an odd length, which the RIFF size
        // counts whether or not it could be written.
        std::uintmax_t padMissing;
    };
    // First case: 16-bit writes of 1000 frames are 2000 bytes each, so two fit in 5000 and the
    // third fails. answers 0b000111 means the Open and writes 1 and 2 succeeded. Second case:
    // three 8-bit writes of 999 bytes fill 2997 exactly. The odd-length pad byte no longer fits,
    // so only the Close fails.
    const Case cases[] = {
        // Two blocks and a half fit: the third write fails, and so does
        // every later one and the Close.
        {"a full medium in the third block", 16, 1000, 4, 5000, 0b000111, 2000, 0},
        // The data fits, the pad byte at its end does not.
        {"a full medium only at the close", 8, 999, 3, 999 * 3, 0b001111, 999 * 3, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        const VxTest::ChildResult child = VxTest::RunInChild([&] {
            // Ignoring SIGXFSZ makes a write beyond the limit fail with an error instead of ending
            // the child. 255 marks a failed setrlimit and cannot be confused with answers, which
            // never exceed 63.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{headerSize + c.room, headerSize + c.room};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 255;
            RCPtr<Vx::LWaveFileWriter> wav = Vx::LWaveFileWriter::Create();
            int answers = wav->Open(String(path.c_str()), 1, c.bits, 48000.0) == 0 ? 1 : 0;
            for (int i = 0; i < c.writes; ++i)
                answers |= wav->Write(channels, 1, 0, c.frames) == 0 ? 2 << i : 0;
            answers |= wav->Close() == 0 ? 32 : 0;
            return answers;
        });
        ASSERT_FALSE(child.timedOut);
        ASSERT_TRUE(WIFEXITED(child.status));
        EXPECT_EQ(WEXITSTATUS(child.status), c.answers);

        // The file is whole up to the last write that worked: its header
        // claims those samples and no more than the file holds.
        const auto samples = ReadBack(1, c.bits, 48000.0);
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_EQ(samples[0].size(), static_cast<std::size_t>(c.framesKept));
        std::ifstream file(path, std::ios::binary);
        char riff[8] = {};
        file.read(riff, sizeof riff);
        std::uint32_t riffSize = 0;
        std::memcpy(&riffSize, riff + 4, sizeof riffSize);
        // The RIFF size field at bytes 4 to 7 counts everything after the first 8 bytes. In the
        // second case it also counts the pad byte that never reached the file.
        EXPECT_EQ(static_cast<std::uintmax_t>(riffSize) + 8, std::filesystem::file_size(path) + c.padMissing);
    }
}

// Only a plain file at the path is replaced: a link is never followed, and a
// link, a folder or a pipe stays as it was.
TEST_F(WaveFileWriter, NothingButAPlainFileAtThePathIsReplaced)
{
    // A file outside the path, used to detect any write made through a link.
    const std::filesystem::path outside = directory / "outside";
    std::filesystem::create_directory(outside);
    {
        std::ofstream(outside / "kept") << "kept";
    }
    struct Case
    {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a link to a file that does not exist", [&] { std::filesystem::create_symlink(outside / "made.wav", path); }},
        {"a link to a file", [&] { std::filesystem::create_symlink(outside / "kept", path); }},
        {"a folder", [&] { std::filesystem::create_directory(path); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    };
    RCPtr<Vx::LWaveFileWriter> writer = Vx::LWaveFileWriter::Create();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        c.plant();
        // The type is read without following links, and must be the same after the refused Open.
        const auto type = std::filesystem::symlink_status(path).type();
        EXPECT_EQ(writer->Open(String(path.c_str()), 1, 16, 48000.0), Vx::VXR_E_FAIL);
        EXPECT_EQ(writer->Close(), 0) << "nothing open";
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), type);
        // Open must not create a link's missing target.
        EXPECT_FALSE(std::filesystem::exists(outside / "made.wav"));
        std::ifstream kept(outside / "kept");
        std::string text;
        std::getline(kept, text);
        EXPECT_EQ(text, "kept");
    }
    std::filesystem::remove(path);
}
} // namespace
