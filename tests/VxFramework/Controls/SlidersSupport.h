#pragma once

// What the tests of the sliders and the knob share: a page
// ("Framework.Panel", 800 x 480) in the control harness's window over the
// fixture skin, and descriptors of sliders (three looks: normal, focus
// within, disabled; the markers and thumb parts given) and of knobs (a strip
// of frames from the fixture skin's images, then the focus and disabled
// looks).

#include "tests/support/Assertions.h"
#include "tests/support/ControlHarness.h"
#include "tests/support/NotificationRecorders.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Notification/Holder.h"
#include "VxFramework/Notification/Notification.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace VxTest
{
// The slider's looks: normal, focus within, disabled.
inline constexpr std::uint32_t kSliderLookColours[] = {0xFFB8C4D0u, 0xFF90B0E0u, 0xFFE0E0E0u};
// The knob strip: 64 frames of 32 x 32 side by side.
inline constexpr int kKnobFrames = 64;
inline constexpr int kKnobSide = 32;

// A look whose client part is a picture of the fixture skin (or a part of
// it), stretched over the look.
inline Vx::RCPtr<Vx::LLookDescriptor> ImageLook(const char* image, int x = 0, int y = 0, int width = 0, int height = 0)
{
    Vx::BitmapSource source;
    source.file = (ControlHarness::FixtureFolder() + "/skin/images/" + image).c_str();
    source.x = x;
    source.y = y;
    source.width = width;
    source.height = height;
    const Vx::RCPtr<Vx::LVisualPartDescriptor> part(new Vx::LVisualPartDescriptor(
        image, source, {width, height}, Vx::LVisualPartDescriptor::kStretch, nullptr, 1.0f, Vx::BitmapSource()));
    const Vx::RCPtr<Vx::LLookDescriptor> look = Vx::LLookDescriptor::Create(image);
    look->SetClientPart(Vx::RCPtr<Vx::LDockedPart>(new Vx::LDockedPart(part, Offsets(0, 0, 0, 0))));
    return look;
}

// Where a slider's markers lie (slider content coordinates) and how large the
// thumb is.
struct Track
{
    Vx::PointT<int> start;
    Vx::PointT<int> end;
    Vx::PointT<int> thumbSize{20, 20};
};

class SlidersHarness : public ControlHarness
{
public:
    static constexpr const char* kPageClass = "Framework.Panel";

    SlidersHarness() { page = Describe("page", nullptr, Vx::RectT<double>{0, 0, 800, 480}, kPageClass, 0xFFFFFFFFu); }

    // A slider of the class at the rectangle, its markers where the track
    // says, the thumb a button showing the fixture skin's thumb picture.
    Vx::RCPtr<Vx::LControlDescriptor> DescribeSlider(const char* name, const Vx::RectT<double>& rect,
                                                     const Track& track, const char* className = "Framework.Slider",
                                                     bool withThumbStart = true)
    {
        std::vector<Vx::RCPtr<Vx::LLookDescriptor>> looks;
        for (std::uint32_t colour : kSliderLookColours)
            looks.push_back(LookDescriptor(Offsets(0, 0, 0, 0), nullptr, colour));
        const auto slider = DescribeAt(page, className, name, rect, looks);
        const auto at = [&](const Vx::PointT<int>& corner) {
            return Vx::RectT<double>{static_cast<double>(corner.x), static_cast<double>(corner.y),
                                     static_cast<double>(track.thumbSize.x), static_cast<double>(track.thumbSize.y)};
        };
        if (withThumbStart)
            DescribeAt(slider, "Framework.Button", "thumbStart", at(track.start),
                       {ImageLook("thumb.png", 0, 0, 16, 16)});
        DescribeAt(slider, kPlain, "thumbEnd", at(track.end),
                   {LookDescriptor(Offsets(0, 0, 0, 0), nullptr, 0xFFFF00FFu)});
        return slider;
    }

    // A knob of the fixture strip's frames (or of as many plain looks as
    // frames says, none for 0), then an absent look, the focus ring and the
    // disabled veil.
    Vx::RCPtr<Vx::LControlDescriptor> DescribeKnob(const char* name, const Vx::RectT<double>& rect,
                                                   int frames = kKnobFrames, bool overlays = true)
    {
        std::vector<Vx::RCPtr<Vx::LLookDescriptor>> looks;
        for (int i = 0; i < frames; ++i)
            looks.push_back(frames == kKnobFrames ? ImageLook("knob.png", i * kKnobSide, 0, kKnobSide, kKnobSide)
                                                  : LookDescriptor(Offsets(0, 0, 0, 0), nullptr, 0xFF000000u + i));
        if (overlays)
        {
            looks.push_back(nullptr);
            looks.push_back(ImageLook("knob-focus.png", 0, 0, kKnobSide, kKnobSide));
            looks.push_back(ImageLook("knob-disabled.png", 0, 0, kKnobSide, kKnobSide));
        }
        const auto knob = DescribeAt(page, "Framework.Knob", name, rect, looks);
        knob->GetLayout()->TabStop = 1;
        return knob;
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

    // The replay with its times counted from the clock's present tick.
    void ReplayFrom(const std::string& script)
    {
        std::istringstream in(script);
        std::ostringstream out;
        const std::uint32_t base = app->mTickCount - 1000;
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

    // An arrow key let go: its virtual key without the pressed bit.
    void Release(int virtualKey)
    {
        Vx::KeyCode key;
        key.code = static_cast<std::uint32_t>(virtualKey) << 16;
        window->DispatchKey(Vx::LKeyParam::Create(key, 1));
    }

    Vx::RCPtr<Vx::LControlDescriptor> page;
    Vx::RCPtr<Vx::LControl> top;
};

// A recorder of what a value control sends: NID_VALUE_CHANGE (mValues),
// NID_VALUE_CHANGE_CAPTURE (mFlags) and the key notifications, whose
// parameters KeyParams tells.
inline Vx::RCPtr<Recorder> ListenToValues(const Vx::RCPtr<Vx::LNotificationDistributor>& control)
{
    const auto recorder = Vx::MakeRCPtr<Recorder>();
    recorder->Listen(control, {"NID_VALUE_CHANGE", "NID_VALUE_CHANGE_CAPTURE", "NID_VALUE_CHANGE_KEY_DOWN",
                               "NID_VALUE_CHANGE_KEY_UP"});
    return recorder;
}

// Whether each key notification carried a parameter.
inline std::vector<bool> KeyParams(const Recorder& recorder)
{
    return recorder.HasParamOf({"NID_VALUE_CHANGE_KEY_DOWN", "NID_VALUE_CHANGE_KEY_UP"});
}
} // namespace VxTest
