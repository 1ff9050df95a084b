/*
 * Implements the process's one application object. Construction publishes it in the atomic
 * current-application pointer, makes it the control host and measurement-renderer source, and
 * creates the hot keys, clipboard and application string table. RunApplicationStartup then
 * registers the stock control types and loads the stored skin. Run draws the main window, enters
 * the platform's dispatch loop, and finishes with an idle pass. Each idle pass drains the
 * notification centres and then every root window from last to first. The exit-request
 * notification sets the exit flag and closes the secondary windows.
 */
#include "VxFramework/Application/FrameworkApp.h"

#include "VxFramework/Application/OSWindowJuce.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/CenteredSlider.h"
#include "VxFramework/Controls/CheckedComboBox.h"
#include "VxFramework/Controls/CheckedListBox.h"
#include "VxFramework/Controls/CheckedListBoxItem.h"
#include "VxFramework/Controls/ComboBox.h"
#include "VxFramework/Controls/ComboMenu.h"
#include "VxFramework/Controls/ComboSlider.h"
#include "VxFramework/Controls/FileDropper.h"
#include "VxFramework/Controls/Knob.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Controls/LevelMeter.h"
#include "VxFramework/Controls/ListBoxItem.h"
#include "VxFramework/Controls/Listbox.h"
#include "VxFramework/Controls/MainMenu.h"
#include "VxFramework/Controls/MenuListBoxItem.h"
#include "VxFramework/Controls/MultiColumnListBox.h"
#include "VxFramework/Controls/NumericUpDown.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Controls/PopupMenu.h"
#include "VxFramework/Controls/ProgressBar.h"
#include "VxFramework/Controls/ScrollBar.h"
#include "VxFramework/Controls/Slider.h"
#include "VxFramework/Controls/Splitter.h"
#include "VxFramework/Controls/StatusBar.h"
#include "VxFramework/Controls/TabControl.h"
#include "VxFramework/Controls/TextBox.h"
#include "VxFramework/Controls/TreeView.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Mutex.h"
#include "VxFramework/ObjectBase/NoDestructor.h"
#include "VxFramework/System/VirtualKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <exception>

namespace Vx
{
namespace
{
// Key under which LoadSkin writes the skin index and GetCurrentSkinIndex reads it back, in the
// user settings file.
constexpr const char* kSkinIndexKey = "CurrentSkinIndex";
// Kind passed to GetSettings to select the user settings file.
constexpr int kUserSettings = 1;

// The framework's stock control types, the only list of them, in the order
// they are registered (a name registered twice keeps its first creator).
constexpr LFrameworkApp::ControlTypeRegistration kStockControlTypes[] = {
    {"Framework.Button", &CreateControl<LButton>, __LINE__},
    {"Framework.OverlayButton", &CreateControl<LListBoxItem>, __LINE__},
    {"Framework.ListBox", &CreateControl<LListBox>, __LINE__},
    {"Framework.listboxNoScroll", &CreateControl<LListBox>, __LINE__},
    {"Framework.ListBoxItem", &CreateControl<LListBoxItem>, __LINE__},
    {"Framework.CheckedListBox", &CreateControl<LCheckedListBox>, __LINE__},
    {"Framework.CheckedListBoxItem", &CreateControl<LCheckedListBoxItem>, __LINE__},
    {"Framework.ListBoxWithIcons", &CreateControl<LCheckedListBox>, __LINE__},
    {"Framework.listbox2ColumnSortable", &CreateControl<LMultiColumnListBox>, __LINE__},
    {"Framework.ScrollBar", &CreateControl<LScrollbar>, __LINE__},
    {"Framework.ScrollChannel", &CreateControl<LPanel>, __LINE__},
    {"Framework.ComboBox", &CreateControl<LComboBox>, __LINE__},
    {"Framework.ComboTextBox", &CreateControl<LComboBox>, __LINE__},
    {"Framework.CheckedComboBox", &CreateControl<LCheckedComboBox>, __LINE__},
    {"Framework.ComboBoxWithIcons", &CreateControl<LCheckedComboBox>, __LINE__},
    {"Framework.ComboSlider", &CreateControl<LComboSlider>, __LINE__},
    {"Framework.ComboSlider.DropDownPanel", &CreateControl<LPanel>, __LINE__},
    {"Framework.Slider", &CreateControl<LSlider>, __LINE__},
    {"Framework.Knob", &CreateControl<LKnob>, __LINE__},
    {"Framework.TabControl", &CreateControl<LTabControl>, __LINE__},
    {"Framework.Label", &CreateControl<LLabel>, __LINE__},
    {"Framework.TextBox", &CreateControl<LTextBox>, __LINE__},
    {"Framework.NumericUpDown", &CreateControl<LNumericUpDown>, __LINE__},
    {"Framework.Panel", &CreateControl<LPanel>, __LINE__},
    {"Framework.ToolTip", &CreateControl<LToolTip>, __LINE__},
    {"Framework.PopupMenu", &CreateControl<LPopupMenu>, __LINE__},
    {"Framework.MenuItem", &CreateControl<LMenuListBoxItem>, __LINE__},
    {"Framework.ComboMenu", &CreateControl<LComboMenu>, __LINE__},
    {"Framework.MainMenu", &CreateControl<LMainMenu>, __LINE__},
    {"Framework.FileDropper", &CreateControl<LFileDropper>, __LINE__},
    {"Framework.StatusBar", &CreateControl<LStatusBar>, __LINE__},
    {"Framework.SplitterH", &CreateControl<LSplitterH>, __LINE__},
    {"Framework.SplitterV", &CreateControl<LSplitterV>, __LINE__},
    {"Framework.LevelMeter", &CreateControl<LLevelMeter>, __LINE__},
    {"Framework.ProgressBar", &CreateControl<LProgressBar>, __LINE__},
    {"Framework.TreeView", &CreateControl<LTreeView>, __LINE__},
    {"Framework.TreeViewItem", &CreateControl<LTreeViewItem>, __LINE__},
    {"Framework.CenteredSlider", &CreateControl<LCenteredSlider>, __LINE__},
    {"Framework.CenteredSliderBounds", &CreateControl<LPanel>, __LINE__},
};

// What the root-window accessors hand out when there is no such window.
const RCPtr<LRootWindow>& GetNullRootWindow()
{
    // Returned by reference, so it must outlive every caller. Nothing ever assigns it, so callers
    // always see IsNull().
    static const NoDestructor<RCPtr<LRootWindow>> none;
    return *none;
}

// Text layout measures with the current application's renderer.
RCPtr<LMeasurementRenderer> CurrentMeasurementRenderer()
{
    // Installed as the provider by the constructor. Outside an application's lifetime this asserts
    // and gives null instead of dereferencing.
    LFrameworkApp* const application = LFrameworkApp::GetApplication();
    VX_ASSERT(application != nullptr);
    if (application == nullptr)
        return nullptr;
    return application->GetMeasurementRenderer();
}
} // namespace

// Written only by the constructor's exchange and by compare-and-swap operations that clear it only
// while it still points at the object doing so.
std::atomic<LFrameworkApp*> LFrameworkApp::sCurrent{nullptr};

LFrameworkApp::LFrameworkApp(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& frameworkStringTable,
                             const String& commandLine)
    : mControlFactory(factory), mCommandLine(commandLine), mFrameworkStringTable(frameworkStringTable)
{
    // There is one application per process.
    LFrameworkApp* const previous = sCurrent.exchange(this, std::memory_order_acq_rel);
    // Only an assertion: a second application still replaces the first as the current one.
    VX_ASSERT(previous == nullptr);
    SetMeasurementRendererProvider(&CurrentMeasurementRenderer);
    SetControlHost(this);
    try
    {
        // The first question for the default centre creates the centres'
        // manager and the centre.
        const RCPtr<LNotificationCenter> center = GetDefaultNotificationCenter();
        // Creating the default centre here also creates the centre manager. The hot keys are bound
        // to that centre's posting receiver, so a bound notification waits for an idle pass.
        mHotKeys = MakeRCPtr<LGlobalHotKeyManager>(RCPtr<LNotificationReceiver>(center->GetPostingReceiver()));
        mClipboard = LClipboard::Create();
        // With no factory there is no application string table, and RunApplicationStartup later
        // fails.
        if (!mControlFactory.IsNull())
            mApplicationStringTable = mControlFactory->GetApplicationStringTable();
    }
    catch (...)
    {
        // Undoes the constructor's steps in reverse: drops the members, stops being control host,
        // and clears the current pointer only if it is still this object, then rethrows.
        mClipboard = nullptr;
        mHotKeys = nullptr;
        ResetControlHost(this);
        LFrameworkApp* expected = this;
        sCurrent.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
        throw;
    }
}

LFrameworkApp::~LFrameworkApp()
{
    // The host is reset first, so controls stop reaching this object before the centres it posts
    // to are released.
    ResetControlHost(this);
    UnregisterAll();
    // Takes the notification centres down with the application.
    LNotificationCenterManager::ReleaseInstance();
    // Matches the pooling switched on in RunApplicationStartup.
    LNotification::SetPoolingEnabled(false);
    // Another application may have taken the place meanwhile.
    LFrameworkApp* expected = this;
    // The compare-and-swap leaves a newer application in place and clears only this one.
    sCurrent.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

const RCPtr<LRootWindow>& LFrameworkApp::GetRootWindow(std::uint32_t index) const
{
    if (index >= mRootWindows.GetCount())
        return GetNullRootWindow();
    return mRootWindows[index];
}

const RCPtr<LRootWindow>& LFrameworkApp::GetActiveRootWindow() const
{
    // The idiom visits count-1 down to 0; with count 0 the body never runs. Going downwards makes
    // the last active window the one returned.
    for (std::uint32_t i = mRootWindows.GetCount(); i-- > 0;)
    {
        // Entries are never null, because AddRootWindow refuses null windows.
        IWindowOSServices* const window = mRootWindows[i]->GetOSWindow();
        if (window != nullptr && window->IsActive())
            return mRootWindows[i];
    }
    return GetNullRootWindow();
}

RCPtr<LNotificationCenter> LFrameworkApp::GetNotificationCenter(const String& name)
{
    return LNotificationCenterManager::GetInstance()->GetCenter(name);
}

RCPtr<LNotificationCenter> LFrameworkApp::GetDefaultNotificationCenter()
{
    return GetNotificationCenter(LNotificationCenterManager::GetDefaultCenterName());
}

RCPtr<LNotificationCenter> LFrameworkApp::FindNotificationCenter(const String& name)
{
    return LNotificationCenterManager::GetInstance()->FindCenter(name);
}

bool LFrameworkApp::ProcessNotificationCenters(bool sendIdle)
{
    return LNotificationCenterManager::GetInstance()->ProcessPending(sendIdle);
}

VxRESULT LFrameworkApp::SetStatusText(const String& text, int mode)
{
    // Checking root window 0 first keeps the virtual GetStatusBar from being asked before a main
    // window exists.
    if (GetRootWindow(0).IsNull())
        return VXR_E_FAIL;
    const RCPtr<LStatusBar> statusBar = GetStatusBar();
    if (statusBar.IsNull())
        return VXR_E_FAIL;
    if (mode == 0)
        return statusBar->PostStatusText(text);
    // An unexpected mode asserts and falls through to the immediate update.
    if (mode != 1)
        VX_ASSERT_FALSE();
    return statusBar->SetStatusTextNow(text);
}

VxRESULT LFrameworkApp::RestoreStatusText(int mode)
{
    if (GetRootWindow(0).IsNull())
        return VXR_E_FAIL;
    const RCPtr<LStatusBar> statusBar = GetStatusBar();
    if (statusBar.IsNull())
        return VXR_E_FAIL;
    if (mode == 0)
        return statusBar->PostStatusText(statusBar->GetDefaultText());
    if (mode != 1)
        VX_ASSERT_FALSE();
    return statusBar->SetStatusTextNow(statusBar->GetDefaultText());
}

LFrameworkApp::String LFrameworkApp::GetStatusText()
{
    // Returns the status bar's default text, not whatever text is currently posted or shown.
    if (GetRootWindow(0).IsNull())
        return String();
    const RCPtr<LStatusBar> statusBar = GetStatusBar();
    if (statusBar.IsNull())
        return String();
    return statusBar->GetDefaultText();
}

NotificationHandlerResultCode LFrameworkApp::Receive(const RCPtr<LNotificationDistributor>& /*from*/,
                                                     const ConstRCPtr<LNotification>& notification)
{
    // 0 means not handled, so other receivers still see the notification.
    if (notification.IsNull())
        return 0;
    const String id = NotificationIdText(notification->GetId());
    if (!(id == Nid::kAppExitReq))
        return 0;

    // Set before any window closes, so a thread polling IsExitRequested sees exit as soon as the
    // closing starts.
    mExitRequested.store(true);
    // Window 0 is the main window: the application base closes it last.
    for (std::uint32_t i = mRootWindows.GetCount(); i-- > 1;)
    {
        // A previous RequestClose may already have shrunk the list below i.
        if (i >= mRootWindows.GetCount())
            continue;
        // Closing secondary windows at exit means something left them open.
        VX_ASSERT_FALSE();
        // Holding a local reference keeps the window alive through RequestClose, even if closing
        // removes it from the list.
        const RCPtr<LRootWindow> window = mRootWindows[i];
        window->RequestClose(0);
    }
    // 1 marks the exit request as handled.
    return 1;
}

bool LFrameworkApp::Run()
{
    const RCPtr<LRootWindow> main = GetRootWindow(0);
    if (!main.IsNull())
    {
        // The whole main window is drawn once before anything else.
        main->InvalidateAll();
        if (IWindowOSServices* const window = main->GetOSWindow())
            window->Repaint();
    }
    OnBeforeRun();
    // The first idle pass runs before the dispatch loop, so start-up notifications are delivered
    // first.
    ProcessIdle(true);

    String failure;
    // Starts true, so every catch path leaves it set without any extra assignment.
    bool failed = true;
    try
    {
        RunDispatchLoop();
        failed = false;
    }
    catch (const ExceptionBase& exception)
    {
        failure = exception.What();
    }
    catch (const std::exception& exception)
    {
        failure = exception.what();
    }
    catch (...)
    {
        failure = "Unknown Exception";
    }
    if (failed)
    {
        // The message box is shown on the main thread after the loop has ended.
        MessageBox(failure, "Exception", kMessageBoxFlags);
        // Delivered by the idle pass below, so the application leaves in order.
        RCPtr<LNotification> exitRequest;
        // The request only joins the default centre's queue here. The ProcessIdle below drains
        // that queue, which gives an orderly exit.
        LNotification::Create(exitRequest, Nid::kAppExitReq, nullptr);
        GetDefaultNotificationCenter()->Post(exitRequest);
    }
    // True when some queue still held notifications after this last pass.
    return ProcessIdle(true);
}

int LFrameworkApp::AddRootWindow(const RCPtr<LRootWindow>& window)
{
    // A null entry would be called on by every idle pass.
    if (window.IsNull())
    {
        VX_ASSERT_FALSE();
        // Null windows are refused: every idle pass and active-window search calls each entry.
        return VXR_E_INVALIDARG;
    }
    // A duplicate add returns the existing index and does not store the window a second time.
    for (std::uint32_t i = 0; i < mRootWindows.GetCount(); ++i)
    {
        if (mRootWindows[i] == window)
            return static_cast<int>(i);
    }
    // Appends the window and returns its new index.
    return mRootWindows.Add(window);
}

int LFrameworkApp::RemoveRootWindow(const RCPtr<LRootWindow>& window)
{
    for (std::uint32_t i = 0; i < mRootWindows.GetCount(); ++i)
    {
        // A null window never matches, so removing null always gives -1.
        if (mRootWindows[i] == window && !window.IsNull())
        {
            // Released when this returns, after the list is consistent again.
            RCPtr<LRootWindow> removed;
            // The removed reference goes into a local that is released on return, after RemoveAt
            // has finished. The window's destructor therefore never sees a half-changed list.
            mRootWindows.RemoveAt(i, removed);
            // Example: removing one of 3 windows returns 2.
            return static_cast<int>(mRootWindows.GetCount());
        }
    }
    return -1;
}

PointT<int> LFrameworkApp::GetMousePosition()
{
    const RCPtr<LRootWindow> active = GetActiveRootWindow();
    if (!active.IsNull())
    {
        IWindowOSServices* const window = active->GetOSWindow();
        if (window != nullptr)
            return window->ClientToScreen(active->GetPointerPosition());
    }
    // With no active window, the desktop's pointer position is used, already in screen
    // coordinates.
    const juce::Point<int> position = juce::Desktop::getMousePosition();
    return PointT<int>{position.x, position.y};
}

int LFrameworkApp::GetMouseButtons()
{
    const RCPtr<LRootWindow> active = GetActiveRootWindow();
    // With an active window, the window's own held-button mask is returned and the keys are not
    // polled.
    if (!active.IsNull())
        return active->GetHeldButtons();

    bool left = false;
    bool middle = false;
    bool right = false;
    // Each flag is left false if GetKeyState fails.
    GetKeyState(Vk::kLeftButton, left);
    GetKeyState(Vk::kMiddleButton, middle);
    GetKeyState(Vk::kRightButton, right);
    // Example: left and right held together give 1|4 = 5.
    return (left ? IWindowOSServices::kButtonLeft : 0) | (middle ? IWindowOSServices::kButtonMiddle : 0) |
           (right ? IWindowOSServices::kButtonRight : 0);
}

bool LFrameworkApp::ProcessIdle(bool sendIdle)
{
    // Centres are processed before the windows, so notifications they forward to window queues are
    // handled in the same tick.
    bool pending = ProcessNotificationCenters(sendIdle);
    // Downwards, so that a window whose pending close takes it out of the list
    // leaves the indices still to come valid.
    for (std::uint32_t i = mRootWindows.GetCount(); i-- > 0;)
    {
        // A window closed during a later call can shrink the list below i.
        if (i >= mRootWindows.GetCount())
            continue;
        // Held for the call: the window's close may drop the list's reference.
        const RCPtr<LRootWindow> window = mRootWindows[i];
        // The call comes first, so a window is still processed when pending is already true.
        // Written as pending || ..., short-circuiting would skip it.
        pending = window->ProcessIdle(sendIdle) || pending;
    }
    return pending;
}
} // namespace Vx

namespace Vx
{
std::span<const LFrameworkApp::ControlTypeRegistration> LFrameworkApp::GetStockControlTypes() noexcept
{
    // The span covers the whole static array, which lives for the program's lifetime.
    return kStockControlTypes;
}

void LFrameworkApp::RegisterControlTypes(LControlFactory& factory, std::span<const ControlTypeRegistration> types)
{
    for (const ControlTypeRegistration& type : types)
    {
        // The name is copied into a String before the call.
        const VxRESULT result = factory.RegisterControlType(String(type.name), type.creator);
        // The first failure throws with that entry's line. Types registered before it stay
        // registered.
        if (result < 0)
            ThrowFailedResult(result, __FILE__, type.line);
    }
}

VxRESULT LFrameworkApp::RunApplicationStartup()
{
    try
    {
        // Pooling is switched on before anything can create notifications, and is switched off
        // again in the destructor.
        LNotification::SetPoolingEnabled(true);
        // Nothing can be registered or skinned without a factory.
        if (mControlFactory.IsNull())
            ThrowFailedResult(VXR_E_FAIL, __FILE__, __LINE__);
        RegisterControlTypes(*mControlFactory, GetStockControlTypes());
        // A class nobody registered still contains its children and routes
        // Tab: it becomes a panel.
        mControlFactory->SetFallbackCreator(&CreateControl<LPanel>);
        // Without an application string table there are no global hot keys.
        if (!mHotKeys.IsNull() && !mApplicationStringTable.IsNull())
            mHotKeys->LoadFromCreateParams(mApplicationStringTable, "GHK");
        if (!mClipboard.IsNull())
            mClipboard->Initialize();

        // A stored index beyond the skins takes the last one, a negative one
        // the first; without any skin there is nothing to load.
        const int count = static_cast<int>(mControlFactory->GetSkinRoots().GetCount());
        if (count == 0)
            VX_ASSERT_FALSE();
        else
            LoadSkin(std::clamp(GetCurrentSkinIndex(), 0, count - 1));
    }
    catch (const std::exception& exception)
    {
        MessageBox(String(exception.what()), "Error", kMessageBoxFlags);
        return VXR_E_FAIL;
    }
    return VXR_OK;
}

int LFrameworkApp::GetCurrentSkinIndex()
{
    // No user settings file means skin 0.
    const IniFileHandle settings = GetSettings(kUserSettings);
    if (settings == nullptr)
        return 0;
    // The cast selects the const overload, which forwards to the non-const virtual one.
    const IIniFileManager* const manager = static_cast<const LFrameworkApp*>(this)->GetIniFileManager();
    if (manager == nullptr)
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    std::int32_t index = 0;
    // Missing keys read as 0. A failed read asserts and returns whatever GetInt left in index.
    if (manager->GetInt(settings, kSkinIndexKey, 0, index) < 0)
        VX_ASSERT_FALSE();
    return index;
}

VxRESULT LFrameworkApp::LoadSkin(int index)
{
    String fontName;
    float fontSize = 0.0f;
    int fontStyle = 0;
    // The platform's default font fills the variables first, and GetSkinFont below reads into the
    // same variables.
    VX_THROW_IF_FAILED(GetDefaultFont(fontName, fontSize, fontStyle));
    if (mControlFactory.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // Out of the skin list: the factory refuses it, and nothing changes.
    const VxRESULT selected = mControlFactory->SetCurrentSkinIndex(index);
    if (selected < 0)
        return selected;
    mControlFactory->GetSkinFont(fontName, fontSize, fontStyle);
    // Replaces the skin font even when the factory's call changed nothing, leaving the default
    // font.
    mSkinFont = LFont::GetFont(fontName, fontStyle, fontSize);

    // The idle pass of each wait may close windows: the count is read again.
    for (std::uint32_t i = 0; i < mRootWindows.GetCount(); ++i)
    {
        const RCPtr<LRootWindow> window = mRootWindows[i];
        // A separate wait-cursor scope for each window, ended at the end of that iteration.
        const WaitCursorScope wait("Loading Skin...");
        // Read before the skin changes anything.  The focus is taken off while
        // the looks are replaced and given back to the control that had it.
        IWindowOSServices* const osWindow = window->GetOSWindow();
        // Activity is read before anything changes. Dropping focus changes what the window
        // reports, so it cannot be checked later.
        const bool active = osWindow != nullptr && osWindow->IsActive();
        if (active)
            window->DropHoverAndFocus();
        // A failed re-apply only asserts: the window is still invalidated and the remaining
        // windows are re-skinned.
        if (mControlFactory->ReapplyDescriptor(window->GetTopControl()) < 0)
            VX_ASSERT_FALSE();
        window->InvalidateAll();
        if (active)
            window->RestoreFocus();
    }

    // The index is stored only after it was accepted. A refused index returned earlier and leaves
    // the old setting.
    const IniFileHandle settings = GetSettings(kUserSettings);
    if (settings != nullptr)
    {
        IIniFileManager* const manager = GetIniFileManager();
        if (manager == nullptr || manager->SetInt(settings, kSkinIndexKey, index) < 0)
            VX_ASSERT_FALSE();
    }
    return VXR_OK;
}

VxRESULT LFrameworkApp::OnShutdown()
{
    // Releases the factory, hot keys and clipboard. After this, ProcessGlobalHotKey reports
    // nothing done and the getters hand out null.
    mControlFactory = nullptr;
    mHotKeys = nullptr;
    mClipboard = nullptr;
    return VXR_OK;
}
} // namespace Vx
