/*
 * A loopback MIDI device on the simulated sequencer. Each message the product sends to it arrives
 * through the listener under the sequencer's lock, where it is numbered and queued. A worker
 * thread sends each message back from the device, after an optional delay, passing it through an
 * optional Rewrite that can drop, replace or reorder messages by index. One mutex and condition
 * variable guard all state, and the thread drops the mutex before calling into the sequencer.
 */
#include "sim/SimMidiLoopback.h"

#include <memory>
#include <optional>

namespace Sim
{

SimMidiLoopback::SimMidiLoopback (SimSequencer& s, std::string n)
    : sequencer (s), name (std::move (n))
{
    client = sequencer.addDevice (name, { { name + " MIDI 1" } });
    sequencer.setDeviceListener (client, [this] (int, const Bytes& bytes)
                                 { received (bytes); });
    thread = std::thread ([this]
                          { run(); });
}

SimMidiLoopback::~SimMidiLoopback()
{
    // No listener call can start once this returns.
    sequencer.setDeviceListener (client, {});

    {
        const std::lock_guard<std::mutex> sl (lock);
        stopping = true;
    }

    changed.notify_all();
    // The join comes before removeDevice, so no send from this client can run after the client is
    // removed.
    thread.join();
    sequencer.removeDevice (client);
}

void SimMidiLoopback::setCableConnected (bool isConnected)
{
    const std::lock_guard<std::mutex> sl (lock);
    connected = isConnected;
}

void SimMidiLoopback::setRewrite (Rewrite newRewrite)
{
    const std::lock_guard<std::mutex> sl (lock);
    rewrite = std::move (newRewrite);
    // Indices restart, so the new Rewrite's indices count from the next message received.
    nextIndex = 0;
}

void SimMidiLoopback::setDelay (std::chrono::milliseconds newDelay)
{
    const std::lock_guard<std::mutex> sl (lock);
    delay = newDelay;
}

//==============================================================================
SimMidiLoopback::Rewrite SimMidiLoopback::loseMessage (size_t lost)
{
    // With lost 2, the third message after setRewrite is dropped and all others pass.
    return [lost] (size_t index, const Bytes& message)
    {
        return index == lost ? std::vector<Bytes>() : std::vector<Bytes> { message };
    };
}

SimMidiLoopback::Rewrite SimMidiLoopback::replaceMessage (size_t replaced, Bytes replacement)
{
    return [replaced, replacement] (size_t index, const Bytes& message)
    {
        return std::vector<Bytes> { index == replaced ? replacement : message };
    };
}

SimMidiLoopback::Rewrite SimMidiLoopback::swapWithNext (size_t first)
{
    // Called on the interface's thread only, one message at a time.
    auto held = std::make_shared<std::optional<Bytes>>();

    // With first 3, message 3 is held back and sent right after message 4. The held message sits
    // behind a shared pointer because run copies the Rewrite for each message, and every copy must
    // see it.
    return [first, held] (size_t index, const Bytes& message)
    {
        if (index == first)
        {
            *held = message;
            return std::vector<Bytes>();
        }

        if (index == first + 1 && held->has_value())
        {
            std::vector<Bytes> out { message, **held };
            held->reset();
            return out;
        }

        return std::vector<Bytes> { message };
    };
}

//==============================================================================
size_t SimMidiLoopback::getNumReceived() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numReceived;
}

size_t SimMidiLoopback::getNumSent() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numSent;
}

bool SimMidiLoopback::waitUntilIdle (std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> sl (lock);
    // Idle means nothing is queued and no message is mid-send; returns false if the limit passes
    // first.
    return changed.wait_for (sl, limit, [this]
                             { return pending.empty() && ! busy; });
}

//==============================================================================
// Under the sequencer's lock: one event is one message; the thread sends.
void SimMidiLoopback::received (const Bytes& bytes)
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        // The index counts every message received, including those dropped while the cable is off
        // or the message is empty.
        const auto index = nextIndex++;
        ++numReceived;

        if (connected && ! bytes.empty())
            pending.emplace_back (index, bytes);
    }

    changed.notify_all();
}

void SimMidiLoopback::run()
{
    std::unique_lock<std::mutex> sl (lock);

    for (;;)
    {
        changed.wait (sl, [this]
                      { return stopping || ! pending.empty(); });

        if (stopping)
            return;

        auto [index, message] = pending.front();
        pending.pop_front();
        // busy is set under the same lock as the pop, so waitUntilIdle never sees the queue empty
        // before this message is sent.
        busy = true;

        // Only stopping ends the delay early; wakeups from received re-check the predicate and
        // keep waiting.
        if (delay.count() > 0)
            changed.wait_for (sl, delay, [this]
                              { return stopping; });

        if (stopping)
            return;

        // The Rewrite is copied, so a setRewrite during the send leaves this message's handling
        // unchanged.
        const auto rewriteNow = rewrite;

        // The sequencer calls the listener under its own lock, which takes
        // this one: never send while holding it.
        sl.unlock();

        const auto toSend = rewriteNow ? rewriteNow (index, message) : std::vector<Bytes> { message };

        for (const auto& out : toSend)
            sequencer.sendFromDevice (client, 0, out);

        sl.lock();
        // Counts messages actually sent after the Rewrite, so a lost message leaves numSent behind
        // numReceived.
        numSent += toSend.size();
        busy = false;
        changed.notify_all();
    }
}

} // namespace Sim
