// The resource reader on its own: the value syntaxes of the attributes, the
// parse of a buffer (its bounds, refused documents, handlers that throw), the
// element handlers called directly, and the file reader's refusals.

#include "VxFramework/ControlBase/ResourceReader.h"

#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ResourceDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using Vx::ResourceReader;
using Text = Vx::StringT<char, unsigned short>;
namespace Syntax = Vx::ResourceSyntax;

// The result every failed parse or load returns in these tests; it is compared as a whole value,
// so a different failure code would not match.
constexpr Vx::VxRESULT kFail = static_cast<Vx::VxRESULT>(0x80000008u);

// ReadNumber reads "0x" and at most four hex digits, stopping at the first non-hex one, or else a
// decimal with leading white space and a sign, held within the 32-bit range; ReadDecimal never
// reads hexadecimal. For example, "0x12345" stops after 1234 and gives 0x1234 = 4660, while
// ReadDecimal reads the same text as 0 followed by 'x' and gives 0.
TEST(ResourceSyntax, NumbersAreFourHexDigitsOrADecimal)
{
    // Each row gives the text with ReadNumber's expected value and ReadDecimal's expected value.
    const struct
    {
        const char* text;
        std::int32_t number;
        std::int32_t decimal;
    } cases[] = {
        {"0x0409", 1033, 0},
        {"0x00091", 9, 0}, // four digits at most
        {"0x12345", 0x1234, 0},
        {"0xffFF", 65535, 0},
        {"0x1g", 1, 0},
        {"0x", 0, 0},
        {"0X10", 0, 0}, // only a lower-case x marks hexadecimal
        {" 0x10", 0, 0},
        {"12abc", 12, 12},
        {"abc", 0, 0},
        {"", 0, 0},
        {" \t\n-7", -7, -7},
        {"+5", 5, 5},
        {"- 5", 0, 0},
        {"007", 7, 7},
        {"2147483647", INT32_MAX, INT32_MAX},
        {"2147483648", INT32_MAX, INT32_MAX},
        {"99999999999999999999", INT32_MAX, INT32_MAX},
        {"-2147483648", INT32_MIN, INT32_MIN},
        {"-2147483649", INT32_MIN, INT32_MIN},
    };
    // The text is quoted in the failure message so that empty or white-space texts can be seen.
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.number, Syntax::ReadNumber(c.text)) << '"' << c.text << '"';
        EXPECT_EQ(c.decimal, Syntax::ReadDecimal(c.text)) << '"' << c.text << '"';
    }
    // A null text reads as 0 in both readers.
    EXPECT_EQ(0, Syntax::ReadNumber(nullptr));
    EXPECT_EQ(0, Syntax::ReadDecimal(nullptr));
}

// Only the exact text "True" is a set flag; other cases, padding and other words are false.
TEST(ResourceSyntax, FlagsAreExactlyTrue)
{
    EXPECT_TRUE(Syntax::ReadFlag("True"));
    for (const char* text : {"true", "TRUE", "1", "True ", " True", "Yes", ""})
        EXPECT_FALSE(Syntax::ReadFlag(text)) << '"' << text << '"';
    EXPECT_FALSE(Syntax::ReadFlag(nullptr));
}

// strtod's value, bit for bit (NaN as any NaN).
void ExpectAsStrtod(const char* text)
{
    // strtod with no end pointer is the reference: it reads the longest prefix it accepts,
    // including hex floats, inf and nan.
    const double expected = std::strtod(text, nullptr);
    const double actual = Syntax::ReadReal(text);
    // NaNs can differ in sign and payload, so only their class is checked; every other value is
    // compared bit by bit, so 0 against -0 or a last-bit rounding difference fails where EXPECT_EQ
    // on doubles would accept it.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << '"' << text << '"';
    else
        EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof expected))
            << '"' << text << "\": " << actual << " instead of " << expected;
}

// The texts cover overflow to infinity (1e400), underflow (1e-400), partial prefixes ("12abc",
// "5,5"), empty and sign-only texts, and 9007199254740993, which is 2^53+1, halfway between two
// doubles, and so a test of round-half-to-even.
TEST(ResourceSyntax, RealsReadAsAtofDoes)
{
    for (const char* text : {"0.5",
                             "1e-1",
                             ".25",
                             "abc",
                             "",
                             "-12.75",
                             "1.",
                             "  3.14159",
                             "0.1",
                             "-0",
                             "-0.0",
                             "5,5",
                             "+.5",
                             ".",
                             "-.",
                             "123456789012345",
                             "1234567890123456",
                             "0.30000000000000004",
                             "1.0000000000000000000000001",
                             "1e400",
                             "-1e400",
                             "1e-400",
                             "0x1p3",
                             "0x10",
                             "inf",
                             "-Infinity",
                             "nan",
                             "1.5e3",
                             "2E2",
                             "12abc",
                             "9007199254740993",
                             "0.0000000000000000000001",
                             "0.00000000000000000000001"})
        ExpectAsStrtod(text);
}

// The quick path for plain decimals must give strtod's rounding for every
// digit count it takes.
TEST(ResourceSyntax, PlainDecimalsRoundAsStrtodDoes)
{
    // A fixed seed draws the same 200000 texts on every run, so a failure repeats.
    std::mt19937 random(20240611u);
    for (int i = 0; i < 200000; ++i)
    {
        // Each text is an optional minus sign, 0 to 8 whole digits and 0 to 15 fraction digits.
        std::string text = (random() & 1) ? "-" : "";
        const int whole = static_cast<int>(random() % 9);
        const int fraction = static_cast<int>(random() % 16);
        for (int k = 0; k < whole; ++k)
            text += static_cast<char>('0' + random() % 10);
        // The point is added when there are fraction digits, or when there are no whole digits.
        // Whole 0 and fraction 0 give "." or "-.", which strtod reads as 0; whole 3 and fraction 0
        // give a plain integer such as "482".
        if (fraction > 0 || whole == 0)
            text += '.';
        for (int k = 0; k < fraction; ++k)
            text += static_cast<char>('0' + random() % 10);
        ExpectAsStrtod(text.c_str());
        // The test stops at the first text that fails, so one rounding difference does not print
        // thousands of failures.
        if (HasFailure())
            return;
    }
}

// The child process keeps setlocale from changing the locale of the other tests in this process.
TEST(ResourceSyntax, RealsIgnoreTheProcessLocale)
{
    // A locale with a decimal comma, where the system has one; the reader
    // must still read a point.
    const VxTest::ChildResult result = VxTest::RunInChild([] {
        // If de_DE is missing but C.UTF-8 is present, the check still runs; only when neither can
        // be set does the child exit 0 without checking.
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "C.UTF-8") == nullptr)
            return 0;
        // 1234567890123456.5 is exactly representable, because doubles near 1.2e15 lie 0.25 apart,
        // so == is a fair test; the child exits 0 only if both texts read as expected.
        return Syntax::ReadReal("1234567890123456.5") == 1234567890123456.5 && Syntax::ReadReal("0.5e1") == 5.0 ? 0 : 1;
    });
    // The child must finish, and its exit status carries the result of the check.
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(0, result.status);
}

// A reader already in skin mode, its root element consumed.
void StartSkins(ResourceReader& reader)
{
    ASSERT_EQ(0, reader.ReadSkins(std::string_view("<Resources/>")));
}

TEST(ResourceReader, ParsesOnlyTheBytesItIsGiven)
{
    // The reader keeps the model it builds between parses, so later parses add to what earlier
    // ones stored.
    ResourceReader reader;
    StartSkins(reader);
    // A buffer without a terminating zero: nothing past its length is read.
    const std::string text = "<r><Colorizer Name=\"A\" ColorType=\"Solid\" Color=\"FF\"/></r>";
    std::vector<char> exact(text.begin(), text.end());
    EXPECT_EQ(0, reader.ParseResource(exact.data(), exact.size()));
    // The colorizer counts as read if its name is a key of the model's colorizer map.
    EXPECT_EQ(1u, reader.GetModel().colorizers.count("A"));
    // Only the first document of a longer text.
    EXPECT_EQ(0, reader.ParseResource("<r/>trailing garbage", 4));
    // A length of 0 reads up to the terminating zero.
    EXPECT_EQ(0, reader.ParseResource("<r/>", 0));
    // The unclosed "<r>" is read up to its terminating zero and ends before the root is closed, so
    // the parse fails.
    EXPECT_EQ(kFail, reader.ParseResource("<r>", 0));
    // Nothing to read is an empty document: an XML error.
    VxTest::CaptureStderr capture;
    // One capture covers all three parses; the message needs to appear only once among them.
    EXPECT_EQ(kFail, reader.ParseResource(nullptr, 0));
    EXPECT_EQ(kFail, reader.ParseResource("", 0));
    EXPECT_EQ(kFail, reader.ParseResource("\0<r/>", 5));
    EXPECT_NE(std::string::npos, capture.Finish().find("no element found"));
}

// The root element's start handler is skipped, but its end handler still runs as if the element
// had been opened.
TEST(ResourceReader, SkipsTheRootsStartButNotItsEnd)
{
    ResourceReader reader;
    VxTest::CaptureStderr capture;
    // A root Looks does not open the looks: the Look is a reference, and no
    // look list is open.
    EXPECT_EQ(0, reader.ReadSkins(std::string_view("<Looks Name=\"ignored\"><Look Name=\"x\"/></Looks>")));
    // No look is stored because the inner Look is taken as a reference.
    EXPECT_TRUE(reader.GetModel().looks.empty());
    // The skipped root raises no assertion.
    EXPECT_EQ(0, VxTest::AssertionsIn(capture.Finish()));
    // A root CreateParamList still ends like one: with no control to take the
    // parameters, an assertion.
    VxTest::CaptureStderr again;
    // The same reader takes a second document. The assertion is logged, but the result is still 0:
    // an assertion alone does not fail a parse.
    EXPECT_EQ(0, reader.ReadSkins(std::string_view("<CreateParamList/>")));
    EXPECT_EQ(1, VxTest::AssertionsIn(again.Finish()));
}

TEST(ResourceReader, RefusesDocumentTypesWithAnInternalSubset)
{
    ResourceReader reader;
    StartSkins(reader);
    VxTest::CaptureStderr capture;
    // An entity declared in the internal subset is refused, and so is the whole document.
    EXPECT_EQ(kFail, reader.ParseResource("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", 0));
    // A default attribute declared in the subset would give Color to every Colorizer without its
    // appearing in the element. It is refused like the entity.
    EXPECT_EQ(kFail, reader.ParseResource("<!DOCTYPE r [<!ATTLIST Colorizer Color CDATA \"FF\">]><r/>", 0));
    EXPECT_NE(std::string::npos, capture.Finish().find("internal subset not allowed"));
    // A document type without one is read.
    EXPECT_EQ(0, reader.ParseResource("<!DOCTYPE r SYSTEM \"r.dtd\"><r/>", 0));
}

// Per the fixture notes, a SubControl without Class ends the skin load, so the second SubControl
// is never read.
TEST(ResourceReader, AHandlerThatThrowsFailsTheParse)
{
    ResourceReader reader;
    VxTest::CaptureStderr capture;
    EXPECT_EQ(kFail, reader.ReadSkins(std::string_view(
                         "<r><Skin Name=\"S\"><SubControl Name=\"x\"/><SubControl Class=\"C\" Name=\"y\" "
                         "ClipToParent=\"True\"/></Skin></r>")));
    const std::string log = capture.Finish();
    // The exception's own text reaches the trace, and the parse stops there.
    EXPECT_NE(
        std::string::npos,
        log.find("Runtime Error : Bad Subcontrol Element :  : VxFramework/ControlBase/ResourceReader.cpp : Line "))
        << log;
    EXPECT_EQ(1, VxTest::AssertionsIn(log)) << log; // the missing Class only
    // The skin created before the error stays in the model: a failed parse keeps what was built up
    // to that point.
    ASSERT_EQ(1u, reader.GetModel().skinRoots.GetCount());
    EXPECT_EQ(0u, reader.GetModel().skinRoots[0]->GetChildren().GetCount());
}

// Builds a skin whose SubControls are nested depth deep, all of class C and name n. Depth 2 gives
// two SubControl start tags followed by two end tags inside the Skin.
std::string NestedSkin(int depth)
{
    std::string text = "<r><Skin Name=\"S\">";
    for (int i = 0; i < depth; ++i)
        text += "<SubControl Class=\"C\" Name=\"n\">";
    for (int i = 0; i < depth; ++i)
        text += "</SubControl>";
    return text + "</Skin></r>";
}

// Both sides of the limit are checked: exactly kMaxControlDepth is read, and one level more fails.
TEST(ResourceReader, RefusesControlsNestedTooDeeply)
{
    VxTest::CaptureStderr capture;
    // Separate readers keep the failed parse from touching the model of the accepted one.
    ResourceReader deepest;
    EXPECT_EQ(0, deepest.ReadSkins(std::string_view(NestedSkin(ResourceReader::kMaxControlDepth))));
    ResourceReader tooDeep;
    EXPECT_EQ(kFail, tooDeep.ReadSkins(std::string_view(NestedSkin(ResourceReader::kMaxControlDepth + 1))));
    EXPECT_NE(std::string::npos, capture.Finish().find("Subcontrols nested too deeply"));
}

// The handlers are called directly, without the XML parser; attributes are given as name and value
// pairs.
TEST(ResourceReader, ElementHandlersTakeNamedAttributes)
{
    ResourceReader reader;
    StartSkins(reader);
    reader.OnStartElement("Colorizer", {{"Name", "Blue"}, {"ColorType", "Solid"}, {"Color", "0xFF0000FF"}});
    // The Part, Skin and SubControl are never ended, yet all three are in the model: each is
    // stored when its start handler runs.
    reader.OnEndElement("Colorizer");
    reader.OnStartElement(
        "Part", {{"Name", "P"}, {"Width", "2"}, {"Height", "3"}, {"ResizeType", "Stretch"}, {"ColorizerName", "Blue"}});
    reader.OnStartElement("Skin", {{"Name", "S"}});
    reader.OnStartElement("SubControl", {{"Class", "C"}, {"Name", "c"}});
    reader.OnStartElement("CreateParamList", {});
    reader.OnStartElement("CreateParam", {{"ID", "LABEL"}});
    // The text comes in two pieces. The check below expects "second", not "first second", so only
    // the last piece reaches the parameter.
    reader.OnCharacterData("first ");
    reader.OnCharacterData("second");
    reader.OnEndElement("CreateParam");
    // Character data outside a CreateParam leaves the parameter's value as it was.
    reader.OnCharacterData("outside");
    reader.OnEndElement("CreateParamList");

    const Vx::ResourceModel& model = reader.GetModel();
    ASSERT_EQ(1u, model.colorizers.count("Blue"));
    // The eight hex digits of Color all reach the ARGB value, so Color is not read with
    // ReadNumber's four-digit limit.
    EXPECT_EQ(0xFF0000FFu, model.colorizers.at("Blue")->GetColor().ToARGB());
    ASSERT_EQ(1u, model.visualParts.count("P"));
    EXPECT_EQ(3, model.visualParts.at("P")->GetSize().y);
    ASSERT_EQ(1u, model.skinRoots.GetCount());
    // The first child of the first skin root is the SubControl named c.
    const Vx::RCPtr<Vx::LControlDescriptor> control = model.skinRoots[0]->GetChildren()[0];
    ASSERT_FALSE(control->GetCreateParams().IsNull());
    Text label;
    // Lookup returns true when the ID exists and copies its text into label.
    EXPECT_TRUE(control->GetCreateParams()->Lookup("LABEL", label));
    EXPECT_STREQ("second", label.GetCString());
}

// Elements of one kind whose attributes stand at other positions each time,
// with unknown names among them: every element reads its own attributes,
// whatever the elements before it had at the same positions.
TEST(ResourceReader, AttributesReadByNameWhereverTheyStand)
{
    // Attribute orders differ from part to part, and unknown names are mixed in; for part d,
    // Width2="8" after Width="7" must not replace the width.
    const std::string parts[] = {
        R"(<Part Name="a" Width="1" Height="2" ResizeType="Stretch" ColorizerName="c"/>)",
        R"(<Part Height="4" Name="b" ResizeType="Tile" Width="3" ColorizerName="c"/>)",
        R"(<Part Extra="9" ColorizerName="c" Width="5" Name="c" Height="6" ResizeType="Center"/>)",
        R"(<Part Name="d" Name2="x" Width="7" Width2="8" Height="8" ResizeType="Stretch" ColorizerName="c"/>)",
        R"(<Part ResizeType="Tile" ColorizerName="c" Height="10" Width="9" Name="e"/>)",
    };
    // All five parts refer to this one colorizer.
    std::string text = R"(<r><Colorizer Name="c" ColorType="Solid" Color="0xFF000000"/>)";
    // Twice over, so that each order also follows each other one.
    for (int round = 0; round < 2; ++round)
        for (const std::string& part : parts)
            text += part;
    text += "</r>";
    ResourceReader reader;
    ASSERT_EQ(0, reader.ReadSkins(std::string_view(text)));
    const struct
    {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        std::int32_t resizeType;
    } expected[] = {
        {"a", 1, 2, Vx::LVisualPartDescriptor::kStretch}, {"b", 3, 4, Vx::LVisualPartDescriptor::kTile},
        {"c", 5, 6, Vx::LVisualPartDescriptor::kCenter},  {"d", 7, 8, Vx::LVisualPartDescriptor::kStretch},
        {"e", 9, 10, Vx::LVisualPartDescriptor::kTile},
    };
    const Vx::ResourceModel& model = reader.GetModel();
    // The second round repeats the same names, so exactly five parts mean the parts are kept by
    // name and a repeat adds no entry.
    EXPECT_EQ(std::size(expected), model.visualParts.size());
    for (const auto& part : expected)
    {
        SCOPED_TRACE(part.name);
        ASSERT_EQ(1u, model.visualParts.count(part.name));
        const Vx::RCPtr<Vx::LVisualPartDescriptor>& descriptor = model.visualParts.at(part.name);
        EXPECT_EQ(part.width, descriptor->GetSize().x);
        EXPECT_EQ(part.height, descriptor->GetSize().y);
        EXPECT_EQ(part.resizeType, descriptor->GetResizeType());
    }
}

// The parts of one skin share one budget: five gradients of the most pixels a
// part may have would hold 80 MB, so the fifth built is left out.
TEST(ResourceReader, ThePartsOfOneSkinAreBuiltWithinOneBudget)
{
    // A linear gradient makes each built part fill its pixels.
    std::string text = R"(<r><Colorizer Name="g" ColorType="LinearGradient" Color="0xFF000000")"
                       R"( GradientEndColor="0xFFFFFFFF" GradientStartX="0" GradientStartY="0" GradientEndX="1")"
                       R"( GradientEndY="0"/>)";
    // Each part is 2048 by 2048, which is 4,194,304 pixels; four of them use up the budget
    // exactly.
    for (int i = 0; i < 5; ++i)
        text += "<Part Name=\"p" + std::to_string(i) +
                "\" Width=\"2048\" Height=\"2048\" ResizeType=\"Stretch\" ColorizerName=\"g\"/>";
    text += "</r>";
    ResourceReader reader;
    ASSERT_EQ(0, reader.ReadSkins(std::string_view(text)));
    const Vx::ResourceModel& model = reader.GetModel();
    ASSERT_EQ(model.visualParts.size(), 5u);
    std::vector<Vx::RCPtr<Vx::LVisualPart>> built;
    VxTest::CaptureStderr capture;
    // Parts are built in the map's order, so the part refused is the one the map visits last.
    for (const auto& [name, part] : model.visualParts)
        built.push_back(part->GetVisualPart());
    // The part refused for lack of budget logs one assertion.
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish()), 1);
    EXPECT_EQ(std::count_if(built.begin(), built.end(), [](const auto& part) { return !part.IsNull(); }), 4);
    EXPECT_TRUE(built.back().IsNull());
    // The four parts built leave no pixels in the budget, matching 4 times 4,194,304.
    EXPECT_EQ(model.partBudget->GetPixelsLeft(), 0);
}

// A word of the skin format counts only as the whole value: a value that
// begins or ends like one is a control's name, or no word at all.
TEST(ResourceReader, WordsMatchOnlyWhole)
{
    using Vx::LimitReference;
    using Vx::PositionReference;
    using Vx::SizeReference;
    // A value that is not a known word is taken as a control's name, so these are the expected
    // results for every non-word.
    constexpr std::int32_t kNamedPosition = PositionReference::NamedControl;
    constexpr std::int32_t kNamedSize = SizeReference::NamedControl;
    constexpr std::uint8_t kNamedLimit = LimitReference::NamedControl;
    // "Screen" reads as Parent and "Active Window" as Client. "Self" has no position meaning and
    // stays a name for the position. Case counts: "self" is a name everywhere.
    const struct
    {
        const char* value;
        std::int32_t position;
        std::int32_t size;
        std::uint8_t limit;
    } references[] = {
        {"Parent", PositionReference::Parent, SizeReference::Parent, kNamedLimit},
        {"Screen", PositionReference::Parent, SizeReference::Parent, kNamedLimit},
        {"Client", PositionReference::Client, SizeReference::Client, kNamedLimit},
        {"Active Window", PositionReference::Client, SizeReference::Client, kNamedLimit},
        {"Self", kNamedPosition, SizeReference::Self, LimitReference::Self},
        {"Paren", kNamedPosition, kNamedSize, kNamedLimit},
        {"Clients", kNamedPosition, kNamedSize, kNamedLimit},
        {"Active", kNamedPosition, kNamedSize, kNamedLimit},
        {"Sel", kNamedPosition, kNamedSize, kNamedLimit},
        {"Selfish", kNamedPosition, kNamedSize, kNamedLimit},
        {"self", kNamedPosition, kNamedSize, kNamedLimit},
    };
    VxTest::CaptureStderr capture; // the other layout attributes are missing
    for (const auto& c : references)
    {
        ResourceReader reader;
        StartSkins(reader);
        reader.OnStartElement("Skin", {{"Name", "S"}});
        reader.OnStartElement("SubControl", {{"Class", "C"},
                                             {"Name", "c"},
                                             {"XPositionToControl", c.value},
                                             {"XSizeToControl", c.value},
                                             {"XMinSizeToControl", c.value}});
        // The layout of the first child, the SubControl c, holds the three references read from
        // its attributes.
        const Vx::RCPtr<Vx::LLayoutDescriptor> layout = reader.GetModel().skinRoots[0]->GetChildren()[0]->GetLayout();
        EXPECT_EQ(c.position, layout->XPositionReference) << c.value;
        EXPECT_EQ(c.size, layout->XSizeReference) << c.value;
        EXPECT_EQ(c.limit, layout->XMinSizeReference) << c.value;
        // A control name is stored only where the reference is a named control; otherwise the name
        // stays empty.
        EXPECT_STREQ(c.position == kNamedPosition ? c.value : "", layout->XPositionControlName.GetCString());
        EXPECT_STREQ(c.size == kNamedSize ? c.value : "", layout->XSizeControlName.GetCString());
        EXPECT_STREQ(c.limit == kNamedLimit ? c.value : "", layout->XMinSizeControlName.GetCString());
    }

    // One value is tried in ResizeType, both TextOverflow types and ColorType at once. An unknown
    // word leaves kStretch, 0 and kSolid.
    const struct
    {
        const char* value;
        std::int32_t resizeType;
        std::int32_t overflowX;
        std::int32_t overflowY;
        std::int32_t colorType;
    } words[] = {
        {"Stretch", Vx::LVisualPartDescriptor::kStretch, 0, 0, Vx::LColorizer::kSolid},
        {"Tile", Vx::LVisualPartDescriptor::kTile, 0, 0, Vx::LColorizer::kSolid},
        {"Center", Vx::LVisualPartDescriptor::kCenter, 0, 0, Vx::LColorizer::kSolid},
        {"Til", Vx::LVisualPartDescriptor::kStretch, 0, 0, Vx::LColorizer::kSolid},
        {"Tiles", Vx::LVisualPartDescriptor::kStretch, 0, 0, Vx::LColorizer::kSolid},
        {"Expand", Vx::LVisualPartDescriptor::kStretch, Vx::TextOverflowType::Expand, Vx::TextOverflowType::Expand,
         Vx::LColorizer::kSolid},
        {"Wrap", Vx::LVisualPartDescriptor::kStretch, Vx::TextOverflowType::Wrap, 0, Vx::LColorizer::kSolid},
        {"Wra", Vx::LVisualPartDescriptor::kStretch, 0, 0, Vx::LColorizer::kSolid},
        {"Wrapped", Vx::LVisualPartDescriptor::kStretch, 0, 0, Vx::LColorizer::kSolid},
        {"LinearGradient", Vx::LVisualPartDescriptor::kStretch, 0, 0, Vx::LColorizer::kLinearGradient},
        {"RadialGradient", Vx::LVisualPartDescriptor::kStretch, 0, 0, Vx::LColorizer::kRadialGradient},
        {"Radial", Vx::LVisualPartDescriptor::kStretch, 0, 0, Vx::LColorizer::kSolid},
        {"LinearGradients", Vx::LVisualPartDescriptor::kStretch, 0, 0, Vx::LColorizer::kSolid},
    };
    for (const auto& c : words)
    {
        ResourceReader reader;
        StartSkins(reader);
        // Each word is given a fresh reader, so no value is left over from the case before.
        reader.OnStartElement("Colorizer", {{"Name", "K"}, {"ColorType", c.value}, {"Color", "0xFF000000"}});
        reader.OnStartElement(
            "Part", {{"Name", "P"}, {"Width", "1"}, {"Height", "1"}, {"ResizeType", c.value}, {"ColorizerName", "K"}});
        reader.OnStartElement("Skin", {{"Name", "S"}});
        reader.OnStartElement(
            "SubControl",
            {{"Class", "C"}, {"Name", "c"}, {"TextOverflowXType", c.value}, {"TextOverflowYType", c.value}});
        const Vx::ResourceModel& model = reader.GetModel();
        EXPECT_EQ(c.colorType, model.colorizers.at("K")->GetType()) << c.value;
        EXPECT_EQ(c.resizeType, model.visualParts.at("P")->GetResizeType()) << c.value;
        const Vx::RCPtr<Vx::LLayoutDescriptor> layout = model.skinRoots[0]->GetChildren()[0]->GetLayout();
        EXPECT_EQ(c.overflowX, layout->TextOverflowXType) << c.value;
        EXPECT_EQ(c.overflowY, layout->TextOverflowYType) << c.value;
    }
}

// The texts of the string tables are appended piece by piece; a text in many
// pieces costs no more than its length.
TEST(ResourceReader, LongTextsInManyPiecesReadWhole)
{
    // The parser hands the text over in pieces, breaking at the entity and at each line end, so
    // this single text arrives in several hundred thousand pieces.
    std::string text = "<r><StringTable ID=\"T\"><String ID=\"S\"><Locale LCID=\"9\">";
    std::string expected;
    for (int i = 0; i < 100000; ++i)
    {
        text += "line&amp;\n";
        expected += "line&\n";
    }
    text += "</Locale></String></StringTable></r>";
    // A framework text with a locale 9 entry and no strings; ReadStringTables takes both texts and
    // an LCID.
    const std::string framework = "<r><StringTable ID=\"F\"><Locale LCID=\"9\"/></StringTable></r>";
    ResourceReader reader;
    EXPECT_EQ(0, reader.ReadStringTables(std::string_view(text), std::string_view(framework), 9));
    // Compared without a difference listing, which would be as long as the
    // text squared.
    EXPECT_TRUE(expected == reader.GetModel().stringTables.at("T").at("S").GetCString());
}

// Each test gets a fresh temporary directory. Path records every name so that TearDown removes it
// before removing the directory.
class ReadFile : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the X characters in place, so the pattern must be a writable array, not
        // a string literal.
        char pattern[] = "/tmp/vx-resources-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        mDirectory = pattern;
    }
    void TearDown() override
    {
        for (const std::string& path : mCreated)
            ::unlink(path.c_str());
        ::rmdir(mDirectory.c_str());
    }
    std::string Path(const char* name)
    {
        // A name is recorded even if no file is created; unlinking it then just fails, and the
        // result is ignored.
        mCreated.push_back(mDirectory + "/" + name);
        return mCreated.back();
    }

    std::string mDirectory;
    std::vector<std::string> mCreated;
};

TEST_F(ReadFile, ReadsRegularFilesWhole)
{
    const std::string path = Path("file.xml");
    // The zero byte at the front shows that ReadFile reads by size, not up to a terminating zero.
    std::string content(100000, 'x');
    content[0] = '\0'; // a zero byte is content like any other
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(content.size()), ::write(fd, content.data(), content.size()));
    ::close(fd);
    // No value means refused; a value holds every byte of the file.
    const std::optional<std::string> read = ResourceReader::ReadFile(path.c_str());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(content, *read);

    const std::string empty = Path("empty.xml");
    ::close(::open(empty.c_str(), O_WRONLY | O_CREAT, 0644));
    // An empty file is a value holding an empty string, not a refusal.
    ASSERT_TRUE(ResourceReader::ReadFile(empty.c_str()).has_value());
    EXPECT_TRUE(ResourceReader::ReadFile(empty.c_str())->empty());
}

TEST_F(ReadFile, RefusesWhatIsNoRegularFileOfAReasonableSize)
{
    // A missing file, a directory and an empty path are all refused.
    EXPECT_FALSE(ResourceReader::ReadFile(Path("missing.xml").c_str()).has_value());
    EXPECT_FALSE(ResourceReader::ReadFile(mDirectory.c_str()).has_value());
    EXPECT_FALSE(ResourceReader::ReadFile("").has_value());
    // A FIFO would block a reader that waits for a writer.
    const std::string fifo = Path("fifo.xml");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
    // The read runs in a child with ten seconds to finish. A reader blocked on the FIFO would be
    // reported as timed out, and a read that returned any value would exit 1.
    const VxTest::ChildResult result = VxTest::RunInChild(
        [&] { return ResourceReader::ReadFile(fifo.c_str()).has_value() ? 1 : 0; }, std::chrono::seconds(10));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(0, result.status);
    // Larger than any skin: refused without reading it (the file is sparse).
    const std::string large = Path("large.xml");
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // The sparse file is one byte over the limit and takes no disk space, so the refusal must come
    // from the size alone.
    ASSERT_EQ(0, ::ftruncate(fd, static_cast<off_t>(ResourceReader::kMaxFileSize + 1)));
    ::close(fd);
    EXPECT_FALSE(ResourceReader::ReadFile(large.c_str()).has_value());
}

// A skin file loads as its text reads: the same model, result and trace,
// texts in pieces included; what is no readable file fails as unreadable.
TEST_F(ReadFile, SkinFilesLoadAsTheirTextsRead)
{
    // Each case gives a file name, its text, the expected result and a text the trace must
    // contain; an empty text is found in any trace.
    const struct
    {
        const char* name;
        std::string text;
        Vx::VxRESULT result;
        const char* trace;
    } cases[] = {
        {"skin.xml",
         "<r><Skin Name=\"S\"><SubControl Class=\"C\" Name=\"a\"><CreateParamList>"
         "<CreateParam ID=\"LABEL\">one\ntwo &amp; three</CreateParam></CreateParamList>"
         "<SubControl Class=\"C\" Name=\"b\"/></SubControl></Skin></r>",
         0, ""},
        {"empty.xml", "", kFail, "no element found"},
        {"broken.xml", "<r>\n<Skin Name=\"S\">\n</r>", kFail, "mismatched tag (line 3)"},
        {"zero.xml", std::string("<r>\0</r>", 8), kFail, "not well-formed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(static_cast<ssize_t>(c.text.size()), ::write(fd, c.text.data(), c.text.size()));
        ::close(fd);

        // The same text is read once from memory and once from the file; result, trace and model
        // dump must match.
        ResourceReader fromText;
        VxTest::CaptureStderr textTrace;
        EXPECT_EQ(c.result, fromText.ReadSkins(std::string_view(c.text)));
        // A trace must contain the expected text; for the first case the text is empty and matches
        // any trace.
        EXPECT_NE(std::string::npos, textTrace.Finish().find(c.trace));
        ResourceReader fromFile;
        VxTest::CaptureStderr fileTrace;
        EXPECT_EQ(c.result, fromFile.LoadSkins(path.c_str()));
        const std::string trace = fileTrace.Finish();
        EXPECT_NE(std::string::npos, trace.find(c.trace)) << trace;
        EXPECT_EQ(VxTest::DumpResources(fromText.GetModel()), VxTest::DumpResources(fromFile.GetModel()));
    }

    // A missing file and a directory both fail as unreadable, not as XML errors, and no skin is
    // left in the model.
    for (const std::string& path : {Path("missing.xml"), mDirectory})
    {
        SCOPED_TRACE(path);
        ResourceReader reader;
        VxTest::CaptureStderr trace;
        EXPECT_EQ(kFail, reader.LoadSkins(path.c_str()));
        EXPECT_NE(std::string::npos, trace.Finish().find("cannot be read"));
        EXPECT_EQ(0u, reader.GetModel().skinRoots.GetCount());
    }
}
} // namespace
