#pragma once

// For the fuzz targets whose code under test writes to standard error on
// every refused input: called from LLVMFuzzerInitialize, it appends
// "-close_fd_mask=2" to libFuzzer's arguments, so that the trace stays out of
// the log while libFuzzer still reports crashes.  AddArguments appends other
// options the same way.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace VxFuzz
{
// Appends the options to libFuzzer's arguments.  Once per process; the new
// argument list lives for the whole run, as libFuzzer keeps using it.
inline int AddArguments(int* argc, char*** argv, std::initializer_list<const char*> options)
{
    static std::vector<std::string> added(options.begin(), options.end());
    static char** arguments = new char*[static_cast<std::size_t>(*argc) + added.size() + 1];
    for (int i = 0; i < *argc; ++i)
        arguments[i] = (*argv)[i];
    for (std::size_t i = 0; i < added.size(); ++i)
        arguments[static_cast<std::size_t>(*argc) + i] = added[i].data();
    arguments[static_cast<std::size_t>(*argc) + added.size()] = nullptr;
    *argc += static_cast<int>(added.size());
    *argv = arguments;
    return 0;
}

inline int QuietStandardError(int* argc, char*** argv)
{
    return AddArguments(argc, argv, {"-close_fd_mask=2"});
}
} // namespace VxFuzz
