#include "Panel/UI/VB05Common/SystemStatusPanel.h"

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Storage/TextSubstitution.h"

#include <string>

namespace Vx
{
LSystemStatusPanel::LSystemStatusPanel(const RCPtr<LControl>& parent, const Text& name) : LPanel(parent, name) {}

LSystemStatusPanel::~LSystemStatusPanel() = default;

VxRESULT LSystemStatusPanel::Initialize()
{
    const VxRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this);
    static constexpr const char* kCpuNames[] = {"cpu0InfoLabel", "cpu1InfoLabel", "cpu2InfoLabel", "cpu3InfoLabel"};
    for (std::uint32_t core = 0; core < VB05::CPUStat::kCoreCount; ++core)
        mCpuLabels[core] = PageSupport::RequiredChild<LLabel>(*this, kCpuNames[core]);
    mMemoryClockLabel = PageSupport::RequiredChild<LLabel>(*this, "memoryClockLabel");
    mGpuClockLabel = PageSupport::RequiredChild<LLabel>(*this, "gpuClockLabel");
    mThermalLabels[0] = PageSupport::RequiredChild<LLabel>(*this, "tempThermalZone1Label");
    mThermalLabels[1] = PageSupport::RequiredChild<LLabel>(*this, "tempThermalZone2Label");
    mTouchesLabel = PageSupport::RequiredChild<LLabel>(*this, "activeTouchesLabel");
    // The first figures then show the load over a real interval.
    mCpuStat.Read();
    RequestIdle();
    return VXR_OK;
}

// Past the panel to the control's own handling: the panel's children are
// labels, none takes a sibling key, and it has no scroll bars, so a sibling
// key of its parent passes it by for the next sibling.
VX_NOTIFICATION_HANDLER_CHAIN_PAST(LSystemStatusPanel, LPanel, LControl, mHandler, IsCreated())

VxRESULT LSystemStatusPanel::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // Only the request made here is released here: the one Initialize made
    // keeps the figures running while the panel is hidden, also when the
    // panel was never reported visible before it was hidden.
    mShownIdle.Follow(conditions);
    return LPanel::OnActivate(conditions);
}

VxRESULT LSystemStatusPanel::ProcessIdle()
{
    const std::int64_t now = PageSupport::NowMs();
    if (now - mLastTouchUpdate >= kTouchIntervalMs)
    {
        mLastTouchUpdate = now;
        UpdateTouches();
    }
    if (now - mLastFullUpdate >= kFullIntervalMs)
    {
        mLastFullUpdate = now;
        UpdateAll();
    }
    return VXR_OK;
}

void LSystemStatusPanel::UpdateTouches()
{
    const RCPtr<LControl> top = GetTopLevelControl();
    const RCPtr<LRootWindow> window = top.IsNull() ? nullptr : top->GetRootWindow();
    if (window.IsNull())
    {
        VX_ASSERT_FALSE();
        ShowValue(*mTouchesLabel, true, Text());
        return;
    }
    ShowValue(*mTouchesLabel, false, Text::Format("%d", window->CountSourcesHolding(1)));
}

void LSystemStatusPanel::UpdateAll()
{
    mCpuStat.Read();
    for (std::uint32_t core = 0; core < VB05::CPUStat::kCoreCount; ++core)
        UpdateCpu(core);

    double rate = 0.0;
    bool read = VB05::GetDDRClockRate(rate);
    ShowValue(*mMemoryClockLabel, !read, Text::Format("%.3f MHz", rate / 1000000.0));
    read = VB05::GetGPUFrequency(rate);
    ShowValue(*mGpuClockLabel, !read, Text::Format("%.0f MHz", rate / 1000000.0));
    for (std::int32_t zone = 0; zone < 2; ++zone)
    {
        double temperature = 0.0;
        read = VB05::GetThermalZoneTemperature(zone + 1, temperature);
        ShowValue(*mThermalLabels[zone], !read, Text::Format("%.1f C", temperature));
    }
}

void LSystemStatusPanel::UpdateCpu(std::uint32_t core)
{
    double frequency = 0.0;
    const bool frequencyRead = VB05::GetCPUFrequency(static_cast<std::int32_t>(core), frequency);
    VB05::CPUTimes deltas{};
    // No time between the two reads gives no load to show, rather than a
    // division by zero.
    const bool loadRead = mCpuStat.GetCPUDelta(core, deltas) && deltas.total != 0;
    const std::uint64_t load = loadRead ? 100 - (deltas.idle * 100) / deltas.total : 0;
    ShowValue(*mCpuLabels[core], !(frequencyRead && loadRead),
              Text::Format("%1.1f GHz %3u%%", frequency / 1000000.0, static_cast<unsigned>(load)));
}

void LSystemStatusPanel::ShowValue(LLabel& label, bool failed, const Text& text)
{
    const Text value = failed ? GetCreateParam("VALUE_FAILED_TO_READ") : text;
    // The format comes from the skin: only its "%s" takes the value.
    label.SetText(SubstituteStrings(label.GetCreateParam("LABEL"), {value}));
}
} // namespace Vx
