/*
 * Exercises LIniFileManager and CIniFileManagerProxy against real files in a fresh temporary
 * directory per test. A test opens a file to get a handle, reads and writes keys through it, and
 * then saves or closes; the results are checked on disk as plist-style XML or by reopening with
 * another manager. Return codes seen here are 0 for success, 1 for an already open file, -1 for a
 * refused or failed operation and -3 for a handle that is not open. To test failing saves and
 * carry-overs, the test file puts its own C write function in front of the C library's write to
 * simulate a full disk, and uses RLIMIT_FSIZE for the file size limit.
 */
#include "VxFramework/Utilities/Storage/IniFileManager.h"

#include "VxFramework/Utilities/Storage/XNode.h"
#include "tests/support/CaptureStderr.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace
{
using String = Vx::IIniFileManager::String;

// Reads the whole file as raw bytes, so the saved text can be compared exactly.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream truncates the file, writes the text as is, and closes when the statement
// ends.
void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A manager and a temporary directory for its files.
class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX of this writable array and creates a directory that did not
        // exist before.
        char pattern[] = "/tmp/vx-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mDir = pattern;
        mManager = Vx::MakeRCPtr<Vx::LIniFileManager>();
    }
    void TearDown() override
    {
        // The manager is released first, and then the directory and everything written into it are
        // removed.
        mManager = nullptr;
        std::filesystem::remove_all(mDir);
    }

    String PathOf(const char* name) const { return String((mDir / name).c_str()); }

    // The application name holds & < and > so that saves have to escape it. For a file not yet
    // open, Open returns 0.
    Vx::IniFileHandle Open(const char* name, std::int32_t expected = 0)
    {
        Vx::IniFileHandle handle = nullptr;
        EXPECT_EQ(mManager->Open(PathOf(name), String("1.0.0"), String("Test & <App>"), handle), expected);
        EXPECT_NE(handle, nullptr);
        return handle;
    }

    // Closes without saving and opens the file again from disk.
    Vx::IniFileHandle Reopen(Vx::IniFileHandle handle, const char* name)
    {
        EXPECT_EQ(mManager->Close(handle, false), 0);
        return Open(name);
    }

    // The -77 fallback shows when a key was missing rather than read as a value.
    std::int32_t Int(Vx::IniFileHandle handle, const char* key, std::int32_t fallback = -77)
    {
        std::int32_t value = 0;
        EXPECT_EQ(mManager->GetInt(handle, String(key), fallback, value), 0);
        return value;
    }

    std::string Text(Vx::IniFileHandle handle, const char* key)
    {
        String value;
        EXPECT_EQ(mManager->GetString(handle, String(key), String("<default>"), value), 0);
        return value.GetCString();
    }

    std::filesystem::path mDir;
    Vx::RCPtr<Vx::LIniFileManager> mManager;
};
} // namespace

// Opening an already open path returns 1 and the same handle.
TEST_F(Settings, MissingFileOpensAsTheTemplateAndSavesWithTheHeader)
{
    Vx::IniFileHandle handle = Open("UserSettings.ini");
    Vx::IniFileHandle again = nullptr;
    EXPECT_EQ(mManager->Open(PathOf("UserSettings.ini"), String("x"), String("y"), again), 1);
    EXPECT_EQ(again, handle);

    // Nothing is written until there is something to write.
    EXPECT_EQ(mManager->Save(handle), 0);
    // A Save with nothing changed creates no file.
    EXPECT_FALSE(std::filesystem::exists(mDir / "UserSettings.ini"));

    EXPECT_EQ(mManager->SetInt(handle, String("CurrentSkinIndex"), 2), 0);
    EXPECT_EQ(mManager->Save(handle), 0);
    // The version "1.0.0" becomes the dict key 1_0_0, and the application name is written with its
    // characters escaped.
    EXPECT_EQ(ReadFile(mDir / "UserSettings.ini"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>Application</key><string>Test &amp; &lt;App&gt;</string>\n"
              "\t<key>1_0_0</key><dict>\n"
              "\t\t<key>CurrentSkinIndex</key><integer>2</integer>\n"
              "\t</dict>\n"
              "</dict>\n"
              "</plist>\n");
}

// A file with no path (the user settings without a home) lives for the run:
// its values are kept, each such open is its own file, and nothing is written.
TEST_F(Settings, AFileWithoutAPathLivesInMemoryOnly)
{
    // An empty path opens a new in-memory file each time, so the two handles hold separate values.
    Vx::IniFileHandle first = nullptr;
    Vx::IniFileHandle second = nullptr;
    ASSERT_EQ(mManager->Open(String(""), String("1.0.0"), String("App"), first), 0);
    ASSERT_EQ(mManager->Open(String(""), String("1.0.0"), String("App"), second), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);

    EXPECT_EQ(mManager->SetInt(first, String("CurrentSkinIndex"), 2), 0);
    EXPECT_EQ(mManager->SetInt(second, String("CurrentSkinIndex"), 5), 0);
    EXPECT_EQ(Int(first, "CurrentSkinIndex"), 2);
    EXPECT_EQ(Int(second, "CurrentSkinIndex"), 5);

    // The working directory is moved into mDir, so any relative file written by Save or Close
    // would show up there; the directory must stay empty.
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(mDir);
    EXPECT_EQ(mManager->Save(first), 0);
    EXPECT_EQ(mManager->Close(first, true), 0);
    EXPECT_EQ(mManager->CloseAll(), 0);
    std::filesystem::current_path(working);
    EXPECT_TRUE(std::filesystem::is_empty(mDir));
}

TEST_F(Settings, KeysIgnoreCaseAndConvertBetweenKinds)
{
    Vx::IniFileHandle handle = Open("AppSettings.ini");
    // A dotted key reaches through a dict, so "a" exists as a dict, and keys match in any case.
    EXPECT_EQ(mManager->SetInt(handle, String("a.b"), 5), 0);
    EXPECT_TRUE(mManager->KeyExists(handle, String("A.B")));
    EXPECT_EQ(Int(handle, "A.B"), 5);
    EXPECT_EQ(Int(handle, "missing"), -77);
    EXPECT_EQ(Text(handle, "missing"), "<default>");
    EXPECT_EQ(Text(handle, "a.b"), "") << "an integer has no text";
    EXPECT_EQ(Int(handle, "a"), 0) << "a dict reads as 0";

    EXPECT_EQ(mManager->SetString(handle, String("s"), String("12")), 0);
    // Text is not parsed as a number: "12" reads as 0.
    EXPECT_EQ(Int(handle, "s"), 0);

    // Reals are cut toward zero (2.9 gives 2, -2.9 gives -2), true reads as 1, and 1e20 is clamped
    // to 2147483647.
    WriteFile(mDir / "Kinds.ini", "<dict><key>1_0_0</key><dict>"
                                  "<key>r</key><real>2.9</real><key>n</key><real>-2.9</real>"
                                  "<key>t</key><true/><key>big</key><real>1e20</real></dict></dict>");
    Vx::IniFileHandle kinds = Open("Kinds.ini");
    EXPECT_EQ(Int(kinds, "r"), 2);
    EXPECT_EQ(Int(kinds, "n"), -2);
    EXPECT_EQ(Int(kinds, "t"), 1);
    EXPECT_EQ(Int(kinds, "big"), 2147483647);

    // An empty path lists the version dict. Its four keys are counted from index 0, so index 2 is
    // "t" and index 4 is out of range. Listing a non-dict or a missing key fails with -1.
    std::int32_t count = -1;
    EXPECT_EQ(mManager->GetChildCount(kinds, String(""), count), 0);
    EXPECT_EQ(count, 4);
    String name;
    EXPECT_EQ(mManager->GetListString(kinds, String(""), 2, name), 0);
    EXPECT_STREQ(name.GetCString(), "t");
    EXPECT_EQ(mManager->GetListString(kinds, String(""), 4, name), -1);
    EXPECT_EQ(mManager->GetListString(kinds, String("r"), 0, name), -1);
    EXPECT_EQ(mManager->GetChildCount(kinds, String("nothing"), count), -1);
}

TEST_F(Settings, ArraysGrowShrinkAndLoseRemovedItemsOnSave)
{
    Vx::IniFileHandle handle = Open("AppSettings.ini");
    // Setting index 3 of a missing key creates an array of 4, the first three items empty.
    EXPECT_EQ(mManager->SetArrayString(handle, String("list"), 3, String("four")), 0);
    std::int32_t count = 0;
    EXPECT_EQ(mManager->GetArrayCount(handle, String("list"), count), 0);
    EXPECT_EQ(count, 4);
    String item("x");
    EXPECT_EQ(mManager->GetArrayString(handle, String("list"), 0, item), 0);
    EXPECT_STREQ(item.GetCString(), "");
    EXPECT_EQ(mManager->GetArrayString(handle, String("list"), 4, item), -1);
    EXPECT_EQ(mManager->GetArrayString(handle, String("list"), -1, item), -1);

    // The array goes from "", "", "", four to "", two, "", four, and after removing index 0 to
    // two, "", four. That leaves 3 items, so index 3 can no longer be removed.
    EXPECT_EQ(mManager->SetArrayString(handle, String("list"), 1, String("two")), 0);
    EXPECT_EQ(mManager->RemoveArrayItem(handle, String("list"), 0), 0);
    EXPECT_EQ(mManager->RemoveArrayItem(handle, String("list"), 3), -1);
    EXPECT_EQ(mManager->Save(handle), 0);
    // Only one empty item remains after the removal, so two empty strings in a row on disk would
    // mean the removed item was saved too.
    EXPECT_EQ(ReadFile(mDir / "AppSettings.ini").find("<string></string>\n\t\t\t<string></string>"), std::string::npos);

    handle = Reopen(handle, "AppSettings.ini");
    EXPECT_EQ(mManager->GetArrayCount(handle, String("list"), count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(mManager->GetArrayString(handle, String("list"), 0, item), 0);
    EXPECT_STREQ(item.GetCString(), "two");
    EXPECT_EQ(mManager->GetArrayString(handle, String("list"), 2, item), 0);
    EXPECT_STREQ(item.GetCString(), "four");

    // SetArrayCount truncates an existing array and creates a missing one with the given count.
    EXPECT_EQ(mManager->SetArrayCount(handle, String("list"), 1), 0);
    EXPECT_EQ(mManager->GetArrayCount(handle, String("list"), count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mManager->SetArrayCount(handle, String("fresh"), 2), 0);
    EXPECT_EQ(mManager->GetArrayCount(handle, String("fresh"), count), 0);
    EXPECT_EQ(count, 2);
    // Another kind becomes an array and loses its value.
    EXPECT_EQ(mManager->SetInt(handle, String("n"), 4), 0);
    // A key holding an integer becomes an empty array.
    EXPECT_EQ(mManager->SetArrayCount(handle, String("n"), 0), 0);
    EXPECT_EQ(mManager->GetArrayCount(handle, String("n"), count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mManager->GetArrayCount(handle, String("missing"), count), -1);

    // Counts and indices a file could not hold are refused.
    EXPECT_EQ(mManager->SetArrayCount(handle, String("list"), -1), -1);
    // Negative indices, and indices too large for a file to hold, are refused like a negative
    // count.
    EXPECT_EQ(mManager->SetArrayString(handle, String("list"), -2, String("x")), -1);
    EXPECT_EQ(mManager->SetArrayString(handle, String("list"), 2000000000, String("x")), -1);
}

TEST_F(Settings, TextRoundTripsWhateverItHolds)
{
    Vx::IniFileHandle handle = Open("UserSettings.ini");
    // Markup characters, CR, LF and tab must survive a save. The 20000-byte string ends in & so
    // that escaping near its end is checked, and the UTF-8 text covers 2-, 3- and 4-byte
    // sequences.
    const std::string escaped = "<a href=\"x\">Tom & Jerry's</a>\r\n\ttab";
    std::string large(20000, 'v');
    large += "&end";
    const std::string unicode = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5";
    EXPECT_EQ(mManager->SetString(handle, String("escaped"), String(escaped.c_str())), 0);
    EXPECT_EQ(mManager->SetString(handle, String("large"), String(large.c_str())), 0);
    EXPECT_EQ(mManager->SetString(handle, String("unicode"), String(unicode.c_str())), 0);
    EXPECT_EQ(mManager->SetString(handle, String("Key & <more>"), String("v")), 0);

    // Text no file can hold is refused and changes nothing.
    EXPECT_EQ(mManager->SetString(handle, String("escaped"), String("bad \x01 control")), -1);
    // A control character or a cut-off UTF-8 sequence is refused, leaves "escaped" holding its
    // earlier value, and creates no key.
    EXPECT_EQ(mManager->SetString(handle, String("broken"), String("bad \xC3 utf-8")), -1);
    EXPECT_FALSE(mManager->KeyExists(handle, String("broken")));
    EXPECT_EQ(mManager->SetInt(handle, String("bad\x02key"), 1), -1);

    // Closing with true saves, so the reopen reads the values back from disk.
    EXPECT_EQ(mManager->Close(handle, true), 0);
    handle = Open("UserSettings.ini");
    EXPECT_EQ(Text(handle, "escaped"), escaped);
    EXPECT_EQ(Text(handle, "large"), large);
    EXPECT_EQ(Text(handle, "unicode"), unicode);
    EXPECT_EQ(Text(handle, "key & <MORE>"), "v");
}

TEST_F(Settings, BrokenFileOpensAsTheTemplate)
{
    // The outer dict is never closed, so the parse fails. The error is logged with the path and
    // line, and the handle opens as if the file were missing.
    WriteFile(mDir / "AppSettings.ini", "<dict><key>1_0_0</key><dict><key>a</key><integer>1</integer></dict>");
    VxTest::CaptureStderr capture;
    Vx::IniFileHandle handle = Open("AppSettings.ini");
    const std::string logged = capture.Finish();
    // The saved file is then rewritten whole from the in-memory values, so the next open reads
    // a=2.
    EXPECT_EQ(logged, (mDir / "AppSettings.ini").string() + ":1: no element found\n");
    EXPECT_FALSE(mManager->KeyExists(handle, String("a")));
    EXPECT_EQ(mManager->SetInt(handle, String("a"), 2), 0);
    EXPECT_EQ(mManager->CloseAll(), 0);
    handle = Open("AppSettings.ini");
    EXPECT_EQ(Int(handle, "a"), 2);
}

TEST_F(Settings, FailedSavesAreReportedAndKeepTheChanges)
{
    Vx::IniFileHandle handle = nullptr;
    // The version is passed already in key form this time, and the file's directory does not exist
    // yet.
    const String path((mDir / "no-such-dir" / "AppSettings.ini").c_str());
    ASSERT_EQ(mManager->Open(path, String("1_0_0"), String("App"), handle), 0);
    EXPECT_EQ(mManager->SetInt(handle, String("v"), 1), 0);
    EXPECT_EQ(mManager->Save(handle), -1);
    // A failed save leaves the file marked modified, so the next Save tries again instead of
    // reporting nothing to do.
    EXPECT_EQ(mManager->Save(handle), -1) << "the file stays modified";
    std::filesystem::create_directory(mDir / "no-such-dir");
    EXPECT_EQ(mManager->Save(handle), 0);

    EXPECT_EQ(mManager->SetInt(handle, String("v"), 2), 0);
    std::filesystem::remove_all(mDir / "no-such-dir");
    // Closing with a save that fails still closes the handle: it returns -1, and afterwards the
    // handle counts as not open.
    EXPECT_EQ(mManager->Close(handle, true), -1);
    EXPECT_EQ(mManager->Save(handle), -3) << "closed even though the save failed";
}

TEST_F(Settings, HandlesThatAreNotOpenAreRefused)
{
    Vx::IniFileHandle open = Open("AppSettings.ini");
    int stranger = 0;
    // A null handle and a pointer the manager never handed out are both refused.
    for (Vx::IniFileHandle handle : {static_cast<Vx::IniFileHandle>(nullptr), static_cast<Vx::IniFileHandle>(&stranger)})
    {
        std::int32_t number = 9;
        String text("keep");
        EXPECT_EQ(mManager->Save(handle), -3);
        EXPECT_FALSE(mManager->KeyExists(handle, String("")));
        // Out parameters are still set to the fallback value when the handle is refused.
        EXPECT_EQ(mManager->GetInt(handle, String("a"), 4, number), -3);
        EXPECT_EQ(number, 4);
        EXPECT_EQ(mManager->SetInt(handle, String("a"), 1), -3);
        EXPECT_EQ(mManager->GetString(handle, String("a"), String("d"), text), -3);
        EXPECT_STREQ(text.GetCString(), "d");
        EXPECT_EQ(mManager->SetString(handle, String("a"), String("x")), -3);
        EXPECT_EQ(mManager->GetChildCount(handle, String(""), number), -3);
        EXPECT_EQ(mManager->GetListString(handle, String(""), 0, text), -3);
        EXPECT_EQ(mManager->GetArrayCount(handle, String(""), number), -3);
        EXPECT_EQ(mManager->SetArrayCount(handle, String("a"), 1), -3);
        EXPECT_EQ(mManager->GetArrayString(handle, String("a"), 0, text), -3);
        EXPECT_EQ(mManager->SetArrayString(handle, String("a"), 0, String("x")), -3);
        EXPECT_EQ(mManager->RemoveArrayItem(handle, String("a"), 0), -3);
        EXPECT_EQ(mManager->Close(handle, true), -3);
    }
    // Initialize does not drop the handles already open: the file opened above still closes once,
    // and a second Close returns -3.
    EXPECT_EQ(mManager->Initialize(), 0);
    EXPECT_EQ(mManager->Close(open, false), 0);
    EXPECT_EQ(mManager->Close(open, false), -3);
}

TEST_F(Settings, CloseAllSavesEveryFile)
{
    Vx::IniFileHandle app = Open("AppSettings.ini");
    Vx::IniFileHandle user = Open("UserSettings.ini");
    EXPECT_EQ(mManager->SetInt(app, String("x"), 1), 0);
    EXPECT_EQ(mManager->SetInt(user, String("y"), 2), 0);
    // CloseAll saves every modified file and closes every handle.
    EXPECT_EQ(mManager->CloseAll(), 0);
    EXPECT_EQ(mManager->Save(app), -3);

    // A separate manager reads only what reached the disk, so y=2 proves that CloseAll saved it;
    // an empty application name is accepted.
    Vx::LIniFileManager other;
    Vx::IniFileHandle handle = nullptr;
    ASSERT_EQ(other.Open(PathOf("UserSettings.ini"), String("1.0.0"), String(""), handle), 0);
    std::int32_t value = 0;
    EXPECT_EQ(other.GetInt(handle, String("y"), 0, value), 0);
    EXPECT_EQ(value, 2);
}

namespace
{
// While set, the disk is full: every write into a regular file fails as it
// fails on a full data partition.
std::atomic<bool> gDiskFull{false};
} // namespace

// Defined in the test program, this write is found before the C library's for the calls that
// resolve to it.
extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    // RTLD_NEXT looks up the next definition of write after this one. It is looked up once and
    // kept.
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    struct stat info;
    // Only regular files fail, so writes to terminals, pipes and other non-file descriptors still
    // go through while the disk counts as full.
    if (gDiskFull.load() && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, bytes, count);
}

namespace
{
// An older version's settings: the unnamed application's file.
const std::string kOlderSettings = "<plist version=\"1.0\"><dict><key>Application</key><string></string>"
                                   "<key>1_0_0</key><dict><key>CurrentSkinIndex</key><integer>3</integer>"
                                   "<key>Volume</key><integer>9</integer></dict></dict></plist>";

// What a settings folder holds: each entry's name and bytes (the size alone
// of a file larger than any settings file).
std::map<std::string, std::string> FolderOf(const std::filesystem::path& folder)
{
    // Keyed by file name, so two snapshots compare equal only if both the names and the bytes
    // match.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        std::string& held = files[entry.path().filename().string()];
        // Directories are marked rather than read. Files over the reader's limit are recorded by
        // size, so the 2 GiB file below is never read into memory.
        if (!entry.is_regular_file())
            held = "<not a file>";
        else if (entry.file_size() > Vx::XNode::kMaxDocumentSize)
            held = "<" + std::to_string(entry.file_size()) + " bytes>";
        else
            held = ReadFile(entry.path());
    }
    return files;
}

// Writes fail, as on a full disk or past the file size limit, for the guard's
// life.  Past the limit a write fails with EFBIG once SIGXFSZ is ignored.
class WritesFail
{
public:
    enum Kind
    {
        kDiskFull,
        kFileSizeLimit,
    };
    // On a full disk only the flag is set. For the size limit, SIGXFSZ is ignored so that
    // exceeding the limit fails the write instead of ending the process. The soft limit drops to 0
    // while the hard limit stays, so any write that would extend a file fails.
    explicit WritesFail(Kind kind) : mKind(kind)
    {
        if (kind == kDiskFull)
        {
            gDiskFull = true;
            return;
        }
        mSignal = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &mLimit), 0);
        const rlimit none{0, mLimit.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    }
    // Puts back the limit and the signal handler saved by the constructor.
    ~WritesFail()
    {
        if (mKind == kDiskFull)
        {
            gDiskFull = false;
            return;
        }
        ::setrlimit(RLIMIT_FSIZE, &mLimit);
        std::signal(SIGXFSZ, mSignal);
    }
    // Not copyable, so the saved state is restored exactly once.
    WritesFail(const WritesFail&) = delete;
    WritesFail& operator=(const WritesFail&) = delete;

private:
    Kind mKind;
    rlimit mLimit{};
    void (*mSignal)(int) = SIG_DFL;
};

class CarryOver : public Settings
{
protected:
    // Opens UserSettings.ini, carrying Older.ini over, and tells what it said.
    Vx::IniFileHandle OpenCarrying(std::string* told = nullptr)
    {
        // Captures stderr so that the carry-over messages can be compared; the caller may ignore
        // them.
        VxTest::CaptureStderr capture;
        Vx::IniFileHandle handle = nullptr;
        // The arguments are the file to open, the older file to carry over from, the version and
        // the application name; the open itself must always succeed.
        EXPECT_EQ(mProxy.OpenCarryingOver(PathOf("UserSettings.ini"), PathOf("Older.ini"), String("1.0.0"),
                                          String("App"), handle),
                  0);
        EXPECT_NE(handle, nullptr);
        const std::string said = capture.Finish();
        if (told != nullptr)
            *told = said;
        return handle;
    }

    std::int32_t Skin(Vx::IniFileHandle handle)
    {
        // Fallback -77 shows that no settings were read, neither carried nor the file's own.
        std::int32_t value = -77;
        EXPECT_EQ(mProxy.GetInt(handle, String("CurrentSkinIndex"), -77, value), 0);
        return value;
    }

    Vx::CIniFileManagerProxy mProxy;
};
} // namespace

// The older settings start the file while it holds none: missing, or left
// empty or cut short by an interrupted write.  They are on disk, whole, before
// the first save.  A file with settings is never replaced; an older file the
// reader would not take stays where it is, with one line, and carries nothing.
TEST_F(CarryOver, TheOlderSettingsStartAFileThatHoldsNone)
{
    const std::filesystem::path named = mDir / "UserSettings.ini";
    const std::filesystem::path older = mDir / "Older.ini";
    const std::string own = "<plist><dict><key>1_0_0</key><dict><key>CurrentSkinIndex</key><integer>7</integer>"
                            "</dict></dict></plist>";
    // The shared start of every line reporting an older file that could not be carried over.
    const std::string notCarried = named.string() + ": the settings of " + older.string() + " are not carried over: ";
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        std::int32_t skin; // read at once after the open
        bool carried;      // the named file holds the older settings at once
        std::string told;  // a line that must be said, if any
    };
    // Only a missing, empty or cut-off file receives the older settings (CurrentSkinIndex 3). A
    // file with its own settings keeps 7. A file over the reader's limit, and an older file that
    // is missing or unreadable, give no settings, so -77.
    const Case cases[] = {
        {"no file yet", [&] { WriteFile(older, kOlderSettings); }, 3, true, ""},
        {"an empty file",
         [&] {
             WriteFile(older, kOlderSettings);
             WriteFile(named, "");
         },
         3, true, ""},
        {"a file cut short",
         [&] {
             WriteFile(older, kOlderSettings);
             WriteFile(named, kOlderSettings.substr(0, 120));
         },
         3, true, named.string() + ":1: unclosed token\n"},
        {"a file with settings",
         [&] {
             WriteFile(older, kOlderSettings);
             WriteFile(named, own);
         },
         7, false, ""},
        {"a file too large for the reader",
         [&] {
             WriteFile(older, kOlderSettings);
             WriteFile(named, own);
             std::filesystem::resize_file(named, Vx::XNode::kMaxDocumentSize + 1);
         },
         -77, false, named.string() + ":1: document too large\n"},
        {"no older file", [] {}, -77, false, ""},
        {"an older file too large for the reader",
         [&] {
             WriteFile(older, kOlderSettings);
             // 2 << 30 is 2147483648 bytes, the number quoted in the expected message.
             std::filesystem::resize_file(older, std::uintmax_t{2} << 30);
         },
         -77, false, notCarried + "it holds 2147483648 bytes, more than the 16777216 a settings file may hold\n"},
        {"a broken older file", [&] { WriteFile(older, kOlderSettings.substr(0, 120)); }, -77, false,
         notCarried + "the file cannot be read as settings\n"},
        {"an older folder", [&] { std::filesystem::create_directory(older); }, -77, false,
         notCarried + "it is not a regular file\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty directory.
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directory(mDir);
        c.arrange();
        // The snapshot taken before the open lets the test check that nothing else on disk
        // changed.
        const auto before = FolderOf(mDir);

        std::string told;
        const Vx::IniFileHandle handle = OpenCarrying(&told);
        EXPECT_EQ(Skin(handle), c.skin);
        if (c.told.empty())
        {
            EXPECT_EQ(told, "");
        }
        else
        {
            EXPECT_NE(told.find(c.told), std::string::npos) << told;
        }

        auto expected = before;
        if (c.carried)
        {
            // Written through the writer: the older file's settings, and
            // nothing beside them.
            ASSERT_TRUE(std::filesystem::exists(named));
            // The carried file must have been written at open. A separate manager reads Volume 9
            // from it, which proves the whole older settings were written, not just the key read
            // through the proxy.
            expected["UserSettings.ini"] = ReadFile(named);
            Vx::LIniFileManager reader;
            Vx::IniFileHandle carried = nullptr;
            ASSERT_EQ(reader.Open(String(named.c_str()), String("1.0.0"), String("x"), carried), 0);
            std::int32_t volume = 0;
            EXPECT_EQ(reader.GetInt(carried, String("Volume"), 0, volume), 0);
            EXPECT_EQ(volume, 9);
        }
        EXPECT_EQ(FolderOf(mDir), expected) << "the older file is left as it was, and no other is touched";
        // Closing without saving keeps later cases free of anything this run changed.
        EXPECT_EQ(mProxy.Close(handle, false), 0);
    }
}

// A carry-over whose write fails (a full disk, the file size limit) leaves
// both files as they were and no temporary file; the run starts from the older
// settings all the same.  Its saves write them with the run's changes once
// they can, never a new file's defaults in their place, and until then every
// start carries them over again.
TEST_F(CarryOver, ACarryOverThatCannotBeWrittenIsTriedAgain)
{
    const std::filesystem::path named = mDir / "UserSettings.ini";
    // Each failure kind is tried with no file yet and with an empty file left behind.
    for (const WritesFail::Kind kind : {WritesFail::kDiskFull, WritesFail::kFileSizeLimit})
    {
        for (const bool leftEmpty : {false, true})
        {
            SCOPED_TRACE(std::string(kind == WritesFail::kDiskFull ? "full disk" : "file size limit") +
                         (leftEmpty ? ", a file left empty" : ", no file yet"));
            std::filesystem::remove_all(mDir);
            std::filesystem::create_directory(mDir);
            WriteFile(mDir / "Older.ini", kOlderSettings);
            if (leftEmpty)
                WriteFile(named, "");
            // Every failed write must leave the directory exactly like this snapshot.
            const auto before = FolderOf(mDir);

            // A run whose writes all fail: the start, a change, the save at the end.
            std::string told;
            {
                // Here the guard covers the open, the change and the closing save, so all of them
                // run while writes fail.
                const WritesFail failing(kind);
                const Vx::IniFileHandle handle = OpenCarrying(&told);
                EXPECT_EQ(Skin(handle), 3);
                EXPECT_EQ(mProxy.SetInt(handle, String("CurrentSkinIndex"), 4), 0);
                // The closing save fails with -1, while the open above still succeeded from the
                // older settings.
                EXPECT_EQ(mProxy.Close(handle, true), -1);
            }
            // Past the size limit the line cannot reach the captured stderr,
            // a file too.
            if (kind == WritesFail::kDiskFull)
            {
                // The line is checked only on a full disk, where the captured stderr still accepts
                // writes.
                EXPECT_EQ(told, named.string() + ": the settings of " + (mDir / "Older.ini").string() +
                                    " could not be carried over: No space left on device; this run starts from "
                                    "them, and each save and the next start write them again\n");
            }
            // The files are unchanged: no file created, the empty one not filled, and no temporary
            // file left.
            EXPECT_EQ(FolderOf(mDir), before);

            // A run that starts on a full disk and saves after room was made.
            Vx::IniFileHandle handle = nullptr;
            {
                // Only the open runs while writes fail. The change and CloseAll come after the
                // guard has ended, so that save succeeds.
                const WritesFail failing(kind);
                handle = OpenCarrying();
                EXPECT_EQ(Skin(handle), 3);
            }
            // The save must write the older settings together with this change, not a new file's
            // defaults.
            EXPECT_EQ(mProxy.SetInt(handle, String("CurrentSkinIndex"), 5), 0);
            EXPECT_EQ(mProxy.CloseAll(), 0);

            // The next start reads the older settings and the change.
            handle = OpenCarrying(&told);
            // The file now holds settings, so the next open carries nothing and says nothing, yet
            // still sees Volume 9 from the older file.
            EXPECT_EQ(told, "");
            EXPECT_EQ(Skin(handle), 5);
            std::int32_t volume = 0;
            EXPECT_EQ(mProxy.GetInt(handle, String("Volume"), 0, volume), 0);
            EXPECT_EQ(volume, 9);
            // The older file itself is never modified.
            EXPECT_EQ(ReadFile(mDir / "Older.ini"), kOlderSettings);
            EXPECT_EQ(mProxy.Close(handle, false), 0);
        }
    }
}
