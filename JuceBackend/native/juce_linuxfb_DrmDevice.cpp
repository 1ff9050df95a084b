/*
 * Sets up one process-wide DRM display device, turning the connected outputs into screens laid
 * side by side, and restores the device and console in reverse when it shuts down. getInstance()
 * creates the device and shutdown() destroys it, both under one lock. open() takes the DRM device
 * as master, opens the optional raster accelerator and switches the console to graphics, then
 * scanScreens() builds the screen list. scanScreens() can run again later: it keeps unchanged
 * screens, rebuilds resized ones and assigns free CRTCs to new outputs. The panel rotation comes
 * from the device tree, or else from a per-board table, and applies only when the accelerator is
 * present.
 */
#include "juce_linuxfb_DrmDevice.h"
#include "juce_linuxfb_DrmDirectPageFlipper.h"
#include "juce_linuxfb_DrmRgaPageFlipper.h"
#include "juce_linuxfb_Log.h"
#include "JuceBackend/juce_linuxfb_InputSystemCalls.h"
#include "JuceBackend/SystemPath.h"
#include "JuceBackend/ValidUtf8.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <linux/kd.h>
#include <string>
#include <string_view>

namespace juce
{

namespace
{
    // Stored only after the constructor has returned, so callers without the lock see either
    // nullptr or a finished device.
    std::atomic<DrmDevice*> deviceInstance { nullptr };
    // Set only while the constructor runs on the thread that holds deviceLock(). It is read only
    // under that lock, so only a re-entrant call from that same thread can see it true.
    bool isCreatingDevice = false;

    CriticalSection& deviceLock()
    {
        // The lock is never deleted, so shutdown() can still take it however late it runs.
        static auto* lock = new CriticalSection();
        return *lock;
    }

    constexpr const char* deviceTreeBase = "/sys/firmware/devicetree/base/";

    File deviceTreeFile (const char* name)
    {
        // The device-tree path is passed through Vx::MapSystemPath before it becomes a File.
        return File (Vx::ToJuceString (Vx::MapSystemPath (std::string (deviceTreeBase) + name).c_str()));
    }

    // A device-tree cell: a 32-bit big-endian integer; 0 when the file is shorter.
    int readDeviceTreeCell (FileInputStream& stream)
    {
        uint8 bytes[4];

        if (stream.read (bytes, sizeof (bytes)) != (int) sizeof (bytes))
            return 0;

        // For example, the bytes 00 00 00 5A give 90.
        return (int) ByteOrder::bigEndianInt (bytes);
    }

    struct ModelRotation
    {
        const char* compatible;
        int panelDegrees;
        int touchIndex;
    };

    // Boards whose device tree does not state its panel's rotation; the first
    // match in this order decides.
    constexpr ModelRotation modelRotations[] =
    {
        { "korvatek,ks52",  90, 0 },
        { "korvatek,tl40",  90, 0 },
        { "korvatek,tl45",  90, 1 },
        { "korvatek,ks56", 270, 3 },
        { "korvatek,ks5e", 270, 3 },
        { "korvatek,ks5f", 270, 3 },
        { "korvatek,ks5m", 270, 3 },
        { "korvatek,wd83", 270, 3 },
        { "korvatek,gu72", 270, 3 },
        { "korvatek,gu74", 270, 3 },
        { "korvatek,gx90", 270, 3 },
        { "korvatek,rn12", 270, 3 },
        { "korvatek,rn15", 270, 3 },
        { "korvatek,rn19", 270, 3 },
        { "korvatek,rn22", 270, 3 },
        { "korvatek,rn27", 270, 3 },
        { "korvatek,rn31", 270, 3 },
        { "korvatek,fe66", 270, 3 },
    };

    DrmDevice::Rotation rotationOfModel()
    {
        // The compatible property is a list of NUL-separated strings: search all of it.
        MemoryBlock compatible;
        deviceTreeFile ("compatible").loadFileAsData (compatible);
        // The view covers every byte, NULs included, so a match in any entry of the list counts.
        const std::string_view text (static_cast<const char*> (compatible.getData()), compatible.getSize());

        for (const auto& model : modelRotations)
            if (text.find (model.compatible) != std::string_view::npos)
                return { model.panelDegrees, model.touchIndex };

        // Boards in neither the device tree nor the table get a default-constructed Rotation.
        return {};
    }

    int touchRotationIndex (int degrees)
    {
        switch (degrees)
        {
            case 0:   return 0;
            case 90:  return 1;
            case 180: return 2;
            case 270: return 3;
            default:  break;
        }

        // Degrees other than the four right angles assert in debug builds and give touch index 0.
        jassertfalse;
        return 0;
    }
}

//==============================================================================
DrmDevice* DrmDevice::getInstance()
{
    // This is the fast path, which needs no lock once the device exists. The second check below,
    // under the lock, keeps a racing thread from creating a second device.
    if (auto* device = deviceInstance.load())
        return device;

    const ScopedLock sl (deviceLock());

    if (auto* device = deviceInstance.load())
        return device;

    // The JUCE CriticalSection is re-entrant, so only a call from inside the constructor on the
    // same thread gets here. It gets nullptr rather than a second device.
    if (isCreatingDevice)
    {
        jassertfalse;
        return nullptr;
    }

    // The flag is reset when this scope ends, even if the constructor throws, so a later call can
    // try again.
    const ScopedValueSetter<bool> creating (isCreatingDevice, true);
    auto* device = new DrmDevice();
    deviceInstance = device;
    return device;
}

DrmDevice* DrmDevice::getInstanceWithoutCreating() noexcept
{
    return deviceInstance.load();
}

DrmDevice::~DrmDevice() = default;

void DrmDevice::shutdown()
{
    const ScopedLock sl (deviceLock());

    // The instance is detached first, so getInstanceWithoutCreating() returns nullptr from here
    // on. A later getInstance() would then create a fresh device.
    auto* device = deviceInstance.exchange (nullptr);

    if (device == nullptr)
        return;

    // The screens and cursors release their buffers through the DRM descriptor,
    // so they go while it is still open; cursors JUCE still holds keep nothing.
    LinuxFbCursors::dropCache();
    device->screens.clear();
    DrmCursor::releaseAllBuffers();

    if (device->drm.isValid())
    {
        // Master rights are dropped before the descriptor closes.
        DrmSystemCalls::get().dropMaster (device->drm.get());
        device->drm.reset();
    }

    device->rga.reset();

    if (device->console.isValid())
    {
        // This restores the mode that open() found, which was saved before open() switched the
        // console to graphics.
        ConsoleSystemCalls::get().setMode (device->console.get(), device->savedConsoleMode);
        device->console.reset();
    }

    auto& inputCalls = InputSystemCalls::get();

    for (auto* pointerDevice : device->pointerDevices)
        inputCalls.libinputDeviceUnref (pointerDevice);

    device->pointerDevices.clear();

    delete device;
}

//==============================================================================
bool DrmDevice::open()
{
    // What is open when a step fails stays open until shutdown(), which
    // closes it and gives the console back its mode.
    auto& drmCalls = DrmSystemCalls::get();
    // The steps run in order: DRM device, dumb-buffer capability, master, optional accelerator,
    // console. Each required step returns false when it fails.
    drm = UniqueDescriptor<DrmSystemCalls> (drmCalls, drmCalls.open (drmDevicePath, O_RDWR | O_CLOEXEC));

    if (! drm.isValid())
        return false;

    uint64_t hasDumbBuffers = 0;

    if (drmCalls.getCap (drm.get(), DRM_CAP_DUMB_BUFFER, hasDumbBuffers) < 0 || hasDumbBuffers == 0)
        return false;

    if (drmCalls.setMaster (drm.get()) != 0)
        return false;

    auto& rgaCalls = RgaSystemCalls::get();
    rga = UniqueDescriptor<RgaSystemCalls> (rgaCalls, rgaCalls.open (Rga2::devicePath, O_RDWR | O_NONBLOCK | O_CLOEXEC));

    // Boards without the accelerator flip the screens directly.
    if (! rga.isValid())
        logBackendFailure ("Raster graphics accelerator is not available.");

    auto& consoleCalls = ConsoleSystemCalls::get();
    console = UniqueDescriptor<ConsoleSystemCalls> (consoleCalls, consoleCalls.open (consolePath, O_RDWR | O_CLOEXEC));

    if (! console.isValid())
        return false;

    int mode = 0;

    if (consoleCalls.getMode (console.get(), mode) < 0)
        return false;

    savedConsoleMode = mode;

    // The console is only switched when it is not already in graphics mode.
    if (mode != KD_GRAPHICS && consoleCalls.setMode (console.get(), KD_GRAPHICS) < 0)
        return false;

    scanScreens();

    if (! screens.isEmpty())
    {
        // The mouse starts centred on the first screen. On a 1280x720 area it starts at 640,360.
        const auto area = screens.getFirst()->getArea();
        mouseX = area.getWidth() / 2;
        mouseY = area.getHeight() / 2;
    }

    return true;
}

//==============================================================================
DrmDevice::Rotation DrmDevice::readRotation()
{
    // The panel property wins over the board table. When the touch property is missing, the touch
    // side follows the panel degrees. For example, a panel cell of 90 with no touch file gives
    // touch index 1.
    FileInputStream panelFile (deviceTreeFile ("korvatek,panel-rotation"));

    if (! panelFile.openedOk())
        return rotationOfModel();

    Rotation rotation;
    rotation.panelDegrees = readDeviceTreeCell (panelFile);

    FileInputStream touchFile (deviceTreeFile ("korvatek,touch-rotation"));
    const auto touchDegrees = touchFile.openedOk() ? readDeviceTreeCell (touchFile) : rotation.panelDegrees;

    rotation.touchIndex = touchRotationIndex (touchDegrees);
    return rotation;
}

std::unique_ptr<DrmScreen> DrmDevice::createScreen (UniqueDrmConnector connector, uint32 crtcId, const drmModeModeInfo& mode)
{
    std::unique_ptr<DrmPageFlipper> flipper;
    auto width = (int) mode.hdisplay;
    auto height = (int) mode.vdisplay;
    int touchIndex = 0;

    if (! rga.isValid())
    {
        // Without the accelerator there is no rotation: the area keeps the mode's size and the
        // touch index stays 0.
        flipper = std::make_unique<DrmDirectPageFlipper> (drm.get());
    }
    else
    {
        const auto rotation = readRotation();
        touchIndex = rotation.touchIndex;
        flipper = std::make_unique<DrmRgaPageFlipper> (drm.get(), rga.get(), rotation.panelDegrees);

        // A quarter turn swaps the logical area. A 720x1280 mode at 90 degrees gives a 1280x720
        // screen, but the flipper is still initialised with the unrotated mode size.
        if (rotation.panelDegrees == 90 || rotation.panelDegrees == 270)
            std::swap (width, height);
    }

    // When init fails, the output gets no screen, and the connector is released with the moved
    // parameter.
    if (! flipper->init ((int) mode.hdisplay, (int) mode.vdisplay))
        return {};

    auto screen = std::make_unique<DrmScreen> (drm.get(), std::move (flipper), std::move (connector), crtcId, mode, Rectangle<int> (0, 0, width, height), touchIndex, LinuxFbCursors::createDefaultCursor (drm.get()));
    screen->createImages();
    return screen;
}

void DrmDevice::scanConnectors (const drmModeRes& resources, OwnedArray<DrmScreen>& current,
                                OwnedArray<DrmScreen>& next, bool& retryNeeded)
{
    auto& calls = DrmSystemCalls::get();
    // The count is capped at 32 because CRTCs are tracked as bits of a uint32.
    const auto numCrtcs = jmin (resources.count_crtcs, 32);

    auto crtcIndexOf = [&] (uint32 crtcId)
    {
        for (int i = 0; i < numCrtcs; ++i)
            if (resources.crtcs[i] == crtcId)
                return i;

        return -1;
    };

    uint32 crtcsInUse = 0;

    // The CRTCs of every screen from the previous scan are reserved before any new output is
    // served. Bits are never cleared here, so a rebuilt screen keeps its CRTC.
    for (auto* screen : current)
        if (const auto index = crtcIndexOf (screen->getCrtcId()); index >= 0)
            crtcsInUse |= 1u << index;

    for (int i = 0; i < resources.count_connectors; ++i)
    {
        auto connector = ownDrmObject (calls, calls.getConnector (drm.get(), resources.connectors[i]));

        if (connector == nullptr)
            continue;

        if (connector->connection != DRM_MODE_CONNECTED || connector->count_modes <= 0 || connector->modes == nullptr)
            continue;

        DrmScreen* existing = nullptr;

        // Outputs are matched by connector id; if several screens matched, the last would win.
        for (auto* screen : current)
            if (screen->getConnector().connector_id == connector->connector_id)
                existing = screen;

        // The preferred mode is used, or the first listed mode when none is preferred.
        const drmModeModeInfo* mode = &connector->modes[0];

        for (int m = 0; m < connector->count_modes; ++m)
        {
            if ((connector->modes[m].type & DRM_MODE_TYPE_PREFERRED) != 0)
            {
                mode = &connector->modes[m];
                break;
            }
        }

        uint32 crtcId = 0;

        if (existing != nullptr)
        {
            crtcId = existing->getCrtcId();
        }
        else
        {
            for (int e = 0; e < connector->count_encoders && crtcId == 0; ++e)
            {
                const auto encoder = ownDrmObject (calls, calls.getEncoder (drm.get(), connector->encoders[e]));

                if (encoder == nullptr)
                    continue;

                const auto possible = encoder->possible_crtcs;

                for (int c = 0; c < numCrtcs; ++c)
                {
                    // A CRTC is chosen only if this encoder can drive it and no other screen holds
                    // it. Its bit is claimed at once, so a later connector in the same scan cannot
                    // take it.
                    if ((possible & (1u << c)) != 0 && (crtcsInUse & (1u << c)) == 0)
                    {
                        crtcsInUse |= 1u << c;
                        crtcId = resources.crtcs[c];
                        break;
                    }
                }
            }

            if (crtcId == 0)
            {
                // An output with no free CRTC is skipped, and scanScreens() may run a second pass
                // for it.
                retryNeeded = true;
                continue;
            }
        }

        if (existing != nullptr)
        {
            // The expected size uses the same rotation rule as createScreen(), so an unchanged
            // mode compares equal.
            const bool rotated = rga.isValid() && [&]
            {
                const auto degrees = readRotation().panelDegrees;
                return degrees == 90 || degrees == 270;
            }();

            const auto width  = (int) (rotated ? mode->vdisplay : mode->hdisplay);
            const auto height = (int) (rotated ? mode->hdisplay : mode->vdisplay);

            if (existing->getArea().getWidth() == width && existing->getArea().getHeight() == height)
            {
                // An unchanged screen is moved, not rebuilt, so its buffers and CRTC carry over.
                // Removing it from the current list also keeps it out of the stale set.
                next.add (current.removeAndReturn (current.indexOf (existing)));
                continue;
            }

            // A resized output is deleted here and rebuilt below on the same CRTC.
            current.removeObject (existing);
        }

        // The mode lives in the connector object, which the screen takes.
        const auto chosenMode = *mode;

        if (auto screen = createScreen (std::move (connector), crtcId, chosenMode))
            next.add (screen.release());
    }
}

void DrmDevice::scanScreens()
{
    auto& calls = DrmSystemCalls::get();
    const auto resources = ownDrmObject (calls, calls.getResources (drm.get()));

    if (resources == nullptr)
        return;

    const auto planeResources = ownDrmObject (calls, calls.getPlaneResources (drm.get()));

    // Plane resources must be readable for any scan to happen, although only the connector
    // resources are passed on.
    if (planeResources == nullptr)
        return;

    OwnedArray<DrmScreen> next;
    bool retryNeeded = false;
    scanConnectors (*resources, screens, next, retryNeeded);

    // What is left of the previous list was not carried over.
    OwnedArray<DrmScreen> stale;
    // After the swap, stale holds the screens whose outputs were not found connected this time.
    stale.swapWith (screens);
    screens.swapWith (next);

    if (retryNeeded && ! stale.isEmpty())
    {
        // Screens whose outputs are gone may hold the CRTCs the skipped outputs need.
        stale.clear();

        OwnedArray<DrmScreen> again;
        retryNeeded = false;
        scanConnectors (*resources, screens, again, retryNeeded);
        stale.swapWith (screens);
        screens.swapWith (again);
    }

    // Built-in DSI panels come first, and the rest are ordered by connector id. The stable sort
    // keeps any remaining ties in scan order.
    std::stable_sort (screens.begin(), screens.end(), [] (const DrmScreen* a, const DrmScreen* b)
    {
        const bool aIsPanel = a->getConnector().connector_type == DRM_MODE_CONNECTOR_DSI;
        const bool bIsPanel = b->getConnector().connector_type == DRM_MODE_CONNECTOR_DSI;

        if (aIsPanel != bIsPanel)
            return aIsPanel;

        return a->getConnector().connector_id < b->getConnector().connector_id;
    });

    int x = 0;

    for (auto* screen : screens)
    {
        // Screens are laid left to right on one row. A 720-wide panel and a 1920-wide monitor get
        // x values 0 and 720.
        const auto area = screen->getArea().withPosition (x, 0);
        screen->setArea (area);
        screen->repaint (area);
        x += area.getWidth();
    }

    // This re-places the cursor on the new layout using the last known position.
    setMousePosition (mouseX, mouseY);

    // Old screens are destroyed only after the new list is in place.
    stale.clear();
}

//==============================================================================
void DrmDevice::repaint (Rectangle<int> globalArea)
{
    for (auto* screen : screens)
        screen->repaint (globalArea);
}

void DrmDevice::paintNow()
{
    for (auto* screen : screens)
        screen->paintAndFlip();
}

void DrmDevice::setMousePosition (int x, int y)
{
    mouseX = x;
    mouseY = y;

    // Only the x range picks the screen, and y is passed on unchecked. With screens at 0 to 720
    // and 720 to 2640, x = 800 puts the cursor on the second at local x 80.
    for (auto* screen : screens)
    {
        const auto area = screen->getArea();
        bool shown = false;

        if (area.getX() <= x && x < area.getRight())
        {
            screen->setCursorPosition (x - area.getX(), y - area.getY());
            // The cursor shows only while pointer devices are held; every other screen hides it.
            shown = ! pointerDevices.isEmpty();
        }

        screen->showCursor (shown);
    }
}

void DrmDevice::releasePointerDevices()
{
    auto& calls = InputSystemCalls::get();

    for (auto* pointerDevice : pointerDevices)
        calls.libinputDeviceUnref (pointerDevice);

    pointerDevices.clear();
    // With the list now empty, this hides the cursor on every screen while keeping the position.
    setMousePosition (mouseX, mouseY);
}

} // namespace juce
