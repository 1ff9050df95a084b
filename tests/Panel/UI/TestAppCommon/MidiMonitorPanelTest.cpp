// The MIDI monitor on the fixture skin: messages from the simulated board
// (or handed to it as the MIDI worker does) become entries of its parameter
// at the idle pass, and the list shows the newest up to the maximum.

#include "Panel/UI/TestAppCommon/MidiMonitorPanel.h"

#include "VxFramework/MidiAndAudio/Midi/MidiNotificationData.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "tests/Panel/UI/TestAppCommon/MidiPageWorld.h"
#include "tests/support/Assertions.h"

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using Vx::RCPtr;
using VxTest::CaptureStderr;

Vx::MidiMessage Message(std::initializer_list<int> bytes)
{
    Vx::MidiMessage message;
    for (const int byte : bytes)
        message.Add(static_cast<signed char>(byte));
    return message;
}

class MidiMonitor : public VxTest::MidiPageWorld
{
public:
    ~MidiMonitor() override
    {
        CloseTop();
        monitor = nullptr;
        bare = nullptr;
    }

    void Start()
    {
        CaptureStderr quiet;
        InstallManager();
        StartEngine();
        CreateMain("monitorMain");
        ASSERT_FALSE(device.IsNull());
        monitor = h.Find<Vx::LMidiMonitorPanel>({"viewDevice", "midiMonitor"});
        bare = h.Find<Vx::LMidiMonitorPanel>({"viewDevice", "bareMonitor"});
        ASSERT_FALSE(monitor.IsNull());
        ASSERT_FALSE(bare.IsNull());
        device->AttachPage(monitor, 40);
        device->AttachPage(bare, 43);
        Settle();
        quiet.Finish();
    }

    // The rows' texts as the list box shows them.
    std::vector<std::string> Rows(const RCPtr<Vx::LMidiMonitorPanel>& panel)
    {
        auto list = VxTest::Part<Vx::LListBox>(RCPtr<Vx::LControl>(panel.Get()), {"listBox"});
        std::vector<std::string> rows;
        for (std::uint32_t i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(list->GetItemText(i).GetCString());
        return rows;
    }

    // The bytes part of each row.
    std::vector<std::string> RowBytes(const RCPtr<Vx::LMidiMonitorPanel>& panel)
    {
        std::vector<std::string> bytes;
        for (const std::string& row : Rows(panel))
            bytes.push_back(row.size() > 14 ? row.substr(14) : row);
        return bytes;
    }

    // Idle passes until the panel shows the count of rows (bounded).
    bool IdleUntilRows(const RCPtr<Vx::LMidiMonitorPanel>& panel, std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (Rows(panel).size() < count && std::chrono::steady_clock::now() < deadline)
        {
            Settle();
            std::this_thread::sleep_for(2ms);
        }
        return Rows(panel).size() == count;
    }

    std::string StatusText()
    {
        return h.Find({"viewDevice", "midiMonitor", "midiStatusLabel"})->GetText().GetCString();
    }

    RCPtr<Vx::LMidiMonitorPanel> monitor;
    RCPtr<Vx::LMidiMonitorPanel> bare;
};

TEST_F(MidiMonitor, ListensOnTheNamedPortAndShowsEachMessageWithItsTime)
{
    Start();
    EXPECT_EQ(monitor->GetMaxNumOfMessages(), 16);
    monitor->SetMidiInputDeviceName(Vx::GetMidiInputPortNameByFunction(0, 0));
    EXPECT_EQ(monitor->SetListening(true), 0);
    EXPECT_EQ(StatusText(), "MIDI connected");
    EXPECT_EQ(monitor->SetListening(true), 1);

    ASSERT_TRUE(board->send({0x90, 0x32, 0x7F}));
    ASSERT_TRUE(board->send({0xC0, 0x05}));
    ASSERT_TRUE(board->send({0xF0, 0x00, 0x3A, 0x51, 0x7F, 0x0E, 0x60, 0x00, 0x00, 0xF7}));
    ASSERT_TRUE(IdleUntilRows(monitor, 3));
    const auto rows = Rows(monitor);
    const std::regex format(R"(\d\d::\d\d::\d\d  : [0-9A-F]+)");
    for (const std::string& row : rows)
        EXPECT_TRUE(std::regex_match(row, format)) << row;
    // The model's empty list (one empty text) is no message: no blank row.
    EXPECT_EQ(RowBytes(monitor), (std::vector<std::string>{"90327F", "C005", "F0003A517F0E600000F7"}));

    // Stopped, nothing more is seen; the entries stay.
    EXPECT_EQ(monitor->SetListening(false), 0);
    EXPECT_EQ(StatusText(), "MIDI disconnected");
    SendAndSettle({{0x90, 0x33, 0x7F}});
    EXPECT_EQ(Rows(monitor).size(), 3u);
    EXPECT_EQ(monitor->SetListening(false), 1);

    // An empty value clears the list.
    Vx::Variant empty;
    empty.SetArray(nullptr, 0);
    monitor->SetValue(Vx::ParamDescriptor(40), empty, 0);
    EXPECT_TRUE(Rows(monitor).empty());
}

TEST_F(MidiMonitor, TheNewestUpToTheMaximumAreKept)
{
    Start();
    monitor->SetMidiInputDeviceName(Vx::GetMidiInputPortNameByFunction(0, 0));
    monitor->SetListening(true);
    // Twenty in one pass, as the MIDI worker hands them over.
    for (int i = 0; i < 20; ++i)
        monitor->HandleMidiMessage(Message({0x90, i, 0x7F}), 0);
    Settle();
    std::vector<std::string> expected;
    for (int i = 4; i < 20; ++i)
    {
        char text[8];
        std::snprintf(text, sizeof text, "90%02X7F", i);
        expected.push_back(text);
    }
    EXPECT_EQ(RowBytes(monitor), expected);
    // Three more push out the three oldest.
    for (int i = 20; i < 23; ++i)
        monitor->HandleMidiMessage(Message({0x90, i, 0x7F}), 0);
    Settle();
    expected.erase(expected.begin(), expected.begin() + 3);
    expected.insert(expected.end(), {"90147F", "90157F", "90167F"});
    EXPECT_EQ(RowBytes(monitor), expected);
    EXPECT_EQ(RawValue(40).GetArrayCount(), 16u);
}

// The MIDI worker queues what arrives while the UI thread is busy elsewhere:
// no more waits than the list keeps, the oldest pushed out and counted.
TEST_F(MidiMonitor, AFloodWaitsNoLongerThanTheListKeeps)
{
    Start();
    monitor->SetMidiInputDeviceName(Vx::GetMidiInputPortNameByFunction(0, 0));
    monitor->SetListening(true);
    const auto rowOf = [](int i) {
        char text[8];
        std::snprintf(text, sizeof text, "90%02X7F", i & 0x7F);
        return std::string(text);
    };
    const auto newest = [&](int end) {
        std::vector<std::string> rows;
        for (int i = end - 16; i < end; ++i)
            rows.push_back(rowOf(i));
        return rows;
    };

    // While the UI thread idles now and then.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 5000; ++i)
            monitor->HandleMidiMessage(Message({0x90, i & 0x7F, 0x7F}), 0);
        done = true;
    });
    while (!done)
        h.Idle();
    worker.join();
    Settle();
    EXPECT_EQ(RowBytes(monitor), newest(5000));
    const std::uint64_t before = monitor->GetDroppedMessageCount();
    EXPECT_LE(before, 5000u - 16u);

    // While it does not idle at all: the queue holds 16, the rest is dropped.
    for (int i = 5000; i < 6000; ++i)
        monitor->HandleMidiMessage(Message({0x90, i & 0x7F, 0x7F}), 0);
    EXPECT_EQ(monitor->GetDroppedMessageCount(), before + 1000 - 16);
    CaptureStderr capture;
    Settle();
    const std::string err = capture.Finish();
    EXPECT_EQ(RowBytes(monitor), newest(6000));
    EXPECT_EQ(RawValue(40).GetArrayCount(), 16u);
    EXPECT_NE(err.find("LMidiMonitorPanel midiMonitor: 984 messages dropped, the newest 16 kept"), std::string::npos)
        << err;
}

TEST_F(MidiMonitor, AMaximumThatIsNoPositiveNumberIsRefused)
{
    Start();
    // The skin's "abc" left the default.
    EXPECT_EQ(bare->GetMaxNumOfMessages(), Vx::LMidiMonitorPanel::kDefaultMaxNumOfMessages);
    CaptureStderr capture;
    for (const int maximum : {0, -5})
    {
        monitor->SetMaxNumOfMessages(maximum);
        EXPECT_EQ(monitor->GetMaxNumOfMessages(), 16) << maximum;
    }
    capture.Finish();
    monitor->SetMidiInputDeviceName(Vx::GetMidiInputPortNameByFunction(0, 0));
    monitor->SetListening(true);
    monitor->HandleMidiMessage(Message({0xB0, 0x11, 0x01}), 0);
    Settle();
    EXPECT_EQ(RowBytes(monitor), (std::vector<std::string>{"B01101"}));
}

TEST_F(MidiMonitor, AutoListeningFollowsTheVisibility)
{
    Start();
    // Auto listening from the skin; no port yet, so nothing opened.
    EXPECT_TRUE(bare->GetAutoSetListening());
    EXPECT_FALSE(bare->IsClientOpen());
    bare->SetMidiInputDeviceName(Vx::GetMidiInputPortNameByFunction(0, 0));
    EXPECT_TRUE(bare->IsClientOpen());
    bare->SetVisible(false);
    EXPECT_FALSE(bare->IsClientOpen());
    EXPECT_FALSE(bare->IsListening());
    bare->SetVisible(true);
    EXPECT_TRUE(bare->IsClientOpen());

    // The same name leaves the client alone; another one replaces it.
    const auto client = bare->GetMidiClient();
    bare->SetMidiInputDeviceName(Vx::GetMidiInputPortNameByFunction(0, 0));
    EXPECT_EQ(bare->GetMidiClient().Get(), client.Get());
    CaptureStderr quiet;
    bare->SetMidiInputDeviceName("No Such Port");
    quiet.Finish();
    EXPECT_NE(bare->GetMidiClient().Get(), client.Get());
    EXPECT_FALSE(bare->IsClientOpen());
    EXPECT_TRUE(bare->IsListening()) << "listening, closed";
}

TEST_F(MidiMonitor, ConnectionNewsOfTheWrongTypeIsReportedAndChangesNothing)
{
    Start();
    monitor->SetMidiInputDeviceName(Vx::GetMidiInputPortNameByFunction(0, 0));
    monitor->SetListening(true);
    const auto center = h.app->GetDefaultNotificationCenter();
    CaptureStderr capture;
    center->PostNotification(Vx::Nid::kMidiInputDeviceConnectionStatusChanged, Vx::MakeRCPtr<Vx::LHolder<int>>(0));
    Settle();
    // Each monitor of the page reports it.
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), "MidiMonitorPanel.cpp"), 2);
    EXPECT_TRUE(monitor->IsClientOpen());

    // Disconnected: closed but still listening; connected again: open.
    center->PostNotification(
        Vx::Nid::kMidiInputDeviceConnectionStatusChanged,
        Vx::MakeRCPtr<Vx::LMidiDeviceConnectionStatusChangedNotification>(Vx::StringT<char, unsigned short>("any"), 1));
    Settle();
    EXPECT_FALSE(monitor->IsClientOpen());
    EXPECT_TRUE(monitor->IsListening());
    center->PostNotification(
        Vx::Nid::kMidiInputDeviceConnectionStatusChanged,
        Vx::MakeRCPtr<Vx::LMidiDeviceConnectionStatusChangedNotification>(Vx::StringT<char, unsigned short>("any"), 0));
    Settle();
    EXPECT_TRUE(monitor->IsClientOpen());
}
} // namespace
