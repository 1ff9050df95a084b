// Reading the string-table and skin files with expat.

#include "VxFramework/ControlBase/ResourceReader.h"

#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/NoDestructor.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <expat.h>

#include <array>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Vx
{
namespace ResourceSyntax
{
namespace
{
// Matches exactly the six characters that isspace accepts in the C locale, without depending on
// the process's current locale.
bool IsSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// The value of one hexadecimal digit in either case. Returns -1 for anything else, including the
// terminating zero, so a caller's loop stops at the end of the text.
int HexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether the text is exactly the word: byte by byte up to the word's zero,
// stopping at the first difference, so the text is never read past its own
// end.  The words are short: this costs less than a library call.
template <std::size_t N>
bool Is(const char* text, const char (&word)[N]) noexcept
{
    // N counts the word's terminating zero, so text that merely starts with the word fails on its
    // last byte: "True" matches "True", but "Truest" and "Tru" do not.
    for (std::size_t i = 0; i < N; ++i)
    {
        if (text[i] != word[i])
            return false;
    }
    return true;
}

// strtod in the C locale: a process that set another locale still reads "."
// as the decimal point.
double StrtodC(const char* text) noexcept
{
    // Created once, on the first call. If newlocale fails, every later call falls back to strtod
    // in whatever locale the process has set.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr))
        return std::strtod(text, nullptr);
    return ::strtod_l(text, nullptr, cLocale);
}
} // namespace

// Only the exact text "True" is true. Null, "true", "1" and any other text read as false.
bool ReadFlag(const char* text) noexcept
{
    return text != nullptr && Is(text, "True");
}

// Reads "0x" followed by up to four hex digits, stopping at the first non-digit: "0x1A" gives 26,
// "0x" gives 0, and "0x12345" gives 0x1234 because the fifth digit is never read. Any other text
// is read as decimal.
std::int32_t ReadNumber(const char* text) noexcept
{
    if (text == nullptr)
        return 0;
    // Short-circuit evaluation keeps text[1] unread when text[0] is the terminator, so an empty
    // text goes to ReadDecimal safely.
    if (text[0] != '0' || text[1] != 'x')
        return ReadDecimal(text);
    std::int32_t value = 0;
    for (int i = 2; i < 6; ++i)
    {
        const int digit = HexDigit(text[i]);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

// Skips leading white space and takes one optional sign, then reads digits up to the first
// non-digit, so "12px" gives 12 and "" gives 0. The result saturates at the 32-bit limits instead
// of wrapping.
std::int32_t ReadDecimal(const char* text) noexcept
{
    if (text == nullptr)
        return 0;
    while (IsSpace(*text))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    // Accumulated as a negative number, whose range is the larger one.
    std::int64_t value = 0;
    // The kLimit value equals INT32_MIN. Clamping at it after every digit keeps value * 10 far
    // inside the 64-bit range, however many digits follow.
    constexpr std::int64_t kLimit = -(std::int64_t{INT32_MAX} + 1);
    for (; IsDigit(*text); ++text)
    {
        value = value * 10 - (*text - '0');
        // Example: "-99999999999" reaches the limit after its tenth digit and stays there, so it
        // returns INT32_MIN.
        if (value < kLimit)
            value = kLimit;
    }
    if (negative)
        return static_cast<std::int32_t>(value);
    // Negating the accumulated value. Example: "2147483648" accumulates to -2147483648, which is
    // below -INT32_MAX, so the result saturates to INT32_MAX instead of overflowing on negation.
    return value < -std::int64_t{INT32_MAX} ? INT32_MAX : static_cast<std::int32_t>(-value);
}

// Falls back to strtod in the C locale whenever the fast path cannot promise the same bits. This
// covers exponents, hex, inf/nan spellings, more than 15 significant digits or more than 22
// decimals.
double ReadReal(const char* text) noexcept
{
    if (text == nullptr)
        return 0.0;
    // The common forms ("0.5", "-12", "100.25") exactly as strtod reads them,
    // without its cost: an integer of at most 15 digits divided by a power of
    // ten up to 1e22, both exact doubles, is one correctly rounded division.
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Integer and fraction digits go into one integer: "100.25" gives mantissa 10025, with digits
    // 5 and decimals 2.
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    // The digits counter counts every digit, leading zeros included, so the limit of 15 keeps the
    // mantissa below 10^15, which a double holds exactly.
    for (; IsDigit(*p); ++p, ++digits)
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    // A bare sign or a lone "." has no digits and goes to strtod, which returns 0.
    bool any = digits > 0;
    if (*p == '.')
    {
        for (++p; IsDigit(*p); ++p, ++digits, ++decimals)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        any = any || decimals > 0;
    }
    // A value ends the text in a skin; other followers are checked for the
    // forms strtod reads further.
    const bool plain = *p == '\0' || (*p != 'e' && *p != 'E' && *p != 'x' && *p != 'X' && *p != 'i' && *p != 'I' &&
                                      *p != 'n' && *p != 'N' && *p != 'p' && *p != 'P');
    // Example: "100.25" takes the fast path and returns 10025 / 1e2 = 100.25. "1e5" stops at 'e'
    // and goes to strtod. ".5" gives mantissa 5 / 1e1 = 0.5.
    if (!any || !plain || digits > 15 || decimals > 22)
        return StrtodC(text);
    static constexpr std::array<double, 23> kPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // An integer is exact as it is: dividing by 1 changes no bit.
    double value = static_cast<double>(mantissa);
    // The decimals count is at most 22 here, so the index always lies within kPowers.
    if (decimals > 0)
        value /= kPowers[static_cast<std::size_t>(decimals)];
    return negative ? -value : value;
}
} // namespace ResourceSyntax

namespace
{
using Text = ResourceReader::Text;
using namespace ResourceSyntax;

// The element names of the files, and every attribute name; the X attribute
// of each pair directly precedes its Y attribute.  One list gives both the
// indices and the names, so that the two cannot disagree.
// clang-format off
#define VX_RESOURCE_ELEMENTS(X) \
    X(Application) X(StringTable) X(String) X(Locale) \
    X(Skins) X(Skin) X(FontLocale) X(FontXLat) \
    X(SubControl) X(CreateParamList) X(CreateParam) X(LookList) \
    X(LookLists) X(Look) X(Looks) X(ClientPart) \
    X(TextProperties) X(NonClientParts) X(NonClientPart) X(Parts) \
    X(Part) X(Colorizers) X(Colorizer)

// The order of this list is the order of the attribute indices. ReadLayout reaches each Y
// attribute as its X attribute plus one, so a new X/Y pair must go in as two adjacent entries with
// X first.
#define VX_RESOURCE_ATTRIBUTES(X) \
    X(Name) X(ID) X(LCID) X(FontName) \
    X(FontSize) X(FontStyle) X(LookList) X(XLat) \
    X(Class) X(ClipToParent) X(Z_Order) X(TabStop) \
    X(LayoutOrder) X(IsVisible) X(XPlacementAnchor) X(YPlacementAnchor) \
    X(XIsDocked) X(YIsDocked) X(XPositionToControl) X(YPositionToControl) \
    X(XPositionRel) X(YPositionRel) X(XPositionAbs) X(YPositionAbs) \
    X(XSizeToControl) X(YSizeToControl) X(XSizeRel) X(YSizeRel) \
    X(XSizeAbs) X(YSizeAbs) X(XMinSizeToControl) X(YMinSizeToControl) \
    X(XMinSizeRel) X(YMinSizeRel) X(XMinSizeAbs) X(YMinSizeAbs) \
    X(XMaxSizeToControl) X(YMaxSizeToControl) X(XMaxSizeRel) X(YMaxSizeRel) \
    X(XMaxSizeAbs) X(YMaxSizeAbs) X(TextDecoration) X(TextOverflowXType) \
    X(TextOverflowYType) X(FontInheritsFromParent) X(FontSizeIsRelative) X(NumLooks) \
    X(Index) X(OffsetLeft) X(OffsetTop) X(OffsetRight) \
    X(OffsetBottom) X(Width) X(Height) X(TextLeftRel) \
    X(TextLeftAbs) X(TextRightRel) X(TextRightAbs) X(TextHAlign) \
    X(TextTopRel) X(TextTopAbs) X(TextBottomRel) X(TextBottomAbs) \
    X(TextVAlign) X(TextForegroundPart) X(ResizeType) X(ImageFile) \
    X(ImageLocX) X(ImageLocY) X(ColorizerName) X(ColorizerAlphaMod) \
    X(ColorizerMaskFile) X(MaskLocX) X(MaskLocY) X(ColorType) \
    X(Color) X(GradientEndColor) X(GradientStartX) X(GradientStartY) \
    X(GradientEndX) X(GradientEndY)
// clang-format on

#define VX_INDEX(prefix, name) prefix##name,
// The same name list yields kApplication, kSkin, ... for elements and aName, aID, ... for
// attributes.
#define VX_ELEMENT_INDEX(name) VX_INDEX(k, name)
#define VX_ATTRIBUTE_INDEX(name) VX_INDEX(a, name)
#define VX_NAME(name) #name,

// The enumerators are 0-based positions in the name list, so index i of kElementNames is the text
// of enumerator i. -1 is what NameIndex::Find returns for a name not in the list.
enum Element : int
{
    kUnknownElement = -1,
    VX_RESOURCE_ELEMENTS(VX_ELEMENT_INDEX) kElementCount
};

enum Attribute : int
{
    kUnknownAttribute = -1,
    VX_RESOURCE_ATTRIBUTES(VX_ATTRIBUTE_INDEX) kAttributeCount
};

// These arrays have static storage, which NameIndex relies on: it keeps a reference to them rather
// than a copy.
constexpr std::array<std::string_view, kElementCount> kElementNames = {VX_RESOURCE_ELEMENTS(VX_NAME)};
constexpr std::array<std::string_view, kAttributeCount> kAttributeNames = {VX_RESOURCE_ATTRIBUTES(VX_NAME)};

#undef VX_NAME
#undef VX_ATTRIBUTE_INDEX
#undef VX_ELEMENT_INDEX
#undef VX_INDEX
#undef VX_RESOURCE_ATTRIBUTES
#undef VX_RESOURCE_ELEMENTS

// Names to indices by open addressing: one hash and one comparison per name,
// which keeps the reader close to expat's own speed on attribute-heavy skins.
template <std::size_t N, std::size_t Slots>
class NameIndex
{
    // A power-of-two size lets "& (Slots - 1)" replace a modulo. At least twice as many slots as
    // names guarantees an empty slot, which ends every probe for an unknown name.
    static_assert((Slots & (Slots - 1)) == 0 && Slots >= 2 * N);

public:
    // Linear probing: each name goes into the first free slot at or after its hash, so a lookup
    // must walk the same sequence until it meets an empty slot.
    explicit NameIndex(const std::array<std::string_view, N>& names) : mNames(names)
    {
        mSlots.fill(-1);
        for (std::size_t i = 0; i < N; ++i)
        {
            // The hash computed here and the one in Find must remain the same function. Otherwise
            // a present name would be looked up in the wrong slot and reported as missing.
            std::size_t slot = Hash(names[i]) & (Slots - 1);
            while (mSlots[slot] >= 0)
                slot = (slot + 1) & (Slots - 1);
            mSlots[slot] = static_cast<int>(i);
        }
    }

    // -1 for a name that is not in the index.
    int Find(const char* name) const noexcept
    {
        // Length and hash in one pass over the name.
        std::uint32_t hash = kBasis;
        std::size_t length = 0;
        // Expat's names are zero-terminated, so the length is found in the same loop that hashes
        // them, without a separate strlen.
        for (; name[length] != '\0'; ++length)
            hash = Step(hash, name[length]);
        // Only the low bits choose the slot, so Mix folds the high bits down first. Without it,
        // names that differ mostly in high bits would collide more often.
        std::size_t slot = Mix(hash) & (Slots - 1);
        for (;;)
        {
            const int index = mSlots[slot];
            // An empty slot ends the probe: the name was never inserted, since insertion would
            // have used this slot or an earlier one.
            if (index < 0)
                return -1;
            const std::string_view& candidate = mNames[static_cast<std::size_t>(index)];
            if (candidate.size() == length && std::memcmp(candidate.data(), name, length) == 0)
                return index;
            slot = (slot + 1) & (Slots - 1);
        }
    }

private:
    // Step xors in one byte and then multiplies. Hash and Find both start from this basis and
    // apply Step byte by byte.
    static constexpr std::uint32_t kBasis = 2166136261u;
    static std::uint32_t Step(std::uint32_t hash, char c) noexcept
    {
        return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    // Mix folds the upper bits into the lower ones, which are the only bits used for the slot
    // index.
    static std::size_t Mix(std::uint32_t hash) noexcept { return hash ^ (hash >> 15); }
    static std::size_t Hash(std::string_view text) noexcept
    {
        std::uint32_t hash = kBasis;
        for (const char c : text)
            hash = Step(hash, c);
        return Mix(hash);
    }

    // The names are held by reference: the arrays passed to the constructor must outlive the
    // index, which holds for the namespace-scope constexpr arrays used here.
    const std::array<std::string_view, N>& mNames;
    std::array<int, Slots> mSlots;
};

// Built on the first call, as a function-local static whose initialisation C++ makes thread-safe.
// Every later call returns the same table.
const NameIndex<kElementCount, 64>& ElementIndex()
{
    static const NoDestructor<NameIndex<kElementCount, 64>> index(kElementNames);
    return *index;
}

// The attribute table has 256 slots, which satisfies the static_assert of at least twice the
// attribute count.
const NameIndex<kAttributeCount, 256>& AttributeIndex()
{
    static const NoDestructor<NameIndex<kAttributeCount, 256>> index(kAttributeNames);
    return *index;
}

int FindElement(const char* name) noexcept
{
    return ElementIndex().Find(name);
}

// Real values are stored as floats: values beyond a float's range and NaN
// would turn every layout computed from them into garbage, so they are held at
// the largest float (NaN at 0) after an assertion.
float ToFloat(double value) noexcept
{
    if (std::isnan(value))
    {
        VX_ASSERT_FALSE();
        return 0.0f;
    }
    if (value > FLT_MAX || value < -FLT_MAX)
    {
        VX_ASSERT_FALSE();
        return value > 0 ? FLT_MAX : -FLT_MAX;
    }
    return static_cast<float>(value);
}

float ReadFloat(const char* text) noexcept
{
    return ToFloat(ReadReal(text));
}

// Whether the path begins with "::". A null C string counts as no prefix.
bool StartsWithResourcePrefix(const Text& path)
{
    const char* text = path.GetCString();
    return text != nullptr && text[0] == ':' && text[1] == ':';
}

// Throws rather than returns. Callers run it before reading, so a refused path reads nothing.
void CheckResourcePath(const Text& path)
{
    if (StartsWithResourcePrefix(path))
        VX_THROW(std::runtime_error, "Bad Resource Path");
}

// The view points into the caller's string. That optional must stay alive for as long as the view
// is used, as the locals in LoadStringTables do.
std::optional<std::string_view> View(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return std::string_view(*text);
}

// A resource file opened for reading: a regular file of at most
// ResourceReader::kMaxFileSize bytes.
struct ResourceFile
{
    // Owned descriptor, closed by the destructor. After a failed fstat or size check it stays open
    // until destruction.
    int fd = -1;
    std::size_t size = 0;

    ResourceFile() = default;
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;
    ~ResourceFile()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // False when the path names no such file or it cannot be opened.
    bool Open(const char* name)
    {
        // A null or empty name fails before any system call.
        if (name == nullptr || *name == '\0')
            return false;
        // Non-blocking, so that a FIFO put in a file's place cannot hang the
        // start-up; only regular files are read.
        fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return false;
        struct stat info;
        // Directories, devices and FIFOs are refused, as are files above the size cap, so size
        // later fits both the string and expat's int length.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
            static_cast<std::uint64_t>(info.st_size) > ResourceReader::kMaxFileSize)
            return false;
        size = static_cast<std::size_t>(info.st_size);
        return true;
    }

    // Reads up to the size into the target: the bytes read, fewer when the
    // file shrank meanwhile (what is there is the file); nullopt on a read
    // error.
    std::optional<std::size_t> ReadInto(char* target) const
    {
        std::size_t done = 0;
        // The read loop retries after EINTR and continues after short reads until size bytes have
        // arrived or the file ends.
        while (done < size)
        {
            const ssize_t got = ::read(fd, target + done, size - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::nullopt;
            // End of file came before size bytes, because the file shrank after fstat. The count
            // returned is the shorter length.
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }
};
} // namespace

// The attribute values of one start element by attribute, the first of a
// repeated name kept.  Filled from expat's list without copying.
struct ResourceReader::Slots
{
    // Indexed by attribute; null means absent. It is all null between elements because Clear
    // resets exactly the entries Set filled.
    std::array<const char*, kAttributeCount> values{};
    // Lists the attribute indices that were set, in order. Clear thus touches only those few
    // entries instead of all of values.
    std::array<std::uint8_t, kAttributeCount> filled{};
    int filledCount = 0;

    // An unknown attribute (-1) is dropped. Since each attribute is stored at most once,
    // filledCount never exceeds kAttributeCount.
    void Set(int attribute, const char* value) noexcept
    {
        // A repeated attribute keeps its first value. Expat itself rejects duplicates, but the
        // Text-based entry point OnStartElement can pass them.
        if (attribute < 0 || values[static_cast<std::size_t>(attribute)] != nullptr)
            return;
        values[static_cast<std::size_t>(attribute)] = value;
        // Each index is stored in one byte, which the static_assert below guarantees is enough.
        filled[static_cast<std::size_t>(filledCount++)] = static_cast<std::uint8_t>(attribute);
    }

    // This must run after every element. Otherwise its values would show through as present in the
    // next element that lacks them.
    void Clear() noexcept
    {
        for (int i = 0; i < filledCount; ++i)
            values[filled[static_cast<std::size_t>(i)]] = nullptr;
        filledCount = 0;
    }

    // Null when absent.
    const char* Get(int attribute) const noexcept { return values[static_cast<std::size_t>(attribute)]; }

    // Null after an assertion when absent.
    const char* Required(int attribute) const noexcept
    {
        const char* value = Get(attribute);
        if (value == nullptr)
            VX_ASSERT_FALSE();
        return value;
    }

    // True when every one is present; one assertion otherwise.
    template <std::size_t N>
    bool AllPresent(const std::array<int, N>& attributes) const noexcept
    {
        for (const int attribute : attributes)
        {
            if (Get(attribute) == nullptr)
            {
                VX_ASSERT_FALSE();
                return false;
            }
        }
        return true;
    }
};

// The filled array stores indices as std::uint8_t, so every attribute index must be at most 255.
static_assert(kAttributeCount <= 256, "slot indices are bytes");

// One expat parser over one document, calling the reader's handlers.  An
// exception may not cross expat's C frames: a handler's exception stops the
// parse and is reported as its failure.
class ResourceReader::Parser
{
public:
    // The constructor does not fail when XML_ParserCreate returns null; Parse and ParseFile report
    // that case instead. The text handler starts unset and is installed only if the reader's state
    // asks for text.
    explicit Parser(ResourceReader& reader) : mReader(reader), mParser(XML_ParserCreate(nullptr))
    {
        if (mParser == nullptr)
            return;
        XML_SetUserData(mParser, this);
        XML_SetElementHandler(mParser, &Parser::OnStart, &Parser::OnEnd);
        UpdateTextHandler();
        XML_SetStartDoctypeDeclHandler(mParser, &Parser::OnDoctype);
        XML_SetEntityDeclHandler(mParser, &Parser::OnEntityDecl);
    }
    ~Parser()
    {
        if (mParser != nullptr)
            XML_ParserFree(mParser);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Parses the whole document in one final call, so every handler has run by the time this
    // returns.
    VxRESULT Parse(const char* text, std::size_t length)
    {
        if (mParser == nullptr)
        {
            Trace("cannot create the XML parser", 0);
            return VXR_E_FAIL;
        }
        // The length is passed to expat as an int. The cap keeps the cast exact, and larger
        // lengths are refused before it.
        static_assert(kMaxFileSize <= static_cast<std::size_t>(INT_MAX));
        if (length > kMaxFileSize)
        {
            Trace("document too large", 0);
            return VXR_E_FAIL;
        }
        // XML_TRUE marks this as the last piece. Without it, expat would not report an unclosed
        // element or an empty document as an error.
        return Finish(XML_Parse(mParser, text, static_cast<int>(length), XML_TRUE));
    }

    // The whole of the file read straight into the parser's own buffer, then
    // parsed as Parse parses a text in memory: without a copy of the document
    // made first (new memory at start-up, as large as the file).  nullopt,
    // before any handler ran, when the file cannot be read.
    std::optional<VxRESULT> ParseFile(const ResourceFile& file)
    {
        if (mParser == nullptr)
        {
            Trace("cannot create the XML parser", 0);
            return VXR_E_FAIL;
        }
        static_assert(kMaxFileSize <= static_cast<std::size_t>(INT_MAX));
        // Expat allocates a buffer of the file's size. Files of size zero never reach here,
        // because ReadSkinFile handles them first.
        void* buffer = XML_GetBuffer(mParser, static_cast<int>(file.size));
        if (buffer == nullptr)
            return Finish(XML_STATUS_ERROR);
        // A read error returns before expat sees any byte, so no handler has run and the caller
        // can treat the file as unreadable.
        const std::optional<std::size_t> length = file.ReadInto(static_cast<char*>(buffer));
        if (!length)
            return std::nullopt;
        return Finish(XML_ParseBuffer(mParser, static_cast<int>(*length), XML_TRUE));
    }

private:
    // A handler's recorded message comes first. A stopped parser also reports an error status, but
    // expat's own message would only say that parsing was aborted.
    VxRESULT Finish(XML_Status status)
    {
        if (!mError.empty())
        {
            Trace(mError.c_str(), mErrorLine);
            return VXR_E_FAIL;
        }
        if (status != XML_STATUS_OK)
        {
            Trace(XML_ErrorString(XML_GetErrorCode(mParser)),
                  static_cast<unsigned long>(XML_GetCurrentLineNumber(mParser)));
            return VXR_E_FAIL;
        }
        return VXR_OK;
    }

    void Trace(const char* message, unsigned long line)
    {
        DebugTracer::Get().Trace(1, "Resource %s: %s (line %lu)", mReader.mSource.c_str(),
                                 message != nullptr ? message : "error", line);
    }

    // Only the first failure is kept, together with its line. Later calls, including ones made
    // from events expat delivers after the stop, change nothing.
    void Fail(const char* message)
    {
        if (!mError.empty())
            return;
        mError = message != nullptr && *message != '\0' ? message : "error";
        mErrorLine = static_cast<unsigned long>(XML_GetCurrentLineNumber(mParser));
        // XML_FALSE makes the stop final: the parse cannot be resumed, and XML_Parse returns an
        // error status.
        XML_StopParser(mParser, XML_FALSE);
    }

    // Runs a handler unless the parse already failed (expat may still deliver
    // a few events after being stopped).
    template <class F>
    void Guarded(F&& handler) noexcept
    {
        if (!mError.empty())
            return;
        try
        {
            handler();
        }
        catch (const std::exception& e)
        {
            Fail(e.what());
        }
        catch (...)
        {
            Fail("unknown exception");
        }
    }

    // Every start element pushes onto mOpen, the skipped root included, so that OnEnd can pop in
    // step with each end element.
    static void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        Parser& self = *static_cast<Parser*>(user);
        self.Guarded([&] {
            ResourceReader& reader = self.mReader;
            const int element = FindElement(name);
            // Element indices are stored in one signed byte, -1 included for unknown elements.
            self.mOpen.push_back(static_cast<std::int8_t>(element));
            // Only the root's start is skipped; its end is an end like any.
            if (reader.mSkipRoot)
            {
                reader.mSkipRoot = false;
                return;
            }
            if (element != kUnknownElement)
                self.CollectAttributes(element, attributes);
            // Clears the slots on scope exit, so they are emptied even when StartElement throws
            // and Guarded catches the exception.
            struct Clear
            {
                Slots& slots;
                ~Clear() { slots.Clear(); }
            } clear{self.mSlots};
            reader.StartElement(element, self.mSlots);
            // StartElement may have switched collecting or CreateParam state, so the handler is
            // set for the text that follows this tag.
            self.UpdateTextHandler();
        });
    }

    static void XMLCALL OnEnd(void* user, const XML_Char* name)
    {
        Parser& self = *static_cast<Parser*>(user);
        self.Guarded([&] {
            // The element that ends is the one that started last: no need to
            // look its name up again.
            int element = kUnknownElement;
            // The open stack is empty only when this parser never saw the matching start, and then
            // the name is looked up.
            if (!self.mOpen.empty())
            {
                element = self.mOpen.back();
                self.mOpen.pop_back();
            }
            else
                element = FindElement(name);
            self.mReader.EndElement(element);
            self.UpdateTextHandler();
        });
    }

    // Skins list an element's attributes in much the same order every time:
    // the attribute found at a position last time is tried first there.
    // Expat hands over each attribute name as one copy kept for the whole
    // parse (its table of attribute ids), so the name seen at a position last
    // time is most often the very same pointer: that is recognised without
    // reading the name.  A different pointer is compared by its text.
    void CollectAttributes(int element, const XML_Char** attributes)
    {
        // The prediction table for this element. CollectAttributes is called only for known
        // elements, so the index lies within the array.
        Predictions& predicted = (*mPredicted)[static_cast<std::size_t>(element)];
        const NameIndex<kAttributeCount, 256>& index = AttributeIndex();
        // Expat passes name/value pairs in one array, which ends with a null name.
        for (std::size_t i = 0; attributes[2 * i] != nullptr; ++i)
        {
            const char* name = attributes[2 * i];
            int attribute = kUnknownAttribute;
            // Positions beyond the prediction table are always looked up by hash.
            if (i >= kPredicted)
                attribute = index.Find(name);
            else if (name == predicted.names[i])
                attribute = predicted.attributes[i];
            else
            {
                // A fresh table predicts index 0, which is aName, because the array is
                // zero-initialised. That guess is checked against "Name" by text like any other
                // guess, so it does no harm.
                attribute = predicted.attributes[i];
                if (attribute < 0 ||
                    std::strcmp(name, kAttributeNames[static_cast<std::size_t>(attribute)].data()) != 0)
                    attribute = index.Find(name);
                predicted.names[i] = name;
                predicted.attributes[i] = static_cast<std::int8_t>(attribute);
            }
            mSlots.Set(attribute, attributes[2 * i + 1]);
        }
    }

    // Character data is reported only while the reader takes it: most of a
    // skin's text is the white space between elements.
    void UpdateTextHandler()
    {
        // In string-table mode, text is wanted only inside a matched Locale. In skin mode it is
        // wanted only inside a CreateParam with an ID.
        const bool wanted = mReader.mStringTableMode ? mReader.mCollecting : mReader.mInCreateParam;
        if (wanted == mTextHandlerSet)
            return;
        XML_SetCharacterDataHandler(mParser, wanted ? &Parser::OnText : nullptr);
        mTextHandlerSet = wanted;
    }

    static void XMLCALL OnText(void* user, const XML_Char* text, int length)
    {
        Parser& self = *static_cast<Parser*>(user);
        self.Guarded([&] { self.mReader.CharacterData(text, length > 0 ? static_cast<std::size_t>(length) : 0); });
    }

    // An internal subset could declare entities that expand to any size, and
    // attribute defaults that change what the document says: none is taken.
    static void XMLCALL OnDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int hasInternalSubset)
    {
        // Fail stops the parser before any declaration inside the subset is reported.
        if (hasInternalSubset)
            static_cast<Parser*>(user)->Fail("internal subset not allowed");
    }

    static void XMLCALL OnEntityDecl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                     const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<Parser*>(user)->Fail("entity declaration not allowed");
    }

    // Per element, only the first 64 attribute positions are predicted.
    static constexpr std::size_t kPredicted = 64;
    // Predicted attribute indices are stored as std::int8_t, so every index must fit below 128.
    static_assert(kAttributeCount < 128, "attribute indices fit the prediction table");

    // The reader outlives the parser: each parser is a local inside a reader method.
    ResourceReader& mReader;
    XML_Parser mParser;
    Slots mSlots;
    // The elements open, innermost last.
    std::vector<std::int8_t> mOpen;
    bool mTextHandlerSet = false;
    // Per element and attribute position, the name last seen there and its
    // attribute.
    struct Predictions
    {
        std::array<const char*, kPredicted> names{};
        std::array<std::int8_t, kPredicted> attributes{};
    };
    // On the heap: some 17 KB.
    std::unique_ptr<std::array<Predictions, kElementCount>> mPredicted =
        std::make_unique<std::array<Predictions, kElementCount>>();
    std::string mError;
    unsigned long mErrorLine = 0;
};

// Only the model is named here. The reader's other members take their defaults from the class
// declaration.
ResourceReader::ResourceReader(const Text& applicationName) : mModel(applicationName) {}

ResourceReader::~ResourceReader() = default;

// Reads up to the file size in one string. nullopt means the file could not be opened or read; a
// shorter string means the file shrank while being read.
std::optional<std::string> ResourceReader::ReadFile(const Text& path)
{
    ResourceFile file;
    if (!file.Open(path.GetCString()))
        return std::nullopt;
    // The string is sized from fstat and trimmed below to what was actually read.
    std::string text(file.size, '\0');
    const std::optional<std::size_t> done = file.ReadInto(text.data());
    if (!done)
        return std::nullopt;
    text.resize(*done);
    return text;
}

// Always returns VXR_OK. Unreadable or unmatched files are reported by assertions and trace
// output, not by the result, and a refused path throws.
VxRESULT ResourceReader::LoadStringTables(const Text& applicationPath, const Text& frameworkPath, std::int32_t lcid)
{
    // Each file is checked and read when its turn comes: the application
    // file's tables stay even when the framework path is refused.
    CheckResourcePath(applicationPath);
    // The framework read below uses whichever locale this read settled on. The application file
    // must therefore be read first.
    const std::optional<std::string> application = ReadFile(applicationPath);
    mSource = applicationPath.GetCString();
    ReadApplicationStrings(View(application), lcid);
    CheckResourcePath(frameworkPath);
    const std::optional<std::string> framework = ReadFile(frameworkPath);
    mSource = frameworkPath.GetCString();
    ReadFrameworkStrings(View(framework));
    mSource.clear();
    // Parse errors in string tables are traced but do not change this result.
    return VXR_OK;
}

// Reads in-memory texts in the same order as LoadStringTables, leaving mSource as it is.
VxRESULT ResourceReader::ReadStringTables(std::optional<std::string_view> application,
                                          std::optional<std::string_view> framework, std::int32_t lcid)
{
    ReadApplicationStrings(application, lcid);
    ReadFrameworkStrings(framework);
    return VXR_OK;
}

// Up to three full parses, each with a different locale: the requested one, then a fallback
// derived from it, then locale 9. Each pass stops the sequence as soon as it matches at least one
// Locale element.
void ResourceReader::ReadApplicationStrings(std::optional<std::string_view> text, std::int32_t lcid)
{
    if (!text)
        VX_ASSERT_FALSE(); // unreadable: read as an empty file
    mModel.selectedLocale = lcid;
    ParseStringTable(text);
    if (mMatchedLocales != 0)
        return;
    // The primary language, except for the Chinese locales that share the
    // traditional script.
    mModel.selectedLocale = (lcid == 0x0404 || lcid == 0x0C04 || lcid == 0x1404) ? 0x7C04 : (lcid & 0xFF);
    ParseStringTable(text);
    if (mMatchedLocales != 0)
        return;
    VX_ASSERT_FALSE();
    // The last fallback locale stays in selectedLocale, which ReadFrameworkStrings then uses.
    mModel.selectedLocale = 9;
    ParseStringTable(text);
}

// Starts with the locale the application file matched, and falls back only to locale 9.
void ResourceReader::ReadFrameworkStrings(std::optional<std::string_view> text)
{
    if (!text)
        VX_ASSERT_FALSE();
    ParseStringTable(text);
    if (mMatchedLocales != 0)
        return;
    VX_ASSERT_FALSE();
    mModel.selectedLocale = 9;
    ParseStringTable(text);
}

// All string-table state is reset for each pass. mMatchedLocales thus counts only this parse's
// matches, which the callers use to decide whether to fall back.
void ResourceReader::ParseStringTable(std::optional<std::string_view> text)
{
    // The mode decides how StartElement, EndElement and CharacterData treat every event of this
    // parse.
    mStringTableMode = true;
    mCollecting = false;
    mCurrentText = nullptr;
    mPendingText.clear();
    mMatchedLocales = 0;
    // An unreadable file has nothing to give; its parse is an empty one.
    if (text)
        ParseResource(text->empty() ? "" : text->data(), text->size());
    // Text collected before the parse broke off is still appended to its string.
    FlushText();
    mCollecting = false;
    mCurrentText = nullptr;
}

// CheckResourcePath runs outside the try, so a refused path throws to the caller. Other exceptions
// become VXR_E_FAIL with a trace.
VxRESULT ResourceReader::LoadSkins(const Text& path)
{
    // The checked path is read only after the check passes.
    CheckResourcePath(path);
    VxRESULT result = VXR_E_FAIL;
    try
    {
        mSource = path.GetCString();
        result = ReadSkinFile(path);
    }
    catch (const std::exception& e)
    {
        DebugTracer::Get().Trace(1, "Resource %s: %s", path.GetCString(), e.what());
        result = VXR_E_FAIL;
    }
    mSource.clear();
    // The skin index is reset whether the load succeeded or failed.
    mModel.currentSkinIndex = 0;
    return result;
}

// Parses the file in expat's own buffer. Unreadable and empty files go through ReadSkins, so they
// produce the same trace and failure as in-memory input.
VxRESULT ResourceReader::ReadSkinFile(const Text& path)
{
    ResourceFile file;
    if (!file.Open(path.GetCString()))
        return ReadSkins(std::nullopt);
    // An empty file becomes an empty document, which expat rejects as having no element, so the
    // result is VXR_E_FAIL.
    if (file.size == 0)
        return ReadSkins(std::string_view());
    // ParseFile bypasses ParseResource, so the mode and the root skip are set here instead.
    StartSkinMode();
    mSkipRoot = true;
    std::optional<VxRESULT> result;
    {
        // The parser is scoped so that expat's buffer is freed before any fallback parse below.
        Parser parser(*this);
        result = parser.ParseFile(file);
    }
    // The read failed before any handler ran, so ReadSkins(nullopt) only traces and fails.
    if (!result)
        return ReadSkins(std::nullopt);
    FlushText();
    mModel.currentSkinIndex = 0;
    return *result;
}

void ResourceReader::StartSkinMode()
{
    mStringTableMode = false;
    mInCreateParam = false;
    mInLooks = false;
    mCurrentDescriptor = nullptr;
}

// Without text, only the trace runs, and the result stays VXR_E_FAIL.
VxRESULT ResourceReader::ReadSkins(std::optional<std::string_view> text)
{
    StartSkinMode();
    VxRESULT result = VXR_E_FAIL;
    if (text)
        result = ParseResource(text->empty() ? "" : text->data(), text->size());
    else
        DebugTracer::Get().Trace(1, "Resource %s: cannot be read", mSource.c_str());
    mModel.currentSkinIndex = 0;
    return result;
}

// Skips the root element and parses text in memory. A zero length means the buffer is a
// zero-terminated string to be measured.
VxRESULT ResourceReader::ParseResource(const char* buffer, std::size_t length)
{
    // Each parse skips its own root: the first start element seen is never dispatched.
    mSkipRoot = true;
    if (buffer == nullptr)
    {
        buffer = "";
        length = 0;
    }
    // A caller's zero-terminated text: never read further than the largest
    // document taken.
    if (length == 0)
        length = ::strnlen(buffer, kMaxFileSize + 1);
    // A fresh parser per document: the parser's attribute predictions never carry over between
    // documents.
    Parser parser(*this);
    const VxRESULT result = parser.Parse(buffer, length);
    // A document that ends (or breaks off) inside a text keeps what it gave.
    FlushText();
    return result;
}

// The same dispatch as the expat path, for events passed in as Text. Each call fills a fresh Slots
// by hash lookup, without predictions.
void ResourceReader::OnStartElement(const Text& name, const Attributes& attributes)
{
    if (mSkipRoot)
    {
        mSkipRoot = false;
        return;
    }
    // Unlike the expat path, these slots need no Clear: they die at the end of the call.
    Slots slots;
    const int element = FindElement(name.GetCString());
    if (element != kUnknownElement)
    {
        const NameIndex<kAttributeCount, 256>& index = AttributeIndex();
        for (const auto& [attribute, value] : attributes)
            slots.Set(index.Find(attribute.GetCString()), value.GetCString());
    }
    StartElement(element, slots);
}

// There is no open-element stack on this path, so each end looks its name up.
void ResourceReader::OnEndElement(const Text& name)
{
    EndElement(FindElement(name.GetCString()));
}

void ResourceReader::OnCharacterData(const Text& text)
{
    CharacterData(text.GetCString(), static_cast<std::size_t>(text.GetLength()));
}

// The mode selects one of two dispatch tables. In string-table mode, unknown elements are ignored
// silently; in skin mode they assert.
void ResourceReader::StartElement(int element, const Slots& slots)
{
    if (mStringTableMode)
    {
        switch (element)
        {
        case kApplication:
            OnApplication(slots);
            break;
        case kStringTable:
            OnStringTable(slots);
            break;
        case kString:
            OnString(slots);
            break;
        case kLocale:
            OnLocale(slots);
            break;
        default:
            break;
        }
        // String-table mode dispatches nothing further; skin-only element names fall through to
        // the default case above.
        return;
    }
    switch (element)
    {
    case kApplication:
        OnApplication(slots);
        break;
    case kSkins:
    case kParts:
    case kColorizers:
        break;
    case kSkin:
        OnSkin(slots);
        break;
    case kFontLocale:
        if (const char* lcid = slots.Get(aLCID))
            mFontLocale = ReadNumber(lcid);
        break;
    case kFontXLat:
        OnFontXLat(slots);
        break;
    case kSubControl:
        OnSubControl(slots);
        break;
    case kCreateParamList:
        // The new table collects the CreateParam values that follow, until the CreateParamList
        // ends and hands it to the current control.
        mCurrentCreateParams = new LStringTable();
        break;
    case kCreateParam:
        OnCreateParam(slots);
        break;
    case kLookList:
        OnLookList(slots);
        break;
    case kLookLists:
        // Look lists are read outside any control, so OnLookList finds no skin to attach them to.
        mCurrentDescriptor = nullptr;
        break;
    case kLook:
        OnLook(slots);
        break;
    case kLooks:
        mInLooks = true;
        break;
    case kClientPart:
        OnClientPart(slots);
        break;
    case kTextProperties:
        OnTextProperties(slots);
        break;
    case kNonClientParts:
        // Reset to -1 so that the first NonClientPart increments it to position 0.
        mNonClientCounter = -1;
        break;
    case kNonClientPart:
        OnNonClientPart(slots);
        break;
    case kPart:
        OnPart(slots);
        break;
    case kColorizer:
        OnColorizer(slots);
        break;
    default:
        // Unknown in a skin file, or a string-table element out of place.
        VX_ASSERT_FALSE();
        break;
    }
}

// In string-table mode, any end tag, nested or not, ends the current Locale's text.
void ResourceReader::EndElement(int element)
{
    if (mStringTableMode)
    {
        // Flushes the pending text into its string before collection stops.
        StopCollecting();
        return;
    }
    switch (element)
    {
    case kSubControl:
        OnEndSubControl();
        break;
    case kSkin:
        OnEndSkin();
        break;
    case kCreateParamList:
        // A CreateParamList outside any control has no descriptor to receive its table.
        if (mCurrentDescriptor == nullptr)
            VX_ASSERT_FALSE();
        else
            mCurrentDescriptor->SetCreateParams(mCurrentCreateParams);
        break;
    case kCreateParam:
        mInCreateParam = false;
        break;
    case kLooks:
        mInLooks = false;
        break;
    default:
        break;
    }
}

// String-table text is gathered in mPendingText and appended in one piece by FlushText.
// CreateParam text goes straight into the current parameter table.
void ResourceReader::CharacterData(const char* text, std::size_t length)
{
    if (mStringTableMode)
    {
        if (mCollecting && mCurrentText != nullptr)
            mPendingText.append(text, length);
        return;
    }
    if (!mInCreateParam)
        return;
    if (mCurrentCreateParams.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    // Each piece expat delivers replaces the last: a text split by a reference
    // or a line end keeps only its last piece.
    mCurrentCreateParams->Set(mCurrentId, Text(text, static_cast<std::int32_t>(length)));
}

// Appends the pending text to the current target, or drops it when there is none. The buffer is
// always left empty.
void ResourceReader::FlushText()
{
    if (mCurrentText != nullptr && !mPendingText.empty())
        mCurrentText->Append(Text(mPendingText.c_str(), static_cast<std::int32_t>(mPendingText.size())));
    mPendingText.clear();
}

void ResourceReader::StopCollecting()
{
    FlushText();
    mCollecting = false;
}

// Returns a shared copy of the text for repeated names. The reference returned lives in the map,
// or, once the map is full, in mInternScratch, which the next call overwrites; callers therefore
// copy it at once.
const ResourceReader::Text& ResourceReader::Intern(const char* text)
{
    const auto found = mInterned.find(std::string_view(text));
    if (found != mInterned.end())
        return found->second;
    // The scratch copy is made only on a miss, and it is both the return value and the source of
    // the new entry.
    mInternScratch = Text(text);
    // Once the cap is reached, new names are no longer stored, but they are still returned.
    if (mInterned.size() >= kMaxInterned)
        return mInternScratch;
    // The key views the text's own buffer, which no one writes: copies of an
    // interned text share it.
    const Text& interned = mInternScratch;
    // This find just failed, so emplace always inserts here.
    return mInterned
        .emplace(std::string_view(interned.GetCString(), static_cast<std::size_t>(interned.GetLength())), interned)
        .first->second;
}

// An element without a name clears the model's application name.
void ResourceReader::OnApplication(const Slots& slots)
{
    const char* name = slots.Required(aName);
    if (name == nullptr)
    {
        mModel.applicationName = Text();
        return;
    }
    // The assignment happens only when the text differs, so an equal name keeps its existing Text.
    if (!(mModel.applicationName == name))
        mModel.applicationName = Text(name);
}

void ResourceReader::OnStringTable(const Slots& slots)
{
    const char* id = slots.Required(aID);
    // The operator[] call creates an empty table for an ID not seen before. A missing ID selects
    // the table with the empty ID.
    mCurrentTable = &mModel.stringTables[Text(id != nullptr ? id : "")];
}

void ResourceReader::OnString(const Slots& slots)
{
    // Without an ID, the previous string's ID stays current for the Locale elements that follow.
    if (const char* id = slots.Required(aID))
        mCurrentId = Intern(id);
}

// A Locale whose LCID is not the selected one is skipped, and its text is never collected.
void ResourceReader::OnLocale(const Slots& slots)
{
    const char* lcid = slots.Required(aLCID);
    if (lcid == nullptr || ReadNumber(lcid) != mModel.selectedLocale)
        return;
    // The match is counted before the table check, so a match outside any table still prevents the
    // fallback passes.
    ++mMatchedLocales;
    // A text outside any table has nowhere to go.
    if (mCurrentTable == nullptr)
    {
        VX_ASSERT_FALSE();
        return;
    }
    // The previous string's text is flushed before the target changes, so it does not end up in
    // the new one.
    FlushText();
    mCurrentText = &(*mCurrentTable)[mCurrentId];
    mCollecting = true;
}

// A skin with no current control starts a new skin root and reads its font from its own
// attributes. A skin inside a SubControl instead takes the font recorded by ReadPendingFont.
void ResourceReader::OnSkin(const Slots& slots)
{
    // A skin needs a name; one without is kept under the empty name.
    const char* name = slots.Required(aName);
    // A control's skin is often named after it: share the text then.
    const bool ownersName = name != nullptr && mCurrentDescriptor != nullptr && mCurrentDescriptor->GetName() == name;
    const RCPtr<LSkinDescriptor> skin(
        new LSkinDescriptor(ownersName ? mCurrentDescriptor->GetName() : Text(name != nullptr ? name : "")));
    // With no current control, this skin starts a new top-level root.
    if (mCurrentDescriptor == nullptr)
    {
        const RCPtr<LControlDescriptor> root(new LControlDescriptor("Application", mModel.applicationName, nullptr));
        // On success, Add returns the new element's index, which becomes currentSkinIndex.
        // OnEndSkin later compares against that index.
        const VxRESULT index = mModel.skinRoots.Add(root);
        if (Failed(index))
            throw std::bad_alloc();
        mCurrentDescriptor = root.Get();
        mModel.currentSkinIndex = index;
        if (const char* fontName = slots.Get(aFontName))
            skin->fontName = Text(fontName);
        if (const char* fontSize = slots.Get(aFontSize))
            skin->fontSize = ReadFloat(fontSize);
        if (const char* fontStyle = slots.Get(aFontStyle))
            skin->fontStyle = ReadNumber(fontStyle);
        mFontTranslations.clear();
    }
    else
    {
        // The pending font is the one ReadPendingFont stored for the SubControl that encloses this
        // skin.
        skin->fontInheritsFromParent = mPendingFont.inheritsFromParent;
        skin->fontSizeIsRelative = mPendingFont.sizeIsRelative;
        skin->fontSize = mPendingFont.size;
        skin->fontStyle = mPendingFont.style;
        // The translation map is looked up with the pending font name. An empty name with no
        // translation leaves the skin's font name unset.
        const auto translation = mFontTranslations.find(mPendingFont.name);
        if (translation != mFontTranslations.end())
            skin->fontName = translation->second;
        else if (!mPendingFont.name.IsEmpty())
            skin->fontName = mPendingFont.name;
        // Only look lists defined earlier in the file can be found by name.
        if (const char* lookList = slots.Get(aLookList))
        {
            const auto list = mModel.lookLists.find(lookList);
            if (list != mModel.lookLists.end())
                skin->lookList = list->second;
        }
    }
    mCurrentDescriptor->SetSkin(skin);
}

// A translation applies only while the latest FontLocale element's LCID equals the selected
// locale.
void ResourceReader::OnFontXLat(const Slots& slots)
{
    if (mFontLocale != mModel.selectedLocale)
        return;
    // Outside any skin there is no font to translate, and the next skin
    // starts a new translation map.
    if (mCurrentDescriptor == nullptr)
    {
        VX_ASSERT_FALSE();
        return;
    }
    const char* name = slots.Get(aName);
    const char* translation = slots.Get(aXLat);
    const Text from(name != nullptr ? name : "");
    const Text to(translation != nullptr ? translation : "");
    // The first translation stored for a name wins, because emplace keeps an existing entry. Skins
    // started later use the map through OnSkin.
    mFontTranslations.emplace(from, to);
    const RCPtr<LSkinDescriptor>& skin = mCurrentDescriptor->GetSkin();
    if (skin.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    // The skin already built for this control is renamed here too, since its font name was set
    // before the translation arrived.
    if (skin->fontName == from)
        skin->fontName = to;
}

// Creates the control as a child of the current one and makes it current until its end tag. Its
// layout is read now, and its font is held pending for its Skin child.
void ResourceReader::OnSubControl(const Slots& slots)
{
    const char* className = slots.Required(aClass);
    const char* name = slots.Required(aName);
    // The throw propagates to Guarded, which stops the whole parse with this message.
    if (className == nullptr || name == nullptr)
        VX_THROW(std::runtime_error, "Bad Subcontrol Element");
    // Outside any skin there is no control to add it to.
    if (mCurrentDescriptor == nullptr)
    {
        VX_ASSERT_FALSE();
        return;
    }
    // The depth counts the current control and all its ancestors, the skin root included.
    int depth = 0;
    for (const LControlDescriptor* d = mCurrentDescriptor; d != nullptr; d = d->GetParent())
        ++depth;
    if (depth > kMaxControlDepth)
        VX_THROW(std::runtime_error, "Subcontrols nested too deeply");

    LControlDescriptor* parent = mCurrentDescriptor;
    // Class names repeat across a skin, so they are interned; control names are copied.
    const RCPtr<LControlDescriptor> descriptor(new LControlDescriptor(Intern(className), Text(name), parent));
    if (Failed(parent->AddChild(descriptor)))
        throw std::bad_alloc();
    mCurrentDescriptor = descriptor.Get();
    const RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor());
    descriptor->SetLayout(layout);
    // A parent of class "Application" is a skin root created by OnSkin, which makes this control
    // top-level.
    ReadLayout(slots, *layout, parent->GetClassName() == "Application");
    ReadPendingFont(slots);
}

namespace
{
// The fields of one axis of a layout descriptor.
struct AxisFields
{
    float& anchor;
    bool& docked;
    std::int32_t& positionReference;
    Text& positionName;
    float& positionRel;
    double& positionAbs;
    std::int32_t& sizeReference;
    Text& sizeName;
    float& sizeRel;
    double& sizeAbs;
    std::uint8_t& minReference;
    Text& minName;
    float& minRel;
    double& minAbs;
    std::uint8_t& maxReference;
    Text& maxName;
    float& maxRel;
    double& maxAbs;
};

// References to the X fields for axis 0 and the Y fields otherwise, so one loop fills both axes.
AxisFields Axis(LLayoutDescriptor& l, int axis)
{
    if (axis == 0)
        return {l.XPlacementAnchor, l.XIsDocked,    l.XPositionReference, l.XPositionControlName,
                l.XPositionRel,     l.XPositionAbs, l.XSizeReference,     l.XSizeControlName,
                l.XSizeRel,         l.XSizeAbs,     l.XMinSizeReference,  l.XMinSizeControlName,
                l.XMinSizeRel,      l.XMinSizeAbs,  l.XMaxSizeReference,  l.XMaxSizeControlName,
                l.XMaxSizeRel,      l.XMaxSizeAbs};
    return {l.YPlacementAnchor, l.YIsDocked,    l.YPositionReference, l.YPositionControlName,
            l.YPositionRel,     l.YPositionAbs, l.YSizeReference,     l.YSizeControlName,
            l.YSizeRel,         l.YSizeAbs,     l.YMinSizeReference,  l.YMinSizeControlName,
            l.YMinSizeRel,      l.YMinSizeAbs,  l.YMaxSizeReference,  l.YMaxSizeControlName,
            l.YMaxSizeRel,      l.YMaxSizeAbs};
}

// "Screen" is read like "Parent" and "Active Window" like "Client". Any other text names a
// control, and only that case sets the name.
void ReadPositionReference(const char* text, std::int32_t& reference, Text& name)
{
    if (Is(text, "Parent") || Is(text, "Screen"))
        reference = PositionReference::Parent;
    else if (Is(text, "Client") || Is(text, "Active Window"))
        reference = PositionReference::Client;
    else
    {
        reference = PositionReference::NamedControl;
        name = Text(text);
    }
}

// Like ReadPositionReference, but "Self" is also accepted.
void ReadSizeReference(const char* text, std::int32_t& reference, Text& name)
{
    if (Is(text, "Parent") || Is(text, "Screen"))
        reference = SizeReference::Parent;
    else if (Is(text, "Client") || Is(text, "Active Window"))
        reference = SizeReference::Client;
    else if (Is(text, "Self"))
        reference = SizeReference::Self;
    else
    {
        reference = SizeReference::NamedControl;
        name = Text(text);
    }
}

// Only "Self" is special. Every other text, "Parent" included, is taken as a control name.
void ReadLimitReference(const char* text, std::uint8_t& reference, Text& name)
{
    if (Is(text, "Self"))
        reference = LimitReference::Self;
    else
    {
        reference = LimitReference::NamedControl;
        name = Text(text);
    }
}

// An unknown word asserts and falls back to Stretch.
std::int32_t ReadResizeType(const char* text)
{
    if (Is(text, "Stretch"))
        return LVisualPartDescriptor::kStretch;
    if (Is(text, "Tile"))
        return LVisualPartDescriptor::kTile;
    if (Is(text, "Center"))
        return LVisualPartDescriptor::kCenter;
    VX_ASSERT_FALSE();
    return LVisualPartDescriptor::kStretch;
}

// True when no child compares less than the one before it. Zero or one child is always in order.
bool IsInLayoutOrder(const RCPtrArray<LControlDescriptor>& children)
{
    const LControlDescriptor::LayoutLessFunctor less;
    for (std::uint32_t i = 1; i < children.GetCount(); ++i)
        if (less(children[i], children[i - 1]))
            return false;
    return true;
}

// Returns a pointer into the registry, or null when the name has not been defined. Parts must come
// before the looks that use them.
const RCPtr<LVisualPartDescriptor>* FindPart(const ResourceModel::Registry<RCPtr<LVisualPartDescriptor>>& parts,
                                             const char* name)
{
    const auto part = parts.find(name);
    return part != parts.end() ? &part->second : nullptr;
}
} // namespace

// Every layout attribute is required, and each missing one asserts once. A missing value leaves
// the descriptor's default in place.
void ResourceReader::ReadLayout(const Slots& slots, LLayoutDescriptor& layout, bool topLevel)
{
    if (const char* v = slots.Required(aClipToParent))
        layout.ClipToParent = ReadFlag(v);
    if (const char* v = slots.Required(aZ_Order))
        layout.Z_Order = ReadDecimal(v);
    // A top-level control takes no focus order from the skin and is always
    // visible.
    if (!topLevel)
    {
        if (const char* v = slots.Required(aTabStop))
            layout.TabStop = ReadDecimal(v);
    }
    if (const char* v = slots.Required(aLayoutOrder))
        layout.LayoutOrder = ReadNumber(v);
    if (!topLevel)
    {
        if (const char* v = slots.Required(aIsVisible))
            layout.IsVisible = ReadFlag(v);
    }
    // The loop relies on each Y attribute immediately following its X attribute in the enum, so
    // adding the axis to an X index gives the Y index.
    for (int axis = 0; axis < 2; ++axis)
    {
        AxisFields f = Axis(layout, axis);
        if (const char* v = slots.Required(aXPlacementAnchor + axis))
            f.anchor = ReadFloat(v);
        if (const char* v = slots.Required(aXIsDocked + axis))
            f.docked = ReadFlag(v);
        if (const char* v = slots.Required(aXPositionToControl + axis))
            ReadPositionReference(v, f.positionReference, f.positionName);
        if (const char* v = slots.Required(aXPositionRel + axis))
            f.positionRel = ReadFloat(v);
        if (const char* v = slots.Required(aXPositionAbs + axis))
            f.positionAbs = ReadDecimal(v);
        if (const char* v = slots.Required(aXSizeToControl + axis))
            ReadSizeReference(v, f.sizeReference, f.sizeName);
        if (const char* v = slots.Required(aXSizeRel + axis))
            f.sizeRel = ReadFloat(v);
        if (const char* v = slots.Required(aXSizeAbs + axis))
            f.sizeAbs = ReadDecimal(v);
        if (const char* v = slots.Required(aXMinSizeToControl + axis))
            ReadLimitReference(v, f.minReference, f.minName);
        if (const char* v = slots.Required(aXMinSizeRel + axis))
            f.minRel = ReadFloat(v);
        if (const char* v = slots.Required(aXMinSizeAbs + axis))
            f.minAbs = ReadDecimal(v);
        if (const char* v = slots.Required(aXMaxSizeToControl + axis))
            ReadLimitReference(v, f.maxReference, f.maxName);
        if (const char* v = slots.Required(aXMaxSizeRel + axis))
            f.maxRel = ReadFloat(v);
        if (const char* v = slots.Required(aXMaxSizeAbs + axis))
            f.maxAbs = ReadDecimal(v);
    }
    // A new layout's decoration is empty already.
    if (const char* v = slots.Required(aTextDecoration); v != nullptr && *v != '\0')
        layout.TextDecoration = Text(v);
    // The overflow types are optional, and an unrecognised word leaves the default without an
    // assertion.
    if (const char* v = slots.Get(aTextOverflowXType))
    {
        if (Is(v, "Clip"))
            layout.TextOverflowXType = TextOverflowType::Clip;
        else if (Is(v, "Expand"))
            layout.TextOverflowXType = TextOverflowType::Expand;
        else if (Is(v, "Wrap"))
            layout.TextOverflowXType = TextOverflowType::Wrap;
    }
    // Text wraps only horizontally.
    if (const char* v = slots.Get(aTextOverflowYType))
    {
        if (Is(v, "Clip"))
            layout.TextOverflowYType = TextOverflowType::Clip;
        else if (Is(v, "Expand"))
            layout.TextOverflowYType = TextOverflowType::Expand;
    }
}

// Overwrites every field, so nothing carries over from the previous SubControl into the next skin.
void ResourceReader::ReadPendingFont(const Slots& slots)
{
    mPendingFont.inheritsFromParent = ReadFlag(slots.Get(aFontInheritsFromParent));
    mPendingFont.sizeIsRelative = ReadFlag(slots.Get(aFontSizeIsRelative));
    const char* name = slots.Get(aFontName);
    // The name is cleared rather than kept when this control gives none.
    if (name != nullptr && *name != '\0')
        mPendingFont.name = Text(name);
    else if (!mPendingFont.name.IsEmpty())
        mPendingFont.name.Empty();
    if (const char* size = slots.Get(aFontSize))
        mPendingFont.size = ReadFloat(size);
    else
    {
        // Without a size, the relative flag read above is cleared as well.
        mPendingFont.size = 0.0f;
        mPendingFont.sizeIsRelative = false;
    }
    const char* style = slots.Get(aFontStyle);
    mPendingFont.style = style != nullptr ? ReadNumber(style) : -1;
}

// Only a CreateParam with an ID takes text. Its end tag clears the flag in EndElement.
void ResourceReader::OnCreateParam(const Slots& slots)
{
    if (const char* id = slots.Required(aID))
    {
        mCurrentId = Intern(id);
        mInCreateParam = true;
    }
}

// Defines a look list, or attaches an existing one of the same name. Its entries are then filled
// by the Look elements that follow.
void ResourceReader::OnLookList(const Slots& slots)
{
    const char* name = slots.Required(aName);
    const char* numLooks = slots.Required(aNumLooks);
    if (name == nullptr || numLooks == nullptr)
        return;
    // The control whose skin takes the list; a control that has no skin yet
    // has nothing to take it.
    LSkinDescriptor* skin = nullptr;
    if (mCurrentDescriptor != nullptr)
    {
        skin = mCurrentDescriptor->GetSkin().Get();
        if (skin == nullptr)
            VX_ASSERT_FALSE();
    }
    // A name that is already known reuses the existing list. Clearing mCurrentLookList makes
    // OnLook ignore this element's Look children.
    const auto existing = mModel.lookLists.find(name);
    if (existing != mModel.lookLists.end())
    {
        if (skin != nullptr)
            skin->lookList = existing->second;
        mCurrentLookList = nullptr;
        return;
    }
    // Example: NumLooks "0x10" gives 16 entries, and a count outside 0 to kMaxLooks is refused.
    const std::int32_t count = ReadNumber(numLooks);
    if (count < 0 || count > kMaxLooks)
    {
        VX_ASSERT_FALSE();
        return;
    }
    // A refused count leaves mCurrentLookList unchanged.
    const RCPtr<LookList> list(new LookList(static_cast<std::uint32_t>(count)));
    mModel.lookLists.emplace(Text(name), list);
    mCurrentLookList = list;
    if (skin != nullptr)
        skin->lookList = list;
}

// Inside Looks, a Look defines a look that becomes current for the part elements that follow.
// Elsewhere, it places an already-defined look at an index of the current look list.
void ResourceReader::OnLook(const Slots& slots)
{
    if (mInLooks)
    {
        const char* name = slots.Required(aName);
        if (name == nullptr)
            return;
        const Text lookName(name);
        const RCPtr<LLookDescriptor> look = LLookDescriptor::Create(lookName);
        if (look.IsNull())
            throw std::bad_alloc();
        mCurrentLook = look;
        mModel.looks.emplace(lookName, look);
        return;
    }
    // A list that was reused or refused has no current list, so its entries are dropped silently.
    if (mCurrentLookList.IsNull())
        return;
    const char* name = slots.Required(aName);
    const char* index = slots.Required(aIndex);
    if (name == nullptr || index == nullptr)
        return;
    const auto look = mModel.looks.find(name);
    if (look == mModel.looks.end())
    {
        VX_ASSERT_FALSE();
        return;
    }
    const std::int32_t position = ReadDecimal(index);
    // The index must lie within the list's size: with NumLooks 3, index 3 is refused.
    if (position < 0 || static_cast<std::uint32_t>(position) >= mCurrentLookList->GetCount())
    {
        VX_ASSERT_FALSE();
        return;
    }
    (*mCurrentLookList)[static_cast<std::uint32_t>(position)] = look->second;
}

// Docks the named part to all four edges of the current look at the given offsets. An unknown part
// name is skipped without an assertion.
void ResourceReader::OnClientPart(const Slots& slots)
{
    if (mCurrentLook.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    if (!slots.AllPresent(std::array<int, 5>{aName, aOffsetLeft, aOffsetTop, aOffsetRight, aOffsetBottom}))
        return;
    const RCPtr<LVisualPartDescriptor>* part = FindPart(mModel.visualParts, slots.Get(aName));
    if (part == nullptr)
        return;
    // All four edges are set, because the AllPresent check above guarantees every offset.
    DockInfo dock;
    dock.edgeMask = DockInfo::kLeft | DockInfo::kTop | DockInfo::kRight | DockInfo::kBottom;
    dock.left = ReadNumber(slots.Get(aOffsetLeft));
    dock.top = ReadNumber(slots.Get(aOffsetTop));
    dock.right = ReadNumber(slots.Get(aOffsetRight));
    dock.bottom = ReadNumber(slots.Get(aOffsetBottom));
    mCurrentLook->SetClientPart(new LDockedPart(*part, dock));
}

// Every text-area attribute is required. The Rel and alignment values are read as floats, and the
// Abs values as numbers.
void ResourceReader::OnTextProperties(const Slots& slots)
{
    if (mCurrentLook.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    if (!slots.AllPresent(std::array<int, 11>{aTextLeftRel, aTextLeftAbs, aTextRightRel, aTextRightAbs, aTextHAlign,
                                              aTextTopRel, aTextTopAbs, aTextBottomRel, aTextBottomAbs, aTextVAlign,
                                              aTextForegroundPart}))
        return;
    const RCPtr<LVisualPartDescriptor>* part = FindPart(mModel.visualParts, slots.Get(aTextForegroundPart));
    if (part == nullptr)
        return;
    LLookDescriptor::TextArea area;
    area.leftRel = ReadFloat(slots.Get(aTextLeftRel));
    area.leftAbs = ReadNumber(slots.Get(aTextLeftAbs));
    area.rightRel = ReadFloat(slots.Get(aTextRightRel));
    area.rightAbs = ReadNumber(slots.Get(aTextRightAbs));
    area.horizontalAlignment = ReadFloat(slots.Get(aTextHAlign));
    area.topRel = ReadFloat(slots.Get(aTextTopRel));
    area.topAbs = ReadNumber(slots.Get(aTextTopAbs));
    area.bottomRel = ReadFloat(slots.Get(aTextBottomRel));
    area.bottomAbs = ReadNumber(slots.Get(aTextBottomAbs));
    area.verticalAlignment = ReadFloat(slots.Get(aTextVAlign));
    mCurrentLook->SetTextArea(area, *part);
}

// Increments the position counter first, even for a part that is dropped. The check at the end
// then asserts once the look's part count falls behind the element count.
void ResourceReader::OnNonClientPart(const Slots& slots)
{
    // Example: if the second NonClientPart has no name, the third reaches position 1 while the
    // counter is 2, so it asserts.
    ++mNonClientCounter;
    if (mCurrentLook.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    const char* name = slots.Required(aName);
    if (name == nullptr)
        return;
    const RCPtr<LVisualPartDescriptor>* part = FindPart(mModel.visualParts, name);
    if (part == nullptr)
    {
        VX_ASSERT_FALSE();
        return;
    }
    DockInfo dock;
    const std::array<int, 4> edges = {aOffsetLeft, aOffsetTop, aOffsetRight, aOffsetBottom};
    const std::array<std::int32_t*, 4> offsets = {&dock.left, &dock.top, &dock.right, &dock.bottom};
    // Only the edges given are docked. Edge i sets bit 1 << i, in the order left, top, right,
    // bottom.
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        if (const char* v = slots.Get(edges[i]))
        {
            dock.edgeMask |= 1u << i;
            *offsets[i] = ReadNumber(v);
        }
    }
    // A zero or absent width or height counts as none.
    dock.width = ReadNumber(slots.Get(aWidth));
    dock.hasWidth = dock.width > 0;
    dock.height = ReadNumber(slots.Get(aHeight));
    dock.hasHeight = dock.height > 0;
    const std::uint32_t position = mCurrentLook->GetNonClientParts().GetCount();
    if (Failed(mCurrentLook->AddNonClientPart(new LDockedPart(*part, dock))))
        throw std::bad_alloc();
    // The count was taken before the add, so it is this part's position.
    if (static_cast<std::int64_t>(position) != mNonClientCounter)
        VX_ASSERT_FALSE();
}

// A part needs an image, an already-defined colorizer, or both. Otherwise it asserts and is not
// registered.
void ResourceReader::OnPart(const Slots& slots)
{
    if (!slots.AllPresent(std::array<int, 4>{aName, aWidth, aHeight, aResizeType}))
        return;
    const std::int32_t width = ReadNumber(slots.Get(aWidth));
    const std::int32_t height = ReadNumber(slots.Get(aHeight));
    const std::int32_t resizeType = ReadResizeType(slots.Get(aResizeType));

    BitmapSource image;
    const char* imageFile = slots.Get(aImageFile);
    // The image file name is lower-cased before the resource base is prefixed; the mask name below
    // is not.
    if (imageFile != nullptr && *imageFile != '\0')
    {
        const char* x = slots.Get(aImageLocX);
        const char* y = slots.Get(aImageLocY);
        if (x == nullptr || y == nullptr)
            VX_ASSERT_FALSE();
        else
            image = {mModel.resourceBase + Text(imageFile).ToLower(), ReadNumber(x), ReadNumber(y), width, height};
    }
    RCPtr<LColorizer> colorizer;
    if (const char* colorizerName = slots.Get(aColorizerName))
    {
        const auto found = mModel.colorizers.find(colorizerName);
        if (found != mModel.colorizers.end())
            colorizer = found->second;
    }
    // This check happens after an image without a location has already been dropped.
    if (image.file.IsEmpty() && colorizer.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    const char* alpha = slots.Get(aColorizerAlphaMod);
    // An absent alpha modulation means 1.0.
    const float alphaModulation = alpha != nullptr ? ReadFloat(alpha) : 1.0f;
    BitmapSource mask;
    // An empty mask name is no mask: the resource directory itself is no
    // image.
    const char* maskFile = slots.Get(aColorizerMaskFile);
    if (maskFile != nullptr && *maskFile != '\0')
    {
        const char* x = slots.Get(aMaskLocX);
        const char* y = slots.Get(aMaskLocY);
        if (x == nullptr || y == nullptr)
            VX_ASSERT_FALSE();
        else
            mask = {mModel.resourceBase + Text(maskFile), ReadNumber(x), ReadNumber(y), width, height};
    }
    const Text name(slots.Get(aName));
    const RCPtr<LVisualPartDescriptor> part(new LVisualPartDescriptor(name, image, PointT<std::int32_t>{width, height},
                                                                      resizeType, colorizer, alphaModulation, mask,
                                                                      mModel.partBudget));
    mModel.visualParts.emplace(name, part);
}

// The colour type defaults to solid for any unrecognised word. Gradients also need an end colour
// and four coordinates.
void ResourceReader::OnColorizer(const Slots& slots)
{
    if (!slots.AllPresent(std::array<int, 3>{aName, aColorType, aColor}))
        return;
    const char* colorType = slots.Get(aColorType);
    // Only the exact words "LinearGradient" and "RadialGradient" select a gradient.
    std::int32_t type = LColorizer::kSolid;
    if (Is(colorType, "LinearGradient"))
        type = LColorizer::kLinearGradient;
    else if (Is(colorType, "RadialGradient"))
        type = LColorizer::kRadialGradient;
    const Color color(slots.Get(aColor));
    Color endColor;
    std::array<float, 4> points = {0.0f, 0.0f, 0.0f, 0.0f};
    if (type != LColorizer::kSolid)
    {
        // Read in order up to the first one missing; the end colour counts
        // only when all five are given.
        const char* end = slots.Get(aGradientEndColor);
        bool complete = end != nullptr;
        const std::array<int, 4> coordinates = {aGradientStartX, aGradientStartY, aGradientEndX, aGradientEndY};
        for (std::size_t i = 0; complete && i < coordinates.size(); ++i)
        {
            const char* v = slots.Get(coordinates[i]);
            if (v == nullptr)
                complete = false;
            else
                points[i] = ReadFloat(v);
        }
        if (complete)
            endColor = Color(end);
        else
            VX_ASSERT_FALSE();
    }
    const Text name(slots.Get(aName));
    const RCPtr<LColorizer> colorizer(
        new LColorizer(name, type, color, points[0], points[1], points[2], points[3], endColor));
    mModel.colorizers.emplace(name, colorizer);
}

// Sorts the ending control's children into layout order when needed, then makes its parent current
// again.
void ResourceReader::OnEndSubControl()
{
    if (mCurrentDescriptor == nullptr)
        return;
    LControlDescriptor* parent = mCurrentDescriptor->GetParent();
    // A skin root's children keep their order of declaration.  Children
    // already in order (most often all of order 0) need no sort.
    if (parent != nullptr && !IsInLayoutOrder(mCurrentDescriptor->GetChildren()))
        mCurrentDescriptor->SortChildren();
    mCurrentDescriptor = parent;
}

// Only the end of a skin whose control is the current skin root clears the current control. A skin
// nested in a SubControl leaves it, and OnEndSubControl moves up instead.
void ResourceReader::OnEndSkin()
{
    if (mCurrentDescriptor == nullptr)
        return;
    const std::int32_t index = mModel.currentSkinIndex;
    // The skin root is compared by pointer with the one OnSkin registered at currentSkinIndex.
    if (index >= 0 && static_cast<std::uint32_t>(index) < mModel.skinRoots.GetCount() &&
        mModel.skinRoots[static_cast<std::uint32_t>(index)].Get() == mCurrentDescriptor)
        mCurrentDescriptor = nullptr;
}
} // namespace Vx
