/*
 * Tests LAudioDeviceClient against a fake audio device, installed through LAudioDevice's
 * device-type factory and steered by a FakeScript that the global gScript points to. The fixture
 * installs the factory in SetUp, then in TearDown drops the client, checks that every fake object
 * was deleted and restores the previous factory. A table test drives each call from the idle (0),
 * prepared (1) and streaming (2) states and compares the result, the stderr trace, the state after
 * the call and the reference counts. Receiver records callbacks under a mutex so that threaded
 * tests can wait for them. The last tests replace a receiver during callbacks and release the
 * client in the middle of a render.
 */
#include "Panel/Engine/TestAppCommon/AudioDeviceClient.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Vx
{
// Sets the client's state atomic directly, so a test can put the client in a state that no call
// produces, such as 3 in the runtime-error test.
struct LAudioDeviceClientTestAccess
{
    static void SetState(LAudioDeviceClient& client, std::int32_t state) { client.mState.store(state); }
};
} // namespace Vx

namespace
{
using namespace VxTest::FakeAudio;
using Vx::LAudioDeviceClient;
using Vx::RCPtr;
using Vx::VxRESULT;

// Short names for the two failure codes that the table rows expect.
constexpr VxRESULT kUnexpected = Vx::VXR_E_UNEXPECTED;
constexpr VxRESULT kFail = Vx::VXR_E_FAIL;

// The captured trace as lines, assertion line numbers left out.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    // Any ".cpp:<digits>" becomes ".cpp:N", so "AudioDeviceClient.cpp:123" compares equal to the
    // expected "AudioDeviceClient.cpp:N" wherever the assertion sits.
    std::istringstream stream(std::regex_replace(text, std::regex(R"((\.cpp):\d+)"), "$1:N"));
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Each line as the client writes it for the card "Card".
std::vector<std::string> Client(std::initializer_list<const char*> texts)
{
    std::vector<std::string> lines;
    // Lines starting "JUCE" or "LAudioDevice::" come from outside the client and are kept as
    // given; every other line gets the prefix, so "StopStreaming" becomes "LAudioDeviceClient:
    // Card: StopStreaming".
    for (const char* text : texts)
        lines.push_back(std::string(text).starts_with("JUCE") || std::string(text).starts_with("LAudioDevice::")
                            ? text
                            : std::string("LAudioDeviceClient: Card: ") + text);
    return lines;
}

Vx::RCPtrArray<Vx::LIBuffer> Buffers(std::size_t channels, std::int32_t frames, float value)
{
    Vx::RCPtrArray<Vx::LIBuffer> buffers;
    for (std::size_t c = 0; c < channels; ++c)
    {
        // The size is in bytes: 4 frames of float make 16 bytes, zero-filled first and then
        // overwritten with the value.
        RCPtr<Vx::LIBuffer> buffer =
            Vx::LAudioSampleBuffer::Create(static_cast<std::uint32_t>(frames * sizeof(float)), 0, Vx::kBufferZeroFill);
        std::fill_n(static_cast<float*>(buffer->GetData()), frames, value);
        buffers.Add(buffer);
    }
    return buffers;
}

// Records what the client hands on, with a check that it names its client.
class Receiver : public Vx::LAudioDeviceClientCallbackReceiver
{
public:
    // Calls back into the client's own RenderSamples with two channels of 0.5, then records the
    // count it accepted alongside the offset, the frame count and the capture channel count.
    void RenderSamples(const RCPtr<LAudioDeviceClient>& client, std::int32_t offset, std::int32_t frames,
                       Vx::IArray<RCPtr<Vx::LIBuffer>>& capture) override
    {
        // The client's accessors work from inside its callback.
        const Vx::RCPtrArray<Vx::LIBuffer> rendered = Buffers(2, frames, 0.5f);
        const std::int32_t accepted = client->RenderSamples(0, frames, rendered);
        Record(client, "render " + std::to_string(offset) + " " + std::to_string(frames) + " from " +
                           std::to_string(capture.GetCount()) + " channels, " + std::to_string(accepted) + " accepted");
    }
    void OnAboutToStart(const RCPtr<LAudioDeviceClient>& client) override { Record(client, "about to start"); }
    void OnStopped(const RCPtr<LAudioDeviceClient>& client) override { Record(client, "stopped"); }
    void OnRenderDataLate(const RCPtr<LAudioDeviceClient>& client, std::int32_t missing) override
    {
        Record(client, "late " + std::to_string(missing));
    }
    void OnError(const RCPtr<LAudioDeviceClient>& client, const String& message) override
    {
        Record(client, std::string("error ") + message.GetCString());
    }

    // Waits until a call beginning with the text arrived.
    bool WaitFor(const std::string& prefix)
    {
        // The predicate scans every recorded call, not just the newest, so a call recorded before
        // the wait began satisfies it at once; it returns false after five seconds.
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 5s, [&] {
            for (const auto& call : calls)
                if (call.starts_with(prefix))
                    return true;
            return false;
        });
    }
    // Returns the calls and empties the list under the lock, so each Take sees only the calls made
    // since the previous one.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(calls, {});
    }

    // Set by the test to the client it made; Record marks a call from any other client, so a wrong
    // client pointer shows up in the compared strings.
    LAudioDeviceClient* expected = nullptr;

private:
    // Appends under the lock and wakes every waiter, because WaitFor may be blocked on another
    // thread.
    void Record(const RCPtr<LAudioDeviceClient>& client, std::string call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(client.Get() == expected ? std::move(call) : "from another client: " + call);
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
};

class AudioDeviceClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every fake object the factory makes reports to the script gScript points at, so the
        // pointer must be set before any client is created.
        gScript = &script;
        previousFactory = LAudioDevice::SetDeviceTypeFactory(&MakeFakeType);
    }
    void TearDown() override
    {
        // The client is dropped first because it holds the fake device; AllDeleted would fail
        // while it lives.
        client = nullptr;
        EXPECT_TRUE(AllDeleted(script));
        LAudioDevice::SetDeviceTypeFactory(previousFactory);
        gScript = nullptr;
    }

    // Creates a client for "Card" of the ALSA type and walks it to the requested state: 1
    // prepares, and 2 also starts. The setup trace is kept out of the row traces by capturing
    // stderr.
    RCPtr<LAudioDeviceClient> MakeClient(std::int32_t state, std::int32_t bufferSize = 256)
    {
        RCPtr<LAudioDeviceClient> made = LAudioDeviceClient::Create({String("Card"), LAudioDevice::kAudioTypeALSA});
        VxTest::CaptureStderr quiet;
        if (state >= 1)
        {
            EXPECT_EQ(made->PrepareStreaming(bufferSize, 48000.0), 0);
        }
        if (state >= 2)
        {
            EXPECT_EQ(made->StartStreaming(), 0);
        }
        return made;
    }

    FakeScript script;
    LAudioDevice::DeviceTypeFactory previousFactory = nullptr;
    RCPtr<LAudioDeviceClient> client;
};

TEST_F(AudioDeviceClient, EveryCallInEveryState)
{
    // The call returns a double so that both result codes and the sample rate fit one column. The
    // script is applied after the client reaches its starting state, and preparedSize is the
    // buffer size MakeClient asks for.
    struct Row
    {
        const char* name;
        std::int32_t from;
        std::function<void(FakeScript&)> script; // applied once the client is in its state
        std::function<double(LAudioDeviceClient&)> call;
        double result;
        std::vector<std::string> trace;
        std::int32_t stateAfter;
        std::int32_t preparedSize = 256;
    };
    // Returns a call that captures the size and rate, so each row can ask for its own values.
    const auto prepare = [](std::int32_t size, double rate) {
        return [=](LAudioDeviceClient& c) { return c.PrepareStreaming(size, rate); };
    };
    const auto start = [](LAudioDeviceClient& c) { return c.StartStreaming(); };
    const auto stop = [](LAudioDeviceClient& c) { return c.StopStreaming(); };
    const auto unprepare = [](LAudioDeviceClient& c) { return c.UnprepareStreaming(); };
    const auto setReceiver = [](LAudioDeviceClient& c) { return c.SetCallbackReceiver(new Receiver()); };
    const auto bufferSize = [](LAudioDeviceClient& c) { return c.GetBufferSize(); };
    const auto captureCount = [](LAudioDeviceClient& c) { return c.GetCaptureChannelCount(); };
    const auto renderCount = [](LAudioDeviceClient& c) { return c.GetRenderChannelCount(); };
    const auto sampleRate = [](LAudioDeviceClient& c) { return c.GetSampleRate(); };
    const auto render = [](LAudioDeviceClient& c) { return c.RenderSamples(0, 4, Buffers(2, 4, 1.0f)); };
    // Each of these changes the fake before the call: no listed device makes creation fail, a
    // refusal reason stops the open, zero inputs give a capture mask of 0x00, and granting 512
    // frames against 256 asked makes Start refuse.
    const auto noDevice = [](FakeScript& s) { s.alsaNames.clear(); };
    const auto refuseOpen = [](FakeScript& s) { s.refuse = [](const OpenCall&) { return std::string("busy"); }; };
    const auto noInputs = [](FakeScript& s) { s.inputChannels = 0; };
    const auto refuseBlock = [](FakeScript& s) { s.grantedBlock = [](const OpenCall&) { return 512; }; };
    const std::vector<std::string> prepareTrace =
        Client({"PrepareStreaming: sampleRateHz=48000.000000, bufferSizeFrames=256", "Creating audio device: Card",
                "Opening device for sample rate: 48000.000000", "Actual buffer size:    256",
                "Capture channel count: 2", "Render  channel cound: 2"});
    const std::vector<std::string> assertion = Client({"JUCE Assertion failure in AudioDeviceClient.cpp:N"});

    // Result 1 with an empty trace marks a call that leaves the state unchanged (prepare again
    // with the values in use, start while streaming, stop or unprepare when there is nothing to
    // undo). A second prepare is compared with the size in use, not the size first asked for:
    // after asking 500 the device uses 256, so 256 passes and 500 is unexpected.
    const std::vector<Row> rows{
        {"prepare when idle", 0, nullptr, prepare(256, 48000.0), 0, prepareTrace, 1},
        {"prepare with a size the device does not list", 0, nullptr, prepare(500, 48000.0), 0,
         Client({"PrepareStreaming: sampleRateHz=48000.000000, bufferSizeFrames=500", "Creating audio device: Card",
                 "Opening device for sample rate: 48000.000000", "Actual buffer size:    256",
                 "Capture channel count: 2", "Render  channel cound: 2"}),
         1},
        {"prepare a missing device", 0, noDevice, prepare(256, 48000.0), kFail,
         Client({"PrepareStreaming: sampleRateHz=48000.000000, bufferSizeFrames=256", "Creating audio device: Card",
                 "Failed to create audio device: Card"}),
         0},
        {"prepare a device that does not open", 0, refuseOpen, prepare(256, 48000.0), kFail,
         Client({"PrepareStreaming: sampleRateHz=48000.000000, bufferSizeFrames=256", "Creating audio device: Card",
                 "Opening device for sample rate: 48000.000000"}),
         0},
        {"prepare again with the same values", 1, nullptr, prepare(256, 48000.0), 1, {}, 1},
        {"prepare again with the size in use", 1, nullptr, prepare(256, 48000.0), 1, {}, 1, 500},
        {"prepare again with the size first asked for", 1, nullptr, prepare(500, 48000.0), kUnexpected,
         Client({"Unexpected PrepareStreaming() call: state=1"}), 1, 500},
        {"prepare again with another size", 1, nullptr, prepare(128, 48000.0), kUnexpected,
         Client({"Unexpected PrepareStreaming() call: state=1"}), 1},
        {"prepare again with another rate", 1, nullptr, prepare(256, 44100.0), kUnexpected,
         Client({"Unexpected PrepareStreaming() call: state=1"}), 1},
        {"prepare while streaming", 2, nullptr, prepare(256, 48000.0), kUnexpected,
         Client({"Unexpected PrepareStreaming() call: state=2"}), 2},
        {"start when idle", 0, nullptr, start, kUnexpected, Client({"Unexpected StartStreaming() call: state=0"}), 0},
        {"start when prepared", 1, nullptr, start, 0,
         Client({"StartStreaming", "Starting audio streaming", "Buffer size frames:    256",
                 "Capture channel mask:  0x03", "Render channel mask:   0x03", "Audio streaming start result: 0"}),
         2},
        {"start a device without inputs", 1, noInputs, start, 0,
         Client({"StartStreaming", "Starting audio streaming", "Buffer size frames:    256",
                 "Capture channel mask:  0x00", "Render channel mask:   0x03", "Audio streaming start result: 0"}),
         2},
        {"start refused by the device", 1, refuseBlock, start, LAudioDevice::kBlockSizeNotGranted,
         Client({"StartStreaming", "Starting audio streaming", "Buffer size frames:    256",
                 "Capture channel mask:  0x03", "Render channel mask:   0x03", "LAudioDevice::Start returning -207",
                 "Audio streaming start result: -207"}),
         1},
        {"start while streaming", 2, nullptr, start, 1, {}, 2},
        {"stop when idle", 0, nullptr, stop, 1, {}, 0},
        {"stop when prepared", 1, nullptr, stop, 1, {}, 1},
        {"stop while streaming", 2, nullptr, stop, 0, Client({"StopStreaming"}), 1},
        {"unprepare when idle", 0, nullptr, unprepare, 1, {}, 0},
        {"unprepare when prepared", 1, nullptr, unprepare, 0, Client({"UnprepareStreaming"}), 0},
        {"unprepare while streaming", 2, nullptr, unprepare, 0, Client({"StopStreaming", "UnprepareStreaming"}), 0},
        {"set the receiver when idle", 0, nullptr, setReceiver, 0, {}, 0},
        {"set the receiver when prepared", 1, nullptr, setReceiver, 0, {}, 1},
        {"set the receiver while streaming", 2, nullptr, setReceiver, kUnexpected,
         Client({"Unexpected SetCallbackReceiver() call: state=2"}), 2},
        {"buffer size when idle", 0, nullptr, bufferSize, 0, assertion, 0},
        {"capture channels when idle", 0, nullptr, captureCount, 0, assertion, 0},
        {"render channels when idle", 0, nullptr, renderCount, 0, assertion, 0},
        {"sample rate when idle", 0, nullptr, sampleRate, 0, assertion, 0},
        {"render when idle", 0, nullptr, render, 0, assertion, 0},
        {"buffer size in use", 1, nullptr, bufferSize, 256, {}, 1, 500},
        {"capture channels when prepared", 1, nullptr, captureCount, 2, {}, 1},
        {"render channels when prepared", 1, nullptr, renderCount, 2, {}, 1},
        {"sample rate when prepared", 1, nullptr, sampleRate, 48000.0, {}, 1},
        {"render into the device's ring while streaming", 2, nullptr, render, 4, {}, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh FakeScript, so devices and refusals of one row cannot leak into
        // the next; the fixture's script is restored after the loop for TearDown.
        FakeScript rowScript;
        gScript = &rowScript;
        client = MakeClient(row.from, row.preparedSize);
        ASSERT_EQ(client->GetState(), row.from);
        if (row.script)
            row.script(rowScript);
        // Capturing starts only after MakeClient and the row's script, so the trace holds the
        // call's own lines alone.
        VxTest::CaptureStderr captured;
        EXPECT_EQ(row.call(*client), row.result);
        EXPECT_EQ(Lines(captured.Finish()), row.trace);
        EXPECT_EQ(client->GetState(), row.stateAfter);
        // Whatever happened, the client alone holds itself; its device and the
        // reference it hands its receiver hold it only while streaming.
        EXPECT_EQ(client->GetRefCount(), row.stateAfter == 2 ? 3u : 1u);
        // The contained count is checked beside the total so that a streaming client's extra
        // references are seen to come from the device and the receiver reference.
        EXPECT_EQ(client->GetContainedRefCount(), row.stateAfter == 2 ? 2u : 0u);
        EXPECT_EQ(client->GetDeviceID(), (LAudioDevice::AudioDeviceID{String("Card"), LAudioDevice::kAudioTypeALSA}));
        {
            // Releasing a client that is still streaming writes stop and unprepare lines, which
            // are kept out of the output here.
            VxTest::CaptureStderr quiet;
            client = nullptr;
        }
        // Checked per row, after the release, against that row's own script.
        EXPECT_TRUE(AllDeleted(rowScript));
    }
    gScript = &script;
}

TEST_F(AudioDeviceClient, AStateNoOperationMakesIsARuntimeError)
{
    const std::vector<std::pair<const char*, std::function<void(LAudioDeviceClient&)>>> calls{
        {"SetCallbackReceiver", [](LAudioDeviceClient& c) { c.SetCallbackReceiver(nullptr); }},
        {"PrepareStreaming", [](LAudioDeviceClient& c) { c.PrepareStreaming(256, 48000.0); }},
        {"StartStreaming", [](LAudioDeviceClient& c) { c.StartStreaming(); }},
        {"StopStreaming", [](LAudioDeviceClient& c) { c.StopStreaming(); }},
        {"UnprepareStreaming", [](LAudioDeviceClient& c) { c.UnprepareStreaming(); }},
        {"GetBufferSize", [](LAudioDeviceClient& c) { c.GetBufferSize(); }},
        {"GetSampleRate", [](LAudioDeviceClient& c) { c.GetSampleRate(); }},
    };
    // A prepared client, so a real device exists to be closed at the end.
    client = MakeClient(1);
    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE(name);
        // Reset on every pass, so each call meets state 3 whatever the previous call left behind.
        Vx::LAudioDeviceClientTestAccess::SetState(*client, 3);
        try
        {
            call(*client);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& error)
        {
            // Only the prefix up to "Line " is compared, so the check does not depend on the line
            // number in the message.
            EXPECT_TRUE(
                std::string(error.what())
                    .starts_with("Runtime Error :  :  : Panel/Engine/TestAppCommon/AudioDeviceClient.cpp : Line "))
                << error.what();
        }
    }
    // Back in the prepared state, UnprepareStreaming closes the fake device, so TearDown's
    // AllDeleted can pass.
    Vx::LAudioDeviceClientTestAccess::SetState(*client, 1);
    VxTest::CaptureStderr quiet;
    EXPECT_EQ(client->UnprepareStreaming(), 0) << "the device is still there to close";
}

TEST_F(AudioDeviceClient, HandsEveryCallbackOnWithItselfWhileStreaming)
{
    VxTest::CaptureStderr quiet;
    // Without a receiver every callback is absorbed.
    client = MakeClient(2);
    // With no receiver set, the block and the error reach the client and go no further.
    script.current->Block();
    script.current->ReportError("unheard");
    // The client leaves streaming first, because setting a receiver while streaming is refused as
    // unexpected.
    ASSERT_EQ(client->UnprepareStreaming(), 0);

    RCPtr<Receiver> receiver(new Receiver());
    receiver->expected = client.Get();
    ASSERT_EQ(client->SetCallbackReceiver(receiver), 0);
    ASSERT_EQ(client->PrepareStreaming(256, 48000.0), 0);
    ASSERT_EQ(client->StartStreaming(), 0);
    // Starting hands on exactly one call before any block arrives.
    EXPECT_EQ(receiver->Take(), (std::vector<std::string>{"about to start"}));

    // Nothing rendered ahead: the first block is late, then rendered on the worker.
    script.current->Block();
    // Rendering happens on the device's worker thread, so the test waits for it before taking the
    // calls.
    ASSERT_TRUE(receiver->WaitFor("render"));
    script.current->ReportError("overrun");
    EXPECT_EQ(receiver->Take(),
              (std::vector<std::string>{"late 256", "render 0 256 from 2 channels, 256 accepted", "error overrun"}));

    // While streaming the receiver stays; the old one keeps receiving.  (The
    // block rendered late only paid the frames owed: this one is late too.)
    RCPtr<Receiver> other(new Receiver());
    // Refused while streaming; the old receiver stays in place and `other` gets nothing.
    EXPECT_EQ(client->SetCallbackReceiver(other), kUnexpected);
    script.current->Block();
    ASSERT_TRUE(receiver->WaitFor("render"));
    EXPECT_EQ(receiver->Take(), (std::vector<std::string>{"late 256", "render 0 256 from 2 channels, 256 accepted"}));

    // The receiver is withdrawn before the device stops: no stopped call.
    EXPECT_EQ(client->StopStreaming(), 0);
    EXPECT_TRUE(receiver->Take().empty());
    EXPECT_TRUE(other->Take().empty());
    // Clearing the receiver drops the client's reference to it, leaving only the test's, as the
    // count of 1 shows.
    EXPECT_EQ(client->SetCallbackReceiver(nullptr), 0);
    EXPECT_EQ(receiver->GetRefCount(), 1u);
}

// The callbacks reach the receiver whenever one is set, whatever the state,
// each with the client; without a receiver they are absorbed.
TEST_F(AudioDeviceClient, HandsCallbacksOnWheneverAReceiverIsSet)
{
    // States 0 and 1 only: the device interface is called directly, with no streaming device to
    // call it.
    for (const std::int32_t state : {0, 1})
    {
        SCOPED_TRACE(state);
        client = MakeClient(state);
        // The client is itself a device callback receiver; calling through this interface stands
        // in for the device.
        Vx::LAudioDeviceCallbackReceiver& asDevice = *client;
        RCPtr<Receiver> receiver(new Receiver());
        receiver->expected = client.Get();
        ASSERT_EQ(client->SetCallbackReceiver(receiver), 0);
        // One capture channel of 16 frames, so the render line reads "from 1 channels".
        Vx::RCPtrArray<Vx::LIBuffer> capture = Buffers(1, 16, 0.0f);
        {
            VxTest::CaptureStderr quiet;
            asDevice.OnAboutToStart();
            asDevice.RenderSamples(0, 16, capture);
            asDevice.OnRenderDataLate(7);
            asDevice.OnError("heard");
            asDevice.OnStopped();
        }
        const std::vector<std::string> calls = receiver->Take();
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[0], "about to start");
        // Only the prefix is compared: the accepted count at the end depends on the state, since
        // rendering when idle asserts and accepts 0.
        EXPECT_TRUE(calls[1].starts_with("render 0 16 from 1 channels")) << calls[1];
        EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()),
                  (std::vector<std::string>{"late 7", "error heard", "stopped"}));

        ASSERT_EQ(client->SetCallbackReceiver(nullptr), 0);
        asDevice.OnError("unheard");
        EXPECT_TRUE(receiver->Take().empty());
        EXPECT_EQ(receiver->GetRefCount(), 1u);
        // Handing a callback on takes a reference to the client for the call; the count of 1 shows
        // that it is released afterwards.
        EXPECT_EQ(client->GetRefCount(), 1u) << "no reference of a call is left behind";
        client = nullptr;
    }
}

// A receiver is never replaced in the middle of a callback: once
// SetCallbackReceiver returned, the receiver it replaced is in no call and
// gets none, while another thread hands callbacks on all the time.
TEST_F(AudioDeviceClient, AReceiverIsNeverReplacedDuringACallback)
{
    class RaceReceiver : public Vx::LAudioDeviceClientCallbackReceiver
    {
    public:
        explicit RaceReceiver(std::atomic<int>& violations) : mViolations(violations) {}
        void RenderSamples(const RCPtr<LAudioDeviceClient>&, std::int32_t, std::int32_t,
                           Vx::IArray<RCPtr<Vx::LIBuffer>>&) override
        {
        }
        void OnAboutToStart(const RCPtr<LAudioDeviceClient>&) override {}
        void OnStopped(const RCPtr<LAudioDeviceClient>&) override {}
        void OnRenderDataLate(const RCPtr<LAudioDeviceClient>&, std::int32_t) override {}
        // A violation is counted if the receiver is already retired on entry or after the yield,
        // which catches a call still running, or started, after its replacement returned.
        void OnError(const RCPtr<LAudioDeviceClient>&, const String&) override
        {
            if (retired.load())
                ++mViolations;
            calls.fetch_add(1);
            // Long enough for the other thread to try a replacement meanwhile.
            std::this_thread::yield();
            if (retired.load())
                ++mViolations;
        }
        std::atomic<bool> retired{false};
        std::atomic<int> calls{0};

    private:
        std::atomic<int>& mViolations;
    };

    client = MakeClient(1);
    std::atomic<int> violations{0};
    std::atomic<bool> done{false};
    // The thread holds its own reference to the client, so the client outlives any early return;
    // it hands errors on until done is set.
    std::thread device([&, held = client] {
        Vx::LAudioDeviceCallbackReceiver& asDevice = *held;
        while (!done.load())
            asDevice.OnError("race");
    });
    // Ends the other thread however the test ends.
    struct Join
    {
        std::atomic<bool>& done;
        std::thread& thread;
        // Sets done before joining, since the thread's loop only ends on that flag.
        ~Join()
        {
            done.store(true);
            thread.join();
        }
    } join{done, device};
    int total = 0;
    RCPtr<RaceReceiver> current(new RaceReceiver(violations));
    ASSERT_EQ(client->SetCallbackReceiver(current), 0);
    // Two hundred replacements, each racing the callback thread.
    for (int i = 0; i < 200; ++i)
    {
        RCPtr<RaceReceiver> next(new RaceReceiver(violations));
        // Each receiver gets calls before it goes.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Waits, at most five seconds, until the current receiver has had a call, so every
        // receiver is seen in use before it is replaced.
        while (current->calls.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_GT(current->calls.load(), 0) << "the callbacks reach no receiver";
        ASSERT_EQ(client->SetCallbackReceiver(next), 0);
        // Marked retired only after SetCallbackReceiver returned, so any call it sees from now on
        // counts as a violation.
        current->retired.store(true);
        total += current->calls.load();
        current = next;
    }
    ASSERT_EQ(client->SetCallbackReceiver(nullptr), 0);
    EXPECT_EQ(violations.load(), 0);
    // Each of the 200 replaced receivers had at least one call before it went, so the total is at
    // least 200.
    EXPECT_GE(total, 200);
    // After clearing, the last receiver is held by the test alone.
    EXPECT_EQ(current->GetRefCount(), 1u);
}

TEST_F(AudioDeviceClient, ReleasingTheLastReferenceWhileStreamingUnpreparesIt)
{
    // The worker is held inside a render call until the release has reached
    // the client (it withdraws from the device, lowering its contained count):
    // the release waits for that call and unprepares on the releasing thread.
    class HoldingReceiver : public Receiver
    {
    public:
        // Notes the contained count, signals that it is inside, then spins until the count changes
        // (the release has reached the client) or five seconds pass, and only then renders as
        // Receiver does.
        void RenderSamples(const RCPtr<LAudioDeviceClient>& client, std::int32_t offset, std::int32_t frames,
                           Vx::IArray<RCPtr<Vx::LIBuffer>>& capture) override
        {
            const std::uint32_t contained = client->GetContainedRefCount();
            inside = true;
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (client->GetContainedRefCount() == contained && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            reachedInside = client->GetContainedRefCount() != contained;
            Receiver::RenderSamples(client, offset, frames, capture);
        }
        std::atomic<bool> inside{false}, reachedInside{false};
    };
    RCPtr<HoldingReceiver> receiver(new HoldingReceiver());
    client = MakeClient(1);
    receiver->expected = client.Get();
    {
        VxTest::CaptureStderr quiet;
        ASSERT_EQ(client->SetCallbackReceiver(receiver), 0);
        ASSERT_EQ(client->StartStreaming(), 0);
    }
    receiver->Take();
    // Nothing is rendered ahead, so this block makes the worker call the receiver, where it is
    // held.
    script.current->Block();
    // The release must start only once the worker is held inside the render call.
    while (!receiver->inside.load())
        std::this_thread::yield();

    VxTest::CaptureStderr captured;
    std::thread releaser([&] {
        // Moving out leaves the fixture's member null, so this thread's reference is the last and
        // its release does the unprepare here.
        RCPtr<LAudioDeviceClient> last = std::move(client);
        last = nullptr;
        // Everything is gone when the release returns.
        EXPECT_TRUE(AllDeleted(script)) << "the device is closed and gone";
        EXPECT_EQ(receiver->GetRefCount(), 1u) << "and the client with it";
    });
    releaser.join();
    EXPECT_TRUE(receiver->reachedInside.load()) << "the release ran while the call was in progress";
    // The release stops and unprepares on the releasing thread, in that order.
    EXPECT_EQ(Lines(captured.Finish()), Client({"StopStreaming", "UnprepareStreaming"}));
    // The call in progress completed with its client.
    EXPECT_EQ(receiver->Take(), (std::vector<std::string>{"late 256", "render 0 256 from 2 channels, 256 accepted"}));
}
} // namespace
