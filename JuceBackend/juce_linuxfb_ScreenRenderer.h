#pragma once

// The screens' software renderer as the framework draws with it.  The renderer
// itself, its glyph coverages and its tests' entry points are the backend's own
// (native/juce_linuxfb_SoftwareRenderer.h).

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace juce
{

/** JUCE's software renderer, the same to the bit, with the calls that a
    window's drawing needs beyond JUCE's context. */
class LinuxFbScreenRenderer : public LowLevelGraphicsSoftwareRenderer
{
public:
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    /** The screens' renderer, drawing into the whole image. */
    static std::unique_ptr<LinuxFbScreenRenderer> create (const Image& image);

    /** Blends a row of premultiplied pixels onto another as JUCE's blend does,
        with each run of opaque pixels copied as a block and transparent ones
        skipped: the target is read only under translucent pixels. */
    static void blendRow (PixelARGB* dest, const PixelARGB* src, int width) noexcept;

    /** A line of text laid out in a font from (0, 0) on the baseline, as
        GlyphArrangement::addLineOfText lays it out, with what the renderer
        keeps of its glyphs from one draw for the next. */
    class TextLine
    {
    public:
        TextLine (const Font& font, const String& text);
        ~TextLine();

        const GlyphArrangement& getArrangement() const noexcept { return arrangement; }

    private:
        friend class LinuxFbSoftwareRenderer;
        struct Glyphs;

        GlyphArrangement arrangement;
        std::unique_ptr<Glyphs> glyphs;

        JUCE_DECLARE_NON_COPYABLE (TextLine)
    };

    /** Draws the line moved by (dx, dy) in the current font and colour, as
        GlyphArrangement::draw draws its arrangement there. */
    virtual void drawTextLine (const TextLine& line, float dx, float dy) = 0;

    /** Sets the current state's origin and clip as restoring the state saved
        when drawing began (the whole image, no transform), then setOrigin
        (origin) and clipToRectangle (clip) would, keeping the clip's storage:
        a pair of save and restore costs a state and a clip allocated and
        freed.  The fill, font and other settings stay as they are.  False,
        and nothing changed, when the current clip is empty or shared with a
        saved state, or drawing began on part of the image or moved: then
        JUCE's own calls must do it. */
    virtual bool resetOriginAndClip (Point<int> origin, Rectangle<int> clip) noexcept = 0;
};

} // namespace juce
