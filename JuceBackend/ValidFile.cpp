#include "JuceBackend/ValidFile.h"

#include "JuceBackend/ValidUtf8.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

    // The home folder of the user "~name" names, from the passwd entry; none
    // for an unknown user or one whose home is no absolute path.
    juce::File userHomeFolder (const juce::String& user)
    {
        std::vector<char> buffer (4096);
        passwd entry {};
        passwd* found = nullptr;

        while (::getpwnam_r (user.toRawUTF8(), &entry, buffer.data(), buffer.size(), &found) == ERANGE
               && buffer.size() < (1u << 20))
            buffer.resize (buffer.size() * 2);

        if (found == nullptr)
            return {};

        const auto path = ToJuceString (found->pw_dir);
        return path.startsWithChar ('/') ? fileAtValidPath (path) : juce::File();
    }

    // An absolute path without ".", ".." or empty names, as the kernel reads
    // it: ".." at the root stays at the root ("/../x" names "/x").  JUCE makes
    // such a path relative ("/a/../../b" becomes "b") and then places it in
    // the working folder, which it reads and decodes itself.
    juce::String normalPath (const juce::String& absolute)
    {
        juce::StringArray names;
        names.addTokens (absolute, "/", "");

        juce::StringArray kept;

        for (const auto& name : names)
        {
            if (name.isEmpty() || name == ".")
                continue;

            if (name == "..")
            {
                if (! kept.isEmpty())
                    kept.remove (kept.size() - 1);
            }
            else
                kept.add (name);
        }

        return "/" + kept.joinIntoString ("/");
    }

    // A valid path where WorkingFolder().getChildFile would put it, with "~"
    // expanded here (JUCE would read HOME and the passwd entry itself), made
    // normal before JUCE sees it; none where it names nothing: "~" without a
    // home, "~name" of no user, a relative path without a working folder.
    juce::File fileAtValidPath (const juce::String& path)
    {
        juce::File base;
        juce::String rest;

        if (path.startsWithChar ('~'))
        {
            const auto user = path.substring (1).upToFirstOccurrenceOf ("/", false, false);
            base = user.isEmpty() ? homeFolder() : userHomeFolder (user);
            rest = path.substring (1 + user.length());
        }
        else if (path.startsWithChar ('/'))
        {
            return juce::File (normalPath (path));
        }
        else
        {
            base = WorkingFolder();
            rest = "/" + path;
        }

        return base == juce::File() ? juce::File() : juce::File (normalPath (base.getFullPathName() + rest));
    }

    // JUCE's choice for the user's application data: the XDG_CONFIG_HOME line
    // of ~/.config/user-dirs.dirs when it names a folder, else ~/.config.
    juce::File configFolder()
    {
        const auto homeFile = homeFolder();

        if (homeFile == juce::File())
            return {};

        const auto home = homeFile.getFullPathName();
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

void CheckStartingInputs()
{
    std::vector<char> buffer;

    if (readWorkingFolder (buffer))
    {
        const auto valid = ToValidUtf8 (buffer.data());

        if (valid != buffer.data())
        {
            if (::chdir ("/") == 0)
                std::fprintf (stderr, "The working folder's name is no valid UTF-8 (%s): working in / instead\n", valid.c_str());
            else
                std::fprintf (stderr, "The working folder's name is no valid UTF-8 (%s) and / cannot be entered: %s\n", valid.c_str(), std::strerror (errno));
        }
    }

    for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "JUCE_FONT_PATH" })
    {
        const char* value = std::getenv (name);

        if (value == nullptr)
            continue;

        const auto valid = ToValidUtf8 (value);

        if (valid != value)
        {
            std::fprintf (stderr, "%s is no valid UTF-8 (%s): left unset\n", name, valid.c_str());
            ::unsetenv (name);
        }
    }
}

} // namespace Vx
