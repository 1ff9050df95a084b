/*
 * Tests the VB05 network helpers against the fake system tree and fake tools that the PlatformTest
 * fixture supplies. Files written with WriteSystemFile stand for sysfs and /proc entries, and
 * mTools records tool calls and holds canned answers, scripts and boot variables. Each test writes
 * its inputs, calls a helper, then checks the helper's result, its output arguments, the captured
 * stderr or the recorded tool calls. MakeBytes and ToBytes convert between std::vector and Vx
 * arrays so that expected bytes can be written as brace lists and compared with ==.
 */
#include "Panel/Engine/VB05Common/Platform/VB05Network.h"

#include "VxFramework/Utilities/Storage/VxArray.h"

#include "tests/Panel/Engine/VB05Common/Platform/PlatformTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <arpa/inet.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using String = Vx::StringT<char, unsigned short>;
using Bytes = std::vector<unsigned char>;
using Calls = std::vector<std::vector<std::string>>;

// Adds the bytes one at a time, so an empty list gives an empty array.
Vx::Array<unsigned char> MakeBytes(const Bytes& bytes)
{
    Vx::Array<unsigned char> array;
    for (const unsigned char byte : bytes)
        array.Add(byte);
    return array;
}

Bytes ToBytes(const Vx::IArray<unsigned char>& array)
{
    // Copies the array's element range into a std::vector so that gtest can compare and print it.
    return Bytes(array.GetDataConst(), array.GetDataConst() + array.GetCount());
}

// The /proc/net/route column header; each case appends its rows after it, so the parser always
// meets a header line first.
constexpr char kRouteHeader[] = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Stays empty because the platform fixture alone provides the system-file tree and the tool stubs.
class NetworkTest : public VxTest::PlatformTest
{
};

TEST_F(NetworkTest, InterfaceAttributesGiveStateSpeedAndDuplex)
{
    EXPECT_STREQ(Vx::VB05::GetInterfaceName(0).GetCString(), "eth0");
    EXPECT_STREQ(Vx::VB05::GetInterfaceName(1).GetCString(), "wlan0");
    // Index 2 is past the two named interfaces and yields an empty name.
    EXPECT_STREQ(Vx::VB05::GetInterfaceName(2).GetCString(), "");

    WriteSystemFile("/sys/class/net/eth0/operstate", "up\n");
    WriteSystemFile("/sys/class/net/eth0/speed", "1000\n");
    WriteSystemFile("/sys/class/net/eth0/duplex", "full\n");
    // Each output starts at a value the read must change, so a passing check shows the value was
    // written.
    Vx::VB05::LinkState state = Vx::VB05::LINK_STATE_DOWN;
    std::int32_t speed = 0;
    Vx::VB05::Duplex duplex = Vx::VB05::DUPLEX_HALF;
    EXPECT_TRUE(Vx::VB05::GetLinkState(String("eth0"), state));
    EXPECT_EQ(state, Vx::VB05::LINK_STATE_UP);
    EXPECT_TRUE(Vx::VB05::GetLinkSpeed(String("eth0"), speed));
    EXPECT_EQ(speed, 1000);
    EXPECT_TRUE(Vx::VB05::GetDuplex(String("eth0"), duplex));
    EXPECT_EQ(duplex, Vx::VB05::DUPLEX_FULL);

    // Another operstate leaves the state as it was.
    WriteSystemFile("/sys/class/net/eth0/operstate", "dormant\n");
    EXPECT_FALSE(Vx::VB05::GetLinkState(String("eth0"), state));
    EXPECT_EQ(state, Vx::VB05::LINK_STATE_UP);
    // The third interface has no name, so nothing is read.
    EXPECT_FALSE(Vx::VB05::GetLinkSpeed(Vx::VB05::GetInterfaceName(2), speed));
    // No duplex file is written for wlan0 in this test, and the read reports false.
    EXPECT_FALSE(Vx::VB05::GetDuplex(String("wlan0"), duplex));

    EXPECT_STREQ(Vx::VB05::GetLinkStateName(1).GetCString(), "down");
    // Values outside the known ones, here 7 and -1, map to "<unknown>" instead of failing.
    EXPECT_STREQ(Vx::VB05::GetLinkStateName(7).GetCString(), "<unknown>");
    EXPECT_STREQ(Vx::VB05::GetDuplexName(0).GetCString(), "half");
    EXPECT_STREQ(Vx::VB05::GetDuplexName(-1).GetCString(), "<unknown>");
}

TEST_F(NetworkTest, TheDefaultGatewayIsFoundWhereverItIsListed)
{
    // The first default route of any interface, and of eth0 alone (null: none).
    struct Case
    {
        const char* name;
        std::string routes;
        const char* gateway;
        const char* wiredGateway;
    };
    // A destination of 00000000 marks a default route, and the fields are hex read lowest byte
    // first: the gateway 0102A8C0 has bytes C0 A8 02 01, formatted as 192.168.2.1. The eth0.5 case
    // shows that the interface match is exact rather than a prefix match, and the leading blank in
    // " FE01A8C0" still parses.
    const Case cases[] = {
        {"after the subnet route",
         "eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
         "eth0\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         "192.168.2.1", "192.168.2.1"},
        {"first", "wlan0\t00000000\t FE01A8C0\t0003\n", "192.168.1.254", nullptr},
        {"another interface's first",
         "wlan0\t00000000\tFE01A8C0\t0003\neth0\t00000000\t0102A8C0\t0003\neth0\t00000000\t0202A8C0\t0003\n",
         "192.168.1.254", "192.168.2.1"},
        {"an interface whose name begins with eth0", "eth0.5\t00000000\tFE01A8C0\t0003\n", "192.168.1.254", nullptr},
        {"none", "eth0\t0002A8C0\t00000000\t0001\n", nullptr, nullptr},
        {"a short line ends the search", "eth0\t0002A8C0\neth0\t00000000\t0102A8C0\n", nullptr, nullptr},
        {"no routes", "", nullptr, nullptr},
    };
    // Each case rewrites the whole route file, so no rows carry over from the previous case.
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        WriteSystemFile("/proc/net/route", kRouteHeader + test.routes);
        std::uint32_t gateway = 0;
        // Only the boolean signals whether a route was found; the address string is checked only
        // when the case expects one.
        EXPECT_EQ(Vx::VB05::GetDefaultGateway(gateway), test.gateway != nullptr);
        if (test.gateway != nullptr)
        {
            EXPECT_STREQ(Vx::VB05::FormatIPv4Address(gateway).GetCString(), test.gateway);
        }
        // Reset so that the eth0-only lookup cannot pass on the value the first lookup left
        // behind.
        gateway = 0;
        EXPECT_EQ(Vx::VB05::GetDefaultGateway(String("eth0"), gateway), test.wiredGateway != nullptr);
        if (test.wiredGateway != nullptr)
        {
            EXPECT_STREQ(Vx::VB05::FormatIPv4Address(gateway).GetCString(), test.wiredGateway);
        }
    }
    std::uint32_t gateway = 0;
    // With the route file gone, both lookups report false rather than throwing.
    std::filesystem::remove(TreePath("/proc/net/route"));
    EXPECT_FALSE(Vx::VB05::GetDefaultGateway(gateway));
    EXPECT_FALSE(Vx::VB05::GetDefaultGateway(String("eth0"), gateway));
}

TEST_F(NetworkTest, AGatewayFieldThatIsNoAddressRaisesTheConversionErrors)
{
    // A bad digit, a sign or a 0x prefix each make the lookup throw std::invalid_argument instead
    // of returning false.
    const char* notHex[] = {"0102A8CG", "-1", "0x12", "+12", "12 zz"};
    for (const char* field : notHex)
    {
        SCOPED_TRACE(field);
        WriteSystemFile("/proc/net/route", std::string(kRouteHeader) + "eth0\t00000000\t" + field + "\n");
        std::uint32_t gateway = 0;
        // "12 zz" splits into the fields "12" and "zz": the gateway is 0x12.
        if (std::string(field) == "12 zz")
        {
            EXPECT_TRUE(Vx::VB05::GetDefaultGateway(gateway));
            EXPECT_EQ(gateway, 0x12u);
            continue;
        }
        EXPECT_THROW(Vx::VB05::GetDefaultGateway(gateway), std::invalid_argument);
    }
    // Nine hex digits exceed 32 bits, and the lookup throws std::out_of_range rather than
    // truncating.
    WriteSystemFile("/proc/net/route", std::string(kRouteHeader) + "eth0\t00000000\t1FFFFFFFF\n");
    std::uint32_t gateway = 0;
    EXPECT_THROW(Vx::VB05::GetDefaultGateway(gateway), std::out_of_range);
}

TEST_F(NetworkTest, IPv4AddressesComeFromTheSystemsInterfaceList)
{
    // The stale entry shows that the call replaces the array's contents; the unknown-interface
    // case then leaves the array empty.
    Vx::Array<unsigned int> addresses;
    addresses.Add(1);
    // Reads the host's real interface list, so the test assumes only the loopback address.
    ASSERT_TRUE(Vx::VB05::GetIPv4Addresses(String("lo"), addresses));
    ASSERT_GE(addresses.GetCount(), 1u);
    EXPECT_STREQ(Vx::VB05::FormatIPv4Address(addresses[0]).GetCString(), "127.0.0.1");
    // The address is held in network byte order, hence the htonl comparison.
    EXPECT_EQ(addresses[0], htonl(INADDR_LOOPBACK));

    // An unknown interface counts as success with no addresses, not as failure.
    EXPECT_TRUE(Vx::VB05::GetIPv4Addresses(String("no-such-interface"), addresses));
    EXPECT_EQ(addresses.GetCount(), 0u);
}

TEST_F(NetworkTest, MacAddressesParseInEitherCaseAndFormatInUpperCase)
{
    struct Case
    {
        const char* text;
        bool result;
        Bytes bytes;
        // The group count the parser logs as matched, which is -1 for the empty string.
        int matched;
    };
    // The strict form is six groups of two hex digits in either case, with colons between and
    // nothing before or after. On failure the bytes hold the groups matched before the first bad
    // one and zeros after it: "0A:-B:…" matches one group, giving 0A followed by five zeros.
    const Case cases[] = {
        {"0a:1B:2c:3D:4e:5F", true, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, 6},
        {"0A:1B:2C:3D:4E:5F", true, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, 6},
        {"0A:1B:2C:3D:4E", false, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0}, 5},
        {"zz:11:22:33:44:55", false, {0, 0, 0, 0, 0, 0}, 0},
        {"", false, {0, 0, 0, 0, 0, 0}, -1},
        // Two digits a group, six groups, colons between, and nothing else.
        {"1:2:3:4:5:6", false, {0, 0, 0, 0, 0, 0}, 0},
        {"0A:1B:2C:3D:4E:5", false, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0}, 5},
        {"0A:1B:2C:3D:4E:5FF", false, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, 6},
        {"0A:1B:2C:3D:4E:5F:60", false, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, 6},
        {"0A:1B:2C:3D:4E:5F EVIL", false, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, 6},
        {"0A:1B:2C:3D:4E:5F:", false, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, 6},
        {"+A:1B:2C:3D:4E:5F", false, {0, 0, 0, 0, 0, 0}, 0},
        {"0A:-B:2C:3D:4E:5F", false, {0x0A, 0, 0, 0, 0, 0}, 1},
        {" 0A:1B:2C:3D:4E:5F", false, {0, 0, 0, 0, 0, 0}, 0},
        {"0A-1B-2C-3D-4E-5F", false, {0x0A, 0, 0, 0, 0, 0}, 1},
        {"0A::1B:2C:3D:4E:5F", false, {0x0A, 0, 0, 0, 0, 0}, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.text);
        // Starts as two bytes of 9, so every case shows that the output is resized to six bytes
        // and overwritten, even on failure.
        Vx::Array<unsigned char> bytes = MakeBytes({9, 9});
        VxTest::CaptureStderr capture;
        EXPECT_EQ(Vx::VB05::ParseMACAddress(String(test.text), bytes), test.result);
        // The parser logs its input and match count to stderr; the check looks for that line
        // rather than comparing the whole output.
        const std::string err = capture.Finish();
        EXPECT_EQ(ToBytes(bytes), test.bytes);
        EXPECT_NE(
            err.find("Parsed address string " + std::string(test.text) + ": matched=" + std::to_string(test.matched)),
            std::string::npos)
            << err;
    }
    EXPECT_STREQ(Vx::VB05::FormatMACAddress(MakeBytes({0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F})).GetCString(),
                 "0A:1B:2C:3D:4E:5F");
    // Formatting takes any length: no bytes give an empty string, and one byte gives a single
    // group with no colon.
    EXPECT_STREQ(Vx::VB05::FormatMACAddress(MakeBytes({})).GetCString(), "");
    EXPECT_STREQ(Vx::VB05::FormatMACAddress(MakeBytes({0xFF})).GetCString(), "FF");

    // An empty array counts as all zero.
    EXPECT_TRUE(Vx::VB05::IsAllZero(MakeBytes({})));
    EXPECT_TRUE(Vx::VB05::IsAllZero(MakeBytes({0, 0, 0, 0, 0, 0})));
    EXPECT_FALSE(Vx::VB05::IsAllZero(MakeBytes({0, 0, 0, 0, 0, 1})));
    EXPECT_TRUE(Vx::VB05::AreEqual(MakeBytes({}), MakeBytes({})));
    EXPECT_TRUE(Vx::VB05::AreEqual(MakeBytes({1, 2}), MakeBytes({1, 2})));
    // Arrays of different lengths are unequal even when the longer one only adds a zero.
    EXPECT_FALSE(Vx::VB05::AreEqual(MakeBytes({1, 2}), MakeBytes({1, 2, 0})));
    EXPECT_FALSE(Vx::VB05::AreEqual(MakeBytes({1, 2}), MakeBytes({1, 3})));
}

TEST_F(NetworkTest, MacAddressesAreReadFromTheInterfaceAndTheBootEnvironment)
{
    WriteSystemFile("/sys/class/net/eth0/address", "00:1a:2b:3c:4d:5e\n");
    // The leading blank and carriage return are stripped on reading; the last byte, 5F, tells this
    // address apart from the interface's 5E.
    mTools.SetBootVariable("ethaddr", " 00:1A:2B:3C:4D:5F\r");
    Vx::Array<unsigned char> bytes;
    VxTest::CaptureStderr capture;
    EXPECT_TRUE(Vx::VB05::GetMACAddress(String("eth0"), Vx::VB05::MAC_ADDRESS_SOURCE_INTERFACE, bytes));
    EXPECT_EQ(ToBytes(bytes), (Bytes{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    EXPECT_TRUE(Vx::VB05::GetMACAddress(String("eth0"), Vx::VB05::MAC_ADDRESS_SOURCE_BOOT_ENVIRONMENT, bytes));
    EXPECT_EQ(ToBytes(bytes), (Bytes{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F}));
    // Source 2 is neither known source, so nothing is read.
    EXPECT_FALSE(Vx::VB05::GetMACAddress(String("eth0"), 2, bytes));
    EXPECT_FALSE(Vx::VB05::GetMACAddress(String("wlan0"), Vx::VB05::MAC_ADDRESS_SOURCE_INTERFACE, bytes));

    // An empty variable, and a tool that reports failure (no such variable).
    mTools.SetBootVariable("ethaddr", "");
    EXPECT_FALSE(Vx::VB05::GetBootEnvironmentMACAddress(bytes));
    // Exit status 1 makes the read fail even though the output holds a valid line.
    mTools.SetAnswer("fw_printenv", "ethaddr=00:1A:2B:3C:4D:5F\n", 1);
    EXPECT_FALSE(Vx::VB05::GetBootEnvironmentMACAddress(bytes));
    mTools.SetAnswer("fw_printenv", "nothing here\n");
    EXPECT_FALSE(Vx::VB05::GetBootEnvironmentMACAddress(bytes));
    // Ends the capture; its text is not checked in this test.
    capture.Finish();
}

// The key counts only at the start of a line, the value ends at that line's
// end, and the value is an address in the strict form or nothing.
TEST_F(NetworkTest, TheBootEnvironmentAddressIsTheWholeValueOfItsOwnLine)
{
    struct Case
    {
        const char* name;
        const char* output;
        bool found;
    };
    const Case cases[] = {
        {"its line", "ethaddr=00:1A:2B:3C:4D:5F\n", true},
        {"without a line end", "ethaddr=00:1A:2B:3C:4D:5F", true},
        {"blanks and a carriage return around it", "ethaddr= 00:1A:2B:3C:4D:5F \r\n", true},
        {"after another variable's line", "myethaddr=66:66:66:66:66:66\nethaddr=00:1A:2B:3C:4D:5F\n", true},
        {"before another line", "ethaddr=00:1A:2B:3C:4D:5F\nnext=1\n", true},
        {"only a longer name", "myethaddr=00:1A:2B:3C:4D:5F\n", false},
        {"inside another value", "bootargs=ethaddr=00:1A:2B:3C:4D:5F\n", false},
        {"the address on the next line", "ethaddr=\n00:1A:2B:3C:4D:5F\n", false},
        {"an extra group", "ethaddr=00:1A:2B:3C:4D:5F:60\n", false},
        {"trailing text", "ethaddr=00:1A:2B:3C:4D:5F EVIL\n", false},
        {"a sign", "ethaddr=+0:1A:2B:3C:4D:5F\n", false},
        {"one digit groups", "ethaddr=0:1A:2B:3C:4D:5F\n", false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case replaces the tool's entire output.
        mTools.SetAnswer("fw_printenv", test.output);
        Vx::Array<unsigned char> bytes;
        VxTest::CaptureStderr capture;
        EXPECT_EQ(Vx::VB05::GetBootEnvironmentMACAddress(bytes), test.found);
        capture.Finish();
        // The bytes are compared only on success; on failure their contents are not checked here.
        if (test.found)
        {
            EXPECT_EQ(ToBytes(bytes), (Bytes{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F}));
        }
    }
}

TEST_F(NetworkTest, SettingTheInterfaceAddressRunsTheToolsInOrderAndAlwaysBringsItUp)
{
    const Vx::Array<unsigned char> address = MakeBytes({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    VxTest::CaptureStderr capture;
    // The calls name eth0 even though wlan0 was passed: the interface path takes eth0 down, sets
    // the address, then brings it up.
    EXPECT_TRUE(Vx::VB05::SetMACAddress(String("wlan0"), Vx::VB05::MAC_ADDRESS_SOURCE_INTERFACE, address));
    EXPECT_EQ(mTools.Calls(), (Calls{{"ifconfig", "eth0", "down"},
                                     {"ifconfig", "eth0", "hw", "ether", "00:1A:2B:3C:4D:5E"},
                                     {"ifconfig", "eth0", "up"}}));

    // A refused address change: the interface still comes back up, the result is false.
    mTools.SetScript("ifconfig", "[ \"$2\" = hw ] && exit 1\nexit 0\n");
    EXPECT_FALSE(Vx::VB05::SetInterfaceMACAddress(address));
    // Only the final call is checked, showing that up still runs after the hw step exits with 1.
    EXPECT_EQ(mTools.Calls().back(), (std::vector<std::string>{"ifconfig", "eth0", "up"}));
    // Taking the interface down failed: no address change, but up again.
    mTools.SetScript("ifconfig", "[ \"$2\" = down ] && exit 1\nexit 0\n");
    // Counts the earlier calls so that only this attempt's calls are compared.
    const std::size_t before = mTools.Calls().size();
    EXPECT_FALSE(Vx::VB05::SetInterfaceMACAddress(address));
    const Calls calls = mTools.Calls();
    // After the down step fails, the hw step is skipped but up still runs.
    EXPECT_EQ(Calls(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
              (Calls{{"ifconfig", "eth0", "down"}, {"ifconfig", "eth0", "up"}}));
    capture.Finish();
}

TEST_F(NetworkTest, TheBootEnvironmentAddressIsSetWithItsToolAndNeverEmptied)
{
    VxTest::CaptureStderr capture;
    EXPECT_TRUE(Vx::VB05::SetMACAddress(String("eth0"), Vx::VB05::MAC_ADDRESS_SOURCE_BOOT_ENVIRONMENT,
                                        MakeBytes({0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01})));
    // The stored value is the address as upper-case groups joined by colons.
    EXPECT_EQ(mTools.GetBootVariable("ethaddr"), "DE:AD:BE:EF:00:01");
    // An empty address would delete the variable; a short one is no address.
    EXPECT_FALSE(Vx::VB05::SetBootEnvironmentMACAddress(MakeBytes({})));
    EXPECT_FALSE(Vx::VB05::SetBootEnvironmentMACAddress(MakeBytes({1, 2, 3})));
    EXPECT_FALSE(Vx::VB05::SetInterfaceMACAddress(MakeBytes({})));
    // Source 5 is not a known source and fails before any tool runs.
    EXPECT_FALSE(Vx::VB05::SetMACAddress(String("eth0"), 5, MakeBytes({1, 2, 3, 4, 5, 6})));
    EXPECT_EQ(mTools.GetBootVariable("ethaddr"), "DE:AD:BE:EF:00:01");
    // The one recorded call is the successful set, so none of the rejected inputs reached a tool.
    EXPECT_EQ(mTools.Calls().size(), 1u);
    // The tool reporting failure is a failure.
    mTools.SetAnswer("fw_setenv", "", 1, "Cannot write environment\n");
    // The tool exits with 1 and writes an error message, and the set reports false.
    EXPECT_FALSE(Vx::VB05::SetBootEnvironmentMACAddress(MakeBytes({2, 2, 3, 4, 5, 6})));
    capture.Finish();
}

// Only a station's own address is set: the kernel refuses the all-zero and
// group addresses, and the boot loader does not take them.
TEST_F(NetworkTest, AddressesOfNoSingleStationReachNoTool)
{
    // All zero, broadcast, an IPv4 multicast, an IPv6 multicast, and a first byte with both low
    // bits set; every address except the all-zero one has bit 0 of its first byte set.
    const std::vector<Bytes> refused{{0, 0, 0, 0, 0, 0},
                                     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                     {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB},
                                     {0x33, 0x33, 0x00, 0x00, 0x00, 0x01},
                                     {0x03, 0x00, 0x00, 0x00, 0x00, 0x00}};
    for (const Bytes& address : refused)
    {
        const Vx::Array<unsigned char> bytes = MakeBytes(address);
        EXPECT_TRUE(Vx::VB05::IsAllZero(bytes) || Vx::VB05::IsGroupAddress(bytes));
        EXPECT_FALSE(Vx::VB05::SetInterfaceMACAddress(bytes));
        EXPECT_FALSE(Vx::VB05::SetBootEnvironmentMACAddress(bytes));
    }
    // The rejections happen before any tool is called, so the loop recorded no calls.
    EXPECT_TRUE(mTools.Calls().empty());
    // 0x02 sets only the second-lowest bit, not bit 0, so this is no group address; an empty array
    // is not one either.
    EXPECT_FALSE(Vx::VB05::IsGroupAddress(MakeBytes({0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})));
    EXPECT_FALSE(Vx::VB05::IsGroupAddress(MakeBytes({})));
}
} // namespace
