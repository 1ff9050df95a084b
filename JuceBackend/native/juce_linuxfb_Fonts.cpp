/*
    The Linux side of JUCE's FreeType typefaces: the folders its typeface list
    scans and the entry points that reach the list.  JUCE's own version reads
    JUCE_FONT_PATH, XDG_DATA_HOME, HOME (for "~" in fonts.conf) and the working
    folder itself and hands their bytes to its decoder unchecked, which writes
    past its buffer on malformed UTF-8; its walk through the folders does the
    same with every entry's name, and follows links to folders without end.
    Here every such text passes the backend's conversion (Vx::ToJuceString,
    Vx::FileAtPath), and the backend walks the folders itself: JUCE's list is
    handed only font files whose paths are whole UTF-8.  Which folders are
    scanned, and which typefaces stand for the default names, is JUCE's choice.
*/

#include "JuceBackend/ValidFile.h"
#include "JuceBackend/ValidUtf8.h"
#include "juce_linuxfb_Log.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace juce
{

namespace linuxfb_fonts
{
    // An environment variable's text, made valid; empty when it is not set.
    String environmentText (const char* name)
    {
        const char* value = std::getenv (name);
        return value == nullptr ? String() : Vx::ToJuceString (value);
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

    /*  The font files below some folders, found without JUCE's directory
        iterator.  An entry whose name is no whole UTF-8 is skipped with a
        line on stderr; links are followed, as JUCE's walk follows them, but
        each folder is entered once (by its device and inode), so that a link
        back up ends there; and the walk stops at a depth and a count of
        entries that no font folder comes near.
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
                    else
                        logBackendFailure ("Fonts: a folder deeper than " + String (maxDepth)
                                           + " below a font folder is not scanned: " + Vx::ToJuceString (path.c_str()));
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
    };

    /*  JUCE's list adds a font file's faces in a private member, and scans
        folders only with its own walk.  An explicit instantiation may name a
        private member: this one hands out a pointer to that member, so that
        the list is given the files of the backend's walk.
    */
    using ScanFontMember = void (FTTypefaceList::*) (const File&);
    ScanFontMember scanFontMember();

    template <ScanFontMember member>
    struct ScanFontAccess
    {
        friend ScanFontMember scanFontMember() { return member; }
    };

    template struct ScanFontAccess<&FTTypefaceList::scanFont>;

    // Adds the faces of the font files below the folders, in JUCE's order.
    void scanFolders (FTTypefaceList& list, const StringArray& folders)
    {
        FontFileWalk walk;

        for (const auto& folder : folders)
            walk.walk (folder.toStdString());

        for (const auto& file : walk.getFiles())
            (list.*scanFontMember()) (Vx::FileAtPath (file.c_str()));

        // JUCE's scan of no folder only puts the faces in its order.
        list.scanFontPaths ({});
    }

    // The list, made and filled at first use, and again after JUCE's shutdown
    // deleted it (it is DeletedAtShutdown).  JUCE's typefaces reach it only
    // after this made it.
    FTTypefaceList& typefaceList()
    {
        if (auto* list = FTTypefaceList::getInstanceWithoutCreating())
            return *list;

        auto& list = *FTTypefaceList::getInstance();
        scanFolders (list, fontFolders());
        return list;
    }
} // namespace linuxfb_fonts

// JUCE's list scans these folders itself when it is made: none, so that it
// neither reads the working folder nor walks a folder with its own iterator;
// the backend's walk fills it (linuxfb_fonts::typefaceList).
StringArray FTTypefaceList::getDefaultFontDirectories()
{
    return {};
}

Typeface::Ptr Typeface::createSystemTypefaceFor (const Font& font)
{
    linuxfb_fonts::typefaceList();
    return new FreeTypeTypeface (font);
}

Typeface::Ptr Typeface::createSystemTypefaceFor (const void* data, size_t dataSize)
{
    linuxfb_fonts::typefaceList();
    return new FreeTypeTypeface (data, dataSize);
}

void Typeface::scanFolderForFonts (const File& folder)
{
    linuxfb_fonts::scanFolders (linuxfb_fonts::typefaceList(), StringArray (folder.getFullPathName()));
}

StringArray Font::findAllTypefaceNames()
{
    return linuxfb_fonts::typefaceList().findAllFamilyNames();
}

StringArray Font::findAllTypefaceStyles (const String& family)
{
    return linuxfb_fonts::typefaceList().findAllTypefaceStyles (family);
}

bool TextLayout::createNativeLayout (const AttributedString&)
{
    return false;
}

namespace linuxfb_fonts
{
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

    struct DefaultFamilies
    {
        DefaultFamilies()
        {
            auto& list = typefaceList();
            StringArray names;

            list.getSansSerifNames (names);
            sans = pickFamily (names, { "Verdana", "Bitstream Vera Sans", "Luxi Sans", "Liberation Sans", "DejaVu Sans", "Sans" });
            names.clear();
            list.getSerifNames (names);
            serif = pickFamily (names, { "Bitstream Vera Serif", "Times", "Nimbus Roman", "Liberation Serif", "DejaVu Serif", "Serif" });
            names.clear();
            list.getMonospacedNames (names);
            fixed = pickFamily (names, { "DejaVu Sans Mono", "Bitstream Vera Sans Mono", "Sans Mono", "Liberation Mono", "Courier", "DejaVu Mono", "Mono" });
        }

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

        String sans, serif, fixed;
    };
} // namespace linuxfb_fonts

Typeface::Ptr Font::getDefaultTypefaceForFont (const Font& font)
{
    static const linuxfb_fonts::DefaultFamilies defaults;

    Font f (font);
    const auto family = defaults.familyFor (font.getTypefaceName());
    f.setTypefaceName (family);

    const auto styles = findAllTypefaceStyles (family);

    if (! styles.contains (font.getTypefaceStyle()))
        f.setTypefaceStyle (styles[0]);

    return Typeface::createSystemTypefaceFor (f);
}

} // namespace juce
