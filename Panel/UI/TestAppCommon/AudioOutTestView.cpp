/*
 * Turns the interface's unsigned configuration index into the view's signed tab index and returns
 * that tab page, looked up as an audio output configuration.
 */
#include "Panel/UI/TestAppCommon/AudioOutTestView.h"

using namespace Vx;

LAudioOutTestView::LAudioOutTestView(const RCPtr<LControl>& parent, const Text& name)
    : LTabControlTestModuleView(parent, name)
{
}

LAudioOutTestView::~LAudioOutTestView() = default;

RCPtr<IAudioOutTestConfiguration> LAudioOutTestView::GetConfigurationModule(std::int32_t index)
{
    return GetChild<IAudioOutTestConfiguration>(index);
}
