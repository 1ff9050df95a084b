// A stand-in for the tools that only read the system's own files, for the
// simulator: cat reads absolute /sys and /proc paths from the simulated
// device's tree, and uname -r gives the tree's kernel release
// (proc/sys/kernel/osrelease).  The tree is the folder $VX_SIM_ROOT, which the
// simulator sets; without it both are the machine's own tools, as is uname
// with any other option.  Neither is recorded nor answers from a scenario.
// The tool is named by the link it is called through (cat, uname).
//
// A shell expands a pattern in a /sys path against the machine's /sys before
// cat runs; where nothing matched there the pattern reaches cat as written
// and cat expands it inside the tree instead.  A path that matches nothing in
// the tree stays the tree's path, which cat then reports missing: the
// machine's own files are never read in the tree's place.
//
// It is a program rather than a script because scripts run it often (every
// version refresh, every scripted tool's answer): one process where a script
// needed two or three.  cat copies the files itself; with an option, or when
// a file cannot be read, it hands the mapped words to the machine's cat, so
// that options and error messages are exactly the real tool's.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Runs the machine's own tool in this process with these arguments.
[[noreturn]] void execReal (const std::string& tool, const std::vector<std::string>& arguments)
{
    for (const char* folder : { "/bin/", "/usr/bin/" })
    {
        const std::string path = folder + tool;
        if (::access (path.c_str(), X_OK) != 0)
            continue;

        std::vector<char*> words { const_cast<char*> (path.c_str()) };
        for (const auto& argument : arguments)
            words.push_back (const_cast<char*> (argument.c_str()));
        words.push_back (nullptr);
        ::execv (path.c_str(), words.data());
        std::fprintf (stderr, "%s: %s\n", path.c_str(), std::strerror (errno));
        std::exit (126);
    }
    std::fprintf (stderr, "%s: not found\n", tool.c_str());
    std::exit (127);
}

bool isDirectory (const std::string& path)
{
    struct stat status = {};
    return ::stat (path.c_str(), &status) == 0 && S_ISDIR (status.st_mode);
}

// A pattern's existing matches in the tree, sorted as a shell sorts them.
std::vector<std::string> matchesInTree (const std::string& root, const std::string& pattern)
{
    // The root is a folder name, not a pattern.
    std::string escaped;
    for (const char c : root)
    {
        if (std::strchr ("*?[\\", c) != nullptr)
            escaped += '\\';
        escaped += c;
    }

    std::vector<std::string> matches;
    glob_t found {};
    if (::glob ((escaped + pattern).c_str(), 0, nullptr, &found) == 0)
    {
        for (size_t i = 0; i < found.gl_pathc; ++i)
        {
            struct stat status = {};
            if (::stat (found.gl_pathv[i], &status) == 0)
                matches.push_back (found.gl_pathv[i]);
        }
    }
    ::globfree (&found);
    return matches;
}

// The words with each /sys or /proc path taken into the tree.
std::vector<std::string> mapIntoTree (const std::string& root, int count, char** words)
{
    std::vector<std::string> mapped;
    for (int i = 0; i < count; ++i)
    {
        const std::string word = words[i];
        if (word.rfind ("/sys/", 0) != 0 && word.rfind ("/proc/", 0) != 0)
        {
            mapped.push_back (word);
            continue;
        }
        if (word.find_first_of ("*?[") != std::string::npos)
        {
            const auto matches = matchesInTree (root, word);
            if (! matches.empty())
            {
                mapped.insert (mapped.end(), matches.begin(), matches.end());
                continue;
            }
        }
        mapped.push_back (root + word);
    }
    return mapped;
}

int uname (const std::string& root, int count, char** words)
{
    const std::vector<std::string> arguments (words, words + count);
    const std::string release = root + "/proc/sys/kernel/osrelease";
    struct stat status = {};
    if (count == 1 && (arguments[0] == "-r" || arguments[0] == "--kernel-release")
        && ::stat (release.c_str(), &status) == 0 && S_ISREG (status.st_mode))
    {
        // Its first line.
        if (std::FILE* file = std::fopen (release.c_str(), "r"))
        {
            std::string text;
            for (int c; (c = std::fgetc (file)) != EOF && c != '\n';)
                text += static_cast<char> (c);
            std::fclose (file);
            text += '\n';
            return std::fwrite (text.data(), 1, text.size(), stdout) == text.size() && std::fflush (stdout) == 0 ? 0 : 1;
        }
    }
    execReal ("uname", arguments);
}

bool writeAll (const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t> (written);
    }
    return true;
}

// Copies the files (standard input for "-" or none) to standard output.  Any
// option, or a file that cannot be read, goes to the machine's cat instead,
// before anything is written, so that it answers exactly as it does.
int cat (const std::vector<std::string>& words)
{
    for (const auto& word : words)
        if (word.size() > 1 && word[0] == '-')
            execReal ("cat", words);

    struct stat output = {};
    const bool outputIsFile = ::fstat (STDOUT_FILENO, &output) == 0 && S_ISREG (output.st_mode);

    std::vector<int> inputs;
    const auto closeInputs = [&inputs]
    {
        for (const int fd : inputs)
            if (fd != STDIN_FILENO)
                ::close (fd);
    };
    for (const auto& word : words.empty() ? std::vector<std::string> { "-" } : words)
    {
        const int fd = word == "-" ? STDIN_FILENO : ::open (word.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat input = {};
        const bool readable = fd >= 0 && ::fstat (fd, &input) == 0 && ! S_ISDIR (input.st_mode)
                              && ! (outputIsFile && input.st_dev == output.st_dev && input.st_ino == output.st_ino);
        if (fd >= 0)
            inputs.push_back (fd);
        if (! readable)
        {
            closeInputs();
            execReal ("cat", words);
        }
    }

    int status = 0;
    static char buffer[128 * 1024];
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        for (;;)
        {
            const auto got = ::read (inputs[i], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                std::fprintf (stderr, "cat: %s: %s\n", words.empty() ? "-" : words[i].c_str(), std::strerror (errno));
                status = 1;
            }
            if (got <= 0)
                break;
            if (! writeAll (buffer, static_cast<size_t> (got)))
            {
                std::fprintf (stderr, "cat: write error: %s\n", std::strerror (errno));
                closeInputs();
                return 1;
            }
        }
    }
    closeInputs();
    return status;
}

} // namespace

int main (int argc, char** argv)
{
    const char* slash = std::strrchr (argv[0], '/');
    const std::string tool = slash != nullptr ? slash + 1 : argv[0];
    const char* rootVariable = std::getenv ("VX_SIM_ROOT");
    const std::string root = rootVariable != nullptr ? rootVariable : "";

    if (root.empty() || ! isDirectory (root))
        execReal (tool, std::vector<std::string> (argv + 1, argv + argc));

    if (tool == "uname")
        return uname (root, argc - 1, argv + 1);

    const auto words = mapIntoTree (root, argc - 1, argv + 1);
    if (tool != "cat")
        execReal (tool, words);
    return cat (words);
}
