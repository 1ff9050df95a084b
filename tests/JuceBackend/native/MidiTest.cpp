/*
 * Runs JUCE's Linux MIDI backend against a simulated ALSA sequencer, so that device listing,
 * opening, delivery on the input thread, output, connection checks and refused calls can be tested
 * without hardware. Each fixture test builds a SimSequencer holding one device and installs it for
 * the backend's sequencer calls. TearDown then checks that every handle the backend opened has
 * been closed. Recorder collects what the input thread delivers under a mutex and lets a test wait
 * for a count, while two helpers read /proc to find threads by name and sample their state. The
 * last group feeds AlsaMidiInputDecoder hand-built events to check System Exclusive reassembly and
 * dropping.
 */
#include "JuceBackend/juce_linux_SequencerCalls.h"
#include "JuceBackend/native/juce_linux_Midi.h"
#include "sim/SimSequencer.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/MalformedText.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using Sim::SimSequencer;

// A System Exclusive message of the given length: F0, a counting payload, F7.
Bytes SysEx(size_t length)
{
    // Length must be at least two: front() and back() need an element, and with one byte the F7
    // would overwrite the F0.
    Bytes bytes(length);
    bytes.front() = 0xF0;
    // Taking i modulo 0x80 keeps every payload byte below 0x80, so none can be read as a status
    // byte. For example, SysEx(5) gives F0 01 02 03 F7.
    for (size_t i = 1; i + 1 < length; ++i)
        bytes[i] = static_cast<uint8_t>(i % 0x80);
    bytes.back() = 0xF7;
    return bytes;
}

// Records what an input hands its callback, and on which thread.
class Recorder : public juce::MidiInputCallback
{
public:
    // Called on the backend's input thread while the test thread may be reading. The lock guards
    // the vector and the name, and the bytes are copied into a vector the recorder owns.
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto* data = message.getRawData();
        messages.emplace_back(data, data + message.getRawDataSize());
        // Only a juce::Thread has a name to record; on any other thread the previous name stays.
        if (auto* thread = juce::Thread::getCurrentThread())
            threadName = thread->getThreadName().toStdString();
        // Notifying after the append, still under the lock, lets WaitFor's predicate see the new
        // size when it wakes.
        arrived.notify_all();
    }

    // Everything received once count messages are in, or what came within the time.
    std::vector<Bytes> WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate absorbs spurious wake-ups. On timeout the call returns whatever arrived,
        // so the caller's size or equality check fails instead of the test hanging.
        arrived.wait_for(lock, limit, [&] { return messages.size() >= count; });
        return messages;
    }

    std::vector<Bytes> Received()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }

    std::string ThreadName()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return threadName;
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Bytes> messages;
    std::string threadName;
};

// The kernel ids of this process's threads with that name.
std::vector<int> ThreadsNamed(const std::string& name)
{
    std::vector<int> found;
    // If the directory cannot be opened, the result is an empty list.
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
        {
            // Skips the "." and ".." entries; every other entry is named by a numeric thread id.
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string threadName;
            // The comm file holds the name followed by a newline, and getline drops that newline
            // before the comparison.
            std::getline(comm, threadName);
            if (threadName == name)
                found.push_back(std::stoi(entry->d_name));
        }
        closedir(tasks);
    }
    return found;
}

// How many of a few looks find the thread asleep (state S in /proc).
int TimesFoundAsleep(int thread, int looks)
{
    int asleep = 0;
    for (int i = 0; i < looks; ++i)
    {
        // The stat file is reopened on each look because each read is a snapshot of that moment.
        std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "tid (name) state ...": the name may hold blanks, the state follows its ')'.
        const auto close = line.rfind(')');
        // For a line such as "123 (Juce MIDI Input) S 1 ...", close points at the ')', close + 1
        // at the blank and close + 2 at the state letter.
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S')
            ++asleep;
        // Spacing the looks 2 ms apart makes ten looks span about 20 ms, so one brief wake-up
        // cannot decide the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return asleep;
}

// Returns an empty identifier when no listed device has that name. Opening by an empty identifier
// then yields null, as the opening-failure test checks.
juce::String IdentifierOf(const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
{
    for (const auto& device : devices)
        if (device.name == name)
            return device.identifier;
    return {};
}

// Starts the input only if it opened. On failure it returns null so callers can ASSERT on it.
std::unique_ptr<juce::MidiInput> OpenInput(const juce::String& name, Recorder& recorder)
{
    auto input = juce::MidiInput::openDevice(IdentifierOf(juce::MidiInput::getAvailableDevices(), name), &recorder);
    if (input != nullptr)
        input->start();
    return input;
}

std::unique_ptr<juce::MidiOutput> OpenOutput(const juce::String& name)
{
    return juce::MidiOutput::openDevice(IdentifierOf(juce::MidiOutput::getAvailableDevices(), name));
}

class MidiBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests rely on this first added device becoming client 20, with its port 0 giving the
        // identifier "20-0".
        usbDevice = sequencer.addDevice("USB MIDI Device", {{"USB MIDI Device MIDI 1"}});
        ASSERT_EQ(usbDevice, 20);
    }

    void TearDown() override
    {
        // Every object of the backend is gone: so is every client it opened.
        EXPECT_EQ(sequencer.getNumOpenHandles(), 0);
    }

    // The sequencer is declared before installed, so installed is destroyed first and uninstalls
    // the calls while the sequencer still exists.
    SimSequencer sequencer;
    juce::ScopedSequencerCalls installed{sequencer};
    int usbDevice = -1;
};
} // namespace

TEST_F(MidiBackend, ListsOnePortPerReadableOrWritablePortByClientNameAndNumbersDuplicates)
{
    sequencer.addDevice("Twin", {{"Twin port"}});
    // A port readable by subscribers is a source and lists as an input; the writable port lists as
    // an output. The identifiers checked below show the second Twin's port 0 among the inputs and
    // its port 1 among the outputs.
    sequencer.addDevice("Twin", {{"Out only", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ},
                                 {"In only", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE}});

    juce::StringArray inputs, outputs;
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        inputs.add(device.name);
    for (const auto& device : juce::MidiOutput::getAvailableDevices())
        outputs.add(device.name);

    // The System client is never listed; Midi Through is.
    const juce::StringArray expected{"Midi Through", "USB MIDI Device", "Twin (1)", "Twin (2)"};
    // Devices are listed in client order, and duplicate client names get " (1)" and " (2)" in that
    // order.
    EXPECT_EQ(inputs, expected);
    EXPECT_EQ(outputs, expected);

    const auto inputDevices = juce::MidiInput::getAvailableDevices();
    EXPECT_EQ(inputDevices[3].identifier, "28-0") << "the read-only port of the second Twin";
    EXPECT_EQ(juce::MidiOutput::getAvailableDevices()[3].identifier, "28-1");

    // JUCE's older way, by the index in the listing, opens the same ports.
    Recorder recorder;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    EXPECT_EQ(juce::MidiInput::getDevices(), expected);
    // Index 1 is "USB MIDI Device", port "20-0". Output index 3 is "Twin (2)", whose writable port
    // is "28-1".
    auto input = juce::MidiInput::openDevice(1, &recorder);
    auto output = juce::MidiOutput::openDevice(3);
    // The listing has four entries, so index 9 opens nothing.
    EXPECT_EQ(juce::MidiInput::openDevice(9, &recorder), nullptr);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(input->getIdentifier(), "20-0");
    EXPECT_EQ(output->getName(), "Twin (2)");
    EXPECT_TRUE(juce::isConnected(*input));
    EXPECT_TRUE(juce::isConnected(*output));
}

// Any program may open a sequencer client under any name; the listing runs at
// start-up and on every replug.
TEST_F(MidiBackend, AClientNameThatIsNoValidUtf8IsListedMadeValidAndItsPortsOpen)
{
    const int client = sequencer.addDevice(VxTest::kMalformedName, {{"port"}});
    const juce::String listed(juce::CharPointer_UTF8(VxTest::kMalformedNameMadeValid.c_str()));
    // Both listings are checked with the same expectations, since the name is made valid for
    // inputs and outputs alike.
    for (const auto& devices : {juce::MidiInput::getAvailableDevices(), juce::MidiOutput::getAvailableDevices()})
    {
        // The three entries are Midi Through, USB MIDI Device and the new client.
        ASSERT_EQ(devices.size(), 3);
        EXPECT_EQ(devices[2].name.toStdString(), VxTest::kMalformedNameMadeValid);
        EXPECT_EQ(devices[2].identifier, juce::String(client) + "-0");
    }

    Recorder recorder;
    // Opening by the listed, made-valid name must find the client whose raw name is malformed.
    auto input = OpenInput(listed, recorder);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->getName(), listed);
    ASSERT_TRUE(sequencer.sendFromDevice(client, 0, {0x90, 0x40, 0x10}));
    EXPECT_EQ(recorder.WaitFor(1).size(), 1u);
}

TEST_F(MidiBackend, AnInputOpenedByItsListingReceivesOnTheMidiInputThread)
{
    Recorder recorder;
    auto input = OpenInput("USB MIDI Device", recorder);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->getName(), "USB MIDI Device");

    // The shared input client and its port carry JUCE's input name.
    const int own = 128;
    // The backend's shared input client is the first client it opens, and this sequencer hands it
    // id 128.
    EXPECT_EQ(sequencer.getClientName(own), "Juce Midi Input");
    const auto subscriptions = sequencer.getSubscriptions();
    // Exactly one subscription exists, running from the device to the backend's client.
    ASSERT_EQ(subscriptions.size(), 1u);
    EXPECT_EQ(subscriptions[0].senderClient, usbDevice);
    EXPECT_EQ(subscriptions[0].destClient, own);

    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0x90, 0x3C, 0x7F}));
    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0xB0, 0x07, 0x40}));
    const auto received = recorder.WaitFor(2);
    EXPECT_EQ(received, (std::vector<Bytes>{{0x90, 0x3C, 0x7F}, {0xB0, 0x07, 0x40}}));
    // The name was recorded inside the callback, so this proves delivery happened on the backend's
    // input thread.
    EXPECT_EQ(recorder.ThreadName(), "Juce MIDI Input");
}

// An input thread held off the processor for longer than a stop used to give
// it (half a second), as a loaded machine holds it off: the stop waits for it
// to end rather than kill it ("killing thread by force", JUCE's last resort,
// after which the process crashed).
TEST_F(MidiBackend, StoppingAnInputWaitsForItsThreadHeldOffTheProcessor)
{
    // Holds the input thread once, after its first delivery, outside every lock.
    class HeldSequencer : public SimSequencer
    {
    public:
        // The backend frees each event after handling it. Only the first call sleeps, because
        // exchange returns the previous value.
        int freeEvent(snd_seq_event_t* event) override
        {
            if (!held.exchange(true))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                // Set only after the 700 ms sleep. Finding it true after the reset proves that
                // stop waited for the thread to come back.
                resumed = true;
            }
            return SimSequencer::freeEvent(event);
        }
        std::atomic<bool> held{false}, resumed{false};
    };

    HeldSequencer sequencer;
    // Replaces the fixture's installed calls for this test's scope. Being declared later, it is
    // destroyed before the fixture's members.
    const juce::ScopedSequencerCalls installedHere{sequencer};
    const int device = sequencer.addDevice("Held Device", {{"Held Device MIDI 1"}});
    Recorder recorder;
    auto input = OpenInput("Held Device", recorder);
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(sequencer.sendFromDevice(device, 0, {0x90, 0x3C, 0x7F}));
    // Once this delivery is in, the input thread is on its way into the long freeEvent.
    ASSERT_EQ(recorder.WaitFor(1).size(), 1u);

    VxTest::CaptureStderr stopping;
    input->stop();
    input.reset();
    EXPECT_TRUE(sequencer.resumed);
    EXPECT_EQ(stopping.Finish().find("killing thread"), std::string::npos);
    // The fixture's TearDown counts handles only in its own sequencer, so this sequencer's handles
    // are checked here.
    EXPECT_EQ(sequencer.getNumOpenHandles(), 0);
}

TEST_F(MidiBackend, ASysExSplitIntoPiecesArrivesOnceWhole)
{
    Recorder recorder;
    auto input = OpenInput("USB MIDI Device", recorder);
    ASSERT_NE(input, nullptr);

    const Bytes message = SysEx(300);
    // The last argument makes the device send the message split into pieces.
    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, message, 150));
    // A note sent after the System Exclusive message shows that it arrives once, in order, and
    // whole.
    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0x80, 0x3C, 0x00}));
    const auto received = recorder.WaitFor(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], message);
    EXPECT_EQ(received[1], (Bytes{0x80, 0x3C, 0x00}));
}

TEST_F(MidiBackend, ConnectionChecksFollowUnplugAndReopening)
{
    Recorder recorder;
    auto input = OpenInput("USB MIDI Device", recorder);
    auto output = OpenOutput("USB MIDI Device");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(juce::isConnected(*input));
    EXPECT_TRUE(juce::isConnected(*output));

    sequencer.removeDevice(usbDevice);
    EXPECT_FALSE(juce::isConnected(*input));
    EXPECT_FALSE(juce::isConnected(*output));
    EXPECT_EQ(IdentifierOf(juce::MidiInput::getAvailableDevices(), "USB MIDI Device"), "");

    // Plugged in again, the device is not connected to the old ports...
    ASSERT_EQ(sequencer.addDevice("USB MIDI Device", {{"USB MIDI Device MIDI 1"}}, usbDevice), usbDevice);
    EXPECT_FALSE(juce::isConnected(*input));

    // ...until they are opened again.
    input.reset();
    output.reset();
    input = OpenInput("USB MIDI Device", recorder);
    output = OpenOutput("USB MIDI Device");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(juce::isConnected(*input));
    EXPECT_TRUE(juce::isConnected(*output));

    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0x90, 0x40, 0x10}));
    EXPECT_EQ(recorder.WaitFor(1).size(), 1u);
}

TEST_F(MidiBackend, PortsMadeByNameHaveNoDeviceToBeConnectedTo)
{
    Recorder recorder;
    // These ports are made under their own name rather than subscribed to a listed device.
    auto input = juce::MidiInput::createNewDevice("Virtual In", &recorder);
    auto output = juce::MidiOutput::createNewDevice("Virtual Out");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(juce::isConnected(*input));
    EXPECT_FALSE(juce::isConnected(*output));
}

TEST_F(MidiBackend, AnOutputSendsEveryMessageToItsDevice)
{
    auto output = OpenOutput("USB MIDI Device");
    ASSERT_NE(output, nullptr);
    // No input is open in this test, so the output client is the first one opened and gets 128.
    EXPECT_EQ(sequencer.getClientName(128), "Juce Midi Output");

    const Bytes large = SysEx(20000); // beyond the encoder's first size
    output->sendMessageNow(juce::MidiMessage(0x90, 0x3C, 0x7F));
    output->sendMessageNow(juce::MidiMessage(large.data(), static_cast<int>(large.size())));
    output->sendMessageNow(juce::MidiMessage(0xC0, 0x05));

    Bytes expected{0x90, 0x3C, 0x7F};
    expected.insert(expected.end(), large.begin(), large.end());
    expected.insert(expected.end(), {0xC0, 0x05});
    // takeReceivedBytes returns everything the device port got, in one run. This checks order and
    // completeness together, including the 20000-byte message that goes past the first size.
    EXPECT_EQ(sequencer.takeReceivedBytes(usbDevice, 0), expected);

    // A refused output loses the message and nothing else.
    sequencer.faults.failNext(Sim::SimSequencer::Call::eventOutputDirect, EIO);
    output->sendMessageNow(juce::MidiMessage(0x90, 0x3C, 0x00));
    output->sendMessageNow(juce::MidiMessage(0x80, 0x3C, 0x00));
    EXPECT_EQ(sequencer.takeReceivedBytes(usbDevice, 0), (Bytes{0x80, 0x3C, 0x00}));
}

TEST_F(MidiBackend, OutputAndInputMeetThroughMidiThrough)
{
    Recorder recorder;
    // Midi Through sends on whatever it receives, so this output feeds this input.
    auto input = OpenInput("Midi Through", recorder);
    auto output = OpenOutput("Midi Through");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);

    const Bytes message = SysEx(1000);
    output->sendMessageNow(juce::MidiMessage(message.data(), static_cast<int>(message.size())));
    output->sendMessageNow(juce::MidiMessage(0xE0, 0x00, 0x40));
    EXPECT_EQ(recorder.WaitFor(2), (std::vector<Bytes>{message, {0xE0, 0x00, 0x40}}));
}

TEST_F(MidiBackend, EachInputGetsTheEventsOfItsOwnPortAlsoAfterAnotherStopped)
{
    const int second = sequencer.addDevice("Second Device", {{"Second Device MIDI 1"}});
    Recorder first, other;
    auto firstInput = OpenInput("USB MIDI Device", first);
    auto otherInput = OpenInput("Second Device", other);
    ASSERT_NE(firstInput, nullptr);
    ASSERT_NE(otherInput, nullptr);

    ASSERT_TRUE(sequencer.sendFromDevice(second, 0, {0x91, 0x01, 0x01}));
    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0x90, 0x02, 0x02}));
    EXPECT_EQ(other.WaitFor(1), (std::vector<Bytes>{{0x91, 0x01, 0x01}}));
    EXPECT_EQ(first.WaitFor(1), (std::vector<Bytes>{{0x90, 0x02, 0x02}}));

    // The first input stops: its device's events reach nobody, the other's still arrive.
    firstInput->stop();
    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0x90, 0x03, 0x03}));
    ASSERT_TRUE(sequencer.sendFromDevice(second, 0, {0x91, 0x04, 0x04}));
    EXPECT_EQ(other.WaitFor(2), (std::vector<Bytes>{{0x91, 0x01, 0x01}, {0x91, 0x04, 0x04}}));
    // The stopped input received only its first message; the event sent after its stop was not
    // delivered to it.
    EXPECT_EQ(first.Received().size(), 1u);
    EXPECT_EQ(other.Received().size(), 2u);
}

TEST_F(MidiBackend, TheInputThreadRunsRealTimeWhileAnInputIsStarted)
{
    Recorder recorder;
    auto input = OpenInput("USB MIDI Device", recorder);
    ASSERT_NE(input, nullptr);
    // A single-byte clock is enough to get the input thread running.
    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0xF8}));
    ASSERT_EQ(recorder.WaitFor(1).size(), 1u);

    const auto threads = ThreadsNamed("Juce MIDI Input");
    ASSERT_EQ(threads.size(), 1u);
    // Only root may set real-time scheduling, so the policy checks run only there.
    if (geteuid() == 0)
    {
        sched_param parameters{};
        EXPECT_EQ(sched_getscheduler(threads[0]), SCHED_RR);
        ASSERT_EQ(sched_getparam(threads[0], &parameters), 0);
        // JUCE priority 8 maps to 1 + (8 - 7) * (99 - 1) / 10 = 10 on Linux's round-robin range.
        EXPECT_EQ(parameters.sched_priority, 10) << "priority 8";
    }

    // Stopping the last input ends the thread before stop returns.
    input->stop();
    EXPECT_TRUE(ThreadsNamed("Juce MIDI Input").empty());

    // Starting it again starts the thread again, which then sleeps in its
    // poll: the wake-up that ended the last run is not taken for a new one.
    input->start();
    ASSERT_TRUE(sequencer.sendFromDevice(usbDevice, 0, {0xFA}));
    EXPECT_EQ(recorder.WaitFor(2).size(), 2u);
    const auto restarted = ThreadsNamed("Juce MIDI Input");
    ASSERT_EQ(restarted.size(), 1u);
    // A restarted thread that kept taking the old wake-up would rarely be found asleep; at least
    // five sleeping looks out of ten show it waits in its poll.
    EXPECT_GE(TimesFoundAsleep(restarted[0], 10), 5);
}

TEST_F(MidiBackend, OpeningFailsCleanlyForUnknownPortsAndRefusedCalls)
{
    Recorder recorder;
    EXPECT_EQ(juce::MidiInput::openDevice("", &recorder), nullptr);
    // No client 99 exists in the simulated sequencer.
    EXPECT_EQ(juce::MidiInput::openDevice("99-0", &recorder), nullptr);
    EXPECT_EQ(juce::MidiOutput::openDevice("99-0"), nullptr);
    EXPECT_EQ(juce::MidiInput::openDevice("20-0", nullptr), nullptr) << "an input needs a callback";

    // A port that cannot be connected is not left behind, and no input is made.
    using Call = Sim::SimSequencer::Call;
    // Refuses only the next subscription from the device. The open fails, and the check below
    // confirms that no subscription is left behind.
    sequencer.faults.failNext(Call::connectFrom, EPERM);
    EXPECT_EQ(juce::MidiInput::openDevice("20-0", &recorder), nullptr);
    sequencer.faults.failNext(Call::connectTo, EPERM);
    EXPECT_EQ(juce::MidiOutput::openDevice("20-0"), nullptr);
    EXPECT_TRUE(sequencer.getSubscriptions().empty());

    // The backend's own port cannot be made, so the open fails.
    sequencer.faults.failNext(Call::createSimplePort, ENOMEM);
    EXPECT_EQ(juce::MidiInput::openDevice("20-0", &recorder), nullptr);

    // Without a sequencer nothing is listed or opened.
    sequencer.faults.failEvery(Call::open, ENOENT);
    EXPECT_TRUE(juce::MidiInput::getAvailableDevices().isEmpty());
    EXPECT_EQ(juce::MidiInput::openDevice("20-0", &recorder), nullptr);
    sequencer.faults.clear(Call::open);

    // Each refusal was used up by the call it was meant for: the device opens now.
    EXPECT_NE(juce::MidiInput::openDevice("20-0", &recorder), nullptr);
    EXPECT_NE(juce::MidiOutput::openDevice("20-0"), nullptr);
}

//==============================================================================
namespace
{
// The event points into bytes without copying them, so the vector must outlive every use of the
// event. In the tests below, the vectors are locals that outlive the decoding.
snd_seq_event_t SysExEvent(Bytes& bytes)
{
    snd_seq_event_t event;
    // Clearing zeroes every field, so those the setter leaves alone hold no leftover values.
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_sysex(&event, bytes.size(), bytes.data());
    return event;
}

snd_seq_event_t NoteOnEvent(uint8_t channel, uint8_t key, uint8_t velocity)
{
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    // Channel 1 gives status 0x91, as the "a note" case expects.
    snd_seq_ev_set_noteon(&event, channel, key, velocity);
    return event;
}

// Only the type is set, which is all the decoder needs for events such as a clock or a
// subscription notice.
snd_seq_event_t EventOfType(snd_seq_event_type_t type)
{
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    event.type = type;
    return event;
}

// Each event's decoded message, if it completed one.
std::vector<Bytes> Decode(juce::AlsaMidiInputDecoder& decoder, const std::vector<snd_seq_event_t>& events)
{
    std::vector<Bytes> messages;
    for (const auto& event : events)
    {
        // Starting at -1 makes a null return that leaves size untouched fail the check. The
        // decoder must report 0 whenever it returns no message.
        int size = -1;
        if (const auto* data = decoder.decode(event, size))
            messages.emplace_back(data, data + size);
        else
            EXPECT_EQ(size, 0);
    }
    return messages;
}
} // namespace

TEST(MidiInputDecoder, ReassemblesSysExPiecesWithTheRealTimeBytesBetweenThem)
{
    // The head holds the first 150 bytes of SysEx(300) and the tail the last 150, ending in F7.
    // Together they equal SysEx(300).
    Bytes head = SysEx(300), tail(head.begin() + 150, head.end());
    head.resize(150);
    Bytes whole = SysEx(20);
    Bytes endOnly{0xF7};

    struct Case
    {
        const char* name;
        std::vector<snd_seq_event_t> events;
        std::vector<Bytes> expected;
    };
    Bytes withClock = SysEx(300);
    // A real-time byte may come between pieces, so the expected message has the clock at offset
    // 150, where the pieces meet.
    withClock.insert(withClock.begin() + 150, 0xF8);
    Bytes endedByItself = head;
    // When an F7 arrives as an event of its own, it closes the 150-byte head.
    endedByItself.push_back(0xF7);

    const Case cases[] = {
        {"a note", {NoteOnEvent(1, 60, 100)}, {{0x91, 60, 100}}},
        {"a whole message in one event", {SysExEvent(whole)}, {whole}},
        {"two pieces", {SysExEvent(head), SysExEvent(tail)}, {SysEx(300)}},
        {"a clock between the pieces",
         {SysExEvent(head), EventOfType(SND_SEQ_EVENT_CLOCK), SysExEvent(tail)},
         {withClock}},
        {"an end of its own", {SysExEvent(head), SysExEvent(endOnly)}, {endedByItself}},
        {"events that are no MIDI bytes",
         {EventOfType(SND_SEQ_EVENT_PORT_SUBSCRIBED), EventOfType(SND_SEQ_EVENT_NONE)},
         {}},
    };
    for (const auto& c : cases)
    {
        // A fresh decoder for each case keeps pieces from one case out of the next.
        juce::AlsaMidiInputDecoder decoder;
        ASSERT_TRUE(decoder.isValid());
        EXPECT_EQ(Decode(decoder, c.events), c.expected) << c.name;
        EXPECT_EQ(decoder.getNumDroppedMessages(), 0) << c.name;
    }
}

TEST(MidiInputDecoder, DropsWhatCannotBeAMessageAndCarriesOn)
{
    Bytes head = SysEx(300);
    head.resize(150);
    // One byte more than a single event may carry.
    Bytes tooLarge = SysEx(juce::AlsaMidiInputDecoder::maxEventSize + 1);
    Bytes next = SysEx(10);
    Bytes data(1000, 0x11);

    // The closing piece of the overlong message: one data byte, then F7.
    Bytes end{0x22, 0xF7};

    juce::AlsaMidiInputDecoder decoder;
    // Captures stderr so that the messages about dropped data can be checked at the end.
    VxTest::CaptureStderr capture;

    // Too large for the decoder's buffer: dropped whole.
    EXPECT_TRUE(Decode(decoder, {SysExEvent(tooLarge)}).empty());

    // An unfinished message ends where the next status byte starts another.
    EXPECT_EQ(Decode(decoder, {SysExEvent(head), NoteOnEvent(0, 1, 2)}), (std::vector<Bytes>{{0x90, 1, 2}}));
    // The F0 of the next message ends the head, giving the second drop, and that next message is
    // delivered whole.
    EXPECT_EQ(Decode(decoder, {SysExEvent(head), SysExEvent(next)}), (std::vector<Bytes>{next}));
    EXPECT_EQ(decoder.getNumDroppedMessages(), 2);

    // A message that would outgrow the limit is dropped with all its pieces.
    std::vector<snd_seq_event_t> endless{SysExEvent(head)};
    // Each piece adds 1000 bytes, so these pieces carry at least 5000 bytes more than the limit.
    for (int i = 0; i < juce::AlsaMidiInputDecoder::maxSysExSize / 1000 + 5; ++i)
        endless.push_back(SysExEvent(data));
    endless.push_back(SysExEvent(end));
    // Even the closing F7 produces nothing, because the whole message, pieces and all, was dropped
    // as the third drop.
    EXPECT_TRUE(Decode(decoder, endless).empty());
    EXPECT_EQ(decoder.getNumDroppedMessages(), 3);
    // The decoder resumes cleanly: the next complete message and a note both come out.
    EXPECT_EQ(Decode(decoder, {SysExEvent(next), NoteOnEvent(0, 3, 4)}), (std::vector<Bytes>{next, {0x90, 3, 4}}));

    const std::string text = capture.Finish();
    EXPECT_NE(text.find("unterminated System Exclusive message dropped"), std::string::npos) << text;
    EXPECT_NE(text.find("System Exclusive message too long, dropped"), std::string::npos) << text;
}
