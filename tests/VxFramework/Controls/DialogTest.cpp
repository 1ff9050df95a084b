// The dialog on the control harness: its standard buttons and their codes,
// the veto of NID_DIALOG_CLOSING, the focus that OK and Close must take, the
// root window's close button, a dialog that is not shown, and its picture.
// DialogModalTest.cpp runs it modally on the simulated display.

#include "VxFramework/Controls/Dialog.h"

#include "tests/VxFramework/ControlBase/ControlDoubles.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ControlHarness.h"
#include "tests/support/NotificationRecorders.h"

#include "VxFramework/Controls/Button.h"
#include "VxFramework/Notification/Notification.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace VxTest;
using Vx::LDialog;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Ids = std::vector<std::string>;

namespace
{
// The two notification ids the recorders subscribe to; a recorder logs each one it receives as its
// own name, a colon and the id, which is the form the expected logs below use.
constexpr const char* kClosing = "NID_DIALOG_CLOSING";
constexpr const char* kClosed = "NID_DIALOG_CLOSED";

// A control whose Validate answers as the test says: a text field holding a
// text that does not validate keeps the focus.
class ValidatingControl : public TestControl
{
public:
    using TestControl::TestControl;
    // The answer ignores the direction and is whatever mValid holds, false by default, so a
    // freshly created field refuses to give up the focus until a test sets mValid.
    bool Validate(bool /*forward*/) override { return mValid; }
    bool mValid = false;
};

void RegisterValidatingControl(Vx::LControlFactory& factory)
{
    // Once this is registered, descriptors of type "Test.Validating" create a ValidatingControl;
    // DialogSetup installs this through registerApplicationTypes.
    factory.RegisterControlType("Test.Validating", &Vx::CreateControl<ValidatingControl>);
}

// A dialog made by code from the current skin's descriptor of the name, as
// clients make one.
RCPtr<LDialog> MakeDialog(WindowHarness& h, const char* name, const RCPtr<Vx::LControl>& parent = nullptr)
{
    // The dialog is constructed first and then completed from the descriptor found under the same
    // name, which creates its children such as the buttons.
    const RCPtr<LDialog> dialog(new LDialog(parent, name));
    Vx::CompleteControlCreation(RCPtr<Vx::LControl>(dialog), h.factory->FindControlDescriptor(name));
    return dialog;
}

// The standard buttons (and one other) in a row of 30 x 30 buttons from
// (10, 10), 34 apart, and the field "field" at (10, 100), in a dialog filling
// a 320 x 160 window.
const char* const kButtons[] = {"buttonOK",     "buttonClose", "buttonCancel", "buttonAbort", "buttonRetry",
                                "buttonIgnore", "buttonYes",   "buttonNo",     "buttonOther"};

HarnessSetup DialogSetup()
{
    // Starts from the harness fixture, so skin dialogs such as "confirmDialog" are available, then
    // sizes the window to match the dialog and adds the validating control type.
    HarnessSetup setup = ControlHarness::Fixture();
    setup.windowSize = IntPoint{320, 160};
    setup.registerApplicationTypes = &RegisterValidatingControl;
    return setup;
}

// Public: the table test makes one per case.
class DialogTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The dialog is described at the root and fills the whole 320 x 160 window; the buttons
        // and the field are described as its children.
        const auto dialog = h.Describe("codeDialog", nullptr, Rect{0, 0, 320, 160}, "Test.Dialog", 0xFFE0E0E0u);
        // Button i starts at x = 10 + 34 i, so the last one, buttonOther (i = 8), spans 282 to 312
        // and still fits inside 320.
        for (int i = 0; i < 9; ++i)
            h.Describe(kButtons[i], dialog, Rect{10.0 + 34.0 * i, 10, 30, 30}, "Framework.Button", 0xFF3070B0u);
        h.Describe("field", dialog, Rect{10, 100, 100, 20}, "Test.Validating", 0xFFFFFFFFu);
        Show(MakeDialog(h, "codeDialog"));
    }

    void Show(const RCPtr<LDialog>& shown)
    {
        // Order matters: the dialog becomes the window's top control before the recorder
        // registers, and each call replaces the recorder, so the log only gathers notifications
        // sent after the dialog is shown.
        dialog = shown;
        ASSERT_FALSE(dialog.IsNull());
        h.window->SetTopControl(RCPtr<Vx::LControl>(dialog));
        recorder = Vx::MakeRCPtr<RecordingClient>("client", &log);
        recorder->Register(RCPtr<Vx::LNotificationDistributor>(dialog), kClosing, 0);
        recorder->Register(RCPtr<Vx::LNotificationDistributor>(dialog), kClosed, 0);
    }

    // A press and release on the button of the index, through the window.
    void Click(int index)
    {
        // The centre of button i is 10 + 34 i + 15 = 25 + 34 i; for example, index 7 (buttonNo) is
        // pressed at (263, 25).
        const int x = 25 + 34 * index;
        // The script is timed from the application's current tick count, with the release 10 ticks
        // after the press, so repeated clicks in one test keep moving forward in time.
        const std::uint32_t now = h.app->mTickCount;
        std::ostringstream script;
        script << now << " down 1 " << x << " 25\n" << now + 10 << " up 1 " << x << " 25\n";
        h.Replay(script.str());
    }

    // The codes the window was closed with once the next idle pass ran.
    std::vector<int> ClosesAfterIdle()
    {
        // mCloses is never cleared and collects every close, so a second call after no new close
        // returns the same list.
        h.IdleAfter(10);
        return h.osWindow.mCloses;
    }

    RCPtr<ValidatingControl> Field() const { return h.Find<ValidatingControl>({"field"}); }

    ControlHarness h{DialogSetup()};
    RCPtr<LDialog> dialog;
    std::vector<std::string> log;
    RCPtr<RecordingClient> recorder;
};

TEST(DialogButtons, EachStandardButtonClosesTheWindowWithItsCodeAndOthersDoNothing)
{
    // Close codes by button, in kButtons order: OK and Close both give 1, Cancel through No give 2
    // to 7, and 0 marks buttonOther, which must close nothing.
    const int codes[] = {1, 1, 2, 3, 4, 5, 6, 7, 0};
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(kButtons[i]);
        // A local subclass supplies the TestBody that the fixture lacks, so each button gets a
        // fresh harness and dialog; SetUp is called by hand because gtest does not run it for this
        // object.
        struct Fixture : DialogTest
        {
            void TestBody() override {}
        } t;
        t.SetUp();
        t.Click(i);
        if (codes[i] == 0)
        {
            EXPECT_TRUE(t.log.empty());
            EXPECT_TRUE(t.ClosesAfterIdle().empty());
            EXPECT_EQ(t.dialog->GetResult(), 0);
            continue;
        }
        EXPECT_EQ(t.log, (Ids{"client:NID_DIALOG_CLOSING", "client:NID_DIALOG_CLOSED"}));
        EXPECT_EQ(t.dialog->GetResult(), codes[i]);
        EXPECT_TRUE(t.h.osWindow.mCloses.empty()) << "the window closes at the next idle pass";
        EXPECT_EQ(t.ClosesAfterIdle(), std::vector<int>{codes[i]});
        if (codes[i] == 1)
        {
            // Only codes of 1 (OK and Close) check the focus, because those buttons must take the
            // focus before they end the dialog.
            EXPECT_EQ(t.h.FocusName(), kButtons[i]) << "OK and Close take the focus first";
        }
    }
}

TEST_F(DialogTest, AVetoedClosingKeepsTheDialogOpenAndTheNextClickClosesIt)
{
    // Only the first closing is vetoed: vetoes drops to 0 there, and every later closing passes
    // through. Notifications other than the closing are ignored.
    int vetoes = 1;
    recorder->mAction = [&vetoes](RecordingClient&, const RCPtr<Vx::LNotificationDistributor>&,
                                  const Vx::ConstRCPtr<Vx::LNotification>& notification) {
        const auto args = Vx::NotificationParam<Vx::LCancelArgs>(notification);
        if (std::string(notification->GetId()) != kClosing)
            return;
        ASSERT_FALSE(args.IsNull()) << "the closing carries the arguments to veto with";
        // Each closing must arrive with cancel still false, so a veto never carries over from an
        // earlier attempt.
        EXPECT_FALSE(args->cancel);
        if (vetoes-- > 0)
            args->cancel = true;
    };

    Click(7); // buttonNo
    EXPECT_EQ(log, Ids{"client:NID_DIALOG_CLOSING"});
    EXPECT_TRUE(ClosesAfterIdle().empty());
    // A veto does not undo the result: it keeps the code of the vetoed button while the dialog
    // stays the window's top control.
    EXPECT_EQ(dialog->GetResult(), 7) << "the vetoed result is kept";
    EXPECT_EQ(h.window->GetTopControl().Get(), static_cast<Vx::LControl*>(dialog.Get()));

    Click(3); // buttonAbort
    // The log grows over both clicks: the first closing, then the second closing and the closed
    // notification that follow it.
    EXPECT_EQ(log, (Ids{"client:NID_DIALOG_CLOSING", "client:NID_DIALOG_CLOSING", "client:NID_DIALOG_CLOSED"}));
    EXPECT_EQ(ClosesAfterIdle(), std::vector<int>{3});
    EXPECT_EQ(dialog->GetResult(), 3);
}

TEST_F(DialogTest, OkAndCloseCloseNothingWhileTheFocusedControlRefusesToLetTheFocusGo)
{
    const RCPtr<ValidatingControl> field = Field();
    ASSERT_FALSE(field.IsNull());
    field->SetFocus(true);
    ASSERT_EQ(h.FocusName(), "field");

    // Neither click sends a closing, because each button must take the focus first and the field
    // refuses to release it.
    Click(0); // buttonOK
    Click(1); // buttonClose
    EXPECT_TRUE(log.empty()) << "nothing is sent";
    EXPECT_TRUE(ClosesAfterIdle().empty());
    EXPECT_EQ(dialog->GetResult(), 0);
    EXPECT_EQ(h.FocusName(), "field");

    // Once the text validates, OK closes.
    field->mValid = true;
    Click(0);
    EXPECT_EQ(log, (Ids{"client:NID_DIALOG_CLOSING", "client:NID_DIALOG_CLOSED"}));
    EXPECT_EQ(ClosesAfterIdle(), std::vector<int>{1});
}

TEST_F(DialogTest, CancelNeedsNoFocusAndClosesWhileTheFocusedControlRefuses)
{
    const RCPtr<ValidatingControl> field = Field();
    ASSERT_FALSE(field.IsNull());
    field->SetFocus(true);
    // Cancel closes with code 2 even though the focus never leaves the field.
    Click(2); // buttonCancel
    EXPECT_EQ(log, (Ids{"client:NID_DIALOG_CLOSING", "client:NID_DIALOG_CLOSED"}));
    EXPECT_EQ(ClosesAfterIdle(), std::vector<int>{2});
}

TEST_F(DialogTest, TheWindowsCloseButtonEndsTheDialogWithCancelUnlessAClientVetoes)
{
    // The lambda captures veto by reference, so changing veto later decides the second attempt.
    // Only notifications that carry cancel arguments are vetoed.
    bool veto = true;
    recorder->mAction = [&veto](RecordingClient&, const RCPtr<Vx::LNotificationDistributor>&,
                                const Vx::ConstRCPtr<Vx::LNotification>& notification) {
        if (const auto args = Vx::NotificationParam<Vx::LCancelArgs>(notification); !args.IsNull())
            args->cancel = veto;
    };
    h.window->OnCloseButton();
    EXPECT_EQ(log, Ids{"client:NID_DIALOG_CLOSING"});
    EXPECT_TRUE(ClosesAfterIdle().empty());

    veto = false;
    h.window->OnCloseButton();
    EXPECT_EQ(log, (Ids{"client:NID_DIALOG_CLOSING", "client:NID_DIALOG_CLOSING", "client:NID_DIALOG_CLOSED"}));
    // When the dialog is the top control, the window's close button ends it with Cancel's code, 2.
    EXPECT_EQ(ClosesAfterIdle(), std::vector<int>{2});
    EXPECT_EQ(dialog->GetResult(), 2);
}

TEST(DialogCloseButton, AnyOtherTopControlsWindowClosesWithZero)
{
    // A default harness with no dialog; closing from the close button is still deferred until the
    // idle pass, and then uses 0.
    ControlHarness h;
    ASSERT_FALSE(h.CreateTop("scrollPage").IsNull());
    h.window->OnCloseButton();
    EXPECT_TRUE(h.osWindow.mCloses.empty());
    h.IdleAfter(10);
    EXPECT_EQ(h.osWindow.mCloses, std::vector<int>{0});
}

TEST_F(DialogTest, EndingADialogThatIsNotShownClosesNothingAndSaysSo)
{
    // Never shown: no root window.
    const RCPtr<LDialog> hidden = MakeDialog(h, "codeDialog");
    const auto client = Vx::MakeRCPtr<RecordingClient>("hidden", &log);
    client->Register(RCPtr<Vx::LNotificationDistributor>(hidden), kClosing, 0);
    client->Register(RCPtr<Vx::LNotificationDistributor>(hidden), kClosed, 0);
    // The dialog that was never shown has no root window, so ending it fails, leaves its result at
    // 0, and sends its client nothing.
    EXPECT_EQ(hidden->EndDialog(6), Vx::VXR_E_FAIL);
    EXPECT_EQ(hidden->GetResult(), 0);

    // Shown, closed, then ended again: its window is gone.
    EXPECT_EQ(dialog->EndDialog(4), Vx::VXR_OK);
    EXPECT_EQ(ClosesAfterIdle(), std::vector<int>{4});
    // After the close, the shown dialog's window is gone, so ending it again fails: the recorded
    // closes stay at {4} and the result stays 4.
    EXPECT_EQ(dialog->EndDialog(5), Vx::VXR_E_FAIL);
    EXPECT_EQ(ClosesAfterIdle(), std::vector<int>{4});
    EXPECT_EQ(dialog->GetResult(), 4);
    EXPECT_EQ(log, (Ids{"client:NID_DIALOG_CLOSING", "client:NID_DIALOG_CLOSED"}));
    client->RemoveContainedReferences();
}

TEST_F(DialogTest, EndDialogAnswersWhetherItClosed)
{
    recorder->mAction = [](RecordingClient&, const RCPtr<Vx::LNotificationDistributor>&,
                           const Vx::ConstRCPtr<Vx::LNotification>& notification) {
        if (const auto args = Vx::NotificationParam<Vx::LCancelArgs>(notification); !args.IsNull())
            args->cancel = true;
    };
    // With every closing vetoed, EndDialog reports VXR_NOTHING_DONE but still stores 9 as the
    // result. A negative code such as -1 is passed through to the window unchanged.
    EXPECT_EQ(dialog->EndDialog(9), Vx::VXR_NOTHING_DONE);
    EXPECT_EQ(dialog->GetResult(), 9);
    recorder->mAction = nullptr;
    EXPECT_EQ(dialog->EndDialog(-1), Vx::VXR_OK);
    EXPECT_EQ(ClosesAfterIdle(), std::vector<int>{-1});
}

TEST(DialogParent, ADialogWithAParentIsAnAssertionAndItsButtonsStillWork)
{
    ControlHarness h(DialogSetup());
    const auto page = h.Describe("page", nullptr, Rect{0, 0, 320, 160}, "Framework.Panel");
    // The inner dialog is described at the root but created under the page, so its creation must
    // raise exactly one assertion, and that assertion must come from Dialog.cpp.
    const auto inner = h.Describe("innerDialog", nullptr, Rect{0, 0, 320, 160}, "Test.Dialog");
    h.Describe("buttonYes", inner, Rect{10, 10, 30, 30}, "Framework.Button");
    const RCPtr<Vx::LControl> top = h.CreateTop("page");
    ASSERT_FALSE(top.IsNull());

    CaptureStderr capture;
    const RCPtr<LDialog> dialog = MakeDialog(h, "innerDialog", top);
    const std::string err = capture.Finish();
    EXPECT_EQ(AssertionsIn(err, "Dialog.cpp"), 1) << err;
    EXPECT_EQ(AssertionsIn(err), 1) << err;

    // The buttons are subscribed all the same; the window of its top control
    // is the one that closes.
    ASSERT_EQ(dialog->GetParent().Get(), top.Get());
    std::vector<std::string> log;
    const auto client = Vx::MakeRCPtr<RecordingClient>("client", &log);
    client->Register(RCPtr<Vx::LNotificationDistributor>(dialog), kClosed, 0);
    ASSERT_FALSE(dialog->FindChild("buttonYes").IsNull());
    // The press at (25, 25) lands inside buttonYes (10 to 40 on both axes), so the dialog closes
    // with code 6 through the window of the page, its top control.
    h.Replay("2000 down 1 25 25\n2010 up 1 25 25\n");
    EXPECT_EQ(log, Ids{"client:NID_DIALOG_CLOSED"});
    EXPECT_EQ(dialog->GetResult(), 6);
    h.IdleAfter(10);
    EXPECT_EQ(h.osWindow.mCloses, std::vector<int>{6});
    client->RemoveContainedReferences();
}

TEST(DialogPicture, TheFixtureQuestionShowsItsMessageAndButtonsInItsWindow)
{
    ControlHarness h(DialogSetup());
    // "confirmDialog" is not described in this file and comes from the fixture skin that
    // DialogSetup starts from; the test requires only its Yes, No and Cancel buttons to exist.
    const RCPtr<LDialog> dialog = MakeDialog(h, "confirmDialog");
    ASSERT_FALSE(dialog.IsNull());
    for (const char* name : {"buttonYes", "buttonNo", "buttonCancel"})
        EXPECT_FALSE(dialog->FindChild(name).IsNull()) << name;
    h.window->SetTopControl(RCPtr<Vx::LControl>(dialog));
    EXPECT_EQ(dialog->GetBounds(), (Rect{0, 0, 320, 160})) << "the dialog fills its window";
    // The rendered window is compared with the stored picture named "dialog-confirm".
    h.ExpectPicture("dialog-confirm");
}
} // namespace
