#pragma once

// The pages' world with MIDI and the boot loader's tools: the simulated
// sequencer with one controller board ("Control Surface", Midi Through
// unplugged), the MIDI manager installed as the application's, and the
// simulated system tools first on PATH.

#include "JuceBackend/juce_linux_SequencerCalls.h"
#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "sim/SimControllerBoard.h"
#include "sim/SimSequencer.h"
#include "tests/Panel/UI/TestAppCommon/PageWorld.h"
#include "tests/support/SimTools.h"

#include <memory>
#include <vector>

namespace VxTest
{
using Bytes = std::vector<int>;

inline Bytes BytesOf(const std::vector<std::uint8_t>& bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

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
