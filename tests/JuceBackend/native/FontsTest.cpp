// The backend's typefaces: the folders scanned, read by the backend (HOME for
// "~" in fonts.conf and in JUCE_FONT_PATH, XDG_DATA_HOME, JUCE_FONT_PATH and
// the working folder pass the conversion, so that names that are no valid
// UTF-8 give the fonts of the folders they can name instead of a write past
// JUCE's buffer), the files taken and the bytes faces are made from.  The list
// is made once per process: each case makes it in a child.

#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MalformedText.h"
#include "tests/support/ScopedFolders.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    kOtherLines,
    kOtherGlyphs,
};

std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PutBigEndian32(std::vector<char>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// A collection ("ttcf") of a single font file that claims `claimed` faces, of
// which the first `listed` offsets point at the font (so many faces it has),
// the rest beyond the file.  The font's table offsets, from the start of the
// file, move on by the header put before it.
std::vector<char> CollectionOf(const std::string& fontPath, std::uint32_t claimed, std::uint32_t listed)
{
    const std::vector<char> font = ReadBytes(fontPath);
    const std::size_t headerSize = 12 + std::size_t(4) * listed;
    std::vector<char> bytes(headerSize);
    std::memcpy(bytes.data(), "ttcf", 4);
    PutBigEndian32(bytes, 4, 0x00010000);
    PutBigEndian32(bytes, 8, claimed);
    for (std::uint32_t face = 0; face < listed; ++face)
        PutBigEndian32(bytes, 12 + 4 * face, std::uint32_t(headerSize));
    bytes.insert(bytes.end(), font.begin(), font.end());
    const auto u16 = [&](std::size_t at) {
        return unsigned((unsigned char)bytes[at]) << 8 | (unsigned char)bytes[at + 1];
    };
    const unsigned tables = u16(headerSize + 4);
    for (unsigned table = 0; table < tables; ++table)
    {
        const std::size_t record = headerSize + 12 + 16 * table + 8;
        std::uint32_t offset = 0;
        for (int i = 0; i < 4; ++i)
            offset = offset << 8 | (unsigned char)bytes[record + i];
        PutBigEndian32(bytes, record, offset + std::uint32_t(headerSize));
    }
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void ExpectChildPassed(const VxTest::ChildResult& result)
{
    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(WIFEXITED(result.status)) << "the child died of signal " << WTERMSIG(result.status);
    EXPECT_EQ(WEXITSTATUS(result.status), kAsExpected);
}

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
            // Making the list never moves the process out of its working folder.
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
    // Two chains of folders deeper than the walk goes: told once.
    std::string deepA = folder + "/deep";
    std::string deepB = folder + "/deep/b";
    for (int level = 0; level < 18; ++level)
    {
        deepA += "/a";
        deepB += "/b";
    }
    fs::create_directories(deepA);
    fs::create_directories(deepB);

    const struct
    {
        const char* name;
        std::optional<std::string> fontPath;
        // Families that must be listed, a skipped name the log must tell, and
        // how many lines tell of folders too deep (one per walk that meets them:
        // the second scan's, and the list's when it walks that folder too).
        std::set<std::string> families;
        std::string skipped;
        int tooDeepLines;
    } cases[] = {
        {"a malformed name in ~/.fonts, through fonts.conf",
         std::nullopt,
         {"DejaVu Sans"},
         home + "/.fonts/" + VxTest::kMalformedNameMadeValid + ".ttf",
         1},
        {"a malformed name, links back up and folders too deep in a JUCE_FONT_PATH folder",
         folder,
         {"DejaVu Sans Mono"},
         folder + "/" + VxTest::kMalformedNameMadeValid + ".ttf",
         2},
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
                if (told.find(line) == std::string::npos)
                    return int(kNoLine);
                const int tooDeep = VxTest::CountOf(told, "Fonts: folders deeper than 16 below a font folder are not "
                                                          "scanned, the first: " +
                                                              folder + "/deep/");
                return tooDeep == c.tooDeepLines ? int(kAsExpected) : int(kOtherLines);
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

namespace
{
// A collection that claims more faces than any real one holds is left out
// with a line, before FreeType reads its table of faces (it read the whole
// table at the open of each face: 20,000 faces cost seconds, 60 million hung
// the first screen); one within the bound gives its faces.
TEST(Fonts, ACollectionThatClaimsTooManyFacesIsLeftOut)
{
    const std::string folder = juce::File::createTempFile("").getFullPathName().toStdString();
    fs::create_directories(folder);
    fs::copy_file(kSystemFonts + "DejaVuSansMono.ttf", folder + "/DejaVuSansMono.ttf");
    const std::string sans = kSystemFonts + "DejaVuSans.ttf";

    const struct
    {
        const char* name;
        std::uint32_t claimed, listed;
        std::uintmax_t size; // 0: as written; else cut or made sparse to it
        std::string line;    // after "Fonts: left out <path>: "; empty: the faces are listed
    } cases[] = {
        {"two faces", 2, 2, 0, ""},
        {"20,000 faces", 20000, 20000, 0, "it claims 20000 faces, more than the 256 any font collection holds"},
        {"one face more than the bound", 257, 257, 0,
         "it claims 257 faces, more than the 256 any font collection holds"},
        {"15 million faces in a sparse 60 MB", 15000000, 1, 60000000,
         "it claims 15000000 faces, more than the 256 any font collection holds"},
        {"60 million faces in a sparse 2 GB", 60000000, 1, 2000000000, "larger than 64 MiB"},
        {"its table of faces beyond its end", 200, 1, 12 + 4 * 100,
         "a font collection without faces, or whose table of faces lies beyond its end"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/Collection.ttf";
        WriteBytes(path, CollectionOf(sans, c.claimed, c.listed));
        if (c.size != 0)
            fs::resize_file(path, c.size);

        const auto result = VxTest::RunInChild([&] {
            ::setenv("JUCE_FONT_PATH", folder.c_str(), 1);
            VxTest::CaptureStderr capture;
            const auto names = juce::Font::findAllTypefaceNames();
            const std::string told = capture.Finish();
            if (!names.contains("DejaVu Sans Mono") || names.contains("DejaVu Sans") != c.line.empty())
                return int(kOtherFamilies);
            const std::string line = c.line.empty() ? "" : "Fonts: left out " + path + ": " + c.line + "\n";
            return told == line ? int(kAsExpected) : int(kOtherLines);
        });
        ExpectChildPassed(result);
    }
    fs::remove_all(folder);
}

// A face is made from the bytes of its file, read whole when text first needs
// it: a listed file replaced by a FIFO before the first text (the open blocked
// for ever) gives no glyphs, with a line; one emptied in place (the next glyph
// died of SIGBUS in the mapping) or replaced by a FIFO after the first text
// goes on giving the glyphs of the bytes read.
TEST(Fonts, AFontFileChangedUnderTheApplicationNeitherBlocksNorCrashes)
{
    const std::string folder = juce::File::createTempFile("").getFullPathName().toStdString();
    const std::string path = folder + "/DejaVuSans.ttf";
    fs::create_directories(folder);
    const std::vector<char> original = ReadBytes(kSystemFonts + "DejaVuSans.ttf");

    enum Change
    {
        kFifoBeforeTheFirstText,
        kEmptiedAfterTheFirstText,
        kFifoAfterTheFirstText,
    };
    for (const Change change : {kFifoBeforeTheFirstText, kEmptiedAfterTheFirstText, kFifoAfterTheFirstText})
    {
        SCOPED_TRACE(change);
        fs::remove(path);
        WriteBytes(path, original);
        const auto result = VxTest::RunInChild(
            [&] {
                ::setenv("JUCE_FONT_PATH", folder.c_str(), 1);
                if (!juce::Font::findAllTypefaceNames().contains("DejaVu Sans"))
                    return int(kOtherFamilies);
                const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 18.0f, juce::Font::plain);
                if (change == kFifoBeforeTheFirstText)
                {
                    fs::remove(path);
                    if (::mkfifo(path.c_str(), 0600) != 0)
                        return 1;
                    VxTest::CaptureStderr capture;
                    const float width = font.getTypefacePtr()->getStringWidth("Hello");
                    const std::string told = capture.Finish();
                    if (width != 0.0f)
                        return int(kOtherGlyphs);
                    // Each typeface JUCE asks for tells it (the font's, then JUCE's fallback).
                    const std::string line =
                        "Fonts: DejaVu Sans Book cannot be drawn from " + path + ": not a regular file\n";
                    const int lines = VxTest::CountOf(told, "\n");
                    return lines > 0 && VxTest::CountOf(told, line) == lines ? int(kAsExpected) : int(kOtherLines);
                }
                if (font.getTypefacePtr()->getStringWidth("Hello") <= 0.0f)
                    return int(kOtherGlyphs);
                if (change == kEmptiedAfterTheFirstText)
                    fs::resize_file(path, 0);
                else if (!fs::remove(path) || ::mkfifo(path.c_str(), 0600) != 0)
                    return 1;
                // Glyphs not drawn yet, as the bytes first read give them.
                const auto read = juce::Typeface::createSystemTypefaceFor(original.data(), original.size());
                const auto text = juce::String::fromUTF8("WXYZ 0123 \xc3\xa9");
                const float width = font.getTypefacePtr()->getStringWidth(text);
                return width > 0.0f && width == read->getStringWidth(text) ? int(kAsExpected) : int(kOtherGlyphs);
            },
            std::chrono::seconds(30));
        ExpectChildPassed(result);
    }
    fs::remove_all(folder);
}

// A font without character maps (its "cmap" table renamed) gives a typeface
// whose characters draw the face's missing-glyph shape; choosing the first of
// its maps read past a list that is null.
TEST(Fonts, AFontWithoutCharacterMapsGivesATypeface)
{
    std::vector<char> bytes = ReadBytes(kSystemFonts + "DejaVuSans.ttf");
    const unsigned tables = unsigned((unsigned char)bytes[4]) << 8 | (unsigned char)bytes[5];
    bool renamed = false;
    for (unsigned table = 0; table < tables; ++table)
    {
        char* tag = bytes.data() + 12 + 16 * table;
        if (std::memcmp(tag, "cmap", 4) == 0)
        {
            std::memcpy(tag, "xmap", 4);
            renamed = true;
        }
    }
    ASSERT_TRUE(renamed);
    const auto result = VxTest::RunInChild([&] {
        const auto typeface = juce::Typeface::createSystemTypefaceFor(bytes.data(), bytes.size());
        if (typeface->getName() != "DejaVu Sans")
            return int(kOtherFamilies);
        return typeface->getStringWidth("AB") > 0.0f ? int(kAsExpected) : int(kOtherGlyphs);
    });
    ExpectChildPassed(result);
}

// The families that stand for JUCE's default names are chosen again whenever
// the list is filled, not once per process.
TEST(Fonts, TheDefaultFamiliesAreChosenAgainWhenTheListIsFilled)
{
    const std::string root = juce::File::createTempFile("").getFullPathName().toStdString();
    fs::create_directories(root + "/mono");
    fs::create_directories(root + "/sans");
    fs::copy_file(kSystemFonts + "DejaVuSansMono.ttf", root + "/mono/DejaVuSansMono.ttf");
    fs::copy_file(kSystemFonts + "DejaVuSans.ttf", root + "/sans/DejaVuSans.ttf");
    const auto result = VxTest::RunInChild([&] {
        ::setenv("JUCE_FONT_PATH", (root + "/mono").c_str(), 1);
        const juce::Font sans(juce::Font::getDefaultSansSerifFontName(), 18.0f, juce::Font::plain);
        const auto before = juce::Font::getDefaultTypefaceForFont(sans)->getName();
        juce::Typeface::scanFolderForFonts(juce::File(root + "/sans"));
        const auto after = juce::Font::getDefaultTypefaceForFont(sans)->getName();
        return before == "DejaVu Sans Mono" && after == "DejaVu Sans" ? int(kAsExpected) : int(kOtherDefaultFamily);
    });
    ExpectChildPassed(result);
    fs::remove_all(root);
}
} // namespace
