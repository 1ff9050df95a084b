// Feeds arbitrary bytes to the binary-text decoders, the UTF conversions, the
// string's editing and appending, and the conversion of text from outside into
// JUCE.
// The first byte picks the operation and an offset; the rest is the input.
#include "JuceBackend/ValidUtf8.h"
#include "VxFramework/Utilities/Storage/StringT.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using String = Vx::StringT<char, unsigned short>;
using WideString = Vx::StringT<unsigned short, char>;

// A failed check aborts the process, which the fuzzer records as a crash along with the input that
// caused it.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Copies exactly GetSize bytes, so embedded zero bytes count in comparisons.
std::string BufferBytes(const Vx::RCPtr<Vx::LIBuffer>& buffer)
{
    return std::string(static_cast<const char*>(buffer->GetData()), buffer->GetSize());
}

void Decode(std::int32_t mode, const std::string& text, std::uint32_t offset, bool existing)
{
    // Built from c_str(), so the source text stops at the first zero byte of the input.
    const String source(text.c_str());
    Vx::RCPtr<Vx::LIBuffer> buffer;
    // With the flag set, the decoder writes into an existing zero-filled buffer of offset + 3
    // bytes; otherwise it gets a null buffer and must create one.
    if (existing)
        buffer = Vx::LByteBuffer::Create(offset + 3, 0, Vx::kBufferZeroFill);
    const Vx::VxRESULT result = source.DecodeBinaryData(mode, buffer, offset);
    if (result != Vx::VXR_OK)
        return;
    // Whatever buffer comes back must at least reach the offset the decoded bytes start at.
    Check(buffer->GetSize() >= offset);
    if (mode == 0)
    {
        // Valid hexadecimal re-encodes to itself, in upper case.
        const String again = String::EncodeBinaryData(0, static_cast<const char*>(buffer->GetData()) + offset,
                                                       static_cast<std::uint32_t>(source.GetLength() / 2));
        Check(again.ToLower() == source.ToLower());
    }
}

void RoundTripBytes(const std::string& bytes)
{
    // Each encoding must decode back to the exact bytes, zeros included, into a buffer the decoder
    // creates.
    for (std::int32_t mode : {0, 1})
    {
        const String encoded = String::EncodeBinaryData(mode, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        Vx::RCPtr<Vx::LIBuffer> decoded;
        Check(encoded.DecodeBinaryData(mode, decoded, 0) == Vx::VXR_OK);
        Check(BufferBytes(decoded) == bytes);
    }
}

void Utf8(const std::string& text)
{
    Vx::RCPtr<Vx::LIBuffer> utf16;
    const Vx::VxRESULT result = String::ConvertUTF8ToUTF16(text.data(), static_cast<std::int32_t>(text.size()), utf16);
    // The output buffer must be set even when conversion fails.
    Check(utf16 != nullptr);
    if (result != Vx::VXR_OK)
        return;
    Vx::RCPtr<Vx::LIBuffer> back;
    // A length of -1 reads up to the terminator, so the comparison is against the text up to its
    // first zero byte.
    Check(String::ConvertUTF16ToUTF8(static_cast<const unsigned short*>(utf16->GetData()), -1, back) == Vx::VXR_OK);
    Check(std::string(static_cast<const char*>(back->GetData())) == std::string(text.c_str()));
    const String narrow(text.c_str());
    // Reversing must survive the conversion to the wide string and back.
    Check(String(WideString(narrow).Reversed()).Reversed() == narrow);
}

void Utf16(const std::vector<unsigned short>& units)
{
    Vx::RCPtr<Vx::LIBuffer> utf8;
    const Vx::VxRESULT result = String::ConvertUTF16ToUTF8(units.data(), static_cast<std::int32_t>(units.size()), utf8);
    Check(utf8 != nullptr);
    String assigned("x");
    // Assigning the same units must succeed or fail exactly as the direct conversion does.
    Check(assigned.Assign(units.data(), static_cast<std::int32_t>(units.size())) == result);
    if (result != Vx::VXR_OK)
        return;
    Vx::RCPtr<Vx::LIBuffer> back;
    Check(String::ConvertUTF8ToUTF16(static_cast<const char*>(utf8->GetData()), -1, back) == Vx::VXR_OK);
    std::size_t length = 0;
    // The round trip stops at the first zero unit, so only the units before it are compared.
    while (length < units.size() && units[length] != 0)
        ++length;
    // The result includes its terminator: for units {0x41, 0, 0x42}, length is 1 and the result
    // must hold 4 bytes.
    Check(back->GetSize() == 2 * (length + 1));
    Check(length == 0 || std::memcmp(back->GetData(), units.data(), 2 * length) == 0);
}

void Utf32(const std::vector<std::uint32_t>& points)
{
    Vx::RCPtr<Vx::LIBuffer> out;
    const std::int32_t count = static_cast<std::int32_t>(points.size());
    const Vx::VxRESULT to8 = String::ConvertUTF32ToUTF8(points.data(), count, out);
    Check(out != nullptr);
    // Both conversions fill the same buffer, and they must agree on whether the points are valid.
    const Vx::VxRESULT to16 = String::ConvertUTF32ToUTF16(points.data(), count, out);
    Check(out != nullptr && to8 == to16);
}

void Edit(const std::string& text, std::uint8_t a, std::uint8_t b)
{
    // Positions inside the text only: the refusals are tested elsewhere and
    // would flood the run with assertion lines.
    String s(text.c_str());
    const std::int32_t length = s.GetLength();
    // The signed casts let Mid see negative positions; for example, byte 200 becomes -56.
    const String mid = s.Mid(static_cast<std::int8_t>(a), static_cast<std::int8_t>(b));
    Check(mid.GetLength() <= length);
    // Keeps index in 0..length and count in 0..length - index: for "hello" with a = 8 and b = 9,
    // index is 2 and count is 1, leaving "helo".
    const std::int32_t index = a % (length + 1);
    const std::int32_t count = b % (length - index + 1);
    if (index < length)
    {
        Check(s.Remove(index, count) == Vx::VXR_OK);
        Check(s.GetLength() == length - count);
    }
    const std::int32_t before = s.GetLength();
    Check(s.Insert(index < before ? index : before, mid) == Vx::VXR_OK);
    Check(s.GetLength() == before + mid.GetLength());
    Check(s.Trim().GetLength() <= s.GetLength());
    // Whatever Find returns must lie below the length.
    Check(s.Find(static_cast<char>(b), 0) < s.GetLength());
}

void Append(const std::string& text, std::uint8_t times)
{
    // Appends in a row, some of the string to itself, some while a copy
    // shares the buffer: the text is the standard string's, and the copy
    // keeps its own.
    const String piece(text.c_str());
    const std::string pieceText(piece.GetCString());
    String grown;
    std::string expected;
    // Runs at most 15 rounds; a self-append at i = 4 turns four pieces into eight.
    for (int i = 0; i < times % 16; ++i)
    {
        const bool copied = i % 3 == 2;
        const String before = copied ? grown : String();
        const std::string beforeText = copied ? expected : std::string();
        if (i % 5 == 4)
        {
            grown.Append(grown);
            expected += expected;
        }
        else
        {
            grown += piece;
            expected += pieceText;
        }
        Check(std::string(grown.GetCString(), static_cast<std::size_t>(grown.GetLength())) == expected);
        // A copy taken before the append must keep its old text even though it shared the buffer.
        Check(std::string(before.GetCString(), static_cast<std::size_t>(before.GetLength())) == beforeText);
    }
}
// Whatever the bytes, JUCE's string holds their valid form and counts exactly
// its bytes (a count short of the bytes is what ran past JUCE's buffer); the
// valid form converts to itself.
void ToJuce(const std::string& text)
{
    const std::string valid = Vx::ToValidUtf8(text.c_str());
    // The valid form must be a fixed point of the conversion.
    Check(Vx::ToValidUtf8(valid.c_str()) == valid);
    const juce::String converted = Vx::ToJuceString(text.c_str());
    Check(converted.getNumBytesAsUTF8() == valid.size());
    Check(std::string(converted.toRawUTF8()) == valid);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // For example, 0x87 gives 135 % 9 = 0 (hexadecimal), with the high bit choosing an existing
    // buffer; a parameter of 11 gives offset 3.
    const std::uint8_t selector = data[0];
    const std::uint8_t parameter = data[1];
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    switch (selector % 9)
    {
    case 0:
        Decode(0, rest, parameter % 8, (selector & 0x80) != 0);
        break;
    case 1:
        Decode(1, rest, parameter % 8, (selector & 0x80) != 0);
        break;
    case 2:
        RoundTripBytes(rest);
        break;
    case 3:
        Utf8(rest);
        break;
    case 4:
    {
        // An odd trailing byte is dropped; the units take the host's byte order.
        std::vector<unsigned short> units(rest.size() / 2);
        if (!units.empty())
            std::memcpy(units.data(), rest.data(), units.size() * 2);
        Utf16(units);
        break;
    }
    case 5:
    {
        // Up to three trailing bytes are dropped.
        std::vector<std::uint32_t> points(rest.size() / 4);
        if (!points.empty())
            std::memcpy(points.data(), rest.data(), points.size() * 4);
        Utf32(points);
        break;
    }
    case 7:
        Append(rest, parameter);
        break;
    case 8:
        ToJuce(rest);
        break;
    // Only selectors with remainder 6 reach this case, and the selector itself becomes the second
    // position.
    default:
        Edit(rest, parameter, selector);
        break;
    }
    return 0;
}
