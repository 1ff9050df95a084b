/*
    JUCE's MidiInput and MidiOutput on the device's ALSA sequencer.

    One sequencer client per direction is shared by every input or every
    output; each opened device gets its own port on it, connected to the
    device's port, whose address the port remembers so that the framework can
    ask whether the device is still there.  One input thread per input client
    reads the events of all its ports.  Every sequencer call goes through
    SequencerCalls.
*/

#include "JuceBackend/ValidUtf8.h"
#include "JuceBackend/juce_linux_SequencerCalls.h"
#include "JuceBackend/native/juce_linux_Midi.h"
#include "JuceBackend/native/juce_linux_Threads.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace juce
{

//==============================================================================
AlsaMidiInputDecoder::AlsaMidiInputDecoder()
{
    // When the parser cannot be created, decoder stays null and every later decode call returns
    // nullptr without touching the sequencer event.
    if (snd_midi_event_new ((size_t) maxEventSize, &decoder) < 0)
        decoder = nullptr;

    // The decoded bytes of each event land here, so its size matches the limit handed to
    // snd_midi_event_decode; an event larger than this makes decode fail rather than overrun.
    buffer.malloc ((size_t) maxEventSize);
}

AlsaMidiInputDecoder::~AlsaMidiInputDecoder()
{
    if (decoder != nullptr)
        snd_midi_event_free (decoder);
}

// numBytes is zeroed first so that callers see 0 whenever nullptr comes back; a non-null result
// points into buffer or message and stays valid only until the next decode.
const uint8* AlsaMidiInputDecoder::decode (const snd_seq_event& event, int& numBytes)
{
    numBytes = 0;

    if (decoder == nullptr)
        return nullptr;

    // snd_midi_event_decode writes the event's MIDI bytes into buffer and returns their count, or
    // a negative error for events it cannot express as bytes.
    const auto size = snd_midi_event_decode (decoder, buffer, maxEventSize, &event);

    // Every event stands alone: no running status is carried into the next.
    snd_midi_event_reset_decode (decoder);

    // Events that are no MIDI bytes, or too large for the buffer, are dropped.
    if (size <= 0)
        return nullptr;

    // Only here is size known to be at least 1, which reassemble relies on when it reads data[0]
    // and data[size - 1].
    return reassemble (buffer, (int) size, numBytes);
}

// Joins System Exclusive messages that the sequencer hands over in several chunks, using the
// states idle, assembling and skipping. Example: a 256-byte chunk starting with 0xf0 and not
// ending in 0xf7 is stored and yields nothing; a following 100-byte chunk ending in 0xf7 is
// appended and 356 bytes come back at once.
const uint8* AlsaMidiInputDecoder::reassemble (const uint8* data, int size, int& numBytes)
{
    const auto first = data[0];
    const auto endsMessage = data[size - 1] == 0xf7;

    // A status byte other than a real-time one or the end starts another message.
    const auto startsAnother = first >= 0x80 && first != 0xf7 && first < 0xf8;

    // While skipping, chunks are swallowed until one ends in 0xf7; a new status byte instead ends
    // the skipping and is handled below as a fresh message.
    if (state == State::skipping)
    {
        // The rest of a message too long to keep goes the same way.
        if (! startsAnother)
        {
            if (endsMessage)
                state = State::idle;

            return nullptr;
        }

        state = State::idle;
    }

    if (state == State::assembling)
    {
        // dropMessage leaves the state idle, so the new chunk then falls through to the checks
        // below and is treated as a message of its own.
        if (startsAnother)
        {
            // The end of the message being put together was lost.
            dropMessage ("ALSA MIDI input: unterminated System Exclusive message dropped");
        }
        else if ((int) message.size() + size > maxSysExSize)
        {
            // The whole oversized message is discarded, not truncated; if more of it is still to
            // come, skipping makes sure its later chunks are not mistaken for new messages.
            dropMessage ("ALSA MIDI input: System Exclusive message too long, dropped");

            if (! endsMessage)
                state = State::skipping;

            return nullptr;
        }
        else
        {
            // The chunk is copied because buffer is overwritten by the next decode, while message
            // keeps the parts gathered so far.
            message.insert (message.end(), data, data + size);

            if (! endsMessage)
                return nullptr;

            state = State::idle;
            numBytes = (int) message.size();
            // The caller receives a pointer into message, which stays valid until the next chunk
            // changes message.
            return message.data();
        }
    }

    // A System Exclusive start with no end begins assembling; a complete one in a single chunk
    // falls through and is passed on as it is.
    if (first == 0xf0 && ! endsMessage)
    {
        message.assign (data, data + size);
        state = State::assembling;
        return nullptr;
    }

    // Everything else (short channel messages, real-time bytes, a complete System Exclusive) goes
    // out straight from buffer.
    numBytes = size;
    return data;
}

// Each drop is reported on stderr, counted in numDropped, and leaves the decoder idle with an
// empty message.
void AlsaMidiInputDecoder::dropMessage (const char* reason)
{
    std::fprintf (stderr, "%s\n", reason);
    message.clear();
    state = State::idle;
    ++numDropped;
}

//==============================================================================
class AlsaPortAndCallback;

/** One direction's shared sequencer client. */
class AlsaClient
{
public:
    // The thread is stopped before the handle is closed, because the thread polls and reads
    // through that handle.
    ~AlsaClient()
    {
        jassert (activeCallbacks.isEmpty());

        if (inputThread != nullptr)
            inputThread->stopThread (MidiInputThread::untilItEnds);

        if (handle != nullptr)
            calls.close (handle);
    }

    /** The client of the direction, made when nobody holds it. */
    static std::shared_ptr<AlsaClient> getInstance (bool forInput)
    {
        // Built on first use and never destroyed: ports may be closed by threads still running at exit.
        struct Instances
        {
            std::mutex lock;
            std::weak_ptr<AlsaClient> clients[2];
        };

        // The index is 0 for input and 1 for output; holding only weak pointers lets a client be
        // destroyed when its last port and caller release it, after which the next call opens a
        // new one.
        static auto* instances = new Instances();

        // The mutex keeps two threads that open devices at the same time from creating two clients
        // for one direction.
        const std::lock_guard<std::mutex> sl (instances->lock);
        auto& instance = instances->clients[forInput ? 0 : 1];
        auto client = instance.lock();

        if (client == nullptr)
        {
            client.reset (new AlsaClient (forInput));
            instance = client;
        }

        return client;
    }

    bool isInput() const noexcept { return input; }
    snd_seq_t* get() const noexcept { return handle; }
    SequencerCalls& getCalls() const noexcept { return calls; }

    // Returns -1 when the sequencer could not be opened.
    int getId() const
    {
        return handle != nullptr ? calls.getClientId (handle) : -1;
    }

    void setName (const char* name)
    {
        if (handle != nullptr)
            calls.setClientName (handle, name);
    }

    // The record joins the delivery list and the thread is created on first use, both under
    // callbackLock; the start happens under threadLock and only if the list is still non-empty,
    // since an unregister may have emptied it between the two locks.
    void registerCallback (AlsaPortAndCallback* record)
    {
        MidiInputThread* thread = nullptr;

        {
            const ScopedLock sl (callbackLock);
            activeCallbacks.add (record);

            if (inputThread == nullptr)
                inputThread = std::make_unique<MidiInputThread> (*this);

            thread = inputThread.get();
        }

        // Starting and stopping go one at a time, so that a stop decided on an
        // empty list never ends a thread that a later registration needs.
        const ScopedLock tl (threadLock);

        if (hasActiveCallbacks())
            thread->startThread (inputThreadPriority);
    }

    // inputThread is only reset in the destructor, so the pointer taken here stays valid while the
    // stop decision is made.
    void unregisterCallback (AlsaPortAndCallback* record)
    {
        MidiInputThread* thread = nullptr;

        {
            const ScopedLock sl (callbackLock);
            jassert (activeCallbacks.contains (record));
            activeCallbacks.removeAllInstancesOf (record);
            thread = inputThread.get();
        }

        // Not under the callback lock: the thread takes it for every delivery.
        const ScopedLock tl (threadLock);

        // The stop blocks until the thread has left runThread; it is skipped when another
        // registration has refilled the list in the meantime.
        if (! hasActiveCallbacks() && thread != nullptr && thread->isThreadRunning())
            thread->stopThread (MidiInputThread::untilItEnds);
    }

    void handleIncomingMidiMessage (int destinationPort, const MidiMessage& message);

    static constexpr int inputThreadPriority = 8;

private:
    // The sequencer is opened for one direction only; on failure handle stays null, and every user
    // checks get() before making calls.
    explicit AlsaClient (bool forInput)
        : calls (SequencerCalls::get()), input (forInput)
    {
        if (calls.open (&handle, "default", forInput ? SND_SEQ_OPEN_INPUT : SND_SEQ_OPEN_OUTPUT, 0) < 0)
            handle = nullptr;
    }

    bool hasActiveCallbacks() const
    {
        const ScopedLock sl (callbackLock);
        return ! activeCallbacks.isEmpty();
    }

    //==============================================================================
    class MidiInputThread : public PriorityThread,
                            private Thread::Listener
    {
    public:
        explicit MidiInputThread (AlsaClient& c)
            : PriorityThread ("Juce MIDI Input"), client (c)
        {
            // Listening to itself lets exitSignalSent run when a stop is signalled, which is what
            // wakes the poll.
            addListener (this);
        }

        /*  A stop wakes the thread at once (below), and its deliveries only
            hand messages on, so it ends as soon as it has the processor: a
            stop waits for that, however long a loaded machine holds it off.
            A time limit would end in JUCE's last resort, killing the thread
            wherever it is (in the sequencer's calls, a delivery's allocation)
            and leaving what it held held.  */
        static constexpr int untilItEnds = -1;

        ~MidiInputThread() override
        {
            // Stopping comes before closing the eventfd, so a running loop never polls a closed
            // descriptor.
            stopThread (untilItEnds);
            removeListener (this);

            if (wakeUp >= 0)
                ::close (wakeUp);
        }

    private:
        // A stop wakes the poll at once: closing the last input (which every
        // identity inquiry does) never waits for the poll's time-out.
        void exitSignalSent() override
        {
            // If eventfd creation failed (wakeUp is -1), nothing is written and only the poll's
            // time-out ends the wait.
            if (wakeUp >= 0)
            {
                const uint64_t one = 1;
                // Writing 1 adds to the eventfd's counter and makes it readable, which ends the
                // poll in runThread.
                [[maybe_unused]] const auto written = ::write (wakeUp, &one, sizeof (one));
            }
        }

        void drainWakeUp()
        {
            uint64_t count = 0;
            // An eventfd read returns the counter and resets it to zero; since the descriptor is
            // non-blocking, a read with nothing pending returns at once.
            [[maybe_unused]] const auto read = ::read (wakeUp, &count, sizeof (count));
        }

        void runThread() override
        {
            // Loops until told to stop: it waits on the sequencer's descriptors plus the wake-up,
            // reads every pending event without blocking, decodes it and hands it to the input
            // whose port the event was sent to.
            auto& calls = client.getCalls();
            auto* seqHandle = client.get();

            // The reassembly state lives for one run: a message still being
            // put together when the thread stops is dropped.
            AlsaMidiInputDecoder decoder;

            if (seqHandle == nullptr || ! decoder.isValid())
                return;

            const auto numPfds = calls.pollDescriptorsCount (seqHandle, POLLIN);

            if (numPfds <= 0)
                return;

            // The sequencer's descriptors, then the wake-up.
            HeapBlock<pollfd> pfd ((size_t) numPfds + 1, true);
            const auto numFilled = calls.pollDescriptors (seqHandle, pfd, (unsigned int) numPfds, POLLIN);

            if (numFilled <= 0)
                return;

            // numPolled covers the wake-up only when the eventfd exists, so the extra slot is
            // otherwise left out of the poll.
            auto numPolled = (nfds_t) numFilled;

            if (wakeUp >= 0)
            {
                // What an earlier stop left there.
                drainWakeUp();
                pfd[numFilled].fd = wakeUp;
                pfd[numFilled].events = POLLIN;
                pfd[numFilled].revents = 0;
                ++numPolled;
            }

            while (! threadShouldExit())
            {
                // Short all the same, should a wake-up be lost.
                if (poll (pfd, numPolled, 100) <= 0)
                    continue;

                // A stop may have been signalled while poll was waiting; checking here avoids
                // reading events after it.
                if (threadShouldExit())
                    break;

                // The wake-up slot is present only when numPolled exceeds numFilled, so its
                // revents are read only then.
                if (numPolled > (nfds_t) numFilled && (pfd[numFilled].revents & POLLIN) != 0)
                    drainWakeUp();

                // Non-blocking mode makes eventInput return an error instead of waiting once the
                // queue is empty.
                calls.setNonBlocking (seqHandle, 1);

                do
                {
                    snd_seq_event_t* inputEvent = nullptr;

                    // An error or an empty queue ends this burst and goes back to polling.
                    if (calls.eventInput (seqHandle, &inputEvent) < 0 || inputEvent == nullptr)
                        break;

                    int numBytes = 0;

                    // Events that decode to no complete message give nullptr and are only freed;
                    // the timestamp is the millisecond counter expressed in seconds.
                    if (auto* data = decoder.decode (*inputEvent, numBytes))
                        client.handleIncomingMidiMessage (inputEvent->dest.port,
                                                          MidiMessage (data, numBytes, Time::getMillisecondCounter() * 0.001));

                    // Each event is freed whether or not it was delivered.
                    calls.freeEvent (inputEvent);
                } while (calls.eventInputPending (seqHandle, 0) > 0);
            }
        }

        AlsaClient& client;
        // Created with the thread object as a non-blocking, close-on-exec eventfd; a value of -1
        // means creation failed, and every use checks for that.
        const int wakeUp = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

        JUCE_DECLARE_NON_COPYABLE (MidiInputThread)
    };

    SequencerCalls& calls;
    snd_seq_t* handle = nullptr;
    const bool input;

    // Inputs whose callbacks are enabled, guarded by callbackLock; deliveries search it by
    // destination port.
    Array<AlsaPortAndCallback*> activeCallbacks;
    // callbackLock protects the list and deliveries; threadLock serialises starting and stopping
    // the thread.
    CriticalSection callbackLock, threadLock;
    std::unique_ptr<MidiInputThread> inputThread;

    JUCE_DECLARE_NON_COPYABLE (AlsaClient)
};

//==============================================================================
/** A port of the shared client, and the device port it was connected to. */
struct AlsaPort
{
    // Sharing the client keeps the sequencer connection open for as long as any port uses it.
    std::shared_ptr<AlsaClient> client;
    int portId = -1;
    // Set only after a successful connectWith; until then they are -1 and isSubscribed reports
    // false.
    int remoteClient = -1, remotePort = -1;

    bool isValid() const noexcept
    {
        return client != nullptr && client->get() != nullptr && portId >= 0;
    }

    void createPort (const String& name, bool enableSubscription)
    {
        if (client == nullptr || client->get() == nullptr)
            return;

        // An input port is written to by the device and an output port is read by it, so the
        // capability bits are opposite; the SUBS bits allow subscriptions in that direction.
        const unsigned int caps = client->isInput()
                                      ? (SND_SEQ_PORT_CAP_WRITE | (enableSubscription ? SND_SEQ_PORT_CAP_SUBS_WRITE : 0u))
                                      : (SND_SEQ_PORT_CAP_READ | (enableSubscription ? SND_SEQ_PORT_CAP_SUBS_READ : 0u));

        // A negative id from the port creation makes isValid false, which every caller checks
        // next.
        portId = client->getCalls().createSimplePort (client->get(), name.toRawUTF8(), caps, SND_SEQ_PORT_TYPE_MIDI_GENERIC);
    }

    // Expects a created port; for input it subscribes the device port to ours, for output ours to
    // the device port, and records the remote address only on success.
    bool connectWith (int sourceClient, int sourcePort)
    {
        auto& calls = client->getCalls();
        const auto result = client->isInput() ? calls.connectFrom (client->get(), portId, sourceClient, sourcePort)
                                              : calls.connectTo (client->get(), portId, sourceClient, sourcePort);

        if (result < 0)
            return false;

        remoteClient = sourceClient;
        remotePort = sourcePort;
        return true;
    }

    void deletePort()
    {
        if (isValid())
            client->getCalls().deleteSimplePort (client->get(), portId);

        // portId is reset even when nothing was deleted, so a second call does nothing.
        portId = -1;
    }

    /** Whether ALSA knows the subscription between the remote port and ours,
        in the direction of the data. */
    bool isSubscribed() const
    {
        // Builds a subscription record in the direction the data flows and asks the sequencer
        // whether it exists; a result of 0 means it does.
        if (! isValid() || remoteClient < 0)
            return false;

        snd_seq_port_subscribe_t* subscription = nullptr;

        if (snd_seq_port_subscribe_malloc (&subscription) < 0 || subscription == nullptr)
            return false;

        // Sequencer addresses are byte-sized, so the ids are narrowed to unsigned char.
        const snd_seq_addr_t remote { (unsigned char) remoteClient, (unsigned char) remotePort };
        const snd_seq_addr_t own { (unsigned char) client->getId(), (unsigned char) portId };

        snd_seq_port_subscribe_set_sender (subscription, client->isInput() ? &remote : &own);
        snd_seq_port_subscribe_set_dest (subscription, client->isInput() ? &own : &remote);
        snd_seq_port_subscribe_set_queue (subscription, 0);
        snd_seq_port_subscribe_set_exclusive (subscription, 0);
        snd_seq_port_subscribe_set_time_update (subscription, 0);
        snd_seq_port_subscribe_set_time_real (subscription, 0);

        // The record is freed before returning, whichever way the query went.
        const auto found = client->getCalls().getPortSubscription (client->get(), subscription) == 0;
        snd_seq_port_subscribe_free (subscription);
        return found;
    }
};

//==============================================================================
// The opened inputs and outputs, for the connection checks, which JUCE's
// classes cannot answer themselves.
static CriticalSection& getOpenDevicesLock()
{
    // Allocated once and never destroyed, like the client instances.
    static auto* lock = new CriticalSection();
    return *lock;
}

// An open input; it joins the global list when constructed, so isConnected can find it by its
// MidiInput pointer, and it leaves the list when destroyed.
class AlsaPortAndCallback
{
public:
    AlsaPortAndCallback (AlsaPort&& p, MidiInput* input, MidiInputCallback* cb)
        : port (std::move (p)), midiInput (input), callback (cb)
    {
        const ScopedLock sl (getOpenDevicesLock());
        getOpenInputs().add (this);
    }

    // The callback is disabled first, which removes this record under the client's callbackLock,
    // so no delivery can reach it while the port and list entry are removed.
    ~AlsaPortAndCallback()
    {
        enableCallback (false);
        port.deletePort();

        const ScopedLock sl (getOpenDevicesLock());
        getOpenInputs().removeAllInstancesOf (this);
    }

    void enableCallback (bool enable)
    {
        // exchange makes a repeated start or stop a no-op, so a record is never registered twice
        // or unregistered while absent.
        if (callbackEnabled.exchange (enable) == enable)
            return;

        if (enable)
            port.client->registerCallback (this);
        else
            port.client->unregisterCallback (this);
    }

    void handleIncomingMidiMessage (const MidiMessage& message) const
    {
        // Runs on the input thread while the client's callbackLock is held.
        callback->handleIncomingMidiMessage (midiInput, message);
    }

    static Array<AlsaPortAndCallback*>& getOpenInputs()
    {
        // Guarded by getOpenDevicesLock; the pointers are not owned.
        static auto* inputs = new Array<AlsaPortAndCallback*>();
        return *inputs;
    }

    AlsaPort port;
    MidiInput* const midiInput;
    MidiInputCallback* const callback;

private:
    std::atomic<bool> callbackEnabled { false };

    JUCE_DECLARE_NON_COPYABLE (AlsaPortAndCallback)
};

void AlsaClient::handleIncomingMidiMessage (int destinationPort, const MidiMessage& message)
{
    // Holding callbackLock keeps a record from being unregistered and destroyed in the middle of a
    // delivery.
    const ScopedLock sl (callbackLock);

    // The input whose own port the event was sent to.
    for (auto* record : activeCallbacks)
    {
        // The first record with a matching port receives the message; events sent to a port with
        // no enabled input are dropped.
        if (record->port.portId == destinationPort)
        {
            record->handleIncomingMidiMessage (message);
            return;
        }
    }
}

//==============================================================================
class MidiOutputDevice
{
public:
    MidiOutputDevice (AlsaPort&& p, MidiOutput* output)
        : port (std::move (p)), midiOutput (output)
    {
        // The encoder starts with a 16 KiB buffer; on failure midiParser is null and
        // sendMessageNow returns false.
        if (snd_midi_event_new ((size_t) maxEventSize, &midiParser) < 0)
            midiParser = nullptr;

        const ScopedLock sl (getOpenDevicesLock());
        getOpenOutputs().add (this);
    }

    ~MidiOutputDevice()
    {
        {
            const ScopedLock sl (getOpenDevicesLock());
            getOpenOutputs().removeAllInstancesOf (this);
        }

        port.deletePort();

        if (midiParser != nullptr)
            snd_midi_event_free (midiParser);
    }

    bool sendMessageNow (const MidiMessage& message)
    {
        // A message larger than the encoder's buffer replaces the encoder with one big enough.
        // Example: a 20000-byte System Exclusive sets maxEventSize to 20000 and creates a
        // 20000-byte parser.
        if (message.getRawDataSize() > maxEventSize)
        {
            if (midiParser != nullptr)
                snd_midi_event_free (midiParser);

            maxEventSize = message.getRawDataSize();

            if (snd_midi_event_new ((size_t) maxEventSize, &midiParser) < 0)
                midiParser = nullptr;
        }

        if (midiParser == nullptr || ! port.isValid())
            return false;

        snd_seq_event_t event;
        snd_seq_ev_clear (&event);

        auto numBytes = (long) message.getRawDataSize();
        auto* data = message.getRawData();
        auto& calls = port.client->getCalls();
        bool success = true;

        while (numBytes > 0)
        {
            // The encoder consumes bytes and returns how many it used, filling event once a
            // message is complete; a negative value is an error, and 0 ends the loop still counted
            // as success.
            const auto numSent = snd_midi_event_encode (midiParser, data, numBytes, &event);

            if (numSent <= 0)
            {
                success = numSent == 0;
                break;
            }

            numBytes -= numSent;
            data += numSent;

            // Bytes that make no whole message (a data byte without a status)
            // give the encoder nothing to send.
            if (event.type == SND_SEQ_EVENT_NONE)
                continue;

            // The source is our port; subs sends to every subscriber, which includes the device
            // connected by connectWith, and direct bypasses any queue.
            snd_seq_ev_set_source (&event, (unsigned char) port.portId);
            snd_seq_ev_set_subs (&event);
            snd_seq_ev_set_direct (&event);

            if (calls.eventOutputDirect (port.client->get(), &event) < 0)
            {
                success = false;
                break;
            }
        }

        // Resetting the encoder keeps running status and partial bytes from reaching the next
        // message.
        snd_midi_event_reset_encode (midiParser);
        return success;
    }

    static Array<MidiOutputDevice*>& getOpenOutputs()
    {
        static auto* outputs = new Array<MidiOutputDevice*>();
        return *outputs;
    }

    AlsaPort port;
    MidiOutput* const midiOutput;

private:
    snd_midi_event_t* midiParser = nullptr;
    // Grows to the largest message sent so far and never shrinks.
    int maxEventSize = 16 * 1024;

    JUCE_DECLARE_NON_COPYABLE (MidiOutputDevice)
};

//==============================================================================
static String getFormattedPortIdentifier (int clientId, int portId)
{
    // Identifiers have the form client-port, for example client 20, port 0 gives "20-0".
    return String (clientId) + "-" + String (portId);
}

struct ListedPort
{
    // Kept at the same index as the name listed for it.
    int client, port;
};

/** Lists the device ports of a direction: one entry per port that can be read
    (inputs) or written (outputs), named after its client, with numbers added
    to names that occur more than once.  With an identifier, that port is then
    opened on the direction's shared client and connected to the device. */
static std::unique_ptr<AlsaPort> iterateMidiDevices (bool forInput,
                                                     Array<MidiDeviceInfo>& devices,
                                                     const String& deviceIdentifierToOpen = {})
{
    auto client = AlsaClient::getInstance (forInput);
    auto* seqHandle = client->get();

    if (seqHandle == nullptr)
        return {};

    auto& calls = client->getCalls();
    SequencerSystemInfo systemInfo;

    if (calls.querySystemInfo (seqHandle, systemInfo) < 0)
        return {};

    StringArray names;
    Array<ListedPort> ports;
    SequencerClientInfo clientInfo;
    auto numClients = systemInfo.currentClients;

    // The loops run as many times as the system and client report, asking each time for the next
    // client or port; a failed query only uses up one step.
    while (--numClients >= 0)
    {
        if (calls.queryNextClient (seqHandle, clientInfo) != 0)
            continue;

        SequencerPortInfo portInfo;
        portInfo.client = clientInfo.client;
        // -1 makes queryNextPort start from the client's first port.
        portInfo.port = -1;
        auto numPorts = clientInfo.numPorts;

        while (--numPorts >= 0)
        {
            // Inputs list ports that can be read from and outputs ports that can be written to.
            if (calls.queryNextPort (seqHandle, portInfo) == 0
                && (portInfo.capability & (forInput ? SND_SEQ_PORT_CAP_READ : SND_SEQ_PORT_CAP_WRITE)) != 0)
            {
                names.add (Vx::ToJuceString (clientInfo.name.c_str()));
                ports.add ({ clientInfo.client, portInfo.port });
            }
        }
    }

    // Both flags ask for case-insensitive matching and for numbering the first occurrence too, so
    // two ports of one client named X become "X (1)" and "X (2)".
    names.appendNumbersToDuplicates (true, true);

    std::unique_ptr<AlsaPort> opened;

    for (int i = 0; i < names.size(); ++i)
    {
        const MidiDeviceInfo device (names[i], getFormattedPortIdentifier (ports[i].client, ports[i].port));
        devices.add (device);

        // Only the first match is opened; the loop continues so that devices holds the full list
        // used later for the name.
        if (opened == nullptr && deviceIdentifierToOpen.isNotEmpty() && device.identifier == deviceIdentifierToOpen)
        {
            const auto* ownName = forInput ? "Juce Midi Input" : "Juce Midi Output";
            // The shared client is renamed each time a device is opened in this direction.
            client->setName (ownName);

            auto port = std::make_unique<AlsaPort>();
            port->client = client;
            port->createPort (ownName, true);

            if (! port->isValid())
                return {};

            // A port that could not be connected would never carry a byte.
            if (! port->connectWith (ports[i].client, ports[i].port))
            {
                port->deletePort();
                return {};
            }

            opened = std::move (port);
        }
    }

    // Null when no identifier was given or none matched.
    return opened;
}

static String findDeviceName (const Array<MidiDeviceInfo>& devices, const String& identifier)
{
    for (const auto& device : devices)
        if (device.identifier == identifier)
            return device.name;

    // An empty name when the identifier is not in the list.
    return {};
}

bool isConnected (const MidiInput& input)
{
    // The lock keeps the record from being destroyed while the sequencer is being asked; an input
    // not opened here counts as not connected.
    const ScopedLock sl (getOpenDevicesLock());

    for (auto* record : AlsaPortAndCallback::getOpenInputs())
        if (record->midiInput == &input)
            return record->port.isSubscribed();

    return false;
}

bool isConnected (const MidiOutput& output)
{
    const ScopedLock sl (getOpenDevicesLock());

    for (auto* record : MidiOutputDevice::getOpenOutputs())
        if (record->midiOutput == &output)
            return record->port.isSubscribed();

    return false;
}

//==============================================================================
class MidiInput::Pimpl : public AlsaPortAndCallback
{
public:
    using AlsaPortAndCallback::AlsaPortAndCallback;
};

Array<MidiDeviceInfo> MidiInput::getAvailableDevices()
{
    Array<MidiDeviceInfo> devices;
    // Listing takes the direction's client only for the call, so when no device is open a
    // sequencer client is opened and closed each time.
    iterateMidiDevices (true, devices);
    return devices;
}

MidiDeviceInfo MidiInput::getDefaultDevice()
{
    // getFirst gives an empty device info when nothing is listed.
    return getAvailableDevices().getFirst();
}

std::unique_ptr<MidiInput> MidiInput::openDevice (const String& deviceIdentifier, MidiInputCallback* callback)
{
    // Without an identifier or callback nothing is opened.
    if (deviceIdentifier.isEmpty() || callback == nullptr)
        return {};

    Array<MidiDeviceInfo> devices;
    auto port = iterateMidiDevices (true, devices, deviceIdentifier);

    if (port == nullptr)
        return {};

    std::unique_ptr<MidiInput> midiInput (new MidiInput (findDeviceName (devices, deviceIdentifier), deviceIdentifier));
    // The Pimpl takes over the opened and connected port.
    midiInput->internal = std::make_unique<Pimpl> (std::move (*port), midiInput.get(), callback);
    return midiInput;
}

// Creates a port of our own that other programs can subscribe to; no remote address is stored, so
// isConnected reports false for it.
std::unique_ptr<MidiInput> MidiInput::createNewDevice (const String& deviceName, MidiInputCallback* callback)
{
    if (callback == nullptr)
        return {};

    AlsaPort port;
    port.client = AlsaClient::getInstance (true);
    port.createPort (deviceName, true);

    if (! port.isValid())
        return {};

    // The identifier is built from our own client and port, in the same form as listed devices.
    const auto identifier = getFormattedPortIdentifier (port.client->getId(), port.portId);
    std::unique_ptr<MidiInput> midiInput (new MidiInput (deviceName, identifier));
    midiInput->internal = std::make_unique<Pimpl> (std::move (port), midiInput.get(), callback);
    return midiInput;
}

StringArray MidiInput::getDevices()
{
    StringArray deviceNames;

    for (auto& device : getAvailableDevices())
        deviceNames.add (device.name);

    return deviceNames;
}

int MidiInput::getDefaultDeviceIndex()
{
    // Index 0 is the first listed device, the same one getDefaultDevice returns.
    return 0;
}

std::unique_ptr<MidiInput> MidiInput::openDevice (int index, MidiInputCallback* callback)
{
    // An index out of range yields an empty identifier through the Array's default value, so
    // openDevice returns null.
    return openDevice (getAvailableDevices()[index].identifier, callback);
}

MidiInput::MidiInput (const String& deviceName, const String& deviceIdentifier)
    : deviceInfo (deviceName, deviceIdentifier)
{
}

MidiInput::~MidiInput()
{
    // Stopping first unregisters the callback before internal is destroyed.
    stop();
}

void MidiInput::start()
{
    // Registration starts the client's input thread if it is not already delivering.
    internal->enableCallback (true);
}

void MidiInput::stop()
{
    internal->enableCallback (false);
}

//==============================================================================
class MidiOutput::Pimpl : public MidiOutputDevice
{
public:
    using MidiOutputDevice::MidiOutputDevice;
};

Array<MidiDeviceInfo> MidiOutput::getAvailableDevices()
{
    Array<MidiDeviceInfo> devices;
    iterateMidiDevices (false, devices);
    return devices;
}

MidiDeviceInfo MidiOutput::getDefaultDevice()
{
    return getAvailableDevices().getFirst();
}

std::unique_ptr<MidiOutput> MidiOutput::openDevice (const String& deviceIdentifier)
{
    if (deviceIdentifier.isEmpty())
        return {};

    Array<MidiDeviceInfo> devices;
    // Same path as for inputs, with the port connected so that data flows toward the device.
    auto port = iterateMidiDevices (false, devices, deviceIdentifier);

    if (port == nullptr)
        return {};

    std::unique_ptr<MidiOutput> midiOutput (new MidiOutput (findDeviceName (devices, deviceIdentifier), deviceIdentifier));
    midiOutput->internal = std::make_unique<Pimpl> (std::move (*port), midiOutput.get());
    return midiOutput;
}

std::unique_ptr<MidiOutput> MidiOutput::createNewDevice (const String& deviceName)
{
    AlsaPort port;
    port.client = AlsaClient::getInstance (false);
    // A port of our own that others can subscribe to; messages go to whoever has subscribed.
    port.createPort (deviceName, true);

    if (! port.isValid())
        return {};

    const auto identifier = getFormattedPortIdentifier (port.client->getId(), port.portId);
    std::unique_ptr<MidiOutput> midiOutput (new MidiOutput (deviceName, identifier));
    midiOutput->internal = std::make_unique<Pimpl> (std::move (port), midiOutput.get());
    return midiOutput;
}

StringArray MidiOutput::getDevices()
{
    StringArray deviceNames;

    for (auto& device : getAvailableDevices())
        deviceNames.add (device.name);

    return deviceNames;
}

int MidiOutput::getDefaultDeviceIndex()
{
    return 0;
}

std::unique_ptr<MidiOutput> MidiOutput::openDevice (int index)
{
    return openDevice (getAvailableDevices()[index].identifier);
}

MidiOutput::~MidiOutput()
{
    // The base class's background sending thread is stopped while internal still exists.
    stopBackgroundThread();
}

void MidiOutput::sendMessageNow (const MidiMessage& message)
{
    // The success result is discarded, so a failed send goes unreported here.
    internal->sendMessageNow (message);
}

} // namespace juce
