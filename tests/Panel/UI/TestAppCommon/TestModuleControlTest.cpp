// A control that is also a test module: the control and the module interface
// share one notification distributor, so clients registered with the control
// hear the module's results.

#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "VxFramework/ControlBase/Control.h"
#include "tests/support/NotificationRecorders.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace
{
class ModuleControl : public Vx::LControl, public virtual Vx::ITestModule
{
public:
    ModuleControl() : LControl(Vx::RCPtr<Vx::LControl>(), "moduleControl") {}
    TestResult GetTestResult() override { return kFailed; }
    void ResetTest() override {}
};

static_assert(std::is_base_of_v<Vx::LNotificationDistributor, ModuleControl>);

TEST(TestModuleControl, HasOneDistributorForTheControlAndTheModule)
{
    const Vx::RCPtr<ModuleControl> control = Vx::MakeRCPtr<ModuleControl>();
    Vx::LControl* asControl = control.Get();
    Vx::ITestModule* asModule = control.Get();
    // Without a shared base these two would be different objects, and the
    // conversion from ModuleControl to the distributor would not compile.
    EXPECT_EQ(static_cast<Vx::LNotificationDistributor*>(asControl),
              static_cast<Vx::LNotificationDistributor*>(asModule));
    // Down from the shared base needs the dynamic cast.
    Vx::LNotificationDistributor* distributor = control.Get();
    EXPECT_EQ(dynamic_cast<Vx::LControl*>(distributor), asControl);
    EXPECT_EQ(dynamic_cast<Vx::ITestModule*>(distributor), asModule);

    // A client registered through the control's side hears the module's post.
    const Vx::RCPtr<VxTest::Recorder> recorder = Vx::MakeRCPtr<VxTest::Recorder>();
    recorder->Listen(Vx::RCPtr<Vx::LNotificationDistributor>(asControl), {Vx::Nid::kNewTestModuleTestResult});
    EXPECT_GE(asModule->PostTestResult(Vx::Variant()), 0);
    EXPECT_EQ(recorder->mIds, (std::vector<std::string>{Vx::Nid::kNewTestModuleTestResult}));
    recorder->UnregisterAll();
    control->RemoveContainedReferences();
}
} // namespace
