#pragma once

// The MIDI test labels' world: the simulated sequencer with one controller
// board found by the MIDI manager as the control surface, the real engine over
// the simulated device-control library, and the views' harness on the
// labels' fixture skin, with the main control and a device module double as
// "viewDevice".  Tests describe their labels or pages under the device double
// (DescribeUnderDevice), each with the first parameter id and span it takes
// in the parameter tree (create parameters "FIRST_PARAM_ID", "PARAM_SPAN").

#include "JuceBackend/juce_linux_SequencerCalls.h"
#include "Panel/Engine/TestAppCommon/MidiClient.h"
#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "Panel/UI/DriverCommon/MainControl.h"
#include "VxFramework/Controls/Panel.h"
#include "sim/SimControllerBoard.h"
#include "sim/SimDeviceControl.h"
#include "sim/SimSequencer.h"
#include "tests/Panel/UI/DeviceViewDouble.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VxTest
{
using Bytes = std::vector<int>;

inline Bytes BytesOf(const Vx::IArray<signed char>& bytes)
{
    Bytes out;
    for (std::uint32_t i = 0; i < bytes.GetCount(); ++i)
        out.push_back(static_cast<unsigned char>(bytes.GetDataConst()[i]));
    return out;
}

// Counts what a client is given; waits for a count.
class CountingReceiver : public Vx::LMidiClientCallbackReceiver
{
public:
    void HandleMidiMessage(const Vx::MidiMessage&, std::uint32_t) override
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            ++mCount;
        }
        mArrived.notify_all();
    }
    std::size_t Count()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }
    std::size_t WaitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mArrived.wait_for(lock, limit, [&] { return mCount >= count; });
        return mCount;
    }

private:
    std::mutex mMutex;
    std::condition_variable mArrived;
    std::size_t mCount = 0;
};
// The device module: the modules among its direct children take the ids
// their create parameters give; every other id is nobody's.
class MidiDeviceDouble : public DeviceViewDouble
{
public:
    using DeviceViewDouble::DeviceViewDouble;

    void Attach(Vx::LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex) override;
    Vx::RCPtr<Vx::LParameterizedModule> GetModule(std::int32_t paramID) override;

private:
    struct Slot
    {
        std::int32_t first;
        std::int32_t span;
        Vx::RCPtr<Vx::LParameterizedModule> module;
    };
    std::vector<Slot> mSlots;
};

class MidiLabelWorld : public ::testing::Test
{
protected:
    static constexpr const char* kBoard = "Control Surface";

    MidiLabelWorld();
    ~MidiLabelWorld() override;

    // A child of the device double taking the ids from first on.
    Vx::RCPtr<Vx::LControlDescriptor> DescribeUnderDevice(const char* name, const char* className,
                                                          std::int32_t firstParamID, std::int32_t span = 1,
                                                          int looks = 4);
    // A direction arrow of two looks under the label.
    void DescribeArrow(const Vx::RCPtr<Vx::LControlDescriptor>& label);

    // The engine, the main control and the tree; the engine's first listing
    // is delivered.
    void Start();
    template <class T>
    Vx::RCPtr<T> Find(std::initializer_list<const char*> path)
    {
        return Part<T>(Vx::RCPtr<Vx::LControl>(device), path);
    }

    // Idle passes until the condition holds or 10 s pass; its last value.
    bool IdleUntil(const std::function<bool()>& condition);
    // Plays the script and idles until it is sent and its effects came back.
    void Play(const Sim::SimControllerBoard::Script& script);
    // Waits until the labels evaluated everything the board sent, then
    // delivers what came back to the views.
    void Settle();
    // The status the parameter model holds for the id.
    int Status(std::int32_t paramID);
    // Messages the board received so far (after it took every one).
    std::vector<std::vector<int>> BoardMessages();
    void ClearBoardMessages() { boardMessagesSeen = board->getReceivedMessages().size(); }

    static Vx::RCPtr<Vx::LRootModuleEngine> Engine() { return sEngine; }
    static inline Vx::RCPtr<Vx::LRootModuleEngine> sEngine;

    Sim::SimSequencer sequencer;
    juce::ScopedSequencerCalls installed{sequencer};
    std::unique_ptr<Sim::SimControllerBoard> board;
    Vx::RCPtr<Vx::LMidiManager> manager;
    Sim::SimDeviceControlLibrary library;
    ViewHarness h;
    Vx::RCPtr<Vx::LControlDescriptor> mainDescriptor;
    Vx::RCPtr<Vx::LControlDescriptor> deviceDescriptor;
    Vx::RCPtr<Vx::LMainControl> main;
    Vx::RCPtr<MidiDeviceDouble> device;
    std::size_t boardMessagesSeen = 0;
    int markerDevice = -1;
    Vx::RCPtr<CountingReceiver> markerWatcher = Vx::MakeRCPtr<CountingReceiver>();
    Vx::RCPtr<Vx::LMidiClient> markerClient;
};
} // namespace VxTest
