/*
 * Tests the JUCE-backed application base through ShellApp, a subclass that notes each lifecycle
 * hook ("created", "startup", "main-window", "before-run", "shutdown", "destroyed") and lets the
 * test script the idle answers, the clock, the name and the exit agreement. ShellServicesTest runs
 * JUCE inside the test process with a ShellApp installed as the global application, and checks
 * paths, settings, message boxes, cursors, timing and windows. Every path lies inside a simulated
 * device's tree whose root prefixes each expected value. ShellRunTest runs the whole program
 * through RunJuceFrameworkApp in a child process and compares the child's exit status and the log
 * file it leaves. The static flags and the log path are set before a child starts and cleared
 * afterwards, since they steer every ShellApp made later.
 */
#include "VxFramework/Application/ApplicationBaseJuce.h"

#include "JuceBackend/SystemPath.h"
#include "VxFramework/Notification/Notification.h"
#include "sim/SimulatedDevice.h"
#include "tests/VxFramework/Application/ApplicationDoubles.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MalformedText.h"
#include "tests/support/ScopedFolders.h"
#include "tests/support/ThreadState.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/kd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace
{
using VxTest::CaptureStderr;
using VxTest::FakeOSWindow;
using VxTest::FakeRootWindow;
using VxTest::Log;
using String = Vx::StringT<char, unsigned short>;
namespace fs = std::filesystem;

// Each report is taken to name the source file "ApplicationBaseJuce.cpp", so the count of that
// name in the captured stderr is the count of reports; each search starts one past the previous
// hit, so two reports give 2.
int CountAssertions(const std::string& err)
{
    int count = 0;
    for (std::string::size_type at = err.find("ApplicationBaseJuce.cpp"); at != std::string::npos;
         at = err.find("ApplicationBaseJuce.cpp", at + 1))
        ++count;
    return count;
}

// The application over the platform base, with the idle pass, the clock and
// the main window scriptable.  Its log also goes to a file, so that a child
// process can report it.
class ShellApp : public Vx::LApplicationBase<ShellApp>
{
public:
    ShellApp(const Vx::RCPtr<Vx::LControlFactory>& factory, const Vx::RCPtr<Vx::LStringTable>& strings,
             const String& commandLine)
        : LApplicationBase(factory, strings, commandLine)
    {
    }

    static Vx::RCPtr<ShellApp> CreateInstance(const Vx::RCPtr<Vx::LControlFactory>& factory,
                                              const Vx::RCPtr<Vx::LStringTable>& strings, const String& commandLine)
    {
        // The "created" line is written as soon as the instance exists, so it is the first line of
        // every full run's log.
        Vx::RCPtr<ShellApp> app = Vx::MakeRCPtr<ShellApp>(factory, strings, commandLine);
        app->Note("created");
        return app;
    }

    String GetVersionText() override { return String("1_0_0"); }
    String GetMainControlName() override { return String("mainControl"); }
    String GetApplicationName() override { return String(mName.c_str()); }
    bool AllowExit() override { return mAllowExit; }
    // A set mTick replaces the real clock, which lets a test place ticks just before the 32-bit
    // wrap.
    std::uint32_t GetTickCount() override { return mTick ? *mTick : LApplicationBase::GetTickCount(); }

    // Scripted answers while the script lasts, the real pass afterwards.
    bool ProcessIdle(bool sendIdle) override
    {
        // Every call is recorded with its flag, whether or not a scripted answer serves it.
        mIdleCalls.push_back(sendIdle);
        if (mPendingScript.empty())
            return LApplicationBase::ProcessIdle(sendIdle);
        // Each scripted answer serves exactly one call, in order; once the deque is empty, the
        // real idle pass takes over.
        const bool pending = mPendingScript.front();
        mPendingScript.pop_front();
        return pending;
    }

    Vx::VxRESULT RunApplicationStartup() override
    {
        Note("startup");
        return LApplicationBase::RunApplicationStartup();
    }

    void OnBeforeRun() override
    {
        Note("before-run");
        if (sExitOnRun)
        {
            // From another thread, as any part of the application may ask.
            std::thread([center = GetDefaultNotificationCenter()] {
                center->PostNotification("NID_APP_EXIT_REQ", nullptr);
            }).detach();
        }
        // The break comes once the loop waits for what comes next.
        if (sInterruptOnRun)
            juce::MessageManager::callAsync(VxTest::InterruptOnceAsleep);
    }

    Vx::VxRESULT OnShutdown() override
    {
        Note("shutdown");
        return LApplicationBase::OnShutdown();
    }

    ~ShellApp() override { Note("destroyed"); }

    // Each line is kept in memory and, when sLogPath is set, appended by opening the file anew;
    // lines from a child process therefore reach the file the parent reads afterwards.
    void Note(const std::string& line)
    {
        mLog.push_back(line);
        if (!sLogPath.empty())
            std::ofstream(sLogPath, std::ios::app) << line << '\n';
    }

    // Set by ShellRunTest and cleared in TearDown, so in-process tests write no log file.
    static inline std::string sLogPath;
    static inline bool sExitOnRun = false;
    static inline bool sInterruptOnRun = false;

    Log mLog;
    std::string mName; // the framework's: none
    bool mAllowExit = true;
    std::optional<std::uint32_t> mTick;
    std::deque<bool> mPendingScript;
    std::vector<bool> mIdleCalls;
    std::unique_ptr<FakeOSWindow> mOSWindow;

    using LApplicationBase::SetMainWindow;

protected:
    // Logs the renderer kind (3 in the full run) and keeps the fake OS window in mOSWindow; the
    // root window receives only a raw pointer to it.
    Vx::VxRESULT OpenMainWindow(int rendererKind, const Vx::MainWindowSettings&) override
    {
        Note("main-window:" + std::to_string(rendererKind));
        mOSWindow = std::make_unique<FakeOSWindow>("main", &mLog);
        return AddRootWindow(Vx::RCPtr<Vx::LRootWindow>(FakeRootWindow::Create("main", &mLog, mOSWindow.get())));
    }
};

// Hands the application the exit request as the default centre delivers it.
void RequestExit(Vx::LApplicationBaseJuce& app)
{
    // Builds an exit-request notification and passes it to Receive as if the default centre had
    // sent it.
    Vx::RCPtr<Vx::LNotification> request;
    Vx::LNotification::Create(request, "NID_APP_EXIT_REQ", nullptr);
    app.Receive(Vx::RCPtr<Vx::LNotificationDistributor>(app.GetDefaultNotificationCenter()),
                Vx::ConstRCPtr<Vx::LNotification>(request));
}

// A simulated device for the test: its system tree is where every path of
// the application lies.
class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A 480 × 800 DSI panel; mRoot is the tree's root folder, which prefixes every expected
        // path.
        mDevice.addDsiPanel(480, 800);
        mDevice.install();
        mRoot = mDevice.getRoot().getFullPathName().toStdString();
    }

    void TearDown() override
    {
        // Cleared so that a later fixture's Note writes no file.
        ShellApp::sLogPath.clear();
        mDevice.uninstall();
    }

    // The executable as /proc/self/exe names it, in a folder of the tree.
    std::string PlaceExecutable()
    {
        // Links the tree's /proc/self/exe to folder/app, which need not exist; path 0 is then that
        // folder.
        const std::string folder = mRoot + "/opt/testapp";
        fs::create_directories(mRoot + "/proc/self");
        fs::create_directories(folder);
        fs::create_symlink(folder + "/app", mRoot + "/proc/self/exe");
        return folder;
    }

    Sim::SimulatedDevice mDevice;
    std::string mRoot;
};

// JUCE running for the test's process.
class ShellServicesTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // JUCE is initialised before the application is made, and the global application is set so
        // framework code reaches this ShellApp.
        mJuce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        mApp = ShellApp::CreateInstance(nullptr, nullptr, String());
        Vx::GetGlobalApplication() = Vx::RCPtr<Vx::LApplicationBaseJuce>(mApp);
    }

    void TearDown() override
    {
        // Teardown runs in reverse: both references to the application are dropped before JUCE
        // shuts down.
        Vx::GetGlobalApplication() = nullptr;
        mApp = nullptr;
        mJuce.reset();
        ShellTest::TearDown();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> mJuce;
    Vx::RCPtr<ShellApp> mApp;
};

TEST_F(ShellServicesTest, PathsLieInTheSystemTree)
{
    const std::string executableFolder = PlaceExecutable();
    const std::string common =
        mRoot +
        juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory).getFullPathName().toStdString();
    const std::string user =
        mRoot +
        juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getFullPathName().toStdString();
    const std::string home =
        mRoot + juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString();

    // Path ids 0 to 4: executable folder, its Resources, common data, user data and home.
    const struct
    {
        int id;
        std::string path;
    } cases[] = {
        {0, executableFolder},
        {1, executableFolder + "/Resources"},
        // The application's empty name, twice.
        {2, common + "//"},
        {3, user + "//"},
        {4, home},
    };
    CaptureStderr capture;
    for (const auto& c : cases)
        EXPECT_EQ(std::string(mApp->GetPath(c.id).GetCString()), c.path) << c.id;
    // None of the five lookups reports an assertion, and the common and user folders exist
    // afterwards.
    EXPECT_EQ(CountAssertions(capture.Finish()), 0);
    EXPECT_TRUE(fs::is_directory(common));
    EXPECT_TRUE(fs::is_directory(user));
}

// HOME is whoever started the program's, and JUCE decoded it unchecked: a
// name that is no valid UTF-8 gives the home and settings paths made valid,
// and the settings open there.
TEST_F(ShellServicesTest, AHomeNamedByNoValidUtf8GivesItsPathsMadeValid)
{
    // Sets HOME to a name that is not valid UTF-8 for the scope of the test.
    const VxTest::ScopedHome home("/" + VxTest::kMalformedName);
    const std::string made = mRoot + "/" + VxTest::kMalformedNameMadeValid;
    CaptureStderr capture;
    EXPECT_EQ(std::string(mApp->GetPath(4).GetCString()), made);
    // With the empty application name, the user settings path is the home's .config plus "//".
    EXPECT_EQ(std::string(mApp->GetPath(3).GetCString()), made + "/.config//");
    EXPECT_NE(mApp->GetSettings(1), nullptr);
    EXPECT_EQ(CountAssertions(capture.Finish()), 0);
    EXPECT_TRUE(fs::is_directory(made + "/.config"));
}

// Without a home, "~" names nothing: there is no user settings folder, and
// no assertion, since the program was started so.  The user settings live in
// memory for the run, and nothing is written, least of all below the root.
TEST_F(ShellServicesTest, WithoutAHomeTheUserSettingsLiveInMemory)
{
    // The name is set so that written() can look for a "TestApp" folder.
    mApp->mName = "TestApp";
    // Scans the whole tree for any name a settings write would leave behind.
    const auto written = [this] {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(mRoot))
        {
            const std::string name = entry.path().filename().string();
            if (name == ".config" || name == "TestApp" || name == "UserSettings.ini")
                found.push_back(entry.path().string());
        }
        return found;
    };
    // An empty HOME and one starting with "~" both give empty home and user paths, with no
    // assertion.
    for (const std::string home : {"", "~/somewhere"})
    {
        SCOPED_TRACE("HOME=" + home);
        const VxTest::ScopedHome scoped(home);
        CaptureStderr capture;
        EXPECT_EQ(std::string(mApp->GetPath(4).GetCString()), "");
        EXPECT_EQ(std::string(mApp->GetPath(3).GetCString()), "");
        EXPECT_EQ(CountAssertions(capture.Finish()), 0);
    }

    const VxTest::ScopedHome scoped(std::string(""));
    CaptureStderr capture;
    // Even without a folder, user settings still get a handle: a value set there reads back, and a
    // second request returns the same handle.
    const Vx::IniFileHandle settings = mApp->GetSettings(1);
    ASSERT_NE(settings, nullptr);
    Vx::IIniFileManager& manager = *mApp->GetIniFileManager();
    EXPECT_EQ(manager.SetInt(settings, String("CurrentSkinIndex"), 2), 0);
    EXPECT_EQ(mApp->GetSettings(1), settings);
    std::int32_t index = 0;
    EXPECT_EQ(manager.GetInt(settings, String("CurrentSkinIndex"), 0, index), 0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(manager.CloseAll(), 0);
    const std::string told = capture.Finish();
    EXPECT_EQ(CountAssertions(told), 0);
    EXPECT_NE(told.find("\nUserSettings.ini has no folder (no home): its settings are kept in memory for this run\n"),
              std::string::npos)
        << told;
    // Nothing was written in the tree, nor at the file system's root.
    EXPECT_EQ(written(), std::vector<std::string>());
    EXPECT_FALSE(fs::exists("/UserSettings.ini"));
}

// A named application keeps its settings in folders of its own name.  The
// settings an unnamed one kept directly in the data folder start it, even
// when the first start cannot write them (its file size limit is 0).
TEST_F(ShellServicesTest, ANamedApplicationCarriesItsUnnamedSettingsOver)
{
    mApp->mName = "TestApp";
    const VxTest::ScopedHome scoped(std::string("/home/op"));
    const std::string config = mRoot + "/home/op/.config";
    const std::string before = "<plist version=\"1.0\"><dict><key>Application</key><string></string>"
                               "<key>1_0_0</key><dict><key>CurrentSkinIndex</key><integer>3</integer></dict>"
                               "</dict></plist>";
    fs::create_directories(config);
    std::ofstream(config + "/UserSettings.ini") << before;

    CaptureStderr capture;
    // A named application's user folder is .config/TestApp/TestApp.
    EXPECT_EQ(std::string(mApp->GetPath(3).GetCString()), config + "/TestApp/TestApp");
    // In a child process with a file size limit of 0, writes fail; SIGXFSZ is ignored so that a
    // failed write returns an error instead of killing the child. Exit status 255 or 254 marks a
    // setup failure; otherwise the status is the index that was read.
    const VxTest::ChildResult first = VxTest::RunInChild([this] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_FSIZE, &none) != 0)
            return 255;
        const Vx::IniFileHandle settings = mApp->GetSettings(1);
        Vx::IIniFileManager& manager = *mApp->GetIniFileManager();
        std::int32_t index = 0;
        if (settings == nullptr || manager.GetInt(settings, String("CurrentSkinIndex"), 0, index) != 0)
            return 254;
        manager.SetInt(settings, String("CurrentSkinIndex"), 5);
        manager.CloseAll();
        return static_cast<int>(index);
    });
    ASSERT_TRUE(WIFEXITED(first.status)) << first.status;
    EXPECT_EQ(WEXITSTATUS(first.status), 3) << "the first start reads the older settings";
    EXPECT_FALSE(fs::exists(config + "/TestApp/TestApp/UserSettings.ini")) << "and writes nothing in their place";

    // The parent has no size limit; because the child wrote nothing, it reads 3 from the old file
    // again, and its value 4 goes to the application's own file.
    const Vx::IniFileHandle settings = mApp->GetSettings(1);
    ASSERT_NE(settings, nullptr);
    Vx::IIniFileManager& manager = *mApp->GetIniFileManager();
    std::int32_t index = 0;
    EXPECT_EQ(manager.GetInt(settings, String("CurrentSkinIndex"), 0, index), 0);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(manager.SetInt(settings, String("CurrentSkinIndex"), 4), 0);
    EXPECT_EQ(manager.CloseAll(), 0);
    EXPECT_EQ(CountAssertions(capture.Finish()), 0);

    std::stringstream old;
    old << std::ifstream(config + "/UserSettings.ini").rdbuf();
    EXPECT_EQ(old.str(), before) << "the old file is left as it was";
    std::stringstream own;
    own << std::ifstream(config + "/TestApp/TestApp/UserSettings.ini").rdbuf();
    EXPECT_NE(own.str().find("<key>CurrentSkinIndex</key><integer>4</integer>"), std::string::npos) << own.str();
}

TEST_F(ShellServicesTest, UnknownPathIdThrowsOutOfRange)
{
    // -1, 5 and 6 lie outside the ids 0 to 4. Comparing rfind at position 0 with 0 checks that the
    // message starts with the given prefix.
    for (const int id : {-1, 5, 6})
    {
        try
        {
            mApp->GetPath(id);
            ADD_FAILURE() << id;
        }
        catch (const std::out_of_range& error)
        {
            EXPECT_EQ(std::string(error.what())
                          .rfind("Out of Range : Unknown Path ID. :  : "
                                 "VxFramework/Application/ApplicationBaseJuce.cpp : Line ",
                                 0),
                      0u)
                << error.what();
        }
    }
}

TEST_F(ShellServicesTest, ExecutableLinkIsReadWholeOrNotAtAll)
{
    const std::string link = mRoot + "/link";
    // With a size of 16, a 15-character target is read, while 16- or 40-character targets return
    // false and leave the output empty instead of "stale".
    const struct
    {
        std::size_t targetLength;
        bool read;
    } cases[] = {{15, true}, {16, false}, {40, false}};
    for (const auto& c : cases)
    {
        fs::remove(link);
        // "/" followed by targetLength − 1 letters is exactly targetLength characters long.
        const std::string target = "/" + std::string(c.targetLength - 1, 'a');
        fs::create_symlink(target, link);
        std::string read = "stale";
        EXPECT_EQ(Vx::ApplicationPaths::ReadLink(link, 16, read), c.read) << c.targetLength;
        EXPECT_EQ(read, c.read ? target : std::string()) << c.targetLength;
    }
    std::string read;
    EXPECT_FALSE(Vx::ApplicationPaths::ReadLink(mRoot + "/missing", 16, read));

    // Without the link the executable's folder is empty, after an assertion.
    CaptureStderr capture;
    // This test places no /proc/self/exe link, so path 0 is empty and one assertion is reported.
    EXPECT_EQ(std::string(mApp->GetPath(0).GetCString()), "");
    EXPECT_EQ(CountAssertions(capture.Finish()), 1);
}

TEST(ApplicationPaths, NamesAreMadeLegal)
{
    EXPECT_EQ(
        std::string(
            Vx::ApplicationPaths::MakeLegalFileName(String("a\\b/c:d*e?f\"g<h>i|j&k;l,m^n(o)p q.r")).GetCString()),
        "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p q.r");
}

TEST_F(ShellServicesTest, SettingsFilesOpenOnceEachAndOtherKindsAreRefused)
{
    Vx::IIniFileManager* const manager = mApp->GetIniFileManager();
    ASSERT_NE(manager, nullptr);
    // Kind 0 is the application's settings and kind 1 the user's; they are distinct, and each
    // repeat returns the same handle.
    const Vx::IniFileHandle app = mApp->GetSettings(0);
    const Vx::IniFileHandle user = mApp->GetSettings(1);
    ASSERT_NE(app, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_NE(app, user);
    EXPECT_EQ(mApp->GetSettings(0), app);
    EXPECT_EQ(mApp->GetSettings(1), user);

    EXPECT_EQ(manager->SetInt(user, "CurrentSkinIndex", 1), 0);
    EXPECT_EQ(manager->Save(user), 0);
    // Saving the user settings creates UserSettings.ini in path 3.
    const std::string userFile = std::string(mApp->GetPath(3).GetCString()) + "/UserSettings.ini";
    EXPECT_TRUE(fs::is_regular_file(userFile)) << userFile;

    CaptureStderr capture;
    // Any other kind gives a null handle and one assertion each.
    EXPECT_EQ(mApp->GetSettings(2), nullptr);
    EXPECT_EQ(mApp->GetSettings(-1), nullptr);
    EXPECT_EQ(CountAssertions(capture.Finish()), 2);
}

// A settings folder that cannot be made is reported, writes into it fail
// instead of seeming to succeed, and a later call makes it.
TEST_F(ShellServicesTest, UnwritableSettingsFolderIsReportedAndRetried)
{
    const std::string common =
        mRoot +
        juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory).getFullPathName().toStdString();
    // A regular file stands where the common data folder should be made.
    fs::create_directories(fs::path(common).parent_path());
    std::ofstream(common) << "in the way";

    Vx::IIniFileManager* const manager = mApp->GetIniFileManager();
    CaptureStderr capture;
    const Vx::IniFileHandle app = mApp->GetSettings(0);
    // The blocked folder gives two assertions, yet a handle is still returned: a value is set in
    // memory, but saving fails with a negative result.
    EXPECT_EQ(CountAssertions(capture.Finish()), 2);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(manager->SetInt(app, "Key", 7), 0);
    EXPECT_LT(manager->Save(app), 0);

    fs::remove(common);
    CaptureStderr retry;
    // Asking for path 2 again makes the folder, and the same handle then saves AppSettings.ini
    // into it.
    mApp->GetPath(2);
    EXPECT_EQ(CountAssertions(retry.Finish()), 0);
    EXPECT_EQ(manager->Save(app), 0);
    EXPECT_TRUE(fs::is_regular_file(common + "/AppSettings.ini"));
}

TEST_F(ShellServicesTest, MessageBoxFlagsChooseButtonsIconAndResult)
{
    using B = Vx::MessageBoxRequest;
    const auto info = juce::MessageBoxIconType::InfoIcon;
    const auto question = juce::MessageBoxIconType::QuestionIcon;
    // In this table, flags 1, 3, 4, 8 and 0x21 give OK/Cancel, 2 gives Yes/No/Cancel, and 0, 16
    // and 0x40 give a message only; 16 and 0x21 show the question icon. An answer of 0 yields -1
    // wherever a cancel button exists, and every other answer yields 0.
    const struct
    {
        std::uint32_t flags;
        int answer;
        B::Buttons buttons;
        juce::MessageBoxIconType icon;
        int result;
    } cases[] = {
        {0, 1, B::kMessageOnly, info, 0}, {16, 0, B::kMessageOnly, question, 0}, {1, 1, B::kOkCancel, info, 0},
        {1, 0, B::kOkCancel, info, -1},   {0x21, 0, B::kOkCancel, question, -1}, {2, 1, B::kYesNoCancel, info, 0},
        {2, 2, B::kYesNoCancel, info, 0}, {2, 0, B::kYesNoCancel, info, -1},     {3, 0, B::kOkCancel, info, -1},
        {4, 1, B::kOkCancel, info, 0},    {8, 0, B::kOkCancel, info, -1},        {0x40, 0, B::kMessageOnly, info, 0},
    };
    for (const auto& c : cases)
    {
        B shown;
        const Vx::ScopedMessageBoxPresenter presenter([&](const B& request) {
            shown = request;
            return c.answer;
        });
        // The '%' in "100% done" has to arrive unchanged as the message.
        EXPECT_EQ(mApp->MessageBox(String("100% done"), String("Caption"), c.flags), c.result) << c.flags;
        EXPECT_EQ(shown.buttons, c.buttons) << c.flags;
        EXPECT_EQ(shown.icon, c.icon) << c.flags;
        EXPECT_EQ(shown.message, juce::String("100% done"));
        EXPECT_EQ(shown.title, juce::String("Caption"));
    }
}

// A box's texts may come from outside: a skin's string table, a device's
// reply, an exception's text.  Each reaches JUCE made valid.
TEST_F(ShellServicesTest, MessageBoxTextsThatAreNoValidUtf8ArriveMadeValid)
{
    // made is the valid form JUCE should receive for the malformed name.
    const juce::String made(juce::CharPointer_UTF8(VxTest::kMalformedNameMadeValid.c_str()));
    const String malformed(VxTest::kMalformedName.c_str());
    const struct
    {
        const char* name;
        std::function<void(ShellApp&)> show;
        juce::String title;
        juce::String message;
    } cases[] = {
        {"text", [&](ShellApp& app) { app.MessageBox(malformed, String("Caption"), 0); }, "Caption", made},
        {"caption", [&](ShellApp& app) { app.MessageBox(String("Text"), malformed, 0); }, made, "Text"},
        {"exception box",
         [](ShellApp& app) {
             // An exception thrown from the message loop is caught by Run, which shows one box
             // titled "Exception" with the exception's text.
             juce::MessageManager::callAsync([] { throw std::runtime_error(VxTest::kMalformedName); });
             app.Run();
         },
         "Exception", made},
    };
    for (const auto& c : cases)
    {
        std::vector<Vx::MessageBoxRequest> shown;
        const Vx::ScopedMessageBoxPresenter presenter([&shown](const Vx::MessageBoxRequest& request) {
            shown.push_back(request);
            return 0;
        });
        c.show(*mApp);
        // Each case shows exactly one box.
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0].title, c.title) << c.name;
        EXPECT_EQ(shown[0].message, c.message) << c.name;
    }
}

TEST_F(ShellServicesTest, CursorsComeFromTheMapAndOthersAreNormal)
{
    using C = juce::MouseCursor;
    // Each name maps to one JUCE cursor; "UI_CURSOR_HELP" and "UI_CURSOR_APP_STARTING" fall back
    // to the normal cursor with one assertion each. Every load also becomes the current cursor.
    const struct
    {
        const char* name;
        C::StandardCursorType type;
        int assertions;
    } cases[] = {
        {"UI_CURSOR_ARROW", C::NormalCursor, 0},
        {"UI_CURSOR_IBEAM", C::IBeamCursor, 0},
        {"UI_CURSOR_WAIT", C::WaitCursor, 0},
        {"UI_CURSOR_CROSS", C::CrosshairCursor, 0},
        {"UI_CURSOR_UP_ARROW", C::TopEdgeResizeCursor, 0},
        {"UI_CURSOR_SIZE_ALL", C::UpDownLeftRightResizeCursor, 0},
        {"UI_CURSOR_SIZE_NWSE", C::TopLeftCornerResizeCursor, 0},
        {"UI_CURSOR_SIZE_NESW", C::TopRightCornerResizeCursor, 0},
        {"UI_CURSOR_SIZE_WE", C::LeftRightResizeCursor, 0},
        {"UI_CURSOR_SIZE_NS", C::UpDownResizeCursor, 0},
        {"UI_CURSOR_NO_DROP", C::DraggingHandCursor, 0},
        {"UI_CURSOR_HAND", C::PointingHandCursor, 0},
        {"UI_CURSOR_HELP", C::NormalCursor, 1},
        {"UI_CURSOR_APP_STARTING", C::NormalCursor, 1},
    };
    for (const auto& c : cases)
    {
        CaptureStderr capture;
        juce::MouseCursor* const cursor = mApp->LoadCursor(String(c.name));
        EXPECT_EQ(CountAssertions(capture.Finish()), c.assertions) << c.name;
        ASSERT_NE(cursor, nullptr) << c.name;
        EXPECT_TRUE(*cursor == juce::MouseCursor(c.type)) << c.name;
        EXPECT_EQ(mApp->GetCurrentCursor(), cursor);
    }
    // The same kind again keeps the cursor made before.
    juce::MouseCursor* const hand = mApp->LoadCursor(String("UI_CURSOR_HAND"));
    EXPECT_EQ(mApp->LoadCursor(String("UI_CURSOR_HAND")), hand);
}

TEST_F(ShellServicesTest, ElapsedSecondsAccumulateTicksAcrossTheCountersWrap)
{
    // From 0xfffff000 + 1500 = 0xfffff5dc, the wrap is 0xa24 = 2596 ms away, and 0x100 = 256 ms
    // follow it, so 2852 ms pass in all.
    mApp->mTick = 0xfffff000u;
    const double start = mApp->GetElapsedSeconds();
    mApp->mTick = 0xfffff000u + 1500u;
    EXPECT_NEAR(mApp->GetElapsedSeconds() - start, 1.5, 1e-6);
    mApp->mTick = 0x00000100u; // wrapped: 0xa24 + 0x100 ms later
    EXPECT_NEAR(mApp->GetElapsedSeconds() - start, 1.5 + 2.852, 1e-6);
    // Asking again with an unchanged tick adds nothing, so elapsed time accumulates once per
    // change.
    EXPECT_NEAR(mApp->GetElapsedSeconds() - start, 1.5 + 2.852, 1e-6);
}

TEST_F(ShellServicesTest, DisplayAreaIsTheMainDisplays)
{
    const Vx::RectT<int> area = mApp->GetDisplayArea();
    const juce::Rectangle<int> expected = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ(area.x, expected.getX());
    EXPECT_EQ(area.y, expected.getY());
    EXPECT_EQ(area.width, expected.getWidth());
    EXPECT_EQ(area.height, expected.getHeight());
    EXPECT_GT(area.width * area.height, 0);
}

// 10 ms while idle with the idle notification; 1 ms without it while work is
// pending; one more 1 ms tick after the work ends; nothing after the exit.
TEST_F(ShellServicesTest, IdleTimerFollowsPendingWorkAndStopsAfterTheExitRequest)
{
    Vx::IdleTimerBase timer;
    EXPECT_EQ(timer.GetInterval(), 10);
    // Each call's flag is true only when the previous answer was false (or on the first call):
    // answers false, true, true, false, false give flags true, true, false, false, true and
    // intervals 10, 1, 1, 10, 10.
    mApp->mPendingScript = {false, true, true, false, false};
    std::vector<int> intervals;
    for (int i = 0; i < 5; ++i)
        intervals.push_back(timer.Tick());
    timer.stopTimer();
    EXPECT_EQ(intervals, (std::vector<int>{10, 1, 1, 10, 10}));
    EXPECT_EQ(mApp->mIdleCalls, (std::vector<bool>{true, true, false, false, true}));

    mApp->mPendingScript = {true};
    EXPECT_EQ(timer.Tick(), 1);
    RequestExit(*mApp);
    ASSERT_TRUE(mApp->IsExitRequested());
    mApp->mIdleCalls.clear();
    // Once exit is requested, ticks return 10 and no longer call ProcessIdle.
    EXPECT_EQ(timer.Tick(), 10);
    EXPECT_EQ(timer.Tick(), 10);
    timer.stopTimer();
    EXPECT_TRUE(mApp->mIdleCalls.empty());

    // With no global application, a tick still returns 10.
    Vx::GetGlobalApplication() = nullptr;
    EXPECT_EQ(timer.Tick(), 10);
    timer.stopTimer();
}

TEST_F(ShellServicesTest, ExitRequestNeedsTheApplicationsAgreement)
{
    // A refused request is not remembered: a later request is granted once AllowExit agrees.
    mApp->mAllowExit = false;
    RequestExit(*mApp);
    EXPECT_FALSE(mApp->IsExitRequested());
    mApp->mAllowExit = true;
    RequestExit(*mApp);
    EXPECT_TRUE(mApp->IsExitRequested());
}

// A JUCE document window that is also the root window's OS window, telling
// when it is deleted.
class DocumentOSWindow : public juce::DocumentWindow, public FakeOSWindow
{
public:
    DocumentOSWindow(Log* log, bool* deleted)
        : juce::DocumentWindow("main", juce::Colours::black, 0), FakeOSWindow("main", log), mDeleted(deleted)
    {
    }
    // Sets the caller's flag, so the test can see when the window is deleted.
    ~DocumentOSWindow() override { *mDeleted = true; }

    bool* mDeleted;
};

// Leaving the application's list forgets the main window (its owner deletes
// it); shutdown deletes a main window still kept.
TEST_F(ShellServicesTest, MainWindowIsForgottenWhenItsRootWindowGoesAndDeletedAtShutdown)
{
    bool deleted = false;
    auto window = std::make_unique<DocumentOSWindow>(&mApp->mLog, &deleted);
    DocumentOSWindow* const main = window.get();
    // The application takes ownership of the window through the unique_ptr.
    mApp->SetMainWindow(std::move(window));
    const Vx::RCPtr<FakeRootWindow> root = FakeRootWindow::Create("main", &mApp->mLog, main);
    mApp->AddRootWindow(Vx::RCPtr<Vx::LRootWindow>(root));
    const Vx::RCPtr<FakeRootWindow> other = FakeRootWindow::Create("other", &mApp->mLog, nullptr);
    mApp->AddRootWindow(Vx::RCPtr<Vx::LRootWindow>(other));

    // Removing a root window that does not hold the main window leaves the main window set.
    mApp->RemoveRootWindow(Vx::RCPtr<Vx::LRootWindow>(other));
    EXPECT_EQ(mApp->GetMainWindow(), main);
    // Removing the root that holds it forgets the main window without deleting it, and shutdown
    // then deletes nothing.
    mApp->RemoveRootWindow(Vx::RCPtr<Vx::LRootWindow>(root));
    EXPECT_EQ(mApp->GetMainWindow(), nullptr);
    EXPECT_FALSE(deleted);
    mApp->OnShutdown();
    EXPECT_FALSE(deleted);
    // The root forgets its pointer before the test deletes the window itself.
    root->ForgetOSWindow();
    delete main;
    EXPECT_TRUE(deleted);

    deleted = false;
    mApp->SetMainWindow(std::make_unique<DocumentOSWindow>(&mApp->mLog, &deleted));
    // A main window still kept at shutdown is deleted there, and the getter returns null
    // afterwards.
    mApp->OnShutdown();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(mApp->GetMainWindow(), nullptr);
}

TEST(StartupErrorText, ComesFromTheStringTableWhereItHasTheKeys)
{
    using Map = Vx::LStringTable::Map;
    // Without a table the defaults apply; "STARTUP_ERROR" alone replaces the text only, and
    // "STARTUP_ERROR_CAPTION" also replaces the caption.
    const struct
    {
        Vx::RCPtr<Vx::LStringTable> table;
        const char* text;
        const char* caption;
    } cases[] = {
        {nullptr, "The application encountered problems during startup and will now close.", "Error"},
        {Vx::MakeRCPtr<Vx::LStringTable>(Map{{"STARTUP_ERROR", "Broken."}}), "Broken.", "Error"},
        {Vx::MakeRCPtr<Vx::LStringTable>(Map{{"STARTUP_ERROR", "Broken."}, {"STARTUP_ERROR_CAPTION", "Oops"}}),
         "Broken.", "Oops"},
    };
    for (const auto& c : cases)
    {
        const Vx::StartupErrorText texts = Vx::GetStartupErrorText(c.table);
        EXPECT_STREQ(texts.text.GetCString(), c.text);
        EXPECT_STREQ(texts.caption.GetCString(), c.caption);
    }
}

TEST(MainWindowSettings, ComeFromTheMainControlsLayout)
{
    using Layout = Vx::LLayoutDescriptor;
    using Limit = Vx::LimitReference;
    constexpr int kMax = std::numeric_limits<int>::max();
    // Starting from a parent-positioned, self-sized 800 × 480 layout: the window is not resizable
    // when both axes are fixed (equal absolute limits, or all four limits named), and not
    // maximisable when any axis is fixed. Positions truncate toward zero (10.9 → 10, -3.7 → -3); a
    // width of 1e12 clamps to INT_MAX with one assertion. Each of the four other references
    // asserts once and leaves the bounds unchanged.
    const struct
    {
        const char* name;
        std::function<void(Layout&)> change;
        bool resizable;
        bool maximisable;
        Vx::RectT<int> bounds;
        int assertions;
    } cases[] = {
        {"no limits", [](Layout&) {}, true, true, {0, 0, 800, 480}, 0},
        {"limits named",
         [](Layout& l) {
             l.XMinSizeReference = l.XMaxSizeReference = Limit::NamedControl;
             l.YMinSizeReference = l.YMaxSizeReference = Limit::NamedControl;
         },
         false,
         false,
         {0, 0, 800, 480},
         0},
        {"three limits named",
         [](Layout& l) { l.XMinSizeReference = l.XMaxSizeReference = l.YMinSizeReference = Limit::NamedControl; },
         true,
         false,
         {0, 0, 800, 480},
         0},
        {"minimum is maximum",
         [](Layout& l) {
             l.XMinSizeAbs = l.XMaxSizeAbs = 800;
             l.YMinSizeAbs = l.YMaxSizeAbs = 480;
         },
         false,
         false,
         {0, 0, 800, 480},
         0},
        {"fixed width only",
         [](Layout& l) {
             l.XMinSizeAbs = l.XMaxSizeAbs = 800;
             l.YMinSizeAbs = 100;
         },
         true,
         false,
         {0, 0, 800, 480},
         0},
        {"minimum without maximum", [](Layout& l) { l.YMinSizeRel = 0.5f; }, true, true, {0, 0, 800, 480}, 0},
        {"truncated bounds",
         [](Layout& l) {
             l.XPositionAbs = 10.9;
             l.YPositionAbs = -3.7;
             l.XSizeAbs = 1e12;
         },
         true,
         true,
         {10, -3, kMax, 480},
         1},
        {"measured from elsewhere",
         [](Layout& l) {
             l.XPositionReference = Vx::PositionReference::Client;
             l.YPositionReference = Vx::PositionReference::NamedControl;
             l.XSizeReference = Vx::SizeReference::Client;
             l.YSizeReference = Vx::SizeReference::NamedControl;
         },
         true,
         true,
         {0, 0, 800, 480},
         4},
    };
    for (const auto& c : cases)
    {
        const Vx::RCPtr<Layout> layout = Vx::MakeRCPtr<Layout>();
        layout->XPositionReference = layout->YPositionReference = Vx::PositionReference::Parent;
        layout->XSizeReference = layout->YSizeReference = Vx::SizeReference::Self;
        layout->XSizeAbs = 800;
        layout->YSizeAbs = 480;
        c.change(*layout);
        CaptureStderr capture;
        const Vx::MainWindowSettings settings = Vx::MainWindowSettings::FromLayout(*layout);
        EXPECT_EQ(CountAssertions(capture.Finish()), c.assertions) << c.name;
        EXPECT_EQ(settings.resizable, c.resizable) << c.name;
        EXPECT_EQ(settings.maximisable, c.maximisable) << c.name;
        EXPECT_EQ(settings.bounds.x, c.bounds.x) << c.name;
        EXPECT_EQ(settings.bounds.y, c.bounds.y) << c.name;
        EXPECT_EQ(settings.bounds.width, c.bounds.width) << c.name;
        EXPECT_EQ(settings.bounds.height, c.bounds.height) << c.name;
    }

    using S = Vx::MainWindowSettings;
    S maximisable;
    maximisable.maximisable = true;
    // A maximisable window gains the maximise button on top of those asked for; a fixed one keeps
    // exactly those asked for.
    EXPECT_EQ(maximisable.GetTitleBarButtons(S::kCloseButton | S::kMinimiseButton),
              S::kMaximiseButton | S::kCloseButton | S::kMinimiseButton);
    EXPECT_EQ(maximisable.GetTitleBarButtons(0), S::kMaximiseButton);
    S fixed;
    fixed.maximisable = false;
    EXPECT_EQ(fixed.GetTitleBarButtons(S::kCloseButton), S::kCloseButton);
}

TEST(ApplicationIcon, IsLightBlueWithBlackText)
{
    // A 32 × 32 icon with light blue corners and more than ten pixels of brightness below 0.2.
    const juce::Image icon = Vx::LApplicationBaseJuce::GetApplicationIcon();
    ASSERT_EQ(icon.getWidth(), 32);
    ASSERT_EQ(icon.getHeight(), 32);
    EXPECT_EQ(icon.getPixelAt(0, 0), juce::Colours::lightblue);
    EXPECT_EQ(icon.getPixelAt(31, 31), juce::Colours::lightblue);
    int dark = 0;
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 32; ++x)
            dark += icon.getPixelAt(x, y).getBrightness() < 0.2f ? 1 : 0;
    }
    EXPECT_GT(dark, 10);
}

// ---- The whole shell, each run in a child process of its own.

class ShellRunTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        mFolder = PlaceExecutable();
        // The log file lies in the tree, so the child writes it and the parent reads it
        // afterwards.
        ShellApp::sLogPath = mRoot + "/shell.log";
    }

    // The project's resources, with the panel's gradient made solid: the
    // looks are made into bitmaps here, which takes solid colours only.
    void CopyResources()
    {
        fs::copy(fs::path(VX_SOURCE_DIR) / "Resources", mFolder + "/Resources", fs::copy_options::recursive);
        const std::string skins = mFolder + "/Resources/Skins.xml";
        std::stringstream text;
        text << std::ifstream(skins).rdbuf();
        std::string xml = text.str();
        const std::string gradient = "ColorType=\"LinearGradient\"";
        // Each search starts again from the beginning, which works because every replacement
        // removes the match just found.
        for (auto at = xml.find(gradient); at != std::string::npos; at = xml.find(gradient))
            xml.replace(at, gradient.size(), "ColorType=\"Solid\"");
        std::ofstream(skins, std::ios::trunc) << xml;
    }

    // Runs the program in a child with a recording message box; its status.
    int RunProgram()
    {
        // In the child, each box is appended to the log as "box:title:message" and answered with
        // 0; the program's result becomes the child's exit status.
        const VxTest::ChildResult child = VxTest::RunInChild([] {
            const Vx::ScopedMessageBoxPresenter presenter([](const Vx::MessageBoxRequest& request) {
                std::ofstream(ShellApp::sLogPath, std::ios::app)
                    << "box:" << request.title << ":" << request.message << '\n';
                return 0;
            });
            return Vx::RunJuceFrameworkApp<ShellApp>();
        });
        EXPECT_FALSE(child.timedOut);
        return child.status;
    }

    std::vector<std::string> ReadLog() const
    {
        std::ifstream file(ShellApp::sLogPath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    std::string mFolder;
};

TEST_F(ShellRunTest, StartsRunsAndEndsOnTheExitRequestWithStatusZero)
{
    CopyResources();
    ShellApp::sExitOnRun = true;
    const int status = RunProgram();
    ShellApp::sExitOnRun = false;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The hook runs at the end of the start and again as the run begins.
    EXPECT_EQ(ReadLog(), (std::vector<std::string>{"created", "startup", "main-window:3", "before-run", "before-run",
                                                   "shutdown", "destroyed"}));
}

// A start that failed ends with a status of its own: a launcher tells it from
// a normal end.
TEST_F(ShellRunTest, StartupFailuresShowTheErrorBoxAndEndWithTheirOwnStatus)
{
    // The first three cases fail before a ShellApp exists, so the error box is the only log line.
    const std::string box = "box:Error:The application encountered problems during startup and will now close.";
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> prepare;
        std::vector<std::string> log;
    } cases[] = {
        {"no folder", [](const std::string&) {}, {box}},
        {"empty folder", [](const std::string& resources) { fs::create_directories(resources); }, {box}},
        {"malformed skins",
         [this](const std::string& resources) {
             CopyResources();
             std::ofstream(resources + "/Skins.xml", std::ios::trunc) << "<Resources><Looks><Look";
         },
         {box}},
        {"no main control",
         [this](const std::string& resources) {
             CopyResources();
             std::ofstream(resources + "/Skins.xml", std::ios::trunc) << "<Resources></Resources>";
         },
         // The half-started application is still shut down in order.
         {"created", "startup", box, "shutdown", "destroyed"}},
    };
    for (const auto& c : cases)
    {
        // Each case starts with no Resources folder and no log file.
        fs::remove_all(mFolder + "/Resources");
        fs::remove(ShellApp::sLogPath);
        c.prepare(mFolder + "/Resources");
        const int status = RunProgram();
        ASSERT_TRUE(WIFEXITED(status)) << c.name << " " << status;
        EXPECT_EQ(WEXITSTATUS(status), Vx::JuceFrameworkAppBase::kExitStartupFailed) << c.name;
        EXPECT_EQ(ReadLog(), c.log) << c.name;
    }
}

TEST_F(ShellRunTest, SecondInstanceSaysSoAndEndsWithItsOwnStatus)
{
    CopyResources();
    // This process holds the lock as a running instance would.
    const Vx::ApplicationInstanceLock running(juce::String{});
    ASSERT_TRUE(running.IsHeld());

    const std::string out = mRoot + "/stderr";
    const VxTest::ChildResult child = VxTest::RunInChild([&] {
        // The child sends its stderr to a file and exits with 10 if that fails.
        if (std::freopen(out.c_str(), "w", stderr) == nullptr)
            return 10;
        return Vx::RunJuceFrameworkApp<ShellApp>();
    });
    ASSERT_TRUE(WIFEXITED(child.status)) << child.status;
    EXPECT_EQ(WEXITSTATUS(child.status), Vx::JuceFrameworkAppBase::kExitAnotherInstance);
    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    // The backend's own lines may come first.
    const std::string line = "Another instance is running - quitting...\n";
    const std::string err = text.str();
    EXPECT_TRUE(err.size() >= line.size() && err.compare(err.size() - line.size(), line.size(), line) == 0) << err;
    // The second instance ends before any ShellApp is created.
    EXPECT_TRUE(ReadLog().empty());
}

// The lock file lies in a folder every user may write to: it is the owner's
// alone, and a link planted in its place is never followed, so that nothing
// elsewhere is made or locked (the program still runs, as without a lock).
TEST_F(ShellTest, TheInstanceLockIsOwnersOnlyAndNeverOpenedThroughALink)
{
    const std::string folder = mRoot + "/var/tmp";
    fs::create_directories(folder);
    {
        // The lock file is var/tmp/juceAppLock_<name>: a regular file with mode 0600.
        const Vx::ApplicationInstanceLock lock(juce::String("Fresh"));
        EXPECT_TRUE(lock.IsHeld());
        struct stat status
        {
        };
        ASSERT_EQ(::lstat((folder + "/juceAppLock_Fresh").c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }

    const std::string elsewhere = mRoot + "/elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere + "/kept") << "kept";
    const std::string path = folder + "/juceAppLock_Planted";
    // The first link names a file that does not exist, the second one that does; in both cases the
    // lock still reports held, the link stays a link and no target is created.
    for (const std::string& target : {elsewhere + "/made", elsewhere + "/kept"})
    {
        SCOPED_TRACE(target);
        fs::remove(path);
        fs::create_symlink(target, path);
        const Vx::ApplicationInstanceLock lock(juce::String("Planted"));
        EXPECT_TRUE(lock.IsHeld());
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_FALSE(fs::exists(elsewhere + "/made"));
        // Another process finds the file the link names unlocked.
        const VxTest::ChildResult child = VxTest::RunInChild([&] {
            // The zero-filled flock with SEEK_SET covers the whole file. The child exits with 2 if
            // the open or the query fails, 1 if another process holds a lock on the file, and 0 if
            // it is unlocked.
            const int fd = ::open((elsewhere + "/kept").c_str(), O_RDWR | O_CLOEXEC);
            struct flock probe
            {
            };
            probe.l_whence = SEEK_SET;
            probe.l_type = F_WRLCK;
            if (fd < 0 || ::fcntl(fd, F_GETLK, &probe) != 0)
                return 2;
            return probe.l_type == F_UNLCK ? 0 : 1;
        });
        ASSERT_TRUE(WIFEXITED(child.status));
        EXPECT_EQ(WEXITSTATUS(child.status), 0);
    }
    std::ifstream kept(elsewhere + "/kept");
    std::string text;
    std::getline(kept, text);
    // The existing target keeps its contents.
    EXPECT_EQ(text, "kept");
}

TEST_F(ShellRunTest, SigintEndsWithStatusOneAndTheConsoleRestored)
{
    CopyResources();
    ShellApp::sInterruptOnRun = true;
    const int status = RunProgram();
    ShellApp::sInterruptOnRun = false;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // The interrupt ends the run with status 1 and puts the console back into text mode with no
    // descriptors left open.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(mDevice.console.getCurrentMode(), KD_TEXT);
    EXPECT_EQ(mDevice.console.getNumOpenDescriptors(), 0);
}
} // namespace
