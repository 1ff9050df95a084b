// Two faults of a whole production run on the simulated device, each a
// scripted operator run: the controller board unplugged in the middle of the
// Switches page's test and plugged in again (sim/scripts/replug.script), and
// the system bus with BlueZ restarted while the application runs
// (sim/scripts/bus-restart.script with --fault bus-restart).  Each run must
// end well, with the application still answering, the rows its fault touches
// as the table says, and the application's output telling what happened, each
// account in its order.

#include "tests/sim/app/SimAppRun.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace
{
std::map<std::string, std::string> SwitchRows(const std::string& result)
{
    std::map<std::string, std::string> rows{{"viewDevice/ui/switchTest", result}};
    for (const char* button : VxTest::kSwitchButtons)
        rows[std::string("viewDevice/ui/switchTest/") + button] = result;
    return rows;
}

struct FaultRun
{
    const char* name;
    const char* script;
    juce::StringArray faults;
    // The rows the fault touches (the only ones looked at among its prefixes).
    std::map<std::string, std::string> rows;
    std::vector<std::string> prefixes;
    // Lines of the application's output: each list in its order.
    std::vector<std::vector<std::string>> told;
    // The last picture, which shows the application still answering.
    const char* lastPicture;
};

void PrintTo(const FaultRun& run, std::ostream* out)
{
    *out << run.name;
}

class ReconnectRun : public ::testing::TestWithParam<FaultRun>
{
};

TEST_P(ReconnectRun, TheApplicationComesThroughTheFault)
{
    const FaultRun& fault = GetParam();
    std::string why;
    const VxTest::ScriptedRun run = VxTest::RunScript(fault.script, fault.faults, why);
    if (!why.empty())
        GTEST_SKIP() << why;

    VxTest::ExpectResults(run, fault.rows, fault.prefixes);
    VxTest::ExpectOnlyAssertions(run);
    const std::string output = run.output.toStdString();
    for (const auto& account : fault.told)
    {
        size_t at = 0;
        for (const std::string& line : account)
        {
            const size_t found = output.find(line, at);
            ASSERT_NE(found, std::string::npos) << "\"" << line << "\" not told after the lines before it\n" << output;
            at = found + line.size();
        }
    }
    EXPECT_TRUE(run.Picture(fault.lastPicture).existsAsFile()) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Reconnect, ReconnectRun,
    ::testing::Values(
        // The buttons pressed before the board went away keep their status;
        // the one the page waited for when it went (Key lock) fails nothing,
        // as the page has no time limit: once the port is found again every
        // press reaches it and the page passes.
        FaultRun{"BoardReplug",
                 "replug.script",
                 {},
                 SwitchRows("passed"),
                 {"viewDevice/ui/switchTest"},
                 {{"MIDI port \"Control Surface\" reconnected", "MIDI port \"Control Surface\" reconnected"}},
                 "replug-ui-switches"},
        // The I/O page passes; after the restart nothing BlueZ said is kept,
        // so the rerun's Bluetooth test fails at once with no adapter rather
        // than pass on what the old bus told, and the page with it.  The
        // application may see its bus go before or after BlueZ is back on
        // the new one, but always before the rerun.
        FaultRun{"BusRestart",
                 "bus-restart.script",
                 {"bus-restart"},
                 {{"viewDevice/device/ioTest", "failed"}},
                 {"viewDevice/device/ioTest"},
                 {{"Completed TID_IO_BLUETOOTH: succeeded", "Completed TID_IO_WIFI: succeeded",
                   "sim_app: the system bus and BlueZ restarted", "Enabling bluetooth controller power",
                   "Completed TID_IO_BLUETOOTH: failed"},
                  {"Completed TID_IO_WIFI: succeeded", "lost the system bus", "Enabling bluetooth controller power"}},
                 "bus-device-motor"}),
    [](const ::testing::TestParamInfo<FaultRun>& info) { return info.param.name; });
} // namespace
