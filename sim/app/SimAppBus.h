#pragma once

// A system bus of sim_app's own, for runs that restart it (the bus-restart
// fault and its script step): a dbus-daemon on a socket in the run's scratch
// folder with the simulator's BlueZ on it (sim/dbus), whose adapter hci0 is
// powered and already lists one named device, as the simulated device's
// peripherals give the caller's BlueZ.  Both are children of sim_app, ended
// with it.
// Restarting ends BlueZ and the daemon and starts them again at the same
// address: every connection to the old bus is cut, as on the device when its
// bus daemon restarts.

#include <filesystem>
#include <string>

namespace SimApp
{

class OwnBus
{
public:
    /** Starts the bus in the folder and points this process's libdbus at it;
        false with the reason when it cannot (before the application's first
        connection, since libdbus reads the address once). */
    static bool start (const std::filesystem::path& folder, std::string& why);

    /** Ends the bus and BlueZ and starts both again; false with the reason,
        and also without a bus of its own. */
    static bool restart (std::string& why);

    static bool isOwned();

    /** The named device BlueZ lists. */
    static constexpr const char* deviceAddress = "00:1B:66:A1:03:2C";
    static constexpr const char* deviceName = "Studio Monitor";
};

} // namespace SimApp
