// The control factory's registry and the creation of controls from the
// skin's descriptors.

#include "tests/VxFramework/ControlBase/ControlDoubles.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ImageFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
using Vx::LControl;
using Vx::LControlDescriptor;
using Vx::RCPtr;
using VxTest::AssertionsIn;
using VxTest::ControlBaseHarness;
using VxTest::CountOf;
using VxTest::TestControl;

// Registering a name a second time still returns VXR_OK, but the lookup keeps handing back the
// first creator.
TEST(ControlFactory, ARegisteredNameKeepsItsFirstCreator)
{
    const RCPtr<Vx::LControlFactory> factory = Vx::MakeRCPtr<Vx::LControlFactory>("App");
    EXPECT_EQ(factory->RegisterControlType("Framework.Button", &Vx::CreateControl<TestControl>), Vx::VXR_OK);
    EXPECT_EQ(factory->RegisterControlType("Framework.Button", &Vx::CreateControl<LControl>), Vx::VXR_OK);
    Vx::ControlCreator creator = nullptr;
    EXPECT_EQ(factory->FindCreator("Framework.Button", creator), Vx::VXR_OK);
    EXPECT_EQ(creator, &Vx::CreateControl<TestControl>);

    VxTest::CaptureStderr capture;
    // A miss returns VXR_NOTHING_DONE, hands back the fallback creator, adds one to the
    // missing-type count and logs the name once.
    EXPECT_EQ(factory->FindCreator("Framework.button", creator), Vx::VXR_NOTHING_DONE) << "names are exact";
    EXPECT_EQ(creator, factory->GetFallbackCreator());
    EXPECT_EQ(factory->GetMissingTypeCount(), 1);
    // An empty name and a null creator are each refused with an assertion, which accounts for the
    // two assertions counted below.
    EXPECT_EQ(factory->RegisterControlType("", &Vx::CreateControl<LControl>), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(factory->RegisterControlType("Framework.Label", nullptr), Vx::VXR_E_INVALIDARG);
    const std::string logged = capture.Finish();
    EXPECT_EQ(CountOf(logged, "Framework.button not registered.\n"), 1);
    EXPECT_EQ(AssertionsIn(logged), 2);
}

TEST(ControlFactory, AnUnregisteredClassIsTracedOncePerDescriptorAndStillHasItsChildren)
{
    ControlBaseHarness harness;
    // A class name from the skin file is text from outside: it must never
    // act as a format.
    const RCPtr<LControlDescriptor> page = harness.Describe("page", nullptr, "Odd.%s%n%d");
    harness.Describe("kid", page);

    VxTest::CaptureStderr first;
    // Creating the top control resolves the class name, logs it once as plain text and uses the
    // fallback creator, while the child's class is registered and still gets built.
    const RCPtr<LControl> top = harness.CreateTop("page");
    const std::string logged = first.Finish();
    ASSERT_FALSE(top.IsNull());
    // The name must show up verbatim, %s%n%d included, which it could not do had it been used as a
    // format.
    EXPECT_EQ(CountOf(logged, "Odd.%s%n%d not registered.\n"), 1);
    EXPECT_EQ(AssertionsIn(logged), 1) << "the tree met an unregistered class";
    const LControl& made = *top;
    EXPECT_TRUE(typeid(made) == typeid(LControl)) << "the stand-in for the panel";
    const RCPtr<LControl> kid = top->FindChild("kid");
    ASSERT_FALSE(kid.IsNull());
    const LControl& child = *kid;
    EXPECT_TRUE(typeid(child) == typeid(TestControl));

    VxTest::CaptureStderr second;
    // The second creation reuses the creator already resolved for the descriptor, so nothing is
    // logged, and it makes a new object.
    const RCPtr<LControl> again = harness.CreateTop("page");
    EXPECT_EQ(second.Finish(), "") << "the descriptor keeps the creator it was given";
    EXPECT_NE(again, top);
}

TEST(ControlFactory, TopLevelControlsAreFoundByNameAndAlwaysVisible)
{
    ControlBaseHarness harness;
    // Two top-level descriptors share the name "main"; only the later one's width and visibility
    // should reach the control.
    harness.Describe("main")->GetLayout()->XSizeAbs = 10;
    const RCPtr<LControlDescriptor> later = harness.Describe("main");
    later->GetLayout()->XSizeAbs = 20;
    later->GetLayout()->IsVisible = false;
    EXPECT_EQ(harness.factory->FindControlDescriptor("main"), later) << "the later of two";
    EXPECT_TRUE(harness.factory->FindControlDescriptor("none").IsNull());

    const RCPtr<LControl> top = harness.CreateTop("main");
    ASSERT_FALSE(top.IsNull());
    // The width 20 comes from the later descriptor, and the control is visible even though that
    // layout says it is not.
    EXPECT_EQ(top->GetBounds().width, 20);
    EXPECT_TRUE(top->IsVisible(false));
    EXPECT_EQ(top->GetRootWindow(), harness.window);

    VxTest::CaptureStderr capture;
    // Each unknown name, the empty one included, gives a null control and one assertion.
    EXPECT_TRUE(harness.CreateTop("none").IsNull());
    EXPECT_TRUE(harness.CreateTop("").IsNull());
    EXPECT_EQ(AssertionsIn(capture.Finish()), 2);
}

TEST(ControlFactory, ControlsTakeTheirCreateParametersFromTheStringTables)
{
    ControlBaseHarness harness;
    harness.factory->RegisterControlType("TestApp.Dialog", &Vx::CreateControl<TestControl>);
    const RCPtr<LControlDescriptor> dialog = harness.Describe("dialog", nullptr, "TestApp.Dialog");
    const RCPtr<LControlDescriptor> ok = harness.Describe("okButton", dialog);
    // Create parameters are read from text: "0.25" becomes the value 0.25, and " True" with a
    // leading space still counts as true.
    ControlBaseHarness::Param(ok, "INITIAL_VALUE", "0.25");
    ControlBaseHarness::Param(ok, "NOT_FOCUSABLE", " True");
    // The table key is the parent's class, "|" and the control's name; for the parentless dialog
    // the application's name, here "Harness", takes the class's place.
    harness.factory->SetString("TestApp.Dialog|okButton", "LABEL", "OK");
    harness.factory->SetString("Harness|dialog", "TOOLTIP", "A dialog");

    const RCPtr<LControl> top = harness.CreateTop("dialog");
    const RCPtr<LControl> button = top->FindChild("okButton");
    ASSERT_FALSE(button.IsNull());
    EXPECT_EQ(button->GetText(), "OK");
    EXPECT_EQ(top->GetToolTipText(0), "A dialog") << "without a parent the application's name stands in";
    EXPECT_EQ(button->GetValue(), 0.25);
    EXPECT_TRUE(button->IsNotFocusable(false));
    // NOT_FOCUSABLE also makes the tab stop -1.
    EXPECT_EQ(button->GetLayout()->TabStop, -1) << "the tab stop follows";

    // Each control gets its own copy of the table.
    const RCPtr<Vx::LStringTable> table = harness.factory->GetInstanceCreateParams(top, "okButton");
    ASSERT_FALSE(table.IsNull());
    table->Set("LABEL", "Changed");
    LControl::Text label;
    EXPECT_TRUE(button->GetCreateParams()->Lookup("LABEL", label));
    EXPECT_EQ(label, "OK");
    // With no parent there is no table to be found for okButton.
    EXPECT_TRUE(harness.factory->GetInstanceCreateParams(nullptr, "okButton").IsNull());
}

// Records the creation steps it goes through.
class StepControl : public TestControl
{
public:
    // The overrides below each record the step in mSteps and then hand on to TestControl, so the
    // order the factory drives can be read back afterwards.
    StepControl(const RCPtr<LControl>& parent, const Text& name) : TestControl(parent, name) {}

    Vx::VxRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override
    {
        Note("ApplyDescriptor");
        return TestControl::ApplyDescriptor(descriptor);
    }
    Vx::VxRESULT CreateChildren(const RCPtr<LControlDescriptor>& descriptor) override
    {
        Note("CreateChildren");
        return TestControl::CreateChildren(descriptor);
    }
    Vx::VxRESULT Initialize() override
    {
        Note("Initialize");
        const Vx::VxRESULT result = TestControl::Initialize();
        // The NID_PING handler is registered only after the base initialisation, so a ping can
        // reach OnPing only from here on.
        GetHandler()->RegisterLocal(static_cast<Handler>(&StepControl::OnPing), "NID_PING");
        return result;
    }
    Vx::VxRESULT OnCreated() override
    {
        Note("OnCreated");
        // Pings while OnCreated is still running; the test expects 0 back, so no handler runs
        // before the control counts as created.
        mPingedBeforeCreated = Ping();
        return Vx::VXR_OK;
    }

    // Builds a NID_PING notification without a payload and delivers it straight to this control
    // through Receive.
    Vx::NotificationHandlerResultCode Ping()
    {
        RCPtr<Vx::LNotification> ping;
        Vx::LNotification::Create(ping, "NID_PING", nullptr);
        return Receive(nullptr, ping);
    }

    std::vector<std::string> mSteps;
    // Stays -1 when OnCreated never ran.
    Vx::NotificationHandlerResultCode mPingedBeforeCreated = -1;

private:
    using Handler = Vx::LNotificationHandler<LControl>::Handler;

    // The " (created)" suffix marks any step run after the control already counts as created; the
    // expected order contains no such step.
    void Note(const char* step) { mSteps.push_back(std::string(step) + (IsCreated() ? " (created)" : "")); }

    Vx::NotificationHandlerResultCode OnPing(const RCPtr<Vx::LNotificationDistributor>&,
                                             const Vx::ConstRCPtr<Vx::LNotification>&)
    {
        // 7 is a value no other path gives, so a result of 7 proves the handler ran.
        return 7;
    }
};

TEST(ControlFactory, TheCreationStepsAllRunInOrderBeforeTheControlCountsAsCreated)
{
    ControlBaseHarness harness;
    harness.factory->RegisterControlType("Test.Steps", &Vx::CreateControl<StepControl>);
    harness.Describe("steps", nullptr, "Test.Steps");
    const RCPtr<StepControl> control(dynamic_cast<StepControl*>(harness.CreateTop("steps").Get()));
    ASSERT_FALSE(control.IsNull());
    EXPECT_EQ(control->mSteps,
              (std::vector<std::string>{"ApplyDescriptor", "CreateChildren", "Initialize", "OnCreated"}));
    EXPECT_EQ(control->mPingedBeforeCreated, 0) << "nothing is dispatched before the control is created";
    // Once the control is created, the same ping reaches OnPing.
    EXPECT_EQ(control->Ping(), 7);

    // A step that fails does not stop the others.
    const RCPtr<LControlDescriptor> bare(new LControlDescriptor("Test.Steps", "bare", nullptr));
    VxTest::CaptureStderr capture;
    // Calls the creator template directly with a descriptor built by hand rather than through the
    // harness, so the factory lookup plays no part.
    const RCPtr<LControl> made = Vx::CreateControl<StepControl>(nullptr, bare);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 2) << "the refused descriptor and the failed step";
    ASSERT_FALSE(made.IsNull());
    // All four steps still ran and the control counts as created, despite the two assertions.
    EXPECT_EQ(dynamic_cast<StepControl&>(*made).mSteps.size(), 4u);
    EXPECT_TRUE(made->IsCreated());
}

TEST(ControlFactory, DescriptorsThatCannotBeAppliedAreRefused)
{
    ControlBaseHarness harness;
    const RCPtr<LControlDescriptor> noSkin(
        new LControlDescriptor(ControlBaseHarness::kControlClass, "noSkin", nullptr));
    // noSkin gets a layout but no skin, and noLooks has its look list removed, so each lacks
    // exactly one piece.
    noSkin->SetLayout(RCPtr<Vx::LLayoutDescriptor>(new Vx::LLayoutDescriptor()));
    const RCPtr<LControlDescriptor> noLooks = harness.Describe("noLooks");
    noLooks->GetSkin()->lookList = nullptr;

    VxTest::CaptureStderr capture;
    EXPECT_TRUE(harness.factory->CreateControl(noSkin, nullptr).IsNull());
    EXPECT_TRUE(harness.factory->CreateControl(noLooks, nullptr).IsNull());
    EXPECT_TRUE(harness.factory->CreateControl(nullptr, nullptr).IsNull());
    EXPECT_TRUE(Vx::CreateControl<TestControl>(nullptr, nullptr).IsNull());
    // One assertion for each refused descriptor: no skin, no looks, a null one through the factory
    // and a null one through the template.
    EXPECT_EQ(AssertionsIn(capture.Finish()), 4);

    // Without any creator for an unregistered name.
    harness.factory->SetFallbackCreator(nullptr);
    harness.Describe("orphan", nullptr, "Nobody.Knows");
    VxTest::CaptureStderr none;
    EXPECT_TRUE(harness.CreateTop("orphan").IsNull());
    const std::string logged = none.Finish();
    EXPECT_EQ(CountOf(logged, "Nobody.Knows not registered.\n"), 1);
    EXPECT_EQ(AssertionsIn(logged), 1);
}

// A skin part of a size it cannot be built at is left out after an assertion
// when its descriptor is made, and the control is made all the same.  A
// gradient is built at its own size: none at all used to throw out of the
// creation, and one far beyond any screen cost its square in memory.
TEST(ControlFactory, APartOfASizeItCannotBeBuiltAtIsLeftOutOfAControlThatIsStillMade)
{
    using Size = Vx::PointT<std::int32_t>;
    // Integer division gives the greatest row count for which kMaxVisualPartSide times the rows
    // stays within kMaxVisualPartPixels; one row more goes past it.
    constexpr auto kMostRows = static_cast<std::int32_t>(Vx::kMaxVisualPartPixels / Vx::kMaxVisualPartSide);
    const RCPtr<Vx::LColorizer> gradient(new Vx::LColorizer(
        "gradient", Vx::LColorizer::kLinearGradient, Vx::Color(0xFF000000u), 0, 0, 1, 1, Vx::Color(0xFFFFFFFFu)));
    const RCPtr<Vx::LColorizer> solid(
        new Vx::LColorizer("solid", Vx::LColorizer::kSolid, Vx::Color(0xFF00FF00u), 0, 0, 0, 0, Vx::Color()));
    const struct
    {
        const char* name;
        RCPtr<Vx::LColorizer> colorizer;
        Size size;
        bool built;
    } cases[] = {
        {"gradient 0 wide", gradient, {0, 10}, false},
        {"gradient 0 high", gradient, {10, 0}, false},
        {"gradient -5 wide", gradient, {-5, 10}, false},
        {"gradient at the lowest int", gradient, {INT32_MIN, 1}, false},
        {"gradient one past the limit wide", gradient, {Vx::kMaxVisualPartSide + 1, 1}, false},
        {"gradient one past the limit high", gradient, {1, Vx::kMaxVisualPartSide + 1}, false},
        {"solid colour 20000 wide", solid, {20000, 1}, false},
        {"solid colour -5 high", solid, {1, -5}, false},
        // Sides within their bound, pixels not: 256 MB for one gradient.
        {"gradient of the longest sides", gradient, {Vx::kMaxVisualPartSide, Vx::kMaxVisualPartSide}, false},
        {"gradient a row past the most pixels", gradient, {Vx::kMaxVisualPartSide, kMostRows + 1}, false},
        {"gradient at the limit", gradient, {Vx::kMaxVisualPartSide, 1}, true},
        {"gradient of the most pixels", gradient, {Vx::kMaxVisualPartSide, kMostRows}, true},
        // A colour part of no size is one that shows nothing.
        {"solid colour 0 wide", solid, {0, 1}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh harness and capture for each case, so no descriptor or log line carries over
        // from the one before.
        ControlBaseHarness harness;
        VxTest::CaptureStderr capture;
        // The part has no bitmap, so its colorizer and the size under test are all there is to
        // build it from; it is docked as the client part with zero offsets.
        const RCPtr<Vx::LVisualPartDescriptor> part(new Vx::LVisualPartDescriptor(
            "part", Vx::BitmapSource(), c.size, 0, c.colorizer, 1.0f, Vx::BitmapSource()));
        const RCPtr<Vx::LLookDescriptor> look = Vx::LLookDescriptor::Create("look");
        look->SetClientPart(RCPtr<Vx::LDockedPart>(new Vx::LDockedPart(part, VxTest::Offsets(0, 0, 0, 0))));
        harness.Describe("gauge", nullptr, ControlBaseHarness::kControlClass, {look});
        RCPtr<LControl> gauge;
        // A throw fails this case, leaves gauge null and stops it at the assertion below.
        EXPECT_NO_THROW(gauge = harness.CreateTop("gauge"));
        const std::string logged = capture.Finish();
        ASSERT_FALSE(gauge.IsNull());
        ASSERT_FALSE(gauge->GetLook(0).IsNull());
        // The look itself survives every case; only its client part is missing, and exactly when
        // the size could not be built.
        EXPECT_EQ(gauge->GetLook(0)->GetClientPart().IsNull(), !c.built);
        // Exactly one assertion from the skin descriptors for each refused size, and none for a
        // size that builds.
        EXPECT_EQ(CountOf(logged, "JUCE Assertion failure in SkinDescriptors.cpp:"), c.built ? 0 : 1) << logged;
    }
}

// A part the framework cannot build from the skin's colorizer and files (a
// gradient over a picture, a colour over both a picture and a mask) leaves
// its look out after an assertion; the control is made all the same.
TEST(ControlFactory, ALookWithAPartThatCannotBeBuiltIsLeftOutOfAControlThatIsStillMade)
{
    // createTempFile gives a unique path that does not exist yet, used here as the name of a new
    // directory.
    const juce::File dir = juce::File::createTempFile("unbuildable-parts");
    ASSERT_TRUE(dir.createDirectory());
    const juce::File file = dir.getChildFile("black.png");
    const std::string png = VxTest::BlackPng(4, 4);
    // The image is written to disk so the part's picture has a real 4 by 4 file behind it,
    // matching the width and height set below.
    ASSERT_TRUE(file.replaceWithData(png.data(), png.size()));
    Vx::BitmapSource picture;
    picture.file = file.getFullPathName().toRawUTF8();
    picture.width = 4;
    picture.height = 4;
    const RCPtr<Vx::LColorizer> gradient(new Vx::LColorizer(
        "gradient", Vx::LColorizer::kLinearGradient, Vx::Color(0xFF000000u), 0, 0, 1, 1, Vx::Color(0xFFFFFFFFu)));
    const RCPtr<Vx::LColorizer> solid(
        new Vx::LColorizer("solid", Vx::LColorizer::kSolid, Vx::Color(0xFF00FF00u), 0, 0, 0, 0, Vx::Color()));
    const struct
    {
        const char* name;
        RCPtr<Vx::LColorizer> colorizer;
        Vx::BitmapSource mask;
    } cases[] = {
        {"a gradient over a picture", gradient, Vx::BitmapSource()},
        {"a colour over a picture and a mask", solid, picture},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ControlBaseHarness harness;
        // Every case keeps the picture and changes only the colorizer and the mask.
        const RCPtr<Vx::LVisualPartDescriptor> part(
            new Vx::LVisualPartDescriptor("part", picture, {4, 4}, 0, c.colorizer, 1.0f, c.mask));
        const RCPtr<Vx::LLookDescriptor> look = Vx::LLookDescriptor::Create("look");
        look->SetClientPart(RCPtr<Vx::LDockedPart>(new Vx::LDockedPart(part, VxTest::Offsets(0, 0, 0, 0))));
        harness.Describe("gauge", nullptr, ControlBaseHarness::kControlClass, {look});
        VxTest::CaptureStderr capture;
        RCPtr<LControl> gauge;
        EXPECT_NO_THROW(gauge = harness.CreateTop("gauge"));
        const std::string logged = capture.Finish();
        ASSERT_FALSE(gauge.IsNull());
        // Here the whole look is left out, where an unbuildable size only drops the client part,
        // and the assertion comes from Control.cpp instead.
        EXPECT_TRUE(gauge->GetLook(0).IsNull());
        EXPECT_EQ(CountOf(logged, "JUCE Assertion failure in Control.cpp:"), 1) << logged;
    }
    // Removes the directory together with the PNG written into it.
    dir.deleteRecursively();
}
} // namespace
