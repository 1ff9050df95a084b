/*
 * Ties one test engine to a page's status and log parameters. Create or Attach stores the engine
 * and the parameter ids, and Start and Abort forward to that engine. Follow turns each incoming
 * notification into a TestRunEvent through Read, keeps it only when IsOwn matches the engine's
 * name, and writes the status or the log through the page kit. Read, StatusOf and WriteLog use no
 * link state, so a page running several engines can call them directly. Start does nothing useful
 * until Create or Attach has set an engine, and Release aborts and then drops it.
 */
#include "Panel/UI/TestAppCommon/TestRunLink.h"

#include "Panel/Engine/TestAppCommon/TestFactory.h"
#include "VxFramework/Notification/Holder.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace Vx
{
namespace
{
// True only for a non-null id equal to the name, so a notification without an id matches none of
// the three test ids.
bool IsId(const char* id, const char* name)
{
    return id != nullptr && std::strcmp(id, name) == 0;
}

// The event of the payload's test; kNone, after an assertion, without one.
template <class Payload>
TestRunEvent EventOf(const ConstRCPtr<LNotification>& notification, TestRunEvent::Kind kind,
                     const PageSupport::Where& where)
{
    TestRunEvent event;
    const Payload* const payload = PageSupport::PayloadOf<Payload>(notification);
    if (payload == nullptr)
    {
        PageSupport::AssertAt(where);
        return event;
    }
    event.kind = kind;
    event.testId = payload->name;
    // Only the start and completion payloads carry a status; a log change keeps kNoStatus, and
    // Follow writes the log instead.
    if constexpr (std::is_same_v<Payload, TestStartedPayload>)
        event.status = ITestModule::kTesting;
    else if constexpr (std::is_same_v<Payload, TestCompletedPayload>)
        event.status = TestRunLink::StatusOf(payload->result);
    return event;
}
} // namespace

void TestRunLink::Create(const String& testId, std::int32_t statusParamID, std::int32_t logParamID, const Where& where)
{
    const RCPtr<LTestEngineFactory> factory = GetApplicationTestEngineFactory();
    // A missing factory is handled like a factory that makes no engine, so both cases reach the
    // same exception.
    const RCPtr<LTestEngine> engine = factory.IsNull() ? nullptr : factory->Create(testId);
    if (engine.IsNull())
        ThrowNullPointer(std::string("Cannot make the engine for ") + testId.GetCString(), where.file_name(),
                         static_cast<int>(where.line()));
    Attach(engine, statusParamID, logParamID);
}

void TestRunLink::Attach(const RCPtr<LTestEngine>& engine, std::int32_t statusParamID, std::int32_t logParamID)
{
    mEngine = engine;
    mStatusParamID = statusParamID;
    mLogParamID = logParamID;
}

VxRESULT TestRunLink::Start()
{
    if (mEngine.IsNull())
        return VXR_E_FAIL;
    if (Succeeded(mEngine->Start()))
        return VXR_OK;
    // Else the page would show the test as whatever it was before.
    mEngine->PostFailedStart();
    return VXR_E_FAIL;
}

VxRESULT TestRunLink::Abort()
{
    return mEngine.IsNull() ? VXR_NOTHING_DONE : mEngine->Abort();
}

void TestRunLink::Release()
{
    // Abort runs while the engine is still held; on an empty link it returns nothing done, so
    // calling Release a second time changes nothing.
    Abort();
    mEngine = nullptr;
}

TestRunLink::String TestRunLink::GetTestId() const
{
    return mEngine.IsNull() ? String() : mEngine->GetName();
}

TestRunEvent TestRunLink::Read(const ConstRCPtr<LNotification>& notification, const Where& where)
{
    if (notification.IsNull())
    {
        PageSupport::AssertAt(where);
        return TestRunEvent();
    }
    const char* const id = notification->GetId();
    if (IsId(id, Nid::kTestStarted))
        return EventOf<TestStartedPayload>(notification, TestRunEvent::kStarted, where);
    if (IsId(id, Nid::kTestCompleted))
        return EventOf<TestCompletedPayload>(notification, TestRunEvent::kCompleted, where);
    if (IsId(id, Nid::kTestLogChanged))
        return EventOf<TestLogChangedPayload>(notification, TestRunEvent::kLogChanged, where);
    return TestRunEvent();
}

bool TestRunLink::IsOwn(const TestRunEvent& event) const
{
    // kNone events are rejected first, so the empty id of an unread notification cannot match an
    // engine whose name is empty.
    return event.kind != TestRunEvent::kNone && !mEngine.IsNull() && event.testId == mEngine->GetName();
}

ITestModule::TestResult TestRunLink::StatusOf(std::int32_t engineResult)
{
    // For example kResultInconclusive gives kInconclusive, while any value other than the two
    // listed results falls to kFailed.
    switch (engineResult)
    {
    case LTestEngine::kResultSucceeded:
        return ITestModule::kPassed;
    case LTestEngine::kResultInconclusive:
        return ITestModule::kInconclusive;
    default:
        return ITestModule::kFailed;
    }
}

bool TestRunLink::WriteLog(const LControl& view, std::int32_t paramID, const RCPtr<LTestEngine>& engine,
                           const Where& where)
{
    Array<Variant> lines;
    if (!engine.IsNull())
    {
        const LTestEngine::LogLines log = engine->GetLog();
        for (std::uint32_t i = 0; i < log.GetCount(); ++i)
        {
            Variant line;
            line.SetString(log[i].GetCString());
            lines.Add(line);
        }
    }
    Variant value;
    // An empty log passes a null array pointer with count zero instead of the address of a
    // nonexistent first element, so an empty array is still written.
    value.SetArray(lines.GetCount() > 0 ? lines.GetAtConst(0) : nullptr, lines.GetCount());
    if (PageSupport::WriteParameter(view, paramID, value))
        return true;
    PageSupport::AssertAt(where);
    return false;
}

TestRunEvent TestRunLink::Follow(const LControl& view, const ConstRCPtr<LNotification>& notification,
                                 const Where& where)
{
    const TestRunEvent event = Read(notification, where);
    if (!IsOwn(event))
        return TestRunEvent();
    if (event.kind == TestRunEvent::kLogChanged)
    {
        // A link without a log parameter ignores log changes but still returns the event to the
        // caller.
        if (mLogParamID != kNoParameter)
            WriteLog(view, mLogParamID, mEngine, where);
    }
    else
    {
        PageSupport::WriteTestStatus(view, mStatusParamID, event.status, where);
    }
    return event;
}
} // namespace Vx
