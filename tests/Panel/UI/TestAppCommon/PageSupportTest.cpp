// The page kit: parts found by name and path, subscriptions, visibility
// edges, the idle holder and the route into the parameter model, each failure
// reported at the calling page's own source position.

#include "Panel/UI/TestAppCommon/PageSupport.h"

#include "VxFramework/Controls/Label.h"
#include "tests/VxFramework/Notification/NotificationTestSupport.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ControlHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The calling thread's next nothrow allocation fails: a handler table that
// cannot be made.
thread_local bool gFailNextNothrowNew = false;
} // namespace

// The library's nothrow allocation for this program, but for the failure
// asked for above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The flag is one-shot: it is cleared before null is returned, so only the next nothrow
    // allocation on this thread fails.
    if (gFailNextNothrowNew)
    {
        gFailNextNothrowNew = false;
        return nullptr;
    }
    // Otherwise the request is forwarded to the throwing operator new, and any exception becomes a
    // null return, as the nothrow form requires.
    try
    {
        return ::operator new(size);
    }
    catch (...)
    {
        return nullptr;
    }
}

namespace
{
using Vx::RCPtr;
using Text = Vx::LControl::Text;
namespace Page = Vx::PageSupport;

// Failures must be reported at the caller's position, so tests look for this file's path in error
// text and not for the kit's own source.
constexpr const char* kThisFile = "tests/Panel/UI/TestAppCommon/PageSupportTest.cpp";

// root { panel { title (a label), knob } }
class PageParts : public ::testing::Test
{
protected:
    // After each test the root is asked to drop what it contains, before the fixture's pointers
    // are released.
    void TearDown() override { root->RemoveContainedReferences(); }

    // Members are built in declaration order, so each parent exists before the child that is given
    // it.
    RCPtr<Vx::LControl> root = Vx::MakeRCPtr<Vx::LControl>(nullptr, Text("root"));
    RCPtr<Vx::LControl> panel = Vx::MakeRCPtr<Vx::LControl>(root, Text("panel"));
    RCPtr<Vx::LLabel> title = Vx::MakeRCPtr<Vx::LLabel>(panel, Text("title"));
    RCPtr<Vx::LControl> knob = Vx::MakeRCPtr<Vx::LControl>(panel, Text("knob"));
};

TEST_F(PageParts, ATypedChildIsFoundByNameOrPathAndAnyOtherIsNull)
{
    // A plain name only matches a direct child of the given type. A path, given as a slash string
    // or built with MakeControlPath, walks down from the root.
    EXPECT_EQ(Page::RequiredChild<Vx::LLabel>(*panel, "title").Get(), title.Get());
    EXPECT_EQ(Page::RequiredChildAt<Vx::LLabel>(root, "panel/title").Get(), title.Get());
    EXPECT_EQ(Page::RequiredChildAt<Vx::LLabel>(root, Vx::UIUtils::MakeControlPath("panel", "title")).Get(),
              title.Get());
    EXPECT_EQ(Page::OptionalChild<Vx::LControl>(*panel, "knob").Get(), knob.Get());
    // Missing, of another type, or not a direct child.
    EXPECT_TRUE(Page::OptionalChild<Vx::LLabel>(*panel, "knob").IsNull());
    EXPECT_TRUE(Page::OptionalChild<Vx::LLabel>(*panel, "none").IsNull());
    // title is a grandchild of root, not a direct child, so the lookup by name gives null.
    EXPECT_TRUE(Page::OptionalChild<Vx::LLabel>(*root, "title").IsNull());
    EXPECT_TRUE(Page::OptionalChildAt<Vx::LLabel>(root, "panel/none").IsNull());
    // A null root gives null rather than an error.
    EXPECT_TRUE(Page::OptionalChildAt<Vx::LLabel>(nullptr, "panel/title").IsNull());
    EXPECT_TRUE(Page::OptionalChildAt<Vx::LLabel>(root, Vx::UIUtils::MakeControlPath("panel", "knob")).IsNull());
}

// Each failure must throw text of the form "Null Pointer : <text> :" carrying this file's path. A
// child of the wrong type reports the same text as a missing one: knob exists but is not an
// LLabel.
TEST_F(PageParts, AMissingOrWronglyTypedRequiredChildThrowsTheCallersTextAtTheCallersPosition)
{
    const struct
    {
        const char* what;
        std::function<void()> find;
        const char* text;
    } cases[] = {
        {"missing", [&] { Page::RequiredChild<Vx::LControl>(*panel, "none"); }, "Cannot find child none"},
        {"other type", [&] { Page::RequiredChild<Vx::LLabel>(*panel, "knob"); }, "Cannot find child knob"},
        {"own text", [&] { Page::RequiredChild<Vx::LLabel>(*panel, "none", "Failed to find title"); },
         "Failed to find title"},
        {"path", [&] { Page::RequiredChildAt<Vx::LLabel>(root, "panel/knob"); }, "Cannot find child panel/knob"},
        {"path of names",
         [&] { Page::RequiredChildAt<Vx::LLabel>(root, Vx::UIUtils::MakeControlPath("panel", "knob")); },
         "Cannot find child panel/knob"},
    };
    for (const auto& c : cases)
    {
        try
        {
            c.find();
            // Reached only when the lookup returned without throwing.
            ADD_FAILURE() << c.what << ": no exception";
        }
        catch (const std::exception& error)
        {
            const std::string what = error.what();
            EXPECT_NE(what.find(std::string("Null Pointer : ") + c.text + " :"), std::string::npos) << what;
            EXPECT_NE(what.find(kThisFile), std::string::npos) << c.what << ": " << what;
        }
    }
}

// The Expected forms report a problem through an assertion and return null instead of throwing.
// The first capture checks that successful finds raise no assertion at all.
TEST_F(PageParts, AMissingOrWronglyTypedExpectedChildIsAnAssertionAtTheCallersPositionAndNull)
{
    VxTest::CaptureStderr found;
    EXPECT_EQ(Page::ExpectedChild<Vx::LLabel>(panel, "title").Get(), title.Get());
    EXPECT_EQ(Page::ExpectedAs<Vx::LLabel>(Page::FindControlAt(root, "panel/title")).Get(), title.Get());
    EXPECT_EQ(VxTest::AssertionsIn(found.Finish()), 0);

    const struct
    {
        const char* what;
        std::function<RCPtr<Vx::LControl>()> find;
    } cases[] = {
        {"missing", [&] { return Page::ExpectedChild<Vx::LControl>(panel, "none"); }},
        {"other type", [&] { return RCPtr<Vx::LControl>(Page::ExpectedChild<Vx::LLabel>(panel, "knob")); }},
        {"no parent", [&] { return Page::ExpectedChild<Vx::LControl>(nullptr, "title"); }},
        {"not a direct child", [&] { return Page::ExpectedChild<Vx::LControl>(root, "title"); }},
        {"nothing to type", [&] { return RCPtr<Vx::LControl>(Page::ExpectedAs<Vx::LLabel>(nullptr)); }},
    };
    for (const auto& c : cases)
    {
        VxTest::CaptureStderr capture;
        EXPECT_TRUE(c.find().IsNull()) << c.what;
        const std::string err = capture.Finish();
        // Both counts must be 1: exactly one assertion per failed lookup, and it names this file,
        // so none comes from elsewhere.
        EXPECT_EQ(VxTest::AssertionsIn(err, "PageSupportTest.cpp"), 1) << c.what << ": " << err;
        EXPECT_EQ(VxTest::AssertionsIn(err), 1) << c.what << ": " << err;
    }
}

// A client that routes each Receive through its own handler table, with OnClick counting the
// clicks the table delivers.
class Listener : public Vx::LNotificationClient
{
public:
    // The table is given this listener, so that the methods registered in it run on this object.
    Listener() : mTable(Vx::MakeRCPtr<Vx::LNotificationHandler<Listener>>(this)) {}
    Vx::NotificationHandlerResultCode Receive(const RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        return mTable->Receive(from, notification);
    }
    Vx::NotificationHandlerResultCode OnClick(const RCPtr<Vx::LNotificationDistributor>&,
                                              const Vx::ConstRCPtr<Vx::LNotification>&)
    {
        ++mClicks;
        return 1;
    }

    RCPtr<Vx::LNotificationHandler<Listener>> mTable;
    int mClicks = 0;
};

TEST(PageListening, ASourceReachesTheMethodAndANullSourceThrowsAtTheCallersPosition)
{
    const RCPtr<Listener> listener = Vx::MakeRCPtr<Listener>();
    const RCPtr<Vx::LControl> button = Vx::MakeRCPtr<Vx::LControl>(nullptr, Text("button"));
    // Listen registers OnClick for NID_LEFT_CLICK from the button, so one Notify produces exactly
    // one click. The registration is removed again before the null case.
    Page::Listen(*listener->mTable, &Listener::OnClick, button, "NID_LEFT_CLICK");
    static_cast<void>(button->Notify(VxTest::MakeNotification("NID_LEFT_CLICK")));
    EXPECT_EQ(listener->mClicks, 1);
    static_cast<void>(
        listener->mTable->Unregister(RCPtr<Vx::LNotificationDistributor>(button.Get()), "NID_LEFT_CLICK"));

    try
    {
        // A null source must throw, with this file's path in the text.
        Page::Listen(*listener->mTable, &Listener::OnClick, RCPtr<Vx::LControl>(), "NID_LEFT_CLICK");
        ADD_FAILURE() << "a null source was accepted";
    }
    catch (const std::exception& error)
    {
        EXPECT_NE(std::string(error.what()).find(kThisFile), std::string::npos) << error.what();
    }
}

// Making a table works normally. When the next nothrow allocation is forced to fail,
// MakePageHandlerTable throws either its default text or the text it was given, at this file's
// position.
TEST(PageHandlerTable, ATableIsMadeForThePageAndWithoutOneTheCallersTextIsThrownAtTheCallersPosition)
{
    const RCPtr<Listener> page = Vx::MakeRCPtr<Listener>();
    EXPECT_FALSE(Page::MakePageHandlerTable(*page).IsNull());

    const struct
    {
        const char* what;
        std::function<void()> make;
        const char* text;
    } cases[] = {
        {"default text", [&] { Page::MakePageHandlerTable(*page); }, "Failed to create notification handler"},
        {"own text", [&] { Page::MakePageHandlerTable(*page, "Cannot create notification handler"); },
         "Cannot create notification handler"},
    };
    for (const auto& c : cases)
    {
        gFailNextNothrowNew = true;
        try
        {
            c.make();
            ADD_FAILURE() << c.what << ": no exception";
        }
        catch (const std::exception& error)
        {
            const std::string what = error.what();
            EXPECT_NE(what.find(std::string("Null Pointer : ") + c.text + " :"), std::string::npos) << what;
            EXPECT_NE(what.find(kThisFile), std::string::npos) << c.what << ": " << what;
        }
        // The flag is cleared even when the call made no nothrow allocation, so it cannot make a
        // later allocation fail.
        gFailNextNothrowNew = false;
    }
}

// Only a change in the kVisible bit counts as an edge. For example, kOther → kShown | kOther is
// kShown, kShown → kShown | kOther is kNone, and 0 → kOther is kNone because kOther is some flag
// other than visibility.
TEST(PageActivation, OnlyAChangeOfVisibilityIsAnEdge)
{
    constexpr std::uint32_t kShown = Vx::LControl::kVisible;
    constexpr std::uint32_t kOther = 0x1;
    const struct
    {
        std::uint32_t previous;
        std::uint32_t current;
        Page::VisibilityEdge edge;
    } cases[] = {
        {0, kShown, Page::VisibilityEdge::kShown},  {kOther, kShown | kOther, Page::VisibilityEdge::kShown},
        {kShown, 0, Page::VisibilityEdge::kHidden}, {kShown, kShown | kOther, Page::VisibilityEdge::kNone},
        {0, kOther, Page::VisibilityEdge::kNone},
    };
    for (const auto& c : cases)
    {
        const auto conditions = Vx::MakeRCPtr<Vx::LConditionsParam>(c.previous, c.current, Vx::PointT<double>());
        EXPECT_EQ(Page::VisibilityEdgeOf(conditions), c.edge) << c.previous << " -> " << c.current;
        EXPECT_EQ(Page::BecameShown(conditions), c.edge == Page::VisibilityEdge::kShown);
        EXPECT_EQ(Page::BecameHidden(conditions), c.edge == Page::VisibilityEdge::kHidden);
    }
    // With no conditions at all there is no edge.
    EXPECT_EQ(Page::VisibilityEdgeOf(nullptr), Page::VisibilityEdge::kNone);
}

// The page's own request sets the baseline at 1. The holder adds at most one request of its own,
// so the count never goes past 2. A repeated Hold adds nothing, and hiding or Release gives back
// only the holder's request, never the page's.
TEST(PageIdle, TheHolderKeepsOneRequestWhileShownAndGivesBackOnlyItsOwn)
{
    const RCPtr<Vx::LControl> page = Vx::MakeRCPtr<Vx::LControl>(nullptr, Text("page"));
    Page::IdleHolder idle(*page);
    const auto change = [](std::uint32_t previous, std::uint32_t current) {
        return Vx::MakeRCPtr<Vx::LConditionsParam>(previous, current, Vx::PointT<double>());
    };
    constexpr std::uint32_t kShown = Vx::LControl::kVisible;
    // A request of the page's own, which the holder never gives back.
    static_cast<void>(page->RequestIdle());
    // The capture confirms that repeated Hold, Release or hide steps raise no assertion.
    VxTest::CaptureStderr capture;
    const struct
    {
        const char* what;
        std::function<void()> step;
        std::int32_t requests;
    } steps[] = {
        {"hidden before anything is held", [&] { idle.Follow(change(kShown, 0)); }, 1},
        {"held", [&] { idle.Hold(); }, 2},
        {"shown while held", [&] { idle.Follow(change(0, kShown)); }, 2},
        {"held again", [&] { idle.Hold(); }, 2},
        {"hidden", [&] { idle.Follow(change(kShown, 0)); }, 1},
        {"hidden again", [&] { idle.Follow(change(kShown, 0)); }, 1},
        {"shown", [&] { idle.Follow(change(0, kShown)); }, 2},
        {"no visibility change", [&] { idle.Follow(change(kShown, kShown | 0x1)); }, 2},
        {"no change at all", [&] { idle.Follow(nullptr); }, 2},
        {"hidden at last", [&] { idle.Follow(change(kShown, 0)); }, 1},
        // Held while busy rather than while shown.
        {"released while nothing is held", [&] { idle.Release(); }, 1},
        {"held while busy", [&] { idle.Hold(); }, 2},
        {"released", [&] { idle.Release(); }, 1},
        {"released again", [&] { idle.Release(); }, 1},
        {"hidden after the release", [&] { idle.Follow(change(kShown, 0)); }, 1},
    };
    for (const auto& s : steps)
    {
        s.step();
        EXPECT_EQ(page->GetIdleRequestCount(), s.requests) << s.what;
    }
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish()), 0);
}

TEST(PageClock, ElapsedTimeStaysAPlainDifferenceAcrossBothHalvesAndTheWrapOfTheTickCount)
{
    VxTest::ControlHarness harness;
    // Each start is 0x100 below the top of one half of the 32-bit count. Advancing 0x200 crosses
    // 0x80000000 in the first run and the wrap to 0 in the second, and the difference must still
    // come out as exactly 0x200.
    for (const std::uint32_t start : {0x7FFFFF00u, 0xFFFFFF00u})
    {
        harness.app->mTickCount = start;
        const std::int64_t before = Page::NowMs();
        harness.Advance(0x200);
        EXPECT_EQ(Page::NowMs() - before, 0x200) << std::hex << start;
    }
    // A clock set back a little is followed, not taken for a wrap.
    const std::int64_t before = Page::NowMs();
    // Setting the tick count back by 50 must read as −50, not as a wrap of about 2^32.
    harness.app->mTickCount -= 50;
    EXPECT_EQ(Page::NowMs() - before, -50);
}

// With no route available, both writes and the read fail and the status reads as kNoStatus.
// Exactly two assertions name this test file, and none names PageSupport.cpp.
TEST_F(PageParts, WithoutAMainControlOrAnEngineAStatusIsNeitherWrittenNorReadAndTheCallerIsNamed)
{
    VxTest::CaptureStderr capture;
    EXPECT_FALSE(Page::WriteParameter(*title, 7, Vx::Variant(std::int8_t{2})));
    EXPECT_FALSE(Page::WriteTestStatus(*title, 7, 2));
    Vx::Variant value(std::int8_t{3});
    EXPECT_FALSE(Page::ReadParameter(7, value));
    // A failed read must clear the value it was given, not leave the earlier int8 in it.
    EXPECT_EQ(value.GetTag(), Vx::Variant::T_NONE) << "a failed read leaves no stale value";
    EXPECT_EQ(Page::ReadTestStatus(7), Vx::ITestModule::kNoStatus);
    const std::string err = capture.Finish();
    EXPECT_EQ(VxTest::AssertionsIn(err, "PageSupportTest.cpp"), 2) << err;
    EXPECT_EQ(VxTest::AssertionsIn(err, "PageSupport.cpp"), 0) << "the kit names its caller: " << err;
}
// A tree's top that is a route: it keeps each write's id and value.
class RouteTop : public Vx::LControl, public Page::IParameterRoute
{
public:
    using LControl::LControl;
    // Records the id and value of each write that reaches this top.
    void WriteParameterValue(const Vx::ParamDescriptor& descriptor, const Vx::Variant& value) override
    {
        writes.emplace_back(descriptor.mParamID, value);
    }
    std::vector<std::pair<std::int32_t, Vx::Variant>> writes;
};

// The finder the test installs: it gives the view's top-level control as a route only when that
// control is a RouteTop.
RCPtr<Page::IParameterRoute> TopRoute(const Vx::LControl& view)
{
    // For elsewhere, which is its own plain-LControl top, the dynamic_cast yields null and so
    // there is no route.
    return RCPtr<Page::IParameterRoute>(dynamic_cast<RouteTop*>(view.GetTopLevelControl().Get()));
}

TEST(PageRoute, WritesTakeTheRouteTheInstalledFinderGivesTheViewAndAStatusIsOneByte)
{
    const RCPtr<RouteTop> top = Vx::MakeRCPtr<RouteTop>(nullptr, Text("top"));
    const RCPtr<Vx::LControl> page = Vx::MakeRCPtr<Vx::LControl>(top, Text("page"));
    const RCPtr<Vx::LControl> elsewhere = Vx::MakeRCPtr<Vx::LControl>(nullptr, Text("elsewhere"));
    // The finder is set for every caller, and it is cleared again below so that no later test sees
    // it.
    Page::SetParameterRouteFinder(&TopRoute);
    EXPECT_TRUE(Page::WriteParameter(*page, 7, Vx::Variant(std::int32_t{300})));
    EXPECT_TRUE(Page::WriteTestStatus(*page, 8, Vx::ITestModule::kInconclusive));
    ASSERT_EQ(top->writes.size(), 2u);
    EXPECT_EQ(top->writes[0].first, 7);
    EXPECT_EQ(top->writes[0].second.GetInt32(), 300);
    EXPECT_EQ(top->writes[1].first, 8);
    // A test status is written as a one-byte T_INT8 value holding the status code.
    EXPECT_EQ(top->writes[1].second.GetTag(), Vx::Variant::T_INT8);
    EXPECT_EQ(top->writes[1].second.GetInt8(), Vx::ITestModule::kInconclusive);

    // A tree the finder gives no route, and no finder at all.
    VxTest::CaptureStderr capture;
    // elsewhere gets no route from the finder, so the write returns false.
    EXPECT_FALSE(Page::WriteTestStatus(*elsewhere, 8, Vx::ITestModule::kPassed));
    Page::SetParameterRouteFinder(nullptr);
    // With no finder installed, neither the write nor FindParameterRoute finds a route, and only
    // one assertion names this file.
    EXPECT_FALSE(Page::WriteParameter(*page, 7, Vx::Variant(std::int32_t{1})));
    EXPECT_TRUE(Page::FindParameterRoute(*page).IsNull());
    const std::string err = capture.Finish();
    EXPECT_EQ(VxTest::AssertionsIn(err, "PageSupportTest.cpp"), 1) << err;
    // Neither failed write reached the top, so only the first two writes are recorded.
    EXPECT_EQ(top->writes.size(), 2u);
    // The page was made as a child of top, so top is asked to drop it before the test's pointers
    // are released.
    top->RemoveContainedReferences();
}
} // namespace
