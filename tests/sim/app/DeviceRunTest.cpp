// The operator's run of the Device tab on the simulated device
// (sim/scripts/run-device.script): on a good unit every test of the tab
// passes; each fault of a faulty unit fails its own test and leaves the
// others as on the good unit, and the application still answers afterwards.

#include "tests/sim/app/SimAppRun.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr std::uint32_t kPassedLook = 0xFF1E7D3Au;
constexpr std::uint32_t kFailedLook = 0xFFB3261Eu;
constexpr std::uint32_t kUnderline = 0xFFFFFFFFu;

// The rows of the Device tab in the results table.
const char* const kPrefix = "viewDevice/device";

std::map<std::string, std::string> GoodUnit()
{
    std::map<std::string, std::string> rows;
    for (const char* path :
         {"viewDevice/device", "viewDevice/device/mediaTest", "viewDevice/device/ioTest", "viewDevice/device/motorTest",
          "viewDevice/device/audioOutTest", "viewDevice/device/audioOutTest/config44100",
          "viewDevice/device/audioOutTest/config44100/manualVerificationTest",
          "viewDevice/device/audioOutTest/config96000",
          "viewDevice/device/audioOutTest/config96000/manualVerificationTest", "viewDevice/device/remoteStartTest"})
        rows[path] = "passed";
    return rows;
}

// A page's status labels from the top, as its picture shows them.
struct Labels
{
    const char* picture;
    std::vector<std::uint32_t> looks;
};

juce::uint32 LookAt(const juce::Image& picture, int label)
{
    // The labels are 64 pixels apart below the page's top; their right ends hold no text.
    return picture.getPixelAt(450, 201 + 64 * label).getARGB();
}

void ExpectLabels(const VxTest::ScriptedRun& run, const Labels& labels)
{
    const juce::Image picture = juce::ImageFileFormat::loadFrom(run.Picture(labels.picture));
    ASSERT_TRUE(picture.isValid()) << labels.picture << "\n" << run.output;
    for (std::size_t i = 0; i < labels.looks.size(); ++i)
        EXPECT_EQ(LookAt(picture, static_cast<int>(i)), labels.looks[i])
            << labels.picture << " label " << i << ": " << run.Picture(labels.picture).getFullPathName();
}

// The fragment as the unit's operator goes through it, then a tap on the
// Media tab: the last picture shows the application still switching pages.
VxTest::ScriptedRun RunDeviceTab(const juce::StringArray& faults, const std::vector<VxTest::ScriptEdit>& edits,
                                 const juce::TemporaryFile& script, std::string& why)
{
    const juce::String fragment =
        VxTest::WithEdits(juce::File(VX_SOURCE_DIR "/sim/scripts/run-device.script").loadFileAsString(), edits) +
        "+500 tap 126 120\n";
    if (!script.getFile().replaceWithText(fragment))
    {
        why = "no room for the script";
        return {};
    }
    VxTest::ScriptedRun run = VxTest::RunScript(script.getFile().getFullPathName(), faults, why);
    if (why.empty() && run.output.contains("no BlueZ on the system bus"))
        why = "no mock BlueZ on the private bus (python3-dbusmock)";
    return run;
}

// The picture of the run's last step.
juce::File LastPicture(const VxTest::ScriptedRun& run)
{
    int last = -1;
    for (const auto& file : run.folder.findChildFiles(juce::File::findFiles, false, "screen-*.png"))
        last =
            std::max(last, file.getFileNameWithoutExtension().fromFirstOccurrenceOf("-", false, false).getIntValue());
    return run.folder.getChildFile("screen-" + juce::String(last) + ".png");
}

void ExpectStillAnswering(const VxTest::ScriptedRun& run)
{
    const juce::File last = LastPicture(run);
    const juce::Image picture = juce::ImageFileFormat::loadFrom(last);
    ASSERT_TRUE(picture.isValid()) << run.output;
    // The Media tab took the selection from the Remote start tab.
    EXPECT_EQ(picture.getPixelAt(126, 143).getARGB(), kUnderline) << last.getFullPathName();
    EXPECT_NE(picture.getPixelAt(1038, 143).getARGB(), kUnderline) << last.getFullPathName();
}
} // namespace

// Every page in order, each test started and every verdict given: the whole
// tab passes, and each page's picture shows its labels passed.
TEST(DeviceRun, AGoodUnitPassesEveryTestOfTheDeviceTab)
{
    const juce::TemporaryFile script(".script");
    std::string why;
    const VxTest::ScriptedRun run = RunDeviceTab({}, {}, script, why);
    if (!why.empty())
        GTEST_SKIP() << why;
    VxTest::ExpectResults(run, GoodUnit(), {kPrefix});
    VxTest::ExpectOnlyAssertions(run);
    ExpectLabels(run, {"device-media", std::vector<std::uint32_t>(5, kPassedLook)});
    ExpectLabels(run, {"device-io", std::vector<std::uint32_t>(4, kPassedLook)});
    ExpectLabels(run, {"device-motor", std::vector<std::uint32_t>(4, kPassedLook)});
    for (const char* page : {"device-audio", "device-remote"})
        EXPECT_TRUE(run.Picture(page).existsAsFile()) << page;
    ExpectStillAnswering(run);
}

struct FaultCase
{
    const char* fault;
    // The rows that fail; every other row is as on the good unit.
    std::vector<const char*> failed;
    // The labels of the page that shows the fault.
    Labels labels;
    // Where the operator's run differs: the failed page and the tab stay
    // where they are rather than move on.
    std::vector<VxTest::ScriptEdit> edits;
};

void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.fault;
}

class DeviceRunFault : public testing::TestWithParam<FaultCase>
{
};

TEST_P(DeviceRunFault, FailsItsOwnTestAndLeavesTheOthersPassed)
{
    const FaultCase& fault = GetParam();
    const juce::TemporaryFile script(".script");
    std::string why;
    const VxTest::ScriptedRun run = RunDeviceTab({fault.fault}, fault.edits, script, why);
    if (!why.empty())
        GTEST_SKIP() << why;
    auto expected = GoodUnit();
    for (const char* path : fault.failed)
        expected[path] = "failed";
    VxTest::ExpectResults(run, expected, {kPrefix});
    VxTest::ExpectOnlyAssertions(run);
    ExpectLabels(run, fault.labels);
    ExpectStillAnswering(run);
}

constexpr std::uint32_t P = kPassedLook;
constexpr std::uint32_t F = kFailedLook;
// A failed tab stays: the wait for the device view to move on becomes one
// for the tab's result.
constexpr VxTest::ScriptEdit kTabStays{"device-moved-on", "+0 wait test viewDevice/device failed", true};

INSTANTIATE_TEST_SUITE_P(
    Faults, DeviceRunFault,
    testing::Values(
        // All four runs measure the wrong speed.
        FaultCase{"motor-wrong-speed",
                  {"viewDevice/device", "viewDevice/device/motorTest"},
                  {"device-motor", {F, F, F, F}},
                  {{"motor-moved-on", "+0 wait test viewDevice/device/motorTest failed", true}, kTabStays}},
        // The second back port's stick is missing: only its test fails.
        FaultCase{"storage-missing",
                  {"viewDevice/device", "viewDevice/device/mediaTest"},
                  {"device-media", {P, P, F, P, P}},
                  {{"media-moved-on", "+0 wait test viewDevice/device/mediaTest failed", true}, kTabStays}},
        // No link: Ethernet fails, Wi-Fi, Bluetooth and USB-B pass.
        FaultCase{"ethernet-no-carrier",
                  {"viewDevice/device", "viewDevice/device/ioTest"},
                  {"device-io", {F, P, P, P}},
                  {{"io-moved-on", "+0 wait test viewDevice/device/ioTest failed", true}, kTabStays}}),
    [](const testing::TestParamInfo<FaultCase>& info) {
        std::string name;
        for (const char* c = info.param.fault; *c != '\0'; ++c)
            name += *c == '-' ? '_' : *c;
        return name;
    });
