// This device's readings behind the version pages' common labels: the shared
// factory (Panel/Engine/TestAppCommon/VersionInfoBinding.h) asks the device
// for its table, so that another device links its own.

#include "Panel/Engine/TestAppCommon/VersionInfoBinding.h"
#include "Panel/Engine/VB05Common/Platform/VB05SystemInfo.h"
#include "VxFramework/ObjectBase/NoDestructor.h"

#include <array>
#include <cstdint>

namespace Vx
{
namespace
{
using String = StringT<char, unsigned short>;

// The MIDI controller board, by its USB ids.
constexpr std::uint16_t kMidiControllerVendorId = 0x2C7B;
constexpr std::uint16_t kMidiControllerProductId = 0x4E21;

bool GetMidiControllerFirmwareVersion(String& text)
{
    return VB05::GetUSBDeviceVersion(kMidiControllerVendorId, kMidiControllerProductId, text);
}

bool GetDeviceSoftwareVersion(String& text)
{
    return VB05::GetScriptOutput(String("LD_LIBRARY_PATH=/usr/qt/lib /usr/Engine/RN31 -v"), text);
}

bool GetTestAppVersion(String& text)
{
    text = "1.0.7";
    return true;
}
} // namespace

const BindToFunction* VersionInfoBindingFactory::GetCommonBindingTable(std::uint32_t& count)
{
    static const NoDestructor<std::array<BindToFunction, 9>> table{std::array<BindToFunction, 9>{{
        {String("socVariantLabel"), &VB05::GetSoCVariant},
        {String("wifiBluetoothModuleLabel"), &VB05::GetWiFiBluetoothModule},
        {String("touchPanelFirmwareVersionLabel"), &VB05::GetTouchPanelFirmwareVersion},
        {String("linuxKernelVersionLabel"), &VB05::GetKernelVersion},
        {String("vb05BoardHardwareRevisionLabel"), &VB05::GetBoardHardwareRevision},
        {String("midiControllerFirmwareVersionLabel"), &GetMidiControllerFirmwareVersion},
        {String("controlSurfaceHardwareRevisionLabel"), &GetControlSurfaceHardwareRevision},
        {String("deviceSoftwareVersionLabel"), &GetDeviceSoftwareVersion},
        {String("testAppVersionLabel"), &GetTestAppVersion},
    }}};
    count = static_cast<std::uint32_t>(table->size());
    return table->data();
}
} // namespace Vx
