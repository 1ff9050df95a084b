/*
 * Programs a device's serial number and reads it back, over two routes. One route is MIDI:
 * mProgrammer encodes and sends, and mInquirer reads back from the ports of a fixed function. The
 * other is the bootloader's pair of set and get callbacks. Both program paths refuse anything
 * other than exactly kSerialNumberLength printable characters. The program-and-verify methods
 * clear the read-back, program, read back, trace the result as text, and compare it with the
 * requested number.
 */
#include "Panel/Engine/TestAppCommon/SerialNumberProgramming.h"

#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <cstring>

namespace Vx
{
namespace
{
// isprint of the C locale, whatever locale the process runs in.
bool IsPrintable(signed char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    // The accepted range runs from the space character, 0x20, through 0x7E.
    return value >= 0x20 && value < 0x7F;
}

// A read-back's verdict: passed when it was read and equals the serial number.
SerialNumberProgramming::Verification Verified(const IArray<signed char>& serial, VxRESULT read,
                                               const IArray<signed char>& readBack)
{
    SerialNumberProgramming::Verification verification;
    verification.readBack = true;
    verification.readResult = read;
    // readBack is set even when the read failed, and in that case the status keeps its default.
    if (Succeeded(read) && MidiMessage(readBack).IsEqual(serial))
        verification.status = ITestModule::kPassed;
    return verification;
}

void TraceRefusal(const char* what)
{
    DebugTracer::Get().Trace(1, "%s serial number refused: it must be %u printable characters", what,
                             MidiManufacturingDataProtocol::kSerialNumberLength);
}
} // namespace

SerialNumberProgramming::SerialNumberProgramming(const BootloaderSerialNumberCalls& bootloader)
    : mBootloader(bootloader), mInquirer(LMidiInquirer::Create())
{
}

bool SerialNumberProgramming::IsProgrammableSerialNumber(const IArray<signed char>& serial)
{
    if (serial.GetCount() != MidiManufacturingDataProtocol::kSerialNumberLength)
        return false;
    for (std::uint32_t i = 0; i < serial.GetCount(); ++i)
    {
        if (!IsPrintable(serial[i]))
            return false;
    }
    return true;
}

SerialNumberProgramming::String SerialNumberProgramming::TextOf(const IArray<signed char>& bytes)
{
    std::uint32_t count = 0;
    // The text stops at the first non-printable byte; for example, the bytes 'A', 'B', 0, 'C' give
    // "AB".
    while (count < bytes.GetCount() && IsPrintable(bytes[count]))
        ++count;
    return String(reinterpret_cast<const char*>(bytes.GetDataConst()), static_cast<std::int32_t>(count));
}

VxRESULT SerialNumberProgramming::ProgramMidiDeviceSerialNumber(const IArray<signed char>& serial)
{
    if (!IsProgrammableSerialNumber(serial))
    {
        TraceRefusal("MIDI");
        return VXR_E_INVALIDARG;
    }
    // Without a known port the properties stay default and opening fails.
    mProgrammer.SetPortProperties(GetMidiPortPropertiesByFunction(kFunctionID, kFunctionIndex));
    // The serial number is encoded first, and the encoded form is what gets programmed.
    return mProgrammer.Program(mProgrammer.EncodeSerialNumber(serial));
}

VxRESULT SerialNumberProgramming::ReadMidiDeviceSerialNumber(Bytes& serial)
{
    serial.RemoveAll();
    const MidiPortProperties properties = GetMidiPortPropertiesByFunction(kFunctionID, kFunctionIndex);
    const VxRESULT result = mInquirer->Inquire(properties.inputPortName, properties.outputPortName,
                                               properties.inquiryDeviceID, 1, kReadBackTimeoutMs);
    if (Failed(result))
        return result;
    MidiInquiryResult reply;
    mInquirer->GetResult(reply);
    // The serial number is decoded from the manufacturing data of the inquiry reply; because
    // serial was emptied first, a failed inquiry leaves it empty.
    serial = mProgrammer.DecodeSerialNumber(reply.manufacturingData);
    return result;
}

VxRESULT SerialNumberProgramming::ProgramBootloaderSerialNumber(const IArray<signed char>& serial)
{
    if (!IsProgrammableSerialNumber(serial))
    {
        TraceRefusal("Bootloader");
        return VXR_E_INVALIDARG;
    }
    // A missing callback fails in the same way as a refused one.
    if (mBootloader.setSerialNumber == nullptr || !mBootloader.setSerialNumber(TextOf(serial)))
        return VXR_E_FAIL;
    return VXR_OK;
}

VxRESULT SerialNumberProgramming::ReadBootloaderSerialNumber(Bytes& serial)
{
    serial.RemoveAll();
    String value;
    if (mBootloader.getSerialNumber == nullptr || !mBootloader.getSerialNumber(value))
        return VXR_E_FAIL;
    const auto count = static_cast<std::uint32_t>(value.GetLength());
    serial.SetCount(count);
    // The copy is skipped for an empty string.
    if (count > 0)
        std::memcpy(serial.GetData(), value.GetCString(), count);
    return VXR_OK;
}

SerialNumberProgramming::Verification
SerialNumberProgramming::ProgramAndVerifyMidiDeviceSerialNumber(const IArray<signed char>& serial, Bytes& readBack)
{
    DebugTracer& tracer = DebugTracer::Get();
    readBack.RemoveAll();
    tracer.Trace(-1, "Programming MIDI serial number");
    // A refused or failed program returns a default verification, with readBack empty and no
    // read-back attempted.
    if (Failed(ProgramMidiDeviceSerialNumber(serial)))
        return Verification();
    tracer.Trace(-1, "Reading back MIDI serial number");
    const VxRESULT read = ReadMidiDeviceSerialNumber(readBack);
    tracer.Trace(-1, "MIDI Serial: %s", TextOf(readBack).GetCString());
    return Verified(serial, read, readBack);
}

SerialNumberProgramming::Verification
SerialNumberProgramming::ProgramAndVerifyBootloaderSerialNumber(const IArray<signed char>& serial, Bytes& readBack)
{
    DebugTracer& tracer = DebugTracer::Get();
    readBack.RemoveAll();
    tracer.Trace(-1, "Programming bootloader serial number");
    if (Failed(ProgramBootloaderSerialNumber(serial)))
        return Verification();
    tracer.Trace(-1, "Reading back bootloader serial number");
    // The read-back result is passed on to Verified, which marks the check as passed only when the
    // read succeeded and the bytes match.
    const VxRESULT read = ReadBootloaderSerialNumber(readBack);
    tracer.Trace(-1, "Bootloader Serial: %s", TextOf(readBack).GetCString());
    return Verified(serial, read, readBack);
}
} // namespace Vx
