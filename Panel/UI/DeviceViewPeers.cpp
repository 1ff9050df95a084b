/*
 * Keeps one function pointer per peer operation in an atomic slot. The Register functions store
 * with release ordering and the Configure and SetSerial calls load with acquire, so a registration
 * made on another thread is seen. Each call goes through Call, which invokes the registered
 * operation on the dereferenced control.
 */
#include "Panel/UI/DeviceViewPeers.h"

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <atomic>

namespace Vx
{
namespace
{
std::atomic<RemotePlayerConfigurer> gRemotePlayer{nullptr};
std::atomic<MidiMonitorConfigurer> gMidiMonitor{nullptr};
std::atomic<SerialScanReadiness> gSerialTest{nullptr};

// A null control, an empty slot and a refusing operation all end the same way, with an assertion
// and false; the operation is never called with a null control.
template <class Operation, class... Args>
bool Call(const std::atomic<Operation>& slot, const RCPtr<LControl>& control, const Args&... args)
{
    const Operation operation = slot.load(std::memory_order_acquire);
    if (control.IsNull() || operation == nullptr || !operation(*control, args...))
    {
        VX_ASSERT_FALSE();
        return false;
    }
    return true;
}
} // namespace

void RegisterRemotePlayerConfigurer(RemotePlayerConfigurer operation)
{
    gRemotePlayer.store(operation, std::memory_order_release);
}

void RegisterMidiMonitorConfigurer(MidiMonitorConfigurer operation)
{
    gMidiMonitor.store(operation, std::memory_order_release);
}

void RegisterSerialScanReadiness(SerialScanReadiness operation)
{
    gSerialTest.store(operation, std::memory_order_release);
}

bool ConfigureRemotePlayer(const RCPtr<LControl>& view, const RemotePlayerConfiguration& configuration)
{
    return Call(gRemotePlayer, view, configuration);
}

bool ConfigureMidiMonitor(const RCPtr<LControl>& monitor, const MidiMonitorSetup& setup)
{
    return Call(gMidiMonitor, monitor, setup);
}

bool SetSerialReadyForScan(const RCPtr<LControl>& view, bool ready)
{
    return Call(gSerialTest, view, ready);
}
} // namespace Vx
