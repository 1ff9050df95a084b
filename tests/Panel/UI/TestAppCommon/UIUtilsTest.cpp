// Control paths built from names and resolved against a control tree.

#include "Panel/UI/TestAppCommon/UIUtils.h"

#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Vx::RCPtr;
using Text = Vx::StringT<char, unsigned short>;
namespace UIUtils = Vx::UIUtils;

// Tests that build control paths from up to five names, both as a list and as slash-joined text,
// and resolve them from a root control. ControlPaths builds a small tree of plain LControls, and
// TearDown calls RemoveContainedReferences on the root after each test. Names turns a path into
// strings for comparison, and UIUtilsAssertions counts assertions from UIUtils.cpp in captured
// stderr. Each maker and each lookup is checked case by case against the expected names, text,
// controls and assertion counts.
std::vector<std::string> Names(const UIUtils::Path& path)
{
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < path.GetCount(); ++i)
        names.emplace_back(path.GetAtConst(i)->GetCString());
    return names;
}

int UIUtilsAssertions(const std::string& err)
{
    return VxTest::AssertionsIn(err, "UIUtils.cpp");
}

// root { ledGroup { led01USB, pot }, platterGroup }
class ControlPaths : public ::testing::Test
{
protected:
    void TearDown() override { root->RemoveContainedReferences(); }

    RCPtr<Vx::LControl> Make(const RCPtr<Vx::LControl>& parent, const char* name)
    {
        return Vx::MakeRCPtr<Vx::LControl>(parent, Text(name));
    }

    // Members are initialised in declaration order, so each parent exists before its children are
    // made from it.
    RCPtr<Vx::LControl> root = Make(nullptr, "root");
    RCPtr<Vx::LControl> ledGroup = Make(root, "ledGroup");
    RCPtr<Vx::LControl> led = Make(ledGroup, "led01USB");
    RCPtr<Vx::LControl> pot = Make(ledGroup, "pot");
    RCPtr<Vx::LControl> platterGroup = Make(root, "platterGroup");
};

TEST(ControlPath, MakeKeepsTheNamesInOrderWithoutNullOrEmptyOnes)
{
    const struct
    {
        const char* names[5];
        std::vector<std::string> path;
        const char* text;
        int assertions;
    } cases[] = {
        {{"ledGroup", "led01USB", nullptr, nullptr, nullptr}, {"ledGroup", "led01USB"}, "ledGroup/led01USB", 0},
        {{"a", nullptr, "c", nullptr, "e"}, {"a", "c", "e"}, "a/c/e", 0},
        {{"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e"}, "a/b/c/d/e", 0},
        // An empty later name is left out of the list; the text keeps it.
        {{"a", "", "c", nullptr, nullptr}, {"a", "c"}, "a//c", 0},
        // A missing first name: an assertion, the rest still kept.
        {{"", "led01USB", nullptr, nullptr, nullptr}, {"led01USB"}, "/led01USB", 1},
        {{nullptr, "b", "c", nullptr, nullptr}, {"b", "c"}, "/b/c", 2},
    };
    // Null names are dropped from both the list and the text. An empty later name is dropped only
    // from the list, so "a", "", "c" gives the text "a//c". A null first name asserts in both
    // makers, for a total of 2.
    for (const auto& c : cases)
    {
        const auto& n = c.names;
        VxTest::CaptureStderr capture;
        const UIUtils::Path path = UIUtils::MakeControlPath(n[0], n[1], n[2], n[3], n[4]);
        const Text text = UIUtils::MakeControlPathString(n[0], n[1], n[2], n[3], n[4]);
        // The list asserts for an empty or null first name, the text for a
        // null one only.
        EXPECT_EQ(UIUtilsAssertions(capture.Finish()), c.assertions) << c.text;
        EXPECT_EQ(Names(path), c.path) << c.text;
        EXPECT_STREQ(text.GetCString(), c.text);
    }
}

TEST_F(ControlPaths, ANameListLeadsDownOrToNull)
{
    const struct
    {
        std::vector<const char*> names;
        Vx::LControl* expected;
    } cases[] = {
        {{"ledGroup", "led01USB"}, led.Get()},
        {{"ledGroup"}, ledGroup.Get()},
        {{"platterGroup"}, platterGroup.Get()},
        {{}, nullptr},
        {{"ledGroup", "missing"}, nullptr},
        {{"missing", "led01USB"}, nullptr},
        // A name is looked up among direct children only.
        {{"led01USB"}, nullptr},
        {{"ledGroup", "led01USB", "deeper"}, nullptr},
    };
    for (const auto& c : cases)
    {
        UIUtils::Path path;
        for (const char* name : c.names)
            path.Add(Text(name));
        // An empty path gives null rather than the root, and each name must be a direct child of
        // the control reached so far.
        EXPECT_EQ(UIUtils::FindControlByPath(root, path).Get(), c.expected) << testing::PrintToString(c.names);
    }
    UIUtils::Path path = UIUtils::MakeControlPath("ledGroup");
    // A null start gives null even for a path that resolves from root.
    EXPECT_TRUE(UIUtils::FindControlByPath(nullptr, path).IsNull()) << "no start, no control";
}

TEST_F(ControlPaths, ATextPathEndsAtItsFirstEmptySegment)
{
    const struct
    {
        const char* text;
        Vx::LControl* expected;
    } cases[] = {
        {"", nullptr},
        {"ledGroup", ledGroup.Get()},
        {"ledGroup/led01USB", led.Get()},
        {"ledGroup/pot", pot.Get()},
        {"ledGroup/", ledGroup.Get()},
        {"ledGroup//led01USB", ledGroup.Get()},
        {"/ledGroup", root.Get()},
        {"/", root.Get()},
        {"missing", nullptr},
        {"missing/led01USB", nullptr},
        {"ledGroup/missing", nullptr},
        {"ledGroup/missing/", nullptr},
    };
    // The walk stops at the first empty segment and returns the control reached so far.
    // "ledGroup//led01USB" stops at ledGroup, and "/" or "/ledGroup" stop at root, but "" gives
    // null. A missing name gives null even when an empty segment follows it.
    for (const auto& c : cases)
        EXPECT_EQ(UIUtils::FindControlByPathString(root, Text(c.text)).Get(), c.expected) << '"' << c.text << '"';
    EXPECT_TRUE(UIUtils::FindControlByPathString(nullptr, Text("ledGroup")).IsNull());
}
} // namespace
