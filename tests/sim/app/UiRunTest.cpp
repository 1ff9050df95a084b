// The operator's run of the UI tab on the simulated device
// (sim/scripts/run-ui.script): on a good unit every test of its pages and of
// the touch overlays passes; on a unit with one fault the test the fault
// touches fails, every other one passes, and the application still answers.
// Where a test's verdict is the operator's, the faulty unit's run differs from
// the good one at the script's "# @<name>" lines, as the operator answers what
// the unit showed.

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

// The rows of the UI tab and of the touch overlays (direct children of the top control).
const std::vector<std::string> kUiRows = {"viewDevice/ui", "followFingerTest", "matchFingerTest"};

// Every test module row of the UI tab and the overlays, passed.
Results AllPassed()
{
    Results rows;
    for (const char* path :
         {"viewDevice/ui", "viewDevice/ui/switchTest", "viewDevice/ui/potTest", "viewDevice/ui/potTest/pot01StopTime",
          "viewDevice/ui/potTest/pot02PitchFader", "viewDevice/ui/encoderTest",
          "viewDevice/ui/encoderTest/encoder01Main", "viewDevice/ui/encoderTest/encoder02AutoLoop",
          "viewDevice/ui/platterTest", "viewDevice/ui/platterTest/pot", "viewDevice/ui/ledTest",
          "viewDevice/ui/ledTest/manualVerificationTest", "viewDevice/ui/ctpTest", "viewDevice/ui/displayTest",
          "viewDevice/ui/displayTest/manualVerificationTest", "followFingerTest",
          "followFingerTest/manualVerificationTest", "matchFingerTest"})
        rows[path] = "passed";
    for (const char* button : VxTest::kSwitchButtons)
        rows[std::string("viewDevice/ui/switchTest/") + button] = "passed";
    return rows;
}

juce::String GoodFragment()
{
    return juce::File(VX_SOURCE_DIR "/sim/scripts/run-ui.script").loadFileAsString();
}

using VxTest::DifferingPixels;

// The picture after the script's first step that is the given one.
juce::Image PictureAfter(const VxTest::ScriptedRun& run, const juce::String& script, const juce::String& step)
{
    juce::StringArray lines;
    lines.addLines(script);
    int number = 0;
    for (const auto& line : lines)
    {
        if (line.trim().isEmpty() || line.startsWith("#"))
            continue;
        ++number;
        if (line.fromFirstOccurrenceOf(" ", false, false) == step)
            return juce::ImageFileFormat::loadFrom(run.folder.getChildFile("screen-" + juce::String(number) + ".png"));
    }
    ADD_FAILURE() << "no step " << step;
    return {};
}

// The fifth finger in the bottom right corner, and where its marker shows.
constexpr const char* kCornerStep = "move 1180 700 finger 4";
const juce::Point<int> kCornerMarker{1180, 700};

juce::StringArray LitLeds(const VxTest::ScriptedRun& run)
{
    juce::StringArray lines;
    lines.addLines(run.folder.getChildFile("board-leds.txt").loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

// A good unit: every test of the UI tab passes, each page has its picture,
// and the board lit every single-colour LED of the LED test.
TEST(UiRun, AGoodUnitPassesEveryTestOfTheUiTab)
{
    std::string why;
    const VxTest::ScriptedRun run = VxTest::RunScript("run-ui.script", {}, why);
    if (!why.empty())
        GTEST_SKIP() << why;
    VxTest::ExpectResults(run, AllPassed(), kUiRows);
    VxTest::ExpectOnlyAssertions(run);
    for (const char* page :
         {"ui-switches", "ui-faders", "ui-encoders", "ui-platter", "ui-leds", "ui-touch", "ui-display"})
        EXPECT_TRUE(juce::ImageFileFormat::loadFrom(run.Picture(page)).isValid()) << page << "\n" << run.output;
    EXPECT_EQ(LitLeds(run).size(), 31) << run.output;
    EXPECT_TRUE(LitLeds(run).contains("note 45"));
    // The fifth finger's marker followed it into the corner.
    const juce::Image corner = PictureAfter(run, GoodFragment(), kCornerStep);
    ASSERT_TRUE(corner.isValid()) << run.output;
    EXPECT_NE(corner.getPixelAt(kCornerMarker.x, kCornerMarker.y).getARGB(), 0xFF000000u);
}

struct FaultCase
{
    const char* fault;
    // How the operator's run differs on that unit.
    std::vector<VxTest::ScriptEdit> edits;
    // The rows that differ from the good unit's.
    Results rows;
    // The board's LED that never lit ("note <number>"), if any.
    const char* darkLed = nullptr;
    // The fifth finger's marker is lost in the corner.
    bool cornerMarkerLost = false;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.fault;
}

class UiRunFault : public testing::TestWithParam<FaultCase>
{
};

// A faulty unit: the rows the fault touches as the table says, every other one
// as on a good unit, the board's LEDs lit as the fault lets them; then a tap on
// another page still changes what the panel shows.
TEST_P(UiRunFault, TheTestTheFaultTouchesFailsAndTheOthersPass)
{
    const FaultCase& c = GetParam();
    const juce::TemporaryFile script(".script");
    const juce::String text = VxTest::WithEdits(GoodFragment(), c.edits) + "+100 tap 280 120\n";
    ASSERT_TRUE(script.getFile().replaceWithText(text));
    std::string why;
    const VxTest::ScriptedRun run = VxTest::RunScript(script.getFile().getFullPathName(), {c.fault}, why);
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(run.output.contains("sim_app: fault: ")) << run.output;

    Results expected = AllPassed();
    for (const auto& [path, result] : c.rows)
        expected[path] = result;
    VxTest::ExpectResults(run, expected, kUiRows);
    VxTest::ExpectOnlyAssertions(run);

    // What the board lit: on a good unit every single-colour LED of the LED test.
    const juce::StringArray lit = LitLeds(run);
    EXPECT_EQ(lit.size(), c.darkLed != nullptr ? 30 : 31) << lit.joinIntoString(" ");
    if (c.darkLed != nullptr)
    {
        EXPECT_FALSE(lit.contains(c.darkLed)) << lit.joinIntoString(" ");
    }

    // What the operator saw of the fifth finger in the corner.
    const juce::Image corner = PictureAfter(run, text, kCornerStep);
    ASSERT_TRUE(corner.isValid()) << run.output;
    EXPECT_EQ(corner.getPixelAt(kCornerMarker.x, kCornerMarker.y).getARGB() == 0xFF000000u, c.cornerMarkerLost);

    // The last tap went from the display page to the faders page.
    juce::Array<juce::File> pictures = run.folder.findChildFiles(juce::File::findFiles, false, "screen-*.png");
    ASSERT_GT(pictures.size(), 1) << run.output;
    const juce::Image display = juce::ImageFileFormat::loadFrom(run.Picture("ui-display"));
    const juce::Image faders = juce::ImageFileFormat::loadFrom(
        run.folder.getChildFile("screen-" + juce::String(pictures.size() - 1) + ".png"));
    ASSERT_TRUE(display.isValid() && faders.isValid()) << run.output;
    EXPECT_GT(DifferingPixels(display, faders, {0, 152, 1280, 648}), 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Faults, UiRunFault,
                         testing::Values(
                             // The USB LED never lights: the operator sees it dark where the screen
                             // shows it on, and answers "fail"; the failed page and the UI tab stay.
                             FaultCase{"led-dead-channel",
                                       {{"leds-verdict", "+300 tap 550 720", true},
                                        {"leds-moved-on", "+0 wait test viewDevice/ui/ledTest failed", true},
                                        {"ui-moved-on", "+0 wait test viewDevice/ui/displayTest passed", true}},
                                       {{"viewDevice/ui", "failed"},
                                        {"viewDevice/ui/ledTest", "failed"},
                                        {"viewDevice/ui/ledTest/manualVerificationTest", "failed"}},
                                       "note 45",
                                       false},
                             // The fifth finger's marker vanishes in the bottom right corner: the
                             // operator answers "fail"; the corner's target is never hit, so the
                             // match-finger test stays open until the operator turns the encoder on.
                             FaultCase{"touch-corner",
                                       {{"touch-follow-verdict", "+100 tap 780 410", true},
                                        {"touch-leave", "+100 midi B0 06 01", false},
                                        {"touch-moved-on", "+0 wait test viewDevice/ui/ctpTest failed", true},
                                        {"ui-moved-on", "+0 wait test viewDevice/ui/displayTest passed", true}},
                                       {{"viewDevice/ui", "failed"},
                                        {"viewDevice/ui/ctpTest", "failed"},
                                        {"followFingerTest", "failed"},
                                        {"followFingerTest/manualVerificationTest", "failed"},
                                        {"matchFingerTest", "untested"}},
                                       nullptr,
                                       true}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             std::string name;
                             for (const char* at = info.param.fault; *at != 0; ++at)
                                 if (*at != '-')
                                     name += *at;
                             return name;
                         });

} // namespace
