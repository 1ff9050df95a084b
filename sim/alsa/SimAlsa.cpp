/*
 * Sets up the simulated sound cards for a test and reads back what they did. The constructor makes
 * a private temporary directory, writes an ALSA configuration there and points ALSA_CONFIG_PATH at
 * it; the destructor restores the variable and removes the directory. writeConfig turns the card
 * list into configuration text, writes each present card's capture data and makes the clock FIFOs
 * of cards on the test's clock, then swaps the file in by rename. The plugin writes each card's
 * recording and log under names built by fileFor, which the read-back methods use too. advance
 * feeds periods into the clock FIFOs, and the two static functions pack capture samples into
 * little-endian 32-bit words.
 */
#include "sim/alsa/SimAlsa.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VX_SIM_ALSA_PLUGIN
#error "VX_SIM_ALSA_PLUGIN names the simulator's ALSA plugin"
#endif

namespace Sim
{

namespace
{
    // The constructor sets this variable, keeping any earlier value, and the destructor restores
    // that value or unsets the variable.
    constexpr const char* configPathVariable = "ALSA_CONFIG_PATH";

    // A pipe takes this much in one write whole or not at all.
    constexpr int maxAdvance = PIPE_BUF;

    // The configuration's keys of the FIFOs of a card on the test's clock,
    // playback first (the order advance gives them their periods in).
    std::vector<const char*> clocksOf (const SimSoundCard& card)
    {
        std::vector<const char*> clocks;

        // Both directions need testClock, so a real-time card gets an empty list: writeConfig
        // makes no FIFOs for it, and advance opens none.
        if (card.testClock && card.playback)
            clocks.push_back ("playback_clock");

        if (card.testClock && card.capture)
            clocks.push_back ("capture_clock");

        return clocks;
    }

    // Escapes each quote and backslash, so a path or name becomes one configuration string; for
    // example a"b becomes "a\"b".
    std::string quoted (const std::string& text)
    {
        std::string result = "\"";

        for (const auto c : text)
        {
            if (c == '"' || c == '\\')
                result += '\\';

            result += c;
        }

        return result + "\"";
    }

    // The access and period lines are left out when empty or zero, and the plugin then allows both
    // RW accesses and any period; periodFramesMax is written only with a positive minimum.
    void writeStream (std::ostream& out, const char* name, const SimPcmStream& s)
    {
        out << "  " << name << " {\n"
            << "    channels_min " << s.channelsMin << "\n"
            << "    channels_max " << s.channelsMax << "\n"
            << "    formats [";

        for (const auto& format : s.formats)
            out << " " << quoted (format);

        out << " ]\n    rates [";

        for (const auto rate : s.rates)
            out << " " << rate;

        out << " ]\n";

        if (! s.access.empty())
        {
            out << "    access [";

            for (const auto& access : s.access)
                out << " " << quoted (access);

            out << " ]\n";
        }

        if (s.periodFramesMin > 0)
            out << "    period_frames_min " << s.periodFramesMin << "\n"
                << "    period_frames_max " << s.periodFramesMax << "\n";

        out << "  }\n";
    }

    // Puts the least significant byte first, as S32_LE does: 0x11223344 becomes 44 33 22 11.
    void appendWord (std::vector<uint8_t>& bytes, uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((uint8_t) (word >> (8 * i)));
    }

    // What the file holds when asked, in one read: a recording that grows
    // while the card plays is read to the size it had, so that a reader
    // slower than the card (a loaded machine) still comes to its end.
    std::vector<uint8_t> readFile (const std::string& path, size_t fromByte = 0)
    {
        // The file is opened at its end, so tellg gives its size at this moment, and bytes
        // appended later are not read.
        std::ifstream in (path, std::ios::binary | std::ios::ate);
        const auto end = in ? (std::streamoff) in.tellg() : (std::streamoff) 0;

        // Returns empty when the file is missing, nothing lies past fromByte, or the seek fails.
        if (end <= (std::streamoff) fromByte || ! in.seekg ((std::streamoff) fromByte))
            return {};

        std::vector<uint8_t> bytes ((size_t) end - fromByte);
        in.read (reinterpret_cast<char*> (bytes.data()), (std::streamsize) bytes.size());
        // gcount trims the vector when fewer bytes arrive than the size promised.
        bytes.resize ((size_t) in.gcount());
        return bytes;
    }
} // namespace

// Card id "USB" on device 1 gives "hw:CARD=USB,DEV=1", which the configuration's pcm.hw takes
// apart into card and device.
std::string SimSoundCard::pcmId() const
{
    return "hw:CARD=" + id + ",DEV=" + std::to_string (device);
}

//==============================================================================
SimAlsa::SimAlsa()
{
    // mkdtemp overwrites the XXXXXX in place, so afterwards pattern holds the new directory's
    // name.
    char pattern[] = "/tmp/vx-sim-alsa-XXXXXX";

    if (::mkdtemp (pattern) == nullptr)
        throw std::runtime_error ("SimAlsa: no temporary directory");

    directory = pattern;
    config = directory + "/asound.conf";

    if (const char* previous = std::getenv (configPathVariable))
        previousConfigPath = previous;

    // The file exists before the variable names it.
    writeConfig();
    ::setenv (configPathVariable, config.c_str(), 1);
}

SimAlsa::~SimAlsa()
{
    if (previousConfigPath)
        ::setenv (configPathVariable, previousConfigPath->c_str(), 1);
    else
        ::unsetenv (configPathVariable);

    // The error_code overload reports failure instead of throwing, so removal problems never
    // escape the destructor.
    std::error_code ignored;
    std::filesystem::remove_all (directory, ignored);
}

void SimAlsa::setCards (const std::vector<SimSoundCard>& newCards)
{
    cards = newCards;
    writeConfig();
}

// Card "USB" with kind "record" gives <directory>/USB.record; the plugin reads these same paths
// from the configuration.
std::string SimAlsa::fileFor (const std::string& cardId, const char* kind) const
{
    return directory + "/" + cardId + "." + kind;
}

void SimAlsa::writeConfig()
{
    std::ostringstream out;
    // Every hw:CARD=...,DEV=... PCM goes to the plugin, which looks up vxsim.<card>.<device> and
    // fails with -ENOENT if that entry is missing.
    out << "# The simulated device's sound cards.\n"
        << "pcm_type.vxsim { lib " << quoted (VX_SIM_ALSA_PLUGIN) << " }\n"
        << "pcm.hw {\n"
        << "  @args [ CARD DEV SUBDEV ]\n"
        << "  @args.CARD { type string }\n"
        << "  @args.DEV { type integer default 0 }\n"
        << "  @args.SUBDEV { type integer default -1 }\n"
        << "  type vxsim\n"
        << "  card $CARD\n"
        << "  device $DEV\n"
        << "}\n";

    out << "namehint.pcm {\n";
    int hint = 0;

    for (const auto& card : cards)
    {
        // Hints cover listed cards even when not present. The IOID suffix marks cards with a
        // single direction; a card with both directions or neither gets none.
        if (! card.listed)
            continue;

        std::string text = card.pcmId() + "|" + card.description;

        if (card.playback && ! card.capture)
            text += "|IOIDOutput";
        else if (card.capture && ! card.playback)
            text += "|IOIDInput";

        out << "  hint" << hint++ << " " << quoted (text) << "\n";
    }

    out << "}\n";

    for (const auto& card : cards)
    {
        // A card that is not present gets no vxsim entry, so opening it fails although it may
        // still be hinted.
        if (! card.present)
            continue;

        if (! card.captureData.empty())
        {
            // The capture file is written again by every writeConfig, so changed captureData
            // reaches the next stream that opens.
            std::ofstream capture (fileFor (card.id, "capture"), std::ios::binary | std::ios::trunc);
            capture.write (reinterpret_cast<const char*> (card.captureData.data()), (std::streamsize) card.captureData.size());
        }

        out << "vxsim." << card.id << "." << card.device << " {\n";

        if (card.playback)
            writeStream (out, "playback", *card.playback);

        if (card.capture)
            writeStream (out, "capture", *card.capture);

        if (card.busy)
            out << "  busy true\n";

        if (! card.captureData.empty())
            out << "  capture_file " << quoted (fileFor (card.id, "capture")) << "\n";

        for (const auto* clock : clocksOf (card))
        {
            const auto path = fileFor (card.id, clock);

            // EEXIST keeps a FIFO made by an earlier writeConfig, so a stream that has it open
            // stays connected.
            if (::mkfifo (path.c_str(), 0600) != 0 && errno != EEXIST)
                throw std::runtime_error ("SimAlsa: cannot make " + path + ": " + std::strerror (errno));

            out << "  " << clock << " " << quoted (path) << "\n";
        }

        out << "  record_file " << quoted (fileFor (card.id, "record")) << "\n"
            << "  log_file " << quoted (fileFor (card.id, "log")) << "\n"
            << "  xrun_capture_period " << card.xrunCapturePeriod << "\n"
            << "  xrun_playback_period " << card.xrunPlaybackPeriod << "\n"
            << "  stall_capture_period " << card.stallCapturePeriod << "\n"
            << "  stall_playback_period " << card.stallPlaybackPeriod << "\n"
            << "  jump_playback_period " << card.jumpPlaybackPeriod << "\n"
            << "  jump_playback_frames " << card.jumpPlaybackFrames << "\n"
            << "  unplug_period " << card.unplugPeriod << "\n"
            << "}\n";
    }

    // A new file in place of the old one: alsa-lib notices the change by the
    // file's identity and reads it again.
    const auto temporary = config + ".new" + std::to_string (++generation);

    {
        std::ofstream file (temporary, std::ios::trunc);
        file << out.str();
    }

    // generation gives each temporary file its own name; rename swaps the file whole, so a reader
    // never finds it half written.
    if (std::rename (temporary.c_str(), config.c_str()) != 0)
        throw std::runtime_error ("SimAlsa: cannot write " + config);
}

std::vector<uint8_t> SimAlsa::recording (const std::string& cardId, size_t fromByte) const
{
    // A test can pass an earlier recordingSize as fromByte to read only what was played since.
    return readFile (fileFor (cardId, "record"), fromByte);
}

size_t SimAlsa::recordingSize (const std::string& cardId) const
{
    std::error_code error;
    const auto size = std::filesystem::file_size (fileFor (cardId, "record"), error);
    // A missing file counts as 0 bytes, for example before any playback or after clearRecordings.
    return error ? 0 : (size_t) size;
}

std::vector<std::string> SimAlsa::log (const std::string& cardId) const
{
    std::vector<std::string> lines;
    // A missing log gives an empty list.
    std::ifstream in (fileFor (cardId, "log"));

    for (std::string line; std::getline (in, line);)
        lines.push_back (line);

    return lines;
}

int SimAlsa::advance (const std::string& cardId, int periods)
{
    auto card = cards.cbegin();

    while (card != cards.cend() && card->id != cardId)
        ++card;

    if (card == cards.cend())
        throw std::invalid_argument ("SimAlsa::advance: no card " + cardId);

    if (! card->testClock)
        throw std::invalid_argument ("SimAlsa::advance: card " + cardId + " runs in real time");

    // maxAdvance is PIPE_BUF, the largest pipe write that goes in whole or not at all, so a
    // non-blocking write never leaves part of a count.
    if (periods < 1 || periods > maxAdvance)
        throw std::invalid_argument ("SimAlsa::advance: " + std::to_string (periods) + " periods, not 1 to " + std::to_string (maxAdvance));

    // A card that is not present has no configuration entry, so no stream can hold its FIFOs.
    if (! card->present)
        return 0;

    // Each byte is one period: the plugin counts every nonzero byte and treats its own zero byte
    // only as a wake-up.
    const std::string ticks ((size_t) periods, 'p');
    int streams = 0;

    for (const auto* clock : clocksOf (*card))
    {
        const auto path = fileFor (cardId, clock);
        // A non-blocking write-only open of a FIFO with no reader fails with ENXIO; an open plugin
        // stream holds the FIFO read-write.
        const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
        {
            if (errno == ENXIO) // no stream has it open
                continue;

            throw std::runtime_error ("SimAlsa::advance: cannot open " + path + ": " + std::strerror (errno));
        }

        const auto written = ::write (fd, ticks.data(), ticks.size());
        // errno is saved before close can change it.
        const auto error = errno;
        ::close (fd);

        // A short write or EAGAIN means the FIFO is full because the stream has not read earlier
        // periods; that throws.
        if (written != (ssize_t) ticks.size())
            throw std::runtime_error ("SimAlsa::advance: the " + std::string (clock) + " of " + cardId
                                      + " takes no more periods: " + std::strerror (error));

        ++streams;
    }

    return streams;
}

std::string SimAlsa::clockPath (const std::string& cardId, bool playback) const
{
    return fileFor (cardId, playback ? "playback_clock" : "capture_clock");
}

void SimAlsa::clearRecordings()
{
    // unlink's result is ignored, so missing files are no error.
    for (const auto& card : cards)
    {
        ::unlink (fileFor (card.id, "record").c_str());
        ::unlink (fileFor (card.id, "log").c_str());
    }
}

//==============================================================================
std::vector<uint8_t> SimAlsa::pairedWordFrames (const std::vector<std::array<int32_t, 3>>& frames)
{
    std::vector<uint8_t> bytes;

    for (const auto& frame : frames)
    {
        // The top 20 bits of each 32-bit sample, shifted down to the low bits.
        const auto channel0 = (uint32_t) frame[0] >> 12; // the 20-bit samples
        const auto channel1 = (uint32_t) frame[1] >> 12;
        const auto channel23 = (uint32_t) frame[2] >> 8; // the 24-bit sample

        // frame { 0x12345000, 0x6789A000, 0x7BCDEF00 } gives w0 = 0x7BCDEF12 (channel 2-3 sample,
        // then channel 0's top 8 bits) and w1 = 0x3456789A (channel 0's low 12 bits, then channel
        // 1's 20 bits).
        const auto w0 = (channel23 << 8) | (channel0 >> 12);
        const auto w1 = ((channel0 & 0xfffu) << 20) | (channel1 & 0xfffffu);
        appendWord (bytes, w0);
        appendWord (bytes, w1);
    }

    return bytes;
}

std::vector<uint8_t> SimAlsa::taggedWordFrames (const std::vector<std::array<int32_t, 4>>& samples,
                                                std::array<int, 4> tagOrder)
{
    std::vector<uint8_t> bytes;
    // noise steps by 0x24 within bits 7..2 (0x24, 0x48, ... 0xfc, then 0x20), so consecutive words
    // differ.
    uint32_t noise = 0;

    for (const auto& sample : samples)
    {
        for (const auto tag : tagOrder)
        {
            noise = (noise + 0x24u) & 0xfcu;
            // A tag outside 0 to 3 yields a zero sample but still its low two bits, so -1 is
            // tagged 3. Sample 0x12345678 with tag 2 in the first word gives 0x12345626.
            const auto value = tag >= 0 && tag < 4 ? (uint32_t) sample[(size_t) tag] & 0xffffff00u : 0u;
            appendWord (bytes, value | noise | ((uint32_t) tag & 3u));
        }
    }

    return bytes;
}

} // namespace Sim
