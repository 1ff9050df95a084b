#include "juce_linuxfb_SoftwareRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <typeinfo>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace juce
{

std::unique_ptr<LinuxFbScreenRenderer> LinuxFbScreenRenderer::create (const Image& image)
{
    return std::make_unique<LinuxFbSoftwareRenderer> (image);
}

void LinuxFbSoftwareRenderer::fillPixels (const Image::BitmapData& pixels, Rectangle<int> area, uint32 nativeARGB) noexcept
{
    jassert (pixels.pixelStride == (int) sizeof (nativeARGB));

    area = area.getIntersection ({ pixels.width, pixels.height });

    if (area.isEmpty())
        return;

    // Stores of a block of pixels at a time, which the compiler makes single
    // vector stores of where the processor has them; rows of screens are too
    // short for the C library's block copy to pay for its call.  A row's last
    // pixels are the last block of the row, overlapping the one before: the
    // same values written again cost less than a store per pixel.
    constexpr int blockPixels = 8;
    uint32 block[blockPixels];
    std::fill_n (block, blockPixels, nativeARGB);
    const auto width = area.getWidth();
    const auto blockBytes = sizeof (block);
    auto* row = pixels.getPixelPointer (area.getX(), area.getY());

    for (int y = 0; y < area.getHeight(); ++y, row += pixels.lineStride)
    {
        if (width < blockPixels)
        {
            for (int x = 0; x < width; ++x)
                std::memcpy (row + (size_t) x * sizeof (nativeARGB), &nativeARGB, sizeof (nativeARGB));

            continue;
        }

        auto* end = row + (size_t) width * sizeof (nativeARGB);

        for (auto* to = row; to + blockBytes < end; to += blockBytes)
            std::memcpy (to, block, blockBytes);

        std::memcpy (end - blockBytes, block, blockBytes);
    }
}

namespace
{
    using ClipRegion = RenderingHelpers::ClipRegions<RenderingHelpers::SoftwareRendererSavedState>;
    using RectangleListRegion = ClipRegion::RectangleListRegion;

    /** The clip as a list of rectangles, or null when it is another kind:
        a test of its exact type, which costs a fraction of a cast through
        the hierarchy and is asked for at every change of clip and draw.  No
        kind of clip derives from the list. */
    RectangleListRegion* asRectangleList (ClipRegion::Base* clip) noexcept
    {
        return clip != nullptr && typeid (*clip) == typeid (RectangleListRegion) ? static_cast<RectangleListRegion*> (clip) : nullptr;
    }

    // Pixels of a chunk looked at together: a test the compiler can make with
    // a few vector instructions, small enough to waste little on a short run.
    constexpr int opaqueChunkPixels = 16;

    /** Copies the run of opaque pixels from x, to whole chunks, and returns
        where it ends: each chunk is stored from the registers it was tested
        in, so the source is read once instead of once to test and once to
        copy. */
    int copyOpaqueChunks (PixelARGB* dest, const PixelARGB* src, int x, int width) noexcept
    {
#if defined(__SSE2__)
        // A chunk's four quads combined before one test: a test of each, or
        // a sum across the register per chunk, costs as much as the copy.
        const auto alpha = _mm_set1_epi32 ((int) 0xff000000);

        for (; x + opaqueChunkPixels <= width; x += opaqueChunkPixels)
        {
            const auto* quads = reinterpret_cast<const __m128i*> (src + x);
            const auto q0 = _mm_loadu_si128 (quads);
            const auto q1 = _mm_loadu_si128 (quads + 1);
            const auto q2 = _mm_loadu_si128 (quads + 2);
            const auto q3 = _mm_loadu_si128 (quads + 3);
            const auto all = _mm_and_si128 (_mm_and_si128 (q0, q1), _mm_and_si128 (q2, q3));

            if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (all, alpha), alpha)) != 0xffff)
                break;

            auto* to = reinterpret_cast<__m128i*> (dest + x);
            _mm_storeu_si128 (to, q0);
            _mm_storeu_si128 (to + 1, q1);
            _mm_storeu_si128 (to + 2, q2);
            _mm_storeu_si128 (to + 3, q3);
        }

        return x;
#else
        auto end = x;

        for (; end + opaqueChunkPixels <= width; end += opaqueChunkPixels)
        {
            uint32 all = 0xff000000;

            for (int i = 0; i < opaqueChunkPixels; ++i)
                all &= src[end + i].getNativeARGB();

            if (all != 0xff000000)
                break;
        }

        std::memcpy (dest + x, src + x, (size_t) (end - x) * sizeof (PixelARGB));
        return end;
#endif
    }

    // A whole number of pixels that a float holds exactly, or nothing.
    std::optional<int> wholePixels (float value) noexcept
    {
        constexpr float limit = 1 << 24;

        if (! (std::abs (value) < limit) || std::floor (value) != value)
            return {};

        return (int) value;
    }

    /** floor (value) of a value well within the int range, without the
        library call that processors without a rounding instruction need. */
    int floorToInt (float value) noexcept
    {
        const auto truncated = (int) value;
        return (float) truncated > value ? truncated - 1 : truncated;
    }

    bool overlaps (const Image::BitmapData& a, const Image::BitmapData& b) noexcept
    {
        return a.data < b.data + b.size && b.data < a.data + a.size;
    }
}

void LinuxFbScreenRenderer::blendRow (PixelARGB* dest, const PixelARGB* src, int width) noexcept
{
    for (int x = 0; x < width;)
    {
        x = copyOpaqueChunks (dest, src, x, width);

        // The run's last pixels, fewer than a chunk: a library call to copy
        // them costs more than the copy (icons' rows are a chunk and a half).
        for (; x < width && src[x].getAlpha() == 0xff; ++x)
            dest[x] = src[x];

        // An all-zero pixel blends to what is there already.
        for (; x < width && src[x].getAlpha() != 0xff; ++x)
            if (src[x].getNativeARGB() != 0)
                dest[x].blend (src[x]);
    }
}

void LinuxFbSoftwareRenderer::drawImage (const Image& sourceImage, const AffineTransform& transform)
{
    auto& state = *stack;
    auto* region = asRectangleList (state.clip.get());
    const auto t = state.transform.getTransformWith (transform);
    const auto x = wholePixels (t.getTranslationX());
    const auto y = wholePixels (t.getTranslationY());

    // JUCE blends each pixel of an image that a whole-pixel move puts on the
    // target with nothing but its own alpha; anything else needs its code.
    if (region == nullptr || ! t.isOnlyTranslation() || ! x.has_value() || ! y.has_value()
        || state.fillType.colour.getAlpha() != 0xff || state.image.getFormat() != Image::ARGB
        || sourceImage.getFormat() != Image::ARGB)
    {
        LowLevelGraphicsSoftwareRenderer::drawImage (sourceImage, transform);
        return;
    }

    const Image::BitmapData to (state.image, Image::BitmapData::readWrite);
    const Image::BitmapData from (sourceImage, Image::BitmapData::readOnly);

    // A picture drawn onto itself would be read where it has been written.
    if (to.pixelStride != (int) sizeof (PixelARGB) || from.pixelStride != (int) sizeof (PixelARGB) || overlaps (to, from))
    {
        LowLevelGraphicsSoftwareRenderer::drawImage (sourceImage, transform);
        return;
    }

    const auto placed = Rectangle<int> (*x, *y, from.width, from.height).getIntersection ({ to.width, to.height });

    for (const auto& clipRectangle : region->clip)
    {
        const auto area = clipRectangle.getIntersection (placed);

        for (int row = area.getY(); row < area.getBottom(); ++row)
            blendRow (reinterpret_cast<PixelARGB*> (to.getPixelPointer (area.getX(), row)),
                      reinterpret_cast<const PixelARGB*> (from.getPixelPointer (area.getX() - *x, row - *y)),
                      area.getWidth());
    }
}

bool LinuxFbSoftwareRenderer::isOnWholeImage() const noexcept
{
    const auto& state = *stack;
    const auto* region = asRectangleList (state.clip.get());

    return region != nullptr && state.transform.isIdentity() && region->clip.getNumRectangles() == 1
           && region->clip.getRectangle (0) == state.image.getBounds();
}

bool LinuxFbSoftwareRenderer::resetOriginAndClip (Point<int> origin, Rectangle<int> clip) noexcept
{
    auto& state = *stack;
    auto* region = asRectangleList (state.clip.get());

    // A renderer made with an origin or clip of its own would lose them.
    if (! beganOnWholeImage || region == nullptr || region->getReferenceCount() != 1)
        return false;

    // What clipToRectangle makes of the whole image's clip, empty included.
    state.transform = RenderingHelpers::TranslationOrTransform (origin);
    region->clip.clear();
    region->clip.add (state.transform.translated (clip).getIntersection (state.image.getBounds()));

    if (region->clip.isEmpty())
        state.clip = nullptr;

    return true;
}

const RectangleList<int>* LinuxFbSoftwareRenderer::getClipIfFillSetsPixels (bool replaceExistingContents)
{
    auto& state = *stack;
    auto* region = asRectangleList (state.clip.get());

    // JUCE sets the pixels of whole rectangles filled with an opaque colour,
    // or with any colour that replaces what is there, and blends everything else.
    if (region == nullptr || ! state.transform.isOnlyTranslated || ! state.fillType.isColour()
        || state.image.getFormat() != Image::ARGB || ! (replaceExistingContents || state.fillType.colour.getAlpha() == 0xff))
        return nullptr;

    return &region->clip;
}

void LinuxFbSoftwareRenderer::fillRect (const Rectangle<int>& area, bool replaceExistingContents)
{
    const auto* clip = getClipIfFillSetsPixels (replaceExistingContents);

    if (clip == nullptr)
    {
        LowLevelGraphicsSoftwareRenderer::fillRect (area, replaceExistingContents);
        return;
    }

    auto& state = *stack;
    const auto target = state.transform.translated (area);
    const Image::BitmapData pixels (state.image, Image::BitmapData::readWrite);

    for (const auto& clipRectangle : *clip)
        fillPixels (pixels, clipRectangle.getIntersection (target), state.fillType.colour.getPixelARGB().getNativeARGB());
}

void LinuxFbSoftwareRenderer::fillRectList (const RectangleList<float>& list)
{
    // A framed rectangle's edges: whole pixels each, which JUCE's edge table
    // covers fully, overlaps included.
    const auto isWhole = [] (const Rectangle<float>& r)
    {
        return wholePixels (r.getX()) && wholePixels (r.getY()) && wholePixels (r.getRight()) && wholePixels (r.getBottom());
    };

    const auto* clip = getClipIfFillSetsPixels (false);

    if (clip == nullptr || ! std::all_of (list.begin(), list.end(), isWhole))
    {
        LowLevelGraphicsSoftwareRenderer::fillRectList (list);
        return;
    }

    auto& state = *stack;
    const Image::BitmapData pixels (state.image, Image::BitmapData::readWrite);
    const auto colour = state.fillType.colour.getPixelARGB().getNativeARGB();

    for (const auto& r : list)
    {
        const auto target = state.transform.translated (r.toNearestInt());

        for (const auto& clipRectangle : *clip)
            fillPixels (pixels, clipRectangle.getIntersection (target), colour);
    }
}

/** What glyphs of one font drawn in one state share, as placeGlyph needs it. */
struct LinuxFbGlyphFont
{
    const Typeface* typeface;
    float height, horizontalScale;
    bool hinted;
    int levelFactor;
    Point<float> offset; // the state's origin
};

namespace
{
    /** What JUCE's solid-colour fill of an edge table does to each pixel of
        the table's bounds, recorded once so that a draw need not iterate the
        table again.  A pixel holds the opacity JUCE blends the colour with,
        less one: 0 leaves the pixel (untouched, or blended at 1/256, which
        changes nothing), 255 blends the colour whole (sets it, when opaque).

        JUCE blends a single pixel at level a with blend (colour, a), but a run
        at level a with blend (colour.multiplyAlpha (a)), which is
        blend (colour, a + 1): the two are stored apart that way. */
    class CoverageRecorder
    {
    public:
        CoverageRecorder (Rectangle<int> boundsToRecord, std::vector<uint8>& levelsToFill)
            : bounds (boundsToRecord), levels (levelsToFill)
        {
            levels.assign ((size_t) bounds.getWidth() * (size_t) bounds.getHeight(), 0);
        }

        void setEdgeTableYPos (int y) noexcept
        {
            row = y - bounds.getY();

            if (! isPositiveAndBelow (row, bounds.getHeight()))
                valid = false;
        }

        void handleEdgeTablePixel (int x, int level) noexcept { record (x, 1, level - 1); }
        void handleEdgeTablePixelFull (int x) noexcept { record (x, 1, 255); }
        void handleEdgeTableLine (int x, int width, int level) noexcept { record (x, width, level); }

        /** False when the table's fill reached outside its bounds or a pixel
            twice, which one level per pixel cannot repeat. */
        bool isValid() const noexcept { return valid; }

    private:
        Rectangle<int> bounds;
        std::vector<uint8>& levels;
        int row = -1;
        bool valid = true;

        void record (int x, int width, int level) noexcept
        {
            x -= bounds.getX();

            if (! valid || ! isPositiveAndBelow (row, bounds.getHeight()) || x < 0 || width < 0
                || width > bounds.getWidth() - x || ! isPositiveAndBelow (level, 256))
            {
                valid = false;
                return;
            }

            auto* pixel = levels.data() + (size_t) row * (size_t) bounds.getWidth() + (size_t) x;

            for (int i = 0; i < width; ++i)
            {
                // A pixel blended at 1/256 keeps its 0, so only a non-zero
                // level shows that a pixel came twice; JUCE never does that.
                if (pixel[i] != 0)
                    valid = false;

                pixel[i] = (uint8) level;
            }
        }
    };

    /** Glyph coverages as JUCE fills them: made for a font's typeface, height
        and horizontal scale, moved by a fraction of a pixel and brightened for
        the colour.  A draw only blends the colour by them onto the pixels
        where a move by whole pixels puts them.  Shared by every renderer, as
        JUCE's own glyph cache is. */
    class GlyphShapes
    {
    public:
        struct Key
        {
            const Typeface* typeface;
            float height, horizontalScale;
            int glyph;
            int subPixel; // the move's 1/256 pixels beyond whole pixels, 0..255
            int boundsShift; // 0, or -1 where JUCE moves the bounds a pixel further left
            int levelFactor; // JUCE's brightening in 1/256, 0 for none

            bool operator== (const Key& other) const noexcept
            {
                return typeface == other.typeface && height == other.height
                       && horizontalScale == other.horizontalScale && glyph == other.glyph
                       && subPixel == other.subPixel && boundsShift == other.boundsShift
                       && levelFactor == other.levelFactor;
            }
        };

        struct Hash
        {
            size_t operator() (const Key& key) const noexcept
            {
                auto h = std::hash<const void*>() (key.typeface);
                for (auto v : { (int) (key.height * 64.0f), (int) (key.horizontalScale * 256.0f), key.glyph, key.subPixel, key.boundsShift, key.levelFactor })
                    h = h * 1000003u ^ (size_t) (unsigned) v;
                return h;
            }
        };

        struct Shape
        {
            enum class Kind
            {
                empty, // a glyph without a shape: nothing to draw
                coverage, // levels over bounds
                juceOnly // a table whose fill the levels cannot repeat
            };

            Typeface::Ptr typeface; // keeps the address in the key from being reused
            Kind kind = Kind::empty;
            Rectangle<int> bounds; // where JUCE's table lies before the move by whole pixels
            std::vector<uint8> levels; // a row of bounds.getWidth() per line, as CoverageRecorder keeps them
        };

        static GlyphShapes& getInstance()
        {
            // Never destroyed: a renderer may draw while statics are torn down.
            static auto* instance = new GlyphShapes();
            return *instance;
        }

        std::mutex lock;

        /** The shape for the key, made with the font, the move and the
            brightening when missing. */
        const Shape& get (const Key& key, const Font& font, float move, float brightening)
        {
            auto found = shapes.find (key);

            if (found != shapes.end())
                return found->second;

            auto shape = makeShape (key, font, move, brightening);
            const auto bytes = shape.levels.size();

            // Bounded: a new start when full, as text rarely uses this much.
            if (shapes.size() >= maxShapes || levelBytes + bytes > maxLevelBytes)
            {
                shapes.clear();
                levelBytes = 0;
            }

            levelBytes += bytes;
            return shapes.emplace (key, std::move (shape)).first->second;
        }

    private:
        static constexpr size_t maxShapes = 2048;
        static constexpr size_t maxLevelBytes = (size_t) 8 << 20;
        std::unordered_map<Key, Shape, Hash> shapes;
        size_t levelBytes = 0;

        static Shape makeShape (const Key& key, const Font& font, float move, float brightening)
        {
            Shape shape;
            shape.typeface = font.getTypefacePtr();
            const auto height = font.getHeight();
            std::unique_ptr<EdgeTable> table (shape.typeface->getEdgeTableForGlyph (key.glyph,
                                                                                    AffineTransform::scale (height * font.getHorizontalScale(), height),
                                                                                    height));
            if (table == nullptr)
                return shape;

            // JUCE's own steps: the move, then the brightening.
            table->translate (move, 0);

            if (key.levelFactor != 0)
                table->multiplyLevels (brightening);

            shape.bounds = table->getMaximumBounds();

            // JUCE draws the table where the clip lies, at x >= 0, where its
            // division of edge positions into pixels rounds down; so record
            // it there, one pixel clear of 0, and count pixels from its bounds.
            const auto recordingMove = 1 - shape.bounds.getX();
            shape.kind = Shape::Kind::juceOnly;

            if (std::abs (recordingMove) < 32768)
            {
                table->translate ((float) recordingMove, 0);
                CoverageRecorder recorder (table->getMaximumBounds(), shape.levels);
                table->iterate (recorder);

                if (recorder.isValid())
                    shape.kind = Shape::Kind::coverage;
            }

            if (shape.kind != Shape::Kind::coverage)
                shape.levels = {};

            return shape;
        }
    };

#if defined(__SSE2__)
    /** blendLevels eight pixels at a time.  JUCE's packed arithmetic keeps
        each component in 16 bits of its own: a level times a component never
        exceeds 256 * 255, so each component blends alone to the same bits,
          min (255, (e * c >> 8) + (d * (256 - (e * alpha >> 8)) >> 8)),
        where e is the level plus one.  A product shifted right by 8 is the
        high word of the product with the other factor moved up by 8, which
        unpacking a component as the high byte of its word does for free. */
    template <bool opaque>
    void blendLevelsEight (PixelARGB* dest, const uint8* levels, int count, PixelARGB colour) noexcept
    {
        const auto zero = _mm_setzero_si128();
        const auto one = _mm_set1_epi16 (1);
        const auto colourHigh = _mm_unpacklo_epi8 (zero, _mm_set1_epi32 ((int) colour.getNativeARGB()));
        const auto alphaHigh = _mm_set1_epi16 ((short) (colour.getAlpha() << 8));
        // Of an opaque colour, e * 255 >> 8 is e - 1 for every e of 1 to 256.
        const auto inverseOfOpaque = _mm_set1_epi16 (257);
        const auto full = _mm_set1_epi16 (256);

        // Two pixels' components, as high bytes of words, blended by e.
        const auto blendTwo = [&] (__m128i e, __m128i pixelHigh)
        {
            const auto inverse = opaque ? _mm_sub_epi16 (inverseOfOpaque, e)
                                        : _mm_sub_epi16 (full, _mm_mulhi_epu16 (e, alphaHigh));
            return _mm_add_epi16 (_mm_mulhi_epu16 (e, colourHigh), _mm_mulhi_epu16 (pixelHigh, inverse));
        };

        // Four pixels (16 bytes) blended by their e, each in the words of its
        // components.
        const auto blendFour = [&] (uint8* bytes, __m128i eLow, __m128i eHigh)
        {
            auto* quad = reinterpret_cast<__m128i*> (bytes);
            const auto pixels = _mm_loadu_si128 (quad);
            const auto low = blendTwo (eLow, _mm_unpacklo_epi8 (zero, pixels));
            const auto high = blendTwo (eHigh, _mm_unpackhi_epi8 (zero, pixels));
            // Saturating to bytes is JUCE's clamp: 256 and beyond become 255.
            _mm_storeu_si128 (quad, _mm_packus_epi16 (low, high));
        };

        // Eight pixels blended by eight levels (the low eight bytes of eight):
        // the levels plus one as words, each spread over its pixel's four.
        const auto blendEight = [&] (uint8* bytes, __m128i eight)
        {
            const auto e = _mm_add_epi16 (_mm_unpacklo_epi8 (eight, zero), one);
            const auto e0123 = _mm_unpacklo_epi16 (e, e);
            const auto e4567 = _mm_unpackhi_epi16 (e, e);
            blendFour (bytes, _mm_unpacklo_epi32 (e0123, e0123), _mm_unpackhi_epi32 (e0123, e0123));
            blendFour (bytes + 16, _mm_unpacklo_epi32 (e4567, e4567), _mm_unpackhi_epi32 (e4567, e4567));
        };

        int x = 0;

        for (; x + 8 <= count; x += 8)
        {
            int64 eight;
            std::memcpy (&eight, levels + x, sizeof (eight));

            if (eight != 0)
                blendEight (reinterpret_cast<uint8*> (dest + x), _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (levels + x)));
        }

        // The last one to seven pixels through a copy, with level 0 beyond them.
        if (x < count)
        {
            const auto rest = (size_t) (count - x);
            uint8 eight[8] = {};
            std::memcpy (eight, levels + x, rest);

            if (std::any_of (eight, eight + rest, [] (uint8 level)
                             { return level != 0; }))
            {
                uint8 bytes[32];
                std::memcpy (bytes, dest + x, rest * sizeof (PixelARGB));
                blendEight (bytes, _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (eight)));
                std::memcpy (dest + x, bytes, rest * sizeof (PixelARGB));
            }
        }
    }
#endif

    /** Blends a colour onto a row of pixels by levels stored as in
        CoverageRecorder: each pixel as PixelARGB::blend (colour, level + 1).
        Level 0 leaves a pixel as it is and level 255 of an opaque colour sets
        it, so no level needs a case of its own. */
    void blendLevels (PixelARGB* dest, const uint8* levels, int count, PixelARGB colour) noexcept
    {
#if defined(__SSE2__)
        if (colour.getAlpha() == 0xff)
            blendLevelsEight<true> (dest, levels, count, colour);
        else
            blendLevelsEight<false> (dest, levels, count, colour);
#else
        for (int x = 0; x < count; ++x)
            if (levels[x] != 0)
                dest[x].blend (colour, (uint32) levels[x] + 1);
#endif
    }

    /** Blends a colour onto each pixel of the area by levels of a coverage
        (a row of the area's width per line), as JUCE's solid-colour fill of
        its table does. */
    void blendCoverage (const Image::BitmapData& pixels, Rectangle<int> area, const uint8* levels, PixelARGB colour) noexcept
    {
        const auto width = area.getWidth();

        for (int row = 0; row < area.getHeight(); ++row, levels += width)
            blendLevels (reinterpret_cast<PixelARGB*> (pixels.getPixelPointer (area.getX(), area.getY() + row)), levels, width, colour);
    }

    /** Where JUCE puts a glyph drawn with a transform, and the key of its
        shape there. */
    struct GlyphPlace
    {
        GlyphShapes::Key key;
        float move; // the move within a pixel that gives the shape
        Point<int> whole; // the move by whole pixels
    };

    /** Where JUCE puts a glyph drawn at (x, y) by a transform that is only
        that translation. */
    std::optional<GlyphPlace> placeGlyph (const LinuxFbGlyphFont& font, int glyphNumber, float x, float y) noexcept
    {
        x += font.offset.x;

        if (! (std::abs (x) < 65536.0f))
            return {};

        const auto wholeY = roundToInt (y + font.offset.y);

        if (font.hinted)
            x = (float) floorToInt (x + 0.5f);

        // JUCE moves the edges by (int) (x * 256) and the bounds by floor (x):
        // split into whole pixels and a rest of 0..255, and the bounds' share.
        const auto edgeMove = (int) (x * 256.0f);
        const auto wholeMove = edgeMove >> 8; // rounds down, as floor (edgeMove / 256)
        const auto subPixel = edgeMove & 255;
        const auto boundsShift = floorToInt (x) - wholeMove;
        // A move that JUCE would turn into this split of edges and bounds.
        const auto move = boundsShift == 0 ? (float) subPixel / 256.0f : -1.0f / 512.0f;

        return GlyphPlace { { font.typeface, font.height, font.horizontalScale, glyphNumber, subPixel, boundsShift, font.levelFactor },
                            move,
                            { wholeMove, wholeY } };
    }

    /** Copies a shape's levels into a merged coverage at the place; false
        where both have ink on one pixel. */
    bool mergeLevels (std::vector<uint8>& merged, Rectangle<int> mergedBounds, const GlyphShapes::Shape& shape, Point<int> at) noexcept
    {
        const auto placed = shape.bounds + at;
        const auto width = placed.getWidth();
        const auto* from = shape.levels.data();

        for (int row = 0; row < placed.getHeight(); ++row, from += width)
        {
            auto* to = merged.data() + (size_t) (placed.getY() + row - mergedBounds.getY()) * (size_t) mergedBounds.getWidth()
                       + (size_t) (placed.getX() - mergedBounds.getX());

            for (int x = 0; x < width; ++x)
            {
                if (from[x] == 0)
                    continue;

                if (to[x] != 0)
                    return false;

                to[x] = from[x];
            }
        }

        return true;
    }
}

/** What every glyph drawn in one font and colour shares: the clip, the
    typeface, JUCE's brightening for the colour and the target's pixels. */
struct LinuxFbSoftwareRenderer::GlyphRun
{
    Rectangle<int> clip;
    Typeface::Ptr typeface;
    float brightening = 1.0f;
    LinuxFbGlyphFont font;
    std::optional<Image::BitmapData> pixels;
};

bool LinuxFbSoftwareRenderer::beginGlyphRun (GlyphRun& run)
{
    auto& state = *stack;
    auto* region = asRectangleList (state.clip.get());

    if (region == nullptr || region->clip.getNumRectangles() != 1 || ! state.transform.isOnlyTranslated
        || ! state.fillType.isColour() || state.image.getFormat() != Image::ARGB)
        return false;

    run.typeface = state.font.getTypefacePtr();

    if (run.typeface == nullptr)
        return false;

    run.clip = region->clip.getRectangle (0);
    const auto brightness = state.fillType.colour.getBrightness() - 0.5f;
    run.brightening = 1.0f + 1.6f * brightness;
    run.font = { run.typeface.get(),
                 state.font.getHeight(),
                 state.font.getHorizontalScale(),
                 run.typeface->isHinted(),
                 brightness > 0.0f ? (int) (run.brightening * 256.0f) : 0,
                 state.transform.offset.toFloat() };
    run.pixels.emplace (state.image, Image::BitmapData::readWrite);
    return run.pixels->pixelStride == (int) sizeof (PixelARGB);
}

bool LinuxFbSoftwareRenderer::drawGlyphInRun (const GlyphRun& run, int glyphNumber, const AffineTransform& trans)
{
    if (! trans.isOnlyTranslation())
        return false;

    auto& state = *stack;
    const auto place = placeGlyph (run.font, glyphNumber, trans.getTranslationX(), trans.getTranslationY());

    if (! place.has_value())
        return false;

    const auto& shape = GlyphShapes::getInstance().get (place->key, state.font, place->move, run.brightening);

    if (shape.kind == GlyphShapes::Shape::Kind::empty)
        return true;

    const auto placed = shape.bounds + place->whole;
    const auto& pixels = *run.pixels;

    // Clipped by JUCE, a shape that straddles the clip loses edges.
    if (shape.kind != GlyphShapes::Shape::Kind::coverage || ! run.clip.contains (placed)
        || ! Rectangle<int> (pixels.width, pixels.height).contains (placed))
        return false;

    blendCoverage (pixels, placed, shape.levels.data(), state.fillType.colour.getPixelARGB());
    return true;
}

bool LinuxFbSoftwareRenderer::drawLineInRun (const GlyphRun& run, const PlacedGlyph* glyphs, int count, float dx, float dy, LineCoverage& line)
{
    auto& state = *stack;
    const auto& font = state.font;
    const auto placeAt = [&] (int i) -> std::optional<GlyphPlace>
    {
        // GlyphArrangement::draw's translation (x, y) followed by (dx, dy)
        // moves by x + dx and y + dy: its other terms are products by 1 and
        // by 0, exact for a finite y.
        if (! std::isfinite (glyphs[i].y))
            return {};

        return placeGlyph (run.font, glyphs[i].glyph, glyphs[i].x + dx, glyphs[i].y + dy);
    };

    // Where the glyphs land, compared with where the kept coverage has them;
    // listed anew only when they land elsewhere.
    const auto placementsOf = [] (const PlacedGlyph& glyph, const GlyphPlace& place, Point<int> first)
    {
        const auto fromFirst = place.whole - first;
        return std::array<int, 5> { glyph.glyph, fromFirst.x, fromFirst.y, place.key.subPixel, place.key.boundsShift };
    };

    const auto firstPlace = placeAt (0);

    if (! firstPlace.has_value())
        return false;

    const auto first = firstPlace->whole;
    auto same = line.typeface == run.typeface && line.height == run.font.height && line.horizontalScale == run.font.horizontalScale
                && line.levelFactor == run.font.levelFactor && line.placements.size() == (size_t) count * 5;

    for (int i = 0; i < count; ++i)
    {
        const auto place = i == 0 ? firstPlace : placeAt (i);

        if (! place.has_value())
            return false;

        if (same)
        {
            const auto placement = placementsOf (glyphs[i], *place, first);
            same = std::equal (placement.begin(), placement.end(), line.placements.begin() + i * 5);
        }
    }

    if (! same)
    {
        std::vector<GlyphPlace> places;
        std::vector<int> placements;
        places.reserve ((size_t) count);
        placements.reserve ((size_t) count * 5);

        for (int i = 0; i < count; ++i)
        {
            places.push_back (*placeAt (i));
            const auto placement = placementsOf (glyphs[i], places.back(), first);
            placements.insert (placements.end(), placement.begin(), placement.end());
        }

        line.typeface = run.typeface;
        line.height = run.font.height;
        line.horizontalScale = run.font.horizontalScale;
        line.levelFactor = run.font.levelFactor;
        line.placements = std::move (placements);
        line.merged = false;
        line.levels.clear();
        line.bounds = {};

        // The shapes looked up twice: one may be dropped by the next lookup.
        auto& shapes = GlyphShapes::getInstance();

        for (const auto& place : places)
        {
            const auto& shape = shapes.get (place.key, font, place.move, run.brightening);

            if (shape.kind == GlyphShapes::Shape::Kind::juceOnly)
                return false;

            if (shape.kind == GlyphShapes::Shape::Kind::coverage)
            {
                const auto placed = shape.bounds + (place.whole - first);
                line.bounds = line.bounds.isEmpty() ? placed : line.bounds.getUnion (placed);
            }
        }

        // A line larger than a screen's row of text is drawn glyph by glyph,
        // so that a kept line stays small.
        if ((int64) line.bounds.getWidth() * line.bounds.getHeight() > (1 << 18))
            return false;

        line.levels.assign ((size_t) line.bounds.getWidth() * (size_t) line.bounds.getHeight(), 0);

        for (const auto& place : places)
        {
            const auto& shape = shapes.get (place.key, font, place.move, run.brightening);

            if (shape.kind == GlyphShapes::Shape::Kind::coverage
                && ! mergeLevels (line.levels, line.bounds, shape, place.whole - first))
            {
                line.levels.clear();
                return false;
            }
        }

        line.merged = true;
    }

    if (! line.merged)
        return false;

    const auto placed = line.bounds + first;
    const auto& pixels = *run.pixels;

    // Clipped by JUCE, shapes that straddle the clip lose edges.
    if (! run.clip.contains (placed) || ! Rectangle<int> (pixels.width, pixels.height).contains (placed))
        return false;

    blendCoverage (pixels, placed, line.levels.data(), state.fillType.colour.getPixelARGB());
    return true;
}

void LinuxFbSoftwareRenderer::drawGlyph (int glyphNumber, const AffineTransform& trans)
{
    GlyphRun run;

    if (beginGlyphRun (run))
    {
        const std::scoped_lock guard (GlyphShapes::getInstance().lock);

        if (drawGlyphInRun (run, glyphNumber, trans))
            return;
    }

    LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, trans);
}

bool LinuxFbSoftwareRenderer::getPlacedGlyphs (const Font& font, const String& text, GlyphArrangement& arrangement, std::vector<PlacedGlyph>& glyphs)
{
    glyphs.clear();
    // The arrangement's glyphs in order, their numbers as the font finds them.
    Array<int> numbers;
    Array<float> offsets;
    font.getGlyphPositions (text, numbers, offsets);

    if (numbers.size() != arrangement.getNumGlyphs() || font.isUnderlined())
        return false;

    for (int i = 0; i < numbers.size(); ++i)
    {
        const auto& glyph = arrangement.getGlyph (i);

        if (! glyph.isWhitespace())
            glyphs.push_back ({ numbers[i], glyph.getLeft(), glyph.getBaselineY() });
    }

    return true;
}

void LinuxFbSoftwareRenderer::drawGlyphs (const PlacedGlyph* glyphs, int count, float dx, float dy, LineCoverage* line)
{
    jassert (count >= 0);

    if (count <= 0)
        return;

    GlyphRun run;
    const auto inRun = beginGlyphRun (run);
    std::unique_lock<std::mutex> guard (GlyphShapes::getInstance().lock, std::defer_lock);

    if (inRun)
    {
        guard.lock();

        if (line != nullptr && drawLineInRun (run, glyphs, count, dx, dy, *line))
            return;
    }

    const auto move = AffineTransform::translation (dx, dy);

    for (int i = 0; i < count; ++i)
    {
        // The glyph's transform as GlyphArrangement::draw makes it.
        const auto trans = AffineTransform::translation (glyphs[i].x, glyphs[i].y).followedBy (move);

        if (! inRun || ! drawGlyphInRun (run, glyphs[i].glyph, trans))
            LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphs[i].glyph, trans);
    }
}

/** What a text line keeps for the renderer: its glyphs, whether they are
    all it draws, and their coverage as the last draw left it. */
struct LinuxFbScreenRenderer::TextLine::Glyphs
{
    std::vector<LinuxFbSoftwareRenderer::PlacedGlyph> placed;
    bool complete = false;
    LinuxFbSoftwareRenderer::LineCoverage coverage;
};

LinuxFbScreenRenderer::TextLine::TextLine (const Font& font, const String& text)
    : glyphs (std::make_unique<Glyphs>())
{
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);
    glyphs->complete = LinuxFbSoftwareRenderer::getPlacedGlyphs (font, text, arrangement, glyphs->placed);
}

LinuxFbScreenRenderer::TextLine::~TextLine() = default;

void LinuxFbSoftwareRenderer::drawTextLine (const TextLine& line, float dx, float dy)
{
    auto& glyphs = *line.glyphs;

    if (! glyphs.complete)
    {
        line.arrangement.draw (Graphics (*this), AffineTransform::translation (dx, dy));
        return;
    }

    if (! glyphs.placed.empty())
        drawGlyphs (glyphs.placed.data(), (int) glyphs.placed.size(), dx, dy, &glyphs.coverage);
}

} // namespace juce
