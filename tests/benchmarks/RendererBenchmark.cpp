// What the JUCE renderer costs for a typical 1280 x 800 screen: a panel of
// labelled tiles, each with a framed look, an icon and two lines of text,
// painted whole and presented into the window, and one small dirty rectangle
// of it painted and presented; beside them, one frame copied with memcpy, the
// floor of any whole-frame painting.  The window's graphics draws with the
// display backend's renderer, as a window's paint on the device does.  Items
// are frames.
//
// A frame's time depends on how fast the machine moves memory, so the full
// frame also reports itself in frame copies measured beside it ("copies", the
// mean frame over the best copy), and
// the paint's own work is measured apart in frames of the text alone and of the
// fills alone, not presented: their time per glyph drawn ("ns_per_glyph") and
// per pixel filled ("ns_per_pixel"), each with the overheads of the calls that
// draw them.

#include "JuceBackend/juce_linuxfb_ScreenRenderer.h"
#include "VxFramework/Renderer/JUCE/JUCERenderContextInfo.h"
#include "VxFramework/Renderer/JUCE/JUCERenderer.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"
#include "VxFramework/Utilities/Graphics/Font.h"

#include <benchmark/benchmark.h>
#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kColumns = 8;
constexpr int kRows = 10;

using IntRect = Vx::RectT<std::int32_t>;
using Rect = Vx::RectT<double>;
using Clock = std::chrono::steady_clock;

// What a frame draws.
enum Parts : unsigned
{
    kBackground = 1, // the tiled bitmap under the whole area
    kFills = 2,      // each tile's fill and frame
    kIcons = 4,
    kText = 8,
    kPresent = 16, // the area copied to the window
    kEverything = 31,
};

// What a frame drew: the glyphs of its text and the pixels its fills and
// frames set.
struct FrameCounts
{
    std::int64_t glyphs = 0;
    std::int64_t filledPixels = 0;
};

// Glyphs a line of text draws: its characters but spaces.
std::int64_t CountGlyphs(const char* text)
{
    std::int64_t count = 0;
    for (; *text != 0; ++text)
        count += *text != ' ' ? 1 : 0;
    return count;
}

// A tile's pixels that a fill and a frame of a pixel's width set, each fill
// counted: the frame lies over the fill's edge.
std::int64_t FilledPixels(const IntRect& tile)
{
    const std::int64_t width = tile.width;
    const std::int64_t height = tile.height;
    return width * height + 2 * width + 2 * (height - 2);
}

// A window context presenting into a screen image, and the screen's tiles.
class Screen
{
public:
    Screen()
        : screen(juce::Image::ARGB, kWidth, kHeight, true), screenRenderer(juce::LinuxFbScreenRenderer::create(screen)),
          graphics(*screenRenderer), renderer(new Vx::LJUCERenderer()),
          font(Vx::LFont::GetFont("DejaVu Sans", 0, 11.0f)), smallFont(Vx::LFont::GetFont("DejaVu Sans", 0, 8.0f)),
          icon(Vx::LBitmap::CreateFilled(Vx::PointT<std::int32_t>{24, 24}, Vx::Color(0xFF3060A0u))),
          background(Vx::LBitmap::CreateFilled(Vx::PointT<std::int32_t>{16, 16}, Vx::Color(0xFF202428u)))
    {
        Vx::RCPtr<Vx::LRenderContextInfo> made;
        renderer->CreateRenderContext(IntRect{0, 0, kWidth, kHeight}, 0, false, made);
        context = Vx::RCPtr<Vx::LJUCERenderContextInfo>(made);
        // A few icons with soft edges, as skins have them.
        for (int i = 0; i < 24; ++i)
            *Vx::LBitmap::GetWritablePixelBuffer(icon)->GetPixel(i, 0) = 0x40000000;
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column)
                tiles.push_back(IntRect{8 + column * (kWidth - 16) / kColumns, 8 + row * (kHeight - 16) / kRows,
                                        (kWidth - 16) / kColumns - 8, (kHeight - 16) / kRows - 8});
        Paint(IntRect{0, 0, kWidth, kHeight});
    }

    // Paints the parts of the tiles that meet the area, clipped to it, as the
    // root window does, and presents the area if asked to.
    FrameCounts Paint(const IntRect& area, unsigned parts = kEverything)
    {
        FrameCounts counts;
        context->GetDirtyRegion().Clear();
        if ((parts & kPresent) != 0)
            context->GetDirtyRegion().AddRect(area);
        context->SetTargetGraphics(&graphics);
        renderer->RenderStart(context);
        const Rect clip{static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
                        static_cast<double>(area.height)};
        renderer->PushClip(Rect{0, 0, kWidth, kHeight}, clip, nullptr, false);
        if ((parts & kBackground) != 0)
            renderer->DrawBitmap(background, IntRect{0, 0, kWidth, kHeight}, Vx::LRenderer::kTile);
        int index = 0;
        for (const IntRect& tile : tiles)
        {
            ++index;
            if (tile.x >= area.x + area.width || tile.x + tile.width <= area.x || tile.y >= area.y + area.height ||
                tile.y + tile.height <= area.y)
                continue;
            const Rect bounds{static_cast<double>(tile.x), static_cast<double>(tile.y), static_cast<double>(tile.width),
                              static_cast<double>(tile.height)};
            renderer->PushClip(bounds, bounds, nullptr, true);
            if ((parts & kFills) != 0)
            {
                renderer->DrawFramedRectangle(IntRect{0, 0, tile.width, tile.height}, Vx::Color(0xFF404850u),
                                              Vx::Color(0xFF8090A0u), 1.0f);
                counts.filledPixels += FilledPixels(tile);
            }
            if ((parts & kIcons) != 0)
                renderer->DrawBitmap(icon, IntRect{6, 6, 24, 24}, Vx::LRenderer::kStretch);
            if ((parts & kText) != 0)
            {
                const Vx::LRenderer::Text& name = names[index % 2];
                const Vx::LRenderer::Text& status = states[index % 3 == 0 ? 0 : 1];
                renderer->DrawText(name, font, Vx::PointT<std::int32_t>{36, 6}, Vx::Color(0xFFF0F0F0u));
                renderer->DrawText(status, smallFont, Vx::PointT<std::int32_t>{36, 24}, Vx::Color(0xFF90C090u));
                counts.glyphs += CountGlyphs(name.GetCString()) + CountGlyphs(status.GetCString());
            }
            renderer->PopClip();
        }
        renderer->PopClip();
        renderer->RenderFinish(context);
        context->SetTargetGraphics(nullptr);
        return counts;
    }

    juce::Image screen;
    std::unique_ptr<juce::LinuxFbScreenRenderer> screenRenderer;
    juce::Graphics graphics;
    Vx::RCPtr<Vx::LJUCERenderer> renderer;
    Vx::RCPtr<Vx::LJUCERenderContextInfo> context;
    Vx::RCPtr<Vx::LFont> font;
    Vx::RCPtr<Vx::LFont> smallFont;
    Vx::RCPtr<Vx::LBitmap> icon;
    Vx::RCPtr<Vx::LBitmap> background;
    std::vector<IntRect> tiles;
    // The labels' texts, which controls keep between paints.
    const Vx::LRenderer::Text names[2] = {"Audio output", "MIDI loopback"};
    const Vx::LRenderer::Text states[2] = {"Passed", "Untested"};
};

// Seconds a copy of the frame takes: the best of a few, as a frame's copy is
// well above the clock's resolution and a copy that others' work slowed down
// says nothing of the machine.
double SecondsPerFrameCopy()
{
    constexpr int kCopies = 32;
    std::vector<std::uint32_t> from(static_cast<std::size_t>(kWidth) * kHeight, 0xFF202428u);
    std::vector<std::uint32_t> to(from.size());
    double best = 0.0;
    for (int i = 0; i < kCopies; ++i)
    {
        const Clock::time_point start = Clock::now();
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (i == 0 || seconds < best)
            best = seconds;
    }
    return best;
}

// What a whole frame of the parts drew, and the seconds it took.
struct FrameCost
{
    FrameCounts counts;
    double seconds = 0.0;
};

// Paints whole frames of the parts; what a frame drew is shown as counters.
FrameCost PaintFrames(benchmark::State& state, unsigned parts)
{
    Screen screen;
    FrameCost cost;
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
        cost.counts = screen.Paint(IntRect{0, 0, kWidth, kHeight}, parts);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());
    if (state.iterations() > 0)
        cost.seconds = seconds / static_cast<double>(state.iterations());
    if (cost.counts.glyphs > 0)
        state.counters["glyphs"] = static_cast<double>(cost.counts.glyphs);
    if (cost.counts.filledPixels > 0)
        state.counters["filled_pixels"] = static_cast<double>(cost.counts.filledPixels);
    return cost;
}

void PaintFullFrame(benchmark::State& state)
{
    const FrameCost cost = PaintFrames(state, kEverything);
    state.counters["copies"] = cost.seconds / SecondsPerFrameCopy();
}
BENCHMARK(PaintFullFrame)->Unit(benchmark::kMicrosecond);

// The text alone, over what the last frame left, not presented.
void PaintTextOnly(benchmark::State& state)
{
    const FrameCost cost = PaintFrames(state, kText);
    state.counters["ns_per_glyph"] = cost.seconds * 1e9 / static_cast<double>(cost.counts.glyphs);
}
BENCHMARK(PaintTextOnly)->Unit(benchmark::kMicrosecond);

// The tiles' fills and frames alone, not presented.
void PaintFillsOnly(benchmark::State& state)
{
    const FrameCost cost = PaintFrames(state, kFills);
    state.counters["ns_per_pixel"] = cost.seconds * 1e9 / static_cast<double>(cost.counts.filledPixels);
}
BENCHMARK(PaintFillsOnly)->Unit(benchmark::kMicrosecond);

// The rest of a full frame apart, for its breakdown: the background alone,
// the icons alone, and the pass with its clips and nothing drawn (the
// overhead under every other figure).
void PaintBackgroundOnly(benchmark::State& state)
{
    PaintFrames(state, kBackground);
}
BENCHMARK(PaintBackgroundOnly)->Unit(benchmark::kMicrosecond);

void PaintIconsOnly(benchmark::State& state)
{
    PaintFrames(state, kIcons);
}
BENCHMARK(PaintIconsOnly)->Unit(benchmark::kMicrosecond);

void PaintClipsOnly(benchmark::State& state)
{
    PaintFrames(state, 0);
}
BENCHMARK(PaintClipsOnly)->Unit(benchmark::kMicrosecond);

// One label's worth of a tile, as when a test status changes.
void PaintDirtyRectangle(benchmark::State& state)
{
    Screen screen;
    const IntRect& tile = screen.tiles[13];
    const IntRect area{tile.x + 36, tile.y + 24, 80, 14};
    for (auto _ : state)
        screen.Paint(area);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PaintDirtyRectangle)->Unit(benchmark::kMicrosecond);

// Presenting the whole frame alone: JUCE blends the surface into the window.
void PresentFullFrame(benchmark::State& state)
{
    Screen screen;
    for (auto _ : state)
    {
        screen.context->GetDirtyRegion().Clear();
        screen.context->GetDirtyRegion().AddRect(IntRect{0, 0, kWidth, kHeight});
        screen.context->SetTargetGraphics(&screen.graphics);
        screen.renderer->RenderStart(screen.context);
        screen.renderer->RenderFinish(screen.context);
        screen.context->SetTargetGraphics(nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PresentFullFrame)->Unit(benchmark::kMicrosecond);

void CopyFrame(benchmark::State& state)
{
    std::vector<std::uint32_t> from(static_cast<std::size_t>(kWidth) * kHeight, 0xFF202428u);
    std::vector<std::uint32_t> to(from.size());
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CopyFrame)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // JUCE's font and glyph caches are deleted at shutdown.
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
