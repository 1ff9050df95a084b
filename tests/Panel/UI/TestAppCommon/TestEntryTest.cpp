// A sequence view's entries per test and their lookups.

#include "Panel/UI/TestAppCommon/TestEntry.h"

#include <gtest/gtest.h>

namespace
{
using Vx::RCPtr;
using Vx::TestEntry;
using Text = Vx::StringT<char, unsigned short>;

// Builds parentless status labels and test entries, then checks that each of the array's lookups
// (by test name, result or log index, status label or button) returns the first matching entry,
// leaves the out entry untouched on a miss, and that copied entries share their objects. Label
// makes a parentless status label with the given name, and Entry fills every field, giving the
// engine the test id as its name; the fixture's TearDown calls RemoveContainedReferences on every
// control it made.
RCPtr<Vx::LTestStatusMultiLookLabel> Label(const char* name)
{
    return Vx::MakeRCPtr<Vx::LFixedTestStatusMultiLookLabel<Vx::GenericTestStatusLabelTag>>(RCPtr<Vx::LControl>(),
                                                                                            Text(name));
}

TestEntry Entry(std::int32_t result, std::int32_t log, const char* testId,
                const RCPtr<Vx::LTestStatusMultiLookLabel>& label, const RCPtr<Vx::LButton>& button = nullptr)
{
    TestEntry entry;
    entry.resultParamIndex = result;
    entry.logParamIndex = log;
    entry.engine = Vx::MakeRCPtr<Vx::LTestEngine>(Text(testId));
    entry.statusLabel = label;
    entry.button = button;
    return entry;
}

class TestEntries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two entries share a test id; only the first has a button.
        entries.Add(Entry(1, 5, "TID_MEDIA_USB_FRONT_1", front, button));
        entries.Add(Entry(9, 10, "TID_MEDIA_SATA", sata));
        entries.Add(Entry(2, 6, "TID_MEDIA_SATA", back));
    }
    void TearDown() override
    {
        // Each control the fixture made releases the references it holds before the fixture goes
        // away.
        for (const RCPtr<Vx::LControl>& control : {RCPtr<Vx::LControl>(front), RCPtr<Vx::LControl>(sata),
                                                   RCPtr<Vx::LControl>(back), RCPtr<Vx::LControl>(button)})
            control->RemoveContainedReferences();
    }

    RCPtr<Vx::LTestStatusMultiLookLabel> front = Label("front");
    RCPtr<Vx::LTestStatusMultiLookLabel> sata = Label("sata");
    RCPtr<Vx::LTestStatusMultiLookLabel> back = Label("back");
    RCPtr<Vx::LButton> button = Vx::MakeRCPtr<Vx::LButton>(RCPtr<Vx::LControl>(), Text("button"));
    Vx::TestEntryArrayT<TestEntry> entries;
};

TEST_F(TestEntries, EachLookupFindsTheFirstMatch)
{
    TestEntry found;
    ASSERT_TRUE(entries.FindByTestName(Text("TID_MEDIA_SATA"), found));
    EXPECT_EQ(found.resultParamIndex, 9) << "the first of two entries with the name";
    EXPECT_EQ(found.statusLabel.Get(), sata.Get());

    ASSERT_TRUE(entries.FindByResultParamIndex(2, found));
    EXPECT_EQ(found.logParamIndex, 6);
    ASSERT_TRUE(entries.FindByLogParamIndex(10, found));
    EXPECT_EQ(found.resultParamIndex, 9);
    // back is at position 2, so a match by label returns that entry's result index, 2.
    ASSERT_TRUE(entries.FindByStatusLabel(RCPtr<Vx::LControl>(back), found));
    EXPECT_EQ(found.resultParamIndex, 2);
    ASSERT_TRUE(entries.FindByButton(RCPtr<Vx::LControl>(button), found));
    EXPECT_EQ(found.resultParamIndex, 1);
    EXPECT_EQ(found.engine->GetName(), Text("TID_MEDIA_USB_FRONT_1"));
}

TEST_F(TestEntries, AMissFindsNothingAndLeavesTheOutEntry)
{
    // Starts as a copy of entry 1 so the checks below can show that a miss leaves it as it was.
    TestEntry found = entries[1];
    const RCPtr<Vx::LTestStatusMultiLookLabel> stranger = Label("stranger");
    EXPECT_FALSE(entries.FindByTestName(Text("TID_RAM"), found));
    EXPECT_FALSE(entries.FindByResultParamIndex(0, found));
    EXPECT_FALSE(entries.FindByLogParamIndex(1, found));
    EXPECT_FALSE(entries.FindByStatusLabel(RCPtr<Vx::LControl>(stranger), found));
    // Two entries have no button: a null control still names none of them.
    EXPECT_FALSE(entries.FindByButton(RCPtr<Vx::LControl>(), found));
    EXPECT_FALSE(entries.FindByStatusLabel(RCPtr<Vx::LControl>(), found));
    EXPECT_EQ(found.resultParamIndex, 9);
    EXPECT_EQ(found.statusLabel.Get(), sata.Get());
    // A control made in the test releases its references the same way the fixture's do.
    stranger->RemoveContainedReferences();

    // An empty array finds nothing, whatever the key.
    const Vx::TestEntryArrayT<TestEntry> empty;
    EXPECT_FALSE(empty.FindByTestName(Text("TID_MEDIA_SATA"), found));
    EXPECT_FALSE(empty.FindByResultParamIndex(9, found));
    EXPECT_FALSE(empty.FindByButton(RCPtr<Vx::LControl>(button), found));
}

TEST(TestEntry, ANewEntryHoldsNothingAndCopiesShareTheObjects)
{
    const TestEntry fresh;
    EXPECT_EQ(fresh.resultParamIndex, 0);
    EXPECT_EQ(fresh.logParamIndex, 0);
    EXPECT_TRUE(fresh.engine.IsNull() && fresh.statusLabel.IsNull() && fresh.button.IsNull());

    const RCPtr<Vx::LTestStatusMultiLookLabel> label = Label("label");
    TestEntry copy;
    {
        const TestEntry entry = Entry(3, 7, "TID_IO_ETHERNET", label);
        // The copy outlives the entry it was copied from.
        copy = entry;
    }
    EXPECT_EQ(copy.statusLabel.Get(), label.Get());
    // The engine stays alive through the copy's own reference after the original goes out of
    // scope.
    ASSERT_FALSE(copy.engine.IsNull()) << "the copy holds its own reference";
    EXPECT_EQ(copy.engine->GetName(), Text("TID_IO_ETHERNET"));
    label->RemoveContainedReferences();
}
} // namespace
