#pragma once

// The simulated device's storage, network, USB hub and radios as a good unit
// shows them to the application's storage, I/O and memory tests: system
// files and device nodes in the device's tree, the USB hub on its I2C bus,
// shell tools answering from the run's scenario folder, the parts' versions,
// and the Bluetooth controller on the mock BlueZ of the caller's system bus;
// the platter motor traces its commands and reports into the run's scratch
// folder.  The faults of sim/app/SimAppFaults.cpp take parts of it away
// afterwards.

#include "sim/app/SimAppRig.h"

#include <filesystem>

namespace SimApp
{

/** The by-path names of the disks on the USB hub, as the storage tests look
    them up: the front port (hub port 6), the two back ports (2 and 1) and the
    SATA bridge (port 4). */
constexpr const char* kFrontUSBDisk = "platform-ff500000.usb-usb-0:1.6:1.0-scsi-0:0:0:0";
constexpr const char* kBackUSB1Disk = "platform-ff500000.usb-usb-0:1.2:1.0-scsi-0:0:0:0";
constexpr const char* kBackUSB2Disk = "platform-ff500000.usb-usb-0:1.1:1.0-scsi-0:0:0:0";
constexpr const char* kSATADisk = "platform-ff500000.usb-usb-0:1.4:1.0-scsi-0:0:0:0";

/** The platter motor's trace in the run's scratch folder (Sim::SimPlatterMotor::traceTo). */
constexpr const char* kMotorTraceFile = "motor-trace.txt";

/** Puts it all in place; the tools' scenario folder is the one sim_app made
    under the run's scratch folder. */
void installDevicePeripherals (Rig& rig);

/** Takes a disk off the hub: its by-path links and its nodes are gone. */
void removeDisk (Rig& rig, const char* byPathName);

/** The Ethernet cable is out: no carrier, the link down, no speed. */
void unplugEthernetCable (Rig& rig);

} // namespace SimApp
