// Test-module views: results combined from the child modules, and a child's
// change carried up through every enclosing view at once.

#include "Panel/UI/TestAppCommon/TestModuleView.h"

#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/Controls/Label.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Vx::ITestModule;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Result = ITestModule::TestResult;
using Text = Vx::StringT<char, unsigned short>;

// A view as the derived views are: it only records the children it heard.
class TestView : public Vx::LTestModuleView
{
public:
    TestView(const RCPtr<Vx::LControl>& parent, const Text& name) : LTestModuleView(parent, name) {}
    // Overrides the child handler only to record which child module posted, in arrival order.
    void OnChildTestResult(const RCPtr<ITestModule>& child) override { heard.push_back(child.Get()); }
    std::vector<ITestModule*> heard;
};

// A label that is a test module with a result of its own.
class ModuleLabel : public Vx::LLabel, public virtual ITestModule
{
public:
    ModuleLabel(const RCPtr<Vx::LControl>& parent, const Text& name) : LLabel(parent, name) {}
    Result GetTestResult() override { return result; }
    // Reset goes through Set, so resetting a label posts its new result just as a change does.
    void ResetTest() override { Set(kUntested); }
    void Set(Result value)
    {
        result = value;
        // Every change posts, and the post is what the enclosing views hear.
        PostTestResult(Vx::Variant());
    }
    Result result = kUntested;
};

// A module that is no control.
class FixedModule : public ITestModule
{
public:
    // A module with no distributor of its own to post through: its result changes only in the
    // test's hands, and the int is cast unchecked, so out-of-range values reach the view as given.
    explicit FixedModule(int value) : result(static_cast<Result>(value)) {}
    Result GetTestResult() override { return result; }
    void ResetTest() override { result = kUntested; }
    Result result;
};

// Hears a distributor's results, in order.
class ResultListener : public Vx::LNotificationClient
{
public:
    Vx::NotificationHandlerResultCode Receive(const RCPtr<Vx::LNotificationDistributor>&,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        // Records the posted result, or -1 when the notification carries no result data.
        const auto* data = dynamic_cast<const Vx::LTestResultNotificationData*>(notification->GetParam().Get());
        results.push_back(data != nullptr ? data->mResult : -1);
        return 1;
    }
    void Listen(ITestModule* module)
    {
        // Listens only for kNewTestModuleTestResult.
        Register(RCPtr<Vx::LNotificationDistributor>(module), Vx::Nid::kNewTestModuleTestResult, 0);
    }
    std::vector<std::int32_t> results;
};

// outer { inner { a, group { b } }, c, status }: the inner view holds a and b
// (b through a plain panel), the outer view inner, a, b and c; the status
// label is no module.
class ModuleViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.factory->RegisterControlType(Text("Test.ModuleView"), &Vx::CreateControl<TestView>);
        h.factory->RegisterControlType(Text("Test.ModuleLabel"), &Vx::CreateControl<ModuleLabel>);
        const auto page = h.Describe("page", nullptr, Rect{0, 0, 600, 400}, "Framework.Panel");
        const auto outerD = h.Describe("outer", page, Rect{0, 0, 600, 400}, "Test.ModuleView");
        const auto innerD = h.Describe("inner", outerD, Rect{0, 0, 300, 200}, "Test.ModuleView");
        h.Describe("a", innerD, Rect{0, 0, 100, 30}, "Test.ModuleLabel");
        const auto group = h.Describe("group", innerD, Rect{0, 50, 200, 100}, "Framework.Panel");
        h.Describe("b", group, Rect{0, 0, 100, 30}, "Test.ModuleLabel");
        h.Describe("c", outerD, Rect{300, 0, 100, 30}, "Test.ModuleLabel");
        // The status label is a control but not a module, so neither view counts it among its
        // children.
        h.Describe("status", outerD, Rect{300, 50, 100, 30}, "TestApp.MultiStateLabel.TestLabel", 0xFF808080u, 4);
        h.CreateTop("page");
        outer = h.Find<TestView>({"outer"});
        inner = h.Find<TestView>({"outer", "inner"});
        a = h.Find<ModuleLabel>({"outer", "inner", "a"});
        b = h.Find<ModuleLabel>({"outer", "inner", "group", "b"});
        c = h.Find<ModuleLabel>({"outer", "c"});
        ASSERT_TRUE(!outer.IsNull() && !inner.IsNull() && !a.IsNull() && !b.IsNull() && !c.IsNull());
        // Registered once SetUp has created the page, so only the tests' own changes are recorded.
        outerListener->Listen(outer.Get());
        innerListener->Listen(inner.Get());
    }
    void TearDown() override
    {
        outerListener->UnregisterAll();
        innerListener->UnregisterAll();
    }

    static std::vector<ITestModule*> Sorted(std::vector<ITestModule*> modules)
    {
        // Sorted by address, for comparisons where the order in which the children are heard is
        // not fixed.
        std::sort(modules.begin(), modules.end());
        return modules;
    }

    static std::vector<ITestModule*> Children(Vx::LTestModuleView& view)
    {
        // A copy of the view's child list in its stored order; duplicates stay.
        const Vx::RCPtrArray<ITestModule> children = view.GetChildTestModules();
        std::vector<ITestModule*> out;
        for (std::uint32_t i = 0; i < children.GetCount(); ++i)
            out.push_back(children.GetAtConst(i)->Get());
        return out;
    }

    VxTest::ViewHarness h;
    RCPtr<TestView> outer, inner;
    RCPtr<ModuleLabel> a, b, c;
    RCPtr<ResultListener> outerListener = Vx::MakeRCPtr<ResultListener>();
    RCPtr<ResultListener> innerListener = Vx::MakeRCPtr<ResultListener>();
};

TEST_F(ModuleViews, EachViewHoldsEveryModuleBelowItNestedViewsIncluded)
{
    // b counts as a child of inner although it lies inside a plain panel.
    EXPECT_EQ(Children(*inner), (std::vector<ITestModule*>{a.Get(), b.Get()}));
    // In the order of CollectDescendants: the nested view, then what it
    // holds, then the next child.
    EXPECT_EQ(Children(*outer), (std::vector<ITestModule*>{inner.Get(), a.Get(), b.Get(), c.Get()}));
    EXPECT_EQ(outer->GetTestResult(), ITestModule::kUntested);

    // The outer view hears a grandchild itself: what the nested view makes
    // of its children does not hide it.
    ASSERT_EQ(inner->RemoveAllChildTestModules(), 0);
    a->Set(ITestModule::kFailed);
    EXPECT_TRUE(innerListener->results.empty());
    EXPECT_EQ(outer->heard, (std::vector<ITestModule*>{a.Get()}));
    EXPECT_EQ(outerListener->results, (std::vector<std::int32_t>{ITestModule::kFailed}));
}

TEST_F(ModuleViews, AChangeReachesAnEnclosingViewThroughEachChildItLiesInBeforeThePostReturns)
{
    // a lies in the outer view directly and through the nested view: two
    // posts of the outer view, each with its combined result.
    a->Set(ITestModule::kPassed);
    // inner combines a passed with b untested, giving untested (0).
    EXPECT_EQ(innerListener->results, (std::vector<std::int32_t>{ITestModule::kUntested}));
    // a is outer's child twice, directly and through inner, so outer posts twice; both posts are
    // 0, because b and c are untested.
    EXPECT_EQ(outerListener->results, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(inner->heard, (std::vector<ITestModule*>{a.Get()}));
    EXPECT_EQ(Sorted(outer->heard), Sorted({inner.Get(), a.Get()}));

    b->Set(ITestModule::kPassed);
    EXPECT_EQ(innerListener->results, (std::vector<std::int32_t>{0, 2}));
    // inner is now passed, but outer's posts stay 0 as long as c is untested.
    EXPECT_EQ(outerListener->results, (std::vector<std::int32_t>{0, 0, 0, 0})) << "c is still untested";
    c->Set(ITestModule::kPassed);
    EXPECT_EQ(outerListener->results, (std::vector<std::int32_t>{0, 0, 0, 0, 2})) << "passed once every module passed";

    b->Set(ITestModule::kFailed);
    EXPECT_EQ(innerListener->results.back(), ITestModule::kFailed);
    EXPECT_EQ(outerListener->results, (std::vector<std::int32_t>{0, 0, 0, 0, 2, 1, 1}));
    // Drops the five entries heard so far (two for a, two for b, one for c) so only the last
    // change's are left.
    outer->heard.erase(outer->heard.begin(), outer->heard.begin() + 5);
    EXPECT_EQ(Sorted(outer->heard), Sorted({inner.Get(), b.Get()}));
}

TEST_F(ModuleViews, ResetsAllChildrenOrOnlyTheFailedOnes)
{
    a->Set(ITestModule::kFailed);
    b->Set(ITestModule::kTesting);
    c->Set(ITestModule::kInconclusive);
    // Only a failed, so only a is reset; b keeps its testing state.
    inner->ResetFailedSubtests();
    EXPECT_EQ(a->result, ITestModule::kUntested);
    EXPECT_EQ(b->result, ITestModule::kTesting) << "only failed children are reset";

    a->Set(ITestModule::kFailed);
    outerListener->results.clear();
    outer->ResetFailedSubtests();
    // The nested view failed: its whole reset runs, on all of its children.
    EXPECT_EQ(a->result, ITestModule::kUntested);
    EXPECT_EQ(b->result, ITestModule::kUntested);
    // c was inconclusive, not failed, so outer's failed-only reset leaves it.
    EXPECT_EQ(c->result, ITestModule::kInconclusive);
    ASSERT_FALSE(outerListener->results.empty()) << "the reset children's posts carry the change up";
    EXPECT_EQ(outerListener->results.back(), ITestModule::kUntested);

    a->Set(ITestModule::kPassed);
    outerListener->results.clear();
    outer->ResetTest();
    EXPECT_EQ(a->result, ITestModule::kUntested);
    EXPECT_EQ(b->result, ITestModule::kUntested);
    EXPECT_EQ(c->result, ITestModule::kUntested);
    ASSERT_FALSE(outerListener->results.empty());
    EXPECT_EQ(outerListener->results.back(), ITestModule::kUntested);
}

TEST_F(ModuleViews, AddingTwiceAppendsTwiceAndSubscribesOnce)
{
    // The second add reports VXR_NOTHING_DONE but still appends c, so c appears twice.
    EXPECT_EQ(outer->AddChildTestModule(c), Vx::VXR_NOTHING_DONE);
    EXPECT_EQ(Children(*outer), (std::vector<ITestModule*>{inner.Get(), a.Get(), b.Get(), c.Get(), c.Get()}));
    c->Set(ITestModule::kFailed);
    // The second add subscribes to c no further: one change, one post of outer.
    EXPECT_EQ(outerListener->results.size(), 1u) << "one subscription";

    // The first removal leaves the second copy, which is still heard.
    EXPECT_EQ(outer->RemoveChildTestModule(c), Vx::VXR_OK);
    c->Set(ITestModule::kPassed);
    EXPECT_EQ(outerListener->results.size(), 2u);
    EXPECT_EQ(outer->RemoveChildTestModule(c), Vx::VXR_OK);
    c->Set(ITestModule::kFailed);
    EXPECT_EQ(outerListener->results.size(), 2u) << "no longer a child";
    // With both copies removed, the third removal finds nothing.
    EXPECT_EQ(outer->RemoveChildTestModule(c), Vx::VXR_NOTHING_DONE);
    EXPECT_EQ(Children(*outer), (std::vector<ITestModule*>{inner.Get(), a.Get(), b.Get()}));
    EXPECT_EQ(outer->GetTestResult(), ITestModule::kUntested);
}

TEST_F(ModuleViews, ANullModuleIsRefusedAndNothingIsAdded)
{
    VxTest::CaptureStderr capture;
    EXPECT_EQ(outer->AddChildTestModule(nullptr), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(outer->SubscribeToChild(nullptr), Vx::VXR_E_INVALIDARG);
    // The two refusals together raise one assertion in TestModuleView.cpp.
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), "TestModuleView.cpp"), 1);
    // The four children from the skin are still held.
    EXPECT_EQ(Children(*outer).size(), 4u);
    EXPECT_EQ(outer->GetTestResult(), ITestModule::kUntested);
}

TEST_F(ModuleViews, CombinesTheChildrensResults)
{
    const struct
    {
        std::vector<int> values;
        Result expected;
        int assertions;
    } cases[] = {
        {{}, ITestModule::kUntested, 0},     {{2, 2}, ITestModule::kPassed, 0},   {{2, 1, 3}, ITestModule::kFailed, 0},
        {{2, 3}, ITestModule::kUntested, 0}, {{4, 4}, ITestModule::kUntested, 0}, {{2, 0}, ITestModule::kUntested, 0},
        {{7, 2}, ITestModule::kUntested, 1},
    };
    for (const auto& c : cases)
    {
        // Each case starts from no children, so only that case's fixed modules are combined.
        ASSERT_EQ(outer->RemoveAllChildTestModules(), 0);
        for (const int value : c.values)
            EXPECT_EQ(outer->AddChildTestModule(Vx::MakeRCPtr<FixedModule>(value)), Vx::VXR_OK);
        VxTest::CaptureStderr capture;
        EXPECT_EQ(outer->GetTestResult(), c.expected) << testing::PrintToString(c.values);
        EXPECT_EQ(VxTest::AssertionsIn(capture.Finish()), c.assertions) << testing::PrintToString(c.values);
    }
    // Removing every child drops every subscription: no post is heard.
    ASSERT_EQ(outer->RemoveAllChildTestModules(), 0);
    c->Set(ITestModule::kFailed);
    EXPECT_TRUE(outerListener->results.empty());
}

TEST_F(ModuleViews, TearingDownLetsEveryChildGo)
{
    // Holds c so that it stays alive after outer releases it and Set can still be called.
    const RCPtr<ModuleLabel> keep = c;
    outer->RemoveContainedReferences();
    EXPECT_TRUE(outer->GetChildTestModules().GetCount() == 0);
    // outer has dropped its subscription, so c's post no longer reaches outer's listener.
    c->Set(ITestModule::kFailed);
    EXPECT_TRUE(outerListener->results.empty());
}
} // namespace
