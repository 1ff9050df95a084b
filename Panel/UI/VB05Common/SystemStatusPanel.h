#pragma once

#include "Panel/Engine/VB05Common/Platform/VB05Processor.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/Utilities/Storage/RCPtrArray.h"

#include <cstdint>

namespace Vx
{
// Live figures of the unit: each core's clock and load, the memory and
// graphics clocks, two thermal zones' temperatures and the number of fingers
// on the touch screen.  The touch count is refreshed every 5 ms, the rest,
// which needs file reads, every 500 ms, from the idle processing that
// Initialize starts and nothing stops.  Main thread only.
class LSystemStatusPanel : public Vx::LPanel
{
public:
    LSystemStatusPanel(const Vx::RCPtr<Vx::LControl>& parent, const Text& name);
    ~LSystemStatusPanel() override;

    Vx::VxRESULT OnActivate(const Vx::RCPtr<Vx::LConditionsParam>& conditions) override;
    Vx::VxRESULT ProcessIdle() override;
    Vx::VxRESULT Initialize() override;
    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override;
    using Vx::LPanel::Unregister;
    Vx::VxRESULT Unregister(const Vx::RCPtr<Vx::LNotificationDistributor>& from, const char* id) override;

    static constexpr std::int64_t kTouchIntervalMs = 5;
    static constexpr std::int64_t kFullIntervalMs = 500;

private:
    void UpdateTouches();
    void UpdateAll();
    void UpdateCpu(std::uint32_t core);
    // The label's "LABEL" filled with the text, or with the panel's
    // "VALUE_FAILED_TO_READ" when failed.
    void ShowValue(Vx::LLabel& label, bool failed, const Text& text);

    Vx::RCPtr<Vx::LNotificationHandler<LSystemStatusPanel>> mHandler;
    Vx::RCPtr<Vx::LLabel> mCpuLabels[Vx::VB05::CPUStat::kCoreCount];
    Vx::RCPtr<Vx::LLabel> mMemoryClockLabel;
    Vx::RCPtr<Vx::LLabel> mGpuClockLabel;
    Vx::RCPtr<Vx::LLabel> mTouchesLabel;
    Vx::RCPtr<Vx::LLabel> mThermalLabels[2];
    std::int64_t mLastFullUpdate = 0;
    std::int64_t mLastTouchUpdate = 0;
    Vx::VB05::CPUStat mCpuStat;
    // The idle request OnActivate made for the panel being shown.
    Vx::PageSupport::IdleHolder mShownIdle{*this};
};
} // namespace Vx
