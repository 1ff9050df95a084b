/*
 * Tests the DeviceCalls seam, through which device code opens, queries, maps and allocates, first
 * on the machine's own calls and then on Sim::SimDeviceCalls. DeviceCalls::Get returns the
 * installed calls, which are the machine's by default, and a DeviceCalls::Scoped installs others
 * until it ends, nesting with inner scopes. The device memory allocator goes through whichever
 * calls are current. UniqueDeviceDescriptor and UniqueDeviceMapping close or unmap through the
 * calls they were given. The simulated calls add a framebuffer, a clock, block devices and I2C
 * buses, one-shot fault injection, and counters of descriptors, mappings and misuse.
 */
#include "Panel/Engine/VB05Common/Platform/DeviceCalls.h"

#include "Panel/Engine/VB05Common/Platform/DeviceMemory.h"
#include "sim/SimDeviceCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <vector>

namespace
{
using Vx::VB05::DeviceCalls;
using Vx::VB05::UniqueDeviceDescriptor;
using Vx::VB05::UniqueDeviceMapping;
using Call = Sim::SimDeviceCalls::Call;

// The device's own calls, on what this machine has: errors come back as
// negative error numbers.  Only requests that read are made, and only on
// /dev/null, never on a real clock or bus.
TEST(DeviceCalls, TheDevicesOwnCallsAnswerWithNegativeErrorNumbers)
{
    DeviceCalls& calls = DeviceCalls::GetDeviceCalls();
    EXPECT_EQ(&DeviceCalls::Get(), &calls);
    // A failure comes back as the negated errno value, not as -1 with errno set.
    EXPECT_EQ(calls.Open("/dev/vx-no-such-device", O_RDWR), -ENOENT);
    EXPECT_EQ(calls.Close(-1), -EBADF);

    UniqueDeviceDescriptor null(calls, calls.Open("/dev/null", O_RDONLY));
    ASSERT_TRUE(null.IsValid());
    rtc_time time{};
    // /dev/null knows none of these device requests, so each one answers -ENOTTY.
    EXPECT_EQ(calls.ReadRtcTime(null.Get(), time), -ENOTTY);
    fb_var_screeninfo screen{};
    EXPECT_EQ(calls.GetVariableScreenInfo(null.Get(), screen), -ENOTTY);
    std::uint64_t bytes = 0;
    EXPECT_EQ(calls.GetBlockDeviceSize(null.Get(), bytes), -ENOTTY);
    // Reset closes through the calls and returns the close result, leaving the holder invalid.
    EXPECT_EQ(null.Reset(), 0);
    EXPECT_FALSE(null.IsValid());

    struct sysinfo info
    {
    };
    EXPECT_EQ(calls.GetSystemInfo(info), 0);
    EXPECT_GT(info.totalram, 0u);

    void* block = Vx::VB05::GetDeviceMemoryAllocator().Calloc(3, 5);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, std::vector<char>(15, 0).data(), 15), 0);
    block = Vx::VB05::GetDeviceMemoryAllocator().Realloc(block, 100);
    ASSERT_NE(block, nullptr);
    Vx::VB05::GetDeviceMemoryAllocator().Free(block);
    // SIZE_MAX / 2 times 4 overflows size_t, and Calloc returns null rather than a short block.
    EXPECT_EQ(Vx::VB05::GetDeviceMemoryAllocator().Calloc(SIZE_MAX / 2, 4), nullptr);
}

TEST(DeviceCalls, AScopePutsTheSimulatedDevicesBehindTheSeamUntilItEnds)
{
    Sim::SimDeviceCalls outer, inner;
    {
        const DeviceCalls::Scoped outerScope(outer);
        EXPECT_EQ(&DeviceCalls::Get(), &outer);
        {
            const DeviceCalls::Scoped innerScope(inner);
            EXPECT_EQ(&DeviceCalls::Get(), &inner);
            // The allocator follows the innermost scope: the block counts as live in inner, and
            // freeing it brings the count back to 0.
            void* block = Vx::VB05::GetDeviceMemoryAllocator().Malloc(64);
            EXPECT_EQ(inner.getNumLiveBlocks(), 1);
            Vx::VB05::GetDeviceMemoryAllocator().Free(block);
            EXPECT_EQ(inner.getNumLiveBlocks(), 0);
        }
        EXPECT_EQ(&DeviceCalls::Get(), &outer);
    }
    // With both scopes ended, Get is back at the machine's calls.
    EXPECT_EQ(&DeviceCalls::Get(), &DeviceCalls::GetDeviceCalls());
}

TEST(SimDeviceCalls, TheFramebufferMapsItsMemoryAndEveryCallCanFail)
{
    Sim::SimDeviceCalls sim;
    {
        UniqueDeviceDescriptor fb(sim, sim.Open("/dev/fb0", O_RDWR));
        ASSERT_TRUE(fb.IsValid());
        fb_var_screeninfo screen{};
        fb_fix_screeninfo fixed{};
        // failNext fails only the next call of that kind, with the given errno; the call after it
        // succeeds.
        sim.faults.failNext(Call::getVariableScreenInfo, EIO);
        EXPECT_EQ(sim.GetVariableScreenInfo(fb.Get(), screen), -EIO);
        ASSERT_EQ(sim.GetVariableScreenInfo(fb.Get(), screen), 0);
        ASSERT_EQ(sim.GetFixedScreenInfo(fb.Get(), fixed), 0);
        EXPECT_EQ(screen.xres, 800u);
        EXPECT_EQ(screen.yres_virtual, 1280u);
        EXPECT_EQ(fixed.line_length, 3200u);

        // 3200 bytes per line times 1280 lines; a mapping one byte longer is refused with -EINVAL.
        const std::size_t length = std::size_t{fixed.line_length} * screen.yres_virtual;
        void* address = nullptr;
        EXPECT_EQ(sim.MapShared(fb.Get(), length + 1, address), -EINVAL);
        ASSERT_EQ(sim.MapShared(fb.Get(), length, address), 0);
        UniqueDeviceMapping mapping(sim, address, length);
        // A write through the mapping lands in frameBufferMemory.
        static_cast<std::uint8_t*>(address)[length - 1] = 0x5A;
        EXPECT_EQ(sim.frameBufferMemory[length - 1], 0x5A);
        EXPECT_EQ(sim.getNumMappings(), 1);
        // A clock request on the framebuffer is not one it knows.
        rtc_time time{};
        EXPECT_EQ(sim.ReadRtcTime(fb.Get(), time), -ENOTTY);
    }
    // The holders closed and unmapped through the calls they came from.
    EXPECT_EQ(sim.getNumMappings(), 0);
    EXPECT_EQ(sim.getNumOpenDescriptors(), 0);
    EXPECT_EQ(sim.getNumMisusedDescriptors(), 0);

    rtc_time time{};
    // An unknown descriptor answers -EBADF and is counted as misused.
    EXPECT_EQ(sim.ReadRtcTime(42, time), -EBADF);
    EXPECT_EQ(sim.getNumMisusedDescriptors(), 1);
    // With no framebuffer present, opening it gives -ENOENT.
    sim.frameBufferPresent = false;
    EXPECT_EQ(sim.Open("/dev/fb0", O_RDWR), -ENOENT);
    sim.faults.failNext(Call::open, EACCES);
    EXPECT_EQ(sim.Open("/dev/rtc", O_RDONLY), -EACCES);
}

// The simulator's running clock (the simulated application's) moves on from
// the time last set, across the day, month and year; a stopped one stays.
TEST(SimDeviceCalls, ARunningClockMovesOnFromTheTimeSetAndAStoppedOneStays)
{
    Sim::SimDeviceCalls sim;
    UniqueDeviceDescriptor rtc(sim, sim.Open("/dev/rtc", O_RDWR));
    rtc_time set{};
    set.tm_sec = 59;
    set.tm_min = 59;
    set.tm_hour = 23;
    set.tm_mday = 31;
    set.tm_mon = 11;
    set.tm_year = 124;
    ASSERT_EQ(sim.SetRtcTime(rtc.Get(), set), 0);

    rtc_time read{};
    // More than a second later, the stopped clock still reads the values set.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(sim.ReadRtcTime(rtc.Get(), read), 0);
    EXPECT_EQ(read.tm_sec, 59) << "a stopped clock";
    EXPECT_EQ(read.tm_year, 124);

    // Set again once the clock is running, so it moves on from the last second of the year set.
    // The loop polls every 50 ms, at most 100 times, until the year changes.
    sim.rtcRunning = true;
    ASSERT_EQ(sim.SetRtcTime(rtc.Get(), set), 0);
    // Until the first second has gone by, whatever the machine's load.
    for (int wait = 0; wait < 100 && read.tm_year == 124; ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(sim.ReadRtcTime(rtc.Get(), read), 0);
    }
    EXPECT_EQ(read.tm_year, 125);
    EXPECT_EQ(read.tm_mon, 0);
    EXPECT_EQ(read.tm_mday, 1);
    EXPECT_EQ(read.tm_hour, 0);
    EXPECT_EQ(read.tm_min, 0);
    EXPECT_EQ(sim.rtcTime.tm_year, 124) << "the record stays the time set";
}

TEST(SimDeviceCalls, ClockI2cAndBlockDevicesAnswerAsTheDevicesWould)
{
    Sim::SimDeviceCalls sim;
    // A block device of 15 GiB, as the size read back confirms.
    sim.addBlockDevice("/dev/mmcblk0", std::uint64_t{15} << 30);
    std::vector<std::uint8_t> status(16, 0);
    status[4] = 0x02;
    // The device at address 0x2D on bus 1 fills each read message with up to 16 bytes of status
    // and leaves the rest of the buffer alone.
    sim.addI2cDevice(1, 0x2D, [&](i2c_msg* messages, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if ((messages[i].flags & I2C_M_RD) != 0)
                std::memcpy(messages[i].buf, status.data(), std::min<std::size_t>(messages[i].len, status.size()));
        }
        return 0;
    });

    UniqueDeviceDescriptor rtc(sim, sim.Open("/dev/rtc", O_RDWR));
    rtc_time time{};
    ASSERT_EQ(sim.ReadRtcTime(rtc.Get(), time), 0);
    EXPECT_EQ(time.tm_year, 124);
    time.tm_mon = 6;
    ASSERT_EQ(sim.SetRtcTime(rtc.Get(), time), 0);
    EXPECT_EQ(sim.rtcTime.tm_mon, 6);

    UniqueDeviceDescriptor block(sim, sim.Open("/dev/mmcblk0", O_RDONLY));
    std::uint64_t bytes = 0;
    ASSERT_EQ(sim.GetBlockDeviceSize(block.Get(), bytes), 0);
    EXPECT_EQ(bytes, std::uint64_t{15} << 30);

    // Only bus 1 exists, so i2c-2 does not open.
    EXPECT_EQ(sim.Open("/dev/i2c-2", O_RDWR), -ENOENT);
    UniqueDeviceDescriptor bus(sim, sim.Open("/dev/i2c-1", O_RDWR));
    ASSERT_TRUE(bus.IsValid());
    std::uint8_t command[] = {0x00, 0x00};
    std::uint8_t answer[16] = {};
    i2c_msg messages[] = {{0x2D, 0, 2, command}, {0x2D, I2C_M_RD, 16, answer}};
    ASSERT_EQ(sim.TransferI2c(bus.Get(), messages, 2), 0);
    EXPECT_EQ(answer[4], 0x02);
    i2c_msg nobody[] = {{0x50, 0, 2, command}};
    // No device answers at 0x50, which gives -ENXIO.
    EXPECT_EQ(sim.TransferI2c(bus.Get(), nobody, 1), -ENXIO);

    // Only the transfer that reached a device is recorded, and its read message holds the bytes
    // the handler copied.
    const auto transfers = sim.getI2cTransfers();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].bus, 1);
    ASSERT_EQ(transfers[0].messages.size(), 2u);
    EXPECT_EQ(transfers[0].messages[0].bytes, (std::vector<std::uint8_t>{0x00, 0x00}));
    EXPECT_EQ(transfers[0].messages[1].bytes, status);
}
} // namespace
