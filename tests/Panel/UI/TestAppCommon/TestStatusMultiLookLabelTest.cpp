// Status labels: a test status shown as one of the skin's looks, and the
// label text their owners build from the skin's formats.

#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"

#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Vx::ITestModule;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Status = ITestModule::TestResult;

// Checks that a test-status label picks one of its skin's looks for each status, and that its
// owner builds the label text by putting a status text into the label's "LABEL" format. StatusPage
// builds a harness page holding an owner control, the owner's five status strings and the label.
// Its Show method does what an owner does: select the look first, then set the text. Each case
// captures stderr, so an invalid status or a skin with too few looks must report an assertion
// rather than pass silently.
constexpr const char* kStatusLabelClass = "TestApp.MultiStateLabel.TestLabel";

// A page "page" holding the owner view "owner" with the five status texts,
// and in it the status label "status" of the given looks with the "LABEL"
// format (none when null).
struct StatusPage
{
    // Strings are registered under each view's "class|name" key after Describe and before
    // CreateTop builds the page. The label pointer stays null if the status class yields some
    // other control type, which the first test checks.
    explicit StatusPage(int looks, const char* labelFormat = "Test: %s")
    {
        const auto page = h.Describe("page", nullptr, Rect{0, 0, 400, 200}, "Framework.Panel");
        const auto owner = h.Describe("owner", page, Rect{0, 0, 400, 200}, "Framework.Panel");
        // The looks argument sets how many looks the label's skin has; these tests use 4, or 3 to
        // leave out the testing look.
        h.Describe("status", owner, Rect{10, 10, 200, 30}, kStatusLabelClass, 0xFF808080u, looks);
        // Listed in status order 0 to 4, the same order the status cases below use.
        const char* texts[][2] = {{"TEST_UNTESTED_LABEL", "UNTESTED"},
                                  {"TEST_FAILED_LABEL", "FAILED"},
                                  {"TEST_PASSED_LABEL", "PASSED"},
                                  {"TEST_TESTING_LABEL", "TESTING"},
                                  {"TEST_INCONCLUSIVE_LABEL", "INCONCLUSIVE"}};
        for (const auto& text : texts)
            h.factory->SetString("Framework.Panel|owner", text[0], text[1]);
        // A null format leaves the label with no "LABEL" string. The last format case uses this to
        // expect one assertion and empty text.
        if (labelFormat != nullptr)
            h.factory->SetString("Framework.Panel|status", "LABEL", labelFormat);
        h.CreateTop("page");
        ownerView = h.Find({"owner"});
        label = h.Find<Vx::LTestStatusMultiLookLabel>({"owner", "status"});
    }

    // What an owner does when the status arrives: look, then text.
    void Show(Status status)
    {
        // The text is rebuilt from the format and the owner's strings on every call, so it never
        // builds on the previous text.
        label->SelectStatusLook(status);
        label->SetText(Vx::MakeTestStatusLabelText(*ownerView, *label, status));
    }

    VxTest::ViewHarness h;
    RCPtr<Vx::LControl> ownerView;
    RCPtr<Vx::LTestStatusMultiLookLabel> label;
};

// Counts only the assertions reported from the traits header, so they can be compared with the
// total over all files.
int TraitsAssertions(const std::string& err)
{
    return VxTest::AssertionsIn(err, "TestStatusMultiLookLabelTraits.h");
}

TEST(TestStatusLabel, EachStatusShowsItsLookAndText)
{
    // With four looks, statuses 0 to 3 each get their own look, and inconclusive (4) shares look
    // 3. Statuses 5 and -1 fall back to look 0 with "INVALID STATUS" and one assertion.
    StatusPage page(4);
    ASSERT_FALSE(page.label.IsNull()) << "the status class creates a status label";
    // As created: the first look and the raw format.
    EXPECT_EQ(page.label->GetFirstVisibleLookIndex(), 0);
    EXPECT_STREQ(page.label->GetText().GetCString(), "Test: %s");

    const struct
    {
        int status;
        int look;
        const char* text;
        int assertions;
    } cases[] = {
        {0, 0, "Test: UNTESTED", 0},        {1, 1, "Test: FAILED", 0},       {2, 2, "Test: PASSED", 0},
        {3, 3, "Test: TESTING", 0},         {4, 3, "Test: INCONCLUSIVE", 0}, {5, 0, "Test: INVALID STATUS", 1},
        {-1, 0, "Test: INVALID STATUS", 1},
    };
    for (const auto& c : cases)
    {
        page.label->SetLook(2); // something else first, so the change shows
        // The capture covers only Show, so the counted assertions belong to this status alone.
        VxTest::CaptureStderr capture;
        page.Show(static_cast<Status>(c.status));
        const std::string err = capture.Finish();
        EXPECT_EQ(TraitsAssertions(err), c.assertions) << c.status << err;
        // Both counts equal c.assertions, so any assertion that appears must come from the traits
        // header.
        EXPECT_EQ(VxTest::AssertionsIn(err), c.assertions) << c.status << err;
        EXPECT_EQ(page.label->GetFirstVisibleLookIndex(), c.look) << c.status;
        // The chosen look must carry full weight, not be part of a blend.
        EXPECT_EQ(page.label->GetLookWeight(c.look), 1.0f);
        EXPECT_STREQ(page.label->GetText().GetCString(), c.text) << c.status;
    }
}

TEST(TestStatusLabel, ASkinOfThreeLooksRefusesTheTestingLookAndKeepsThePreviousOne)
{
    // Three looks means index 3 does not exist. Testing and inconclusive are refused with
    // VXR_E_INVALIDARG and one assertion, and the passed look 2 stays fully shown.
    StatusPage page(3);
    page.Show(ITestModule::kPassed);
    for (const Status status : {ITestModule::kTesting, ITestModule::kInconclusive})
    {
        VxTest::CaptureStderr capture;
        EXPECT_EQ(page.label->SelectStatusLook(status), Vx::VXR_E_INVALIDARG);
        EXPECT_EQ(VxTest::AssertionsIn(capture.Finish()), 1);
        EXPECT_EQ(page.label->GetFirstVisibleLookIndex(), 2);
        EXPECT_EQ(page.label->GetLookWeight(2), 1.0f);
    }
}

TEST(TestStatusLabel, SelectingTheShownStatusAgainRedrawsNothing)
{
    StatusPage page(4);
    page.label->SelectStatusLook(ITestModule::kFailed);
    juce::Image image = page.h.Picture();
    // After this paint nothing is dirty. Repeating kFailed must then leave nothing to paint, while
    // switching to kPassed must leave something.
    page.h.Paint(image); // nothing left dirty
    page.label->SelectStatusLook(ITestModule::kFailed);
    EXPECT_TRUE(page.h.Paint(image).IsEmpty());
    page.label->SelectStatusLook(ITestModule::kPassed);
    EXPECT_FALSE(page.h.Paint(image).IsEmpty());
}

TEST(TestStatusLabel, SkinFormatsOnlyTakeTheirStringArguments)
{
    // Only %s is replaced, and only the first one gets the status. "%s%s" leaves the second %s as
    // written, %d and a lone % stay literal, and %% becomes a single %.
    const struct
    {
        const char* format;
        const char* text;
        int assertions;
    } cases[] = {
        {"%s%s", "PASSED%s", 0},
        {"%d: %s", "%d: PASSED", 0},
        {"100%% %s", "100% PASSED", 0},
        {"%s %", "PASSED %", 0},
        // No format in the skin: the label's assertion and no text.
        {nullptr, "", 1},
    };
    for (const auto& c : cases)
    {
        VxTest::CaptureStderr capture;
        StatusPage page(4, c.format);
        // Building the page asserts nothing even without a format. The missing format is reported
        // from ControlState.cpp only when the text is made.
        EXPECT_EQ(VxTest::AssertionsIn(capture.Finish()), 0);
        VxTest::CaptureStderr shown;
        page.Show(ITestModule::kPassed);
        EXPECT_EQ(VxTest::AssertionsIn(shown.Finish(), "ControlState.cpp"), c.assertions);
        EXPECT_STREQ(page.label->GetText().GetCString(), c.text) << (c.format ? c.format : "(none)");
    }
    // A size before the status, as the memory view passes it.
    StatusPage page(4, "RAM %s: %s");
    // Extra arguments fill the earlier %s in order and the status takes the next one: "RAM %s: %s"
    // with {"2 GB"} and kFailed gives "RAM 2 GB: FAILED".
    EXPECT_STREQ(Vx::MakeTestStatusLabelText(*page.ownerView, *page.label, ITestModule::kFailed, {"2 GB"}).GetCString(),
                 "RAM 2 GB: FAILED");
}

TEST(MultiLookLabel, LookIndexesUpToFourAreValidNegativesToo)
{
    StatusPage page(4);
    Vx::LMultiLookLabel& label = *page.label;
    // Called through the base LMultiLookLabel reference: -1 and 4 are accepted with four looks (0
    // to 3), while 5 is not.
    EXPECT_TRUE(label.IsValidLookIndex(4));
    EXPECT_TRUE(label.IsValidLookIndex(-1));
    EXPECT_FALSE(label.IsValidLookIndex(5));
}
} // namespace
