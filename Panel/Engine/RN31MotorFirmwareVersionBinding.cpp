/*
 * Reads the motor firmware version with a MIDI inquiry addressed to all devices, over the first
 * port pair the application's MIDI manager reports, and formats the reply's additional data as
 * major.minor.
 */
#include "Panel/Engine/RN31MotorFirmwareVersionBinding.h"

#include "Panel/Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"
#include "Panel/Engine/TestAppCommon/MidiManager.h"

namespace Vx
{
namespace
{
constexpr signed char kAllDevices = 0x7F;
constexpr std::uint32_t kInquiryTimeoutMs = 1000;
// d[0] and four hexadecimal digits.
constexpr std::uint32_t kVersionDataSize = 5;
} // namespace

bool BindToRN31MidiInquiryMotorFirmwareVersion::FormatVersion(const IArray<signed char>& data, String& text)
{
    if (data.GetCount() < kVersionDataSize)
        return false;
    // Each byte holds one hexadecimal digit: 01 02 00 05 gives 18 and 5, so "18.5".
    const int major = (data[1] << 4) | data[2];
    const int minor = (data[3] << 4) | data[4];
    text = String::Format("%d.%d", major, minor);
    return true;
}

bool BindToRN31MidiInquiryMotorFirmwareVersion::ReadVersion(String& text) const
{
    MidiPortProperties properties;
    // Without a manager, the inquiry uses default-constructed port properties.
    if (const RCPtr<LMidiManager> manager = GetApplicationMidiManager(); !manager.IsNull())
        static_cast<void>(manager->GetPortProperties(0, 0, properties));

    const RCPtr<LMidiInquirer> inquirer = LMidiInquirer::Create();
    static_cast<void>(
        inquirer->Inquire(properties.inputPortName, properties.outputPortName, kAllDevices, 1, kInquiryTimeoutMs));
    MidiInquiryResult result;
    // A failed inquiry or a short reply sets the text to UNKNOWN.
    if (inquirer->GetResult(result) < 0 || !FormatVersion(result.additionalData, text))
    {
        text = "UNKNOWN";
        return false;
    }
    return true;
}
} // namespace Vx
