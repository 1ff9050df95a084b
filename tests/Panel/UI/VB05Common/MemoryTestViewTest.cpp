/*
 * Tests the memory page's text building over the platform test's simulated device calls and files.
 * FormatMemorySize is checked by itself for how byte counts round to whole gibibytes.
 * MemoryLabelTest describes a small tree in which each row panel carries its LABEL format and the
 * page carries the status texts. It then calls MemoryTestLabelText with the page, a row, a result
 * index and a status. The RAM size comes from the page count and page size, and the eMMC size from
 * a block device found through a by-path link.
 */
#include "Panel/UI/VB05Common/MemoryTestView.h"

#include "tests/Panel/Engine/VB05Common/Platform/PlatformTestSupport.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
using Text = Vx::StringT<char, unsigned short>;
// 2^30 = 1073741824 bytes, the unit the sizes round up to.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(MemorySize, RoundsUpToWholeGibibytes)
{
    struct Case
    {
        std::uint64_t bytes;
        const char* text;
    };
    // 1.5 GiB and 2 GiB + 4096 round up to 2 and 3; 7818182656 bytes is about 7.28 GiB and shows
    // as 8; 0 stays 0 and a single byte gives 1.
    for (const Case& c : {Case{0, "0 GB"}, Case{1, "1 GB"}, Case{kGiB + kGiB / 2, "2 GB"}, Case{2 * kGiB, "2 GB"},
                          Case{2 * kGiB + 4096, "3 GB"}, Case{7818182656u, "8 GB"}})
        EXPECT_EQ(std::string(Vx::VB05::FormatMemorySize(c.bytes).GetCString()), c.text) << c.bytes;
}

// The memory page's rows as the sequence page labels them: the page holds
// the status texts, each row's label its format.
class MemoryLabelTest : public VxTest::PlatformTest
{
protected:
    MemoryLabelTest()
    {
        using Rect = Vx::RectT<double>;
        const auto top = h.Describe("top", nullptr, Rect{0, 0, 400, 200}, "Framework.Panel");
        const auto memory = h.Describe("memoryPage", top, Rect{0, 0, 400, 200}, "Framework.Panel");
        const std::pair<const char*, const char*> rows[] = {
            {"ram", "RAM %s: %s"}, {"emmc", "eMMC %s: %s"}, {"other", "%s %d %s"}};
        for (const auto& [name, format] : rows)
        {
            h.Describe(name, memory, Rect{0, 0, 200, 30}, "Framework.Panel");
            // The factory strings are keyed by "type|name", so each row gets its own format and
            // the page gets the three status texts.
            h.factory->SetString((std::string("Framework.Panel|") + name).c_str(), "LABEL", format);
        }
        const std::pair<const char*, const char*> texts[] = {
            {"TEST_FAILED_LABEL", "failed"}, {"TEST_PASSED_LABEL", "passed"}, {"TEST_TESTING_LABEL", "testing"}};
        for (const auto& [key, text] : texts)
            h.factory->SetString("Framework.Panel|memoryPage", key, text);
        h.CreateTop("top");
        page = h.Find({"memoryPage"});
    }

    std::string Row(const char* label, std::int32_t resultIndex, Vx::ITestModule::TestResult status)
    {
        return Vx::VB05::MemoryTestLabelText(*page, *h.Find({"memoryPage", label}), resultIndex, status).GetCString();
    }

    VxTest::ViewHarness h;
    Vx::RCPtr<Vx::LControl> page;
};

TEST_F(MemoryLabelTest, TheRowsShowTheirSizeBeforeTheStatusAndUnknownWithoutOne)
{
    // 393216 pages of 4096 bytes make 1610612736 bytes, 1.5 GiB, which rounds up to 2 GB.
    mDevice.deviceCalls.physicalPages = 393216; // 1.5 GiB of 4 KiB pages
    mDevice.deviceCalls.pageSize = 4096;
    EXPECT_EQ(Row("ram", 1, Vx::ITestModule::kPassed), "RAM 2 GB: passed");

    // No eMMC node: the size stays unknown.
    VxTest::CaptureStderr capture;
    // Without the block device the size is UNKNOWN, and exactly one assertion comes from
    // MemoryTestView.cpp.
    EXPECT_EQ(Row("emmc", 2, Vx::ITestModule::kFailed), "eMMC UNKNOWN: failed");
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), "MemoryTestView.cpp"), 1);

    // A 2 GiB device, its node and the by-path link to mmcblk1 together let the eMMC row find its
    // size.
    mDevice.deviceCalls.addBlockDevice("/dev/mmcblk1", 2 * kGiB);
    WriteSystemFile("/dev/mmcblk1", "");
    MakeSystemLink("/dev/disk/by-path/platform-ff0f0000.dwmmc", "../../mmcblk1");
    EXPECT_EQ(Row("emmc", 2, Vx::ITestModule::kFailed), "eMMC 2 GB: failed");

    // Any other row has the status alone, and a skin's stray conversion stays
    // as written.
    EXPECT_EQ(Row("other", 3, Vx::ITestModule::kTesting), "testing %d %s");
}
} // namespace
