#pragma once

// Image files made byte by byte, for the loader's bounds: a real PNG of any
// size (one bit a pixel, all black, so that even a huge picture is a small
// file), and the headers of PNG, JPEG and GIF files that name a size.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace VxTest
{
namespace ImageFileDetail
{
inline std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes)
    {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void AppendBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

inline void AppendChunk(std::string& out, const char* type, const std::string& data)
{
    AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    AppendBigEndian(out, Crc32(typed));
}
} // namespace ImageFileDetail

// The signature and IHDR of a one-bit grey PNG of the size.
inline std::string PngHeader(std::uint32_t width, std::uint32_t height)
{
    using namespace ImageFileDetail;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    header += std::string("\x01\x00\x00\x00\x00", 5);
    AppendChunk(png, "IHDR", header);
    return png;
}

// A whole black PNG of the size that any decoder reads: a few bytes per
// thousand pixels.
inline std::string BlackPng(std::uint32_t width, std::uint32_t height)
{
    using namespace ImageFileDetail;
    std::string png = PngHeader(width, height);
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zlib(compressed, 9);
        const std::string row(1 + (width + 7) / 8, '\0');
        for (std::uint32_t y = 0; y < height; ++y)
            zlib.write(row.data(), row.size());
    }
    AppendChunk(png, "IDAT", std::string(static_cast<const char*>(compressed.getData()), compressed.getDataSize()));
    AppendChunk(png, "IEND", "");
    return png;
}

// A JPEG start with an APP0 segment and a baseline frame header of the size.
inline std::string JpegHeader(std::uint16_t width, std::uint16_t height)
{
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    jpeg += std::string("\xFF\xC0\x00\x11\x08", 5);
    jpeg.push_back(static_cast<char>(height >> 8));
    jpeg.push_back(static_cast<char>(height & 0xFF));
    jpeg.push_back(static_cast<char>(width >> 8));
    jpeg.push_back(static_cast<char>(width & 0xFF));
    jpeg += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return jpeg;
}

// A GIF header (screen 1 x 1, no palette), a comment extension and an image
// descriptor of the size.
inline std::string GifHeader(std::uint16_t width, std::uint16_t height)
{
    std::string gif("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);
    // A comment of three bytes.
    gif += std::string("!\xFE\3abc\0", 7);
    gif += std::string(",\x00\x00\x00\x00", 5);
    gif.push_back(static_cast<char>(width & 0xFF));
    gif.push_back(static_cast<char>(width >> 8));
    gif.push_back(static_cast<char>(height & 0xFF));
    gif.push_back(static_cast<char>(height >> 8));
    gif.push_back('\0');
    return gif;
}
} // namespace VxTest
