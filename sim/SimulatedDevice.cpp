/*
 * Builds a simulated device whose system files live in a temporary directory used as the system
 * path root, together with simulated DRM, RGA, console, input and device-call objects. install
 * points the system path root at that directory and makes a scope object for each simulated part,
 * and uninstall undoes this in the reverse order; the destructor uninstalls and then deletes the
 * directory. Panels and HDMI outputs are added as DRM connectors. The device panel also gets a
 * framebuffer, a touch range and a recorded mounting turn, so its pictures can be turned to the
 * way the operator sees them. System files such as device-tree properties, sysfs readings and USB
 * descriptors are written under the root.
 */
#include "sim/SimulatedDevice.h"

#include "JuceBackend/SystemPath.h"

#include <cstdlib>
#include <cstring>

namespace Sim
{

namespace
{
    // The picture turned clockwise by right angles.
    juce::Image turnClockwise (const juce::Image& image, int degrees)
    {
        // An invalid image, or a turn of whole circles such as 0 or 360, comes back unchanged.
        if (! image.isValid() || degrees % 360 == 0)
            return image;

        const int w = image.getWidth(), h = image.getHeight();
        // A quarter or three-quarter turn swaps the sides, so an 800 x 1280 picture turned by 90
        // becomes 1280 x 800.
        const bool quarter = degrees % 180 != 0;
        juce::Image turned (juce::Image::ARGB, quarter ? h : w, quarter ? w : h, false);
        const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (turned, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                int tx = x, ty = y;

                switch (degrees % 360)
                {
                    // With h = 1280, the source's top-left pixel (0, 0) goes to (1279, 0), which
                    // is the top-right corner of the 1280-wide result.
                    case 90:
                        tx = h - 1 - y;
                        ty = x;
                        break;
                    case 180:
                        tx = w - 1 - x;
                        ty = h - 1 - y;
                        break;
                    case 270:
                        tx = y;
                        ty = w - 1 - x;
                        break;
                    default:
                        jassertfalse;
                        break;
                }

                to.setPixelColour (tx, ty, from.getPixelColour (x, y));
            }
        }

        return turned;
    }

    // The device panel's picture, turned by the backend a quarter turn
    // counter-clockwise onto the portrait panel, is seen upright when the
    // operator looks at the panel mounted a quarter turn the other way.
    constexpr int devicePanelMounting = 90;
} // namespace

SimulatedDevice::SimulatedDevice()
{
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array; without the
    // directory nothing else can work, so a failure aborts.
    char pattern[] = "/tmp/vx-device-XXXXXX";

    if (::mkdtemp (pattern) == nullptr)
        std::abort();

    root = juce::File (pattern);
    // Both paths exist under the root from the start.
    getSystemFile ("/proc/sys/vm/drop_caches").create();
    getSystemFile ("/tmp").createDirectory();

    // The two CRTCs give a possible-CRTC mask of (1 << 2) - 1 = 0b11, so the single encoder can
    // drive either of them.
    crtcs = { drm.addCrtc(), drm.addCrtc() };
    encoder = drm.addEncoder ((1u << crtcs.size()) - 1);
}

SimulatedDevice::~SimulatedDevice()
{
    uninstall();
    root.deleteRecursively();
}

void SimulatedDevice::install()
{
    // A second install while installed does nothing; drmScope having a value marks that every
    // scope is in place.
    if (drmScope.has_value())
        return;

    // The previous root is kept so that uninstall can put it back.
    previousSystemPathRoot = Vx::GetSystemPathRoot();
    Vx::SetSystemPathRoot (root.getFullPathName().toStdString());
    drmScope.emplace (drm);
    rgaScope.emplace (rga);
    consoleScope.emplace (console);
    inputScope.emplace (input);
    deviceCallsScope.emplace (deviceCalls);
}

void SimulatedDevice::uninstall()
{
    // Calling uninstall without install, or twice, does nothing, which lets the destructor call it
    // unconditionally.
    if (! drmScope.has_value())
        return;

    // The scopes end in the reverse order of their making.
    deviceCallsScope.reset();
    inputScope.reset();
    consoleScope.reset();
    rgaScope.reset();
    drmScope.reset();
    Vx::SetSystemPathRoot (previousSystemPathRoot);
}

int SimulatedDevice::getNumOpenDescriptors() const
{
    // Input's descriptors are not part of this sum.
    return drm.getNumOpenDescriptors() + rga.getNumOpenDescriptors() + console.getNumOpenDescriptors()
           + deviceCalls.getNumOpenDescriptors();
}

int SimulatedDevice::getNumMisusedDescriptors() const
{
    return drm.getNumMisusedDescriptors() + rga.getNumMisusedDescriptors() + console.getNumMisusedDescriptors()
           + deviceCalls.getNumMisusedDescriptors();
}

uint32_t SimulatedDevice::addDsiPanel (uint16_t width, uint16_t height)
{
    // The connector has a single mode of the given size at 60 and can use only the shared encoder.
    return drm.addConnector (DRM_MODE_CONNECTOR_DSI, { { width, height, 60, true } }, { encoder });
}

uint32_t SimulatedDevice::addDevicePanel()
{
    // The touch range is set in panel pixels, so raw touch units equal panel pixels.
    rga.present = true;
    setCompatible ({ "korvatek,rn12" });
    input.touchRange = { (double) devicePanelWidth, (double) devicePanelHeight };

    auto& screen = deviceCalls.variableScreenInfo;
    screen.xres = screen.xres_virtual = devicePanelWidth;
    screen.yres = screen.yres_virtual = devicePanelHeight;
    screen.bits_per_pixel = 32;
    // At 32 bits a pixel, a line is width * 4 bytes (3200 for an 800-wide panel), and the whole
    // buffer is one line per virtual row, zero-filled.
    deviceCalls.fixedScreenInfo.line_length = devicePanelWidth * 4;
    deviceCalls.fixedScreenInfo.smem_len = deviceCalls.fixedScreenInfo.line_length * screen.yres_virtual;
    deviceCalls.frameBufferMemory.assign (deviceCalls.fixedScreenInfo.smem_len, 0);

    const auto panel = addDsiPanel (devicePanelWidth, devicePanelHeight);
    // Only connectors recorded here are turned; all others are saved as drawn.
    mountingTurns[panel] = devicePanelMounting;
    return panel;
}

juce::Image SimulatedDevice::getScreenAsSeen (uint32_t connectorId) const
{
    const auto mounting = mountingTurns.find (connectorId);
    // A connector with no recorded mounting is turned by 0.
    return turnClockwise (drm.getScreenImage (connectorId), mounting != mountingTurns.end() ? mounting->second : 0);
}

bool SimulatedDevice::saveScreenAsPng (uint32_t connectorId, const juce::File& file) const
{
    return SimDrmDevice::writePng (getScreenAsSeen (connectorId), file);
}

juce::Image SimulatedDevice::getFrameBufferAsSeen() const
{
    const auto& screen = deviceCalls.variableScreenInfo;
    const auto lineLength = (size_t) deviceCalls.fixedScreenInfo.line_length;
    const auto& memory = deviceCalls.frameBufferMemory;

    // Anything other than a 32-bit buffer with a nonzero size, memory for every line and lines
    // wide enough for every pixel gives an empty image, which keeps every read below in bounds.
    if (screen.bits_per_pixel != 32 || screen.xres == 0 || screen.yres == 0
        || memory.size() < lineLength * screen.yres || lineLength < screen.xres * 4u)
        return {};

    juce::Image image (juce::Image::ARGB, (int) screen.xres, (int) screen.yres, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (uint32_t y = 0; y < screen.yres; ++y)
    {
        for (uint32_t x = 0; x < screen.xres; ++x)
        {
            uint32_t value;
            // memcpy reads the pixel without assuming alignment. Each channel is the byte at its
            // field's offset, with the field's length ignored: for 0x00FF8000, red at offset 16
            // gives 0xFF.
            std::memcpy (&value, memory.data() + y * lineLength + x * 4, sizeof (value));
            const auto channel = [value] (const fb_bitfield& field)
            { return (uint8_t) (value >> field.offset); };
            pixels.setPixelColour ((int) x, (int) y, juce::Colour (channel (screen.red), channel (screen.green), channel (screen.blue)));
        }
    }

    // The framebuffer is turned by the same mounting as the DRM device panel, so both pictures
    // come out upright.
    return turnClockwise (image, devicePanelMounting);
}

uint32_t SimulatedDevice::addHdmiOutput (uint16_t width, uint16_t height, bool connected)
{
    return drm.addConnector (DRM_MODE_CONNECTOR_HDMIA, { { width, height, 60, true } }, { encoder }, connected);
}

void SimulatedDevice::plug (uint32_t connectorId, bool connected)
{
    drm.setConnected (connectorId, connected);
    // A hotplug event is queued on the simulated input after the connector's state changes.
    input.queueHotplug();
}

juce::File SimulatedDevice::getSystemFile (const juce::String& absolutePath) const
{
    // The absolute path is appended to the root, so "/sys/x" becomes "<root>/sys/x".
    return juce::File (root.getFullPathName() + absolutePath);
}

void SimulatedDevice::writeSystemFile (const juce::String& absolutePath, const void* data, size_t size)
{
    auto file = getSystemFile (absolutePath);
    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream appends to an existing file, so the old file is deleted first to
    // keep the content from piling up.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    stream.write (data, size);
}

void SimulatedDevice::setExternalPower (bool connected)
{
    // The raw voltage reading chooses between the charged and the bridging value, followed by a
    // newline.
    const auto reading = juce::String (connected ? backupCapacitorCharged : backupCapacitorBridging) + "\n";
    writeSystemFile ("/sys/bus/iio/devices/iio:device0/in_voltage0_raw", reading.toRawUTF8(), (size_t) reading.getNumBytesAsUTF8());
}

void SimulatedDevice::installVersionParts()
{
    ::setenv ("VX_SIM_ROOT", root.getFullPathName().toRawUTF8(), 1);

    const auto write = [this] (const juce::String& path, const std::string& text)
    {
        writeSystemFile (path, text.data(), text.size());
    };
    write ("/sys/devices/platform/ff9a0000.gpu/gpuinfo", "Mali-T860 4 cores r1p0 0x0860\n");
    write ("/sys/devices/platform/ff0d0000.dwmmc/mmc_host/mmc0/mmc0:0001/mmc0:0001:1/device", "0x4335\n");
    write ("/sys/bus/i2c/devices/4-0041/name", "ili2117\n");
    write ("/sys/bus/i2c/devices/4-0041/fw_version", "6.0.4.0\n");
    // A device-tree string ends with its NUL.
    write ("/sys/firmware/devicetree/base/korvatek,vb05-pcb-rev", std::string ("H", 2));
    write ("/proc/sys/kernel/osrelease", "4.4.194-vb05\n");

    // Device descriptors: 18 bytes, the words little-endian (USB 2.0, ids at
    // 8, bcdDevice at 12).
    const auto descriptor = [] (uint16_t vendor, uint16_t product, uint16_t release, uint8_t deviceClass)
    {
        // Standard layout: length 18, type 1, bcdUSB 0x0200, class, then subclass and protocol 0,
        // packet size 64, and vendor, product and release each low byte first (0x1D6B gives 6B
        // 1D), string indexes 1 to 3 and one configuration.
        const uint8_t bytes[] = { 18, 1, 0x00, 0x02, deviceClass, 0, 0, 64, (uint8_t) vendor, (uint8_t) (vendor >> 8), (uint8_t) product, (uint8_t) (product >> 8), (uint8_t) release, (uint8_t) (release >> 8), 1, 2, 3, 1 };
        return std::string (reinterpret_cast<const char*> (bytes), sizeof bytes);
    };
    write ("/dev/bus/usb/001/001", descriptor (0x1D6B, 0x0002, 0x0404, 9));
    write ("/dev/bus/usb/001/003", descriptor (0x2C7B, 0x4E21, 0x0104, 0));
}

void SimulatedDevice::setDeviceTreeCell (const juce::String& property, uint32_t value)
{
    // A device-tree cell is big-endian, so 0x00000102 is written as 00 00 01 02.
    const uint8_t cell[] = { (uint8_t) (value >> 24), (uint8_t) (value >> 16), (uint8_t) (value >> 8), (uint8_t) value };
    writeSystemFile ("/sys/firmware/devicetree/base/" + property, cell, sizeof (cell));
}

void SimulatedDevice::setCompatible (const juce::StringArray& models)
{
    juce::MemoryOutputStream text;

    for (const auto& model : models)
    {
        text << model;
        // Each model ends with a NUL, so the list "a", "b" becomes "a\0b\0".
        text.writeByte (0);
    }

    writeSystemFile ("/sys/firmware/devicetree/base/compatible", text.getData(), text.getDataSize());
}

} // namespace Sim
