#pragma once

#include "Panel/Engine/TestAppCommon/ThreadedTest.h"

#include <cstdint>

namespace Vx
{
// Checks that fan 1 reaches the speed expected for a commanded fraction
// (4700 RPM at full speed, within 15 %) within 15 s, then stops the fans.
// Everything runs on the test's worker thread; the port belongs to the run.
class LRN31FanTest : public LThreadedTest
{
public:
    static RCPtr<LRN31FanTest> Create(double speedFraction);

    double GetSpeedFraction() const noexcept { return mSpeedFraction; }

    std::int32_t Abort() override;

protected:
    std::int32_t Run() override;

private:
    explicit LRN31FanTest(double speedFraction);

    const double mSpeedFraction;
};
} // namespace Vx
