#pragma once

// Doubles and skins of the device view's tests: a page that is a test module
// with a result of its own, and the tab views built in code on the views'
// harness.

#include "Panel/UI/TestAppCommon/TabControlTestModuleView.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/Controls/Panel.h"
#include "tests/Panel/UI/ManualVerificationDouble.h"
#include "tests/support/ViewHarness.h"

#include <string>
#include <vector>

namespace DeviceViewTest
{
using Vx::ITestModule;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Result = ITestModule::TestResult;
using Text = Vx::StringT<char, unsigned short>;

inline constexpr const char* kModulePage = "Test.ModulePage";
inline constexpr const char* kStatusButton = "TestApp.MultiStateButton.TestAppStatusButton";

using ModulePage = VxTest::ResultPage;

// Hears a distributor's result notifications.
class ResultListener : public Vx::LNotificationClient
{
public:
    Vx::NotificationHandlerResultCode Receive(const RCPtr<Vx::LNotificationDistributor>&,
                                              const Vx::ConstRCPtr<Vx::LNotification>&) override
    {
        ++count;
        return 1;
    }
    void Listen(ITestModule* module)
    {
        Register(RCPtr<Vx::LNotificationDistributor>(module), Vx::Nid::kNewTestModuleTestResult, 0);
    }
    int count = 0;
};

// A tab control "tabControl" under the view descriptor: a strip of status
// buttons (nine states) and a page holder with the pages, each of the class
// given, each module page holding a focusable "field"; the pages'
// descriptors.
inline std::vector<RCPtr<Vx::LControlDescriptor>>
DescribeTabs(VxTest::WindowHarness& h, const RCPtr<Vx::LControlDescriptor>& view, const Rect& rect,
             const std::vector<std::pair<std::string, std::string>>& pages)
{
    const auto tabs = h.Describe("tabControl", view, Rect{0, 0, rect.width, rect.height}, "Framework.TabControl");
    const auto strip = h.Describe("buttonHolder", tabs, Rect{0, 0, rect.width, 40}, "Framework.Panel");
    const auto holder = h.Describe("pageHolder", tabs, Rect{0, 40, rect.width, rect.height - 40}, "Framework.Panel");
    std::vector<RCPtr<Vx::LControlDescriptor>> made;
    for (std::size_t i = 0; i < pages.size(); ++i)
    {
        const auto& [name, cls] = pages[i];
        const auto button = h.Describe(name.c_str(), strip, Rect{100.0 * static_cast<double>(i), 0, 90, 40},
                                       kStatusButton, 0xFF808080u, 9 * 7);
        VxTest::WindowHarness::Layout(button).TabStop = static_cast<std::int32_t>(i);
        h.factory->SetString(("Framework.Panel|" + name).c_str(), "NUMBER_OF_STATES", "9");
        const auto page = h.Describe(name.c_str(), holder, Rect{0, 0, rect.width, rect.height - 40}, cls.c_str());
        if (cls == kModulePage)
            h.Describe("field", page, Rect{10, 10, 50, 20});
        made.push_back(page);
    }
    return made;
}
} // namespace DeviceViewTest
