/*
 * Runs the device's ethernet test on a worker thread. Run moves connman from wifi to ethernet
 * services, waits, and then reads the link. Only at 1000 Mbit/s does it log the MAC and IPv4
 * addresses and ping the default gateway. The ping goes in ten intensive runs, and each run must
 * report zero loss. The ping commands judge the ping tool's output line by line in OnToken.
 * mPingLock guards mPing, so Abort can wake a ping in progress while Run creates and clears it.
 */
#include "Panel/Engine/VB05Common/EthernetTest.h"

#include "Panel/Engine/VB05Common/Platform/VB05Network.h"
#include "Panel/Engine/VB05Common/Platform/VB05Utilities.h"
#include "Panel/Engine/VB05Common/TestDelays.h"
#include "VxFramework/Utilities/DebugTracer.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <cstring>
#include <exception>
#include <string>

namespace Vx::VB05
{
namespace
{
using String = StringT<char, unsigned short>;

// Any other reported speed leaves the result failed, and nothing is pinged.
constexpr std::int32_t kRequiredLinkSpeed = 1000;
// The first run that fails to execute or reports loss ends the test as failed, and the remaining
// runs are skipped.
constexpr std::int32_t kPingRuns = 10;
constexpr std::int32_t kPingPackets = 100;
constexpr std::int32_t kPingPacketSize = 65000;
constexpr std::int32_t kPingDeadlineSeconds = 2;
// The wait after switching services, before the link state and speed are read.
constexpr std::uint32_t kServiceSettleMilliseconds = 2000;

// A decimal count that fits 32 bits, or false.
bool ParseCount(const std::string& digits, std::int32_t& value)
{
    // Ten digits never overflow stoull, and the regex's digit groups are never empty, so stoull
    // cannot throw here. For example, "2147483648" parses but exceeds 0x7FFFFFFF, so the answer is
    // false.
    if (digits.empty() || digits.size() > 10)
        return false;
    const unsigned long long parsed = std::stoull(digits);
    if (parsed > 0x7FFFFFFF)
        return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

// A host the ping tool can only take as a host: not empty, and not beginning
// with "-", which it would read as an option.
bool IsPingHost(const String& host)
{
    // For example, "-f" is refused, so the tool would never take it as a flag.
    return !host.IsEmpty() && host.GetCString()[0] != '-';
}

bool RefuseHost(const String& command)
{
    // Logs the refused command and answers false, so Execute fails without running anything.
    DebugTracer::Get().Trace(1, "Not a host, nothing run: %s", command.GetCString());
    return false;
}

// The last whitespace-separated field of a line; empty for none.
String LastField(const String& line)
{
    // Trailing blanks, tabs and carriage returns are skipped. For example, "a b  c\r" gives "c",
    // and a line of blanks gives an empty string.
    const std::string text(line.GetCString());
    const std::size_t end = text.find_last_not_of(" \t\r");
    if (end == std::string::npos)
        return String();
    const std::size_t before = text.find_last_of(" \t\r", end);
    const std::size_t start = before == std::string::npos ? 0 : before + 1;
    return String(text.substr(start, end + 1 - start).c_str());
}

// A host as the ping tool takes it, quoted only when it is not a plain name
// or address, so that the command line reads as usual.
String HostArgument(const String& host)
{
    // Letters, digits, '.', '-' and ':' cover dotted IPv4 and IPv6 text. Any other character makes
    // the whole host quoted.
    for (const char* at = host.GetCString(); *at != '\0'; ++at)
    {
        const char c = *at;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == ':'))
            return QuoteShellArgument(host);
    }
    // An empty host is quoted, so the command still has an argument. IsPingHost refuses it before
    // anything runs.
    return host.IsEmpty() ? QuoteShellArgument(host) : host;
}
} // namespace

StringArrayT<char, unsigned short> ListConnmanServices(const String& listing, const char* prefix)
{
    StringArrayT<char, unsigned short> lines;
    listing.Split(lines, "\n");
    StringArrayT<char, unsigned short> services;
    for (std::uint32_t i = 0; i < lines.GetCount(); ++i)
    {
        const String service = LastField(lines[i]);
        // This is a prefix match over the prefix's length. An empty last field never matches a
        // non-empty prefix.
        if (std::strncmp(service.GetCString(), prefix, std::strlen(prefix)) == 0)
            services.Add(service);
    }
    return services;
}

bool IsConnmanServiceId(const String& service)
{
    // Only letters, digits and '_' pass, so nothing else reaches the shell as a service id, even
    // quoted.
    if (service.IsEmpty())
        return false;
    for (const char* at = service.GetCString(); *at != '\0'; ++at)
    {
        const char c = *at;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// The command text is always built, but mHostAccepted decides at construction whether Execute may
// run it.
LPingCommand::LPingCommand(const String& host)
    : LGenericExternalCommand(String::Format("ping -I eth0 -c 4 %s", HostArgument(host).GetCString()), String("\n")),
      mHostAccepted(IsPingHost(host))
{
}

bool LPingCommand::Execute()
{
    return mHostAccepted ? LGenericExternalCommand::Execute() : RefuseHost(GetCommand());
}

bool LPingCommand::Succeeded()
{
    // True only if some output line looked like a reply. The tool's exit status is judged by
    // Execute, not here.
    return mReplySeen;
}

void LPingCommand::OnTokenizingStart()
{
    mReplySeen = false;
}

void LPingCommand::OnTokenizingFinish() {}

void LPingCommand::OnToken(const String& line)
{
    // All four markers must appear in the same line before it counts as a reply.
    if (!mReplySeen && line.Find("bytes from") >= 0 && line.Find("seq=") >= 0 && line.Find("ttl=") >= 0 &&
        line.Find("time=") >= 0)
        mReplySeen = true;
}

// The regex has to match a whole output line and ignores case. Its three groups are the
// transmitted count, the received count and the loss percentage.
LIntensivePingCommand::LIntensivePingCommand(const String& host, std::int32_t packetCount, std::int32_t packetSize,
                                             std::int32_t deadlineSeconds)
    : LGenericExternalCommand(String::Format("ping -I eth0 -c %d -s %d -w %d -A -q %s", packetCount, packetSize,
                                             deadlineSeconds, HostArgument(host).GetCString()),
                              String("\n")),
      mHostAccepted(IsPingHost(host)), mPacketCount(packetCount), mPacketSize(packetSize),
      mStatistics(R"((\d+) packets transmitted, (\d+) packets received, (\d+)% packet loss)",
                  std::regex::ECMAScript | std::regex::icase)
{
}

bool LIntensivePingCommand::Execute()
{
    return mHostAccepted ? LGenericExternalCommand::Execute() : RefuseHost(GetCommand());
}

bool LIntensivePingCommand::Succeeded()
{
    return mSuccess;
}

void LIntensivePingCommand::OnTokenizingStart()
{
    // The same object serves every run, so the counts and the verdict start over each time.
    mSuccess = false;
    mTransmitted = 0;
    mReceived = 0;
    mLoss = 0;
}

void LIntensivePingCommand::OnTokenizingFinish() {}

void LIntensivePingCommand::OnToken(const String& line)
{
    // The pattern's matcher recurses once per character: a line of any
    // length could exhaust the stack.
    if (mSuccess || line.GetLength() > kMaxStatisticsLineLength)
        return;
    // A line over kMaxStatisticsLineLength never reaches the regex, so a long line simply does not
    // count.
    const std::string text(line.GetCString());
    std::smatch match;
    if (!std::regex_match(text, match, mStatistics))
        return;
    std::int32_t transmitted = 0;
    std::int32_t received = 0;
    std::int32_t loss = 0;
    // Counts beyond 32 bits are no statistics this test can judge: the run fails.
    if (!ParseCount(match[1].str(), transmitted) || !ParseCount(match[2].str(), received) ||
        !ParseCount(match[3].str(), loss))
    {
        // The counts keep their reset values and mSuccess stays false.
        DebugTracer::Get().Trace(1, "Ping statistics out of range: %s", text.c_str());
        return;
    }
    mTransmitted = transmitted;
    mReceived = received;
    mLoss = loss;
    // For example, "100 packets transmitted, 100 packets received, 0% packet loss" sets success.
    // After that, later lines are skipped. A 1% line stores its counts, and later lines are still
    // examined.
    mSuccess = loss == 0;
}

LEthernetTestImpl::~LEthernetTestImpl()
{
    // The qualified call runs this class's Abort, as a virtual call from a destructor would
    // anyway.
    LEthernetTestImpl::Abort();
}

std::int32_t LEthernetTestImpl::Abort()
{
    {
        // Run and PingGateway swap mPing under this same lock, so Abort sees either no ping or one
        // still referenced.
        const ScopedLock lock(mPingLock);
        if (!mPing.IsNull())
            mPing->Wake();
    }
    return LThreadedTest::Abort();
}

void LEthernetTestImpl::SwitchServices()
{
    Log(String("Disconnecting any connman wifi services"));
    // The listing is read once, and both passes below work from it.
    ExternalCommand list(String("connmanctl services"), false);
    list.Execute();
    const String listing = list.GetOutput();

    const auto forEachService = [&](const char* prefix, bool connect) {
        const StringArrayT<char, unsigned short> services = ListConnmanServices(listing, prefix);
        for (const String& service : services)
        {
            Log(String::Format(connect ? "Connecting service \"%s\"" : "Disconnecting service \"%s\"",
                               service.GetCString()));
            // An id with other characters is logged as though handled but is not passed to
            // connmanctl.
            if (!IsConnmanServiceId(service))
            {
                DebugTracer::Get().Trace(1, "Not a connman service id, left alone: %s", service.GetCString());
                continue;
            }
            ExternalCommand run(String::Format("connmanctl %s %s", connect ? "connect" : "disconnect",
                                               QuoteShellArgument(service).GetCString()),
                                false);
            run.Execute();
        }
    };
    // Every wifi service is disconnected before any ethernet service is connected.
    forEachService("wifi_", false);
    Log(String("Connecting connman ethernet service"));
    forEachService("ethernet_", true);
}

void LEthernetTestImpl::ReportAddresses()
{
    // Failures here are only logged and do not change the test's result.
    const String name = GetInterfaceName(NETWORK_INTERFACE_ETHERNET);
    Array<unsigned char> mac;
    if (GetInterfaceMACAddress(name, mac))
        Log(String::Format("Ethernet interface current MAC address: %s", FormatMACAddress(mac).GetCString()));
    else
        Log(String("Failed to get current MAC address of ethernet interface"));
    if (GetBootEnvironmentMACAddress(mac))
        Log(String::Format("Ethernet interface permanent MAC address: %s", FormatMACAddress(mac).GetCString()));
    else
        Log(String("Failed to get permanent MAC address of ethernet interface"));
    Array<unsigned int> addresses;
    if (!GetIPv4Addresses(name, addresses))
        Log(String("Failed to get IPv4 addresses of ethernet interface"));
    else if (addresses.GetCount() == 0)
        Log(String("No IPv4 address assigned for ethernet interface"));
    else
    {
        for (std::uint32_t i = 0; i < addresses.GetCount(); ++i)
            Log(String::Format("Ethernet interface IPv4 address: %s", FormatIPv4Address(addresses[i]).GetCString()));
    }
}

std::int32_t LEthernetTestImpl::PingGateway(const String& gateway)
{
    // A local reference lets the runs go on without holding the lock, while Abort can still reach
    // the shared command.
    RCPtr<LIntensivePingCommand> ping;
    {
        const ScopedLock lock(mPingLock);
        mPing = MakeRCPtr<LIntensivePingCommand>(gateway, kPingPackets, kPingPacketSize, kPingDeadlineSeconds);
        if (mPing.IsNull())
            return kResultFailed;
        mPing->SetListener(this);
        ping = mPing;
    }
    for (std::int32_t run = 1; run <= kPingRuns; ++run)
    {
        Log(String::Format("=============== Ping test run #%d ===============", run));
        Log(String::Format("Executing command: %s", ping->GetCommand().GetCString()));
        // A refused host or a failed run ends the test as failed at once.
        if (!ping->Execute())
            return kResultFailed;
        Log(String::Format("Lost packets: %d %%", ping->GetPacketLoss()));
        if (!ping->Succeeded())
            return kResultFailed;
    }
    return kResultSucceeded;
}

std::int32_t LEthernetTestImpl::PingDefaultGateway()
{
    std::uint32_t gateway = 0;
    try
    {
        // No gateway found gives an inconclusive result rather than a failed one.
        if (!GetDefaultGateway(GetInterfaceName(NETWORK_INTERFACE_ETHERNET), gateway))
        {
            Log(String("Failed to find default gateway"));
            return kResultInconclusive;
        }
    }
    catch (const std::exception& error)
    {
        // A routing table this test cannot read is a failed test, not a crash.
        Log(String::Format("Failed to read default gateway: %s", error.what()));
        return kResultFailed;
    }
    const String dotted = FormatIPv4Address(gateway);
    Log(String::Format("Found default gateway: %s", dotted.GetCString()));
    return PingGateway(dotted);
}

std::int32_t LEthernetTestImpl::Run()
{
    SwitchServices();
    TestDelays::Sleep(kServiceSettleMilliseconds);

    // Failed stays the result on any unreadable link value or a speed other than
    // kRequiredLinkSpeed.
    std::int32_t result = kResultFailed;
    const String name = GetInterfaceName(NETWORK_INTERFACE_ETHERNET);
    LinkState state = LINK_STATE_DOWN;
    std::int32_t speed = 0;
    if (!GetLinkState(name, state))
        Log(String("Failed to get ethernet link state"));
    else if (!GetLinkSpeed(name, speed))
        Log(String("Failed to get ethernet link speed"));
    else
    {
        Log(String::Format("Ethernet link speed: %d Mbit/s", speed));
        if (speed == kRequiredLinkSpeed)
        {
            ReportAddresses();
            result = PingDefaultGateway();
        }
    }

    // mPing is cleared under the lock, and the command's last reference here is dropped only after
    // the lock is released.
    RCPtr<LIntensivePingCommand> finished;
    {
        const ScopedLock lock(mPingLock);
        finished = mPing;
        mPing = nullptr;
    }
    finished = nullptr;
    return result;
}

RCPtr<LThreadedTest> CreateEthernetTest()
{
    return RCPtr<LThreadedTest>(MakeRCPtr<LEthernetTestImpl>());
}
} // namespace Vx::VB05
