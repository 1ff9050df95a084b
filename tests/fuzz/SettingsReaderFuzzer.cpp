// Feeds arbitrary text to the settings reader.  Whatever it accepts must write
// out as a document that reads back, and a second round trip must change
// nothing.

#include "VxFramework/Utilities/Storage/XNode.h"
#include "tests/fuzz/QuietArguments.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Every refused input writes its parse error to standard error.
    return VxFuzz::QuietStandardError(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    Vx::XNodeRef error = Vx::XNode::Create(Vx::XNode::kNone);
    Vx::XNodeRef root = Vx::XNode::Parse(text, size, "fuzz", error.Get());
    if (!root)
    {
        if (error->GetText().rfind("XML Load Error \"", 0) != 0)
            std::abort();
        return 0;
    }
    (void)root->WriteToBuffer(Vx::XNode::kWriteVolatile | Vx::XNode::kWriteStateFlags);
    root->Find("a.b[2].c", Vx::XNode::kFindCreateVolatile);

    const std::string first = root->WriteToBuffer(Vx::XNode::kWriteFile);
    Vx::XNodeRef again = Vx::XNode::Parse(first.data(), first.size(), "first", nullptr);
    if (!again)
        VxFuzz::Fail("written document does not read back:\n%s", first.c_str());
    const std::string second = again->WriteToBuffer(Vx::XNode::kWriteFile);
    Vx::XNodeRef third = Vx::XNode::Parse(second.data(), second.size(), "second", nullptr);
    if (!third || third->WriteToBuffer(Vx::XNode::kWriteFile) != second)
        VxFuzz::Fail("round trip is not stable:\n%s", second.c_str());
    return 0;
}
