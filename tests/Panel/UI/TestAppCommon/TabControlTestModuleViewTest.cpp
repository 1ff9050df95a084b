// Tab-control test-module views: tab buttons that show their pages' results,
// the move to the next page that still needs testing, and the keys between
// the pages and the tab strip, on a view built in code:
// outer { a, b, c { x, y } } between the plain "before" and "after".

#include "Panel/UI/TestAppCommon/TabControlTestModuleView.h"

#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/Main/ControlRegistrations.h"
#include "VxFramework/Controls/MultiStateButton.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"
#include "tests/Panel/UI/DeviceViewSupport.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using namespace DeviceViewTest;
using Vx::LTabControlTestModuleView;

class TabViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // kModulePage is registered before the skin is described so the pages can be created from
        // it.
        h.factory->RegisterControlType(Text(kModulePage), &Vx::CreateControl<ModulePage>);
        const auto page = h.Describe("page", nullptr, Rect{0, 0, 1280, 800}, "Framework.Panel");
        const auto outerD = h.Describe("outer", page, Rect{0, 0, 1000, 600}, "TestApp.DiagnosticPage");
        // Tab stops 0, 1 and 2 put "before", the outer view and "after" in that order; the
        // Ctrl+Tab test relies on this.
        Layout(h.Describe("before", page, Rect{1100, 700, 50, 20}), 0);
        Layout(outerD, 1);
        const auto pages = DescribeTabs(h, outerD, Rect{0, 0, 1000, 600},
                                        {{"a", kModulePage}, {"b", kModulePage}, {"c", "TestApp.CalibrationPage"}});
        // The third page, c, is itself a tab view with its own pages x and y.
        DescribeTabs(h, pages[2], Rect{0, 0, 1000, 560}, {{"x", kModulePage}, {"y", kModulePage}});
        Layout(h.Describe("after", page, Rect{1100, 10, 50, 20}), 2);
    }

    static void Layout(const RCPtr<Vx::LControlDescriptor>& d, int stop)
    {
        VxTest::WindowHarness::Layout(d).TabStop = stop;
    }

    // Page results are set after creation, and UpdateTabButtons runs last so the buttons show
    // them; the arguments are a's, b's, x's and y's results, and c's own result is what it
    // combines from x and y.
    void Build(Result a0 = ITestModule::kUntested, Result b0 = ITestModule::kUntested,
               Result x0 = ITestModule::kUntested, Result y0 = ITestModule::kUntested)
    {
        VxTest::CaptureStderr quiet;
        ASSERT_FALSE(h.CreateTop("page").IsNull());
        quiet.Finish();
        outer = h.Find<LTabControlTestModuleView>({"outer"});
        ASSERT_FALSE(outer.IsNull());
        a = Page({"outer", "tabControl", "pageHolder", "a"});
        b = Page({"outer", "tabControl", "pageHolder", "b"});
        c = h.Find<LTabControlTestModuleView>({"outer", "tabControl", "pageHolder", "c"});
        ASSERT_FALSE(c.IsNull());
        x = Part<ModulePage>(c, {"tabControl", "pageHolder", "x"});
        y = Part<ModulePage>(c, {"tabControl", "pageHolder", "y"});
        ASSERT_TRUE(!a.IsNull() && !b.IsNull() && !x.IsNull() && !y.IsNull());
        a->result = a0;
        b->result = b0;
        x->result = x0;
        y->result = y0;
        outer->UpdateTabButtons();
    }

    RCPtr<ModulePage> Page(std::initializer_list<const char*> path) const { return h.Find<ModulePage>(path); }

    template <class T>
    static RCPtr<T> Part(const RCPtr<Vx::LControl>& from, std::initializer_list<const char*> path)
    {
        return VxTest::Part<T>(from, path);
    }

    int Button(const char* name) const
    {
        // The tab button's current look state; the tests show it is the page's result, 4 higher
        // while that page is active.
        return VxTest::Part<Vx::LMultiStateButton>(outer->GetTabControl(), {"buttonHolder", name})->GetState();
    }

    // Index in the outer strip: 0 is a, 1 is b, 2 is c.
    int Selected() const { return outer->GetTabControl()->GetSelectedIndex(); }

    VxTest::ViewHarness h;
    RCPtr<LTabControlTestModuleView> outer;
    RCPtr<LTabControlTestModuleView> c;
    RCPtr<ModulePage> a, b, x, y;
};

TEST_F(TabViews, APassingPageMovesOnToTheNextOpenPageWithoutWrappingRound)
{
    // {passed, untested, failed}: a's pass selects b, b's pass selects c.
    Build(ITestModule::kUntested, ITestModule::kUntested, ITestModule::kFailed);
    // Building selects no later page; a stays selected.
    EXPECT_EQ(Selected(), 0);
    a->Set(ITestModule::kPassed);
    EXPECT_EQ(Selected(), 1);
    b->Set(ITestModule::kPassed);
    EXPECT_EQ(Selected(), 2);
    // The nested view's first open page is selected as well.
    EXPECT_EQ(c->GetTabControl()->GetSelectedIndex(), 0);
    // c combines x, which failed, with y, which is untested, into failed; that makes it open and
    // selectable.
    EXPECT_EQ(c->GetTestResult(), ITestModule::kFailed);
}

TEST_F(TabViews, PassedAndTestingPagesAreNeverSelectedAndNothingWrapsRound)
{
    // {untested, passed, passed}: a's pass selects nothing.
    Build(ITestModule::kUntested, ITestModule::kPassed, ITestModule::kPassed, ITestModule::kPassed);
    // b passed and both of c's pages passed, so c counts as passed too; when a passes no page is
    // open and the selection stays at 0 instead of wrapping round to a.
    a->Set(ITestModule::kPassed);
    EXPECT_EQ(Selected(), 0);
}

TEST_F(TabViews, ATestingPageIsPassedOver)
{
    Build(ITestModule::kUntested, ITestModule::kTesting, ITestModule::kPassed, ITestModule::kInconclusive);
    a->Set(ITestModule::kPassed);
    // b, which is testing, is skipped; c is open because y is inconclusive, and inside c the first
    // open page is y at index 1, since x passed.
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(c->GetTabControl()->GetSelectedIndex(), 1);
}

TEST_F(TabViews, DuringAnImportAPassingPageKeepsTheSelectionButTheButtonsFollow)
{
    Build();
    const auto center = Vx::LNotificationCenterManager::GetInstance()->GetCenter(
        Vx::LNotificationCenterManager::GetDefaultCenterName());
    // The import's start arrives through the default center and takes effect after Idle.
    ASSERT_EQ(center->PostNotification(Vx::Nid::kImportExportEngineImportStarted, nullptr), 0);
    h.Idle();
    EXPECT_TRUE(outer->IsAutoAdvanceSuppressed());
    a->Set(ITestModule::kPassed);
    EXPECT_EQ(Selected(), 0);
    // The selection stays on a, but a's button shows passed (2), possibly with the active offset
    // of 4, hence the modulo.
    EXPECT_EQ(Button("a") % 4, 2) << Button("a");
    ASSERT_EQ(center->PostNotification(Vx::Nid::kImportExportEngineImportFinished, nullptr), 0);
    h.Idle();
    EXPECT_FALSE(outer->IsAutoAdvanceSuppressed());
    b->Set(ITestModule::kPassed);
    // Once the import has finished, auto-advance works again: b's pass selects c.
    EXPECT_EQ(Selected(), 2);
}

TEST_F(TabViews, TheActivePageShowsItsResultFourHigherUntilEscapeFocusesTheStrip)
{
    Build(ITestModule::kFailed);
    outer->SelectFirstOpenTab();
    // a failed (1) and is active, so its button shows 1 + 4 = 5; b is untested and inactive, 0.
    EXPECT_EQ(Button("a"), 5);
    EXPECT_EQ(Button("b"), 0);
    h.Key(Vx::Vk::kEscape);
    // Escape moves the focus to the strip, and a's button drops back to its plain result, 1.
    EXPECT_EQ(Button("a"), 1);
    EXPECT_EQ(h.FocusName(), "a");
}

TEST_F(TabViews, APageResultReachesTheEnclosingListenerTwice)
{
    Build();
    const auto listener = Vx::MakeRCPtr<ResultListener>();
    listener->Listen(outer.Get());
    a->Set(ITestModule::kFailed);
    EXPECT_EQ(listener->count, 2);
    // A nested page's change rises through c: c posts twice, outer twice per
    // post of c.
    listener->count = 0;
    x->Set(ITestModule::kFailed);
    EXPECT_EQ(listener->count, 4);
    listener->UnregisterAll();
}

// Ctrl+Tab as it reaches each tab view: the panels between a page's control
// and its view pass it on as a plain Tab (the stock panel's rule), so the
// views are asked directly here.
TEST_F(TabViews, CtrlTabLeavesThePagesForTheStripThenTheOutermostStripForTheNextTabStop)
{
    Build();
    a->Set(ITestModule::kPassed);
    b->Set(ITestModule::kPassed);
    ASSERT_EQ(Selected(), 2);
    // With a and b passed, c is selected, and inside it x, whose "field" gets the focus.
    const auto field = Part<Vx::LControl>(x, {"field"});
    field->SetFocus(true);
    ASSERT_EQ(h.FocusName(), "field");
    // Builds a Tab key with the given modifiers and marks the sender as already visited, as it
    // would be when passed on from that control.
    const auto ctrlTab = [&](std::uint32_t modifiers, const RCPtr<Vx::LControl>& from) {
        const auto key = Vx::LKeyParam::Create(Vx::KeyCode(Vx::Vk::kTab, modifiers), 1);
        if (!from.IsNull())
            key->visited.Add(from);
        return key;
    };
    c->OnTabKey(ctrlTab(Vx::kModifierCtrl, field));
    // From a control in a nested page, Ctrl+Tab goes to that nested view's strip, i.e. the button
    // of its selected page, x.
    EXPECT_EQ(h.FocusName(), "x") << "the nested view's strip";

    // From the outer strip: the next tab stop, and back with Shift.
    outer->FocusTabStrip();
    // The outer strip's focus lands on the selected page's button, c.
    ASSERT_EQ(h.FocusName(), "c");
    outer->OnTabKey(ctrlTab(Vx::kModifierCtrl, outer));
    // From the outermost strip Ctrl+Tab leaves the view for the next tab stop, "after" (stop 2),
    // and with Shift for the previous one, "before" (stop 0).
    EXPECT_EQ(h.FocusName(), "after");
    outer->FocusTabStrip();
    outer->OnTabKey(ctrlTab(Vx::kModifierCtrl | Vx::kModifierShift, outer));
    EXPECT_EQ(h.FocusName(), "before");
}

TEST_F(TabViews, AnUnhandledShiftTabFromAPageIsDropped)
{
    Build();
    outer->SelectFirstOpenTab();
    const std::string before = h.FocusName();
    const VxTest::Log hotKeysBefore = h.app->mHotKeys;
    // The view claims the key with VXR_OK, but moves no focus and logs no hot key.
    EXPECT_EQ(outer->OnUnhandledChildKey(Vx::LKeyParam::Create(Vx::KeyCode(Vx::Vk::kTab, Vx::kModifierShift), 1)),
              Vx::VXR_OK);
    EXPECT_EQ(h.FocusName(), before);
    EXPECT_EQ(h.app->mHotKeys, hotKeysBefore);
}

TEST_F(TabViews, CallbacksOfTheWrongClassAndCtrlTabWithoutPagesChangeNothing)
{
    Build();
    VxTest::CaptureStderr capture;
    // Both notifications are sent without the parameter the view expects, and each raises one
    // assertion in the view's source.
    VxTest::SendFrom(outer->GetTabControl(), Vx::Nid::kTabButtonClicked);
    VxTest::SendFrom(outer->GetTabControl(), Vx::Nid::kTabBecomingUnselected);
    const std::string err = capture.Finish();
    EXPECT_EQ(VxTest::AssertionsIn(err, "TabControlTestModuleView.cpp"), 2) << err;
    EXPECT_EQ(Selected(), 0);
}

TEST(TabViewSkins, WithoutATabControlTheViewIsNotMade)
{
    VxTest::ViewHarness h;
    const auto page = h.Describe("page", nullptr, Rect{0, 0, 1280, 800}, "Framework.Panel");
    // A diagnostic page with no tab control inside it.
    h.Describe("view", page, Rect{0, 0, 400, 300}, "TestApp.DiagnosticPage");
    VxTest::CaptureStderr capture;
    try
    {
        h.CreateTop("page");
        ADD_FAILURE() << "made without a tab control";
    }
    catch (const std::runtime_error& error)
    {
        const std::string text = error.what();
        EXPECT_NE(text.find("Null Pointer : Failed to find tab control"), std::string::npos) << text;
        EXPECT_NE(text.find("TabControlTestModuleView.cpp"), std::string::npos) << text;
    }
    capture.Finish();
}

TEST(TabViewSkins, AnEmptyTabStripTakesCtrlTabAndUpdatesWithoutACrash)
{
    VxTest::ViewHarness h;
    const auto page = h.Describe("page", nullptr, Rect{0, 0, 1280, 800}, "Framework.Panel");
    const auto view = h.Describe("view", page, Rect{0, 0, 400, 300}, "TestApp.DiagnosticPage");
    // A tab control with no pages at all.
    DescribeTabs(h, view, Rect{0, 0, 400, 300}, {});
    VxTest::CaptureStderr capture;
    ASSERT_FALSE(h.CreateTop("page").IsNull());
    const auto tabView = h.Find<LTabControlTestModuleView>({"view"});
    ASSERT_FALSE(tabView.IsNull());
    tabView->UpdateTabButtons();
    tabView->SelectFirstOpenTab();
    // Ctrl+Tab with no pages must not report failure.
    EXPECT_NE(tabView->OnTabKey(Vx::LKeyParam::Create(Vx::KeyCode(Vx::Vk::kTab, Vx::kModifierCtrl), 1)),
              Vx::VXR_E_FAIL);
    capture.Finish();
    // With no pages there is nothing to combine, so the result stays untested.
    EXPECT_EQ(tabView->GetTestResult(), ITestModule::kUntested);
}
} // namespace
