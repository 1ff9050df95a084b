// The system information page on its fixture skin: "ip addr" through the
// simulated tools (recorded, never run for real), run on activation and on
// the refresh button.

#include "Panel/UI/VB05Common/SystemInfoView.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "tests/Panel/UI/VB05Common/SystemPagesSupport.h"
#include "tests/support/SimTools.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Vx::RCPtr;

// Builds the focus change that OnActivate receives, from the previous flags to the current ones.
RCPtr<Vx::LConditionsParam> Conditions(std::uint32_t previous, std::uint32_t current)
{
    return RCPtr<Vx::LConditionsParam>(new Vx::LConditionsParam(previous, current, Vx::PointT<double>{}));
}

class SystemInfoViewTest : public ::testing::Test
{
protected:
    void Start(const char* top)
    {
        // The page is taken from inside the created top-level control. Creating it already ran the
        // command once.
        view = VxTest::Part<Vx::VB05::LSystemInfoView>(h.CreateTop(top), {"systemInfo"});
        ASSERT_FALSE(view.IsNull());
    }
    std::string Text() const { return h.Find({"systemInfo", "systemInfoLabel"})->GetText().GetCString(); }
    // Only calls of exactly "ip addr" that the simulated tools recorded are counted.
    int Runs() const
    {
        int runs = 0;
        for (const auto& call : tools.Calls())
            runs += call == std::vector<std::string>{"ip", "addr"} ? 1 : 0;
        return runs;
    }

    // Members are built in the order they are declared, so the simulated tools are installed
    // before the harness creates any page that runs the command.
    VxTest::ScopedSimTools tools;
    VxTest::ViewHarness h{VxTest::SystemPagesSetup()};
    RCPtr<Vx::VB05::LSystemInfoView> view;
};

TEST_F(SystemInfoViewTest, EnteringThePageAndRefreshingEachRunTheCommandOnce)
{
    tools.SetAnswer("ip", "1: lo: <LOOPBACK,UP> mtu 65536\n    inet 127.0.0.1/8 scope host lo\n");
    Start("infoPage");
    // The page takes the focus as it is created: that entry ran it once.
    EXPECT_EQ(Runs(), 1);

    VxTest::CaptureStderr capture;
    // Gaining kContainsFocus counts as an activation, so it runs the command again.
    view->OnActivate(Conditions(0, Vx::LControl::kContainsFocus));
    std::string err = capture.Finish();
    EXPECT_NE(err.find("System Info Page activates"), std::string::npos) << err;
    EXPECT_EQ(Runs(), 2);
    EXPECT_EQ(Text(), "ip addr:\n\n1: lo: <LOOPBACK,UP> mtu 65536\n    inet 127.0.0.1/8 scope host lo\n");

    tools.SetAnswer("ip", "2: eth0: <NO-CARRIER> mtu 1500\n");
    VxTest::SendFrom(h.Find({"systemInfo", "refreshButton"}), Vx::Nid::kLeftClick);
    EXPECT_EQ(Runs(), 3);
    EXPECT_EQ(Text(), "ip addr:\n\n2: eth0: <NO-CARRIER> mtu 1500\n");
    h.ExpectPicture("syspages-info");

    VxTest::CaptureStderr leaving;
    // Losing focus logs the deactivation but does not run the command.
    view->OnActivate(Conditions(Vx::LControl::kContainsFocus, 0));
    err = leaving.Finish();
    EXPECT_NE(err.find("System Info Page deactivates"), std::string::npos) << err;
    EXPECT_EQ(Runs(), 3);
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kUntested);
}

TEST_F(SystemInfoViewTest, WithoutARefreshButtonEveryActivationStillShowsTheInformation)
{
    // The command prints nothing and exits with 1. The label then shows only the heading; the
    // error text is not added to it.
    tools.SetAnswer("ip", "", 1, "ip: cannot talk to the kernel\n");
    Start("infoPageWithoutButton");
    const int created = Runs();
    VxTest::CaptureStderr quiet;
    view->OnActivate(Conditions(0, Vx::LControl::kHasFocus));
    view->OnActivate(Conditions(Vx::LControl::kHasFocus, 0));
    // Both the first and the third call gain focus, and the second only loses it, so the command
    // runs just twice.
    view->OnActivate(Conditions(0, Vx::LControl::kHasFocus | Vx::LControl::kContainsFocus));
    quiet.Finish();
    EXPECT_EQ(Runs(), created + 2);
    EXPECT_EQ(Text(), "ip addr:\n\n");
}
} // namespace
