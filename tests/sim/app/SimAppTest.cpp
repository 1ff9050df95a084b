// The application on the simulated device, run as a child process: what the
// panel shows after start-up as the operator sees it, after a scripted tap
// and after the power key, compared with golden pictures, and scripted test
// runs through the panel and the controller board; a script it cannot
// read stops it.  The runner's rules (when a step is due, which exit status
// a run ends with) are checked on their own too.

#include "sim/app/SimAppRules.h"
#include "tests/sim/app/SimAppRun.h"
#include "tests/support/DBusTestBus.h"
#include "tests/support/Emulator.h"
#include "tests/support/MalformedText.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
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

// Runs the simulator with arguments as bytes, whole UTF-8 or not (JUCE's
// ChildProcess takes text), its output into the file; its exit status, -1
// when it did not run or end by itself.  The variables ("NAME=value") are
// set for it on top of this process's, and it starts in the working folder
// when one is given.
int RunSimAppWithBytes(const std::vector<std::string>& arguments, const std::string& outputFile, std::string& output,
                       const std::vector<std::string>& variables = {}, const std::string& workingFolder = {})
{
    std::vector<std::string> words = VxTest::ProgramCommand(VX_SIM_APP);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment(variables);
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string entry(*variable);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& given : variables)
            replaced = replaced || given.compare(0, name.size(), name) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    std::ifstream in(outputFile, std::ios::binary);
    output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WEXITSTATUS(status);
}

using VxTest::DifferingPixels;
} // namespace

TEST(SimApp, ScreenAfterStartupMatchesTheGoldenPicture)
{
    std::string why;
    if (!VxTest::PrivateSystemBus::Start(why))
        GTEST_SKIP() << why;

    const VxTest::RunFolder scratch;
    const juce::File folder = scratch.GetFile();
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

    const VxTest::RunFolder scratch;
    const juce::File folder = scratch.GetFile();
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
    const VxTest::ScriptedRun run = VxTest::RunScript("system-tab.script", {}, why);
    if (!why.empty())
        GTEST_SKIP() << why;
    const juce::String& output = run.output;
    ASSERT_EQ(run.status, 0u) << output;
    const juce::File& folder = run.folder;

    const juce::Image before = juce::ImageFileFormat::loadFrom(folder.getChildFile("screen-0.png"));
    const juce::Image after = juce::ImageFileFormat::loadFrom(folder.getChildFile("screen-1.png"));
    ASSERT_TRUE(before.isValid()) << output;
    ASSERT_TRUE(after.isValid()) << output;
    EXPECT_FALSE(folder.getChildFile("screen-2.png").exists()) << "one picture per step";
    // Below the tab strip the system page replaced the first page.
    EXPECT_GT(DifferingPixels(before, after, {0, 88, 1280, 712}), 0);
    ExpectGolden(folder.getChildFile("screen-1.png"), "screen-system-tab.png", output);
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
    const VxTest::ScriptedRun run = VxTest::RunScript("memory-run.script", {}, why);
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(run.status, 0u) << run.output;
    const juce::Image tab = juce::ImageFileFormat::loadFrom(run.folder.getChildFile("screen-1.png"));
    const juce::Image started = juce::ImageFileFormat::loadFrom(run.folder.getChildFile("screen-2.png"));
    const juce::Image movedOn = juce::ImageFileFormat::loadFrom(run.Picture("memory-moved-on"));
    for (const juce::Image* picture : {&tab, &started, &movedOn})
        ASSERT_TRUE(picture->isValid()) << run.output;

    // The start tap changed the page (whether the picture caught the RAM test
    // running or already passed depends on the machine's speed).
    EXPECT_GT(DifferingPixels(tab, started, {0, 152, 1280, 560}), 0);
    // Once the page moved on: the memory tab's button (the system page's
    // first) in the passed look, the clock tab's in the selected look, and
    // the memory test passed at that moment.
    EXPECT_EQ(movedOn.getPixelAt(30, 100).getARGB(), kPassedTab) << run.output;
    EXPECT_EQ(movedOn.getPixelAt(210, 100).getARGB(), kSelectedTab) << run.output;
    EXPECT_EQ(VxTest::ResultsAt(run, "memory-moved-on")["viewDevice/system/memoryTest"], "passed");
    // Back on the memory page: both labels passed, the RAM test's log.
    ExpectGolden(run.Picture("system-memory"), "memory-run.png", run.output);

    // The results table: the memory page passed, every other test untouched.
    std::map<std::string, std::string> expected;
    for (const auto& [path, result] : run.results)
        expected[path] = "untested";
    expected["viewDevice/system/memoryTest"] = "passed";
    VxTest::ExpectResults(run, expected);
    for (const char* path :
         {"viewDevice", "viewDevice/ui/switchTest/button01EjectMedia", "viewDevice/calibration/rgbLedCalibration"})
        EXPECT_EQ(run.results.count(path), 1u) << path;
}

// A soak's machinery: the run three times in one process, each with the first
// run's results (a run with other results would end the soak with status 5),
// the memory printed after each and the heap not growing by what a run made.
TEST(SimApp, RepeatedRunsInOneProcessKeepTheirResults)
{
    // Each run shows the pages that listen to the board through their
    // window (LEDs, RGB LED calibration, remote start) and starts no test, so
    // that every run ends with the same results however loaded the machine.
    const juce::TemporaryFile scratch(".script");
    ASSERT_TRUE(scratch.getFile().replaceWithText("+500 tap 136 44\n+500 tap 817 120\n+500 tap 1144 44\n"
                                                  "+500 tap 388 44\n+500 tap 1038 120\n+500 tap 640 44\n"));
    std::string why;
    const VxTest::ScriptedRun run = VxTest::RunScript(scratch.getFile().getFullPathName(), {}, why, {"--repeat", "3"});
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(run.status, 0u) << run.output;
    std::vector<int> heap;
    for (const char* line : {"run 1 of 3: resident ", "run 2 of 3: resident ", "run 3 of 3: resident "})
    {
        EXPECT_TRUE(run.output.contains(line)) << line << "\n" << run.output;
        heap.push_back(run.output.fromFirstOccurrenceOf(line, false, false)
                           .fromFirstOccurrenceOf("heap in use ", false, false)
                           .getIntValue());
    }
    EXPECT_EQ(run.results.at("viewDevice/device/remoteStartTest"), "untested");
    // The application's objects go with each run: what a run leaves behind
    // would show as the heap growing by its window and pages (some 17 MB),
    // far beyond what the allocator's own caches move between runs.
    ASSERT_EQ(heap.size(), 3u);
    EXPECT_LT(heap[2] - heap[1], 4096) << run.output;
}

// The tools' log is the process's, kept over a soak's runs; a run's wait for
// a tool's call sees only the calls of its own run.  Each run's power key
// switches the device off through poweroff, and each run's last picture
// waits for its own call: a wait met by the run before's call would take the
// picture during the countdown, and its run would end before its poweroff.
TEST(SimApp, EachRepeatedRunWaitsForItsOwnToolCall)
{
    const juce::TemporaryFile scratch(".script");
    ASSERT_TRUE(scratch.getFile().replaceWithText("+500 key power\n+0 wait tool poweroff\n"));
    std::string why;
    const VxTest::ScriptedRun run = VxTest::RunScript(scratch.getFile().getFullPathName(), {}, why, {"--repeat", "2"});
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(run.status, 0u) << run.output;
    EXPECT_TRUE(run.output.contains("run 2 of 2: resident ")) << run.output;
    juce::MemoryBlock calls;
    ASSERT_TRUE(run.folder.getChildFile("run/tools/calls").loadFileAsData(calls));
    const std::string log(static_cast<const char*>(calls.getData()), calls.getSize());
    const std::string powerOff("1\0poweroff\0", 11);
    int count = 0;
    for (size_t at = log.find(powerOff); at != std::string::npos; at = log.find(powerOff, at + 1))
        ++count;
    EXPECT_EQ(count, 2) << run.output;
}

// An unknown fault stops the simulator before the application runs, naming
// the faults it knows.
TEST(SimApp, AnUnknownFaultIsRefusedWithTheKnownOnes)
{
    const VxTest::RunFolder scratch;
    const juce::File folder = scratch.GetFile();
    juce::String output;
    EXPECT_EQ(RunSimAppStatus(folder, {"--fault", "board-on-fire"}, output), 64u);
    EXPECT_TRUE(output.contains("no fault \"board-on-fire\"")) << output;
    EXPECT_TRUE(output.contains("board-unplugged")) << output;
    EXPECT_FALSE(folder.getChildFile("screens/screen-0.png").exists()) << "the application never ran";
}

// A folder argument whose name is no valid UTF-8 stops the simulator before
// the application runs, saying which: a File could name only another folder,
// the one the name's conversion names (and JUCE, handed the bytes, wrote past
// its buffer).  Nothing is made of either name.
TEST(SimApp, FolderArgumentsNamedByNoValidUtf8AreRefused)
{
    const VxTest::RunFolder scratch;
    const std::string root = scratch.GetFile().getFullPathName().toStdString();
    const std::string named = root + "/" + VxTest::kMalformedName;
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        const char* told;
    } cases[] = {
        {"the picture folder", {named, "--resources", VX_SOURCE_DIR "/Resources"}, "the picture folder's name"},
        {"the resources", {root + "/screens", "--resources", named}, "the resources folder's name"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(RunSimAppWithBytes(c.arguments, root + "/output.txt", output), 64) << output;
        EXPECT_NE(output.find(std::string(c.told) + " is no valid UTF-8: " + root + "/" +
                              VxTest::kMalformedNameMadeValid + "\n"),
                  std::string::npos)
            << output;
        EXPECT_FALSE(std::filesystem::exists(named));
        EXPECT_FALSE(std::filesystem::exists(root + "/" + VxTest::kMalformedNameMadeValid));
        EXPECT_FALSE(std::filesystem::exists(root + "/screens"));
    }
}

// What the simulator is started with cannot keep it from its first picture:
// a font file whose name is no valid UTF-8 in ~/.fonts (JUCE's walk wrote past
// its buffer at the first text), links back up in a JUCE_FONT_PATH folder
// (JUCE's walk never ended), a working folder so named with the picture
// folder given through "/.." (JUCE placed that path in the working folder),
// font collections that claim millions of faces (FreeType never finished the
// list) and an empty HOME (the settings were written to the root folder); none
// of them asserts.
TEST(SimApp, StartsWhateverItsFontFoldersAndWorkingFolderHold)
{
    std::string why;
    if (!VxTest::PrivateSystemBus::Start(why))
        GTEST_SKIP() << why;

    const VxTest::RunFolder scratch;
    const std::string root = scratch.GetFile().getFullPathName().toStdString();
    const std::string home = root + "/home";
    const std::string loop = root + "/fonts";
    const std::string malformed = root + "/" + VxTest::kMalformedName;
    std::filesystem::create_directories(home + "/.fonts");
    std::filesystem::create_directories(loop);
    std::filesystem::create_directories(malformed);
    std::ofstream(home + "/.fonts/" + VxTest::kMalformedName + ".ttf").close();
    std::filesystem::create_symlink(".", loop + "/a");
    std::filesystem::create_symlink(".", loop + "/b");
    // Font collections whose headers claim millions of faces, sparse: FreeType
    // read the whole table of faces at the open of each.
    const std::string crowded = root + "/crowded";
    std::filesystem::create_directories(crowded + "/.fonts");
    const auto writeCollection = [&](const char* name, std::uint32_t faces, std::uintmax_t size) {
        const std::string path = crowded + "/.fonts/" + name;
        // "ttcf", version 1.0, then the count, big-endian.
        const char header[12] = {
            't', 't', 'c', 'f', 0, 1, 0, 0, char(faces >> 24), char(faces >> 16), char(faces >> 8), char(faces)};
        std::ofstream(path, std::ios::binary).write(header, sizeof header);
        std::filesystem::resize_file(path, size);
    };
    writeCollection("Sixty.ttf", 60000000, 2000000000);
    writeCollection("Fifteen.ttf", 15000000, 60000000);

    const struct
    {
        const char* name;
        std::vector<std::string> variables;
        std::string working, pictures, told;
    } cases[] = {
        {"a malformed font name in ~/.fonts", {"HOME=" + home}, root, root + "/first", "Fonts: skipped an entry"},
        {"a link loop in a JUCE_FONT_PATH folder",
         {"HOME=" + home, "JUCE_FONT_PATH=" + loop + ";/usr/share/fonts"},
         root,
         root + "/second",
         "ended with status 0"},
        {"a malformed working folder and a picture folder through /..",
         {},
         malformed,
         "/.." + root + "/third",
         "working in / instead"},
        {"font collections that claim millions of faces in ~/.fonts",
         {"HOME=" + crowded},
         root,
         root + "/fourth",
         "Fonts: left out " + crowded + "/.fonts/Fifteen.ttf: it claims 15000000 faces"},
        // The settings live in memory: nothing is written outside the
        // simulator's folders (the root folder's UserSettings.ini was).
        {"an empty HOME", {"HOME="}, root, root + "/fifth", "UserSettings.ini has no folder (no home)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string output;
        const std::vector<std::string> arguments{c.pictures, "--resources", VX_SOURCE_DIR "/Resources", "--shots", "1"};
        EXPECT_EQ(RunSimAppWithBytes(arguments, root + "/output.txt", output, c.variables, c.working), 0) << output;
        EXPECT_NE(output.find(c.told), std::string::npos) << output;
        EXPECT_EQ(output.find("JUCE Assertion failure"), std::string::npos) << output;
        const std::string picture =
            (c.pictures.rfind("/..", 0) == 0 ? c.pictures.substr(3) : c.pictures) + "/screen-0.png";
        EXPECT_TRUE(juce::ImageFileFormat::loadFrom(juce::File(picture)).isValid()) << picture;
    }
    VxTest::PrivateSystemBus::Stop();
    EXPECT_FALSE(std::filesystem::exists("/UserSettings.ini"));
    // Before the run folder's own removal: JUCE's walk would decode the names.
    std::filesystem::remove_all(root);
}

// The platter motor's four speeds and directions against the simulated
// board's motor, then the fan against the simulated fan controller, each
// started from its page: both tabs end in the passed look.
TEST(SimApp, ScriptedMotorAndFanRunsPass)
{
    std::string why;
    const VxTest::ScriptedRun run = VxTest::RunScript("motor-fan.script", {}, why);
    if (!why.empty())
        GTEST_SKIP() << why;
    const juce::String& output = run.output;
    ASSERT_EQ(run.status, 0u) << output;
    const juce::Image motor = juce::ImageFileFormat::loadFrom(run.Picture("motor-passed"));
    const juce::Image fan = juce::ImageFileFormat::loadFrom(run.Picture("fan-passed"));
    ASSERT_TRUE(motor.isValid() && fan.isValid()) << output;
    EXPECT_EQ(motor.getPixelAt(480, 100).getARGB(), kPassedTab) << "motor\n" << output;
    EXPECT_EQ(fan.getPixelAt(560, 100).getARGB(), kPassedTab) << "fan\n" << output;
    EXPECT_EQ(run.results.at("viewDevice/device/motorTest"), "passed");
    EXPECT_EQ(run.results.at("viewDevice/system/fanTest"), "passed");
}

// The audio output page plays into the device's card on the simulated device:
// output 1 tapped on the 44.1 kHz tab, the card's recording saved beside the
// pictures holds the 1 kHz sine on its first channel and silence on the others.
TEST(SimApp, TheAudioPagePlaysOutputOneIntoTheCardsRecording)
{
    std::string why;
    const VxTest::ScriptedRun run = VxTest::RunScript("audio-out.script", {}, why);
    if (!why.empty())
        GTEST_SKIP() << why;
    const juce::String& output = run.output;
    ASSERT_EQ(run.status, 0u) << output;
    const juce::File& folder = run.folder;

    const juce::File wav = folder.getChildFile("audio-out.wav");
    EXPECT_TRUE(output.contains(wav.getFullPathName())) << output;
    juce::WavAudioFormat format;
    const std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(wav.createInputStream().release(), true));
    ASSERT_NE(reader, nullptr) << output;
    EXPECT_EQ(reader->numChannels, 4u);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    ASSERT_GT(reader->lengthInSamples, 44100) << "a second at least";
    juce::AudioBuffer<float> played(4, static_cast<int>(reader->lengthInSamples));
    ASSERT_TRUE(reader->read(&played, 0, played.getNumSamples(), 0, true, true));

    for (int channel = 1; channel < 4; ++channel)
        EXPECT_EQ(played.getMagnitude(channel, 0, played.getNumSamples()), 0.0f) << "channel " << channel;

    // From the first sample played on, 1 kHz near full scale: 44.1 samples
    // between rising zero crossings.  The card plays in real time, so a late
    // application leaves a silent gap now and then: the typical spacing counts.
    const float* sine = played.getReadPointer(0);
    int first = 0;
    while (first < played.getNumSamples() && sine[first] == 0.0f)
        ++first;
    ASSERT_LT(first + 44100, played.getNumSamples()) << "a second of the sine at least";
    std::vector<int> spacings;
    for (int i = first + 1, last = -1; i < first + 44100; ++i)
        if (sine[i - 1] <= 0.0f && sine[i] > 0.0f)
        {
            if (last >= 0)
                spacings.push_back(i - last);
            last = i;
        }
    ASSERT_GE(spacings.size(), 100u);
    std::nth_element(spacings.begin(), spacings.begin() + spacings.size() / 2, spacings.end());
    const int median = spacings[spacings.size() / 2];
    EXPECT_TRUE(median == 44 || median == 45) << median << " samples between rising zero crossings";
    EXPECT_GT(played.getMagnitude(0, first, 44100), 0.99f);
}

TEST(SimApp, AnUnreadableScriptStopsTheSimulatorWithTheLinesNumber)
{
    const VxTest::RunFolder scratch;
    const juce::File folder = scratch.GetFile();
    const juce::File script = folder.getChildFile("bad.script");
    ASSERT_TRUE(script.replaceWithText("100 tap 640 44\n200 tap 1300 44\n"));

    juce::String output;
    EXPECT_EQ(RunSimAppStatus(folder, {"--script", script.getFullPathName()}, output), 64u);
    EXPECT_TRUE(output.contains("line 2: (1300, 44) is off the 1280 x 800 screen")) << output;
    EXPECT_FALSE(folder.getChildFile("screens/screen-0.png").exists()) << "the application never ran";
}

// A wait holds the script until what it waits for is there: the memory test
// passed (the picture after it shows the results of that moment), a tool the
// start-up ran.  Its time is the script's waits', not the script's own.
TEST(SimApp, AWaitStepHoldsTheScriptUntilItsConditionHolds)
{
    const juce::TemporaryFile script(".script");
    ASSERT_TRUE(script.getFile().replaceWithText("+500 tap 640 44\n+300 tap 101 120\n+300 tap 134 352\n"
                                                 "+0 wait test viewDevice/system/memoryTest passed within 30000\n"
                                                 "+0 shot memory-passed\n"
                                                 "+0 wait tool hciconfig hci0 up within 5000\n"));
    std::string why;
    const VxTest::ScriptedRun run = VxTest::RunScript(script.getFile().getFullPathName(), {}, why);
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(run.status, 0u) << run.output;
    const juce::String atShot = run.folder.getChildFile("memory-passed.results.txt").loadFileAsString();
    EXPECT_TRUE(atShot.contains("viewDevice/system/memoryTest passed\n")) << atShot;
    EXPECT_TRUE(atShot.contains("viewDevice/system/fanTest untested\n")) << atShot;
    // How long the wait itself took is not checked: on a loaded machine the
    // tap's picture may settle after the RAM test (about a second) is over.
    EXPECT_TRUE(run.output.contains("the script's times 1100 ms, its waits ")) << run.output;
}

// A wait that is not met within its bound, or that names no test on the
// screen, stops the run with status 4 and the step's file and line (the
// included file's) and what it saw; what came before is saved.
TEST(SimApp, AWaitThatIsNotMetStopsTheRunWithItsFileAndLine)
{
    const VxTest::RunFolder scratch;
    const juce::File folder = scratch.GetFile();
    const juce::File part = folder.getChildFile("part.script");
    ASSERT_TRUE(part.replaceWithText("# the memory test is never started\n"
                                     "+100 wait test viewDevice/system/memoryTest passed within 1500\n"
                                     "+0 shot never\n"));
    const struct
    {
        const char* script;
        const char* told;
    } cases[] = {
        {"+500 tap 640 44\ninclude part.script\n",
         "/part.script:2: the test viewDevice/system/memoryTest to be passed not seen within 1500 ms; it is untested"},
        {"+500 tap 640 44\n+0 wait test viewDevice/system/noSuchTest ended\n",
         "/whole.script:2: no test viewDevice/system/noSuchTest on the screen"},
        {"+500 wait tool poweroff within 1000\n",
         "/whole.script:1: a call of \"poweroff\" in the tools' log not seen within 1000 ms"},
        // The clock's page lies behind the memory page until the memory test passed.
        {"+500 tap 640 44\n+0 wait page viewDevice/system/rtcTest within 1500\n",
         "/whole.script:2: the page of viewDevice/system/rtcTest on the screen not seen within 1500 ms; it is hidden"},
        // Nothing plays.
        {"+500 wait sound 500 within 1500\n",
         "/whole.script:1: 500 ms of sound from the card's outputs not seen within 1500 ms; it played 0 ms"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        const juce::File whole = folder.getChildFile("whole.script");
        ASSERT_TRUE(whole.replaceWithText(c.script));
        std::string why;
        const VxTest::ScriptedRun run = VxTest::RunScript(whole.getFullPathName(), {}, why);
        if (!why.empty())
            GTEST_SKIP() << why;
        EXPECT_EQ(run.status, 4u) << run.output;
        EXPECT_TRUE(run.output.contains(folder.getFullPathName() + c.told)) << run.output;
        EXPECT_TRUE(run.folder.getChildFile("screen-0.png").existsAsFile()) << run.output;
        EXPECT_FALSE(run.Picture("never").existsAsFile()) << run.output;
    }
}

// Without a system bus the application's start-up fails: it shows its error
// box, and ends with its own status (70) once the box is answered.  The
// panel's keys go where the last touch was: after a script's taps beside the
// box, the Return the simulator answers it with goes to the box itself.  A
// failure of the run before (a wait for a test the box hides, 4) stays the
// run's status.  The operator's break (SIGINT) ends the application with its
// own status (1), apart from the simulator's refusal of bad arguments (64).
TEST(SimApp, TheExitStatusIsTheRunsFirstFailureOrTheApplicationsOwn)
{
    const struct
    {
        const char* name;
        const char* script;
        bool interrupted;
        juce::uint32 status;
        const char* told;
    } cases[] = {
        {"taps beside the box", "+500 tap 136 44\n+500 tap 640 44\n", false, 70u, "ended with status 70"},
        {"a wait that fails after the taps", "+500 tap 136 44\n+0 wait test viewDevice ended\n", false, 4u,
         "taps.script:2: no test viewDevice on the screen"},
        {"the operator's break", "", true, 1u, "the screen is in"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VxTest::RunFolder scratch;
        const juce::File folder = scratch.GetFile();
        const juce::File script = folder.getChildFile("taps.script");
        ASSERT_TRUE(script.replaceWithText(c.script));
        const juce::File screens = folder.getChildFile("screens");
        // The break comes once the first picture is saved, as the operator's
        // Ctrl-C on a running application ("-" for none).
        const juce::String breakAfter =
            c.interrupted ? screens.getChildFile("screen-0.png").getFullPathName() : juce::String("-");
        juce::StringArray command{"/bin/sh",
                                  "-c",
                                  "picture=$1; shift; \"$@\" & app=$!\n"
                                  "if [ \"$picture\" != - ]; then\n"
                                  "  while kill -0 $app 2>/dev/null && [ ! -e \"$picture\" ]; do sleep 0.1; done\n"
                                  "  kill -INT $app\n"
                                  "fi\n"
                                  "wait $app",
                                  "sh",
                                  breakAfter,
                                  "/usr/bin/env",
                                  "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + folder.getFullPathName() + "/no-bus"};
        for (const auto& word : VxTest::ProgramCommand(VX_SIM_APP))
            command.add(word);
        command.addArray(juce::StringArray{screens.getFullPathName(), "--resources", VX_SOURCE_DIR "/Resources"});
        if (!c.interrupted)
            command.addArray(juce::StringArray{"--script", script.getFullPathName()});
        else
            command.addArray(juce::StringArray{"--shots", "1000"});
        juce::ChildProcess app;
        ASSERT_TRUE(app.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const juce::String output = app.readAllProcessOutput();
        ASSERT_TRUE(app.waitForProcessToFinish(60000)) << output;
        EXPECT_EQ(app.getExitCode(), c.status) << output;
        EXPECT_TRUE(output.contains(c.told)) << output;
        EXPECT_FALSE(output.contains("did not end within")) << output;
        if (!c.interrupted)
        {
            EXPECT_TRUE(output.contains("ended with status 70")) << "the box answered\n" << output;
        }
    }
}

// A step is due at its time plus what the waits before it took, compared in
// 64 bits: in 32, a time near 2^32 ms plus the waits wraps round to a small
// number, and the step would be sent at once.
TEST(SimAppRules, AStepIsDueAtItsTimePlusTheWaits)
{
    constexpr std::uint32_t kLast = UINT32_MAX;
    const struct
    {
        std::uint32_t since;
        std::uint32_t time;
        std::uint64_t waited;
        bool due;
    } cases[] = {
        {0, 0, 0, true},
        {999, 1000, 0, false},
        {1000, 1000, 0, true},
        // A wait of half a second puts the step back by as much.
        {1499, 1000, 500, false},
        {1500, 1000, 500, true},
        // 2^32 - 1 + 1 is 0 in 32 bits; 2^32 - 10 + 20 is 10.
        {0, kLast, 1, false},
        {5, kLast - 9, 20, false},
        {kLast, kLast, 0, true},
        {kLast, kLast, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimApp::stepIsDue(c.since, c.time, c.waited), c.due)
            << c.since << " ms after the first picture, the step at " << c.time << " ms after waits of " << c.waited;
}

// The run's first failure is its status: the simulator's own during the run
// (no picture 2, a picture not saved 3, a step 4), then a repeated run's
// results (5), then the application's own.  An application that does not end
// in time ends the run with 6 only when nothing failed before.
TEST(SimAppRules, TheRunsFirstFailureIsItsStatus)
{
    EXPECT_EQ(SimApp::notEndedStatus(0), SimApp::kNotEndedStatus);
    EXPECT_EQ(SimApp::notEndedStatus(SimApp::kStepFailedStatus), SimApp::kStepFailedStatus);
    EXPECT_EQ(SimApp::notEndedStatus(SimApp::kNoPictureStatus), SimApp::kNoPictureStatus);
    const struct
    {
        int run;
        int soak;
        int application;
        int status;
    } cases[] = {
        {0, 0, 0, 0},
        {0, 0, 70, 70},
        {0, 0, 1, 1},
        {SimApp::kStepFailedStatus, 0, 70, SimApp::kStepFailedStatus},
        {SimApp::kNotSavedStatus, SimApp::kResultsDifferStatus, 0, SimApp::kNotSavedStatus},
        {0, SimApp::kResultsDifferStatus, 0, SimApp::kResultsDifferStatus},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimApp::exitStatus(c.run, c.soak, c.application), c.status)
            << c.run << ", " << c.soak << ", " << c.application;
    // Bad arguments are told apart from the application's break.
    EXPECT_NE(SimApp::kUsageStatus, 1);
}

// The operator's run of the Switches page through the controller board: each
// of the 40 buttons pressed and released turns its label to the passed look;
// with the last one the page's tab does too and the UI tab moves on to the
// Faders page, and a tap on the Switches tab shows the passed page again.
TEST(SimApp, AScriptedRunOfTheBoardsButtonsPassesTheSwitchesPage)
{
    std::string why;
    const VxTest::ScriptedRun run = VxTest::RunScript("switches.script", {}, why);
    if (!why.empty())
        GTEST_SKIP() << why;
    const juce::String& output = run.output;
    ASSERT_EQ(run.status, 0u) << output;

    const juce::Image page = juce::ImageFileFormat::loadFrom(run.Picture("switches-open"));
    const juce::Image movedOn = juce::ImageFileFormat::loadFrom(run.Picture("switches-moved-on"));
    ASSERT_TRUE(page.isValid()) << output;
    ASSERT_TRUE(movedOn.isValid()) << output;
    // The Switches tab's button: not passed before the first press, passed
    // once the UI tab moved on after the last release, with the Faders tab's
    // selected.
    EXPECT_NE(page.getPixelAt(30, 100).getARGB(), kPassedTab) << output;
    EXPECT_EQ(movedOn.getPixelAt(30, 100).getARGB(), kPassedTab) << output;
    EXPECT_EQ(movedOn.getPixelAt(210, 100).getARGB(), kSelectedTab) << output;
    // Every label passed.
    ExpectGolden(run.Picture("switches-passed"), "screen-switches-passed.png", output);
    EXPECT_EQ(run.results.at("viewDevice/ui/switchTest"), "passed");
}

// The other pages of the board's controls, each run on its own: the faders
// moved from top to bottom, the encoders turned on and back, the platter turned
// a revolution on and one back.  The page's tab turns to the passed look with
// the last message and the UI tab moves on, and a tap on the page's tab shows
// the passed page again.
TEST(SimApp, ScriptedRunsOfTheBoardsControlsPassTheirPages)
{
    const struct
    {
        const char* name; // of the script and its pictures
        int tabX;         // inside the page's tab button
        const char* test;
        const char* golden;
    } cases[] = {
        {"faders", 210, "viewDevice/ui/potTest", "screen-faders-passed.png"},
        {"encoders", 389, "viewDevice/ui/encoderTest", "screen-encoders-passed.png"},
        {"platter", 568, "viewDevice/ui/platterTest", "screen-platter-passed.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::String name(c.name);
        std::string why;
        const VxTest::ScriptedRun run = VxTest::RunScript(name + ".script", {}, why);
        if (!why.empty())
            GTEST_SKIP() << why;
        const juce::String& output = run.output;
        ASSERT_EQ(run.status, 0u) << output;

        const juce::Image page = juce::ImageFileFormat::loadFrom(run.Picture(name + "-open"));
        const juce::Image movedOn = juce::ImageFileFormat::loadFrom(run.Picture(name + "-moved-on"));
        ASSERT_TRUE(page.isValid()) << output;
        ASSERT_TRUE(movedOn.isValid()) << output;
        EXPECT_NE(page.getPixelAt(c.tabX, 100).getARGB(), kPassedTab) << output;
        EXPECT_EQ(movedOn.getPixelAt(c.tabX, 100).getARGB(), kPassedTab) << output;
        ExpectGolden(run.Picture(name + "-passed"), c.golden, output);
        EXPECT_EQ(run.results.at(c.test), "passed");
    }
}
