#pragma once

// The process's home folder ($HOME) and working folder, set for a scope and
// given back byte for byte afterwards (names that are no valid UTF-8 too).

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace VxTest
{
// HOME as given (unset for none) while it lives.
class ScopedHome
{
public:
    explicit ScopedHome(const std::optional<std::string>& home) : mSaved(Current()) { Set(home); }
    ~ScopedHome() { Set(mSaved); }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    static std::optional<std::string> Current()
    {
        const char* home = std::getenv("HOME");
        return home == nullptr ? std::nullopt : std::optional<std::string>(home);
    }

    static void Set(const std::optional<std::string>& home)
    {
        if (home)
            ::setenv("HOME", home->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

    const std::optional<std::string> mSaved;
};

// The working folder while it lives; Entered() says whether it could be.
class ScopedWorkingFolder
{
public:
    explicit ScopedWorkingFolder(const std::string& folder)
        : mSaved(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), mEntered(mSaved >= 0 && ::chdir(folder.c_str()) == 0)
    {
    }

    ~ScopedWorkingFolder()
    {
        if (mSaved < 0)
            return;
        static_cast<void>(::fchdir(mSaved));
        ::close(mSaved);
    }

    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

    bool Entered() const { return mEntered; }

private:
    const int mSaved;
    const bool mEntered;
};
} // namespace VxTest
