/*
 * Reads touch scripts into TouchSteps and replays single steps on the simulated input, board and
 * device. Each line is a time in ms, a step kind and its arguments. Each line is checked against a
 * State that the include files share: time order, whether the board is unplugged, whether the
 * supply is off, and whether the bus was restarted. A script split over several files is therefore
 * checked as one. A text changes the caller's steps and State only when all of it reads. parseFile
 * splits a file at its include lines, parses the pieces in order while recursing into included
 * files, and then checks picture names across everything. Replay carries out the steps the
 * simulation can do itself and returns false for the ones left to the caller.
 */
#include "sim/SimTouchScript.h"

#include "sim/SimControllerBoard.h"
#include "sim/SimInput.h"
#include "sim/SimulatedDevice.h"

#include <linux/input-event-codes.h>

#include <charconv>
#include <filesystem>
#include <fstream>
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

    // Key names a script may use instead of a number. Any other key is given as its decimal code.
    constexpr NamedKey namedKeys[] = { { "enter", KEY_ENTER }, { "escape", KEY_ESC }, { "space", KEY_SPACE }, { "tab", KEY_TAB }, { "backspace", KEY_BACKSPACE }, { "up", KEY_UP }, { "down", KEY_DOWN }, { "left", KEY_LEFT }, { "right", KEY_RIGHT }, { "power", KEY_POWER } };

    // The whole word as a decimal number in [0, limit]; nothing else.
    bool readNumber (const std::string& word, uint64_t limit, uint64_t& value)
    {
        // Ten digits is enough for any limit passed here, and it keeps the text short. from_chars
        // then rejects signs, spaces and trailing text, because the whole word must be used.
        if (word.empty() || word.size() > 10)
            return false;
        const auto [end, problem] = std::from_chars (word.data(), word.data() + word.size(), value);
        return problem == std::errc() && end == word.data() + word.size() && value <= limit;
    }

    bool fail (std::string& error, int line, const std::string& why)
    {
        // Used as "return fail (...)", so every parse error reads "line N: why" and the parse
        // returns false in one statement.
        error = "line " + std::to_string (line) + ": " + why;
        return false;
    }

    // Two hex digits, either case.
    bool readByte (const std::string& word, uint8_t& byte)
    {
        if (word.size() != 2)
            return false;
        unsigned value = 0;
        // from_chars in base 16 takes either case but no "0x" prefix or sign. With exactly two
        // characters the value is at most 0xff.
        const auto [end, problem] = std::from_chars (word.data(), word.data() + 2, value, 16);
        byte = (uint8_t) value;
        return problem == std::errc() && end == word.data() + 2;
    }

    // How many bytes the message starting with the status has; 0 for a
    // System Exclusive message (up to its F7), -1 for no status a message
    // starts with.
    int messageSize (uint8_t status)
    {
        // Data bytes and F7 cannot start a message, and neither can F4 or F5.
        if (status < 0x80 || status == 0xf4 || status == 0xf5 || status == 0xf7)
            return -1;
        if (status < 0xf0)
            return (status & 0xe0) == 0xc0 ? 2 : 3;
        if (status == 0xf0)
            return 0;
        if (status == 0xf1 || status == 0xf3)
            return 2;
        // F2 (song position) takes two data bytes. The other system statuses left, F6 and F8 to
        // FF, stand alone.
        return status == 0xf2 ? 3 : 1;
    }

    // The words as whole messages (the sequencer sends each line on its
    // own, so no running status carries over), else why not.
    bool readMessages (const std::vector<std::string>& words, std::vector<uint8_t>& bytes, std::string& why)
    {
        size_t start = 0; // of the message being read, in words
        int size = 1; // of that message; 0 for System Exclusive
        // Example: "90 40 7f c0 05". The 90 opens a message of 3 bytes, 40 and 7f fall inside it,
        // c0 then opens one of 2 bytes, and 05 ends it.
        for (size_t i = 0; i < words.size(); ++i)
        {
            uint8_t byte = 0;
            if (! readByte (words[i], byte))
            {
                why = "\"" + words[i] + "\" is no byte (two hex digits)";
                return false;
            }
            // A message of size 1, or one that is already full, makes the next word the start of a
            // new message.
            const bool inMessage = i > start && (size == 0 || (int) (i - start) < size);
            if (! inMessage)
            {
                start = i;
                size = messageSize (byte);
                if (size < 0)
                {
                    why = byte < 0x80 ? "\"" + words[i] + "\" starts no message (no status byte)"
                                      : "\"" + words[i] + "\" is no status a message starts with";
                    return false;
                }
            }
            else if (size == 0 && byte == 0xf7)
            {
                // The System Exclusive message gets a definite size, so the next word starts a new
                // message. For "f0 7e f7" the size becomes 3.
                size = (int) (i - start) + 1; // the System Exclusive message ends
            }
            else if (byte >= 0x80)
            {
                // A status byte inside a message is rejected, and that includes a real-time byte
                // inside a System Exclusive message.
                why = "the message from \"" + words[start] + "\" is cut short by \"" + words[i] + "\"";
                return false;
            }
            bytes.push_back (byte);
        }
        // A System Exclusive message with no F7 keeps size 0 and is also cut short.
        if (size == 0 || (int) (words.size() - start) < size)
        {
            why = "the message from \"" + words[start] + "\" is cut short";
            return false;
        }
        return true;
    }

    // The results a wait for a test's result can name: the results table's,
    // and "ended" for any end.
    bool isWaitResult (const std::string& word)
    {
        for (const char* known : { "untested", "failed", "passed", "testing", "inconclusive", "ended" })
            if (word == known)
                return true;
        return false;
    }
} // namespace

std::string TouchStep::where() const
{
    // A step from parse (text) has no file, so only its line is given.
    return file.empty() ? "line " + std::to_string (line) : file + ":" + std::to_string (line);
}

std::string TouchStep::describeWait() const
{
    switch (condition)
    {
        case Condition::result:
            return "the test " + name + " " + (result == "ended" ? std::string ("to end") : "to be " + result);
        case Condition::toolCall:
            // A tool call is described after the switch, from its words.
            break;
        case Condition::page:
            return "the page of " + name + " on the screen";
        case Condition::board:
            return "the board's port open in the application";
        case Condition::bus:
            return "the application letting go of the old bus";
        case Condition::sound:
            return std::to_string (sound) + " ms of sound from the card's outputs";
    }
    std::string call;
    for (const auto& word : words)
        call += (call.empty() ? "" : " ") + word;
    return "a call of \"" + call + "\" in the tools' log";
}

bool TouchScript::parse (const std::string& text, std::vector<TouchStep>& steps, std::string& error)
{
    // A fresh State: the text stands alone, with the board plugged in, the supply on and time
    // starting at 0.
    State state;
    return parse (text, {}, state, steps, error);
}

bool TouchScript::parse (const std::string& text, const std::string& file, State& carried, std::vector<TouchStep>& steps, std::string& error)
{
    std::vector<TouchStep> parsed;
    std::istringstream lines (text);
    std::string line;
    int number = 0;
    // Taken back only when the whole text reads.
    State state = carried;
    // Each time is checked against, and relative times are counted from, the last step's time.
    // That time is carried in the State, so time keeps going forward across included files.
    uint32_t& lastTime = state.lastTime;
    // Where an earlier step was: its line in this text, or its file's too.
    const auto at = [&file] (const std::string& where, int earlier)
    {
        // Only the line is named when the earlier step is in this same text. A step from another
        // file is also named by that file.
        return where == file ? "line " + std::to_string (earlier) : where + ": line " + std::to_string (earlier);
    };
    // The line each finger went down on; 0 while it is up.
    int downLines[TouchStep::maxFingers] {};
    const auto anyDown = [&downLines]() -> int
    {
        for (const int down : downLines)
            if (down != 0)
                return down;
        return 0;
    };

    while (std::getline (lines, line))
    {
        ++number;
        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        std::istringstream words (line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back (word);

        // Blank lines and lines whose first word starts with '#' are skipped, but they still count
        // for the line numbers.
        if (w.empty() || w[0][0] == '#')
            continue;

        TouchStep step;
        step.file = file;
        step.line = number;
        uint64_t value = 0;

        // "+<ms>" counts from the step before, so fragments can be put together.
        const bool relative = w[0][0] == '+';
        if (! readNumber (relative ? w[0].substr (1) : w[0], UINT32_MAX, value)
            || (relative && value > UINT32_MAX - lastTime))
            return fail (error, number, "\"" + w[0] + "\" is no time in ms");
        step.time = (uint32_t) (relative ? lastTime + value : value);
        // A time equal to the previous one is allowed, so several steps can fall on the same ms.
        if (step.time < lastTime)
            return fail (error, number, "the time goes back");
        if (w.size() < 2)
            return fail (error, number, "no step after the time");

        const std::string& kind = w[1];
        size_t arguments = 0;

        if (kind == "tap" || kind == "down" || kind == "move" || kind == "up")
        {
            step.kind = kind == "tap" ? TouchStep::Kind::tap : kind == "down" ? TouchStep::Kind::down
                                                           : kind == "move"   ? TouchStep::Kind::move
                                                                              : TouchStep::Kind::up;
            // tap, down and move take x and y. up takes none, because the finger is already known.
            arguments = step.kind == TouchStep::Kind::up ? 0 : 2;
            if (w.size() < 2 + arguments)
                return fail (error, number, kind + " needs <x> <y>");

            // Signed, so that a point left of or above the screen is named as such.
            int64_t point[2] {};
            for (size_t i = 0; i < arguments; ++i)
            {
                const std::string& word = w[i + 2];
                const bool negative = word.size() > 1 && word[0] == '-';
                if (! readNumber (negative ? word.substr (1) : word, 1000000, value))
                    return fail (error, number, "\"" + word + "\" is no coordinate");
                // "-5" is read as -5 so that the off-screen message below names it. A lone "-" has
                // no digits, so it is no coordinate.
                point[i] = negative ? -(int64_t) value : (int64_t) value;
            }
            if (arguments > 0 && (point[0] < 0 || point[0] >= screenWidth || point[1] < 0 || point[1] >= screenHeight))
                return fail (error, number, "(" + w[2] + ", " + w[3] + ") is off the 1280 x 800 screen");
            step.x = (int) point[0];
            step.y = (int) point[1];

            // A finger other than the first is named by a last word "finger <n>".
            std::string finger = "a finger";
            // A tap always uses finger 0 and takes no finger word. For up, with no coordinates,
            // the finger words are w[2] and w[3].
            if (step.kind != TouchStep::Kind::tap && w.size() >= 4 + arguments && w[2 + arguments] == "finger")
            {
                if (! readNumber (w[3 + arguments], TouchStep::maxFingers - 1, value))
                    return fail (error, number, "\"" + w[3 + arguments] + "\" is no finger (0 to " + std::to_string (TouchStep::maxFingers - 1) + ")");
                step.finger = (int) value;
                finger = "finger " + w[3 + arguments];
                arguments += 2;
            }

            int& downLine = downLines[step.finger];
            if (step.kind == TouchStep::Kind::move && downLine == 0)
                return fail (error, number, "move without " + finger + " down");
            if (step.kind == TouchStep::Kind::up && downLine == 0)
                return fail (error, number, "up without " + finger + " down");
            // A tap needs every finger up, and the error names the line of the first finger down.
            if (step.kind == TouchStep::Kind::tap && anyDown() != 0)
                return fail (error, number, "a finger is down already (line " + std::to_string (anyDown()) + ")");
            if (step.kind == TouchStep::Kind::down && downLine != 0)
                return fail (error, number, (step.finger == 0 ? std::string ("a finger") : finger) + " is down already (line " + std::to_string (downLine) + ")");
            if (step.kind == TouchStep::Kind::down)
                downLine = number;
            if (step.kind == TouchStep::Kind::up)
                downLine = 0;
        }
        else if (kind == "key")
        {
            step.kind = TouchStep::Kind::key;
            arguments = 1;
            if (w.size() < 3)
                return fail (error, number, "key needs a key");
            bool found = false;
            // A name that matches takes its code. Otherwise the word must be a key code from 1 to
            // KEY_MAX.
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
        else if (kind == "midi")
        {
            step.kind = TouchStep::Kind::midi;
            if (w.size() < 3)
                return fail (error, number, "midi needs the bytes the board sends");
            // Every word after "midi" is a byte, so no word is left over for the final count.
            arguments = w.size() - 2;
            std::string why;
            if (! readMessages ({ w.begin() + 2, w.end() }, step.bytes, why))
                return fail (error, number, why);
            // The bytes are checked first, so a bad byte is reported even while the board is
            // unplugged.
            if (state.unplugLine != 0)
                return fail (error, number, "the board is unplugged (" + at (state.unplugFile, state.unplugLine) + ")");
        }
        else if (kind == "unplug" || kind == "plug")
        {
            step.kind = kind == "unplug" ? TouchStep::Kind::unplug : TouchStep::Kind::plug;
            if (step.kind == TouchStep::Kind::unplug && state.unplugLine != 0)
                return fail (error, number, "the board is unplugged already (" + at (state.unplugFile, state.unplugLine) + ")");
            if (step.kind == TouchStep::Kind::plug && state.unplugLine == 0)
                return fail (error, number, "the board is plugged in already");
            // The file goes with the line, so a later error can point into the including or
            // included file where the board was unplugged.
            state.unplugFile = file;
            state.unplugLine = step.kind == TouchStep::Kind::unplug ? number : 0;
        }
        else if (kind == "supply")
        {
            arguments = 1;
            if (w.size() < 3 || (w[2] != "on" && w[2] != "off"))
                return fail (error, number, "supply needs on or off");
            step.kind = w[2] == "off" ? TouchStep::Kind::supplyOff : TouchStep::Kind::supplyOn;
            if (step.kind == TouchStep::Kind::supplyOff && state.supplyOffLine != 0)
                return fail (error, number, "the supply is pulled out already (" + at (state.supplyOffFile, state.supplyOffLine) + ")");
            if (step.kind == TouchStep::Kind::supplyOn && state.supplyOffLine == 0)
                return fail (error, number, "the supply is plugged in already");
            state.supplyOffFile = file;
            state.supplyOffLine = step.kind == TouchStep::Kind::supplyOff ? number : 0;
        }
        else if (kind == "shot")
        {
            step.kind = TouchStep::Kind::shot;
            arguments = 1;
            if (w.size() < 3)
                return fail (error, number, "shot needs the picture's name");
            step.name = w[2];
            // The name may be at most 64 characters of lowercase letters, digits and '-'. It must
            // not start with '-' or with "screen-".
            const bool named = step.name.size() <= 64
                               && step.name.find_first_not_of ("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos
                               && step.name[0] != '-' && step.name.rfind ("screen-", 0) != 0;
            if (! named)
                return fail (error, number, "\"" + step.name + "\" is no picture name (a-z, 0-9, '-'; not screen-)");
            // Checks only this text's steps. parseFile checks duplicates across the files.
            for (const auto& earlier : parsed)
                if (earlier.kind == TouchStep::Kind::shot && earlier.name == step.name)
                    return fail (error, number, "the picture \"" + step.name + "\" is named already (line " + std::to_string (earlier.line) + ")");
        }
        else if (kind == "bus-restart")
        {
            step.kind = TouchStep::Kind::busRestart;
            // Stays set for the rest of the script, so any later "wait bus" is allowed.
            state.busRestarted = true;
        }
        else if (kind == "wait")
        {
            step.kind = TouchStep::Kind::wait;
            // The bound, when given, is the line's last two words.
            size_t end = w.size();
            // A trailing "within" with no number after it gets an error of its own, before it
            // could be taken for part of the condition.
            if (w.back() == "within")
                return fail (error, number, "within needs the bound in ms");
            // "within <ms>" is taken from the end only when at least one word comes between it and
            // "wait". "wait within 5" is read as a kind named "within".
            if (end >= 4 && w[end - 2] == "within")
            {
                if (! readNumber (w[end - 1], TouchStep::maxWithin, value) || value == 0)
                    return fail (error, number, "\"" + w[end - 1] + "\" is no bound in ms (1 to " + std::to_string (TouchStep::maxWithin) + ")");
                step.within = (uint32_t) value;
                end -= 2;
            }
            const std::string what = w.size() >= 3 ? w[2] : std::string();
            // The words a kind takes after its name.
            size_t taken = 0;
            if (what == "test" || what == "page")
            {
                step.condition = what == "test" ? TouchStep::Condition::result : TouchStep::Condition::page;
                // test takes a path and a result, and page takes a path. board and bus take no
                // words, sound takes one, and tool takes the rest.
                taken = what == "test" ? 2 : 1;
                if (end < 3 + taken)
                    return fail (error, number, what == "test" ? "wait test needs the test's path and a result" : "wait page needs the test's path");
                step.name = w[3];
                // A path has no empty names: no "//", and no '/' at either end. A single name with
                // no '/' is allowed.
                const bool path = step.name.find ("//") == std::string::npos && step.name.front() != '/' && step.name.back() != '/';
                if (! path)
                    return fail (error, number, "\"" + step.name + "\" is no test's path (names joined by '/')");
                if (what == "test")
                {
                    step.result = w[4];
                    if (! isWaitResult (step.result))
                        return fail (error, number, "\"" + step.result + "\" is no result (untested, failed, passed, testing, inconclusive, ended)");
                }
            }
            else if (what == "tool")
            {
                step.condition = TouchStep::Condition::toolCall;
                if (end < 4)
                    return fail (error, number, "wait tool needs the tool's name");
                if (w[3].find ('/') != std::string::npos)
                    return fail (error, number, "\"" + w[3] + "\" is no tool's name (no '/')");
                // The tool's name and its arguments are kept as words, up to the bound if one was
                // given. That way taken uses every word, and a tool can never have a word too
                // many.
                step.words.assign (w.begin() + 3, w.begin() + (std::ptrdiff_t) end);
                taken = end - 3;
            }
            else if (what == "board")
            {
                step.condition = TouchStep::Condition::board;
                if (state.unplugLine != 0)
                    return fail (error, number, "the board is unplugged (" + at (state.unplugFile, state.unplugLine) + ")");
            }
            else if (what == "bus")
            {
                step.condition = TouchStep::Condition::bus;
                if (! state.busRestarted)
                    return fail (error, number, "wait bus needs a bus-restart before it");
            }
            else if (what == "sound")
            {
                step.condition = TouchStep::Condition::sound;
                taken = 1;
                if (end < 4)
                    return fail (error, number, "wait sound needs how long in ms");
                if (! readNumber (w[3], TouchStep::maxWithin, value) || value == 0)
                    return fail (error, number, "\"" + w[3] + "\" is no length of sound in ms (1 to " + std::to_string (TouchStep::maxWithin) + ")");
                step.sound = (uint32_t) value;
            }
            else
            {
                return fail (error, number, "wait needs test <path> <result>, tool <tool> [<argument> ...], page <path>, board, bus or sound <ms>");
            }
            // A word before "within" that the kind does not take. "wait board extra" fails here
            // naming "extra".
            if (end > 3 + taken)
                return fail (error, number, "\"" + w[3 + taken] + "\" is one word too many");
            // By this point the words have been checked against end, so the whole line counts as
            // used.
            arguments = w.size() - 2;
        }
        else
        {
            return fail (error, number, "\"" + kind + "\" is no step (tap, down, move, up, key, midi, unplug, plug, shot, supply, bus-restart, wait)");
        }

        // The first word that the step does not take is named.
        if (w.size() != 2 + arguments)
            return fail (error, number, "\"" + w[2 + arguments] + "\" is one word too many");

        lastTime = step.time;
        parsed.push_back (step);
    }

    // The error is placed on the line where the finger went down, not at the end of the text.
    if (anyDown() != 0)
        return fail (error, anyDown(), "the finger put down here never lifts");

    steps = std::move (parsed);
    // State and steps are taken back only here, so a failed text leaves the caller's steps and
    // State as they were.
    carried = state;
    error.clear();
    return true;
}

bool TouchScript::parseFile (const std::string& path, std::vector<TouchStep>& steps, std::string& error)
{
    std::vector<TouchStep> all;
    State state;
    if (! parseFile (path, 0, state, all, error))
        return false;

    // Each pair of steps is compared, so a name shot in one file and again in another, or again in
    // a later piece of the same file, is caught.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (all[i].kind == TouchStep::Kind::shot && all[j].kind == TouchStep::Kind::shot && all[i].name == all[j].name)
            {
                error = path + ": the picture \"" + all[i].name + "\" is named twice";
                return false;
            }

    steps = std::move (all);
    error.clear();
    return true;
}

bool TouchScript::parseFile (const std::string& path, int depth, State& state, std::vector<TouchStep>& steps, std::string& error)
{
    std::ifstream file (path);
    std::stringstream content;
    content << file.rdbuf();
    // The stream's own state shows whether the file could be opened.
    if (! file)
    {
        error = path + ": cannot be read";
        return false;
    }

    // The lines between includes are read as a script of their own, the
    // others blanked so that the line numbers stay the file's.
    std::istringstream lines (content.str());
    // chunk is the text of the current piece. blanks holds one empty line for each line read so
    // far, and it prefixes each piece so that parse numbers that piece's lines as the file does.
    std::string chunk, blanks;
    int number = 0;

    // parse fills a fresh vector, and that vector is appended only on success. The error gets this
    // file's path in front of parse's "line N: why".
    const auto readChunk = [&]() -> bool
    {
        std::vector<TouchStep> parsed;
        std::string why;
        if (! parse (chunk, path, state, parsed, why))
        {
            error = path + ": " + why;
            return false;
        }
        steps.insert (steps.end(), parsed.begin(), parsed.end());
        return true;
    };

    for (std::string line; std::getline (lines, line);)
    {
        ++number;
        std::istringstream words (line);
        std::string first, name, extra;
        words >> first >> name >> extra;
        // Only a line whose first word is "include" counts. "# include x" starts with "#", so it
        // stays a comment line in the chunk.
        if (first != "include")
        {
            chunk += line + "\n";
            blanks += "\n";
            continue;
        }
        if (name.empty() || ! extra.empty())
        {
            error = path + ": line " + std::to_string (number) + ": include needs one script's file name";
            return false;
        }
        // The top file has depth 0, so a chain of eight included files is allowed, and a file at
        // depth 8 may include nothing more.
        if (depth >= 8)
        {
            error = path + ": line " + std::to_string (number) + ": scripts included more than 8 deep";
            return false;
        }
        // The lines before the include are parsed first, so the State reaches the included file
        // with their time, board, supply and bus.
        if (! readChunk())
            return false;
        // The name is resolved against the directory of the including file, not the working
        // directory.
        const std::filesystem::path included = std::filesystem::path (path).parent_path() / name;
        if (! parseFile (included.string(), depth + 1, state, steps, error))
            return false;
        blanks += "\n";
        chunk = blanks;
    }
    // The last piece, which is the whole file when there is no include line at all.
    return readChunk();
}

bool TouchScript::replay (SimulatedDevice& device, SimControllerBoard& board, const TouchStep& step)
{
    if (step.kind == TouchStep::Kind::supplyOff || step.kind == TouchStep::Kind::supplyOn)
    {
        // Supply steps need the device. Every other step goes to the input overload.
        device.setExternalPower (step.kind == TouchStep::Kind::supplyOn);
        return true;
    }
    return replay (device.input, board, step);
}

bool TouchScript::replay (SimInput& input, SimControllerBoard& board, const TouchStep& step)
{
    // The raw touch axes are the screen's turned a quarter turn, and adding 0.5 puts the touch at
    // the centre of the pixel. With a screen 1280 wide, (10, 20) becomes raw (20.5, 1269.5).
    const double rawX = step.y + 0.5;
    const double rawY = (screenWidth - 1 - step.x) + 0.5;

    switch (step.kind)
    {
        case TouchStep::Kind::tap:
            // A tap always uses finger 0, and each change is followed by its own frame, so the
            // down and the up arrive as two separate frames.
            input.touchDown (0, rawX, rawY);
            input.touchFrame();
            input.touchUp (0);
            input.touchFrame();
            break;
        case TouchStep::Kind::down:
            input.touchDown (step.finger, rawX, rawY);
            input.touchFrame();
            break;
        case TouchStep::Kind::move:
            input.touchMotion (step.finger, rawX, rawY);
            input.touchFrame();
            break;
        case TouchStep::Kind::up:
            input.touchUp (step.finger);
            input.touchFrame();
            break;
        case TouchStep::Kind::key:
            input.tapKey (step.keyCode);
            break;
        case TouchStep::Kind::midi:
            // The only step whose result comes from the simulation: whatever the board's send
            // returns.
            return board.send (step.bytes);
        case TouchStep::Kind::unplug:
            board.unplug();
            break;
        case TouchStep::Kind::plug:
            board.plugIn();
            break;
        case TouchStep::Kind::shot:
            // Nothing is sent to the input, board or device. The step still returns true.
            break;
        case TouchStep::Kind::supplyOff:
        case TouchStep::Kind::supplyOn:
            // The supply is the device's, not the panel's or the board's.
        case TouchStep::Kind::busRestart:
            // The bus is the caller's to restart.
        case TouchStep::Kind::wait:
            // The caller watches the application and the tools.
            return false;
    }
    return true;
}

} // namespace Sim
