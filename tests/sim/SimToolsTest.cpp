#include "tests/support/SimTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
using Calls = std::vector<std::vector<std::string>>;

// What a shell command line printed, and its wait status.
std::pair<std::string, int> Shell(const std::string& command)
{
    std::FILE* stream = ::popen(command.c_str(), "r");
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, stream) != nullptr)
        output += chunk;
    return {output, ::pclose(stream)};
}

// A command line and what it should print, with its wait status.
struct ShellCase
{
    std::string command;
    std::pair<std::string, int> expected;
};

template <std::size_t N>
void ExpectShell(const ShellCase (&cases)[N])
{
    for (const ShellCase& each : cases)
        EXPECT_EQ(Shell(each.command), each.expected) << each.command;
}

TEST(SimTools, ACallIsRecordedWordForWordAndAnsweredFromTheScenario)
{
    VxTest::ScopedSimTools tools;
    tools.SetAnswer("ip", "2: eth0: <BROADCAST>\n", 0);
    tools.SetAnswer("ping", "", 1, "unreachable\n");
    tools.SetScript("connmanctl", "echo \"asked for $1\"\nexit 4\n");

    EXPECT_EQ(Shell("ip link show eth0"), std::make_pair(std::string("2: eth0: <BROADCAST>\n"), 0));
    EXPECT_EQ(Shell("ping -c 1 10.0.0.1 2>/dev/null"), std::make_pair(std::string(), 1 << 8));
    EXPECT_EQ(Shell("connmanctl services"), std::make_pair(std::string("asked for services\n"), 4 << 8));
    // Tools without an answer say nothing and succeed.
    EXPECT_EQ(Shell("poweroff"), std::make_pair(std::string(), 0));
    EXPECT_EQ(Shell("mount -t ext4 '/dev/sda1' '/media/with space' \"\" 'it'\\''s'"), std::make_pair(std::string(), 0));
    // A tool the simulation lacks is not found, never run for real.
    EXPECT_EQ(Shell("halt 2>/dev/null").second, 127 << 8);

    EXPECT_EQ(tools.Calls(), (Calls{{"ip", "link", "show", "eth0"},
                                    {"ping", "-c", "1", "10.0.0.1"},
                                    {"connmanctl", "services"},
                                    {"poweroff"},
                                    {"mount", "-t", "ext4", "/dev/sda1", "/media/with space", "", "it's"}}));
}

// ls only reads: it is the machine's own until a scenario answers for it.
TEST(SimTools, LsIsTheRealOneUnlessTheScenarioAnswers)
{
    VxTest::ScopedSimTools tools;
    EXPECT_EQ(Shell("ls -d /"), std::make_pair(std::string("/\n"), 0));
    EXPECT_TRUE(tools.Calls().empty());
    tools.SetAnswer("ls", "listing\n", 2);
    EXPECT_EQ(Shell("ls -al /sys/block/sd*"), std::make_pair(std::string("listing\n"), 2 << 8));
    ASSERT_EQ(tools.Calls().size(), 1u);
    EXPECT_EQ(tools.Calls()[0][0], "ls");
}

// cat and uname -r read the simulated device's tree when VX_SIM_ROOT names it
// (patterns expanded there, never the machine's files in its place), and are
// the machine's own tools otherwise.
TEST(SimTools, CatAndUnameReadTheSimulatedTreeWhenTheSimulatorNamesIt)
{
    VxTest::ScopedSimTools tools;
    const std::string tree = tools.GetScratchDirectory() + "/tree";
    const std::string mmc = tree + "/sys/devices/platform/ff0d0000.dwmmc/mmc_host/mmc0/mmc0:0001/mmc0:0001:1";
    ASSERT_EQ(Shell("mkdir -p '" + mmc + "' '" + tree + "/sys/devices/platform/ff9a0000.gpu' '" + tree +
                    "/proc/sys/kernel' && echo 0x4335 > '" + mmc + "/device' && echo 'Mali r1p0' > '" + tree +
                    "/sys/devices/platform/ff9a0000.gpu/gpuinfo' && echo 4.4.194-vb05 > '" + tree +
                    "/proc/sys/kernel/osrelease' && echo local > '" + tools.GetScratchDirectory() + "/local'")
                  .second,
              0);
    const std::string simulated = "VX_SIM_ROOT='" + tree + "' ";

    const ShellCase cases[] = {
        {simulated + "cat /sys/devices/platform/ff9a0000.gpu/gpuinfo", {"Mali r1p0\n", 0}},
        {simulated + "cat /sys/devices/platform/*gpu/gpuinfo", {"Mali r1p0\n", 0}},
        {simulated + "cat /sys/devices/platform/ff0d0000.dwmmc/mmc_host/mmc*/mmc*\\:000*/mmc*\\:000*\\:1/device",
         {"0x4335\n", 0}},
        {simulated + "cat /proc/sys/kernel/osrelease /sys/devices/platform/*gpu/gpuinfo",
         {"4.4.194-vb05\nMali r1p0\n", 0}},
        {simulated + "uname -r", {"4.4.194-vb05\n", 0}},
        {simulated + "uname -s", {"Linux\n", 0}},
        // What the tree lacks is missing, though the machine has it.
        {simulated + "cat /proc/version 2>/dev/null", {"", 1 << 8}},
        {simulated + "cat /sys/devices/platform/*nothing/gpuinfo 2>/dev/null", {"", 1 << 8}},
        // Other paths and standard input are read as they are.
        {simulated + "cat '" + tools.GetScratchDirectory() + "/local'", {"local\n", 0}},
        {"echo piped | " + simulated + "cat -", {"piped\n", 0}},
    };
    ExpectShell(cases);

    // Without the tree both are the machine's.
    EXPECT_EQ(Shell("VX_SIM_ROOT= cat /proc/sys/kernel/osrelease"), Shell("VX_SIM_ROOT= uname -r"));
    EXPECT_NE(Shell("VX_SIM_ROOT= uname -r").first, "4.4.194-vb05\n");
    EXPECT_EQ(Shell("VX_SIM_ROOT= cat /proc/sys/kernel/osrelease").second, 0);
    EXPECT_TRUE(tools.Calls().empty());
}

// cat copies the tree's files itself and leaves options and what it cannot
// read to the machine's cat, with the tree's paths; a tree whose folder name
// holds pattern characters is no pattern.
TEST(SimTools, CatLeavesOptionsAndUnreadableFilesToTheMachinesCat)
{
    VxTest::ScopedSimTools tools;
    const std::string tree = tools.GetScratchDirectory() + "/tree [1]*";
    ASSERT_EQ(Shell("cd '" + tools.GetScratchDirectory() +
                    "' && mkdir -p 'tree [1]*/sys/class/a' 'tree [1]*/sys/class/b' " +
                    "'tree [1]*/proc/sys/kernel' && echo A > 'tree [1]*/sys/class/a/name' && echo B > " +
                    "'tree [1]*/sys/class/b/name' && echo 4.4.194-vb05 > 'tree [1]*/proc/sys/kernel/osrelease' && " +
                    "head -c 300000 /dev/zero > 'tree [1]*/sys/big'")
                  .second,
              0);
    const std::string simulated = "VX_SIM_ROOT='" + tree + "' ";

    const ShellCase cases[] = {
        {simulated + "cat /sys/class/*/name", {"A\nB\n", 0}},
        {"echo piped | " + simulated + "cat /proc/sys/kernel/osrelease - /sys/class/a/name",
         {"4.4.194-vb05\npiped\nA\n", 0}},
        {simulated + "cat /sys/big | wc -c", {"300000\n", 0}},
        {simulated + "uname --kernel-release", {"4.4.194-vb05\n", 0}},
        {simulated + "cat -n /sys/class/a/name", {"     1\tA\n", 0}},
        // The readable file is copied, then the missing one fails the call.
        {simulated + "cat /sys/class/a/name /proc/missing 2>/dev/null", {"A\n", 1 << 8}},
        {simulated + "cat /sys/class 2>/dev/null", {"", 1 << 8}},
        {simulated + "cat /proc/missing 2>&1 | grep -c 'tree \\[1\\]\\*/proc/missing.*No such file'", {"1\n", 0}},
    };
    ExpectShell(cases);
}

TEST(SimTools, TheBootLoadersToolsKeepTheirVariables)
{
    VxTest::ScopedSimTools tools;
    EXPECT_EQ(Shell("fw_setenv ethaddr 00:11:22:33:44:55").second, 0);
    EXPECT_EQ(Shell("fw_setenv serial# 'KS52 1'").second, 0);
    EXPECT_EQ(Shell("fw_printenv ethaddr"), std::make_pair(std::string("ethaddr=00:11:22:33:44:55\n"), 0));
    EXPECT_EQ(tools.GetBootVariable("serial#"), "KS52 1");
    // An empty value deletes the variable, as the real tool does.
    EXPECT_EQ(Shell("fw_setenv serial# ''").second, 0);
    EXPECT_EQ(Shell("fw_printenv serial# 2>/dev/null"), std::make_pair(std::string(), 1 << 8));
    EXPECT_FALSE(tools.GetBootVariable("serial#").has_value());
    EXPECT_EQ(Shell("fw_setenv ../escape x 2>/dev/null").second, 1 << 8);
}

// Options as the real tools read them: anywhere among the words until "--".
TEST(SimTools, TheBootLoadersToolsTakeOptionsUntilTheirEnd)
{
    VxTest::ScopedSimTools tools;
    const std::string script = tools.GetScratchDirectory() + "/script";
    EXPECT_EQ(Shell("printf '# set\\nethaddr 00:11:22:33:44:55\\nserial#   KS52 2\\n' > " + script).second, 0);
    EXPECT_EQ(Shell("fw_setenv serial# -s" + script).second, 0);
    EXPECT_EQ(tools.GetBootVariable("ethaddr"), "00:11:22:33:44:55");
    EXPECT_EQ(tools.GetBootVariable("serial#"), "KS52 2");
    EXPECT_EQ(Shell("fw_setenv serial# --help").second, 0);
    EXPECT_EQ(Shell("fw_setenv serial# -x 2>/dev/null").second, 1 << 8);
    EXPECT_EQ(tools.GetBootVariable("serial#"), "KS52 2");

    EXPECT_EQ(Shell("fw_setenv -- serial# -s" + script).second, 0);
    EXPECT_EQ(tools.GetBootVariable("serial#"), "-s" + script);
    EXPECT_EQ(Shell("fw_setenv -- serial# --help 'a\tb'").second, 0);
    EXPECT_EQ(tools.GetBootVariable("serial#"), "--help a\tb");
    EXPECT_EQ(Shell("fw_printenv -n serial#"), std::make_pair(std::string("--help a\tb\n"), 0));
}
} // namespace
