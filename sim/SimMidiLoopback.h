#pragma once

// A MIDI interface on the simulated sequencer whose output is cabled back to
// its input: every message that reaches its port comes back out of it, in
// order, from a thread of its own.  Tests pull the cable, or rewrite what
// comes back per message (lose it, corrupt a byte, hold it back behind the
// next one, answer with other messages), so the same device also plays a
// board that answers a request with a set reply, late or more than once.

#include "sim/SimSequencer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Sim
{

class SimMidiLoopback
{
public:
    using Bytes = std::vector<uint8_t>;

    /** Plugs the interface in as a device client named name, with one port
        (which MIDI listings show under the client's name). */
    explicit SimMidiLoopback (SimSequencer& sequencer, std::string name = "USB MIDI Interface");
    ~SimMidiLoopback();

    SimMidiLoopback (const SimMidiLoopback&) = delete;
    SimMidiLoopback& operator= (const SimMidiLoopback&) = delete;

    int getClient() const noexcept { return client; }

    /** Without the cable nothing comes back (what arrives is still counted). */
    void setCableConnected (bool connected);

    /** What comes back for the message with this index (counted from 0 over
        what reached the port since the rewrite was set): the messages
        returned, in order; none loses it.  Called on the interface's thread.  An empty function
        echoes every message unchanged. */
    using Rewrite = std::function<std::vector<Bytes> (size_t index, const Bytes& message)>;
    void setRewrite (Rewrite rewrite);

    /** How long the interface holds each message before it sends what comes back. */
    void setDelay (std::chrono::milliseconds delay);

    //==========================================================================
    /** Ready-made rewrites. */
    static Rewrite loseMessage (size_t index);
    static Rewrite replaceMessage (size_t index, Bytes replacement);
    /** The message comes back after the one that follows it. */
    static Rewrite swapWithNext (size_t index);

    //==========================================================================
    /** Messages that reached the port so far. */
    size_t getNumReceived() const;
    /** Messages sent back so far. */
    size_t getNumSent() const;

    /** Waits until everything that arrived has been handled; false when limit passes first. */
    bool waitUntilIdle (std::chrono::milliseconds limit = std::chrono::seconds (5));

private:
    void received (const Bytes& bytes);
    void run();

    SimSequencer& sequencer;
    const std::string name;
    int client = -1;

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<size_t, Bytes>> pending;
    bool connected = true;
    Rewrite rewrite;
    std::chrono::milliseconds delay { 0 };
    size_t numReceived = 0, numSent = 0, nextIndex = 0;
    bool busy = false, stopping = false;

    std::thread thread;
};

} // namespace Sim
