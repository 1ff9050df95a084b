#pragma once

// The simulated device as a whole: its DRM device, accelerator and console, its
// udev and libinput, the devices behind the platform layer's device calls, and
// a directory tree that stands for the system's files (device tree, procfs,
// the temporary files of scripts).  install() puts them behind the backend's seams, each
// in a scope of its own, until uninstall() (or the destructor) gives back what
// was there before; do it before JUCE starts, and uninstall after JUCE's
// shutdown.  A device installed while another is gives it back when it ends.

#include "sim/SimConsole.h"
#include "sim/SimDeviceCalls.h"
#include "sim/SimDrmDevice.h"
#include "sim/SimInput.h"
#include "sim/SimRga.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>

namespace Sim
{

class SimulatedDevice
{
public:
    /** Two CRTCs, no outputs, no accelerator; an empty system tree. */
    SimulatedDevice();
    ~SimulatedDevice();

    void install();
    void uninstall();

    SimDrmDevice drm;
    SimRga rga { drm };
    SimConsole console;
    SimInput input;
    SimDeviceCalls deviceCalls;

    /** Descriptors of the DRM device, the accelerator, the console and the
        platform devices still open, and calls made on one that was not open. */
    int getNumOpenDescriptors() const;
    int getNumMisusedDescriptors() const;

    /** An output on an encoder that can drive every CRTC. */
    uint32_t addDsiPanel (uint16_t width, uint16_t height);
    uint32_t addHdmiOutput (uint16_t width, uint16_t height, bool connected = true);

    /** The test device's own display, as the application meets it there: the
        accelerator and an 800 x 1280 (portrait) DSI panel, mounted a quarter
        turn so that the operator sees it 1280 wide and 800 high; the device
        tree of its model, "korvatek,rn12", which states no rotation (the
        backend knows the model's); a touch panel over it whose raw units are
        the panel's pixels; and a framebuffer of the panel's size.  Returns the
        panel's connector. */
    uint32_t addDevicePanel();

    static constexpr int devicePanelWidth = 800;
    static constexpr int devicePanelHeight = 1280;

    /** What an output shows as the operator sees it: the scan-out of the CRTC
        that drives it, turned as its panel is mounted; invalid when it shows
        nothing.  saveScreenAsPng writes that to a PNG file; false when there
        is nothing to write or the file cannot be written. */
    juce::Image getScreenAsSeen (uint32_t connectorId) const;
    bool saveScreenAsPng (uint32_t connectorId, const juce::File& file) const;

    /** The framebuffer's picture as the operator sees it through the device
        panel (turned as the panel is mounted). */
    juce::Image getFrameBufferAsSeen() const;

    /** Connects or disconnects an output and tells udev. */
    void plug (uint32_t connectorId, bool connected);

    std::vector<uint32_t> getCrtcs() const { return crtcs; }

    /** The system tree's root, and a file in it by its absolute system path. */
    const juce::File& getRoot() const noexcept { return root; }
    juce::File getSystemFile (const juce::String& absolutePath) const;
    void writeSystemFile (const juce::String& absolutePath, const void* data, size_t size);

    /** The power supply plugged in (the backup capacitor charged, its voltage
        reading near full scale) or pulled out (the capacitor holding the
        device up, its reading well below): the reading's file in the tree. */
    void setExternalPower (bool connected);
    static constexpr int backupCapacitorCharged = 650;
    static constexpr int backupCapacitorBridging = 380;

    /** What the versions page reads of the parts, as a good unit has them:
        the graphics revision (r1p0, the W processor), the Wi-Fi module's SDIO
        id (an AP6335), the touch controller and its firmware at 4-0041, the
        board revision letter of the device tree, the kernel release, and the
        MIDI controller's USB device descriptor (firmware 1.04) beside the
        root hub's.  The simulated shell tools' cat and uname are pointed at
        the tree (VX_SIM_ROOT), as the scripts that read them run through the
        shell. */
    void installVersionParts();

    /** A device-tree property of the base node: a 32-bit big-endian cell, or
        the compatible list (its strings each end with a NUL). */
    void setDeviceTreeCell (const juce::String& property, uint32_t value);
    void setCompatible (const juce::StringArray& models);

private:
    juce::File root;
    std::vector<uint32_t> crtcs;
    uint32_t encoder;
    std::map<uint32_t, int> mountingTurns; // connector -> clockwise degrees the operator sees its picture turned by

    std::optional<juce::DrmSystemCalls::Scoped> drmScope;
    std::optional<juce::RgaSystemCalls::Scoped> rgaScope;
    std::optional<juce::ConsoleSystemCalls::Scoped> consoleScope;
    std::optional<juce::InputSystemCalls::Scoped> inputScope;
    std::optional<Vx::VB05::DeviceCalls::Scoped> deviceCallsScope;
    std::string previousSystemPathRoot;
};

} // namespace Sim
