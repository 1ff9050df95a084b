/*
 * Runs the ethernet and WiFi test ids end to end through the engine factory. The simulated device
 * supplies the system files, shell scripts take the place of ping, connmanctl and ip, and every
 * requested wait is recorded rather than slept. NetworkTestRun owns that setup and Run, which
 * starts an engine, optionally hands it to a callback, pumps until one completion notification
 * arrives, and returns the filtered log and result. EthernetTestRun and WiFiTestRun build their
 * scenarios in Arrange, and the table-driven tests call it again before each case so that no case
 * sees another's counters, files or notifications. The ping command classes are also exercised
 * directly, outside the engine, for argument passing, host checks and statistics parsing.
 */
#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/Engine/TestAppCommon/TestIdentifiers.h"
#include "Panel/Engine/VB05Common/EthernetTest.h"
#include "Panel/Engine/VB05Common/TestDelays.h"
#include "Panel/Engine/VB05Common/WiFiTest.h"
#include "Panel/Main/TestRegistrations.h"
#include "sim/SimulatedDevice.h"

#include "tests/Panel/Engine/TestAppCommon/EngineTestSupport.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/SimTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using String = Vx::StringT<char, unsigned short>;
using Lines = std::vector<std::string>;
using Calls = std::vector<std::vector<std::string>>;

// The command line the ethernet test logs before each ping run: 100 packets of 65000 bytes on
// eth0, to the gateway it found in the route table.
constexpr char kPingLine[] = "Executing command: ping -I eth0 -c 100 -s 65000 -w 2 -A -q 192.168.2.1";

// The engine of a test id with the simulated device, the simulated tools and
// the waits recorded instead of waited.
class NetworkTestRun : public VxTest::EngineTestBase
{
protected:
    // Registers both the engine and the test creators, so a test id resolves through either
    // factory, then installs the simulated device whose system files the Arrange methods write.
    void SetUp() override
    {
        EngineTestBase::SetUp();
        Vx::RegisterTestEngineCreators(*sEngineFactory);
        Vx::RegisterTestCreators(*sTestFactory);
        mDevice.install();
    }

    // The path is relative to the simulated device's root, so it is the same path the test code
    // reads.
    void WriteSystemFile(const std::string& path, const std::string& text)
    {
        mDevice.writeSystemFile(path, text.data(), text.size());
    }

    struct Outcome
    {
        Lines log;
        // -100 is kept when the engine could not be created or started, or no completion was
        // received, so such a run fails any comparison with a real result.
        std::int32_t result = -100;
    };

    // One run through the engine.  stopDuring, when set, is called once the
    // test has started and may abort it.
    Outcome Run(const char* testId, const std::function<void(Vx::LTestEngine&)>& stopDuring = nullptr)
    {
        Outcome outcome;
        const Vx::RCPtr<Vx::LTestEngine> engine = sEngineFactory->Create(String(testId));
        EXPECT_FALSE(engine.IsNull());
        // The callback runs only after a successful Start; otherwise the outcome keeps an empty
        // log and -100.
        if (engine.IsNull() || engine->Start() != Vx::VXR_OK)
            return outcome;
        if (stopDuring)
            stopDuring(*engine);
        // Waits for exactly one completion; the recorder holds every notification since its last
        // clear, which is why Arrange clears it before each run.
        EXPECT_TRUE(VxTest::PumpUntil([&] { return mRecorder->Count(Vx::Nid::kTestCompleted) == 1; }));
        // Takes the result carried by the completion notification; with the wait above satisfied
        // there is only one.
        for (const VxTest::Received& received : mRecorder->mReceived)
        {
            if (received.id == Vx::Nid::kTestCompleted)
                outcome.result = received.result;
        }
        // The machine's own interface addresses are not the simulation's.
        for (const std::string& line : VxTest::Lines(engine->GetLog()))
        {
            // rfind at position 0 is a prefix test: lines that start with the address label are
            // dropped, as is the no-address line.
            if (line.rfind("Ethernet interface IPv4 address: ", 0) != 0 &&
                line != "No IPv4 address assigned for ethernet interface")
                outcome.log.push_back(line);
        }
        return outcome;
    }

    std::vector<std::uint32_t> Delays()
    {
        // Copied under the same lock the recording callback takes, so the caller gets a snapshot.
        const std::lock_guard<std::mutex> lock(mDelaysLock);
        return mDelays;
    }

    // Calls of one tool.
    Calls CallsOf(const std::string& tool) const
    {
        Calls calls;
        for (const std::vector<std::string>& call : mTools.Calls())
        {
            // Each recorded call is the tool's name followed by its arguments, so the first
            // element selects the tool.
            if (call.front() == tool)
                calls.push_back(call);
        }
        return calls;
    }

    Sim::SimulatedDevice mDevice;
    VxTest::ScopedSimTools mTools;
    std::mutex mDelaysLock;
    std::vector<std::uint32_t> mDelays;
    // Records each wait the tested code asks for, in milliseconds, for as long as the fixture
    // lives; the WiFi Arrange clears the list, the ethernet one does not.
    Vx::VB05::TestDelays::Scoped mDelaysScope{[this](std::uint32_t milliseconds) {
        const std::lock_guard<std::mutex> lock(mDelaysLock);
        mDelays.push_back(milliseconds);
    }};
};

//==============================================================================
class EthernetTestRun : public NetworkTestRun
{
protected:
    void SetUp() override
    {
        NetworkTestRun::SetUp();
        // Arrange runs after the base setup because it needs the installed device and the scratch
        // directory.
        Arrange();
    }

    // A board whose link and route are fine, and a ping that loses a packet
    // in run 4.
    void Arrange()
    {
        // Clearing notifications and removing the run counter makes a repeated Arrange start again
        // at ping run 1 with no earlier completion counted.
        mRecorder->mReceived.clear();
        std::filesystem::remove(mTools.GetScratchDirectory() + "/count");
        // This file exists only if text from the listing was run by a shell; the Evil lines below
        // would create it.
        mMarker = mTools.GetScratchDirectory() + "/injected";
        // A service is its id, the listing's last field, whatever the
        // network's name before it holds.
        mTools.SetScript("connmanctl", "[ \"$1\" = services ] || exit 0\n"
                                       "echo '*AO Wired                ethernet_0011_cable'\n"
                                       "echo '    HomeNet              wifi_00aa_bb_managed_psk'\n"
                                       "echo '    Evil                 wifi_x; touch " +
                                           mMarker +
                                           "'\n"
                                           "echo '    Evil too             wifi_x;:>" +
                                           mMarker +
                                           "'\n"
                                           "echo '*A  my wifi_net ethernet_ wifi_00aa_dd_managed_psk'\n"
                                           "echo '    Cafe                 wifi_00aa_cc_managed_none  \r'\n");
        // Link up at 1000 Mbit/s lets the test go on to the gateway and the ping runs; the table
        // test shows 100 Mbit/s fails.
        WriteSystemFile("/sys/class/net/eth0/operstate", "up\n");
        WriteSystemFile("/sys/class/net/eth0/speed", "1000\n");
        // The current MAC comes from the address file and the permanent one from the boot variable
        // ethaddr; they differ so the log shows which is which.
        WriteSystemFile("/sys/class/net/eth0/address", "00:11:22:33:44:55\n");
        mTools.SetBootVariable("ethaddr", "00:11:22:33:44:56");
        // The wireless interface's default route comes first; the test
        // pings the wired one's.
        WriteSystemFile("/proc/net/route", "Iface\tDestination\tGateway\n"
                                           "wlan0\t00000000\t0101A8C0\n"
                                           "eth0\t0002A8C0\t00000000\n"
                                           "eth0\t00000000\t0102A8C0\n");
        // The statistics line without a line end, so that only the end of
        // the run delivers it.  Run LOSE_RUN loses a packet.
        SetPing("echo PING 192.168.2.1 65000 data bytes\n"
                "n=$(cat \"$COUNT\" 2>/dev/null || echo 0); n=$((n + 1)); echo $n > \"$COUNT\"\n"
                "lost=0; [ \"$n\" = 4 ] && lost=1\n"
                "printf '100 packets transmitted, %d packets received, %d%% packet loss' $((100 - lost)) $lost\n");
    }

    void SetPing(const std::string& body)
    {
        // Puts COUNT, the path of the run counter file the ping scripts read and increment, ahead
        // of each body.
        mTools.SetScript("ping", "COUNT=" + mTools.GetScratchDirectory() + "/count\n" + body);
    }

    Lines Expected(const Lines& tail) const
    {
        // Every ethernet run starts with these lines: a disconnect, in listing order, for each
        // line whose last field begins with wifi_, including the one with shell text, then the
        // wired service's connect. The name containing ethernet_ does not count, and the Cafe id
        // appears without its trailing blanks and carriage return.
        Lines lines = {"Started TID_IO_ETHERNET",
                       "Disconnecting any connman wifi services",
                       "Disconnecting service \"wifi_00aa_bb_managed_psk\"",
                       "Disconnecting service \"wifi_x;:>" + mMarker + "\"",
                       "Disconnecting service \"wifi_00aa_dd_managed_psk\"",
                       "Disconnecting service \"wifi_00aa_cc_managed_none\"",
                       "Connecting connman ethernet service",
                       "Connecting service \"ethernet_0011_cable\""};
        lines.insert(lines.end(), tail.begin(), tail.end());
        return lines;
    }

    // One ping run's log block; with lost 1, for example, it reads 99 packets received, 1% packet
    // loss, then Lost packets: 1 %.
    static Lines PingRun(int run, int lost)
    {
        const std::string loss = std::to_string(lost);
        return {"=============== Ping test run #" + std::to_string(run) + " ===============", kPingLine,
                "PING 192.168.2.1 65000 data bytes",
                "100 packets transmitted, " + std::to_string(100 - lost) + " packets received, " + loss +
                    "% packet loss",
                "Lost packets: " + loss + " %"};
    }

    std::string mMarker;
};

TEST_F(EthernetTestRun, ServicesSwitchInListOrderAndALossInRunFourFailsTheTest)
{
    const Outcome outcome = Run(Vx::TID_IO_ETHERNET);
    Lines tail = {"Ethernet link speed: 1000 Mbit/s", "Ethernet interface current MAC address: 00:11:22:33:44:55",
                  "Ethernet interface permanent MAC address: 00:11:22:33:44:56", "Found default gateway: 192.168.2.1"};
    // Runs 1 to 3 lose nothing; run 4 loses one packet and is the last run, so the test stops
    // after four of its ten runs.
    for (int run = 1; run <= 4; ++run)
    {
        const Lines lines = PingRun(run, run == 4 ? 1 : 0);
        tail.insert(tail.end(), lines.begin(), lines.end());
    }
    tail.push_back("Completed TID_IO_ETHERNET: failed");
    EXPECT_EQ(outcome.log, Expected(tail));
    EXPECT_EQ(outcome.result, Vx::LTestEngine::kResultFailed);

    // The service that is no service id never reached a shell.
    EXPECT_EQ(CallsOf("connmanctl"), (Calls{{"connmanctl", "services"},
                                            {"connmanctl", "disconnect", "wifi_00aa_bb_managed_psk"},
                                            {"connmanctl", "disconnect", "wifi_00aa_dd_managed_psk"},
                                            {"connmanctl", "disconnect", "wifi_00aa_cc_managed_none"},
                                            {"connmanctl", "connect", "ethernet_0011_cable"}}));
    // The marker would exist had any listing text reached a shell.
    EXPECT_FALSE(std::filesystem::exists(mMarker));
    EXPECT_EQ(CallsOf("ping").size(), 4u);
    EXPECT_EQ(CallsOf("ping").front(), (std::vector<std::string>{"ping", "-I", "eth0", "-c", "100", "-s", "65000", "-w",
                                                                 "2", "-A", "-q", "192.168.2.1"}));
    // The whole ethernet run asks for a single wait of 2000 ms.
    EXPECT_EQ(Delays(), (std::vector<std::uint32_t>{2000}));
}

TEST_F(EthernetTestRun, TenRunsWithoutLossSucceed)
{
    // Every run prints a lossless statistics line, so all ten runs happen and the test succeeds;
    // the last two log lines are the tenth run's loss line and the completion.
    SetPing("printf '100 packets transmitted, 100 packets received, 0%% packet loss\\n'\n");
    const Outcome outcome = Run(Vx::TID_IO_ETHERNET);
    EXPECT_EQ(outcome.result, Vx::LTestEngine::kResultSucceeded);
    EXPECT_EQ(CallsOf("ping").size(), 10u);
    ASSERT_GE(outcome.log.size(), 3u);
    EXPECT_EQ(outcome.log[outcome.log.size() - 2], "Lost packets: 0 %");
    EXPECT_EQ(outcome.log.back(), "Completed TID_IO_ETHERNET: succeeded");
}

TEST_F(EthernetTestRun, EachEarlyEndHasItsLastLineAndResult)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        Lines tail; // after the connman lines
        std::int32_t result;
    };
    const Lines found = {"Ethernet link speed: 1000 Mbit/s",
                         "Ethernet interface current MAC address: 00:11:22:33:44:55",
                         "Ethernet interface permanent MAC address: 00:11:22:33:44:56"};
    // Cases that get past the link checks expect the three link lines before their own tail.
    const auto with = [&](Lines lines) {
        Lines all = found;
        all.insert(all.end(), lines.begin(), lines.end());
        return all;
    };
    const std::string header = "Iface\tDestination\tGateway\n";
    // A gateway of nine hex digits does not fit 32 bits and fails with the same stoul message as
    // one with a non-hex digit. A ping that prints no matching statistics line, whether missing,
    // carrying a duplicates count or holding out-of-range numbers, still logs a loss of 0 % but
    // fails the test.
    const Case cases[] = {
        {"no link state",
         [&] {
             // Without operstate the test ends before it logs anything about the link.
             std::filesystem::remove(mDevice.getRoot().getFullPathName().toStdString() +
                                     "/sys/class/net/eth0/operstate");
         },
         {"Failed to get ethernet link state", "Completed TID_IO_ETHERNET: failed"},
         Vx::LTestEngine::kResultFailed},
        {"no link speed",
         [&] {
             std::filesystem::remove(mDevice.getRoot().getFullPathName().toStdString() + "/sys/class/net/eth0/speed");
         },
         {"Failed to get ethernet link speed", "Completed TID_IO_ETHERNET: failed"},
         Vx::LTestEngine::kResultFailed},
        {"100 Mbit/s",
         [&] { WriteSystemFile("/sys/class/net/eth0/speed", "100\n"); },
         {"Ethernet link speed: 100 Mbit/s", "Completed TID_IO_ETHERNET: failed"},
         Vx::LTestEngine::kResultFailed},
        {"no default route of its own",
         [&] {
             // eth0 keeps only a non-default route, and wlan0's default route is not taken as
             // eth0's, so no gateway is found; that ends the test as inconclusive rather than
             // failed.
             WriteSystemFile("/proc/net/route", header + "wlan0\t00000000\t0101A8C0\n" + "eth0\t0002A8C0\t00000000\n");
         },
         with({"Failed to find default gateway", "Completed TID_IO_ETHERNET: inconclusive"}),
         Vx::LTestEngine::kResultInconclusive},
        {"a gateway that is not hexadecimal",
         [&] { WriteSystemFile("/proc/net/route", header + "eth0\t00000000\tC0A8ZZ01\n"); },
         with({"Failed to read default gateway: stoul", "Completed TID_IO_ETHERNET: failed"}),
         Vx::LTestEngine::kResultFailed},
        {"a gateway beyond 32 bits",
         [&] { WriteSystemFile("/proc/net/route", header + "eth0\t00000000\t10102A8C0\n"); },
         with({"Failed to read default gateway: stoul", "Completed TID_IO_ETHERNET: failed"}),
         Vx::LTestEngine::kResultFailed},
        {"no statistics line (the tool missing)", [&] { SetPing("echo 'ping: not found' >&2\nexit 127\n"); },
         with({"Found default gateway: 192.168.2.1", "=============== Ping test run #1 ===============", kPingLine,
               "Lost packets: 0 %", "Completed TID_IO_ETHERNET: failed"}),
         Vx::LTestEngine::kResultFailed},
        {"a duplicates count in the statistics line",
         [&] { SetPing("echo '100 packets transmitted, 100 packets received, +3 duplicates, 0% packet loss'\n"); },
         with({"Found default gateway: 192.168.2.1", "=============== Ping test run #1 ===============", kPingLine,
               "100 packets transmitted, 100 packets received, +3 duplicates, 0% packet loss", "Lost packets: 0 %",
               "Completed TID_IO_ETHERNET: failed"}),
         Vx::LTestEngine::kResultFailed},
        {"statistics numbers out of range",
         [&] { SetPing("echo '100 packets transmitted, 100 packets received, 99999999999999999999% packet loss'\n"); },
         with({"Found default gateway: 192.168.2.1", "=============== Ping test run #1 ===============", kPingLine,
               "100 packets transmitted, 100 packets received, 99999999999999999999% packet loss", "Lost packets: 0 %",
               "Completed TID_IO_ETHERNET: failed"}),
         Vx::LTestEngine::kResultFailed},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Arrange resets scripts, files, counter and recorder first; each case's arrange then
        // changes one thing.
        Arrange();
        test.arrange();
        const Outcome outcome = Run(Vx::TID_IO_ETHERNET);
        EXPECT_EQ(outcome.log, Expected(test.tail));
        EXPECT_EQ(outcome.result, test.result);
    }
}

TEST_F(EthernetTestRun, AnAbortDuringAPingWaitsForTheBodyToEnd)
{
    // Each run bumps the counter before sleeping 50 ms, so the counter file's existence shows that
    // a ping run is underway.
    SetPing("n=$(cat \"$COUNT\" 2>/dev/null || echo 0); echo $((n + 1)) > \"$COUNT\"\nsleep 0.05\n"
            "echo '100 packets transmitted, 100 packets received, 0% packet loss'\n");
    const std::string count = mTools.GetScratchDirectory() + "/count";
    // After the callback returns, Run still pumps until the completion notification arrives.
    Run(Vx::TID_IO_ETHERNET, [&](Vx::LTestEngine& engine) {
        // Aborts only once the first ping run has started.
        ASSERT_TRUE(VxTest::WaitFor([&] { return std::filesystem::exists(count); }));
        EXPECT_EQ(engine.Abort(), Vx::VXR_OK);
        // The ping runs were not cut short: the body ran to its end first.
        EXPECT_EQ(CallsOf("ping").size(), 10u);
        EXPECT_EQ(std::count(mRecorder->mReceived.begin(), mRecorder->mReceived.end(), VxTest::Received{}), 0);
    });
}

TEST_F(EthernetTestRun, ThePingCommandsJudgeTheirOwnOutput)
{
    SetPing("echo 'PING 10.0.0.1 (10.0.0.1) 56(84) bytes of data.'\n"
            "echo '64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms'\n");
    const Vx::RCPtr<Vx::VB05::LPingCommand> ping = Vx::MakeRCPtr<Vx::VB05::LPingCommand>(String("10.0.0.1"));
    // The plain command sends four packets on eth0. Succeeded reflects the last Execute: a reply
    // with exit 0 gives true, an unreachable line with exit 1 gives false, while Execute itself
    // returns true both times.
    EXPECT_STREQ(ping->GetCommand().GetCString(), "ping -I eth0 -c 4 10.0.0.1");
    ASSERT_TRUE(ping->Execute());
    EXPECT_TRUE(ping->Succeeded());
    SetPing("echo 'From 10.0.0.9 icmp_seq=1 Destination Host Unreachable'\nexit 1\n");
    ASSERT_TRUE(ping->Execute());
    EXPECT_FALSE(ping->Succeeded());

    // A host that is not a plain address reaches the tool as one argument.
    const Vx::RCPtr<Vx::VB05::LIntensivePingCommand> odd =
        Vx::MakeRCPtr<Vx::VB05::LIntensivePingCommand>(String("x; touch y"), 5, 64, 1);
    // Count 5, size 64 and wait 1 become -c, -s and -w; the logged string quotes the host, while
    // the recorded arguments below carry it unquoted.
    EXPECT_STREQ(odd->GetCommand().GetCString(), "ping -I eth0 -c 5 -s 64 -w 1 -A -q 'x; touch y'");
    EXPECT_EQ(odd->GetPacketCount(), 5);
    EXPECT_EQ(odd->GetPacketSize(), 64);
    SetPing("echo '5 PACKETS TRANSMITTED, 5 PACKETS RECEIVED, 0% PACKET LOSS'\n"
            "echo '5 packets transmitted, 4 packets received, 20% packet loss'\n");
    ASSERT_TRUE(odd->Execute());
    // Matched without regard to case; once succeeded, later lines change nothing.
    EXPECT_TRUE(odd->Succeeded());
    EXPECT_EQ(odd->GetPacketsTransmitted(), 5);
    EXPECT_EQ(odd->GetPacketsReceived(), 5);
    EXPECT_EQ(odd->GetPacketLoss(), 0);
    // A lossy line leaves room for a later one.
    SetPing("echo '5 packets transmitted, 4 packets received, 20% packet loss'\n");
    ASSERT_TRUE(odd->Execute());
    EXPECT_FALSE(odd->Succeeded());
    EXPECT_EQ(odd->GetPacketsReceived(), 4);
    EXPECT_EQ(odd->GetPacketLoss(), 20);
    EXPECT_EQ(CallsOf("ping").back(), (std::vector<std::string>{"ping", "-I", "eth0", "-c", "5", "-s", "64", "-w", "1",
                                                                "-A", "-q", "x; touch y"}));
    // Each run starts afresh.
    SetPing("exit 0\n");
    // exit 0 with no output gives no statistics line, so Succeeded is false and the counters read
    // 0, not the previous run's 4 and 20.
    ASSERT_TRUE(odd->Execute());
    EXPECT_FALSE(odd->Succeeded());
    EXPECT_EQ(odd->GetPacketLoss(), 0);
    EXPECT_EQ(odd->GetPacketsTransmitted(), 0);
}

// No host begins with "-": such a one would reach the tool as an option, so
// neither command runs it.
TEST_F(EthernetTestRun, AHostThatWouldBeAnOptionIsRefusedBeforeAnythingRuns)
{
    SetPing("echo '64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms'\n"
            "echo '5 packets transmitted, 5 packets received, 0% packet loss'\n");
    // Four hosts that start with - and the empty host; both commands refuse each one.
    for (const char* host : {"-f", "--help", "-I wlan0 10.0.0.1", "-", ""})
    {
        SCOPED_TRACE(host);
        const Vx::RCPtr<Vx::VB05::LPingCommand> ping = Vx::MakeRCPtr<Vx::VB05::LPingCommand>(String(host));
        const Vx::RCPtr<Vx::VB05::LIntensivePingCommand> intensive =
            Vx::MakeRCPtr<Vx::VB05::LIntensivePingCommand>(String(host), 5, 64, 1);
        VxTest::CaptureStderr capture;
        // A refused host makes Execute return false, unlike a ping that ran and exited nonzero,
        // where Execute returned true.
        EXPECT_FALSE(ping->Execute());
        EXPECT_FALSE(intensive->Execute());
        capture.Finish();
        EXPECT_FALSE(ping->Succeeded());
        EXPECT_FALSE(intensive->Succeeded());
    }
    // No ping ran for any refused host.
    EXPECT_TRUE(CallsOf("ping").empty());
    // A host with a "-" further in is a host.
    const Vx::RCPtr<Vx::VB05::LPingCommand> named = Vx::MakeRCPtr<Vx::VB05::LPingCommand>(String("gate-way.lan"));
    EXPECT_TRUE(named->Execute());
    EXPECT_TRUE(named->Succeeded());
    // The named host is the only ping call recorded in this test.
    EXPECT_EQ(CallsOf("ping"), (Calls{{"ping", "-I", "eth0", "-c", "4", "gate-way.lan"}}));
}

// A line far longer than any statistics line is passed over before the
// pattern sees it: no recursion over its length, no result from it.
TEST_F(EthernetTestRun, AnOverlongStatisticsLineIsNoStatisticsLine)
{
    // One million digits ahead of the statistics text make the line far longer than
    // kMaxStatisticsLineLength.
    const std::string digits = mTools.GetScratchDirectory() + "/digits";
    {
        std::ofstream file(digits);
        file << std::string(1000000, '1') << " packets transmitted, 5 packets received, 0% packet loss\n";
    }
    SetPing("cat '" + digits + "'\n");
    const Vx::RCPtr<Vx::VB05::LIntensivePingCommand> ping =
        Vx::MakeRCPtr<Vx::VB05::LIntensivePingCommand>(String("10.0.0.1"), 5, 64, 1);
    VxTest::CaptureStderr capture;
    // Execute still returns true: the run happened, but its line is not taken as statistics.
    ASSERT_TRUE(ping->Execute());
    capture.Finish();
    EXPECT_FALSE(ping->Succeeded());
    EXPECT_EQ(ping->GetPacketsTransmitted(), 0);

    // The longest line with counts the test can judge is well within the limit.
    const std::string longest = "0000000005 packets transmitted, 0000000005 packets received, 0000000000% packet loss";
    ASSERT_LE(longest.size(), static_cast<std::size_t>(Vx::VB05::LIntensivePingCommand::kMaxStatisticsLineLength));
    SetPing("echo '" + longest + "'\n");
    ASSERT_TRUE(ping->Execute());
    EXPECT_TRUE(ping->Succeeded());
    EXPECT_EQ(ping->GetPacketsTransmitted(), 5);
}

//==============================================================================
class WiFiTestRun : public NetworkTestRun
{
protected:
    void SetUp() override
    {
        NetworkTestRun::SetUp();
        // By default, networks appear from the second listing on.
        Arrange(2);
    }

    // Networks appear at the listing given (0: never).
    void Arrange(int networksAt)
    {
        mRecorder->mReceived.clear();
        {
            // Delays are cleared here because the table test compares them per case.
            const std::lock_guard<std::mutex> lock(mDelaysLock);
            mDelays.clear();
        }
        const std::string count = mTools.GetScratchDirectory() + "/listings";
        std::filesystem::remove(count);
        // 50000000 is above the 25000000 that the logged clock check requires.
        WriteSystemFile("/sys/kernel/debug/clk/sdio0_sample/clk_rate", "50000000\n");
        // soft starts at 1, so the run's write of 0 shows in the file afterwards.
        WriteSystemFile("/sys/class/rfkill/rfkill0/soft", "1");
        // The script answers only when wlan0 is the third argument, as in ip link show wlan0.
        mTools.SetScript("ip", "[ \"$3\" = wlan0 ] || exit 1\necho '3: wlan0: <BROADCAST,MULTICAST>'\n");
        // Each services listing increments the listings file. From listing networksAt on, HomeNet
        // is printed without a line end, and it is never printed when networksAt is 0. Other
        // subcommands exit 0 without output.
        mTools.SetScript("connmanctl", "[ \"$1\" = services ] || exit 0\n"
                                       "n=$(cat " +
                                           count + " 2>/dev/null || echo 0); n=$((n + 1)); echo $n > " + count +
                                           "\n"
                                           "echo '*AO Wired                ethernet_0011_cable'\n"
                                           "[ " +
                                           std::to_string(networksAt) + " != 0 ] && [ $n -ge " +
                                           std::to_string(networksAt) +
                                           " ] && printf '    HomeNet              wifi_00aa_bb_managed_psk'\n"
                                           "exit 0\n");
    }
};

TEST_F(WiFiTestRun, NetworksFoundAtTheSecondListingSucceed)
{
    const Outcome outcome = Run(Vx::TID_IO_WIFI);
    EXPECT_EQ(outcome.log,
              (Lines{"Started TID_IO_WIFI", "Checking sdio0 clock rate",
                     "sdio0 clock rate is 50000000, required >= 25000000", "Checking for wlan0 interface",
                     "Executing command: ip link show wlan0", "3: wlan0: <BROADCAST,MULTICAST>", "Exit status: 0",
                     "Disabling all rfkill devices", "Executing command: systemctl restart connman", "Exit status: 0",
                     "Executing command: connmanctl enable wifi", "Exit status: 0",
                     "Executing command: connmanctl scan wifi", "Exit status: 0", "Attempt #1, delay 1000 ms",
                     "Executing command: connmanctl services", "*AO Wired                ethernet_0011_cable",
                     "Exit status: 0", "No WiFi networks found", "Attempt #2, delay 2718 ms",
                     "Executing command: connmanctl services", "*AO Wired                ethernet_0011_cable",
                     // Printed without a line end, logged all the same.
                     "    HomeNet              wifi_00aa_bb_managed_psk", "Exit status: 0", "Some WiFi networks found",
                     "Completed TID_IO_WIFI: succeeded"}));
    EXPECT_EQ(outcome.result, Vx::LTestEngine::kResultSucceeded);
    // Three waits come before the first listing; then attempt n adds GetAttemptDelay(n), here 1000
    // and 2718 for attempts 1 and 2.
    EXPECT_EQ(Delays(), (std::vector<std::uint32_t>{3000, 1000, 1000, 1000, 2718}));
    std::ifstream soft(mDevice.getRoot().getFullPathName().toStdString() + "/sys/class/rfkill/rfkill0/soft");
    std::string value;
    soft >> value;
    // The rfkill device's soft file reads 0 after the run.
    EXPECT_EQ(value, "0");
}

TEST_F(WiFiTestRun, EachCheckEndsTheTestWithItsLines)
{
    const std::string clock = "/sys/kernel/debug/clk/sdio0_sample/clk_rate";
    struct Case
    {
        const char* name;
        int networksAt;
        std::function<void()> arrange;
        Lines lastLines;
        std::int32_t result;
        std::vector<std::uint32_t> delays;
    };
    // 24999999 fails before any wait, and 25000000 passes, so the minimum is inclusive. An
    // unreadable clock is skipped rather than failed. Never finding networks ends after attempt 3
    // with its 7389 ms wait.
    const Case cases[] = {
        {"clock one below the minimum",
         1,
         [&] { WriteSystemFile(clock, "24999999\n"); },
         {"Checking sdio0 clock rate", "sdio0 clock rate is 24999999, required >= 25000000",
          "Completed TID_IO_WIFI: failed"},
         Vx::LTestEngine::kResultFailed,
         {}},
        {"clock at the minimum",
         1,
         [&] { WriteSystemFile(clock, "25000000\n"); },
         {"Some WiFi networks found", "Completed TID_IO_WIFI: succeeded"},
         Vx::LTestEngine::kResultSucceeded,
         {3000, 1000, 1000, 1000}},
        {"clock unreadable",
         1,
         [&] { std::filesystem::remove(mDevice.getRoot().getFullPathName().toStdString() + clock); },
         {"Some WiFi networks found", "Completed TID_IO_WIFI: succeeded"},
         Vx::LTestEngine::kResultSucceeded,
         {3000, 1000, 1000, 1000}},
        {"no wlan0",
         1,
         [&] { mTools.SetScript("ip", "echo 'Device \"wlan0\" does not exist.' >&2\nexit 1\n"); },
         {"Executing command: ip link show wlan0", "Exit status: 256", "Could not find wlan0 interface",
          "Completed TID_IO_WIFI: failed"},
         Vx::LTestEngine::kResultFailed,
         {}},
        {"no networks in three listings",
         0,
         [] {},
         {"Attempt #3, delay 7389 ms", "Executing command: connmanctl services",
          "*AO Wired                ethernet_0011_cable", "Exit status: 0", "No WiFi networks found",
          "Completed TID_IO_WIFI: failed"},
         Vx::LTestEngine::kResultFailed,
         {3000, 1000, 1000, 1000, 2718, 7389}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Arrange(test.networksAt);
        test.arrange();
        const Outcome outcome = Run(Vx::TID_IO_WIFI);
        ASSERT_GE(outcome.log.size(), test.lastLines.size());
        // Only each case's last lines are compared, taken from the end of the log.
        EXPECT_EQ(Lines(outcome.log.end() - static_cast<std::ptrdiff_t>(test.lastLines.size()), outcome.log.end()),
                  test.lastLines);
        EXPECT_EQ(outcome.result, test.result);
        EXPECT_EQ(Delays(), test.delays);
    }
    // The unreadable clock is said so and skipped.
    Arrange(1);
    // Arrange rewrote the clock file, so it is removed again to check the lines logged around the
    // skipped check.
    std::filesystem::remove(mDevice.getRoot().getFullPathName().toStdString() + clock);
    const Lines log = Run(Vx::TID_IO_WIFI).log;
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Lines(log.begin() + 1, log.begin() + 5),
              (Lines{"Checking sdio0 clock rate", "Failed to read " + clock, "Checking sdio0 clock rate skipped",
                     "Checking for wlan0 interface"}));
}

//==============================================================================
TEST_F(NetworkTestRun, EachIdCreatesItsOwnTestThroughTheFactories)
{
    for (const char* id : {Vx::TID_IO_ETHERNET, Vx::TID_IO_WIFI})
    {
        SCOPED_TRACE(id);
        const Vx::RCPtr<Vx::LThreadedTest> one = sTestFactory->Create(String(id));
        const Vx::RCPtr<Vx::LThreadedTest> two = sTestFactory->Create(String(id));
        ASSERT_FALSE(one.IsNull());
        // Each Create returns a new object, and the id selects the class.
        EXPECT_NE(one.Get(), two.Get());
        const bool ethernet = std::string(id) == Vx::TID_IO_ETHERNET;
        EXPECT_EQ(dynamic_cast<Vx::VB05::LEthernetTestImpl*>(one.Get()) != nullptr, ethernet);
        EXPECT_EQ(dynamic_cast<Vx::VB05::LWiFiCMTest*>(one.Get()) != nullptr, !ethernet);
        EXPECT_FALSE(sEngineFactory->Create(String(id)).IsNull());
    }
    // The delays the WiFi log and the recorded waits use for attempts 1 to 3.
    EXPECT_EQ(Vx::VB05::LWiFiCMTest::GetAttemptDelay(1), 1000);
    EXPECT_EQ(Vx::VB05::LWiFiCMTest::GetAttemptDelay(2), 2718);
    EXPECT_EQ(Vx::VB05::LWiFiCMTest::GetAttemptDelay(3), 7389);
}
} // namespace
