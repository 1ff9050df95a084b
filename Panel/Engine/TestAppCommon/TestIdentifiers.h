#pragma once

// The application's test ids and the tables that bind each sequence page's
// tests to their stages, parameters and status labels.  Data only: the
// engine's sequence executer, the views and the application's start-up all
// read it.

#include "VxFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace Vx
{
inline constexpr char TID_DUMMY[] = "TID_DUMMY";
inline constexpr char TID_RAM[] = "TID_RAM";
inline constexpr char TID_MEDIA_EMMC[] = "TID_MEDIA_EMMC";
inline constexpr char TID_MEDIA_USB_FRONT_1[] = "TID_MEDIA_USB_FRONT_1";
inline constexpr char TID_MEDIA_USB_BACK_2[] = "TID_MEDIA_USB_BACK_2";
inline constexpr char TID_MEDIA_USB_BACK_3[] = "TID_MEDIA_USB_BACK_3";
inline constexpr char TID_MEDIA_SATA[] = "TID_MEDIA_SATA";
inline constexpr char TID_MEDIA_EXTERNAL_SD[] = "TID_MEDIA_EXTERNAL_SD";
inline constexpr char TID_IO_ETHERNET[] = "TID_IO_ETHERNET";
inline constexpr char TID_IO_WIFI[] = "TID_IO_WIFI";
inline constexpr char TID_IO_BLUETOOTH[] = "TID_IO_BLUETOOTH";
inline constexpr char TID_IO_USBB[] = "TID_IO_USBB";
inline constexpr char TID_MIDI_LOOPBACK[] = "TID_MIDI_LOOPBACK";
inline constexpr char TID_MOTOR_FORWARD_33_RPM[] = "TID_MOTOR_FORWARD_33_RPM";
inline constexpr char TID_MOTOR_FORWARD_45_RPM[] = "TID_MOTOR_FORWARD_45_RPM";
inline constexpr char TID_MOTOR_BACKWARD_33_RPM[] = "TID_MOTOR_BACKWARD_33_RPM";
inline constexpr char TID_MOTOR_BACKWARD_45_RPM[] = "TID_MOTOR_BACKWARD_45_RPM";
inline constexpr char TID_FAN_FULL_SPEED[] = "TID_FAN_FULL_SPEED";

// Every test id, in the order start-up registers their engines.
inline constexpr const char* kTestIds[] = {
    TID_DUMMY,
    TID_RAM,
    TID_MEDIA_EMMC,
    TID_MEDIA_USB_FRONT_1,
    TID_MEDIA_USB_BACK_2,
    TID_MEDIA_USB_BACK_3,
    TID_MEDIA_SATA,
    TID_MEDIA_EXTERNAL_SD,
    TID_IO_ETHERNET,
    TID_IO_WIFI,
    TID_IO_BLUETOOTH,
    TID_IO_USBB,
    TID_MIDI_LOOPBACK,
    TID_MOTOR_FORWARD_33_RPM,
    TID_MOTOR_FORWARD_45_RPM,
    TID_MOTOR_BACKWARD_33_RPM,
    TID_MOTOR_BACKWARD_45_RPM,
    TID_FAN_FULL_SPEED,
};

// One test on a sequence page.  The indexes count from the page's first
// parameter id: index 0 is the page's overall result.
struct TestBinding
{
    std::int32_t resultParamIndex = 0;
    std::int32_t logParamIndex = 0;
    StringT<char, unsigned short> testId;
    // The page's child label that shows the test's status.
    StringT<char, unsigned short> statusLabelName;
    // An optional child that selects the test; empty in every table.
    StringT<char, unsigned short> buttonName;
};

// One stage of a sequence: its tests run at the same time.
struct TestGroup
{
    const TestBinding* bindings;
    std::uint32_t count;
};

// A page's sequence: its stages run one after another.  The page's parameter
// interface has 1 + 2 parameters per test.
struct TestGroupTable
{
    const TestGroup* groups;
    std::uint32_t count;
};

// The five sequence pages' tables, built on first use and kept to the end of
// the process.
const TestGroupTable& GetMemoryTestSequence();
const TestGroupTable& GetMediaTestSequence();
const TestGroupTable& GetMotorTestSequence();
const TestGroupTable& GetFanTestSequence();
const TestGroupTable& GetIOTestSequence();
} // namespace Vx
