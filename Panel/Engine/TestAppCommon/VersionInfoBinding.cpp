#include "Panel/Engine/TestAppCommon/VersionInfoBinding.h"

#include "Panel/Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"
#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "Panel/Engine/VB05Common/Platform/VB05SystemInfo.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/NoDestructor.h"

#include <array>

namespace Vx
{
namespace
{
using String = StringT<char, unsigned short>;

// The MIDI controller board, by its USB ids.
constexpr std::uint16_t kMidiControllerVendorId = 0x2C7B;
constexpr std::uint16_t kMidiControllerProductId = 0x4E21;
constexpr std::uint32_t kInquiryTimeoutMs = 1000;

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

bool BindToFunction::ReadVersion(String& text) const
{
    if (!getter)
    {
        VX_ASSERT_FALSE();
        text = "ERROR";
        return false;
    }
    return getter(text);
}

bool GetControlSurfaceHardwareRevision(String& text)
{
    const RCPtr<LMidiInquirer> inquirer = LMidiInquirer::Create();
    MidiPortProperties properties;
    if (GetMidiPortPropertiesByFunction(0, 0, properties) < 0)
        return false;
    if (inquirer->Inquire(properties.inputPortName, properties.outputPortName, properties.inquiryDeviceID, 1,
                          kInquiryTimeoutMs) < 0)
        return false;
    text = inquirer->GetHardwareRevisionString();
    return true;
}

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

VersionInfoBindingFactory::VersionInfoBindingFactory()
{
    CreateCommonVersionInfoBindings();
}

VersionInfoBindingFactory& VersionInfoBindingFactory::GetInstance()
{
    static NoDestructor<VersionInfoBindingFactory> factory;
    return *factory.get();
}

void VersionInfoBindingFactory::CreateCommonVersionInfoBindings()
{
    std::uint32_t count = 0;
    const BindToFunction* table = GetCommonBindingTable(count);
    for (std::uint32_t i = 0; i < count; ++i)
        AddBinding(RCPtr<LIVersionInfoBinding>(new LVersionInfoBinding<BindToFunction>(table[i])));
}

RCPtrArray<LIVersionInfoBinding> VersionInfoBindingFactory::GetBindings() const
{
    const std::lock_guard<std::mutex> lock(mLock);
    return mBindings;
}

void VersionInfoBindingFactory::AddBinding(const RCPtr<LIVersionInfoBinding>& binding)
{
    const std::lock_guard<std::mutex> lock(mLock);
    mBindings.Add(binding);
}
} // namespace Vx
