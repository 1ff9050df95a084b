#include "sim/SimTouchScript.h"

#include "sim/SimInput.h"

#include <linux/input-event-codes.h>

#include <charconv>
#include <sstream>

namespace Sim
{

namespace
{
    struct NamedKey
    {
        const char* name;
        uint32_t code;
    };

    constexpr NamedKey namedKeys[] = { { "enter", KEY_ENTER }, { "escape", KEY_ESC }, { "space", KEY_SPACE }, { "tab", KEY_TAB }, { "backspace", KEY_BACKSPACE }, { "up", KEY_UP }, { "down", KEY_DOWN }, { "left", KEY_LEFT }, { "right", KEY_RIGHT }, { "power", KEY_POWER } };

    // The whole word as a decimal number in [0, limit]; nothing else.
    bool readNumber (const std::string& word, uint64_t limit, uint64_t& value)
    {
        if (word.empty() || word.size() > 10)
            return false;
        const auto [end, problem] = std::from_chars (word.data(), word.data() + word.size(), value);
        return problem == std::errc() && end == word.data() + word.size() && value <= limit;
    }

    bool fail (std::string& error, int line, const std::string& why)
    {
        error = "line " + std::to_string (line) + ": " + why;
        return false;
    }
} // namespace

bool TouchScript::parse (const std::string& text, std::vector<TouchStep>& steps, std::string& error)
{
    std::vector<TouchStep> parsed;
    std::istringstream lines (text);
    std::string line;
    int number = 0;
    uint32_t lastTime = 0;
    bool fingerDown = false;
    int downLine = 0;

    while (std::getline (lines, line))
    {
        ++number;
        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        std::istringstream words (line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back (word);

        if (w.empty() || w[0][0] == '#')
            continue;

        TouchStep step;
        step.line = number;
        uint64_t value = 0;

        if (! readNumber (w[0], UINT32_MAX, value))
            return fail (error, number, "\"" + w[0] + "\" is no time in ms");
        step.time = (uint32_t) value;
        if (step.time < lastTime)
            return fail (error, number, "the time goes back");
        if (w.size() < 2)
            return fail (error, number, "no step after the time");

        const std::string& kind = w[1];
        size_t arguments = 0;

        if (kind == "tap" || kind == "down" || kind == "move")
        {
            step.kind = kind == "tap" ? TouchStep::Kind::tap : kind == "down" ? TouchStep::Kind::down
                                                                              : TouchStep::Kind::move;
            arguments = 2;
            if (w.size() < 4)
                return fail (error, number, kind + " needs <x> <y>");

            // Signed, so that a point left of or above the screen is named as such.
            int64_t point[2] {};
            for (int i = 0; i < 2; ++i)
            {
                const std::string& word = w[(size_t) i + 2];
                const bool negative = word.size() > 1 && word[0] == '-';
                if (! readNumber (negative ? word.substr (1) : word, 1000000, value))
                    return fail (error, number, "\"" + word + "\" is no coordinate");
                point[i] = negative ? -(int64_t) value : (int64_t) value;
            }
            if (point[0] < 0 || point[0] >= screenWidth || point[1] < 0 || point[1] >= screenHeight)
                return fail (error, number, "(" + w[2] + ", " + w[3] + ") is off the 1280 x 800 screen");
            step.x = (int) point[0];
            step.y = (int) point[1];

            if (step.kind == TouchStep::Kind::move && ! fingerDown)
                return fail (error, number, "move without a finger down");
            if (step.kind != TouchStep::Kind::move && fingerDown)
                return fail (error, number, "a finger is down already (line " + std::to_string (downLine) + ")");
            if (step.kind == TouchStep::Kind::down)
            {
                fingerDown = true;
                downLine = number;
            }
        }
        else if (kind == "up")
        {
            step.kind = TouchStep::Kind::up;
            if (! fingerDown)
                return fail (error, number, "up without a finger down");
            fingerDown = false;
        }
        else if (kind == "key")
        {
            step.kind = TouchStep::Kind::key;
            arguments = 1;
            if (w.size() < 3)
                return fail (error, number, "key needs a key");
            bool found = false;
            for (const auto& named : namedKeys)
                if (w[2] == named.name)
                {
                    step.keyCode = named.code;
                    found = true;
                }
            if (! found)
            {
                if (! readNumber (w[2], KEY_MAX, value) || value == 0)
                    return fail (error, number, "\"" + w[2] + "\" is no key");
                step.keyCode = (uint32_t) value;
            }
        }
        else
        {
            return fail (error, number, "\"" + kind + "\" is no step (tap, down, move, up, key)");
        }

        if (w.size() != 2 + arguments)
            return fail (error, number, "\"" + w[2 + arguments] + "\" is one word too many");

        lastTime = step.time;
        parsed.push_back (step);
    }

    if (fingerDown)
        return fail (error, downLine, "the finger put down here never lifts");

    steps = std::move (parsed);
    error.clear();
    return true;
}

void TouchScript::replay (SimInput& input, const TouchStep& step)
{
    const double rawX = step.y + 0.5;
    const double rawY = (screenWidth - 1 - step.x) + 0.5;

    switch (step.kind)
    {
        case TouchStep::Kind::tap:
            input.touchDown (0, rawX, rawY);
            input.touchFrame();
            input.touchUp (0);
            input.touchFrame();
            break;
        case TouchStep::Kind::down:
            input.touchDown (0, rawX, rawY);
            input.touchFrame();
            break;
        case TouchStep::Kind::move:
            input.touchMotion (0, rawX, rawY);
            input.touchFrame();
            break;
        case TouchStep::Kind::up:
            input.touchUp (0);
            input.touchFrame();
            break;
        case TouchStep::Kind::key:
            input.tapKey (step.keyCode);
            break;
    }
}

} // namespace Sim
