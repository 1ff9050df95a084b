#pragma once

// What the tests of the text box and the numeric up-down share: the buttons'
// page with a skin built in code, text boxes of twelve looks in a fixed-width
// font ("DejaVu Sans Mono" 14, so that every character is equally wide) and
// typing through the root window's key replay, as the OS window delivers keys:
// the virtual key first, then the character.

#include "tests/VxFramework/Controls/ButtonsSupport.h"

#include "VxFramework/Controls/TextBox.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"

#include <cstdio>
#include <string>
#include <vector>

namespace VxTest
{
// A look of the background with its text (left-aligned, 4 pixels in,
// vertically centred) in the text colour.
inline Vx::RCPtr<Vx::LLookDescriptor> TextBoxLook(std::uint32_t background, std::uint32_t text)
{
    const auto part = [](std::uint32_t argb) {
        const Vx::RCPtr<Vx::LColorizer> colour(new Vx::LColorizer("fill", 0, Vx::Color(argb), 0, 0, 0, 0, Vx::Color()));
        return Vx::RCPtr<Vx::LVisualPartDescriptor>(
            new Vx::LVisualPartDescriptor("part", Vx::BitmapSource(), {1, 1}, 0, colour, 1.0f, Vx::BitmapSource()));
    };
    const Vx::RCPtr<Vx::LLookDescriptor> look = Vx::LLookDescriptor::Create("textBox");
    look->SetClientPart(Vx::RCPtr<Vx::LDockedPart>(new Vx::LDockedPart(part(background), Offsets(0, 0, 0, 0))));
    Vx::LLookDescriptor::TextArea area;
    area.leftAbs = 4;
    area.rightRel = 1.0f;
    area.rightAbs = -4;
    area.bottomRel = 1.0f;
    area.verticalAlignment = 0.5f;
    look->SetTextArea(area, part(text));
    return look;
}

// The twelve looks: normal, hover, under the cue, focused, focused with
// hover, (unused), disabled, (unused, unused), the cue, the selection and the
// selection with hover.
inline std::vector<Vx::RCPtr<Vx::LLookDescriptor>> TextBoxLooks()
{
    return {
        TextBoxLook(0xFFFFFFFFu, 0xFF000000u), TextBoxLook(0xFFF0F0F0u, 0xFF000000u),
        TextBoxLook(0xFFFFFFFFu, 0xFF000000u), TextBoxLook(0xFFFFF8D0u, 0xFF000000u),
        TextBoxLook(0xFFFFF0B0u, 0xFF000000u), TextBoxLook(0xFFFFFFFFu, 0xFF000000u),
        TextBoxLook(0xFFC0C0C0u, 0xFF606060u), TextBoxLook(0xFFFFFFFFu, 0xFF000000u),
        TextBoxLook(0xFFFFFFFFu, 0xFF000000u), TextBoxLook(0xFFFFFFFFu, 0xFF909090u),
        TextBoxLook(0xFF3060C0u, 0xFFFFFFFFu), TextBoxLook(0xFF2040A0u, 0xFFFFFFFFu),
    };
}

class TextBoxHarness : public ButtonsHarness
{
public:
    static constexpr const char* kFont = "DejaVu Sans Mono";

    Vx::RCPtr<Vx::LControlDescriptor> DescribeTextBox(const char* name, const Vx::RectT<double>& rect,
                                                      const Vx::RCPtr<Vx::LControlDescriptor>& parent = nullptr)
    {
        const auto descriptor =
            DescribeAt(parent.IsNull() ? page : parent, "Framework.TextBox", name, rect, TextBoxLooks());
        descriptor->GetSkin()->fontName = kFont;
        descriptor->GetSkin()->fontSize = 14.0f;
        return descriptor;
    }

    // A numeric up-down: its text box, and the up and down buttons stacked
    // at its right.
    Vx::RCPtr<Vx::LControlDescriptor> DescribeNumericUpDown(const char* name, const Vx::RectT<double>& rect,
                                                            bool withParts = true)
    {
        const auto upDown = DescribeWithLooks(name, "Framework.NumericUpDown", rect, 1);
        if (withParts)
        {
            const double buttons = 20.0;
            const double half = rect.height / 2.0;
            DescribeTextBox("textBox", Vx::RectT<double>{0, 0, rect.width - buttons, rect.height}, upDown);
            // Fourteen looks, the pressed ones lighter, each with its
            // button's text ("+" and "-" by their "LABEL").
            std::vector<Vx::RCPtr<Vx::LLookDescriptor>> looks;
            for (int i = 0; i < 14; ++i)
                looks.push_back(TextLook(
                    i % 7 == Vx::LButton::kPressed || i % 7 == Vx::LButton::kPressed + 3 ? 0xFF6080A0u : 0xFF405060u,
                    0xFFFFFFFFu));
            DescribeAt(upDown, "Framework.Button", "buttonUp",
                       Vx::RectT<double>{rect.width - buttons, 0, buttons, half}, looks);
            DescribeAt(upDown, "Framework.Button", "buttonDown",
                       Vx::RectT<double>{rect.width - buttons, half, buttons, half}, looks);
            factory->SetString("Framework.NumericUpDown|buttonUp", "LABEL", "+");
            factory->SetString("Framework.NumericUpDown|buttonDown", "LABEL", "-");
        }
        return upDown;
    }

    // The replay lines of one key: its virtual key with the modifiers.
    static std::string KeyLine(std::uint32_t time, int virtualKey, std::uint32_t modifiers = 0)
    {
        char line[64];
        std::snprintf(line, sizeof line, "%u key 0x%x\n", time, Vx::KeyCode(virtualKey, modifiers).code);
        return line;
    }

    // The virtual key a character's key press carries, as the OS window maps
    // it; 0 for none.
    static int VirtualKeyOf(char character)
    {
        if (character >= 'a' && character <= 'z')
            return character - 'a' + 'A';
        if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9') || character == ' ')
            return character;
        if (character == '.')
            return Vx::Vk::kDecimal;
        if (character == '-')
            return Vx::Vk::kSubtract;
        return 0;
    }

    // Types the text through the root window, one key each 10 ms from now.
    void Type(const std::string& text)
    {
        std::string script;
        std::uint32_t time = 1000;
        for (const char character : text)
        {
            const int virtualKey = VirtualKeyOf(character);
            if (virtualKey != 0)
                script += KeyLine(time, virtualKey);
            char line[64];
            std::snprintf(line, sizeof line, "%u key 0x%x\n", time,
                          Vx::KeyCode(static_cast<unsigned short>(static_cast<unsigned char>(character)), 0).code);
            script += line;
            time += 10;
        }
        ReplayFrom(script);
    }

    // Presses the keys (virtual key with modifiers) one after the other.
    void Press(const std::vector<std::pair<int, std::uint32_t>>& keys)
    {
        std::string script;
        std::uint32_t time = 1000;
        for (const auto& [virtualKey, modifiers] : keys)
        {
            script += KeyLine(time, virtualKey, modifiers);
            time += 10;
        }
        ReplayFrom(script);
    }
};
} // namespace VxTest
