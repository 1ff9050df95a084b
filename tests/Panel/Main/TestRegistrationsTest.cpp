/*
 * Checks what RegisterTestEngineCreators and RegisterTestCreators put into the engine and test
 * factories that EngineTestBase provides. SetUp fills both factories after the base set-up. Each
 * test then creates engines or tests by id string and checks the class and arguments of what comes
 * back, that two calls give two distinct objects, and that an id registered once refuses a second
 * registration. The MIDI loopback id is the one id with an engine but no test. The last test runs
 * the dummy test through its engine and compares the whole log and the ordered notifications the
 * recorder received.
 */
#include "Panel/Main/TestRegistrations.h"

#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/Engine/TestAppCommon/TestIdentifiers.h"
#include "Panel/Engine/VB05Common/RAMTest.h"
#include "Panel/Engine/VB05Common/StorageTest.h"
#include "Panel/Engine/VB05Common/USBBTest.h"

#include "tests/Panel/Engine/TestAppCommon/EngineTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace VxTest;

namespace
{
using Vx::LTestEngine;

// The factories as start-up fills them.
class RegistrationsTest : public EngineTestBase
{
protected:
    void SetUp() override
    {
        // The base set-up runs before the registrations, which go into the factories it uses.
        EngineTestBase::SetUp();
        Vx::RegisterTestEngineCreators(*sEngineFactory);
        Vx::RegisterTestCreators(*sTestFactory);
    }
};

TEST_F(RegistrationsTest, EveryIdHasItsOwnEngines)
{
    for (const char* id : Vx::kTestIds)
    {
        SCOPED_TRACE(id);
        // Each id is created twice: distinct pointers show the creator makes a fresh engine on
        // each call rather than handing out one shared instance.
        const Vx::RCPtr<LTestEngine> one = sEngineFactory->Create(String(id));
        const Vx::RCPtr<LTestEngine> two = sEngineFactory->Create(String(id));
        ASSERT_FALSE(one.IsNull());
        ASSERT_FALSE(two.IsNull());
        EXPECT_NE(one.Get(), two.Get());
        EXPECT_EQ(std::string(one->GetName().GetCString()), id);
        // Nothing is registered twice.
        EXPECT_EQ(sEngineFactory->Register(String(id), [] { return Vx::RCPtr<LTestEngine>(); }), Vx::VXR_E_FAIL);
    }
}

TEST_F(RegistrationsTest, TheDummyIdMakesANewDummyTestEachTime)
{
    const Vx::RCPtr<Vx::LThreadedTest> one = sTestFactory->Create(String(Vx::TID_DUMMY));
    const Vx::RCPtr<Vx::LThreadedTest> two = sTestFactory->Create(String(Vx::TID_DUMMY));
    // Converting the RCPtr to LDummyTest gives null when the object is of another class, so the
    // assertion checks the type. The defaults expected are a 1000 ms sleep and a configured result
    // of 0.
    const Vx::RCPtr<Vx::LDummyTest> dummy(one);
    ASSERT_FALSE(dummy.IsNull());
    EXPECT_EQ(dummy->GetSleepTime(), 1000);
    EXPECT_EQ(dummy->GetConfiguredResult(), 0);
    EXPECT_NE(one.Get(), two.Get());
}

TEST_F(RegistrationsTest, TheRamIdMakesANewRamTestEachTime)
{
    const Vx::RCPtr<Vx::LThreadedTest> one = sTestFactory->Create(String(Vx::TID_RAM));
    const Vx::RCPtr<Vx::LThreadedTest> two = sTestFactory->Create(String(Vx::TID_RAM));
    EXPECT_FALSE(Vx::RCPtr<Vx::VB05::LRAMTest>(one).IsNull());
    EXPECT_FALSE(Vx::RCPtr<Vx::VB05::LRAMTest>(two).IsNull());
    EXPECT_NE(one.Get(), two.Get());
    // A newly created test reports kResultNotRun until it is started.
    EXPECT_EQ(one->GetResult(), Vx::LThreadedTest::kResultNotRun);
}

// One row an id: the test its creator makes, of its class and with its
// arguments, a new one on every call.  A new creator adds its row.
TEST_F(RegistrationsTest, EachIdMakesItsOwnTestEachTime)
{
    using namespace Vx::VB05;
    // Each case pairs an id with a predicate that checks both the class and the arguments of a
    // created test. The loop calls the predicate on two separate creations.
    struct Case
    {
        const char* id;
        std::function<bool(const Vx::RCPtr<Vx::LThreadedTest>&)> isExpected;
    };
    // Builds a predicate that accepts only an LStorageTestUSB whose disk path equals the given
    // string exactly. The pointer stays valid because each argument is a string literal with
    // static storage.
    const auto usbDisk = [](const char* disk) {
        return [disk](const Vx::RCPtr<Vx::LThreadedTest>& test) {
            const Vx::RCPtr<LStorageTestUSB> usb(test);
            return !usb.IsNull() && std::string(usb->GetDiskPath().GetCString()) == disk;
        };
    };
    const Case cases[] = {
        {Vx::TID_MEDIA_EMMC, [](const auto& test) { return !Vx::RCPtr<LStorageTestInternalFlash>(test).IsNull(); }},
        {Vx::TID_MEDIA_USB_FRONT_1, usbDisk("platform-ff500000.usb-usb-0:1.6:1.0-scsi-0:0:0:0")},
        {Vx::TID_MEDIA_USB_BACK_2, usbDisk("platform-ff500000.usb-usb-0:1.2:1.0-scsi-0:0:0:0")},
        {Vx::TID_MEDIA_USB_BACK_3, usbDisk("platform-ff500000.usb-usb-0:1.1:1.0-scsi-0:0:0:0")},
        {Vx::TID_MEDIA_SATA, usbDisk("platform-ff500000.usb-usb-0:1.4:1.0-scsi-0:0:0:0")},
        {Vx::TID_MEDIA_EXTERNAL_SD, [](const auto& test) { return !Vx::RCPtr<LStorageTestExternalSD>(test).IsNull(); }},
        {Vx::TID_IO_USBB,
         [](const auto& test) {
             // One requirement, USB 3 on the upstream port; the multiplexer ends internal.
             const Vx::RCPtr<LUSBBTestImpl> usbb(test);
             // The count check comes first, so short-circuiting keeps the [0] index in range when
             // there are no requirements.
             return !usbb.IsNull() && usbb->GetRequirements().GetCount() == 1 && usbb->GetRequirements()[0].port == 0 &&
                    usbb->GetRequirements()[0].requirement == LUSBBTestImpl::USB3Connection &&
                    usbb->GetFinalMuxState() == 0;
         }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.id);
        const Vx::RCPtr<Vx::LThreadedTest> one = sTestFactory->Create(String(test.id));
        const Vx::RCPtr<Vx::LThreadedTest> two = sTestFactory->Create(String(test.id));
        EXPECT_TRUE(test.isExpected(one));
        EXPECT_TRUE(test.isExpected(two));
        EXPECT_NE(one.Get(), two.Get());
        EXPECT_EQ(one->GetResult(), Vx::LThreadedTest::kResultNotRun);
        // The engine of the id makes its test through the same factory.
        EXPECT_FALSE(sEngineFactory->Create(String(test.id)).IsNull());
    }
}

// A test creator for every id of kTestIds but the loopback's.
TEST_F(RegistrationsTest, EveryIdButTheLoopbackHasATest)
{
    int made = 0;
    for (const char* id : Vx::kTestIds)
    {
        // The loopback id is skipped, so made counts every other id. The final check demands
        // exactly one skip: with n ids, n - 1 tests must be made, and a second loopback entry in
        // kTestIds would fail it.
        if (std::string(id) == Vx::TID_MIDI_LOOPBACK)
            continue;
        SCOPED_TRACE(id);
        const Vx::RCPtr<Vx::LThreadedTest> test = sTestFactory->Create(String(id));
        ASSERT_FALSE(test.IsNull())
            << "no test creator: a new id gets one in RegisterTestCreators (TestRegistrations.cpp)";
        EXPECT_EQ(test->GetResult(), Vx::LThreadedTest::kResultNotRun);
        ++made;
    }
    EXPECT_EQ(made, static_cast<int>(std::size(Vx::kTestIds)) - 1);
}

// The loopback id has an engine but no test: its engine cannot start.
TEST_F(RegistrationsTest, TheMidiLoopbackEngineCannotStart)
{
    CaptureStderr capture;
    EXPECT_TRUE(sTestFactory->Create(String(Vx::TID_MIDI_LOOPBACK)).IsNull());
    const Vx::RCPtr<LTestEngine> engine = sEngineFactory->Create(String(Vx::TID_MIDI_LOOPBACK));
    ASSERT_FALSE(engine.IsNull());
    // Start fails because the engine's test cannot be made. Two assertions from TestFactory.cpp
    // are expected across the direct creation above and this start, and no notification may be
    // left pending.
    EXPECT_EQ(engine->Start(), Vx::VXR_E_FAIL);
    const std::string err = capture.Finish();
    EXPECT_EQ(AssertionsIn(err, "TestFactory.cpp"), 2) << err;
    EXPECT_EQ(ApplicationCenter()->GetPendingCount(), 0u);
}

// One run of the dummy test through the real threader, engine and centre.
TEST_F(RegistrationsTest, ADummyRunEndToEnd)
{
    const Vx::RCPtr<LTestEngine> engine = sEngineFactory->Create(String(Vx::TID_DUMMY));
    ASSERT_EQ(engine->Start(), Vx::VXR_OK);
    // PumpUntil drives event processing until kTestCompleted has arrived once. Asserting on its
    // result stops the test if completion never comes, instead of comparing a partial log.
    ASSERT_TRUE(PumpUntil([&] { return mRecorder->Count(Vx::Nid::kTestCompleted) == 1; }));

    std::vector<std::string> expected{"Started TID_DUMMY", "This is dummy test message from dummy test",
                                      "Now I'm gonna sleep for 1000 milliseconds"};
    // The dummy test writes 64 numbered messages, #0 to #63, between its sleep notice and its
    // result line.
    for (int i = 0; i < 64; ++i)
        expected.push_back("Dummy log message #" + std::to_string(i));
    expected.push_back("I'm returning the test result 0");
    expected.push_back("Completed TID_DUMMY: succeeded");
    EXPECT_EQ(Lines(engine->GetLog()), expected);

    // One log-changed per line; started after the first, completed last.
    std::vector<Received> notifications{{Vx::Nid::kTestLogChanged, "TID_DUMMY", -100},
                                        {Vx::Nid::kTestStarted, "TID_DUMMY", -100}};
    // Worked count: 3 + 64 + 2 = 69 log lines. That gives one log-changed, then started, then 68
    // further log-changed, then completed: 71 notifications in all.
    for (std::size_t i = 1; i < expected.size(); ++i)
        notifications.push_back({Vx::Nid::kTestLogChanged, "TID_DUMMY", -100});
    notifications.push_back({Vx::Nid::kTestCompleted, "TID_DUMMY", LTestEngine::kResultSucceeded});
    // The whole ordered list is compared, so any extra, missing or reordered notification fails.
    EXPECT_EQ(mRecorder->mReceived, notifications);
}
} // namespace
