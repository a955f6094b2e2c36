// The ASCII STL parser's table-reading driver against its per-byte steps, and
// its number reading against strtod, on random texts.
#include "MeshTestSupport.h"
#include "Oracles/ReferenceSTLNumber.h"

#include <mesh/qnASTLParser.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace astl_driver_tests
{
namespace
{
using P = cadcam::qnTPoint3d<float>;

// strtod reads the longest prefix that forms a number and returns zero when there is none: "1-2"
// gives 1, "1e+" gives 1 and "+-1" gives 0. The null end pointer drops where it stopped, so
// trailing bytes are not an error here.
double ByStrtod(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// The == operator would take -0 and 0 as equal, hiding a lost sign, and would call two NaNs
// different. Comparing the bytes shows a difference in the last bit or in a zero's sign, so
// callers treat NaN apart where it can occur.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

TEST(STLNumbers, ReadAsStrtodReadsThem)
{
    // Some entries sit right at a rounding edge. "9007199254740993" is 2^53 + 1, halfway between
    // two doubles, and goes to the even one, 9007199254740992. "2.4703282292062327e-324" lies just
    // under half the smallest denormal and gives 0, while the text ending in 8 lies just over it
    // and gives the denormal. "3.4028235e38" still fits a float; "3.4028236e38" becomes infinite
    // when narrowed.
    const char* const cases[] = {"",
                                 "0",
                                 "-0",
                                 "+0",
                                 "-0.000e+00",
                                 "1",
                                 "+1.5",
                                 "-1.5",
                                 "+-1",
                                 "-+1",
                                 "--1",
                                 "++1",
                                 "+",
                                 "-",
                                 ".",
                                 "-.",
                                 ".5",
                                 "5.",
                                 "1e",
                                 "1e+",
                                 "1e-",
                                 "1E5",
                                 "1e5e3",
                                 "1.5.3",
                                 "1-2",
                                 "1+2",
                                 ".e5",
                                 "e5",
                                 "1.250000e+01",
                                 "-4.025000e+01",
                                 "9007199254740993",
                                 "9007199254740992.5",
                                 "123456789012345678901234567890",
                                 "0.1000000000000000055511151231257827",
                                 "1e22",
                                 "1e23",
                                 "1e-22",
                                 "1e-23",
                                 "4.9406564584124654e-324",
                                 "2.4703282292062327e-324",
                                 "2.4703282292062328e-324",
                                 "1e-400",
                                 "-1e-400",
                                 "1e400",
                                 "-1e400",
                                 "1.7976931348623157e308",
                                 "1.7976931348623159e308",
                                 "3.4028235e38",
                                 "3.4028236e38",
                                 "1e-45",
                                 "0e9999",
                                 "00000000000000000000000001.5",
                                 "0.000000000000000000000000015",
                                 "0x1p3",
                                 "-0x10",
                                 "inf",
                                 "-Infinity",
                                 "nan",
                                 " 1",
                                 "\t-2",
                                 "1 2",
                                 "1,5"};
    for (const char* c : cases)
    {
        const std::string text(c);
        const double got = cadcam::detail::ParseSTLNumber(text.data(), text.size());
        const double want = ByStrtod(text);
        // A NaN may carry any sign and payload, so for "nan" only the fact that both are NaN is
        // compared, not the bits.
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(got)) << '"' << text << '"';
        else
            EXPECT_TRUE(SameBits(got, want)) << '"' << text << "\": " << got << " against " << want;
        // Both values are narrowed to float and widened again by the call. The widening is exact,
        // so comparing the doubles compares the floats.
        EXPECT_TRUE(std::isnan(want) || SameBits(static_cast<float>(got), static_cast<float>(want))) << text;
    }
}

TEST(STLNumbers, FractionsOfEveryLengthReadAsStrtodReadsThem)
{
    // Fraction digits are read eight at a time: runs ending at every byte of
    // those eight, followed by an exponent, by the text's end, or by bytes
    // that end no number the parser makes.
    std::mt19937 random(31);
    std::uniform_int_distribution<int> digit(0, 9);
    // Lengths up to 26 cover no full group of eight, then one, two and three groups, with the
    // remainders 0 to 7 after the first two. Length 0 matters as well: head "-7" with tail "e+01"
    // makes "-7.e+01", which is -70, and an empty head and tail leave a lone ".", which is 0.
    for (int length = 0; length <= 26; ++length)
        for (const char* tail : {"", "e+01", "E-7", "e", "e+", ".5", "1e2e3", "-1", "+"})
            for (const char* head : {"0", "-7", "+12", "", "000345"})
            {
                std::string text = std::string(head) + ".";
                for (int k = 0; k < length; ++k)
                    text.push_back(static_cast<char>('0' + digit(random)));
                // The tail "1e2e3" lengthens the fraction by one digit before its exponent, and
                // its second "e3" must be ignored. After "e" or "e+" no exponent digits follow, so
                // the number has to end before the letter.
                text += tail;
                const double got = cadcam::detail::ParseSTLNumber(text.data(), text.size());
                ASSERT_TRUE(SameBits(got, ByStrtod(text))) << '"' << text << '"';
            }
}

TEST(STLNumbers, RandomTextsReadAsStrtodReadsThem)
{
    std::mt19937 random(17);
    // The ten digits stand four times, so 40 of the 45 characters are digits and long runs of them
    // are common. There is no x, n or i, so these texts cannot spell a hexadecimal number, a NaN
    // or an infinity, and the bit comparison below needs no NaN case.
    const std::string alphabet = "0123456789012345678901234567890123456789.+-eE";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 30);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // The range runs past both ends of double. 1e-330 is below the smallest denormal and becomes
    // 0, while 1e309 and 1e310 are infinite, so the printed text can also be "inf" or "-inf".
    std::uniform_int_distribution<int> scale(-330, 310);
    char buffer[64];
    for (int round = 0; round < 200000; ++round)
    {
        std::string text;
        if (round % 2 == 0)
        {
            const int n = length(random);
            for (int k = 0; k < n; ++k)
                text.push_back(alphabet[pick(random)]);
        }
        else
        {
            // Numbers as writers print them, at every scale and precision.
            const double value = unit(random) * std::pow(10.0, scale(random));
            const char* const formats[] = {"%e", "%.9g", "%.17g", "%f", "%+.3e", "%.25e"};
            // "%f" writes large values with hundreds of digits. snprintf then keeps the first 63
            // characters and ends them with a zero byte, which is still a number to compare: the
            // value is another one, but both readers get the same text.
            std::snprintf(buffer, sizeof(buffer), formats[round % 6], value);
            text = buffer;
        }
        const double got = cadcam::detail::ParseSTLNumber(text.data(), text.size());
        ASSERT_TRUE(SameBits(got, ByStrtod(text))) << '"' << text << '"';
    }
}

// Texts where readers go wrong: long and many-digit mantissas, exponents at
// and past the limits, denormals, halfway cases, signs, leading zeros and
// trailing bytes.
std::string AdversarialNumber(std::mt19937& random)
{
    std::uniform_int_distribution<int> pick(0, 99);
    // With nonzeroFirst the first digit is drawn from 1 to 9. The number of digits then fixes the
    // size of the integer part, and the exponent computed further down relies on that.
    const auto digits = [&](int n, bool nonzeroFirst)
    {
        std::string d;
        for (int k = 0; k < n; ++k)
            d.push_back(
                static_cast<char>('0' + (k == 0 && nonzeroFirst ? 1 + pick(random) % 9 : pick(random) % 10)));
        return d;
    };
    std::string text;
    const int sign = pick(random) % 5;
    // The sign "+-" needs sign == 2 and a second draw below 5, so about one text in a hundred has
    // it. No number starts that way, and strtod reads such a text as 0.
    text += sign == 0 ? "+" : sign == 1 ? "-" : sign == 2 && pick(random) < 5 ? "+-" : "";
    if (pick(random) < 20)
        text += std::string(static_cast<std::size_t>(pick(random) % 30), '0');
    const int shape = pick(random) % 6;
    const int length = shape == 0 ? 1 + pick(random) % 800 : 1 + pick(random) % 25;
    text += digits(length, true);
    if (pick(random) < 70)
    {
        text += ".";
        if (pick(random) < 30)
            text += std::string(static_cast<std::size_t>(pick(random) % 330), '0');
        text += digits(pick(random) % 40, false);
    }
    if (pick(random) < 75)
    {
        // Around the double and float limits, the denormal ends and far past them.
        static const int limits[] = {0,   22,  23,  38,  39,  45,  46,  307,  308,
                                     309, 310, 323, 324, 325, 343, 400, 1000, 99999};
        const int limit = limits[pick(random) % (sizeof(limits) / sizeof(limits[0]))];
        // An integer part of `length` digits already counts for 10^(length - 1), so that is taken
        // off to bring the whole value near the chosen limit. With limit 308, no shift and 25
        // digits the exponent is 308 - 24 = 284, and the value falls between 1e308 and 1e309, on
        // either side of the largest double. The shift of -2 to 2 spreads the values around the
        // limit.
        const int exponent = (pick(random) < 50 ? -1 : 1) * (limit + pick(random) % 5 - 2) - (length - 1);
        text += pick(random) < 50 ? "e" : "E";
        if (exponent >= 0 && pick(random) < 50)
            text += "+";
        text += std::to_string(exponent);
    }
    // The empty string stands three times so that a quarter of the texts end without a tail. The
    // same tail can act differently: "e5e5" after a plain mantissa supplies an exponent and one to
    // ignore, but after an exponent all of it is trailing.
    static const char* const tails[] = {"", "", "", "e", "e+", "E-", ".", "..5", "+1", "-3", "e5e5", "1.2"};
    text += tails[pick(random) % (sizeof(tails) / sizeof(tails[0]))];
    return text;
}

// Values at the ends of the ranges and halfway between neighbouring doubles
// and floats, printed exactly.
std::vector<std::string> BoundaryNumbers()
{
    std::vector<std::string> texts;
    // The longest texts come from "%.1100Lf": one digit, the point and 1100 places, 1102
    // characters and the ending zero. A longer format needs a larger buffer, or snprintf cuts the
    // text and it is no longer the exact value.
    char buffer[1200];
    const auto print = [&](double v)
    {
        // 17 significant digits are enough to name one double. 800 are more than any finite double
        // has in its exact decimal form, so "%.800g" writes the value without rounding.
        for (const char* format : {"%.17g", "%.9e", "%.40e", "%.800g"})
        {
            std::snprintf(buffer, sizeof(buffer), format, v);
            texts.emplace_back(buffer);
        }
    };
    for (const double v :
         {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
          std::numeric_limits<double>::denorm_min(), 2 * std::numeric_limits<double>::denorm_min(),
          static_cast<double>(std::numeric_limits<float>::max()),
          static_cast<double>(std::numeric_limits<float>::min()),
          static_cast<double>(std::numeric_limits<float>::denorm_min()), 0.1, 1.0 / 3.0})
    {
        print(v);
        print(std::nextafter(v, 0.0));
        // The step up from the largest double is infinity, so this also adds the text "inf". The
        // step down from the smallest denormal, one line above, adds zero.
        print(std::nextafter(v, HUGE_VAL));
        // The exact midpoint to the next double up, and to the next float up.
        const long double up = std::nextafter(v, HUGE_VAL);
        print(static_cast<double>((static_cast<long double>(v) + up) / 2));
        const float f = static_cast<float>(v);
        const long double fup = std::nextafter(f, HUGE_VALF);
        std::snprintf(buffer, sizeof(buffer), "%.60Le", (static_cast<long double>(f) + fup) / 2);
        texts.emplace_back(buffer);
    }
    // Midpoints of doubles written with all their digits: the halfway cases.
    std::snprintf(buffer, sizeof(buffer), "%.1100Lf",
                  (1.0L + static_cast<long double>(std::nextafter(1.0, 2.0))) / 2);
    texts.emplace_back(buffer);
    // Half the smallest denormal is 2^-1075, which has 1075 decimal places, so 1100 places hold it
    // exactly. This needs a long double with a wider exponent range than double. The tie goes to
    // the even neighbour, 0, just as the text before it, 1 + 2^-53, goes to 1.
    std::snprintf(buffer, sizeof(buffer), "%.1100Lf",
                  static_cast<long double>(std::numeric_limits<double>::denorm_min()) / 2);
    texts.emplace_back(buffer);
    return texts;
}

TEST(STLNumbers, ReadAsTheFirstReaderAndStrtodReadThem)
{
    std::mt19937 random(29);
    std::vector<std::string> texts = BoundaryNumbers();
    for (int round = 0; round < 100000; ++round)
        texts.push_back(AdversarialNumber(random));
    for (const std::string& text : texts)
    {
        const double got = cadcam::detail::ParseSTLNumber(text.data(), text.size());
        const double first = meshtest::ReferenceSTLNumber(text.data(), text.size());
        const double want = ByStrtod(text);
        ASSERT_TRUE(SameBits(got, want)) << '"' << text << "\": " << got << " against " << want;
        // Checked after strtod, so the failing line tells which reader is off: a failure here
        // alone means that the reference itself departs from strtod on this text.
        ASSERT_TRUE(SameBits(got, first)) << '"' << text << '"';
        const float narrowed = static_cast<float>(got);
        const float wantNarrowed = static_cast<float>(want);
        ASSERT_EQ(std::memcmp(&narrowed, &wantNarrowed, sizeof(float)), 0) << '"' << text << '"';
    }
}

TEST(STLNumbers, OtherTextsAsTheFirstReaderReadThem)
{
    // Bytes no number token holds go to strtod as before.
    for (const char* c : {"0x1p3", "-0x1.8p1", "0X10", "inf", "-INF", "infinity", "nan", "-nan(1)", " 1",
                          "\t-2", "\n3e2", "1 2", "1,5", "1f", "0x", "x1"})
    {
        const std::string text(c);
        const double got = cadcam::detail::ParseSTLNumber(text.data(), text.size());
        const double first = meshtest::ReferenceSTLNumber(text.data(), text.size());
        if (std::isnan(first))
            EXPECT_TRUE(std::isnan(got)) << '"' << text << '"';
        else
            EXPECT_TRUE(SameBits(got, first)) << '"' << text << '"';
    }
}

// A parser that keeps its facets.
class Recorder : public cadcam::qnASTLParser<float>
{
public:
    // Each facet takes four entries in a row: the normal, then the three corners. Indexes and
    // sizes in the tests count points, not facets.
    std::vector<P> facets;
    // The output of this facet throws, as a mesh that cannot take it would.
    std::size_t refused = ~std::size_t(0);
    void OutputTriangle(const P& n, const P& a, const P& b, const P& c) override
    {
        // `refused` is the zero-based index of the facet that throws. With 2, two facets leave 8
        // points and the third call throws before it stores anything. The default, all bits set,
        // wraps to a multiple of 4 close to the largest size_t, a size the vector cannot reach, so
        // nothing is refused.
        if (facets.size() == 4 * refused)
            throw misc::qnException(1, misc::qnstring(std::string("refused")));
        facets.insert(facets.end(), {n, a, b, c});
    }
};

struct Outcome
{
    std::vector<P> facets;
    bool failed = false;
    std::string message;
    std::string current;
    std::string previous;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint16_t state = 0;
    std::uint16_t previousState = 0;
    // What the last two steps took and ran, as the per-byte steps leave them.
    std::uint8_t symbol = 0;
    std::uint8_t previousSymbol = 0;
    std::int32_t list = 0;
    std::int32_t previousList = 0;
    bool atEnd = false;
};

// Runs `feed` on a new Recorder, so no state passes from one run to the next. Only qnException
// becomes part of the outcome; another exception leaves the function and fails the test.
template <typename Feed> Outcome Parse(Feed&& feed)
{
    Recorder parser;
    Outcome out;
    try
    {
        feed(parser);
    }
    catch (const misc::qnException& e)
    {
        out.failed = true;
        out.message = meshtest::Narrow(e.GetMessage());
    }
    // Read after the try block so that a failed run is recorded as well: the state, the lines and
    // the facets output before the error must also agree between the two ways of feeding.
    out.facets = parser.facets;
    out.current = parser.CurrentLine();
    out.previous = parser.PreviousLine();
    out.line = parser.GetLineTracker().line;
    out.column = parser.GetLineTracker().column;
    out.state = parser.GetCurrentState();
    out.previousState = parser.GetPreviousState();
    out.symbol = parser.GetCurrentSymbol();
    out.previousSymbol = parser.GetPreviousSymbol();
    out.list = parser.GetCurrentListId();
    out.previousList = parser.GetPreviousListId();
    out.atEnd = parser.IsAtPossibleEnd();
    return out;
}

// The parser fed in pieces left where the per-byte steps left it.
void ExpectSameSteps(const Outcome& byPieces, const Outcome& byByte, const std::string& text)
{
    // A failed ASSERT leaves only this function, not the test that called it. Callers therefore
    // ask HasFatalFailure or HasFailure afterwards, or their loop would go on to the next text.
    ASSERT_EQ(byPieces.failed, byByte.failed) << text;
    EXPECT_EQ(byPieces.message, byByte.message) << text;
    EXPECT_EQ(byPieces.current, byByte.current) << text;
    EXPECT_EQ(byPieces.previous, byByte.previous) << text;
    EXPECT_EQ(byPieces.line, byByte.line) << text;
    EXPECT_EQ(byPieces.column, byByte.column) << text;
    EXPECT_EQ(byPieces.state, byByte.state) << text;
    EXPECT_EQ(byPieces.previousState, byByte.previousState) << text;
    EXPECT_EQ(byPieces.symbol, byByte.symbol) << text;
    EXPECT_EQ(byPieces.previousSymbol, byByte.previousSymbol) << text;
    EXPECT_EQ(byPieces.list, byByte.list) << text;
    EXPECT_EQ(byPieces.previousList, byByte.previousList) << text;
    EXPECT_EQ(byPieces.atEnd, byByte.atEnd) << text;
    // The sizes must be known to agree before the loop, which indexes both vectors by the length
    // of one.
    ASSERT_EQ(byPieces.facets.size(), byByte.facets.size()) << text;
    for (std::size_t k = 0; k < byByte.facets.size(); ++k)
        ASSERT_EQ(std::memcmp(&byPieces.facets[k], &byByte.facets[k], sizeof(P)), 0) << text;
}

// The text in pieces of random length from `least` to `most` bytes, as the
// reader's buffer cuts a file.
template <typename Parser>
void PutInPieces(Parser& p, const std::string& text, std::mt19937& random, std::size_t least, std::size_t most)
{
    // `most` must be at least 1 and not below `least`, or the loop cannot finish. An empty text
    // makes no call to PutChars at all.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::uniform_int_distribution<std::size_t> piece(least, most);
    std::size_t done = 0;
    while (done < text.size())
    {
        // The last piece is cut to what is left: with 100 bytes and draws of 40, 0, 40 and 40 the
        // pieces are 40, 0, 40 and 20. When `least` is 0 an empty piece is passed on too, and it
        // must change nothing in the parser. The draws come from the caller's generator, so
        // changing them changes the caller's later texts.
        const std::size_t n = std::min(piece(random), text.size() - done);
        p.PutChars(bytes + done, n);
        done += n;
    }
}

std::string RandomSTL(std::mt19937& random)
{
    std::uniform_int_distribution<int> facets(0, 6);
    std::uniform_real_distribution<double> coordinate(-1e3, 1e3);
    std::uniform_int_distribution<int> style(0, 5);
    const auto space = [&]() -> std::string
    {
        const char* const spaces[] = {" ", "  ", "\t", " \t ", "   "};
        return spaces[style(random) % 5];
    };
    const auto number = [&]()
    {
        char buffer[48];
        const char* const formats[] = {"%e", "%g", "%.9f", "%+E", "%.3e", "%.0f"};
        std::snprintf(buffer, sizeof(buffer), formats[style(random)], coordinate(random));
        return std::string(buffer);
    };
    // Drawn for each line, so one text can mix both line endings; about one line in six ends in
    // "\r\n".
    const auto eol = [&]() { return style(random) == 0 ? std::string("\r\n") : std::string("\n"); };
    std::string text = "solid" + (style(random) < 3 ? " name" : std::string()) + eol();
    const int n = facets(random);
    for (int f = 0; f < n; ++f)
    {
        text += space() + "facet normal " + number() + space() + number() + space() + number() + eol();
        text += space() + "outer loop" + eol();
        for (int v = 0; v < 3; ++v)
            text += space() + "vertex" + space() + number() + space() + number() + space() + number() + eol();
        text += space() + "endloop" + eol() + space() + "endfacet" + eol();
    }
    text += "endsolid" + (style(random) < 2 ? " name" : std::string()) + eol();
    return text;
}

// Facets in one layout, their numbers' digits and signs drawn anew; one byte
// spoiled now and then: a sign for a digit, a letter, a space or any byte.
std::string OneLayoutSTL(std::mt19937& random, int facets)
{
    std::uniform_int_distribution<int> style(0, 3);
    std::uniform_real_distribution<double> coordinate(-1e3, 1e3);
    const char* const formats[] = {"%e", "%+E", "%.3f", "%.0f"};
    // Drawn once for the whole text, as are the space and the line ending. With "%+E" all numbers
    // have the same width, with "%e" only a minus sign moves the bytes after it, and with "%.3f"
    // and "%.0f" the width follows the value, as in 5.250 and 512.000.
    const char* const format = formats[style(random)];
    const char* const space = style(random) < 2 ? " " : "\t ";
    const std::string eol = style(random) == 0 ? "\r\n" : "\n";
    const auto number = [&]()
    {
        char buffer[48];
        std::snprintf(buffer, sizeof(buffer), format, coordinate(random));
        return std::string(buffer);
    };
    const auto triple = [&]() { return number() + space + number() + space + number() + eol; };
    // Upper case now and then: facets of two layouts, ending in different states.
    const bool mixed = style(random) < 2;
    std::string text = "solid s" + eol;
    for (int f = 0; f < facets; ++f)
    {
        text += "  facet normal " + triple() + "    outer loop" + eol;
        for (int v = 0; v < 3; ++v)
            text += "      vertex " + triple();
        // In a mixed text about one facet in four gets the upper case keyword, so a facet of one
        // layout can follow directly on one of the other.
        text += (mixed && style(random) == 0 ? "    ENDLOOP" : "    endloop") + eol + "  endfacet" + eol;
    }
    text += "endsolid s" + eol;
    if (style(random) != 0)
    {
        static const char replacements[] = {'-', '+', '7', 'e', 'E', '.', ' ', '\t', 'x', '\n', '\0'};
        std::uniform_int_distribution<std::size_t> where(0, text.size() - 1);
        // The upper bound is inclusive, so there is one draw more than there are replacements: 0
        // to 10 pick from the table, and 11 stands for a random byte below.
        std::uniform_int_distribution<int> which(0, sizeof(replacements));
        const int r = which(random);
        std::size_t at = where(random);
        // Or near a facet's end, where the layout's last bytes are.
        const std::size_t end = text.find("loop", at);
        // Moves the spot to 0, 3, 6 or 9 bytes after the start of the next "loop". In "endloop\n
        // endfacet" that is the l, the p, a space before the next keyword or the d of "endfacet".
        // The bound keeps the index inside the text. An upper case keyword is not found, and after
        // the last "loop" the first choice stays.
        if (style(random) == 0 && end != std::string::npos)
            at = std::min(text.size() - 1, end + static_cast<std::size_t>(style(random) * 3));
        text[at] =
            r < static_cast<int>(sizeof(replacements)) ? replacements[r] : static_cast<char>(random() & 0xFF);
    }
    return text;
}

TEST(ASTLDriver, StepsAsThePerByteStepsDo)
{
    std::mt19937 random(23);
    std::uniform_int_distribution<int> noise(0, 255);
    for (int round = 0; round < 3000; ++round)
    {
        std::string text = RandomSTL(random);
        // Puts a second solid behind the first, so the parser has to go on after a complete
        // "endsolid".
        if (round % 6 == 5)
            text += RandomSTL(random);
        // Most texts spoiled somewhere: a byte changed, dropped or doubled.
        if (round % 4 != 0 && !text.empty())
        {
            std::uniform_int_distribution<std::size_t> where(0, text.size() - 1);
            const std::size_t at = where(random);
            switch (round % 4)
            {
            case 1:
                text[at] = static_cast<char>(noise(random));
                break;
            case 2:
                text.erase(at, 1);
                break;
            default:
                text.insert(at, 1, text[at]);
            }
        }
        // Cuts the text in the middle, so that the input often stops inside a facet and the two
        // ways are compared in an unfinished state.
        if (round % 10 == 9)
            text.resize(text.size() / 2);
        // Taken only now, because the edits above can move the string's storage and would leave an
        // earlier pointer dangling.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const Outcome byByte = Parse(
            [&](Recorder& p)
            {
                for (const std::uint8_t b : std::vector<std::uint8_t>(bytes, bytes + text.size()))
                    p.PutChar(b);
            });
        // In pieces of random length, as the reader's buffer cuts a file.
        const Outcome byPieces = Parse(
            [&](Recorder& p)
            {
                PutInPieces(p, text, random, 0, 40);
            });
        ExpectSameSteps(byPieces, byByte, text);
        if (HasFatalFailure())
            return;
    }
}

TEST(ASTLDriver, MixesWithThePerByteSteps)
{
    // Bytes fed one way and then the other leave the parser where either alone would.
    const std::string text = "solid a\nfacet normal 1 2 3\n outer loop\n  vertex 1.5 -2 3e1\n  vertex 4 5 6\n"
                             "  vertex 7 8 9\n endloop\nendfacet\nendsolid\n";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const Outcome whole = Parse([&](Recorder& p) { p.PutChars(bytes, text.size()); });
    // Both ends are included: split 0 gives the whole text to PutChars, and split text.size()
    // gives it all to PutChar, followed by a PutChars of no bytes.
    for (std::size_t split = 0; split <= text.size(); ++split)
    {
        const Outcome mixed = Parse(
            [&](Recorder& p)
            {
                for (std::size_t k = 0; k < split; ++k)
                    p.PutChar(bytes[k]);
                p.PutChars(bytes + split, text.size() - split);
            });
        EXPECT_EQ(mixed.facets.size(), whole.facets.size());
        EXPECT_EQ(mixed.line, whole.line);
        EXPECT_EQ(mixed.previous, whole.previous);
        EXPECT_TRUE(mixed.atEnd);
        // One facet makes four points. This is an ASSERT because the next lines index the vector;
        // entry 1 is the first vertex, "1.5 -2 3e1", whose values a float holds exactly, so plain
        // equality will do.
        ASSERT_EQ(mixed.facets.size(), 4u);
        EXPECT_EQ(mixed.facets[1].x, 1.5f);
        EXPECT_EQ(mixed.facets[1].z, 30.0f);
    }
}
TEST(ASTLDriver, CountsLinesOfLongPiecesAsThePerByteSteps)
{
    // Pieces of many kilobytes: their line breaks are counted in long stretches.
    std::string facets;
    for (int f = 0; f < 400; ++f)
        facets += "facet normal 0 0 1\n outer loop\n  vertex 1 2 3\n  vertex 4 5 6\n  vertex 7 8 9\n"
                  " endloop\nendfacet\n";
    // The first text is complete. The second breaks off in a facet line with "x" in place of
    // "normal", so the line and column are also compared where the parser stops inside a long
    // piece.
    for (const std::string& text : {"solid a\n" + facets + "endsolid\n", "solid a\n" + facets + "facet x\n"})
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const Outcome whole = Parse([&](Recorder& p) { p.PutChars(bytes, text.size()); });
        const Outcome byByte = Parse(
            [&](Recorder& p)
            {
                for (std::size_t k = 0; k < text.size(); ++k)
                    p.PutChar(bytes[k]);
            });
        EXPECT_EQ(whole.failed, byByte.failed);
        EXPECT_EQ(whole.message, byByte.message);
        EXPECT_EQ(whole.line, byByte.line);
        EXPECT_EQ(whole.column, byByte.column);
        EXPECT_EQ(whole.current, byByte.current);
        EXPECT_EQ(whole.previous, byByte.previous);
        EXPECT_EQ(whole.facets.size(), byByte.facets.size());
        // 400 facets of 7 lines are 2800 lines, and "solid a" comes before them. Without this
        // check both ways could stop early at the same place and still agree.
        EXPECT_GT(whole.line, 2800u);
    }
}
TEST(ASTLDriver, FollowsFacetLayoutsAsThePerByteStepsDo)
{
    std::mt19937 random(29);
    for (int round = 0; round < 400; ++round)
    {
        const std::string text = OneLayoutSTL(random, 3 + round % 40);
        // Odd rounds refuse a facet, from the first one (round 37 gives 0) to one past the end:
        // round 121 has 4 facets and refuses index 10, so nothing is thrown.
        const std::size_t refused = round % 2 == 1 ? static_cast<std::size_t>(round % 37) : ~std::size_t(0);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const Outcome byByte = Parse(
            [&](Recorder& p)
            {
                p.refused = refused;
                for (std::size_t k = 0; k < text.size(); ++k)
                    p.PutChar(bytes[k]);
            });
        // Whole, and in pieces that hold a few facets each or cut them.
        const std::size_t pieceMax = round % 3 == 0 ? text.size() : std::size_t(200) << (round % 5);
        const Outcome byPieces = Parse(
            [&](Recorder& p)
            {
                p.refused = refused;
                // A facet printed with "%e" takes about 250 bytes. Pieces of at most 200 bytes cut
                // every such facet, while those of up to 3200 can hold about a dozen. When a facet
                // is refused inside a piece, the parser must be left at the byte that completed
                // the facet, as with PutChar, and not at the piece's end.
                PutInPieces(p, text, random, 1, pieceMax);
            });
        ExpectSameSteps(byPieces, byByte, text);
        // Unlike HasFatalFailure, this also stops after a failed EXPECT, so one differing text
        // does not print hundreds more.
        if (HasFailure())
            return;
    }
}
} // namespace
} // namespace astl_driver_tests
