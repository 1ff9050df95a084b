// The System, Diagnostic and Calibration tabs as the operator goes through
// them (sim/scripts/run-system.script), on a good unit and on units with one
// fault each: the results table of those tabs, and a last tap that shows the
// application still answering.  Run alone, the fragment leaves the serial
// number page closed: it opens only once the UI and Device tabs passed too.

#include "tests/sim/app/SimAppRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using Results = std::map<std::string, std::string>;

const std::vector<std::string> kTabs = {"viewDevice/system", "viewDevice/diagnostic", "viewDevice/calibration"};

// Every test module row of the three tabs on a good unit.
const Results kGoodUnit = {
    {"viewDevice/system", "untested"},
    {"viewDevice/system/memoryTest", "passed"},
    {"viewDevice/system/rtcTest", "passed"},
    {"viewDevice/system/rtcTest/manualVerificationTest", "passed"},
    {"viewDevice/system/supercapTest", "passed"},
    {"viewDevice/system/fanTest", "passed"},
    {"viewDevice/system/macTest", "passed"},
    {"viewDevice/system/versionTest", "passed"},
    {"viewDevice/system/versionTest/manualVerificationTest", "passed"},
    // Closed until every other test of the unit passed.
    {"viewDevice/system/serialTest", "untested"},
    // The diagnostic and calibration pages hold no tests of their own.
    {"viewDevice/diagnostic", "untested"},
    {"viewDevice/diagnostic/motorDiagnostic", "untested"},
    {"viewDevice/diagnostic/systemInfo", "untested"},
    {"viewDevice/calibration", "untested"},
    {"viewDevice/calibration/rgbLedCalibration", "untested"},
};

juce::StringArray FragmentLines()
{
    juce::StringArray lines;
    lines.addLines(juce::File(VX_SOURCE_DIR "/sim/scripts/run-system.script").loadFileAsString());
    return lines;
}

// The pictures the fragment names (its shot steps): one of every page of the
// three tabs.
juce::StringArray PagePictures()
{
    juce::StringArray pictures;
    for (const juce::String& line : FragmentLines())
    {
        juce::StringArray words;
        words.addTokens(line, " ", "");
        words.removeEmptyStrings();
        if (words.size() == 3 && words[1] == "shot")
            pictures.add(words[2]);
    }
    return pictures;
}

// The fragment as the unit's operator goes through it, then a tap on the
// System tab and its picture: the application still takes the operator's
// input after the run.  Alone, the fragment finds the serial number page
// closed: its Program tap does nothing, so the wait for the programming's end
// is one for the test still untested, and the System tab stays.
juce::File WriteScript(const juce::File& folder, const std::vector<VxTest::ScriptEdit>& edits)
{
    std::vector<VxTest::ScriptEdit> all = {
        {"serial-programmed", "+0 wait test viewDevice/system/serialTest untested", true},
        {"system-moved-on", "+0 wait page viewDevice/system", true}};
    all.insert(all.end(), edits.begin(), edits.end());
    const juce::String text =
        VxTest::WithEdits(juce::File(VX_SOURCE_DIR "/sim/scripts/run-system.script").loadFileAsString(), all);
    const juce::File script = folder.getChildFile("run-system-then-answers.script");
    EXPECT_TRUE(script.replaceWithText(text + "+300 tap 640 44\n+300 shot answers\n"));
    return script;
}

void ExpectAnswers(const VxTest::ScriptedRun& run)
{
    const juce::Image picture = juce::ImageFileFormat::loadFrom(run.Picture("answers"));
    const juce::Image before = juce::ImageFileFormat::loadFrom(run.Picture("calibration-rgb-leds"));
    ASSERT_TRUE(picture.isValid() && before.isValid()) << run.output;
    // The System tab's pages are back: where the Calibration tab's strip
    // was empty, the serial number page's tab button.
    EXPECT_NE(picture.getPixelAt(1175, 120).getARGB(), before.getPixelAt(1175, 120).getARGB()) << run.output;
}

struct FaultCase
{
    const char* fault;
    Results changed;
    // Where the operator's run differs: a failed page stays rather than
    // move on.
    std::vector<VxTest::ScriptEdit> edits;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << (c.fault[0] == '\0' ? "a good unit" : c.fault);
}

class SystemRun : public testing::TestWithParam<FaultCase>
{
};

TEST_P(SystemRun, TheTabsEndWithTheirResultsAndTheApplicationAnswers)
{
    const FaultCase& c = GetParam();
    const juce::TemporaryFile scratch;
    ASSERT_TRUE(scratch.getFile().createDirectory());
    std::string why;
    const VxTest::ScriptedRun run =
        VxTest::RunScript(WriteScript(scratch.getFile(), c.edits).getFullPathName(),
                          c.fault[0] == '\0' ? juce::StringArray() : juce::StringArray{c.fault}, why);
    if (!why.empty())
        GTEST_SKIP() << why;

    Results expected = kGoodUnit;
    for (const auto& [path, result] : c.changed)
        expected[path] = result;
    {
        SCOPED_TRACE(
            "the rows of these tabs are kGoodUnit's (SystemRunTest.cpp): a new test module gets its row there");
        VxTest::ExpectResults(run, expected, kTabs);
    }
    VxTest::ExpectOnlyAssertions(run);
    ExpectAnswers(run);

    // A picture of every page of the three tabs.
    const juce::StringArray pages = PagePictures();
    EXPECT_FALSE(pages.isEmpty()) << "no shot steps in run-system.script";
    for (const juce::String& page : pages)
        EXPECT_TRUE(run.Picture(page).existsAsFile()) << page;
}

INSTANTIATE_TEST_SUITE_P(
    Units, SystemRun,
    testing::Values(FaultCase{"", {}, {}},
                    // The fan controller never reports a speed.
                    FaultCase{"fan-silent",
                              {{"viewDevice/system", "failed"}, {"viewDevice/system/fanTest", "failed"}},
                              {{"fan-moved-on", "+0 wait test viewDevice/system/fanTest failed", true}}},
                    // A RAM cell that does not hold the second pattern.
                    FaultCase{"ram-mismatch",
                              {{"viewDevice/system", "failed"}, {"viewDevice/system/memoryTest", "failed"}},
                              {{"memory-moved-on", "+0 wait test viewDevice/system/memoryTest failed", true}}}),
    [](const testing::TestParamInfo<FaultCase>& info) {
        std::string name = info.param.fault[0] == '\0' ? "GoodUnit" : info.param.fault;
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name;
    });
} // namespace
