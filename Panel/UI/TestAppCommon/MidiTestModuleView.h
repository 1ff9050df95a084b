#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/MidiAndAudio/Midi/MidiFilter.h"
#include "VxFramework/Utilities/Storage/RCPtrArray.h"

#include <cstdint>

namespace Vx
{
// The test page of a group of hardware controls tested by their MIDI
// messages (switches, pots, encoders, the platter).  Its labels judge their
// own input; the page configures them from the device's binding table, shares
// one MIDI filter among them, and switches their input and output messages on
// while it is active and off while it is not.  Its result is its labels'.
// Main thread only.
template <class T>
class LMidiTestSequenceView : public LTestModuleView, public T
{
public:
    LMidiTestSequenceView(const RCPtr<LControl>& parent, const Text& name);
    ~LMidiTestSequenceView() override;

    using LTestModuleView::GetValue;
    using LTestModuleView::SetValue;

    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    VxRESULT Initialize() override;
    void CollectChildTestModules(RCPtrArray<ITestModule>& out) override;
    void OnChildTestResult(const RCPtr<ITestModule>& child) override;

    // Each instance's interface declares one of the two getters, so one of
    // them overrides and the other is new, depending on T.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
    // The first label; null without one.
    virtual RCPtr<IMidiCommunicatingTestModule> GetMidiCommunicatingTestModule();
    // Null when the index is not below the label count.
    virtual RCPtr<IMidiCommunicatingTestModule> GetMidiCommunicatingTestModule(std::uint32_t index);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    // The child "midiMonitor"; null until the monitor's class is registered.
    RCPtr<IMidiMonitor> GetMidiMonitor() override;

    const RCPtrArray<LMidiCommunicatingTestModuleMultiLookLabel>& GetLabels() const noexcept
    {
        return mLabels;
    }
    const RCPtr<LMidiFilterByDenyAllowPrefixLists>& GetMidiFilter() const noexcept
    {
        return mFilter;
    }

private:
    void SetUpFilter();

    RCPtrArray<LMidiCommunicatingTestModuleMultiLookLabel> mLabels;
    RCPtr<LMidiFilterByDenyAllowPrefixLists> mFilter;
};

extern template class LMidiTestSequenceView<IPlatterTest>;
extern template class LMidiTestSequenceView<ISwitchesTest>;
extern template class LMidiTestSequenceView<IPotsTest>;
extern template class LMidiTestSequenceView<IEncodersTest>;
} // namespace Vx
