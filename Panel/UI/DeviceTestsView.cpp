/*
 * Sets up the "device" page: after the tab view's own Initialize succeeds, the remote start test's
 * MIDI monitor, if the page has that test, is pointed at MIDI function 0's input port, listening
 * while visible, with maxMessages left at 0.
 */
#include "Panel/UI/DeviceTestsView.h"

#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "Panel/UI/DeviceViewPeers.h"

namespace Vx
{
VxRESULT LDeviceTestsView::Initialize()
{
    const VxRESULT result = LTabControlTestModuleView::Initialize();
    if (result < 0)
        return result;
    MidiMonitorSetup setup;
    setup.inputPortName = GetMidiInputPortNameByFunction(0, 0);
    if (setup.inputPortName.IsEmpty())
        VX_ASSERT_FALSE();
    setup.listenWhileVisible = true;
    if (const RCPtr<IRemoteControlTest> remote = GetRemoteControlTest(); !remote.IsNull())
    {
        const RCPtr<IMidiMonitor> monitor = remote->GetMidiMonitor();
        ConfigureMidiMonitor(RCPtr<LControl>(dynamic_cast<LControl*>(monitor.Get())), setup);
    }
    return result;
}
} // namespace Vx
