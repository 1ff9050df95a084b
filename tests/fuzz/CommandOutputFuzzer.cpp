// A tool's output through what reads it: the command runner's chunks and
// output text, the line tokenizer, the boot loader's variable listing and
// connman's service listing.  None may crash; the tokens are the output's
// lines (empty ones dropped, long ones cut) and the output text is the whole
// output; a variable found is the rest of a line that begins with its name; a
// service found ends its line, and one taken as an id is safe in the shell.
//
// Input: the output, where the byte 01 followed by a count n and a character
// c stands for n x 64 copies of c, so that small inputs reach the long lines.
#include "Panel/Engine/VB05Common/EthernetTest.h"
#include "Panel/Engine/VB05Common/ExternalCommand.h"
#include "Panel/Engine/VB05Common/Platform/VB05Utilities.h"
#include "tests/fuzz/QuietArguments.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using String = Vx::StringT<char, unsigned short>;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Expand(const std::uint8_t* data, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0x01 && i + 2 < size)
        {
            text.append(static_cast<std::size_t>(data[i + 1]) * 64, static_cast<char>(data[i + 2]));
            i += 2;
        }
        else
        {
            text += static_cast<char>(data[i]);
        }
    }
    // What a tool's text can carry through the runner: a zero byte ends it.
    return text.substr(0, text.find('\0'));
}

// The runner's chunks: one line with its line end, or 127 characters of one.
std::vector<std::string> Chunks(const std::string& text)
{
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < text.size();)
    {
        const std::size_t lineEnd = text.find('\n', at);
        const std::size_t end =
            std::min({lineEnd == std::string::npos ? text.size() : lineEnd + 1, at + 127, text.size()});
        chunks.push_back(text.substr(at, end - at));
        at = end;
    }
    return chunks;
}

void Tokenize(const std::string& text, const char* delimiters)
{
    std::vector<std::string> expected;
    std::size_t at = 0;
    while (at <= text.size())
    {
        const std::size_t end = std::min(text.find_first_of(delimiters, at), text.size());
        if (end > at)
            expected.push_back(text.substr(at, std::min<std::size_t>(end - at, Vx::StreamTokenizer::kMaxTokenLength)));
        at = end + 1;
    }

    std::vector<std::string> tokens;
    Vx::ExternalCommandOutputTokenizerSinkToFunctionSet sink(
        nullptr, nullptr, [&](const String& token) { tokens.emplace_back(token.GetCString()); });
    Vx::ExternalCommandOutputTokenizer tokenizer{String(delimiters)};
    tokenizer.SetSink(&sink);
    Vx::ExternalCommand runner(String("true"), false);
    runner.SetSink(&tokenizer);
    runner.OnStart();
    for (const std::string& chunk : Chunks(text))
        runner.OnOutputLine(String(chunk.c_str()));
    runner.OnFinish();
    Check(tokens == expected);
    if (text.size() <= static_cast<std::size_t>(Vx::ExternalCommand::kMaxOutputLength))
        Check(text == runner.GetOutput().GetCString());
}

void FindVariable(const String& output, const std::string& text, const char* name)
{
    String value("unchanged");
    if (!Vx::VB05::FindBootVariable(output, name, value))
    {
        Check(value == "unchanged");
        return;
    }
    const std::string line = std::string(name) + "=" + value.GetCString();
    Check(std::strchr(value.GetCString(), '\n') == nullptr);
    Check(text.rfind(line, 0) == 0 || text.find("\n" + line) != std::string::npos);
}

void ListServices(const String& output, const char* prefix)
{
    const Vx::StringArrayT<char, unsigned short> services = Vx::VB05::ListConnmanServices(output, prefix);
    for (const String& service : services)
    {
        const std::string id = service.GetCString();
        Check(id.rfind(prefix, 0) == 0 && id.find_first_of(" \t\r\n") == std::string::npos);
        if (Vx::VB05::IsConnmanServiceId(service))
            Check(Vx::VB05::QuoteShellArgument(service) == String(("'" + id + "'").c_str()));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // A cut line is traced: keep the trace out of the log.
    return VxFuzz::QuietStandardError(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = Expand(data, size);
    Tokenize(text, "\n");
    Tokenize(text, "\r\n");

    const String output(text.c_str());
    FindVariable(output, text, "ethaddr");
    FindVariable(output, text, "serial#");
    ListServices(output, "wifi_");
    ListServices(output, "ethernet_");
    return 0;
}
