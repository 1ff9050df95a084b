#include "JuceBackend/ValidFile.h"

#include "JuceBackend/ValidUtf8.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace Vx
{

namespace
{

    juce::File fileAtValidPath (const juce::String& path);

    juce::File homeFolder()
    {
        // The product's own code reads no environment variable; this read
        // stands in for JUCE's (File::getSpecialLocation reads HOME, then the
        // passwd entry, just so), so that the bytes pass the conversion.
        const char* home = std::getenv ("HOME");

        if (home == nullptr)
            if (const auto* entry = ::getpwuid (::getuid()))
                home = entry->pw_dir;

        // An empty home names none, and so does one of "~...", which JUCE
        // would expand by itself without end.
        const auto path = ToJuceString (home);
        return path.isEmpty() || path.startsWithChar ('~') ? juce::File() : fileAtValidPath (path);
    }

    // A valid path where WorkingFolder().getChildFile would put it, with "~"
    // expanded by the home folder read here: JUCE would read HOME itself.
    juce::File fileAtValidPath (const juce::String& path)
    {
        if (path == "~" || path.startsWith ("~/"))
            return juce::File (homeFolder().getFullPathName() + path.substring (1));

        // "~name/..." too: JUCE takes that folder from the passwd entry, whole.
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);

        const auto working = WorkingFolder();
        return working == juce::File() ? juce::File() : working.getChildFile (path);
    }

    // JUCE's choice for the user's application data: the XDG_CONFIG_HOME line
    // of ~/.config/user-dirs.dirs when it names a folder, else ~/.config.
    juce::File configFolder()
    {
        const auto home = homeFolder().getFullPathName();
        juce::StringArray lines;
        // JUCE reads files whole and decodes only valid UTF-8 as such.
        juce::File (home + "/.config/user-dirs.dirs").readLines (lines);

        for (const auto& text : lines)
        {
            const auto line = text.trimStart();

            if (! line.startsWith ("XDG_CONFIG_HOME"))
                continue;

            // JUCE makes a File of the text itself, and one of "" names nothing.
            const auto path = line.replace ("$HOME", home).fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
            const auto folder = path.isEmpty() ? juce::File() : fileAtValidPath (path);

            if (folder.isDirectory())
                return folder;
        }

        return juce::File (home + "/.config");
    }

    // getcwd's bytes; none when the working folder cannot be read.
    bool readWorkingFolder (std::vector<char>& buffer)
    {
        buffer.resize (1024);

        while (::getcwd (buffer.data(), buffer.size()) == nullptr)
        {
            if (errno != ERANGE)
                return false;

            buffer.resize (buffer.size() * 2);
        }

        return true;
    }

} // namespace

juce::File WorkingFolder()
{
    std::vector<char> buffer;

    if (! readWorkingFolder (buffer))
        return {};

    const auto path = ToJuceString (buffer.data());
    return path.startsWithChar ('/') ? juce::File (path) : juce::File();
}

bool JuceMayReadWorkingFolder()
{
    std::vector<char> buffer;
    return ! readWorkingFolder (buffer) || ToValidUtf8 (buffer.data()) == buffer.data();
}

juce::File SpecialFolder (juce::File::SpecialLocationType type)
{
    switch (type)
    {
        case juce::File::userHomeDirectory:
            return homeFolder();
        case juce::File::userApplicationDataDirectory:
            return configFolder();
        case juce::File::commonApplicationDataDirectory:
            // A fixed folder: JUCE reads nothing for it.
            return juce::File::getSpecialLocation (type);
        default:
            break;
    }

    jassertfalse;
    return {};
}

juce::File FileAtPath (const char* path)
{
    return fileAtValidPath (ToJuceString (path));
}

} // namespace Vx
