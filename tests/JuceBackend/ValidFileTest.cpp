// The working folder, the home folder and files of paths from outside, read
// by the backend rather than by JUCE (which decodes them unchecked): for valid
// names they are JUCE's own, to the byte.

#include "JuceBackend/ValidFile.h"

#include "tests/support/ScopedFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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
} // namespace
