#pragma once

// For the fuzz targets whose code under test writes to standard error on
// every refused input: called from LLVMFuzzerInitialize, it appends
// "-close_fd_mask=2" to libFuzzer's arguments, so that the trace stays out of
// the log while libFuzzer still reports crashes.  AddArguments appends other
// options the same way.
//
// libFuzzer then points descriptor 2 at /dev/null and writes its own report
// to a copy of it; a target's failing check calls Fail, which writes its
// message to a copy kept here, so the message stands in the log before the
// report of the abort.

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace VxFuzz
{
// Standard error as the process started; -1 until AddArguments ran.
inline int& OriginalStandardError()
{
    static int descriptor = -1;
    return descriptor;
}

// Appends the options to libFuzzer's arguments.  Once per process; the new
// argument list lives for the whole run, as libFuzzer keeps using it.
inline int AddArguments(int* argc, char*** argv, std::initializer_list<const char*> options)
{
    // Taken before libFuzzer reads the options and closes anything.
    if (OriginalStandardError() < 0)
        OriginalStandardError() = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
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

// A failed check: the message (printf's format, a line of its own) to the
// original standard error, then abort for libFuzzer to report the input.
[[noreturn]] __attribute__((format(printf, 1, 2))) inline void Fail(const char* format, ...)
{
    const int descriptor = OriginalStandardError() >= 0 ? OriginalStandardError() : STDERR_FILENO;
    std::va_list arguments;
    va_start(arguments, format);
    vdprintf(descriptor, format, arguments);
    va_end(arguments);
    dprintf(descriptor, "\n");
    std::abort();
}
} // namespace VxFuzz
