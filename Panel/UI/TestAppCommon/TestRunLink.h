#pragma once

// A page that runs a test and shows its status holds the run through this.
// Made for a test id, it takes an engine from the application's engine
// factory (or one a sequence executer made) and starts it.  The engine posts
// its test's start, log changes and completion to the "application" centre,
// where every engine posts, so the page listens there once and hands each
// notification to the link: it keeps only its own test's (by the test's
// name, which is its id), maps a completion's engine result to a test status
// and writes the status, and the log when the page has a log parameter,
// through the page kit.  A status parameter then shows testing from the
// start and passed, failed or inconclusive from the completion; an aborted
// test is failed.
//
// The parts work alone, for a page that runs several tests through an
// executer and combines their statuses itself: listening, reading a
// notification, the mapping and the log's write.
//
// The page's teardown releases the link, which aborts a test still running:
// its worker reports to the engine.  Errors are reported at the caller's
// source position.  Main thread only: the notifications arrive at the idle
// tick.

#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/Engine/TestAppCommon/TestEngine.h"
#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>

namespace Vx
{
// What one of the engine's three test notifications says.
struct TestRunEvent
{
    enum Kind
    {
        kNone,
        kStarted,
        kCompleted,
        kLogChanged
    };

    Kind kind = kNone;
    // The test's id (its engine's name); empty for kNone.
    StringT<char, unsigned short> testId;
    // Testing for a start, the finished test's status for a completion;
    // kNoStatus otherwise.
    ITestModule::TestResult status = ITestModule::kNoStatus;
};

class TestRunLink
{
public:
    using Where = PageSupport::Where;
    using String = StringT<char, unsigned short>;
    using TestResult = ITestModule::TestResult;

    // The log parameter of a link whose page shows no log.
    static constexpr std::int32_t kNoParameter = -1;

    TestRunLink() = default;
    TestRunLink(const TestRunLink&) = delete;
    TestRunLink& operator=(const TestRunLink&) = delete;

    // A new engine for the id from the application's engine factory; the
    // test's status goes to the status parameter, its log to the log
    // parameter unless kNoParameter.  Without a factory or an engine for the
    // id, the null-pointer exception "Cannot make the engine for ID" at the
    // caller's position.
    void Create(const String& testId, std::int32_t statusParamID, std::int32_t logParamID = kNoParameter,
                const Where& where = Where::current());
    // The same with an engine made elsewhere (an executer's); a null engine
    // leaves the link without one.
    void Attach(const RCPtr<LTestEngine>& engine, std::int32_t statusParamID, std::int32_t logParamID = kNoParameter);

    // Starts the test: 0.  VXR_E_FAIL without an engine, and when the engine
    // cannot start it: its completion as failed is posted then, like any
    // completion, so that the page shows it.
    VxRESULT Start();
    // The engine's Abort (0 stopped, 1 nothing running); 1 without an engine.
    VxRESULT Abort();
    // The page's teardown: a running test aborted, the engine let go.
    void Release();

    const RCPtr<LTestEngine>& GetEngine() const noexcept { return mEngine; }
    // Empty without an engine.
    String GetTestId() const;

    // Registers the handler's method for the engine's three notifications on
    // the application centre; a failed registration throws the failed-result
    // exception at the caller's position.
    template <class Owner>
    static void Listen(LNotificationHandler<Owner>& handler, typename LNotificationHandler<Owner>::Handler method,
                       const Where& where = Where::current())
    {
        const RCPtr<LNotificationCenter> center = PageSupport::ApplicationCenter();
        for (const char* id : {Nid::kTestStarted, Nid::kTestCompleted, Nid::kTestLogChanged})
            PageSupport::Listen(handler, method, center, id, 0, where);
    }

    // What the notification says: kNone for any other notification, and for
    // a null one or a test notification without its payload after an
    // assertion at the caller's position.
    static TestRunEvent Read(const ConstRCPtr<LNotification>& notification, const Where& where = Where::current());
    // Whether the event is a notification of this link's test.
    bool IsOwn(const TestRunEvent& event) const;
    // A finished test's status from its engine result: passed, inconclusive,
    // and failed for any other, an aborted test included.
    static TestResult StatusOf(std::int32_t engineResult);
    // The engine's log (none for a null engine), as the array of texts a log
    // parameter holds, written through the view's route; false, after an
    // assertion at the caller's position, without a route.
    static bool WriteLog(const LControl& view, std::int32_t paramID, const RCPtr<LTestEngine>& engine,
                         const Where& where = Where::current());

    // All of it for the page: the notification read; when it is this link's
    // test's, its status written on a start or a completion, and its log on a
    // change when the link has a log parameter (a missing route asserted at
    // the caller's position).  The event; kind kNone when it is another
    // test's.
    TestRunEvent Follow(const LControl& view, const ConstRCPtr<LNotification>& notification,
                        const Where& where = Where::current());

private:
    RCPtr<LTestEngine> mEngine;
    std::int32_t mStatusParamID = kNoParameter;
    std::int32_t mLogParamID = kNoParameter;
};
} // namespace Vx
