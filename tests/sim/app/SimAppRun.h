#pragma once

// A scripted operator run of the application on the simulated device, run as
// a child process under a private system bus: its exit status, output,
// pictures and the results table it leaves (results.txt), and the check of
// that table against the one a test expects.  The run's folder goes with the
// run unless the test has failed by then: a failed test keeps it, with the
// output in output.txt, and prints where it is.

#include "tests/support/DBusTestBus.h"
#include "tests/support/Emulator.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VxTest
{

// The Switches page's 40 buttons, in the page's order: their rows are
// viewDevice/ui/switchTest/<name>.
inline constexpr const char* kSwitchButtons[] = {
    "button01EjectMedia",  "button02View",         "button03Source",        "button04Shortcuts",
    "button05Layer",       "button06Back",         "button07Forward",       "button08Load",
    "button09AutoLoopSet", "button10ManualLoopIn", "button11ManualLoopOut", "button12Censor",
    "button13TrackPrev",   "button14TrackNext",    "button15BeatJumpBack",  "button16BeatJumpForward",
    "button17Cue",         "button18PlayPause",    "button19MotorOnOff",    "button20Sync",
    "button21MasterDeck",  "button22KeyLock",      "button23SlipMode",      "button24PitchDown",
    "button25PitchUp",     "button26Shift",        "button27HotCueMode",    "button28SavedLoop",
    "button29RollMode",    "button30SlicerLoops",  "button31ParameterBack", "button32ParameterForward",
    "button33Pad01",       "button34Pad02",        "button35Pad03",         "button36Pad04",
    "button37Pad05",       "button38Pad06",        "button39Pad07",         "button40Pad08"};

// Where a run differs from a script of sim/scripts: the step after the
// script's "# @<marker>: ..." line replaced by the step given, or the step
// inserted after that line.
struct ScriptEdit
{
    const char* marker;
    const char* step;
    bool replaces;
};

inline juce::String WithEdits(const juce::String& text, const std::vector<ScriptEdit>& edits)
{
    juce::StringArray lines;
    lines.addLines(text);
    for (const auto& edit : edits)
    {
        int at = -1;
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(juce::String("# @") + edit.marker + ":"))
                at = i;
        EXPECT_GE(at, 0) << "no marker " << edit.marker;
        if (at < 0 || (edit.replaces && at + 1 >= lines.size()))
            continue;
        if (edit.replaces)
            lines.set(at + 1, edit.step);
        else
            lines.insert(at + 1, edit.step);
    }
    return lines.joinIntoString("\n") + "\n";
}

inline int DifferingPixels(const juce::Image& a, const juce::Image& b, const juce::Rectangle<int>& area)
{
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return differing;
}

// A run's own folder in the temporary directory: removed at the end of a
// test that passes so far, kept for a look when it has failed.  RunScript
// leaves sim_app's output in it (output.txt, the motor test's log among it),
// and sim_app its pictures and its own files (screens/, the motor's trace
// and the tools' calls in screens/run/).
class RunFolder
{
public:
    RunFolder() : mFolder(MakeFolder()) {}
    ~RunFolder()
    {
        if (!testing::Test::HasFailure())
            mFolder.deleteRecursively();
        else
            std::fprintf(stderr, "The failed run's folder is kept: %s\n", mFolder.getFullPathName().toRawUTF8());
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const juce::File& GetFile() const { return mFolder; }

private:
    // A name no parallel test takes.
    static juce::File MakeFolder()
    {
        std::string path = juce::File::getSpecialLocation(juce::File::tempDirectory)
                               .getChildFile("sim_app-run-XXXXXX")
                               .getFullPathName()
                               .toStdString();
        if (::mkdtemp(path.data()) == nullptr)
            ADD_FAILURE() << "cannot make " << path;
        return juce::File(path);
    }

    const juce::File mFolder;
};

struct ScriptedRun
{
    // 0xFFFF when sim_app did not start.
    juce::uint32 status = 0xFFFFu;
    juce::String output;
    // Goes with the run unless the test failed.
    std::shared_ptr<RunFolder> scratch;
    // The pictures' folder.
    juce::File folder;
    // The results table: a test module's path, its result.
    std::map<std::string, std::string> results;

    juce::File Picture(const juce::String& name) const { return folder.getChildFile(name + ".png"); }
};

/** Runs the script (a path, or a name in sim/scripts) with the faults and
    any further options of sim_app; a skipped test's reason in why when no
    system bus can be started. */
inline ScriptedRun RunScript(const juce::String& script, const juce::StringArray& faults, std::string& why,
                             const juce::StringArray& extra = {})
{
    ScriptedRun run;
    if (!PrivateSystemBus::Start(why))
        return run;
    why.clear();
    // BlueZ as tools/run.sh starts it; without python3-dbusmock the run goes on
    // without it (sim_app says so).
    MockBluez bluez;
    std::string noBluez;
    bluez.Start(noBluez);
    run.scratch = std::make_shared<RunFolder>();
    const juce::File root = run.scratch->GetFile();
    run.folder = root.getChildFile("screens");

    const juce::String path = script.containsChar('/') ? script : juce::String(VX_SOURCE_DIR "/sim/scripts/") + script;
    juce::StringArray command;
    for (const auto& word : ProgramCommand(VX_SIM_APP))
        command.add(word);
    command.addArray(
        juce::StringArray{run.folder.getFullPathName(), "--resources", VX_SOURCE_DIR "/Resources", "--script", path});
    for (const auto& fault : faults)
        command.addArray(juce::StringArray{"--fault", fault});
    command.addArray(extra);

    juce::ChildProcess app;
    if (app.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = app.readAllProcessOutput();
        app.waitForProcessToFinish(60000);
        run.status = app.getExitCode();
        root.getChildFile("output.txt").replaceWithText(run.output);
    }
    bluez.Stop();
    PrivateSystemBus::Stop();

    juce::StringArray lines;
    lines.addLines(run.folder.getChildFile("results.txt").loadFileAsString());
    for (const auto& line : lines)
        if (const int space = line.lastIndexOfChar(' '); space > 0)
            run.results[line.substring(0, space).toStdString()] = line.substring(space + 1).toStdString();
    return run;
}

/** The run ended well and its results table holds exactly the expected rows
    among those whose path starts with one of the prefixes (all rows for
    none). */
inline void ExpectResults(const ScriptedRun& run, const std::map<std::string, std::string>& expected,
                          const std::vector<std::string>& prefixes = {})
{
    ASSERT_EQ(run.status, 0u) << run.output;
    ASSERT_FALSE(run.results.empty()) << "no results table\n" << run.output;
    const auto chosen = [&prefixes](const std::string& path) {
        if (prefixes.empty())
            return true;
        for (const auto& prefix : prefixes)
            if (path.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    for (const auto& [path, result] : expected)
    {
        const auto found = run.results.find(path);
        if (found == run.results.end())
            ADD_FAILURE() << "no row " << path;
        else
            EXPECT_EQ(found->second, result) << path;
    }
    for (const auto& [path, result] : run.results)
        if (chosen(path) && expected.count(path) == 0)
            ADD_FAILURE() << "unexpected row " << path << " " << result;
}

// The results table saved beside a named picture: a test module's path, its
// result.
inline std::map<std::string, std::string> ResultsAt(const ScriptedRun& run, const char* picture)
{
    std::map<std::string, std::string> results;
    juce::StringArray lines;
    lines.addLines(run.folder.getChildFile(juce::String(picture) + ".results.txt").loadFileAsString());
    for (const auto& line : lines)
        if (const int space = line.lastIndexOfChar(' '); space > 0)
            results[line.substring(0, space).toStdString()] = line.substring(space + 1).toStdString();
    return results;
}

// The assertions a run printed ("JUCE Assertion failure in <file>:<line>"),
// by file name and line ("DeviceView.cpp:22"), each with its count.
inline std::map<std::string, int> Assertions(const ScriptedRun& run)
{
    std::map<std::string, int> found;
    const juce::String marker("Assertion failure in ");
    juce::StringArray lines;
    lines.addLines(run.output);
    for (const auto& line : lines)
        if (const int at = line.indexOf(marker); at >= 0)
        {
            const juce::String where = line.substring(at + marker.length()).trim();
            ++found[where.fromLastOccurrenceOf("/", false, false).toStdString()];
        }
    return found;
}

// A good unit's run prints no assertion; a faulty unit's run prints at most
// the ones its fault causes (file name and line, as Assertions names them).
inline void ExpectOnlyAssertions(const ScriptedRun& run, const std::vector<std::string>& caused = {})
{
    for (const auto& [where, count] : Assertions(run))
        if (std::find(caused.begin(), caused.end(), where) == caused.end())
            ADD_FAILURE() << count << " x Assertion failure in " << where;
}

} // namespace VxTest
