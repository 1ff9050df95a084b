#pragma once

// The touch panel and display pages' world: their fixture skin
// (fixtures/touchpages, read by the pages' world as its skin) in the views'
// harness, the engine without the device library, the simulated sequencer
// with the controller board whose encoder steps the pages, and a system tree
// of its own behind the path seam holding the backlight.

#include "JuceBackend/SystemPath.h"
#include "Panel/UI/VB05Common/CTPTestView.h"
#include "Panel/UI/VB05Common/DisplayTestView.h"
#include "Panel/UI/VB05Common/FollowFingerTestView.h"
#include "Panel/UI/VB05Common/MatchFingerTestView.h"
#include "tests/Panel/UI/TestAppCommon/MidiPageWorld.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace VxTest
{
// The backlight's brightness file; without a device model its range is
// 0 ... 255.
inline constexpr const char* kBacklightFile =
    "/sys/devices/platform/mipi-backlight/backlight/mipi-backlight/brightness";

// A directory tree standing for the system's files while the object lives.
class TouchSystemTree
{
public:
    TouchSystemTree()
    {
        char pattern[] = "/tmp/vx-touchpages-XXXXXX";
        mRoot = ::mkdtemp(pattern);
        mPrevious = Vx::GetSystemPathRoot();
        Vx::SetSystemPathRoot(mRoot);
    }
    ~TouchSystemTree()
    {
        Vx::SetSystemPathRoot(mPrevious);
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    TouchSystemTree(const TouchSystemTree&) = delete;
    TouchSystemTree& operator=(const TouchSystemTree&) = delete;

    void Write(const std::string& systemPath, const std::string& text) const
    {
        const std::filesystem::path file(mRoot + systemPath);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    void Remove(const std::string& systemPath) const { std::filesystem::remove(mRoot + systemPath); }
    std::string Read(const std::string& systemPath) const
    {
        std::ifstream in(mRoot + systemPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string mRoot;
    std::string mPrevious;
};

class TouchPagesWorld : public MidiPageWorld
{
public:
    ~TouchPagesWorld() override
    {
        CloseTop();
        ctp = nullptr;
        display = nullptr;
        follow = nullptr;
        match = nullptr;
    }

    // The pages as the device view holds them: the display test at 49, the
    // touch panel test's two tests at 50 and 51.  Nothing has the focus.
    void Start(const char* backlight = "153")
    {
        if (backlight != nullptr)
            tree.Write(kBacklightFile, backlight);
        CaptureStderr quiet;
        InstallManager();
        StartEngine();
        CreateMain("touchMain");
        ASSERT_FALSE(device.IsNull());
        ctp = h.Find<Vx::LCTPTestView>({"viewDevice", "ctpTest"});
        display = h.Find<Vx::LDisplayTestView>({"viewDevice", "displayView"});
        follow = h.Find<Vx::LFollowFingerTestView>({"followFingerTest"});
        match = h.Find<Vx::LMatchFingerTestView>({"matchFingerTest"});
        ASSERT_FALSE(ctp.IsNull() || display.IsNull() || follow.IsNull() || match.IsNull());
        device->AttachPage(display, 49);
        device->AttachPage(ctp, 50);
        h.Find({"viewDevice", "elsewhere"})->SetFocus(true);
        Settle();
        quiet.Finish();
    }

    // The board's encoder, one detent each, in order.
    void Turn(std::initializer_list<int> detents)
    {
        for (const int detent : detents)
            ASSERT_TRUE(board->send(Detent(detent)));
    }
    // The same, then what the detents moved delivered: a page that does not
    // listen has been handed them and let them go (SendAndSettle).
    void TurnAndSettle(std::initializer_list<int> detents)
    {
        std::vector<std::vector<std::uint8_t>> messages;
        for (const int detent : detents)
            messages.push_back(Detent(detent));
        SendAndSettle(messages);
    }
    static std::vector<std::uint8_t> Detent(int detent)
    {
        return {0xB0, 0x06, static_cast<std::uint8_t>(detent > 0 ? 0x01 : 0x7F)};
    }

    // Idle passes until the condition holds (bounded by 5 s).
    bool IdleUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            Settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    std::string Backlight() const { return tree.Read(kBacklightFile); }
    std::string TextOf(std::initializer_list<const char*> path) const
    {
        const auto control = h.Find(path);
        return control.IsNull() ? std::string("<missing>") : std::string(control->GetText().GetCString());
    }
    bool Shown(std::initializer_list<const char*> path) const
    {
        const auto control = h.Find(path);
        return !control.IsNull() && control->IsVisible(false);
    }

    // First: the path seam points into it before any page reads a file.
    TouchSystemTree tree;
    Vx::RCPtr<Vx::LCTPTestView> ctp;
    Vx::RCPtr<Vx::LDisplayTestView> display;
    Vx::RCPtr<Vx::LFollowFingerTestView> follow;
    Vx::RCPtr<Vx::LMatchFingerTestView> match;
};
} // namespace VxTest
