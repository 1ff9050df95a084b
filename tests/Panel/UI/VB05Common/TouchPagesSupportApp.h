#pragma once

// The touch pages on the simulated device: the framework's application on
// JUCE shows the pages' fixture skin in its main window, on the device's own
// panel (portrait, mounted a quarter turn, behind the accelerator), so that
// fingers written to the simulated input device go the whole way: libinput's
// reader, the OS window, the root window, the page.  The engine runs without
// the device library.

#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "Panel/UI/VB05Common/CTPTestView.h"
#include "Panel/UI/VB05Common/FollowFingerTestView.h"
#include "VxFramework/Application/ApplicationBaseJuce.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "tests/JuceBackend/DisplayTestSupport.h"
#include "tests/Panel/UI/TestAppCommon/PageWorld.h"
#include "tests/support/CaptureStderr.h"

#include <cmath>

namespace VxTest
{
class TouchPagesApp : public Vx::LApplicationBase<TouchPagesApp>
{
public:
    using String = Vx::StringT<char, unsigned short>;
    using LApplicationBase::LApplicationBase;

    String GetVersionText() override { return String("1_0_0"); }
    String GetMainControlName() override { return String("touchMain"); }

    Vx::VxRESULT RunApplicationStartup() override
    {
        const Vx::VxRESULT result = LApplicationBase::RunApplicationStartup();
        RegisterPageTypes(*GetControlFactory());
        return result;
    }
};

class TouchPagesOnDevice : public JucePlatformTest
{
public:
    using String = Vx::StringT<char, unsigned short>;
    using Text = Vx::LControl::Text;
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;

protected:
    void SetUp() override
    {
        Vx::SetRootModuleEngineProvider(&Provide);
        sim.drm.flipLatency = std::chrono::microseconds(0);
        panel = sim.addDevicePanel();
        StartJuce();
        CaptureStderr quiet;
        Engine() = Vx::MakeRCPtr<Vx::LRootModuleEngine>();
        ASSERT_EQ(Engine()->Start(0), 0);
        factory = Vx::MakeRCPtr<Vx::LControlFactory>(String());
        ASSERT_GE(factory->LoadResources(String(VX_SERIALPAGE_FIXTURE_DIR), 9), 0);
        app = Vx::MakeRCPtr<TouchPagesApp>(factory, factory->GetFrameworkStringTable(), String());
        Vx::GetGlobalApplication() = Vx::RCPtr<Vx::LApplicationBaseJuce>(app);
        ASSERT_EQ(app->RunApplicationStartup(), Vx::VXR_OK);
        ASSERT_GE(app->CreateMainWindow(app->GetMainRendererKind()), 0);
        ASSERT_GE(app->CreateMainControl(), 0);
        // Shown as the application's shell shows it.
        app->GetRootWindow(0)->GetOSWindow()->ShowWindow(app->GetMainWindowShowMode());
        idle.Start(Vx::IdleTimerBase::kIdleInterval);
        ASSERT_TRUE(WaitUntilPainted());
        const auto top = app->GetRootWindow(0)->GetTopControl();
        ASSERT_FALSE(top.IsNull());
        const auto device =
            Vx::RCPtr<PageDeviceDouble>(dynamic_cast<PageDeviceDouble*>(top->FindChild(Text("viewDevice")).Get()));
        ASSERT_FALSE(device.IsNull());
        ctp = Vx::RCPtr<Vx::LCTPTestView>(dynamic_cast<Vx::LCTPTestView*>(device->FindChild(Text("ctpTest")).Get()));
        follow = Vx::RCPtr<Vx::LFollowFingerTestView>(
            dynamic_cast<Vx::LFollowFingerTestView*>(top->FindChild(Text("followFingerTest")).Get()));
        ASSERT_FALSE(ctp.IsNull() || follow.IsNull());
        device->AttachPage(ctp, 50);
        quiet.Finish();
    }

    void TearDown() override
    {
        idle.stopTimer();
        ctp = nullptr;
        follow = nullptr;
        {
            CaptureStderr quiet;
            if (!app.IsNull())
                app->OnShutdown();
            Vx::GetGlobalApplication() = nullptr;
            app = nullptr;
            factory = nullptr;
            Engine() = nullptr;
        }
        Vx::SetRootModuleEngineProvider(nullptr);
        JucePlatformTest::TearDown();
    }

    // The operator's point (x, y) is the panel's pixel in column y of line
    // 1279 - x; a finger touches that pixel's middle.
    void TouchDown(int slot, int x, int y) { sim.input.touchDown(slot, y + 0.5, (kWidth - 1 - x) + 0.5); }
    void TouchMotion(int slot, int x, int y) { sim.input.touchMotion(slot, y + 0.5, (kWidth - 1 - x) + 0.5); }

    Vx::PointT<double> MarkerCentre(int index)
    {
        const auto marker = follow->FindChild(Text(("finger" + std::to_string(index + 1)).c_str()));
        const auto bounds = marker->GetBounds();
        return {bounds.x + bounds.width / 2.0, bounds.y + bounds.height / 2.0};
    }
    bool MarkerShown(int index)
    {
        return follow->FindChild(Text(("finger" + std::to_string(index + 1)).c_str()))->IsVisible(false);
    }

    static Vx::RCPtr<Vx::LRootModuleEngine> Provide() { return Engine(); }
    static Vx::RCPtr<Vx::LRootModuleEngine>& Engine()
    {
        static Vx::RCPtr<Vx::LRootModuleEngine> engine;
        return engine;
    }

    NoLibraryDirectory directory;
    Vx::ScopedDeviceControlClientDirectory lookup{directory.Path()};
    std::uint32_t panel = 0;
    Vx::RCPtr<Vx::LControlFactory> factory;
    Vx::RCPtr<TouchPagesApp> app;
    Vx::IdleTimerBase idle;
    Vx::RCPtr<Vx::LCTPTestView> ctp;
    Vx::RCPtr<Vx::LFollowFingerTestView> follow;
};
} // namespace VxTest
