/*
 * Tests the hot key table and its posting variant. HotKeyManager maps each key code to one
 * notification id and each id to a list of keys. The table is filled by AddHotKey or from the
 * entries of a string table whose names start with a prefix, and refusals during loading are
 * reported on stderr. LGlobalHotKeyManager adds ProcessKey, which posts the id bound to a key,
 * with a key parameter, to the receiver given at construction. Helpers count reports, build
 * character keys and describe the notifications that are delivered.
 */
#include "VxFramework/System/HotKeyManager.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Notification/NotificationClient.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/NotificationRecorders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using String = Vx::StringT<char, unsigned short>;

// Counts the assertion reports from HotKeyManager.cpp in captured stderr.
int CountAssertions(const std::string& err)
{
    return VxTest::AssertionsIn(err, "HotKeyManager.cpp");
}

// A character key: the character's code with the given modifier flags, none by default.
Vx::KeyCode Char(char character, std::uint32_t modifiers = 0)
{
    return Vx::KeyCode(static_cast<unsigned short>(character), modifiers);
}

// Number of interned notification names, read under the notification lock that guards the name
// table; used to show that a call interned nothing.
std::uint32_t InternedCount()
{
    const Vx::ScopedLock lock(Vx::GetNotificationLock());
    return Vx::GetNotificationNameTable().GetCount();
}

// What a queue delivers: the id, and the key parameter's key and value.
std::string DescribeKey(const Vx::ConstRCPtr<Vx::LNotification>& notification)
{
    // Null when the notification has no key parameter, and the description then says "no key".
    const auto* param = dynamic_cast<const Vx::LKeyParam*>(notification->GetParam().Get());
    // Gives, for example, "NID_SAVE Ctrl+VKEY_S 1": the id, the key as text and the parameter's
    // value.
    return std::string(notification->GetId()) + " " +
           (param == nullptr
                ? std::string("no key")
                : std::string(Vx::KeyCodeToText(param->key).GetCString()) + " " + std::to_string(param->value));
}
} // namespace

TEST(HotKeyManager, LoadsTheEntriesOfItsPrefix)
{
    const auto source = Vx::MakeRCPtr<Vx::LStringTable>();
    source->Set("GHK.NID_A", "Ctrl+VKEY_S");
    // The same key in other words: refused, the first binding stays.
    source->Set("GHK.NID_B", "ctrl+vkey_s");
    // The prefix must be followed by a point.
    source->Set("GHKX.NID_C", "VKEY_F1");
    // The id is the text after the last point.
    source->Set("GHK.GROUP.NID_D", "VKEY_F2");
    // Names no key: skipped.
    source->Set("GHK.NID_E", "VKEY_NOSUCHKEY");
    // A different prefix, so this entry is not loaded under "GHK".
    source->Set("LHK.NID_F", "VKEY_F3");
    // A bracketed number binds a character key; the cases below show 97 matching Char('a').
    source->Set("GHK.NID_G", "[97]");
    // The F2 key with Alt is a separate binding from NID_D's plain F2.
    source->Set("GHK.NID_H", "Alt+VKEY_F2");

    Vx::HotKeyManager table;
    VxTest::CaptureStderr capture;
    // Two entries are reported while loading, yet the call as a whole returns VXR_OK.
    EXPECT_EQ(table.LoadFromCreateParams(source, "GHK"), Vx::VXR_OK);
    EXPECT_EQ(CountAssertions(capture.Finish()), 2);

    const struct
    {
        Vx::KeyCode key;
        const char* id;
    } cases[] = {
        {Vx::KeyCode(0x53, Vx::kModifierCtrl), "NID_A"},
        {Vx::KeyCode(0x70, 0), ""},
        {Vx::KeyCode(0x71, 0), "NID_D"},
        {Vx::KeyCode(0x71, Vx::kModifierAlt), "NID_H"},
        {Vx::KeyCode(0x72, 0), ""},
        // A character matches with Shift or Ctrl held, not with Alt.
        {Char('a'), "NID_G"},
        {Char('a', Vx::kModifierShift), "NID_G"},
        {Char('a', Vx::kModifierCtrl), "NID_G"},
        {Char('a', Vx::kModifierAlt), ""},
        {Char('b'), ""},
    };
    // Unbound keys give an empty id; on a failure the key code is printed in hex.
    for (const auto& c : cases)
        EXPECT_STREQ(table.FindNotificationForKey(c.key).GetCString(), c.id) << std::hex << c.key.code;
    // Neither refused entry made an id, and no id is made from the group name in the middle of an
    // entry name.
    EXPECT_FALSE(table.HasHotKey("NID_B"));
    EXPECT_FALSE(table.HasHotKey("NID_E"));
    EXPECT_FALSE(table.HasHotKey("GROUP"));

    // A null source is refused.
    EXPECT_EQ(table.LoadFromCreateParams(nullptr, "GHK"), Vx::VXR_E_INVALIDARG);
}

TEST(HotKeyManager, KeepsOneIdPerKeyAndSeveralKeysPerId)
{
    Vx::HotKeyManager table;
    const Vx::KeyCode f5(0x74, 0);
    const Vx::KeyCode ctrlR(0x52, Vx::kModifierCtrl);
    // One id may take several keys.
    EXPECT_EQ(table.AddHotKey(f5, "NID_REFRESH"), Vx::VXR_OK);
    EXPECT_EQ(table.AddHotKey(ctrlR, "NID_REFRESH"), Vx::VXR_OK);
    // A key can be bound only once, whether again to the same id or to another one; an empty id is
    // refused as well.
    EXPECT_EQ(table.AddHotKey(f5, "NID_REFRESH"), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(table.AddHotKey(f5, "NID_OTHER"), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(table.AddHotKey(Vx::KeyCode(0x75, 0), ""), Vx::VXR_E_INVALIDARG);

    // Keys come back in the order they were added.
    const Vx::Array<Vx::KeyCode> keys = table.GetHotKeys("NID_REFRESH");
    ASSERT_EQ(keys.GetCount(), 2u);
    EXPECT_EQ(keys[0], f5);
    EXPECT_EQ(keys[1], ctrlR);

    // A removed key's id keeps its empty entry.
    EXPECT_EQ(table.RemoveHotKey(f5), Vx::VXR_OK);
    // Removing a key that is no longer bound does nothing.
    EXPECT_EQ(table.RemoveHotKey(f5), Vx::VXR_NOTHING_DONE);
    EXPECT_EQ(table.RemoveHotKey(ctrlR), Vx::VXR_OK);
    EXPECT_TRUE(table.HasHotKey("NID_REFRESH"));
    EXPECT_EQ(table.GetHotKeys("NID_REFRESH").GetCount(), 0u);
    // Once removed, f5 is free again and can take another id.
    EXPECT_EQ(table.AddHotKey(f5, "NID_OTHER"), Vx::VXR_OK);

    // Removing the id drops its entry; a second removal finds nothing, and an empty id is invalid.
    EXPECT_EQ(table.RemoveNotification("NID_REFRESH"), Vx::VXR_OK);
    EXPECT_EQ(table.RemoveNotification("NID_REFRESH"), Vx::VXR_NOTHING_DONE);
    EXPECT_EQ(table.RemoveNotification(""), Vx::VXR_E_INVALIDARG);
    EXPECT_FALSE(table.HasHotKey("NID_REFRESH"));

    // Empty names intern nothing (and assert nothing).
    const std::uint32_t interned = InternedCount();
    VxTest::CaptureStderr capture;
    EXPECT_FALSE(table.HasHotKey(""));
    EXPECT_EQ(table.GetHotKeys("").GetCount(), 0u);
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_EQ(InternedCount(), interned);
}

TEST(GlobalHotKeyManager, PostsTheBoundIdWithTheKeyToItsTarget)
{
    Vx::RCPtr<Vx::LNotificationCenter> center;
    // A private center, so the queue checked below holds only what this test posts.
    Vx::LNotificationCenterManager::CreateCenter(center, "hotkeys");
    const auto recorder = Vx::MakeRCPtr<VxTest::Recorder>(&DescribeKey);
    // Records each NID_SAVE the center delivers, described by DescribeKey.
    recorder->Register(Vx::RCPtr<Vx::LNotificationDistributor>(center), "NID_SAVE", 0);

    // The target is the center's posting receiver, which queues notifications instead of
    // delivering them at once.
    const auto manager =
        Vx::MakeRCPtr<Vx::LGlobalHotKeyManager>(Vx::RCPtr<Vx::LNotificationReceiver>(center->GetPostingReceiver()));
    const Vx::KeyCode ctrlS(0x53, Vx::kModifierCtrl);
    ASSERT_EQ(manager->AddHotKey(ctrlS, "NID_SAVE"), Vx::VXR_OK);

    // Bound to nothing: not handled, nothing queued.
    EXPECT_EQ(manager->ProcessKey(Vx::KeyCode(0x53, 0)), Vx::VXR_NOTHING_DONE);
    EXPECT_EQ(center->GetPendingCount(), 0u);

    // Queued, delivered when the queue is processed.
    EXPECT_EQ(manager->ProcessKey(ctrlS), Vx::VXR_OK);
    EXPECT_TRUE(recorder->mEvents.empty());
    // Processing the queue delivers the notification; its key parameter holds Ctrl+S with the
    // value 1.
    center->ProcessPending(false);
    EXPECT_EQ(recorder->mEvents, std::vector<std::string>{"NID_SAVE Ctrl+VKEY_S 1"});

    recorder->UnregisterAll();

    // Without a target the key still counts as handled; the loss is reported.
    Vx::LGlobalHotKeyManager orphan(nullptr);
    ASSERT_EQ(orphan.AddHotKey(ctrlS, "NID_SAVE"), Vx::VXR_OK);
    VxTest::CaptureStderr capture;
    EXPECT_EQ(orphan.ProcessKey(ctrlS), Vx::VXR_OK);
    EXPECT_EQ(CountAssertions(capture.Finish()), 1);
}
