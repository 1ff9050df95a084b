#include "VxFramework/Utilities/Graphics/ImageFileSize.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <limits>

namespace Vx
{
namespace
{
using Size = PointT<std::int32_t>;

bool ReadBytes(juce::InputStream& in, std::uint8_t* out, int count)
{
    return in.read(out, count) == count;
}

bool ReadByte(juce::InputStream& in, std::uint8_t& out)
{
    return ReadBytes(in, &out, 1);
}

// Moves on by count bytes; false when the file ends first.
bool Skip(juce::InputStream& in, std::int64_t count)
{
    const std::int64_t left = in.getNumBytesRemaining();
    if (count < 0 || (left >= 0 && count > left))
        return false;
    return in.setPosition(in.getPosition() + count);
}

std::uint32_t BigEndian16(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 8) | p[1];
}

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t LittleEndian16(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
}

bool SetSize(std::uint32_t width, std::uint32_t height, Size& size)
{
    constexpr std::uint32_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (width == 0 || height == 0 || width > kLargest || height > kLargest)
        return false;
    size = Size{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    return true;
}

// The signature, then IHDR, which must come first and be 13 bytes long.
bool ReadPng(juce::InputStream& in, Size& size)
{
    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::array<std::uint8_t, 24> header{};
    if (!ReadBytes(in, header.data(), static_cast<int>(header.size())) ||
        std::memcmp(header.data(), kSignature.data(), kSignature.size()) != 0 || BigEndian32(&header[8]) != 13 ||
        std::memcmp(&header[12], "IHDR", 4) != 0)
        return false;
    return SetSize(BigEndian32(&header[16]), BigEndian32(&header[20]), size);
}

// Markers the way the decoder looks for them: bytes up to a 0xFF are
// skipped, so are fill bytes of 0xFF, and 0xFF 0x00 is no marker.  The
// first frame header gives the size; a scan, the end or a second start of
// the image before any frame header means there is no picture.
bool ReadJpeg(juce::InputStream& in, Size& size)
{
    std::uint8_t start[2] = {};
    if (!ReadBytes(in, start, 2) || start[0] != 0xFF || start[1] != 0xD8)
        return false;
    for (;;)
    {
        std::uint8_t marker = 0;
        do
        {
            std::uint8_t byte = 0;
            do
            {
                if (!ReadByte(in, byte))
                    return false;
            } while (byte != 0xFF);
            do
            {
                if (!ReadByte(in, marker))
                    return false;
            } while (marker == 0xFF);
        } while (marker == 0x00);

        // Markers without a length: restarts and TEM.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return false;
        std::uint8_t lengthBytes[2] = {};
        if (!ReadBytes(in, lengthBytes, 2))
            return false;
        const std::uint32_t length = BigEndian16(lengthBytes);
        if (length < 2)
            return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
        {
            // Precision, height, width.
            std::uint8_t header[5] = {};
            if (length < 2 + sizeof(header) || !ReadBytes(in, header, static_cast<int>(sizeof(header))))
                return false;
            return SetSize(BigEndian16(&header[3]), BigEndian16(&header[1]), size);
        }
        if (!Skip(in, static_cast<std::int64_t>(length) - 2))
            return false;
    }
}

// A data sub-block: its length byte, then its bytes.  The length, or -1 when
// the file ends first.
int SkipDataBlock(juce::InputStream& in)
{
    std::uint8_t length = 0;
    if (!ReadByte(in, length))
        return -1;
    return Skip(in, length) ? length : -1;
}

// The walk the loader makes: the screen size must not be 0, the global
// palette is passed over, extensions are skipped block by block (a graphic
// control extension's first block even when it is empty), bytes that start
// nothing are passed over, and the first image descriptor is the picture.
bool ReadGif(juce::InputStream& in, Size& size)
{
    std::uint8_t header[13] = {};
    if (!ReadBytes(in, header, static_cast<int>(sizeof(header))) ||
        (std::memcmp(header, "GIF87a", 6) != 0 && std::memcmp(header, "GIF89a", 6) != 0) ||
        LittleEndian16(&header[6]) == 0 || LittleEndian16(&header[8]) == 0)
        return false;
    if ((header[10] & 0x80) != 0 && !Skip(in, 3 * (2 << (header[10] & 7))))
        return false;
    for (;;)
    {
        std::uint8_t introducer = 0;
        if (!ReadByte(in, introducer) || introducer == ';')
            return false;
        if (introducer == '!')
        {
            std::uint8_t label = 0;
            if (!ReadByte(in, label))
                return false;
            if (label == 0xF9 && SkipDataBlock(in) < 0)
                return false;
            int length = 0;
            do
            {
                length = SkipDataBlock(in);
            } while (length > 0);
            if (length < 0)
                return false;
            continue;
        }
        if (introducer != ',')
            continue;
        std::uint8_t descriptor[9] = {};
        if (!ReadBytes(in, descriptor, static_cast<int>(sizeof(descriptor))))
            return false;
        return SetSize(LittleEndian16(&descriptor[4]), LittleEndian16(&descriptor[6]), size);
    }
}
} // namespace

bool ReadImageFileSize(juce::InputStream& in, PointT<std::int32_t>& size)
{
    const std::int64_t start = in.getPosition();
    std::uint8_t head[4] = {};
    const int got = in.read(head, 4);
    if (got < 3 || !in.setPosition(start))
        return false;
    // The loader asks the formats in this order, each by its own test.
    if (got == 4 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G')
        return ReadPng(in, size);
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
    {
        // The loader takes a JPEG only when 24 bytes can be read.
        const std::int64_t total = in.getTotalLength();
        if (total >= 0 && total - start < 24)
            return false;
        return ReadJpeg(in, size);
    }
    if (got == 4 && head[0] == 'G' && head[1] == 'I' && head[2] == 'F')
        return ReadGif(in, size);
    return false;
}
} // namespace Vx
