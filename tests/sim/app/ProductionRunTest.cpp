// The operator's whole production run of a good unit on the simulated device
// (sim/scripts/production-run.script): every page of every tab, every test
// started and every verdict answered, the MAC address and serial number typed
// and programmed, a picture of each page, and the shutdown by the power key.
// Every test the application shows ends as the table says; the faulty units'
// runs are the tabs' own (UiRunTest, DeviceRunTest, SystemRunTest,
// ReconnectRunTest).

#include "tests/sim/app/SimAppRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Every test module of the application's skin and its result after the run
// (with the Switches page's buttons, below); the diagnostic and calibration
// pages hold no test results of their own.
const std::map<std::string, std::string> kGoodUnitPages = {
    {"viewDevice", "passed"},
    {"viewDevice/ui", "passed"},
    {"viewDevice/ui/switchTest", "passed"},
    {"viewDevice/ui/potTest", "passed"},
    {"viewDevice/ui/potTest/pot01StopTime", "passed"},
    {"viewDevice/ui/potTest/pot02PitchFader", "passed"},
    {"viewDevice/ui/encoderTest", "passed"},
    {"viewDevice/ui/encoderTest/encoder01Main", "passed"},
    {"viewDevice/ui/encoderTest/encoder02AutoLoop", "passed"},
    {"viewDevice/ui/platterTest", "passed"},
    {"viewDevice/ui/platterTest/pot", "passed"},
    {"viewDevice/ui/ledTest", "passed"},
    {"viewDevice/ui/ledTest/manualVerificationTest", "passed"},
    {"viewDevice/ui/ctpTest", "passed"},
    {"viewDevice/ui/displayTest", "passed"},
    {"viewDevice/ui/displayTest/manualVerificationTest", "passed"},
    {"viewDevice/device", "passed"},
    {"viewDevice/device/mediaTest", "passed"},
    {"viewDevice/device/ioTest", "passed"},
    {"viewDevice/device/motorTest", "passed"},
    {"viewDevice/device/audioOutTest", "passed"},
    {"viewDevice/device/audioOutTest/config44100", "passed"},
    {"viewDevice/device/audioOutTest/config44100/manualVerificationTest", "passed"},
    {"viewDevice/device/audioOutTest/config96000", "passed"},
    {"viewDevice/device/audioOutTest/config96000/manualVerificationTest", "passed"},
    {"viewDevice/device/remoteStartTest", "passed"},
    {"viewDevice/system", "passed"},
    {"viewDevice/system/memoryTest", "passed"},
    {"viewDevice/system/rtcTest", "passed"},
    {"viewDevice/system/rtcTest/manualVerificationTest", "passed"},
    {"viewDevice/system/supercapTest", "passed"},
    {"viewDevice/system/fanTest", "passed"},
    {"viewDevice/system/macTest", "passed"},
    {"viewDevice/system/versionTest", "passed"},
    {"viewDevice/system/versionTest/manualVerificationTest", "passed"},
    {"viewDevice/system/serialTest", "passed"},
    {"viewDevice/diagnostic", "untested"},
    {"viewDevice/diagnostic/motorDiagnostic", "untested"},
    {"viewDevice/diagnostic/systemInfo", "untested"},
    {"viewDevice/calibration", "untested"},
    {"viewDevice/calibration/rgbLedCalibration", "untested"},
    {"followFingerTest", "passed"},
    {"followFingerTest/manualVerificationTest", "passed"},
    {"matchFingerTest", "passed"},
};

// The pages' pictures the run saves, tab by tab, as the gallery shows them,
// each with the tests it shows: at its picture's moment those and every test
// of the pages before it have passed (the run saves the results of each named
// picture's moment beside it).
struct Page
{
    const char* picture;
    std::vector<const char*> tests;
};

const Page kPages[] = {
    {"ui-switches", {"viewDevice/ui/switchTest"}},
    {"ui-faders", {"viewDevice/ui/potTest"}},
    {"ui-encoders", {"viewDevice/ui/encoderTest"}},
    {"ui-platter", {"viewDevice/ui/platterTest"}},
    {"ui-leds", {"viewDevice/ui/ledTest"}},
    {"ui-touch", {"viewDevice/ui/ctpTest", "followFingerTest", "matchFingerTest"}},
    {"ui-display", {"viewDevice/ui/displayTest", "viewDevice/ui"}},
    {"device-media", {"viewDevice/device/mediaTest"}},
    {"device-io", {"viewDevice/device/ioTest"}},
    {"device-motor", {"viewDevice/device/motorTest"}},
    {"device-audio", {"viewDevice/device/audioOutTest"}},
    {"device-remote", {"viewDevice/device/remoteStartTest", "viewDevice/device"}},
    {"system-memory", {"viewDevice/system/memoryTest"}},
    {"system-clock", {"viewDevice/system/rtcTest"}},
    {"system-backup-power", {"viewDevice/system/supercapTest"}},
    {"system-fan", {"viewDevice/system/fanTest"}},
    {"system-mac-address", {"viewDevice/system/macTest"}},
    {"system-versions", {"viewDevice/system/versionTest"}},
    {"system-serial-number", {"viewDevice/system/serialTest", "viewDevice/system"}},
    {"diagnostic-motor", {}},
    {"diagnostic-system", {}},
    {"diagnostic-status", {}},
    {"calibration-rgb-leds", {}},
    {"shutdown", {}},
};

std::map<std::string, std::string> GoodUnit()
{
    std::map<std::string, std::string> rows = kGoodUnitPages;
    for (const char* button : VxTest::kSwitchButtons)
        rows[std::string("viewDevice/ui/switchTest/") + button] = "passed";
    return rows;
}

TEST(ProductionRun, AGoodUnitPassesEveryTestAndIsSwitchedOffByThePowerKey)
{
    std::string why;
    const VxTest::ScriptedRun run = VxTest::RunScript("production-run.script", {}, why);
    if (!why.empty())
        GTEST_SKIP() << why;
    {
        SCOPED_TRACE("the rows are kGoodUnitPages' (ProductionRunTest.cpp): a new test module gets its row there");
        VxTest::ExpectResults(run, GoodUnit());
    }
    VxTest::ExpectOnlyAssertions(run);

    std::vector<const char*> passedSoFar;
    for (const Page& page : kPages)
    {
        const juce::Image picture = juce::ImageFileFormat::loadFrom(run.Picture(page.picture));
        EXPECT_TRUE(picture.isValid()) << page.picture;
        EXPECT_EQ(picture.getBounds(), juce::Rectangle<int>(0, 0, 1280, 800)) << page.picture;

        // A picture taken before its page's tests were in, or a test of an
        // earlier page that fails later (the next page's tests pulling the
        // USB ports from under the storage tests), shows here.
        passedSoFar.insert(passedSoFar.end(), page.tests.begin(), page.tests.end());
        const auto results = VxTest::ResultsAt(run, page.picture);
        ASSERT_FALSE(results.empty()) << "no results beside " << page.picture;
        for (const char* test : passedSoFar)
        {
            const auto found = results.find(test);
            EXPECT_TRUE(found != results.end() && found->second == "passed")
                << test << " at the picture " << page.picture << ": "
                << (found == results.end() ? std::string("no row") : found->second);
        }
    }

    // The shutdown picture, and the device switched off through the tools.
    const juce::Image shutdown = juce::ImageFileFormat::loadFrom(run.Picture("shutdown-done"));
    const juce::Image golden =
        juce::ImageFileFormat::loadFrom(juce::File(VX_SOURCE_DIR "/tests/sim/app/shutdown-screen.png"));
    ASSERT_TRUE(shutdown.isValid()) << run.output;
    ASSERT_EQ(shutdown.getBounds(), golden.getBounds());
    int differing = 0;
    for (int y = 0; y < golden.getHeight(); ++y)
        for (int x = 0; x < golden.getWidth(); ++x)
            differing += shutdown.getPixelAt(x, y) != golden.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // The tools' call log holds a word count, then NUL-separated words, a call
    // each: the device switched off once, by a call of its own.
    juce::MemoryBlock calls;
    ASSERT_TRUE(run.folder.getChildFile("run/tools/calls").loadFileAsData(calls));
    const std::string log(static_cast<const char*>(calls.getData()), calls.getSize());
    const std::string powerOff("1\0poweroff\0", 11);
    const size_t at = log.find(powerOff);
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(log.find(powerOff, at + 1), std::string::npos);

    // What the run took, split into the start-up, the script's own times and
    // what the run added (printed for the record, never judged here).
    EXPECT_TRUE(run.output.contains("sim_app: the run took ")) << run.output;
}
} // namespace
