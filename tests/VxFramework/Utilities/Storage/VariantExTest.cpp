/*
 * Exercises VariantEx, which extends Variant with getters that parse text, text and XML forms,
 * owned data held in a reference-counted LIBuffer, sharing and resizing of that buffer,
 * serialization into a growing buffer, extraction of array elements and ordering. Values are built
 * with the Text and MakeArray helpers from the test support, and Str turns the returned strings
 * into std::string for comparison. CaptureStderr collects the assertion messages that some calls
 * print, so the tests can check that they appear.
 */
#include "VxFramework/Utilities/Storage/VariantEx.h"

#include "VxFramework/Utilities/Storage/VxArray.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/Variants.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using Vx::Variant;
using Vx::VariantEx;
using VxTest::MakeArray;
using VxTest::Text;

namespace
{
// Builds the string from the reported length rather than stopping at the first NUL, so the
// comparison covers the full length.
std::string Str(const VariantEx::String& s)
{
    return std::string(s.GetCString(), s.GetLength());
}
} // namespace

// Text values parse in the extended variant where the plain one reads the length.
TEST(VariantEx, TextGetters)
{
    // Holds one text value and the result each getter is expected to give for it.
    struct Row
    {
        const char* text;
        bool b;
        std::int8_t i8;
        std::int16_t i16;
        std::int32_t i32;
        std::int64_t i64;
        std::uint8_t u8;
        std::uint16_t u16;
        std::uint32_t u32;
        std::uint64_t u64;
        double d;
    };
    // The narrow readings keep the low bits of the parsed number: "300" gives 300 - 256 = 44 as 8
    // bits, "70000" gives 70000 - 65536 = 4464 as 16 bits, and "-5" gives 256 - 5 = 251 unsigned.
    // "4294967297" saturates to 2147483647, whose low byte 0xFF reads -1 or 255. "-4294967297"
    // saturates to the int minimum, whose low bytes are zero. Only "true" in any case reads as
    // true, "2.5" truncates to 2, and "12abc" reads its leading number.
    const Row rows[] = {
        {"TRUE", true, 0, 0, 0, 0, 0, 0, 0, 0, 0.0},
        {"true", true, 0, 0, 0, 0, 0, 0, 0, 0, 0.0},
        {"yes", false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0},
        {"abc", false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0},
        {"-5", false, -5, -5, -5, -5, 251, 65531, 4294967291u, 18446744073709551611ull, -5.0},
        {"300", false, 44, 300, 300, 300, 44, 300, 300, 300, 300.0},
        {"70000", false, 112, 4464, 70000, 70000, 112, 4464, 70000, 70000, 70000.0},
        // Narrow readings saturate to the int range before the cut; the
        // unsigned 32-bit reading is the low half of the 64-bit one.
        {"4294967297", false, -1, -1, 2147483647, 4294967297ll, 255, 65535, 1, 4294967297ull, 4294967297.0},
        {"-4294967297", false, 0, 0, std::numeric_limits<std::int32_t>::min(), -4294967297ll, 0, 0, 4294967295u,
         18446744069414584319ull, -4294967297.0},
        {"2.5", false, 2, 2, 2, 2, 2, 2, 2, 2, 2.5},
        {"12abc", false, 12, 12, 12, 12, 12, 12, 12, 12, 12.0},
    };
    for (const Row& row : rows)
    {
        // Tags every failure in the loop with the text being read.
        SCOPED_TRACE(row.text);
        const VariantEx v = Text<VariantEx>(row.text);
        EXPECT_EQ(v.GetBool(), row.b);
        EXPECT_EQ(v.GetInt8(), row.i8);
        EXPECT_EQ(v.GetInt16(), row.i16);
        EXPECT_EQ(v.GetInt32(), row.i32);
        EXPECT_EQ(v.GetInt64(), row.i64);
        EXPECT_EQ(v.GetUInt8(), row.u8);
        EXPECT_EQ(v.GetUInt16(), row.u16);
        EXPECT_EQ(v.GetUInt32(), row.u32);
        EXPECT_EQ(v.GetUInt64(), row.u64);
        // The float getter is compared with the same value narrowed to float, so rounding to float
        // does not count as a mismatch.
        EXPECT_EQ(v.GetFloat(), static_cast<float>(row.d));
        EXPECT_EQ(v.GetDouble(), row.d);
    }

    // Through the base class the virtual getters still parse.
    const VariantEx abc = Text<VariantEx>("abc");
    // A base reference still dispatches to the extended getter, which parses "abc" as 0.
    const Variant& asBase = abc;
    EXPECT_EQ(asBase.GetInt32(), 0);
    // Copying into a plain Variant drops the parsing, so the getter returns the length 3.
    EXPECT_EQ(Variant(abc).GetInt32(), 3);
    // Other tags convert as in the plain variant.
    EXPECT_EQ(VariantEx(Variant(-2.5f)).GetInt32(), -3);
}

TEST(VariantEx, TextForm)
{
    struct Row
    {
        VariantEx v;
        const char* text;
    };
    // Floats print with six decimals. Each array prints "array(n):" and then one line per element,
    // indented two more spaces per level of nesting.
    const Row rows[] = {
        {VariantEx(), "<empty>"},
        {VariantEx(Variant(true)), "true"},
        {VariantEx(Variant(false)), "false"},
        {VariantEx(Variant(std::int8_t(-1))), "-1"},
        {VariantEx(Variant(std::uint8_t(255))), "255"},
        {VariantEx(Variant(std::int16_t(-300))), "-300"},
        {VariantEx(Variant(std::uint16_t(65535))), "65535"},
        {VariantEx(Variant(std::numeric_limits<std::int32_t>::min())), "-2147483648"},
        {VariantEx(Variant(4294967295u)), "4294967295"},
        {VariantEx(Variant(1.5f)), "1.500000"},
        {VariantEx(Variant(-0.25)), "-0.250000"},
        {VariantEx(Variant(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808"},
        // Unsigned 64-bit values print in upper-case hexadecimal.
        {VariantEx(Variant(std::uint64_t(0xABCDEF))), "ABCDEF"},
        {Text<VariantEx>("some text"), "some text"},
        {Text<VariantEx>(""), ""},
        {MakeArray<VariantEx>({}), "<empty array>"},
        {MakeArray<VariantEx>({Variant(5), Variant(7)}), "array(2):\n  [0] 5\n  [1] 7"},
        {MakeArray<VariantEx>(
             {Text<VariantEx>("a"), MakeArray<VariantEx>({Variant(1), MakeArray<VariantEx>({})}), Variant()}),
         "array(3):\n  [0] a\n  [1] array(2):\n    [0] 1\n    [1] <empty array>\n  [2] <empty>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Str(row.v.ToString()), row.text) << row.v.GetTag();

    // Referenced and owned bytes print their pointer.
    static const std::uint8_t block[2] = {1, 2};
    VariantEx external;
    external.SetExternalData(block, 2);
    char expected[32];
    // The address changes from run to run, so the expected text is formatted from it in upper-case
    // hexadecimal at run time.
    std::snprintf(expected, sizeof expected, "%" PRIXPTR, reinterpret_cast<std::uintptr_t>(block));
    EXPECT_EQ(Str(external.ToString()), expected);

    // An indent of 1 adds two spaces to every element line, so "[0]" starts after four spaces
    // instead of two.
    EXPECT_EQ(Str(MakeArray<VariantEx>({Variant(5)}).ToStringIndented(1)), "array(1):\n    [0] 5");
}

// The text of nested arrays is written in one pass over the data; levels
// beyond the nesting limit, possible only in array data set directly, read as
// empty values, as GetArrayElement gives them.
TEST(VariantEx, TextOfNestedArraysStopsAtTheNestingLimit)
{
    const std::uint32_t limit = Variant::kMaxNestingDepth;
    // Builds serialized bytes for `depth` arrays nested one inside the next. Each level adds a
    // 12-byte header: the first word counts the bytes from that header to the end, the second is 1
    // and the third is the array tag. For a depth of 3 the first words are 36, 24 and 12.
    auto nested = [](std::uint32_t depth) {
        std::vector<std::uint8_t> out;
        for (std::uint32_t level = 0; level < depth; ++level)
        {
            const std::uint32_t header[3] = {(depth - level) * 12, 1, Variant::T_ARRAY};
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(header);
            out.insert(out.end(), bytes, bytes + sizeof header); // the test hosts are little-endian
        }
        return out;
    };

    // Levels 1 to limit-1 each print "array(1):" and an element line indented 2*level spaces; the
    // innermost level prints "<empty array>".
    std::string expected;
    for (std::uint32_t level = 1; level < limit; ++level)
        expected += "array(1):\n" + std::string(2 * level, ' ') + "[0] ";
    expected += "<empty array>";
    const std::vector<std::uint8_t> atLimit = nested(limit);
    VariantEx v;
    // Data exactly at the nesting limit still deserializes.
    ASSERT_EQ(v.Deserialize(atLimit.data(), static_cast<std::uint32_t>(atLimit.size())), Vx::VXR_OK);
    EXPECT_EQ(Str(v.ToString()), expected);

    const std::vector<std::uint8_t> deep = nested(10000);
    VariantEx raw;
    // Skipping the first 12-byte header and setting the remaining 10000 levels directly bypasses
    // the nesting check of Deserialize. The first element already reads as empty, so the text
    // stays two lines long.
    raw.SetFromBytes(Variant::T_ARRAY, deep.data() + 12, static_cast<std::uint32_t>(deep.size() - 12));
    EXPECT_EQ(Str(raw.ToString()), "array(1):\n  [0] <empty>");
}

TEST(VariantEx, XmlTextEscapesTheFiveCharacters)
{
    // Each of the five characters becomes its entity; the other characters pass through unchanged.
    EXPECT_EQ(Str(Text<VariantEx>("a\"b&c'd<e>f").ToXmlText()), "a&quot;b&amp;c&apos;d&lt;e&gt;f");
    EXPECT_EQ(Str(VariantEx(Variant(3)).ToXmlText()), "3");
}

// Owned data lives in a buffer of the variant's own, released through the
// extended variant's FreeData even when destroyed through the base class.
TEST(VariantEx, OwnedDataLivesInTheBuffer)
{
    // The string is set through a plain Variant, so VariantEx must copy it into its own buffer.
    const Variant plain = [] {
        Variant v;
        v.SetString("hello");
        return v;
    }();
    VariantEx ex(plain);
    ASSERT_FALSE(ex.GetBuffer().IsNull());
    EXPECT_EQ(ex.GetBuffer()->GetData(), static_cast<const void*>(ex.GetString()));
    // The size of 6 is "hello" plus its terminating NUL.
    EXPECT_EQ(ex.GetBuffer()->GetSize(), 6u);
    // The pointers differ, which shows the data was copied and not shared with the plain variant.
    EXPECT_NE(static_cast<const void*>(ex.GetString()), static_cast<const void*>(plain.GetString()));

    const Variant back(ex);
    EXPECT_EQ(back, plain);

    // Destroying through a base pointer after SetBytes releases the bytes through the extended
    // FreeData.
    std::unique_ptr<Variant> owner(new VariantEx(plain));
    owner->SetBytes("xyz", 3);
    owner.reset();

    VariantEx assigned;
    assigned = ex;
    // After assigning the plain value, the buffer is a fresh one and not the one held by ex.
    assigned = plain;
    EXPECT_STREQ(assigned.GetString(), "hello");
    EXPECT_NE(assigned.GetBuffer().Get(), ex.GetBuffer().Get());
}

TEST(VariantEx, GetBufferOnlyForBytesAndText)
{
    VariantEx bytes;
    bytes.SetBytes("ab", 2);
    EXPECT_FALSE(bytes.GetBuffer().IsNull());
    try
    {
        // GetBuffer on an integer value throws std::runtime_error.
        VariantEx(Variant(1)).GetBuffer();
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        // rfind with position 0 checks only the prefix, because the message ends with a line
        // number.
        EXPECT_EQ(std::string(e.what()).rfind("Runtime Error :  :  : VxFramework/Utilities/Storage/VariantEx.cpp : Line ",
                                              0),
                  0u)
            << e.what();
    }
}

TEST(VariantEx, ShareFromSharesOneBuffer)
{
    VariantEx first = Text<VariantEx>("shared");
    VariantEx second;
    // After ShareFrom both variants hold the same buffer and return the same string pointer.
    second.ShareFrom(first);
    EXPECT_EQ(second.GetBuffer().Get(), first.GetBuffer().Get());
    EXPECT_EQ(second.GetString(), first.GetString());
    // Clearing one sharer leaves the buffer alive for the other.
    first.Clear();
    EXPECT_STREQ(second.GetString(), "shared");

    // Resizing one of two sharers gives it its own buffer.
    VariantEx bytes;
    bytes.SetBytes("abcd", 4);
    VariantEx other;
    other.ShareFrom(bytes);
    // Growing the bytes from 4 to 8 leaves the other sharer with its 4 bytes and gives the resized
    // one a zero-filled tail.
    EXPECT_EQ(bytes.SetDataSize(8), Variant::T_BYTES);
    EXPECT_EQ(bytes.GetSize(), 8u);
    EXPECT_NE(bytes.GetBuffer().Get(), other.GetBuffer().Get());
    std::uint32_t size = 0;
    EXPECT_EQ(std::memcmp(other.GetData(size), "abcd", 4), 0);
    EXPECT_EQ(size, 4u);
    const std::uint8_t expected[8] = {'a', 'b', 'c', 'd', 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.GetData(size), expected, 8), 0);
}

TEST(VariantEx, SetDataSizeResizesBytesOnly)
{
    VariantEx bytes;
    bytes.SetBytes("abcdef", 6);
    // Shrinking from 6 to 2 keeps the first two bytes in the same buffer.
    EXPECT_EQ(bytes.SetDataSize(2), Variant::T_BYTES);
    std::uint32_t size = 0;
    const void* data = bytes.GetData(size);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(std::memcmp(data, "ab", 2), 0);
    EXPECT_EQ(bytes.GetBuffer()->GetData(), data);

    VariantEx text = Text<VariantEx>("abc");
    // Text is not resized: the tag comes back as T_STRING and the size stays 4, for "abc" plus its
    // NUL.
    EXPECT_EQ(text.SetDataSize(1), Variant::T_STRING);
    EXPECT_EQ(text.GetSize(), 4u);
}

TEST(VariantEx, SetTextAndBytesFromBuffer)
{
    VariantEx v;
    v.SetText(VariantEx::String("words"));
    EXPECT_EQ(v.GetTag(), Variant::T_STRING);
    // The size of 6 counts the five letters and the terminating NUL.
    EXPECT_EQ(v.GetSize(), 6u);
    EXPECT_STREQ(v.GetString(), "words");

    Vx::RCPtr<Vx::LIBuffer> source = Vx::LIBuffer::Create(3, 0, 1);
    std::memcpy(source->GetData(), "xyz", 3);
    // The bytes are copied into a new buffer, so the later write of "XYZ" to the source does not
    // show in v.
    v.SetBytesFromBuffer(source);
    EXPECT_EQ(v.GetTag(), Variant::T_BYTES);
    EXPECT_EQ(v.GetSize(), 3u);
    EXPECT_NE(v.GetBuffer().Get(), source.Get());
    std::memcpy(source->GetData(), "XYZ", 3);
    std::uint32_t size = 0;
    EXPECT_EQ(std::memcmp(v.GetData(size), "xyz", 3), 0);

    // A null buffer leaves the variant empty, with the tag T_NONE.
    v.SetBytesFromBuffer(nullptr);
    EXPECT_EQ(v.GetTag(), Variant::T_NONE);
}

TEST(VariantEx, SerializeIntoGrowsTheBuffer)
{
    const VariantEx value = Text<VariantEx>("abc");
    Vx::RCPtr<Vx::LIBuffer> buffer;
    // The second argument is the offset to write at; the text value fills 16 bytes from 0.
    EXPECT_EQ(value.SerializeInto(buffer, 0), 16);
    ASSERT_FALSE(buffer.IsNull());
    EXPECT_EQ(buffer->GetSize(), 16u);

    // Writing at offset 16 grows the buffer to 32, so both values can be read back from their own
    // offsets.
    EXPECT_EQ(VariantEx(Variant(7)).SerializeInto(buffer, 16), 16);
    EXPECT_EQ(buffer->GetSize(), 32u);
    VariantEx first;
    VariantEx second;
    const char* bytes = static_cast<const char*>(buffer->GetData());
    EXPECT_EQ(first.Deserialize(bytes, 32), Vx::VXR_OK);
    EXPECT_EQ(second.Deserialize(bytes + 16, 16), Vx::VXR_OK);
    EXPECT_EQ(first, value);
    EXPECT_EQ(second.GetInt32(), 7);
}

TEST(VariantEx, RoundTripOfEveryTag)
{
    std::vector<VariantEx> values = {VariantEx(),
                                     VariantEx(Variant(true)),
                                     VariantEx(Variant(std::int8_t(-7))),
                                     VariantEx(Variant(std::uint8_t(7))),
                                     VariantEx(Variant(std::int16_t(-7))),
                                     VariantEx(Variant(std::uint16_t(7))),
                                     VariantEx(Variant(-7)),
                                     VariantEx(Variant(7u)),
                                     VariantEx(Variant(0.5f)),
                                     VariantEx(Variant(0.25)),
                                     VariantEx(Variant(std::int64_t(-7))),
                                     VariantEx(Variant(std::uint64_t(7))),
                                     Text<VariantEx>("text"),
                                     MakeArray<VariantEx>({Text<VariantEx>("x"), Variant(1)}),
                                     MakeArray<VariantEx>({})};
    VariantEx bytes;
    // The explicit length of 2 keeps the leading zero byte, which a C-string setter would stop at.
    bytes.SetBytes("\x00\x01", 2);
    values.push_back(bytes);
    for (const VariantEx& value : values)
    {
        Vx::RCPtr<Vx::LIBuffer> buffer;
        // A positive return is the number of bytes written; zero or less would mean nothing was
        // serialized.
        ASSERT_GT(value.SerializeInto(buffer, 0), 0) << value.GetTag();
        VariantEx back;
        EXPECT_EQ(back.Deserialize(buffer->GetData(), buffer->GetSize()), Vx::VXR_OK) << value.GetTag();
        EXPECT_EQ(back, value) << value.GetTag();
        // Bytes print their address, which differs between copies.
        if (value.GetTag() != Variant::T_BYTES)
        {
            EXPECT_EQ(Str(back.ToString()), Str(value.ToString()));
        }
    }
}

TEST(VariantEx, ArrayElementsIntoArrays)
{
    const VariantEx array =
        MakeArray<VariantEx>({Variant(1), Text<VariantEx>("two"), MakeArray<VariantEx>({Variant(3)})});
    Vx::Array<Variant> plain;
    plain.Add(Variant(99));
    // The 99 already in the target is dropped: the count is 3, not 4.
    EXPECT_EQ(array.GetArrayElements(plain), Vx::VXR_OK);
    ASSERT_EQ(plain.GetCount(), 3u);
    EXPECT_EQ(plain[0], Variant(1));
    EXPECT_STREQ(plain[1].GetString(), "two");
    EXPECT_EQ(plain[2].GetArrayCount(), 1u);

    Vx::Array<VariantEx> extended;
    EXPECT_EQ(array.GetArrayElements(extended), Vx::VXR_OK);
    ASSERT_EQ(extended.GetCount(), 3u);
    // Elements extracted as VariantEx own their data in a buffer.
    EXPECT_FALSE(extended[1].GetBuffer().IsNull());

    VariantEx rebuilt;
    // Rebuilding the array from the extracted elements gives a value equal to the original.
    rebuilt.SetArrayFrom(extended);
    EXPECT_EQ(rebuilt, array);

    // An empty variant gives success and an empty target.
    EXPECT_EQ(VariantEx().GetArrayElements(extended), Vx::VXR_OK);
    EXPECT_EQ(extended.GetCount(), 0u);

    plain.Add(Variant(1));
    VxTest::CaptureStderr capture;
    // A non-array value returns an invalid-argument result, prints an assertion and still empties
    // the target.
    EXPECT_EQ(VariantEx(Variant(5)).GetArrayElements(plain), Vx::VXR_E_INVALIDARG);
    EXPECT_NE(capture.Finish().find("JUCE Assertion failure in VariantEx.cpp:"), std::string::npos);
    EXPECT_EQ(plain.GetCount(), 0u);
}

TEST(VariantEx, CompareFollowsTheOrder)
{
    EXPECT_EQ(VariantEx::Compare(Text<VariantEx>("abc"), Text<VariantEx>("abd")), -1);
    EXPECT_EQ(VariantEx::Compare(Text<VariantEx>("abd"), Text<VariantEx>("abc")), 1);
    EXPECT_EQ(VariantEx::Compare(Text<VariantEx>("abc"), Text<VariantEx>("abc")), 0);
    // An empty variant orders before a boolean false.
    EXPECT_EQ(VariantEx::Compare(VariantEx(), Variant(false)), -1);
    EXPECT_TRUE(VariantEx(Variant(1)) < VariantEx(Variant(2)));
}

TEST(VariantEx, FreeDataOfAForeignPointerAsserts)
{
    // The subclass exists only to reach the protected FreeData.
    struct Probe : VariantEx
    {
        void Free(void* p) { FreeData(p); }
    };
    Probe probe;
    probe.SetBytes("ab", 2);
    int foreign = 0;
    VxTest::CaptureStderr capture;
    // Passing a pointer the variant does not own prints an assertion, and the variant's own buffer
    // is released as well.
    probe.Free(&foreign);
    EXPECT_TRUE(probe.GetBuffer().IsNull());
    EXPECT_NE(capture.Finish().find("JUCE Assertion failure in VariantEx.cpp:"), std::string::npos);
    // Clears the probe once the buffer has already been released.
    probe.Clear();
}
