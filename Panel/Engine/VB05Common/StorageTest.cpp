/*
 * Tests a storage medium end to end. Run has a subclass's LocateDevice find the medium's partition
 * nodes, fills a buffer with random bytes and makes sure the mount point exists. It then mounts
 * the first node and file system pair that mounts, writes the bytes to a file named test in the
 * mount point, reads them back and compares, deletes the file and unmounts. The subclasses differ
 * in how the disk is found (a by-path link, a USB hub port, the SD controller behind a mux, the
 * eMMC) and in the mount point and file systems they give. Each step fills members that later
 * steps read, so the steps only work in Run's order.
 */
#include "Panel/Engine/VB05Common/StorageTest.h"

#include "JuceBackend/SystemPath.h"
#include "JuceBackend/ValidUtf8.h"
#include "Panel/Engine/VB05Common/Platform/VB05Device.h"
#include "Panel/Engine/VB05Common/Platform/VB05Multiplexer.h"
#include "Panel/Engine/VB05Common/Platform/VB05Utilities.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Vx::VB05
{
namespace
{
using String = StringT<char, unsigned short>;
using StringArray = LStorageTest::StringArray;

// The disk search checks once at once and then every 50 ms for up to 5000 ms, so there are 100
// sleeps and 101 checks in all.
constexpr std::int32_t kDeviceWaitMilliseconds = 5000;
constexpr std::int32_t kDevicePollMilliseconds = 50;
// A line of the time left after this many polls (one second).
constexpr std::int32_t kPollsPerNotice = 20;
// The partitions of a disk that was just found settle meanwhile.
constexpr auto kPartitionSettleTime = std::chrono::milliseconds(1000);
// A disk "/dev/sdb" has the nodes "/dev/sdb0" through "/dev/sdb255" looked for.
constexpr std::int32_t kHighestPartitionNumber = 255;
// The most one write call hands the kernel. A 40000-byte file goes out as 16384, 16384 and 7184
// bytes.
constexpr std::uint32_t kTestFileBufferSize = 16384;
// How long RunAndLogCommand sleeps when its non-blocking pipe has nothing ready.
constexpr std::int32_t kCommandPollMilliseconds = 20;

constexpr char kByPathPrefix[] = "/dev/disk/by-path/";
constexpr char kEMMCClockPath[] = "/sys/kernel/debug/clk/emmc_sample/clk_rate";
// Lines of the kernel log that hold one of these error numbers or "CRC" and also mention mmc. They
// are logged before an SD search.
constexpr char kKernelErrorsCommand[] = R"(dmesg | grep -e "\-84" -e "\-110" -e "\-115" -e "CRC" | grep -e "mmc")";
constexpr char kListByPathCommand[] = "ls -al /dev/disk/by-path/*";

// The file the system path stands for here.
juce::File SystemFile(const String& path)
{
    // The seam maps the system path to where it lives here, and juce gets the result.
    return juce::File(ToJuceString(MapSystemPath(path.GetCString()).c_str()));
}

// A path under the test media directory; an empty suffix gives the directory itself.
String Media(const char* suffix)
{
    return String(kTestMediaDirectory) + String(suffix);
}

// Replaces the list with the names in the order given, which is the order Mount tries them in.
void SetFileSystems(StringArray& fileSystems, std::initializer_list<const char*> names)
{
    fileSystems.RemoveAll();
    for (const char* name : names)
        fileSystems.Add(String(name));
}

// A command line's status through the shell, with errno cleared first so that
// what it holds afterwards is the call's own.
int RunShell(const String& commandLine)
{
    errno = 0;
    return std::system(commandLine.GetCString());
}

// The target of the by-path link when it names a whole disk ("../../sdb"):
// the disk's node, "/dev/sdb".
bool FindDiskNodeByLink(const String& link, String& diskNode)
{
    // The link is checked through juce first and then read. A partition's link such as
    // "../../sdb1" ends in "db1" and is refused, so only a whole disk passes.
    if (!SystemFile(link).exists())
        return false;
    char target[PATH_MAX];
    // readlink does not end the text with a NUL, so only the returned length counts. At least
    // three bytes are needed for the "sdX" tail.
    const ssize_t length = ::readlink(MapSystemPath(link.GetCString()).c_str(), target, sizeof target - 1);
    if (length < 3)
        return false;
    const char* const name = target + length - 3;
    if (name[0] != 's' || name[1] != 'd' || name[2] < 'a' || name[2] > 'z')
        return false;
    diskNode = String("/dev/") + String(name, 3);
    return true;
}

// The hub port in the link target of a disk under /sys/block: the number
// after "3-1/3-1." (the USB 3 path) or else "2-1/2-1.".
bool FindHubPort(const std::string& target, std::int32_t& port)
{
    // The USB 3 marker is looked for first, so a target holding both gives the USB 3 port;
    // ".../3-1/3-1.4/3-1.4:1.0/..." gives 4. When no number follows the marker, sscanf fails and
    // the result is false.
    for (const char* const marker : {"3-1/3-1.", "2-1/2-1."})
    {
        const std::size_t at = target.find(marker);
        if (at != std::string::npos)
            return std::sscanf(target.c_str() + at + std::strlen(marker), "%d", &port) == 1;
    }
    return false;
}

// Ports 3 and 4 give "{3, 4}"; an empty list gives "{}".
String FormatPortList(const Array<std::int32_t>& ports)
{
    String text("{");
    for (std::uint32_t i = 0; i < ports.GetCount(); ++i)
    {
        if (i != 0)
            text.Append(String(", "));
        text.Append(String::Format("%d", ports[i]));
    }
    text.Append(String("}"));
    return text;
}

bool Contains(const Array<std::int32_t>& ports, std::int32_t port)
{
    for (std::uint32_t i = 0; i < ports.GetCount(); ++i)
    {
        if (ports[i] == port)
            return true;
    }
    return false;
}

// The first disk sda to sdz whose /sys/block link leads through one of the ports.
bool FindDiskNodeOnHubPorts(const Array<std::int32_t>& hubPorts, String& diskNode)
{
    // The letters are tried in order, so the lowest letter on a wanted port wins. A letter missing
    // from /sys/block is skipped.
    for (char letter = 'a'; letter <= 'z'; ++letter)
    {
        const String block = String("/sys/block/sd") + String(letter);
        if (!SystemFile(block).exists())
            continue;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(MapSystemPath(block.GetCString()).c_str(), target, sizeof target - 1);
        // Only a link tells where the disk is attached.
        if (length <= 0)
            continue;
        std::int32_t port = -1;
        if (FindHubPort(std::string(target, static_cast<std::size_t>(length)), port) && Contains(hubPorts, port))
        {
            diskNode = String("/dev/sd") + String(letter);
            return true;
        }
    }
    return false;
}

// The test file's folder (the mount point), opened without following a link
// in its place, and the file's name in it: the file is reached only from there.
class TestFilePlace
{
public:
    // "/media/usb1/test" gives the folder "/media/usb1" and the name "test", and "/test" gives the
    // folder "/". A path with no slash, or one ending in a slash, leaves the folder closed, and
    // IsOpen then turns callers away. O_NOFOLLOW makes the open fail when the folder itself is a
    // link.
    explicit TestFilePlace(const String& testFilePath)
    {
        const std::string path = MapSystemPath(testFilePath.GetCString());
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash + 1 == path.size())
            return;
        mName = path.substr(slash + 1);
        const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        mFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // The folder's descriptor belongs to this object and is closed here, which is why copying is
    // deleted: two copies would close it twice.
    ~TestFilePlace()
    {
        if (mFolder >= 0)
            ::close(mFolder);
    }
    TestFilePlace(const TestFilePlace&) = delete;
    TestFilePlace& operator=(const TestFilePlace&) = delete;

    bool IsOpen() const { return mFolder >= 0; }
    int GetFolder() const { return mFolder; }
    const char* GetName() const { return mName.c_str(); }

private:
    int mFolder = -1;
    std::string mName;
};

// Makes the file, which must not exist yet, and writes all of the data in
// pieces of the stream buffer's size; a write or close the medium refuses
// (a full medium refuses only then) is a failure.
bool WriteNewFile(const TestFilePlace& place, const void* data, std::size_t size)
{
    // O_EXCL makes the call fail when anything already stands at the name, so the caller clears
    // the name first. With O_NOFOLLOW, a link put there meanwhile is refused and not followed.
    const int file =
        ::openat(place.GetFolder(), place.GetName(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    bool written = true;
    for (std::size_t done = 0; written && done < size;)
    {
        // A write cut short by a signal (EINTR) is tried again. A count of zero is a failure, so
        // the loop cannot spin without progress.
        const ssize_t count = ::write(file, bytes + done, std::min<std::size_t>(size - done, kTestFileBufferSize));
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count == 0 || errno != EINTR)
            written = false;
    }
    // The file is closed even after a failed write, and a failed close fails the call.
    return ::close(file) == 0 && written;
}

struct PipeCloser
{
    // pclose waits for the command to end, so the owner of the stream returns only after the
    // command has finished.
    void operator()(std::FILE* stream) const { ::pclose(stream); }
};

// Counts the USB storage tests made, for their mount points.
std::atomic<std::int32_t>& USBInstanceCounter()
{
    // The counter starts at 0 and each constructor increments it before reading it, so the first
    // USB test gets 1 and "/usb1". Being atomic, tests made on different threads still get
    // distinct numbers.
    static std::atomic<std::int32_t> counter{0};
    return counter;
}
} // namespace

// The buffer starts empty; PrepareTestData sizes and fills it.
LStorageTest::LStorageTest() : mTestData(TestDataBuffer::CreateTyped(0)) {}

LStorageTest::~LStorageTest()
{
    Abort();
}

// The first step to return nonzero ends the run with its result. Once the medium is mounted,
// Unmount always runs. The test file is deleted only after it was written. The results of
// DeleteTestFile and Unmount do not count, so a verified test whose unmount fails still gives 0.
std::int32_t LStorageTest::Run()
{
    std::int32_t result = PrepareTest();
    if (result != 0)
    {
        DebugTracer::Get().Trace(1, "LStorageTest::PrepareTest Failed. Result = %d", result);
        return result;
    }
    result = PrepareTestData(mTestData);
    if (result != 0)
    {
        DebugTracer::Get().Trace(1, "LStorageTest::PrepareTestData Failed. Result = %d", result);
        return result;
    }
    result = CheckMountPoint();
    if (result != 0)
        return result;
    result = Mount();
    if (result != 0)
        return result;
    result = WriteTestFile();
    if (result == 0)
    {
        result = ReadAndVerifyTestFile();
        DeleteTestFile();
    }
    Unmount();
    return result;
}

std::int32_t LStorageTest::PrepareTest()
{
    Log(String("Preparing storage for test"));
    // The subclass fills the node list, mount point and file system list that Mount uses later.
    const std::int32_t result = LocateDevice(mDeviceNodes, mMountPoint, mFileSystems);
    if (result == 0)
    {
        // The first USB test, for example, gets the mount point's path followed by "/usb1/test".
        mTestFilePath = mMountPoint + String("/test");
        Log(String("Storage prepared for test"));
    }
    return result;
}

std::int32_t LStorageTest::PrepareTestData(const RCPtr<TestDataBuffer>& buffer)
{
    Log(String("Preparing test data"));
    // One 32-bit value from the device seeds the generator.
    std::random_device source("default");
    std::mt19937 generator(source());
    std::string data(kStorageTestDataSize, '\0');
    for (char& byte : data)
    {
        // Uniform over 0 to 255: the draws of the incomplete top range are drawn again.
        std::uint32_t draw = 0;
        do
            draw = static_cast<std::uint32_t>(generator());
        while (draw >= 0xFFFFFF00u);
        // 0xFFFFFF00 is 256 × 0xFFFFFF, so each quotient 0 to 255 covers exactly 0xFFFFFF draws. A
        // draw of 0x80000000 gives 128, and 0xFFFFFEFF gives 255.
        byte = static_cast<char>(draw / 0xFFFFFFu);
    }
    String first;
    // The first 16 bytes are logged as hex pairs, for example "0A FF 3C ", each followed by a
    // space.
    for (std::uint32_t i = 0; i < 16; ++i)
        first.Append(String::Format("%02X ", static_cast<unsigned char>(data[i])));
    Log(String::Format("Test data prepared, first 16 bytes: %s", first.GetCString()));

    // The bytes are drawn and logged even when the buffer is null, and that case gives -1. A
    // buffer that does not take the full size also gives -1.
    if (buffer.IsNull())
        return -1;
    buffer->SetSize(kStorageTestDataSize);
    if (buffer->GetSize() != kStorageTestDataSize || buffer->GetData() == nullptr)
        return -1;
    std::memcpy(buffer->GetData(), data.data(), kStorageTestDataSize);
    return 0;
}

std::int32_t LStorageTest::CheckMountPoint()
{
    Log(String("Checking device mount point"));
    // exists is true for any entry at that path, not only a directory.
    const juce::File directory = SystemFile(mMountPoint);
    std::int32_t result = 0;
    String message;
    if (directory.exists())
        message = String::Format("Mount point exists: %s", mMountPoint.GetCString());
    else if (directory.createDirectory().wasOk())
        message = String::Format("Mount point created: %s", mMountPoint.GetCString());
    else
    {
        message = String::Format("Failed to create mount point: %s", mMountPoint.GetCString());
        result = -1;
    }
    Log(message);
    return result;
}

std::int32_t LStorageTest::Mount()
{
    // Every node is tried with every file system, with the nodes in the outer loop. Two nodes and
    // four systems give up to eight attempts. The first mount that succeeds ends the loop, and
    // mDeviceNode keeps the node that mounted, or else the last one tried.
    for (std::uint32_t node = 0; node < mDeviceNodes.GetCount(); ++node)
    {
        for (std::uint32_t system = 0; system < mFileSystems.GetCount(); ++system)
        {
            mDeviceNode = mDeviceNodes[node];
            Log(String::Format("Trying to unmount device: devNode=%s", mDeviceNode.GetCString()));
            // The paths reach the tools as one word each whatever they hold.
            RunShell(String("umount ") + QuoteShellArgument(mDeviceNode));
            Log(String::Format("Trying to mount device: devNode=%s, mountPoint=%s, fs=%s", mDeviceNode.GetCString(),
                               mMountPoint.GetCString(), mFileSystems[system].GetCString()));
            const int status = RunShell(String::Format("mount -t %s %s %s", mFileSystems[system].GetCString(),
                                                       QuoteShellArgument(mDeviceNode).GetCString(),
                                                       QuoteShellArgument(mMountPoint).GetCString()));
            // errno is read right after system returns, before Log can change it; RunShell cleared
            // it beforehand.
            const int error = errno;
            if (status == 0)
            {
                Log(String("Device mounted"));
                return 0;
            }
            Log(String::Format("Device not mounted: errno=%d", error));
        }
    }
    Log(String("Failed to mount device"));
    return -1;
}

std::int32_t LStorageTest::WriteTestFile()
{
    Log(String("Writing test file"));
    // The medium is outside input: whatever stands at the file's place, a
    // link included, goes first, and the file is made anew in the mount
    // point itself, never through a link.
    const TestFilePlace place(mTestFilePath);
    struct stat status;
    if (place.IsOpen() && ::fstatat(place.GetFolder(), place.GetName(), &status, AT_SYMLINK_NOFOLLOW) == 0)
    {
        // A directory is removed with AT_REMOVEDIR, which succeeds only when it is empty. Any
        // entry that cannot be removed fails the test rather than being written over.
        if (::unlinkat(place.GetFolder(), place.GetName(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0)
        {
            Log(String::Format("Failed to delete test file: %s", mTestFilePath.GetCString()));
            return -1;
        }
        Log(String::Format("Test file deleted: %s", mTestFilePath.GetCString()));
    }
    // Nothing is written when the folder could not be opened.
    if (!place.IsOpen() || !WriteNewFile(place, mTestData->GetData(), mTestData->GetSize()))
    {
        Log(String::Format("Failed to write test file: %s", mTestFilePath.GetCString()));
        return -1;
    }
    Log(String::Format("Test file written: %s, size=%d", mTestFilePath.GetCString(),
                       static_cast<int>(mTestData->GetSize())));
    return 0;
}

std::int32_t LStorageTest::ReadAndVerifyTestFile()
{
    Log(String("Reading test file"));
    const juce::File file = SystemFile(mTestFilePath);
    if (!file.exists())
    {
        Log(String("Test file does not exists: ") + mTestFilePath);
        return -1;
    }
    juce::MemoryBlock data;
    // The whole file is loaded into memory in one piece.
    if (!file.loadFileAsData(data))
    {
        Log(String::Format("Failed to read test file: %s", mTestFilePath.GetCString()));
        return -1;
    }
    Log(String::Format("Test file read: %s", mTestFilePath.GetCString()));
    // The sizes are compared first, so memcmp never reads past the end of the shorter block.
    if (data.getSize() != mTestData->GetSize() ||
        std::memcmp(data.getData(), mTestData->GetData(), mTestData->GetSize()) != 0)
    {
        Log(String::Format("Test data validation failed: %s", mTestFilePath.GetCString()));
        return -1;
    }
    Log(String::Format("Test data validation succeeded: %s", mTestFilePath.GetCString()));
    return 0;
}

std::int32_t LStorageTest::DeleteTestFile()
{
    Log(String("Deleting test file"));
    // Only a regular file of the mount point's own, never what a link leads to.
    const TestFilePlace place(mTestFilePath);
    struct stat status;
    // Gives 0 when there is no folder or no entry, or when the entry is not a regular file, so
    // nothing but such a file is ever removed.
    if (!place.IsOpen() || ::fstatat(place.GetFolder(), place.GetName(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
        return 0;
    return ::unlinkat(place.GetFolder(), place.GetName(), 0) == 0 ? 0 : -1;
}

std::int32_t LStorageTest::Unmount()
{
    Log(String("Unmounting the device"));
    // The unmount goes by mount point rather than by node, so whichever node Mount left mounted is
    // released.
    const int status = RunShell(String("umount ") + QuoteShellArgument(mMountPoint));
    if (status == 0)
    {
        Log(String::Format("Device unmounted: %s", mDeviceNode.GetCString()));
        return 0;
    }
    Log(String::Format("Failed to unmount device: %d", status));
    return -1;
}

std::int32_t LStorageTest::SwitchUSBMuxToInternal()
{
    MuxState state = MUX_STATE_UNKNOWN;
    // Only the external state is switched. An internal state, or any other state the query
    // reports, is left as it is and gives 0.
    if (!GetUSBMuxState(state))
    {
        Log(String("Failed to get USB mux state"));
        return -1;
    }
    if (state == MUX_STATE_EXTERNAL)
    {
        Log(String("Switching USB mux to internal state"));
        if (!SetUSBMuxState(MUX_STATE_INTERNAL))
        {
            Log(String("Failed to switch USB mux"));
            return -1;
        }
        Log(String("USB mux switched to sucessfully"));
    }
    return 0;
}

std::int32_t LStorageTest::FindDiskPartitions(const std::function<bool(String&)>& findDisk, StringArray& deviceNodes)
{
    String diskNode;
    // Each check writes diskNode through the reference, so after success it holds the disk that
    // was found.
    if (WaitForDevice(kDeviceWaitMilliseconds, [&] { return findDisk(diskNode); }) != 0)
    {
        // With 5000 ms this logs "5.000000 seconds".
        Log(String::Format("Device node didn't appear in %f seconds", kDeviceWaitMilliseconds / 1000.0));
        return -1;
    }
    Log(String::Format("Found device node %s", diskNode.GetCString()));

    // The disk has a second to settle before its partitions are counted.
    std::this_thread::sleep_for(kPartitionSettleTime);
    deviceNodes.RemoveAll();
    // The whole-disk node itself has no number and is never added, so a disk with no partition
    // nodes gives -1.
    for (std::int32_t number = 0; number <= kHighestPartitionNumber; ++number)
    {
        const String node = diskNode + String::Format("%d", number);
        if (SystemFile(node).exists())
            deviceNodes.Add(node);
    }
    return deviceNodes.GetCount() == 0 ? -1 : 0;
}

std::int32_t LStorageTest::FindDiskByPath(const String& diskPath, StringArray& deviceNodes)
{
    deviceNodes.RemoveAll();
    // The mux is switched before the search; if that fails, the result is -1 and the list stays
    // empty.
    if (SwitchUSBMuxToInternal() != 0)
        return -1;
    Log(String::Format("Looking for block device with disk path: %s", diskPath.GetCString()));
    const String link = String(kByPathPrefix) + diskPath;
    return FindDiskPartitions([&](String& diskNode) { return FindDiskNodeByLink(link, diskNode); }, deviceNodes);
}

std::int32_t LStorageTest::FindDiskOnHubPorts(const Array<std::int32_t>& hubPorts, StringArray& deviceNodes)
{
    deviceNodes.RemoveAll();
    if (SwitchUSBMuxToInternal() != 0)
        return -1;
    Log(String::Format("Looking for block device attached to USB hub ports %s", FormatPortList(hubPorts).GetCString()));
    return FindDiskPartitions([&](String& diskNode) { return FindDiskNodeOnHubPorts(hubPorts, diskNode); },
                              deviceNodes);
}

std::int32_t LStorageTest::FindSDPartitions(std::int32_t muxState, StringArray& deviceNodes)
{
    // A state of -1, or a board with no SD mux, skips switching. SDMuxExists is asked only when a
    // state is wanted.
    if (muxState != -1 && SDMuxExists())
    {
        MuxState current = MUX_STATE_UNKNOWN;
        if (!GetSDMuxState(current))
        {
            Log(String("Failed to obtain current SD Mux state"));
            return -1;
        }
        if (current != muxState)
        {
            // The int is used as a MuxState as it stands. The name lookup's result is not checked,
            // so the logged name may be empty.
            const auto wanted = static_cast<MuxState>(muxState);
            String name;
            GetSDMuxStateName(wanted, name);
            Log(String::Format("Switching SD mux to %s state", name.GetCString()));
            if (!SetSDMuxState(wanted))
            {
                Log(String::Format("Failed to switch SD mux to %s state", name.GetCString()));
                return -1;
            }
            Log(String::Format("SD mux switched to %s state sucessfully", name.GetCString()));
        }
    }

    Log(String("Looking for partition block device"));
    StringArray devices;
    if (WaitForPartitions(BLOCK_DEVICE_CONNECTOR_SD_CONTROLLER, kDeviceWaitMilliseconds, devices) != 0)
    {
        Log(String("Could not find partition block devices"));
        return -1;
    }
    for (std::uint32_t i = 0; i < devices.GetCount(); ++i)
        Log(String::Format("Found partition block device: %s", devices[i].GetCString()));
    // devices holds the list from the last check that ran.
    deviceNodes = devices;
    return deviceNodes.GetCount() == 0 ? -1 : 0;
}

std::int32_t LStorageTest::WaitForPartitions(BlockDeviceConnector connector, std::int32_t timeoutMilliseconds,
                                             StringArray& devices)
{
    // A check counts as found only when the lookup succeeds and lists at least one partition.
    return WaitForDevice(timeoutMilliseconds,
                         [&] { return GetPartitionDevices(connector, devices) && devices.GetCount() != 0; });
}

std::int32_t LStorageTest::WaitForDevice(std::int32_t timeoutMilliseconds, const std::function<bool()>& check)
{
    // The check runs once before any sleep, so a device already present costs no wait.
    if (check())
        return 0;
    std::int32_t left = timeoutMilliseconds;
    // With 5000 ms, notices come at polls 20, 40 through 100 and show 4.000000 down to 0.000000
    // seconds. A timeout of 0 or less gives the first check only.
    for (std::int32_t polls = 1; left > 0; ++polls)
    {
        Sleep(kDevicePollMilliseconds);
        left -= kDevicePollMilliseconds;
        if (polls % kPollsPerNotice == 0)
            Log(String::Format("Time left to wait: %f seconds", left / 1000.0));
        if (check())
            return 0;
    }
    return -1;
}

void LStorageTest::RunAndLogCommand(const String& commandLine)
{
    Log(String::Format("Executing command: %s", commandLine.GetCString()));
    // PipeCloser closes the stream on every return path.
    const std::unique_ptr<std::FILE, PipeCloser> stream(::popen(commandLine.GetCString(), "r"));
    if (stream == nullptr)
    {
        Log(String::Format("Failed to open pipe for command \"%s\"", commandLine.GetCString()));
        return;
    }
    const int fd = ::fileno(stream.get());
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    // fgets reads at most 127 bytes at a time, so a longer line arrives in pieces. The pieces
    // gather in pending, and a line is logged only once its line end has come.
    std::string pending;
    char chunk[128];
    while (!std::feof(stream.get()))
    {
        // errno is cleared so that the EAGAIN tested below belongs to this fgets.
        errno = 0;
        const char* const read = std::fgets(chunk, sizeof chunk, stream.get());
        const int error = errno;
        if (read != nullptr)
        {
            pending += read;
            for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n'))
            {
                Log(String(pending.substr(0, end).c_str()));
                pending.erase(0, end + 1);
            }
        }
        if (std::ferror(stream.get()))
        {
            // Nothing ready yet: wait for more; any other failure ends the reading.
            if (error != EAGAIN)
                break;
            // clearerr resets the stream's error flag, which otherwise stays set and would make
            // every later pass look like a failure.
            std::clearerr(stream.get());
            // The sleep happens only when nothing came; after a piece was read, the loop reads
            // again at once.
            if (read == nullptr)
                Sleep(kCommandPollMilliseconds);
        }
        else if (read == nullptr && !std::feof(stream.get()))
            break;
    }
}

void LStorageTest::LogKernelErrors()
{
    RunAndLogCommand(String(kKernelErrorsCommand));
}

void LStorageTest::LogEMMCClock()
{
    // The path's string is built once and kept for later calls.
    static const String path(kEMMCClockPath);
    Log(String::Format("Reading eMMC clock from %s", path.GetCString()));
    String clock;
    // Only the file's first word is logged, for example "150000000".
    if (ReadFirstToken(path, clock))
    {
        Log(String::Format("eMMC clock: %s", clock.GetCString()));
        Log(String("Clock close to 150MHz indicates HS200 mode of operation"));
    }
    else
        Log(String("Failed to read eMMC clock"));
}

//==============================================================================
LStorageTestUSB::LStorageTestUSB(const String& diskPath) : mDiskPath(diskPath), mInstanceNumber(++USBInstanceCounter())
{
}

LStorageTestUSB::~LStorageTestUSB()
{
    Abort();
}

RCPtr<LStorageTestUSB> LStorageTestUSB::Create(const String& diskPath)
{
    return MakeRCPtr<LStorageTestUSB>(diskPath);
}

// All three outputs are cleared first, so a failed search leaves nothing from an earlier one. The
// two listings are logged whatever the result.
std::int32_t LStorageTestUSB::LocateDevice(StringArray& deviceNodes, String& mountPoint, StringArray& fileSystems)
{
    deviceNodes.RemoveAll();
    mountPoint.Empty();
    fileSystems.RemoveAll();
    const std::int32_t result = FindDiskByPath(mDiskPath, deviceNodes);
    if (result == 0)
    {
        // The second USB test made, for example, gets the media directory followed by "/usb2".
        mountPoint = Media("") + String::Format("/usb%d", mInstanceNumber);
        // The order in which Mount tries the file systems on each node.
        SetFileSystems(fileSystems, {"vfat", "exfat", "ntfs-3g", "ext4"});
    }
    RunAndLogCommand(String("ls -al /sys/block/sd*"));
    RunAndLogCommand(String("ls -al /dev/sd*"));
    return result;
}

LStorageTestSATA::~LStorageTestSATA()
{
    Abort();
}

RCPtr<LStorageTestSATA> LStorageTestSATA::Create()
{
    return MakeRCPtr<LStorageTestSATA>();
}

std::int32_t LStorageTestSATA::LocateDevice(StringArray& deviceNodes, String& mountPoint, StringArray& fileSystems)
{
    deviceNodes.RemoveAll();
    mountPoint.Empty();
    fileSystems.RemoveAll();
    Array<std::int32_t> ports;
    // A SATA disk is looked for only on hub port 4.
    ports.Add(4);
    const std::int32_t result = FindDiskOnHubPorts(ports, deviceNodes);
    if (result == 0)
    {
        mountPoint = Media("/sata");
        SetFileSystems(fileSystems, {"exfat", "ntfs-3g", "vfat", "ext4"});
    }
    RunAndLogCommand(String("ls -al /sys/block/sd*"));
    RunAndLogCommand(String("ls -al /dev/sd*"));
    return result;
}

LStorageTestExternalSD::~LStorageTestExternalSD()
{
    Abort();
}

RCPtr<LStorageTestExternalSD> LStorageTestExternalSD::Create()
{
    return MakeRCPtr<LStorageTestExternalSD>();
}

std::int32_t LStorageTestExternalSD::LocateDevice(StringArray& deviceNodes, String& mountPoint,
                                                  StringArray& fileSystems)
{
    deviceNodes.RemoveAll();
    mountPoint.Empty();
    fileSystems.RemoveAll();
    std::int32_t result = -1;
    const DeviceModel model = GetDeviceModel();
    // These boards read the card through a reader on the hub.
    if (model == DEVICE_MODEL_KS52 || model == DEVICE_MODEL_KS56 || model == DEVICE_MODEL_WD83)
    {
        Array<std::int32_t> ports;
        // On these boards the card's disk is looked for only on hub port 3; other boards switch
        // the SD mux to external instead.
        ports.Add(3);
        result = FindDiskOnHubPorts(ports, deviceNodes);
    }
    else
        result = FindSDPartitions(MUX_STATE_EXTERNAL, deviceNodes);
    if (result == 0)
    {
        mountPoint = Media("/externalsd");
        SetFileSystems(fileSystems, {"exfat", "vfat", "ntfs-3g", "ext4"});
    }
    else
        RunAndLogCommand(String(kListByPathCommand));
    return result;
}

LStorageTestInternalSD::~LStorageTestInternalSD()
{
    Abort();
}

RCPtr<LStorageTestInternalSD> LStorageTestInternalSD::Create()
{
    return MakeRCPtr<LStorageTestInternalSD>();
}

std::int32_t LStorageTestInternalSD::LocateDevice(StringArray& deviceNodes, String& mountPoint,
                                                  StringArray& fileSystems)
{
    deviceNodes.RemoveAll();
    mountPoint.Empty();
    fileSystems.RemoveAll();
    // The kernel's mmc errors are logged before the search, whatever its result.
    LogKernelErrors();
    const std::int32_t result = FindSDPartitions(MUX_STATE_INTERNAL, deviceNodes);
    if (result == 0)
    {
        mountPoint = Media("/internalsd");
        SetFileSystems(fileSystems, {"vfat", "exfat", "ntfs", "ext4"});
    }
    else
        RunAndLogCommand(String(kListByPathCommand));
    return result;
}

// A state of -1 leaves the SD mux as it is when the partitions are looked for.
LStorageTestSDInterface::LStorageTestSDInterface(std::int32_t muxState) : mMuxState(muxState) {}

LStorageTestSDInterface::~LStorageTestSDInterface()
{
    Abort();
}

RCPtr<LStorageTestSDInterface> LStorageTestSDInterface::Create(std::int32_t muxState)
{
    return MakeRCPtr<LStorageTestSDInterface>(muxState);
}

std::int32_t LStorageTestSDInterface::LocateDevice(StringArray& deviceNodes, String& mountPoint,
                                                   StringArray& fileSystems)
{
    deviceNodes.RemoveAll();
    mountPoint.Empty();
    fileSystems.RemoveAll();
    LogKernelErrors();
    const std::int32_t result = FindSDPartitions(mMuxState, deviceNodes);
    if (result == 0)
    {
        // Uses the same mount point and file systems as the internal SD test.
        mountPoint = Media("/internalsd");
        SetFileSystems(fileSystems, {"vfat", "exfat", "ntfs", "ext4"});
    }
    else
        RunAndLogCommand(String(kListByPathCommand));
    return result;
}

LStorageTestInternalFlash::~LStorageTestInternalFlash()
{
    Abort();
}

RCPtr<LStorageTestInternalFlash> LStorageTestInternalFlash::Create()
{
    return MakeRCPtr<LStorageTestInternalFlash>();
}

// Nothing is mounted here, so the test file goes straight into the mount point directory that
// CheckMountPoint made or found.
std::int32_t LStorageTestInternalFlash::Mount()
{
    return 0;
}

std::int32_t LStorageTestInternalFlash::Unmount()
{
    return 0;
}

std::int32_t LStorageTestInternalFlash::LocateDevice(StringArray& deviceNodes, String& mountPoint,
                                                     StringArray& fileSystems)
{
    deviceNodes.RemoveAll();
    mountPoint.Empty();
    fileSystems.RemoveAll();
    LogEMMCClock();
    // The result of the lookup is ignored, and Mount here does not use the nodes.
    GetPartitionDevices(BLOCK_DEVICE_CONNECTOR_EMMC, deviceNodes);
    mountPoint = Media("/internalflash");
    // Always 0, so Run always goes on to the file test.
    return 0;
}
} // namespace Vx::VB05
