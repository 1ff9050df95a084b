// The application's own skin in the view harness: what start-up's skin makes
// of the device's screen, and the skin contract of the views that exist.

#include "Panel/UI/DriverCommon/MainControl.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/Controls/MultiStateButton.h"
#include "VxFramework/Controls/TabControl.h"
#include "tests/Panel/Main/ApplicationTestFactories.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace
{
using Rect = Vx::RectT<double>;
using Text = Vx::StringT<char, unsigned short>;

// The class names of the skin whose classes are not written yet.  A view
// that is written registers its name and leaves this list: it only gets
// shorter.
const std::set<std::string> kNotYetWritten = {};

TEST(MainSkin, TheMainControlFillsTheScreenAndTheWindowPaintsIt)
{
    // Declared before the harness, so by reverse destruction order it outlives the harness.
    VxTest::ScopedApplicationTestFactories factories;
    VxTest::ViewHarness h;
    // Start-up output is captured and then dropped at Finish. Only the painting below is checked
    // for assertions.
    VxTest::CaptureStderr startup;
    const Vx::RCPtr<Vx::LControl> main = h.CreateTop("mainControl");
    startup.Finish();
    ASSERT_FALSE(main.IsNull());
    // The screen is 1280 by 800. Both the main control and the device view under it span it from
    // the origin.
    EXPECT_EQ(main->GetBounds(), (Rect{0, 0, 1280, 800}));
    const Vx::RCPtr<Vx::LControl> device = h.Find({"viewDevice"});
    ASSERT_FALSE(device.IsNull());
    EXPECT_EQ(device->GetBounds(), (Rect{0, 0, 1280, 800})) << "the main control's whole client area";

    // This second capture starts after start-up, so AssertionsIn counts only what painting the
    // window reports.
    VxTest::CaptureStderr capture;
    const juce::Image picture = h.Picture();
    const std::string err = capture.Finish();
    EXPECT_EQ(VxTest::AssertionsIn(err), 0) << err;
    h.ExpectPicture(picture, "main-skin", 2);
}

TEST(MainSkin, EveryUnregisteredClassIsOneNotWrittenYet)
{
    VxTest::ScopedApplicationTestFactories factories;
    VxTest::ViewHarness h;
    std::set<std::string> missing;
    // A std::function is used because a lambda cannot name itself; the reference capture lets the
    // body call walk recursively. Each class name without a creator goes into a set, so a class
    // used many times in the skin is listed once.
    const std::function<void(const Vx::LControlDescriptor&)> walk = [&](const Vx::LControlDescriptor& descriptor) {
        Vx::ControlCreator creator = nullptr;
        if (h.factory->FindCreator(descriptor.GetClassName(), creator) != Vx::VXR_OK)
            missing.insert(descriptor.GetClassName().GetCString());
        const auto& children = descriptor.GetChildren();
        for (std::uint32_t i = 0; i < children.GetCount(); ++i)
            walk(**children.GetAtConst(i));
    };
    VxTest::CaptureStderr quiet;
    // Only descriptors are walked and no controls are created, so classes without creators are
    // found without building anything.
    const Vx::RCPtr<Vx::LControlDescriptor>& top = h.factory->FindControlDescriptor(Text("mainControl"));
    ASSERT_FALSE(top.IsNull());
    walk(*top);
    quiet.Finish();
    // The two loops check the set both ways: an unlisted unregistered class fails, and so does a
    // listed class that now has a creator. The list must match exactly; while it is empty, any
    // unregistered class fails the first loop.
    for (const std::string& name : missing)
        EXPECT_TRUE(kNotYetWritten.count(name)) << name << " is in the skin but not registered";
    for (const std::string& name : kNotYetWritten)
        EXPECT_TRUE(missing.count(name)) << name << " is registered now: take it off the list";
}

TEST(MainSkin, TheMainControlAndTheDeviceTabsFindWhatTheyNeed)
{
    VxTest::ScopedApplicationTestFactories factories;
    VxTest::ViewHarness h;
    VxTest::CaptureStderr capture;
    // dynamic_cast gives null if the top control is not an LMainControl, and the next assertion
    // catches that.
    const auto main = Vx::RCPtr<Vx::LMainControl>(dynamic_cast<Vx::LMainControl*>(h.CreateTop("mainControl").Get()));
    ASSERT_FALSE(main.IsNull());
    EXPECT_FALSE(main->GetDeviceView().IsNull());
    EXPECT_FALSE(main->GetCreateParam("HARDWARE_CONFIG_ERROR_TITLE").IsEmpty());
    EXPECT_FALSE(main->GetCreateParam("HARDWARE_CONFIG_ERROR_MESSAGE").IsEmpty());

    const auto tabs = h.Find<Vx::LTabControl>({"viewDevice", "tabControl"});
    ASSERT_FALSE(tabs.IsNull());
    // Exactly five tabs. The loop matches names[i] to GetTabButton(i) by position, so the order
    // matters.
    ASSERT_EQ(tabs->GetTabCount(), 5);
    const char* const names[] = {"ui", "device", "system", "diagnostic", "calibration"};
    for (int i = 0; i < 5; ++i)
    {
        const auto button =
            Vx::RCPtr<Vx::LMultiStateButton>(dynamic_cast<Vx::LMultiStateButton*>(tabs->GetTabButton(i).Get()));
        ASSERT_FALSE(button.IsNull()) << names[i];
        EXPECT_STREQ(button->GetName().GetCString(), names[i]);
        // A look per state and condition, the page's result and its active
        // form: values 0 to 8.
        EXPECT_EQ(button->GetStateCount(), 9) << names[i];
        // Nine states, each with kLooksPerState looks.
        EXPECT_EQ(button->GetLookCount(), 9u * Vx::LMultiStateButton::kLooksPerState) << names[i];
        EXPECT_FALSE(button->GetText().IsEmpty()) << names[i];
        EXPECT_FALSE(tabs->GetPage(Text(names[i])).IsNull()) << names[i];
    }
    EXPECT_EQ(tabs->GetSelectedIndex(), 0);
    const std::string err = capture.Finish();
    // Only assertions from ControlState.cpp are counted; anything else in the capture is not
    // checked.
    EXPECT_EQ(VxTest::AssertionsIn(err, "ControlState.cpp"), 0) << err;
}
} // namespace
