// The operator's verdict panel on the fixture skin, beside the engine: each
// click writes the verdict and posts the panel's result, and the value that
// comes back posts it again.

#include "Panel/UI/TestAppCommon/ManualVerificationTestPanel.h"

#include "VxFramework/Notification/NotificationIds.h"
#include "tests/Panel/UI/TestAppCommon/PageWorld.h"
#include "tests/support/Assertions.h"

#include <stdexcept>

namespace
{
using Vx::RCPtr;
using VxTest::CaptureStderr;

// Builds the main control, finds the manual verification panel under viewDevice and attaches it to
// the device; the recorder collects every kNewTestModuleTestResult the panel posts.
class ManualVerification : public VxTest::PageWorld
{
protected:
    // The panel is attached at firstParamID and settled with stderr captured; the recorder is
    // registered only after settling, so nothing posted during start-up reaches it.
    void Start(std::int32_t firstParamID = 49)
    {
        StartEngine();
        CreateMain("manualMain");
        ASSERT_FALSE(device.IsNull());
        panel = h.Find<Vx::LManualVerificationTestPanel>({"viewDevice", "manualVerificationTest"});
        ASSERT_FALSE(panel.IsNull());
        device->AttachPage(panel, firstParamID);
        CaptureStderr quiet;
        Settle();
        quiet.Finish();
        // The panel is wrapped through its ITestModule base as the distributor to listen to.
        recorder->Register(RCPtr<Vx::LNotificationDistributor>(static_cast<Vx::ITestModule*>(panel.Get())),
                           Vx::Nid::kNewTestModuleTestResult, 0);
    }

    // Unregisters the recorder so that it does not stay registered with the panel after the test.
    ~ManualVerification() override { recorder->UnregisterAll(); }

    void Click(const char* button)
    {
        // Sends a left click from the named button inside the panel, as an operator's click would.
        VxTest::SendFrom(h.Find({"viewDevice", "manualVerificationTest", button}), Vx::Nid::kLeftClick);
    }

    RCPtr<Vx::LManualVerificationTestPanel> panel;
    RCPtr<VxTest::ResultRecorder> recorder = Vx::MakeRCPtr<VxTest::ResultRecorder>();
};

TEST_F(ManualVerification, EachClickPostsAtOnceAndAgainWhenTheVerdictComesBack)
{
    Start();
    Click("failButton");
    // At once (the engine keeps the value at once), then again when it
    // comes back.
    EXPECT_EQ(recorder->results, (std::vector<std::int32_t>{1}));
    Settle();
    // After settling, the engine holds 1 at the panel's id and the value that came back posted the
    // second 1.
    EXPECT_EQ(Value(49), 1);
    EXPECT_EQ(recorder->results, (std::vector<std::int32_t>{1, 1}));
    Click("passButton");
    Settle();
    EXPECT_EQ(Value(49), 2);
    EXPECT_EQ(panel->GetTestResult(), Vx::ITestModule::kPassed);
    // Pass is 2 in the engine and kPassed on the panel, posted once at the click and once on
    // return.
    EXPECT_EQ(recorder->results, (std::vector<std::int32_t>{1, 1, 2, 2}));

    // Reset posts only when the value comes back.
    panel->ResetTest();
    // Right after ResetTest nothing new is posted: the count is still 4.
    EXPECT_EQ(recorder->results.size(), 4u);
    Settle();
    EXPECT_EQ(Value(49), 0);
    EXPECT_EQ(recorder->results.back(), 0);
    // Nothing else of the tree was written.
    EXPECT_EQ(Value(48), 0);
    EXPECT_EQ(Value(50), 0);
}

// The panel starts at 96; each listed id must be refused with a logic_error whose text names
// Invalid FirstParamID.
TEST_F(ManualVerification, OnlyThePlacesOfTheTreeThatHoldAPanelAreAccepted)
{
    Start(96);
    for (const std::int32_t id : {47, 51, 97, 100, -1})
    {
        try
        {
            panel->Attach(device.Get(), id, 0);
            ADD_FAILURE() << id << " accepted";
        }
        catch (const std::logic_error& error)
        {
            EXPECT_NE(std::string(error.what()).find("Invalid FirstParamID"), std::string::npos) << error.what();
        }
    }
    // The refused attach left the panel where it was.
    EXPECT_EQ(panel->GetFirstParamID(), 96);
}

// Looked up by name from the page, the panel comes back as its IManualVerificationTest; an unknown
// name and a button child each give null, and each of these two failures asserts once.
TEST_F(ManualVerification, FindingThePanelByNameRefusesOtherChildren)
{
    Start();
    const RCPtr<Vx::LControl> page = h.Find({"viewDevice"});
    EXPECT_EQ(Vx::LManualVerificationTestPanel::FindManualVerificationTest(page, "manualVerificationTest").Get(),
              static_cast<Vx::IManualVerificationTest*>(panel.Get()));
    CaptureStderr capture;
    EXPECT_TRUE(Vx::LManualVerificationTestPanel::FindManualVerificationTest(page, "missing").IsNull());
    EXPECT_TRUE(
        Vx::LManualVerificationTestPanel::FindManualVerificationTest(RCPtr<Vx::LControl>(panel.Get()), "passButton")
            .IsNull());
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), "ManualVerificationTestPanel.cpp"), 2);
}

// The skin gives the panel a passButton but no failButton, so creating the top control must throw
// a runtime_error that names failButton and the panel's source file.
TEST_F(ManualVerification, AMissingButtonStopsTheCreation)
{
    StartEngine();
    const auto top = h.Describe("bareManual", nullptr, Vx::RectT<double>{0, 0, 1280, 800}, "TestApp.MainControl");
    const auto panelDescriptor =
        h.Describe("manual", top, Vx::RectT<double>{0, 0, 600, 200}, "TestApp.ManualVerificationTest");
    h.Describe("passButton", panelDescriptor, Vx::RectT<double>{0, 0, 100, 50}, "Framework.Button");
    CaptureStderr quiet;
    try
    {
        h.CreateTop("bareManual");
        ADD_FAILURE() << "created";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("Null Pointer : Failed to find failButton"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("ManualVerificationTestPanel.cpp"), std::string::npos);
    }
    quiet.Finish();
}

TEST_F(ManualVerification, WithoutAnEngineTheResultIsFive)
{
    Start();
    // The engine is saved so it can be put back before the test ends.
    const auto engine = Engine();
    Engine() = nullptr;
    CaptureStderr capture;
    // With no engine, GetTestResult gives 5 and asserts at least once.
    EXPECT_EQ(static_cast<int>(panel->GetTestResult()), 5);
    EXPECT_GE(VxTest::AssertionsIn(capture.Finish(), "ManualVerificationTestPanel.cpp"), 1);
    Engine() = engine;
}
} // namespace
