/*
 * Implements the sequence page for the five module types instantiated at the end. Initialize
 * builds an executer from the type's test table and makes one entry per binding, holding its
 * status label, optional button, parameter indexes and engine. It also subscribes the page to
 * sequence, click and test-run notifications. Test runs are only written as parameters (OnTestRun,
 * WriteTestStatus, TestRunLink::WriteLog), and only SetValue, called when the model reports a
 * value back, updates a label or the log list. Index 0 is the aggregate status, and every index is
 * an offset from T::GetFirstParamID; the selected label decides whose log the list shows.
 */
#include "Panel/UI/TestAppCommon/TestSequenceView.h"

#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "Panel/Engine/TestAppCommon/TestIdentifiers.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/TestAppCommon/TestRunLink.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/Application/FrameworkApp.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <new>
#include <type_traits>

namespace Vx
{
namespace
{
using String = StringT<char, unsigned short>;

// The string-table key looked up first in the list's own parameters, then in the application's
// table.
constexpr const char* kInstructionsKey = "SHOW_TEST_LOG_INSTRUCTIONS_LABEL";
constexpr const char* kDefaultInstructions = "Tap on test status label to see the test log";

// Picks the module type's test table at compile time; an unlisted type fails to compile through
// the dependent static_assert.
template <class T>
const TestGroupTable& SequenceOf()
{
    if constexpr (std::is_same_v<T, IIOTests>)
        return GetIOTestSequence();
    else if constexpr (std::is_same_v<T, IMediaTests>)
        return GetMediaTestSequence();
    else if constexpr (std::is_same_v<T, IMemoryTest>)
        return GetMemoryTestSequence();
    else if constexpr (std::is_same_v<T, IFanTest>)
        return GetFanTestSequence();
    else if constexpr (std::is_same_v<T, IMotorTest>)
        return GetMotorTestSequence();
    else
        static_assert(sizeof(T) == 0, "a sequence page's module type needs its table here");
}

// The list's own parameter, else the application's text, else the built-in one.
String InstructionText(LListBox& list)
{
    // Each source is tried only when the one before it lacks the key.
    String text;
    if (const RCPtr<LStringTable> own = list.GetCreateParams();
        !own.IsNull() && own->Lookup(String(kInstructionsKey), text))
        return text;
    if (LFrameworkApp* const app = LFrameworkApp::GetApplication(); app != nullptr)
    {
        const RCPtr<LControlFactory>& factory = app->GetControlFactory();
        if (!factory.IsNull())
        {
            const RCPtr<LStringTable> strings = factory->GetApplicationStringTable();
            if (!strings.IsNull() && strings->Lookup(String(kInstructionsKey), text))
                return text;
        }
    }
    return String(kDefaultInstructions);
}
} // namespace

// The generic text ignores the row index; the IMemoryTest specialization declared in the header is
// the one that uses it.
template <class T>
String SequenceLabelText(LControl& page, LControl& label, std::int32_t /*resultIndex*/, ITestModule::TestResult status)
{
    return MakeTestStatusLabelText(page, label, status);
}

template <class T>
LTestSequenceView<T>::LTestSequenceView(const RCPtr<LControl>& parent, const Text& name) : LTestModuleView(parent, name)
{
}

template <class T>
LTestSequenceView<T>::~LTestSequenceView()
{
    mStartButton = nullptr;
    mLogList = nullptr;
    mSelectedLabel = nullptr;
    mEntries.RemoveAll();
    mExecuter = nullptr;
    mHandler = nullptr;
}

template <class T>
std::int32_t LTestSequenceView<T>::ParamID(std::int32_t index) const
{
    // For example, with a first parameter id of 100, index 0 (the aggregate) is 100 and a result
    // index of 3 is 103.
    return T::GetFirstParamID() + index;
}

template <class T>
VxRESULT LTestSequenceView<T>::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    const TestGroupTable& sequence = SequenceOf<T>();

    // The handler table must exist before the Listen calls below, since each of them registers
    // through it.
    mHandler = PageSupport::MakePageHandlerTable(*this);
    // nothrow new yields null on failure, which the next line turns into the framework's exception
    // instead of std::bad_alloc.
    mExecuter = new (std::nothrow) LTestSequenceExecuter();
    VX_THROW_IF_NULL(mExecuter.Get(), "Failed to create test sequence executer");
    VX_THROW_IF_FAILED(mExecuter->Init(sequence));
    // The executer is also a distributor; its sequence start and completion hide and show the
    // start button.
    const RCPtr<LNotificationDistributor> executer(mExecuter);
    PageSupport::Listen(*mHandler, &LTestSequenceView::OnTestSequenceStarted, executer, Nid::kTestSequenceStarted);
    PageSupport::Listen(*mHandler, &LTestSequenceView::OnTestSequenceCompleted, executer, Nid::kTestSequenceCompleted);

    for (std::uint32_t g = 0; g < sequence.count; ++g)
    {
        const TestGroup& group = sequence.groups[g];
        for (std::uint32_t b = 0; b < group.count; ++b)
        {
            const TestBinding& binding = group.bindings[b];
            TestEntry entry;
            entry.statusLabel = PageSupport::RequiredChild<LTestStatusMultiLookLabel>(
                *this, binding.statusLabelName.GetCString(), "Failed to find test status label");
            // A binding without a button name gets no button, and a named button the skin lacks is
            // optional; in both cases the status label itself takes the click.
            if (!binding.buttonName.IsEmpty())
                entry.button = PageSupport::OptionalChild<LButton>(*this, binding.buttonName.GetCString());
            if (!entry.button.IsNull())
                PageSupport::Listen(*mHandler, &LTestSequenceView::OnTestSelected, entry.button, Nid::kLeftClick);
            else
                PageSupport::Listen(*mHandler, &LTestSequenceView::OnTestSelected, entry.statusLabel, Nid::kLeftClick);
            entry.resultParamIndex = binding.resultParamIndex;
            entry.logParamIndex = binding.logParamIndex;
            // When FindEngine gives no engine, TestRunLink::WriteLog later writes an empty log for
            // this entry.
            entry.engine = mExecuter->FindEngine(binding.testId);
            mEntries.Add(entry);
            // Called on the local copy after adding it; UpdateStatusLabel reads only the label and
            // the result index, which the stored copy shares.
            UpdateStatusLabel(entry, kUntested);
        }
    }
    // The first test's label starts selected, so that test's log is the one a log change shows
    // until another test is tapped.
    if (mEntries.GetCount() > 0)
        mSelectedLabel = mEntries.GetAtConst(0)->statusLabel;

    mStartButton = PageSupport::RequiredChild<LButton>(*this, "startTestButton", "Failed to find startTestButton");
    PageSupport::Listen(*mHandler, &LTestSequenceView::OnStartTestButtonClicked, mStartButton, Nid::kLeftClick);
    mLogList = PageSupport::RequiredChild<LListBox>(*this, "logListBox", "Failed to find logListBox");

    // Registered on the application centre, where every engine posts; OnTestRun keeps only the
    // tests whose names match an entry.
    TestRunLink::Listen(*mHandler, &LTestSequenceView::OnTestRun);

    // The instructions fill the list until a log first replaces them.
    mLogList->AddString(InstructionText(*mLogList));
    return 0;
}

template <class T>
NotificationHandlerResultCode LTestSequenceView<T>::Receive(const RCPtr<LNotificationDistributor>& from,
                                                            const ConstRCPtr<LNotification>& notification)
{
    return ReceiveThroughTable<LTestModuleView>(*this, mHandler, IsCreated(), from, notification);
}

template <class T>
VxRESULT LTestSequenceView<T>::Unregister(const RCPtr<LNotificationDistributor>& from, const char* id)
{
    return UnregisterThroughTable<LTestModuleView>(*this, mHandler, from, id);
}

template <class T>
VxRESULT LTestSequenceView<T>::RemoveContainedReferences()
{
    // Tests still running are aborted here (bounded), so that leaving the
    // application never waits on a page's sequence.
    if (!mExecuter.IsNull())
        mExecuter->RemoveContainedReferences();
    // Entries hold labels, buttons and engines, so they are dropped with the other child
    // references before the base class releases its own.
    mEntries.RemoveAll();
    mSelectedLabel = nullptr;
    mStartButton = nullptr;
    mLogList = nullptr;
    return LTestModuleView::RemoveContainedReferences();
}

template <class T>
ITestModule::TestResult LTestSequenceView<T>::GetTestResult()
{
    return PageSupport::ReadTestStatus(ParamID(0));
}

template <class T>
void LTestSequenceView<T>::ResetTest()
{
    // When the aggregate cannot be written, the per-test statuses are left untouched as well.
    if (!PageSupport::WriteTestStatus(*this, ParamID(0), kUntested))
        return;
    for (std::uint32_t i = 0; i < mEntries.GetCount(); ++i)
        PageSupport::WriteTestStatus(*this, ParamID(mEntries.GetAtConst(i)->resultParamIndex), kUntested);
}

template <class T>
std::int32_t LTestSequenceView<T>::SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t)
{
    // Turns the descriptor's id back into an index. A result index updates that row's label. A log
    // index refreshes the list only when its row's label is the selected one, so another test's
    // log never replaces the one shown.
    const std::int32_t index = descriptor.mParamID - T::GetFirstParamID();
    TestEntry entry;
    if (mEntries.FindByResultParamIndex(index, entry))
        UpdateStatusLabel(entry, value.GetInt8());
    else if (mEntries.FindByLogParamIndex(index, entry) && !mLogList.IsNull() && !mSelectedLabel.IsNull() &&
             entry.statusLabel.Get() == mSelectedLabel.Get())
        ShowLog(*mLogList, value);
    // Every reported value posts the page's result again, whichever parameter changed; the result
    // of posting is ignored.
    static_cast<void>(PostTestResult(Variant()));
    return 0;
}

template <class T>
NotificationHandlerResultCode LTestSequenceView<T>::OnTestSequenceStarted(const RCPtr<LNotificationDistributor>&,
                                                                          const ConstRCPtr<LNotification>&)
{
    if (!mStartButton.IsNull())
        mStartButton->SetVisible(false);
    return 1;
}

template <class T>
NotificationHandlerResultCode LTestSequenceView<T>::OnTestSequenceCompleted(const RCPtr<LNotificationDistributor>&,
                                                                            const ConstRCPtr<LNotification>&)
{
    if (!mStartButton.IsNull())
        mStartButton->SetVisible(true);
    return 1;
}

template <class T>
NotificationHandlerResultCode LTestSequenceView<T>::OnStartTestButtonClicked(const RCPtr<LNotificationDistributor>&,
                                                                             const ConstRCPtr<LNotification>&)
{
    // A running sequence has hidden the button; a click that still arrives
    // must not reset the statuses under it.
    if (!mExecuter.IsNull() && mExecuter->IsRunning())
        return 1;
    // Statuses are reset before the executer starts; a failed Start is not reported here.
    ResetTest();
    if (!mExecuter.IsNull())
        static_cast<void>(mExecuter->Start());
    return 1;
}

template <class T>
NotificationHandlerResultCode LTestSequenceView<T>::OnTestSelected(const RCPtr<LNotificationDistributor>& from,
                                                                   const ConstRCPtr<LNotification>&)
{
    // A click comes either from an entry's button or from the status label of an entry without
    // one, which is why both casts are tried.
    LControl* const sender = dynamic_cast<LControl*>(from.Get());
    if (auto* button = dynamic_cast<LButton*>(sender))
    {
        TestEntry entry;
        if (mEntries.FindByButton(RCPtr<LControl>(button), entry))
            mSelectedLabel = entry.statusLabel;
        else
            VX_ASSERT_FALSE();
    }
    else
    {
        // A sender that is not a status label gives a null selection, and ShowSelectedTestLog then
        // does nothing.
        mSelectedLabel = RCPtr<LTestStatusMultiLookLabel>(dynamic_cast<LTestStatusMultiLookLabel*>(sender));
    }
    ShowSelectedTestLog();
    return 1;
}

template <class T>
void LTestSequenceView<T>::ShowSelectedTestLog()
{
    TestEntry entry;
    if (mSelectedLabel.IsNull() || mLogList.IsNull() ||
        !mEntries.FindByStatusLabel(RCPtr<LControl>(mSelectedLabel), entry))
        return;
    // Without a root engine the log is not read, and the list keeps what it shows.
    if (PageSupport::RootEngine().IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    // A failed read shows an empty log.
    Variant value;
    if (!PageSupport::ReadParameter(ParamID(entry.logParamIndex), value))
        VX_ASSERT_FALSE();
    ShowLog(*mLogList, value);
}

template <class T>
NotificationHandlerResultCode LTestSequenceView<T>::OnTestRun(const RCPtr<LNotificationDistributor>&,
                                                              const ConstRCPtr<LNotification>& notification)
{
    const TestRunEvent event = TestRunLink::Read(notification);
    TestEntry entry;
    // Notifications that are not test events, and events of tests the page has no entry for, are
    // ignored but still reported as handled.
    if (event.kind == TestRunEvent::kNone || !mEntries.FindByTestName(event.testId, entry))
        return 1;
    if (event.kind == TestRunEvent::kLogChanged)
        TestRunLink::WriteLog(*this, ParamID(entry.logParamIndex), entry.engine);
    else
        WriteTestStatus(entry, event.status);
    return 1;
}

template <class T>
void LTestSequenceView<T>::WriteTestStatus(const TestEntry& entry, TestResult status)
{
    // The aggregate is recomputed only after this row's own status was written.
    if (!PageSupport::WriteTestStatus(*this, ParamID(entry.resultParamIndex), status))
        return;
    Array<unsigned int> offsets;
    for (std::uint32_t i = 0; i < mEntries.GetCount(); ++i)
        offsets.Add(static_cast<unsigned int>(mEntries.GetAtConst(i)->resultParamIndex));
    TestResult aggregate = kUntested;
    if (!AggregateParamResults(RCPtr<LParameterizedModule>(static_cast<T*>(this)), offsets, aggregate))
    {
        VX_ASSERT_FALSE();
        return;
    }
    PageSupport::WriteTestStatus(*this, ParamID(0), aggregate);
}

template <class T>
void LTestSequenceView<T>::ShowLog(LListBox& list, const Variant& value)
{
    list.RemoveAllItems();
    const std::uint32_t count = value.GetArrayCount();
    for (std::uint32_t i = 0; i < count; ++i)
    {
        Variant element;
        const char* text = nullptr;
        // An element that cannot be read or holds no string becomes an empty line, so each row
        // keeps its place in the log.
        if (value.GetArrayElement(i, element) >= 0)
            text = element.GetString();
        list.AddString(String(text != nullptr ? text : ""));
    }
    // With an empty log this passes -1.
    list.EnsureItemVisible(static_cast<std::int32_t>(list.GetItemCount()) - 1);
}

template <class T>
void LTestSequenceView<T>::UpdateStatusLabel(const TestEntry& entry, std::int8_t status)
{
    if (entry.statusLabel.IsNull())
        return;
    // The parameter carries the status as an int8, which is cast straight to TestResult.
    const auto result = static_cast<TestResult>(status);
    const Text text = SequenceLabelText<T>(*this, *entry.statusLabel, entry.resultParamIndex, result);
    // The look is selected before the text is set, and both results are ignored.
    static_cast<void>(entry.statusLabel->SelectStatusLook(result));
    static_cast<void>(entry.statusLabel->SetText(text));
}

// Explicit instantiations matching the header's extern declarations; a new module type needs a
// line here and a branch in SequenceOf.
template class LTestSequenceView<IIOTests>;
template class LTestSequenceView<IMediaTests>;
template class LTestSequenceView<IMemoryTest>;
template class LTestSequenceView<IFanTest>;
template class LTestSequenceView<IMotorTest>;
} // namespace Vx
