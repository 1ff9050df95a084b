// The device's own panel on the simulated device: a portrait panel behind the
// accelerator, mounted a quarter turn.  The application sees a landscape
// screen, the operator sees its picture upright, and a finger on the glass
// reaches the application where the operator sees it touch.

#include "tests/JuceBackend/DisplayTestSupport.h"

#include <cmath>
#include <vector>

using VxTest::JucePlatformTest;

namespace
{
constexpr int kSeenWidth = 1280;
constexpr int kSeenHeight = 800;

const juce::Colour kCornerMark = juce::Colours::red;
const juce::Colour kFarCornerMark = juce::Colours::lime;

// A full-screen window, black with a mark in its top-left and bottom-right
// corners, that writes down where presses reach it.
class MarkedWindow : public juce::Component
{
public:
    MarkedWindow()
    {
        setOpaque(true);
        setBounds(0, 0, kSeenWidth, kSeenHeight);
        addToDesktop(0);
        setVisible(true);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::black);
        g.setColour(kCornerMark);
        g.fillRect(0, 0, 100, 50);
        g.setColour(kFarCornerMark);
        g.fillRect(kSeenWidth - 100, kSeenHeight - 50, 100, 50);
    }

    void mouseDown(const juce::MouseEvent& e) override { presses.push_back(e.position); }

    std::vector<juce::Point<float>> presses;
};

class DevicePanel : public JucePlatformTest
{
protected:
    void SetUp() override
    {
        sim.drm.flipLatency = std::chrono::microseconds(0);
        panel = sim.addDevicePanel();
        StartJuce();
        window = std::make_unique<MarkedWindow>();
        ASSERT_TRUE(WaitUntilPainted());
    }

    void TearDown() override
    {
        window.reset();
        JucePlatformTest::TearDown();
    }

    uint32_t panel = 0;
    std::unique_ptr<MarkedWindow> window;
};
} // namespace

TEST_F(DevicePanel, TheApplicationSeesALandscapeScreenAndTheOperatorItsPictureUpright)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->totalArea, juce::Rectangle<int>(0, 0, kSeenWidth, kSeenHeight));
    EXPECT_EQ(Screen().getTouchRotationIndex(), 3);
    ASSERT_FALSE(sim.rga.getJobs().empty());
    EXPECT_EQ(sim.rga.getJobs().back().rotation, 270u);

    // The panel's own lines: portrait, the picture's top-left corner in the
    // panel's bottom-left, its bottom-right corner in the panel's top-right.
    const juce::Image scanned = sim.drm.getScreenImage(panel);
    ASSERT_EQ(scanned.getBounds(), juce::Rectangle<int>(0, 0, 800, 1280));
    EXPECT_EQ(scanned.getPixelAt(0, 1279), kCornerMark);
    EXPECT_EQ(scanned.getPixelAt(799, 0), kFarCornerMark);
    EXPECT_EQ(scanned.getPixelAt(0, 0), juce::Colours::black);

    const juce::Image seen = sim.getScreenAsSeen(panel);
    ASSERT_EQ(seen.getBounds(), juce::Rectangle<int>(0, 0, kSeenWidth, kSeenHeight));
    struct Spot
    {
        int x, y;
        juce::Colour colour;
    };
    for (const Spot& spot : {Spot{0, 0, kCornerMark}, Spot{99, 49, kCornerMark}, Spot{100, 0, juce::Colours::black},
                             Spot{0, 50, juce::Colours::black}, Spot{1279, 799, kFarCornerMark},
                             Spot{1180, 750, kFarCornerMark}, Spot{1179, 799, juce::Colours::black},
                             Spot{1279, 0, juce::Colours::black}, Spot{0, 799, juce::Colours::black}})
        EXPECT_EQ(seen.getPixelAt(spot.x, spot.y), spot.colour) << spot.x << "," << spot.y;
}

TEST_F(DevicePanel, AFingerWhereTheOperatorSeesAPointReachesTheApplicationAtThatPoint)
{
    // The operator's point (x, y) is the panel's pixel in column y of line
    // 1279 - x; the finger touches that pixel's middle.
    const juce::Point<int> points[] = {{0, 0}, {1279, 0}, {0, 799}, {1279, 799}, {640, 400}, {100, 700}, {1000, 30}};

    for (const auto& point : points)
    {
        SCOPED_TRACE(point.toString());
        const size_t before = window->presses.size();
        sim.input.touchDown(0, point.y + 0.5, (kSeenWidth - 1 - point.x) + 0.5);
        sim.input.touchFrame();
        sim.input.touchUp(0);
        ASSERT_TRUE(DispatchUntil([&] { return window->presses.size() > before; }));

        const auto reached = window->presses.back();
        EXPECT_EQ(juce::Point<int>((int)std::floor(reached.x), (int)std::floor(reached.y)), point)
            << reached.toString();
    }
}
