// The application's control types: every registered class name is one of
// the application's own, exact to the case, and creates its class; names of
// classes not written yet stay free for them.

#include "Panel/Main/ControlRegistrations.h"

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
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace
{
using Vx::RCPtr;
using Text = Vx::StringT<char, unsigned short>;

// Every class name of the application and the class it creates.
const struct
{
    // Skin class name exactly as the skin spells it. Case counts:
    // "TestApp.HardwareControl.LED.Single" and "Testapp.HardwareControl.Led.Single" are two rows
    // that map to two classes. The first test fails if a name appears in two rows.
    const char* name;
    // Class the name creates, spelled as a key of kWrittenClasses; the match is string equality,
    // so it must agree character for character with that key, as "LEncoderTestMultiLookLabel"
    // does. A row whose class is not a key there names a class not written yet. Its name is
    // skipped by the creation test and must not be registered.
    const char* className;
} kApplicationTypes[] = {
    {"TestApp.MainControl", "Vx::LMainControl"},
    {"TestApp.DeviceView", "Vx::LDeviceView"},
    {"TestApp.HardwareControl.Platter", "Vx::LControl"},
    {"TestApp.AudioTestMonitor", "Vx::LPanel"},
    {"TestApp.UITestPage.TabControl.ButtonHolder", "Vx::LPanel"},
    {"TestApp.UITestPage.TabControl.PageHolder", "Vx::LPanel"},
    {"TestApp.Device.AudioTestView.InfoLabelTabControl.PageHolder", "Vx::LPanel"},
    {"TestApp.Device.AudioTestView.InfoLabelTabControl.ButtonHolder", "Vx::LPanel"},
    {"TestApp.DeviceTestPage.TabControl.ButtonHolder", "Vx::LPanel"},
    {"TestApp.DeviceTestPage.TabControl.PageHolder", "Vx::LPanel"},
    {"TestApp.TabControl.ButtonHolder", "Vx::LPanel"},
    {"TestApp.TabControl.PageHolder", "Vx::LPanel"},
    {"TestApp.ButtonGroup.BottomGroup", "Vx::LPanel"},
    {"TestApp.ButtonGroup.TopGroup", "Vx::LPanel"},
    {"TestApp.LEDGroup.MediaStatusGroup", "Vx::LPanel"},
    {"TestApp.LEDGroup.PitchBendGroup", "Vx::LPanel"},
    {"TestApp.SystemTestPage.TabControl.ButtonHolder", "Vx::LPanel"},
    {"TestApp.SystemTestPage.TabControl.PageHolder", "Vx::LPanel"},
    {"Framework.ProgressBar.ActiveOverlay", "Vx::LPanel"},
    {"TestApp.System.RTCTestView.SetTimePanel", "Vx::LPanel"},
    {"TestApp.System.RTCTestView.SetDatePanel", "Vx::LPanel"},
    {"TestApp.UI.LEDTest.RovekLEDs", "Vx::LPanel"},
    {"TestApp.ButtonGroup.RovekGroup", "Vx::LPanel"},
    {"TestApp.ButtonGroup.TopLeftGroup", "Vx::LPanel"},
    {"TestApp.ButtonGroup.TopRightGroup", "Vx::LPanel"},
    {"TestApp.ButtonGroup.FunctionGroup", "Vx::LPanel"},
    {"TestApp.ButtonGroup.BottomRightGroup", "Vx::LPanel"},
    {"TestApp.ButtonGroup.TransportGroup", "Vx::LPanel"},
    {"TestApp.ButtonGroup.NavigationButtonGroup", "Vx::LPanel"},
    {"TestApp.ButtonGroup.KeypadGroup", "Vx::LPanel"},
    {"TestApp.Panel.PotsPanel", "Vx::LPanel"},
    {"TestApp.HardwareControl.PadGroup", "Vx::LPanel"},
    {"TestApp.LEDGroup.AudioMeters", "Vx::LPanel"},
    {"TestApp.Panel.TouchControlsPanel", "Vx::LPanel"},
    {"TestApp.KnobsOLEDGroup", "Vx::LPanel"},
    {"TestApp.Device.AudioOutTestView.TabControl.ButtonHolder", "Vx::LPanel"},
    {"TestApp.Device.AudioOutTestView.TabControl.PageHolder", "Vx::LPanel"},
    {"TestApp.DiagnosticPage.TabControl.ButtonHolder", "Vx::LPanel"},
    {"TestApp.DiagnosticPage.TabControl.PageHolder", "Vx::LPanel"},
    {"TestApp.HardwareControl.ButtonGroup", "Vx::LPanel"},
    {"TestApp.HardwareControl.EncoderGroup", "Vx::LPanel"},
    {"TestApp.HardwareControl.PotGroup", "Vx::LPanel"},
    {"TestApp.HardwareControl.PlayerLEDGroup", "Vx::LPanel"},
    {"TestApp.Diagnostic.AudioRoutingTestView", "Vx::LPanel"},
    {"TestApp.GU74.AudioRoutingPanel", "Vx::LPanel"},
    {"TestApp.GU74.AudioRoutingPanel.InputsHeader", "Vx::LPanel"},
    {"TestApp.GU74.AudioRoutingPanel.OutputsHeader", "Vx::LPanel"},
    {"TestApp.GU74.AudioRoutingPanel.RoutingMatrixPanel", "Vx::LPanel"},
    {"TestApp.Diagnostic.GPIOTestView", "Vx::LPanel"},
    {"TestApp.CalibrationPage.TabControl.ButtonHolder", "Vx::LPanel"},
    {"TestApp.CalibrationPage.TabControl.PageHolder", "Vx::LPanel"},
    {"TestApp.HardwareControl.CalibrationGroup", "Vx::LPanel"},
    {"TestApp.SystemTestPage.TabControl", "Vx::LTabControl"},
    {"TestApp.UITestPage.TabControl", "Vx::LTabControl"},
    {"TestApp.Device.AudioTestView.InfoLabelTabControl", "Vx::LTabControl"},
    {"TestApp.DeviceTestPage.TabControl", "Vx::LTabControl"},
    {"TestApp.Device.AudioOutTestView.TabControl", "Vx::LTabControl"},
    {"TestApp.DiagnosticPage.TabControl", "Vx::LTabControl"},
    {"TestApp.CalibrationPage.TabControl", "Vx::LTabControl"},
    {"TestApp.MultiStateButton.TestAppStatusButton", "Vx::LMultiStateButton"},
    {"TestApp.TestResultLabel", "Vx::LMultiLookLabel"},
    {"TestApp.Multitouch.FollowFinger", "Vx::LMultiLookLabel"},
    {"TestApp.UI.MultiTouchFinger1", "Vx::LMultiLookLabel"},
    {"TestApp.MultiLookLabel.Arrow", "Vx::LMultiLookLabel"},
    {"TestApp.MultiLookLabel.Arrow.RightLeft", "Vx::LMultiLookLabel"},
    {"TestApp.MultiLookLabel.Arrow.DownUp", "Vx::LMultiLookLabel"},
    {"TestApp.DisplayTest", "Vx::LMultiLookLabel"},
    {"TestApp.HardwareControl.LED.Single", "Vx::LMultiLookLabel"},
    {"TestApp.MultiStateLabel.TestLabel", "Vx::LFixedTestStatusMultiLookLabel<Vx::GenericTestStatusLabelTag>"},
    {"TestApp.HardwareControl.Button.SingleColorLED", "Vx::LMidiCommunicatingTestModuleMultiLookLabel"},
    {"TestApp.HardwareControl.Button.SingleColorLEDButton", "Vx::LMidiCommunicatingTestModuleMultiLookLabel"},
    {"TestApp.HardwareControl.Button.RGBButton", "Vx::LMidiCommunicatingTestModuleMultiLookLabel"},
    {"TestApp.HardwareControl.Button.Button", "Vx::LMidiCommunicatingTestModuleMultiLookLabel"},
    {"TestApp.HardwareControl.Button.BiColorLEDButton", "Vx::LMidiCommunicatingTestModuleMultiLookLabel"},
    {"TestApp.HardwareControl.LED.SingleColor", "Vx::LMidiCommunicatingTestModuleMultiLookLabel"},
    {"TestApp.HardwareControl.Pad", "Vx::LMidiCommunicatingTestModuleMultiLookLabel"},
    {"TestApp.HardwareControl.Touch", "Vx::LMidiCommunicatingTestModuleMultiLookLabel"},
    {"Testapp.HardwareControl.Led.Single", "Vx::LMidiCommunicatingTestModuleMultiLookLabel"},
    {"TestApp.HardwareControl.LED.RGB", "Vx::LMidiCommunicatingTestModuleMultiLookLabel"},
    {"TestApp.HardwareControl.Button.NoLED", "Vx::LMidiCommunicatingTestModuleMultiLookLabel"},
    {"TestApp.LED.AudioChannelMeter", "Vx::LMidiCommunicatingTestModuleMultiLookLabel"},
    {"TestApp.HardwareControl.Pot", "Vx::LAbsoluteControllerTestMultiLookLabel"},
    {"TestApp.HardwareControl.Slider", "Vx::LAbsoluteControllerTestMultiLookLabel"},
    {"TestApp.HardwareControl.PlatterPot", "Vx::LPlatterTestMultiLookLabel"},
    {"TestApp.HardwareControl.Encoder", "LEncoderTestMultiLookLabel"},
    {"TestApp.DiagnosticPage", "Vx::LTabControlTestModuleView"},
    {"TestApp.CalibrationPage", "Vx::LTabControlTestModuleView"},
    {"TestApp.UITestPage", "Vx::LUITestsView"},
    {"TestApp.DeviceTestPage", "Vx::LDeviceTestsView"},
    {"TestApp.SystemTestPage", "Vx::LSystemTestsView"},
    {"TestApp.UI.PlatterTestView", "Vx::LMidiTestSequenceView<IPlatterTest>"},
    {"TestApp.UI.SwitchTestView", "Vx::LMidiTestSequenceView<ISwitchesTest>"},
    {"TestApp.UI.PotTestView", "Vx::LMidiTestSequenceView<IPotsTest>"},
    {"TestApp.UI.EncoderView", "Vx::LMidiTestSequenceView<IEncodersTest>"},
    {"TestApp.Device.IOTestView", "Vx::LTestSequenceView<IIOTests>"},
    {"TestApp.Device.MediaTestView", "Vx::LTestSequenceView<IMediaTests>"},
    {"TestApp.System.MemoryTest", "Vx::LTestSequenceView<IMemoryTest>"},
    {"TestApp.System.FanTestView", "Vx::LTestSequenceView<IFanTest>"},
    {"TestApp.Device.MotorTestView", "Vx::LTestSequenceView<IMotorTest>"},
    {"TestApp.UI.CTPTestView", "Vx::LCTPTestView"},
    {"TestApp.UI.DisplayView", "Vx::LDisplayTestView"},
    {"TestApp.UI.LEDTest", "Vx::LLEDTestView"},
    {"TestApp.ManualVerificationTest", "Vx::LManualVerificationTestPanel"},
    {"TestApp.ManualVerificationTest.JogWheelTorque", "Vx::LManualVerificationTestPanel"},
    {"TestApp.FollowFingerTest", "Vx::LFollowFingerTestView"},
    {"TestApp.MatchFingerTest", "Vx::LMatchFingerTestView"},
    {"TestApp.MidiMonitor", "Vx::LMidiMonitorPanel"},
    {"TestApp.Device.RemoteStartTestView", "Vx::LRemotePlayerControlTestView"},
    {"TestApp.Device.AudioOutTestView", "Vx::LAudioOutTestView"},
    {"TestApp.AudioOutTest.ConfigurationView", "Vx::LAudioOutTestConfigurationView"},
    {"TestApp.AudioOutTest.ConfigurationView.OutputChannelSelectPanel", "Vx::LOutputSelectPanel"},
    {"TestApp.System.RTCTestView", "Vx::LRTCTestView"},
    {"TestApp.System.SupercapTestView", "Vx::LSuperCapTestView"},
    {"TestApp.System.SerialTestView", "Vx::LSerialTestView"},
    {"TestApp.System.MACTestView", "Vx::LMACTestView"},
    {"TestApp.System.VersionTestView", "Vx::LVersionsTestView"},
    {"TestApp.SystemStatusPanel.VB05", "Vx::LSystemStatusPanel"},
    {"TestApp.VersionInfoPanel.KS52", "Vx::LVersionInfoPanel"},
    {"TestApp.ShutdownPanel", "Vx::LShutdownPanel"},
    {"TestApp.Diagnostic.MotorTestView", "Vx::LMotorDiagnosticView"},
    {"TestApp.Diagnostic.SystemInfoView", "Vx::VB05::LSystemInfoView"},
    {"TestApp.Calibration.RGBLEDsCalibrationView", "Vx::LRGBLEDCalibrationView"},
};

// The classes that exist so far, as the table names them.
const std::map<std::string, std::type_index> kWrittenClasses = {
    {"Vx::LMainControl", typeid(Vx::LMainControl)},
    {"Vx::LControl", typeid(Vx::LControl)},
    {"Vx::LPanel", typeid(Vx::LPanel)},
    {"Vx::LTabControl", typeid(Vx::LTabControl)},
    {"Vx::LMultiStateButton", typeid(Vx::LMultiStateButton)},
    {"Vx::LMultiLookLabel", typeid(Vx::LMultiLookLabel)},
    {"Vx::LFixedTestStatusMultiLookLabel<Vx::GenericTestStatusLabelTag>",
     typeid(Vx::LFixedTestStatusMultiLookLabel<Vx::GenericTestStatusLabelTag>)},
    {"Vx::LManualVerificationTestPanel", typeid(Vx::LManualVerificationTestPanel)},
    {"Vx::LMidiMonitorPanel", typeid(Vx::LMidiMonitorPanel)},
    {"Vx::LRemotePlayerControlTestView", typeid(Vx::LRemotePlayerControlTestView)},
    {"Vx::LSerialTestView", typeid(Vx::LSerialTestView)},
    {"Vx::LTestSequenceView<IIOTests>", typeid(Vx::LTestSequenceView<Vx::IIOTests>)},
    {"Vx::LTestSequenceView<IMediaTests>", typeid(Vx::LTestSequenceView<Vx::IMediaTests>)},
    {"Vx::LTestSequenceView<IMemoryTest>", typeid(Vx::LTestSequenceView<Vx::IMemoryTest>)},
    {"Vx::LTestSequenceView<IFanTest>", typeid(Vx::LTestSequenceView<Vx::IFanTest>)},
    {"Vx::LTestSequenceView<IMotorTest>", typeid(Vx::LTestSequenceView<Vx::IMotorTest>)},
    {"Vx::LVersionsTestView", typeid(Vx::LVersionsTestView)},
    {"Vx::LVersionInfoPanel", typeid(Vx::LVersionInfoPanel)},
    {"Vx::LRTCTestView", typeid(Vx::LRTCTestView)},
    {"Vx::LSuperCapTestView", typeid(Vx::LSuperCapTestView)},
    {"Vx::LMACTestView", typeid(Vx::LMACTestView)},
    {"Vx::LSystemStatusPanel", typeid(Vx::LSystemStatusPanel)},
    {"Vx::VB05::LSystemInfoView", typeid(Vx::VB05::LSystemInfoView)},
    {"Vx::LMidiCommunicatingTestModuleMultiLookLabel", typeid(Vx::LMidiCommunicatingTestModuleMultiLookLabel)},
    {"Vx::LAbsoluteControllerTestMultiLookLabel", typeid(Vx::LAbsoluteControllerTestMultiLookLabel)},
    {"Vx::LPlatterTestMultiLookLabel", typeid(Vx::LPlatterTestMultiLookLabel)},
    {"LEncoderTestMultiLookLabel", typeid(Vx::LEncoderTestMultiLookLabel)},
    {"Vx::LMidiTestSequenceView<IPlatterTest>", typeid(Vx::LMidiTestSequenceView<Vx::IPlatterTest>)},
    {"Vx::LMidiTestSequenceView<ISwitchesTest>", typeid(Vx::LMidiTestSequenceView<Vx::ISwitchesTest>)},
    {"Vx::LMidiTestSequenceView<IPotsTest>", typeid(Vx::LMidiTestSequenceView<Vx::IPotsTest>)},
    {"Vx::LMidiTestSequenceView<IEncodersTest>", typeid(Vx::LMidiTestSequenceView<Vx::IEncodersTest>)},
    {"Vx::LDeviceView", typeid(Vx::LDeviceView)},
    {"Vx::LTabControlTestModuleView", typeid(Vx::LTabControlTestModuleView)},
    {"Vx::LUITestsView", typeid(Vx::LUITestsView)},
    {"Vx::LDeviceTestsView", typeid(Vx::LDeviceTestsView)},
    {"Vx::LSystemTestsView", typeid(Vx::LSystemTestsView)},
    {"Vx::LShutdownPanel", typeid(Vx::LShutdownPanel)},
    {"Vx::LAudioOutTestView", typeid(Vx::LAudioOutTestView)},
    {"Vx::LAudioOutTestConfigurationView", typeid(Vx::LAudioOutTestConfigurationView)},
    {"Vx::LOutputSelectPanel", typeid(Vx::LOutputSelectPanel)},
    {"Vx::LMotorDiagnosticView", typeid(Vx::LMotorDiagnosticView)},
    {"Vx::LCTPTestView", typeid(Vx::LCTPTestView)},
    {"Vx::LDisplayTestView", typeid(Vx::LDisplayTestView)},
    {"Vx::LFollowFingerTestView", typeid(Vx::LFollowFingerTestView)},
    {"Vx::LMatchFingerTestView", typeid(Vx::LMatchFingerTestView)},
    {"Vx::LLEDTestView", typeid(Vx::LLEDTestView)},
    {"Vx::LRGBLEDCalibrationView", typeid(Vx::LRGBLEDCalibrationView)},
};

// Written views that find required children in Initialize and so cannot be
// made bare: their names are checked by the creator they map to.
const std::map<std::string, Vx::ControlCreator> kViewsNeedingChildren = {
    {"Vx::LManualVerificationTestPanel", &Vx::CreateControl<Vx::LManualVerificationTestPanel>},
    {"Vx::LMidiMonitorPanel", &Vx::CreateControl<Vx::LMidiMonitorPanel>},
    {"Vx::LRemotePlayerControlTestView", &Vx::CreateControl<Vx::LRemotePlayerControlTestView>},
    {"Vx::LSerialTestView", &Vx::CreateControl<Vx::LSerialTestView>},
    {"Vx::LTestSequenceView<IIOTests>", &Vx::CreateControl<Vx::LTestSequenceView<Vx::IIOTests>>},
    {"Vx::LTestSequenceView<IMediaTests>", &Vx::CreateControl<Vx::LTestSequenceView<Vx::IMediaTests>>},
    {"Vx::LTestSequenceView<IMemoryTest>", &Vx::CreateControl<Vx::LTestSequenceView<Vx::IMemoryTest>>},
    {"Vx::LTestSequenceView<IFanTest>", &Vx::CreateControl<Vx::LTestSequenceView<Vx::IFanTest>>},
    {"Vx::LTestSequenceView<IMotorTest>", &Vx::CreateControl<Vx::LTestSequenceView<Vx::IMotorTest>>},
    {"Vx::LRTCTestView", &Vx::CreateControl<Vx::LRTCTestView>},
    {"Vx::LSuperCapTestView", &Vx::CreateControl<Vx::LSuperCapTestView>},
    {"Vx::LMACTestView", &Vx::CreateControl<Vx::LMACTestView>},
    {"Vx::LSystemStatusPanel", &Vx::CreateControl<Vx::LSystemStatusPanel>},
    {"Vx::VB05::LSystemInfoView", &Vx::CreateControl<Vx::VB05::LSystemInfoView>},
    {"Vx::LMotorDiagnosticView", &Vx::CreateControl<Vx::LMotorDiagnosticView>},
    {"Vx::LDeviceView", &Vx::CreateControl<Vx::LDeviceView>},
    {"Vx::LTabControlTestModuleView", &Vx::CreateControl<Vx::LTabControlTestModuleView>},
    {"Vx::LUITestsView", &Vx::CreateControl<Vx::LUITestsView>},
    {"Vx::LDeviceTestsView", &Vx::CreateControl<Vx::LDeviceTestsView>},
    {"Vx::LSystemTestsView", &Vx::CreateControl<Vx::LSystemTestsView>},
    {"Vx::LDisplayTestView", &Vx::CreateControl<Vx::LDisplayTestView>},
    {"Vx::LFollowFingerTestView", &Vx::CreateControl<Vx::LFollowFingerTestView>},
    {"Vx::LAudioOutTestView", &Vx::CreateControl<Vx::LAudioOutTestView>},
    {"Vx::LAudioOutTestConfigurationView", &Vx::CreateControl<Vx::LAudioOutTestConfigurationView>},
    {"Vx::LOutputSelectPanel", &Vx::CreateControl<Vx::LOutputSelectPanel>},
    {"Vx::LLEDTestView", &Vx::CreateControl<Vx::LLEDTestView>},
    {"Vx::LRGBLEDCalibrationView", &Vx::CreateControl<Vx::LRGBLEDCalibrationView>},
};

// Checks the registrations in both directions against the lists below. Each registered name must
// appear once, must be a row of kApplicationTypes and must map to a written class. Each row with a
// written class must be registered. The application's registrations must not take any of the
// framework's stock names.
TEST(ApplicationControlTypes, EachRegisteredNameIsTheApplicationsOwnExactly)
{
    // Where a new page's registration is met, so that a failure says which
    // list to extend.
    const std::string registrations = "Panel/Main/ControlRegistrations.cpp";
    // Path of this test file, so each message tells the maintainer which file holds the list to
    // extend.
    const std::string lists = __FILE__;
    // Lookup from skin name to class name. emplace keeps the first row and returns false for a
    // repeated name, so a duplicate row fails here instead of silently shadowing the other.
    std::map<std::string, std::string> table;
    for (const auto& row : kApplicationTypes)
        EXPECT_TRUE(table.emplace(row.name, row.className).second)
            << row.name << " stands twice in kApplicationTypes (" << lists << ")";

    // Names seen so far among the registrations. It catches a name registered twice, and the
    // converse loop below reuses it.
    std::set<std::string> registered;
    // Each entry carries the registered name and the line of its registration, which is turned
    // into a file:line location for messages.
    for (const auto& type : Vx::GetApplicationControlTypes())
    {
        const std::string where = registrations + ":" + std::to_string(type.line);
        // insert returns false in .second when the name is already in the set. A second
        // registration is reported here even if both rows agree.
        EXPECT_TRUE(registered.insert(type.name).second) << type.name << " registered twice (" << where << ")";
        // std::map compares std::string exactly. A registration spelled "testapp.deviceview" finds
        // no row and fails the assertion below.
        const auto row = table.find(type.name);
        // ASSERT rather than EXPECT because row->second is read on the next line. With an unknown
        // name row would be end(), so the test stops at the first such name.
        ASSERT_TRUE(row != table.end()) << type.name << " (" << where
                                        << ") is no application type (case counts): a new page adds its skin class "
                                           "name and class to kApplicationTypes in "
                                        << lists;
        // count is 0 or 1 on a map. A 0 means the row's class is not listed as written: the name
        // was registered before the list learned of its class.
        EXPECT_TRUE(kWrittenClasses.count(row->second))
            << type.name << " (" << where << ") registered before its class exists: a new page adds " << row->second
            << " to kWrittenClasses in " << lists << ", and to kViewsNeedingChildren when it cannot be made "
            << "without its children";
    }
    // Every name of a written class is registered; the framework's names are
    // not.
    for (const auto& row : kApplicationTypes)
    {
        // Rows for unwritten classes are neither required nor checked here. The first loop already
        // fails if one of them is registered, since their class is not in kWrittenClasses.
        if (kWrittenClasses.count(row.className) == 0)
            continue;
        // registered is a set, so the count is 0 or 1. A 0 means a written class's skin name has
        // no registration, and the message points at ControlRegistrations.cpp.
        EXPECT_EQ(registered.count(row.name), 1u)
            << row.name << ": its class " << row.className << " is written (kWrittenClasses in " << lists
            << "), so the name needs its row in kApplicationControlTypes (" << registrations << ")";
    }
    // The framework's stock names belong to the framework. Registering any of them again from the
    // application is reported with the offending name.
    for (const auto& stock : Vx::LFrameworkApp::GetStockControlTypes())
        EXPECT_EQ(registered.count(stock.name), 0u) << stock.name;
}

// Builds one page holding a child for every row whose class is written and whose view can be made
// without children. It creates the page through the harness's factory and checks the runtime type
// of each child. Views that need children are checked only by comparing the creator their name
// resolves to. Finally it checks that name lookup does not fold case.
TEST(ApplicationControlTypes, EachNameCreatesItsClassAndLaterClassesNamesStayFree)
{
    // The harness supplies the control factory and builds controls from descriptions given with
    // Describe, CreateTop and Find.
    VxTest::ViewHarness h;
    // Top-level page with no parent, 1280 by 800, of the framework's plain panel type. Every
    // control made below is its child.
    const auto page = h.Describe("page", nullptr, Vx::RectT<double>{0, 0, 1280, 800}, "Framework.Panel");
    // Counts only the rows actually described, so child names run control0, control1 and so on
    // without gaps for skipped rows.
    int index = 0;
    // Control name to the row it was made from.
    std::map<std::string, std::pair<std::string, std::string>> made;
    // Walks the table in its written order, so the control numbering follows the rows.
    for (const auto& row : kApplicationTypes)
    {
        // A row whose class is not written has no creator to test; its name must stay
        // unregistered, as the first test checks.
        if (kWrittenClasses.count(row.className) == 0)
            continue;
        // Views listed in kViewsNeedingChildren would fail in Initialize when made bare and break
        // CreateTop for the whole page. For them only the registered creator is compared.
        if (const auto view = kViewsNeedingChildren.find(row.className); view != kViewsNeedingChildren.end())
        {
            // Starts null so that a lookup which fails and leaves it untouched cannot compare
            // equal to the expected creator.
            Vx::ControlCreator creator = nullptr;
            // VXR_OK means the factory knows this exact name. The Text conversion gives the
            // factory's own string type.
            EXPECT_EQ(h.factory->FindCreator(Text(row.name), creator), Vx::VXR_OK) << row.name;
            // Function pointers compare equal only when the name maps to CreateControl of exactly
            // this class. Mapping it to a base or neighbour class's creator fails here.
            EXPECT_EQ(creator, view->second) << row.name;
            // Skips describing the view, so it never takes part in the page built below.
            continue;
        }
        // The first row made becomes "control0", the next "control1"; names are unique because
        // index only grows.
        const std::string name = "control" + std::to_string(index++);
        // Every child gets the same small rectangle under the page; overlap does not matter, since
        // only the created type is checked. The row's skin name is the type the factory resolves.
        h.Describe(name.c_str(), page, Vx::RectT<double>{0, 0, 10, 10}, row.name, 0xFF808080u, 4);
        // Keeps the skin name for failure messages and the class name for the expected type_index
        // lookup below.
        made.emplace(name, std::make_pair(std::string(row.name), std::string(row.className)));
    }
    // Creating the top control builds the whole described tree through the factory. A null result
    // means some child could not be made, most likely a view that needs its children and is not
    // yet listed.
    ASSERT_FALSE(h.CreateTop("page").IsNull())
        << "a view that cannot be made without its children goes into kViewsNeedingChildren in " << __FILE__;
    // Checks every child described above; rows skipped for being unwritten or needing children are
    // not in made.
    for (const auto& entry : made)
    {
        // Finds the child by a path with one element, its generated name under the page.
        const RCPtr<Vx::LControl> control = h.Find({entry.first.c_str()});
        // Asserted because the control is dereferenced on the next line.
        ASSERT_FALSE(control.IsNull()) << entry.second.first;
        // typeid is taken of the referenced object rather than the pointer. For a polymorphic
        // class this names the most-derived class, such as Vx::LMultiLookLabel, not Vx::LControl.
        const Vx::LControl& created = *control;
        // at cannot miss here, because made holds only rows whose class is a key of
        // kWrittenClasses. An exact type match is required, so a subclass created for a name also
        // fails.
        EXPECT_EQ(std::type_index(typeid(created)), kWrittenClasses.at(entry.second.second)) << entry.second.first;
    }

    // No name is found in another case.
    for (const char* name : {"testapp.deviceview", "testapp.hardwarecontrol.led.single"})
    {
        // Null start, as above, so the result code alone decides the check.
        Vx::ControlCreator creator = nullptr;
        // VXR_NOTHING_DONE means the lowercased spelling is unknown. "testapp.deviceview" must not
        // reach the creator of "TestApp.DeviceView".
        EXPECT_EQ(h.factory->FindCreator(Text(name), creator), Vx::VXR_NOTHING_DONE) << name;
    }
    // The two spellings that differ only in case are two types.
    Vx::ControlCreator plain = nullptr;
    // This spelling's row maps to Vx::LMultiLookLabel.
    EXPECT_EQ(h.factory->FindCreator(Text("TestApp.HardwareControl.LED.Single"), plain), Vx::VXR_OK);
    // Its sibling row differs only in case and maps to
    // Vx::LMidiCommunicatingTestModuleMultiLookLabel.
    Vx::ControlCreator midi = nullptr;
    // Both spellings must resolve; a factory that folded case would register one of them over the
    // other.
    EXPECT_EQ(h.factory->FindCreator(Text("Testapp.HardwareControl.Led.Single"), midi), Vx::VXR_OK);
    // Different creators prove the two names are kept apart as two types, each creating its own
    // class.
    EXPECT_NE(plain, midi);
}
} // namespace
