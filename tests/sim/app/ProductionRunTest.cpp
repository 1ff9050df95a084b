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

// The pages' pictures the run saves, tab by tab, as the gallery shows them.
const char* const kPages[] = {
    "ui-switches",
    "ui-faders",
    "ui-encoders",
    "ui-platter",
    "ui-leds",
    "ui-touch",
    "ui-display",
    "device-media",
    "device-io",
    "device-motor",
    "device-audio",
    "device-remote",
    "system-memory",
    "system-clock",
    "system-backup-power",
    "system-fan",
    "system-mac-address",
    "system-versions",
    "system-serial-number",
    "diagnostic-motor",
    "diagnostic-system",
    "diagnostic-status",
    "calibration-rgb-leds",
    "shutdown",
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
    VxTest::ExpectResults(run, GoodUnit());

    for (const char* page : kPages)
    {
        const juce::Image picture = juce::ImageFileFormat::loadFrom(run.Picture(page));
        EXPECT_TRUE(picture.isValid()) << page;
        EXPECT_EQ(picture.getBounds(), juce::Rectangle<int>(0, 0, 1280, 800)) << page;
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
    // The tools' call log holds NUL-separated words.
    juce::MemoryBlock calls;
    ASSERT_TRUE(run.folder.getChildFile("run/tools/calls").loadFileAsData(calls));
    const std::string log(static_cast<const char*>(calls.getData()), calls.getSize());
    EXPECT_NE(log.find(std::string("poweroff\0", 9)), std::string::npos);

    // What the run took, split into the start-up, the script's own times and
    // what the run added (printed for the record, never judged here).
    EXPECT_TRUE(run.output.contains("sim_app: the run took ")) << run.output;
}
} // namespace
