/*
    The device's typefaces, in place of JUCE's FreeType typeface list and its
    Linux font folders: which folders are scanned, which files are taken, which
    faces are listed and the bytes each face is made from are decided here.

    - Folders: JUCE_FONT_PATH, else fonts.conf's, else X11's, as JUCE chooses
      them, but every name passes the backend's conversions (Vx::ToJuceString,
      Vx::FileAtPath): JUCE hands HOME, XDG_DATA_HOME, JUCE_FONT_PATH and the
      working folder to its decoder unchecked, which writes past its buffer
      on malformed UTF-8.
    - The walk is the backend's own (FontFileWalk): names that are no whole
      UTF-8 are skipped, each folder is entered once, depth and entries are
      bounded.  JUCE's follows links without end.
    - The scan opens each file without blocking, takes only a regular file of
      bounded size, reads a collection's header itself and leaves out one that
      claims more faces than any real collection holds (FreeType would read
      its whole table of faces at the open of each of them), and lets FreeType
      read the faces through read calls, never a mapping.
    - A face that text needs is made from the file's bytes, read whole when
      the face is first made: a font file changed, emptied or replaced by a
      FIFO later never reaches the running application.  JUCE keeps only the
      path and lets FreeType map the file again, which blocks on a FIFO and
      dies of SIGBUS when the file is cut short under the mapping.

    Everything here runs on the message thread (or before there is a message
    manager), as JUCE's text does; nothing is locked, and that is asserted.
    The list is made and filled in one step at its first use, and again after
    JUCE's shutdown deleted it; the families that stand for JUCE's default
    names are chosen again whenever it is filled.
*/

#include "JuceBackend/ValidFile.h"
#include "JuceBackend/ValidUtf8.h"
#include "JuceBackend/juce_linuxfb_FontFile.h"
#include "juce_linuxfb_Log.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace juce
{

namespace linuxfb_fonts
{
    bool isFontThread()
    {
        auto* messageManager = MessageManager::getInstanceWithoutCreating();
        return messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager();
    }

    // An environment variable's text, made valid; empty when it is not set.
    String environmentText (const char* name)
    {
        const char* value = std::getenv (name);
        return value == nullptr ? String() : Vx::ToJuceString (value);
    }

    // FreeType's names of a face, made valid; empty where it has none.
    String faceText (const char* text)
    {
        return text == nullptr ? String() : Vx::ToJuceString (text);
    }

    std::unique_ptr<XmlElement> findFontsConfFile()
    {
        for (const char* path : { "/etc/fonts/fonts.conf", "/usr/share/fonts/fonts.conf", "/usr/local/etc/fonts/fonts.conf", "/usr/share/defaults/fonts/fonts.conf" })
            if (auto xml = parseXML (File (path)))
                return xml;

        return {};
    }

    // The folders to scan, as JUCE's own list chooses them: JUCE_FONT_PATH,
    // else fonts.conf's folders, else X11's; each absolute, "~" and relative
    // names placed by the backend's own reads of the home and working folders.
    StringArray fontFolders()
    {
        StringArray names;
        names.addTokens (environmentText ("JUCE_FONT_PATH"), ";,", "");
        names.removeEmptyStrings (true);

        if (names.isEmpty())
        {
            if (auto fontsInfo = findFontsConfFile())
            {
                for (auto* e : fontsInfo->getChildWithTagNameIterator ("dir"))
                {
                    auto name = e->getAllSubText().trim();

                    if (name.isEmpty())
                        continue;

                    if (e->getStringAttribute ("prefix") == "xdg")
                    {
                        auto dataHome = environmentText ("XDG_DATA_HOME");

                        if (dataHome.trimStart().isEmpty())
                            dataHome = "~/.local/share";

                        const auto base = Vx::FileAtPath (dataHome.toRawUTF8());

                        if (base == File())
                            continue;

                        name = base.getChildFile (name).getFullPathName();
                    }

                    names.add (name);
                }
            }
        }

        if (names.isEmpty())
            names.add ("/usr/X11R6/lib/X11/fonts");

        // One that names nothing ("~" without a home, a relative name without
        // a working folder) is left out.
        StringArray folders;

        for (const auto& name : names)
        {
            const auto folder = Vx::FileAtPath (name.toRawUTF8());

            if (folder != File())
                folders.add (folder.getFullPathName());
        }

        folders.removeDuplicates (false);
        return folders;
    }

    /*  The font files below some folders.  An entry whose name is no whole
        UTF-8 is skipped with a line on stderr; links are followed, as JUCE's
        walk follows them, but each folder is entered once (by its device and
        inode), so that a link back up ends there; and the walk stops at a
        depth and a count of entries that no font folder comes near, telling
        each once.
    */
    class FontFileWalk
    {
        using FileStatus = struct stat;

    public:
        static constexpr int maxDepth = 16;
        static constexpr int maxEntries = 100000;

        void walk (const std::string& folder) { enter (folder, 0); }

        // Whole UTF-8 paths of files named .ttf, .pfb, .pcf or .otf (in any
        // case, as JUCE's scan takes them), in the order found.
        const std::vector<std::string>& getFiles() const noexcept { return files; }

    private:
        static bool isFontFile (const std::string& name)
        {
            const auto dot = name.rfind ('.');

            if (dot == std::string::npos)
                return false;

            std::string extension = name.substr (dot + 1);
            std::transform (extension.begin(), extension.end(), extension.begin(), [] (unsigned char c)
                            { return (char) std::tolower (c); });
            return extension == "ttf" || extension == "pfb" || extension == "pcf" || extension == "otf";
        }

        void enter (const std::string& folder, int depth)
        {
            FileStatus info {};

            if (::stat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
                return;

            if (! entered.insert ({ info.st_dev, info.st_ino }).second)
                return;

            DIR* stream = ::opendir (folder.c_str());

            if (stream == nullptr)
                return;

            std::vector<std::pair<std::string, unsigned char>> entries;

            while (const auto* entry = ::readdir (stream))
            {
                const std::string name (entry->d_name);

                if (name == "." || name == "..")
                    continue;

                if (++entryCount > maxEntries)
                {
                    if (! toldTooMany)
                        logBackendFailure ("Fonts: the font folders hold more than " + String (maxEntries)
                                           + " entries; those after are not scanned");

                    toldTooMany = true;
                    break;
                }

                entries.emplace_back (name, entry->d_type);
            }

            ::closedir (stream);
            std::sort (entries.begin(), entries.end());

            const std::string prefix = folder == "/" ? folder : folder + "/";

            for (const auto& [name, type] : entries)
            {
                const auto path = prefix + name;

                if (Vx::ToValidUtf8 (name.c_str()) != name)
                {
                    logBackendFailure ("Fonts: skipped an entry whose name is no valid UTF-8: "
                                       + Vx::ToJuceString (path.c_str()));
                    continue;
                }

                bool isFolder = type == DT_DIR;
                bool isFile = type == DT_REG;

                if (type == DT_LNK || type == DT_UNKNOWN)
                {
                    FileStatus target {};

                    if (::stat (path.c_str(), &target) != 0)
                        continue;

                    isFolder = S_ISDIR (target.st_mode);
                    isFile = S_ISREG (target.st_mode);
                }

                if (isFolder)
                {
                    if (depth < maxDepth)
                        enter (path, depth + 1);
                    else if (! toldTooDeep)
                    {
                        logBackendFailure ("Fonts: folders deeper than " + String (maxDepth)
                                           + " below a font folder are not scanned, the first: " + Vx::ToJuceString (path.c_str()));
                        toldTooDeep = true;
                    }
                }
                else if (isFile && isFontFile (name))
                {
                    files.push_back (path);
                }
            }
        }

        std::set<std::pair<dev_t, ino_t>> entered;
        std::vector<std::string> files;
        int entryCount = 0;
        bool toldTooMany = false;
        bool toldTooDeep = false;
    };

    //==============================================================================
    // FreeType, kept alive by the list and by every face made with it.
    struct Library : public ReferenceCountedObject
    {
        Library()
        {
            if (FT_Init_FreeType (&library) != 0)
            {
                library = nullptr;
                logBackendFailure ("Fonts: FreeType could not be started: no text is drawn");
            }
        }

        ~Library() override
        {
            if (library != nullptr)
                FT_Done_FreeType (library);
        }

        FT_Library library = nullptr;

        using Ptr = ReferenceCountedObjectPtr<Library>;
        JUCE_DECLARE_NON_COPYABLE (Library)
    };

    // A face made from bytes it owns, with its Unicode character map chosen
    // (else its first, when it has any).  Null face when FreeType refused them.
    struct Face : public ReferenceCountedObject
    {
        Face (Library::Ptr lib, std::vector<uint8_t> data, int index)
            : library (std::move (lib)), bytes (std::move (data))
        {
            if (library->library == nullptr
                || FT_New_Memory_Face (library->library, bytes.data(), (FT_Long) bytes.size(), index, &face) != 0)
            {
                face = nullptr;
                return;
            }

            if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
                FT_Set_Charmap (face, face->charmaps[0]);
        }

        ~Face() override
        {
            if (face != nullptr)
                FT_Done_Face (face);
        }

        // Font units from the descender to the ascender: what glyphs are
        // scaled by.  Zero or less for a face that cannot be drawn.
        float getHeight() const noexcept { return face == nullptr ? 0.0f : (float) (face->ascender - face->descender); }

        Library::Ptr library;
        const std::vector<uint8_t> bytes;
        FT_Face face = nullptr;

        using Ptr = ReferenceCountedObjectPtr<Face>;
        JUCE_DECLARE_NON_COPYABLE (Face)
    };

    // A face of a font file as the scan found it.
    struct KnownFace
    {
        std::string path;
        String family, style;
        int index = 0;
        bool isMonospaced = false, isSansSerif = false;
    };

    bool isFamilySansSerif (const String& family)
    {
        for (const char* name : { "Sans", "Verdana", "Arial", "Ubuntu" })
            if (family.containsIgnoreCase (name))
                return true;

        return false;
    }

    // "Regular", "Roman" and "Book" come before bold and italic styles.
    int styleRank (const String& style)
    {
        if (style == "Regular")
            return 0;
        if (style == "Roman")
            return 1;
        if (style == "Book")
            return 2;
        if (style.containsIgnoreCase ("Bold"))
            return 3;
        if (style.containsIgnoreCase ("Italic"))
            return 4;
        return 5;
    }

    // The family that stands for a default name: the first of the choices that
    // is listed, else the first listed that starts with one, else the first
    // that contains one, else the first listed.
    String pickFamily (const StringArray& names, std::initializer_list<const char*> choices)
    {
        for (const char* choice : choices)
            if (names.contains (choice, true))
                return choice;

        for (const char* choice : choices)
            for (const auto& name : names)
                if (name.startsWithIgnoreCase (choice))
                    return name;

        for (const char* choice : choices)
            for (const auto& name : names)
                if (name.containsIgnoreCase (choice))
                    return name;

        return names[0];
    }

    //==============================================================================
    /*  The faces of the font folders, and the faces made of them.  Made and
        filled at first use (get), and again after JUCE's shutdown deleted it;
        typefaces keep the faces they were made with.
    */
    class FontList : private DeletedAtShutdown
    {
    public:
        static FontList& get()
        {
            jassert (isFontThread());

            if (instance == nullptr)
            {
                auto list = std::make_unique<FontList>();
                list->scanFolders (fontFolders());
                instance = list.release();
            }

            return *instance;
        }

        FontList() : library (new Library()) {}

        ~FontList() override
        {
            if (instance == this)
                instance = nullptr;
        }

        // Adds the faces of the font files below the folders.
        void scanFolders (const StringArray& folders)
        {
            FontFileWalk walk;

            for (const auto& folder : folders)
                walk.walk (folder.toStdString());

            for (const auto& file : walk.getFiles())
                scanFile (file);

            sortFaces();
            chooseDefaultFamilies();
        }

        StringArray findAllFamilyNames() const
        {
            std::set<String> families;

            for (const auto& face : faces)
                families.insert (face.family);

            StringArray names;

            for (const auto& family : families)
                names.add (family);

            return names;
        }

        // Regular styles first (the list's order).
        StringArray findAllTypefaceStyles (const String& family) const
        {
            StringArray styles;

            for (const auto& face : faces)
                if (face.family == family)
                    styles.addIfNotAlreadyThere (face.style);

            return styles;
        }

        // The family a default name stands for; other names are themselves.
        String familyFor (const String& name) const
        {
            if (name == Font::getDefaultSansSerifFontName())
                return sans;
            if (name == Font::getDefaultSerifFontName())
                return serif;
            if (name == Font::getDefaultMonospacedFontName())
                return fixed;
            return name;
        }

        // The face of the family in the style, else its regular one, else any
        // of it, made from its file's bytes; null when there is none, or its
        // file can no longer be read as that face (said on stderr).
        Face::Ptr createFace (const String& family, const String& style) const
        {
            const auto* known = findFace (family, style);

            if (known == nullptr)
                known = findFace (family, "Regular");

            if (known == nullptr)
                known = findFace (family, {});

            if (known == nullptr)
                return nullptr;

            const auto what = "Fonts: " + family + " " + known->style + " cannot be drawn from " + Vx::ToJuceString (known->path.c_str()) + ": ";
            FontFile::Reader file (known->path);
            std::vector<uint8_t> bytes;

            if (! file.readAll (bytes))
            {
                logBackendFailure (what + file.getError());
                return nullptr;
            }

            Face::Ptr face = new Face (library, std::move (bytes), known->index);

            if (face->face == nullptr || face->getHeight() <= 0.0f)
            {
                logBackendFailure (what + "it is no longer such a font");
                return nullptr;
            }

            return face;
        }

        // A face of bytes the caller holds, copied.
        Face::Ptr createFace (const void* data, size_t size) const
        {
            const auto* begin = static_cast<const uint8_t*> (data);
            Face::Ptr face = new Face (library, std::vector<uint8_t> (begin, begin + size), 0);
            return face->face != nullptr && face->getHeight() > 0.0f ? face : nullptr;
        }

    private:
        /*  The faces of one file, read through read calls on a descriptor of
            its own: a file cut short meanwhile gives FreeType a short read,
            not a SIGBUS, and one that claims too many faces is left out.
        */
        void scanFile (const std::string& path)
        {
            if (library->library == nullptr)
                return;

            const auto tell = [&path] (const String& why)
            { logBackendFailure ("Fonts: left out " + Vx::ToJuceString (path.c_str()) + ": " + why); };

            FontFile::Reader file (path);

            if (! file.isOpen())
                return tell (file.getError());

            uint8_t head[FontFile::headerSize] {};
            const auto header = FontFile::readHeader (head, file.readAt (0, head, sizeof (head)), file.getSize());

            if (header.kind == FontFile::Header::Kind::tooManyFaces)
                return tell (tooManyFaces (header.faces));

            if (header.kind == FontFile::Header::Kind::malformed)
                return tell ("a font collection without faces, or whose table of faces lies beyond its end");

            FT_StreamRec stream {};
            stream.descriptor.pointer = &file;
            stream.size = (unsigned long) file.getSize();
            stream.read = [] (FT_Stream s, unsigned long offset, unsigned char* buffer, unsigned long count) -> unsigned long
            {
                // A count of 0 is a seek: anything but 0 refuses it.
                if (count == 0)
                    return offset <= s->size ? 0 : 1;

                return (unsigned long) static_cast<FontFile::Reader*> (s->descriptor.pointer)->readAt (offset, buffer, count);
            };

            FT_Open_Args arguments {};
            arguments.flags = FT_OPEN_STREAM;
            arguments.stream = &stream;

            FT_Long count = 1;

            for (FT_Long index = 0; index < count; ++index)
            {
                stream.pos = 0;
                FT_Face face = nullptr;

                if (FT_Open_Face (library->library, &arguments, index, &face) != 0)
                    continue;

                if (index == 0)
                    count = face->num_faces;

                if (count > (FT_Long) FontFile::maxFaces)
                {
                    FT_Done_Face (face);
                    return tell (tooManyFaces ((uint64) count));
                }

                if ((face->face_flags & FT_FACE_FLAG_SCALABLE) != 0)
                {
                    KnownFace known;
                    known.path = path;
                    known.family = faceText (face->family_name);
                    known.style = faceText (face->style_name);
                    known.index = (int) index;
                    known.isMonospaced = (face->face_flags & FT_FACE_FLAG_FIXED_WIDTH) != 0;
                    known.isSansSerif = isFamilySansSerif (known.family);
                    faces.push_back (std::move (known));
                }

                FT_Done_Face (face);
            }
        }

        static String tooManyFaces (uint64 claimed)
        {
            return "it claims " + String (claimed) + " faces, more than the " + String (FontFile::maxFaces) + " any font collection holds";
        }

        // By family, regular styles first, then by style, and the rest only
        // so that the order is whole.
        void sortFaces()
        {
            std::sort (faces.begin(), faces.end(), [] (const KnownFace& a, const KnownFace& b)
                       {
                           const auto key = [] (const KnownFace& f)
                           { return std::make_tuple (std::cref (f.family), styleRank (f.style), std::cref (f.style), f.isSansSerif, f.isMonospaced, f.index, std::cref (f.path)); };
                           return key (a) < key (b); });
        }

        void chooseDefaultFamilies()
        {
            StringArray sansNames, serifNames, fixedNames;

            for (const auto& face : faces)
            {
                if (face.isSansSerif)
                    sansNames.addIfNotAlreadyThere (face.family);
                if (! (face.isSansSerif || face.isMonospaced))
                    serifNames.addIfNotAlreadyThere (face.family);
                if (face.isMonospaced)
                    fixedNames.addIfNotAlreadyThere (face.family);
            }

            sans = pickFamily (sansNames, { "Verdana", "Bitstream Vera Sans", "Luxi Sans", "Liberation Sans", "DejaVu Sans", "Sans" });
            serif = pickFamily (serifNames, { "Bitstream Vera Serif", "Times", "Nimbus Roman", "Liberation Serif", "DejaVu Serif", "Serif" });
            fixed = pickFamily (fixedNames, { "DejaVu Sans Mono", "Bitstream Vera Sans Mono", "Sans Mono", "Liberation Mono", "Courier", "DejaVu Mono", "Mono" });
        }

        const KnownFace* findFace (const String& family, const String& style) const
        {
            for (const auto& face : faces)
                if (face.family == family && (style.isEmpty() || face.style.equalsIgnoreCase (style)))
                    return &face;

            return nullptr;
        }

        static inline FontList* instance = nullptr;

        Library::Ptr library;
        std::vector<KnownFace> faces;
        String sans, serif, fixed;

        JUCE_DECLARE_NON_COPYABLE (FontList)
    };

    //==============================================================================
    /*  An outline in font units as a path scaled by scale, y pointing down:
        on-curve points joined by lines, conic (quadratic) control points
        with the implied on-curve point between two of them, cubic control
        points in pairs.  False for an outline that is not so made.
    */
    bool outlineToPath (const FT_Outline& outline, float scale, Path& path)
    {
        const auto point = [&] (int i)
        { return Point<float> (scale * (float) outline.points[i].x, -scale * (float) outline.points[i].y); };
        const auto tag = [&] (int i)
        { return FT_CURVE_TAG (outline.tags[i]); };

        int start = 0;

        for (int c = 0; c < outline.n_contours; ++c)
        {
            const int end = outline.contours[c];

            if (end < start || end >= outline.n_points)
                return false;

            for (int p = start; p <= end; ++p)
            {
                const auto here = point (p);

                if (p == start)
                {
                    if (tag (p) == FT_CURVE_TAG_CONIC)
                    {
                        // Starts where the contour's end meets it.
                        auto from = point (end);

                        if (tag (end) != FT_CURVE_TAG_ON)
                            from = (here + from) * 0.5f;

                        path.startNewSubPath (from);
                    }
                    else
                    {
                        path.startNewSubPath (here);
                    }
                }

                if (tag (p) == FT_CURVE_TAG_ON)
                {
                    if (p != start)
                        path.lineTo (here);
                }
                else if (tag (p) == FT_CURVE_TAG_CONIC)
                {
                    const int next = p == end ? start : p + 1;
                    auto to = point (next);

                    if (tag (next) == FT_CURVE_TAG_CONIC)
                        to = (here + to) * 0.5f;
                    else
                        ++p;

                    path.quadraticTo (here, to);
                }
                else if (tag (p) == FT_CURVE_TAG_CUBIC)
                {
                    const int next1 = p + 1;
                    const int next2 = p == end - 1 ? start : p + 2;

                    if (p >= end || tag (next1) != FT_CURVE_TAG_CUBIC || tag (next2) != FT_CURVE_TAG_ON)
                        return false;

                    path.cubicTo (here, point (next1), point (next2));
                    p += 2;
                }
            }

            path.closeSubPath();
            start = end + 1;
        }

        return true;
    }

    /*  A typeface whose glyphs come from a face, loaded as text first needs
        them, in units of the face's height, with the face's kerning.
    */
    class FaceTypeface : public CustomTypeface
    {
    public:
        FaceTypeface (Face::Ptr f, const String& name, const String& style)
            : face (std::move (f))
        {
            if (face != nullptr)
                setCharacteristics (name, style, (float) face->face->ascender / face->getHeight(), L' ');
        }

        bool loadGlyphIfPossible (juce_wchar character) override
        {
            jassert (isFontThread());

            if (face == nullptr)
                return false;

            const auto ft = face->face;
            const auto glyphIndex = FT_Get_Char_Index (ft, (FT_ULong) character);

            if (FT_Load_Glyph (ft, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
                || ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
                return false;

            const auto scale = 1.0f / face->getHeight();
            Path shape;

            if (! outlineToPath (ft->glyph->outline, scale, shape))
                return false;

            addGlyph (character, shape, (float) ft->glyph->metrics.horiAdvance * scale);

            if (FT_HAS_KERNING (ft))
                addKerning ((uint32) character, glyphIndex);

            return true;
        }

    private:
        // The kerning of this glyph before every character of the face.
        void addKerning (uint32 character, FT_UInt glyphIndex)
        {
            const auto ft = face->face;
            const auto height = face->getHeight();
            FT_UInt rightGlyphIndex = 0;
            auto rightCharacter = FT_Get_First_Char (ft, &rightGlyphIndex);

            while (rightGlyphIndex != 0)
            {
                FT_Vector kerning {};

                if (FT_Get_Kerning (ft, glyphIndex, rightGlyphIndex, FT_KERNING_UNSCALED, &kerning) == 0 && kerning.x != 0)
                    addKerningPair ((juce_wchar) character, (juce_wchar) rightCharacter, (float) kerning.x / height);

                rightCharacter = FT_Get_Next_Char (ft, rightCharacter, &rightGlyphIndex);
            }
        }

        Face::Ptr face;

        JUCE_DECLARE_NON_COPYABLE (FaceTypeface)
    };
} // namespace linuxfb_fonts

Typeface::Ptr Typeface::createSystemTypefaceFor (const Font& font)
{
    const auto& list = linuxfb_fonts::FontList::get();
    return new linuxfb_fonts::FaceTypeface (list.createFace (font.getTypefaceName(), font.getTypefaceStyle()),
                                            font.getTypefaceName(),
                                            font.getTypefaceStyle());
}

Typeface::Ptr Typeface::createSystemTypefaceFor (const void* data, size_t dataSize)
{
    auto face = linuxfb_fonts::FontList::get().createFace (data, dataSize);
    const auto family = face == nullptr ? String() : linuxfb_fonts::faceText (face->face->family_name);
    const auto style = face == nullptr ? String() : linuxfb_fonts::faceText (face->face->style_name);
    return new linuxfb_fonts::FaceTypeface (std::move (face), family, style);
}

void Typeface::scanFolderForFonts (const File& folder)
{
    linuxfb_fonts::FontList::get().scanFolders (StringArray (folder.getFullPathName()));
}

StringArray Font::findAllTypefaceNames()
{
    return linuxfb_fonts::FontList::get().findAllFamilyNames();
}

StringArray Font::findAllTypefaceStyles (const String& family)
{
    return linuxfb_fonts::FontList::get().findAllTypefaceStyles (family);
}

bool TextLayout::createNativeLayout (const AttributedString&)
{
    return false;
}

Typeface::Ptr Font::getDefaultTypefaceForFont (const Font& font)
{
    const auto& list = linuxfb_fonts::FontList::get();

    Font f (font);
    const auto family = list.familyFor (font.getTypefaceName());
    f.setTypefaceName (family);

    const auto styles = list.findAllTypefaceStyles (family);

    if (! styles.contains (font.getTypefaceStyle()))
        f.setTypefaceStyle (styles[0]);

    return Typeface::createSystemTypefaceFor (f);
}

} // namespace juce
