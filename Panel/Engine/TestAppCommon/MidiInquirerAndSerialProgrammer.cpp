/*
 * Queries a MIDI device's identity and writes its manufacturing data. MidiInquiryProtocol builds
 * the universal identity request and parses the reply, field by field, into a MidiInquiryResult.
 * LMidiInquirer opens a short-lived LMidiClient with itself as the receiver and sends the request
 * once per attempt. It then waits on an event that HandleMidiMessage, running on the MIDI worker,
 * sets once a reply parses; mResult and mListening are shared between the two threads under
 * mResultLock. MidiManufacturingDataProgrammer wraps a fixed-size data block in the common header
 * message built by MidiManufacturingDataProtocol and sends it through a client of its own.
 */
#include "Panel/Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"

#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <cstring>

namespace Vx
{
namespace
{
using String = StringT<char, unsigned short>;
using Bytes = MidiInquiryResult::Bytes;

constexpr unsigned char kSysExStart = 0xF0;
constexpr unsigned char kSysExEnd = 0xF7;
constexpr unsigned char kUniversalNonRealTime = 0x7E;
constexpr unsigned char kGeneralInformation = 0x06;
constexpr unsigned char kIdentityRequest = 0x01;
constexpr unsigned char kIdentityReply = 0x02;

// Reply fields from the product id on: product id, two length bytes, the
// firmware version, the device id, reserved bytes, manufacturing data.
constexpr std::uint32_t kFirmwareVersionSize = 4;
constexpr std::uint32_t kReservedSize = 4;
constexpr std::uint32_t kManufacturingDataSize = 16;
constexpr std::uint32_t kFirmwareOffset = 3;
// Worked offsets from the product id: the firmware version is at 3 to 6, the device id at 7,
// reserved bytes at 8 to 11, manufacturing data at 12 to 27, and additional data starts at 28.
constexpr std::uint32_t kDeviceIdOffset = kFirmwareOffset + kFirmwareVersionSize;
constexpr std::uint32_t kReservedOffset = kDeviceIdOffset + 1;
constexpr std::uint32_t kManufacturingDataOffset = kReservedOffset + kReservedSize;
constexpr std::uint32_t kAdditionalDataOffset = kManufacturingDataOffset + kManufacturingDataSize;

constexpr const char* kNotAvailable = "N/A";
constexpr const char* kUnknownFormat = "UNKNOWN FORMAT";

// A count of 0 empties the array without touching data.
void Assign(Bytes& out, const signed char* data, std::uint32_t count)
{
    out.SetCount(count);
    if (count > 0)
        std::memcpy(out.GetData(), data, count);
}

String Hex(const IArray<signed char>& bytes)
{
    return String::EncodeBinaryData(0, bytes.GetDataConst(), bytes.GetCount());
}

String FormatFirmwareBytes(bool dotted, const Bytes& bytes)
{
    if (bytes.GetCount() == 0)
        return String(kNotAvailable);
    if (bytes.GetCount() != kFirmwareVersionSize)
        return String(kUnknownFormat);
    const signed char* b = bytes.GetDataConst();
    return dotted ? String::Format("%d.%d.%d.%d", b[0], b[1], b[2], b[3])
                  : String::Format("%d%d.%d%d", b[0], b[1], b[2], b[3]);
}
} // namespace

void MidiInquiryResult::Reset()
{
    sysExChannel = 0;
    productID = 0;
    deviceID = 0;
    manufacturerID.RemoveAll();
    firmwareVersion.RemoveAll();
    reserved.RemoveAll();
    manufacturingData.RemoveAll();
    additionalData.RemoveAll();
}

MidiMessage MidiInquiryProtocol::CreateIdentityRequest(signed char deviceID) const
{
    MidiMessage request;
    // The request is F0 7E, the device id in the channel position, 06 01 F7.
    for (const unsigned char byte : {kSysExStart, kUniversalNonRealTime, static_cast<unsigned char>(deviceID),
                                     kGeneralInformation, kIdentityRequest, kSysExEnd})
        request.Add(static_cast<signed char>(byte));
    return request;
}

// Every read is bounded by the message's count: a truncated reply fails
// where its bytes end.
VxRESULT MidiInquiryProtocol::ParseIdentityReply(const MidiMessage& message, MidiInquiryResult& result) const
{
    const std::uint32_t n = message.GetCount();
    const signed char* const b = message.GetDataConst();
    const auto at = [b](std::uint32_t index) { return static_cast<unsigned char>(b[index]); };

    // A reply needs at least the header, the manufacturer byte and one more byte, so seven bytes
    // are the minimum.
    if (n < 6 || at(0) != kSysExStart || at(1) != kUniversalNonRealTime)
        return VXR_E_INVALIDARG;
    result.sysExChannel = b[2];
    if (at(3) != kGeneralInformation || at(4) != kIdentityReply || n == 6)
        return VXR_E_INVALIDARG;

    // One non-zero byte, or 00 and two bytes.
    std::uint32_t product = 6;
    // A manufacturer id is either one non-zero byte, which puts the product id at 6, or 00
    // followed by two bytes, which puts it at 8.
    if (at(5) != 0)
    {
        Assign(result.manufacturerID, b + 5, 1);
    }
    else
    {
        // n must be above 8 so that the two extra id bytes and at least one byte after them exist.
        if (n <= 8)
            return VXR_E_INVALIDARG;
        Assign(result.manufacturerID, b + 5, 3);
        product = 8;
    }

    // From the product id up to, not including, the last byte (F7, not tested).
    if (n - 1 <= product)
        return VXR_E_INVALIDARG;
    // k counts the bytes from the product id up to, but not including, the final byte. Example: a
    // 36-byte reply with a one-byte manufacturer id gives product 6 and k 29.
    const std::uint32_t k = n - 1 - product;
    const signed char* const fields = b + product;

    // The manufacturer and product ids are already set, and the later fields are cleared, before
    // the size checks; a failed parse therefore leaves these partial values in result.
    result.productID = fields[0];
    result.firmwareVersion.RemoveAll();
    result.reserved.RemoveAll();
    result.manufacturingData.RemoveAll();
    result.additionalData.RemoveAll();
    result.deviceID = 0;

    // Below this size the length bytes, the firmware version and the device id could not all be
    // read.
    if (k < (product == 6 ? 10u : 12u))
        return VXR_E_INVALIDARG;
    // The length is two 7-bit bytes, high times 128 plus low, and must equal the bytes after the
    // product id and the length bytes. Example: k 29 needs length 26, sent as 00 1A.
    const std::uint32_t length = static_cast<std::uint32_t>(at(product + 1)) * 128 + at(product + 2);
    if (length != k - 3)
        return VXR_E_INVALIDARG;
    Assign(result.firmwareVersion, fields + kFirmwareOffset, kFirmwareVersionSize);
    result.deviceID = fields[kDeviceIdOffset];
    // A reply that stops before the manufacturing data fails here, with the firmware version and
    // device id already filled in.
    if (k < kManufacturingDataOffset)
        return VXR_E_INVALIDARG;
    Assign(result.reserved, fields + kReservedOffset, kReservedSize);
    if (k < kAdditionalDataOffset)
        return VXR_E_INVALIDARG;
    // The additional data is whatever follows, possibly nothing. With k 29 it is one byte, which
    // GetHardwareRevisionString reports.
    Assign(result.manufacturingData, fields + kManufacturingDataOffset, kManufacturingDataSize);
    Assign(result.additionalData, fields + kAdditionalDataOffset, k - kAdditionalDataOffset);
    return VXR_OK;
}

String MidiInquiryProtocol::FormatFirmwareVersion(const Bytes& bytes) const
{
    return FormatFirmwareBytes(false, bytes);
}

String MidiInquiryProtocol::FormatFirmwareVersionDotted(const Bytes& bytes) const
{
    return FormatFirmwareBytes(true, bytes);
}

String MidiInquiryProtocol::FormatManufacturingData(const Bytes& bytes) const
{
    return Hex(bytes);
}

String MidiInquiryProtocol::FormatByte(const Bytes& bytes) const
{
    if (bytes.GetCount() == 0)
        return String(kNotAvailable);
    if (bytes.GetCount() != 1)
        return String(kUnknownFormat);
    return String::Format("%d", bytes[0]);
}

//==============================================================================
RCPtr<LMidiInquirer> LMidiInquirer::Create()
{
    return RCPtr<LMidiInquirer>(new LMidiInquirer());
}

LMidiInquirer::~LMidiInquirer() = default;

VxRESULT LMidiInquirer::Inquire(const String& inputPortName, const String& outputPortName, signed char deviceID,
                                std::int32_t attempts, std::uint32_t timeoutMs)
{
    // With 0 attempts the loop never runs: Open's result is returned and mValid stays false.
    if (attempts < 0)
        return VXR_E_INVALIDARG;

    DebugTracer& tracer = DebugTracer::Get();
    tracer.Trace(-1, "\nStarting MIDI inquiry");
    tracer.Trace(-1, "  Inquiry output  : %s", outputPortName.GetCString());
    tracer.Trace(-1, "  Inquiry input   : %s", inputPortName.GetCString());
    // Cleared first, so GetResult and GetDeviceDescription fail after any inquiry that gets no
    // valid reply.
    mValid = false;

    RCPtr<LMidiClient> client =
        LMidiClient::Create(inputPortName, outputPortName, RCPtr<LMidiClientCallbackReceiver>(this));
    VxRESULT result = client->Open();
    if (Failed(result))
    {
        tracer.Trace(-1, "  Inquiry error   : failed to open MIDI ports");
        return result;
    }

    // System Exclusive only.
    const RCPtr<LMidiFilterByDenyAllowPrefixLists> filter = LMidiFilterByDenyAllowPrefixLists::Create();
    Array<MidiMessage> allow;
    allow.Add(MidiMessage::Make1(kSysExStart));
    filter->SetAllowList(allow);
    // Given after Open, so it goes straight to the comm that the client now holds.
    client->SetFilter(RCPtr<LIMidiFilter>(filter));

    {
        const std::lock_guard<std::mutex> lock(mResultLock);
        // Reset under the lock, since the worker writes mResult while parsing.
        mResult.Reset();
    }
    const MidiMessage request = mProtocol.CreateIdentityRequest(deviceID);
    const String requestText = MidiMessage::ToHexString(request);

    for (std::int32_t attempt = 1; attempt <= attempts; ++attempt)
    {
        // The event is reset and listening switched on before the request goes out, so a fast
        // reply is not lost.
        mReplyEvent.Reset();
        {
            const std::lock_guard<std::mutex> lock(mResultLock);
            mListening = true;
        }
        tracer.Trace(-1, "  Inquiry attempt : %d", attempt);
        tracer.Trace(-1, "  Inquiry request : %s", requestText.GetCString());
        result = client->Send(request);
        if (Failed(result))
        {
            tracer.Trace(-1, "  Inquiry error   : inquire request failed");
            result = VXR_E_FAIL;
            // A failed send moves on to the next attempt without waiting.
            continue;
        }
        // A return of 0 is taken as the reply event having been set. The loop then ends with
        // result still holding Send's success.
        if (mReplyEvent.Wait(timeoutMs) == 0)
        {
            mValid = true;
            break;
        }
        tracer.Trace(-1, "  Inquiry error   : no valid response");
        result = VXR_E_FAIL;
    }

    {
        const std::lock_guard<std::mutex> lock(mResultLock);
        // Listening stops before Close, so a reply arriving late no longer overwrites mResult.
        mListening = false;
    }
    tracer.Trace(-1, "Finished MIDI inquiry\n");
    // Closed here rather than by the last release, which may come from the
    // MIDI worker still returning from the reply's delivery.
    client->Close();
    client = nullptr;
    return result;
}

VxRESULT LMidiInquirer::GetResult(MidiInquiryResult& out) const
{
    if (!mValid)
        return VXR_E_UNEXPECTED;
    const std::lock_guard<std::mutex> lock(mResultLock);
    out = mResult;
    return VXR_OK;
}

String LMidiInquirer::FormatFirmwareVersion(const MidiInquiryResult::Bytes& bytes) const
{
    // Any format other than the two known ones is asserted and falls back to the compact form.
    switch (mVersionFormat.load())
    {
    case kVersionFormatCompact:
        return mProtocol.FormatFirmwareVersion(bytes);
    case kVersionFormatDotted:
        return mProtocol.FormatFirmwareVersionDotted(bytes);
    default:
        VX_ASSERT_FALSE();
        return mProtocol.FormatFirmwareVersion(bytes);
    }
}

String LMidiInquirer::GetFirmwareVersionString() const
{
    const std::lock_guard<std::mutex> lock(mResultLock);
    return FormatFirmwareVersion(mResult.firmwareVersion);
}

String LMidiInquirer::GetManufacturingDataString() const
{
    const std::lock_guard<std::mutex> lock(mResultLock);
    return mProtocol.FormatManufacturingData(mResult.manufacturingData);
}

String LMidiInquirer::GetHardwareRevisionString() const
{
    Bytes first;
    {
        const std::lock_guard<std::mutex> lock(mResultLock);
        // When there is no valid result or no additional data, first stays empty and FormatByte
        // gives "N/A".
        if (mValid && mResult.additionalData.GetCount() > 0)
            first.Add(mResult.additionalData[0]);
    }
    return mProtocol.FormatByte(first);
}

VxRESULT LMidiInquirer::GetDeviceDescription(MidiDeviceDescription& out) const
{
    if (!mValid)
        return VXR_E_UNEXPECTED;
    const std::lock_guard<std::mutex> lock(mResultLock);
    // Fields of the description that are not copied below keep their default values.
    out = MidiDeviceDescription();
    out.manufacturerID = mResult.manufacturerID;
    out.deviceID = mResult.deviceID;
    out.productID = mResult.productID;
    return VXR_OK;
}

void LMidiInquirer::HandleMidiMessage(const MidiMessage& message, std::uint32_t /*timeStampMs*/)
{
    {
        const std::lock_guard<std::mutex> lock(mResultLock);
        // Messages outside an inquiry's wait are ignored.
        if (!mListening)
            return;
        DebugTracer& tracer = DebugTracer::Get();
        tracer.Trace(-1, "  Parsing message : %s", MidiMessage::ToHexString(message).GetCString());
        // Foreign and partial messages do not end the wait.
        if (Failed(mProtocol.ParseIdentityReply(message, mResult)))
            return;
        tracer.Trace(-1, "    ManufacturerID: %s", Hex(mResult.manufacturerID).GetCString());
        tracer.Trace(-1, "    ProductID     : %02X", static_cast<unsigned char>(mResult.productID));
        tracer.Trace(-1, "    DeviceID      : %02X", static_cast<unsigned char>(mResult.deviceID));
        tracer.Trace(-1, "    FWVersion     : %s", FormatFirmwareVersion(mResult.firmwareVersion).GetCString());
        tracer.Trace(-1, "    Reserved      : %s", Hex(mResult.reserved).GetCString());
        tracer.Trace(-1, "    MfgData       : %s", Hex(mResult.manufacturingData).GetCString());
        tracer.Trace(-1, "    AdditionalData: %s", Hex(mResult.additionalData).GetCString());
    }
    // The event is set after the lock is released, and it wakes the thread waiting in Inquire.
    mReplyEvent.Set();
}

//==============================================================================
SetManufacturingDataMIDIMessage::SetManufacturingDataMIDIMessage(const MidiDeviceDescription& description)
    : CommonMIDIHeader(description)
{
}

void SetManufacturingDataMIDIMessage::SetData(const signed char* data)
{
    // Exactly kDataSize bytes are copied; CreateSetManufacturingDataMessage checks the size before
    // calling this.
    std::memcpy(mData, data, kDataSize);
}

void SetManufacturingDataMIDIMessage::Serialize(IArray<signed char>& out) const
{
    // The header goes first, then the data block.
    CommonMIDIHeader::Serialize(out);
    for (const signed char byte : mData)
        out.Add(byte);
}

MidiMessage MidiManufacturingDataProtocol::CreateSetManufacturingDataMessage(const IArray<signed char>& data) const
{
    // A block of any other size gives an empty message.
    if (data.GetCount() != SetManufacturingDataMIDIMessage::kDataSize)
        return MidiMessage();
    SetManufacturingDataMIDIMessage message(mDescription);
    message.SetCommand(SetManufacturingDataMIDIMessage::kCommand);
    message.SetLength(SetManufacturingDataMIDIMessage::kDataSize);
    message.SetData(data.GetDataConst());
    return CommonMIDIHeader::BuildMessage(message);
}

MidiManufacturingDataProtocol::Bytes
MidiManufacturingDataProtocol::DecodeSerialNumber(const IArray<signed char>& data) const
{
    Bytes serial;
    // The serial number is the first kSerialNumberLength bytes of a full block; any other size
    // gives an empty array.
    if (data.GetCount() == SetManufacturingDataMIDIMessage::kDataSize)
        Assign(serial, data.GetDataConst(), kSerialNumberLength);
    return serial;
}

MidiManufacturingDataProtocol::Bytes
MidiManufacturingDataProtocol::EncodeSerialNumber(const IArray<signed char>& serial) const
{
    Bytes data;
    if (serial.GetCount() == kSerialNumberLength)
    {
        Assign(data, serial.GetDataConst(), kSerialNumberLength);
        // One zero byte is added after the serial number, so the result holds kSerialNumberLength
        // plus one bytes.
        data.Add(0);
    }
    return data;
}

MidiManufacturingDataProtocol::String
MidiManufacturingDataProtocol::FormatSerialNumber(const IArray<signed char>& serial) const
{
    if (serial.GetCount() == 0)
        return String(kNotAvailable);
    if (serial.GetCount() != kSerialNumberLength)
        return String(kUnknownFormat);
    // strnlen stops at the first zero byte, or at kSerialNumberLength, so a shorter serial padded
    // with zeros prints without the padding.
    return String(
        reinterpret_cast<const char*>(serial.GetDataConst()),
        static_cast<std::int32_t>(strnlen(reinterpret_cast<const char*>(serial.GetDataConst()), kSerialNumberLength)));
}

void MidiManufacturingDataProgrammer::SetPortProperties(const MidiPortProperties& properties)
{
    mPortProperties = properties;
    // The protocol's description is rebuilt from the port properties, so every message it builds
    // carries that device's header.
    mProtocol.SetDescription(MidiDeviceDescription(properties));
}

VxRESULT MidiManufacturingDataProgrammer::Program(const IArray<signed char>& data)
{
    // Such a block would build no message: nothing is opened for it.
    if (data.GetCount() != SetManufacturingDataMIDIMessage::kDataSize)
        return VXR_E_INVALIDARG;
    const RCPtr<LMidiClient> client =
        LMidiClient::Create(mPortProperties.inputPortName, mPortProperties.outputPortName, nullptr);
    if (client == nullptr)
        return VXR_E_FAIL;
    const VxRESULT opened = client->Open();
    if (Failed(opened))
        return opened;
    // The send result is returned whatever happens, and the client is closed even when the send
    // fails.
    const VxRESULT sent = client->Send(mProtocol.CreateSetManufacturingDataMessage(data));
    // On this thread, not by whichever thread lets go of the client last.
    client->Close();
    return sent;
}
} // namespace Vx
