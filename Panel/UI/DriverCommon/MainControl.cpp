/*
 * Runs the user interface's root module. Initialize looks up the device view and the optional
 * panels, listens for parameter state changes on the application centre and attaches as the root
 * module from the engine's first parameter id. Engine values arrive through
 * OnParamModuleStateChange, singly or in a batch, and DeliverParamValue routes each one to the
 * device view or to the module that owns its id. Views write through OnValueChangedInternal to the
 * engine; each delivery's descriptor and thread are recorded so IsBeingDelivered can drop its
 * echo.
 */
#include "Panel/UI/DriverCommon/MainControl.h"

#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "VxFramework/Application/FrameworkApp.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"
#include "VxFramework/Utilities/Storage/VariantEx.h"

#include <stdexcept>

namespace Vx
{
namespace
{
// The level of the write trace: above what the tracer writes, so the value's
// text is made only when someone raised the level.
constexpr std::int32_t kWriteTraceLevel = 2;

// A page's writes take the main control at the top of its tree.
RCPtr<PageSupport::IParameterRoute> RouteOfView(const LControl& view)
{
    const RCPtr<LControl> top = view.GetTopLevelControl();
    // A top-level control that is no LMainControl gives a null route.
    return RCPtr<PageSupport::IParameterRoute>(dynamic_cast<LMainControl*>(top.Get()));
}
} // namespace

LMainControl::LMainControl(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name), IRootModule(false)
{
    // A plain function of the view, so that it stays installed.
    PageSupport::SetParameterRouteFinder(&RouteOfView);
}

LMainControl::~LMainControl() = default;

// A failing base Initialize skips the handler and the child lookups, but the remote device list is
// still enabled, the status view touched and the base's code returned. A failed handler table
// gives VXR_E_FAIL. A lookup failure caught below is traced and asserted, and Initialize still
// returns success.
VxRESULT LMainControl::Initialize()
{
    VxRESULT result = LControl::Initialize();
    if (result >= 0)
    {
        mHandler = MakeHandlerTable(this, std::nothrow);
        if (mHandler.IsNull())
        {
            result = VXR_E_FAIL;
        }
        else
        {
            try
            {
                const RCPtr<IDevice> device =
                    PageSupport::RequiredChild<IDevice>(*this, "viewDevice", "LMainControl couldn't find viewDevice");
                mDeviceView = PageSupport::RequiredChild<LTestAppDeviceView>(*this, "viewDevice",
                                                                             "LMainControl couldn't find viewDevice");
                // mDevice is assigned only once both lookups have succeeded, so a throw leaves
                // both members null.
                mDevice = device;
                mStatusView = PageSupport::OptionalChild<LPanel>(*this, "viewStatus");
                mDeviceSelector = PageSupport::OptionalChild<LPanel>(*this, "panelDeviceSelector");
                // A failed registration leaves Initialize: the start-up that
                // creates the main control reports it.
                PageSupport::Listen(*mHandler, &LMainControl::OnParamModuleStateChange,
                                    PageSupport::ApplicationCenter(), Nid::kParamModuleStateChange);
            }
            catch (const std::runtime_error& error)
            {
                DebugTracer::Get().Trace(1, "%s", error.what());
                VX_ASSERT_FALSE();
            }
            // Attach runs even after a caught lookup failure; without an engine the first
            // parameter id is 0.
            const RCPtr<LRootModuleEngine> engine = PageSupport::RootEngine();
            IRootModule::Attach(nullptr, engine.IsNull() ? 0 : engine->GetFirstParamID(), 0);
        }
    }
    if (const RCPtr<LRootModuleEngine> engine = PageSupport::RootEngine(); !engine.IsNull())
        engine->SetRemoteDeviceListEnabled(true);
    TouchStatusView();
    return result;
}

bool LMainControl::AdjustRootWindowRect(RectT<int>& rectangle)
{
    if (const RCPtr<LRootModuleEngine> engine = PageSupport::RootEngine(); !engine.IsNull())
        engine->SetRemoteDeviceListEnabled(true);
    TouchStatusView();
    return mDeviceView.IsNull() ? false : mDeviceView->OnRootWindowRect(rectangle);
}

void LMainControl::TouchStatusView()
{
    if (!mDeviceView.IsNull())
        static_cast<void>(mDeviceView->GetStatusView());
}

VX_NOTIFICATION_HANDLER_CHAIN(LMainControl, LControl, mHandler, IsCreated())

RCPtr<IDevice> LMainControl::GetDevice()
{
    return mDevice;
}

// Outside a delivery mDeliveringThread holds the default id, which equals no running thread, so
// every write then passes.
bool LMainControl::IsBeingDelivered(const ParamDescriptor& descriptor) const
{
    // Only the delivering thread can be inside a delivery; there the id and
    // the qualifier are its own writes.
    if (mDeliveringThread.load(std::memory_order_acquire) != std::this_thread::get_id())
        return false;
    // Id and qualifier must both match: during a delivery, a write of the same id with another
    // qualifier still reaches the engine.
    return descriptor.mParamID == mDeliveredID && descriptor.mKey == mDeliveredQualifier;
}

void LMainControl::OnValueChangedInternal(const ParamDescriptor& descriptor, const Variant& value)
{
    DebugTracer& tracer = DebugTracer::Get();
    if (tracer.GetLevel() >= kWriteTraceLevel)
        tracer.Trace(kWriteTraceLevel, "LMainControl::OnValueChangedInternal  paramID: %d  value: %s",
                     static_cast<int>(descriptor.mParamID), VariantEx(value).ToString().GetCString());
    if (IsBeingDelivered(descriptor))
        return;
    // Refused while the device is not connected: the engine logs it.
    if (const RCPtr<LRootModuleEngine> engine = PageSupport::RootEngine(); !engine.IsNull())
        static_cast<void>(engine->SetParamValue(descriptor, value));
}

// Dispatches on the notification parameter's type. A null notification or any other type asserts,
// and the result is 1 in every case.
NotificationHandlerResultCode LMainControl::OnParamModuleStateChange(const RCPtr<LNotificationDistributor>&,
                                                                     const ConstRCPtr<LNotification>& notification)
{
    const LRefCountedObject* const param = notification.IsNull() ? nullptr : notification->GetParam().Get();
    if (const auto* pair = dynamic_cast<const LParamPair*>(param))
    {
        DeliverParamValue(pair->GetKey(), pair->GetValue());
    }
    else if (const auto* batch = dynamic_cast<const LParamValuesWrapper*>(param))
    {
        const ParamValues& values = *batch;
        const std::uint32_t count = values.GetEntryCount();
        for (std::uint32_t i = 0; i < count; ++i)
        {
            // An element that is no [value, id, qualifier] triple arrives as
            // id -1 without a value.
            ParamDescriptor descriptor;
            Variant value;
            Variant element;
            if (values.GetArrayElement(i, element) == 0 && element.GetTag() == Variant::T_ARRAY &&
                element.GetArrayCount() == 3)
            {
                Variant id;
                // For example, the element [0.5, 12, "q"] is delivered as value 0.5 for id 12 with
                // qualifier "q".
                element.GetArrayElement(0, value);
                element.GetArrayElement(1, id);
                element.GetArrayElement(2, descriptor.mKey);
                descriptor.mParamID = id.GetInt32();
            }
            DeliverParamValue(descriptor, value);
        }
    }
    else
    {
        VX_ASSERT_FALSE();
    }
    return 1;
}

// The descriptor and thread are recorded before dispatch so that writes made synchronously by the
// receiving module are recognised, and cleared afterwards; the result is always VXR_OK.
VxRESULT LMainControl::DeliverParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    mDeliveredID = descriptor.mParamID;
    mDeliveredQualifier = descriptor.mKey;
    mDeliveringThread.store(std::this_thread::get_id(), std::memory_order_release);

    const std::int32_t paramID = descriptor.mParamID;
    // The pseudo-ids are tested before the empty-value check. An empty connection value therefore
    // still reaches the device view and the device list check, while any other id without a value
    // is only traced.
    if (paramID == kConnectionParamID)
    {
        if (!mDeviceView.IsNull())
            mDeviceView->SetConnected(value.GetBool());
        // An empty connection value asks for the device list: without one the
        // hardware is not what the application expects.
        if (value.GetTag() == Variant::T_NONE)
        {
            Array<Variant> devices;
            const RCPtr<LRootModuleEngine> engine = PageSupport::RootEngine();
            // A missing engine or a failed device list query shows the hardware error and asks the
            // application to exit; otherwise the status view is touched.
            if (engine.IsNull() || engine->GetRemoteDevices(devices) < 0)
                ShowHardwareConfigurationError();
            else
                TouchStatusView();
        }
    }
    else if (paramID == kDeviceStringParamID)
    {
        // A device text that is not a string is asserted and dropped.
        if (value.GetTag() != Variant::T_STRING)
            VX_ASSERT_FALSE();
        else if (!mDeviceView.IsNull())
            mDeviceView->SetDeviceString(Text(value.GetString()));
    }
    else if (value.GetTag() == Variant::T_NONE)
    {
        DebugTracer::Get().Trace(1, "MainControl Received value T_NONE for ParamID = %d", static_cast<int>(paramID));
    }
    else if (const RCPtr<LParameterizedModule> module = GetModule(paramID); !module.IsNull())
    {
        // A refused value asserts, but the delivery still runs on to its clean-up below.
        if (module->SetValue(descriptor, value, kFromDevice) < 0)
            VX_ASSERT_FALSE();
    }
    else
    {
        DebugTracer::Get().Trace(1, "MainControl No Module for Received ParamID = %d, value = %s",
                                 static_cast<int>(paramID), VariantEx(value).ToString().GetCString());
    }

    mDeliveringThread.store(std::thread::id(), std::memory_order_release);
    mDeliveredID = -1;
    mDeliveredQualifier.Clear();
    return VXR_OK;
}

// The title and message come from the control's create parameters; the exit request is posted even
// when no application object exists to show the box.
void LMainControl::ShowHardwareConfigurationError()
{
    const Text title = GetCreateParam("HARDWARE_CONFIG_ERROR_TITLE");
    const Text text = GetCreateParam("HARDWARE_CONFIG_ERROR_MESSAGE");
    if (LFrameworkApp* const app = LFrameworkApp::GetApplication())
        app->MessageBox(text, title, 16);
    const RCPtr<LNotificationCenter> center = PageSupport::ApplicationCenter();
    if (center.IsNull() || center->PostNotification(Nid::kAppExitReq, nullptr) < 0)
        VX_ASSERT_FALSE();
}
} // namespace Vx
