#pragma once

// The device view of the page tests: the main control takes it for the
// application's device view and routes through it, but it runs none of the
// device view's own set-up (tab control, reset button, start-up keys, test
// gates), so a fixture can put its pages straight under it.  A test derives
// from it to route ids to the pages it attaches.

#include "Panel/UI/DeviceView.h"

namespace VxTest
{
class DeviceViewDouble : public Vx::LDeviceView
{
public:
    using Vx::LDeviceView::LDeviceView;

    Vx::VxRESULT Initialize() override { return Vx::LTestModuleView::Initialize(); }
    Vx::VxRESULT RegisterIdleHandlers() override { return Vx::LTestModuleView::RegisterIdleHandlers(); }
    Vx::VxRESULT ProcessIdle() override { return Vx::LTestModuleView::ProcessIdle(); }
    Vx::VxRESULT OnTabKey(const Vx::RCPtr<Vx::LKeyParam>& key) override { return Vx::LTestModuleView::OnTabKey(key); }
    Vx::VxRESULT OnUnhandledChildKey(const Vx::RCPtr<Vx::LKeyParam>& key) override
    {
        return Vx::LTestModuleView::OnUnhandledChildKey(key);
    }
    void CollectChildTestModules(Vx::RCPtrArray<Vx::ITestModule>& out) override { out.RemoveAll(); }
    void OnChildTestResult(const Vx::RCPtr<Vx::ITestModule>&) override {}
    void ProcessResetPressed() override {}
    void ProcessResetHoldShort() override {}
    void ProcessResetHoldLong() override {}
    Vx::RCPtr<Vx::IUITests> GetUITests() override { return nullptr; }
    Vx::RCPtr<Vx::IDeviceTests> GetDeviceTests() override { return nullptr; }
    Vx::RCPtr<Vx::ISystemTests> GetSystemTests() override { return nullptr; }
};
} // namespace VxTest
