/*
 * Implements the MIDI test page template for the four page interfaces, with PageTraits supplying
 * what differs between them. CollectChildTestModules builds a fresh binding table and configures
 * each matching label from it: its expected inputs per step, ignored prefixes, and the output
 * messages for keys 0 and 1. It then builds the one filter from what the labels now expect.
 * OnActivate and OnChildTestResult drive each label's outputs from its result, while the switches
 * page also rewrites its keys in ProcessKey. The explicit instantiations at the end provide the
 * four classes the header declares extern.
 */
#include "Panel/UI/TestAppCommon/MidiTestModuleView.h"

#include "Panel/Engine/SwitchesTestDeviceSpecificInfo.h"
#include "Panel/UI/TestAppCommon/EncoderTestMultiLookLabel.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/Utilities/DebugTracer.h"

namespace Vx
{
namespace
{
// What differs between the four pages: the device's table, the prefixes the
// page filters out, how many labels it expects, and whether the allow list
// takes the expected messages whole (and goes to the labels at once).
template <class T>
struct PageTraits;

template <>
struct PageTraits<IPlatterTest>
{
    static void AddBindings(SwitchesTestDeviceSpecificInfo& table) { table.AddPlatterGroup(); }
    static Array<MidiMessage> DenyList() { return SwitchesTestDeviceSpecificInfo::CreatePlatterDenyList(); }
    static constexpr std::uint32_t kExpectedLabels = 1;
    static constexpr bool kWholeMessagesAllowed = false;
};

template <>
struct PageTraits<ISwitchesTest>
{
    static void AddBindings(SwitchesTestDeviceSpecificInfo& table) { table.AddButtonGroup(); }
    static Array<MidiMessage> DenyList() { return SwitchesTestDeviceSpecificInfo::CreateButtonDenyList(); }
    static constexpr std::uint32_t kExpectedLabels = 40;
    static constexpr bool kWholeMessagesAllowed = false;
};

template <>
struct PageTraits<IPotsTest>
{
    static void AddBindings(SwitchesTestDeviceSpecificInfo& table) { table.AddPotGroup(); }
    static Array<MidiMessage> DenyList() { return Array<MidiMessage>(); }
    static constexpr std::uint32_t kExpectedLabels = 2;
    static constexpr bool kWholeMessagesAllowed = true;
};

template <>
struct PageTraits<IEncodersTest>
{
    static void AddBindings(SwitchesTestDeviceSpecificInfo& table) { table.AddEncoderGroup(); }
    static Array<MidiMessage> DenyList() { return SwitchesTestDeviceSpecificInfo::CreateEncoderDenyList(); }
    static constexpr std::uint32_t kExpectedLabels = 2;
    static constexpr bool kWholeMessagesAllowed = false;
};

// Copies every byte but the last, so the three bytes B0 10 7F become B0 10; a message of one byte
// or none gives an empty message.
MidiMessage WithoutLastByte(const MidiMessage& message)
{
    MidiMessage cut;
    for (std::uint32_t i = 0; i + 1 < message.GetCount(); ++i)
        cut.Add(message.GetDataConst()[i]);
    return cut;
}

// The virtual-key number sits from bit 16 up, beside the flag and modifier bits, so Ctrl+Tab
// differs from Tab only by kCtrl.
constexpr std::uint32_t kCtrlTab = KeyCode::kVirtualKeyFlag | KeyCode::kCtrl | (0x09u << 16);
constexpr std::uint32_t kTab = KeyCode::kVirtualKeyFlag | (0x09u << 16);
constexpr std::uint32_t kEnter = KeyCode::kVirtualKeyFlag | (0x0Du << 16);

// Wraps a raw code so it can be compared with a key parameter's key or written into it; the other
// members of KeyCode keep their defaults.
KeyCode MakeKeyCode(std::uint32_t code)
{
    KeyCode key;
    key.code = code;
    return key;
}
} // namespace

template <class T>
LMidiTestSequenceView<T>::LMidiTestSequenceView(const RCPtr<LControl>& parent, const Text& name)
    : LTestModuleView(parent, name), mFilter(LMidiFilterByDenyAllowPrefixLists::Create())
{
}

template <class T>
LMidiTestSequenceView<T>::~LMidiTestSequenceView() = default;

template <class T>
VxRESULT LMidiTestSequenceView<T>::Initialize()
{
    // The base initialization builds the page first; if it fails, the labels are left as they are.
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    // No label reacts to MIDI before the page is activated.
    for (std::uint32_t i = 0; i < mLabels.GetCount(); ++i)
        (*mLabels.GetAtConst(i))->SetEnableMidiInput(false);
    return result;
}

template <class T>
void LMidiTestSequenceView<T>::CollectChildTestModules(RCPtrArray<ITestModule>& out)
{
    // Both lists are emptied first, so collecting again does not duplicate labels or the count
    // checked at the end.
    out.RemoveAll();
    mLabels.RemoveAll();
    SwitchesTestDeviceSpecificInfo bindings;
    // The table holds only the bindings of this page's group.
    PageTraits<T>::AddBindings(bindings);
    const RCPtr<LControl> self(this);
    for (std::uint32_t b = 0; b < bindings.GetCount(); ++b)
    {
        const MidiInputTestBinding& binding = *bindings.GetAtConst(b);
        const RCPtr<LControl> control = PageSupport::FindControlAt(self, binding.controlPath);
        const RCPtr<LMidiCommunicatingTestModuleMultiLookLabel> label =
            PageSupport::ExpectedAs<LMidiCommunicatingTestModuleMultiLookLabel>(control);
        // A control that is missing or not such a label adds nothing to out, but the encoder
        // settings below are still applied to it.
        if (!label.IsNull())
        {
            out.Add(RCPtr<ITestModule>(label.Get()));
            mLabels.Add(label);
            for (std::uint32_t step = 0; step < binding.expectedInputs.GetCount(); ++step)
            {
                const Array<MidiMessage>& messages = *binding.expectedInputs.GetAtConst(step);
                for (std::uint32_t m = 0; m < messages.GetCount(); ++m)
                    label->AddExpectedInputMessage(step, *messages.GetAtConst(m));
            }
            for (std::uint32_t m = 0; m < binding.ignoredPrefixes.GetCount(); ++m)
                label->AddIgnoredMessagePrefix(*binding.ignoredPrefixes.GetAtConst(m));
            for (std::uint32_t m = 0; m < binding.keyZeroOutputs.GetCount(); ++m)
                label->AddOutputMessage(0, *binding.keyZeroOutputs.GetAtConst(m));
            for (std::uint32_t m = 0; m < binding.keyOneOutputs.GetCount(); ++m)
                label->AddOutputMessage(1, *binding.keyOneOutputs.GetAtConst(m));
        }
        if (auto* encoder = dynamic_cast<LEncoderTestMultiLookLabel*>(control.Get()))
        {
            encoder->SetTurnThreshold(static_cast<std::uint32_t>(binding.turnThreshold));
            encoder->SetIncrementEncoding(binding.incrementEncoding);
        }
    }
    // The filter is built only after every label has its expected messages, because it reads them
    // back.
    SetUpFilter();
    // Only asserts: the encoder and pots pages expect 2 labels, for instance, and a different
    // count still leaves the page usable.
    if (out.GetCount() != PageTraits<T>::kExpectedLabels)
        VX_ASSERT_FALSE();
}

template <class T>
void LMidiTestSequenceView<T>::SetUpFilter()
{
    Array<MidiMessage> allowed;
    for (std::uint32_t i = 0; i < mLabels.GetCount(); ++i)
    {
        const RCPtr<LMidiCommunicatingTestModuleMultiLookLabel>& label = *mLabels.GetAtConst(i);
        const std::int32_t steps = label->GetExpectedInputStepCount();
        for (std::int32_t step = 0; step < steps; ++step)
        {
            Array<MidiMessage> messages;
            // A step whose messages cannot be read adds nothing to the allow list.
            if (label->GetExpectedInputMessages(static_cast<std::uint32_t>(step), messages) < 0)
                continue;
            for (std::uint32_t m = 0; m < messages.GetCount(); ++m)
            {
                const MidiMessage& message = *messages.GetAtConst(m);
                // On the switches page an expected B0 10 7F is allowed as B0 10, while the pots
                // page allows B0 10 7F as it is.
                allowed.Add(PageTraits<T>::kWholeMessagesAllowed ? message : WithoutLastByte(message));
            }
        }
    }
    // The pots page gets an empty deny list.
    mFilter->SetDenyList(PageTraits<T>::DenyList());
    mFilter->SetAllowList(allowed);
    // Only whole-message pages hand the filter to the labels here; the other pages do so in
    // OnActivate.
    if (PageTraits<T>::kWholeMessagesAllowed)
    {
        for (std::uint32_t i = 0; i < mLabels.GetCount(); ++i)
            (*mLabels.GetAtConst(i))->SetMidiFilter(RCPtr<LIMidiFilter>(mFilter.Get()));
    }
}

template <class T>
VxRESULT LMidiTestSequenceView<T>::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // On gaining focus, the outputs are set from each result first (passed sends 1, untested sends
    // 0, a failed label sends nothing). Only then do the labels get the filter and start taking
    // input.
    if (!conditions.IsNull() && (conditions->GainedFocus() || conditions->GainedContainsFocus()))
    {
        for (std::uint32_t i = 0; i < mLabels.GetCount(); ++i)
        {
            const RCPtr<LMidiCommunicatingTestModuleMultiLookLabel>& label = *mLabels.GetAtConst(i);
            const ITestModule::TestResult result = label->GetTestResult();
            if (result == ITestModule::kPassed)
                label->SendOutputMessages(1);
            else if (result == ITestModule::kUntested)
                label->SendOutputMessages(0);
        }
        for (std::uint32_t i = 0; i < mLabels.GetCount(); ++i)
        {
            const RCPtr<LMidiCommunicatingTestModuleMultiLookLabel>& label = *mLabels.GetAtConst(i);
            label->SetMidiFilter(RCPtr<LIMidiFilter>(mFilter.Get()));
            label->SetEnableMidiInput(true);
        }
        // The MIDI monitor follows once its panel is registered.
    }
    else if (!conditions.IsNull() && (conditions->LostFocus() || conditions->LostContainsFocus()))
    {
        for (std::uint32_t i = 0; i < mLabels.GetCount(); ++i)
        {
            const RCPtr<LMidiCommunicatingTestModuleMultiLookLabel>& label = *mLabels.GetAtConst(i);
            label->SendOutputMessages(0);
            label->SetEnableMidiInput(false);
        }
    }
    // The base handles every activation, including one without conditions.
    return LTestModuleView::OnActivate(conditions);
}

template <class T>
void LMidiTestSequenceView<T>::OnChildTestResult(const RCPtr<ITestModule>& child)
{
    for (std::uint32_t i = 0; i < mLabels.GetCount(); ++i)
    {
        const RCPtr<LMidiCommunicatingTestModuleMultiLookLabel>& label = *mLabels.GetAtConst(i);
        // The child arrives through ITestModule, so the label is converted to that base before the
        // pointers are compared.
        if (static_cast<ITestModule*>(label.Get()) != child.Get())
            continue;
        // A result arriving while the page is hidden sends nothing; the next focus gain sends the
        // outputs from the stored result.
        if (!IsVisible(false))
            return;
        const ITestModule::TestResult result = label->GetTestResult();
        if (result == ITestModule::kPassed)
            label->SendOutputMessages(1);
        else if (result == ITestModule::kUntested)
            label->SendOutputMessages(0);
        return;
    }
}

template <class T>
VxRESULT LMidiTestSequenceView<T>::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if constexpr (std::is_same_v<T, ISwitchesTest>)
    {
        if (!key.IsNull())
        {
            // Ctrl+Tab and Enter are consumed here with VXR_OK and never reach the base.
            if (key->key == MakeKeyCode(kCtrlTab))
            {
                DebugTracer::Get().Trace(-1, "LMidiTestSequenceView<ISwitchesTest>::ProcessKey handled Ctrl+Tab");
                return VXR_OK;
            }
            if (key->key == MakeKeyCode(kEnter))
            {
                DebugTracer::Get().Trace(-1, "LMidiTestSequenceView<ISwitchesTest>::ProcessKey handled Enter");
                return VXR_OK;
            }
            if (key->key == MakeKeyCode(kTab))
            {
                // The switches' own Tab would move the focus between labels
                // that take no input: the device view's Ctrl+Tab turns the page.
                key->key = MakeKeyCode(kCtrlTab);
                // The key is rewritten in place, so the base below receives Ctrl+Tab instead of
                // Tab.
                DebugTracer::Get().Trace(-1, "LMidiTestSequenceView<ISwitchesTest>::ProcessKey handled Tab");
            }
        }
    }
    return LTestModuleView::ProcessKey(key);
}

template <class T>
RCPtr<IMidiCommunicatingTestModule> LMidiTestSequenceView<T>::GetMidiCommunicatingTestModule()
{
    return GetMidiCommunicatingTestModule(0);
}

template <class T>
RCPtr<IMidiCommunicatingTestModule> LMidiTestSequenceView<T>::GetMidiCommunicatingTestModule(std::uint32_t index)
{
    // Indexes follow the order of CollectChildTestModules, which is the order of the binding
    // table.
    if (index >= mLabels.GetCount())
        return nullptr;
    return RCPtr<IMidiCommunicatingTestModule>(mLabels.GetAtConst(index)->Get());
}

template <class T>
RCPtr<IMidiMonitor> LMidiTestSequenceView<T>::GetMidiMonitor()
{
    // Asks for an optional child, so a page without a monitor gets null rather than an error.
    return PageSupport::OptionalChild<IMidiMonitor>(*this, "midiMonitor");
}

// These instantiations match the extern declarations in the header, so other files use these four
// classes without instantiating them again.
template class LMidiTestSequenceView<IPlatterTest>;
template class LMidiTestSequenceView<ISwitchesTest>;
template class LMidiTestSequenceView<IPotsTest>;
template class LMidiTestSequenceView<IEncodersTest>;
} // namespace Vx
