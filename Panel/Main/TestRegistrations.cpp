/*
 * Fills the two factories that turn test identifiers into objects. The engine factory gets one
 * creator for every id in kTestIds, and each creator builds an LTestEngine named by that id. The
 * test factory maps each hardware test id to a lambda that builds a new LThreadedTest every time
 * it is called. Two helpers capture the fixed parameters: a disk path for the USB and SATA storage
 * tests, and a direction and speed for the motor tests.
 */
#include "Panel/Main/TestRegistrations.h"

#include "Panel/Engine/RN31FanTest.h"
#include "Panel/Engine/RN31MotorTest.h"
#include "Panel/Engine/TestAppCommon/TestIdentifiers.h"
#include "Panel/Engine/VB05Common/BluetoothTest.h"
#include "Panel/Engine/VB05Common/EthernetTest.h"
#include "Panel/Engine/VB05Common/RAMTest.h"
#include "Panel/Engine/VB05Common/StorageTest.h"
#include "Panel/Engine/VB05Common/USBBTest.h"
#include "Panel/Engine/VB05Common/WiFiTest.h"

namespace Vx
{
void RegisterTestEngineCreators(LTestEngineFactory& factory)
{
    for (const char* testId : kTestIds)
    {
        // The lambda captures the pointer into kTestIds, not a copy of the text. It converts that
        // text again on every call, so each engine is a new object.
        factory.Register(StringT<char, unsigned short>(testId),
                         [testId] { return MakeRCPtr<LTestEngine>(StringT<char, unsigned short>(testId)); });
    }
}

namespace
{
// The by-path names of the disks on the hub ports the USB storage tests check.
constexpr char kUSBFront1Disk[] = "platform-ff500000.usb-usb-0:1.6:1.0-scsi-0:0:0:0";
constexpr char kUSBBack2Disk[] = "platform-ff500000.usb-usb-0:1.2:1.0-scsi-0:0:0:0";
constexpr char kUSBBack3Disk[] = "platform-ff500000.usb-usb-0:1.1:1.0-scsi-0:0:0:0";
// The SATA drive, through its bridge on hub port 4.
constexpr char kSATADisk[] = "platform-ff500000.usb-usb-0:1.4:1.0-scsi-0:0:0:0";

// Direction and speed are captured by value. This lets the four motor ids share one helper while
// each gets its own pair of parameters.
void RegisterMotorTest(LTestFactory& factory, const char* testId, std::int32_t direction, std::int32_t speedType)
{
    factory.Register(StringT<char, unsigned short>(testId), [direction, speedType] {
        return RCPtr<LThreadedTest>(LRN31MotorTest::Create(direction, speedType));
    });
}

// Only the pointer is captured. That works because the disk path constants have static storage,
// and the string is built anew on each creation.
void RegisterUSBStorageTest(LTestFactory& factory, const char* testId, const char* diskPath)
{
    factory.Register(StringT<char, unsigned short>(testId), [diskPath] {
        return RCPtr<LThreadedTest>(VB05::LStorageTestUSB::Create(StringT<char, unsigned short>(diskPath)));
    });
}
} // namespace

void RegisterTestCreators(LTestFactory& factory)
{
    factory.Register(StringT<char, unsigned short>(TID_DUMMY),
                     [] { return RCPtr<LThreadedTest>(MakeRCPtr<LDummyTest>(1000, 0)); });
    factory.Register(StringT<char, unsigned short>(TID_RAM),
                     [] { return RCPtr<LThreadedTest>(MakeRCPtr<VB05::LRAMTest>()); });
    factory.Register(StringT<char, unsigned short>(TID_MEDIA_EMMC),
                     [] { return RCPtr<LThreadedTest>(VB05::LStorageTestInternalFlash::Create()); });
    RegisterUSBStorageTest(factory, TID_MEDIA_USB_FRONT_1, kUSBFront1Disk);
    RegisterUSBStorageTest(factory, TID_MEDIA_USB_BACK_2, kUSBBack2Disk);
    RegisterUSBStorageTest(factory, TID_MEDIA_USB_BACK_3, kUSBBack3Disk);
    RegisterUSBStorageTest(factory, TID_MEDIA_SATA, kSATADisk);
    factory.Register(StringT<char, unsigned short>(TID_MEDIA_EXTERNAL_SD),
                     [] { return RCPtr<LThreadedTest>(VB05::LStorageTestExternalSD::Create()); });
    // The four motor ids cover both directions at both speeds, one id for each pair.
    RegisterMotorTest(factory, TID_MOTOR_FORWARD_33_RPM, LRN31MotorTest::kDirectionForward, LRN31MotorTest::kSpeed33);
    RegisterMotorTest(factory, TID_MOTOR_FORWARD_45_RPM, LRN31MotorTest::kDirectionForward, LRN31MotorTest::kSpeed45);
    RegisterMotorTest(factory, TID_MOTOR_BACKWARD_33_RPM, LRN31MotorTest::kDirectionReverse, LRN31MotorTest::kSpeed33);
    RegisterMotorTest(factory, TID_MOTOR_BACKWARD_45_RPM, LRN31MotorTest::kDirectionReverse, LRN31MotorTest::kSpeed45);
    factory.Register(StringT<char, unsigned short>(TID_FAN_FULL_SPEED),
                     [] { return RCPtr<LThreadedTest>(LRN31FanTest::Create(1.0)); });
    factory.Register(StringT<char, unsigned short>(TID_IO_USBB), [] {
        // The host must be seen at USB 3 speed on the upstream port; the
        // multiplexer ends internal.
        Array<VB05::LUSBBTestImpl::PortStatusRequirement> requirements;
        requirements.Add({0, VB05::LUSBBTestImpl::USB3Connection});
        return RCPtr<LThreadedTest>(VB05::LUSBBTestImpl::Create(requirements, 0));
    });
    // The Ethernet and WiFi creators return their factory functions' results as is. Every other
    // entry here wraps its result in RCPtr<LThreadedTest>.
    factory.Register(StringT<char, unsigned short>(TID_IO_ETHERNET), [] { return VB05::CreateEthernetTest(); });
    factory.Register(StringT<char, unsigned short>(TID_IO_WIFI), [] { return VB05::CreateWiFiTest(); });
    factory.Register(StringT<char, unsigned short>(TID_IO_BLUETOOTH),
                     [] { return RCPtr<LThreadedTest>(MakeRCPtr<VB05::LBluetoothTest2>()); });
}
} // namespace Vx
