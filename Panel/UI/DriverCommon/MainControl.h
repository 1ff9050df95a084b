#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/TestAppCommon/TestAppDeviceView.h"
#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <atomic>
#include <thread>

namespace Vx
{
class LPanel;

// The root control of the application's window and the user interface's side
// of the parameter model: the root of a second module tree whose device
// module is the child "viewDevice", a test-app device view that is the
// device module (IDevice).  Shared by the application's devices: it knows
// no device's own view.  It is the one path between the views and
// the engine: views write through OnValueChangedInternal (the page kit's
// parameter route, which every main control installs when it is made), and
// the engine's value changes, posted on the "application" centre, are handed
// at the idle tick to the module that owns each id.
//
// A write of the very descriptor being delivered, made on the delivering
// thread (by the module that takes it, or by anything that module does
// synchronously), is dropped so that a delivered value never goes straight
// back to the engine.  Writes from other threads (the MIDI test labels' worker)
// always pass: only the delivering thread may see the descriptor mid-change.
class LMainControl : public LControl, public IRootModule, public PageSupport::IParameterRoute
{
public:
    LMainControl(const RCPtr<LControl>& parent, const Text& name);
    ~LMainControl() override;

    using LControl::GetParent;
    using LControl::GetValue;
    using LControl::SetValue;

    VxRESULT Initialize() override;
    // Enables the engine's remote device list; the device view answers for
    // the rectangle (the root window keeps it).
    bool AdjustRootWindowRect(RectT<int>& rectangle) override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LControl::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    // The write path of every view.  Any thread.
    void OnValueChangedInternal(const ParamDescriptor& descriptor, const Variant& value) override;
    // The kit's route: OnValueChangedInternal.
    void WriteParameterValue(const ParamDescriptor& descriptor, const Variant& value) override
    {
        OnValueChangedInternal(descriptor, value);
    }
    // The user interface's tree has no transport of its own.
    RCPtr<LDeviceCommunicationInterface> GetDeviceCommunicationInterface() override { return nullptr; }
    // The device view as the device module; null without one.
    RCPtr<IDevice> GetDevice() override;

    // The child "viewDevice"; null when the skin has none or it is no device
    // view and device module.
    const RCPtr<LTestAppDeviceView>& GetDeviceView() const noexcept { return mDeviceView; }
    const RCPtr<LPanel>& GetStatusView() const noexcept { return mStatusView; }
    const RCPtr<LPanel>& GetDeviceSelector() const noexcept { return mDeviceSelector; }

    // NID_PARAM_MODULE_STATE_CHANGE: one value, or a batch delivered in order.
    NotificationHandlerResultCode OnParamModuleStateChange(const RCPtr<LNotificationDistributor>& from,
                                                           const ConstRCPtr<LNotification>& notification);
    // Hands one value to the module owning its id; the pseudo-ids -2 (the
    // connection) and -8 (the device's text) go to the device view.  0.
    VxRESULT DeliverParamValue(const ParamDescriptor& descriptor, const Variant& value);

    // The connection pseudo-parameter and the device's text.
    static constexpr std::int32_t kConnectionParamID = -2;
    static constexpr std::int32_t kDeviceStringParamID = -8;

private:
    void ShowHardwareConfigurationError();
    // The device view's status view, fetched and dropped as the device
    // expects of its main control.
    void TouchStatusView();
    bool IsBeingDelivered(const ParamDescriptor& descriptor) const;

    RCPtr<LNotificationHandler<LMainControl>> mHandler;
    // Written and read on the delivering (main) thread only; other threads
    // look at mDeliveringThread alone.
    std::int32_t mDeliveredID = -1;
    Variant mDeliveredQualifier;
    std::atomic<std::thread::id> mDeliveringThread{};
    // The one child "viewDevice" as the view and as the device module: both
    // or neither.
    RCPtr<LTestAppDeviceView> mDeviceView;
    RCPtr<IDevice> mDevice;
    RCPtr<LPanel> mStatusView;
    RCPtr<LPanel> mDeviceSelector;
};
} // namespace Vx
