#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/TestSequenceExecuter.h"
#include "Panel/UI/TestAppCommon/TestEntry.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/Controls/Listbox.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>

namespace Vx
{
// What every sequence page answers whatever its module type, so that code
// that only reads a page's run (the simulator's waits) lists no types.
class ITestSequencePage
{
public:
    virtual const Vx::RCPtr<Vx::LTestSequenceExecuter>& GetExecuter() const noexcept = 0;

protected:
    ~ITestSequencePage() = default;
};

// A test page that runs a fixed sequence of device tests through its own
// executer: one status label per test, a start button and a log list.  It is
// also the parameter module T: the tests' statuses and logs are written as
// parameters through the main control and shown only when the parameter model
// reports them back, so the page shows whatever the model holds and keeps no
// run state of its own.
//
// Main thread only: the engines' notifications are posted and arrive at the
// idle tick.
template <class T>
class LTestSequenceView : public Vx::LTestModuleView, public T, public ITestSequencePage
{
public:
    using Text = Vx::StringT<char, unsigned short>;
    using Vx::LControl::GetParent;
    using Vx::LControl::GetValue;
    using Vx::LControl::SetValue;

    LTestSequenceView(const Vx::RCPtr<Vx::LControl>& parent, const Text& name);
    ~LTestSequenceView() override;

    // The page reacts to neither.
    Vx::VxRESULT OnActivate(const Vx::RCPtr<Vx::LConditionsParam>&) override { return Vx::VXR_OK; }
    Vx::VxRESULT ProcessIdle() override { return Vx::VXR_OK; }

    // Throws (runtime error or failed result) when the skin lacks a status
    // label, "startTestButton" or "logListBox", or a subscription fails.
    Vx::VxRESULT Initialize() override;
    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override;
    using Vx::LTestModuleView::Unregister;
    Vx::VxRESULT Unregister(const Vx::RCPtr<Vx::LNotificationDistributor>& from, const char* id) override;
    Vx::VxRESULT RemoveContainedReferences() override;

    // The aggregate parameter (index 0) as the model holds it; kNoStatus
    // without an engine.
    TestResult GetTestResult() override;
    // Writes untested into the aggregate and every result parameter; logs stay.
    void ResetTest() override;
    // A value of the page's module came back from the model.  0.
    std::int32_t SetValue(const Vx::ParamDescriptor& descriptor, const Vx::Variant& value,
                          std::uint32_t flags) override;

    Vx::NotificationHandlerResultCode OnTestSequenceStarted(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                                            const Vx::ConstRCPtr<Vx::LNotification>& notification);
    Vx::NotificationHandlerResultCode OnTestSequenceCompleted(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                                              const Vx::ConstRCPtr<Vx::LNotification>& notification);
    Vx::NotificationHandlerResultCode OnStartTestButtonClicked(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                                               const Vx::ConstRCPtr<Vx::LNotification>& notification);
    Vx::NotificationHandlerResultCode OnTestSelected(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                                     const Vx::ConstRCPtr<Vx::LNotification>& notification);
    // A test's start, log change or completion (TestRunLink): the status or
    // log of the page's test of that name written, with the aggregate after
    // a status.
    Vx::NotificationHandlerResultCode OnTestRun(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                                const Vx::ConstRCPtr<Vx::LNotification>& notification);
    // Refills the list with the array of texts and scrolls to its end.
    static void ShowLog(Vx::LListBox& list, const Vx::Variant& value);

    const Vx::RCPtr<Vx::LTestSequenceExecuter>& GetExecuter() const noexcept override { return mExecuter; }
    const Vx::RCPtr<Vx::LTestStatusMultiLookLabel>& GetSelectedLabel() const noexcept { return mSelectedLabel; }

private:
    void WriteTestStatus(const Vx::TestEntry& entry, TestResult status);
    void UpdateStatusLabel(const Vx::TestEntry& entry, std::int8_t status);
    void ShowSelectedTestLog();
    std::int32_t ParamID(std::int32_t index) const;

    Vx::RCPtr<Vx::LNotificationHandler<LTestSequenceView<T>>> mHandler;
    Vx::RCPtr<Vx::LTestSequenceExecuter> mExecuter;
    Vx::TestEntryArrayT<Vx::TestEntry> mEntries;
    Vx::RCPtr<Vx::LTestStatusMultiLookLabel> mSelectedLabel;
    Vx::RCPtr<Vx::LListBox> mLogList;
    Vx::RCPtr<Vx::LButton> mStartButton;
};

// The text of a test's status label on the page, the row of the result
// index: the label's "LABEL" format filled with the page's text for the
// status (MakeTestStatusLabelText).  A module type whose labels show more has
// its own, defined with the device's code: the memory page's rows show the
// size of the memory they test (Panel/UI/VB05Common/MemoryTestView.cpp).
template <class T>
Vx::StringT<char, unsigned short> SequenceLabelText(Vx::LControl& page, Vx::LControl& label, std::int32_t resultIndex,
                                                    Vx::ITestModule::TestResult status);
template <>
Vx::StringT<char, unsigned short> SequenceLabelText<Vx::IMemoryTest>(Vx::LControl& page, Vx::LControl& label,
                                                                     std::int32_t resultIndex,
                                                                     Vx::ITestModule::TestResult status);

extern template class LTestSequenceView<Vx::IIOTests>;
extern template class LTestSequenceView<Vx::IMediaTests>;
extern template class LTestSequenceView<Vx::IMemoryTest>;
extern template class LTestSequenceView<Vx::IFanTest>;
extern template class LTestSequenceView<Vx::IMotorTest>;
} // namespace Vx
