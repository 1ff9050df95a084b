/*
 * Runs the test application. LApplication extends the framework's application base and, at
 * construction, registers hook functions through which lower layers reach its test factories, root
 * module engine, MIDI manager and Bluetooth manager. The destructor clears these hooks.
 * RunApplicationStartup builds those services after the base's startup. It resets the hub's
 * storage, the USB mux, MIDI, audio, the radios, Bluetooth and Wi-Fi in a fixed order, with pauses
 * where devices must settle. The class also changes how cursors are loaded and how path ids are
 * looked up, and turns the power button into a system shutdown through the device view.
 */
#include "Panel/Main/Application.h"

#include "Panel/Engine/RN31MotorFirmwareVersionBinding.h"
#include "Panel/Engine/VB05Common/BluetoothTest.h"
#include "Panel/Engine/VB05Common/ExternalCommand.h"
#include "Panel/Engine/VB05Common/Platform/VB05BlockDevice.h"
#include "Panel/Engine/VB05Common/Platform/VB05Multiplexer.h"
#include "Panel/Engine/VB05Common/Platform/VB05Peripherals.h"
#include "Panel/Main/ControlRegistrations.h"
#include "Panel/Main/MidiStartup.h"
#include "Panel/Main/TestRegistrations.h"
#include "Panel/UI/DeviceView.h"
#include "Panel/UI/DriverCommon/MainControl.h"
#include "VxFramework/Application/OSWindowJuce.h"
#include "VxFramework/MidiAndAudio/Audio/AudioDevice.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <unistd.h>

#include <cstdio>

namespace Vx
{
namespace
{
// Path ids 5 through 6 are both answered as kPathHome.
constexpr int kHomeAliasFirst = 5;
constexpr int kHomeAliasLast = 6;

// The hooks through which the lower layers reach the application's services.
RCPtr<LTestEngineFactory> CurrentTestEngineFactory()
{
    // Each hook gives null when the framework's application is not an LApplication or there is
    // none. While the application exists but has not built the service yet, the member itself is
    // null.
    LApplication* const app = LApplication::GetCurrent();
    return app == nullptr ? nullptr : app->GetTestEngineFactory();
}

RCPtr<LTestFactory> CurrentTestFactory()
{
    LApplication* const app = LApplication::GetCurrent();
    return app == nullptr ? nullptr : app->GetTestFactory();
}

RCPtr<LMidiManager> CurrentMidiManager()
{
    LApplication* const app = LApplication::GetCurrent();
    return app == nullptr ? nullptr : app->GetMidiManager();
}

RCPtr<VB05::LIBluetooth> CurrentBluetooth()
{
    LApplication* const app = LApplication::GetCurrent();
    return app == nullptr ? nullptr : RCPtr<VB05::LIBluetooth>(app->GetBluetoothManager());
}

// The device-control engine finds the application through the shell's
// pointer, which lives exactly as long as the running application.
RCPtr<LRootModuleEngine> GlobalRootModuleEngine()
{
    // A shell application that is not an LApplication also gives null.
    auto* const app = dynamic_cast<LApplication*>(GetGlobalApplication().Get());
    return app == nullptr ? nullptr : app->GetRootModuleEngine();
}

// Runs a shell command to its end with its output traced; its status is not
// a start-up matter.
void RunCommand(const char* command)
{
    ExternalCommand external{LFrameworkApp::String(command), true};
    static_cast<void>(external.Execute());
}

void SleepMicroseconds(useconds_t microseconds)
{
    ::usleep(microseconds);
}
} // namespace

RCPtr<LApplication> LApplication::CreateInstance(const RCPtr<LControlFactory>& factory,
                                                 const RCPtr<LStringTable>& stringTable, const String& commandLine)
{
    return RCPtr<LApplication>(new LApplication(factory, stringTable, commandLine));
}

LApplication::LApplication(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& stringTable,
                           const String& commandLine)
    : LApplicationBase<LApplication>(factory, stringTable, commandLine)
{
    // The hooks are in place before RunApplicationStartup builds the services they hand out.
    SetTestFactoryProviders(&CurrentTestEngineFactory, &CurrentTestFactory);
    SetRootModuleEngineProvider(&GlobalRootModuleEngine);
    SetMidiManagerProvider(&CurrentMidiManager);
    VB05::SetBluetoothManagerProvider(&CurrentBluetooth);
}

LApplication::~LApplication()
{
    // The services are released first and the hooks cleared afterwards, so a hook called in
    // between gets null.
    mTestFactory = nullptr;
    mTestEngineFactory = nullptr;
    mBluetooth = nullptr;
    mDBusClient = nullptr;
    mMidiManager = nullptr;
    mRootModuleEngine = nullptr;
    SetTestFactoryProviders(nullptr, nullptr);
    SetRootModuleEngineProvider(nullptr);
    SetMidiManagerProvider(nullptr);
    VB05::SetBluetoothManagerProvider(nullptr);
}

LApplication* LApplication::GetCurrent() noexcept
{
    return dynamic_cast<LApplication*>(LFrameworkApp::GetApplication());
}

juce::MouseCursor* LApplication::LoadCursor(const String& name)
{
    // By buffer, not by text: a name built elsewhere is the base's business.
    const auto is = [&name](const String& constant) { return name.GetCString() == constant.GetCString(); };
    if (is(UI_CURSOR_DROP_MOVE) || is(UI_CURSOR_DROP_COPY))
    {
        // The drop cursors print a message and keep the current cursor.
        std::fputs("LoadCursor unimplemented\n", stderr);
        return GetCurrentCursor();
    }
    for (const String* unsupported : {&UI_CURSOR_SPLIT_V, &UI_CURSOR_SPLIT_H, &UI_CURSOR_ROTATE, &UI_CURSOR_MAG,
                                      &UI_CURSOR_MAG_PLUS, &UI_CURSOR_MAG_MINUS})
    {
        if (is(*unsupported))
        {
            // The listed cursors assert and give null instead of reaching the base.
            VX_ASSERT_FALSE();
            return nullptr;
        }
    }
    return LApplicationBase<LApplication>::LoadCursor(name);
}

LApplication::String LApplication::GetPath(int pathId)
{
    if (pathId >= kHomeAliasFirst && pathId <= kHomeAliasLast)
        pathId = kPathHome;
    return LApplicationBase<LApplication>::GetPath(pathId);
}

void LApplication::OnPowerButtonPressed()
{
    DebugTracer::Get().Trace(-1, "LApplication::OnPowerButtonPressed");
    // Window 0 is the one whose top control is expected to be the main control.
    const RCPtr<LRootWindow>& main = GetRootWindow(0);
    if (main.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    // A top control of another type gives a null main control, and the assertion below then ends
    // the call.
    const RCPtr<LMainControl> mainControl(dynamic_cast<LMainControl*>(main->GetTopControl().Get()));
    // The main control knows the device view as the devices' common one.
    const RCPtr<LDeviceView> deviceView(mainControl.IsNull() ? nullptr : mainControl->GetDeviceView());
    if (deviceView.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    deviceView->PerformSystemShutdown();
}

VxRESULT LApplication::RunApplicationStartup()
{
    // The base's startup comes first, and a negative result returns before anything here is built.
    const VxRESULT result = LApplicationBase<LApplication>::RunApplicationStartup();
    if (result < 0)
        return result;
    DebugTracer& tracer = DebugTracer::Get();

    // The factories are filled before the root module engine starts and before any test can be
    // made.
    RegisterApplicationControlTypes(*GetControlFactory());
    mTestEngineFactory = MakeRCPtr<LTestEngineFactory>();
    RegisterTestEngineCreators(*mTestEngineFactory);
    mTestFactory = MakeRCPtr<LTestFactory>();
    RegisterTestCreators(*mTestFactory);

    mRootModuleEngine = MakeRCPtr<LRootModuleEngine>();
    // A failed start only asserts; startup goes on.
    if (mRootModuleEngine->Start(0) < 0)
        VX_ASSERT_FALSE();

    // Partitions mounted on the four hub ports are unmounted before the mux is switched; the
    // results are ignored.
    for (const VB05::BlockDeviceConnector connector :
         {VB05::BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT1, VB05::BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT2,
          VB05::BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT3, VB05::BLOCK_DEVICE_CONNECTOR_USB_HOST0_HUB_PORT4})
        static_cast<void>(VB05::UnmountAllPartitions(connector));
    // Switching to external and back leaves the mux internal.
    static_cast<void>(VB05::SetUSBMuxState(VB05::MUX_STATE_EXTERNAL));
    static_cast<void>(VB05::SetUSBMuxState(VB05::MUX_STATE_INTERNAL));
    // The hub's devices settle after the switch before the ports are listed.
    SleepMicroseconds(2000000);

    mMidiManager = LMidiManager::Create();
    // Ports are detected only after the two-second settle, once the hub's devices are listed.
    static_cast<void>(mMidiManager->DetectPorts());
    // A board unplugged and plugged in again must not leave open pages deaf.
    mMidiManager->StartPortWatch();

    {
        // The audio devices are only traced here.
        Array<LAudioDevice::AudioDeviceID> devices;
        LAudioDevice::GetDeviceList(devices);
        tracer.Trace(-1, "Audio device found: %d", static_cast<int>(devices.GetCount()));
        for (std::uint32_t i = 0; i < devices.GetCount(); ++i)
            tracer.Trace(-1, "Audio device #%d: \"%s\"", static_cast<int>(i), devices[i].mName.GetCString());
    }

    {
        StringArrayT<char, unsigned short> entries;
        // Every listed entry is traced and then has its soft block set to 0; a failed listing
        // leaves the list as the call left it.
        static_cast<void>(VB05::ListRFKillEntries(entries));
        tracer.Trace(-1, "Disabling soft rfkill states:");
        for (std::uint32_t i = 0; i < entries.GetCount(); ++i)
            tracer.Trace(-1, "    %s", entries[i].GetCString());
        for (std::uint32_t i = 0; i < entries.GetCount(); ++i)
            static_cast<void>(VB05::SetRFKillEntrySoftBlock(entries[i], 0));
    }
    // The radios come up after the unblock before the Bluetooth interface
    // is raised.
    SleepMicroseconds(1000000);

    // hci0 is raised and the Bluetooth service restarted before the D-Bus client is fetched and
    // handed to the Bluetooth manager.
    RunCommand("hciconfig hci0 up");
    RunCommand("systemctl restart bluetooth");
    mDBusClient = VB05::LDBusClient::GetInstance();
    mBluetooth = MakeRCPtr<VB05::LBluetooth>(mDBusClient);
    RunCommand("connmanctl enable wifi");
    RunCommand("connmanctl scan wifi");

    // The motor firmware version is added as another binding under "motorFirmwareVersionLabel",
    // alongside the device's common table.
    VersionInfoBindingFactory::GetInstance().AddBinding(
        RCPtr<LIVersionInfoBinding>(new LVersionInfoBinding<BindToRN31MidiInquiryMotorFirmwareVersion>(
            BindToRN31MidiInquiryMotorFirmwareVersion(String("motorFirmwareVersionLabel"), 0))));

    // No control surface attached: nothing to greet, and nothing to say.
    const VxRESULT greeted = SendControlSurfaceInitMessage();
    // The greeting's result is dropped, and startup returns the base's result.
    static_cast<void>(greeted);
    return result;
}

int RunTestApplication()
{
    // The entry point runs the framework application with LApplication as its type.
    return RunJuceFrameworkApp<LApplication>();
}
} // namespace Vx
