#include "sim/SimInput.h"

#include <libinput.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Sim
{

namespace
{
    enum Kind
    {
        udevKind = 1,
        monitorKind,
        libinputKind,
        deviceKind,
        eventKind
    };

    // Adding 1 to the eventfd counter makes the descriptor readable for the backend's poll; the
    // write's result is ignored.
    void signalEventFd (int fd)
    {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write (fd, &one, sizeof (one));
    }

    // One read returns the whole counter and resets it to zero, so it clears any number of
    // signals. On this nonblocking descriptor with a zero counter it fails at once, and that
    // result is ignored too.
    void drainEventFd (int fd)
    {
        uint64_t value;
        [[maybe_unused]] auto n = ::read (fd, &value, sizeof (value));
    }
}

// Both counters start at zero, so neither descriptor is readable until something is queued. Being
// nonblocking, drainEventFd never stalls when nothing was signalled.
SimInput::SimInput()
    : monitorFd (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)),
      libinputFd (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

SimInput::~SimInput()
{
    ::close (monitorFd);
    ::close (libinputFd);
}

SimInput::Object* SimInput::makeObject (int kind)
{
    return makeObject (kind, Event());
}

SimInput::Object* SimInput::makeObject (int kind, const Event& event)
{
    // Every caller holds lock, which guards this counter and its decrement in releaseObject.
    ++numLiveObjects;
    return new Object { kind, event };
}

void SimInput::releaseObject (void* object)
{
    // Unreffing a null handle, such as one whose creation was made to fail, leaves the live count
    // unchanged.
    if (object == nullptr)
        return;

    --numLiveObjects;
    delete static_cast<Object*> (object);
}

void SimInput::queueHotplug (bool readable)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Each flag is one udev event; the eventfd stays readable until udevMonitorReceiveDevice takes
    // the last of them.
    hotplugs.push_back (readable);
    signalEventFd (monitorFd);
}

void SimInput::queueInputEvent (int id)
{
    Event event;
    event.id = id;
    queue (event);
}

int SimInput::getEventId (const libinput_event* event)
{
    return reinterpret_cast<const Object*> (event)->event.id;
}

void SimInput::queue (Event event)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Each event takes the current clock, which then steps by 8 ms. From the default 1000, three
    // events get 1000, 1008 and 1016.
    event.time = clock;
    clock += 8;
    queuedEvents.push_back (event);
    signalEventFd (libinputFd);
}

bool SimInput::allEventsTaken() const
{
    const std::lock_guard<std::mutex> sl (lock);
    // True only once nothing waits for a dispatch and nothing dispatched is left unfetched.
    return queuedEvents.empty() && dispatchedEvents.empty();
}

void SimInput::setTime (uint32_t milliseconds)
{
    const std::lock_guard<std::mutex> sl (lock);
    clock = milliseconds;
}

void SimInput::setDeadRegion (std::optional<Region> region)
{
    const std::lock_guard<std::mutex> sl (lock);
    deadRegion = region;
}

void SimInput::touchDown (int32_t slot, double rawX, double rawY)
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        // A down inside the dead region is dropped and its slot is not recorded. Its later up is
        // then dropped as well, and its motions too while they stay inside the region. The lock is
        // released before queueTouch because queue takes the same mutex.
        if (deadRegion.has_value() && deadRegion->contains (rawX, rawY))
            return;
        reportedSlots.insert (slot);
    }
    queueTouch (LIBINPUT_EVENT_TOUCH_DOWN, slot, rawX, rawY);
}

void SimInput::touchMotion (int32_t slot, double rawX, double rawY)
{
    // Without a dead region every motion passes as a motion and reportedSlots is left alone. With
    // a region from x 0 to 100: a down at 50 is dropped, a motion to 150 becomes a down, a motion
    // to 60 becomes an up, and a following up is dropped.
    int type = LIBINPUT_EVENT_TOUCH_MOTION;
    {
        const std::lock_guard<std::mutex> sl (lock);
        if (deadRegion.has_value())
        {
            if (deadRegion->contains (rawX, rawY))
            {
                // Slid into the part that senses nothing: the finger is gone.
                if (reportedSlots.erase (slot) > 0)
                    type = LIBINPUT_EVENT_TOUCH_UP;
                else
                    return;
            }
            else if (reportedSlots.insert (slot).second)
            {
                type = LIBINPUT_EVENT_TOUCH_DOWN; // slid out of it again
            }
        }
    }
    queueTouch (type, slot, rawX, rawY);
}

void SimInput::touchUp (int32_t slot)
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        // Without a dead region an up is queued even for a slot never reported. With one, an up
        // whose down was never sent is dropped.
        if (reportedSlots.erase (slot) == 0 && deadRegion.has_value())
            return;
    }
    queueTouch (LIBINPUT_EVENT_TOUCH_UP, slot, 0.0, 0.0);
}

void SimInput::queueTouch (int type, int32_t slot, double rawX, double rawY)
{
    Event event;
    event.type = type;
    event.slot = slot;
    // Ups carry no position, so their x and y stay 0 and their range stays 1 by 1.
    if (type != LIBINPUT_EVENT_TOUCH_UP)
    {
        event.x = rawX;
        event.y = rawY;
        // The range is copied when the event is queued, so changing touchRange later leaves queued
        // events as they were.
        event.range = touchRange;
    }
    queue (event);
}

// A cancel leaves its slot in reportedSlots.
void SimInput::touchCancel (int32_t slot)
{
    Event event;
    event.type = LIBINPUT_EVENT_TOUCH_CANCEL;
    event.slot = slot;
    queue (event);
}

void SimInput::touchFrame()
{
    queueEventOfType (LIBINPUT_EVENT_TOUCH_FRAME);
}

void SimInput::pointerMoveTo (double rawX, double rawY)
{
    Event event;
    event.type = LIBINPUT_EVENT_POINTER_MOTION_ABSOLUTE;
    event.x = rawX;
    event.y = rawY;
    event.range = pointerRange;
    queue (event);
}

void SimInput::wheel (std::optional<double> vertical, std::optional<double> horizontal)
{
    Event event;
    event.type = LIBINPUT_EVENT_POINTER_AXIS;
    // An absent axis stays empty, so libinputEventPointerHasAxis reports 0 for it.
    event.vertical = vertical;
    event.horizontal = horizontal;
    queue (event);
}

void SimInput::key (uint32_t evdevCode, bool pressed)
{
    Event event;
    event.type = LIBINPUT_EVENT_KEYBOARD_KEY;
    event.key = evdevCode;
    event.keyState = pressed ? LIBINPUT_KEY_STATE_PRESSED : LIBINPUT_KEY_STATE_RELEASED;
    queue (event);
}

void SimInput::queueEventOfType (int type)
{
    Event event;
    event.type = type;
    queue (event);
}

int SimInput::getNumTypeMismatches() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numTypeMismatches;
}

// Both bounds are inclusive. A type outside them counts one mismatch and yields a static
// all-default Event, so the getter returns zeros instead of another type's fields. The counter is
// mutable so that this const method can bump it under the lock.
const SimInput::Event& SimInput::eventOf (const void* typedEvent, int expectedTypeMin, int expectedTypeMax) const
{
    // libinput's typed views are the event itself; asking one of another type
    // is the reader's bug, which libinput only logs.
    static const Event none;
    const auto& event = static_cast<const Object*> (typedEvent)->event;

    if (event.type < expectedTypeMin || event.type > expectedTypeMax)
    {
        const std::lock_guard<std::mutex> sl (lock);
        ++numTypeMismatches;
        return none;
    }

    return event;
}

std::string SimInput::getSeat() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return seat;
}
std::string SimInput::getMonitorSource() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return monitorSource;
}
std::string SimInput::getMonitorSubsystem() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return monitorSubsystem;
}
bool SimInput::hasMonitorDevtype() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return monitorDevtype;
}
int SimInput::getNumReceivedDevices() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numReceivedDevices;
}
int SimInput::getNumLiveObjects() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numLiveObjects;
}
const libinput_interface* SimInput::getLibinputInterface() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return interface;
}
void* SimInput::getLibinputUserData() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return userData;
}

//==============================================================================
udev* SimInput::udevNew()
{
    const std::lock_guard<std::mutex> sl (lock);
    // A forced failure returns nullptr without creating or counting an object.
    return failUdev ? nullptr : reinterpret_cast<udev*> (makeObject (udevKind));
}

void SimInput::udevUnref (udev* context)
{
    const std::lock_guard<std::mutex> sl (lock);
    releaseObject (context);
}

udev_monitor* SimInput::udevMonitorNewFromNetlink (udev*, const char* name)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (failMonitor)
        return nullptr;

    // A null name is kept as an empty string for the test's getter to compare.
    monitorSource = name != nullptr ? name : "";
    return reinterpret_cast<udev_monitor*> (makeObject (monitorKind));
}

int SimInput::udevMonitorFilterAddMatchSubsystemDevtype (udev_monitor*, const char* subsystem, const char* devtype)
{
    const std::lock_guard<std::mutex> sl (lock);
    monitorSubsystem = subsystem != nullptr ? subsystem : "";
    // Only whether a devtype was passed is recorded, not its value; the arguments are recorded
    // even when the filter is made to fail.
    monitorDevtype = devtype != nullptr;
    return failMonitorFilter ? -22 : 0;
}

int SimInput::udevMonitorEnableReceiving (udev_monitor*)
{
    const std::lock_guard<std::mutex> sl (lock);
    return failMonitorEnable ? -22 : 0;
}

// No lock is taken: monitorFd is set once in the constructor and never changes.
int SimInput::udevMonitorGetFd (udev_monitor*)
{
    return monitorFd;
}

udev_device* SimInput::udevMonitorReceiveDevice (udev_monitor*)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (hotplugs.empty())
        return nullptr;

    const bool readable = hotplugs.front();
    hotplugs.pop_front();

    // The eventfd is drained only when the queue empties, so it stays readable while more
    // hot-plugs remain. Queuing true then false: the first call gives a device with the descriptor
    // still readable, the second gives nullptr and drains it.
    if (hotplugs.empty())
        drainEventFd (monitorFd);

    if (! readable)
        return nullptr;

    ++numReceivedDevices;
    return reinterpret_cast<udev_device*> (makeObject (deviceKind));
}

void SimInput::udevMonitorUnref (udev_monitor* monitor)
{
    const std::lock_guard<std::mutex> sl (lock);
    releaseObject (monitor);
}

void SimInput::udevDeviceUnref (udev_device* device)
{
    const std::lock_guard<std::mutex> sl (lock);
    releaseObject (device);
}

libinput* SimInput::libinputUdevCreateContext (const libinput_interface* newInterface, void* newUserData, udev*)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (failLibinputContext)
        return nullptr;

    // Kept so the test can check what the backend passed in.
    interface = newInterface;
    userData = newUserData;
    return reinterpret_cast<libinput*> (makeObject (libinputKind));
}

int SimInput::libinputUdevAssignSeat (libinput*, const char* seatName)
{
    const std::lock_guard<std::mutex> sl (lock);
    seat = seatName != nullptr ? seatName : "";
    // The seat is recorded even when assigning it is made to fail.
    return failAssignSeat ? -1 : 0;
}

int SimInput::libinputGetFd (libinput*)
{
    return libinputFd;
}

int SimInput::libinputDispatch (libinput*)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Everything queued moves, in order, to the fetch queue and the signal is cleared. An event
    // queued after this re-signals the eventfd and waits for the next dispatch.
    drainEventFd (libinputFd);
    dispatchedEvents.insert (dispatchedEvents.end(), queuedEvents.begin(), queuedEvents.end());
    queuedEvents.clear();
    return 0;
}

libinput_event* SimInput::libinputGetEvent (libinput*)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (dispatchedEvents.empty())
        return nullptr;

    const auto event = dispatchedEvents.front();
    dispatchedEvents.pop_front();
    // Each fetched event is a fresh Object holding a copy of the Event; it counts as live until
    // libinputEventDestroy.
    return reinterpret_cast<libinput_event*> (makeObject (eventKind, event));
}

void SimInput::libinputEventDestroy (libinput_event* event)
{
    const std::lock_guard<std::mutex> sl (lock);
    releaseObject (event);
}

void SimInput::libinputUnref (libinput* context)
{
    const std::lock_guard<std::mutex> sl (lock);
    releaseObject (context);
}

void SimInput::libinputDeviceUnref (libinput_device* device)
{
    const std::lock_guard<std::mutex> sl (lock);
    releaseObject (device);
}

//==============================================================================
namespace
{
    // Each pair is an inclusive range of libinput event type values, relying on libinput numbering
    // each family's types consecutively. The keyboard range holds only the key event.
    constexpr int keyboardTypes[] = { LIBINPUT_EVENT_KEYBOARD_KEY, LIBINPUT_EVENT_KEYBOARD_KEY };
    constexpr int pointerTypes[] = { LIBINPUT_EVENT_POINTER_MOTION, LIBINPUT_EVENT_POINTER_SCROLL_CONTINUOUS };
    constexpr int touchTypes[] = { LIBINPUT_EVENT_TOUCH_DOWN, LIBINPUT_EVENT_TOUCH_FRAME };

    bool isOfTypes (const libinput_event* event, const int (&types)[2])
    {
        const auto type = SimInput::getEventType (event);
        return types[0] <= type && type <= types[1];
    }

    double scaled (double raw, double range, uint32_t size)
    {
        // Linear scaling: a touch raw x of 2048 with range 4096 and width 800 gives 400. A range
        // of zero or less gives 0 instead of dividing.
        return range > 0.0 ? raw * size / range : 0.0;
    }
}

int SimInput::getEventType (const libinput_event* event)
{
    return reinterpret_cast<const Object*> (event)->event.type;
}

int SimInput::libinputEventGetType (libinput_event* event)
{
    return getEventType (event);
}

libinput_event_keyboard* SimInput::libinputEventGetKeyboardEvent (libinput_event* event)
{
    // As in libinput, the typed view is the same pointer, or nullptr for an event outside the
    // family.
    return isOfTypes (event, keyboardTypes) ? reinterpret_cast<libinput_event_keyboard*> (event) : nullptr;
}

uint32_t SimInput::libinputEventKeyboardGetKey (libinput_event_keyboard* event)
{
    return eventOf (event, keyboardTypes[0], keyboardTypes[1]).key;
}

int SimInput::libinputEventKeyboardGetKeyState (libinput_event_keyboard* event)
{
    return eventOf (event, keyboardTypes[0], keyboardTypes[1]).keyState;
}

libinput_event_pointer* SimInput::libinputEventGetPointerEvent (libinput_event* event)
{
    return isOfTypes (event, pointerTypes) ? reinterpret_cast<libinput_event_pointer*> (event) : nullptr;
}

uint32_t SimInput::libinputEventPointerGetTime (libinput_event_pointer* event)
{
    return eventOf (event, pointerTypes[0], pointerTypes[1]).time;
}

double SimInput::libinputEventPointerGetAbsoluteXTransformed (libinput_event_pointer* event, uint32_t width)
{
    // Only absolute motions carry a position; asking a relative motion or an axis event counts a
    // mismatch and gives 0.
    const auto& e = eventOf (event, LIBINPUT_EVENT_POINTER_MOTION_ABSOLUTE, LIBINPUT_EVENT_POINTER_MOTION_ABSOLUTE);
    return scaled (e.x, e.range.width, width);
}

double SimInput::libinputEventPointerGetAbsoluteYTransformed (libinput_event_pointer* event, uint32_t height)
{
    const auto& e = eventOf (event, LIBINPUT_EVENT_POINTER_MOTION_ABSOLUTE, LIBINPUT_EVENT_POINTER_MOTION_ABSOLUTE);
    return scaled (e.y, e.range.height, height);
}

int SimInput::libinputEventPointerHasAxis (libinput_event_pointer* event, int axis)
{
    const auto& e = eventOf (event, LIBINPUT_EVENT_POINTER_AXIS, LIBINPUT_EVENT_POINTER_AXIS);
    // Any axis other than vertical is read as the horizontal one.
    return (axis == LIBINPUT_POINTER_AXIS_SCROLL_VERTICAL ? e.vertical : e.horizontal).has_value() ? 1 : 0;
}

double SimInput::libinputEventPointerGetAxisValue (libinput_event_pointer* event, int axis)
{
    const auto& e = eventOf (event, LIBINPUT_EVENT_POINTER_AXIS, LIBINPUT_EVENT_POINTER_AXIS);
    return (axis == LIBINPUT_POINTER_AXIS_SCROLL_VERTICAL ? e.vertical : e.horizontal).value_or (0.0);
}

libinput_event_touch* SimInput::libinputEventGetTouchEvent (libinput_event* event)
{
    return isOfTypes (event, touchTypes) ? reinterpret_cast<libinput_event_touch*> (event) : nullptr;
}

uint32_t SimInput::libinputEventTouchGetTime (libinput_event_touch* event)
{
    return eventOf (event, touchTypes[0], touchTypes[1]).time;
}

int32_t SimInput::libinputEventTouchGetSlot (libinput_event_touch* event)
{
    // The slot is accepted for down through cancel, but not for a frame.
    return eventOf (event, LIBINPUT_EVENT_TOUCH_DOWN, LIBINPUT_EVENT_TOUCH_CANCEL).slot;
}

double SimInput::libinputEventTouchGetXTransformed (libinput_event_touch* event, uint32_t width)
{
    // Only downs and motions carry a position.
    const auto& e = eventOf (event, LIBINPUT_EVENT_TOUCH_DOWN, LIBINPUT_EVENT_TOUCH_DOWN + 2);

    // The range DOWN to DOWN + 2 spans down, up and motion in libinput's numbering. An up falls
    // inside it and is turned away here, so asking an up for a position counts one mismatch and
    // gives 0.
    if (e.type == LIBINPUT_EVENT_TOUCH_UP)
    {
        const std::lock_guard<std::mutex> sl (lock);
        ++numTypeMismatches;
        return 0.0;
    }

    return scaled (e.x, e.range.width, width);
}

double SimInput::libinputEventTouchGetYTransformed (libinput_event_touch* event, uint32_t height)
{
    // Same check and scaling as the X getter, against the range's height.
    const auto& e = eventOf (event, LIBINPUT_EVENT_TOUCH_DOWN, LIBINPUT_EVENT_TOUCH_DOWN + 2);

    if (e.type == LIBINPUT_EVENT_TOUCH_UP)
    {
        const std::lock_guard<std::mutex> sl (lock);
        ++numTypeMismatches;
        return 0.0;
    }

    return scaled (e.y, e.range.height, height);
}

} // namespace Sim
