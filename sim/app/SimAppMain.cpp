// The test application on the simulated device: the application's own shell
// and application object, run on the simulated panel, input and platform with
// every stand-in the tests use, saving what the panel shows as PNG files.  The
// panel is the device's own (a portrait panel behind the accelerator, mounted
// a quarter turn): the application sees it 1280 x 800, and the pictures show it
// as the operator does.
//
//   sim_app <picture folder> [--shots <count>] [--interval <ms>] [--resources <folder>]
//           [--script <file>] [--power-key <shot>] [--fault <name>] ...
//           [--repeat <runs> [--minutes <m>]]
//
// The first picture is taken once the main window's first frame is on the
// panel; further ones every interval.  With a script (sim/SimTouchScript.h:
// timed touches and keys in the pictures' 1280 x 800 coordinates, and what the
// controller board sends) each step is replayed through the simulated touch
// panel, keyboard or controller board at its time after the first picture,
// and a picture is saved after each step once the panel is still
// (screen-<step>.png, a shot step's also as <name>.png); the shot count and
// interval are not used then.  After a script's last picture the results of
// the application's test modules are written beside the pictures
// (results.txt: a line "<path> <result>" for each named test module control,
// in the control tree's order, its path the names of the test modules it
// lies in and its own joined by '/'), and how long the run
// took beyond the script's own times is printed.
// With --repeat the application runs that many times in this process (a
// soak; at most the minutes, 10 by default), each run with the same results
// as the first (else exit status 5), the resident memory printed after each.
// Each --fault plants one of a faulty unit's faults (sim/app/SimAppFaults.cpp)
// before the application starts; an unknown name lists the known ones.
// After the last picture, the simulator asks the application to exit as its
// window's close button would.  With --power-key the device's power key is
// pressed and released right after that picture (counted from 1); from then
// on each picture comes with the framebuffer's content beside it, turned back
// to the operator's view (framebuffer-<n>.png).
//
// The device's sound card (four outputs, a stereo input) records what its
// outputs play; at the end what it played is saved beside the pictures as
// audio-out.wav (four channels of 32-bit float samples at the rate of its first
// playback stream), unless it played nothing.  The controller board's LEDs
// take what the application sends them; the note LEDs that lit are listed
// beside the pictures (board-leds.txt, a line "note <number>" each).  The
// real-time clock runs from the simulator's start.  The power supply is
// plugged in (a script pulls it out and back), the status page's clocks and
// temperatures have values, and the Ethernet interface has the address its
// driver made up (ifconfig sets another as the real one does).
//
// The simulator sets the environment of the libraries below the application
// (PATH for the shell tools, ALSA_CONFIG_PATH); a system bus for libdbus is
// the caller's (tools/run.sh starts a private one with the mock Bluetooth
// service).  The application itself reads none of it.  With --resources the
// application finds that folder as its Resources (a test's copy); otherwise
// the one beside this program.
//
// A script's wait step holds the next steps until the application, the
// tools or the simulated device show what it waits for (a test's result, a
// tool's call in this run: the tools' log keeps a soak's every run; a page on
// the screen, the board's port open in the application, the application done
// with the bus before a restart, the card's outputs playing); its picture is
// taken then, each named picture with the results table of its moment beside
// it (<name>.results.txt).  A step's picture waits until the application has
// read the step's touches and keys, so that a tap has landed before the next
// step, whatever the machine's load.
//
// Exit status (sim/app/SimAppRules.h): the run's first failure, else the
// application's own (1 its break).  64 bad arguments or an unreadable script
// (its line's number printed), 2 no picture in time, 3 a picture not saved,
// 4 a script's step that failed (bytes the board could not send, a bus that
// could not restart, a wait whose bound ran out; its file and line printed),
// 5 a repeated run's results unlike the first's, 6 an application that did
// not end within 30 s of the last picture (a shutdown that hangs) after a run
// that had not failed before.

#include "JuceBackend/SystemPath.h"
#include "JuceBackend/ValidFile.h"
#include "JuceBackend/ValidUtf8.h"
#include "JuceBackend/juce_linux_SequencerCalls.h"
#include "JuceBackend/native/juce_linuxfb_DrmDevice.h"
#include "Panel/Engine/TestAppCommon/WaveFileWriter.h"
#include "Panel/Main/Application.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "sim/SimBoardLeds.h"
#include "sim/SimControllerBoard.h"
#include "sim/SimFanController.h"
#include "sim/SimPlatterMotor.h"
#include "sim/SimDeviceControl.h"
#include "sim/SimSequencer.h"
#include "sim/SimTouchScript.h"
#include "sim/SimulatedDevice.h"
#include "sim/alsa/SimAlsa.h"
#include "sim/app/SimAppBus.h"
#include "sim/app/SimAppDevice.h"
#include "sim/app/SimAppFaults.h"
#include "sim/app/SimAppRules.h"
#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "Panel/Engine/VB05Common/BluetoothTest.h"
#include "Panel/UI/TestAppCommon/TestSequenceView.h"
#include "VxFramework/ControlBase/RootWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_SIM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VX_SIM_SANITIZED 1
#endif
#endif
#if VX_SIM_SANITIZED
// The sanitizers' allocators count what is allocated (GCC ships no header
// for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The machine's tools that the simulated tools' scripts may use: none that
// changes the system, so a command the simulation lacks is not found rather
// than run for real.
constexpr const char* kHarmlessTools[] = { "sh", "cat", "grep", "sed", "head", "tail", "ls", "uname", "sleep", "tr", "wc", "cut", "env", "true", "false", "mkdir", "rm", "touch" };

struct Options
{
    juce::File folder;
    int shots = 1;
    int interval = 1000;
    juce::File resources;
    std::vector<Sim::TouchStep> script;
    bool scripted = false;
    int powerKeyAfterShot = 0;
    std::vector<const SimApp::Fault*> faults;
    int repeat = 1;
    int minutes = 10;
};

// The device's sound card, and the file beside the pictures that holds what
// its outputs played.
constexpr const char* kCardId = "RN12";
constexpr int kCardOutputs = 4;
constexpr const char* kRecordingFile = "audio-out.wav";
// The controller board's note LEDs that lit, beside the pictures.
constexpr const char* kLitLedsFile = "board-leds.txt";

// What the application needs to take in a step before the panel's stillness
// means anything: the event's dispatch and the repaint it asks for.
constexpr juce::uint32 settleMs = 100;

// How long the application has to end once the last picture is taken: it
// ends in well under a second, many seconds under a sanitizer on a loaded
// machine; one that does not (a shutdown that hangs) is ended with its own
// exit status.
constexpr auto endDeadline = std::chrono::seconds (30);

Sim::SimulatedDevice* device = nullptr;
Sim::SimControllerBoard* board = nullptr;
Sim::SimSequencer* sequencer = nullptr;
Sim::SimAlsa* soundCards = nullptr;
uint32_t panel = 0;
Options options;

const char* resultName (Vx::ITestModule::TestResult result)
{
    switch (result)
    {
        case Vx::ITestModule::kUntested:
            return "untested";
        case Vx::ITestModule::kFailed:
            return "failed";
        case Vx::ITestModule::kPassed:
            return "passed";
        case Vx::ITestModule::kTesting:
            return "testing";
        case Vx::ITestModule::kInconclusive:
            return "inconclusive";
    }
    return "unknown";
}

/** The named test modules below the control, in the tree's order, each
    named by the test modules it lies in. */
void collectResults (const Vx::RCPtr<Vx::LControl>& control, const std::string& path, std::string& lines)
{
    const auto& children = control->GetChildren();
    for (std::uint32_t i = 0; i < children.GetCount(); ++i)
    {
        const Vx::RCPtr<Vx::LControl> child = children.GetAt (i, Vx::LControl::ChildControlList::kInsertionOrder);
        const auto& name = child->GetName();
        std::string childPath = path;
        if (auto* module = dynamic_cast<Vx::ITestModule*> (child.Get()); module != nullptr && name.GetLength() > 0)
        {
            childPath += (path.empty() ? "" : "/") + std::string (name.GetCString(), (size_t) name.GetLength());
            lines += childPath + " " + resultName (module->GetTestResult()) + "\n";
        }
        collectResults (child, childPath, lines);
    }
}

/** The main window's top control; null without one. */
Vx::RCPtr<Vx::LControl> topControl()
{
    if (auto* app = Vx::LFrameworkApp::GetApplication(); app != nullptr && app->GetRootWindows().GetCount() > 0)
        if (const auto& window = app->GetRootWindow (0); window != nullptr)
            return window->GetTopControl();
    return {};
}

/** results.txt beside the pictures; false when it could not be written. */
bool saveResults (const juce::File& file)
{
    std::string lines;
    if (const auto top = topControl(); top != nullptr)
        collectResults (top, {}, lines);
    return file.replaceWithText (lines, false, false, "\n");
}

/** The named test module below the control at the path (as results.txt
    names it); null when there is none. */
Vx::LControl* findTestModule (const Vx::RCPtr<Vx::LControl>& control, const std::string& path, const std::string& wanted)
{
    const auto& children = control->GetChildren();
    for (std::uint32_t i = 0; i < children.GetCount(); ++i)
    {
        const Vx::RCPtr<Vx::LControl> child = children.GetAt (i, Vx::LControl::ChildControlList::kInsertionOrder);
        const auto& name = child->GetName();
        std::string childPath = path;
        if (dynamic_cast<Vx::ITestModule*> (child.Get()) != nullptr && name.GetLength() > 0)
        {
            childPath += (path.empty() ? "" : "/") + std::string (name.GetCString(), (size_t) name.GetLength());
            if (childPath == wanted)
                return child.Get();
            // Only a module whose path starts the wanted one holds it.
            if (wanted.compare (0, childPath.size() + 1, childPath + "/") != 0)
                continue;
        }
        if (auto* found = findTestModule (child, childPath, wanted))
            return found;
    }
    return nullptr;
}

/** The executer of a page that runs a sequence of tests, whatever its
    module type; null for any other control. */
const Vx::LTestSequenceExecuter* sequenceOf (Vx::LControl* control)
{
    const auto* page = dynamic_cast<const Vx::ITestSequencePage*> (control);
    return page != nullptr ? page->GetExecuter().Get() : nullptr;
}

/** What a wait for a test's result sees of the module at the path: its
    result, "testing" for a page whose sequence runs, "ended" appended (as
    "<result> ended") once it has ended; empty when there is no such test. */
std::string observedResult (const std::string& path)
{
    const auto top = topControl();
    auto* control = top != nullptr ? findTestModule (top, {}, path) : nullptr;
    if (control == nullptr)
        return {};
    const auto result = dynamic_cast<Vx::ITestModule*> (control)->GetTestResult();
    const auto* executer = sequenceOf (control);
    if (executer == nullptr)
    {
        const bool ended = result == Vx::ITestModule::kFailed || result == Vx::ITestModule::kPassed
                           || result == Vx::ITestModule::kInconclusive;
        return std::string (resultName (result)) + (ended ? " ended" : "");
    }
    // A sequence's page shows no result of its own while it runs; it has
    // ended once every test of its last run completed.
    if (executer->IsRunning())
        return "testing";
    bool ended = executer->GetGroupCount() > 0;
    for (std::uint32_t group = 0; group < executer->GetGroupCount(); ++group)
        for (std::uint32_t i = 0; i < executer->GetGroup (group).GetCount(); ++i)
            ended = ended && executer->GetGroup (group).GetAtConst (i)->state == Vx::LTestSequenceExecuter::kEntryCompleted;
    return std::string (resultName (result)) + (ended ? " ended" : "");
}

/** The calls in the tools' log (the number of words, then each word, every
    one ending in a NUL), in order.  A call the tool is still writing ends the
    log early: it counts once written. */
std::vector<std::vector<std::string>> toolCalls()
{
    std::vector<std::vector<std::string>> calls;
    const char* path = std::getenv ("VX_SIM_TOOLS_LOG");
    if (path == nullptr)
        return calls;
    std::ifstream file (path, std::ios::binary);
    std::vector<std::string> call;
    size_t count = 0;
    for (std::string word; std::getline (file, word, '\0') && ! file.eof();)
    {
        if (count == 0)
        {
            count = (size_t) std::strtoul (word.c_str(), nullptr, 10);
            if (count == 0)
                break;
            continue;
        }
        call.push_back (word);
        if (--count == 0)
            calls.push_back (std::exchange (call, {}));
    }
    return calls;
}

// The tools' log is the process's, kept over the runs of a soak: the calls
// before the current run's start.  A run's waits see only its own calls.
size_t callsBeforeRun = 0;

/** Whether the tools' log holds a call of this run whose first words are
    these. */
bool toolWasCalled (const std::vector<std::string>& words)
{
    const auto calls = toolCalls();
    for (size_t i = callsBeforeRun; i < calls.size(); ++i)
        if (calls[i].size() >= words.size() && std::equal (words.begin(), words.end(), calls[i].begin()))
            return true;
    return false;
}

/** Whether the application has the board's port open both ways: a port of
    its own subscribed to what the board sends, and the board to what one of
    its ports sends.  An unplugged board has no subscriptions. */
bool boardIsOpen()
{
    const int client = board->getClient();
    bool hears = false, speaks = false;
    for (const auto& subscription : sequencer->getSubscriptions())
    {
        hears = hears || (subscription.senderClient == client && subscription.destClient != client);
        speaks = speaks || (subscription.destClient == client && subscription.senderClient != client);
    }
    return hears && speaks;
}

/** Whether the application has let go of what the bus before the restart
    told it: its Bluetooth model, if it has one, knows no adapter.  It does
    not connect to the new bus, so nothing comes back. */
bool busLetGo()
{
    const auto bluetooth = Vx::VB05::GetApplicationBluetoothManager();
    return bluetooth.IsNull() || ! bluetooth->HasAdapter();
}

/** The rates of the card's four-channel (playback) streams, in the order
    they were set up. */
std::vector<unsigned int> playbackRates (const Sim::SimAlsa& alsa)
{
    std::vector<unsigned int> rates;
    for (const auto& line : alsa.log (kCardId))
    {
        unsigned int channels = 0, rate = 0;
        const auto at = line.find ("channels=");
        if (line.rfind ("hw_params", 0) == 0 && at != std::string::npos
            && std::sscanf (line.c_str() + at, "channels=%u rate=%u", &channels, &rate) == 2
            && channels == (unsigned int) kCardOutputs)
            rates.push_back (rate);
    }
    return rates;
}

// The card's recording holds its hardware frames: four 32-bit words.
constexpr size_t kRecordedFrameBytes = (size_t) kCardOutputs * sizeof (int32_t);

//==============================================================================
/** Takes the pictures on the message thread, then asks for the exit. */
class Photographer : private juce::Timer
{
public:
    Photographer() { startTimer (20); }
    ~Photographer() override
    {
        stopTimer();
        {
            const std::lock_guard<std::mutex> lock (endLock);
            ended = true;
        }
        endSignal.notify_all();
        if (watchdog.joinable())
            watchdog.join();
    }

    int getFailure() const noexcept { return failure; }

private:
    void timerCallback() override
    {
        auto* app = Vx::GetGlobalApplication().Get();
        auto* drm = juce::DrmDevice::getInstanceWithoutCreating();
        auto* screen = drm != nullptr ? drm->getScreens().getFirst() : nullptr;
        // A message box (a start-up error) is what the screen shows then.
        const bool boxShown = juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;

        if (taken == 0 && juce::Time::getMillisecondCounter() - startTime > 30000)
            return finish (SimApp::kNoPictureStatus, "no picture on the panel in time");

        // A wait watches the application and the tools, not the panel: it
        // starts at its time and ends once what it waits for is there,
        // however busy the panel is; its picture waits for the panel.
        if (options.scripted && taken > 0 && ! stepPending
            && options.script[(size_t) taken - 1].kind == Sim::TouchStep::Kind::wait)
        {
            const auto& step = options.script[(size_t) taken - 1];
            const juce::uint32 now = juce::Time::getMillisecondCounter();
            if (! waiting)
            {
                // Each wait puts the steps after it back by as long as it waited.
                if (! SimApp::stepIsDue (now - firstShot, step.time, waited))
                    return;
                waiting = true;
                waitStarted = now;
                latest = std::max (latest, lateBy (now, step));
                // A wait for sound counts what the card plays from now on.
                soundScanned = soundCards->recordingSize (kCardId) / kRecordedFrameBytes * kRecordedFrameBytes;
                soundStart.reset();
            }
            std::string seen;
            if (! waitIsOver (step, seen))
            {
                const bool named = step.condition == Sim::TouchStep::Condition::result || step.condition == Sim::TouchStep::Condition::page;
                if (named && seen.empty())
                {
                    std::fprintf (stderr, "sim_app: %s: no test %s on the screen\n", step.where().c_str(), step.name.c_str());
                    return finish (SimApp::kStepFailedStatus, "a script's step failed");
                }
                if (now - waitStarted >= step.within)
                    return waitRanOut (step);
                return;
            }
            waiting = false;
            waited += now - waitStarted;
            stepPending = true;
            stepSent = now;
        }

        // The picture is on the panel once the first frame was put there,
        // the application has read every touch and key sent to it (each is
        // handled as it is read), and nothing is left to paint or in flight.
        if ((! boxShown && (app == nullptr || app->GetMainWindow() == nullptr)) || screen == nullptr
            || ! device->input.allEventsTaken() || ! screen->getFlipper().isReady() || screen->isBusy()
            || screen->isTimerRunning())
            return;

        const juce::uint32 now = juce::Time::getMillisecondCounter();

        if (options.scripted && taken > 0)
        {
            // The next step at its time after the first picture; its picture
            // once the panel has settled after it.
            if (! stepPending)
            {
                const auto& step = options.script[(size_t) taken - 1];
                if (! SimApp::stepIsDue (now - firstShot, step.time, waited))
                    return;
                latest = std::max (latest, lateBy (now, step));
                if (step.kind == Sim::TouchStep::Kind::busRestart)
                {
                    std::string why;
                    if (! SimApp::OwnBus::restart (why))
                    {
                        std::fprintf (stderr, "sim_app: %s: the bus could not restart: %s\n", step.where().c_str(), why.c_str());
                        return finish (SimApp::kStepFailedStatus, "a script's step failed");
                    }
                    std::printf ("sim_app: the system bus and BlueZ restarted\n");
                }
                else if (! Sim::TouchScript::replay (*device, *board, step))
                {
                    std::fprintf (stderr, "sim_app: %s: the board could not send the bytes\n", step.where().c_str());
                    return finish (SimApp::kStepFailedStatus, "a script's step failed");
                }
                stepPending = true;
                stepSent = now;
                return;
            }
            if (now - stepSent < settleMs)
                return;
        }
        else if (taken > 0 && now - lastShot < (juce::uint32) options.interval)
        {
            return;
        }

        const auto file = options.folder.getChildFile ("screen-" + juce::String (taken) + ".png");
        if (! device->saveScreenAsPng (panel, file))
            return finish (SimApp::kNotSavedStatus, "the picture could not be saved");
        if (options.scripted && taken > 0 && options.script[(size_t) taken - 1].kind == Sim::TouchStep::Kind::shot)
        {
            const auto named = options.folder.getChildFile (juce::String (options.script[(size_t) taken - 1].name) + ".png");
            if (! file.copyFileTo (named))
                return finish (SimApp::kNotSavedStatus, "the picture could not be saved");
            // What the page's tests showed at the picture's moment.
            if (! saveResults (options.folder.getChildFile (juce::String (options.script[(size_t) taken - 1].name) + ".results.txt")))
                return finish (SimApp::kNotSavedStatus, "the results could not be saved");
            std::printf ("sim_app: the page is in %s\n", named.getFullPathName().toRawUTF8());
        }

        if (taken == 0)
            std::printf ("sim_app: the first picture was on the panel %u ms after the start\n",
                         (unsigned) (juce::Time::getMillisecondCounter() - startTime));
        std::printf ("sim_app: the screen is in %s\n", file.getFullPathName().toRawUTF8());
        if (options.powerKeyAfterShot > 0 && taken >= options.powerKeyAfterShot)
            saveFrameBuffer (options.folder.getChildFile ("framebuffer-" + juce::String (taken) + ".png"));
        std::fflush (stdout);
        lastShot = juce::Time::getMillisecondCounter();
        if (taken == 0)
            firstShot = lastShot;
        stepPending = false;

        if (taken + 1 == options.powerKeyAfterShot)
        {
            device->input.key (KEY_POWER, true);
            device->input.key (KEY_POWER, false);
        }

        const int wanted = options.scripted ? (int) options.script.size() + 1 : options.shots;
        if (++taken >= wanted)
        {
            if (options.scripted)
            {
                if (! saveResults (options.folder.getChildFile ("results.txt")))
                    return finish (SimApp::kNotSavedStatus, "the results could not be saved");
                reportTiming();
            }
            finish (0, nullptr);
        }
    }

    /** Whether the wait step's condition holds; what is seen of it in seen:
        the test's result ("<result>[ ended]") or its page's state ("shown",
        "hidden"), empty when there is no such test; what the card played
        ("<ms> ms"). */
    bool waitIsOver (const Sim::TouchStep& step, std::string& seen)
    {
        switch (step.condition)
        {
            case Sim::TouchStep::Condition::toolCall:
                return toolWasCalled (step.words);
            case Sim::TouchStep::Condition::board:
                return boardIsOpen();
            case Sim::TouchStep::Condition::bus:
                return busLetGo();
            case Sim::TouchStep::Condition::sound:
            {
                const auto played = soundPlayedMs();
                seen = std::to_string (played) + " ms";
                return played >= step.sound;
            }
            case Sim::TouchStep::Condition::page:
            {
                const auto top = topControl();
                auto* control = top != nullptr ? findTestModule (top, {}, step.name) : nullptr;
                if (control == nullptr)
                    return false;
                const bool shown = control->IsVisible (true);
                seen = shown ? "shown" : "hidden";
                return shown;
            }
            case Sim::TouchStep::Condition::result:
                break;
        }
        seen = observedResult (step.name);
        if (step.result == "ended")
            return seen.size() > 6 && seen.compare (seen.size() - 6, 6, " ended") == 0;
        return seen.compare (0, seen.find (' '), step.result) == 0;
    }

    /** How long the card has played since the first sound after the wait
        began, in ms at the rate of its latest playback stream. */
    uint32_t soundPlayedMs()
    {
        const size_t size = soundCards->recordingSize (kCardId) / kRecordedFrameBytes * kRecordedFrameBytes;
        if (! soundStart.has_value() && size > soundScanned)
        {
            const auto bytes = soundCards->recording (kCardId, soundScanned);
            const size_t whole = std::min (bytes.size(), size - soundScanned) / kRecordedFrameBytes * kRecordedFrameBytes;
            const auto sounding = [] (uint8_t byte)
            { return byte != 0; };
            for (size_t at = 0; at < whole && ! soundStart.has_value(); at += kRecordedFrameBytes)
                if (std::any_of (bytes.data() + at, bytes.data() + at + kRecordedFrameBytes, sounding))
                    soundStart = soundScanned + at;
            soundScanned += whole;
        }
        const auto rates = playbackRates (*soundCards);
        if (! soundStart.has_value() || rates.empty() || rates.back() == 0 || size <= *soundStart)
            return 0;
        const auto frames = (uint64_t) ((size - *soundStart) / kRecordedFrameBytes);
        return (uint32_t) std::min<uint64_t> (frames * 1000 / rates.back(), UINT32_MAX);
    }

    void waitRanOut (const Sim::TouchStep& step)
    {
        std::string seen;
        waitIsOver (step, seen);
        switch (step.condition)
        {
            case Sim::TouchStep::Condition::result:
                seen = seen.empty() ? "; no such test on the screen" : "; it is " + seen.substr (0, seen.find (' '));
                break;
            case Sim::TouchStep::Condition::page:
                seen = seen.empty() ? "; no such test on the screen" : "; it is " + seen;
                break;
            case Sim::TouchStep::Condition::sound:
                seen = "; it played " + seen;
                break;
            case Sim::TouchStep::Condition::board:
                seen = board->getClient() >= 0 && sequencer->hasPort (board->getClient(), 0) ? "" : "; the board is unplugged";
                break;
            case Sim::TouchStep::Condition::toolCall:
            case Sim::TouchStep::Condition::bus:
                break;
        }
        std::fprintf (stderr, "sim_app: %s: %s not seen within %u ms%s\n", step.where().c_str(), step.describeWait().c_str(), (unsigned) step.within, seen.c_str());
        finish (SimApp::kStepFailedStatus, "a script's step failed");
    }

    /** How long after its time (with the waits before it) the step is taken up. */
    juce::uint32 lateBy (juce::uint32 now, const Sim::TouchStep& step) const
    {
        return (juce::uint32) ((now - firstShot) - (step.time + waited));
    }

    /** The run from the start to the last picture: the start-up, the script's
        own times, its waits, and what the application and the pictures added
        to them (the wait for the last step's picture; a step sent late
        because the panel was still busy makes up its delay in the script's
        next pause). */
    void reportTiming() const
    {
        const juce::uint32 total = lastShot - startTime;
        const juce::uint32 startUp = firstShot - startTime;
        const juce::uint32 scripted = options.script.back().time;
        const juce::uint32 added = (juce::uint32) (total - startUp - scripted - waited);
        std::printf ("sim_app: the run took %u ms: start-up %u ms, the script's times %u ms, its waits %u ms, added %u ms "
                     "(%.2f %% of the run; the latest step was sent %u ms after its time)\n",
                     (unsigned) total,
                     (unsigned) startUp,
                     (unsigned) scripted,
                     (unsigned) waited,
                     (unsigned) added,
                     total > 0 ? 100.0 * added / total : 0.0,
                     (unsigned) latest);
    }

    /** The framebuffer's portrait memory turned back to the landscape view, as
        the RN12 panel is mounted: framebuffer line 1279 - x, column y is (x, y). */
    static void saveFrameBuffer (const juce::File& file)
    {
        const auto& memory = device->deviceCalls.frameBufferMemory;
        if (memory.size() < (size_t) 1280 * 800 * 4)
            return;
        juce::Image image (juce::Image::RGB, 1280, 800, false);
        for (int x = 0; x < 1280; ++x)
            for (int y = 0; y < 800; ++y)
            {
                const auto* slot = memory.data() + ((size_t) (1279 - x) * 800 + (size_t) y) * 4;
                image.setPixelAt (x, y, juce::Colour (slot[0], slot[1], slot[2]));
            }
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        if (stream.openedOk())
            png.writeImageToStream (image, stream);
        std::printf ("sim_app: the framebuffer is in %s\n", file.getFullPathName().toRawUTF8());
    }

    void finish (int status, const char* problem)
    {
        stopTimer();
        if (problem != nullptr)
        {
            std::fprintf (stderr, "sim_app: %s\n", problem);
            // The first failure is the run's.
            int none = 0;
            failure.compare_exchange_strong (none, status);
        }
        startDeadline();

        // The operator answers a message box with Return; the application
        // ends by itself after a start-up error.  The panel's keys go where
        // the last touch was, and a tap beside the box leaves none of it
        // there: the Return goes to the box itself.
        if (auto* box = juce::ModalComponentManager::getInstance()->getModalComponent (0))
        {
            const juce::KeyPress enter (juce::KeyPress::returnKey);
            if (auto* peer = box->getPeer())
                peer->handleKeyPress (enter);
            else
                box->keyPressed (enter);
            return;
        }

        // As the main window's close button does.
        if (auto* app = Vx::LFrameworkApp::GetApplication())
        {
            Vx::RCPtr<Vx::LNotification> request;
            Vx::LNotification::Create (request, "NID_APP_EXIT_REQ", nullptr);
            if (const auto center = app->GetDefaultNotificationCenter(); ! center.IsNull())
                center->Post (request);
        }
    }

    /** From now on the application has its deadline to end: past it the
        simulator ends with its own status, whatever the application does. */
    void startDeadline()
    {
        if (watchdog.joinable())
            return;
        watchdog = std::thread ([this]
                                {
                                    std::unique_lock<std::mutex> lock (endLock);
                                    if (endSignal.wait_for (lock, endDeadline, [this] { return ended; }))
                                        return;
                                    std::fprintf (stderr, "sim_app: the application did not end within %lld s of the last picture\n",
                                                  (long long) endDeadline.count());
                                    std::fflush (stdout);
                                    std::fflush (stderr);
                                    std::_Exit (SimApp::notEndedStatus (failure.load())); });
    }

    const juce::uint32 startTime = juce::Time::getMillisecondCounter();
    juce::uint32 lastShot = 0;
    juce::uint32 firstShot = 0;
    juce::uint32 stepSent = 0;
    juce::uint32 latest = 0;
    // The wait in progress, and how long the waits so far took.
    bool waiting = false;
    // A wait for sound: how far into the card's recording it has looked for
    // the first sound (from where it began), and where that is.
    size_t soundScanned = 0;
    std::optional<size_t> soundStart;
    juce::uint32 waitStarted = 0;
    std::uint64_t waited = 0;
    bool stepPending = false;
    int taken = 0;
    // Read by the watchdog too.
    std::atomic<int> failure { 0 };

    std::mutex endLock;
    std::condition_variable endSignal;
    bool ended = false;
    std::thread watchdog;
};

std::unique_ptr<Photographer> photographer;
int photographerFailure = 0;

/** The application's own shell with the photographer beside it. */
class SimShell : public Vx::JuceFrameworkApp<Vx::LApplication>
{
public:
    static juce::JUCEApplicationBase* create() { return new SimShell(); }

    void initialise (const juce::String& commandLine) override
    {
        photographer = std::make_unique<Photographer>();
        JuceFrameworkApp::initialise (commandLine);
    }

    void shutdown() override
    {
        if (photographer != nullptr)
            photographerFailure = photographer->getFailure();
        photographer.reset();
        JuceFrameworkApp::shutdown();
    }
};

//==============================================================================
/** The simulated shell tools first on PATH, with a scenario folder and a call log. */
void installTools (const fs::path& root)
{
    fs::create_directories (root / "bin");
    fs::create_directories (root / "scenario");

    for (const char* tool : kHarmlessTools)
        for (const char* folder : { "/usr/bin/", "/bin/" })
            if (const fs::path real = fs::path (folder) / tool; fs::exists (real))
            {
                fs::create_symlink (real, root / "bin" / tool);
                break;
            }

    ::setenv ("PATH", (std::string (VX_SIM_TOOLS_DIR) + ":" + (root / "bin").string()).c_str(), 1);
    ::setenv ("VX_SIM_TOOLS_SCENARIO", (root / "scenario").c_str(), 1);
    ::setenv ("VX_SIM_TOOLS_LOG", (root / "calls").c_str(), 1);
}

/** The system files start-up reads: the executable's link (its folder holds
    the resources), two radios and the USB hub's ports with nothing attached. */
void writeSystemTree (Sim::SimulatedDevice& simulated, const fs::path& scratch)
{
    const fs::path root (simulated.getRoot().getFullPathName().toStdString());
    fs::create_directories (root / "proc/self");
    auto executable = fs::read_symlink ("/proc/self/exe");

    if (options.resources != juce::File())
    {
        // A program folder of its own whose Resources are the ones asked for.
        fs::create_directories (scratch / "program");
        fs::create_directory_symlink (options.resources.getFullPathName().toStdString(), scratch / "program/Resources");
        executable = scratch / "program" / executable.filename();
    }

    fs::create_symlink (executable, root / "proc/self/exe");

    for (const char* radio : { "rfkill0", "rfkill1" })
    {
        const auto folder = "/sys/class/rfkill/" + std::string (radio);
        simulated.writeSystemFile (folder + "/soft", "1\n", 2);
        simulated.writeSystemFile (folder + "/name", radio, std::strlen (radio));
    }
}

/** What the system pages meet on a good unit that has not been through the
    line yet: the power supply plugged in, and the Ethernet interface with the
    address its driver made up, which ifconfig sets as the real one does
    (its scenario answer writes the interface's address file). */
void writeSystemPageFiles (Sim::SimulatedDevice& simulated, const fs::path& scratch)
{
    simulated.setExternalPower (true);

    // What the status page shows: the memory and graphics clocks, the two
    // thermal zones (millidegrees) and each core's clock (kHz); a core's load
    // needs counters that move, which the tree's files do not.
    const std::pair<const char*, const char*> status[] = {
        { "/sys/kernel/debug/clk/ddrphy/clk_rate", "786000000\n" },
        { "/sys/class/devfreq/ffa30000.gpu/cur_freq", "400000000\n" },
        { "/sys/class/thermal/thermal_zone1/temp", "41250\n" },
        { "/sys/class/thermal/thermal_zone2/temp", "43125\n" },
        { "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "1416000\n" },
        { "/sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq", "1416000\n" },
        { "/sys/devices/system/cpu/cpu2/cpufreq/scaling_cur_freq", "1416000\n" },
        { "/sys/devices/system/cpu/cpu3/cpufreq/scaling_cur_freq", "1416000\n" },
    };
    for (const auto& [path, value] : status)
        simulated.writeSystemFile (path, value, std::strlen (value));

    const std::string address = "/sys/class/net/eth0/address";
    const std::string madeUp = "02:4b:56:00:00:01\n";
    simulated.writeSystemFile (address, madeUp.data(), madeUp.size());

    const auto addressFile = simulated.getSystemFile (address).getFullPathName().toStdString();
    const auto ifconfig = scratch / "tools/scenario/ifconfig";
    std::string text = "#!/bin/sh\n# ifconfig eth0 hw ether <address>: the interface takes the address\n";
    text += "if [ \"$1\" = eth0 ] && [ \"$2\" = hw ] && [ \"$3\" = ether ] && [ $# -eq 4 ]; then\n";
    text += "    echo \"$4\" > '" + addressFile + "'\nfi\n";
    std::ofstream (ifconfig) << text;
    fs::permissions (ifconfig, fs::perms::owner_all, fs::perm_options::add);
}

/** The device's own sound card as ALSA describes it: four outputs and a
    stereo input, at the two rates its audio pages use. */
Sim::SimSoundCard deviceCard()
{
    Sim::SimSoundCard card;
    card.id = kCardId;
    card.description = "RN12, USB Audio, Direct hardware device without any conversions";
    Sim::SimPcmStream playback;
    playback.channelsMin = playback.channelsMax = kCardOutputs;
    playback.rates = { 44100, 96000 };
    card.playback = playback;
    Sim::SimPcmStream capture;
    capture.rates = { 44100, 96000 };
    card.capture = capture;
    // Silence, looped, for whatever records from the card.
    card.captureData.assign (2 * sizeof (int32_t), 0);
    return card;
}

/** What the card's outputs played (its S32_LE frames) as a WAV file of
    four channels, at the rate of its first playback stream: nothing is
    written when nothing played. */
void saveRecording (const Sim::SimAlsa& alsa, const juce::File& file)
{
    const auto bytes = alsa.recording (kCardId);
    // The playback stream is the card's only four-channel one.
    const auto rates = playbackRates (alsa);
    const unsigned int rate = rates.empty() ? 0 : rates.front();

    const size_t frameBytes = kRecordedFrameBytes;
    const auto frames = bytes.size() / frameBytes;
    file.deleteFile();

    if (rate == 0 || frames == 0)
    {
        std::printf ("sim_app: the sound card played nothing\n");
        return;
    }

    std::vector<std::vector<float>> channels ((size_t) kCardOutputs, std::vector<float> (frames));

    for (size_t frame = 0; frame < frames; ++frame)
        for (size_t channel = 0; channel < (size_t) kCardOutputs; ++channel)
        {
            int32_t word = 0;
            std::memcpy (&word, bytes.data() + frame * frameBytes + channel * sizeof (word), sizeof (word));
            channels[channel][frame] = (float) ((double) word / 2147483648.0);
        }

    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());

    // Written a block at a time: the writer takes a 32-bit count.
    const auto writer = Vx::LWaveFileWriter::Create();
    bool saved = ! writer.IsNull()
                 && writer->Open (Vx::LWaveFileWriter::String (file.getFullPathName().toRawUTF8()), kCardOutputs, 32, (double) rate) >= 0;
    constexpr size_t block = 1 << 20;

    for (size_t start = 0; saved && start < frames; start += block)
        saved = writer->Write (pointers.data(), kCardOutputs, (int32_t) start, (int32_t) std::min (block, frames - start)) >= 0;

    saved = ! writer.IsNull() && writer->Close() >= 0 && saved;
    if (saved)
        std::printf ("sim_app: what the sound card played is in %s (%u Hz)\n", file.getFullPathName().toRawUTF8(), rate);
    else
        std::fprintf (stderr, "sim_app: the sound card's recording could not be saved in %s\n", file.getFullPathName().toRawUTF8());
}

/** The board's note LEDs that lit during the run, a line "note <number>" each. */
void saveLitLeds (const Sim::SimBoardLeds& leds, const juce::File& file)
{
    juce::String lines;
    for (const int number : leds.getLitNotes())
        lines << "note " << number << "\n";
    if (! file.replaceWithText (lines, false, false, "\n"))
        std::fprintf (stderr, "sim_app: the board's LEDs could not be listed in %s\n", file.getFullPathName().toRawUTF8());
}

/** The process's threads now. */
int threadCount()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("Threads:", 0) == 0)
            return std::atoi (line.c_str() + 8);
    return 0;
}

/** The resident memory once the heap has given back what it holds free. */
long residentKiB()
{
#if defined(__GLIBC__)
    ::malloc_trim (0);
#endif
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return resident * (::sysconf (_SC_PAGESIZE) / 1024);
}

/** What the program holds allocated: the sanitizer's allocator's count in a
    sanitizer's build, glibc's otherwise. */
long heapInUseKiB()
{
#if VX_SIM_SANITIZED
    return (long) (__sanitizer_get_current_allocated_bytes() / 1024);
#elif defined(__GLIBC__)
    const auto info = ::mallinfo2();
    return (long) ((info.uordblks + info.hblkhd) / 1024);
#else
    return 0;
#endif
}

/** The folder a path argument names, or false after saying why there is none:
    a name that is no valid UTF-8 is refused, as a File could only name another
    folder, the one its conversion names. */
bool folderArgument (const char* what, const char* argument, juce::File& folder)
{
    const auto valid = Vx::ToValidUtf8 (argument);
    if (valid != argument)
    {
        std::fprintf (stderr, "sim_app: the %s's name is no valid UTF-8: %s\n", what, valid.c_str());
        return false;
    }
    folder = Vx::FileAtPath (argument);
    if (folder == juce::File())
    {
        std::fprintf (stderr, "sim_app: the %s %s names no folder (the working folder cannot be read)\n", what, argument);
        return false;
    }
    return true;
}

bool parse (int argc, char* argv[])
{
    if (argc < 2 || ! folderArgument ("picture folder", argv[1], options.folder))
        return false;

    for (int i = 2; i < argc; i += 2)
    {
        if (i + 1 >= argc)
            return false;

        const juce::String name (argv[i]);
        const auto value = juce::String (argv[i + 1]).getIntValue();

        if (name == "--script")
        {
            std::string error;
            if (! Sim::TouchScript::parseFile (argv[i + 1], options.script, error))
            {
                std::fprintf (stderr, "sim_app: %s\n", error.c_str());
                return false;
            }
            options.scripted = true;
        }
        else if (name == "--fault")
        {
            const auto* fault = SimApp::findFault (argv[i + 1]);
            if (fault == nullptr)
            {
                std::fprintf (stderr, "sim_app: no fault \"%s\"; the known ones:\n", argv[i + 1]);
                for (const auto& known : SimApp::faults())
                    std::fprintf (stderr, "  %-24s %s\n", known.name, known.description);
                return false;
            }
            options.faults.push_back (fault);
        }
        else if (name == "--resources")
        {
            if (! folderArgument ("resources folder", argv[i + 1], options.resources))
                return false;
        }
        else if (name == "--shots" && value > 0)
            options.shots = value;
        else if (name == "--interval" && value > 0)
            options.interval = value;
        else if (name == "--repeat" && value > 0)
            options.repeat = value;
        else if (name == "--minutes" && value > 0)
            options.minutes = value;
        else if (name == "--power-key" && value > 0)
            options.powerKeyAfterShot = value;
        else
            return false;
    }

    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    Vx::CheckStartingInputs();

    if (! parse (argc, argv))
    {
        std::fprintf (stderr, "usage: sim_app <picture folder> [--shots <count>] [--interval <ms>] [--resources <folder>] "
                              "[--script <file>] [--power-key <shot>] [--fault <name>] ... [--repeat <runs> [--minutes <m>]]\n");
        return SimApp::kUsageStatus;
    }

    if (! options.folder.createDirectory())
    {
        std::fprintf (stderr, "sim_app: cannot make %s\n", options.folder.getFullPathName().toRawUTF8());
        return SimApp::kUsageStatus;
    }

    // The run's own files (the tools' call log among them) beside its pictures.
    const fs::path scratch = fs::path (options.folder.getFullPathName().toStdString()) / "run";
    std::error_code ignored;
    fs::remove_all (scratch, ignored);
    installTools (scratch / "tools");

    Sim::SimAlsa alsa;
    alsa.setCards ({ deviceCard() });

    Sim::SimSequencer simulatedSequencer;
    juce::ScopedSequencerCalls sequencerScope (simulatedSequencer);
    Sim::SimControllerBoard controllerBoard (simulatedSequencer, "Control Surface");
    Sim::SimPlatterMotor motor (controllerBoard);
    Sim::SimBoardLeds leds (simulatedSequencer, controllerBoard);
    board = &controllerBoard;
    sequencer = &simulatedSequencer;
    soundCards = &alsa;

    {
        // The motor controller's firmware version, 18.5, in the reply's additional data.
        auto identity = controllerBoard.getIdentity();
        identity.additionalData = { 0x00, 0x01, 0x02, 0x00, 0x05 };
        controllerBoard.setIdentity (identity);
    }

    Sim::SimFanController fans;

    Sim::SimDeviceControlLibrary deviceControl (VX_SIM_DEVICE_CONTROL_LIBRARY);
    Vx::ScopedDeviceControlClientDirectory deviceControlDirectory (
        fs::path (VX_SIM_DEVICE_CONTROL_LIBRARY).parent_path().string());

    Sim::SimulatedDevice simulated;
    // Little free memory, so that the RAM test fills and compares its buffer in
    // about a second rather than the real device's many.
    simulated.deviceCalls.systemInfo.freeram = 256ul << 20;
    panel = simulated.addDevicePanel();
    // The clock runs, as the device's does, from the simulator's start time.
    simulated.deviceCalls.rtcRunning = true;
    simulated.install();
    writeSystemTree (simulated, scratch);
    writeSystemPageFiles (simulated, scratch);
    fans.linkInto (simulated.getRoot().getFullPathName().toStdString());
    device = &simulated;

    SimApp::Rig rig { simulated, controllerBoard, leds, motor, fans, alsa, scratch };
    SimApp::installDevicePeripherals (rig);
    for (const auto* fault : options.faults)
    {
        fault->apply (rig);
        std::printf ("sim_app: fault: %s\n", fault->description);
    }

    // A soak runs the application again and again in this process on the
    // same device: each run's results are the first's, and the resident
    // memory after each run is printed.
    const auto soakStarted = std::chrono::steady_clock::now();
    std::string firstResults;
    int status = 0;
    int soakFailure = 0;
    for (int run = 1; run <= options.repeat; ++run)
    {
        const auto started = std::chrono::steady_clock::now();
        photographerFailure = 0;
        callsBeforeRun = toolCalls().size();
        status = Vx::RunFrameworkApp (&SimShell::create);
        const auto ran = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started);
        std::printf ("sim_app: the application ran %lld ms and ended with status %d\n", (long long) ran.count(), status);
        if (status != 0 || photographerFailure != 0 || options.repeat == 1)
            break;

        const std::string results = options.folder.getChildFile ("results.txt").loadFileAsString().toStdString();
        if (run == 1)
            firstResults = results;
        else if (results != firstResults)
        {
            std::fprintf (stderr, "sim_app: run %d's results differ from the first run's\n", run);
            soakFailure = SimApp::kResultsDifferStatus;
            break;
        }
        std::printf ("sim_app: run %d of %d: resident %ld kB, heap in use %ld kB, %d threads\n", run, options.repeat, residentKiB(), heapInUseKiB(), threadCount());
        std::fflush (stdout);
        if (std::chrono::steady_clock::now() - soakStarted > std::chrono::minutes (options.minutes))
        {
            std::printf ("sim_app: the soak stops after run %d: its %d minutes are up\n", run, options.minutes);
            break;
        }
    }

    simulated.uninstall();
    device = nullptr;
    board = nullptr;
    sequencer = nullptr;
    soundCards = nullptr;

    saveRecording (alsa, options.folder.getChildFile (kRecordingFile));
    saveLitLeds (leds, options.folder.getChildFile (kLitLedsFile));

    std::printf ("sim_app: the shell tools it ran are listed in %s\n", (scratch / "tools" / "calls").c_str());
    return SimApp::exitStatus (photographerFailure, soakFailure, status);
}
