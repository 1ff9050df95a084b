// The MAC address page on its fixture skin: the address typed into the text
// box reaches the simulated tools (recorded, never run for real) 300 ms after
// the last change, and the stored address read back decides the status.

#include "Panel/UI/VB05Common/MACTestView.h"

#include "VxFramework/System/VirtualKeys.h"
#include "tests/Panel/UI/VB05Common/SystemPagesSupport.h"
#include "tests/support/SimTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Vx::RCPtr;
using Calls = std::vector<std::vector<std::string>>;

// The running address lives in this file of the simulated tree: Start writes it, and the script
// set by InterfaceTakesAddresses rewrites it.
constexpr char kInterfaceAddress[] = "/sys/class/net/eth0/address";
// The system tests' first id, and the page's status eight ids on.
constexpr std::int32_t kStatusID = 91 + 8;

// Start sets up the stored boot variable and the running address before the engine starts, so that
// the page reads both when it is created.
class MACTestViewTest : public VxTest::StatusPageTest
{
protected:
    void Start(const std::string& stored, const std::string& running)
    {
        // An empty string leaves the variable or the file out, and the page then shows UNKNOWN for
        // it.
        if (!stored.empty())
            tools.SetBootVariable("ethaddr", stored);
        if (!running.empty())
            tree.Write(kInterfaceAddress, running + "\n");
        StartEngine();
        CreateMain("macMain");
        page = h.Find<Vx::LMACTestView>({"viewDevice", "macTest"});
        ASSERT_FALSE(page.IsNull());
        // The route is set before the first idle, so the status the page posts from its first
        // reading is already cached under kStatusID.
        device->Route(*page, kStatusID);
        FirstIdle();
        box = h.Find<Vx::LTextBox>({"viewDevice", "macTest", "ethernetMACInputTextBox"});
        ASSERT_FALSE(box.IsNull());
    }

    std::string Text(const char* name) const { return h.Find({"viewDevice", "macTest", name})->GetText().GetCString(); }
    int PermanentLook() const
    {
        return h.Find({"viewDevice", "macTest", "ethernetPermanentMACLabel"})->GetFirstVisibleLookIndex();
    }

    // The text as the scanner types it, one character every 50 ms.
    void Type(const std::string& text)
    {
        // Each character sets a longer prefix, 50 ms apart; every change starts the 300 ms wait
        // again, so only the full text goes on to be programmed.
        for (std::size_t i = 1; i <= text.size(); ++i)
        {
            box->SetText(Vx::StringT<char, unsigned short>(text.substr(0, i).c_str()));
            h.IdleAfter(50);
        }
    }

    // ifconfig eth0 hw ether <address> sets the interface's address, as the
    // real one does for an address the interface takes.
    void InterfaceTakesAddresses()
    {
        // In this script $2, $3 and $4 are the hw, ether and address arguments; only that form
        // writes the address to the file, while down and up do nothing.
        tools.SetScript("ifconfig", "if [ \"$2\" = hw ] && [ \"$3\" = ether ]; then echo \"$4\" > '" +
                                        tree.PathOf(kInterfaceAddress) + "'; fi\n");
    }

    // The calls of the tools that change something.
    Calls Writes() const
    {
        // Reads through fw_printenv are left out; the fw_setenv and ifconfig calls stay in the
        // order they were made.
        Calls writes;
        for (const auto& call : tools.Calls())
            if (call.front() != "fw_printenv")
                writes.push_back(call);
        return writes;
    }

    // Records each tool call as its list of arguments; the boot variables and scripts last only as
    // long as the test.
    VxTest::ScopedSimTools tools;
    RCPtr<Vx::LMACTestView> page;
    RCPtr<Vx::LTextBox> box;
};

TEST_F(MACTestViewTest, TwelveDigitsProgramOnceThreeHundredMillisecondsAfterTheLastOne)
{
    Start("00:00:00:00:00:00", "00:11:22:33:44:55");
    InterfaceTakesAddresses();
    // Before the page programs anything, an all-zero stored address gives status 0 even though the
    // interface has a real one.
    EXPECT_EQ(Cached(kStatusID), 0) << "an all-zero stored address is untested, whatever the interface has";
    EXPECT_EQ(Text("ethernetCurrentMACLabel"), "Interface: 00:11:22:33:44:55");
    EXPECT_EQ(Text("ethernetPermanentMACLabel"), "Stored: 00:00:00:00:00:00");

    // Counted from here, so only the status changes that come from this programming count.
    const int before = library.script().getCallCount(Vx::DeviceControlEntry::SetParamValue);
    VxTest::CaptureStderr capture;
    Type("aabbccDDeeff");
    h.IdleAfter(200);
    EXPECT_TRUE(Writes().empty()) << "249 ms after the last digit";
    h.IdleAfter(50);
    // The 50 ms reaches the 300 ms wait after the last prefix; the further 300 ms lets the writes
    // and the read-back finish.
    h.IdleAfter(300);
    const std::string err = capture.Finish();

    // The mixed-case digits come out upper case with colons, stored first and then set on the
    // interface between a down and an up.
    EXPECT_EQ(Writes(), (Calls{{"fw_setenv", "ethaddr", "AA:BB:CC:DD:EE:FF"},
                               {"ifconfig", "eth0", "down"},
                               {"ifconfig", "eth0", "hw", "ether", "AA:BB:CC:DD:EE:FF"},
                               {"ifconfig", "eth0", "up"}}));
    EXPECT_EQ(tools.GetBootVariable("ethaddr"), "AA:BB:CC:DD:EE:FF");
    // Twelve prefixes were typed, but programming starts only once.
    std::size_t starts = 0;
    for (std::size_t at = err.find("Starting MAC address setting"); at != std::string::npos;
         at = err.find("Starting MAC address setting", at + 1))
        ++starts;
    EXPECT_EQ(starts, 1u) << err;
    // Testing, then passed.
    EXPECT_EQ(library.script().getCallCount(Vx::DeviceControlEntry::SetParamValue), before + 2);
    EXPECT_EQ(Cached(kStatusID), 2);
    EXPECT_EQ(Text("ethernetPermanentMACLabel"), "Stored: AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(Text("ethernetCurrentMACLabel"), "Interface: AA:BB:CC:DD:EE:FF");
    // The look follows the status later, so it is waited for: look 2 goes with status 2.
    EXPECT_TRUE(IdleUntil([&] { return PermanentLook() == 2; }));
    EXPECT_EQ(page->GetTestResult(), Vx::ITestModule::kPassed);
    h.ExpectPicture("syspages-mac-passed");
}

TEST_F(MACTestViewTest, TextThatIsNotTwelveHexadecimalDigitsReachesNoTool)
{
    Start("", "");
    EXPECT_EQ(Text("ethernetCurrentMACLabel"), "Interface: UNKNOWN");
    EXPECT_EQ(Text("ethernetPermanentMACLabel"), "Stored: UNKNOWN");
    const int before = library.script().getCallCount(Vx::DeviceControlEntry::SetParamValue);
    // The texts that are refused: colons, eleven digits, a non-hex G, thirteen digits, a
    // semicolon, a shell substitution, a space and a leading dash.
    for (const char* text : {"AA:BB:CC:DD:EE:FF", "AABBCCDDEEF", "AABBCCDDEEFG", "AABBCCDDEEFF0", "AABB;CDDEEFF",
                             "$(reboot)1234", "AABBCC DDEEF", "-ABBCCDDEEFF"})
    {
        box->SetText(Vx::StringT<char, unsigned short>(text));
        // Two waits of 300 ms each per text, so a delayed write would still show up before the
        // next text.
        h.IdleAfter(300);
        h.IdleAfter(300);
        EXPECT_TRUE(Writes().empty()) << text;
    }
    EXPECT_EQ(library.script().getCallCount(Vx::DeviceControlEntry::SetParamValue), before);
}

TEST_F(MACTestViewTest, AReadBackThatDiffersFails)
{
    // The stored and running addresses match, so the page starts at status 2.
    Start("00:11:22:33:44:55", "00:11:22:33:44:55");
    EXPECT_EQ(Cached(kStatusID), 2) << "a stored address the interface runs with passed";
    // The environment tool refuses the write.
    tools.SetAnswer("fw_setenv", "", 1, "Cannot write the environment\n");
    box->SetText(Vx::StringT<char, unsigned short>("0A0B0C0D0E0F"));
    h.IdleAfter(300);
    // The refused write gives status 1, and the stored label keeps the address read back before.
    EXPECT_EQ(Cached(kStatusID), 1);
    EXPECT_TRUE(IdleUntil([&] { return PermanentLook() == 1; }));
    EXPECT_EQ(Text("ethernetPermanentMACLabel"), "Stored: 00:11:22:33:44:55");
}

TEST_F(MACTestViewTest, AnAllZeroAddressIsRefusedAndFailsWithoutReachingATool)
{
    Start("00:11:22:33:44:55", "00:11:22:33:44:55");
    VxTest::CaptureStderr capture;
    // Twelve zero digits are a well-formed text, and they are still refused before any tool is
    // run.
    box->SetText(Vx::StringT<char, unsigned short>("000000000000"));
    h.IdleAfter(300);
    const std::string err = capture.Finish();
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(tools.GetBootVariable("ethaddr"), "00:11:22:33:44:55");
    EXPECT_EQ(Cached(kStatusID), 1);
    EXPECT_NE(err.find("refusing the all-zero MAC address"), std::string::npos) << err;
}

// A group address (broadcast, multicast: the lowest bit of the first byte)
// names no single device: the interface refuses it and the boot loader does
// not take it.  Refused as the all-zero one, and no start-up counts it as
// programmed.
TEST_F(MACTestViewTest, GroupAddressesAreRefusedWithoutReachingATool)
{
    // A stored broadcast address starts the page at status 0, not 2.
    Start("FF:FF:FF:FF:FF:FF", "FF:FF:FF:FF:FF:FF");
    EXPECT_EQ(Cached(kStatusID), 0) << "a stored group address is untested";
    InterfaceTakesAddresses();
    const struct
    {
        const char* typed;
        const char* traced;
    } cases[] = {{"FFFFFFFFFFFF", "FF:FF:FF:FF:FF:FF"},
                 {"01005e0000fb", "01:00:5E:00:00:FB"},
                 {"333300000001", "33:33:00:00:00:01"},
                 {"0F1122334455", "0F:11:22:33:44:55"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // A good address first, so that the refusal shows as a change.
        box->SetText(Vx::StringT<char, unsigned short>("021122334455"));
        h.IdleAfter(300);
        ASSERT_EQ(Cached(kStatusID), 2);
        // The count of changing calls is kept, so the check below proves the refusal added none.
        const std::size_t writes = Writes().size();

        VxTest::CaptureStderr capture;
        box->SetText(Vx::StringT<char, unsigned short>(c.typed));
        h.IdleAfter(300);
        const std::string err = capture.Finish();
        EXPECT_EQ(Writes().size(), writes);
        // The boot variable still holds the good address set earlier in this round.
        EXPECT_EQ(tools.GetBootVariable("ethaddr"), "02:11:22:33:44:55");
        EXPECT_EQ(Cached(kStatusID), 1);
        EXPECT_NE(err.find(std::string("refusing the group MAC address ") + c.traced), std::string::npos) << err;
    }
}

// The running interface is read back too: an address stored for the next
// start but not taken by the interface now fails.
TEST_F(MACTestViewTest, AnInterfaceThatDoesNotTakeTheAddressFails)
{
    Start("00:11:22:33:44:55", "00:11:22:33:44:55");
    // Three kinds of failing ifconfig; each round first programs a good address with the working
    // script to reach status 2, then puts the fault in place.
    const struct
    {
        const char* what;
        std::function<void()> fault;
    } cases[] = {
        {"the tool changes nothing", [&] { tools.SetScript("ifconfig", "exit 0\n"); }},
        {"the tool refuses it", [&] { tools.SetAnswer("ifconfig", "", 1, "SIOCSIFHWADDR: Cannot assign\n"); }},
        {"the interface shows another",
         [&] {
             tools.SetScript("ifconfig", "[ \"$2\" = hw ] && echo 02:00:00:00:00:01 > '" +
                                             tree.PathOf(kInterfaceAddress) + "'\nexit 0\n");
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        tools.ClearAnswer("ifconfig");
        InterfaceTakesAddresses();
        box->SetText(Vx::StringT<char, unsigned short>("021122334455"));
        h.IdleAfter(300);
        ASSERT_EQ(Cached(kStatusID), 2);

        tools.ClearAnswer("ifconfig");
        c.fault();
        box->SetText(Vx::StringT<char, unsigned short>("0A0B0C0D0E0F"));
        h.IdleAfter(300);
        // fw_setenv still succeeds, so the address is stored, yet the status is 1 because the
        // interface read back does not show it.
        EXPECT_EQ(tools.GetBootVariable("ethaddr"), "0A:0B:0C:0D:0E:0F") << "stored";
        EXPECT_EQ(Cached(kStatusID), 1);
        EXPECT_TRUE(IdleUntil([&] { return PermanentLook() == 1; }));
    }
}

TEST_F(MACTestViewTest, AMissingChildStopsTheCreationWithItsName)
{
    // The bare skin describes every child up to ethernetCurrentMACLabel but not
    // ethernetPermanentMACLabel, so creation throws an error that names that label.
    const auto view = h.Describe("bare", nullptr, Vx::RectT<double>{0, 0, 600, 400}, "TestApp.System.MACTestView");
    h.Describe("instructionsLabel", view, Vx::RectT<double>{0, 0, 100, 20}, "Framework.Label");
    h.Describe("ethernetMACInputTextBox", view, Vx::RectT<double>{0, 0, 100, 20}, "Framework.TextBox", 0xFF808080u, 12);
    h.Describe("ethernetCurrentMACLabel", view, Vx::RectT<double>{0, 0, 100, 20}, "TestApp.MultiStateLabel.TestLabel",
               0xFF808080u, 4);
    VxTest::CaptureStderr quiet;
    try
    {
        h.CreateTop("bare");
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("Null Pointer : Cannot find child ethernetPermanentMACLabel"),
                  std::string::npos)
            << error.what();
    }
    quiet.Finish();
}

TEST_F(MACTestViewTest, ResetEmptiesTheBoxAndKeepsTheStatus)
{
    // Eight digits are never programmed; the reset only empties the box, and status 2 from the
    // start-up reading stays.
    Start("00:11:22:33:44:55", "00:11:22:33:44:55");
    box->SetText(Vx::StringT<char, unsigned short>("00112233"));
    page->ResetTest();
    EXPECT_EQ(std::string(box->GetText().GetCString()), "");
    EXPECT_EQ(Cached(kStatusID), 2);
}

TEST_F(MACTestViewTest, ReturnIsTakenByThePageAndOtherKeysGoOn)
{
    Start("", "");
    VxTest::CaptureStderr capture;
    // Return without modifiers is handled: it returns VXR_OK and the page logs it.
    const auto returnKey = Vx::LKeyParam::Create(Vx::KeyCode(Vx::Vk::kReturn, 0), 1);
    EXPECT_EQ(page->OnUnhandledChildKey(returnKey), Vx::VXR_OK);
    const std::string err = capture.Finish();
    EXPECT_NE(err.find("LMACTestView::OnUnhandledChildKey handling "), std::string::npos) << err;

    VxTest::CaptureStderr quiet;
    // Shift+Return is another key.
    Vx::KeyCode shifted(Vx::Vk::kReturn, 0);
    // kShift is added to the code, so this is no longer the plain Return that the page handles,
    // and neither it nor 'x' is logged.
    shifted.code |= Vx::KeyCode::kShift;
    page->OnUnhandledChildKey(Vx::LKeyParam::Create(shifted, 1));
    page->OnUnhandledChildKey(Vx::LKeyParam::Create(Vx::KeyCode(static_cast<unsigned short>('x'), 0), 1));
    EXPECT_EQ(quiet.Finish().find("LMACTestView::OnUnhandledChildKey handling"), std::string::npos);
}
} // namespace
