/*
 * Stands in for the device and memory calls the application makes. Opening a known path returns a
 * real eventfd descriptor tagged with a kind. Each later call checks the descriptor's kind and
 * asks the fault table for an error before answering from state held here: screen info and frame
 * buffer memory, a clock, I2C device callbacks, block device sizes and system figures. Errors come
 * back as negative errno values. Allocations are recorded and capped, and once a stuck bit is set
 * new blocks can be armed so that a SIGSEGV handler keeps one bit forced.
 */
#include "sim/SimDeviceCalls.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Sim
{

namespace
{
    //==========================================================================
    // The stuck cell lives in process-wide state because the SIGSEGV handler
    // reaches it.  One block is armed at a time: the cell's page and the page
    // after it take turns being inaccessible, so that every move from the
    // cell's page on to the next one traps, and the trap lets the cell fall.
    struct StuckCell
    {
        // A byte offset counted from the first page boundary inside the block, not from the
        // block's start.
        size_t offset = 0;
        int bit = 0;
        bool value = false;

        void* block = nullptr; // the armed block, or null
        char* cellPage = nullptr;
        char* nextPage = nullptr;
    };

    StuckCell stuckCell;
    // The SIGSEGV action in place before setStuckBit. It is put back for faults that are not the
    // cell's and when the object goes.
    struct sigaction previousAction
    {
    };
    bool handlerInstalled = false;

    // Read once, outside the handler: sysconf is not safe in a signal handler.
    size_t cachedPageSize = 0;

    // Stays 0 until setStuckBit reads it. arm and the handler are reached only after that, since
    // both depend on a stuck bit being set.
    size_t pageSize() { return cachedPageSize; }

    void letCellFall()
    {
        // The cell is the offset's position within its page: with 4096-byte pages, an offset of
        // 5000 lands 904 bytes into cellPage. volatile keeps the read and the write from being
        // dropped.
        auto* cell = reinterpret_cast<volatile uint8_t*> (stuckCell.cellPage + stuckCell.offset % pageSize());
        const auto mask = (uint8_t) (1u << stuckCell.bit);
        *cell = (uint8_t) (stuckCell.value ? (*cell | mask) : (*cell & ~mask));
    }

    void onSegmentationFault (int, siginfo_t* info, void*)
    {
        auto* address = static_cast<char*> (info->si_addr);
        const auto page = pageSize();
        auto* cellPage = stuckCell.cellPage;
        auto* nextPage = stuckCell.nextPage;

        // The next page was touched while the cell page is open. The bit is forced first, while
        // its page is still writable; then the next page is opened and the cell page closed, so
        // going back to the cell traps. Returning retries the faulting access.
        if (cellPage != nullptr && address >= nextPage && address < nextPage + page)
        {
            letCellFall();
            ::mprotect (nextPage, page, PROT_READ | PROT_WRITE);
            ::mprotect (cellPage, page, PROT_NONE);
            return;
        }

        // The cell page was touched: open it and close the next page again, so the next move
        // onward traps and forces the bit again.
        if (cellPage != nullptr && address >= cellPage && address < cellPage + page)
        {
            ::mprotect (cellPage, page, PROT_READ | PROT_WRITE);
            ::mprotect (nextPage, page, PROT_NONE);
            return;
        }

        // Not ours: the handler from before takes the fault as it comes again.
        ::sigaction (SIGSEGV, &previousAction, nullptr);
    }

    void arm (void* block, size_t size)
    {
        // Only one block is armed at a time. Later blocks stay plain until this one is disarmed.
        if (stuckCell.block != nullptr)
            return;

        const auto page = pageSize();
        // mprotect works on whole pages, so this rounds up to the first page boundary in the
        // block. With 4096-byte pages, a block at 0x1010 starts at 0x2000.
        const auto start = (reinterpret_cast<uintptr_t> (block) + page - 1) & ~(uintptr_t) (page - 1);
        // Continuing the example, an offset of 5000 gives cellPage 0x3000 and nextPage 0x4000.
        auto* cellPage = reinterpret_cast<char*> (start) + stuckCell.offset / page * page;
        auto* nextPage = cellPage + page;

        // Both pages must lie inside the block, or it stays unarmed. In the example the block must
        // reach 0x5000, which takes at least 0x3ff0 bytes.
        if (nextPage + page > static_cast<char*> (block) + size)
            return;

        stuckCell.block = block;
        stuckCell.cellPage = cellPage;
        // Only the next page is closed at first; the cell page stays open until something moves on
        // to the next page.
        stuckCell.nextPage = nextPage;
        ::mprotect (nextPage, page, PROT_NONE);
    }

    void disarm (void* block)
    {
        // Any block other than the armed one is ignored. For the armed one, both pages are opened
        // so no protection outlives it.
        if (block == nullptr || stuckCell.block != block)
            return;

        const auto page = pageSize();
        ::mprotect (stuckCell.cellPage, page, PROT_READ | PROT_WRITE);
        ::mprotect (stuckCell.nextPage, page, PROT_READ | PROT_WRITE);
        stuckCell.block = nullptr;
        stuckCell.cellPage = nullptr;
        stuckCell.nextPage = nullptr;
    }
} // namespace

//==============================================================================
SimDeviceCalls::SimDeviceCalls()
{
    // An 800 by 1280 screen of 32-bit pixels. smem_len is 3200 bytes per line times 1280 lines,
    // 4096000 bytes, and the memory starts zeroed.
    variableScreenInfo.xres = variableScreenInfo.xres_virtual = 800;
    variableScreenInfo.yres = variableScreenInfo.yres_virtual = 1280;
    variableScreenInfo.bits_per_pixel = 32;
    // Each pixel's bytes are red, green, blue, then one unused.
    variableScreenInfo.red = { 0, 8, 0 };
    variableScreenInfo.green = { 8, 8, 0 };
    variableScreenInfo.blue = { 16, 8, 0 };
    fixedScreenInfo.line_length = 800 * 4;
    fixedScreenInfo.smem_len = fixedScreenInfo.line_length * variableScreenInfo.yres_virtual;
    std::strncpy (fixedScreenInfo.id, "simfb", sizeof (fixedScreenInfo.id) - 1);
    frameBufferMemory.assign (fixedScreenInfo.smem_len, 0);

    rtcTime.tm_mday = 1;
    rtcTime.tm_year = 124;

    // With mem_unit 1 these figures are in bytes: 2 GiB total and 1.5 GiB free.
    systemInfo.totalram = 2048ul << 20;
    systemInfo.freeram = 1536ul << 20;
    systemInfo.mem_unit = 1;
}

SimDeviceCalls::~SimDeviceCalls()
{
    // Closes the eventfds still open.
    for (const auto& descriptor : descriptors)
        ::close (descriptor.first);

    if (stuckBitSet)
    {
        // The armed block is opened only if it is still live here, because FreeMemory already
        // disarmed any freed block.
        if (stuckCell.block != nullptr && liveBlocks.count (stuckCell.block) != 0)
            disarm (stuckCell.block);

        if (handlerInstalled)
        {
            ::sigaction (SIGSEGV, &previousAction, nullptr);
            handlerInstalled = false;
        }
    }
}

int SimDeviceCalls::getNumMappings() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) mappings.size();
}

void SimDeviceCalls::addI2cDevice (int bus, uint16_t address, I2cDevice device)
{
    const std::lock_guard<std::mutex> sl (lock);
    i2cDevices[{ bus, address }] = std::move (device);
}

std::vector<SimDeviceCalls::I2cTransfer> SimDeviceCalls::getI2cTransfers() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return i2cTransfers;
}

void SimDeviceCalls::addBlockDevice (const std::string& path, uint64_t bytes)
{
    const std::lock_guard<std::mutex> sl (lock);
    blockDevices[path] = bytes;
}

std::vector<size_t> SimDeviceCalls::getAllocationRequests() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return allocationRequests;
}

int SimDeviceCalls::getNumLiveBlocks() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) liveBlocks.size();
}

void SimDeviceCalls::setStuckBit (size_t offset, int bit, bool value)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Read here, outside any signal handler, for arm and the handler to use.
    cachedPageSize = (size_t)::sysconf (_SC_PAGESIZE);
    stuckBitSet = true;
    stuckCell.offset = offset;
    // Only the low three bits count, so bit 9 becomes bit 1.
    stuckCell.bit = bit & 7;
    stuckCell.value = value;

    // Installed once, with the earlier action kept in previousAction. The stuck bit applies to
    // blocks allocated or reallocated from now on, not to blocks already live.
    if (! handlerInstalled)
    {
        struct sigaction action
        {
        };
        action.sa_sigaction = onSegmentationFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset (&action.sa_mask);
        ::sigaction (SIGSEGV, &action, &previousAction);
        handlerInstalled = true;
    }
}

int SimDeviceCalls::getNumOpenDescriptors() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) descriptors.size();
}

int SimDeviceCalls::getNumMisusedDescriptors() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numMisused;
}

//==============================================================================
const SimDeviceCalls::Descriptor* SimDeviceCalls::find (int fd)
{
    // An unknown descriptor counts as misused, whichever call asked for it.
    const auto found = descriptors.find (fd);

    if (found == descriptors.end())
    {
        ++numMisused;
        return nullptr;
    }

    return &found->second;
}

int SimDeviceCalls::check (int fd, Kind kind, Call call)
{
    // faults.take is reached only for a known descriptor of the right kind, and it gives 0 when no
    // fault is due.
    const auto* descriptor = find (fd);

    if (descriptor == nullptr)
        return -EBADF;

    // The request is not one this device knows.
    if (descriptor->kind != kind)
        return -ENOTTY;

    return -faults.take (call);
}

int SimDeviceCalls::Open (const char* path, int)
{
    const std::lock_guard<std::mutex> sl (lock);

    // The open fault is taken before the path is looked at.
    if (const auto error = faults.take (Call::open))
        return -error;

    const std::string name (path != nullptr ? path : "");
    Descriptor descriptor { Kind::frameBuffer, name };
    const std::string i2cPrefix ("/dev/i2c-");

    // A path opens only while its device is present or registered; anything else gets ENOENT.
    if (name == "/dev/fb0" && frameBufferPresent)
    {
        descriptor.kind = Kind::frameBuffer;
    }
    else if (name == "/dev/rtc" && rtcPresent)
    {
        descriptor.kind = Kind::rtc;
    }
    else if (name.rfind (i2cPrefix, 0) == 0 && name.size() > i2cPrefix.size())
    {
        char* end = nullptr;
        // /dev/i2c-1 gives bus 1. /dev/i2c-1x stops at x and is refused, and so is a bus with no
        // device registered on it.
        const auto bus = std::strtol (name.c_str() + i2cPrefix.size(), &end, 10);
        bool busExists = false;

        for (const auto& device : i2cDevices)
            busExists = busExists || device.first.first == bus;

        if (*end != '\0' || ! busExists)
            return -ENOENT;

        descriptor.kind = Kind::i2c;
        descriptor.bus = (int) bus;
    }
    else if (blockDevices.count (name) != 0)
    {
        descriptor.kind = Kind::block;
    }
    else
    {
        return -ENOENT;
    }

    // A real eventfd provides a descriptor number the kernel gives nothing else while it is open,
    // and one the destructor can close.
    const auto fd = ::eventfd (0, EFD_CLOEXEC);

    if (fd < 0)
        return -errno;

    descriptors[fd] = descriptor;
    return fd;
}

int SimDeviceCalls::Close (int fd)
{
    const std::lock_guard<std::mutex> sl (lock);

    // A descriptor that is unknown or already closed counts as misuse.
    if (descriptors.erase (fd) == 0)
    {
        ++numMisused;
        return -EBADF;
    }

    ::close (fd);
    // Like the kernel's: the descriptor is gone even when close reports an error.
    return -faults.take (Call::close);
}

int SimDeviceCalls::GetVariableScreenInfo (int fd, fb_var_screeninfo& info)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (const auto result = check (fd, Kind::frameBuffer, Call::getVariableScreenInfo))
        return result;

    info = variableScreenInfo;
    return 0;
}

int SimDeviceCalls::GetFixedScreenInfo (int fd, fb_fix_screeninfo& info)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (const auto result = check (fd, Kind::frameBuffer, Call::getFixedScreenInfo))
        return result;

    info = fixedScreenInfo;
    return 0;
}

int SimDeviceCalls::MapShared (int fd, std::size_t length, void*& address)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Cleared first, so a failed call never leaves an old address behind.
    address = nullptr;

    if (const auto result = check (fd, Kind::frameBuffer, Call::mapShared))
        return result;

    // The device's memory is what its fixed information says, and no more can be mapped.
    if (frameBufferMemory.size() < fixedScreenInfo.smem_len)
        frameBufferMemory.resize (fixedScreenInfo.smem_len, 0);

    if (length == 0 || length > fixedScreenInfo.smem_len)
        return -EINVAL;

    // Every mapping returns the same memory. mappings counts how many are outstanding at that
    // address, and Unmap lowers the count.
    address = frameBufferMemory.data();
    ++mappings[address];
    return 0;
}

int SimDeviceCalls::Unmap (void* address, std::size_t)
{
    const std::lock_guard<std::mutex> sl (lock);

    // The unmap fault comes before the lookup, so the mapping count stays as it was.
    if (const auto error = faults.take (Call::unmap))
        return -error;

    const auto found = mappings.find (address);

    if (found == mappings.end())
        return -EINVAL;

    if (--found->second == 0)
        mappings.erase (found);

    return 0;
}

int SimDeviceCalls::ReadRtcTime (int fd, rtc_time& time)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (const auto result = check (fd, Kind::rtc, Call::readRtcTime))
        return result;

    // A clock that is not running reads back exactly what was set.
    time = rtcTime;

    // A running clock adds the whole seconds since the last set, carried through the calendar by
    // timegm and gmtime_r. A time set to 23:59:30 and read 45 seconds later shows 00:00:15 on the
    // next day, with weekday and day of year filled in.
    if (rtcRunning)
    {
        std::tm calendar {};
        calendar.tm_sec = rtcTime.tm_sec;
        calendar.tm_min = rtcTime.tm_min;
        calendar.tm_hour = rtcTime.tm_hour;
        calendar.tm_mday = rtcTime.tm_mday;
        calendar.tm_mon = rtcTime.tm_mon;
        calendar.tm_year = rtcTime.tm_year;
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds> (std::chrono::steady_clock::now() - rtcSetAt);
        const std::time_t now = ::timegm (&calendar) + (std::time_t) elapsed.count();

        if (::gmtime_r (&now, &calendar) != nullptr)
        {
            time.tm_sec = calendar.tm_sec;
            time.tm_min = calendar.tm_min;
            time.tm_hour = calendar.tm_hour;
            time.tm_mday = calendar.tm_mday;
            time.tm_mon = calendar.tm_mon;
            time.tm_year = calendar.tm_year;
            time.tm_wday = calendar.tm_wday;
            time.tm_yday = calendar.tm_yday;
        }
    }

    return 0;
}

int SimDeviceCalls::SetRtcTime (int fd, const rtc_time& time)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (const auto result = check (fd, Kind::rtc, Call::setRtcTime))
        return result;

    // The clock driver refuses a time that is no calendar time, as the
    // kernel's check does (years from 1970, months 0-11, the month's days).
    static constexpr int daysInMonth[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const int year = time.tm_year + 1900;
    // tm_year 100 is 2000, a multiple of 400, so February allows day 29. tm_year 200 is 2100, a
    // multiple of 100 only, so it does not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;

    if (time.tm_year < 70 || time.tm_mon < 0 || time.tm_mon > 11 || time.tm_mday < 1
        || time.tm_mday > daysInMonth[time.tm_mon] + (time.tm_mon == 1 && leap ? 1 : 0)
        || time.tm_hour < 0 || time.tm_hour > 23 || time.tm_min < 0 || time.tm_min > 59
        || time.tm_sec < 0 || time.tm_sec > 59)
        return -EINVAL;

    rtcTime = time;
    // Restarts the count of seconds that ReadRtcTime adds.
    rtcSetAt = std::chrono::steady_clock::now();
    return 0;
}

int SimDeviceCalls::TransferI2c (int fd, i2c_msg* messages, std::uint32_t count)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (const auto result = check (fd, Kind::i2c, Call::transferI2c))
        return result;

    if (messages == nullptr || count == 0)
        return -EINVAL;

    I2cTransfer transfer;
    transfer.bus = descriptors[fd].bus;

    // The first message's address picks the device for the whole transfer.
    const auto device = i2cDevices.find ({ transfer.bus, messages[0].addr });

    // Nobody answers at that address.
    if (device == i2cDevices.end())
        return -ENXIO;

    // The callback runs under the lock and may fill read buffers. Its return value is passed back
    // as the call's result.
    const auto result = device->second (messages, count);

    // Recorded after the callback, so read messages hold what the device put in them. Only
    // transfers that reached a device are recorded.
    for (uint32_t i = 0; i < count; ++i)
        transfer.messages.push_back ({ messages[i].addr, messages[i].flags, std::vector<uint8_t> (messages[i].buf, messages[i].buf + messages[i].len) });

    i2cTransfers.push_back (std::move (transfer));
    return result;
}

int SimDeviceCalls::GetBlockDeviceSize (int fd, std::uint64_t& bytes)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (const auto result = check (fd, Kind::block, Call::getBlockDeviceSize))
        return result;

    // The size is looked up by the path the descriptor was opened with.
    bytes = blockDevices[descriptors[fd].path];
    return 0;
}

int SimDeviceCalls::GetSystemInfo (struct sysinfo& info)
{
    // The hook runs before the lock is taken, so it can call back into this object without
    // deadlocking.
    if (onGetSystemInfo)
        onGetSystemInfo();

    const std::lock_guard<std::mutex> sl (lock);

    if (const auto error = faults.take (Call::getSystemInfo))
        return -error;

    info = systemInfo;
    return 0;
}

int SimDeviceCalls::GetSystemConfiguration (int name, long& value)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (const auto error = faults.take (Call::getSystemConfiguration))
        return -error;

    // Only the physical page count and the page size are known; any other name gets EINVAL.
    if (name == _SC_PHYS_PAGES)
        value = physicalPages;
    else if (name == _SC_PAGESIZE)
        value = pageSize;
    else
        return -EINVAL;

    return 0;
}

void* SimDeviceCalls::AllocateMemory (std::size_t size)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Every request is recorded, including ones that are then refused.
    allocationRequests.push_back (size);

    // An allocation fault or a size above memoryLimit returns null without calling malloc.
    if (faults.take (Call::allocateMemory) != 0 || size > memoryLimit)
        return nullptr;

    auto* block = std::malloc (size);

    if (block != nullptr)
    {
        liveBlocks[block] = size;

        // arm does nothing if another block is already armed or this one is too small.
        if (stuckBitSet)
            arm (block, size);
    }

    return block;
}

void* SimDeviceCalls::ReallocateMemory (void* block, std::size_t size)
{
    // A null block is a plain allocation, which records the request itself.
    if (block == nullptr)
        return AllocateMemory (size);

    const std::lock_guard<std::mutex> sl (lock);
    allocationRequests.push_back (size);

    // A failed reallocation leaves the block as it was.
    if (faults.take (Call::allocateMemory) != 0 || size > memoryLimit || size == 0)
        return nullptr;

    // The pages are opened before realloc reads or releases the old block, so realloc runs without
    // traps and nothing stays protected.
    disarm (block);
    auto* moved = std::realloc (block, size);

    if (moved == nullptr)
    {
        // realloc failed and the old block is still live, so it is armed again with its recorded
        // size.
        if (stuckBitSet)
            arm (block, liveBlocks[block]);

        return nullptr;
    }

    liveBlocks.erase (block);
    liveBlocks[moved] = size;

    if (stuckBitSet)
        arm (moved, size);

    return moved;
}

void SimDeviceCalls::FreeMemory (void* block)
{
    if (block == nullptr)
        return;

    const std::lock_guard<std::mutex> sl (lock);
    // Disarmed before free, so the allocator never meets a closed page.
    disarm (block);
    liveBlocks.erase (block);
    std::free (block);
}

} // namespace Sim
