#pragma once

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/Controls/Panel.h"

#include <cstdint>

namespace Vx
{
// An information panel of version lines: each status label child named after
// a version binding's label shows that version through its "LABEL" format,
// in the failed look when the version could not be read.  While it has idle
// time it reads every version again, at most once a second.
//
// Main thread only; the version getters block it while they run.
class LVersionInfoPanel : public LPanel
{
public:
    // Reads more often than this are skipped.
    static constexpr std::uint64_t kRefreshIntervalMs = 1000;

    LVersionInfoPanel(const RCPtr<LControl>& parent, const Text& name);
    ~LVersionInfoPanel() override;

    // Reads the versions once and asks for idle time.
    VxRESULT Initialize() override;
    VxRESULT ProcessIdle() override;
    // Idle time while visible: asked for when the panel shows, given back
    // when it hides.
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;

    // One read of every version the panel has a line for.
    void RefreshLines();

private:
    // When the lines were last read (PageSupport::NowMs).
    std::int64_t mLastRefresh = 0;
    PageSupport::IdleHolder mIdle{*this};
};
} // namespace Vx
