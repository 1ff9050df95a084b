/*
 * Checks how the clipboard routes edit operations. An edit request posted to the default
 * notification center is handled at the next idle tick by the focused control, or by its nearest
 * ancestor that is an edit target, but only while the OS window is active. The tests also cover
 * direct edits through EditFocused, text that round-trips through the JUCE system clipboard, and a
 * clipboard made without an application, which refuses to initialise. The fixture builds one small
 * control tree per test and clears it afterwards.
 */
#include "VxFramework/System/ClipBoard.h"

#include "tests/VxFramework/ControlBase/ControlDoubles.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

using namespace VxTest;

namespace
{
// A text-box-like control: an edit target that performs the operations its
// mask allows and records them.
class EditBox : public TestControl
{
public:
    // Plain forwarding to TestControl; the fixture parents it under top, so a focus on inner is
    // routed here.
    EditBox(const Vx::RCPtr<Vx::LControl>& parent, const Vx::LControl::Text& name) : TestControl(parent, name) {}

    // Answers yes whatever the argument, so CanPerformEdit alone decides whether an edit happens.
    bool IsEditTarget(std::int32_t) override { return true; }
    // Operation n is allowed when bit n of mAllowed is set. The test cases map delete to 0, cut to
    // 1, copy to 2 and paste to 3, so a mask of 0x7 keeps delete, cut and copy and refuses paste.
    bool CanPerformEdit(std::int32_t operation) override { return ((mAllowed >> operation) & 1u) != 0; }
    // Records each operation it is asked to perform, in call order, and always reports success.
    Vx::VxRESULT PerformEdit(std::int32_t operation) override
    {
        mPerformed.push_back(operation);
        return Vx::VXR_OK;
    }

    // Allows the four operations 0 to 3 unless a test changes it.
    unsigned mAllowed = 0xFu;
    // Operation numbers in the order PerformEdit received them; the tests compare this list with
    // the expected one.
    std::vector<int> mPerformed;
};

// Counts the clipboard's JUCE assertion reports in captured stderr text.
int ClipboardAssertions(const std::string& err)
{
    return CountOf(err, "JUCE Assertion failure in ClipBoard.cpp:");
}

class ClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Uses the clipboard the application owns, which must initialise; the last test shows that
        // an uninitialised clipboard ignores requests.
        clipboard = harness.app->GetClipboard();
        ASSERT_FALSE(clipboard.IsNull());
        ASSERT_EQ(clipboard->Initialize(), Vx::VXR_OK);
        // Tree: top holds box and plain, box holds inner, and top has no parent.
        top = TestControl::Create(nullptr, "top");
        box = Vx::RCPtr<EditBox>(new EditBox(top, "box"));
        inner = TestControl::Create(box, "inner");
        plain = TestControl::Create(top, "plain");
        // Edits reach a target only while the OS window is active; some cases turn this off.
        harness.osWindow.mActive = true;
    }

    // Removes the test controls from the harness window so that none is left in it after the test.
    void TearDown() override { harness.window->ClearControls(); }

    ControlBaseHarness harness;
    Vx::RCPtr<Vx::LClipboard> clipboard;
    Vx::RCPtr<TestControl> top;
    Vx::RCPtr<EditBox> box;
    Vx::RCPtr<TestControl> inner;
    Vx::RCPtr<TestControl> plain;
};
} // namespace

TEST_F(ClipboardTest, EditRequestsReachTheFocusedEditTargetAtTheNextTick)
{
    const struct
    {
        const char* request;
        const char* focus; // "box", "inner" (inside the box), "plain", or "none"
        unsigned allowed;
        bool active;
        std::vector<int> performed;
    } cases[] = {
        {"NID_EDIT_COPY_REQ", "box", 0xF, true, {2}},
        {"NID_EDIT_CUT_REQ", "inner", 0xF, true, {1}},
        {"NID_EDIT_DELETE_REQ", "box", 0xF, true, {0}},
        {"NID_EDIT_PASTE_REQ", "box", 0xF, true, {3}},
        // The target cannot paste now.
        {"NID_EDIT_PASTE_REQ", "box", 0x7, true, {}},
        // Not an edit target and none among its ancestors.
        {"NID_EDIT_PASTE_REQ", "plain", 0xF, true, {}},
        {"NID_EDIT_COPY_REQ", "none", 0xF, true, {}},
        // No active root window.
        {"NID_EDIT_COPY_REQ", "box", 0xF, false, {}},
    };
    const Vx::RCPtr<Vx::LNotificationCenter> center = harness.app->GetDefaultNotificationCenter();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.request) + " on " + c.focus);
        // Each case resets the record and sets the mask, window activity and focus itself, so no
        // case depends on the one before.
        box->mPerformed.clear();
        box->mAllowed = c.allowed;
        harness.osWindow.mActive = c.active;
        const std::string focus = c.focus;
        // Maps the case's focus name to a control; "none" leaves the window with no focus.
        harness.window->mFocusControl = focus == "box"     ? Vx::RCPtr<Vx::LControl>(box)
                                        : focus == "inner" ? Vx::RCPtr<Vx::LControl>(inner)
                                        : focus == "plain" ? Vx::RCPtr<Vx::LControl>(plain)
                                                           : nullptr;

        // Posting only queues the request, as the empty record checked next shows.
        ASSERT_EQ(center->PostNotification(c.request, nullptr), Vx::VXR_OK);
        EXPECT_TRUE(box->mPerformed.empty());
        CaptureStderr capture;
        // The idle tick delivers the queued request to the clipboard, which runs the edit on the
        // target it finds.
        harness.app->ProcessIdle(true);
        // Nothing is reported for a request that finds no target.
        EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
        EXPECT_EQ(box->mPerformed, c.performed);
        // Copy is bit 2, which is set in both masks used (0xF and 0x7), so this is true exactly
        // when the window is active and the focus is box or a control inside it.
        EXPECT_EQ(clipboard->CanEditFocused(Vx::LClipboard::kEditCopy),
                  c.active && focus != "plain" && focus != "none");
    }
}

TEST_F(ClipboardTest, DirectEditsAnswerWhetherTheyReachedATarget)
{
    // The focus is on inner, so the edit goes to box, its nearest edit-target ancestor.
    harness.window->mFocusControl = Vx::RCPtr<Vx::LControl>(inner);
    EXPECT_EQ(clipboard->EditFocused(Vx::LClipboard::kEditCopy), Vx::VXR_OK);
    // With every bit cleared, box is still the target but refuses, so nothing is done.
    box->mAllowed = 0;
    EXPECT_EQ(clipboard->EditFocused(Vx::LClipboard::kEditCopy), Vx::VXR_NOTHING_DONE);
    harness.window->mFocusControl = Vx::RCPtr<Vx::LControl>(plain);
    EXPECT_EQ(clipboard->EditFocused(Vx::LClipboard::kEditCopy), Vx::VXR_NOTHING_DONE);
    // Only the first call performed an edit: copy, operation 2.
    EXPECT_EQ(box->mPerformed, std::vector<int>{2});
}

TEST_F(ClipboardTest, TextContentGoesThroughTheSystemClipboard)
{
    using Content = Vx::LClipboard::StringContent;
    // The text holds multi-byte UTF-8, so the round trip also checks the encoding through JUCE
    // strings.
    const Vx::RCPtr<Content> text = Vx::MakeRCPtr<Content>(String("caf\xc3\xa9 42"));
    EXPECT_EQ(clipboard->SetContent(Vx::RCPtr<Vx::LRefCountedObject>(text)), Vx::VXR_OK);
    // Setting string content writes it to the JUCE system clipboard, compared here as UTF-8.
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), juce::String::fromUTF8("caf\xc3\xa9 42"));

    // Reading builds new string content from the system clipboard instead of handing back the
    // stored object, as the pointer inequality shows.
    const Vx::RCPtr<Vx::LRefCountedObject> read = clipboard->GetContent();
    ASSERT_NE(dynamic_cast<Content*>(read.Get()), nullptr);
    EXPECT_NE(read.Get(), static_cast<Vx::LRefCountedObject*>(text.Get()));
    EXPECT_STREQ(dynamic_cast<Content&>(*read).GetCString(), "caf\xc3\xa9 42");

    // Anything else stays in the clipboard only until the system's text is read.
    const Vx::RCPtr<Vx::LRefCountedObject> other(Vx::MakeRCPtr<Vx::LTaggableObject>());
    // Content that is not text leaves the system clipboard as it was.
    EXPECT_EQ(clipboard->SetContent(other), Vx::VXR_OK);
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), juce::String::fromUTF8("caf\xc3\xa9 42"));
    // GetContent answers with the system's text, not with the object just set.
    const Vx::RCPtr<Vx::LRefCountedObject> again = clipboard->GetContent();
    ASSERT_NE(dynamic_cast<Content*>(again.Get()), nullptr);
    EXPECT_STREQ(dynamic_cast<Content&>(*again).GetCString(), "caf\xc3\xa9 42");
}

TEST(Clipboard, WithoutAnApplicationItStaysUninitialisedAndIgnoresRequests)
{
    // Precondition: there is no control host, as when there is no application.
    ASSERT_EQ(Vx::GetControlHost(), nullptr);
    const Vx::RCPtr<Vx::LClipboard> clipboard = Vx::LClipboard::Create();
    CaptureStderr capture;
    // Initialize fails and reports exactly one assertion from the clipboard.
    EXPECT_EQ(clipboard->Initialize(), Vx::VXR_E_FAIL);
    EXPECT_EQ(ClipboardAssertions(capture.Finish()), 1);
    EXPECT_FALSE(clipboard->IsInitialized());

    Vx::RCPtr<Vx::LNotification> request;
    Vx::LNotification::Create(request, "NID_EDIT_COPY_REQ", nullptr);
    // An uninitialised clipboard ignores a copy request, so Receive answers 0 and a direct edit
    // does nothing.
    EXPECT_EQ(clipboard->Receive(nullptr, request), 0);
    EXPECT_EQ(clipboard->EditFocused(Vx::LClipboard::kEditCopy), Vx::VXR_NOTHING_DONE);
}
