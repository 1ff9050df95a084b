#include "Panel/UI/VB05Common/MemoryTestView.h"

#include "tests/Panel/Engine/VB05Common/Platform/PlatformTestSupport.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Text = Vx::StringT<char, unsigned short>;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(MemorySize, RoundsUpToWholeGibibytes)
{
    struct Case
    {
        std::uint64_t bytes;
        const char* text;
    };
    for (const Case& c : {Case{0, "0 GB"}, Case{1, "1 GB"}, Case{kGiB + kGiB / 2, "2 GB"}, Case{2 * kGiB, "2 GB"},
                          Case{2 * kGiB + 4096, "3 GB"}, Case{7818182656u, "8 GB"}})
        EXPECT_EQ(std::string(Vx::VB05::FormatMemorySize(c.bytes).GetCString()), c.text) << c.bytes;
}

class MemoryLabelTest : public VxTest::PlatformTest
{
};

TEST_F(MemoryLabelTest, TheRowsShowTheirSizeBeforeTheStatusAndUnknownWithoutOne)
{
    mDevice.deviceCalls.physicalPages = 393216; // 1.5 GiB of 4 KiB pages
    mDevice.deviceCalls.pageSize = 4096;
    EXPECT_EQ(std::string(Vx::VB05::MemoryTestLabelText(1, Text("RAM %s: %s"), Text("passed")).GetCString()),
              "RAM 2 GB: passed");

    // No eMMC node: the size stays unknown.
    VxTest::CaptureStderr capture;
    EXPECT_EQ(std::string(Vx::VB05::MemoryTestLabelText(2, Text("eMMC %s: %s"), Text("failed")).GetCString()),
              "eMMC UNKNOWN: failed");
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), "MemoryTestView.cpp"), 1);

    mDevice.deviceCalls.addBlockDevice("/dev/mmcblk1", 2 * kGiB);
    WriteSystemFile("/dev/mmcblk1", "");
    MakeSystemLink("/dev/disk/by-path/platform-ff0f0000.dwmmc", "../../mmcblk1");
    EXPECT_EQ(std::string(Vx::VB05::MemoryTestLabelText(2, Text("eMMC %s: %s"), Text("failed")).GetCString()),
              "eMMC 2 GB: failed");

    // Any other row has the status alone, and a skin's stray conversion stays
    // as written.
    EXPECT_EQ(std::string(Vx::VB05::MemoryTestLabelText(3, Text("%s %d %s"), Text("testing")).GetCString()),
              "testing %d %s");
}
} // namespace
