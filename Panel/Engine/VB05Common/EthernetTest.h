#pragma once

// The wired network test: the network manager drops Wi-Fi and uses the
// Ethernet service, the link must run at 1000 Mbit/s, the addresses are
// reported, and ten bursts of large pings to the default gateway must all
// come back.  Succeeded (0), Failed (-1), or Inconclusive (-5) when there is
// no gateway to ping.  A new test object is made for every run.

#include "Panel/Engine/TestAppCommon/ThreadedTest.h"
#include "Panel/Engine/VB05Common/ExternalCommand.h"
#include "Panel/Engine/VB05Common/ExternalCommandExecuter.h"
#include "VxFramework/ObjectBase/Mutex.h"

#include <cstdint>
#include <regex>

namespace Vx::VB05
{
// The ids in connman's service listing ("connmanctl services") that begin
// with the prefix, in the listing's order.  A service's id is the last field
// of its line; the network's name before it may hold anything, so an id found
// here is not yet known to be one (IsConnmanServiceId).
StringArrayT<char, unsigned short> ListConnmanServices(const StringT<char, unsigned short>& listing,
                                                       const char* prefix);
// Connman names services with letters, digits and underscores; anything else
// is not a service id and never reaches the shell.
bool IsConnmanServiceId(const StringT<char, unsigned short>& service);

// Four pings over eth0; succeeded once a reply line was seen.  No host name
// or address begins with "-": such a host (or none) is refused by Execute,
// which then runs nothing, so that it never reaches the tool as an option.
class LPingCommand : public LGenericExternalCommand
{
public:
    explicit LPingCommand(const String& host);

    bool Execute() override;
    bool Succeeded() override;
    void OnTokenizingStart() override;
    void OnTokenizingFinish() override;
    void OnToken(const String& line) override;

private:
    const bool mHostAccepted;
    bool mReplySeen = false;
};

// Adaptive pings over eth0, judged by the tool's statistics line: succeeded
// when it was seen and reported no loss.  Each run starts afresh.  A host is
// refused as LPingCommand's is.
class LIntensivePingCommand : public LGenericExternalCommand
{
public:
    // The longest line taken for a statistics line; the longest one with
    // counts this test can judge has 84 characters.  Longer lines are
    // ignored before any pattern matching, whatever they hold.
    static constexpr std::int32_t kMaxStatisticsLineLength = 128;

    LIntensivePingCommand(const String& host, std::int32_t packetCount, std::int32_t packetSize,
                          std::int32_t deadlineSeconds);

    bool Execute() override;
    bool Succeeded() override;
    void OnTokenizingStart() override;
    void OnTokenizingFinish() override;
    void OnToken(const String& line) override;

    std::int32_t GetPacketCount() const { return mPacketCount; }
    std::int32_t GetPacketSize() const { return mPacketSize; }
    std::int32_t GetPacketsTransmitted() const { return mTransmitted; }
    std::int32_t GetPacketsReceived() const { return mReceived; }
    std::int32_t GetPacketLoss() const { return mLoss; }

private:
    const bool mHostAccepted;
    const std::int32_t mPacketCount;
    const std::int32_t mPacketSize;
    const std::regex mStatistics;
    bool mSuccess = false;
    std::int32_t mTransmitted = 0;
    std::int32_t mReceived = 0;
    std::int32_t mLoss = 0;
};

class LEthernetTestImpl : public LThreadedTest, public ExternalCommandExecuter<LEthernetTestImpl>
{
public:
    using String = LThreadedTest::String;

    LEthernetTestImpl() = default;
    ~LEthernetTestImpl() override;

    // Wakes a running ping's wait, then stops the worker as every test does;
    // the ping run itself is not cut short.
    std::int32_t Abort() override;

protected:
    std::int32_t Run() override;

private:
    friend class ExternalCommandExecuter<LEthernetTestImpl>;

    // Connman's services: Wi-Fi ones disconnected, Ethernet ones connected.
    // A service is known by its id, the last field of its listing line; the
    // network's name before it may hold anything.
    void SwitchServices();
    void ReportAddresses();
    // The default route of the wired interface itself; Inconclusive without
    // one; Failed for a routing table that cannot be read.
    std::int32_t PingDefaultGateway();
    std::int32_t PingGateway(const String& gateway);

    RCPtr<LIntensivePingCommand> mPing;
    Mutex mPingLock;
};

RCPtr<LThreadedTest> CreateEthernetTest();
} // namespace Vx::VB05
