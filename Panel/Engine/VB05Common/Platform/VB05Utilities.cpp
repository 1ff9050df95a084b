/*
 * Gives the platform code its file, directory, text and shell helpers: reading the first word of a
 * file, writing a whole file, checking and listing paths, quoting a shell argument, finding a
 * NAME=value line in tool output, and running a script text from a temporary file. Every
 * file-system path passes through MapSystemPath before use, while ListDirectory hands back paths
 * still unmapped. File and stream failures come back as false or -1 instead of exceptions, and
 * ExecuteScript also reports its failures through the tracer.
 */
#include "Panel/Engine/VB05Common/Platform/VB05Utilities.h"

#include "JuceBackend/SystemPath.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Vx::VB05
{
namespace
{
using String = StringT<char, unsigned short>;

// Temporary scripts: a file per run, never two alike.
constexpr char kScriptTemplate[] = "/tmp/testapp-script-XXXXXX";

std::string Mapped(const String& path)
{
    return MapSystemPath(std::string(path.GetCString()));
}

// Leading spaces, tabs, carriage returns and line feeds.
bool IsBlank(char character)
{
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

void TraceScriptFailure(const char* message)
{
    DebugTracer::Get().Trace(-1, "%s", message);
}
} // namespace

bool ReadFirstToken(const String& path, String& token)
{
    try
    {
        std::ifstream stream(Mapped(path));
        if (!stream.is_open())
            return false;
        std::string word;
        // Leading whitespace is skipped. An empty or blank file sets only failbit, not badbit, so
        // the call is still true, with an empty token.
        stream >> word;
        if (stream.bad())
            return false;
        token.Assign(word.c_str());
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool WriteFile(const String& path, const String& text)
{
    try
    {
        std::ofstream stream(Mapped(path), std::ios::out | std::ios::trunc);
        if (!stream.is_open())
            return false;
        stream.write(text.GetCString(), text.GetLength());
        // A sysfs attribute refuses a value when the buffered text reaches
        // it, which is at the close: that failure counts too.
        stream.close();
        return !stream.fail();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool FileExists(const String& path)
{
    // Opened read-write, so a path that exists but cannot be opened for writing, such as a
    // directory or a read-only file, counts as absent.
    const int fd = ::open(Mapped(path).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool ListDirectory(const String& directory, bool includeFiles, bool includeDirectories, const String& prefix,
                   StringArrayT<char, unsigned short>& list)
{
    // Cleared first, so a directory that cannot be opened leaves an empty list with false.
    list.RemoveAll();
    DIR* const entries = ::opendir(Mapped(directory).c_str());
    if (entries == nullptr)
        return false;
    const std::size_t prefixLength = static_cast<std::size_t>(prefix.GetLength());
    while (const dirent* entry = ::readdir(entries))
    {
        const char* const name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        String path(directory);
        path.Append(String("/"));
        path.Append(String(name));
        struct stat status
        {
        };
        // stat follows symbolic links, so a link is listed as what it points to, and an entry that
        // cannot be stat'ed is skipped.
        if (::stat(Mapped(path).c_str(), &status) != 0)
            continue;
        const bool isDirectory = S_ISDIR(status.st_mode);
        if (isDirectory ? !includeDirectories : !includeFiles)
            continue;
        // The prefix is matched against the entry's name, not the full path; an empty prefix keeps
        // every entry.
        if (prefixLength != 0 && std::strncmp(name, prefix.GetCString(), prefixLength) != 0)
            continue;
        // Each path joins the unmapped directory and the name, in the order readdir gives, which
        // is not sorted.
        list.Add(path);
    }
    ::closedir(entries);
    return true;
}

String QuoteShellArgument(const String& text)
{
    std::string quoted("'");
    for (const char* character = text.GetCString(); *character != '\0'; ++character)
    {
        // Each quote closes the quoted run, adds an escaped quote and reopens the run: it's
        // becomes 'it'\''s', and an empty text becomes ''.
        if (*character == '\'')
            quoted += "'\\''";
        else
            quoted += *character;
    }
    quoted += '\'';
    return String(quoted.c_str());
}

bool FindBootVariable(const String& output, const char* name, String& value)
{
    const std::string key = std::string(name) + "=";
    const std::string text(output.GetCString(), static_cast<std::size_t>(output.GetLength()));
    for (std::size_t start = 0; start < text.size();)
    {
        // A line ends at "\n" or at the end of the text; a "\r" before the "\n" stays in the value
        // for the caller to trim.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // The key must start the line and the first match wins: for "serial#", the output
        // "serial#=AB12\n" gives "AB12", while "xserial#=..." does not match.
        if (text.compare(start, key.size(), key) == 0)
        {
            value = String(text.substr(start + key.size(), end - start - key.size()).c_str());
            return true;
        }
        start = end + 1;
    }
    return false;
}

namespace detail
{
int ExecuteScript(const String& script)
{
    const char* text = script.GetCString();
    const char* start = text;
    while (IsBlank(*start))
        ++start;
    // A text of blanks only is written as it is.
    if (*start == '\0')
        start = text;
    const std::size_t length = std::strlen(start);

    const std::string pathTemplate = MapSystemPath(kScriptTemplate);
    // mkstemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // mapped template.
    std::vector<char> path(pathTemplate.begin(), pathTemplate.end());
    path.push_back('\0');
    int fd = ::mkstemp(path.data());
    if (fd < 0)
    {
        TraceScriptFailure("VB05::detail::ExecuteScript: mkstemp failed");
        return -1;
    }

    const char* failure = nullptr;
    // Each step runs only after the previous one succeeded, and the first failure is the one
    // traced.
    if (::write(fd, start, length) != static_cast<ssize_t>(length))
        failure = "VB05::detail::ExecuteScript: write failed";
    else if (::fchmod(fd, 0700) != 0)
        failure = "VB05::detail::ExecuteScript: chmod failed";
    else
    {
        const int closed = ::close(fd);
        // The descriptor is gone whatever close answered.
        fd = -1;
        if (closed != 0)
            failure = "VB05::detail::ExecuteScript: close failed";
    }
    if (failure != nullptr)
    {
        TraceScriptFailure(failure);
        if (fd >= 0)
            ::close(fd);
        ::unlink(path.data());
        return -1;
    }

    // The temporary path is quoted for the shell; sh -v echoes each script line as it reads it,
    // between the two trace marks.
    const String command = String("sh -v ") + QuoteShellArgument(String(path.data()));
    DebugTracer::Get().Trace(-1, ">>> script start <<<");
    // std::system's raw status is returned, which on POSIX is a wait status rather than the
    // script's plain exit code; the -1 returns above mark failures before the run.
    const int status = std::system(command.GetCString());
    DebugTracer::Get().Trace(-1, ">>> script end <<<");
    ::unlink(path.data());
    return status;
}
} // namespace detail
} // namespace Vx::VB05
