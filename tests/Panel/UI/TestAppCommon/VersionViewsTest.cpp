// The version views on the sequence pages' fixture skin: the information
// panel and the versions test, over the process's version bindings with three
// of the tests' own appended (the common ones have no line on the fixture's
// panel, so they are never read there), and a manual verification double.

#include "Panel/UI/TestAppCommon/VersionInfoPanel.h"
#include "Panel/UI/TestAppCommon/VersionsTestView.h"

#include "Panel/Engine/TestAppCommon/VersionInfoBinding.h"
#include "Panel/Main/ControlRegistrations.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Controls/Panel.h"
#include "tests/Panel/UI/ManualVerificationDouble.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Vx::RCPtr;
using Text = Vx::StringT<char, unsigned short>;

// What a test binding reads, and how often it was asked.
struct Reading
{
    std::string version;
    bool ok = true;
    int reads = 0;
};

Reading& ReadingOf(int index)
{
    static Reading readings[3];
    return readings[index];
}

// Appended once per process: the factory keeps its bindings to the end.
void AddTestBindings()
{
    static const bool added = [] {
        const char* names[] = {"fixtureVersionA", "fixtureVersionB", "fixtureVersionC"};
        for (int i = 0; i < 3; ++i)
        {
            Vx::BindToFunction binding{Text(names[i]), [i](Text& text) {
                                           Reading& reading = ReadingOf(i);
                                           ++reading.reads;
                                           text = Text(reading.version.c_str());
                                           return reading.ok;
                                       }};
            Vx::VersionInfoBindingFactory::GetInstance().AddBinding(
                RCPtr<Vx::LIVersionInfoBinding>(new Vx::LVersionInfoBinding<Vx::BindToFunction>(binding)));
        }
        return true;
    }();
    static_cast<void>(added);
}

void RegisterTypes(Vx::LControlFactory& factory)
{
    Vx::RegisterApplicationControlTypes(factory);
    VxTest::RegisterManualDouble(factory);
}

class VersionViewsTest : public ::testing::Test
{
protected:
    VersionViewsTest()
    {
        AddTestBindings();
        for (int i = 0; i < 3; ++i)
            ReadingOf(i) = Reading{std::string("1.0.") + std::to_string(i), true, 0};
    }

    static VxTest::HarnessSetup Fixture()
    {
        VxTest::HarnessSetup setup =
            VxTest::ViewHarness::Application(std::string(VX_SOURCE_DIR) + "/tests/Panel/UI/fixtures/seqviews");
        setup.registerApplicationTypes = &RegisterTypes;
        return setup;
    }

    std::string InfoLine(const char* name) const
    {
        return h.Find<Vx::LControl>({"infoPanel", name})->GetText().GetCString();
    }
    std::int32_t InfoLook(const char* name) const
    {
        return h.Find<Vx::LControl>({"infoPanel", name})->GetFirstVisibleLookIndex();
    }
    int Reads() const { return ReadingOf(0).reads + ReadingOf(1).reads + ReadingOf(2).reads; }

    VxTest::ViewHarness h{Fixture()};
};

TEST_F(VersionViewsTest, TheInformationPanelShowsItsLinesAndMarksAFailedReading)
{
    VxTest::CaptureStderr capture;
    ASSERT_FALSE(h.CreateTop("versionInfo").IsNull());
    // The common bindings have no line here: skipped without a word.
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish()), 0);
    EXPECT_EQ(InfoLine("fixtureVersionA"), "A: 1.0.0");
    EXPECT_EQ(InfoLine("fixtureVersionC"), "C: 1.0.2");
    EXPECT_EQ(Reads(), 3);

    auto panel = h.Find<Vx::LVersionInfoPanel>({"infoPanel"});
    ReadingOf(1) = Reading{"UNKNOWN", false, 0};
    panel->RefreshLines();
    EXPECT_EQ(InfoLine("fixtureVersionB"), "B: UNKNOWN");
    EXPECT_EQ(InfoLook("fixtureVersionB"), 1);
    EXPECT_EQ(InfoLook("fixtureVersionA"), 0);
    ReadingOf(1) = Reading{"2.0", true, 0};
    panel->RefreshLines();
    EXPECT_EQ(InfoLine("fixtureVersionB"), "B: 2.0");
    EXPECT_EQ(InfoLook("fixtureVersionB"), 0);
}

TEST_F(VersionViewsTest, TheInformationPanelReadsAgainOnlyAfterASecond)
{
    ASSERT_FALSE(h.CreateTop("versionInfo").IsNull());
    ASSERT_EQ(Reads(), 3);
    // Idle passes 10 ms apart: nothing up to 1000 ms after the refresh.
    for (int elapsed = 10; elapsed <= 1000; elapsed += 10)
    {
        h.Advance(10);
        h.Idle();
        ASSERT_EQ(Reads(), 3) << elapsed;
    }
    h.Advance(10);
    h.Idle();
    EXPECT_EQ(Reads(), 6);
    h.Advance(10);
    h.Idle();
    EXPECT_EQ(Reads(), 6);
}

TEST_F(VersionViewsTest, TheVersionsTestReadsOnFocusAndResetAndTakesTheOperatorsVerdict)
{
    // Nothing is read at creation, but the new top hands the page the focus,
    // and that reads every version once.
    VxTest::CaptureStderr creation;
    ASSERT_FALSE(h.CreateTop("versionsPage").IsNull());
    creation.Finish();
    auto view = h.Find<Vx::LVersionsTestView>({"versionTest"});
    auto manual = h.Find<VxTest::ManualDouble>({"versionTest", "manualVerificationTest"});
    ASSERT_FALSE(view.IsNull());
    ASSERT_FALSE(manual.IsNull());
    EXPECT_EQ(Reads(), 2);
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kUntested);
    EXPECT_EQ(view->GetManualVerificationTest().Get(), static_cast<Vx::IManualVerificationTest*>(manual.Get()));

    // Gaining the focus reads every version; the common ones have no line
    // here and are asserted, each once.
    VxTest::CaptureStderr capture;
    view->OnActivate(Vx::MakeRCPtr<Vx::LConditionsParam>(0u, 0x01u, Vx::PointT<double>{0, 0}));
    const std::string err = capture.Finish();
    EXPECT_EQ(VxTest::AssertionsIn(err, "VersionsTestView.cpp"), 10) << err;
    EXPECT_EQ(Reads(), 4);
    // The skin's stray conversion stays as written.
    EXPECT_EQ(std::string(h.Find<Vx::LLabel>({"versionTest", "fixtureVersionA"})->GetText().GetCString()),
              "Version A 1.0.0 %d");

    // A failed reading shows what the getter left; the look is not touched.
    ReadingOf(1) = Reading{"UNKNOWN", false, 0};
    manual->Press(Vx::ITestModule::kPassed);
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kPassed);
    VxTest::CaptureStderr resetCapture;
    view->ResetTest();
    resetCapture.Finish();
    EXPECT_EQ(manual->resets, 1);
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kUntested);
    EXPECT_EQ(std::string(h.Find<Vx::LLabel>({"versionTest", "fixtureVersionB"})->GetText().GetCString()),
              "Version B UNKNOWN %d");

    // Hidden, a reset reads nothing.
    {
        VxTest::CaptureStderr quiet;
        view->SetVisible(false);
    }
    const int before = Reads();
    view->ResetTest();
    EXPECT_EQ(Reads(), before);
}

TEST_F(VersionViewsTest, WithoutItsManualPanelTheVersionsTestStillShowsItsLines)
{
    ASSERT_FALSE(h.CreateTop("versionsPageNoManual").IsNull());
    auto view = h.Find<Vx::LVersionsTestView>({"versionTest"});
    VxTest::CaptureStderr capture;
    view->ResetTest();
    const std::string err = capture.Finish();
    // Ten lines missing, then the manual panel twice (found, then reset).
    EXPECT_EQ(VxTest::AssertionsIn(err, "VersionsTestView.cpp"), 12) << err;
    EXPECT_EQ(std::string(h.Find<Vx::LLabel>({"versionTest", "fixtureVersionA"})->GetText().GetCString()),
              "Version A 1.0.0 %d");
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kUntested);
}
} // namespace
