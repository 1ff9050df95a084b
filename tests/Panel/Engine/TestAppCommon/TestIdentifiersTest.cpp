// The test ids and the sequence pages' tables by their properties: every id
// once, every bound id known and given an engine by start-up, every binding
// inside its module's parameters with a status label of its own.  Each
// property is shown catching its fault on a small broken table; a sample row
// per page pins the parameter layout the device's tree fixes.

#include "Panel/Engine/TestAppCommon/TestIdentifiers.h"
#include "Panel/Main/TestRegistrations.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace
{
using String = Vx::StringT<char, unsigned short>;
using Problems = std::vector<std::string>;

bool Mentions(const Problems& problems, const std::string& text)
{
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& problem) { return problem.find(text) != std::string::npos; });
}

std::string Shown(const Problems& problems)
{
    std::string text;
    for (const std::string& problem : problems)
        text += problem + "\n";
    return text;
}

// Empty and repeated ids.
Problems IdProblems(std::span<const char* const> ids)
{
    Problems problems;
    std::set<std::string> seen;
    for (const char* id : ids)
    {
        if (id == nullptr || *id == '\0')
            problems.push_back("an empty test id");
        else if (!seen.insert(id).second)
            problems.push_back(std::string(id) + " twice in the ids");
    }
    return problems;
}

struct PageTable
{
    const char* name;
    const Vx::TestGroupTable& sequence;
    // The module's parameters in the tree.
    std::uint32_t parameters;
};

// A page's bindings against the known ids and its module's parameters.
// Index 0 is the page's own result, so each test's result and log are two
// indexes in 1 .. parameters - 1 that no other binding of the page uses, and
// together they use every one (1 + 2 parameters per test).  Each status label
// is named once on the page; no stage is empty, and no binding names a
// button.
Problems BindingProblems(const PageTable& page, const std::set<std::string>& known)
{
    Problems problems;
    const std::string name = page.name;
    std::set<std::int32_t> indexes;
    std::set<std::string> labels;
    std::uint32_t tests = 0;
    const auto checkIndex = [&](const std::string& id, const char* what, std::int32_t index) {
        if (index < 1 || index >= static_cast<std::int32_t>(page.parameters))
            problems.push_back(name + ": " + id + "'s " + what + " parameter " + std::to_string(index) +
                               " is outside 1.." + std::to_string(page.parameters - 1) + " of the module's " +
                               std::to_string(page.parameters) + " parameters");
        else if (!indexes.insert(index).second)
            problems.push_back(name + ": " + id + "'s " + what + " parameter " + std::to_string(index) +
                               " is another binding's too");
    };
    for (std::uint32_t g = 0; g < page.sequence.count; ++g)
    {
        const Vx::TestGroup& group = page.sequence.groups[g];
        if (group.count == 0)
            problems.push_back(name + ": stage " + std::to_string(g) + " is empty");
        for (std::uint32_t i = 0; i < group.count; ++i)
        {
            const Vx::TestBinding& binding = group.bindings[i];
            const std::string id = binding.testId.GetCString();
            ++tests;
            if (known.count(id) == 0)
                problems.push_back(name + ": " + id + " is no test id (kTestIds)");
            checkIndex(id, "result", binding.resultParamIndex);
            checkIndex(id, "log", binding.logParamIndex);
            const std::string label = binding.statusLabelName.GetCString();
            if (label.empty())
                problems.push_back(name + ": " + id + " has no status label");
            else if (!labels.insert(label).second)
                problems.push_back(name + ": status label " + label + " shows two tests");
            if (!binding.buttonName.IsEmpty())
                problems.push_back(name + ": " + id + " names a button");
        }
    }
    if (page.parameters != 1 + 2 * tests)
        problems.push_back(name + ": " + std::to_string(tests) + " tests use " + std::to_string(1 + 2 * tests) +
                           " parameters, the module has " + std::to_string(page.parameters));
    return problems;
}

std::vector<PageTable> Pages()
{
    return {
        {"memory", Vx::GetMemoryTestSequence(), Vx::IMemoryTest::kOwnParamCount},
        {"media", Vx::GetMediaTestSequence(), Vx::IMediaTests::kOwnParamCount},
        {"motor", Vx::GetMotorTestSequence(), Vx::IMotorTest::kOwnParamCount},
        {"fan", Vx::GetFanTestSequence(), Vx::IFanTest::kOwnParamCount},
        {"I/O", Vx::GetIOTestSequence(), Vx::IIOTests::kOwnParamCount},
    };
}

std::set<std::string> KnownIds()
{
    return std::set<std::string>(std::begin(Vx::kTestIds), std::end(Vx::kTestIds));
}

TEST(TestIdentifiers, EveryIdOnceAndEachGivenItsEngineAtStartUp)
{
    const Problems problems = IdProblems(Vx::kTestIds);
    EXPECT_TRUE(problems.empty()) << Shown(problems);

    const auto engines = Vx::MakeRCPtr<Vx::LTestEngineFactory>();
    Vx::RegisterTestEngineCreators(*engines);
    for (const char* id : Vx::kTestIds)
    {
        const Vx::RCPtr<Vx::LTestEngine> engine = engines->Create(String(id));
        ASSERT_FALSE(engine.IsNull()) << id;
        EXPECT_STREQ(engine->GetName().GetCString(), id);
    }
}

TEST(TestIdentifiers, EveryPageBindsKnownIdsInsideItsModulesParameters)
{
    const std::set<std::string> known = KnownIds();
    std::map<std::string, std::string> pageOf;
    for (const PageTable& page : Pages())
    {
        const Problems problems = BindingProblems(page, known);
        EXPECT_TRUE(problems.empty()) << Shown(problems);
        for (std::uint32_t g = 0; g < page.sequence.count; ++g)
        {
            for (std::uint32_t i = 0; i < page.sequence.groups[g].count; ++i)
            {
                const std::string id = page.sequence.groups[g].bindings[i].testId.GetCString();
                const auto [where, first] = pageOf.emplace(id, page.name);
                EXPECT_TRUE(first) << id << " on the " << where->second << " and the " << page.name << " pages";
            }
        }
    }
    // The dummy and the MIDI loopback run on no page; any other id without
    // one has lost its binding (TestIdentifiers.cpp).
    std::set<std::string> unbound;
    for (const std::string& id : known)
    {
        if (pageOf.count(id) == 0)
            unbound.insert(id);
    }
    EXPECT_EQ(unbound, (std::set<std::string>{Vx::TID_DUMMY, Vx::TID_MIDI_LOOPBACK}))
        << "an id on no sequence page: bind it in TestIdentifiers.cpp, or, for a test a page of its own runs "
           "(TestRunLink), add it to the expected unbound ids here";
}

TEST(TestIdentifiers, EachPagesTableIsOneForTheProcess)
{
    const std::vector<PageTable> first = Pages();
    const std::vector<PageTable> second = Pages();
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(&first[i].sequence, &second[i].sequence) << first[i].name;
}

// The properties catch what a hand edit of the tables gets wrong.
TEST(TestIdentifiers, TheCheckCatchesARepeatedIdAndEveryBrokenBinding)
{
    const char* const repeated[] = {Vx::TID_RAM, Vx::TID_FAN_FULL_SPEED, Vx::TID_RAM};
    EXPECT_TRUE(Mentions(IdProblems(repeated), "TID_RAM twice")) << Shown(IdProblems(repeated));

    const auto bind = [](std::int32_t result, std::int32_t log, const char* id, const char* label) {
        return Vx::TestBinding{result, log, String(id), String(label), String()};
    };
    // Two tests in two stages over a module of five parameters, then one
    // fault at a time.
    const struct
    {
        const char* fault;
        Vx::TestBinding second;
        std::uint32_t parameters;
        const char* problem;
    } cases[] = {
        {"none", bind(2, 4, Vx::TID_MEDIA_EMMC, "eMMC"), 5, nullptr},
        {"unknown id", bind(2, 4, "TID_MEDIA_EMC", "eMMC"), 5, "TID_MEDIA_EMC is no test id"},
        {"past the module", bind(2, 5, Vx::TID_MEDIA_EMMC, "eMMC"), 5, "log parameter 5 is outside 1..4"},
        {"the page's own result", bind(0, 4, Vx::TID_MEDIA_EMMC, "eMMC"), 5, "result parameter 0 is outside"},
        {"index taken", bind(3, 4, Vx::TID_MEDIA_EMMC, "eMMC"), 5, "result parameter 3 is another binding's"},
        {"label taken", bind(2, 4, Vx::TID_MEDIA_EMMC, "ram"), 5, "status label ram shows two tests"},
        {"no label", bind(2, 4, Vx::TID_MEDIA_EMMC, ""), 5, "TID_MEDIA_EMMC has no status label"},
        {"unused parameters", bind(2, 4, Vx::TID_MEDIA_EMMC, "eMMC"), 7, "2 tests use 5 parameters, the module has 7"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fault);
        const Vx::TestBinding first[] = {bind(1, 3, Vx::TID_RAM, "ram")};
        const Vx::TestBinding second[] = {c.second};
        const Vx::TestGroup groups[] = {{first, 1}, {second, 1}};
        const Vx::TestGroupTable sequence{groups, 2};
        const Problems problems = BindingProblems(PageTable{"page", sequence, c.parameters}, KnownIds());
        if (c.problem == nullptr)
        {
            EXPECT_TRUE(problems.empty()) << Shown(problems);
        }
        else
        {
            EXPECT_TRUE(Mentions(problems, c.problem)) << Shown(problems);
        }
    }
}

// Where a page's tests keep their result and log among the module's
// parameters: the tree and what it stores hold them there.  One row a page,
// and where the order of the parameters is not the order of the tests, the
// rows that show it.
TEST(TestIdentifiers, SampleRowsOfTheParameterLayout)
{
    const struct
    {
        const char* page;
        std::uint32_t stage;
        std::int32_t result;
        std::int32_t log;
        const char* id;
        const char* label;
    } rows[] = {
        {"memory", 1, 2, 4, Vx::TID_MEDIA_EMMC, "eMMCMultiTestLabel"},
        {"media", 0, 9, 10, Vx::TID_MEDIA_SATA, "sataTestStatusLabel"},
        {"motor", 3, 4, 8, Vx::TID_MOTOR_BACKWARD_45_RPM, "motorBackward45RpmTestStatusLabel"},
        {"fan", 0, 1, 2, Vx::TID_FAN_FULL_SPEED, "fullSpeedTestStatusLabel"},
        {"I/O", 0, 3, 7, Vx::TID_IO_ETHERNET, "ethernetTestStatusLabel"},
        {"I/O", 1, 2, 6, Vx::TID_IO_WIFI, "wifiTestStatusLabel"},
    };
    const std::vector<PageTable> pages = Pages();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        const auto page = std::find_if(pages.begin(), pages.end(), [&](const PageTable& candidate) {
            return std::string(candidate.name) == row.page;
        });
        ASSERT_TRUE(page != pages.end());
        ASSERT_LT(row.stage, page->sequence.count);
        const Vx::TestGroup& group = page->sequence.groups[row.stage];
        const Vx::TestBinding* const end = group.bindings + group.count;
        const Vx::TestBinding* const binding = std::find_if(
            group.bindings, end, [&](const Vx::TestBinding& candidate) { return candidate.testId == String(row.id); });
        ASSERT_NE(binding, end) << "not in stage " << row.stage << " of the " << row.page << " page";
        EXPECT_EQ(binding->resultParamIndex, row.result);
        EXPECT_EQ(binding->logParamIndex, row.log);
        EXPECT_STREQ(binding->statusLabelName.GetCString(), row.label);
    }
}
} // namespace
