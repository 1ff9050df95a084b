// Fingers on the simulated device's own panel reach the follow-finger test
// the whole way: written to the input device in the panel's raw units, read
// by the display backend's libinput reader (which follows the panel's
// quarter turn), handed to the OS window as JUCE touches with one source per
// slot, and through the root window to the page, whose markers the panel
// then shows under the fingers.

#include "tests/Panel/UI/VB05Common/TouchPagesSupportApp.h"

#include "tests/support/GoldenPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using VxTest::TouchPagesOnDevice;

struct Finger
{
    int x;
    int y;
};
// Where the pictures' test puts them, so that the panel shows that picture.
constexpr Finger kFingers[] = {{200, 300}, {400, 320}, {640, 500}, {880, 320}, {1080, 300}};
const juce::Colour kPressedMarker(0xFFE0A020);

class TouchInputPath : public TouchPagesOnDevice
{
protected:
    void ShowFollowFinger()
    {
        ctp->SetStep(1);
        ASSERT_TRUE(follow->IsVisible(true));
        ASSERT_TRUE(WaitUntilPainted());
    }
};

TEST_F(TouchInputPath, FiveFingersOnTheTurnedPanelMoveTheirMarkersToTheirPoints)
{
    ShowFollowFinger();
    for (int slot = 0; slot < 5; ++slot)
        TouchDown(slot, kFingers[slot].x, kFingers[slot].y);
    sim.input.touchFrame();
    ASSERT_TRUE(DispatchUntil([&] { return follow->GetMostPressedCount() == 5; }));
    for (int slot = 0; slot < 5; ++slot)
    {
        EXPECT_TRUE(MarkerShown(slot)) << slot;
        EXPECT_EQ(MarkerCentre(slot).x, kFingers[slot].x) << slot;
        EXPECT_EQ(MarkerCentre(slot).y, kFingers[slot].y) << slot;
    }
    ASSERT_TRUE(WaitUntilPainted());
    const juce::Image seen = sim.getScreenAsSeen(panel);
    ASSERT_EQ(seen.getBounds(), juce::Rectangle<int>(0, 0, kWidth, kHeight));
    for (const Finger& finger : kFingers)
        EXPECT_EQ(seen.getPixelAt(finger.x + 30, finger.y + 30), kPressedMarker) << finger.x << "," << finger.y;
    // The panel shows what the views' harness paints for the same fingers.
    if (std::getenv("VX_UPDATE_GOLDEN") == nullptr)
        VxTest::ExpectMatchesGoldenIn(VX_TOUCHPAGES_GOLDEN_DIR, seen, "touchpages-follow-five-fingers", 2);

    // A finger that slides takes its marker along, the first as any other.
    TouchMotion(0, 240, 330);
    sim.input.touchFrame();
    ASSERT_TRUE(DispatchUntil([&] { return MarkerCentre(0).x == 240 && MarkerCentre(0).y == 330; }));
    TouchMotion(2, 700, 560);
    sim.input.touchFrame();
    ASSERT_TRUE(DispatchUntil([&] { return MarkerCentre(2).x == 700 && MarkerCentre(2).y == 560; }));
    EXPECT_EQ(MarkerCentre(1).x, kFingers[1].x);

    // A slot that went down again without its up: the lost touch ends where
    // it was, and the new one starts at its own place.
    TouchDown(0, 260, 200);
    sim.input.touchFrame();
    ASSERT_TRUE(DispatchUntil([&] { return MarkerCentre(0).x == 260 && MarkerCentre(0).y == 200; }));
    EXPECT_TRUE(MarkerShown(0));

    // A cancelled touch ends like a lift.
    sim.input.touchCancel(4);
    sim.input.touchFrame();
    ASSERT_TRUE(DispatchUntil([&] { return !MarkerShown(4); }));
    EXPECT_EQ(follow->GetMostPressedCount(), 5u);

    for (int slot = 0; slot < 4; ++slot)
        sim.input.touchUp(slot);
    sim.input.touchFrame();
    ASSERT_TRUE(DispatchUntil([&] { return follow->FindChild(Text("manualVerificationTest"))->IsVisible(false); }));
    EXPECT_STREQ(follow->FindChild(Text("instructionsLabel"))->GetText().GetCString(),
                 "Did every marker follow its finger?");
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_FALSE(MarkerShown(slot)) << slot;
}

TEST_F(TouchInputPath, ASixthFingerAndTouchesOnAHiddenTestLeaveTheMarkersAlone)
{
    // Hidden: the fingers land on the page beneath.
    for (int slot = 0; slot < 5; ++slot)
        TouchDown(slot, kFingers[slot].x, kFingers[slot].y);
    sim.input.touchFrame();
    for (int slot = 0; slot < 5; ++slot)
        sim.input.touchUp(slot);
    sim.input.touchFrame();
    ASSERT_TRUE(WaitUntilPainted());
    EXPECT_EQ(follow->GetMostPressedCount(), 0u);

    ShowFollowFinger();
    for (int slot = 0; slot < 6; ++slot)
        TouchDown(slot, slot < 5 ? kFingers[slot].x : 640, slot < 5 ? kFingers[slot].y : 700);
    sim.input.touchFrame();
    ASSERT_TRUE(DispatchUntil([&] { return follow->GetMostPressedCount() == 5; }));
    // The sixth lifts first: the five still down keep reaching the page.
    sim.input.touchUp(5);
    sim.input.touchFrame();
    TouchMotion(1, 420, 340);
    sim.input.touchFrame();
    ASSERT_TRUE(DispatchUntil([&] { return MarkerCentre(1).x == 420; }));
    for (int slot = 0; slot < 5; ++slot)
        sim.input.touchUp(slot);
    sim.input.touchFrame();
    ASSERT_TRUE(DispatchUntil([&] { return follow->FindChild(Text("manualVerificationTest"))->IsVisible(false); }));
}

TEST_F(TouchInputPath, OneFingerAloneDragsItsMarker)
{
    ShowFollowFinger();
    TouchDown(0, 640, 400);
    sim.input.touchFrame();
    ASSERT_TRUE(DispatchUntil([&] { return follow->GetMostPressedCount() == 1; }));
    ASSERT_TRUE(WaitUntilPainted());
    // The first move beyond the press starts a drag, which reports the press
    // point again: the marker still ends where the finger is.
    TouchMotion(0, 400, 300);
    sim.input.touchFrame();
    EXPECT_TRUE(DispatchUntil([&] { return MarkerCentre(0).x == 400 && MarkerCentre(0).y == 300; }));
}
} // namespace
