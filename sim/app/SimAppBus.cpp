/*
 * Runs a private system bus for the simulator: a dbus-daemon child listening on a socket in a
 * given folder, with a python dbusmock BlueZ child on it, both tracked in one process-wide state
 * guarded by a mutex. OwnBus::start fixes the folder and address, exports the address for libdbus,
 * registers an exit handler and then brings up the daemon followed by BlueZ. restart ends BlueZ,
 * then the daemon, and runs the same startup at the same address. isOwned reports whether a daemon
 * pid is held.
 */
#include "sim/app/SimAppBus.h"

#include <dbus/dbus.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#ifndef VX_SIM_DBUS_DIR
#error "VX_SIM_DBUS_DIR names the folder of the simulated bus and BlueZ"
#endif

namespace SimApp
{

namespace
{
    // The machine's own programs: the simulator's PATH holds only harmless tools.
    constexpr const char* kDaemon = "/usr/bin/dbus-daemon";
    constexpr const char* kPython = "/usr/bin/python3";

    // Both pids are -1 while no child runs; a positive daemon pid is what marks the bus as owned.
    struct Bus
    {
        std::mutex lock;
        std::filesystem::path folder;
        std::string address;
        pid_t daemon = -1;
        pid_t bluez = -1;
    };

    Bus& bus()
    {
        // Never destroyed: the exit handler still ends the children.
        static Bus* const state = new Bus;
        return *state;
    }

    std::string readFile (const std::filesystem::path& path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Sends SIGTERM, then polls without blocking every 10 ms for up to 500 rounds (about 5 s)
    // before SIGKILL and a blocking wait. A waitpid error other than EINTR also counts as ended.
    // pid is reset to -1 on every path, so a second call does nothing.
    void end (pid_t& pid)
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 500; ++i)
        {
            const pid_t ended = ::waitpid (pid, &status, WNOHANG);
            if (ended == pid || (ended < 0 && errno != EINTR))
            {
                pid = -1;
                return;
            }
            ::usleep (10000);
        }
        ::kill (pid, SIGKILL);
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        pid = -1;
    }

    // Ends BlueZ before the daemon it is connected to.
    void endAll()
    {
        Bus& state = bus();
        const std::lock_guard<std::mutex> guard (state.lock);
        end (state.bluez);
        end (state.daemon);
    }

    /** A child that dies with this process, its output in the log (or its
        standard output in stdoutFd). */
    pid_t spawn (const std::vector<std::string>& arguments, int stdoutFd, const std::filesystem::path& log)
    {
        // argv and logPath are built before the fork, so the child needs no allocation before
        // exec.
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);
        const std::string logPath = log.string();
        std::fflush (nullptr);
        const pid_t pid = ::fork();
        // The parent gets the child's pid, or -1 when fork failed.
        if (pid != 0)
            return pid;
        // Only async-signal-safe calls from here to exec.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        // dup2 does not copy close-on-exec, so a pipe given as stdoutFd survives exec as fd 1
        // while its original descriptor closes. If the log cannot be opened, the child keeps the
        // inherited outputs.
        const int out = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0)
        {
            ::dup2 (out, 2);
            ::dup2 (stdoutFd >= 0 ? stdoutFd : out, 1);
        }
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    bool startDaemon (Bus& state, std::string& why)
    {
        // A socket file left by an earlier daemon is removed so the new one can bind the same
        // path.
        std::filesystem::remove (state.folder / "system_bus_socket");
        int fds[2];
        if (::pipe2 (fds, O_CLOEXEC) != 0)
        {
            why = std::string ("pipe: ") + std::strerror (errno);
            return false;
        }
        // --print-address=1 writes the address to fd 1, which spawn points at the pipe.
        state.daemon = spawn ({ kDaemon, "--nofork", "--config-file=" VX_SIM_DBUS_DIR "/system-bus.conf", "--address=" + state.address, "--print-address=1" },
                              fds[1],
                              state.folder / "dbus-daemon.log");
        ::close (fds[1]);

        // The daemon prints its address once it listens.
        std::string printed;
        pollfd readable { fds[0], POLLIN, 0 };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        // Reads until one full line arrives or 10 s pass; a poll timeout of 100 ms only rechecks
        // the deadline. The parent's write end is closed first, so the read sees end of file once
        // the daemon exits.
        while (printed.find ('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        {
            if (::poll (&readable, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t count = ::read (fds[0], buffer, sizeof buffer);
            if (count <= 0)
                break;
            printed.append (buffer, (size_t) count);
        }
        ::close (fds[0]);
        // Only a complete line counts as a running daemon; otherwise the child is ended and its
        // log becomes the reason.
        if (printed.find ('\n') != std::string::npos)
            return true;
        end (state.daemon);
        why = "no dbus-daemon could start: " + readFile (state.folder / "dbus-daemon.log");
        return false;
    }

    /** A connection of the simulator's own to the bus. */
    DBusConnection* connect (const std::string& address)
    {
        DBusError error;
        dbus_error_init (&error);
        // A private connection, not shared with the application's, so it can be closed here.
        DBusConnection* connection = dbus_connection_open_private (address.c_str(), &error);
        if (connection != nullptr && ! dbus_bus_register (connection, &error))
        {
            dbus_connection_close (connection);
            dbus_connection_unref (connection);
            connection = nullptr;
        }
        dbus_error_free (&error);
        if (connection != nullptr)
            dbus_connection_set_exit_on_disconnect (connection, FALSE);
        return connection;
    }

    /** Calls a method with string arguments; false with the error in why. */
    bool call (DBusConnection* connection, const char* destination, const char* path, const char* interface, const char* member, const std::vector<const char*>& texts, std::string& why, bool* answer = nullptr)
    {
        // Each text becomes a separate string argument.
        DBusMessage* message = dbus_message_new_method_call (destination, path, interface, member);
        for (const char* text : texts)
            dbus_message_append_args (message, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        DBusError error;
        dbus_error_init (&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block (connection, message, 10000, &error);
        dbus_message_unref (message);
        const bool answered = reply != nullptr;
        if (! answered)
            why = std::string (member) + ": " + (error.message != nullptr ? error.message : "no reply");
        else if (answer != nullptr)
        {
            dbus_bool_t value = FALSE;
            *answer = dbus_message_get_args (reply, nullptr, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID) && value;
        }
        if (reply != nullptr)
            dbus_message_unref (reply);
        dbus_error_free (&error);
        return answered;
    }

    bool startBluez (Bus& state, std::string& why)
    {
        // With stdoutFd -1, both outputs of BlueZ go to bluez.log.
        state.bluez = spawn ({ kPython, "-m", "dbusmock", "--system", "--template", VX_SIM_DBUS_DIR "/bluez_mock.py" },
                             -1,
                             state.folder / "bluez.log");
        DBusConnection* connection = connect (state.address);
        if (connection == nullptr)
        {
            why = "no connection to the own bus";
            return false;
        }
        bool owned = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        // Asks every 50 ms, for up to 20 s, whether org.bluez has an owner. A failed call stops
        // the wait with its reason in why.
        while (! owned && std::chrono::steady_clock::now() < deadline)
        {
            if (! call (connection, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner", { "org.bluez" }, why, &owned))
                break;
            if (! owned)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        // Adds adapter hci0, then the named device, each only if the step before succeeded.
        const bool ready = owned
                           && call (connection, "org.bluez", "/", "org.bluez.Mock", "AddAdapter", { "hci0", "RN12" }, why)
                           && call (connection, "org.bluez", "/", "org.bluez.Mock", "AddDevice", { "hci0", OwnBus::deviceAddress, OwnBus::deviceName }, why);
        dbus_connection_close (connection);
        dbus_connection_unref (connection);
        // The log becomes the reason only when no call already gave one.
        if (! owned && why.empty())
            why = "the simulator's BlueZ did not come up: " + readFile (state.folder / "bluez.log");
        return ready;
    }

    bool startBoth (Bus& state, std::string& why)
    {
        // BlueZ is started only after the daemon is listening, since it connects to that address.
        return startDaemon (state, why) && startBluez (state, why);
    }
} // namespace

bool OwnBus::start (const std::filesystem::path& folder, std::string& why)
{
    dbus_threads_init_default();
    Bus& state = bus();
    const std::lock_guard<std::mutex> guard (state.lock);
    // A second start returns true and keeps the first folder.
    if (state.daemon > 0)
        return true;
    std::filesystem::create_directories (folder);
    state.folder = folder;
    // For a folder of /tmp/run, this gives "unix:path=/tmp/run/system_bus_socket".
    state.address = "unix:path=" + (folder / "system_bus_socket").string();
    ::setenv ("DBUS_SYSTEM_BUS_ADDRESS", state.address.c_str(), 1);
    // The static local registers endAll once, however often start runs or fails.
    static const bool registered = std::atexit (endAll) == 0;
    static_cast<void> (registered);
    return startBoth (state, why);
}

bool OwnBus::restart (std::string& why)
{
    Bus& state = bus();
    const std::lock_guard<std::mutex> guard (state.lock);
    // Without a daemon pid, this process does not own the bus, so there is nothing to restart.
    if (state.daemon <= 0)
    {
        why = "the run does not own its system bus (--fault bus-restart)";
        return false;
    }
    end (state.bluez);
    end (state.daemon);
    // The folder and address stay the same, so clients can reconnect at the old socket path.
    return startBoth (state, why);
}

bool OwnBus::isOwned()
{
    Bus& state = bus();
    const std::lock_guard<std::mutex> guard (state.lock);
    // Turns false after a restart whose daemon failed to start.
    return state.daemon > 0;
}

} // namespace SimApp
