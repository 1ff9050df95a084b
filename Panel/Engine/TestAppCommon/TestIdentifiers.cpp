/*
 * Builds the five sequence tables as function-local statics on first call. Each Bindings array
 * holds one stage's TestBinding rows, Group wraps such an array as a stage with its pointer and
 * count, and Sequence wraps a C array of groups as a table. The tables hold raw pointers into
 * these statics, which are built once and never replaced, so every later call returns the same
 * table.
 */
#include "Panel/Engine/TestAppCommon/TestIdentifiers.h"

#include "VxFramework/ObjectBase/NoDestructor.h"

#include <array>

namespace Vx
{
namespace
{
using String = StringT<char, unsigned short>;

TestBinding Bind(std::int32_t resultOffset, std::int32_t logOffset, const char* testId, const char* statusLabel)
{
    // buttonName is left empty; the status label names a child of the page.
    return TestBinding{resultOffset, logOffset, String(testId), String(statusLabel), String()};
}

template <std::size_t N>
using Bindings = NoDestructor<std::array<TestBinding, N>>;

template <std::size_t N>
TestGroup Group(const Bindings<N>& bindings)
{
    // The count comes from the array's type, so it always matches the rows: Bindings<5> gives a
    // count of 5.
    return TestGroup{bindings->data(), static_cast<std::uint32_t>(N)};
}

template <std::size_t N>
constexpr TestGroupTable Sequence(const TestGroup (&groups)[N])
{
    // N is deduced from the array's length: the memory page's two groups give a count of 2.
    return TestGroupTable{groups, static_cast<std::uint32_t>(N)};
}
} // namespace

// Two groups, one after the other.
const TestGroupTable& GetMemoryTestSequence()
{
    // RAM's result sits at the page's first parameter id + 1 and its log at + 3; eMMC takes 2 and
    // 4, so the page has 1 + 2 × 2 = 5 parameters.
    static const Bindings<1> ram{std::array<TestBinding, 1>{Bind(1, 3, TID_RAM, "ramMultiTestLabel")}};
    static const Bindings<1> emmc{std::array<TestBinding, 1>{Bind(2, 4, TID_MEDIA_EMMC, "eMMCMultiTestLabel")}};
    // The order of this array is the run order: the RAM stage runs before the eMMC stage.
    static const TestGroup groups[] = {Group(ram), Group(emmc)};
    static const TestGroupTable sequence = Sequence(groups);
    return sequence;
}

// One group of five.  SATA takes the last two parameters; the two back ports'
// labels count from 1.
const TestGroupTable& GetMediaTestSequence()
{
    // The indexes run 1 to 10 over five tests, so 1 + 2 × 5 = 11 parameters; SATA's 9 and 10
    // follow the SD card's 4 and 8.
    static const Bindings<5> storage{std::array<TestBinding, 5>{
        Bind(1, 5, TID_MEDIA_USB_FRONT_1, "frontUSBPort1TestStatusLabel"),
        Bind(2, 6, TID_MEDIA_USB_BACK_2, "backUSBPort1TestStatusLabel"),
        Bind(3, 7, TID_MEDIA_USB_BACK_3, "backUSBPort2TestStatusLabel"),
        Bind(9, 10, TID_MEDIA_SATA, "sataTestStatusLabel"),
        Bind(4, 8, TID_MEDIA_EXTERNAL_SD, "externalSDDriveTestStatusLabel"),
    }};
    static const TestGroup groups[] = {Group(storage)};
    static const TestGroupTable sequence = Sequence(groups);
    return sequence;
}

// Four groups of one.
const TestGroupTable& GetMotorTestSequence()
{
    // Results take 1 to 4 and logs 5 to 8: 1 + 2 × 4 = 9 parameters.
    static const Bindings<1> forward33{
        std::array<TestBinding, 1>{Bind(1, 5, TID_MOTOR_FORWARD_33_RPM, "motorForward33RpmTestStatusLabel")}};
    static const Bindings<1> forward45{
        std::array<TestBinding, 1>{Bind(2, 6, TID_MOTOR_FORWARD_45_RPM, "motorForward45RpmTestStatusLabel")}};
    static const Bindings<1> backward33{
        std::array<TestBinding, 1>{Bind(3, 7, TID_MOTOR_BACKWARD_33_RPM, "motorBackward33RpmTestStatusLabel")}};
    static const Bindings<1> backward45{
        std::array<TestBinding, 1>{Bind(4, 8, TID_MOTOR_BACKWARD_45_RPM, "motorBackward45RpmTestStatusLabel")}};
    static const TestGroup groups[] = {Group(forward33), Group(forward45), Group(backward33), Group(backward45)};
    static const TestGroupTable sequence = Sequence(groups);
    return sequence;
}

const TestGroupTable& GetFanTestSequence()
{
    // Result 1 and log 2 after the overall result: 3 parameters.
    static const Bindings<1> fullSpeed{
        std::array<TestBinding, 1>{Bind(1, 2, TID_FAN_FULL_SPEED, "fullSpeedTestStatusLabel")}};
    static const TestGroup groups[] = {Group(fullSpeed)};
    static const TestGroupTable sequence = Sequence(groups);
    return sequence;
}

// Ethernet, Bluetooth and USB-B together, then Wi-Fi alone.  The parameters
// follow another order (Bluetooth 1, Wi-Fi 2, Ethernet 3, USB-B 4).
const TestGroupTable& GetIOTestSequence()
{
    static const Bindings<3> wired{std::array<TestBinding, 3>{
        Bind(3, 7, TID_IO_ETHERNET, "ethernetTestStatusLabel"),
        Bind(1, 5, TID_IO_BLUETOOTH, "bluetoothTestStatusLabel"),
        Bind(4, 8, TID_IO_USBB, "usbBTestStatusLabel"),
    }};
    // Wi-Fi is a stage of its own, so it starts only after the wired stage has run.
    static const Bindings<1> wifi{std::array<TestBinding, 1>{Bind(2, 6, TID_IO_WIFI, "wifiTestStatusLabel")}};
    static const TestGroup groups[] = {Group(wired), Group(wifi)};
    static const TestGroupTable sequence = Sequence(groups);
    return sequence;
}
} // namespace Vx
