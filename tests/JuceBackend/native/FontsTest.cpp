// The folders JUCE's typeface list scans, read by the backend: HOME (for "~"
// in fonts.conf and in JUCE_FONT_PATH), XDG_DATA_HOME, JUCE_FONT_PATH and the
// working folder pass the conversion, so that names that are no valid UTF-8
// give the fonts of the folders they can name instead of a write past JUCE's
// buffer.  The list is made once per process: each case makes it in a child.

#include "tests/support/CaptureStderr.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MalformedText.h"
#include "tests/support/ScopedFolders.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const std::string kSystemFonts = "/usr/share/fonts/truetype/dejavu/";

enum Outcome
{
    kAsExpected = 0,
    kOtherFamilies = 10,
    kOtherDefaultFamily,
    kWorkingFolderMoved,
    kNoLine,
};

std::string WorkingFolderBytes()
{
    std::vector<char> buffer(4096);
    return ::getcwd(buffer.data(), buffer.size()) == nullptr ? std::string() : std::string(buffer.data());
}

void SetOrUnset(const char* name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

TEST(Fonts, FoldersNamedByMalformedTextGiveTheFontsOfTheFoldersTheyCanName)
{
    const std::string root = juce::File::createTempFile("").getFullPathName().toStdString();
    const std::string malformed = root + "/" + VxTest::kMalformedName;
    fs::create_directories(malformed);
    fs::create_directories(root + "/home/fonts");
    fs::create_directories(root + "/work/rel");
    fs::copy_file(kSystemFonts + "DejaVuSans.ttf", root + "/home/fonts/DejaVuSans.ttf");
    fs::copy_file(kSystemFonts + "DejaVuSansMono.ttf", root + "/work/rel/DejaVuSansMono.ttf");

    const std::set<std::string> anyFamilies;
    const struct
    {
        const char* name;
        std::optional<std::string> home, fontPath, dataHome;
        std::string working;
        // The families listed (any when empty) and the one the default sans-serif name stands for.
        std::set<std::string> families;
        std::string defaultSans;
    } cases[] = {
        {"a home so named (fonts.conf's ~/.fonts and its xdg folder)", malformed, std::nullopt, std::nullopt, root,
         anyFamilies, "DejaVu Sans"},
        {"a working folder so named", root + "/home", std::nullopt, std::nullopt, malformed, anyFamilies,
         "DejaVu Sans"},
        {"an XDG_DATA_HOME so named", root + "/home", std::nullopt, VxTest::kMalformedName, root, anyFamilies,
         "DejaVu Sans"},
        {"a JUCE_FONT_PATH entry so named, beside one in the home folder",
         root + "/home",
         VxTest::kMalformedName + ";~/fonts",
         std::nullopt,
         root,
         {"DejaVu Sans"},
         "DejaVu Sans"},
        {"entries in the home and the working folder",
         root + "/home",
         std::string("rel,~/fonts"),
         std::nullopt,
         root + "/work",
         {"DejaVu Sans", "DejaVu Sans Mono"},
         "DejaVu Sans"},
        {"a relative entry in a working folder so named: the folder of the name made valid, none", root + "/home",
         std::string("rel;") + kSystemFonts, std::nullopt, malformed, anyFamilies, "DejaVu Sans"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result = VxTest::RunInChild([&] {
            const VxTest::ScopedWorkingFolder working(c.working);
            if (!working.Entered())
                return 1;
            SetOrUnset("HOME", c.home);
            SetOrUnset("JUCE_FONT_PATH", c.fontPath);
            SetOrUnset("XDG_DATA_HOME", c.dataHome);

            const auto names = juce::Font::findAllTypefaceNames();
            std::set<std::string> families;
            for (const auto& name : names)
                families.insert(name.toStdString());
            if (!c.families.empty() && families != c.families)
                return int(kOtherFamilies);
            const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 18.0f, juce::Font::plain);
            if (font.getTypefacePtr()->getName().toStdString() != c.defaultSans)
                return int(kOtherDefaultFamily);
            // The list was made with the working folder set aside; the process is back in its own.
            if (WorkingFolderBytes() != c.working)
                return int(kWorkingFolderMoved);
            return int(kAsExpected);
        });
        ASSERT_FALSE(result.timedOut);
        ASSERT_TRUE(WIFEXITED(result.status)) << "the child died of signal " << WTERMSIG(result.status);
        EXPECT_EQ(WEXITSTATUS(result.status), kAsExpected);
    }
    fs::remove_all(root);
}

// The backend walks the font folders itself: an entry whose name is no valid
// UTF-8 is skipped with a line (JUCE's walk wrote past its buffer on it), and
// a link back up is entered once (JUCE's walk followed it without end).
TEST(Fonts, TheFontFoldersAreWalkedSafely)
{
    const std::string root = juce::File::createTempFile("").getFullPathName().toStdString();
    const std::string home = root + "/home";
    const std::string folder = root + "/fonts";
    const std::string badFile = VxTest::kMalformedName + ".ttf";
    fs::create_directories(home + "/.fonts");
    fs::create_directories(folder + "/loop");
    fs::copy_file(kSystemFonts + "DejaVuSans.ttf", home + "/.fonts/DejaVuSans.ttf");
    fs::copy_file(kSystemFonts + "DejaVuSansMono.ttf", folder + "/loop/DejaVuSansMono.ttf");
    std::ofstream(home + "/.fonts/" + badFile).close();
    std::ofstream(folder + "/" + badFile).close();
    fs::create_symlink(".", folder + "/loop/a");
    fs::create_symlink(".", folder + "/loop/b");
    fs::create_symlink("..", folder + "/loop/up");

    const struct
    {
        const char* name;
        std::optional<std::string> fontPath;
        // Families that must be listed, and a skipped name the log must tell.
        std::set<std::string> families;
        std::string skipped;
    } cases[] = {
        {"a malformed name in ~/.fonts, through fonts.conf",
         std::nullopt,
         {"DejaVu Sans"},
         home + "/.fonts/" + VxTest::kMalformedNameMadeValid + ".ttf"},
        {"a malformed name and links back up in a JUCE_FONT_PATH folder",
         folder,
         {"DejaVu Sans Mono"},
         folder + "/" + VxTest::kMalformedNameMadeValid + ".ttf"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result = VxTest::RunInChild(
            [&] {
                SetOrUnset("HOME", home);
                SetOrUnset("JUCE_FONT_PATH", c.fontPath);
                ::unsetenv("XDG_DATA_HOME");
                VxTest::CaptureStderr capture;
                const auto names = juce::Font::findAllTypefaceNames();
                // A second scan of the same folder finds the same faces, once more.
                juce::Typeface::scanFolderForFonts(juce::File(folder));
                const std::string told = capture.Finish();
                for (const auto& family : c.families)
                {
                    if (!names.contains(family))
                        return int(kOtherFamilies);
                }
                const std::string line = "Fonts: skipped an entry whose name is no valid UTF-8: " + c.skipped + "\n";
                return told.find(line) == std::string::npos ? int(kNoLine) : int(kAsExpected);
            },
            std::chrono::seconds(30));
        ASSERT_FALSE(result.timedOut) << "the walk never ended";
        ASSERT_TRUE(WIFEXITED(result.status)) << "the child died of signal " << WTERMSIG(result.status);
        EXPECT_EQ(WEXITSTATUS(result.status), kAsExpected);
    }
    fs::remove_all(root);
}

// JUCE deletes the typeface list at its shutdown; a process that starts JUCE
// again (each test of an executable does) finds its fonts again.
TEST(Fonts, TheListIsFilledAgainAfterJucesShutdown)
{
    const auto result = VxTest::RunInChild([] {
        const auto before = juce::Font::findAllTypefaceNames();
        juce::DeletedAtShutdown::deleteAll();
        const auto after = juce::Font::findAllTypefaceNames();
        return !before.isEmpty() && after == before ? int(kAsExpected) : int(kOtherFamilies);
    });
    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(WIFEXITED(result.status)) << "the child died of signal " << WTERMSIG(result.status);
    EXPECT_EQ(WEXITSTATUS(result.status), kAsExpected);
}
} // namespace
