// A control's state: conditions and their notifications, the cursor, values
// and their ranges, looks by index and weight, text fitting and fonts.

#include "tests/VxFramework/ControlBase/ControlDoubles.h"
#include "tests/support/CaptureStderr.h"

#include "VxFramework/ControlBase/Colorizer.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Vx::LControl;
using Vx::LControlDescriptor;
using Vx::RCPtr;
using VxTest::AssertionsIn;
using VxTest::ControlBaseHarness;
using VxTest::TestControl;
using Ids = std::vector<std::string>;

// The general condition notice plus one notice for each kind of condition. A Watched recorder
// listens to all of them, so a test sees every condition notice a control sends, in the order it
// is sent.
const std::initializer_list<const char*> kConditionIds = {"NID_CONDITION_CHANGE",
                                                          "NID_HAS_FOCUS_CONDITION_CHANGE",
                                                          "NID_CONTAINS_FOCUS_CONDITION_CHANGE",
                                                          "NID_HOVER_CONDITION_CHANGE",
                                                          "NID_CAPTURE_CONDITION_CHANGE",
                                                          "NID_LEFT_DRAG_CONDITION_CHANGE",
                                                          "NID_MIDDLE_DRAG_CONDITION_CHANGE",
                                                          "NID_RIGHT_DRAG_CONDITION_CHANGE",
                                                          "NID_ENABLED_CONDITION_CHANGE",
                                                          "NID_VISIBLITY_CONDITION_CHANGE"};

// A visible control of 100 x 50 whose conditions are known, and a recorder
// of everything it announces.
struct Watched
{
    // With no parent the control is a root of its own. The name labels the control in traces, as
    // the tree test does with GetName.
    explicit Watched(const RCPtr<LControl>& parent = nullptr, const char* name = "watched")
        : control(TestControl::Create(parent, name))
    {
        control->Place({0, 0, 100, 50});
        // Conditions are computed before the recorder starts listening, so any notices from this
        // first settling go unrecorded and every test starts from an empty list.
        control->UpdateConditions();
        recorder = new VxTest::Recorder();
        recorder->Listen(control, kConditionIds);
    }
    // Stops the recorder from receiving the control's notices once the Watched goes out of scope.
    ~Watched() { recorder->UnregisterAll(); }

    // Swapping moves the recorded ids out and leaves the recorder empty, so each call returns only
    // what arrived since the previous call.
    Ids Take()
    {
        Ids taken;
        taken.swap(recorder->mIds);
        return taken;
    }

    RCPtr<TestControl> control;
    RCPtr<VxTest::Recorder> recorder;
};

// Each case changes one condition on a fresh control, then checks three things: the exact sequence
// of notices, the resulting condition mask, and that activations match the general notices sent.
TEST(ControlState, EachKindOfChangeIsAnnouncedOnceInOrder)
{
    // what labels the trace, change is applied to the control, ids is the expected notice order
    // and mask the expected current conditions.
    struct Case
    {
        const char* what;
        std::function<void(TestControl&)> change;
        Ids ids;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {"hover",
         [](TestControl& c) { c.SetHover(true); },
         {"NID_CONDITION_CHANGE", "NID_HOVER_CONDITION_CHANGE"},
         0xC00 | 0x4 | 0x1000},
        {"hover highlight",
         [](TestControl& c) { c.SetHoverHighlight(true); },
         {"NID_CONDITION_CHANGE", "NID_HOVER_CONDITION_CHANGE"},
         0xC00 | 0x1000},
        {"hover under a highlight",
         [](TestControl& c) {
             // With the highlight already on, hovering sends a second general notice but no second
             // hover notice. That is why this case expects three ids.
             c.SetHoverHighlight(true);
             c.SetHover(true);
         },
         {"NID_CONDITION_CHANGE", "NID_HOVER_CONDITION_CHANGE", "NID_CONDITION_CHANGE"},
         0xC00 | 0x4 | 0x1000},
        {"capture",
         [](TestControl& c) { c.SetCaptured(true); },
         {"NID_CONDITION_CHANGE", "NID_CAPTURE_CONDITION_CHANGE"},
         0xC00 | 0x8},
        {"left press",
         [](TestControl& c) { c.SetLeftPressed(true); },
         {"NID_CONDITION_CHANGE", "NID_LEFT_DRAG_CONDITION_CHANGE"},
         0xC00 | 0x10},
        {"disabled",
         [](TestControl& c) { c.SetEnabled(false); },
         {"NID_CONDITION_CHANGE", "NID_ENABLED_CONDITION_CHANGE"},
         0x800},
        {"hidden",
         [](TestControl& c) { c.SetVisible(false); },
         {"NID_CONDITION_CHANGE", "NID_VISIBLITY_CONDITION_CHANGE"},
         0x400},
        {"press and capture at once",
         [](TestControl& c) {
             // Capture and press are set one after the other, yet only one general notice precedes
             // both specific ones.
             c.TakeCapture();
             c.SetLeftPressed(true);
         },
         {"NID_CONDITION_CHANGE", "NID_CAPTURE_CONDITION_CHANGE", "NID_LEFT_DRAG_CONDITION_CHANGE"},
         0xC00 | 0x8 | 0x10},
    };
    // Each case gets its own Watched, so no condition or recorded notice carries over from the
    // case before.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Watched watched;
        // Every case starts from enabled and visible only. The masks in the table are this value
        // plus or minus the bits the change affects.
        ASSERT_EQ(watched.control->ComputeConditions(), 0xC00u) << "enabled and visible";
        const int activationsBefore = watched.control->mActivations;
        c.change(*watched.control);
        const Ids ids = watched.Take();
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(watched.control->GetConditionsParam()->current, c.mask);
        // Activations must rise by exactly the number of general notices. For "hover under a
        // highlight" that is 2.
        EXPECT_EQ(watched.control->mActivations - activationsBefore,
                  std::count(ids.begin(), ids.end(), "NID_CONDITION_CHANGE"));

        // Recomputing conditions that have not changed must be silent. This shows notices follow
        // real changes, not calls.
        watched.control->UpdateConditions();
        EXPECT_TRUE(watched.Take().empty()) << "nothing changed since";
    }
}

// Builds a chain of parent, child and grandchild, each with its own recorder.
TEST(ControlState, DisablingOrHidingAParentNotifiesEveryDescendantOnce)
{
    Watched parent(nullptr, "parent");
    Watched child(parent.control, "child");
    Watched grandchild(child.control, "grandchild");
    Watched* const all[] = {&parent, &child, &grandchild};

    // Disabling the top control reaches every descendant, and each gets exactly one general notice
    // and one enabled notice.
    parent.control->SetEnabled(false);
    for (Watched* watched : all)
    {
        SCOPED_TRACE(watched->control->GetName().GetCString());
        EXPECT_EQ(watched->Take(), (Ids{"NID_CONDITION_CHANGE", "NID_ENABLED_CONDITION_CHANGE"}));
        // The 0x400 bit is cleared in current and still set in previous, so previous holds the
        // conditions from before the change.
        EXPECT_EQ(watched->control->GetConditionsParam()->current & 0x400u, 0u);
        EXPECT_TRUE(watched->control->GetConditionsParam()->previous & 0x400u);
    }
    // The child's own layout flag stays true. Its disabled condition is derived from the parent,
    // not stored in the child.
    EXPECT_TRUE(child.control->GetLayout()->IsEnabled) << "only the parent's own flag changed";

    // A child disabled on its own stays so when the parent comes back.
    child.control->SetEnabled(false);
    // Disabling the child changes nothing it can observe, because the parent already disables it.
    // So no control announces anything.
    for (Watched* watched : all)
        EXPECT_TRUE(watched->Take().empty()) << "still disabled through the parent";
    // Re-enabling the parent notifies only the parent. The child stays disabled by its own flag,
    // and the grandchild stays disabled through the child.
    parent.control->SetEnabled(true);
    EXPECT_EQ(parent.Take(), (Ids{"NID_CONDITION_CHANGE", "NID_ENABLED_CONDITION_CHANGE"}));
    EXPECT_TRUE(child.Take().empty());
    EXPECT_TRUE(grandchild.Take().empty());

    // The child's re-enable notices and the hide notices are taken and discarded, so only the
    // notices from showing the parent again are checked.
    child.control->SetEnabled(true);
    parent.control->SetVisible(false);
    (void)parent.Take();
    (void)child.Take();
    (void)grandchild.Take();
    // Showing the parent again makes all three visible, and each announces that once.
    parent.control->SetVisible(true);
    for (Watched* watched : all)
        EXPECT_EQ(watched->Take(), (Ids{"NID_CONDITION_CHANGE", "NID_VISIBLITY_CONDITION_CHANGE"}));
}

// The page holds two children, and focus moves from one to the other.
TEST(ControlState, FocusMovingBetweenSiblingsNotifiesOnlyThem)
{
    ControlBaseHarness harness;
    const RCPtr<LControlDescriptor> page = harness.Describe("page");
    harness.Describe("a", page);
    harness.Describe("b", page);
    const RCPtr<LControl> top = harness.CreateTop("page");
    const RCPtr<LControl> a = top->FindChild("a");
    const RCPtr<LControl> b = top->FindChild("b");
    // Focus is given to a before any recorder listens, so that moving it to b is a change between
    // siblings and a's first notices go unrecorded.
    ASSERT_EQ(a->SetFocus(true), Vx::VXR_OK);

    const RCPtr<VxTest::Recorder> recorder(new VxTest::Recorder());
    // Only the has-focus and contains-focus notices are recorded, on the page and on both
    // children.
    for (const RCPtr<LControl>& control : {top, a, b})
        recorder->Listen(control, {"NID_HAS_FOCUS_CONDITION_CHANGE", "NID_CONTAINS_FOCUS_CONDITION_CHANGE"});
    ASSERT_EQ(b->SetFocus(true), Vx::VXR_OK);
    // Exactly two has-focus notices arrive, one as a loses focus and one as b gains it. No
    // contains-focus notice arrives at all.
    EXPECT_EQ(recorder->mIds, (Ids{"NID_HAS_FOCUS_CONDITION_CHANGE", "NID_HAS_FOCUS_CONDITION_CHANGE"}))
        << "the page keeps containing the focus";
    EXPECT_TRUE(a->GetConditionsParam()->LostFocus());
    EXPECT_TRUE(b->GetConditionsParam()->GainedFocus());
    EXPECT_FALSE(top->GetConditionsParam()->LostContainsFocus());
    // The window's focus control follows the move.
    EXPECT_EQ(harness.window->GetFocusControl(), b);
    // The recorder is unregistered before the harness and controls are destroyed.
    recorder->UnregisterAll();
}

TEST(ControlState, AFocusRequestOfAControlThatCannotHoldItGoesToItsParent)
{
    ControlBaseHarness harness;
    const RCPtr<LControlDescriptor> page = harness.Describe("page");
    // The NOT_FOCUSABLE parameter set to "true" makes the caption unable to hold focus.
    ControlBaseHarness::Param(harness.Describe("caption", page), "NOT_FOCUSABLE", "true");
    harness.Describe("field", page);
    const RCPtr<LControl> top = harness.CreateTop("page");
    const RCPtr<LControl> caption = top->FindChild("caption");

    // The request still reports success even though the caption does not take focus.
    EXPECT_EQ(caption->RequestFocus(caption), Vx::VXR_OK);
    EXPECT_FALSE(caption->HasFocus());
    // The page passes focus on to field, its other child.
    EXPECT_EQ(harness.window->GetFocusControl(), top->FindChild("field")) << "the page hands it on";
    EXPECT_TRUE(top->ContainsFocus());
}

TEST(ControlState, TheCursorShowsWhileHoveredAndTheCaptureKeepsIt)
{
    ControlBaseHarness harness;
    harness.Describe("page");
    const RCPtr<LControl> top = harness.CreateTop("page");
    // AsTest gives the TestControl interface of the created top control, so it can set hover and
    // capture directly.
    TestControl& control = VxTest::AsTest(top);
    // Any address serves: the cursor is only handed on.
    juce::MouseCursor* const hand = reinterpret_cast<juce::MouseCursor*>(&harness);
    juce::MouseCursor* const arrow = reinterpret_cast<juce::MouseCursor*>(&control);
    // The window's current cursor starts as arrow. This is the cursor a hovered control replaces
    // and later restores.
    harness.osWindow.mCursor = arrow;

    // Setting a cursor while the control is not hovered stores it but does not show it.
    control.SetCursor(hand);
    EXPECT_EQ(harness.osWindow.mCursor, arrow) << "not hovered yet";
    control.SetHover(true);
    EXPECT_EQ(harness.osWindow.mCursor, hand);
    // The capture is taken before the hover ends, so the cursor survives the mouse leaving.
    control.SetCaptured(true);
    control.SetHover(false);
    EXPECT_EQ(harness.osWindow.mCursor, hand) << "the capture keeps the cursor";
    // Releasing the capture while unhovered puts back the cursor that was showing before the
    // control's cursor.
    control.SetCaptured(false);
    EXPECT_EQ(harness.osWindow.mCursor, arrow) << "the one it replaced comes back";

    // Changed while hovered: shown at once, and the arrow still comes back.
    control.SetHover(true);
    // This is a third distinct address, used to check that a cursor change while hovered is shown
    // at once.
    juce::MouseCursor* const beam = reinterpret_cast<juce::MouseCursor*>(&harness.osWindow);
    control.SetCursor(beam);
    EXPECT_EQ(harness.osWindow.mCursor, beam);
    control.SetHover(false);
    EXPECT_EQ(harness.osWindow.mCursor, arrow);
}

TEST(ControlState, ValuesAreClampedAndAnnouncedOnlyWhenTheyChange)
{
    Watched watched;
    TestControl& control = *watched.control;
    // The value notice is recorded in addition to the condition notices that Watched already
    // listens to.
    watched.recorder->Listen(watched.control, {"NID_VALUE_CHANGE"});
    // This is a linear range of 10 to 20. The cases below store 0.5, 1.0 and 0.0, so SetValue
    // takes a normalized value in 0..1.
    ASSERT_EQ(control.SetValueRange(0, 10.0, 20.0), Vx::VXR_OK);

    struct Case
    {
        double given;
        double stored;
        bool announced;
        // This is the number of assertion reports written to stderr by the single SetValue call of
        // the case.
        int assertions;
    };
    // 1.5 is clamped to 1.0 and -0.25 to 0.0, each with one assertion. Setting 1.0 twice announces
    // only the first time. NaN reports an assertion, returns 0.0 and announces nothing.
    const Case cases[] = {
        {0.5, 0.5, true, 0},
        {1.5, 1.0, true, 1},
        {1.0, 1.0, false, 0},
        {-0.25, 0.0, true, 1},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.given);
        // A fresh capture per case ties each assertion count to one call.
        VxTest::CaptureStderr capture;
        EXPECT_EQ(control.SetValue(c.given), c.stored);
        EXPECT_EQ(AssertionsIn(capture.Finish()), c.assertions);
        // A value that is stored unchanged must send no value notice.
        EXPECT_EQ(watched.Take(), c.announced ? Ids{"NID_VALUE_CHANGE"} : Ids{});
    }
}

TEST(ControlState, LinearAndLogarithmicRangesConvertBothWays)
{
    const RCPtr<TestControl> control = TestControl::Create(nullptr, "knob");
    // Scale 1 is the logarithmic one here. It cannot hold a minimum of 0 or a falling range, as
    // the refused table below shows.
    ASSERT_EQ(control->SetValueRange(1, 20.0, 20000.0), Vx::VXR_OK);
    // The logarithmic midpoint is the geometric mean: sqrt(20 * 20000) = sqrt(400000) ≈ 632.4555.
    EXPECT_NEAR(control->NormalizedToValue(0.5), 632.4555, 1e-4);
    EXPECT_DOUBLE_EQ(control->NormalizedToValue(1.0), 20000.0);
    EXPECT_DOUBLE_EQ(control->ValueToNormalized(20000.0), 1.0);
    EXPECT_NEAR(control->ValueToNormalized(632.4555320336759), 0.5, 1e-12);
    // Values outside the range are clamped. 5 is below the minimum of 20 and maps to 0, and 1e9
    // maps to 1.
    EXPECT_DOUBLE_EQ(control->ValueToNormalized(5.0), 0.0) << "clamped into the range";
    EXPECT_DOUBLE_EQ(control->ValueToNormalized(1e9), 1.0);

    // The minimum may exceed the maximum on a linear scale. Then 0.25 maps to 100 + 0.25 * (-200)
    // = 50.
    ASSERT_EQ(control->SetValueRange(0, 100.0, -100.0), Vx::VXR_OK) << "a falling linear range";
    EXPECT_DOUBLE_EQ(control->NormalizedToValue(0.25), 50.0);
    EXPECT_DOUBLE_EQ(control->ValueToNormalized(50.0), 0.25);
    EXPECT_DOUBLE_EQ(control->ValueToNormalized(std::numeric_limits<double>::quiet_NaN()), 1.0)
        << "no number lands on the low end";
    // When minimum equals maximum, the normalized value is 0 rather than a division by zero.
    ASSERT_EQ(control->SetValueRange(0, 3.0, 3.0), Vx::VXR_OK);
    EXPECT_DOUBLE_EQ(control->ValueToNormalized(3.0), 0.0) << "an empty range";

    // Refused ranges leave the one before in place.
    ASSERT_EQ(control->SetValueRange(0, 0.0, 10.0), Vx::VXR_OK);
    // The capture collects one assertion for each refused range.
    VxTest::CaptureStderr capture;
    // The refused ranges are a logarithmic range starting at 0, a logarithmic falling range, an
    // unknown scale of 2, an infinite minimum and a NaN maximum.
    const struct
    {
        std::int32_t scale;
        double minimum;
        double maximum;
    } refused[] = {{1, 0.0, 10.0},
                   {1, 1.0, -10.0},
                   {2, 1.0, 10.0},
                   {0, std::numeric_limits<double>::infinity(), 1.0},
                   {1, 1.0, std::numeric_limits<double>::quiet_NaN()}};
    for (const auto& r : refused)
        EXPECT_EQ(control->SetValueRange(r.scale, r.minimum, r.maximum), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 5);
    // The 0..10 linear range set before the refusals still holds, so 0.5 maps back to 5.
    EXPECT_DOUBLE_EQ(control->NormalizedToValue(0.5), 5.0);
}

TEST(ControlState, ABoundValueFollowsTheNotificationsOfItsSource)
{
    ControlBaseHarness harness;
    harness.Describe("page");
    const RCPtr<LControl> top = harness.CreateTop("page");
    // A bare distributor stands in for any notifying object the value can be bound to.
    const RCPtr<Vx::LNotificationDistributor> source(new Vx::LNotificationDistributor());
    // Each send wraps the parameter in a NID_LEVEL notification and notifies through the source,
    // which reaches the bound control.
    const auto send = [&](const RCPtr<Vx::LRefCountedObject>& parameter) {
        RCPtr<Vx::LNotification> notification;
        Vx::LNotification::Create(notification, "NID_LEVEL", parameter);
        source->Notify(notification);
    };

    ASSERT_EQ(top->BindValue(source, "NID_LEVEL"), Vx::VXR_OK);
    // The value the control takes is the parameter's first number, 0.75, not 75.
    send(RCPtr<Vx::LRefCountedObject>(new Vx::LValueParam(0.75, 75.0)));
    EXPECT_EQ(top->GetValue(), 0.75);
    {
        VxTest::CaptureStderr capture;
        // A null parameter and a parameter that carries no value each report an assertion, and the
        // value stays 0.75.
        send(nullptr);
        send(RCPtr<Vx::LRefCountedObject>(new Vx::LConditionsParam(0, 0, {0, 0})));
        EXPECT_EQ(AssertionsIn(capture.Finish()), 2) << "no value to take";
        EXPECT_EQ(top->GetValue(), 0.75);
    }
    ASSERT_EQ(top->UnbindValue(source, "NID_LEVEL"), Vx::VXR_OK);
    // After unbinding, notices from the source no longer reach the control.
    send(RCPtr<Vx::LRefCountedObject>(new Vx::LValueParam(0.25, 25.0)));
    EXPECT_EQ(top->GetValue(), 0.75) << "no longer bound";

    VxTest::CaptureStderr capture;
    EXPECT_EQ(top->BindValue(nullptr, "NID_LEVEL"), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(top->UnbindValue(nullptr, "NID_LEVEL"), Vx::VXR_E_INVALIDARG);
    // Unbinding a second time fails, because nothing is bound.
    EXPECT_TRUE(Vx::Failed(top->UnbindValue(source, "NID_LEVEL"))) << "nothing bound";
    // This control is created without the harness and so is never initialized.
    const RCPtr<TestControl> loose = TestControl::Create(nullptr, "loose");
    EXPECT_TRUE(Vx::Failed(loose->BindValue(source, "NID_LEVEL"))) << "no handler table before Initialize";
    // The four failing calls above report one assertion each.
    EXPECT_EQ(AssertionsIn(capture.Finish()), 4);
}

// A control of 100 x 40 with the looks (null for an absent one) and weights.
RCPtr<TestControl> WithLooks(std::initializer_list<std::pair<bool, float>> looks)
{
    // Each pair gives whether the look exists and its weight. An absent look is stored as null, so
    // later looks keep their index. A present look's client rectangle lies 10 in from each edge.
    const RCPtr<TestControl> control = TestControl::Create(nullptr, "looks");
    control->Place({0, 0, 100, 40});
    for (const auto& [present, weight] : looks)
        control->AddWeightedLook(present ? VxTest::MakeLook(VxTest::Offsets(10, 10, -10, -10)) : nullptr, weight);
    return control;
}

TEST(ControlState, LooksAreChosenByIndexAndByWeight)
{
    ControlBaseHarness harness;
    const RCPtr<TestControl> control = WithLooks({{true, 1.0f}, {true, 0.0f}, {true, 0.0f}});
    // Attaching the harness window lets invalidations reach the harness log. The log is emptied
    // next so only the repaint from SetLook is checked.
    control->SetRootWindow(harness.window);
    (void)harness.TakeLog();
    // Choosing look 2 moves the full weight to it: look 0 drops to 0 and look 2 rises to 1. The
    // whole 100 x 40 control is invalidated once.
    ASSERT_EQ(control->SetLook(2), Vx::VXR_OK);
    EXPECT_EQ(control->GetLookWeight(0), 0.0f);
    EXPECT_EQ(control->GetLookWeight(2), 1.0f);
    EXPECT_EQ(harness.TakeLog(), (VxTest::Log{"invalidate:main 0,0,100,40"})) << "once";
    // Choosing the look already shown changes no weight and repaints nothing.
    ASSERT_EQ(control->SetLook(2), Vx::VXR_OK);
    EXPECT_TRUE(harness.TakeLog().empty()) << "nothing changed";
    // Index -1 asks for the look currently shown.
    EXPECT_EQ(control->GetLook(-1), control->GetLook(2));
    EXPECT_EQ(control->GetFirstVisibleLookIndex(), 2);

    {
        VxTest::CaptureStderr capture;
        // There are only three looks, so index 3 is refused.
        EXPECT_EQ(control->SetLookWeight(3, true, 1.0f), Vx::VXR_E_INVALIDARG);
        // A weight of 1.5 is outside 0..1. The call reports success but stores nothing, and look 1
        // keeps weight 0.
        EXPECT_EQ(control->SetLookWeight(1, false, 1.5f), Vx::VXR_OK);
        EXPECT_EQ(control->GetLookWeight(1), 0.0f) << "out of 0..1: not stored";
        // An index with no look reads as weight 0. Together with the two calls above this makes
        // three assertions.
        EXPECT_EQ(control->GetLookWeight(7), 0.0f);
        EXPECT_EQ(AssertionsIn(capture.Finish()), 3);
    }
    // The root window is detached before the harness goes out of scope.
    control->SetRootWindow(nullptr);

    // Look 0 is absent even though its weight is 1. Look 1 is present with no weight, and look 2
    // is present with weight 0.5.
    const RCPtr<TestControl> blended = WithLooks({{false, 1.0f}, {true, 0.0f}, {true, 0.5f}});
    EXPECT_EQ(blended->GetLook(-1), blended->GetLook(2)) << "the first present look with a weight";
    // An index beyond the looks falls back the same way as -1.
    EXPECT_EQ(blended->GetLook(99), blended->GetLook(2));
    // HasLook is false both for a null entry and for an index past the end.
    EXPECT_FALSE(blended->HasLook(0));
    EXPECT_TRUE(blended->HasLook(1));
    EXPECT_FALSE(blended->HasLook(3));
    // When no look has weight, the first present look is used, and no index counts as visible.
    const RCPtr<TestControl> unshown = WithLooks({{true, 0.0f}, {true, 0.0f}});
    EXPECT_EQ(unshown->GetLook(-1), unshown->GetLook(0)) << "no weight: the first present look";
    EXPECT_EQ(unshown->GetFirstVisibleLookIndex(), -1);
}

TEST(ControlState, TransparencyComesFromTheWeightedLooks)
{
    // The looks fill only their client rectangle, 10 in from each edge.
    const RCPtr<TestControl> control = WithLooks({{true, 0.0f}, {true, 1.0f}});
    // The centre lies inside the weighted look's client rectangle, so it is opaque. The point (5,
    // 5) lies in the 10-pixel margin, so it is transparent.
    EXPECT_FALSE(control->IsTransparentAt({50, 20}));
    EXPECT_TRUE(control->IsTransparentAt({5, 5}));
    EXPECT_EQ(control->GetLookPixel({50, 20}, 1, 1.0f), 0xFF000000u);
    // Outside the client rectangle, the look yields the same value that a control without looks
    // gives at the bottom of this test.
    EXPECT_EQ(control->GetLookPixel({5, 5}, 1, 1.0f), 0x00FFFFFFu);
    // With both weights at 0, no look is shown, so even the centre becomes transparent.
    control->SetLookWeight(1, true, 0.0f);
    // Whatever this reports on stderr is captured and discarded, not counted.
    VxTest::CaptureStderr capture;
    EXPECT_TRUE(control->IsTransparentAt({50, 20})) << "a look of weight 0 shows nothing";
    (void)capture.Finish();

    // A control with no looks is transparent everywhere.
    const RCPtr<TestControl> bare = TestControl::Create(nullptr, "bare");
    bare->Place({0, 0, 10, 10});
    EXPECT_TRUE(bare->IsTransparentAt({5, 5}));
    EXPECT_EQ(bare->GetLookPixel({5, 5}, -1, 1.0f), 0x00FFFFFFu);
}

TEST(ControlState, LookPicturesAndRegionsRepaintOnlyWhatShows)
{
    ControlBaseHarness harness;
    const RCPtr<TestControl> control = WithLooks({{true, 1.0f}, {true, 0.0f}});
    control->SetRootWindow(harness.window);
    (void)harness.TakeLog();
    // A small bitmap filled with one colour, so the centre pixel shows whether it is in use.
    const RCPtr<Vx::LBitmap> picture = Vx::LBitmap::CreateFilled({4, 4}, Vx::Color(0xFF00FF00u));

    // Look 1 has weight 0 and is not shown, so giving it a picture repaints nothing.
    EXPECT_EQ(control->SetLookClientBitmap(picture, 0, 1, false), Vx::VXR_OK);
    EXPECT_TRUE(harness.TakeLog().empty()) << "that look is not shown";
    // Giving a picture to look 0, the shown look, invalidates once, and its centre pixel takes the
    // picture's colour.
    EXPECT_EQ(control->SetLookClientBitmap(picture, 0, 0, true), Vx::VXR_OK);
    EXPECT_EQ(harness.TakeLog().size(), 1u);
    EXPECT_EQ(control->GetLookPixel({50, 20}, 0, 1.0f), 0xFF00FF00u);
    // Removing the pictures from all looks repaints once and brings back the look's own pixel.
    EXPECT_EQ(control->SetAllLookClientBitmaps(nullptr, 0, false), Vx::VXR_OK);
    EXPECT_EQ(harness.TakeLog().size(), 1u);
    EXPECT_EQ(control->GetLookPixel({50, 20}, 0, 1.0f), 0xFF000000u);
    // Removing them a second time finds nothing to remove, reports nothing done and repaints
    // nothing.
    EXPECT_EQ(control->SetAllLookClientBitmaps(nullptr, 0, false), Vx::VXR_NOTHING_DONE);
    EXPECT_TRUE(harness.TakeLog().empty()) << "nothing was removed";

    // A region covering the left 30 pixels of the 100 x 40 control.
    Vx::RgnLight left;
    left.AddRect(Vx::RectT<std::int32_t>{0, 0, 30, 40});
    EXPECT_EQ(control->SetLookRegion(1, left), Vx::VXR_OK);
    // Look 0 gets the control's area minus look 1's region, so its bounds start at x = 30.
    EXPECT_EQ(control->SetLookRegionExcluding(0, 1), Vx::VXR_OK);
    Vx::RgnLight::Rect bounds{};
    ASSERT_TRUE(control->GetLook(0)->GetRegion().GetBounds(bounds));
    EXPECT_EQ(bounds, (Vx::RgnLight::Rect{30, 0, 100, 40})) << "the control less the other look's region";
    // Only looks 0 and 1 exist, so index 2 is refused in both calls.
    EXPECT_EQ(control->SetLookRegion(2, left), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(control->SetLookRegionExcluding(0, 2), Vx::VXR_E_INVALIDARG);
    // Clearing empties the regions of both looks.
    EXPECT_EQ(control->ClearLookRegions(), Vx::VXR_OK);
    EXPECT_TRUE(control->GetLook(0)->GetRegion().IsEmpty());
    EXPECT_TRUE(control->GetLook(1)->GetRegion().IsEmpty());

    VxTest::CaptureStderr capture;
    // A visual part to be installed as a look's text foreground.
    const RCPtr<Vx::LVisualPart> white(new Vx::LVisualPart(
        "white", nullptr, 0, 1.0f,
        RCPtr<Vx::LColorizer>(new Vx::LColorizer("white", 0, Vx::Color(0xFFFFFFFFu), 0, 0, 0, 0, Vx::Color())), {1, 1},
        nullptr));
    // An out-of-range look index gives a general failure here, not an invalid-argument result.
    EXPECT_EQ(control->SetLookClientBitmap(picture, 0, 5, false), Vx::VXR_E_FAIL);
    EXPECT_EQ(control->SetLookTextForegroundPart(nullptr, 0), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(control->SetLookTextForegroundPart(white, 9), Vx::VXR_E_FAIL);
    EXPECT_EQ(control->SetLookTextForegroundPart(white, 0), Vx::VXR_OK);
    EXPECT_EQ(control->GetLook(0)->GetTextForegroundPart(), white);
    // The calls at 444, 445 and 446 report one assertion each.
    EXPECT_EQ(AssertionsIn(capture.Finish()), 3);
    control->SetRootWindow(nullptr);
}

TEST(ControlState, TextIsClippedWhenTheTextAreaCannotHoldItsFirstLine)
{
    ControlBaseHarness harness;
    // The text area spans the full width less 10 on each side and the full height.
    Vx::LLookDescriptor::TextArea area;
    area.rightRel = 1.0f;
    area.leftAbs = 10;
    area.rightAbs = -10;
    area.bottomRel = 1.0f;
    const RCPtr<LControlDescriptor> page = harness.Describe("page");
    // label has a text area and plain has none, so the two can be compared.
    harness.Describe("label", page, ControlBaseHarness::kControlClass,
                     {VxTest::LookDescriptor(VxTest::Offsets(0, 0, 0, 0), &area)});
    harness.Describe("plain", page, ControlBaseHarness::kControlClass,
                     {VxTest::LookDescriptor(VxTest::Offsets(0, 0, 0, 0))});
    const RCPtr<LControl> top = harness.CreateTop("page");
    TestControl& label = VxTest::AsTest(top->FindChild("label"));
    TestControl& plain = VxTest::AsTest(top->FindChild("plain"));

    // 10 pixels a byte; the area is the width less 20.
    struct Case
    {
        const char* text;
        double width;
        bool clipped;
    };
    // "abcdef" is six bytes, 60 pixels. Width 80 leaves an area of 60, which fits. Width 79 leaves
    // 59, which clips. Empty text fits in any width.
    const Case cases[] = {{"abcdef", 80, false}, {"abcdef", 79, true}, {"", 30, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        // The text is set before placing, and clipping is checked after the placement at each
        // width.
        label.SetTextAndLayout(c.text, false);
        label.Place({0, 0, c.width, 30});
        EXPECT_EQ(label.IsTextClipped(), c.clipped);
    }
    // Without a text area any text is clipped.
    EXPECT_FALSE(plain.IsTextClipped());
    plain.SetTextAndLayout("x", false);
    EXPECT_TRUE(plain.IsTextClipped());

    VxTest::CaptureStderr capture;
    // A control with no look is not reported as clipped, but the call reports one assertion.
    EXPECT_FALSE(TestControl::Create(nullptr, "bare")->IsTextClipped());
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1) << "no look";
}

TEST(ControlState, RelativeFontsFollowTheParentsFont)
{
    ControlBaseHarness harness;
    const RCPtr<LControlDescriptor> page = harness.Describe("page");
    // The page's font is the parent font that the children inherit from.
    page->GetSkin()->fontName = "Serif";
    page->GetSkin()->fontSize = 12.0f;
    page->GetSkin()->fontStyle = 1;
    // Each child inherits from the page. A relative size is a factor of the parent's size. A size
    // of 0 that is not relative takes the parent's size, and any other size stands on its own.
    const auto describeChild = [&](const char* name, bool relative, float size) {
        const RCPtr<LControlDescriptor> child = harness.Describe(name, page);
        child->GetSkin()->fontInheritsFromParent = true;
        child->GetSkin()->fontSizeIsRelative = relative;
        child->GetSkin()->fontSize = size;
    };
    describeChild("relative", true, 1.5f);
    describeChild("inherited", false, 0.0f);
    describeChild("absolute", false, 9.0f);
    const RCPtr<LControl> top = harness.CreateTop("page");

    struct Expected
    {
        const char* name;
        float at12;
        float at10;
    };
    // The relative child gets 1.5 × 12 = 18 and then 1.5 × 10 = 15. The inherited child follows
    // the page, and the absolute child stays at 9.
    const Expected expected[] = {{"relative", 18.0f, 15.0f}, {"inherited", 12.0f, 10.0f}, {"absolute", 9.0f, 9.0f}};
    for (const Expected& e : expected)
    {
        const RCPtr<Vx::LFont> font = top->FindChild(e.name)->GetFont();
        // Name and style are inherited in every case. Only the size differs.
        ASSERT_FALSE(font.IsNull()) << e.name;
        EXPECT_EQ(font->GetSize(), e.at12) << e.name;
        EXPECT_EQ(font->GetName(), "Serif") << e.name;
        EXPECT_EQ(font->GetStyle(), 1) << e.name;
    }
    // Changing the page's size to 10 is reflected in the children's fonts.
    ASSERT_EQ(top->SetFont("Serif", 1, false, 10.0f), Vx::VXR_OK);
    for (const Expected& e : expected)
        EXPECT_EQ(top->FindChild(e.name)->GetFont()->GetSize(), e.at10) << e.name;

    // A null font object is refused. Setting the font the control already has reports nothing
    // done.
    EXPECT_EQ(top->SetFontObject(nullptr), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(top->SetFontObject(top->GetFont()), Vx::VXR_NOTHING_DONE);
}

TEST(ControlState, TheMenuItemUpdaterIsMadeOnceAndLetGoWithTheTree)
{
    RCPtr<Vx::LMenuItemUpdater> updater;
    {
        // The control is released at the end of this block while the updater is kept outside it.
        const RCPtr<TestControl> control = TestControl::Create(nullptr, "menuOwner");
        // A second request returns the same updater, so it is made only once per control.
        updater = control->GetMenuItemUpdater();
        EXPECT_EQ(control->GetMenuItemUpdater(), updater);
        // The updater refers back to the control that made it.
        EXPECT_EQ(updater->GetControl(), control);
    }
    // The updater's reference alone does not keep the control.
    EXPECT_TRUE(updater->GetControl().IsNull());
}
} // namespace
