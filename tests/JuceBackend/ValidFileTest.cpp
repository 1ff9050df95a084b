// The working folder, the home folder and files of paths from outside, read
// by the backend rather than by JUCE (which decodes them unchecked): for valid
// names they are JUCE's own, to the byte.

#include "JuceBackend/ValidFile.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MalformedText.h"
#include "tests/support/ScopedFolders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

TEST(ValidFile, ValidNamesGiveJucesOwnFoldersAndFiles)
{
    const juce::File temporary = juce::File::createTempFile("");
    const std::string root = temporary.getFullPathName().toStdString();
    const std::string home = root + "/home";
    fs::create_directories(home + "/.config");
    fs::create_directories(root + "/work/sub");
    fs::create_directories(root + "/settings");
    const VxTest::ScopedWorkingFolder working(root + "/work/sub");
    ASSERT_TRUE(working.Entered());

    const struct
    {
        const char* name;
        std::optional<std::string> home;
        // The XDG_CONFIG_HOME line of ~/.config/user-dirs.dirs; none without.
        const char* configLine;
    } cases[] = {
        {"a home", home, nullptr},
        {"a home with a trailing slash and a dot", home + "/./", nullptr},
        {"a relative home", "../../home", nullptr},
        {"no HOME: the passwd entry's", std::nullopt, nullptr},
        {"a settings folder named by user-dirs.dirs", home, "  XDG_CONFIG_HOME=\"$HOME/../settings\""},
        {"a relative one", home, "XDG_CONFIG_HOME='../../settings'"},
        {"one that is no folder", home, "XDG_CONFIG_HOME=\"$HOME/missing\""},
        {"an empty one", home, "XDG_CONFIG_HOME="},
    };
    const char* const paths[] = {"",           "picture.png", "./a/../b.png", "../c.png",
                                 "/etc/d.png", "~",           "~/e.png",      "~root/f.png"};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VxTest::ScopedHome scopedHome(c.home);
        fs::remove(home + "/.config/user-dirs.dirs");
        if (c.configLine != nullptr)
            std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                            << c.configLine << "\n";
        for (const auto type : {juce::File::userHomeDirectory, juce::File::userApplicationDataDirectory,
                                juce::File::commonApplicationDataDirectory})
        {
            EXPECT_EQ(Vx::SpecialFolder(type).getFullPathName(), juce::File::getSpecialLocation(type).getFullPathName())
                << type;
        }
        const juce::File jucesWorkingFolder = juce::File::getCurrentWorkingDirectory();
        EXPECT_EQ(Vx::WorkingFolder().getFullPathName(), jucesWorkingFolder.getFullPathName());
        for (const char* path : paths)
            EXPECT_EQ(Vx::FileAtPath(path).getFullPathName(), jucesWorkingFolder.getChildFile(path).getFullPathName())
                << path;
    }
    fs::remove_all(root);
}

// Each case runs in a child started in a folder whose name is no valid UTF-8:
// were JUCE to read that folder itself, its decoder would write past its
// buffer (the sanitizer build's child dies of it).
int InMalformedWorkingFolder(const std::string& root, const std::function<int()>& body)
{
    const std::string malformed = root + "/" + VxTest::kMalformedName;
    fs::create_directories(malformed);
    const auto result = VxTest::RunInChild([&] {
        const VxTest::ScopedWorkingFolder working(malformed);
        return working.Entered() ? body() : 100;
    });
    if (result.timedOut || !WIFEXITED(result.status))
        return -1;
    return WEXITSTATUS(result.status);
}

// A path that climbs above the root stays at the root, as the kernel reads
// it; JUCE would make it relative and place it in the working folder, which
// it reads and decodes itself.
TEST(ValidFile, PathsClimbingAboveTheRootStayAtTheRoot)
{
    const std::string root = juce::File::createTempFile("").getFullPathName().toStdString();
    const struct
    {
        const char* path;
        std::optional<std::string> home;
        const char* named;
    } cases[] = {
        {"/a/../../b", std::nullopt, "/b"},
        {"/..", std::nullopt, "/"},
        {"/../x", std::nullopt, "/x"},
        {"//..", std::nullopt, "/"},
        {"/a/./b//c/../d/", std::nullopt, "/a/b/d"},
        {"~/../../..", "/h/o", "/"},
        {"~/x", "/a/../..", "/x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(InMalformedWorkingFolder(root,
                                           [&] {
                                               const VxTest::ScopedHome home(c.home);
                                               return Vx::FileAtPath(c.path).getFullPathName().toStdString() == c.named
                                                          ? 0
                                                          : 1;
                                           }),
                  0);
    }
    EXPECT_EQ(InMalformedWorkingFolder(
                  root,
                  [] {
                      const VxTest::ScopedHome home("/a/../..");
                      return Vx::SpecialFolder(juce::File::userHomeDirectory).getFullPathName() == "/" ? 0 : 1;
                  }),
              0)
        << "a home above the root";
    fs::remove_all(root);
}

// Without a home, a path through "~" names nothing, and so do the home and
// the settings' folder: "~/a" is no "/a", nor are the settings "/.config".
TEST(ValidFile, WithoutAHomeNothingIsNamedThroughIt)
{
    for (const std::string home : {"", "~", "~/x"})
    {
        SCOPED_TRACE("HOME=" + home);
        const VxTest::ScopedHome scoped(home);
        EXPECT_EQ(Vx::FileAtPath("~/a"), juce::File());
        EXPECT_EQ(Vx::FileAtPath("~"), juce::File());
        EXPECT_EQ(Vx::SpecialFolder(juce::File::userHomeDirectory), juce::File());
        EXPECT_EQ(Vx::SpecialFolder(juce::File::userApplicationDataDirectory), juce::File());
    }
    EXPECT_EQ(Vx::FileAtPath("~no-such-user-here/a"), juce::File());
}

// What the process starts with is checked once: a working folder whose name
// is no whole UTF-8 is left for the root, and variables JUCE reads whose text
// is none are dropped, each with a line; valid ones stay as they are.
TEST(ValidFile, TheStartingInputsSetAsideWhatIsNoValidUtf8)
{
    const std::string root = juce::File::createTempFile("").getFullPathName().toStdString();
    const auto result = InMalformedWorkingFolder(root, [] {
        ::setenv("HOME", ("/" + VxTest::kMalformedName).c_str(), 1);
        ::setenv("XDG_DATA_HOME", "/valid/data", 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("JUCE_FONT_PATH", ("/fonts;/" + VxTest::kMalformedName).c_str(), 1);
        VxTest::CaptureStderr capture;
        Vx::CheckStartingInputs();
        const std::string told = capture.Finish();
        std::vector<char> buffer(4096);
        if (::getcwd(buffer.data(), buffer.size()) == nullptr || std::string(buffer.data()) != "/")
            return 1;
        if (std::getenv("HOME") != nullptr || std::getenv("JUCE_FONT_PATH") != nullptr)
            return 2;
        if (std::getenv("XDG_DATA_HOME") == nullptr || std::string(std::getenv("XDG_DATA_HOME")) != "/valid/data")
            return 3;
        const std::string lines[] = {"The working folder's name is no valid UTF-8 (/", "): working in / instead\n",
                                     "HOME is no valid UTF-8 (/" + VxTest::kMalformedNameMadeValid + "): left unset\n",
                                     "JUCE_FONT_PATH is no valid UTF-8 (/fonts;/" + VxTest::kMalformedNameMadeValid +
                                         "): left unset\n"};
        for (const auto& line : lines)
        {
            if (told.find(line) == std::string::npos)
                return 4;
        }
        return told.find("XDG") == std::string::npos ? 0 : 5;
    });
    EXPECT_EQ(result, 0);

    // A valid start is left alone, and says nothing.
    const VxTest::ScopedWorkingFolder working(root);
    ASSERT_TRUE(working.Entered());
    const VxTest::ScopedHome home(root);
    VxTest::CaptureStderr capture;
    Vx::CheckStartingInputs();
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_EQ(Vx::WorkingFolder().getFullPathName().toStdString(), root);
    EXPECT_EQ(std::string(std::getenv("HOME")), root);
    fs::remove_all(root);
}
} // namespace
