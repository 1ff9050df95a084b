// The dialog run modally by the application on the simulated display: DoModal
// opens a second OS window and root window over the main one and blocks in
// JUCE's modal loop until a tap on a standard button or the window's close
// button ends it; the application's idle timer closes the window.

#include "VxFramework/Controls/Dialog.h"

#include "VxFramework/Application/ApplicationBaseJuce.h"
#include "VxFramework/Application/OSWindowJuce.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "tests/JuceBackend/DisplayTestSupport.h"
#include "tests/VxFramework/ControlBase/ControlDoubles.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ControlHarness.h"
#include "tests/support/NotificationRecorders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using String = Vx::StringT<char, unsigned short>;
using Vx::LDialog;
using Vx::RCPtr;

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
// The result DoModal answers when the test's watchdog had to end the loop.
constexpr int kWatchdogResult = -99;

// The framework's application on JUCE, showing the fixture skin's
// "scrollPage" in its main window.
class ModalApp : public Vx::LApplicationBase<ModalApp>
{
public:
    using LApplicationBase::LApplicationBase;

    String GetVersionText() override { return String("1_0_0"); }
    String GetMainControlName() override { return String("scrollPage"); }

    // The fixture skin's plain controls are the harness's.
    Vx::VxRESULT RunApplicationStartup() override
    {
        GetControlFactory()->RegisterControlType(String(VxTest::WindowHarness::kPlain),
                                                 &Vx::CreateControl<VxTest::TestControl>);
        return LApplicationBase::RunApplicationStartup();
    }
};

// Runs its action once, when the time is up.
class Watchdog : public juce::Timer
{
public:
    void timerCallback() override
    {
        stopTimer();
        action();
    }

    std::function<void()> action;
};

class DialogModalTest : public VxTest::JucePlatformTest
{
protected:
    void SetUp() override
    {
        sim.drm.flipLatency = std::chrono::microseconds(0);
        sim.addDsiPanel(kScreenWidth, kScreenHeight);
        StartJuce();
        mFactory = Vx::MakeRCPtr<Vx::LControlFactory>(String());
        ASSERT_GE(mFactory->LoadResources(String(VX_CONTROLS_FIXTURE_DIR "/skin"), 9), 0);
        mApp = Vx::MakeRCPtr<ModalApp>(mFactory, mFactory->GetFrameworkStringTable(), String());
        Vx::GetGlobalApplication() = RCPtr<Vx::LApplicationBaseJuce>(mApp);
        ASSERT_EQ(mApp->RunApplicationStartup(), Vx::VXR_OK);
    }

    void TearDown() override
    {
        mWatchdog.stopTimer();
        mIdle.stopTimer();
        if (!mApp.IsNull())
            mApp->OnShutdown();
        Vx::GetGlobalApplication() = nullptr;
        mApp = nullptr;
        mFactory = nullptr;
        JucePlatformTest::TearDown();
    }

    // The main window with its control, and the idle timer as the shell runs
    // it.
    void OpenMainWindow()
    {
        ASSERT_GE(mApp->CreateMainWindow(mApp->GetMainRendererKind()), 0);
        ASSERT_GE(mApp->CreateMainControl(), 0);
        mIdle.Start(Vx::IdleTimerBase::kIdleInterval);
        ASSERT_TRUE(WaitUntilPainted());
    }

    RCPtr<LDialog> MakeDialog(const char* name)
    {
        const RCPtr<LDialog> dialog(new LDialog(nullptr, name));
        Vx::CompleteControlCreation(RCPtr<Vx::LControl>(dialog), mFactory->FindControlDescriptor(name));
        return dialog;
    }

    // The dialog's OS window while the loop runs; null before and after.
    Vx::OSWindow* DialogWindow() const
    {
        if (mApp->GetRootWindows().GetCount() < 2)
            return nullptr;
        return dynamic_cast<Vx::OSWindow*>(mApp->GetRootWindow(1)->GetOSWindow());
    }

    // Ends a loop that the test could not end, so that a failure fails
    // rather than hangs.
    void StartWatchdog()
    {
        mWatchdog.action = [this] {
            if (Vx::OSWindow* const window = DialogWindow())
                window->Close(kWatchdogResult);
        };
        mWatchdog.startTimer(10000);
    }

    // A tap at a point of the screen.
    void Tap(int x, int y)
    {
        sim.input.touchDown(0, x * 4096.0 / kScreenWidth, y * 4096.0 / kScreenHeight);
        sim.input.touchUp(0);
    }

    Vx::RCPtr<Vx::LControlFactory> mFactory;
    Vx::RCPtr<ModalApp> mApp;
    Vx::IdleTimerBase mIdle;
    Watchdog mWatchdog;
};

TEST_F(DialogModalTest, DoModalShowsTheDialogInAWindowOfItsOwnUntilATapOnAButtonEndsIt)
{
    OpenMainWindow();
    const RCPtr<LDialog> dialog = MakeDialog("confirmDialog");
    std::vector<std::string> log;
    const auto client = Vx::MakeRCPtr<VxTest::RecordingClient>("client", &log);
    client->Register(RCPtr<Vx::LNotificationDistributor>(dialog), "NID_DIALOG_CLOSED", 0);

    bool inLoop = false;
    juce::Rectangle<int> bounds;
    juce::MessageManager::callAsync([&] {
        Vx::OSWindow* const window = DialogWindow();
        ASSERT_NE(window, nullptr);
        inLoop = window->IsInModalLoop();
        bounds = window->getScreenBounds();
        EXPECT_EQ(mApp->GetRootWindow(1)->GetTopControl().Get(), static_cast<Vx::LControl*>(dialog.Get()));
        // "No": 88 x 32 at (116, 112) in the dialog.
        Tap(bounds.getX() + 116 + 44, bounds.getY() + 112 + 16);
    });
    StartWatchdog();

    EXPECT_EQ(dialog->DoModal(), 7);
    EXPECT_TRUE(inLoop);
    EXPECT_EQ(bounds, juce::Rectangle<int>(40, 30, 320, 160)) << "placed and sized as the skin says";
    EXPECT_EQ(log, std::vector<std::string>{"client:NID_DIALOG_CLOSED"});
    EXPECT_EQ(mApp->GetRootWindows().GetCount(), 1u) << "the window went with its root window";
    EXPECT_EQ(DialogWindow(), nullptr);
    client->RemoveContainedReferences();
}

TEST_F(DialogModalTest, TheWindowsCloseButtonEndsTheLoopWithCancelOnceNoClientVetoes)
{
    OpenMainWindow();
    const RCPtr<LDialog> dialog = MakeDialog("confirmDialog");
    std::vector<std::string> log;
    const auto client = Vx::MakeRCPtr<VxTest::RecordingClient>("client", &log);
    client->Register(RCPtr<Vx::LNotificationDistributor>(dialog), "NID_DIALOG_CLOSING", 0);
    client->Register(RCPtr<Vx::LNotificationDistributor>(dialog), "NID_DIALOG_CLOSED", 0);
    bool veto = true;
    client->mAction = [&veto](VxTest::RecordingClient&, const RCPtr<Vx::LNotificationDistributor>&,
                              const Vx::ConstRCPtr<Vx::LNotification>& notification) {
        if (const auto args = Vx::NotificationParam<Vx::LCancelArgs>(notification); !args.IsNull())
            args->cancel = veto;
    };

    bool stayed = false;
    juce::MessageManager::callAsync([&] {
        Vx::OSWindow* const window = DialogWindow();
        ASSERT_NE(window, nullptr);
        window->closeButtonPressed();
        mApp->ProcessIdle(false);
        stayed = DialogWindow() == window && window->IsInModalLoop();
        veto = false;
        window->closeButtonPressed();
    });
    StartWatchdog();

    EXPECT_EQ(dialog->DoModal(), 2);
    EXPECT_TRUE(stayed) << "the vetoed close left the window open";
    EXPECT_EQ(log, (std::vector<std::string>{"client:NID_DIALOG_CLOSING", "client:NID_DIALOG_CLOSING",
                                             "client:NID_DIALOG_CLOSED"}));
    EXPECT_EQ(mApp->GetRootWindows().GetCount(), 1u);
    client->RemoveContainedReferences();
}

TEST_F(DialogModalTest, ADialogWindowThatCannotBeMadeIsAnAssertionAndFails)
{
    // No main window to open the dialog's over.
    const RCPtr<LDialog> dialog = MakeDialog("confirmDialog");
    VxTest::CaptureStderr capture;
    EXPECT_EQ(dialog->DoModal(), Vx::VXR_E_FAIL);
    const std::string err = capture.Finish();
    EXPECT_GE(VxTest::AssertionsIn(err, "ApplicationBaseJuce.cpp"), 1) << err;
    EXPECT_EQ(mApp->GetRootWindows().GetCount(), 0u);
    EXPECT_TRUE(dialog->GetRootWindow().IsNull());
}
} // namespace
