#include "Panel/UI/TestAppCommon/AudioOutTestView.h"

#include "VxFramework/ObjectBase/Exception.h"

using namespace Vx;

LAudioOutTestView::LAudioOutTestView(const RCPtr<LControl>& parent, const Text& name)
    : LTabControlTestModuleView(parent, name)
{
}

LAudioOutTestView::~LAudioOutTestView() = default;

RCPtr<IAudioOutTestConfiguration> LAudioOutTestView::GetConfigurationModule(std::int32_t index)
{
    FindTabControl();
    const RCPtr<LTabControl>& tabControl = GetTabControl();
    if (tabControl.IsNull())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    const RCPtr<LControl> page = tabControl->GetPage(index);
    if (page.IsNull())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    auto* const configuration = dynamic_cast<IAudioOutTestConfiguration*>(page.Get());
    if (configuration == nullptr)
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    return RCPtr<IAudioOutTestConfiguration>(configuration);
}
