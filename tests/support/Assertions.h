#pragma once

// Counting what a captured standard error holds (CaptureStderr.h): the
// framework's assertions log one line each, "JUCE Assertion failure in
// <file name>:<line>".

#include <string>

namespace VxTest
{
// How often the text holds the pattern, without overlaps.
inline int CountOf(const std::string& text, const std::string& pattern)
{
    int count = 0;
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + pattern.size()))
        ++count;
    return count;
}

// Every assertion line of the text.
inline int AssertionsIn(const std::string& text)
{
    return CountOf(text, "JUCE Assertion failure in ");
}

// The assertion lines that name the file; the log gives the file's name
// without its folders, so a path may be passed.
inline int AssertionsIn(const std::string& text, const std::string& file)
{
    return CountOf(text, "JUCE Assertion failure in " + file.substr(file.rfind('/') + 1) + ":");
}
} // namespace VxTest
