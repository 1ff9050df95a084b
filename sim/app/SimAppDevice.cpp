#include "sim/app/SimAppDevice.h"

#include "sim/SimPlatterMotor.h"
#include "sim/SimulatedDevice.h"

#include <dbus/dbus.h>
#include <linux/i2c.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace SimApp
{

namespace
{
    // An 8 GB part: the memory page shows it rounded up to whole GiB.
    constexpr uint64_t kEMMCBytes = 7818182656ull;

    constexpr uint16_t kUSBHubAddress = 0x2D;
    constexpr int kUSBHubBus = 1;

    // What the hub reports per port (its status bytes 4 to 11): the host on
    // the USB-B connector at USB 3 speed on the upstream port 0, the SATA
    // bridge at USB 3 on port 4, USB 2 sticks on ports 1, 2 and 6.
    constexpr std::array<uint8_t, 8> kHubPorts { 0x01, 0x02, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00 };

    struct Disk
    {
        const char* byPath;
        const char* node;
    };

    constexpr Disk kDisks[] = {
        { kFrontUSBDisk, "sda" },
        { kBackUSB1Disk, "sdb" },
        { kBackUSB2Disk, "sdc" },
        { kSATADisk, "sdd" },
    };

    fs::path rootOf (Rig& rig)
    {
        return fs::path (rig.device.getRoot().getFullPathName().toStdString());
    }

    fs::path inTree (Rig& rig, const std::string& systemPath)
    {
        return rootOf (rig) / systemPath.substr (1);
    }

    void write (Rig& rig, const std::string& systemPath, const std::string& text)
    {
        rig.device.writeSystemFile (systemPath, text.data(), text.size());
    }

    // A device node: an empty file, as the tests only look for it.
    void node (Rig& rig, const std::string& name)
    {
        write (rig, "/dev/" + name, {});
    }

    void link (Rig& rig, const std::string& systemPath, const std::string& target)
    {
        const auto path = inTree (rig, systemPath);
        fs::create_directories (path.parent_path());
        std::error_code ignored;
        fs::remove (path, ignored);
        fs::create_symlink (target, path);
    }

    // A block device with one partition, and its by-path names as udev makes them.
    void disk (Rig& rig, const std::string& byPath, const std::string& name, const std::string& partition)
    {
        node (rig, name);
        node (rig, partition);
        link (rig, "/dev/disk/by-path/" + byPath, "../../" + name);
        link (rig, "/dev/disk/by-path/" + byPath + "-part1", "../../" + partition);
    }

    void script (Rig& rig, const char* tool, const std::string& body)
    {
        const auto path = rig.scratch / "tools" / "scenario" / tool;
        std::ofstream (path) << "#!/bin/sh\n"
                             << body;
        fs::permissions (path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, fs::perm_options::replace);
    }

    // A path in the tree as a single-quoted shell word.
    std::string quoted (const fs::path& path)
    {
        std::string text = "'";
        for (const char c : path.string())
            text += c == '\'' ? std::string ("'\\''") : std::string (1, c);
        return text + "'";
    }

    void storage (Rig& rig)
    {
        // The eMMC: its node, size and by-path names, and the clock of its bus.
        disk (rig, "platform-ff0f0000.dwmmc", "mmcblk2", "mmcblk2p1");
        rig.device.deviceCalls.addBlockDevice ("/dev/mmcblk2", kEMMCBytes);
        write (rig, "/sys/kernel/debug/clk/emmc_sample/clk_rate", "150000000\n");

        for (const auto& each : kDisks)
            disk (rig, each.byPath, each.node, std::string (each.node) + "1");

        // The SD card behind the SD multiplexer, which starts on the internal side.
        disk (rig, "platform-ff0c0000.dwmmc", "mmcblk1", "mmcblk1p1");
        write (rig, "/sys/bus/platform/devices/sd-mux/state", "internal\n");
    }

    void usb (Rig& rig)
    {
        // The USB multiplexer's switch tool sets the state the driver reports.
        const auto state = inTree (rig, "/sys/devices/platform/usb-mux/state");
        write (rig, "/sys/devices/platform/usb-mux/state", "internal\n");
        script (rig, "vb05-usbmux-switch", "case $1 in\n"
                                           "    internal | external) echo \"$1\" > "
                                               + quoted (state) + " ;;\n"
                                                                  "    *) echo \"usage: vb05-usbmux-switch internal|external\" >&2; exit 1 ;;\n"
                                                                  "esac\n");

        rig.device.deviceCalls.addI2cDevice (kUSBHubBus, kUSBHubAddress, [] (i2c_msg* messages, uint32_t count)
                                             {
            // Commands are taken as they come; a read gives the status result.
            for (uint32_t i = 0; i < count; ++i)
                if ((messages[i].flags & I2C_M_RD) != 0)
                {
                    std::memset (messages[i].buf, 0, messages[i].len);
                    for (size_t port = 0; port < kHubPorts.size() && 4 + port < messages[i].len; ++port)
                        messages[i].buf[4 + port] = kHubPorts[port];
                }
            return (int) count; });
    }

    void network (Rig& rig)
    {
        write (rig, "/sys/class/net/eth0/operstate", "up\n");
        write (rig, "/sys/class/net/eth0/carrier", "1\n");
        write (rig, "/sys/class/net/eth0/speed", "1000\n");
        write (rig, "/sys/class/net/eth0/duplex", "full\n");
        write (rig, "/sys/class/net/eth0/address", "00:1a:2b:3c:4d:5e\n");
        // The default route through 192.168.1.1 on the wire.
        write (rig, "/proc/net/route", "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                                       "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                                       "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n");
        write (rig, "/sys/kernel/debug/clk/sdio0_sample/clk_rate", "50000000\n");

        // The gateway answers every packet while the cable carries a link.
        const auto carrier = inTree (rig, "/sys/class/net/eth0/carrier");
        script (rig, "ping", "host=\n"
                             "count=4\n"
                             "while [ $# -gt 0 ]; do\n"
                             "    case $1 in\n"
                             "        -c) count=$2; shift 2 ;;\n"
                             "        -I | -s | -w) shift 2 ;;\n"
                             "        -*) shift ;;\n"
                             "        *) host=$1; shift ;;\n"
                             "    esac\n"
                             "done\n"
                             "received=0\n"
                             "if [ \"$(cat "
                                 + quoted (carrier) + " 2>/dev/null)\" = 1 ]; then received=$count; fi\n"
                                                      "echo \"PING $host ($host): 56 data bytes\"\n"
                                                      "echo\n"
                                                      "echo \"--- $host ping statistics ---\"\n"
                                                      "echo \"$count packets transmitted, $received packets received, $(( (count - received) * 100 / count ))% packet loss\"\n"
                                                      "[ \"$received\" -gt 0 ]\n");

        // connman knows the wired service and one Wi-Fi network in reach.
        script (rig, "connmanctl", "if [ \"$1\" = services ]; then\n"
                                   "    echo '*AO Wired                ethernet_001a2b3c4d5e_cable'\n"
                                   "    echo '    Production floor     wifi_001a2b3c4d5f_50726f64756374696f6e_managed_psk'\n"
                                   "fi\n");

        // The interfaces with their addresses (the system information page's
        // "ip addr"), and the Wi-Fi link alone.
        script (rig, "ip", "if [ \"$1 $2 $3\" = 'link show wlan0' ]; then\n"
                           "    echo '3: wlan0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc mq state UP mode DORMANT group default qlen 1000'\n"
                           "    echo '    link/ether 00:1a:2b:3c:4d:5f brd ff:ff:ff:ff:ff:ff'\n"
                           "elif [ \"$*\" = addr ]; then\n"
                           "    echo '1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536 qdisc noqueue state UNKNOWN group default qlen 1000'\n"
                           "    echo '    inet 127.0.0.1/8 scope host lo'\n"
                           "    echo '2: eth0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc mq state UP group default qlen 1000'\n"
                           "    echo '    link/ether 00:1a:2b:3c:4d:5e brd ff:ff:ff:ff:ff:ff'\n"
                           "    echo '    inet 192.168.1.50/24 brd 192.168.1.255 scope global eth0'\n"
                           "    echo '3: wlan0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc mq state UP group default qlen 1000'\n"
                           "    echo '    link/ether 00:1a:2b:3c:4d:5f brd ff:ff:ff:ff:ff:ff'\n"
                           "    echo '    inet 192.168.1.51/24 brd 192.168.1.255 scope global wlan0'\n"
                           "fi\n");
    }

    // The controller on the mock BlueZ, with one device in reach; nothing
    // without a system bus or BlueZ on it.
    void bluetooth()
    {
        // By its address rather than as the system bus: libdbus would keep
        // that address for the application, whose bus a fault may still
        // replace (bus-restart).
        DBusError error;
        dbus_error_init (&error);
        const char* const address = std::getenv ("DBUS_SYSTEM_BUS_ADDRESS");
        DBusConnection* bus = address != nullptr ? dbus_connection_open_private (address, &error) : nullptr;
        if (bus != nullptr && ! dbus_bus_register (bus, &error))
        {
            dbus_connection_close (bus);
            dbus_connection_unref (bus);
            bus = nullptr;
        }
        if (bus == nullptr)
        {
            std::printf ("sim_app: no system bus, no Bluetooth controller: %s\n",
                         error.message != nullptr ? error.message : "no address");
            dbus_error_free (&error);
            return;
        }
        dbus_connection_set_exit_on_disconnect (bus, false);

        const auto call = [bus] (const char* method, std::initializer_list<const char*> arguments)
        {
            DBusMessage* message = dbus_message_new_method_call ("org.bluez", "/", "org.bluez.Mock", method);
            DBusMessageIter iterator;
            dbus_message_iter_init_append (message, &iterator);
            for (const char* argument : arguments)
                dbus_message_iter_append_basic (&iterator, DBUS_TYPE_STRING, &argument);
            DBusError failure;
            dbus_error_init (&failure);
            DBusMessage* reply = dbus_connection_send_with_reply_and_block (bus, message, 5000, &failure);
            dbus_message_unref (message);
            if (reply != nullptr)
                dbus_message_unref (reply);
            else
                std::printf ("sim_app: Bluetooth: %s failed: %s\n", method, failure.message);
            dbus_error_free (&failure);
            return reply != nullptr;
        };

        if (dbus_bus_name_has_owner (bus, "org.bluez", nullptr))
        {
            if (call ("AddAdapter", { "hci0", "RN12" }))
                call ("AddDevice", { "hci0", "00:1B:66:A1:03:2C", "Studio Monitor" });
        }
        else
        {
            std::printf ("sim_app: no BlueZ on the system bus, no Bluetooth controller\n");
        }

        dbus_connection_close (bus);
        dbus_connection_unref (bus);
    }
} // namespace

void installDevicePeripherals (Rig& rig)
{
    storage (rig);
    usb (rig);
    network (rig);
    rig.device.installVersionParts();
    bluetooth();
    // What a motor test measured against, for a run that has to be looked into.
    if (! rig.motor.traceTo (rig.scratch / kMotorTraceFile))
        std::fprintf (stderr, "sim_app: no motor trace: cannot write %s\n", (rig.scratch / kMotorTraceFile).c_str());
}

void removeDisk (Rig& rig, const char* byPathName)
{
    for (const auto& each : kDisks)
        if (std::strcmp (each.byPath, byPathName) == 0)
        {
            std::error_code ignored;
            for (const std::string suffix : { "", "-part1" })
                fs::remove (inTree (rig, "/dev/disk/by-path/" + std::string (each.byPath) + suffix), ignored);
            fs::remove (inTree (rig, "/dev/" + std::string (each.node)), ignored);
            fs::remove (inTree (rig, "/dev/" + std::string (each.node) + "1"), ignored);
        }
}

void unplugEthernetCable (Rig& rig)
{
    // As the driver shows a running interface without a link.
    write (rig, "/sys/class/net/eth0/operstate", "down\n");
    write (rig, "/sys/class/net/eth0/carrier", "0\n");
    write (rig, "/sys/class/net/eth0/speed", "-1\n");
    write (rig, "/sys/class/net/eth0/duplex", "unknown\n");
}

} // namespace SimApp
