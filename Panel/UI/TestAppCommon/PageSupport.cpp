/*
 * Implements the page kit declared in PageSupport.h. Errors are raised or logged at a Where
 * position that the caller's default argument captured. Controls are looked up by name or path
 * through UIUtils. The application centre comes from the notification centre manager. The idle
 * holder and the clock keep state of their own, confined to the main thread. Parameter writes go
 * through a route found by a function pointer installed at run time and kept in an atomic. Reads
 * go straight to the root module engine.
 */
#include "Panel/UI/TestAppCommon/PageSupport.h"

#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "Panel/UI/TestAppCommon/UIUtils.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/Notification/NotificationCenter.h"

#include <atomic>

namespace Vx::PageSupport
{
namespace
{
// Where keeps the line as unsigned, and the throw helpers take an int, so the line is narrowed
// here in one place.
int LineOf(const Where& where)
{
    return static_cast<int>(where.line());
}

// Installed on the main thread, used by writes from any thread.
std::atomic<ParameterRouteFinder> gRouteFinder{nullptr};
} // namespace

void ThrowMissingChild(const char* name, const char* message, const Where& where)
{
    // A given message always wins over the name. With neither, the text is "Cannot find child "
    // followed by nothing.
    const std::string text =
        message != nullptr ? std::string(message) : std::string("Cannot find child ") + (name != nullptr ? name : "");
    ThrowNullPointer(text, where.file_name(), LineOf(where));
}

void ThrowMissingChild(const UIUtils::Path& path, const char* message, const Where& where)
{
    // Joins the path's names with "/": the names "a", "b", "c" give "a/b/c". An empty path gives
    // an empty name, so the default text ends after "Cannot find child ".
    std::string name;
    for (std::uint32_t i = 0; i < path.GetCount(); ++i)
        name += (i == 0 ? "" : "/") + std::string(path.GetAtConst(i)->GetCString());
    ThrowMissingChild(name.c_str(), message, where);
}

RCPtr<LControl> FindControlAt(const RCPtr<LControl>& start, const char* path)
{
    // A null path text is answered as a null control without reaching UIUtils.
    if (path == nullptr)
        return RCPtr<LControl>();
    return UIUtils::FindControlByPathString(start, UIUtils::Text(path));
}

RCPtr<LControl> FindControlAt(const RCPtr<LControl>& start, const UIUtils::Path& path)
{
    return UIUtils::FindControlByPath(start, path);
}

void ThrowIfFailed(VxRESULT result, const Where& where)
{
    // Only negative results count as failures; zero and positive success codes pass through.
    if (result < 0)
        ThrowFailedResult(result, where.file_name(), LineOf(where));
}

void AssertAt(const Where& where) noexcept
{
    // Logs the assertion through JUCE at the caller's file and line and returns, so the page
    // carries on.
    juce::logAssertion(where.file_name(), LineOf(where));
}

RCPtr<LNotificationCenter> ApplicationCenter()
{
    // The default centre is looked up by name on each call. Nothing is cached here.
    return LNotificationCenterManager::GetInstance()->GetCenter(LNotificationCenterManager::GetDefaultCenterName());
}

VisibilityEdge VisibilityEdgeOf(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions.IsNull())
        return VisibilityEdge::kNone;
    // Only the kVisible bit is compared between the previous and current conditions. A change of
    // any other condition gives kNone.
    const bool was = (conditions->previous & LControl::kVisible) != 0;
    const bool is = (conditions->current & LControl::kVisible) != 0;
    if (is && !was)
        return VisibilityEdge::kShown;
    if (!is && was)
        return VisibilityEdge::kHidden;
    return VisibilityEdge::kNone;
}

void IdleHolder::Hold()
{
    // The guard allows at most one RequestIdle per held period, however often Hold runs.
    if (mHeld)
        return;
    mPage.RequestIdle();
    mHeld = true;
}

void IdleHolder::Release()
{
    // Release without a matching Hold does nothing, so this holder never gives back a request it
    // did not make.
    if (!mHeld)
        return;
    mPage.ReleaseIdle();
    mHeld = false;
}

void IdleHolder::Follow(const RCPtr<LConditionsParam>& conditions)
{
    const VisibilityEdge edge = VisibilityEdgeOf(conditions);
    if (edge == VisibilityEdge::kShown)
        Hold();
    else if (edge == VisibilityEdge::kHidden)
        Release();
}

// Shares two statics, the last tick seen and the accumulated wrap offset, across all callers.
std::int64_t NowMs()
{
    IControlHost* const host = GetControlHost();
    if (host == nullptr)
        return 0;
    // Main thread only, like the pages that ask.
    static std::uint32_t last = 0;
    static std::int64_t wraps = 0;
    const std::uint32_t ticks = host->GetTickCount();
    // Example: with last at 0xFFFFFF00 and ticks at 0x100, the step back exceeds 0x80000000, so
    // 2^32 is added and 2^32 + 256 is returned. A step back from 5000 to 4000 is too small to
    // count as a wrap, so 4000 plus the current offset is returned.
    if (ticks < last && last - ticks > 0x80000000u)
        wraps += std::int64_t{1} << 32;
    last = ticks;
    return wraps + ticks;
}

RCPtr<LRootModuleEngine> RootEngine()
{
    return LRootModuleEngine::GetInstance();
}

void SetParameterRouteFinder(ParameterRouteFinder finder) noexcept
{
    // The release store pairs with the acquire load in FindParameterRoute, so a finder installed
    // on one thread is seen fully on another.
    gRouteFinder.store(finder, std::memory_order_release);
}

RCPtr<IParameterRoute> FindParameterRoute(const LControl& view)
{
    const ParameterRouteFinder finder = gRouteFinder.load(std::memory_order_acquire);
    // The finder pointer is loaded once, so an uninstall after the load still lets this call use
    // the old finder.
    return finder != nullptr ? finder(view) : nullptr;
}

bool WriteParameter(const LControl& view, std::int32_t paramID, const Variant& value)
{
    // Held across the call: the write may deliver values synchronously.
    const RCPtr<IParameterRoute> route = FindParameterRoute(view);
    if (route.IsNull())
        return false;
    route->WriteParameterValue(ParamDescriptor(paramID), value);
    return true;
}

bool ReadParameter(std::int32_t paramID, Variant& value)
{
    // The value is cleared before anything else, so every false return leaves it empty.
    value.Clear();
    const RCPtr<LRootModuleEngine> engine = RootEngine();
    if (engine == nullptr)
        return false;
    // A negative engine result is a failed read. The value is cleared again because the engine may
    // have written part of it.
    if (engine->GetParamValue(ParamDescriptor(paramID), value) < 0)
    {
        value.Clear();
        return false;
    }
    return true;
}

bool WriteTestStatus(const LControl& view, std::int32_t paramID, std::int32_t status, const Where& where)
{
    // The status is narrowed to the 8-bit signed variant that status parameters hold. Only a
    // missing route makes the write fail here.
    if (WriteParameter(view, paramID, Variant(static_cast<std::int8_t>(status))))
        return true;
    AssertAt(where);
    return false;
}

ITestModule::TestResult ReadTestStatus(std::int32_t paramID, const Where& where)
{
    // The engine is checked up front so that a missing engine gives kNoStatus and an assertion.
    // Any later read failure is not reported: ReadParameter's result is ignored and the cleared
    // value is read as an int8.
    if (RootEngine() == nullptr)
    {
        AssertAt(where);
        return ITestModule::kNoStatus;
    }
    Variant value;
    ReadParameter(paramID, value);
    return static_cast<ITestModule::TestResult>(value.GetInt8());
}
} // namespace Vx::PageSupport
