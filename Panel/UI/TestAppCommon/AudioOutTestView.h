#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/UI/TestAppCommon/TabControlTestModuleView.h"

#include <cstdint>

namespace Vx
{
// The audio output test's page: a tab page per audio output configuration
// (the card at 44100 Hz, then at 96000 Hz), each an audio output
// configuration view that plays while it is shown.  Switching tabs stops
// one signal and starts the other; the view's result is the pages' verdicts
// combined.  Main thread only.
class LAudioOutTestView : public LTabControlTestModuleView, public IAudioOutTest
{
public:
    LAudioOutTestView(const RCPtr<LControl>& parent, const Text& name);
    ~LAudioOutTestView() override;

    using LControl::GetValue;
    using LControl::SetValue;
    using LParameterizedModule::GetValue;
    using LParameterizedModule::SetValue;

    // The tab page of the index as a configuration; null after an assertion
    // without a tab control, without such a page or when the page is no
    // configuration.
    virtual RCPtr<IAudioOutTestConfiguration> GetConfigurationModule(std::int32_t index);
    RCPtr<IAudioOutTestConfiguration> GetAudioOutTestConfiguration(std::uint32_t index) override
    {
        return GetConfigurationModule(static_cast<std::int32_t>(index));
    }
};
} // namespace Vx
