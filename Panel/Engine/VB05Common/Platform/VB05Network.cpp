/*
 * Reads network facts from sysfs attribute files, the system's interface list and the kernel's
 * routing table, and reads or sets the MAC address either on eth0 through ifconfig or in the boot
 * loader's environment through fw_printenv and fw_setenv. The sysfs getters go through
 * ReadInterfaceAttribute, which takes the first word of a file. The MAC getters parse text with
 * ParseMACAddress and the setters print bytes with FormatMACAddress, so both sides use the same
 * colon-separated form. Both setters check IsStationAddress before any tool runs, and no state is
 * kept between calls.
 */
#include "Panel/Engine/VB05Common/Platform/VB05Network.h"

#include "JuceBackend/SystemPath.h"
#include "Panel/Engine/VB05Common/ExternalCommand.h"
#include "Panel/Engine/VB05Common/Platform/VB05Utilities.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>

namespace Vx::VB05
{
namespace
{
using String = StringT<char, unsigned short>;

constexpr char kRouteTable[] = "/proc/net/route";
constexpr char kBootEnvironmentVariable[] = "ethaddr";
constexpr std::uint32_t kMACAddressLength = 6;

// A tool that ran and said it succeeded; one that reported failure is a failure.
bool RunTool(const String& commandLine)
{
    ExternalCommand command(commandLine, true);
    return command.Execute() && command.GetExitStatus() == 0;
}

// Six bytes naming one station: neither all zero nor a group address.
bool IsStationAddress(const IArray<unsigned char>& bytes)
{
    // The count is checked first, so the zero and group tests only ever see six bytes;
    // 00:00:00:00:00:00 fails the zero test and FF:FF:FF:FF:FF:FF fails the group test.
    return bytes.GetCount() == kMACAddressLength && !IsAllZero(bytes) && !IsGroupAddress(bytes);
}

int HexDigit(char character)
{
    // Any other character, the terminating NUL included, gives -1, which both parsers below take
    // as a character that cannot be part of the value.
    return character >= '0' && character <= '9'   ? character - '0'
           : character >= 'a' && character <= 'f' ? character - 'a' + 10
           : character >= 'A' && character <= 'F' ? character - 'A' + 10
                                                  : -1;
}

// The routing table writes addresses as up to 8 hexadecimal digits.  Anything
// else is refused as the standard conversion would name it, but stricter: no
// sign, prefix, blanks or trailing text, and nothing beyond 32 bits on any
// platform.
std::uint32_t ParseRouteAddress(const std::string& field)
{
    if (field.empty())
        throw std::invalid_argument("stoul");
    std::uint64_t value = 0;
    // Each digit must be hexadecimal; a blank, sign or "0x" prefix reaches HexDigit as a character
    // and throws.
    for (const char character : field)
    {
        const int digit = HexDigit(character);
        if (digit < 0)
            throw std::invalid_argument("stoul");
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so "100000000" throws on its ninth digit; the 64-bit
        // accumulator cannot wrap because it never holds more than 0xFFFFFFFF before the next
        // multiply.
        if (value > 0xFFFFFFFFu)
            throw std::out_of_range("stoul");
    }
    return static_cast<std::uint32_t>(value);
}
} // namespace

String GetInterfaceName(std::int32_t networkInterface)
{
    switch (networkInterface)
    {
    case NETWORK_INTERFACE_ETHERNET:
        return String("eth0");
    case NETWORK_INTERFACE_WIFI:
        return String("wlan0");
    default:
        return String();
    }
}

bool ReadInterfaceAttribute(const String& interfaceName, const String& attributeName, String& value)
{
    // The path is built unmapped here and ReadFirstToken maps it; a file holding several words
    // gives only the first, and an unreadable file gives false.
    return ReadFirstToken(
        String::Format("%s/%s/%s", "/sys/class/net", interfaceName.GetCString(), attributeName.GetCString()), value);
}

bool GetLinkState(const String& interfaceName, LinkState& state)
{
    String text;
    if (!ReadInterfaceAttribute(interfaceName, String("operstate"), text))
        return false;
    if (text == "up")
        state = LINK_STATE_UP;
    else if (text == "down")
        state = LINK_STATE_DOWN;
    else
        return false;
    return true;
}

String GetLinkStateName(std::int32_t state)
{
    switch (state)
    {
    case LINK_STATE_UP:
        return String("up");
    case LINK_STATE_DOWN:
        return String("down");
    default:
        return String("<unknown>");
    }
}

bool GetLinkSpeed(const String& interfaceName, std::int32_t& speed)
{
    String text;
    if (!ReadInterfaceAttribute(interfaceName, String("speed"), text))
        return false;
    // atoi stops at the first character that is not a digit and gives 0 for text that is not a
    // number; the call is true whenever the file was read.
    speed = std::atoi(text.GetCString());
    return true;
}

bool GetDuplex(const String& interfaceName, Duplex& duplex)
{
    String text;
    if (!ReadInterfaceAttribute(interfaceName, String("duplex"), text))
        return false;
    if (text == "full")
        duplex = DUPLEX_FULL;
    else if (text == "half")
        duplex = DUPLEX_HALF;
    else
        return false;
    return true;
}

String GetDuplexName(std::int32_t duplex)
{
    switch (duplex)
    {
    case DUPLEX_HALF:
        return String("half");
    case DUPLEX_FULL:
        return String("full");
    default:
        return String("<unknown>");
    }
}

bool GetIPv4Addresses(const String& interfaceName, IArray<unsigned int>& addresses)
{
    addresses.RemoveAll();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
    {
        DebugTracer::Get().Trace(-1, "getifaddrs() failed: errno=%d", errno);
        return false;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // Only IPv4 entries with both a name and an address count; an interface with several
        // addresses adds one value per address.
        if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            std::strcmp(entry->ifa_name, interfaceName.GetCString()) != 0)
            continue;
        sockaddr_in address;
        // Copied rather than cast, so the generic sockaddr is read as a sockaddr_in without
        // aliasing it; s_addr stays in network byte order.
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        addresses.Add(address.sin_addr.s_addr);
    }
    ::freeifaddrs(list);
    return true;
}

bool GetDefaultGateway(std::uint32_t& address)
{
    return GetDefaultGateway(String(), address);
}

bool GetDefaultGateway(const String& interfaceName, std::uint32_t& address)
{
    // The table's first line is its column header and is read and dropped; a table without even
    // that line counts as unreadable.
    std::ifstream table(MapSystemPath(kRouteTable));
    std::string line;
    if (!table.is_open() || !std::getline(table, line))
        return false;
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string name, destination, gateway;
        // A line without three fields stops the search with false, even if a later line would hold
        // a default route.
        if (!(fields >> name >> destination >> gateway))
            return false;
        // Destination 00000000 marks a default route, and the first matching line wins. Example:
        // "eth0 00000000 0101A8C0 ..." gives 0x0101A8C0, which FormatIPv4Address prints as
        // 192.168.1.1.
        if (destination == "00000000" && (interfaceName.IsEmpty() || name == interfaceName.GetCString()))
        {
            address = ParseRouteAddress(gateway);
            return true;
        }
    }
    return false;
}

String FormatIPv4Address(std::uint32_t address)
{
    return String::Format("%d.%d.%d.%d", static_cast<int>(address & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                          static_cast<int>((address >> 16) & 0xFF), static_cast<int>((address >> 24) & 0xFF));
}

String FormatMACAddress(const IArray<unsigned char>& bytes)
{
    String text;
    const unsigned char* data = bytes.GetDataConst();
    for (std::uint32_t i = 0; i < bytes.GetCount(); ++i)
    {
        if (i > 0)
            text.AppendChar(':');
        // Example: bytes 0x00, 0x1A, 0x2B give "00:1A:2B".
        text.Append(String::Format("%02X", static_cast<unsigned int>(data[i])));
    }
    return text;
}

bool ParseMACAddress(const String& text, IArray<unsigned char>& bytes)
{
    bytes.RemoveAll();
    unsigned char parsed[kMACAddressLength] = {};
    const char* at = text.GetCString();
    // Groups of exactly two hexadecimal digits, each but the last followed by
    // ":"; the count stops at the first group that is not.  No sign, blank,
    // further group or trailing text is part of an address.
    int matched = *at == '\0' ? -1 : 0;
    for (std::uint32_t group = 0; group < kMACAddressLength; ++group)
    {
        // Each read stops at the text's end: a digit is never the NUL.
        const int high = HexDigit(at[0]);
        const int low = high < 0 ? -1 : HexDigit(at[1]);
        if (low < 0)
            break;
        parsed[group] = static_cast<unsigned char>(high * 16 + low);
        // matched counts the groups read so far. "00:1a:2B:3c:4D:5e" reaches 6 with at on the NUL
        // and is accepted. "001a..." stops after group 0 with matched 1, because its third
        // character is not ":". "00:1a" stops with 2.
        matched = static_cast<int>(group) + 1;
        at += 2;
        // After the sixth group nothing more is consumed, so trailing text such as ":" or "x"
        // stays under at and fails the final NUL test.
        if (group + 1 == kMACAddressLength || *at != ':')
            break;
        ++at;
    }
    // Filled even when parsing fails, so callers always receive six bytes, with zeros for the
    // groups not matched.
    for (const unsigned char byte : parsed)
        bytes.Add(byte);
    DebugTracer::Get().Trace(-1, "Parsed address string %s: matched=%d", text.GetCString(), matched);
    return matched == static_cast<int>(kMACAddressLength) && *at == '\0';
}

bool GetMACAddress(const String& interfaceName, std::int32_t source, IArray<unsigned char>& bytes)
{
    switch (source)
    {
    case MAC_ADDRESS_SOURCE_INTERFACE:
        return GetInterfaceMACAddress(interfaceName, bytes);
    case MAC_ADDRESS_SOURCE_BOOT_ENVIRONMENT:
        return GetBootEnvironmentMACAddress(bytes);
    default:
        return false;
    }
}

bool GetInterfaceMACAddress(const String& interfaceName, IArray<unsigned char>& bytes)
{
    String text;
    if (!ReadInterfaceAttribute(interfaceName, String("address"), text))
        return false;
    return ParseMACAddress(text, bytes);
}

bool GetBootEnvironmentMACAddress(IArray<unsigned char>& bytes)
{
    ExternalCommand command(String("fw_printenv ethaddr"), true);
    if (!command.Execute() || command.GetExitStatus() != 0)
        return false;
    String value;
    if (!FindBootVariable(command.GetOutput(), kBootEnvironmentVariable, value))
        return false;
    return ParseMACAddress(value.Trim(), bytes);
}

bool SetMACAddress(const String& interfaceName, std::int32_t source, const IArray<unsigned char>& bytes)
{
    // Ignored: the interface setter always works on eth0.
    static_cast<void>(interfaceName);
    switch (source)
    {
    case MAC_ADDRESS_SOURCE_INTERFACE:
        return SetInterfaceMACAddress(bytes);
    case MAC_ADDRESS_SOURCE_BOOT_ENVIRONMENT:
        return SetBootEnvironmentMACAddress(bytes);
    default:
        return false;
    }
}

bool SetInterfaceMACAddress(const IArray<unsigned char>& bytes)
{
    // Refused before the interface goes down.
    if (!IsStationAddress(bytes))
        return false;
    // If taking eth0 down fails, the address is not changed, but the up command still runs and the
    // result stays false.
    bool result = RunTool(String("ifconfig eth0 down"));
    if (result)
        result = RunTool(String::Format("ifconfig eth0 hw ether %s", FormatMACAddress(bytes).GetCString()));
    // Runs whatever happened before, so a refused address change does not leave eth0 down; its own
    // result is not counted.
    RunTool(String("ifconfig eth0 up"));
    return result;
}

bool SetBootEnvironmentMACAddress(const IArray<unsigned char>& bytes)
{
    // An empty value would delete the variable.
    if (!IsStationAddress(bytes))
        return false;
    // The formatted value holds only hexadecimal digits and colons, so it is passed to the shell
    // unquoted.
    return RunTool(String::Format("fw_setenv ethaddr %s", FormatMACAddress(bytes).GetCString()));
}

bool IsAllZero(const IArray<unsigned char>& bytes)
{
    const unsigned char* data = bytes.GetDataConst();
    for (std::uint32_t i = 0; i < bytes.GetCount(); ++i)
    {
        if (data[i] != 0)
            return false;
    }
    return true;
}

bool IsGroupAddress(const IArray<unsigned char>& bytes)
{
    // Example: 01:00:5E:00:00:01 has bit 0 of its first byte set and is a group address;
    // 02:00:00:00:00:01 is not.
    return bytes.GetCount() > 0 && (bytes.GetDataConst()[0] & 0x01) != 0;
}

bool AreEqual(const IArray<unsigned char>& left, const IArray<unsigned char>& right)
{
    // memcmp is reached only for a non-zero count, so two empty arrays compare equal without their
    // data being read.
    return left.GetCount() == right.GetCount() &&
           (left.GetCount() == 0 || std::memcmp(left.GetDataConst(), right.GetDataConst(), left.GetCount()) == 0);
}
} // namespace Vx::VB05
