/*
 * Checks the VB05 identity functions against files and tools set up by the test: the device model
 * from the first entry of the device-tree compatible property, the PCB revision from a one-letter
 * property, and the serial number read with fw_printenv and written with fw_setenv.
 * DeviceIdentityTest writes each property as a NUL-ended file through SetProperty before each
 * call, so every case sets its own input. The serial tests drive the boot loader's tools through
 * mTools, which keeps the boot variables and records each command line. Stderr is captured around
 * each call so the checks can read or ignore its log.
 */
#include "Panel/Engine/VB05Common/Platform/VB05Device.h"

#include "tests/Panel/Engine/VB05Common/Platform/PlatformTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using String = Vx::StringT<char, unsigned short>;
using namespace std::string_literals;
using Vx::VB05::DeviceModel;
using Vx::VB05::PCBRevision;

class DeviceIdentityTest : public VxTest::PlatformTest
{
protected:
    // GetDeviceModel reads this property; it can hold several NUL-ended entries, and only the
    // first one decides.
    static constexpr char kCompatible[] = "/sys/firmware/devicetree/base/compatible";
    // GetPCBRevision reads this property, one letter followed by its NUL.
    static constexpr char kRevision[] = "/sys/firmware/devicetree/base/korvatek,vb05-pcb-rev";

    // Device-tree strings end in a NUL each; none: no property.
    void SetProperty(const char* path, const std::optional<std::string>& value)
    {
        // Removing first makes a nullopt case mean a missing file rather than the value left by
        // the case before; fs::remove on a missing file just returns false.
        fs::remove(TreePath(path));
        if (value.has_value())
            WriteSystemFile(path, *value + '\0');
    }
};

// Each case sets compatible, then checks the model and its name. The entry must begin with a table
// string, not the other way round: the rn1 entry is a prefix of the rn12 string and still gives
// UNKNOWN. Two strings can give one model, as the ormo and fe66 entries both give FE66.
TEST_F(DeviceIdentityTest, TheModelIsTheFirstTableStringTheFirstCompatibleEntryBeginsWith)
{
    struct Case
    {
        std::optional<std::string> compatible;
        DeviceModel model;
        const char* name;
    };
    // The s suffix keeps the embedded NULs; a plain literal would end at its first NUL and the
    // two-entry cases would lose their second entry.
    const Case cases[] = {
        {"korvatek,ks52"s, Vx::VB05::DEVICE_MODEL_KS52, "KS52"},
        {"korvatek,ks56"s, Vx::VB05::DEVICE_MODEL_KS56, "KS56"},
        {"korvatek,ks5e"s, Vx::VB05::DEVICE_MODEL_KS5E, "KS5E"},
        {"korvatek,ks5m"s, Vx::VB05::DEVICE_MODEL_KS5M, "KS5M"},
        {"korvatek,wd83"s, Vx::VB05::DEVICE_MODEL_WD83, "WD83"},
        {"korvatek,tl40"s, Vx::VB05::DEVICE_MODEL_TL40, "TL40"},
        {"korvatek,tl45"s, Vx::VB05::DEVICE_MODEL_TL45, "TL45"},
        {"korvatek,rn12"s, Vx::VB05::DEVICE_MODEL_RN12, "RN12"},
        {"korvatek,rn15"s, Vx::VB05::DEVICE_MODEL_RN15, "RN15"},
        {"korvatek,rn19"s, Vx::VB05::DEVICE_MODEL_RN19, "RN19"},
        {"korvatek,rn22"s, Vx::VB05::DEVICE_MODEL_RN22, "RN22"},
        {"korvatek,fe66"s, Vx::VB05::DEVICE_MODEL_FE66, "FE66"},
        {"korvatek,ormo"s, Vx::VB05::DEVICE_MODEL_FE66, "FE66"},
        {"korvatek,gu72"s, Vx::VB05::DEVICE_MODEL_GU72, "GU72"},
        {"korvatek,gu74"s, Vx::VB05::DEVICE_MODEL_GU74, "GU74"},
        // The first entry decides, and it may extend a table string.
        {"korvatek,ks52-evb\0korvatek,gu74"s, Vx::VB05::DEVICE_MODEL_KS52, "KS52"},
        {"vendor,board\0korvatek,ks52"s, Vx::VB05::DEVICE_MODEL_UNKNOWN, "UNKNOWN"},
        {"korvatek,rn1"s, Vx::VB05::DEVICE_MODEL_UNKNOWN, "UNKNOWN"},
        {""s, Vx::VB05::DEVICE_MODEL_UNKNOWN, "UNKNOWN"},
        {std::nullopt, Vx::VB05::DEVICE_MODEL_UNKNOWN, "UNKNOWN"},
    };
    for (const Case& test : cases)
    {
        // nullopt has no text of its own, so a failing case is labelled as the missing property.
        SCOPED_TRACE(test.compatible.value_or("(no property)"));
        SetProperty(kCompatible, test.compatible);
        const DeviceModel model = Vx::VB05::GetDeviceModel();
        EXPECT_EQ(model, test.model);
        EXPECT_STREQ(Vx::VB05::GetDeviceModelName(model).GetCString(), test.name);
    }
}

// Values the table does not hold get the name UNKNOWN, and an assertion report naming
// VB05Device.cpp appears on stderr, which the capture keeps out of the test log.
TEST_F(DeviceIdentityTest, AModelOutsideTheTableIsNamedUnknownWithAnAssertion)
{
    for (const std::int32_t value : {15, -1})
    {
        VxTest::CaptureStderr capture;
        EXPECT_STREQ(Vx::VB05::GetDeviceModelName(static_cast<DeviceModel>(value)).GetCString(), "UNKNOWN");
        const std::string err = capture.Finish();
        EXPECT_NE(err.find("JUCE Assertion failure in VB05Device.cpp:"), std::string::npos) << err;
    }
}

// Matching is exact and case-sensitive: "CD", "c", an empty value and a missing property all give
// PCB_REVISION_ABOVE_H, named ">H".
TEST_F(DeviceIdentityTest, TheRevisionLetterIsComparedWhole)
{
    struct Case
    {
        std::optional<std::string> letter;
        PCBRevision revision;
        const char* name;
    };
    const Case cases[] = {
        {"B"s, Vx::VB05::PCB_REVISION_B, "B"},
        {"C"s, Vx::VB05::PCB_REVISION_C, "C"},
        {"D"s, Vx::VB05::PCB_REVISION_D, "D/E/G"},
        {"F"s, Vx::VB05::PCB_REVISION_F, "F"},
        {"H"s, Vx::VB05::PCB_REVISION_H, "H"},
        // "D/E/G" names revision 2, yet E and G read as later boards.
        {"E"s, Vx::VB05::PCB_REVISION_ABOVE_H, ">H"},
        {"G"s, Vx::VB05::PCB_REVISION_ABOVE_H, ">H"},
        {"CD"s, Vx::VB05::PCB_REVISION_ABOVE_H, ">H"},
        {"c"s, Vx::VB05::PCB_REVISION_ABOVE_H, ">H"},
        {""s, Vx::VB05::PCB_REVISION_ABOVE_H, ">H"},
        {std::nullopt, Vx::VB05::PCB_REVISION_ABOVE_H, ">H"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.letter.value_or("(no property)"));
        SetProperty(kRevision, test.letter);
        const PCBRevision revision = Vx::VB05::GetPCBRevision();
        EXPECT_EQ(revision, test.revision);
        EXPECT_STREQ(Vx::VB05::GetPCBRevisionName(revision).GetCString(), test.name);
    }
    // Revision values outside the enum, above and below, are also named ">H".
    EXPECT_STREQ(Vx::VB05::GetPCBRevisionName(static_cast<PCBRevision>(6)).GetCString(), ">H");
    EXPECT_STREQ(Vx::VB05::GetPCBRevisionName(static_cast<PCBRevision>(-1)).GetCString(), ">H");
}

//==============================================================================
using SerialNumberTest = DeviceIdentityTest;
using Calls = std::vector<std::vector<std::string>>;

// The surrounding space, tab and CR are trimmed, the old content of serial is replaced, and
// exactly one fw_printenv call asks for serial#.
TEST_F(SerialNumberTest, TheNumberIsReadFromTheBootLoadersToolAndTrimmed)
{
    mTools.SetBootVariable("serial#", " \tKS52-000123 \r");
    String serial("stale");
    VxTest::CaptureStderr capture;
    EXPECT_TRUE(Vx::VB05::GetSerialNumber(serial));
    capture.Finish();
    EXPECT_STREQ(serial.GetCString(), "KS52-000123");
    EXPECT_EQ(mTools.Calls(), (Calls{{"fw_printenv", "serial#"}}));
}

// On every failure GetSerialNumber returns false and leaves serial empty, not stale; a non-zero
// exit status fails even when the output holds the key.
TEST_F(SerialNumberTest, EveryFailureOfTheToolIsAFailure)
{
    struct Case
    {
        const char* name;
        const char* output;
        int status;
    };
    const Case cases[] = {
        {"the variable is not set", nullptr, 0},
        {"exit code 1 with the key", "serial#=KS52-1\n", 1},
        {"no such command", "", 127},
        {"another key only", "ethaddr=00:11:22:33:44:55\n", 0},
        {"nothing at all", "", 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The first case sets no answer, so fw_printenv is asked for a variable mTools never set;
        // it runs before any case has stored an answer.
        if (test.output != nullptr)
            mTools.SetAnswer("fw_printenv", test.output, test.status);
        String serial("stale");
        VxTest::CaptureStderr capture;
        EXPECT_FALSE(Vx::VB05::GetSerialNumber(serial));
        capture.Finish();
        EXPECT_STREQ(serial.GetCString(), "");
    }
}

// The key counts only at the start of a line, the value ends at that line's
// end, and no serial number is longer than 15 characters.
TEST_F(SerialNumberTest, TheNumberIsTheWholeValueOfItsOwnLine)
{
    struct Case
    {
        const char* name;
        const char* output;
        const char* serial; // null: none
    };
    const Case cases[] = {
        {"its line", "serial#=KS52-000123\n", "KS52-000123"},
        {"without a line end", "serial#=KS52-000123", "KS52-000123"},
        {"after a longer name's line", "myserial#=EVIL\nserial#=KS52-000123\n", "KS52-000123"},
        {"before another line", "serial#=KS52-000123\nethaddr=00:11:22:33:44:55\n", "KS52-000123"},
        {"inner blanks kept", "serial#=KS52 \t000123\n", "KS52 \t000123"},
        {"fifteen characters", "serial#=ABCDEFGHIJKLMNO\n", "ABCDEFGHIJKLMNO"},
        {"only a longer name", "myserial#=EVIL\n", nullptr},
        {"inside another value", "bootargs=serial#=EVIL\n", nullptr},
        {"the number on the next line", "serial#=\nKS52-000123\n", nullptr},
        {"blanks only", "serial#= \t \r\n", nullptr},
        {"sixteen characters", "serial#=ABCDEFGHIJKLMNOP\n", nullptr},
        {"a very long one", nullptr, nullptr},
    };
    // Built once, far over the 15-character limit, to show a long value is refused whole rather
    // than cut short: serial ends up empty.
    const std::string veryLong = "serial#=" + std::string(100000, '7') + "\n";
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        mTools.SetAnswer("fw_printenv", test.output != nullptr ? test.output : veryLong);
        String serial("stale");
        VxTest::CaptureStderr capture;
        EXPECT_EQ(Vx::VB05::GetSerialNumber(serial), test.serial != nullptr);
        capture.Finish();
        EXPECT_STREQ(serial.GetCString(), test.serial != nullptr ? test.serial : "");
    }
}

// Each value must reach fw_setenv as the one argument after "--" and "serial#" and be stored
// unchanged. Shell quoting and command substitution would create the marker file if a shell ran
// the line, and "-s" read as an option would run the script and change ethaddr.
TEST_F(SerialNumberTest, ASerialNumberReachesTheToolAsOneLiteralArgument)
{
    const std::string marker = mTools.GetScratchDirectory() + "/X";
    // A script the tool would run for "-s": it would set another variable.
    const std::string script = mTools.GetScratchDirectory() + "/s";
    {
        std::ofstream file(script);
        file << "ethaddr 66:66:66:66:66:66\n";
    }
    mTools.SetBootVariable("ethaddr", "00:11:22:33:44:55");
    for (const std::string& value : {"KS52-000124"s, "A1'; touch " + marker + "; '"s, "$(touch " + marker + ")"s,
                                     "a \"quoted\" `value` #1"s, "-s" + script, "--help"s, "-h"s, "--"s, "-n KS52"s})
    {
        SCOPED_TRACE(value);
        // Calls accumulate across iterations, so this value's calls start at callsBefore: the
        // fw_setenv, then the fw_printenv of the read-back.
        const std::size_t callsBefore = mTools.Calls().size();
        VxTest::CaptureStderr capture;
        EXPECT_TRUE(Vx::VB05::SetSerialNumber(String(value.c_str())));
        String serial;
        // What fits a serial number reads back; the rest is kept all the same.
        const bool fits = value.size() <= 15;
        EXPECT_EQ(Vx::VB05::GetSerialNumber(serial), fits);
        capture.Finish();

        EXPECT_EQ(mTools.GetBootVariable("serial#"), value);
        EXPECT_EQ(serial.GetCString(), fits ? value : "");
        const Calls calls = mTools.Calls();
        // ASSERT ends the iteration before calls[callsBefore] could index past the end.
        ASSERT_EQ(calls.size(), callsBefore + 2);
        EXPECT_EQ(calls[callsBefore], (std::vector<std::string>{"fw_setenv", "--", "serial#", value}));
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_EQ(mTools.GetBootVariable("ethaddr"), "00:11:22:33:44:55");
    }
}

// Only what the tool cannot keep is refused: inner blanks and other bytes
// reach it as they are and read back whole.
TEST_F(SerialNumberTest, InnerBlanksAndControlBytesAreKept)
{
    // A tab, inner spaces, control bytes and 0x7f all pass through the set and come back whole
    // from the read-back.
    for (const std::string& value : {"KS52\t000127"s, "KS52 00 0128"s, "KS52\x01\x1b[0m"s, "KS52\x7f"s})
    {
        SCOPED_TRACE(value);
        VxTest::CaptureStderr capture;
        EXPECT_TRUE(Vx::VB05::SetSerialNumber(String(value.c_str())));
        String serial;
        EXPECT_TRUE(Vx::VB05::GetSerialNumber(serial));
        capture.Finish();
        EXPECT_EQ(mTools.GetBootVariable("serial#"), value);
        EXPECT_EQ(serial.GetCString(), value);
        EXPECT_EQ(mTools.Calls().back(), (std::vector<std::string>{"fw_printenv", "serial#"}));
    }
}

// Empty values and any CR or LF are refused before any tool runs: no call is recorded and the
// stored serial# keeps its value.
TEST_F(SerialNumberTest, ANumberTheToolCannotKeepIsRefusedAndAToolFailureIsAFailure)
{
    mTools.SetBootVariable("serial#", "KS52-000125");
    for (const char* value : {"", "KS52\n-1", "KS52\r", "\n", "KS52\r\nethaddr=66:66:66:66:66:66"})
    {
        SCOPED_TRACE(value);
        VxTest::CaptureStderr capture;
        EXPECT_FALSE(Vx::VB05::SetSerialNumber(String(value)));
        capture.Finish();
    }
    EXPECT_TRUE(mTools.Calls().empty());
    EXPECT_EQ(mTools.GetBootVariable("serial#"), "KS52-000125");

    // A failing fw_setenv makes SetSerialNumber return false, and the single recorded call shows
    // no read-back follows it.
    mTools.SetAnswer("fw_setenv", "", 1, "Cannot write the environment\n");
    VxTest::CaptureStderr capture;
    EXPECT_FALSE(Vx::VB05::SetSerialNumber(String("KS52-000126")));
    capture.Finish();
    EXPECT_EQ(mTools.Calls(), (Calls{{"fw_setenv", "--", "serial#", "KS52-000126"}}));
}
} // namespace
