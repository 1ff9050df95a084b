// What the stock controls share: create parameters, the auto-repeat timer,
// parts and their notifications, axis accessors and rectangle intersection,
// and the framework's notification ids.

#include "tests/VxFramework/ControlBase/ControlDoubles.h"
#include "tests/support/CaptureStderr.h"

#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{
using Vx::CreateParamReader;
using Vx::FlagTrim;
using Vx::LControl;
using Vx::ParamRead;
using Vx::PointT;
using Vx::RCPtr;
using Vx::RectT;
using VxTest::AssertionsIn;
using VxTest::CaptureStderr;
using VxTest::ControlBaseHarness;
using VxTest::TestControl;

// Expected value for text such as "1e999" that overflows to infinity when parsed; the reader still
// stores it but reports kMalformed, as it is not finite.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Builds a fresh string table from the pairs, setting each in turn; each test hands it to
// CreateParamReader as the control's create parameters.
RCPtr<Vx::LStringTable> Table(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    const RCPtr<Vx::LStringTable> table(new Vx::LStringTable());
    for (const auto& [key, value] : entries)
        table->Set(key, value);
    return table;
}

// ---- Create parameters ------------------------------------------------------------

TEST(CreateParamReader, AFlagIsOnOnlyForTrueInAnyCaseAndBlanksCountUnlessTrimmed)
{
    // read is what ReadFlag must return; untrimmed and trimmed are the flag's expected value under
    // FlagTrim::kUntrimmed and FlagTrim::kTrimmed.
    struct Case
    {
        const char* value; // null: the key is absent
        ParamRead read;
        bool untrimmed;
        bool trimmed;
    };
    // Only the word true, in any letter case, turns a flag on; blanks around it (space, tab, CR,
    // LF) are accepted only when trimmed, so " true" is off untrimmed and on trimmed, while "1",
    // "yes", "truth" and the empty text are off either way.
    const Case cases[] = {
        {"true", ParamRead::kRead, true, true},        {"TRUE", ParamRead::kRead, true, true},
        {"True", ParamRead::kRead, true, true},        {" true", ParamRead::kRead, false, true},
        {"true\t\r\n", ParamRead::kRead, false, true}, {"1", ParamRead::kRead, false, false},
        {"yes", ParamRead::kRead, false, false},       {"truth", ParamRead::kRead, false, false},
        {"", ParamRead::kRead, false, false},          {"false", ParamRead::kRead, false, false},
        {nullptr, ParamRead::kMissing, false, false},
    };
    for (const Case& c : cases)
    {
        // The absent case still gets a non-empty table holding some other key, so kMissing comes
        // from the key lookup and not from an empty table.
        const CreateParamReader reader(c.value == nullptr ? Table({{"OTHER", "true"}}) : Table({{"FLAG", c.value}}));
        const std::string what = c.value == nullptr ? "(absent)" : std::string("\"") + c.value + "\"";
        for (const FlagTrim trim : {FlagTrim::kUntrimmed, FlagTrim::kTrimmed})
        {
            const bool expected = trim == FlagTrim::kTrimmed ? c.trimmed : c.untrimmed;
            // An absent flag leaves what the control had.
            bool value = c.value == nullptr;
            // A present key gives kRead whatever its text, so flags have no malformed result;
            // value starts true only for the absent key, which the next check uses to show that a
            // missing flag is left untouched.
            EXPECT_EQ(reader.ReadFlag("FLAG", value, trim), c.read) << what;
            EXPECT_EQ(value, c.value == nullptr ? true : expected) << what;
            EXPECT_EQ(reader.IsTrue("FLAG", trim), expected) << what;
        }
        // IsTrue without a trim argument behaves as kUntrimmed, so " true" reads as false here.
        EXPECT_EQ(reader.IsTrue("FLAG"), c.untrimmed) << what << ": untrimmed by default";
        // Has is true for any present key, the empty text included.
        EXPECT_EQ(reader.Has("FLAG"), c.value != nullptr) << what;
    }
}

// Malformed text still writes what the parse got: the digits before the junk ("12abc" gives 12,
// "1.9" gives 1, "0x10" gives 0) or the int32 limit on overflow, while the result says kMalformed.
TEST(CreateParamReader, IntegersReadAsAtoiDoesAndSayWhenTheTextWasNoCleanNumber)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case
    {
        const char* text;
        std::int32_t value;
        ParamRead read;
    };
    // Blanks on both sides still count as clean ("  12  " is kRead), but one past either limit,
    // such as 2147483648, clamps to kMax and is malformed.
    const Case cases[] = {
        {"42", 42, ParamRead::kRead},
        {"-7", -7, ParamRead::kRead},
        {"+3", 3, ParamRead::kRead},
        {"  12  ", 12, ParamRead::kRead},
        {"2147483647", kMax, ParamRead::kRead},
        {"-2147483648", kMin, ParamRead::kRead},
        {"abc", 0, ParamRead::kMalformed},
        {"", 0, ParamRead::kMalformed},
        {"   ", 0, ParamRead::kMalformed},
        {"12abc", 12, ParamRead::kMalformed},
        {"1.9", 1, ParamRead::kMalformed},
        {"0x10", 0, ParamRead::kMalformed},
        {"2147483648", kMax, ParamRead::kMalformed},
        {"-2147483649", kMin, ParamRead::kMalformed},
        {"99999999999999999999999", kMax, ParamRead::kMalformed},
        {"-99999999999999999999999", kMin, ParamRead::kMalformed},
    };
    for (const Case& c : cases)
    {
        // 555 is a marker: every case that finds the key overwrites it, even "abc" writes 0, so
        // only a missing key leaves it.
        std::int32_t value = 555;
        EXPECT_EQ(CreateParamReader(Table({{"N", c.text}})).ReadInteger("N", value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        // The control base's own reading of the same text agrees.
        EXPECT_EQ(value, CreateParamReader::Text(c.text).ToInt()) << '"' << c.text << '"';
    }
    std::int32_t untouched = 555;
    // An empty table and a null table both give kMissing and leave the value as it was.
    EXPECT_EQ(CreateParamReader(Table({})).ReadInteger("N", untouched), ParamRead::kMissing);
    EXPECT_EQ(CreateParamReader(nullptr).ReadInteger("N", untouched), ParamRead::kMissing);
    EXPECT_EQ(untouched, 555);
}

TEST(CreateParamReader, NumbersReadAsAtofDoesAndSayWhenTheTextWasNoCleanFiniteNumber)
{
    struct Case
    {
        const char* text;
        double value;
        ParamRead read;
    };
    // " 7 " is clean, "1.5x" stores 1.5 as malformed, and "1e999" overflows to infinity, which is
    // stored yet malformed because only finite numbers count as clean.
    const Case cases[] = {
        {"0.25", 0.25, ParamRead::kRead},
        {"-1e3", -1000.0, ParamRead::kRead},
        {" 7 ", 7.0, ParamRead::kRead},
        {"abc", 0.0, ParamRead::kMalformed},
        {"", 0.0, ParamRead::kMalformed},
        {"1.5x", 1.5, ParamRead::kMalformed},
        {"1e999", kInfinity, ParamRead::kMalformed},
        {"-1e999", -kInfinity, ParamRead::kMalformed},
    };
    for (const Case& c : cases)
    {
        // Marker value, overwritten by every case because each one finds the key.
        double value = 5.5;
        EXPECT_EQ(CreateParamReader(Table({{"X", c.text}})).ReadNumber("X", value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
    double value = 5.5;
    // NaN is stored but refused; it is checked with isnan because EXPECT_EQ cannot match NaN with
    // itself.
    EXPECT_EQ(CreateParamReader(Table({{"X", "nan"}})).ReadNumber("X", value), ParamRead::kMalformed);
    EXPECT_TRUE(std::isnan(value));
    value = 5.5;
    // Only a missing key leaves the marker 5.5 in place.
    EXPECT_EQ(CreateParamReader(Table({})).ReadNumber("X", value), ParamRead::kMissing);
    EXPECT_EQ(value, 5.5);
}

TEST(CreateParamReader, TextIsHandedOnAsItStands)
{
    // LABEL has blanks on both sides and EMPTY has no text, to show that text is neither trimmed
    // nor treated as absent.
    const CreateParamReader reader(Table({{"LABEL", "  Start \t"}, {"EMPTY", ""}}));
    CreateParamReader::Text text("kept");
    // A missing key leaves the caller's text, here "kept", unchanged.
    EXPECT_EQ(reader.ReadText("MISSING", text), ParamRead::kMissing);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(reader.ReadText("LABEL", text), ParamRead::kRead);
    EXPECT_EQ(text, "  Start \t");
    // An empty value still counts as read and replaces the earlier text.
    EXPECT_EQ(reader.ReadText("EMPTY", text), ParamRead::kRead);
    EXPECT_TRUE(text.IsEmpty());
    // Keys are case-sensitive.
    EXPECT_FALSE(reader.Has("label"));
}

// An indexed family's index is decimal digits alone, up to the family's
// largest index; every other key of the prefix comes back with -1, so that
// its control refuses it.
TEST(CreateParamReader, AnIndexedFamilyReadsDigitsOnlyUpToItsLimit)
{
    struct Case
    {
        const char* key;
        std::int32_t index;
    };
    // Leading zeros are allowed ("ITEM.07" gives 7) and 255 is the last index accepted; 256,
    // signs, blanks, junk and a digit run too long for an int all give -1.
    const Case cases[] = {
        {"ITEM.0", 0},
        {"ITEM.07", 7},
        {"ITEM.255", 255},
        {"ITEM.256", -1},
        {"ITEM.", -1},
        {"ITEM.-1", -1},
        {"ITEM.+1", -1},
        {"ITEM. 1", -1},
        {"ITEM.1x", -1},
        {"ITEM.abc", -1},
        {"ITEM.99999999999999999999", -1},
    };
    for (const Case& c : cases)
    {
        // Besides the case's key the table holds "item.1", which differs only in letter case, and
        // "OTHER", which lacks the prefix, so exactly one entry must come back.
        const auto found = CreateParamReader(Table({{c.key, "text"}, {"item.1", "other case"}, {"OTHER", "x"}}))
                               .ReadIndexed("ITEM.", 255);
        // ASSERT ends the case here when the count is wrong, so found[0] is read only when there
        // is one.
        ASSERT_EQ(found.size(), 1u) << c.key;
        EXPECT_EQ(found[0].index, c.index) << c.key;
        // A refused index still hands back its text, so the control can report it.
        EXPECT_EQ(found[0].text, "text") << c.key;
    }
    // A null table yields no entries at all.
    EXPECT_TRUE(CreateParamReader(nullptr).ReadIndexed("ITEM.", 255).empty());
}

// The control base reads NOT_FOCUSABLE trimmed: " TRUE " makes the control not focusable, while
// "1" is not the word true and leaves it focusable.
TEST(CreateParamReader, TheControlBaseStillTrimsItsOwnFlags)
{
    ControlBaseHarness harness;
    const auto trimmed = harness.Describe("trimmed");
    ControlBaseHarness::Param(trimmed, "NOT_FOCUSABLE", " TRUE ");
    const auto plain = harness.Describe("plain");
    ControlBaseHarness::Param(plain, "NOT_FOCUSABLE", "1");
    EXPECT_TRUE(harness.CreateTop("trimmed")->IsNotFocusable(false));
    EXPECT_FALSE(harness.CreateTop("plain")->IsNotFocusable(false));
}

// ---- Auto-repeat ----------------------------------------------------------------

// Polls the timer every tick for the time given and returns when it fired,
// in seconds from the first poll's start.
std::vector<double> Drive(ControlBaseHarness& harness, Vx::AutoRepeatTimer& timer, std::uint32_t tickMs,
                          std::uint32_t totalMs)
{
    // Poll times count from one tick, not zero, and are turned from milliseconds into seconds;
    // with a 30 ms tick and 1200 ms in all there are 40 polls, at 0.03 s through 1.2 s.
    std::vector<double> fired;
    for (std::uint32_t at = tickMs; at <= totalMs; at += tickMs)
    {
        harness.Advance(tickMs);
        if (timer.Poll())
            fired.push_back(at / 1000.0);
    }
    return fired;
}

TEST(AutoRepeatTimer, FirstRepeatAfterTheDelayThenEveryIntervalAtTickResolution)
{
    struct Case
    {
        const char* what;
        Vx::AutoRepeatSchedule schedule;
    };
    const Case cases[] = {{"scroll bar", Vx::kScrollBarRepeat}, {"button", Vx::kButtonRepeat}};
    // Scroll bars wait 0.4 s and then repeat every 0.2 s; buttons wait 0.3 s and repeat every 0.1
    // s.
    EXPECT_EQ(Vx::kScrollBarRepeat.delay, 0.4);
    EXPECT_EQ(Vx::kScrollBarRepeat.interval, 0.2);
    EXPECT_EQ(Vx::kButtonRepeat.delay, 0.3);
    EXPECT_EQ(Vx::kButtonRepeat.interval, 0.1);
    for (const Case& c : cases)
    {
        // 30 ms does not divide most of these times: the button's 0.1 s interval takes ceil(3.33)
        // = 4 ticks, 0.12 s, and the scroll bar's 0.4 s delay takes 14 ticks, 0.42 s.
        for (const std::uint32_t tickMs : {1u, 10u, 30u})
        {
            ControlBaseHarness harness;
            Vx::AutoRepeatTimer timer(c.schedule);
            // A timer that was never started does not fire.
            EXPECT_FALSE(timer.Poll()) << "not running";
            ASSERT_TRUE(timer.Start());
            const double tick = tickMs / 1000.0;
            const std::vector<double> fired = Drive(harness, timer, tickMs, 1200);
            ASSERT_FALSE(fired.empty()) << c.what;
            const std::string where = std::string(c.what) + ", tick " + std::to_string(tickMs) + " ms";
            // Each repeat comes at the first tick at or after its time, never
            // a tick late because the sums of the ticks round; the next one
            // counts from there.
            const auto firstTickAtOrAfter = [tick](double seconds) { return std::ceil(seconds / tick - 1e-6) * tick; };
            EXPECT_NEAR(fired[0], firstTickAtOrAfter(c.schedule.delay), 1e-9) << where;
            // Gaps are taken between fires actually seen, because each interval counts from the
            // tick that fired; for a button at 30 ms the fires fall at 0.3, 0.42, 0.54 s.
            for (std::size_t i = 1; i < fired.size(); ++i)
                EXPECT_NEAR(fired[i] - fired[i - 1], firstTickAtOrAfter(c.schedule.interval), 1e-9)
                    << where << ", repeat " << i;
            // The slowest case, a scroll bar at 30 ms, fires at 0.42, 0.63, 0.84 and 1.05 s within
            // 1.2 s, exactly four.
            EXPECT_GE(fired.size(), 4u) << where << ": it keeps repeating";
        }
    }
}

TEST(AutoRepeatTimer, TimeAwayDoesNotCountOnceResumedAndStopEndsTheRun)
{
    ControlBaseHarness harness;
    Vx::AutoRepeatTimer timer(Vx::kButtonRepeat);
    ASSERT_TRUE(timer.Start());
    // 200 ms is short of the button's 0.3 s delay, so nothing fires yet.
    EXPECT_TRUE(Drive(harness, timer, 10, 200).empty());
    // The pointer leaves: no polls for five seconds, then it comes back.
    harness.Advance(5000);
    // Resume drops the five seconds just passed, so the timer goes on from the 0.2 s it had
    // already counted.
    timer.Resume();
    EXPECT_FALSE(timer.Poll());
    const std::vector<double> fired = Drive(harness, timer, 10, 150);
    ASSERT_FALSE(fired.empty());
    // 0.3 s delay less the 0.2 s counted leaves 0.1 s; the tolerance allows one 10 ms tick.
    EXPECT_NEAR(fired[0], 0.1, 0.0101) << "the 0.1 s left before the pointer went";

    // Without Resume the time away counts: the repeat is due at once.
    Vx::AutoRepeatTimer held(Vx::kScrollBarRepeat);
    ASSERT_TRUE(held.Start());
    harness.Advance(1000);
    // 1 s is past the scroll bar's 0.4 s delay, so the first poll fires at once.
    EXPECT_TRUE(held.Poll());

    held.Stop();
    EXPECT_FALSE(held.IsRunning());
    harness.Advance(1000);
    // Time after Stop does not bring a fire.
    EXPECT_FALSE(held.Poll());
    ASSERT_TRUE(held.Start()) << "a stopped timer starts afresh";
    // 390 ms is 10 ms short of the 0.4 s delay counted from the new start, so nothing fires.
    harness.Advance(390);
    EXPECT_FALSE(held.Poll());
}

TEST(AutoRepeatTimer, ASecondStartWhileRunningIsAnAssertionAndChangesNothing)
{
    ControlBaseHarness harness;
    Vx::AutoRepeatTimer timer(Vx::kScrollBarRepeat);
    ASSERT_TRUE(timer.Start());
    // 300 ms into the scroll bar's 0.4 s delay, not due yet.
    harness.Advance(300);
    EXPECT_FALSE(timer.Poll());
    {
        CaptureStderr capture;
        EXPECT_FALSE(timer.Start());
        EXPECT_EQ(AssertionsIn(capture.Finish()), 1);
    }
    EXPECT_TRUE(timer.IsRunning());
    // The run goes on from the first start: due 0.4 s after it.
    harness.Advance(100);
    // 300 + 100 ms reaches 0.4 s after the first start; had the second start restarted the run,
    // nothing would be due until 400 ms after it.
    EXPECT_TRUE(timer.Poll());
}

TEST(AutoRepeatTimer, WithoutAnApplicationTheClockStandsStill)
{
    // A zero delay and a 0.5 s interval, used with no harness, so no control host exists and
    // elapsed time reads as 0.
    Vx::AutoRepeatTimer timer({0.0, 0.5});
    ASSERT_EQ(Vx::GetControlHost(), nullptr);
    EXPECT_EQ(Vx::ElapsedSeconds(), 0.0);
    ASSERT_TRUE(timer.Start());
    EXPECT_TRUE(timer.Poll()) << "no delay";
    // The clock never moves, so the 0.5 s interval never passes and the second poll gets nothing.
    EXPECT_FALSE(timer.Poll());
}

// ---- Parts and their notifications ------------------------------------------------

class OtherControl : public TestControl
{
public:
    using TestControl::TestControl;
};

// A control that handles its parts' notifications through its own table.
class PartOwner : public TestControl
{
public:
    // The handler table is bound to this control when it is made, so tests can register entries on
    // it right away.
    PartOwner(const RCPtr<LControl>& parent, const LControl::Text& name) : TestControl(parent, name)
    {
        mTable = new Vx::LNotificationHandler<PartOwner>(this);
    }

    // Records the normalized value of an LValueParam, or -1 when the notification carries none;
    // the non-zero return tells Receive the notification was handled.
    Vx::NotificationHandlerResultCode OnPartClick(const RCPtr<Vx::LNotificationDistributor>& /*from*/,
                                                  const Vx::ConstRCPtr<Vx::LNotification>& notification)
    {
        const RCPtr<Vx::LValueParam> value = Vx::NotificationParam<Vx::LValueParam>(notification);
        mSeen.push_back(value.IsNull() ? -1.0 : value->normalized);
        return 1;
    }

    // The control's own table is tried first, and only a zero result falls through to
    // TestControl's handling.
    Vx::NotificationHandlerResultCode Receive(const RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        const Vx::NotificationHandlerResultCode result = mTable->Receive(from, notification);
        return result != 0 ? result : TestControl::Receive(from, notification);
    }

    RCPtr<Vx::LNotificationHandler<PartOwner>> mTable;
    // What OnPartClick has recorded, in arrival order, for the tests to compare.
    std::vector<double> mSeen;
};

// Creates a notification with the given id and parameter and sends it through the sending
// control's Notify; the ASSERT leaves only this helper when creation fails.
void Send(const RCPtr<LControl>& from, const char* id, const RCPtr<Vx::LRefCountedObject>& parameter)
{
    RCPtr<Vx::LNotification> notification;
    Vx::LNotification::Create(notification, id, parameter);
    ASSERT_FALSE(notification.IsNull());
    from->Notify(notification);
}

TEST(ControlParts, ARequiredPartThatIsMissingOrOfAnotherClassIsAnAssertionAndNull)
{
    ControlBaseHarness harness;
    const RCPtr<TestControl> owner = TestControl::Create(nullptr, "owner");
    const RCPtr<TestControl> thumb = TestControl::Create(RCPtr<LControl>(owner), "thumb");

    CaptureStderr capture;
    // A part present with the right name and class is found with no assertion, both untyped and
    // typed.
    EXPECT_EQ(Vx::FindRequiredPart(*owner, "thumb"), RCPtr<LControl>(thumb));
    EXPECT_EQ(Vx::FindRequiredPart<TestControl>(*owner, "thumb"), thumb);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 0);

    struct Case
    {
        const char* what;
        std::function<bool()> isNull;
    };
    // Each way of failing returns null and asserts exactly once: no such child, a child of another
    // class, and a name differing only in letter case.
    const Case cases[] = {
        {"missing", [&] { return Vx::FindRequiredPart(*owner, "channel").IsNull(); }},
        {"another class", [&] { return Vx::FindRequiredPart<OtherControl>(*owner, "thumb").IsNull(); }},
        {"names are case-sensitive", [&] { return Vx::FindRequiredPart(*owner, "Thumb").IsNull(); }},
    };
    for (const Case& c : cases)
    {
        CaptureStderr each;
        EXPECT_TRUE(c.isNull()) << c.what;
        EXPECT_EQ(AssertionsIn(each.Finish()), 1) << c.what;
    }

    // FindPart fails the same ways as FindRequiredPart but quietly.
    CaptureStderr optional;
    EXPECT_TRUE(Vx::FindPart(*owner, "corner").IsNull());
    EXPECT_TRUE(Vx::FindPart<OtherControl>(*owner, "thumb").IsNull());
    EXPECT_EQ(AssertionsIn(optional.Finish()), 0) << "an optional part is no assertion";
}

// A programmatic click or a menu's activation goes straight to the receiver,
// from no distributor; an id that does not intern reaches nobody.
TEST(ControlParts, ADeliveredNotificationReachesItsReceiverAndABadIdIsAnAssertion)
{
    ControlBaseHarness harness;
    const RCPtr<PartOwner> owner(new PartOwner(nullptr, "owner"));
    ASSERT_TRUE(Vx::RegisterLocalHandlerOrAssert(owner->mTable, &PartOwner::OnPartClick, Vx::Nid::kSimulateClick));
    // The parameter's normalized value, 0.5, is what the handler records.
    EXPECT_TRUE(Vx::DeliverNotification(*owner, Vx::Nid::kSimulateClick,
                                        RCPtr<Vx::LRefCountedObject>(new Vx::LValueParam(0.5, 50.0))));
    // With no parameter the handler records -1.
    EXPECT_TRUE(Vx::DeliverNotification(*owner, Vx::Nid::kSimulateClick));
    EXPECT_EQ(owner->mSeen, (std::vector<double>{0.5, -1.0}));

    CaptureStderr capture;
    // The empty id fails, and only assertions raised from ControlSupport.cpp are counted.
    EXPECT_FALSE(Vx::DeliverNotification(*owner, ""));
    EXPECT_EQ(AssertionsIn(capture.Finish(), "ControlSupport.cpp"), 1);
    // The failed delivery reached no handler.
    EXPECT_EQ(owner->mSeen.size(), 2u);
}

TEST(ControlParts, AHandlerHearsItsPartUntilUnregisteredAndAFailedRegistrationIsAnAssertion)
{
    ControlBaseHarness harness;
    const RCPtr<PartOwner> owner(new PartOwner(nullptr, "owner"));
    const RCPtr<TestControl> part = TestControl::Create(RCPtr<LControl>(owner), "button");
    const RCPtr<TestControl> stranger = TestControl::Create(nullptr, "stranger");

    // The entry binds the handler to this part and this id only.
    ASSERT_TRUE(Vx::RegisterHandlerOrAssert(owner->mTable, &PartOwner::OnPartClick, part, Vx::Nid::kLeftClick));
    Send(part, Vx::Nid::kLeftClick, RCPtr<Vx::LRefCountedObject>(new Vx::LValueParam(0.75, 75.0)));
    Send(part, Vx::Nid::kLeftClick, nullptr);
    // The same id from elsewhere and another id from the part are not its.
    Send(stranger, Vx::Nid::kLeftClick, nullptr);
    Send(part, Vx::Nid::kRightClick, nullptr);
    // Only the two left clicks from the part were heard, with values 0.75 and -1.
    EXPECT_EQ(owner->mSeen, (std::vector<double>{0.75, -1.0}));

    EXPECT_TRUE(Vx::UnregisterHandler(owner->mTable, part, Vx::Nid::kLeftClick));
    Send(part, Vx::Nid::kLeftClick, nullptr);
    EXPECT_EQ(owner->mSeen.size(), 2u) << "nothing after the unregistration";
    // Unregistering again finds nothing and reports false.
    EXPECT_FALSE(Vx::UnregisterHandler(owner->mTable, part, Vx::Nid::kLeftClick)) << "no such entry any more";

    // Handed to the owner directly, without a distributor.
    ASSERT_TRUE(Vx::RegisterLocalHandlerOrAssert(owner->mTable, &PartOwner::OnPartClick, Vx::Nid::kSimulateClick));
    RCPtr<Vx::LNotification> direct;
    Vx::LNotification::Create(direct, Vx::Nid::kSimulateClick, nullptr);
    // A null distributor reaches the entry registered as local.
    owner->Receive(RCPtr<Vx::LNotificationDistributor>(), direct);
    EXPECT_EQ(owner->mSeen.size(), 3u);
    // Local entries are removed by passing a null distributor.
    EXPECT_TRUE(Vx::UnregisterHandler(owner->mTable, RCPtr<Vx::LNotificationDistributor>(), Vx::Nid::kSimulateClick));

    CaptureStderr capture;
    // Three failures: a null distributor for an ordinary entry, a null table, and an empty id.
    EXPECT_FALSE(Vx::RegisterHandlerOrAssert(owner->mTable, &PartOwner::OnPartClick,
                                             RCPtr<Vx::LNotificationDistributor>(), Vx::Nid::kLeftClick));
    EXPECT_FALSE(Vx::RegisterHandlerOrAssert(RCPtr<Vx::LNotificationHandler<PartOwner>>(), &PartOwner::OnPartClick,
                                             part, Vx::Nid::kLeftClick));
    EXPECT_FALSE(Vx::RegisterLocalHandlerOrAssert(owner->mTable, &PartOwner::OnPartClick, ""));
    // The empty id is refused by the interning too, with an assertion of its own.
    EXPECT_EQ(AssertionsIn(capture.Finish()), 4);
    // Every earlier entry has been unregistered, so a count of zero shows the failures entered
    // nothing.
    EXPECT_EQ(owner->mTable->GetEntryCount(), 0u) << "nothing entered by a failure";

    owner->mTable = nullptr;
}

TEST(ControlParts, ANotificationParamIsNullForAnotherClassOrNone)
{
    RCPtr<Vx::LNotification> withValue;
    Vx::LNotification::Create(withValue, Vx::Nid::kValueChange,
                              RCPtr<Vx::LRefCountedObject>(new Vx::LValueParam(0.5, 50.0)));
    RCPtr<Vx::LNotification> without;
    Vx::LNotification::Create(without, Vx::Nid::kValueChange, nullptr);
    // NotificationParam gives the parameter only when it is of the requested class.
    ASSERT_FALSE(Vx::NotificationParam<Vx::LValueParam>(withValue).IsNull());
    EXPECT_EQ(Vx::NotificationParam<Vx::LValueParam>(withValue)->scaled, 50.0);
    EXPECT_TRUE(Vx::NotificationParam<Vx::LConditionsParam>(withValue).IsNull());
    EXPECT_TRUE(Vx::NotificationParam<Vx::LValueParam>(without).IsNull());
    // A null notification gives null rather than failing.
    EXPECT_TRUE(Vx::NotificationParam<Vx::LValueParam>(Vx::ConstRCPtr<Vx::LNotification>()).IsNull());
}

// ---- Geometry ------------------------------------------------------------------------

TEST(AxisAccessors, AxisZeroIsHorizontalAndWritesGoToThatAxisOnly)
{
    PointT<double> point{3.0, 4.0};
    // Axis 0 is x and axis 1 is y; OnAxis returns a reference, so assigning through it changes the
    // point.
    EXPECT_EQ(point.OnAxis(0), 3.0);
    EXPECT_EQ(point.OnAxis(1), 4.0);
    point.OnAxis(1) = 9.0;
    EXPECT_EQ(point, (PointT<double>{3.0, 9.0}));

    // RectT reads x, y, width, height: position on axis 0 is 1 and extent on axis 0 is 30.
    RectT<int> rect{1, 2, 30, 40};
    EXPECT_EQ(rect.PositionOnAxis(0), 1);
    EXPECT_EQ(rect.PositionOnAxis(1), 2);
    EXPECT_EQ(rect.ExtentOnAxis(0), 30);
    EXPECT_EQ(rect.ExtentOnAxis(1), 40);
    // SetOnAxis sets position then extent on the one axis, leaving y and height alone.
    rect.SetOnAxis(0, 5, 6);
    EXPECT_EQ(rect, (RectT<int>{5, 2, 6, 40}));
    rect.ExtentOnAxis(1) = 7;
    rect.PositionOnAxis(1) = 8;
    EXPECT_EQ(rect, (RectT<int>{5, 8, 6, 7}));
}

TEST(RectIntersection, TheCommonAreaOrEmptyAtTheOrigin)
{
    struct Case
    {
        const char* what;
        RectT<double> a;
        RectT<double> b;
        RectT<double> expected;
    };
    // base spans x 10 to 110 and y 20 to 70.
    const RectT<double> base{10, 20, 100, 50};
    const RectT<double> empty = RectT<double>::Empty;
    // Overlap: x 60 to 110 gives width 50, y 40 to 70 gives height 30; rectangles that only touch,
    // or a rectangle with no area, give Empty; fractions: x 1.0 to 1.5 and y 0.5 to 1.25 give 0.5
    // by 0.75.
    const Case cases[] = {
        {"overlap", base, {60, 40, 100, 100}, {60, 40, 50, 30}},
        {"contained", base, {20, 30, 5, 5}, {20, 30, 5, 5}},
        {"the same", base, base, base},
        {"touching at the right edge", base, {110, 20, 10, 50}, empty},
        {"touching at the bottom edge", base, {10, 70, 100, 10}, empty},
        {"apart: not the gap between them", base, {300, 300, 10, 10}, empty},
        {"zero width", base, {30, 30, 0, 10}, empty},
        {"negative height", base, {30, 30, 10, -10}, empty},
        {"fractions", {0.5, 0.5, 1.0, 1.0}, {1.0, 0.25, 2.0, 1.0}, {1.0, 0.5, 0.5, 0.75}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a.GetIntersection(c.b), c.expected) << c.what;
        // The intersection must not depend on which rectangle it is called on.
        EXPECT_EQ(c.b.GetIntersection(c.a), c.expected) << c.what << " (swapped)";
    }
    // Integer rectangles too: x 5 to 10 and y 0 to 5 give {5, 0, 5, 5}.
    EXPECT_EQ((RectT<int>{0, 0, 10, 10}.GetIntersection({5, -5, 10, 10})), (RectT<int>{5, 0, 5, 5}));
}

// ---- Notification ids -------------------------------------------------------------

TEST(NotificationIds, EveryFrameworkIdIsADistinctNidName)
{
    std::set<std::string> seen;
    // Each framework id must start with "NID_", use only capital letters and underscores, and
    // appear in kAll only once.
    for (const char* id : Vx::Nid::kAll)
    {
        const std::string text(id);
        EXPECT_EQ(text.rfind("NID_", 0), 0u) << text;
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_"), std::string::npos) << text;
        EXPECT_TRUE(seen.insert(text).second) << text << " twice";
    }
    // This id's text is checked letter for letter, so any change to it shows up here.
    EXPECT_EQ(std::string(Vx::Nid::kVisibilityConditionChange), "NID_VISIBLITY_CONDITION_CHANGE");
}
} // namespace
