/*
    The Linux side of JUCE's FreeType typefaces: the folders its typeface list
    scans and the entry points that reach the list.  JUCE's own version reads
    JUCE_FONT_PATH, XDG_DATA_HOME, HOME (for "~" in fonts.conf) and the working
    folder itself and hands their bytes to its decoder unchecked, which writes
    past its buffer on malformed UTF-8.  Here every such text passes the
    backend's conversion (Vx::ToJuceString, Vx::FileAtPath); which folders are
    scanned, and which typefaces stand for the default names, is JUCE's choice.
*/

#include "JuceBackend/ValidFile.h"
#include "JuceBackend/ValidUtf8.h"
#include "juce_linuxfb_Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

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

    // Set while a list is made that must scan no folder.
    bool listNoFolders = false;

    /*  JUCE's typeface list asks for the working folder (File::getCurrentWorkingDirectory)
        for every folder it scans, although each folder here is absolute.  Where
        that folder's name is no valid UTF-8, it is set aside for the scan: the
        root folder is the working folder until the scan ends, and then the
        process goes straight back to its own, by descriptor.  For that moment a
        relative path on another thread would name a file below the root folder;
        the list is made once, at the first text.
    */
    class DecodableWorkingFolder
    {
    public:
        DecodableWorkingFolder()
        {
            if (Vx::JuceMayReadWorkingFolder())
                return;

            held = ::open (".", O_PATH | O_DIRECTORY | O_CLOEXEC);

            if (held < 0 || ::chdir ("/") != 0)
            {
                logBackendFailure ("Fonts: the working folder's name is no valid UTF-8 and it cannot be set aside: "
                                   "no font folder is scanned",
                                   errno);
                decodable = false;
            }
        }

        ~DecodableWorkingFolder()
        {
            if (held < 0)
                return;

            if (decodable && ::fchdir (held) != 0)
                logBackendFailure ("Fonts: cannot go back to the working folder after the scan", errno);

            ::close (held);
        }

        // Whether JUCE may now read the working folder.
        bool decodable = true;

    private:
        int held = -1;

        JUCE_DECLARE_NON_COPYABLE (DecodableWorkingFolder)
    };

    FTTypefaceList& typefaceList()
    {
        if (auto* list = FTTypefaceList::getInstanceWithoutCreating())
            return *list;

        const DecodableWorkingFolder working;
        listNoFolders = ! working.decodable;
        auto* list = FTTypefaceList::getInstance();
        listNoFolders = false;
        return *list;
    }
} // namespace linuxfb_fonts

StringArray FTTypefaceList::getDefaultFontDirectories()
{
    using namespace linuxfb_fonts;

    if (listNoFolders)
        return {};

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

                    name = Vx::FileAtPath (dataHome.toRawUTF8()).getChildFile (name).getFullPathName();
                }

                names.add (name);
            }
        }
    }

    if (names.isEmpty())
        names.add ("/usr/X11R6/lib/X11/fonts");

    // Each folder absolute, "~" and relative names placed by the backend's own
    // reads of the home and working folders; one that cannot be placed (a
    // relative name with no working folder) is left out.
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
    auto& list = linuxfb_fonts::typefaceList();
    const linuxfb_fonts::DecodableWorkingFolder working;

    if (working.decodable)
        list.scanFontPaths (StringArray (folder.getFullPathName()));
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
