// The first bytes of a file in a font folder, and the file's size: the first
// four bytes of the input give the size (little-endian), the rest is what was
// read of the file.

#include "JuceBackend/juce_linuxfb_FontFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using juce::FontFile::Header;
    if (size < 4)
        return 0;
    const uint64_t fileSize =
        uint64_t(data[0]) | uint64_t(data[1]) << 8 | uint64_t(data[2]) << 16 | uint64_t(data[3]) << 24;
    // A copy of exactly the bytes read, so that any read past them is caught.
    const std::vector<uint8_t> bytes(data + 4, data + size);
    const Header header = juce::FontFile::readHeader(bytes.data(), bytes.size(), fileSize);

    const bool tagged = bytes.size() >= 4 && std::memcmp(bytes.data(), "ttcf", 4) == 0;
    switch (header.kind)
    {
    case Header::Kind::single:
        if (tagged || header.faces != 1)
            std::abort();
        break;
    case Header::Kind::collection:
        // What FreeType is handed: a bounded count whose table lies in the file.
        if (!tagged || bytes.size() < juce::FontFile::headerSize || header.faces == 0 ||
            header.faces > juce::FontFile::maxFaces ||
            juce::FontFile::headerSize + 4 * uint64_t(header.faces) > fileSize)
            std::abort();
        break;
    case Header::Kind::tooManyFaces:
        if (!tagged || header.faces <= juce::FontFile::maxFaces)
            std::abort();
        break;
    case Header::Kind::malformed:
        if (!tagged)
            std::abort();
        break;
    }
    return 0;
}
