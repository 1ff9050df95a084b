// The calibration conversation and the LED looks over the simulated sequencer:
// the board's table read, written, stored and read back, each faulty reply
// refused as the calibration page's read sees it, and the LED test's looks
// shown by the board's LEDs.

#include "Panel/Engine/TestAppCommon/LEDTestConfiguration.h"
#include "Panel/Engine/TestAppCommon/RGBLEDCalibrationProtocol.h"
#include "VxFramework/Utilities/Threading/EventData.h"
#include "sim/SimBoardLeds.h"

#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace VxTest;
using Sim::SimBoardLeds;
using Vx::RCPtr;
using Vx::RGBLEDCalibrationEntries;

namespace
{
constexpr std::uint32_t kReplyTimeoutMs = 500;
// Active sensing: no reply, and delivered after everything the board sent before.
constexpr signed char kMarker = static_cast<signed char>(0xFE);

// Offers every message to the parser, as the calibration page does; a reply
// it takes ends the wait.
class CalibrationReplies : public Vx::LMidiClientCallbackReceiver
{
public:
    explicit CalibrationReplies(const Vx::MidiDeviceDescription& description) : mDescription(description) {}

    void HandleMidiMessage(const Vx::MidiMessage& message, std::uint32_t /*timeStampMs*/) override
    {
        bool taken = false;
        {
            const std::lock_guard<std::mutex> lock(mLock);
            if (message.GetCount() == 1 && message[0] == kMarker)
                ++mMarkers;
            taken = Vx::Succeeded(Vx::ParseRGBLEDCalibrationDataMessage(mDescription, message, mReceived));
            if (!taken)
                ++mRefused;
        }
        mHandledChanged.notify_all();
        if (taken)
            mReplied.Set();
    }

    int Markers()
    {
        const std::lock_guard<std::mutex> lock(mLock);
        return mMarkers;
    }
    bool WaitForMarkers(int count)
    {
        std::unique_lock<std::mutex> lock(mLock);
        return mHandledChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mMarkers >= count; });
    }

    Vx::Event& Replied() { return mReplied; }
    RGBLEDCalibrationEntries Received()
    {
        const std::lock_guard<std::mutex> lock(mLock);
        return mReceived;
    }
    int Refused()
    {
        const std::lock_guard<std::mutex> lock(mLock);
        return mRefused;
    }

private:
    const Vx::MidiDeviceDescription mDescription;
    std::mutex mLock;
    RGBLEDCalibrationEntries mReceived;
    int mRefused = 0;
    int mMarkers = 0;
    std::condition_variable mHandledChanged;
    Vx::Event mReplied{Vx::Event::kAutoReset};
};

std::vector<SimBoardLeds::Entry> SimTable(const RGBLEDCalibrationEntries& entries)
{
    std::vector<SimBoardLeds::Entry> table;
    for (const auto& entry : entries)
        table.push_back({static_cast<uint8_t>(entry.ledIndex),
                         static_cast<uint8_t>(entry.ledNumber),
                         {static_cast<uint8_t>(entry.color.red), static_cast<uint8_t>(entry.color.green),
                          static_cast<uint8_t>(entry.color.blue)}});
    return table;
}

class CalibrationExchange : public MidiWorld
{
protected:
    void TearDown() override
    {
        if (client != nullptr)
            client->Close();
        client = nullptr;
        replies = nullptr;
        leds.reset();
        MidiWorld::TearDown();
    }

    // The board with LEDs of these options, found as the control surface
    // with the same options, and a client on its ports.
    void Connect(SimBoardLeds::Options options = SimBoardLeds::Options())
    {
        leds = std::make_unique<SimBoardLeds>(sequencer, *board, options);
        UnplugMidiThrough();
        CaptureStderr capture;
        InstallManager();
        auto required = Vx::LMidiManager::GetRequiredFunctions();
        required.GetAt(0)->rgbLedIndexed = options.indexed;
        required.GetAt(0)->rn19Variant = options.rn19Variant;
        ASSERT_EQ(manager->DetectPorts(required), 0) << capture.Finish();
        target = Vx::RGBLEDCalibrationTarget(Vx::MidiDeviceDescription(Vx::GetMidiPortPropertiesByFunction(0, 0)));
        replies = RCPtr<CalibrationReplies>(new CalibrationReplies(target));
        client = Vx::LMidiClient::CreateForFunction(0, 0, replies);
        ASSERT_EQ(client->Open(), 0);
    }

    // Start at a brightness, request, wait for a reply the parser takes:
    // true with the table.
    bool Read(RGBLEDCalibrationEntries& table, double brightness = 1.0)
    {
        EXPECT_EQ(client->Send(Vx::CreateStartRGBLEDCalibrationMessage(target, brightness)), 0);
        replies->Replied().Reset();
        EXPECT_EQ(client->Send(Vx::CreateRequestRGBLEDCalibrationDataMessage(target)), 0);
        if (replies->Replied().Wait(kReplyTimeoutMs) != 0)
            return false;
        table = replies->Received();
        return true;
    }

    // Set, store, and the board has taken both.
    void WriteAndStore(const RGBLEDCalibrationEntries& table)
    {
        EXPECT_EQ(client->Send(Vx::CreateSetRGBLEDCalibrationDataMessage(target, table)), 0);
        EXPECT_EQ(client->Send(Vx::CreateStoreRGBLEDCalibrationDataMessage(target)), 0);
        board->waitUntilIdle();
    }

    // Once the board has sent everything due, a marker from it: when the
    // marker is handled, so is everything before it.
    void Drain()
    {
        ASSERT_TRUE(leds->waitUntilIdle());
        const int markers = replies->Markers();
        ASSERT_TRUE(leds->play({0xFE}));
        ASSERT_TRUE(replies->WaitForMarkers(markers + 1));
    }

    std::unique_ptr<SimBoardLeds> leds;
    Vx::RGBLEDCalibrationTarget target;
    RCPtr<CalibrationReplies> replies;
    RCPtr<Vx::LMidiClient> client;
};
} // namespace

TEST_F(CalibrationExchange, WritesTheTableStoresItAndReadsItBack)
{
    struct Variant
    {
        const char* name;
        SimBoardLeds::Options options;
    };
    for (const Variant& variant : {Variant{"plain", SimBoardLeds::Options()}, Variant{"indexed", {true, false, 0x03}},
                                   Variant{"RN19", {false, true, 0x03}}})
    {
        SCOPED_TRACE(variant.name);
        Connect(variant.options);

        RGBLEDCalibrationEntries table;
        ASSERT_TRUE(Read(table, 0.75));
        EXPECT_EQ(leds->getBrightness(), 75);
        EXPECT_TRUE(leds->isCalibrating());
        ASSERT_EQ(table.size(), 14u);
        EXPECT_EQ(SimTable(table), leds->getTable());
        // An RN19-variant board answers the start as well: no reply of this
        // read may end the next one.
        Drain();

        // Balance two LEDs as the page does and store the result.
        table[1].SetRGB(120, 50, 60);
        table[1].AdjustColorBalance(0, 10);
        table[5].AdjustColorBalance(2, -10);
        WriteAndStore(table);
        EXPECT_EQ(leds->getNumTableWrites(), 1);
        EXPECT_EQ(leds->getNumStores(), 1);
        EXPECT_EQ(leds->getStoredTable(), SimTable(table));
        EXPECT_EQ((std::vector<int>{leds->getTable()[1].color.red, leds->getTable()[1].color.green,
                                    leds->getTable()[1].color.blue}),
                  (std::vector<int>{127, 47, 57}));

        // What the board gives back is what was written.
        RGBLEDCalibrationEntries again;
        ASSERT_TRUE(Read(again));
        EXPECT_EQ(SimTable(again), SimTable(table));
        EXPECT_EQ(replies->Refused(), 1) << "nothing but the replies and the marker came";

        client->Close();
        client = nullptr;
        replies = nullptr;
        leds.reset();
        scope.reset();
        manager = nullptr;
    }
}

TEST_F(CalibrationExchange, OnlyAStoredTableOutlivesAnUnplug)
{
    Connect();
    RGBLEDCalibrationEntries table;
    ASSERT_TRUE(Read(table));
    table[0].SetRGB(1, 2, 3);
    WriteAndStore(table);
    table[0].SetRGB(4, 5, 6);
    EXPECT_EQ(client->Send(Vx::CreateSetRGBLEDCalibrationDataMessage(target, table)), 0);
    board->waitUntilIdle();
    EXPECT_EQ(leds->getTable()[0].color, (SimBoardLeds::Color{4, 5, 6}));

    board->unplug();
    board->plugIn();
    EXPECT_EQ(leds->getTable()[0].color, (SimBoardLeds::Color{1, 2, 3}));
    EXPECT_FALSE(leds->isCalibrating());
}

TEST_F(CalibrationExchange, AFaultyOrMissingReplyIsAFailedReadThatTakesNothing)
{
    Connect();
    struct Case
    {
        const char* name;
        SimBoardLeds::Reply reply;
        std::chrono::milliseconds delay;
        int refusedReplies; // a late reply is taken when it comes, after the read gave up
    };
    const Case cases[] = {
        {"no reply", SimBoardLeds::Reply::none, {}, 0},
        {"too late", SimBoardLeds::Reply::table, std::chrono::milliseconds(700), 0},
        {"another maker", SimBoardLeds::Reply::otherManufacturer, {}, 1},
        {"another product", SimBoardLeds::Reply::otherProduct, {}, 1},
        {"length one more", SimBoardLeds::Reply::lengthOneMore, {}, 1},
        {"not whole entries", SimBoardLeds::Reply::notWholeEntries, {}, 1},
    };
    for (const Case& c : cases)
    {
        leds->setReply(c.reply);
        leds->setReplyDelay(c.delay);
        Drain();
        const int refused = replies->Refused();
        RGBLEDCalibrationEntries table{Vx::RGBLEDCalibrationEntry(7)};
        EXPECT_FALSE(Read(table)) << c.name;
        ASSERT_EQ(table.size(), 1u) << c.name;
        EXPECT_EQ(table[0].ledNumber, 7) << c.name;
        Drain();
        // The marker is refused too.
        EXPECT_EQ(replies->Refused(), refused + c.refusedReplies + 1) << c.name;
    }
    EXPECT_EQ(leds->getNumTableRequests(), 6);

    // A board without entries answers an empty table, which is a table.
    leds->setReply(SimBoardLeds::Reply::noEntries);
    leds->setReplyDelay({});
    RGBLEDCalibrationEntries table{Vx::RGBLEDCalibrationEntry(7)};
    ASSERT_TRUE(Read(table));
    EXPECT_TRUE(table.empty());
}

TEST_F(CalibrationExchange, ThePadsAndTheEncoderAreNoReplies)
{
    Connect();
    for (const Bytes& played : {Bytes{0x90, 0x20, 0x7F}, Bytes{0xB0, 0x06, 0x01}, Bytes{0x80, 0x20, 0x00}})
        ASSERT_TRUE(leds->play(Raw(played)));
    RGBLEDCalibrationEntries table;
    ASSERT_TRUE(Read(table));
    EXPECT_EQ(replies->Refused(), 3);
    EXPECT_EQ(table.size(), 14u);
}

TEST_F(CalibrationExchange, TheBoardsLEDsShowTheLEDTestsLooks)
{
    Connect();
    CaptureStderr capture;
    const Vx::LEDTestConfiguration configuration;
    capture.Finish();

    // Every LED on, one by one, then every test look.
    const auto& bindings = configuration.GetBindings();
    for (std::uint32_t i = 0; i < bindings.GetCount(); ++i)
        EXPECT_EQ(client->SendMessages(bindings.GetAtConst(i)->onLook.messages), 0);
    board->waitUntilIdle();
    EXPECT_EQ(leds->getNoteLed(45), 2) << "led01USB";
    EXPECT_EQ(leds->getNoteLed(48), 2) << "led08USBSDPipe";
    EXPECT_EQ(leds->getRgbLed(0, 11), (SimBoardLeds::Color{127, 127, 127})) << "button05Layer";

    Vx::LEDBinding layer;
    ASSERT_TRUE(configuration.GetBinding(6, layer));
    const std::vector<SimBoardLeds::Color> shown{{127, 0, 0}, {0, 127, 0}, {0, 0, 127}};
    for (std::uint32_t t = 0; t < layer.testLooks.GetCount(); ++t)
    {
        EXPECT_EQ(client->SendMessages(layer.testLooks.GetAtConst(t)->messages), 0);
        board->waitUntilIdle();
        EXPECT_EQ(leds->getRgbLed(0, 11), shown[t]) << t;
    }

    // The single LED's off look, then all off and all on.
    EXPECT_EQ(client->SendMessages(bindings.GetAtConst(0)->offLook.messages), 0);
    board->waitUntilIdle();
    EXPECT_EQ(leds->getNoteLed(45), 0);
    EXPECT_EQ(leds->getNoteLed(46), 2);
    EXPECT_EQ(client->SendMessages(configuration.GetNoteOffMessages()), 0);
    board->waitUntilIdle();
    EXPECT_EQ(leds->getNoteLed(46), 0);
    EXPECT_EQ(leds->getRgbLed(0, 40), (SimBoardLeds::Color{}));
    EXPECT_EQ(client->SendMessages(configuration.GetNoteOnMessages()), 0);
    board->waitUntilIdle();
    EXPECT_EQ(leds->getNoteLed(1), 1);
    EXPECT_EQ(leds->getRgbLed(0, 40), (SimBoardLeds::Color{127, 127, 127}));
}
