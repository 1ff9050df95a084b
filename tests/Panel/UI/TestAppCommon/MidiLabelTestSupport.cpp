/*
 * A test world for the MIDI labels, built from a simulated sequencer with one controller board and
 * a marker device, a MIDI manager published through a provider, and a skin whose labels sit under
 * a device double inside a main control. Labels are described under the device before Start, which
 * creates the root engine and the tree. MidiDeviceDouble attaches each module child at the
 * device's first id plus that child's FIRST_PARAM_ID, and it routes GetModule by id range. Play
 * and Settle send a marker from another port, and the marker's arrival tells the tests when every
 * board message before it has been handled.
 */
#include "tests/Panel/UI/TestAppCommon/MidiLabelTestSupport.h"

#include "Panel/Main/ControlRegistrations.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/SkinDescriptors.h"
#include "VxFramework/ControlBase/StringTable.h"
#include "tests/support/CaptureStderr.h"

#include <thread>

namespace VxTest
{
namespace
{
using namespace std::chrono_literals;

// Function-local static holding the manager that ProvideManager hands out; it is set by the
// constructor and cleared by the destructor.
Vx::RCPtr<Vx::LMidiManager>& CurrentManager()
{
    static Vx::RCPtr<Vx::LMidiManager> manager;
    return manager;
}

Vx::RCPtr<Vx::LMidiManager> ProvideManager()
{
    return CurrentManager();
}

// Adds Test.DeviceDouble to the application's types so a skin can name the device double.
void RegisterTypes(Vx::LControlFactory& factory)
{
    Vx::RegisterApplicationControlTypes(factory);
    factory.RegisterControlType(Vx::LControlFactory::Text("Test.DeviceDouble"), &Vx::CreateControl<MidiDeviceDouble>);
}

HarnessSetup LabelHarnessSetup()
{
    HarnessSetup setup = ViewHarness::Application(VX_MIDILABELS_FIXTURE_DIR);
    setup.registerApplicationTypes = &RegisterTypes;
    return setup;
}

// Returns the create parameter as an int, or fallback when there is no descriptor, no create
// parameters or no such key.
std::int32_t IntParam(Vx::LControl& control, const char* key, std::int32_t fallback)
{
    const Vx::RCPtr<Vx::LControlDescriptor> descriptor = control.GetDescriptor();
    Vx::LStringTable::Text text;
    if (descriptor.IsNull() || descriptor->GetCreateParams().IsNull() ||
        !descriptor->GetCreateParams()->Lookup(Vx::LStringTable::Text(key), text))
        return fallback;
    return text.ToInt();
}
} // namespace

// Runs the base attach, then rebuilds the slots from the children in insertion order; children
// that are not modules are skipped. For example, a device at 0 with a label whose FIRST_PARAM_ID
// is 3 and span 1 attaches the label at 3, and that label then covers only id 3.
void MidiDeviceDouble::Attach(Vx::LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex)
{
    Vx::LParameterizedModule::Attach(parent, firstParamID, attachIndex);
    // Emptied first so that a second attach does not keep the slots of the earlier ids.
    mSlots.clear();
    for (std::uint32_t i = 0; i < GetChildren().GetCount(); ++i)
    {
        const Vx::RCPtr<Vx::LControl> child = GetChildren().GetAt(i, ChildControlList::kInsertionOrder);
        Vx::RCPtr<Vx::LParameterizedModule> module(dynamic_cast<Vx::LParameterizedModule*>(child.Get()));
        if (module.IsNull())
            continue;
        const std::int32_t first = firstParamID + IntParam(*child, "FIRST_PARAM_ID", 0);
        module->Attach(this, first, 0);
        mSlots.push_back({first, IntParam(*child, "PARAM_SPAN", 1), module});
    }
}

// The first slot whose range from first up to first + span holds paramID answers, through its
// module's own GetModule; gives null when no slot does.
Vx::RCPtr<Vx::LParameterizedModule> MidiDeviceDouble::GetModule(std::int32_t paramID)
{
    for (const Slot& slot : mSlots)
    {
        if (paramID >= slot.first && paramID < slot.first + slot.span)
            return slot.module->GetModule(paramID);
    }
    return nullptr;
}

MidiLabelWorld::MidiLabelWorld() : h(LabelHarnessSetup())
{
    // Only the board: Midi Through would cost an inquiry's time-out.
    sequencer.removeDevice(Sim::SimSequencer::midiThroughClient);
    board = std::make_unique<Sim::SimControllerBoard>(sequencer, kBoard);
    // Its port is readable and can be subscribed to, so its marker can be captured by the marker
    // client.
    markerDevice =
        sequencer.addDevice("Marker", {{"Marker MIDI 1", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ}});
    CaptureStderr quiet;
    manager = Vx::LMidiManager::Create();
    // The manager is published before detection so the provider already hands it out.
    CurrentManager() = manager;
    Vx::SetMidiManagerProvider(&ProvideManager);
    EXPECT_EQ(manager->DetectPorts(), 0);
    // The identity request of the detection is not the labels'.
    board->waitUntilIdle();
    // Drops what the board got during detection.
    ClearBoardMessages();
    // Its watcher counts the markers that Settle waits for.
    markerClient = Vx::LMidiClient::Create("Marker", "", markerWatcher);
    EXPECT_EQ(markerClient->Open(), 0);
    quiet.Finish();
    Vx::SetRootModuleEngineProvider(&Engine);

    // Main control and device double; DescribeUnderDevice puts each label under the device.
    mainDescriptor = h.Describe("mainControl", nullptr, Vx::RectT<double>{0, 0, 1280, 800}, "TestApp.MainControl");
    deviceDescriptor =
        h.Describe("viewDevice", mainDescriptor, Vx::RectT<double>{0, 0, 1280, 800}, "Test.DeviceDouble");
}

MidiLabelWorld::~MidiLabelWorld()
{
    // The tree (and the labels' clients) go before the manager and the board.
    main = nullptr;
    device = nullptr;
    // Clears the window's top control so that it releases the tree too.
    h.window->SetTopControl(nullptr);
    markerClient->Close();
    markerClient = nullptr;
    // Each provider is cleared before the pointer it hands out is released.
    Vx::SetRootModuleEngineProvider(nullptr);
    sEngine = nullptr;
    Vx::SetMidiManagerProvider(nullptr);
    CurrentManager() = nullptr;
    manager = nullptr;
}

Vx::RCPtr<Vx::LControlDescriptor> MidiLabelWorld::DescribeUnderDevice(const char* name, const char* className,
                                                                      std::int32_t firstParamID, std::int32_t span,
                                                                      int looks)
{
    // Every label gets the same rectangle and colour; the looks count is the caller's.
    const auto descriptor =
        h.Describe(name, deviceDescriptor, Vx::RectT<double>{10, 10, 40, 40}, className, 0xFF808080u, looks);
    h.Param(descriptor, "FIRST_PARAM_ID", std::to_string(firstParamID).c_str());
    h.Param(descriptor, "PARAM_SPAN", std::to_string(span).c_str());
    return descriptor;
}

void MidiLabelWorld::DescribeArrow(const Vx::RCPtr<Vx::LControlDescriptor>& label)
{
    h.Describe("directionArrowMultiLookLabel", label, Vx::RectT<double>{0, 0, 10, 10}, "TestApp.MultiLookLabel.Arrow",
               0xFF00C000u, 2);
}

void MidiLabelWorld::Start()
{
    // Each Start makes and starts a new root engine, which must return 0, before the tree is
    // created.
    sEngine = Vx::MakeRCPtr<Vx::LRootModuleEngine>();
    ASSERT_EQ(sEngine->Start(0), 0);
    // The dynamic_cast gives null if the top control is not a main control, which the next assert
    // catches.
    main = Vx::RCPtr<Vx::LMainControl>(dynamic_cast<Vx::LMainControl*>(h.CreateTop("mainControl").Get()));
    ASSERT_FALSE(main.IsNull());
    device = Part<MidiDeviceDouble>(Vx::RCPtr<Vx::LControl>(main), {"viewDevice"});
    ASSERT_FALSE(device.IsNull());
    CaptureStderr quiet;
    h.Idle();
    quiet.Finish();
}

// Idles and sleeps 1 ms between checks, for up to 10 s; the final check decides the result, so a
// condition met at the deadline still counts.
bool MidiLabelWorld::IdleUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
    {
        h.Idle();
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

void MidiLabelWorld::Play(const Sim::SimControllerBoard::Script& script)
{
    board->play(script);
    // Waits until the whole script is played before settling, so Settle's marker comes after every
    // board message.
    ASSERT_TRUE(board->waitUntilPlayed());
    Settle();
}

void MidiLabelWorld::Settle()
{
    // The service hands captured messages over one at a time in arrival
    // order: once the marker from another port reached its watcher, the
    // labels have evaluated everything the board sent before it.
    const std::size_t before = markerWatcher->Count();
    ASSERT_TRUE(sequencer.sendFromDevice(markerDevice, 0, {0xFE}));
    ASSERT_EQ(markerWatcher->WaitFor(before + 1), before + 1);
    // Three idle passes then give the main thread time to act on what the labels evaluated.
    for (int i = 0; i < 3; ++i)
        h.Idle();
}

// The engine's value at the id read as int8, which is the status the label wrote there.
int MidiLabelWorld::Status(std::int32_t paramID)
{
    Vx::Variant value;
    sEngine->GetParamValue(Vx::ParamDescriptor(paramID), value);
    return value.GetInt8();
}

// Waits for the board to go idle, then returns, as ints, the messages it received from index
// boardMessagesSeen onwards.
std::vector<std::vector<int>> MidiLabelWorld::BoardMessages()
{
    board->waitUntilIdle();
    std::vector<std::vector<int>> out;
    const auto messages = board->getReceivedMessages();
    for (std::size_t i = boardMessagesSeen; i < messages.size(); ++i)
        out.emplace_back(messages[i].begin(), messages[i].end());
    return out;
}
} // namespace VxTest
