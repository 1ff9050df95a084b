/*
 * Runs the storage tests (USB, internal flash, external and internal SD, SATA) against a simulated
 * device tree, and checks each run's exact log, its result and what it leaves on disk. A fixture
 * installs the simulated device and replaces the mount and multiplexer-switch tools with shell
 * scripts that read files of the tree. A partition is then a plain file naming its file system,
 * and the mounted medium is a plain directory. Tests either run the engine the application's
 * factories create for a test id and wait for its completion notification, or run a test object
 * directly with recording callbacks that can react to each logged line. Expected logs are built
 * from helper pieces, with the random-data line normalized first. A last fixture mounts a real
 * ext4 image on a loop device and is skipped where that cannot be set up.
 */
#include "Panel/Engine/VB05Common/StorageTest.h"

#include "JuceBackend/SystemPath.h"
#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/Engine/TestAppCommon/TestIdentifiers.h"
#include "Panel/Engine/VB05Common/Platform/VB05Multiplexer.h"
#include "Panel/Main/TestRegistrations.h"
#include "sim/SimulatedDevice.h"

#include "tests/Panel/Engine/TestAppCommon/EngineTestSupport.h"
#include "tests/Panel/Engine/VB05Common/Platform/PlatformTestSupport.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/SimTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using String = Vx::StringT<char, unsigned short>;
using Lines = std::vector<std::string>;
using Calls = std::vector<std::vector<std::string>>;
using namespace Vx::VB05;
using namespace std::chrono_literals;

// Disk path that TID_MEDIA_USB_BACK_2 looks for, as its log shows. It is used both as the name of
// the link made under /dev/disk/by-path and as the argument that constructs LStorageTestUSB
// directly.
constexpr char kBackPort2Disk[] = "platform-ff500000.usb-usb-0:1.2:1.0-scsi-0:0:0:0";
// Fixed text that Normalized puts in place of the random-bytes line, so expected logs can name
// that line without knowing the bytes.
constexpr char kRandomLine[] = "Test data prepared, first 16 bytes: <random>";

// The line of the random data's first bytes in a fixed form, once it has the
// form the test data gives it.
Lines Normalized(Lines lines)
{
    // regex_match must cover the whole line: the prefix and then exactly sixteen groups of two
    // upper-case hex digits, each followed by a space. For example "...: 0A 1B ... FF " with 16
    // groups is replaced, while a line with 15 groups or lower-case digits stays as it is and
    // fails the comparison. Being static, the regex is compiled once.
    static const std::regex random("Test data prepared, first 16 bytes: ([0-9A-F]{2} ){16}");
    for (std::string& line : lines)
    {
        if (std::regex_match(line, random))
            line = kRandomLine;
    }
    return lines;
}

// Joins the parts in the order given, so an expected log can mix fixed lines with helper-made
// pieces. An empty list gives an empty vector.
Lines Concat(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The simulated device and tools behind the storage tests, the application's
// factories as start-up fills them.  A medium's partition is a file of the
// system tree that holds the name of the file system it is formatted with;
// the simulated mount takes a partition with that type onto a directory, as a
// plain directory stands for the mounted medium.
class StorageTestFixture : public VxTest::EngineTestBase
{
protected:
    // The order matters here: the device must be installed before its root is read, because both
    // scripts embed that root path.
    StorageTestFixture()
    {
        mDevice.install();
        mRoot = mDevice.getRoot().getFullPathName().toStdString();
        // The root is single-quoted so that a path with spaces stays one shell word. The system
        // path taken from the arguments follows the closing quote in double quotes.
        const std::string root = "'" + mRoot + "'";
        // The fake mount is called as mount -t <type> <node> <dir>. It exits 1 unless the first
        // argument is -t. It exits 32 unless the node is a file and the directory exists in the
        // tree, and also unless the node file's text equals the type. For example, /dev/sdb2
        // holding "vfat" passes with -t vfat but gives 32 for exfat. An empty partition file
        // matches none of the types the tests try.
        mTools.SetScript("mount", "[ \"$1\" = -t ] || exit 1\n"
                                  "[ -f " +
                                      root + "\"$3\" ] && [ -d " + root +
                                      "\"$4\" ] || exit 32\n"
                                      "[ \"$(cat " +
                                      root + "\"$3\")\" = \"$2\" ] || exit 32\n");
        // The fake switch makes the directory if needed and writes its first argument as the state
        // file, so USBMux() later reads back the state it was switched to.
        mTools.SetScript("vb05-usbmux-switch", "mkdir -p " + root +
                                                   "/sys/devices/platform/usb-mux\n"
                                                   "printf '%s\\n' \"$1\" > " +
                                                   root + "/sys/devices/platform/usb-mux/state\n");
        // A last line without its end is not copied into the log.
        mTools.SetAnswer("ls", "listing\nunfinished");
        // Every test starts with the USB multiplexer internal. A test that needs another state
        // overwrites it before the run.
        SetUSBMux("internal");
    }

    // The application's creators are registered after the base set-up, so that creating by id here
    // uses the same registrations start-up makes.
    void SetUp() override
    {
        EngineTestBase::SetUp();
        Vx::RegisterTestEngineCreators(*sEngineFactory);
        Vx::RegisterTestCreators(*sTestFactory);
    }

    // Plain concatenation: the system path must start with a slash, e.g. /dev/sdb1 becomes
    // <root>/dev/sdb1.
    std::string TreePath(const std::string& systemPath) const { return mRoot + systemPath; }
    void WriteSystemFile(const std::string& systemPath, const std::string& text)
    {
        mDevice.writeSystemFile(systemPath, text.data(), text.size());
    }
    // Whatever is already at the path is removed first, so a test can relink the same name. The
    // target is stored as given, so a relative target such as ../../sdb resolves against the
    // link's own directory inside the tree.
    void MakeLink(const std::string& systemPath, const std::string& target)
    {
        fs::create_directories(fs::path(TreePath(systemPath)).parent_path());
        fs::remove(TreePath(systemPath));
        fs::create_symlink(target, TreePath(systemPath));
    }
    void SetUSBMux(const std::string& state) { WriteSystemFile(kUSBMuxStatePath, state + "\n"); }
    // Reads the first whitespace-separated word, which drops the trailing newline. A missing or
    // empty file gives an empty string.
    std::string USBMux() const
    {
        std::ifstream stream(TreePath(kUSBMuxStatePath));
        std::string state;
        stream >> state;
        return state;
    }

    // A USB disk by its by-path name as /dev/sd<letter>, with partitions of
    // the given file systems ("" unformatted), numbered from 1.
    void AttachUSBDisk(const std::string& diskPath, char letter, const std::vector<std::string>& partitions)
    {
        // The whole-disk node is an empty file, so it never mounts. Partition i gets number i + 1:
        // with letter 'b', {"", "vfat"} gives an empty /dev/sdb1 and a /dev/sdb2 holding vfat.
        const std::string disk = std::string("sd") + letter;
        WriteSystemFile("/dev/" + disk, "");
        for (std::size_t i = 0; i < partitions.size(); ++i)
            WriteSystemFile("/dev/" + disk + std::to_string(i + 1), partitions[i]);
        // The link lies two levels below /dev, so ../../sdb points at /dev/sdb.
        MakeLink(std::string("/dev/disk/by-path/") + diskPath, "../../" + disk);
    }

    // A disk as /sys/block shows it, on a hub port through the USB 3 or USB 2 path.
    void AttachHubDisk(char letter, int port, bool usb3, const std::vector<std::string>& partitions)
    {
        // Example: letter 'a', port 3 and usb3 true give
        // devices/platform/usb/usb3/3-1/3-1.3/3-1.3:1.0/host0/block/sda. The port appears in the
        // 3-1.3 components of the path that /sys/block/sda resolves to.
        const std::string disk = std::string("sd") + letter;
        const std::string bus = usb3 ? "3-1" : "2-1";
        const std::string device = "devices/platform/usb/usb" + std::string(usb3 ? "3" : "2") + "/" + bus + "/" + bus +
                                   "." + std::to_string(port) + "/" + bus + "." + std::to_string(port) +
                                   ":1.0/host0/block/" + disk;
        // The block entry itself is a directory, made together with all its parents.
        fs::create_directories(TreePath("/sys/" + device));
        // The link is relative to /sys/block, so ../devices/... resolves inside the simulated
        // /sys.
        MakeLink("/sys/block/" + disk, "../" + device);
        WriteSystemFile("/dev/" + disk, "");
        for (std::size_t i = 0; i < partitions.size(); ++i)
            WriteSystemFile("/dev/" + disk + std::to_string(i + 1), partitions[i]);
    }

    // The log and the result of one run.
    struct Outcome
    {
        Lines log;
        // Keeps -100 when no completion notification arrives or the engine cannot be made.
        std::int32_t result = -100;
    };

    // One run through the engine the application's factories make for the id.
    Outcome RunThroughEngine(const char* testId)
    {
        // If no creator exists for the id, the test fails here and an empty Outcome is returned.
        const Vx::RCPtr<Vx::LTestEngine> engine = sEngineFactory->Create(String(testId));
        EXPECT_FALSE(engine.IsNull());
        if (engine.IsNull())
            return {};
        // The recorder is cleared first so that the completion count refers only to this run. This
        // matters because several tests run the engine twice.
        mRecorder->mReceived.clear();
        // Standard error is captured for the run and kept in mTrace, so tests can look for trace
        // lines such as the PrepareTest failure.
        VxTest::CaptureStderr capture;
        EXPECT_EQ(engine->Start(), Vx::VXR_OK);
        // Pumps events for up to 30 seconds until exactly one completion has been received. On
        // timeout the failure is recorded, but the log is still collected.
        EXPECT_TRUE(VxTest::PumpUntil([&] { return mRecorder->Count(Vx::Nid::kTestCompleted) == 1; }, 30s));
        mTrace = capture.Finish();
        // The loop keeps the result of the last kTestCompleted notification received.
        Outcome outcome{Normalized(VxTest::Lines(engine->GetLog())), -100};
        for (const VxTest::Received& received : mRecorder->mReceived)
        {
            if (received.id == Vx::Nid::kTestCompleted)
                outcome.result = received.result;
        }
        return outcome;
    }

    // The number the next USB storage test object will mount under.
    static std::int32_t NextUSBNumber() { return LStorageTestUSB::Create(String("probe"))->GetInstanceNumber() + 1; }

    // Simulated device whose root holds every system path the tests use.
    Sim::SimulatedDevice mDevice;
    // Replaces the external tools with scripts or fixed answers, and records each call with its
    // arguments.
    VxTest::ScopedSimTools mTools;
    std::string mRoot;
    // Standard error of the last run, set by both run helpers.
    std::string mTrace;
};

// The lines of the mount attempts of one partition, up to the one that works.
Lines MountAttempts(const std::string& node, const std::string& mountPoint, const std::vector<std::string>& types,
                    bool lastMounts)
{
    // Each type tried logs three lines: an unmount attempt, a mount attempt and its outcome. Only
    // the last type of a partition that mounts reads "Device mounted". For example, four types
    // with lastMounts false give twelve lines, all failures, and {"vfat"} with true gives three
    // lines ending in "Device mounted".
    Lines lines;
    for (std::size_t i = 0; i < types.size(); ++i)
    {
        lines.push_back("Trying to unmount device: devNode=" + node);
        lines.push_back("Trying to mount device: devNode=" + node + ", mountPoint=" + mountPoint + ", fs=" + types[i]);
        lines.push_back(lastMounts && i + 1 == types.size() ? "Device mounted" : "Device not mounted: errno=0");
    }
    return lines;
}

// Write, read back, compare, delete and unmount, all as they should go.
Lines WriteToUnmount(const std::string& mountPoint, const std::string& node)
{
    // The test file is always <mountPoint>/test. Its size of 65536 is the size of the prepared
    // test data, checked in the random-data test.
    const std::string file = mountPoint + "/test";
    return {"Writing test file",
            "Test file written: " + file + ", size=65536",
            "Reading test file",
            "Test file read: " + file,
            "Test data validation succeeded: " + file,
            "Deleting test file",
            "Unmounting the device",
            "Device unmounted: " + node};
}

// The two listings the USB test logs at the end of its disk search, whether the search succeeds or
// fails. The fake ls answers "listing" for each, and its unfinished second line never appears.
const Lines kUSBListings{"Executing command: ls -al /sys/block/sd*", "listing", "Executing command: ls -al /dev/sd*",
                         "listing"};

TEST_F(StorageTestFixture, AUSBStickIsFoundMountedWrittenReadBackAndReleased)
{
    // Only the second partition is formatted; the multiplexer starts external.
    AttachUSBDisk(kBackPort2Disk, 'b', {"", "vfat"});
    // The external state makes the test switch to internal, and that switch is the first tool call
    // of the run.
    SetUSBMux("external");
    // Taken before the run, since the engine's test object takes the next number.
    const std::int32_t number = NextUSBNumber();
    const std::string mountPoint = "/media/productiontest/usb" + std::to_string(number);

    const Outcome outcome = RunThroughEngine(Vx::TID_MEDIA_USB_BACK_2);
    // Trace: /dev/sdb1 is empty, so all four types fail there before vfat mounts on /dev/sdb2 at
    // its first try.
    const Lines expected = Concat({
        {"Started TID_MEDIA_USB_BACK_2", "Preparing storage for test", "Switching USB mux to internal state",
         "USB mux switched to sucessfully", std::string("Looking for block device with disk path: ") + kBackPort2Disk,
         "Found device node /dev/sdb"},
        kUSBListings,
        {"Storage prepared for test", "Preparing test data", kRandomLine, "Checking device mount point",
         "Mount point created: " + mountPoint},
        MountAttempts("/dev/sdb1", mountPoint, {"vfat", "exfat", "ntfs-3g", "ext4"}, false),
        MountAttempts("/dev/sdb2", mountPoint, {"vfat"}, true),
        WriteToUnmount(mountPoint, "/dev/sdb2"),
        {"Completed TID_MEDIA_USB_BACK_2: succeeded"},
    });
    EXPECT_EQ(outcome.log, expected);
    EXPECT_EQ(outcome.result, Vx::LTestEngine::kResultSucceeded);
    // The switch script wrote the state file, so the multiplexer reads internal after the run.
    EXPECT_EQ(USBMux(), "internal");
    // The mount point directory stays after the run, while the test file is deleted before the
    // unmount.
    EXPECT_TRUE(fs::is_directory(TreePath(mountPoint)));
    EXPECT_FALSE(fs::exists(TreePath(mountPoint + "/test")));

    const Calls calls = mTools.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), (std::vector<std::string>{"vb05-usbmux-switch", "internal"}));
    // The medium is unmounted by its mount point, and that is the last tool call of the run.
    EXPECT_EQ(calls.back(), (std::vector<std::string>{"umount", mountPoint}));
}

TEST_F(StorageTestFixture, EachRunOfAUSBTestMountsUnderANewNumber)
{
    // Two objects from the factory take consecutive numbers, starting with the one NextUSBNumber
    // predicted.
    const std::int32_t first = NextUSBNumber();
    const Vx::RCPtr<Vx::LThreadedTest> one = sTestFactory->Create(String(Vx::TID_MEDIA_USB_FRONT_1));
    const Vx::RCPtr<Vx::LThreadedTest> two = sTestFactory->Create(String(Vx::TID_MEDIA_USB_FRONT_1));
    EXPECT_EQ(Vx::RCPtr<LStorageTestUSB>(one)->GetInstanceNumber(), first);
    EXPECT_EQ(Vx::RCPtr<LStorageTestUSB>(two)->GetInstanceNumber(), first + 1);
}

// The waits, run on the test's own worker; the disk can be made to appear
// when a given line is logged.
class DeviceWaitTest : public StorageTestFixture
{
protected:
    // Records as the base class does, then passes the line to mOnLine from the call that logs it,
    // so a test can change the tree at a chosen point of the run.
    class Callbacks : public VxTest::RecordingCallbacks
    {
    public:
        using RecordingCallbacks::RecordingCallbacks;
        void OnTestLog(const Vx::StringT<char, unsigned short>& text) override
        {
            RecordingCallbacks::OnTestLog(text);
            // mOnLine may be empty, since nullptr is passed for runs that need no reaction.
            if (mOnLine)
                mOnLine(text.GetCString());
        }
        std::function<void(const std::string&)> mOnLine;
    };

    // The log and result of one run of the test.
    Outcome Run(const Vx::RCPtr<Vx::LThreadedTest>& test, const std::function<void(const std::string&)>& onLine)
    {
        // The callbacks live on this stack frame. They are detached after completion so the test
        // keeps no pointer to them once Run returns.
        Callbacks callbacks(test.Get());
        callbacks.mOnLine = onLine;
        test->SetCallbacks(&callbacks);
        VxTest::CaptureStderr capture;
        EXPECT_TRUE(test->Start());
        // Waits up to 30 seconds for completion without pumping events, unlike RunThroughEngine.
        EXPECT_TRUE(VxTest::WaitFor([&] { return callbacks.IsCompleted(); }, 30s));
        mTrace = capture.Finish();
        test->SetCallbacks(nullptr);
        Lines log;
        for (const std::string& what : callbacks.What())
        {
            // Only recorded entries that start with "log:" are log lines. substr(4) removes those
            // four characters.
            if (what.rfind("log:", 0) == 0)
                log.push_back(what.substr(4));
        }
        // The result comes from the test object, not from a notification.
        return {Normalized(log), test->GetResult()};
    }
};

TEST_F(DeviceWaitTest, ADiskThatShowsUpLateIsWaitedForSecondBySecond)
{
    const std::string link = std::string("/dev/disk/by-path/") + kBackPort2Disk;
    // The search waits five seconds and logs the time left each second. The disk is attached when
    // the 2-second line is logged, so the next check finds /dev/sdc.
    const Outcome outcome = Run(LStorageTestUSB::Create(String(kBackPort2Disk)), [&](const std::string& line) {
        // After three and a half seconds.
        if (line == "Time left to wait: 2.000000 seconds")
            AttachUSBDisk(kBackPort2Disk, 'c', {"ext4"});
    });
    const Lines wait{std::string("Looking for block device with disk path: ") + kBackPort2Disk,
                     "Time left to wait: 4.000000 seconds", "Time left to wait: 3.000000 seconds",
                     "Time left to wait: 2.000000 seconds", "Found device node /dev/sdc"};
    ASSERT_GE(outcome.log.size(), 6u);
    // The first line, the preparing line, is skipped. The five lines compared run from the search
    // start to the find.
    EXPECT_EQ(Lines(outcome.log.begin() + 1, outcome.log.begin() + 6), wait);
    EXPECT_EQ(outcome.result, Vx::LThreadedTest::kResultSucceeded);
}

TEST_F(DeviceWaitTest, ALinkToAPartitionIsNoDiskAndTheWaitRunsOut)
{
    // The by-path link points at a partition node rather than a disk, so the search never accepts
    // it and counts down from 4 to 0.
    WriteSystemFile("/dev/sdb1", "vfat");
    MakeLink(std::string("/dev/disk/by-path/") + kBackPort2Disk, "../../sdb1");
    const Outcome outcome = Run(LStorageTestUSB::Create(String(kBackPort2Disk)), nullptr);
    const Lines expected = Concat({
        {"Preparing storage for test", std::string("Looking for block device with disk path: ") + kBackPort2Disk,
         "Time left to wait: 4.000000 seconds", "Time left to wait: 3.000000 seconds",
         "Time left to wait: 2.000000 seconds", "Time left to wait: 1.000000 seconds",
         "Time left to wait: 0.000000 seconds", "Device node didn't appear in 5.000000 seconds"},
        kUSBListings,
    });
    EXPECT_EQ(outcome.log, expected);
    EXPECT_EQ(outcome.result, Vx::LThreadedTest::kResultFailed);
    // The failure of preparation reaches standard error with result -1.
    EXPECT_NE(mTrace.find("LStorageTest::PrepareTest Failed. Result = -1"), std::string::npos);
    // Preparation fails before the mount point is made, so the media directory does not exist and
    // mount is never called.
    EXPECT_FALSE(fs::exists(TreePath("/media/productiontest")));
    for (const auto& call : mTools.Calls())
        EXPECT_NE(call[0], "mount");
}

TEST_F(DeviceWaitTest, AMultiplexerThatCannotBeReadOrSwitchedEndsTheSearch)
{
    AttachUSBDisk(kBackPort2Disk, 'b', {"vfat"});
    // With "broken" in the state file the log shows the state cannot be read, and the run stops
    // before any switch or search.
    SetUSBMux("broken");
    Outcome outcome = Run(LStorageTestUSB::Create(String(kBackPort2Disk)), nullptr);
    EXPECT_EQ(outcome.log, Concat({{"Preparing storage for test", "Failed to get USB mux state"}, kUSBListings}));
    EXPECT_EQ(outcome.result, Vx::LThreadedTest::kResultFailed);

    SetUSBMux("external");
    // A readable external state with a switch script that exits 1 fails at the switch instead.
    // Both runs end with the listings and a failed result.
    mTools.SetScript("vb05-usbmux-switch", "exit 1\n");
    outcome = Run(LStorageTestUSB::Create(String(kBackPort2Disk)), nullptr);
    EXPECT_EQ(outcome.log,
              Concat({{"Preparing storage for test", "Switching USB mux to internal state", "Failed to switch USB mux"},
                      kUSBListings}));
    EXPECT_EQ(outcome.result, Vx::LThreadedTest::kResultFailed);
}

//==============================================================================
TEST_F(StorageTestFixture, TheInternalFlashIsWrittenInPlaceWithoutMounting)
{
    // The clock file holds the rate the test logs. With this value the log adds the HS200 remark.
    WriteSystemFile("/sys/kernel/debug/clk/emmc_sample/clk_rate", "148500000\n");
    const Outcome outcome = RunThroughEngine(Vx::TID_MEDIA_EMMC);
    const std::string mountPoint = "/media/productiontest/internalflash";
    const std::string file = mountPoint + "/test";
    const Lines expected{"Started TID_MEDIA_EMMC",
                         "Preparing storage for test",
                         "Reading eMMC clock from /sys/kernel/debug/clk/emmc_sample/clk_rate",
                         "eMMC clock: 148500000",
                         "Clock close to 150MHz indicates HS200 mode of operation",
                         "Storage prepared for test",
                         "Preparing test data",
                         kRandomLine,
                         "Checking device mount point",
                         "Mount point created: " + mountPoint,
                         "Writing test file",
                         "Test file written: " + file + ", size=65536",
                         "Reading test file",
                         "Test file read: " + file,
                         "Test data validation succeeded: " + file,
                         "Deleting test file",
                         "Completed TID_MEDIA_EMMC: succeeded"};
    EXPECT_EQ(outcome.log, expected);
    EXPECT_TRUE(fs::is_directory(TreePath(mountPoint)));
    EXPECT_FALSE(fs::exists(TreePath(file)));
    // No tool was called at all: the flash is written in place with neither mount nor umount.
    EXPECT_TRUE(mTools.Calls().empty());

    // Without the clock's file the test goes on all the same.
    fs::remove(TreePath("/sys/kernel/debug/clk/emmc_sample/clk_rate"));
    const Outcome again = RunThroughEngine(Vx::TID_MEDIA_EMMC);
    ASSERT_GE(again.log.size(), 5u);
    // Without the file, the two clock lines become one failure line at index 3, and preparation
    // still ends at index 4.
    EXPECT_EQ(again.log[3], "Failed to read eMMC clock");
    EXPECT_EQ(again.log[4], "Storage prepared for test");
    EXPECT_EQ(again.result, Vx::LTestEngine::kResultSucceeded);
}

TEST_F(StorageTestFixture, TheExternalSDIsOnTheHubOnSomeModelsAndOnTheSDControllerOnOthers)
{
    // The card reader on hub port 3, seen through the USB 2 path; a disk on
    // another port comes first and is passed over.
    mDevice.setCompatible({"korvatek,ks56"});
    // A disk on port 1 through the USB 3 path is created first, as sda, and is passed over because
    // its port is not 3.
    AttachHubDisk('a', 1, true, {"vfat"});
    AttachHubDisk('c', 3, false, {"exfat"});
    Outcome outcome = RunThroughEngine(Vx::TID_MEDIA_EXTERNAL_SD);
    const std::string mountPoint = "/media/productiontest/externalsd";
    // On this model exfat is the first type tried, so the exfat partition mounts at the first
    // attempt.
    Lines expected = Concat({
        {"Started TID_MEDIA_EXTERNAL_SD", "Preparing storage for test",
         "Looking for block device attached to USB hub ports {3}", "Found device node /dev/sdc",
         "Storage prepared for test", "Preparing test data", kRandomLine, "Checking device mount point",
         "Mount point created: " + mountPoint},
        MountAttempts("/dev/sdc1", mountPoint, {"exfat"}, true),
        WriteToUnmount(mountPoint, "/dev/sdc1"),
        {"Completed TID_MEDIA_EXTERNAL_SD: succeeded"},
    });
    EXPECT_EQ(outcome.log, expected);

    // Elsewhere the card is on the SD controller, behind the SD multiplexer.
    mDevice.setCompatible({"korvatek,rn12"});
    // The SD multiplexer starts internal, so the test has to switch it and log the switch.
    WriteSystemFile(kSDMuxStatePath, "internal\n");
    WriteSystemFile("/dev/mmcblk0p1", "ntfs-3g");
    MakeLink("/dev/disk/by-path/platform-ff0c0000.dwmmc-part1", "../../mmcblk0p1");
    outcome = RunThroughEngine(Vx::TID_MEDIA_EXTERNAL_SD);
    // The mount point remains from the first run, so it is reported as existing. The types here
    // are tried as exfat, vfat, ntfs-3g, so the ntfs-3g partition mounts at the third attempt.
    expected = Concat({
        {"Started TID_MEDIA_EXTERNAL_SD", "Preparing storage for test", "Switching SD mux to external state",
         "SD mux switched to external state sucessfully", "Looking for partition block device",
         "Found partition block device: /dev/mmcblk0p1", "Storage prepared for test", "Preparing test data",
         kRandomLine, "Checking device mount point", "Mount point exists: " + mountPoint},
        MountAttempts("/dev/mmcblk0p1", mountPoint, {"exfat", "vfat", "ntfs-3g"}, true),
        WriteToUnmount(mountPoint, "/dev/mmcblk0p1"),
        {"Completed TID_MEDIA_EXTERNAL_SD: succeeded"},
    });
    EXPECT_EQ(outcome.log, expected);
    // Reads the SD multiplexer state back to check that the switch script ran with external.
    std::ifstream sdMux(TreePath(kSDMuxStatePath));
    std::string state;
    sdMux >> state;
    EXPECT_EQ(state, "external");
}

TEST_F(StorageTestFixture, AMissingSDCardEndsWithTheListingOfTheDisks)
{
    // No partition link is made on the controller model, so the search runs out.
    mDevice.setCompatible({"korvatek,rn12"});
    const Outcome outcome = RunThroughEngine(Vx::TID_MEDIA_EXTERNAL_SD);
    Lines expected{"Started TID_MEDIA_EXTERNAL_SD", "Preparing storage for test", "Looking for partition block device"};
    // Gives the five countdown lines, from "4.000000" down to "0.000000".
    for (int second = 4; second >= 0; --second)
        expected.push_back("Time left to wait: " + std::to_string(second) + ".000000 seconds");
    // After the wait the by-path directory is listed before the failed completion. The fake ls
    // again shows only its one finished line.
    expected.insert(expected.end(),
                    {"Could not find partition block devices", "Executing command: ls -al /dev/disk/by-path/*",
                     "listing", "Completed TID_MEDIA_EXTERNAL_SD: failed"});
    EXPECT_EQ(outcome.log, expected);
    EXPECT_EQ(outcome.result, Vx::LTestEngine::kResultFailed);
}

TEST_F(StorageTestFixture, AMountPointThatIsAFileFailsEveryMount)
{
    AttachUSBDisk(kBackPort2Disk, 'b', {"vfat"});
    const std::string mountPoint = "/media/productiontest/usb" + std::to_string(NextUSBNumber());
    // The mount point is a regular file. It is reported as existing, but the fake mount requires a
    // directory, so all four types fail with 32.
    WriteSystemFile(mountPoint, "a file");
    const Outcome outcome = RunThroughEngine(Vx::TID_MEDIA_USB_BACK_2);
    const Lines tail = Concat({
        {"Checking device mount point", "Mount point exists: " + mountPoint},
        MountAttempts("/dev/sdb1", mountPoint, {"vfat", "exfat", "ntfs-3g", "ext4"}, false),
        {"Failed to mount device", "Completed TID_MEDIA_USB_BACK_2: failed"},
    });
    ASSERT_GE(outcome.log.size(), tail.size());
    // Only the tail is compared, since the earlier lines are the same as in the first USB test.
    EXPECT_EQ(Lines(outcome.log.end() - static_cast<std::ptrdiff_t>(tail.size()), outcome.log.end()), tail);
    // Nothing was mounted, so nothing is unmounted.
    EXPECT_NE(mTools.Calls().back(), (std::vector<std::string>{"umount", mountPoint}));
}

//==============================================================================
// A USB test whose file changes behind its back after it is written.
class TamperedStorageTest : public LStorageTestUSB
{
public:
    // Uses the back port 2 disk path. The tamper function gets the test file's path, mapped with
    // Vx::MapSystemPath, right after the base class writes it, whatever the write returned.
    explicit TamperedStorageTest(std::function<void(const std::string&)> tamper)
        : LStorageTestUSB(String(kBackPort2Disk)), mTamper(std::move(tamper))
    {
    }
    // Abort runs while mTamper still exists. The base class destructor only runs after this
    // class's members are destroyed.
    ~TamperedStorageTest() override { Abort(); }

protected:
    std::int32_t WriteTestFile() override
    {
        const std::int32_t result = LStorageTestUSB::WriteTestFile();
        mTamper(Vx::MapSystemPath(GetTestFilePath().GetCString()));
        return result;
    }

private:
    std::function<void(const std::string&)> mTamper;
};

TEST_F(DeviceWaitTest, AFileThatReadsBackWrongFailsYetIsDeletedAndTheMediumReleased)
{
    // Three tamperings each give a failed result, while the file is still deleted and the medium
    // unmounted.
    AttachUSBDisk(kBackPort2Disk, 'b', {"vfat"});
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> tamper;
        Lines lines;
    };
    const Case cases[] = {
        {"one byte changed",
         [](const std::string& file) {
             // Byte 40000 is XORed with 1, changing a single bit inside the 65536-byte file.
             std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
             stream.seekg(40000);
             const char byte = static_cast<char>(stream.get());
             stream.seekp(40000);
             stream.put(static_cast<char>(byte ^ 0x01));
         },
         {"Test file read: %", "Test data validation failed: %"}},
        {"cut short",
         [](const std::string& file) { fs::resize_file(file, 65535); },
         {"Test file read: %", "Test data validation failed: %"}},
        {"gone", [](const std::string& file) { fs::remove(file); }, {"Test file does not exists: %"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The call count is taken first, so each case can check that it made its own umount call.
        const std::size_t callsBefore = mTools.Calls().size();
        const Vx::RCPtr<TamperedStorageTest> storage = Vx::MakeRCPtr<TamperedStorageTest>(test.tamper);
        const Outcome outcome = Run(storage, nullptr);
        // The mount point uses this object's own instance number.
        const std::string mountPoint = "/media/productiontest/usb" + std::to_string(storage->GetInstanceNumber());
        const std::string file = mountPoint + "/test";
        Lines expected{"Writing test file", "Test file written: " + file + ", size=65536", "Reading test file"};
        for (const std::string& line : test.lines)
            expected.push_back(std::regex_replace(line, std::regex("%"), file));
        expected.insert(expected.end(), {"Deleting test file", "Unmounting the device", "Device unmounted: /dev/sdb1"});
        ASSERT_GE(outcome.log.size(), expected.size());
        EXPECT_EQ(Lines(outcome.log.end() - static_cast<std::ptrdiff_t>(expected.size()), outcome.log.end()), expected);
        EXPECT_EQ(outcome.result, Vx::LThreadedTest::kResultFailed);
        EXPECT_FALSE(fs::exists(TreePath(file)));
        const Calls calls = mTools.Calls();
        ASSERT_GT(calls.size(), callsBefore);
        EXPECT_EQ(calls.back(), (std::vector<std::string>{"umount", mountPoint}));
    }
}

TEST_F(DeviceWaitTest, AFileThatCannotBeWrittenIsNotReadButTheMediumIsReleased)
{
    AttachUSBDisk(kBackPort2Disk, 'b', {"vfat"});
    const Vx::RCPtr<LStorageTestUSB> storage = LStorageTestUSB::Create(String(kBackPort2Disk));
    // The number is taken from the object that will run, so the obstacle lands under the right
    // mount point.
    const std::string mountPoint = "/media/productiontest/usb" + std::to_string(storage->GetInstanceNumber());
    // Something at the file's place that cannot be deleted: a folder with a file.
    WriteSystemFile(mountPoint + "/test/inside", "x");
    const Outcome outcome = Run(storage, nullptr);
    // A non-empty directory at the file's place cannot be written or deleted. The log goes from
    // writing straight to the failed deletion with no read, and the unmount still follows.
    const Lines tail{"Device mounted", "Writing test file", "Failed to delete test file: " + mountPoint + "/test",
                     "Unmounting the device", "Device unmounted: /dev/sdb1"};
    ASSERT_GE(outcome.log.size(), tail.size());
    EXPECT_EQ(Lines(outcome.log.end() - static_cast<std::ptrdiff_t>(tail.size()), outcome.log.end()), tail);
    EXPECT_EQ(outcome.result, Vx::LThreadedTest::kResultFailed);
    EXPECT_EQ(mTools.Calls().back(), (std::vector<std::string>{"umount", mountPoint}));
}

// A medium is outside input: a link it holds at the test file's place is
// removed, not written through, and nothing outside the mount point is made,
// changed or deleted.
TEST_F(DeviceWaitTest, ALinkOnTheMediumIsRemovedAndNeverWrittenThrough)
{
    AttachUSBDisk(kBackPort2Disk, 'b', {"vfat"});
    // Directory in the tools' scratch area that the links on the medium point at.
    const std::string outside = mTools.GetScratchDirectory() + "/outside";
    fs::create_directories(outside);
    struct Case
    {
        const char* name;
        std::string target;
        std::function<void()> check;
    };
    // Three targets: a missing file, an existing file holding "kept", and the directory itself.
    // Each check confirms its target was not made, changed or removed.
    const Case cases[] = {
        {"to a file that does not exist", outside + "/made", [&] { EXPECT_FALSE(fs::exists(outside + "/made")); }},
        {"to a file outside", outside + "/kept",
         [&] {
             std::ifstream stream(outside + "/kept");
             std::string text;
             std::getline(stream, text);
             EXPECT_EQ(text, "kept");
         }},
        {"to a folder outside", outside, [&] { EXPECT_TRUE(fs::is_directory(outside)); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Recreated in every case, so each case starts with exactly one entry outside.
        std::ofstream(outside + "/kept") << "kept\n";
        const Vx::RCPtr<LStorageTestUSB> storage = LStorageTestUSB::Create(String(kBackPort2Disk));
        const std::string mountPoint = "/media/productiontest/usb" + std::to_string(storage->GetInstanceNumber());
        const std::string file = mountPoint + "/test";
        // The link is placed at the test file's path under the mount point before the run.
        MakeLink(file, test.target);
        const Outcome outcome = Run(storage, nullptr);
        Lines tail = WriteToUnmount(mountPoint, "/dev/sdb1");
        // The link's removal is logged between "Writing test file" and the written line, and
        // "Device mounted" comes before all of them.
        tail.insert(tail.begin() + 1, "Test file deleted: " + file);
        tail.insert(tail.begin(), "Device mounted");
        ASSERT_GE(outcome.log.size(), tail.size());
        EXPECT_EQ(Lines(outcome.log.end() - static_cast<std::ptrdiff_t>(tail.size()), outcome.log.end()), tail);
        EXPECT_EQ(outcome.result, Vx::LThreadedTest::kResultSucceeded);
        // symlink_status does not follow the link, so a dangling link still counts as present. Its
        // absence shows the link itself was removed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(TreePath(file))));
        test.check();
        // Exactly one entry, "kept", remains outside, so the write created nothing there.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    }

    // A mount point that is itself a link leads outside: nothing is written there.
    WriteSystemFile("/sys/kernel/debug/clk/emmc_sample/clk_rate", "148500000\n");
    // Removing "kept" empties the directory, so is_empty at the end shows nothing was written
    // there.
    fs::remove(outside + "/kept");
    // The flash mount point itself now links outside, and the write fails instead of landing
    // there.
    MakeLink("/media/productiontest/internalflash", outside);
    const Outcome outcome = Run(LStorageTestInternalFlash::Create(), nullptr);
    ASSERT_GE(outcome.log.size(), 2u);
    EXPECT_EQ(Lines(outcome.log.end() - 2, outcome.log.end()),
              (Lines{"Writing test file", "Failed to write test file: /media/productiontest/internalflash/test"}));
    EXPECT_EQ(outcome.result, Vx::LThreadedTest::kResultFailed);
    EXPECT_TRUE(fs::is_empty(outside));
}

//==============================================================================
// The kinds of medium the start-up registers no creator for.
TEST_F(DeviceWaitTest, TheSATADriveAndTheSDInterfaces)
{
    // A SATA disk on hub port 4 through the USB 3 path, with an ntfs-3g partition.
    AttachHubDisk('d', 4, true, {"ntfs-3g"});
    Outcome outcome = Run(LStorageTestSATA::Create(), nullptr);
    EXPECT_EQ(outcome.result, Vx::LThreadedTest::kResultSucceeded);
    ASSERT_GE(outcome.log.size(), 3u);
    EXPECT_EQ(outcome.log[1], "Looking for block device attached to USB hub ports {4}");
    EXPECT_EQ(outcome.log[2], "Found device node /dev/sdd");
    // For SATA the types are exfat, then ntfs-3g, so the partition mounts at the second attempt.
    const Lines sataMounts = MountAttempts("/dev/sdd1", "/media/productiontest/sata", {"exfat", "ntfs-3g"}, true);
    // Checks only that the attempts appear as one contiguous run somewhere in the log.
    EXPECT_NE(std::search(outcome.log.begin(), outcome.log.end(), sataMounts.begin(), sataMounts.end()),
              outcome.log.end());

    // The kernel's MMC errors are copied for the operator; the multiplexer
    // goes internal, or stays as it is for -1.
    mTools.SetAnswer("dmesg", "[    1.5] mmc1: error -110 whilst initialising SD card\n"
                              "[    2.0] usb 1-1: new high-speed USB device\n"
                              "[    3.1] mmc1: CRC error\n");
    // The SD multiplexer starts external, so the internal SD test switches it.
    WriteSystemFile(kSDMuxStatePath, "external\n");
    WriteSystemFile("/dev/mmcblk0p1", "ext4");
    MakeLink("/dev/disk/by-path/platform-ff0c0000.dwmmc-part1", "../../mmcblk0p1");
    const Lines kernel{"Executing command: dmesg | grep -e \"\\-84\" -e \"\\-110\" -e \"\\-115\" -e \"CRC\" | grep -e "
                       "\"mmc\"",
                       "[    1.5] mmc1: error -110 whilst initialising SD card", "[    3.1] mmc1: CRC error"};
    outcome = Run(LStorageTestInternalSD::Create(), nullptr);
    EXPECT_EQ(outcome.result, Vx::LThreadedTest::kResultSucceeded);
    // The kernel lines come first, then the switch and the search: eight lines from index 1.
    EXPECT_EQ(Lines(outcome.log.begin() + 1, outcome.log.begin() + 9),
              Concat({kernel,
                      {"Switching SD mux to internal state", "SD mux switched to internal state sucessfully",
                       "Looking for partition block device", "Found partition block device: /dev/mmcblk0p1",
                       "Storage prepared for test"}}));
    const Lines internalMounts =
        MountAttempts("/dev/mmcblk0p1", "/media/productiontest/internalsd", {"vfat", "exfat", "ntfs", "ext4"}, true);
    EXPECT_NE(std::search(outcome.log.begin(), outcome.log.end(), internalMounts.begin(), internalMounts.end()),
              outcome.log.end());

    const Vx::RCPtr<LStorageTestSDInterface> asItIs = LStorageTestSDInterface::Create(-1);
    WriteSystemFile(kSDMuxStatePath, "external\n");
    outcome = Run(asItIs, nullptr);
    EXPECT_EQ(outcome.result, Vx::LThreadedTest::kResultSucceeded);
    // With -1 the log goes from the kernel lines straight to the search, with no switching lines,
    // even though the state is external.
    EXPECT_EQ(Lines(outcome.log.begin() + 1, outcome.log.begin() + 6),
              Concat({kernel, {"Looking for partition block device", "Found partition block device: /dev/mmcblk0p1"}}));
}

TEST_F(DeviceWaitTest, TheTestDataIsNewRandomBytesEveryTime)
{
    // Only widens access to PrepareTestData, so it can be called without running the test.
    class DataProbe : public LStorageTestInternalFlash
    {
    public:
        using LStorageTestInternalFlash::PrepareTestData;
    };
    const Vx::RCPtr<DataProbe> probe = Vx::MakeRCPtr<DataProbe>();
    VxTest::RecordingCallbacks callbacks;
    probe->SetCallbacks(&callbacks);
    // Both buffers are created empty. PrepareTestData fills each one to 65536 bytes and returns 0.
    const auto first = DataProbe::TestDataBuffer::CreateTyped(0);
    const auto second = DataProbe::TestDataBuffer::CreateTyped(0);
    ASSERT_EQ(probe->PrepareTestData(first), 0);
    ASSERT_EQ(probe->PrepareTestData(second), 0);
    probe->SetCallbacks(nullptr);
    ASSERT_EQ(first->GetSize(), 65536u);
    ASSERT_EQ(second->GetSize(), 65536u);
    // Two preparations in a row must give different bytes.
    EXPECT_NE(std::memcmp(first->GetData(), second->GetData(), 65536), 0);

    // Every byte value turns up, and the line shows the first 16 bytes.
    std::array<int, 256> seen{};
    const auto* bytes = static_cast<const unsigned char*>(first->GetData());
    for (std::uint32_t i = 0; i < 65536; ++i)
        ++seen[bytes[i]];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
    // Built the way Normalized's pattern expects: %02X gives two upper-case digits, followed by a
    // space, for each of 16 bytes.
    std::string shown = "log:Test data prepared, first 16 bytes: ";
    for (int i = 0; i < 16; ++i)
    {
        // Room for two digits, a space and the terminating null.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
        shown += hex;
    }
    const Lines what = callbacks.What();
    // Two calls give four recorded entries. The first two belong to the first call, the one whose
    // bytes are shown.
    ASSERT_EQ(what.size(), 4u);
    EXPECT_EQ(what[0], "log:Preparing test data");
    EXPECT_EQ(what[1], shown);
}

//==============================================================================
// A real ext4 file system on a loop device, mounted by the real mount tool
// in place of the medium; where this machine has no loop devices the test is
// skipped (the tests above use a plain directory as the medium).
class RealMountTest : public StorageTestFixture
{
protected:
    void SetUp() override
    {
        StorageTestFixture::SetUp();
        mImage = mTools.GetScratchDirectory() + "/medium.img";
        std::string why;
        if (::geteuid() != 0)
            why = "not running as root";
        else if (!Succeeds("grep -qw ext4 /proc/filesystems"))
            why = "the kernel has no ext4";
        else if (!MakeImage())
            why = "no ext4 image could be made";
        else
        {
            // losetup -f --show prints the device it attached. Any output that does not start with
            // /dev/loop counts as failure, and mLoop is cleared so TearDown does not detach
            // anything.
            mLoop = Output("/usr/sbin/losetup -f --show '" + mImage + "' 2>/dev/null");
            if (mLoop.rfind("/dev/loop", 0) != 0)
            {
                mLoop.clear();
                why = "no loop device could be attached";
            }
        }
        if (!why.empty())
            GTEST_SKIP() << "Loop devices are not available here (" << why
                         << "): the real ext4 mount is skipped; the other storage tests use a plain directory "
                            "as the medium";
    }

    // gtest runs this after a skip as well. Empty mLoop and mMountPoint then leave only the base
    // teardown.
    void TearDown() override
    {
        // Whatever the run left mounted goes before the loop device and the tree.
        if (!mMountPoint.empty())
            Succeeds("/usr/bin/umount '" + TreePath(mMountPoint) + "' 2>/dev/null");
        if (!mLoop.empty())
            Succeeds("/usr/sbin/losetup -d '" + mLoop + "'");
        StorageTestFixture::TearDown();
    }

    // std::system returns 0 only when the shell's command exited with status 0.
    static bool Succeeds(const std::string& command) { return std::system(command.c_str()) == 0; }

    bool MakeImage() const
    {
        // Creates or truncates the image, then resizes it to 8 << 20 bytes (8 MiB) before
        // formatting. A resize error stops before mkfs is run.
        std::ofstream(mImage, std::ios::binary).close();
        std::error_code error;
        fs::resize_file(mImage, 8 << 20, error);
        return !error && Succeeds("/usr/sbin/mkfs.ext4 -q -F '" + mImage + "' >/dev/null 2>&1");
    }
    static std::string Output(const std::string& command)
    {
        std::string output;
        // If popen fails, the output is empty. fgets reads chunks of up to 255 characters, which
        // are appended in order.
        if (std::FILE* stream = ::popen(command.c_str(), "r"))
        {
            char chunk[256];
            while (std::fgets(chunk, sizeof chunk, stream) != nullptr)
                output += chunk;
            ::pclose(stream);
        }
        // Trailing newlines are stripped, so "/dev/loop0\n" becomes "/dev/loop0".
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }

    bool IsMounted(const std::string& path) const
    {
        std::ifstream mounts("/proc/mounts");
        for (std::string line; std::getline(mounts, line);)
        {
            // The path surrounded by spaces matches the mount point field of a /proc/mounts line.
            if (line.find(" " + path + " ") != std::string::npos)
                return true;
        }
        return false;
    }

    std::string mImage;
    std::string mLoop;
    // Set only by the test itself. TearDown unmounts it if it is still mounted.
    std::string mMountPoint;
};

TEST_F(RealMountTest, AnExt4MediumIsReallyMountedWrittenReadAndReleased)
{
    AttachUSBDisk(kBackPort2Disk, 'b', {"ext4"});
    // Set before the run, so TearDown can unmount the path if the run fails midway.
    mMountPoint = "/media/productiontest/usb" + std::to_string(NextUSBNumber());
    const std::string root = "'" + mRoot + "'";
    // File in the scratch area where the fake umount saves what the mounted directory held.
    const std::string listing = mTools.GetScratchDirectory() + "/listing";
    // The partition stands for the loop device, the system's paths for the
    // tree's; every type is tried for real (this kernel has no vfat or exfat).
    mTools.SetScript("mount", "[ \"$3\" = /dev/sdb1 ] || exit 32\n"
                              "exec /usr/bin/mount -t \"$2\" '" +
                                  mLoop + "' " + root + "\"$4\" 2>/dev/null\n");
    // The fake umount accepts only paths under /media. It saves a listing of the mounted directory
    // first, so the test sees the file system's contents at that moment, then execs the real
    // umount on the tree's path.
    mTools.SetScript("umount", "case $1 in /media/*) ;; *) exit 32 ;; esac\n"
                               "/bin/ls -a " +
                                   root + "\"$1\" > '" + listing +
                                   "'\n"
                                   "exec /usr/bin/umount " +
                                   root + "\"$1\"\n");

    const Outcome outcome = RunThroughEngine(Vx::TID_MEDIA_USB_BACK_2);
    EXPECT_EQ(outcome.result, Vx::LTestEngine::kResultSucceeded);
    // Trace: vfat, exfat and ntfs-3g fail before ext4 mounts on the loop device, giving twelve
    // attempt lines.
    const Lines tail = Concat({
        MountAttempts("/dev/sdb1", mMountPoint, {"vfat", "exfat", "ntfs-3g", "ext4"}, true),
        WriteToUnmount(mMountPoint, "/dev/sdb1"),
        {"Completed TID_MEDIA_USB_BACK_2: succeeded"},
    });
    ASSERT_GE(outcome.log.size(), tail.size());
    EXPECT_EQ(Lines(outcome.log.end() - static_cast<std::ptrdiff_t>(tail.size()), outcome.log.end()), tail);

    // The file system was on the mount point while the file was written (its
    // lost+found showed there), the file was gone before it was unmounted,
    // and nothing is mounted now.
    std::ifstream stream(listing);
    Lines names;
    for (std::string name; std::getline(stream, name);)
        names.push_back(name);
    // Only ext4's lost+found was present at unmount, so the test file had been deleted by then.
    EXPECT_EQ(names, (Lines{".", "..", "lost+found"}));
    EXPECT_FALSE(IsMounted(TreePath(mMountPoint)));
    // After the real unmount the mount point is an empty directory again.
    EXPECT_TRUE(fs::is_empty(TreePath(mMountPoint)));
}
} // namespace
