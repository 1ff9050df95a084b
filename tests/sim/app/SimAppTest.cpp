// The application on the simulated device, run as a child process: what the
// panel shows after start-up as the operator sees it, after a scripted tap
// and after the power key, compared with golden pictures; a script it cannot
// read stops it.

#include "tests/support/DBusTestBus.h"
#include "tests/support/Emulator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// Runs the simulated application with the extra arguments; its output, or
// empty after a failure reported.
juce::String RunSimApp(const juce::File& folder, const juce::StringArray& extra)
{
    juce::StringArray command;
    for (const auto& word : VxTest::ProgramCommand(VX_SIM_APP))
        command.add(word);
    command.addArray(
        juce::StringArray{folder.getChildFile("screens").getFullPathName(), "--resources", VX_SOURCE_DIR "/Resources"});
    command.addArray(extra);

    juce::ChildProcess app;
    if (!app.start(command, juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "sim_app did not start";
        return {};
    }
    const juce::String output = app.readAllProcessOutput();
    const auto status = app.getExitCode();
    EXPECT_EQ(status, 0u) << output;
    EXPECT_TRUE(output.contains("ended with status 0")) << output;
    return output;
}

int Differing(const juce::Image& picture, const juce::Image& golden)
{
    int differing = 0;
    for (int y = 0; y < golden.getHeight(); ++y)
        for (int x = 0; x < golden.getWidth(); ++x)
            differing += picture.getPixelAt(x, y) != golden.getPixelAt(x, y) ? 1 : 0;
    return differing;
}

// A change of what the screen shows on purpose: VX_UPDATE_GOLDEN=1 copies the
// new picture over the golden one; look at it before committing it.
void ExpectGolden(const juce::File& shown, const char* golden, const juce::String& output)
{
    if (std::getenv("VX_UPDATE_GOLDEN") != nullptr)
        shown.copyFileTo(juce::File(VX_SOURCE_DIR "/tests/sim/app").getChildFile(golden));
    const juce::Image picture = juce::ImageFileFormat::loadFrom(shown);
    const juce::Image reference =
        juce::ImageFileFormat::loadFrom(juce::File(VX_SOURCE_DIR "/tests/sim/app").getChildFile(golden));
    ASSERT_TRUE(picture.isValid()) << output;
    ASSERT_TRUE(reference.isValid()) << golden;
    // The device's portrait panel as the operator sees it, landscape.
    ASSERT_EQ(picture.getBounds(), juce::Rectangle<int>(0, 0, 1280, 800));
    ASSERT_EQ(picture.getBounds(), reference.getBounds());
    EXPECT_EQ(Differing(picture, reference), 0) << "differs from " << golden << ": " << shown.getFullPathName();
}
// Runs the simulator as RunSimApp does; its exit status, whatever it is.
juce::uint32 RunSimAppStatus(const juce::File& folder, const juce::StringArray& arguments, juce::String& output)
{
    juce::StringArray command;
    for (const auto& word : VxTest::ProgramCommand(VX_SIM_APP))
        command.add(word);
    command.addArray(
        juce::StringArray{folder.getChildFile("screens").getFullPathName(), "--resources", VX_SOURCE_DIR "/Resources"});
    command.addArray(arguments);
    juce::ChildProcess app;
    if (!app.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return 0xFFFFu;
    output = app.readAllProcessOutput();
    app.waitForProcessToFinish(30000);
    return app.getExitCode();
}

int DifferingPixels(const juce::Image& a, const juce::Image& b, const juce::Rectangle<int>& area)
{
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return differing;
}
} // namespace

TEST(SimApp, ScreenAfterStartupMatchesTheGoldenPicture)
{
    std::string why;
    if (!VxTest::PrivateSystemBus::Start(why))
        GTEST_SKIP() << why;

    const juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());
    // The second picture, after the device view's start-up keys have landed.
    const juce::String output = RunSimApp(folder, {"--shots", "2", "--interval", "1000"});
    VxTest::PrivateSystemBus::Stop();
    ExpectGolden(folder.getChildFile("screens/screen-1.png"), "screen.png", output);
}

// The power key: the shutdown panel on the screen, and the same picture put
// straight into the framebuffer, pixel for pixel once turned back.
TEST(SimApp, ThePowerKeyShowsTheShutdownPictureOnTheScreenAndInTheFramebuffer)
{
    std::string why;
    if (!VxTest::PrivateSystemBus::Start(why))
        GTEST_SKIP() << why;

    const juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const juce::String output = RunSimApp(folder, {"--shots", "3", "--interval", "1000", "--power-key", "2"});
    VxTest::PrivateSystemBus::Stop();
    ExpectGolden(folder.getChildFile("screens/screen-2.png"), "shutdown-screen.png", output);
    const juce::Image shown = juce::ImageFileFormat::loadFrom(folder.getChildFile("screens/screen-2.png"));
    const juce::Image frameBuffer = juce::ImageFileFormat::loadFrom(folder.getChildFile("screens/framebuffer-2.png"));
    ASSERT_TRUE(frameBuffer.isValid()) << output;
    EXPECT_EQ(Differing(frameBuffer, shown), 0);
}

TEST(SimApp, AScriptedTapOnTheSystemTabSelectsIt)
{
    std::string why;
    if (!VxTest::PrivateSystemBus::Start(why))
        GTEST_SKIP() << why;
    const juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());

    juce::String output;
    const auto status = RunSimAppStatus(folder, {"--script", VX_SOURCE_DIR "/sim/scripts/system-tab.script"}, output);
    VxTest::PrivateSystemBus::Stop();
    ASSERT_EQ(status, 0u) << output;

    const juce::Image before = juce::ImageFileFormat::loadFrom(folder.getChildFile("screens/screen-0.png"));
    const juce::Image after = juce::ImageFileFormat::loadFrom(folder.getChildFile("screens/screen-1.png"));
    ASSERT_TRUE(before.isValid()) << output;
    ASSERT_TRUE(after.isValid()) << output;
    EXPECT_FALSE(folder.getChildFile("screens/screen-2.png").exists()) << "one picture per step";
    // Below the tab strip the system page replaced the first page.
    EXPECT_GT(DifferingPixels(before, after, {0, 88, 1280, 712}), 0);
    ExpectGolden(folder.getChildFile("screens/screen-1.png"), "screen-system-tab.png", output);
}

// A script of sim/scripts run to its end on the simulated device: the saved
// pictures in order, or none when the run failed (the output says why).
std::vector<juce::Image> RunScriptedRun(const char* script, juce::String& output)
{
    std::vector<juce::Image> pictures;
    const juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    if (!folder.createDirectory())
        return pictures;
    const auto status =
        RunSimAppStatus(folder, {"--script", juce::String(VX_SOURCE_DIR "/sim/scripts/") + script}, output);
    if (status != 0u)
        return pictures;
    for (int i = 0;; ++i)
    {
        const juce::File file = folder.getChildFile("screens/screen-" + juce::String(i) + ".png");
        if (!file.existsAsFile())
            break;
        pictures.push_back(juce::ImageFileFormat::loadFrom(file));
    }
    return pictures;
}

constexpr std::uint32_t kPassedTab = 0xFF1E7D3Au;
constexpr std::uint32_t kSelectedTab = 0xFF2F5597u;

// The first test run on the simulated device: the memory page's sequence
// (RAM and eMMC) started from its button passes, its tab turns to the passed
// look and the system page moves on to its next open test, the clock; back on
// the memory page, the RAM label shows its log.  The log holds no times or
// dates (the simulated free memory is fixed), so the whole last picture is
// compared with its golden.
TEST(SimApp, AScriptedMemoryRunPassesAndTheSystemPageMovesOn)
{
    std::string why;
    if (!VxTest::PrivateSystemBus::Start(why))
        GTEST_SKIP() << why;
    const juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());
    juce::String output;
    const auto status =
        RunSimAppStatus(folder, {"--script", juce::String(VX_SOURCE_DIR "/sim/scripts/memory-run.script")}, output);
    VxTest::PrivateSystemBus::Stop();
    ASSERT_EQ(status, 0u) << output;
    std::vector<juce::Image> pictures;
    for (int i = 0; i < 6; ++i)
        pictures.push_back(
            juce::ImageFileFormat::loadFrom(folder.getChildFile("screens/screen-" + juce::String(i) + ".png")));
    ASSERT_FALSE(folder.getChildFile("screens/screen-6.png").exists()) << output;
    for (const juce::Image& picture : pictures)
        ASSERT_TRUE(picture.isValid()) << output;

    // The start tap changed the page (whether the picture caught the RAM test
    // running or already passed depends on the machine's speed).
    EXPECT_GT(DifferingPixels(pictures[1], pictures[2], {0, 152, 1280, 560}), 0);
    // The memory tab's button (the system page's first) in the passed look,
    // the clock tab's in the selected look.
    const juce::Image& movedOn = pictures[3];
    EXPECT_EQ(movedOn.getPixelAt(30, 100).getARGB(), kPassedTab) << output;
    EXPECT_EQ(movedOn.getPixelAt(210, 100).getARGB(), kSelectedTab) << output;
    // Back on the memory page: both labels passed, the RAM test's log.
    ExpectGolden(folder.getChildFile("screens/screen-5.png"), "memory-run.png", output);
}

// The platter motor's four speeds and directions against the simulated
// board's motor, then the fan against the simulated fan controller, each
// started from its page: both tabs end in the passed look.
TEST(SimApp, ScriptedMotorAndFanRunsPass)
{
    std::string why;
    if (!VxTest::PrivateSystemBus::Start(why))
        GTEST_SKIP() << why;
    juce::String output;
    const std::vector<juce::Image> pictures = RunScriptedRun("motor-fan.script", output);
    VxTest::PrivateSystemBus::Stop();
    ASSERT_EQ(pictures.size(), 9u) << output;
    EXPECT_EQ(pictures[4].getPixelAt(480, 100).getARGB(), kPassedTab) << "motor\n" << output;
    EXPECT_EQ(pictures[8].getPixelAt(560, 100).getARGB(), kPassedTab) << "fan\n" << output;
}

TEST(SimApp, AnUnreadableScriptStopsTheSimulatorWithTheLinesNumber)
{
    const juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const juce::File script = folder.getChildFile("bad.script");
    ASSERT_TRUE(script.replaceWithText("100 tap 640 44\n200 tap 1300 44\n"));

    juce::String output;
    EXPECT_EQ(RunSimAppStatus(folder, {"--script", script.getFullPathName()}, output), 1u);
    EXPECT_TRUE(output.contains("line 2: (1300, 44) is off the 1280 x 800 screen")) << output;
    EXPECT_FALSE(folder.getChildFile("screens/screen-0.png").exists()) << "the application never ran";
}
