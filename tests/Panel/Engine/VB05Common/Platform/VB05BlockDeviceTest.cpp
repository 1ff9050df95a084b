/*
 * Tests the block-device helpers against the fixture's file tree, where links under
 * /dev/disk/by-path pick each connector's devices, and against scripted mount and umount tools
 * whose calls mTools records. Attach makes a device node file and a relative by-path link to it.
 * GetPartitionDevices, GetBlockDevicePath, UnmountAllPartitions and MountFirstPartition are all
 * driven through those links. Partitions seeds its output with "stale" so every check also shows
 * the list is replaced. ListingOrder reads the real directory order, so expectations never assume
 * sorted names. Stderr is captured to check trace lines and assertion counts.
 */
#include "Panel/Engine/VB05Common/Platform/VB05BlockDevice.h"

#include "tests/Panel/Engine/TestAppCommon/EngineTestSupport.h"
#include "tests/Panel/Engine/VB05Common/Platform/PlatformTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using String = Vx::StringT<char, unsigned short>;
using Strings = std::vector<std::string>;
using Calls = std::vector<std::vector<std::string>>;
using namespace Vx::VB05;

// Names are appended directly, so the trailing slash is needed; TreePath("/dev/disk/by-path") in
// ListingOrder is the same directory inside the tree.
constexpr char kByPath[] = "/dev/disk/by-path/";
// The whole-disk by-path name that the case table pairs with
// BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT2; tests append "-partN" to it to name partitions.
constexpr char kHubPort2Disk[] = "platform-ff500000.usb-usb-0:1.2:1.0-scsi-0:0:0:0";

// Copies the list into std::string values so gtest can compare and print it; an empty list gives
// an empty vector.
Strings ToStrings(const Vx::StringArrayT<char, unsigned short>& list)
{
    Strings strings;
    for (std::uint32_t i = 0; i < list.GetCount(); ++i)
        strings.emplace_back(list[i].GetCString());
    return strings;
}

class BlockDeviceTest : public VxTest::PlatformTest
{
protected:
    // A by-path link to a device node of the tree (the node made as a file).
    void Attach(const std::string& name, const std::string& node)
    {
        // The node only has to exist as a file so that the link resolves.
        WriteSystemFile("/dev/" + node, "");
        // The target is relative to the link's directory, so "../../sdb1" from /dev/disk/by-path
        // resolves to /dev/sdb1.
        MakeSystemLink(kByPath + name, "../../" + node);
    }

    // Pass expected=false where the call must report that nothing is attached.
    Strings Partitions(BlockDeviceConnector connector, bool expected = true)
    {
        Vx::StringArrayT<char, unsigned short> devices;
        // A leftover entry that must be gone afterwards, so appending results instead of replacing
        // them would fail the comparison.
        devices.Add(String("stale"));
        EXPECT_EQ(GetPartitionDevices(connector, devices), expected);
        return ToStrings(devices);
    }

    // The by-path names in the order the directory yields them.
    Strings ListingOrder(const Strings& names)
    {
        Strings ordered;
        // directory_iterator order is unspecified, so the expected order is taken from the same
        // listing that the code under test reads. Only the wanted names are kept.
        for (const fs::directory_entry& entry : fs::directory_iterator(TreePath("/dev/disk/by-path")))
        {
            const std::string name = entry.path().filename().string();
            for (const std::string& wanted : names)
            {
                if (name == wanted)
                    ordered.push_back(name);
            }
        }
        return ordered;
    }
};

// All eleven connectors carry a device at once. A connector whose prefix also matched another
// connector's link would return two nodes instead of one.
TEST_F(BlockDeviceTest, EachConnectorSeesOnlyTheDevicesUnderItsOwnPrefix)
{
    struct Case
    {
        BlockDeviceConnector connector;
        const char* name;
        const char* byPath;
    };
    const Case cases[] = {
        {BLOCK_DEVICE_CONNECTOR_SD_CONTROLLER, "SDController", "platform-ff0c0000.dwmmc"},
        {BLOCK_DEVICE_CONNECTOR_EMMC, "EMMC", "platform-ff0f0000.dwmmc"},
        {BLOCK_DEVICE_CONNECTOR_USB_HOST0_DIRECTLY, "USBHost0Directly",
         "platform-ff500000.usb-usb-0:1:1.0-scsi-0:0:0:0"},
        {BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT0, "USBHost0HubPort0",
         "platform-ff500000.usb-usb-0:1.0:1.0-scsi-0:0:0:0"},
        {BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT1, "USBHost0HubPort1",
         "platform-ff500000.usb-usb-0:1.1:1.0-scsi-0:0:0:0"},
        {BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT2, "USBHost0HubPort2",
         "platform-ff500000.usb-usb-0:1.2:1.0-scsi-0:0:0:0"},
        {BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT3, "USBHost0HubPort3",
         "platform-ff500000.usb-usb-0:1.3:1.0-scsi-0:0:0:0"},
        {BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT4, "USBHost0HubPort4",
         "platform-ff500000.usb-usb-0:1.4:1.0-scsi-0:0:0:0"},
        {BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT5, "USBHost0HubPort5",
         "platform-ff500000.usb-usb-0:1.5:1.0-scsi-0:0:0:0"},
        {BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT6, "USBHost0HubPort6",
         "platform-ff500000.usb-usb-0:1.6:1.0-scsi-0:0:0:0"},
        {BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT7, "USBHost0HubPort7",
         "platform-ff500000.usb-usb-0:1.7:1.0-scsi-0:0:0:0"},
    };
    // One device with one partition on every connector at once.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        Attach(std::string(cases[i].byPath) + "-part1", "node" + std::to_string(i) + "p1");
    // Each connector's name is checked too, because its names are what the error traces print.
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(GetBlockDeviceConnectorName(cases[i].connector).GetCString(), cases[i].name);
        // Case i must get only /dev/node<i>p1, the node attached under its own prefix.
        EXPECT_EQ(Partitions(cases[i].connector), Strings{"/dev/node" + std::to_string(i) + "p1"});
    }
}

// The whole disk and two partitions are linked, part2 before part1. The result must hold only the
// partitions, in directory order.
TEST_F(BlockDeviceTest, PartitionsComeInListingOrderWithoutTheWholeDisk)
{
    const std::string disk = kHubPort2Disk;
    Attach(disk, "sdb");
    Attach(disk + "-part2", "sdb2");
    Attach(disk + "-part1", "sdb1");
    Strings expected;
    for (const std::string& name : ListingOrder({disk + "-part1", disk + "-part2"}))
        expected.push_back(name.back() == '1' ? "/dev/sdb1" : "/dev/sdb2");
    EXPECT_EQ(Partitions(BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT2), expected);

    // Every partition is unmounted, in the same order.
    VxTest::CaptureStderr capture;
    EXPECT_TRUE(UnmountAllPartitions(BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT2));
    capture.Finish();
    // One umount per partition with its /dev path, in listing order; the whole disk /dev/sdb is
    // never passed.
    EXPECT_EQ(mTools.Calls(), (Calls{{"umount", expected[0]}, {"umount", expected[1]}}));
}

TEST_F(BlockDeviceTest, WhatIsNotAPartitionOrDoesNotResolveIsLeftOut)
{
    const std::string disk = kHubPort2Disk;
    // A disk without a partition table: attached, no partitions.
    Attach(disk, "sdb");
    // A disk with no partitions still counts as attached: the call returns true with an empty
    // list.
    EXPECT_EQ(Partitions(BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT2), Strings{});
    VxTest::CaptureStderr capture;
    // With nothing to unmount, unmounting all succeeds and runs no tool.
    EXPECT_TRUE(UnmountAllPartitions(BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT2));
    capture.Finish();
    EXPECT_TRUE(mTools.Calls().empty());

    // A dangling link, and one that leads out of the system's files.
    MakeSystemLink(std::string(kByPath) + disk + "-part1", "../../sdb1");
    // An absolute target outside /dev, which must not be listed.
    MakeSystemLink(std::string(kByPath) + disk + "-part2", "/usr/share");
    Attach(disk + "-part3", "sdb3");
    // Of the three partition links, only part3 resolves to a node under /dev.
    EXPECT_EQ(Partitions(BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT2), Strings{"/dev/sdb3"});

    // Nothing attached at all.
    EXPECT_EQ(Partitions(BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT5, false), Strings{});
    // Unlike an attached disk without partitions, nothing attached makes unmounting all fail.
    EXPECT_FALSE(UnmountAllPartitions(BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT5));
    // With the whole /dev/disk tree removed, the port that had links reports nothing attached as
    // well.
    fs::remove_all(TreePath("/dev/disk"));
    EXPECT_EQ(Partitions(BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT2, false), Strings{});
}

// 11 and -1 are cast into the enum as values the helpers do not know. A by-path link exists, so
// any match would be visible.
TEST_F(BlockDeviceTest, AnUnknownConnectorHasNothingAttachedAndNoName)
{
    Attach(std::string(kHubPort2Disk) + "-part1", "sdb1");
    for (const std::int32_t value : {11, -1})
    {
        SCOPED_TRACE(value);
        const auto connector = static_cast<BlockDeviceConnector>(value);
        VxTest::CaptureStderr capture;
        EXPECT_STREQ(GetBlockDeviceConnectorName(connector).GetCString(), "UNKNOWN");
        const std::string err = capture.Finish();
        // Each unknown value trips exactly one assertion attributed to VB05BlockDevice.cpp,
        // counted in the captured trace.
        EXPECT_EQ(VxTest::AssertionsIn(err, "VB05BlockDevice.cpp"), 1) << err;

        EXPECT_EQ(Partitions(connector, false), Strings{});
        String path("stale");
        EXPECT_FALSE(GetBlockDevicePath(connector, path));
        // A failed lookup clears the output path rather than leaving the old text.
        EXPECT_TRUE(path.IsEmpty());
        EXPECT_FALSE(UnmountAllPartitions(connector));
        String mountPoint;
        VxTest::CaptureStderr mountCapture;
        EXPECT_FALSE(MountFirstPartition(connector, mountPoint));
        mountCapture.Finish();
    }
    // Across both values no tool ran at all, not even the umount that MountFirstPartition issues
    // first for a known connector.
    EXPECT_TRUE(mTools.Calls().empty());
}

// The device path is the node of the link named exactly by the prefix, not that of one of its
// partitions.
TEST_F(BlockDeviceTest, TheWholeDeviceIsTheLinkOfThePrefixItself)
{
    Attach("platform-ff0f0000.dwmmc", "mmcblk1");
    Attach("platform-ff0f0000.dwmmc-part1", "mmcblk1p1");
    String path;
    EXPECT_TRUE(GetBlockDevicePath(BLOCK_DEVICE_CONNECTOR_EMMC, path));
    EXPECT_STREQ(path.GetCString(), "/dev/mmcblk1");
    path = "stale";
    // The SD controller has no link, so the call fails and empties the path.
    EXPECT_FALSE(GetBlockDevicePath(BLOCK_DEVICE_CONNECTOR_SD_CONTROLLER, path));
    EXPECT_TRUE(path.IsEmpty());
}

//==============================================================================
TEST_F(BlockDeviceTest, MountAndUnmountReportTheToolsVerdicts)
{
    // The tools get "-t type device dir", so $2 is the file system type: only ext4 mounts, every
    // other type exits 32. umount succeeds only for /dev/sdb1.
    mTools.SetScript("mount", "[ \"$2\" = ext4 ] && exit 0\nexit 32\n");
    mTools.SetScript("umount", "[ \"$1\" = /dev/sdb1 ] && exit 0\nexit 1\n");
    VxTest::CaptureStderr capture;
    EXPECT_TRUE(MountDevice(String("/dev/sdb1"), String("ext4"), String("/media/it's here")));
    EXPECT_FALSE(MountDevice(String("/dev/sdb1"), String("vfat"), String("/media/x")));
    EXPECT_TRUE(UnmountDevice(String("/dev/sdb1")));
    EXPECT_FALSE(UnmountDevice(String("/dev/sdc1")));
    // UnmountPath hands the mount point to umount; $1 is then "/media/x", so the script exits 1.
    EXPECT_FALSE(UnmountPath(String("/media/x")));
    const std::string err = capture.Finish();

    // The script's exit code 32 appears as ret=8192 and exit code 1 as 256, the exit code times
    // 256.
    const Strings lines{"Device mounted: device=/dev/sdb1, mountPoint=/media/it's here, fsType=ext4",
                        "Failed to mount device: device=/dev/sdb1, mountPoinrt=/media/x, fsType=vfat, ret=8192",
                        "Unmounting device /dev/sdb1",
                        "Device unmounted: /dev/sdb1",
                        "Unmounting device /dev/sdc1",
                        "Failed to unmount device: 256",
                        "Unmounting path /media/x",
                        "Failed to unmount path: 256"};
    EXPECT_EQ(VxTest::LinesAmong(err, lines), lines);
    // Each path reaches the tool as one word, whatever it holds.
    EXPECT_EQ(mTools.Calls(), (Calls{{"mount", "-t", "ext4", "/dev/sdb1", "/media/it's here"},
                                     {"mount", "-t", "vfat", "/dev/sdb1", "/media/x"},
                                     {"umount", "/dev/sdb1"},
                                     {"umount", "/dev/sdc1"},
                                     {"umount", "/media/x"}}));
}

// Every umount fails, yet both partitions are tried: two calls, and an overall false.
TEST_F(BlockDeviceTest, UnmountingAllGoesOnAfterAFailure)
{
    const std::string disk = kHubPort2Disk;
    Attach(disk + "-part1", "sdb1");
    Attach(disk + "-part2", "sdb2");
    mTools.SetAnswer("umount", "", 32);
    VxTest::CaptureStderr capture;
    EXPECT_FALSE(UnmountAllPartitions(BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT2));
    capture.Finish();
    EXPECT_EQ(mTools.Calls().size(), 2u);
}

// Every test here starts with one partition sdb1 on hub port 2 and an existing
// /media/vb05-internal. The mountpoint directory below it is left for MountFirstPartition to
// create.
class MountFirstPartitionTest : public BlockDeviceTest
{
protected:
    MountFirstPartitionTest()
    {
        Attach(std::string(kHubPort2Disk) + "-part1", "sdb1");
        MakeSystemDirectory("/media/vb05-internal");
    }

    // The result, the mount point handed back and the trace.
    bool Mount(String& mountPoint, std::string& err)
    {
        VxTest::CaptureStderr capture;
        // Only hub port 2 is used, the connector the fixture attached sdb1 to.
        const bool mounted = MountFirstPartition(BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT2, mountPoint);
        err = capture.Finish();
        return mounted;
    }
};

// MountFirstPartition first unmounts the partition, then tries exfat, ntfs and ext4 in that order,
// and stops at the first type that mounts.
TEST_F(MountFirstPartitionTest, AnExt4PartitionIsTriedAsExfatAndNtfsFirst)
{
    mTools.SetScript("mount", "[ \"$2\" = ext4 ] && exit 0\nexit 32\n");
    String mountPoint;
    std::string err;
    EXPECT_TRUE(Mount(mountPoint, err));
    EXPECT_STREQ(mountPoint.GetCString(), "/media/vb05-internal/mountpoint");
    // The mount point directory was created on the way.
    EXPECT_TRUE(fs::is_directory(TreePath("/media/vb05-internal/mountpoint")));

    const Strings lines{
        "Unmounting device /dev/sdb1",
        "Device unmounted: /dev/sdb1",
        "Trying to mount first partition \"/dev/sdb1\"",
        "Failed to mount device: device=/dev/sdb1, mountPoinrt=/media/vb05-internal/mountpoint, fsType=exfat, ret=8192",
        "Failed to mount device: device=/dev/sdb1, mountPoinrt=/media/vb05-internal/mountpoint, fsType=ntfs, ret=8192",
        "Device mounted: device=/dev/sdb1, mountPoint=/media/vb05-internal/mountpoint, fsType=ext4",
        "Partition mounted: mountPoint=\"/media/vb05-internal/mountpoint\", fsType=\"ext4\""};
    EXPECT_EQ(VxTest::LinesAmong(err, lines), lines);
    const std::string target = "/media/vb05-internal/mountpoint";
    EXPECT_EQ(mTools.Calls(), (Calls{{"umount", "/dev/sdb1"},
                                     {"mount", "-t", "exfat", "/dev/sdb1", target},
                                     {"mount", "-t", "ntfs", "/dev/sdb1", target},
                                     {"mount", "-t", "ext4", "/dev/sdb1", target}}));
}

// Each case breaks one precondition on top of the fixture's state. The call must fail, leave
// mountPoint as it was, log its error line and issue only the expected number of mounts.
TEST_F(MountFirstPartitionTest, EveryWayToFailMountsNothingMore)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        std::string line;
        std::size_t mounts;
    };
    const Case cases[] = {
        {"no partition", [&] { fs::remove_all(TreePath("/dev/disk")); },
         "ERROR: No partitions on block device connected to USBHost0HubPort2", 0},
        {"the mount point is a file", [&] { WriteSystemFile("/media/vb05-internal/mountpoint", "x"); },
         "ERROR: Mount point /media/vb05-internal/mountpoint is a file", 0},
        {"the mount point cannot be made", [&] { fs::remove_all(TreePath("/media")); },
         "ERROR: Failed to create mount point /media/vb05-internal/mountpoint", 0},
        {"no file system fits", [&] { mTools.SetAnswer("mount", "", 32); },
         "ERROR: Failed to mount partition: mountPoint=\"/media/vb05-internal/mountpoint\"", 3},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        test.arrange();
        // mTools keeps calls from earlier cases, so only the calls after this index belong to this
        // case.
        const std::size_t before = mTools.Calls().size();
        String mountPoint("untouched");
        std::string err;
        EXPECT_FALSE(Mount(mountPoint, err));
        EXPECT_STREQ(mountPoint.GetCString(), "untouched");
        EXPECT_EQ(VxTest::LinesAmong(err, {test.line}), Strings{test.line}) << err;
        std::size_t mounts = 0;
        const Calls calls = mTools.Calls();
        for (std::size_t i = before; i < calls.size(); ++i)
            mounts += calls[i][0] == "mount" ? 1 : 0;
        EXPECT_EQ(mounts, test.mounts);
        // The next case starts from the fixture's state again.
        fs::remove_all(TreePath("/media"));
        MakeSystemDirectory("/media/vb05-internal");
        Attach(std::string(kHubPort2Disk) + "-part1", "sdb1");
    }
}
} // namespace
