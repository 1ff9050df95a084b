#pragma once

// What the tests of the buttons, labels, tool tips and the status bar share:
// a page ("Framework.Panel", 800 x 480) in the control harness's window with
// a skin built in code, and descriptors of buttons with one distinct opaque
// colour per look, so that a look shows in a picture and
// GetFirstVisibleLookIndex names it.

#include "tests/support/Assertions.h"
#include "tests/support/ControlHarness.h"
#include "tests/support/NotificationRecorders.h"

#include "VxFramework/Controls/Button.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace VxTest
{
// Look i of a fixture button: hue steps of a colour wheel, darker on the on
// row, so neighbouring looks differ.
inline std::uint32_t LookColour(int index)
{
    static constexpr std::uint32_t kColours[] = {
        0xFF2060C0u, 0xFF3080E0u, 0xFF103070u, 0xFF60A0F0u, 0xFF80C0FFu, 0xFF205090u, 0xFFA0A0A0u,
        0xFFC06020u, 0xFFE08030u, 0xFF703010u, 0xFFF0A060u, 0xFFFFC080u, 0xFF905020u, 0xFF808080u,
    };
    return kColours[index % 14] ^ static_cast<std::uint32_t>((index / 14) * 0x00204000);
}

// A look of one colour with a centred text of another.
inline Vx::RCPtr<Vx::LLookDescriptor> TextLook(std::uint32_t background, std::uint32_t text)
{
    const auto part = [](std::uint32_t argb) {
        const Vx::RCPtr<Vx::LColorizer> colour(new Vx::LColorizer("fill", 0, Vx::Color(argb), 0, 0, 0, 0, Vx::Color()));
        return Vx::RCPtr<Vx::LVisualPartDescriptor>(
            new Vx::LVisualPartDescriptor("part", Vx::BitmapSource(), {1, 1}, 0, colour, 1.0f, Vx::BitmapSource()));
    };
    const Vx::RCPtr<Vx::LLookDescriptor> look = Vx::LLookDescriptor::Create("text");
    look->SetClientPart(Vx::RCPtr<Vx::LDockedPart>(new Vx::LDockedPart(part(background), Offsets(0, 0, 0, 0))));
    Vx::LLookDescriptor::TextArea area;
    area.rightRel = 1.0f;
    area.bottomRel = 1.0f;
    area.horizontalAlignment = 0.5f;
    area.verticalAlignment = 0.5f;
    look->SetTextArea(area, part(text));
    return look;
}

class ButtonsHarness : public ControlHarness
{
public:
    // The page's own class, which names the per-instance parameters of its
    // children ("Framework.Panel|<name>").
    static constexpr const char* kPageClass = "Framework.Panel";

    ButtonsHarness() : ControlHarness(Fixture(""))
    {
        page = Describe("page", nullptr, Vx::RectT<double>{0, 0, 800, 480}, kPageClass, 0xFFFFFFFFu);
    }

    // A control of the class with the given number of looks, each its own
    // colour.
    Vx::RCPtr<Vx::LControlDescriptor> DescribeWithLooks(const char* name, const char* className,
                                                        const Vx::RectT<double>& rect, int looks,
                                                        const Vx::RCPtr<Vx::LControlDescriptor>& parent = nullptr)
    {
        std::vector<Vx::RCPtr<Vx::LLookDescriptor>> list;
        for (int i = 0; i < looks; ++i)
            list.push_back(LookDescriptor(Offsets(0, 0, 0, 0), nullptr, LookColour(i)));
        return DescribeAt(parent.IsNull() ? page : parent, className, name, rect, list);
    }

    Vx::RCPtr<Vx::LControlDescriptor> DescribeButton(const char* name, const Vx::RectT<double>& rect,
                                                     const Vx::RCPtr<Vx::LControlDescriptor>& parent = nullptr)
    {
        return DescribeWithLooks(name, "Framework.Button", rect, 14, parent);
    }

    // A per-instance create parameter of a child of the page.
    void InstanceParam(const char* name, const char* key, const char* value)
    {
        factory->SetString((std::string(kPageClass) + "|" + name).c_str(), key, value);
    }

    Vx::RCPtr<Vx::LControl> CreatePage()
    {
        top = CreateTop("page");
        return top;
    }

    template <class T>
    Vx::RCPtr<T> Get(std::initializer_list<const char*> path) const
    {
        return Part<T>(top, path);
    }

    std::uint32_t Now() const { return app->mTickCount; }

    // The replay with its times counted from the clock's present tick.
    void ReplayFrom(const std::string& script) { ReplaySince(Now(), script); }

    // The replay with its times counted from the tick start.
    void ReplaySince(std::uint32_t start, const std::string& script)
    {
        std::istringstream in(script);
        std::ostringstream out;
        const std::uint32_t base = start - 1000;
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream words(line);
            std::uint32_t time = 0;
            if (!(words >> time))
                continue;
            std::string rest;
            std::getline(words, rest);
            out << time + base << rest << '\n';
        }
        Replay(out.str());
    }

    // Idle passes every step milliseconds (the last one shorter) until the
    // clock has moved on by milliseconds.
    void RunIdle(std::uint32_t milliseconds, std::uint32_t step = 10)
    {
        for (std::uint32_t done = 0; done < milliseconds; done += step)
            IdleAfter(std::min(step, milliseconds - done));
    }

    Vx::RCPtr<Vx::LControlDescriptor> page;
    Vx::RCPtr<Vx::LControl> top;
};

// A recorder that notes the test clock's tick at each notification.
inline Vx::RCPtr<Recorder> MakeTimedRecorder(const HarnessApplication& app)
{
    const auto recorder = Vx::MakeRCPtr<Recorder>();
    recorder->mClock = [&app] { return app.mTickCount; };
    return recorder;
}
} // namespace VxTest
