#pragma once

// The pages' world with MIDI and the boot loader's tools: the simulated
// sequencer with one controller board ("Control Surface", Midi Through
// unplugged), the MIDI manager installed as the application's, and the
// simulated system tools first on PATH.  The byte helpers (Bytes, BytesOf)
// are the MIDI protocol tests', so that a test may include both worlds.

#include "JuceBackend/juce_linux_SequencerCalls.h"
#include "Panel/Engine/TestAppCommon/MidiClient.h"
#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "sim/SimControllerBoard.h"
#include "sim/SimSequencer.h"
#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"
#include "tests/Panel/UI/TestAppCommon/PageWorld.h"
#include "tests/support/SimTools.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace VxTest
{
// Waits until a client is handed the marker message (Active Sensing).
class MarkerWatcher : public Vx::LMidiClientCallbackReceiver
{
public:
    void HandleMidiMessage(const Vx::MidiMessage& message, std::uint32_t) override
    {
        if (message.GetCount() != 1 || static_cast<std::uint8_t>(message.GetDataConst()[0]) != kMarker)
            return;
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mMarked = true;
        }
        mArrived.notify_all();
    }
    bool WaitForMarker(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mArrived.wait_for(lock, limit, [&] { return mMarked; });
    }

    static constexpr std::uint8_t kMarker = 0xFE;

private:
    std::mutex mMutex;
    std::condition_variable mArrived;
    bool mMarked = false;
};

// The manager as the application's for its lifetime.
class ScopedPageMidiManager
{
public:
    explicit ScopedPageMidiManager(const Vx::RCPtr<Vx::LMidiManager>& manager)
    {
        Current() = manager;
        Vx::SetMidiManagerProvider(&Provide);
    }
    ~ScopedPageMidiManager()
    {
        Vx::SetMidiManagerProvider(nullptr);
        Current() = nullptr;
    }
    ScopedPageMidiManager(const ScopedPageMidiManager&) = delete;
    ScopedPageMidiManager& operator=(const ScopedPageMidiManager&) = delete;

private:
    static Vx::RCPtr<Vx::LMidiManager>& Current()
    {
        static Vx::RCPtr<Vx::LMidiManager> manager;
        return manager;
    }
    static Vx::RCPtr<Vx::LMidiManager> Provide() { return Current(); }
};

class MidiPageWorld : public PageWorld
{
public:
    static constexpr const char* kBoard = "Control Surface";

    MidiPageWorld()
    {
        board = std::make_unique<Sim::SimControllerBoard>(sequencer, kBoard);
        sequencer.removeDevice(Sim::SimSequencer::midiThroughClient);
    }

    ~MidiPageWorld() override
    {
        CloseTop();
        scope.reset();
        manager = nullptr;
    }

    // The pages go before the manager: their clients hold its ports.  The
    // device double holds its pages, so it goes too.
    void CloseTop()
    {
        if (!h.window.IsNull())
            h.window->CreateTopControl(Vx::StringT<char, unsigned short>());
        device = nullptr;
    }

    // The manager of the application, with the board found by detection.
    void InstallManager(bool detect = true)
    {
        manager = Vx::LMidiManager::Create();
        scope = std::make_unique<ScopedPageMidiManager>(manager);
        if (detect)
        {
            ASSERT_EQ(manager->DetectPorts(), 0);
        }
    }

    // Sends the messages from the board, waits until the MIDI service has
    // handed each of them (and whatever the board sent before) to every
    // client listening on the board's port, then delivers what the pages
    // posted of them.  A client of the test's own listens there meanwhile and
    // waits for a marker sent after them: the service hands a message to all
    // its clients before it takes the next, so once the marker is here, a
    // message a page did not act on was not acted on, rather than still on
    // its way.
    void SendAndSettle(const std::vector<std::vector<std::uint8_t>>& messages)
    {
        const auto watcher = Vx::MakeRCPtr<MarkerWatcher>();
        const auto witness = Vx::LMidiClient::Create(kBoard, "", watcher);
        ASSERT_EQ(witness->Open(), 0);
        for (const auto& message : messages)
            EXPECT_TRUE(board->send(message));
        EXPECT_TRUE(board->send({MarkerWatcher::kMarker}));
        EXPECT_TRUE(watcher->WaitForMarker()) << "handed out";
        witness->Close();
        Settle();
    }

    // First: its environment is set before any thread starts and given back
    // after every thread ended.
    ScopedSimTools tools;
    Sim::SimSequencer sequencer;
    juce::ScopedSequencerCalls installed{sequencer};
    std::unique_ptr<Sim::SimControllerBoard> board;
    Vx::RCPtr<Vx::LMidiManager> manager;
    std::unique_ptr<ScopedPageMidiManager> scope;
};
} // namespace VxTest
