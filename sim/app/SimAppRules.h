#pragma once

// What sim_app decides by rule, apart from the application it runs: when a
// script's step is due, and the exit status a run ends with.

#include <cstdint>

namespace SimApp
{
// sim_app's own exit statuses; the application's own (0 a normal end, 1 a
// break, 70 a failed start-up, 75 another instance) pass through.
constexpr int kNoPictureStatus = 2;
constexpr int kNotSavedStatus = 3;
constexpr int kStepFailedStatus = 4;
constexpr int kResultsDifferStatus = 5;
constexpr int kNotEndedStatus = 6;
// Bad arguments, an unreadable script or a picture folder that cannot be
// made: the application never ran.  <sysexits.h>'s EX_USAGE, apart from the
// application's break (1).
constexpr int kUsageStatus = 64;

/** Whether a step is due: the time since the first picture has come to the
    step's time plus what the waits before it took.  In 64 bits, as a time
    near 2^32 ms plus the waits would wrap round in 32 and be due at once. */
constexpr bool stepIsDue (std::uint32_t sinceFirstPicture, std::uint32_t stepTime, std::uint64_t waited) noexcept
{
    return sinceFirstPicture >= std::uint64_t { stepTime } + waited;
}

/** The status of a run whose application has not ended in time: the
    failure the run met before (a step, a picture), else kNotEndedStatus. */
constexpr int notEndedStatus (int runFailure) noexcept
{
    return runFailure != 0 ? runFailure : kNotEndedStatus;
}

/** The status sim_app ends with, its first failure: the run's own (a
    picture, a step), met while the application ran; else a repeated run's
    results unlike the first's, found once that run ended; else the
    application's own status. */
constexpr int exitStatus (int runFailure, int soakFailure, int applicationStatus) noexcept
{
    if (runFailure != 0)
        return runFailure;
    return soakFailure != 0 ? soakFailure : applicationStatus;
}
} // namespace SimApp
