/*
 * Holds the application's table of control class names and the creators that build each one, hands
 * it out read-only, and feeds every entry into a control factory. RegisterApplicationControlTypes
 * walks the table first and then installs the device-view peer callbacks. Each peer callback
 * receives a generic LControl and downcasts it to one concrete view. It applies the settings it
 * was given and returns true, or returns false and touches nothing when the control is some other
 * class. The table and the callbacks share no state; the table is fixed at compile time.
 */
#include "Panel/Main/ControlRegistrations.h"

#include "Panel/UI/DeviceViewPeers.h"

#include "Panel/UI/DeviceTestsView.h"
#include "Panel/UI/DeviceView.h"
#include "Panel/UI/DriverCommon/MainControl.h"
#include "Panel/UI/MotorDiagnosticView.h"
#include "Panel/UI/SystemTestsView.h"
#include "Panel/UI/TestAppCommon/AbsoluteControllerTestMultiLookLabel.h"
#include "Panel/UI/TestAppCommon/AudioOutTestConfigurationView.h"
#include "Panel/UI/TestAppCommon/AudioOutTestView.h"
#include "Panel/UI/TestAppCommon/EncoderTestMultiLookLabel.h"
#include "Panel/UI/TestAppCommon/LEDTestView.h"
#include "Panel/UI/TestAppCommon/ManualVerificationTestPanel.h"
#include "Panel/UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"
#include "Panel/UI/TestAppCommon/MidiMonitorPanel.h"
#include "Panel/UI/TestAppCommon/MidiTestModuleView.h"
#include "Panel/UI/TestAppCommon/MultiLookLabel.h"
#include "Panel/UI/TestAppCommon/OutputSelectPanel.h"
#include "Panel/UI/TestAppCommon/RGBLEDCalibrationView.h"
#include "Panel/UI/TestAppCommon/SerialTestView.h"
#include "Panel/UI/TestAppCommon/TestSequenceView.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "Panel/UI/TestAppCommon/VersionInfoPanel.h"
#include "Panel/UI/TestAppCommon/VersionsTestView.h"
#include "Panel/UI/UITestsView.h"
#include "Panel/UI/VB05Common/CTPTestView.h"
#include "Panel/UI/VB05Common/DisplayTestView.h"
#include "Panel/UI/VB05Common/FollowFingerTestView.h"
#include "Panel/UI/VB05Common/MACTestView.h"
#include "Panel/UI/VB05Common/MatchFingerTestView.h"
#include "Panel/UI/VB05Common/RTCTestView.h"
#include "Panel/UI/VB05Common/RemotePlayerControlTestView.h"
#include "Panel/UI/VB05Common/ShutdownPanel.h"
#include "Panel/UI/VB05Common/SuperCapTestView.h"
#include "Panel/UI/VB05Common/SystemInfoView.h"
#include "Panel/UI/VB05Common/SystemStatusPanel.h"
#include "VxFramework/Application/FrameworkApp.h"
#include "VxFramework/Controls/MultiStateButton.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Controls/TabControl.h"

namespace Vx
{
namespace
{
// The application's class names and what creates each, in registration
// order; the views join as they are written.  Names are exact, case
// included: "Testapp.HardwareControl.Led.Single" is a MIDI test label,
// "TestApp.HardwareControl.LED.Single" a plain multi-look label.
constexpr LFrameworkApp::ControlTypeRegistration kApplicationControlTypes[] = {
    {"TestApp.MainControl", &CreateControl<LMainControl>, __LINE__},
    {"TestApp.DeviceView", &CreateControl<LDeviceView>, __LINE__},
    {"TestApp.HardwareControl.Platter", &CreateControl<LControl>, __LINE__},
    {"TestApp.AudioTestMonitor", &CreateControl<LPanel>, __LINE__},
    {"TestApp.UITestPage.TabControl.ButtonHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.UITestPage.TabControl.PageHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.Device.AudioTestView.InfoLabelTabControl.PageHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.Device.AudioTestView.InfoLabelTabControl.ButtonHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.DeviceTestPage.TabControl.ButtonHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.DeviceTestPage.TabControl.PageHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.TabControl.ButtonHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.TabControl.PageHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.ButtonGroup.BottomGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.ButtonGroup.TopGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.LEDGroup.MediaStatusGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.LEDGroup.PitchBendGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.SystemTestPage.TabControl.ButtonHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.SystemTestPage.TabControl.PageHolder", &CreateControl<LPanel>, __LINE__},
    {"Framework.ProgressBar.ActiveOverlay", &CreateControl<LPanel>, __LINE__},
    {"TestApp.System.RTCTestView.SetTimePanel", &CreateControl<LPanel>, __LINE__},
    {"TestApp.System.RTCTestView.SetDatePanel", &CreateControl<LPanel>, __LINE__},
    {"TestApp.UI.LEDTest.RovekLEDs", &CreateControl<LPanel>, __LINE__},
    {"TestApp.ButtonGroup.RovekGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.ButtonGroup.TopLeftGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.ButtonGroup.TopRightGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.ButtonGroup.FunctionGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.ButtonGroup.BottomRightGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.ButtonGroup.TransportGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.ButtonGroup.NavigationButtonGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.ButtonGroup.KeypadGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.Panel.PotsPanel", &CreateControl<LPanel>, __LINE__},
    {"TestApp.HardwareControl.PadGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.LEDGroup.AudioMeters", &CreateControl<LPanel>, __LINE__},
    {"TestApp.Panel.TouchControlsPanel", &CreateControl<LPanel>, __LINE__},
    {"TestApp.KnobsOLEDGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.Device.AudioOutTestView.TabControl.ButtonHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.Device.AudioOutTestView.TabControl.PageHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.DiagnosticPage.TabControl.ButtonHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.DiagnosticPage.TabControl.PageHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.HardwareControl.ButtonGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.HardwareControl.EncoderGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.HardwareControl.PotGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.HardwareControl.PlayerLEDGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.Diagnostic.AudioRoutingTestView", &CreateControl<LPanel>, __LINE__},
    {"TestApp.GU74.AudioRoutingPanel", &CreateControl<LPanel>, __LINE__},
    {"TestApp.GU74.AudioRoutingPanel.InputsHeader", &CreateControl<LPanel>, __LINE__},
    {"TestApp.GU74.AudioRoutingPanel.OutputsHeader", &CreateControl<LPanel>, __LINE__},
    {"TestApp.GU74.AudioRoutingPanel.RoutingMatrixPanel", &CreateControl<LPanel>, __LINE__},
    {"TestApp.Diagnostic.GPIOTestView", &CreateControl<LPanel>, __LINE__},
    {"TestApp.CalibrationPage.TabControl.ButtonHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.CalibrationPage.TabControl.PageHolder", &CreateControl<LPanel>, __LINE__},
    {"TestApp.HardwareControl.CalibrationGroup", &CreateControl<LPanel>, __LINE__},
    {"TestApp.SystemTestPage.TabControl", &CreateControl<LTabControl>, __LINE__},
    {"TestApp.UITestPage.TabControl", &CreateControl<LTabControl>, __LINE__},
    {"TestApp.Device.AudioTestView.InfoLabelTabControl", &CreateControl<LTabControl>, __LINE__},
    {"TestApp.DeviceTestPage.TabControl", &CreateControl<LTabControl>, __LINE__},
    {"TestApp.Device.AudioOutTestView.TabControl", &CreateControl<LTabControl>, __LINE__},
    {"TestApp.DiagnosticPage.TabControl", &CreateControl<LTabControl>, __LINE__},
    {"TestApp.CalibrationPage.TabControl", &CreateControl<LTabControl>, __LINE__},
    {"TestApp.MultiStateButton.TestAppStatusButton", &CreateControl<LMultiStateButton>, __LINE__},
    {"TestApp.TestResultLabel", &CreateControl<LMultiLookLabel>, __LINE__},
    {"TestApp.Multitouch.FollowFinger", &CreateControl<LMultiLookLabel>, __LINE__},
    {"TestApp.UI.MultiTouchFinger1", &CreateControl<LMultiLookLabel>, __LINE__},
    {"TestApp.MultiLookLabel.Arrow", &CreateControl<LMultiLookLabel>, __LINE__},
    {"TestApp.MultiLookLabel.Arrow.RightLeft", &CreateControl<LMultiLookLabel>, __LINE__},
    {"TestApp.MultiLookLabel.Arrow.DownUp", &CreateControl<LMultiLookLabel>, __LINE__},
    {"TestApp.DisplayTest", &CreateControl<LMultiLookLabel>, __LINE__},
    {"TestApp.HardwareControl.LED.Single", &CreateControl<LMultiLookLabel>, __LINE__},
    {"TestApp.MultiStateLabel.TestLabel", &CreateControl<LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>>,
     __LINE__},
    {"TestApp.HardwareControl.Button.SingleColorLED", &CreateControl<LMidiCommunicatingTestModuleMultiLookLabel>,
     __LINE__},
    {"TestApp.HardwareControl.Button.SingleColorLEDButton", &CreateControl<LMidiCommunicatingTestModuleMultiLookLabel>,
     __LINE__},
    {"TestApp.HardwareControl.Button.RGBButton", &CreateControl<LMidiCommunicatingTestModuleMultiLookLabel>, __LINE__},
    {"TestApp.HardwareControl.Button.Button", &CreateControl<LMidiCommunicatingTestModuleMultiLookLabel>, __LINE__},
    {"TestApp.HardwareControl.Button.BiColorLEDButton", &CreateControl<LMidiCommunicatingTestModuleMultiLookLabel>,
     __LINE__},
    {"TestApp.HardwareControl.LED.SingleColor", &CreateControl<LMidiCommunicatingTestModuleMultiLookLabel>, __LINE__},
    {"TestApp.HardwareControl.Pad", &CreateControl<LMidiCommunicatingTestModuleMultiLookLabel>, __LINE__},
    {"TestApp.HardwareControl.Touch", &CreateControl<LMidiCommunicatingTestModuleMultiLookLabel>, __LINE__},
    {"Testapp.HardwareControl.Led.Single", &CreateControl<LMidiCommunicatingTestModuleMultiLookLabel>, __LINE__},
    {"TestApp.HardwareControl.LED.RGB", &CreateControl<LMidiCommunicatingTestModuleMultiLookLabel>, __LINE__},
    {"TestApp.HardwareControl.Button.NoLED", &CreateControl<LMidiCommunicatingTestModuleMultiLookLabel>, __LINE__},
    {"TestApp.LED.AudioChannelMeter", &CreateControl<LMidiCommunicatingTestModuleMultiLookLabel>, __LINE__},
    {"TestApp.HardwareControl.Pot", &CreateControl<LAbsoluteControllerTestMultiLookLabel>, __LINE__},
    {"TestApp.HardwareControl.Slider", &CreateControl<LAbsoluteControllerTestMultiLookLabel>, __LINE__},
    {"TestApp.HardwareControl.PlatterPot", &CreateControl<LPlatterTestMultiLookLabel>, __LINE__},
    {"TestApp.HardwareControl.Encoder", &CreateControl<LEncoderTestMultiLookLabel>, __LINE__},
    {"TestApp.DiagnosticPage", &CreateControl<LTabControlTestModuleView>, __LINE__},
    {"TestApp.CalibrationPage", &CreateControl<LTabControlTestModuleView>, __LINE__},
    {"TestApp.UITestPage", &CreateControl<LUITestsView>, __LINE__},
    {"TestApp.DeviceTestPage", &CreateControl<LDeviceTestsView>, __LINE__},
    {"TestApp.SystemTestPage", &CreateControl<LSystemTestsView>, __LINE__},
    {"TestApp.UI.PlatterTestView", &CreateControl<LMidiTestSequenceView<IPlatterTest>>, __LINE__},
    {"TestApp.UI.SwitchTestView", &CreateControl<LMidiTestSequenceView<ISwitchesTest>>, __LINE__},
    {"TestApp.UI.PotTestView", &CreateControl<LMidiTestSequenceView<IPotsTest>>, __LINE__},
    {"TestApp.UI.EncoderView", &CreateControl<LMidiTestSequenceView<IEncodersTest>>, __LINE__},
    {"TestApp.Device.IOTestView", &CreateControl<LTestSequenceView<IIOTests>>, __LINE__},
    {"TestApp.Device.MediaTestView", &CreateControl<LTestSequenceView<IMediaTests>>, __LINE__},
    {"TestApp.System.MemoryTest", &CreateControl<LTestSequenceView<IMemoryTest>>, __LINE__},
    {"TestApp.System.FanTestView", &CreateControl<LTestSequenceView<IFanTest>>, __LINE__},
    {"TestApp.Device.MotorTestView", &CreateControl<LTestSequenceView<IMotorTest>>, __LINE__},
    {"TestApp.UI.CTPTestView", &CreateControl<LCTPTestView>, __LINE__},
    {"TestApp.UI.DisplayView", &CreateControl<LDisplayTestView>, __LINE__},
    {"TestApp.UI.LEDTest", &CreateControl<LLEDTestView>, __LINE__},
    {"TestApp.ManualVerificationTest", &CreateControl<LManualVerificationTestPanel>, __LINE__},
    {"TestApp.ManualVerificationTest.JogWheelTorque", &CreateControl<LManualVerificationTestPanel>, __LINE__},
    {"TestApp.FollowFingerTest", &CreateControl<LFollowFingerTestView>, __LINE__},
    {"TestApp.MatchFingerTest", &CreateControl<LMatchFingerTestView>, __LINE__},
    {"TestApp.MidiMonitor", &CreateControl<LMidiMonitorPanel>, __LINE__},
    {"TestApp.Device.RemoteStartTestView", &CreateControl<LRemotePlayerControlTestView>, __LINE__},
    {"TestApp.Device.AudioOutTestView", &CreateControl<LAudioOutTestView>, __LINE__},
    {"TestApp.AudioOutTest.ConfigurationView", &CreateControl<LAudioOutTestConfigurationView>, __LINE__},
    {"TestApp.AudioOutTest.ConfigurationView.OutputChannelSelectPanel", &CreateControl<LOutputSelectPanel>, __LINE__},
    {"TestApp.System.RTCTestView", &CreateControl<LRTCTestView>, __LINE__},
    {"TestApp.System.SupercapTestView", &CreateControl<LSuperCapTestView>, __LINE__},
    {"TestApp.System.SerialTestView", &CreateControl<LSerialTestView>, __LINE__},
    {"TestApp.System.MACTestView", &CreateControl<LMACTestView>, __LINE__},
    {"TestApp.System.VersionTestView", &CreateControl<LVersionsTestView>, __LINE__},
    {"TestApp.SystemStatusPanel.VB05", &CreateControl<LSystemStatusPanel>, __LINE__},
    {"TestApp.VersionInfoPanel.KS52", &CreateControl<LVersionInfoPanel>, __LINE__},
    {"TestApp.ShutdownPanel", &CreateControl<LShutdownPanel>, __LINE__},
    {"TestApp.Diagnostic.MotorTestView", &CreateControl<LMotorDiagnosticView>, __LINE__},
    {"TestApp.Diagnostic.SystemInfoView", &CreateControl<VB05::LSystemInfoView>, __LINE__},
    {"TestApp.Calibration.RGBLEDsCalibrationView", &CreateControl<LRGBLEDCalibrationView>, __LINE__},
};
} // namespace

// The span views the static array itself, so it stays valid for the whole program. It keeps the
// table's order, which is the order the registrations are made in.
std::span<const LFrameworkApp::ControlTypeRegistration> GetApplicationControlTypes() noexcept
{
    // The array converts to a span implicitly, and its size is taken from the array's type. Adding
    // or removing a table entry therefore needs no change here.
    return kApplicationControlTypes;
}

// Called with the factory that start-up or a view test builds. Everything it registers goes
// through that factory's own RegisterControlType, so how duplicates and case are compared is up to
// the factory.
void RegisterApplicationControlTypes(LControlFactory& factory)
{
    // Entries are registered one by one in table order. Each C-string name is wrapped in the
    // factory's Text type, and the returned status is cast to void on purpose. One name that fails
    // to register does not stop the ones after it.
    for (const LFrameworkApp::ControlTypeRegistration& type : kApplicationControlTypes)
        static_cast<void>(factory.RegisterControlType(LControlFactory::Text(type.name), type.creator));
    // The peers are installed on every call, after the whole table. A caller that wants only the
    // callbacks, without the control types, can call RegisterDeviceViewPeers on its own.
    RegisterDeviceViewPeers();
}

// Installs three callbacks. Each one is a captureless lambda that checks the concrete type with
// dynamic_cast before using the control. A device view can therefore pass any control it finds,
// and learns from the bool whether that control was the expected kind.
void RegisterDeviceViewPeers()
{
    // Translates the device view's RemotePlayerConfiguration into the test view's own
    // Configuration, field by field. Any Configuration member not assigned below keeps its
    // default-constructed value, because the whole struct is replaced by SetConfiguration.
    RegisterRemotePlayerConfigurer([](LControl& view, const RemotePlayerConfiguration& configuration) {
        // A null result means the control is not a remote player control test view. In that case
        // the callback reports false and leaves the control unchanged.
        auto* const remote = dynamic_cast<LRemotePlayerControlTestView*>(&view);
        if (remote == nullptr)
            return false;
        // A fresh settings object is built on every call rather than edited in place. Earlier
        // configurations therefore leave nothing behind in it.
        LRemotePlayerControlTestView::Configuration settings;
        settings.remoteStartMessage = configuration.remoteStartMessage;
        settings.remoteStopMessage = configuration.remoteStopMessage;
        // The flag is named useAudioDevice on the incoming side and openAudioDevice on the view's
        // side; the value is copied unchanged.
        settings.openAudioDevice = configuration.useAudioDevice;
        // The device name pattern goes through c_str into LAudioDevice's string type and is stored
        // as the device name exactly as given.
        settings.audioDevice.mName = LAudioDevice::String(configuration.audioDeviceNamePattern.c_str());
        // The integer held in the reserved field becomes the audio type by a plain cast. For
        // example, a reserved value of 2 gives an AudioType whose underlying value is 2.
        settings.audioDevice.mAudioType = static_cast<LAudioDevice::AudioType>(configuration.reserved);
        settings.sampleRate = configuration.sampleRate;
        // The settings are applied only after every field has been filled. The view never sees a
        // half-built configuration.
        remote->SetConfiguration(settings);
        return true;
    });
    // Points a MIDI monitor panel at an input port and sets whether it listens while visible. It
    // can also cap how many messages the panel keeps.
    RegisterMidiMonitorConfigurer([](LControl& control, const MidiMonitorSetup& setup) {
        auto* const monitor = dynamic_cast<LMidiMonitorPanel*>(&control);
        if (monitor == nullptr)
            return false;
        // The port name and the listening flag are applied on every successful call, even when
        // they are unchanged.
        monitor->SetMidiInputDeviceName(setup.inputPortName);
        monitor->SetAutoSetListening(setup.listenWhileVisible);
        // The message limit is set only for a positive count. For example, a maxMessages of 0, or
        // a negative one, skips the call and leaves the panel's current limit in place.
        if (setup.maxMessages > 0)
            monitor->SetMaxNumOfMessages(setup.maxMessages);
        return true;
    });
    // Passes a readiness flag through to a serial test view. Any other control gets false back.
    RegisterSerialScanReadiness([](LControl& control, bool ready) {
        auto* const serial = dynamic_cast<LSerialTestView*>(&control);
        if (serial == nullptr)
            return false;
        // The flag goes to the view as is, whether it is true or false. Clearing readiness is as
        // valid as setting it.
        serial->SetReadyForScan(ready);
        return true;
    });
}
} // namespace Vx
