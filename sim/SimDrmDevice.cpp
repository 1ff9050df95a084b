/*
 * Simulates a DRM display device for tests. A test builds the display layout with addCrtc,
 * addEncoder and addConnector, and later reads back what the code under test did through the
 * state, image and pixel getters. The code under test opens "/dev/dri/card0" and gets calloc'd
 * libdrm-style records, which it must hand back to the matching free methods. It then creates and
 * maps dumb buffers, wraps them in framebuffers, sets CRTCs and queues page flips. A timerfd
 * stands in for the DRM descriptor and becomes readable when the earliest flip is due; handleEvent
 * then completes the due flips and calls the page-flip handler. All state is guarded by one
 * recursive mutex, and check lets a test inject a failure into each call.
 */
#include "sim/SimDrmDevice.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace Sim
{

namespace
{
    // Zero-filled, so any field left unset stays null or zero; the free methods can then pass such
    // fields to free, which ignores null. A zero count gives null without calling calloc.
    template <typename T>
    T* allocateArray (size_t count)
    {
        return count == 0 ? nullptr : static_cast<T*> (std::calloc (count, sizeof (T)));
    }

    // libdrm's getters answer a failure with null and the error in errno.
    template <typename T>
    T* failObject (int negativeError)
    {
        // Callers pass the negative error the other calls return, so -ENOENT leaves ENOENT in
        // errno.
        errno = -negativeError;
        return nullptr;
    }

    drmModeModeInfo makeModeInfo (const DisplayMode& wanted)
    {
        drmModeModeInfo mode {};
        mode.hdisplay = wanted.width;
        mode.vdisplay = wanted.height;
        mode.vrefresh = wanted.refresh;
        // The pixel clock in kHz without blanking: 800 x 1280 at 60 Hz gives 800*1280*60/1000 =
        // 61440.
        mode.clock = wanted.width * wanted.height * wanted.refresh / 1000;
        mode.type = DRM_MODE_TYPE_DRIVER | (wanted.preferred ? DRM_MODE_TYPE_PREFERRED : 0u);
        // Produces names such as "800x1280"; snprintf cuts anything longer than the fixed name
        // field.
        std::snprintf (mode.name, sizeof (mode.name), "%ux%u", (unsigned) wanted.width, (unsigned) wanted.height);
        return mode;
    }
}

SimDrmDevice::SimDrmDevice() = default;

// Closes every descriptor still open: the DRM timerfds and any exported eventfds.
SimDrmDevice::~SimDrmDevice()
{
    for (auto& [fd, descriptor] : descriptors)
        ::close (fd);
}

//==============================================================================
uint32_t SimDrmDevice::addCrtc()
{
    // The mutex is recursive because locked methods call other locked methods, as getScreenImage
    // calls getFramebufferImage and useBuffers' callback may call back in.
    const std::lock_guard<std::recursive_mutex> sl (lock);
    // One counter issues the ids of CRTCs, encoders, connectors, buffer handles and framebuffers,
    // so no two objects get the same id.
    const auto id = nextId++;
    crtcs.push_back (id);
    // A new CRTC starts inactive with no framebuffer, mode or cursor.
    crtcStates[id] = {};
    return id;
}

uint32_t SimDrmDevice::addEncoder (uint32_t possibleCrtcs)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    const auto id = nextId++;
    encoders[id] = possibleCrtcs;
    return id;
}

uint32_t SimDrmDevice::addConnector (uint32_t type, std::vector<DisplayMode> modes, std::vector<uint32_t> encoderIds,
                                     bool connected)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    const auto id = nextId++;
    // Connectors keep their insertion order, and getResources reports them in that order.
    connectors.push_back ({ id, type, connected, std::move (modes), std::move (encoderIds) });
    return id;
}

void SimDrmDevice::setConnected (uint32_t connectorId, bool connected)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    // An unknown id changes nothing; the code under test sees the new state on its next
    // getConnector.
    for (auto& connector : connectors)
        if (connector.id == connectorId)
            connector.connected = connected;
}

void SimDrmDevice::setModes (uint32_t connectorId, std::vector<DisplayMode> modes)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    for (auto& connector : connectors)
        if (connector.id == connectorId)
            connector.modes = modes;
}

//==============================================================================
SimDrmDevice::CrtcState SimDrmDevice::getCrtcState (uint32_t crtcId) const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    const auto found = crtcStates.find (crtcId);
    // An unknown CRTC gives a default state instead of an error.
    return found != crtcStates.end() ? found->second : CrtcState {};
}

// Rows are read by the buffer's pitch and 4 bytes per pixel, and alpha is forced opaque. With a
// pitch of 3200, pixel (2, 1) starts at byte 3200 + 8. The caller must hold the lock.
juce::Image SimDrmDevice::imageOf (const StoredBuffer& buffer, uint32_t width, uint32_t height) const
{
    juce::Image image (juce::Image::ARGB, (int) width, (int) height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            uint32_t xrgb;
            std::memcpy (&xrgb, buffer.memory.data() + y * buffer.info.pitch + x * 4, sizeof (xrgb));
            pixels.setPixelColour ((int) x, (int) y, juce::Colour (xrgb | 0xff000000u));
        }
    }

    return image;
}

juce::Image SimDrmDevice::getFramebufferImage (uint32_t framebufferId) const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    const auto framebuffer = framebuffers.find (framebufferId);

    // An unknown framebuffer, or one whose buffer was destroyed, yields an invalid image.
    if (framebuffer == framebuffers.end())
        return {};

    const auto* buffer = findBuffer (framebuffer->second.handle);
    return buffer != nullptr ? imageOf (*buffer, framebuffer->second.width, framebuffer->second.height) : juce::Image();
}

juce::Image SimDrmDevice::getScanoutImage (uint32_t crtcId) const
{
    return getFramebufferImage (getCrtcState (crtcId).framebufferId);
}

juce::Image SimDrmDevice::getScreenImage (uint32_t connectorId) const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    juce::Image image;

    // The map runs in ascending CRTC id, so if several active CRTCs drive the connector, the one
    // with the largest id wins. No active CRTC leaves the image invalid.
    for (const auto& [id, crtc] : crtcStates)
        if (crtc.active && crtc.connectorId == connectorId)
            image = getFramebufferImage (crtc.framebufferId);

    return image;
}

bool SimDrmDevice::saveScreenAsPng (uint32_t connectorId, const juce::File& file) const
{
    return writePng (getScreenImage (connectorId), file);
}

bool SimDrmDevice::writePng (const juce::Image& image, const juce::File& file)
{
    // Nothing on screen gives false, and the file is left untouched.
    if (! image.isValid())
        return false;

    // JUCE's FileOutputStream appends to an existing file, so the old file is removed first to
    // make the PNG the whole content.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

uint32_t SimDrmDevice::getBufferPixel (uint32_t handle, int x, int y) const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    const auto* buffer = findBuffer (handle);

    // Bounds are the buffer's size, not a framebuffer's. Out of range, or an unknown or destroyed
    // handle, answers 0, which looks the same as a black pixel.
    if (buffer == nullptr || x < 0 || y < 0 || (uint32_t) x >= buffer->info.width || (uint32_t) y >= buffer->info.height)
        return 0;

    uint32_t pixel;
    std::memcpy (&pixel, buffer->memory.data() + (uint32_t) y * buffer->info.pitch + (uint32_t) x * 4, sizeof (pixel));
    return pixel;
}

void SimDrmDevice::setFramebufferPixel (uint32_t framebufferId, int x, int y, uint32_t xrgb)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    const auto framebuffer = framebuffers.find (framebufferId);

    if (framebuffer == framebuffers.end())
        return;

    // Unknown framebuffers and out-of-range coordinates are ignored silently.
    if (auto* buffer = findBuffer (framebuffer->second.handle))
        if (x >= 0 && y >= 0 && (uint32_t) x < buffer->info.width && (uint32_t) y < buffer->info.height)
            std::memcpy (buffer->memory.data() + (uint32_t) y * buffer->info.pitch + (uint32_t) x * 4, &xrgb, sizeof (xrgb));
}

std::vector<SimDrmDevice::Buffer> SimDrmDevice::getBuffers() const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    std::vector<Buffer> result;

    // Destroyed buffers that are still mapped stay in the map but are left out here.
    for (const auto& [handle, buffer] : buffers)
        if (! buffer.destroyed)
            result.push_back (buffer.info);

    return result;
}

int SimDrmDevice::getNumFramebuffers() const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    return (int) framebuffers.size();
}

int SimDrmDevice::getNumPendingFlips() const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    return (int) pendingFlips.size();
}

int SimDrmDevice::getNumMappings() const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    int count = 0;

    // Counts mappings of destroyed buffers too, as long as they have not yet been unmapped.
    for (const auto& [handle, buffer] : buffers)
        count += buffer.numMappings;

    return count;
}

std::vector<SimDrmDevice::Flip> SimDrmDevice::getPendingFlips() const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    std::vector<Flip> result;

    for (const auto& flip : pendingFlips)
        result.push_back ({ flip.crtcId, flip.framebufferId, (uint64_t) reinterpret_cast<uintptr_t> (flip.userData) });

    return result;
}

int SimDrmDevice::getNumOpenDescriptors() const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    return (int) descriptors.size();
}

int SimDrmDevice::getNumMisusedDescriptors() const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    return numMisused;
}

bool SimDrmDevice::isMaster() const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    return master;
}

std::optional<SimDrmDevice::Buffer> SimDrmDevice::getExportedBuffer (int dmaBufferFd) const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    const auto descriptor = descriptors.find (dmaBufferFd);

    // Only exported dma-buffer descriptors answer; once their buffer is destroyed the answer is
    // empty.
    if (descriptor == descriptors.end() || descriptor->second.kind != Kind::dmaBuffer)
        return {};

    if (const auto* buffer = findBuffer (descriptor->second.handle))
        return buffer->info;

    return {};
}

// use runs with the lock held and gets the buffers' live memory. If either handle is unknown or
// destroyed, use is not called and the result is false.
bool SimDrmDevice::useBuffers (uint32_t sourceHandle, uint32_t destinationHandle, const std::function<void (const BufferMemory&, const BufferMemory&)>& use)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    auto* source = findBuffer (sourceHandle);
    auto* destination = findBuffer (destinationHandle);

    if (source == nullptr || destination == nullptr)
        return false;

    use ({ source->info, source->memory.data() }, { destination->info, destination->memory.data() });
    return true;
}

//==============================================================================
int SimDrmDevice::check (int fd, Call call)
{
    const auto found = descriptors.find (fd);

    // The descriptor is checked before any fault is taken, so a misused descriptor never uses up a
    // fault meant for a later call.
    if (found == descriptors.end() || found->second.kind != Kind::drm)
    {
        ++numMisused;
        return -EBADF;
    }

    // take gives a positive error number or 0; negating it keeps 0 as success.
    return -faults.take (call);
}

SimDrmDevice::StoredBuffer* SimDrmDevice::findBuffer (uint32_t handle)
{
    const auto found = buffers.find (handle);
    // Destroyed buffers are invisible to every lookup, even while still mapped.
    return found != buffers.end() && ! found->second.destroyed ? &found->second : nullptr;
}

const SimDrmDevice::StoredBuffer* SimDrmDevice::findBuffer (uint32_t handle) const
{
    const auto found = buffers.find (handle);
    return found != buffers.end() && ! found->second.destroyed ? &found->second : nullptr;
}

void SimDrmDevice::releaseBufferIfUnused (uint32_t handle)
{
    const auto found = buffers.find (handle);

    // A buffer is erased only once it is destroyed and no mapping is left, so memory handed out by
    // mapMemory stays valid until its last unmap.
    if (found != buffers.end() && found->second.destroyed && found->second.numMappings == 0)
        buffers.erase (found);
}

//==============================================================================
int SimDrmDevice::open (const char* path, int)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    // A wrong path or an absent device fails before any fault is taken.
    if (std::string (path) != "/dev/dri/card0" || ! present)
        return -ENOENT;

    if (const auto error = faults.take (Call::open))
        return -error;

    // A timerfd serves as the DRM descriptor so the caller's poll sees it readable when a flip is
    // due. Each open replaces drmFd, the descriptor the flip timer is armed on.
    const auto fd = ::timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    descriptors[fd] = { Kind::drm };
    drmFd = fd;
    return fd;
}

int SimDrmDevice::close (int fd)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    const auto found = descriptors.find (fd);

    if (found == descriptors.end())
    {
        ++numMisused;
        return -EBADF;
    }

    // Closing the DRM descriptor drops master and every pending flip. drmFd is set to -1 so
    // armFlipTimer stops arming it.
    if (found->second.kind == Kind::drm)
    {
        drmFd = -1;
        master = false;
        pendingFlips.clear();
    }

    descriptors.erase (found);
    // A failing ::close still leaves the descriptor forgotten, but its errno is returned.
    return ::close (fd) == 0 ? 0 : -errno;
}

int SimDrmDevice::getCap (int fd, uint64_t capability, uint64_t& value)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::getCap))
        return result;

    // Only the dumb-buffer capability is known; its value is whatever the test set.
    if (capability != DRM_CAP_DUMB_BUFFER)
        return -EINVAL;

    value = dumbBufferCapability;
    return 0;
}

int SimDrmDevice::setMaster (int fd)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::setMaster))
        return result;

    master = true;
    return 0;
}

int SimDrmDevice::dropMaster (int fd)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::dropMaster))
        return result;

    master = false;
    return 0;
}

drmModeResPtr SimDrmDevice::getResources (int fd)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::getResources))
        return failObject<drmModeRes> (result);

    // Topology lists of zero length come back as null arrays with a count of 0.
    auto* resources = allocateArray<drmModeRes> (1);
    resources->count_crtcs = (int) crtcs.size();
    resources->crtcs = allocateArray<uint32_t> (crtcs.size());
    std::copy (crtcs.begin(), crtcs.end(), resources->crtcs);

    resources->count_connectors = (int) connectors.size();
    resources->connectors = allocateArray<uint32_t> (connectors.size());

    for (size_t i = 0; i < connectors.size(); ++i)
        resources->connectors[i] = connectors[i].id;

    resources->count_encoders = (int) encoders.size();
    resources->encoders = allocateArray<uint32_t> (encoders.size());
    size_t e = 0;

    // Encoders are listed in ascending id order, since they live in a map.
    for (const auto& [id, possible] : encoders)
        resources->encoders[e++] = id;

    // A fixed limit that matches the largest dumb buffer createDumbBuffer accepts.
    resources->max_width = resources->max_height = 8192;
    return resources;
}

void SimDrmDevice::freeResources (drmModeResPtr resources)
{
    if (resources == nullptr)
        return;

    std::free (resources->crtcs);
    std::free (resources->connectors);
    std::free (resources->encoders);
    // fbs is never filled, so it is null from calloc.
    std::free (resources->fbs);
    std::free (resources);
}

drmModePlaneResPtr SimDrmDevice::getPlaneResources (int fd)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::getPlaneResources))
        return failObject<drmModePlaneRes> (result);

    // One primary plane per CRTC.
    auto* planes = allocateArray<drmModePlaneRes> (1);
    // Plane ids are 1000 plus the CRTC's index, not issued from nextId.
    planes->count_planes = (uint32_t) crtcs.size();
    planes->planes = allocateArray<uint32_t> (crtcs.size());

    for (size_t i = 0; i < crtcs.size(); ++i)
        planes->planes[i] = 1000 + (uint32_t) i;

    return planes;
}

void SimDrmDevice::freePlaneResources (drmModePlaneResPtr planes)
{
    if (planes == nullptr)
        return;

    std::free (planes->planes);
    std::free (planes);
}

drmModeConnectorPtr SimDrmDevice::getConnector (int fd, uint32_t connectorId)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::getConnector))
        return failObject<drmModeConnector> (result);

    // A linear search; an unknown id fails with ENOENT in errno.
    for (const auto& entry : connectors)
    {
        if (entry.id != connectorId)
            continue;

        auto* connector = allocateArray<drmModeConnector> (1);
        connector->connector_id = entry.id;
        connector->connector_type = entry.type;
        connector->connector_type_id = 1;
        connector->connection = entry.connected ? DRM_MODE_CONNECTED : DRM_MODE_DISCONNECTED;
        connector->count_modes = (int) entry.modes.size();
        connector->modes = allocateArray<drmModeModeInfo> (entry.modes.size());

        for (size_t i = 0; i < entry.modes.size(); ++i)
            connector->modes[i] = makeModeInfo (entry.modes[i]);

        connector->count_encoders = (int) entry.encoders.size();
        connector->encoders = allocateArray<uint32_t> (entry.encoders.size());
        std::copy (entry.encoders.begin(), entry.encoders.end(), connector->encoders);
        return connector;
    }

    return failObject<drmModeConnector> (-ENOENT);
}

void SimDrmDevice::freeConnector (drmModeConnectorPtr connector)
{
    if (connector == nullptr)
        return;

    std::free (connector->modes);
    std::free (connector->encoders);
    // props and prop_values are never filled, so they stay null.
    std::free (connector->props);
    std::free (connector->prop_values);
    std::free (connector);
}

drmModeEncoderPtr SimDrmDevice::getEncoder (int fd, uint32_t encoderId)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::getEncoder))
        return failObject<drmModeEncoder> (result);

    const auto found = encoders.find (encoderId);

    if (found == encoders.end())
        return failObject<drmModeEncoder> (-ENOENT);

    auto* encoder = allocateArray<drmModeEncoder> (1);
    encoder->encoder_id = encoderId;
    encoder->possible_crtcs = found->second;
    return encoder;
}

void SimDrmDevice::freeEncoder (drmModeEncoderPtr encoder)
{
    // An encoder record owns no arrays, so one free releases it.
    std::free (encoder);
}

//==============================================================================
int SimDrmDevice::createDumbBuffer (int fd, uint32_t width, uint32_t height, uint32_t bitsPerPixel, DumbBuffer& created)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::createDumbBuffer))
        return result;

    // Only 32-bit pixels from 1 to 8192 on each side are accepted.
    if (bitsPerPixel != 32 || width == 0 || height == 0 || width > 8192 || height > 8192)
        return -EINVAL;

    // Lines padded to 64 bytes and whole pages, as display controllers want them.
    StoredBuffer buffer;
    buffer.info.handle = nextId++;
    buffer.info.width = width;
    buffer.info.height = height;
    // Width 100 gives 400 bytes, rounded up to 448. A size of 448 x 10 = 4480 bytes rounds up to
    // 8192, while 800 x 1280 gives 3200 x 1280 = 4096000, already a multiple of 4096.
    buffer.info.pitch = (width * 4 + 63) & ~63u;
    buffer.info.size = ((uint64_t) buffer.info.pitch * height + 4095) & ~(uint64_t) 4095;
    // Filled with 0xa5 rather than zero, so code that shows a buffer before drawing into it is
    // noticed.
    buffer.memory.assign ((size_t) buffer.info.size, 0xa5);

    // created is set before the buffer is moved into the map.
    created = { buffer.info.handle, buffer.info.pitch, buffer.info.size };
    buffers[buffer.info.handle] = std::move (buffer);
    return 0;
}

int SimDrmDevice::mapDumbBuffer (int fd, uint32_t handle, uint64_t& offset)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::mapDumbBuffer))
        return result;

    if (findBuffer (handle) == nullptr)
        return -ENOENT;

    // Map offsets name the buffer in their upper half, as large as real ones.
    offset = (uint64_t) handle << 32;
    return 0;
}

int SimDrmDevice::destroyDumbBuffer (int fd, uint32_t handle)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::destroyDumbBuffer))
        return result;

    auto* buffer = findBuffer (handle);

    if (buffer == nullptr)
        return -ENOENT;

    // Marked, not erased, while mappings remain; from now on lookups by this handle fail.
    buffer->destroyed = true;
    releaseBufferIfUnused (handle);
    return 0;
}

int SimDrmDevice::exportDumbBuffer (int fd, uint32_t handle, int& dmaBufferFd)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::exportDumbBuffer))
        return result;

    if (findBuffer (handle) == nullptr)
        return -ENOENT;

    // An eventfd stands for the dma-buf and records the handle; it is released through close.
    dmaBufferFd = ::eventfd (0, EFD_CLOEXEC);
    descriptors[dmaBufferFd] = { Kind::dmaBuffer, handle };
    return 0;
}

int SimDrmDevice::mapMemory (int fd, uint64_t offset, size_t length, void*& address)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::mapMemory))
        return result;

    auto* buffer = findBuffer ((uint32_t) (offset >> 32));

    // The offset must be exactly a buffer's map offset, and the length may not exceed the buffer's
    // size.
    if (buffer == nullptr || (offset & 0xffffffffu) != 0 || length > buffer->info.size)
        return -EINVAL;

    ++buffer->numMappings;
    // Every mapping of a buffer returns the same pointer into its stored memory, so writes show at
    // once in the images and pixel getters.
    address = buffer->memory.data();
    return 0;
}

int SimDrmDevice::unmapMemory (void* address, size_t)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    // Found by address alone, and the length is ignored; each call drops one mapping of one
    // buffer.
    for (auto& [handle, buffer] : buffers)
    {
        if (buffer.memory.data() == address && buffer.numMappings > 0)
        {
            --buffer.numMappings;
            releaseBufferIfUnused (handle);
            return 0;
        }
    }

    return -EINVAL;
}

//==============================================================================
int SimDrmDevice::addFramebuffer (int fd, uint32_t width, uint32_t height, uint8_t depth, uint8_t bitsPerPixel, uint32_t pitch, uint32_t handle, uint32_t& framebufferId)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::addFramebuffer))
        return result;

    const auto* buffer = findBuffer (handle);

    // Only depth 24 at 32 bits per pixel with the buffer's own pitch. The framebuffer may be
    // smaller than the buffer, never larger.
    if (buffer == nullptr || depth != 24 || bitsPerPixel != 32 || pitch != buffer->info.pitch
         || width == 0 || height == 0 || width > buffer->info.width || height > buffer->info.height)
        return -EINVAL;

    framebufferId = nextId++;
    // A framebuffer keeps only the handle, so after its buffer is destroyed its images come back
    // invalid.
    framebuffers[framebufferId] = { handle, width, height };
    return 0;
}

int SimDrmDevice::removeFramebuffer (int fd, uint32_t framebufferId)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::removeFramebuffer))
        return result;

    if (framebuffers.erase (framebufferId) == 0)
        return -ENOENT;

    // Removing the framebuffer on screen turns its CRTC off, as the kernel does.
    for (auto& [id, crtc] : crtcStates)
    {
        if (crtc.framebufferId == framebufferId)
        {
            crtc.framebufferId = 0;
            crtc.active = false;
        }
    }

    return 0;
}

// The x and y offsets are ignored. Exactly one connector is accepted, which must exist and be
// connected.
int SimDrmDevice::setCrtc (int fd, uint32_t crtcId, uint32_t framebufferId, uint32_t, uint32_t, uint32_t* connectorIds, int count, drmModeModeInfoPtr mode)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::setCrtc))
        return result;

    const auto crtc = crtcStates.find (crtcId);

    if (crtc == crtcStates.end() || framebuffers.count (framebufferId) == 0 || count != 1
         || connectorIds == nullptr || mode == nullptr)
        return -EINVAL;

    bool connectorFound = false;

    for (const auto& connector : connectors)
        connectorFound = connectorFound || (connector.id == connectorIds[0] && connector.connected);

    if (! connectorFound)
        return -EINVAL;

    crtc->second.active = true;
    crtc->second.framebufferId = framebufferId;
    crtc->second.connectorId = connectorIds[0];
    // The mode is copied; its vrefresh later times the flips on this CRTC.
    crtc->second.mode = *mode;
    ++crtc->second.numSets;
    return 0;
}

int SimDrmDevice::pageFlip (int fd, uint32_t crtcId, uint32_t framebufferId, uint32_t flags, void* userData)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::pageFlip))
        return result;

    const auto crtc = crtcStates.find (crtcId);

    // A flip needs an active CRTC, a known framebuffer and an event request, since completion is
    // only reported through an event.
    if (crtc == crtcStates.end() || ! crtc->second.active || framebuffers.count (framebufferId) == 0
         || (flags & DRM_MODE_PAGE_FLIP_EVENT) == 0)
        return -EINVAL;

    // Only one flip may wait per CRTC; the next one gets EBUSY until handleEvent completes the
    // first.
    for (const auto& flip : pendingFlips)
        if (flip.crtcId == crtcId)
            return -EBUSY;

    const auto now = std::chrono::steady_clock::now();
    // A non-negative flipLatency makes the flip due that long after now.
    auto due = now + flipLatency;

    // A negative latency waits for the next vblank. At 60 Hz the period is 16666666 ns, and at
    // 100000000 ns since the clock's epoch the flip is due at (6 + 1) x 16666666 = 116666662 ns.
    if (flipLatency.count() < 0)
    {
        // The next vertical blank of the CRTC's mode.
        const auto refresh = crtc->second.mode.vrefresh != 0 ? crtc->second.mode.vrefresh : 60u;
        const std::chrono::nanoseconds period (1000000000LL / refresh);
        const auto sinceStart = now.time_since_epoch();
        due = std::chrono::steady_clock::time_point (((sinceStart / period) + 1) * period);
    }

    pendingFlips.push_back ({ crtcId, framebufferId, userData, due });
    armFlipTimer();
    return 0;
}

void SimDrmDevice::armFlipTimer()
{
    // Without an open DRM descriptor there is no timer to arm.
    if (drmFd < 0)
        return;

    // An all-zero timer disarms it, which is what happens once no flips remain.
    itimerspec timer {};

    if (! pendingFlips.empty())
    {
        // The timer is armed for the earliest due flip only; later ones are rearmed after each
        // handleEvent.
        auto first = pendingFlips.front().due;

        for (const auto& flip : pendingFlips)
            first = std::min (first, flip.due);

        // steady_clock is CLOCK_MONOTONIC; an expiry in the past fires at once,
        // and a zero expiry would disarm the timer.
        const auto ns = std::max<int64_t> (1, std::chrono::duration_cast<std::chrono::nanoseconds> (first.time_since_epoch()).count());
        timer.it_value.tv_sec = (time_t) (ns / 1000000000);
        timer.it_value.tv_nsec = (long) (ns % 1000000000);
    }

    ::timerfd_settime (drmFd, TFD_TIMER_ABSTIME, &timer, nullptr);
}

int SimDrmDevice::handleEvent (int fd, drmEventContext& context)
{
    std::vector<PendingFlip> completed;

    {
        const std::lock_guard<std::recursive_mutex> sl (lock);

        if (const auto result = check (fd, Call::handleEvent))
            return result;

        uint64_t expirations;
        // Reading clears the timer's readiness so poll stops reporting it. The result is ignored
        // because the call may come before the timer fired, and then the read just fails without
        // blocking.
        [[maybe_unused]] auto n = ::read (fd, &expirations, sizeof (expirations));

        const auto now = std::chrono::steady_clock::now();

        for (auto flip = pendingFlips.begin(); flip != pendingFlips.end();)
        {
            // Flips not yet due stay queued for a later call.
            if (flip->due <= now)
            {
                auto& crtc = crtcStates[flip->crtcId];

                // If the flip's framebuffer was removed in the meantime, the CRTC keeps showing
                // what it showed, but the flip still counts and is reported.
                if (framebuffers.count (flip->framebufferId) != 0)
                    crtc.framebufferId = flip->framebufferId;

                ++crtc.numFlips;
                completed.push_back (*flip);
                flip = pendingFlips.erase (flip);
            }
            else
            {
                ++flip;
            }
        }

        // Rearms for what is left, or disarms when nothing is left.
        armFlipTimer();
    }

    // Handlers may flip again: the device is not locked while they run.
    for (const auto& flip : completed)
    {
        // The due time, not the handling time, is reported. 116666662 ns becomes 116666 us, passed
        // as 0 seconds and 116666 microseconds, with sequence 0.
        const auto ns = std::chrono::duration_cast<std::chrono::microseconds> (flip.due.time_since_epoch()).count();

        // Without a version 2 context and a handler, a flip completes with no report.
        if (context.version >= 2 && context.page_flip_handler != nullptr)
            context.page_flip_handler (fd, 0, (unsigned int) (ns / 1000000), (unsigned int) (ns % 1000000), flip.userData);
    }

    return 0;
}

int SimDrmDevice::setCursor (int fd, uint32_t crtcId, uint32_t handle, uint32_t width, uint32_t height, int32_t hotX, int32_t hotY)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::setCursor))
        return result;

    const auto crtc = crtcStates.find (crtcId);

    if (crtc == crtcStates.end())
        return -ENOENT;

    // Handle 0 hides the cursor; any other must be a buffer of the size given,
    // which the display controller takes as 64 x 64 only.
    if (handle != 0)
    {
        const auto* buffer = findBuffer (handle);

        if (buffer == nullptr)
            return -ENOENT;

        // The buffer may be larger than 64 x 64, but not smaller.
        if (width != 64 || height != 64 || buffer->info.width < width || buffer->info.height < height)
            return -EINVAL;
    }

    auto& state = crtc->second;
    state.cursorHandle = handle;
    state.cursorWidth = width;
    state.cursorHeight = height;
    state.cursorHotX = hotX;
    state.cursorHotY = hotY;
    ++state.numCursorSets;
    return 0;
}

int SimDrmDevice::moveCursor (int fd, uint32_t crtcId, int x, int y)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (const auto result = check (fd, Call::moveCursor))
        return result;

    const auto crtc = crtcStates.find (crtcId);

    if (crtc == crtcStates.end())
        return -ENOENT;

    // Positions are not bounded by the mode; each move is only recorded and counted.
    crtc->second.cursorX = x;
    crtc->second.cursorY = y;
    ++crtc->second.numCursorMoves;
    return 0;
}

} // namespace Sim
