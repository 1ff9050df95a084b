// The application on the simulated device, run as a child process: what the
// panel shows after start-up as the operator sees it, and after a scripted
// tap, compared with golden pictures; a script it cannot read stops it.

#include "tests/support/DBusTestBus.h"
#include "tests/support/Emulator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

TEST(SimApp, ScreenAfterStartupMatchesTheGoldenPicture)
{
    std::string why;
    if (!VxTest::PrivateSystemBus::Start(why))
        GTEST_SKIP() << why;

    const juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());

    juce::StringArray command;
    for (const auto& word : VxTest::ProgramCommand(VX_SIM_APP))
        command.add(word);
    command.addArray(
        juce::StringArray{folder.getChildFile("screens").getFullPathName(), "--resources", VX_SOURCE_DIR "/Resources"});

    juce::ChildProcess app;
    ASSERT_TRUE(app.start(command, juce::ChildProcess::wantStdOut));
    const juce::String output = app.readAllProcessOutput();
    const auto status = app.getExitCode();
    VxTest::PrivateSystemBus::Stop();
    ASSERT_EQ(status, 0u) << output;
    EXPECT_TRUE(output.contains("ended with status 0")) << output;

    const juce::File shown = folder.getChildFile("screens/screen-0.png");
    const juce::Image picture = juce::ImageFileFormat::loadFrom(shown);
    const juce::Image golden = juce::ImageFileFormat::loadFrom(juce::File(VX_SOURCE_DIR "/tests/sim/app/screen.png"));
    ASSERT_TRUE(picture.isValid()) << output;
    ASSERT_TRUE(golden.isValid());
    // The device's portrait panel as the operator sees it, landscape.
    ASSERT_EQ(picture.getBounds(), juce::Rectangle<int>(0, 0, 1280, 800));
    ASSERT_EQ(picture.getBounds(), golden.getBounds());

    int differing = 0;
    for (int y = 0; y < golden.getHeight(); ++y)
        for (int x = 0; x < golden.getWidth(); ++x)
            differing += picture.getPixelAt(x, y) != golden.getPixelAt(x, y) ? 1 : 0;
    // A change of what the screen shows on purpose: copy the new picture over
    // the golden one.
    EXPECT_EQ(differing, 0) << "differs from the golden picture: " << shown.getFullPathName();
}

namespace
{
// Runs the simulator with its pictures in the folder and the extra
// arguments; its exit status and everything it wrote.
juce::uint32 RunSimApp(const juce::File& folder, const juce::StringArray& arguments, juce::String& output)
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

TEST(SimApp, AScriptedTapOnTheSystemTabSelectsIt)
{
    std::string why;
    if (!VxTest::PrivateSystemBus::Start(why))
        GTEST_SKIP() << why;
    const juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());

    juce::String output;
    const auto status = RunSimApp(folder, {"--script", VX_SOURCE_DIR "/sim/scripts/system-tab.script"}, output);
    VxTest::PrivateSystemBus::Stop();
    ASSERT_EQ(status, 0u) << output;

    const juce::Image before = juce::ImageFileFormat::loadFrom(folder.getChildFile("screens/screen-0.png"));
    const juce::Image after = juce::ImageFileFormat::loadFrom(folder.getChildFile("screens/screen-1.png"));
    ASSERT_TRUE(before.isValid()) << output;
    ASSERT_TRUE(after.isValid()) << output;
    EXPECT_FALSE(folder.getChildFile("screens/screen-2.png").exists()) << "one picture per step";
    // The tab strip is as it was; below it the system page replaced the
    // first page.
    EXPECT_EQ(DifferingPixels(before, after, {0, 0, 1280, 88}), 0);
    EXPECT_GT(DifferingPixels(before, after, {0, 88, 1280, 712}), 0);
    const juce::File golden(VX_SOURCE_DIR "/tests/sim/app/screen-system-tab.png");
    const juce::Image expected = juce::ImageFileFormat::loadFrom(golden);
    ASSERT_TRUE(expected.isValid()) << "copy " << folder.getChildFile("screens/screen-1.png").getFullPathName();
    ASSERT_EQ(after.getBounds(), expected.getBounds());
    EXPECT_EQ(DifferingPixels(after, expected, after.getBounds()), 0)
        << "differs from the golden picture: " << folder.getChildFile("screens/screen-1.png").getFullPathName();
}

TEST(SimApp, AnUnreadableScriptStopsTheSimulatorWithTheLinesNumber)
{
    const juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const juce::File script = folder.getChildFile("bad.script");
    ASSERT_TRUE(script.replaceWithText("100 tap 640 44\n200 tap 1300 44\n"));

    juce::String output;
    EXPECT_EQ(RunSimApp(folder, {"--script", script.getFullPathName()}, output), 1u);
    EXPECT_TRUE(output.contains("line 2: (1300, 44) is off the 1280 x 800 screen")) << output;
    EXPECT_FALSE(folder.getChildFile("screens/screen-0.png").exists()) << "the application never ran";
}
