/*
 * Runs a test page whose child modules are the pages of its tab control, with each tab's
 * multi-state button showing its page's result. When a child passes, the page moves on to the next
 * open page after it, except while an import is running. Focus moves between the tab strip and the
 * page content by disabling or enabling each page's parent, its holder. Escape, Return and
 * Ctrl+Tab send the focus back to the strip. The tab control is looked up on first need and kept,
 * so the methods that use it call FindTabControl first.
 */
#include "Panel/UI/TestAppCommon/TabControlTestModuleView.h"

#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/MultiStateButton.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/System/VirtualKeys.h"
#include "VxFramework/Utilities/DebugTracer.h"

namespace Vx
{
namespace
{
// The selected tab's button shows its page's result this much higher while
// the page content holds the focus.
constexpr double kActiveOffset = 4.0;

// Open means still to be done: untested, failed or inconclusive. Passed and any other result count
// as closed, so auto-advance skips those pages.
bool IsOpen(ITestModule::TestResult result)
{
    return result == ITestModule::kUntested || result == ITestModule::kFailed || result == ITestModule::kInconclusive;
}
} // namespace

LTabControlTestModuleView::LTabControlTestModuleView(const RCPtr<LControl>& parent, const Text& name)
    : LTestModuleView(parent, name)
{
}

LTabControlTestModuleView::~LTabControlTestModuleView() = default;

VxRESULT LTabControlTestModuleView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this);
    FindTabControl();
    // Unlike the lookups elsewhere, which tolerate its absence, Initialize requires the tab
    // control and throws without it.
    if (mTabControl.IsNull())
        ThrowNullPointer("Failed to find tab control", __FILE__, __LINE__);
    const RCPtr<LNotificationDistributor> tabs(mTabControl);
    PageSupport::Listen(*mHandler, &LTabControlTestModuleView::OnTabBecomingUnselected, tabs,
                        Nid::kTabBecomingUnselected);
    PageSupport::Listen(*mHandler, &LTabControlTestModuleView::OnTabButtonClicked, tabs, Nid::kTabButtonClicked);
    PageSupport::Listen(*mHandler, &LTabControlTestModuleView::OnImportStarted, PageSupport::ApplicationCenter(),
                        Nid::kImportExportEngineImportStarted);
    PageSupport::Listen(*mHandler, &LTabControlTestModuleView::OnImportFinished, PageSupport::ApplicationCenter(),
                        Nid::kImportExportEngineImportFinished);
    const std::int32_t count = mTabControl->GetTabCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Each tab button's focus change is followed, so moving the focus along the strip selects
        // the tab under it.
        const RCPtr<LButton> button(dynamic_cast<LButton*>(mTabControl->GetTabButton(i).Get()));
        // A tab strip of other controls has no focus changes to follow.
        if (button.IsNull())
            continue;
        PageSupport::Listen(*mHandler, &LTabControlTestModuleView::OnTabButtonFocusChanged, button,
                            Nid::kHasFocusConditionChange);
    }
    // No import is taken to be running when the page starts.
    mSuppressAutoAdvance = false;
    return result;
}

VX_NOTIFICATION_HANDLER_CHAIN(LTabControlTestModuleView, LTestModuleView, mHandler, IsCreated())

void LTabControlTestModuleView::FindTabControl()
{
    // The lookup runs only while nothing has been found; a missing tab control stays null for the
    // caller to check.
    if (mTabControl.IsNull())
        mTabControl = PageSupport::OptionalChild<LTabControl>(*this, "tabControl");
}

void LTabControlTestModuleView::CollectChildTestModules(RCPtrArray<ITestModule>& out)
{
    FindTabControl();
    // The list is emptied first, so without a tab control it comes back empty; pages that are not
    // test modules are left out.
    out.RemoveAll();
    if (mTabControl.IsNull())
        return;
    const std::int32_t count = mTabControl->GetTabCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        const RCPtr<LControl> page = mTabControl->GetPage(i);
        if (auto* module = dynamic_cast<ITestModule*>(page.Get()); module != nullptr)
            out.Append(RCPtr<ITestModule>(module));
    }
}

void LTabControlTestModuleView::UpdateTabButtons()
{
    FindTabControl();
    if (mTabControl.IsNull())
        return;
    const std::int32_t count = mTabControl->GetTabCount();
    const std::int32_t selected = mTabControl->GetSelectedIndex();
    for (std::int32_t i = 0; i < count; ++i)
    {
        const RCPtr<LControl> page = mTabControl->GetPage(i);
        auto* module = dynamic_cast<ITestModule*>(page.Get());
        if (module == nullptr)
            continue;
        // The button's value is the result's number, plus kActiveOffset for the selected page
        // while it counts as enabled: a result of 1 shows as 5 on the selected page and as 1 on
        // any other.
        double value = static_cast<double>(module->GetTestResult());
        if (i == selected && page->IsEnabled(true))
            value += kActiveOffset;
        const RCPtr<LControl> button = mTabControl->GetTabButton(i);
        // Only a multi-state button can show the value; any other button asserts and keeps its
        // look.
        if (dynamic_cast<LMultiStateButton*>(button.Get()) == nullptr)
        {
            VX_ASSERT_FALSE();
            continue;
        }
        button->SetScaledValue(value);
    }
}

bool LTabControlTestModuleView::IsOpenPage(std::int32_t index)
{
    // Assumes the tab control was found; both callers here check it first.
    const RCPtr<LControl> page = mTabControl->GetPage(index);
    auto* module = dynamic_cast<ITestModule*>(page.Get());
    return module != nullptr && IsOpen(module->GetTestResult());
}

void LTabControlTestModuleView::EnablePageHolder(const RCPtr<LControl>& page, bool enable)
{
    // The holder is the page's parent; a page without a parent is left as it is.
    if (!page.IsNull() && !page->GetParent().IsNull())
        page->GetParent()->SetEnabled(enable);
}

void LTabControlTestModuleView::FocusTabStrip()
{
    FindTabControl();
    if (mTabControl.IsNull())
        return;
    // The button takes the focus before the holder is disabled: a disabled
    // holder hands its focus on, and the first tab button taking it would
    // select its tab.
    const std::int32_t selected = mTabControl->GetSelectedIndex();
    const RCPtr<LControl> page = mTabControl->GetSelectedPage();
    if (selected >= 0)
    {
        if (const RCPtr<LControl> button = mTabControl->GetTabButton(selected); !button.IsNull())
            button->SetFocus(true);
    }
    // With the holder disabled, the selected button loses its kActiveOffset in the refresh below.
    EnablePageHolder(page, false);
    UpdateTabButtons();
}

void LTabControlTestModuleView::SelectPage(std::int32_t index)
{
    // The current page's holder is disabled through the strip first, so only the newly selected
    // holder ends up enabled.
    FocusTabStrip();
    mTabControl->SelectTab(index);
    // The new tab's button takes the focus after the tab is selected, so its focus handler finds
    // that tab already selected and selects no other.
    if (const RCPtr<LControl> button = mTabControl->GetTabButton(index); !button.IsNull())
        button->SetFocus(true);
    const RCPtr<LControl> page = mTabControl->GetPage(index);
    EnablePageHolder(page, true);
    if (!page.IsNull())
        page->SetFocus(true);
    UpdateTabButtons();
}

void LTabControlTestModuleView::SelectFirstOpenTab()
{
    FindTabControl();
    if (mTabControl.IsNull())
        return;
    const std::int32_t count = mTabControl->GetTabCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        // The lowest-indexed open page wins; with none open, the selection stays as it is.
        if (IsOpenPage(i))
        {
            SelectPage(i);
            return;
        }
    }
}

void LTabControlTestModuleView::SelectNextTab(const RCPtr<ITestModule>& child)
{
    FindTabControl();
    if (mTabControl.IsNull())
        return;
    const std::int32_t count = mTabControl->GetTabCount();
    // With no child the search starts at the first tab; otherwise tabs up to and including the
    // child's page are passed over. With the child on tab 1, tab 2 passed and tab 3 failed, tab 3
    // is selected. Tabs before the child are not revisited, and a child that is not found selects
    // nothing.
    bool passedChild = child.IsNull();
    for (std::int32_t i = 0; i < count; ++i)
    {
        const RCPtr<LControl> page = mTabControl->GetPage(i);
        if (!passedChild)
        {
            passedChild = dynamic_cast<ITestModule*>(page.Get()) == child.Get();
            continue;
        }
        if (!IsOpenPage(i))
            continue;
        SelectPage(i);
        // A selected page that is itself a tab view continues into its own first open tab.
        if (auto* nested = dynamic_cast<LTabControlTestModuleView*>(page.Get()); nested != nullptr)
            nested->SelectFirstOpenTab();
        return;
    }
}

void LTabControlTestModuleView::OnChildTestResult(const RCPtr<ITestModule>& child)
{
    UpdateTabButtons();
    if (child.IsNull())
        VX_ASSERT_FALSE();
    else if (child->GetTestResult() == kPassed && !mSuppressAutoAdvance)
        SelectNextTab(child);
    // The base's callback posts once more after this: the parent hears the
    // change twice.
    PostTestResult(Variant());
}

VxRESULT LTabControlTestModuleView::RegisterIdleHandlers()
{
    FindTabControl();
    // Registering for idle starts from the first tab, whatever was selected before.
    if (!mTabControl.IsNull())
        mTabControl->SelectTab(0);
    UpdateTabButtons();
    return LTestModuleView::RegisterIdleHandlers();
}

NotificationHandlerResultCode
LTabControlTestModuleView::OnTabBecomingUnselected(const RCPtr<LNotificationDistributor>&,
                                                   const ConstRCPtr<LNotification>& notification)
{
    // The notification's parameter is the page being left; its holder is disabled.
    const RCPtr<LControl> page(dynamic_cast<LControl*>(notification->GetParam().Get()));
    if (page.IsNull())
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    EnablePageHolder(page, false);
    DebugTracer::Get().Trace(-1, "TabPage %s is becoming Unselected", page->GetName().GetCString());
    return 1;
}

NotificationHandlerResultCode
LTabControlTestModuleView::OnTabButtonClicked(const RCPtr<LNotificationDistributor>&,
                                              const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LButton> button(dynamic_cast<LButton*>(notification->GetParam().Get()));
    if (button.IsNull() || mTabControl.IsNull())
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    // The clicked button's name serves as the tab's name, both to select the tab and to find its
    // page.
    mTabControl->SelectTab(button->GetName());
    const RCPtr<LControl> page = mTabControl->GetPage(button->GetName());
    EnablePageHolder(page, true);
    if (!page.IsNull())
        page->SetFocus(true);
    UpdateTabButtons();
    return 1;
}

NotificationHandlerResultCode LTabControlTestModuleView::OnImportStarted(const RCPtr<LNotificationDistributor>&,
                                                                         const ConstRCPtr<LNotification>&)
{
    mSuppressAutoAdvance = true;
    return 1;
}

NotificationHandlerResultCode LTabControlTestModuleView::OnImportFinished(const RCPtr<LNotificationDistributor>&,
                                                                          const ConstRCPtr<LNotification>&)
{
    mSuppressAutoAdvance = false;
    return 1;
}

NotificationHandlerResultCode
LTabControlTestModuleView::OnTabButtonFocusChanged(const RCPtr<LNotificationDistributor>& from,
                                                   const ConstRCPtr<LNotification>& notification)
{
    auto* const button = dynamic_cast<LButton*>(from.Get());
    if (button == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    const auto* const conditions = dynamic_cast<const LConditionsParam*>(notification->GetParam().Get());
    if (conditions == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    // Only gaining focus matters: the tab under the focused button is selected unless it already
    // is, which is how moving along the strip changes tabs.
    if (conditions->GainedFocus() && !mTabControl.IsNull())
    {
        if (mTabControl->GetSelectedTabName() != button->GetName())
            mTabControl->SelectTab(button->GetName());
        UpdateTabButtons();
    }
    return 1;
}

VxRESULT LTabControlTestModuleView::OnTabKey(const RCPtr<LKeyParam>& key)
{
    // Without Ctrl the key gets the panel's plain Tab handling.
    if (key.IsNull() || (key->key.code & KeyCode::kCtrl) == 0)
        return LPanel::OnTabKey(key);
    FindTabControl();
    const RCPtr<LControl> firstPage = mTabControl.IsNull() ? RCPtr<LControl>() : mTabControl->GetPage(0);
    // While the first page's holder is enabled, Ctrl+Tab acts as an Escape, which
    // OnUnhandledChildKey turns into a move to the tab strip.
    if (!firstPage.IsNull() && !firstPage->GetParent().IsNull() && firstPage->GetParent()->IsEnabled(true))
        return OnUnhandledChildKey(LKeyParam::Create(KeyCode(Vk::kEscape, 0u), 1));
    // For a page sitting directly in the top-level control, Ctrl+Tab becomes a plain Tab so the
    // focus leaves the page. Ctrl+Shift gives Shift+Tab, and any other combination gives Tab with
    // no modifier.
    if (!GetParent().IsNull() && GetParent() == GetTopLevelControl())
    {
        // Only Shift alone carries over to the plain Tab.
        const std::uint32_t modifiers = key->key.code & (KeyCode::kCtrl | KeyCode::kShift | KeyCode::kAlt |
                                                         KeyCode::kCmd | KeyCode::kFifthModifier);
        const RCPtr<LKeyParam> tab =
            LKeyParam::Create(KeyCode(static_cast<unsigned short>(Vk::kTab),
                                      modifiers == (KeyCode::kCtrl | KeyCode::kShift) ? kModifierShift : 0u),
                              0);
        // Only the last control the original key visited is carried over to the new key.
        const std::uint32_t count = key->visited.GetCount();
        if (count > 0)
            tab->visited.Add(key->visited[count - 1]);
        return LPanel::OnTabKey(tab);
    }
    // In any other placement, the Ctrl+Tab passes on unchanged.
    return LPanel::OnTabKey(key);
}

VxRESULT LTabControlTestModuleView::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
        return LPanel::OnUnhandledChildKey(key);
    const int virtualKey = key->key.GetVirtualKey();
    const std::uint32_t modifiers =
        key->key.code & (KeyCode::kCtrl | KeyCode::kShift | KeyCode::kAlt | KeyCode::kCmd | KeyCode::kFifthModifier);
    // Escape or Return with no modifier sends the focus back to the tab strip and is consumed.
    if ((virtualKey == Vk::kEscape || virtualKey == Vk::kReturn) && modifiers == 0)
    {
        DebugTracer::Get().Trace(-1, "LTabControlTestModuleView::OnUnhandledChildKey handling %s",
                                 key->ToString().GetCString());
        FocusTabStrip();
        return VXR_OK;
    }
    // A Tab with any modifiers is consumed here rather than passed to the panel.
    if (virtualKey == Vk::kTab)
        return VXR_OK;
    return LPanel::OnUnhandledChildKey(key);
}
} // namespace Vx
