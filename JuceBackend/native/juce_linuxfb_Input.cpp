/*
 * Turns libinput keyboard, absolute-pointer, wheel and touch events into calls on JUCE component
 * peers for the framebuffer backend. setUpKeyboard builds the xkb context, keymap and state,
 * installs the real-time modifier source and registers handleEvent as the backend's input handler.
 * releaseKeyboard undoes all of that and clears every held key, button and touch. handleEvent
 * dispatches by event type, and every handler reads and writes one InputState reached through
 * input(): the xkb objects, the JUCE modifier word, a bitset of pressed keysyms, and each touch
 * slot's last position and peer. Keys go to the component under the mouse position kept by
 * DrmDevice, which pointer events and slot-0 touches update.
 */
#include "juce_linuxfb_Input.h"
#include "juce_linuxfb_Backend.h"
#include "juce_linuxfb_ComponentPeer.h"
#include "juce_linuxfb_DrmDevice.h"
#include "JuceBackend/juce_linuxfb_InputSystemCalls.h"
#include "JuceBackend/juce_linuxfb_SystemKeyHandler.h"
#include "JuceBackend/ValidUtf8.h"

#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <libinput.h>
#include <map>
#include <xkbcommon/xkbcommon.h>

namespace juce
{

namespace
{
    constexpr int shiftFlag = ModifierKeys::shiftModifier;
    constexpr int ctrlFlag = ModifierKeys::ctrlModifier;
    constexpr int altFlag = ModifierKeys::altModifier;
    constexpr int leftButton = ModifierKeys::leftButtonModifier;
    constexpr int buttonFlags = ModifierKeys::allMouseButtonModifiers;
    // Marks JUCE key codes made from the low byte of a 0xff00-block keysym; isKeyCurrentlyDown
    // puts 0xff00 back, e.g. XKB_KEY_Left (0xff51) becomes 0x51 | extendedKey and returns to
    // 0xff51.
    constexpr int extendedKey = 0x10000000;

    struct InputState
    {
        xkb_context* context = nullptr;
        xkb_keymap* keymap = nullptr;
        xkb_state* state = nullptr;
        // JUCE ModifierKeys flags: keyboard shift, ctrl and alt, plus leftButton while any touch
        // is down. It reaches ModifierKeys::currentModifiers only through updateCurrentModifiers.
        int modifiers = 0;
        // One bit per keysym below 0x10000; the others are never "down".
        std::bitset<0x10000> keysDown;
        // Last screen position per slot. Up and cancel events take their position from here, so
        // they end where the last down or motion left the finger.
        std::map<int, Point<float>> touchPositions;
        // The peer each active slot's touch began on. Its emptiness decides when leftButton is
        // cleared. Entries can outlive their peer, so every use checks isValidPeer.
        std::map<int, ComponentPeer*> touchPeers;
    };

    // Built on first use and never destroyed: JUCE may ask for key states
    // while static objects are being destroyed.
    InputState& input()
    {
        static auto* state = new InputState();
        return *state;
    }

    // Also installed as JUCE's native real-time modifier source by setUpKeyboard, so both views of
    // the modifiers read the same word.
    ModifierKeys currentModifierWord() { return ModifierKeys (input().modifiers); }

    void updateCurrentModifiers()
    {
        ModifierKeys::currentModifiers = currentModifierWord();
    }

    //==========================================================================
    bool isSystemKey (xkb_keysym_t keysym)
    {
        // decideKey marks these keysyms as system keys, and handleKey hands them to a
        // SystemKeyHandler instead of the peer.
        return keysym == 0x1005ff76 // SunPowerSwitch
               || keysym == 0x1005ff7d // SunPowerSwitchShift
               || keysym == XKB_KEY_XF86PowerDown
               || keysym == XKB_KEY_XF86PowerOff;
    }

    // Applies a modifier key to the modifier word; false for other keys.
    bool applyModifierKey (xkb_keysym_t keysym, bool pressed)
    {
        auto flag = 0;

        switch (keysym)
        {
            case XKB_KEY_Shift_L:
            case XKB_KEY_Shift_R:
                flag = shiftFlag;
                break;
            case XKB_KEY_Control_L:
            case XKB_KEY_Control_R:
                flag = ctrlFlag;
                break;
            case XKB_KEY_Alt_L:
            case XKB_KEY_Alt_R:
                flag = altFlag;
                break;
            // Lock keys count as modifier keys, so they raise no key up/down, but they set no flag
            // here; the xkb state tracks their effect on text.
            case XKB_KEY_Scroll_Lock:
            case XKB_KEY_Num_Lock:
            case XKB_KEY_Caps_Lock:
                return true;
            default:
                return false;
        }

        auto& modifiers = input().modifiers;
        // Left and right keys share one flag, so releasing Shift_R while Shift_L is held still
        // clears shift.
        modifiers = pressed ? (modifiers | flag) : (modifiers & ~flag);
        return true;
    }

    // The keypad's keys as the keys they stand for: digits and operators as
    // key codes, navigation as the navigation keysyms.
    xkb_keysym_t translateKeypad (xkb_keysym_t keysym, int& keyCode)
    {
        // Each operator keeps its keysym but sets keyCode; Enter and navigation return the
        // main-keyboard keysym with keyCode untouched.
        switch (keysym)
        {
            case XKB_KEY_KP_Add:
                keyCode = 0x2b;
                return keysym;
            case XKB_KEY_KP_Subtract:
                keyCode = 0xad;
                return keysym;
            case XKB_KEY_KP_Multiply:
                keyCode = 0x2a;
                return keysym;
            case XKB_KEY_KP_Divide:
                keyCode = 0x2f;
                return keysym;
            case XKB_KEY_KP_Enter:
                return XKB_KEY_Return;
            case XKB_KEY_KP_Home:
                return XKB_KEY_Home;
            case XKB_KEY_KP_Left:
                return XKB_KEY_Left;
            case XKB_KEY_KP_Up:
                return XKB_KEY_Up;
            case XKB_KEY_KP_Right:
                return XKB_KEY_Right;
            case XKB_KEY_KP_Down:
                return XKB_KEY_Down;
            case XKB_KEY_KP_Page_Up:
                return XKB_KEY_Page_Up;
            case XKB_KEY_KP_Page_Down:
                return XKB_KEY_Page_Down;
            case XKB_KEY_KP_End:
                return XKB_KEY_End;
            case XKB_KEY_KP_Insert:
                return XKB_KEY_Insert;
            case XKB_KEY_KP_Delete:
                return XKB_KEY_Delete;
            default:
                break;
        }

        // KP_0..KP_9 become the digit key codes, e.g. KP_7 gives 0x30 + 7 = 0x37. The keysym stays
        // in the 0xff00 block, so the digit is sent only when the key produced text.
        if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9)
            keyCode = 0x30 + (int) (keysym - XKB_KEY_KP_0);

        return keysym;
    }

    // Result of decideKey: the JUCE key code to send, whether a key press is sent, and whether the
    // key goes to a SystemKeyHandler instead.
    struct KeyDecision
    {
        int keyCode = 0;
        bool sendKeyPress = false;
        bool systemKey = false;
    };

    // keyCode starts as the key's character and is replaced for named keys. Key releases never
    // reach this function.
    KeyDecision decideKey (xkb_keysym_t keysym, juce_wchar character, bool hasText)
    {
        KeyDecision decision;
        decision.keyCode = (int) character;

        // Only keysyms in the 0xff00 block (keypad, function, navigation) and ISO_Left_Tab go
        // through keypad translation.
        if (keysym == XKB_KEY_ISO_Left_Tab || (keysym & 0xff00) == 0xff00)
            keysym = translateKeypad (keysym, decision.keyCode);

        switch (keysym)
        {
            case XKB_KEY_Home:
            case XKB_KEY_Left:
            case XKB_KEY_Up:
            case XKB_KEY_Right:
            case XKB_KEY_Down:
            case XKB_KEY_Page_Up:
            case XKB_KEY_Page_Down:
            case XKB_KEY_End:
            case XKB_KEY_Insert:
            case XKB_KEY_Delete:
                // e.g. Page_Up 0xff55 gives 0x55 | extendedKey.
                decision.keyCode = (int) (keysym & 0xff) | extendedKey;
                decision.sendKeyPress = true;
                break;

            case XKB_KEY_BackSpace:
            case XKB_KEY_Tab:
            case XKB_KEY_Return:
            case XKB_KEY_Escape:
                // BackSpace, Tab, Return and Escape give 8, 9, 13 and 27, the same four codes
                // isKeyCurrentlyDown maps back.
                decision.keyCode = (int) (keysym & 0xff);
                decision.sendKeyPress = true;
                break;

            case XKB_KEY_ISO_Left_Tab:
                // Shift+Tab is sent as plain Tab; shift is already in the modifier word.
                decision.keyCode = 9;
                decision.sendKeyPress = true;
                break;

            default:
                // F1..F16 are contiguous keysyms, e.g. F1 0xffbe gives 0xbe | extendedKey.
                if (keysym >= XKB_KEY_F1 && keysym < XKB_KEY_F1 + 16)
                {
                    decision.keyCode = (int) (keysym & 0xff) | extendedKey;
                    decision.sendKeyPress = true;
                }
                else if (isSystemKey (keysym))
                {
                    decision.systemKey = true;
                }
                break;
        }

        // Any key with text is sent, and so is every keysym below 0x100 from 8 up, even when xkb
        // gave no text.
        if (hasText || ((keysym & 0xff00) == 0 && keysym >= 8))
            decision.sendKeyPress = true;

        return decision;
    }

    //==========================================================================
    Component* componentAtMousePosition()
    {
        // Keys have no focus of their own here: they go to whatever lies under the stored mouse
        // position.
        auto* device = DrmDevice::getInstanceWithoutCreating();

        // Without a screen nothing is shown that input could be meant for.
        if (device == nullptr || device->getScreens().isEmpty())
            return nullptr;

        return Desktop::getInstance().findComponentAt (device->getMousePosition());
    }

    void handleKey (libinput_event* event)
    {
        auto& calls = InputSystemCalls::get();
        auto* keyEvent = calls.libinputEventGetKeyboardEvent (event);
        auto& in = input();

        if (keyEvent == nullptr || in.state == nullptr)
            return;

        // libinput reports evdev codes, and xkb keycodes are those plus 8.
        const auto keycode = (xkb_keycode_t) (calls.libinputEventKeyboardGetKey (keyEvent) + 8);
        const auto keysym = xkb_state_key_get_one_sym (in.state, keycode);
        char text[64] = {};
        // The buffer is zeroed, so text[0] == 0 marks a key that produced no text.
        xkb_state_key_get_utf8 (in.state, keycode, text, sizeof (text));
        // The key map's text is the system's: it enters JUCE made valid, as all text from outside does.
        const auto character = Vx::ToJuceString (text)[0];
        const bool pressed = calls.libinputEventKeyboardGetKeyState (keyEvent) == LIBINPUT_KEY_STATE_PRESSED;

        // Saved before applyModifierKey changes the word, so a change can be reported to the peer.
        const auto previousModifiers = in.modifiers;
        // Modifier and lock keys, and keys without a symbol, send no key up/down.
        const bool isUpOrDownKey = keysym != XKB_KEY_NoSymbol && ! applyModifierKey (keysym, pressed);

        // The xkb state is updated after reading the sym and text, so both reflect the modifiers
        // held before this key: Shift's own press is still read unshifted.
        xkb_state_update_key (in.state, keycode, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);

        // Keysyms from 0x10000 up, such as the power keys, are not tracked.
        if (keysym < in.keysDown.size())
            in.keysDown.set (keysym, pressed);

        // A release keeps this default: no key press and no system key.
        KeyDecision decision;

        if (pressed)
            decision = decideKey (keysym, character, text[0] != 0);

        auto* component = componentAtMousePosition();

        // System keys go to the top-level component when it implements SystemKeyHandler, are
        // logged otherwise, and never reach a peer.
        if (decision.systemKey)
        {
            auto* handler = component != nullptr ? dynamic_cast<SystemKeyHandler*> (component->getTopLevelComponent()) : nullptr;

            if (handler != nullptr)
                handler->systemPowerKeyPressed();
            else
                std::fputs ("**** Component failed to handle system key\n", stderr);

            return;
        }

        auto* peer = component != nullptr ? component->getPeer() : nullptr;

        if (peer == nullptr)
            return;

        // Modifiers are published only when a peer exists, so with nothing under the pointer
        // currentModifiers lags until a later event has one.
        updateCurrentModifiers();

        if (previousModifiers != in.modifiers)
            peer->handleModifierKeysChange();

        // Each call may delete the window: go on only while its peer lives.
        if (isUpOrDownKey && ComponentPeer::isValidPeer (peer))
            peer->handleKeyUpOrDown (pressed);

        // handleKeyPress gets the translated key code together with the first character of the
        // key's text.
        if (decision.sendKeyPress && ComponentPeer::isValidPeer (peer))
            peer->handleKeyPress (decision.keyCode, character);
    }

    //==========================================================================
    DrmScreen* firstScreen()
    {
        // Pointer and touch coordinates are scaled to this screen only.
        auto* device = DrmDevice::getInstanceWithoutCreating();
        return device != nullptr ? device->getScreens().getFirst() : nullptr;
    }

    MouseInputSource::InputSourceType sourceTypeOfSlot (int slot)
    {
        // Slot 0 is the mouse source and every other slot a touch source, matching the order in
        // which SourceList::addSource creates them.
        return slot == 0 ? MouseInputSource::InputSourceType::mouse : MouseInputSource::InputSourceType::touch;
    }

    void sendMouseEvent (ComponentPeer& peer, int slot, Point<float> position, ModifierKeys modifiers, uint32 time)
    {
        peer.handleMouseEvent (sourceTypeOfSlot (slot), position, modifiers, MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, (int64) time, {}, slot);
    }

    void handleAbsolutePointer (libinput_event* event)
    {
        auto& calls = InputSystemCalls::get();
        auto* pointer = calls.libinputEventGetPointerEvent (event);
        auto* screen = firstScreen();

        // Without a screen there is no size to scale to and nothing to point at.
        if (pointer == nullptr || screen == nullptr)
            return;

        const auto area = screen->getArea();
        // libinput scales its absolute range to the screen, e.g. a point halfway across a
        // 1280-pixel-wide screen gives 640; the cast truncates.
        const auto x = (int) calls.libinputEventPointerGetAbsoluteXTransformed (pointer, (uint32) area.getWidth());
        const auto y = (int) calls.libinputEventPointerGetAbsoluteYTransformed (pointer, (uint32) area.getHeight());

        // Stored before the lookup so componentAtMousePosition sees the new point. The device
        // exists, since firstScreen found a screen on it.
        DrmDevice::getInstanceWithoutCreating()->setMousePosition (x, y);

        if (auto* component = componentAtMousePosition())
        {
            if (auto* peer = component->getPeer())
            {
                updateCurrentModifiers();
                const auto local = Point<int> (x, y) - peer->getBounds().getPosition();
                peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, local.toFloat(), currentModifierWord(), MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, (int64) calls.libinputEventPointerGetTime (pointer));
            }
        }

        // The cursor is redrawn even when no component lies under the pointer.
        LinuxFbComponentPeer::refreshCursor();
    }

    void handleWheel (libinput_event* event)
    {
        auto& calls = InputSystemCalls::get();
        auto* pointer = calls.libinputEventGetPointerEvent (event);
        auto* device = DrmDevice::getInstanceWithoutCreating();

        if (pointer == nullptr || device == nullptr)
            return;

        MouseWheelDetails wheel;
        wheel.deltaX = calls.libinputEventPointerHasAxis (pointer, LIBINPUT_POINTER_AXIS_SCROLL_HORIZONTAL) != 0
                           ? (float) calls.libinputEventPointerGetAxisValue (pointer, LIBINPUT_POINTER_AXIS_SCROLL_HORIZONTAL)
                           : 0.0f;
        // libinput scroll values grow downward; negating them gives JUCE's upward-positive deltaY,
        // e.g. 15 becomes -15. Neither axis is rescaled.
        wheel.deltaY = calls.libinputEventPointerHasAxis (pointer, LIBINPUT_POINTER_AXIS_SCROLL_VERTICAL) != 0
                           ? -(float) calls.libinputEventPointerGetAxisValue (pointer, LIBINPUT_POINTER_AXIS_SCROLL_VERTICAL)
                           : 0.0f;
        wheel.isReversed = false;
        wheel.isSmooth = false;
        wheel.isInertial = false;

        if (auto* component = componentAtMousePosition())
        {
            if (auto* peer = component->getPeer())
            {
                // Wheel events carry no position, so the stored pointer position is used.
                const auto local = device->getMousePosition() - peer->getBounds().getPosition();
                peer->handleMouseWheel (MouseInputSource::InputSourceType::mouse, local.toFloat(), (int64) calls.libinputEventPointerGetTime (pointer), wheel);
            }
        }
    }

    //==========================================================================
    Point<float> touchPosition (InputSystemCalls& calls, libinput_event_touch* touch, const DrmScreen& screen)
    {
        // The rotation index picks how the panel's axes map to the screen's. For 1 and 3 the axes
        // swap, so the Y reading is scaled to the width and the X reading to the height. Example,
        // index 2 on 800x480: raw (100, 50) becomes (700, 430).
        const auto w = (uint32) screen.getArea().getWidth();
        const auto h = (uint32) screen.getArea().getHeight();
        const auto W = (float) w;
        const auto H = (float) h;
        auto tx = [&] (uint32 n)
        { return (float) calls.libinputEventTouchGetXTransformed (touch, n); };
        auto ty = [&] (uint32 n)
        { return (float) calls.libinputEventTouchGetYTransformed (touch, n); };

        Point<float> p;

        switch (screen.getTouchRotationIndex())
        {
            case 1:
                p = { ty (w), H - tx (h) };
                break;
            case 2:
                p = { W - tx (w), H - ty (h) };
                break;
            case 3:
                p = { W - ty (w), tx (h) };
                break;
            default:
                p = { tx (w), ty (h) };
                break;
        }

        // A touch on the panel's far edges (or a little beyond, as touch
        // panels report) stays on the screen.
        return { jlimit (0.0f, W - 1.0f, p.x), jlimit (0.0f, H - 1.0f, p.y) };
    }

    enum class TouchKind
    {
        down,
        up,
        motion,
        cancel
    };

    // Removes the slot first, so leftButton is cleared only when the last finger lifts. The event
    // without buttons is the touch's mouse-up.
    void endTouch (int slot, ComponentPeer& peer, Point<float> local, uint32 time)
    {
        auto& in = input();
        in.touchPeers.erase (slot);

        if (in.touchPeers.empty())
            in.modifiers &= ~buttonFlags;

        updateCurrentModifiers();
        sendMouseEvent (peer, slot, local, currentModifierWord().withoutMouseButtons(), time);
    }

    Point<float> localPosition (Point<float> position, const ComponentPeer& peer)
    {
        // Truncates to whole pixels before subtracting the peer's origin.
        return (Point<int> ((int) position.x, (int) position.y) - peer.getBounds().getPosition()).toFloat();
    }

    void handleTouch (libinput_event* event, TouchKind kind)
    {
        auto& calls = InputSystemCalls::get();
        auto* touch = calls.libinputEventGetTouchEvent (event);
        auto* screen = firstScreen();

        // Before the first frame the screen shows nothing to touch.
        if (touch == nullptr || screen == nullptr || ! screen->getFlipper().isReady())
            return;

        auto slot = (int) calls.libinputEventTouchGetSlot (touch);

        // A panel without slots tracks one finger: it is the first slot.
        if (slot == -1)
            slot = 0;

        // Slots beyond maxTouchSlots are ignored.
        if (slot < 0 || slot >= LinuxFbInput::maxTouchSlots)
            return;

        auto& in = input();
        const auto time = calls.libinputEventTouchGetTime (touch);
        const auto stored = in.touchPositions.find (slot);
        // A slot never seen before has position (0, 0).
        const auto storedPosition = stored != in.touchPositions.end() ? stored->second : Point<float>();
        Point<float> position;

        if (kind == TouchKind::up || kind == TouchKind::cancel)
        {
            position = storedPosition;
        }
        else
        {
            position = touchPosition (calls, touch, *screen);
            in.touchPositions[slot] = position;
        }

        // The first finger moves the shared mouse position, so keys follow it.
        if (slot == 0)
            DrmDevice::getInstanceWithoutCreating()->setMousePosition ((int) position.x, (int) position.y);

        ComponentPeer* peer = nullptr;

        if (kind == TouchKind::down)
        {
            // A down on a slot that is still down: its touch was lost, and it
            // ends where it was before this one starts.
            if (const auto active = in.touchPeers.find (slot); active != in.touchPeers.end())
            {
                auto* previous = active->second;

                if (ComponentPeer::isValidPeer (previous))
                    endTouch (slot, *previous, localPosition (storedPosition, *previous), time);
                else
                    in.touchPeers.erase (active);
            }

            // Only a down chooses the peer. Later motion and up go to that same peer even after
            // the finger leaves it.
            auto* component = Desktop::getInstance().findComponentAt ({ (int) position.x, (int) position.y });
            peer = component != nullptr ? component->getPeer() : nullptr;

            // A down over nothing is not recorded, so that touch's motion and up return at the
            // lookup below.
            if (peer == nullptr)
                return;

            in.touchPeers[slot] = peer;
        }
        else
        {
            const auto found = in.touchPeers.find (slot);

            if (found == in.touchPeers.end())
                return;

            // The peer was deleted mid-touch: the slot is dropped silently, releasing the button
            // if it was the last.
            if (! ComponentPeer::isValidPeer (found->second))
            {
                in.touchPeers.erase (found);

                if (in.touchPeers.empty())
                    in.modifiers &= ~buttonFlags;

                return;
            }

            peer = found->second;
        }

        const auto local = localPosition (position, *peer);

        switch (kind)
        {
            case TouchKind::down:
                updateCurrentModifiers();
                // A buttonless event first moves the source to the finger; the second event at the
                // same point carries leftButton and is the press.
                sendMouseEvent (*peer, slot, local, currentModifierWord().withoutMouseButtons(), time);
                in.modifiers |= leftButton;
                updateCurrentModifiers();

                // The first event may have deleted the window.
                if (ComponentPeer::isValidPeer (peer))
                    sendMouseEvent (*peer, slot, local, currentModifierWord(), time);
                break;

            case TouchKind::motion:
                updateCurrentModifiers();
                // Motion keeps leftButton set, so JUCE sees a drag.
                sendMouseEvent (*peer, slot, local, currentModifierWord(), time);
                break;

            case TouchKind::up:
            case TouchKind::cancel:
                endTouch (slot, *peer, local, time);
                break;
        }
    }
}

//==============================================================================
void LinuxFbInput::setUpKeyboard()
{
    auto& in = input();
    in.context = xkb_context_new (XKB_CONTEXT_NO_FLAGS);

    // Without a keymap, no key could be translated.
    if (in.context == nullptr)
        std::abort();

    xkb_rule_names names {};
    // Only the model is named; the other rule fields are left null, so xkbcommon fills in its
    // defaults.
    names.model = "pc105";
    in.keymap = xkb_keymap_new_from_names (in.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);

    if (in.keymap == nullptr)
        std::abort();

    in.state = xkb_state_new (in.keymap);

    if (in.state == nullptr)
        std::abort();

    // A new keymap starts with nothing held.
    in.modifiers = 0;
    in.keysDown.reset();

    // JUCE's real-time modifiers are the modifier word, whatever its mouse
    // sources last stored.
    struct RealtimeModifiers : public ComponentPeer
    {
        static void install()
        {
            getNativeRealtimeModifiers = []
            { return currentModifierWord(); };
        }
    };

    // RealtimeModifiers derives from ComponentPeer only to reach its static
    // getNativeRealtimeModifiers and is never instantiated.
    RealtimeModifiers::install();
    LinuxFbBackend::inputEventHandler = handleEvent;
}

void LinuxFbInput::releaseKeyboard()
{
    auto& in = input();

    // Cleared only if the handler is still this one, leaving any other handler registered.
    if (LinuxFbBackend::inputEventHandler == handleEvent)
        LinuxFbBackend::inputEventHandler = nullptr;

    // Released state first, then keymap, then context, each after the objects that reference it.
    xkb_state_unref (in.state);
    xkb_keymap_unref (in.keymap);
    xkb_context_unref (in.context);
    in.state = nullptr;
    in.keymap = nullptr;
    in.context = nullptr;

    // A new start begins with no keys, buttons or touches.
    in.modifiers = 0;
    in.keysDown.reset();
    in.touchPositions.clear();
    in.touchPeers.clear();
}

void LinuxFbInput::handleEvent (libinput_event* event)
{
    // Any other event type is ignored.
    switch (InputSystemCalls::get().libinputEventGetType (event))
    {
        case LIBINPUT_EVENT_KEYBOARD_KEY:
            handleKey (event);
            break;
        case LIBINPUT_EVENT_POINTER_MOTION_ABSOLUTE:
            handleAbsolutePointer (event);
            break;
        case LIBINPUT_EVENT_POINTER_AXIS:
            handleWheel (event);
            break;
        case LIBINPUT_EVENT_TOUCH_DOWN:
            handleTouch (event, TouchKind::down);
            break;
        case LIBINPUT_EVENT_TOUCH_UP:
            handleTouch (event, TouchKind::up);
            break;
        case LIBINPUT_EVENT_TOUCH_MOTION:
            handleTouch (event, TouchKind::motion);
            break;
        case LIBINPUT_EVENT_TOUCH_CANCEL:
            handleTouch (event, TouchKind::cancel);
            break;
        default:
            break;
    }
}

//==============================================================================
bool KeyPress::isKeyCurrentlyDown (int keyCode)
{
    // Reverses decideKey's codes. Extended codes regain 0xff00, e.g. extendedKey | 0x51 becomes
    // 0xff51. Codes 8, 9, 13 and 27 become BackSpace, Tab, Return and Escape, and other codes in
    // 0..0xffff are read as keysyms directly, e.g. 'a' 0x61.
    int keysym;

    if ((keyCode & extendedKey) != 0)
        keysym = 0xff00 | (keyCode & 0xff);
    else if (keyCode == 8 || keyCode == 9 || keyCode == 13 || keyCode == 27)
        keysym = 0xff00 | keyCode;
    else if (keyCode < 0 || keyCode > 0xffff)
        return false;
    else
        keysym = keyCode;

    return input().keysDown.test ((size_t) keysym);
}

bool MouseInputSource::SourceList::addSource()
{
    const auto index = sources.size();
    // Numbering matches touch slots: source 0 is the mouse, later indexes are touches, as
    // sourceTypeOfSlot assumes.
    addSource (index, index == 0 ? MouseInputSource::InputSourceType::mouse : MouseInputSource::InputSourceType::touch);
    return true;
}

// Touch is always reported as available.
bool MouseInputSource::SourceList::canUseTouch() { return true; }

} // namespace juce
