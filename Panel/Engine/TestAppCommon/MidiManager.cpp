/*
 * Owns the application's MIDI communication object and the table that maps required functions to
 * port pairs. Initialize creates the communication object and traces the ports present.
 * DetectPorts probes each port name found in both the input and output lists with identity
 * requests, then fills the required entries that name no ports from matching replies. It publishes
 * the finished table under a lock for GetPortProperties. Free functions reach the manager through
 * an installed provider function, and an optional timer reopens ports that have come back.
 */
#include "Panel/Engine/TestAppCommon/MidiManager.h"

#include "Panel/Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"
#include "VxFramework/MidiAndAudio/Midi/Juce/MidiComm.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace Vx
{
namespace
{
using String = LMidiManager::String;

// A plain function pointer, stored with release and loaded with acquire, so a manager getter
// installed on one thread is seen whole on another.
std::atomic<MidiManagerProvider> sProvider{nullptr};

// Detection's inquiry of one port and device id, and the pause after it.
constexpr std::int32_t kInquiryAttempts = 1;
// Each port and device id gets one attempt of up to 1 s plus a 100 ms pause. For example, two ids
// over three unanswered ports cost about 6.6 s.
constexpr std::uint32_t kInquiryTimeoutMs = 1000;
constexpr std::chrono::milliseconds kPauseAfterInquiry{100};

// Whole-name equality, so only ports named identically as input and output count as a pair.
bool Contains(const LMidiComm::StringArray& names, const String& name)
{
    for (std::uint32_t i = 0; i < names.GetCount(); ++i)
    {
        if (*names.GetAtConst(i) == name)
            return true;
    }
    return false;
}

// A port named as input or output by any entry is never probed, so detection sends nothing to
// ports already claimed.
bool IsAssignedExplicitly(const Array<MidiPortProperties>& table, const String& name)
{
    for (std::uint32_t i = 0; i < table.GetCount(); ++i)
    {
        const MidiPortProperties& entry = *table.GetAtConst(i);
        if (entry.inputPortName == name || entry.outputPortName == name)
            return true;
    }
    return false;
}

// The distinct inquiry device ids of the table, greatest first (as signed bytes).
std::vector<signed char> InquiryDeviceIds(const Array<MidiPortProperties>& table)
{
    // Duplicates are dropped, so for ids 0x00, 0x7F and 0x00 it yields 0x7F then 0x00. Ids above
    // 0x7F are negative as signed bytes and sort last.
    std::vector<signed char> ids;
    for (std::uint32_t i = 0; i < table.GetCount(); ++i)
    {
        const signed char id = table.GetAtConst(i)->inquiryDeviceID;
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end(), [](signed char a, signed char b) { return a > b; });
    return ids;
}

MidiPortProperties Discovered(const MidiInquiryResult& reply, const String& name)
{
    // The same name serves as input and output because only ports present in both lists are
    // probed. The channel, reserved and additional reply bytes are not kept.
    MidiPortProperties found;
    found.manufacturerID = reply.manufacturerID;
    found.productID = reply.productID;
    found.deviceID = reply.deviceID;
    found.firmwareVersion = reply.firmwareVersion;
    found.manufacturingData = reply.manufacturingData;
    found.inputPortName = name;
    found.outputPortName = name;
    return found;
}

String ToHex(const MidiPortProperties::Bytes& bytes)
{
    return String::EncodeBinaryData(0, bytes.GetDataConst(), bytes.GetCount());
}
} // namespace

// The timer of the port watch; it holds no reference, the manager owns it.
class LMidiManager::PortWatch : public juce::Timer
{
public:
    explicit PortWatch(LMidiManager& manager) : mManager(manager) {}
    // Stopping here keeps a pending callback from reaching the manager once the watch is gone.
    ~PortWatch() override { stopTimer(); }

    // The count of reopened ports is ignored; each one is traced inside ReconnectReturnedPorts.
    void timerCallback() override { static_cast<void>(mManager.ReconnectReturnedPorts()); }

private:
    LMidiManager& mManager;
};

LMidiManager::LMidiManager() = default;

RCPtr<LMidiManager> LMidiManager::Create()
{
    // The manager is returned even when Initialize fails; only an assertion reports it.
    RCPtr<LMidiManager> manager(new LMidiManager());
    if (Failed(manager->Initialize()))
        VX_ASSERT_FALSE();
    return manager;
}

LMidiManager::~LMidiManager()
{
    // Destroys the timer before the other members, so no callback reconnects through a manager
    // being torn down.
    StopPortWatch();
}

std::uint32_t LMidiManager::ReconnectReturnedPorts()
{
    // Held locally so the communication object stays alive for the whole call. Without one,
    // nothing is reopened and 0 is returned.
    const RCPtr<LMidiComm> comm(mComm);
    if (comm == nullptr)
        return 0;
    LMidiComm::StringArray reopened;
    comm->ReopenReturnedPorts(reopened);
    for (std::uint32_t i = 0; i < reopened.GetCount(); ++i)
        DebugTracer::Get().Trace(-1, "MIDI port \"%s\" reconnected", reopened.GetAtConst(i)->GetCString());
    return reopened.GetCount();
}

void LMidiManager::StartPortWatch(int intervalMs)
{
    // The timer is made once; a later call only restarts it with the new interval.
    if (mPortWatch == nullptr)
        mPortWatch = std::make_unique<PortWatch>(*this);
    mPortWatch->startTimer(intervalMs);
}

void LMidiManager::StopPortWatch()
{
    mPortWatch.reset();
}

VxRESULT LMidiManager::Initialize()
{
    mComm = RCPtr<LMidiCommInterface>(new LMidiComm());
    if (mComm == nullptr)
        return VXR_E_OUTOFMEMORY;

    LMidiComm::StringArray inputs, outputs;
    LMidiComm::GetInputPortNames(inputs);
    LMidiComm::GetOutputPortNames(outputs);
    // The two lists' texts are spaced differently.
    DebugTracer& tracer = DebugTracer::Get();
    tracer.Trace(-1, "MIDI input devices found:  %d", static_cast<int>(inputs.GetCount()));
    for (std::uint32_t i = 0; i < inputs.GetCount(); ++i)
        tracer.Trace(-1, "  MIDI input device #%d:  %s", static_cast<int>(i), inputs.GetAtConst(i)->GetCString());
    tracer.Trace(-1, "MIDI output devices found: %d", static_cast<int>(outputs.GetCount()));
    for (std::uint32_t i = 0; i < outputs.GetCount(); ++i)
        tracer.Trace(-1, "  MIDI output device #%d: %s", static_cast<int>(i), outputs.GetAtConst(i)->GetCString());
    // Succeeds even when no ports are present.
    return VXR_OK;
}

Array<MidiPortProperties> LMidiManager::GetRequiredFunctions()
{
    // The single required function: id 0, index 0, with empty port names so that detection assigns
    // them. The manufacturer id uses the three-byte form starting with 00.
    MidiPortProperties controlSurface;
    controlSurface.functionID = 0;
    controlSurface.functionIndex = 0;
    for (const int byte : {0x00, 0x3A, 0x51})
        controlSurface.manufacturerID.Add(static_cast<signed char>(byte));
    controlSurface.productID = 0x0E;
    controlSurface.deviceID = 0x00;
    controlSurface.inquiryDeviceID = 0x00;

    Array<MidiPortProperties> table;
    table.Add(controlSurface);
    return table;
}

VxRESULT LMidiManager::DetectPorts()
{
    return DetectPorts(GetRequiredFunctions());
}

VxRESULT LMidiManager::DetectPorts(const Array<MidiPortProperties>& required)
{
    DebugTracer& tracer = DebugTracer::Get();
    LMidiComm::StringArray inputs, outputs;
    LMidiComm::GetInputPortNames(inputs);
    LMidiComm::GetOutputPortNames(outputs);

    // Built apart and put in place whole: lookups meanwhile see the old table.
    Array<MidiPortProperties> table = required;
    const std::vector<signed char> deviceIds = InquiryDeviceIds(table);

    Array<MidiPortProperties> discovered;
    const RCPtr<LMidiInquirer> inquirer = LMidiInquirer::Create();
    // Inputs are probed in list order; for each, device ids are tried greatest first and the first
    // valid reply ends that port's tries.
    for (std::uint32_t i = 0; i < inputs.GetCount(); ++i)
    {
        const String& name = *inputs.GetAtConst(i);
        if (!Contains(outputs, name))
        {
            tracer.Trace(-1, "Skipping inquiry for input port \"%s\": no matching output port", name.GetCString());
            continue;
        }
        if (IsAssignedExplicitly(table, name))
        {
            tracer.Trace(-1, "Skipping inquiry for input port \"%s\": port explicitly assigned", name.GetCString());
            continue;
        }
        for (const signed char deviceId : deviceIds)
        {
            const VxRESULT result = inquirer->Inquire(name, name, deviceId, kInquiryAttempts, kInquiryTimeoutMs);
            // The pause follows every inquiry, answered or not.
            std::this_thread::sleep_for(kPauseAfterInquiry);
            MidiInquiryResult reply;
            // Both must succeed: Inquire's code and a held valid result.
            if (Succeeded(result) && Succeeded(inquirer->GetResult(reply)))
            {
                discovered.Add(Discovered(reply, name));
                break;
            }
        }
    }

    bool failed = false;
    for (std::uint32_t i = 0; i < table.GetCount(); ++i)
    {
        MidiPortProperties& entry = *table.GetAt(i);
        // Product and device ids are cast to unsigned char so a negative byte prints as two hex
        // digits.
        tracer.Trace(-1,
                     "Checking required MIDI port: functionID=%d, functionIndex=%d, manufacturerID=%s, "
                     "productID=0x%02X, deviceID=0x%02X, inputPortName=\"%s\", outputPortName=\"%s\"",
                     entry.functionID, entry.functionIndex, ToHex(entry.manufacturerID).GetCString(),
                     static_cast<unsigned char>(entry.productID), static_cast<unsigned char>(entry.deviceID),
                     entry.inputPortName.GetCString(), entry.outputPortName.GetCString());
        // An entry naming either port is kept as given, and it was also excluded from probing
        // above.
        if (!entry.inputPortName.IsEmpty() || !entry.outputPortName.IsEmpty())
        {
            tracer.Trace(-1, "  Port name explicitly specified, skipping automatic port detection");
            continue;
        }
        const MidiPortProperties* match = nullptr;
        // The first discovered port whose manufacturer id bytes, product id and device id all
        // equal the entry's is taken.
        for (std::uint32_t j = 0; j < discovered.GetCount() && match == nullptr; ++j)
        {
            const MidiPortProperties& candidate = *discovered.GetAtConst(j);
            if (MidiMessage(candidate.manufacturerID).IsEqual(entry.manufacturerID) &&
                candidate.productID == entry.productID && candidate.deviceID == entry.deviceID)
                match = &candidate;
        }
        if (match == nullptr)
        {
            tracer.Trace(-1, "  Could not find required MIDI ports");
            // One unmatched entry fails the whole detection, but the loop continues and the table
            // is still published with the entries that did match.
            failed = true;
            continue;
        }
        tracer.Trace(-1, "  Found MIDI ports: inputPortName=\"%s\", outputPortName=\"%s\"",
                     match->inputPortName.GetCString(), match->outputPortName.GetCString());
        entry.inputPortName = match->inputPortName;
        entry.outputPortName = match->outputPortName;
        entry.deviceID = match->deviceID;
        entry.firmwareVersion = match->firmwareVersion;
    }

    {
        // Replaced whole under the lock, so GetPortProperties sees either the old table or the new
        // one.
        const ScopedLock lock(mFunctionsLock);
        mFunctions = table;
    }
    return failed ? VXR_E_FAIL : VXR_OK;
}

VxRESULT LMidiManager::OpenCapturePort(const String& name, RCPtr<LRefCountedObject>& port)
{
    VX_ASSERT(!name.IsEmpty());
    if (mComm == nullptr)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // The port object returned here must be held by the caller for as long as it uses the port.
    return mComm->OpenCapturePort(name, port);
}

VxRESULT LMidiManager::OpenRenderPort(const String& name, RCPtr<LRefCountedObject>& port)
{
    VX_ASSERT(!name.IsEmpty());
    if (mComm == nullptr)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    return mComm->OpenRenderPort(name, port);
}

VxRESULT LMidiManager::GetPortProperties(std::int32_t functionID, std::int32_t functionIndex,
                                         MidiPortProperties& out) const
{
    // Returns the first entry with this function id and index. With none, it gives VXR_E_FAIL and
    // leaves out untouched.
    const ScopedLock lock(mFunctionsLock);
    for (std::uint32_t i = 0; i < mFunctions.GetCount(); ++i)
    {
        const MidiPortProperties& entry = *mFunctions.GetAtConst(i);
        if (entry.functionID == functionID && entry.functionIndex == functionIndex)
        {
            out = entry;
            return VXR_OK;
        }
    }
    return VXR_E_FAIL;
}

VxRESULT LMidiManager::GetPortNames(std::int32_t functionID, std::int32_t functionIndex, String& inputPortName,
                                    String& outputPortName)
{
    MidiPortProperties properties;
    // The lookup goes through the application's manager, not necessarily this instance. On
    // failure, the names come from default-constructed properties.
    const VxRESULT result = GetMidiPortPropertiesByFunction(functionID, functionIndex, properties);
    inputPortName = properties.inputPortName;
    outputPortName = properties.outputPortName;
    return result;
}

void SetMidiManagerProvider(MidiManagerProvider provider) noexcept
{
    sProvider.store(provider, std::memory_order_release);
}

RCPtr<LMidiManager> GetApplicationMidiManager()
{
    const MidiManagerProvider provider = sProvider.load(std::memory_order_acquire);
    // Without an installed provider, there is no manager and every lookup below fails.
    return provider != nullptr ? provider() : nullptr;
}

VxRESULT GetMidiPortPropertiesByFunction(std::int32_t functionID, std::int32_t functionIndex, MidiPortProperties& out)
{
    const RCPtr<LMidiManager> manager = GetApplicationMidiManager();
    return manager != nullptr ? manager->GetPortProperties(functionID, functionIndex, out) : VXR_E_FAIL;
}

MidiPortProperties GetMidiPortPropertiesByFunction(std::int32_t functionID, std::int32_t functionIndex)
{
    MidiPortProperties properties;
    // The result code is dropped; a failed lookup returns default-constructed properties.
    GetMidiPortPropertiesByFunction(functionID, functionIndex, properties);
    return properties;
}

StringT<char, unsigned short> GetMidiInputPortNameByFunction(std::int32_t functionID, std::int32_t functionIndex)
{
    return GetMidiPortPropertiesByFunction(functionID, functionIndex).inputPortName;
}

StringT<char, unsigned short> GetMidiOutputPortNameByFunction(std::int32_t functionID, std::int32_t functionIndex)
{
    return GetMidiPortPropertiesByFunction(functionID, functionIndex).outputPortName;
}
} // namespace Vx
