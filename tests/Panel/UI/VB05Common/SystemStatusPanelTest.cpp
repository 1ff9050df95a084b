// The system status panel on its fixture skin: the figures from the system
// tree's files, each in its label's format, refreshed from the idle ticks.

#include "Panel/UI/VB05Common/SystemStatusPanel.h"

#include "tests/Panel/UI/VB05Common/SystemPagesSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Counters of /proc/stat: user nice system idle iowait irq softirq.
std::string Stat(const std::string& cpu0, const std::string& cpu1, const std::string& cpu2, const std::string& cpu3)
{
    return "cpu  100 0 0 100 0 0 0 0 0 0\n"
           "cpu0 " +
           cpu0 + " 0 0 0\ncpu1 " + cpu1 + " 0 0 0\ncpu2 " + cpu2 + " 0 0 0\ncpu3 " + cpu3 +
           " 0 0 0\nintr 12345\nctxt 678\n";
}

// Declaration order matters here: tree is constructed before the harness and the panel, and is
// destroyed after them.
class SystemStatusPanelTest : public ::testing::Test
{
protected:
    // Files written before Start are already in the tree when the top view is created; the panel
    // is the systemStatus child of statusPage.
    void Start()
    {
        panel = VxTest::Part<Vx::LSystemStatusPanel>(h.CreateTop("statusPage"), {"systemStatus"});
        ASSERT_FALSE(panel.IsNull());
    }
    // Find's result is dereferenced without a null check, so the label name must exist under
    // systemStatus.
    std::string Text(const char* name) const { return h.Find({"systemStatus", name})->GetText().GetCString(); }

    VxTest::ScopedSystemTree tree;
    VxTest::ViewHarness h{VxTest::SystemPagesSetup()};
    Vx::RCPtr<Vx::LSystemStatusPanel> panel;
};

TEST_F(SystemStatusPanelTest, EachFigureShowsInItsFormatAndAMissingOneAsTheFailureText)
{
    // These counters are the baseline read at creation; the second write gives the per-core
    // deltas.
    tree.Write("/proc/stat", Stat("100 0 0 900 0 0 0", "0 0 0 0 0 0 0", "50 0 0 50 0 0 0", "0 0 0 100 0 0 0"));
    // Only cores 0 to 2 get a frequency file. Core 0 gets 1200000 (shown as 1.2 GHz) and core 1
    // gets 1416000 (shown as 1.4 GHz); core 3 gets none.
    for (int core = 0; core < 3; ++core)
        tree.Write("/sys/devices/system/cpu/cpu" + std::to_string(core) + "/cpufreq/scaling_cur_freq",
                   std::to_string(1200000 + core * 216000) + "\n");
    tree.Write("/sys/kernel/debug/clk/ddrphy/clk_rate", "786000000\n");
    tree.Write("/sys/class/devfreq/ffa30000.gpu/cur_freq", "400000000\n");
    tree.Write("/sys/class/thermal/thermal_zone1/temp", "45678\n");
    Start();

    // 500 ms on: user 30 of 100 more ticks on core 0; core 1 busy with
    // iowait; no tick at all on core 2; core 3 without a frequency file.
    tree.Write("/proc/stat", Stat("130 0 0 970 0 0 0", "0 0 10 0 90 0 0", "50 0 0 50 0 0 0", "10 0 0 190 0 0 0"));
    // Core 0 gains 30 user and 70 idle ticks, so 30 of 100 gives 30%. Core 1 gains 10 system and
    // 90 iowait ticks but no idle ticks, so it shows 100%. Core 2's counters do not change, so it
    // shows n/a even though it has a frequency file.
    h.IdleAfter(500);
    EXPECT_EQ(Text("cpu0InfoLabel"), "CPU 0: 1.2 GHz  30%");
    EXPECT_EQ(Text("cpu1InfoLabel"), "CPU 1: 1.4 GHz 100%");
    EXPECT_EQ(Text("cpu2InfoLabel"), "CPU 2: n/a");
    EXPECT_EQ(Text("cpu3InfoLabel"), "CPU 3: n/a");
    EXPECT_EQ(Text("memoryClockLabel"), "DDR: 786.000 MHz");
    EXPECT_EQ(Text("gpuClockLabel"), "GPU: 400 MHz");
    // The file holds thousandths of a degree: 45678 is shown rounded to one decimal, 45.7.
    EXPECT_EQ(Text("tempThermalZone1Label"), "Zone 1: 45.7 C");
    // No thermal_zone2 file was written, so this label shows the failure text.
    EXPECT_EQ(Text("tempThermalZone2Label"), "Zone 2: n/a");
    EXPECT_EQ(Text("activeTouchesLabel"), "Touches: 0");
    h.ExpectPicture("syspages-status");
}

TEST_F(SystemStatusPanelTest, FiguresRefreshEveryHalfSecondEvenWhileHidden)
{
    tree.Write("/sys/class/thermal/thermal_zone1/temp", "40000\n");
    Start();
    h.IdleAfter(500);
    EXPECT_EQ(Text("tempThermalZone1Label"), "Zone 1: 40.0 C");
    tree.Write("/sys/class/thermal/thermal_zone1/temp", "41000\n");
    // 499 ms after the last refresh is not enough; the next single millisecond reaches the 500 ms
    // period.
    h.IdleAfter(499);
    EXPECT_EQ(Text("tempThermalZone1Label"), "Zone 1: 40.0 C");
    h.IdleAfter(1);
    EXPECT_EQ(Text("tempThermalZone1Label"), "Zone 1: 41.0 C");

    // Hiding the panel does not stop the refresh, and a negative reading keeps its sign.
    panel->SetVisible(false);
    tree.Write("/sys/class/thermal/thermal_zone1/temp", "-5000\n");
    h.IdleAfter(500);
    EXPECT_EQ(Text("tempThermalZone1Label"), "Zone 1: -5.0 C");
}

TEST_F(SystemStatusPanelTest, TheTouchCountFollowsTheFingersDown)
{
    Start();
    h.IdleAfter(5);
    EXPECT_EQ(Text("activeTouchesLabel"), "Touches: 0");
    // Replay times count from the clock's start: replay time 0 is tick 1000.
    h.Replay("5 down 1 700 100 src=1\n"
             "5 down 1 900 300 src=2\n");
    // A short idle pass is enough for the replayed downs to be counted.
    h.IdleAfter(5);
    EXPECT_EQ(Text("activeTouchesLabel"), "Touches: 2");
    h.Replay("10 up 1 700 100 src=1\n"
             "10 up 1 900 300 src=2\n");
    h.IdleAfter(5);
    EXPECT_EQ(Text("activeTouchesLabel"), "Touches: 0");
}

TEST_F(SystemStatusPanelTest, AMissingLabelStopsTheCreationWithItsName)
{
    const auto view = h.Describe("bare", nullptr, Vx::RectT<double>{0, 0, 600, 400}, "TestApp.SystemStatusPanel.VB05");
    for (const char* name : {"cpu0InfoLabel", "cpu1InfoLabel", "cpu2InfoLabel", "cpu3InfoLabel", "memoryClockLabel",
                             "gpuClockLabel", "tempThermalZone1Label"})
        h.Describe(name, view, Vx::RectT<double>{0, 0, 100, 20}, "Framework.Label");
    // This keeps the creation failure's error output out of the test log until Finish.
    VxTest::CaptureStderr quiet;
    try
    {
        h.CreateTop("bare");
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        // All labels except tempThermalZone2Label and activeTouchesLabel were described. The error
        // must name tempThermalZone2Label.
        EXPECT_NE(std::string(error.what()).find("Null Pointer : Cannot find child tempThermalZone2Label"),
                  std::string::npos)
            << error.what();
    }
    quiet.Finish();
}
} // namespace
