#pragma once

// For the fuzz targets whose code under test writes to standard error on
// every refused input: called from LLVMFuzzerInitialize, it appends
// "-close_fd_mask=2" to libFuzzer's arguments, so that the trace stays out of
// the log while libFuzzer still reports crashes.

#include <cstddef>
#include <string>

namespace VxFuzz
{
// Once per process; the new argument list lives for the whole run, as
// libFuzzer keeps using it.
inline int QuietStandardError(int* argc, char*** argv)
{
    static std::string quiet = "-close_fd_mask=2";
    static char** arguments = new char*[static_cast<std::size_t>(*argc) + 2];
    for (int i = 0; i < *argc; ++i)
        arguments[i] = (*argv)[i];
    arguments[*argc] = quiet.data();
    arguments[*argc + 1] = nullptr;
    *argc += 1;
    *argv = arguments;
    return 0;
}
} // namespace VxFuzz
