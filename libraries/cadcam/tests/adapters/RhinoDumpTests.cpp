/*
 * Compares the text that DumpContour writes for a contour with the exact command lines expected.
 * DumpOf builds a contour from the given members, dumps it to the caller's stream and returns the
 * text, and Lines cuts that text up for checks by position. The stream is passed in so that a test
 * can set its locale and precision first and look at it again afterwards.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnCadcamRhinoDump.h>

#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace rhino_dump_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dContour;
using Dump = cadcam::qnCadcamRhinoDump<double>;
using Geometry = misc::qnAutoPointer<cadcam::qn2dGeometry<double>>;

// A newline at the very end yields no extra empty entry, so the size is the number of lines
// written.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The stream must really be a std::ostringstream, because the downcast is unchecked. The result is
// the stream's whole content, so a stream used twice would return the earlier dump as well.
std::string DumpOf(const std::vector<Geometry>& members, std::ostream& out)
{
    qn2dContour<double> contour;
    for (const Geometry& g : members)
        contour.AddGeometry(g);
    Dump::DumpContour(contour, out);
    return static_cast<std::ostringstream&>(out).str();
}

TEST(RhinoDump, OneLineGivesItsPointsThenTheLine)
{
    std::ostringstream out;
    const std::string text = DumpOf({MakeLine<double>(0, 0, 1, 2)}, out);
    // The 2d points get a zero as third coordinate, and each command block is closed by its own
    // _enter.
    EXPECT_EQ(text, "_Points\n0,0,0\n1,2,0\n_enter\n_Lines\n0,0,0\n1,2,0\n_enter\n");
    EXPECT_EQ(Lines(text).size(), 8u);
}

TEST(RhinoDump, ArcsPointsAndPolyLines)
{
    std::ostringstream out;
    // The last two arguments are start angle and signed sweep: the arc starts at (1, 1 + 2) = (1,
    // 3) and turns by -90 degrees.
    const Geometry clockwise(new cadcam::qn2dArc<double>(P<double>(1, 1), 2.0, 90.0, -90.0));
    const Geometry point(new cadcam::qn2dPoint<double>(P<double>(2.5, -3)));
    auto* polyLine = new cadcam::qn2dPolyLine<double>();
    polyLine->AddPoint(P<double>(0, 0));
    polyLine->AddPoint(P<double>(1, 0));
    polyLine->AddPoint(P<double>(1, 1));
    const std::vector<std::string> lines = Lines(DumpOf({clockwise, point, Geometry(polyLine)}, out));
    // Five lines for the arc, three for the point, and eight for each of the two polyline
    // segments, which are dumped like separate lines.
    ASSERT_EQ(lines.size(), 5u + 3u + 16u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8),
              (std::vector<std::string>{"_Arc", "1,1,0", "1,3,0", "-90", "_enter", "_Points", "2.5,-3,0", "_enter"}));
    EXPECT_EQ(lines[8 + 1], "0,0,0");
    EXPECT_EQ(lines[8 + 8 + 1], "1,0,0");
    EXPECT_EQ(lines.back(), "_enter");

    // A reversed arc is written in its own direction.
    std::ostringstream reversedOut;
    const Geometry reversed(new cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 90.0));
    reversed->Reverse();
    const std::vector<std::string> r = Lines(DumpOf({reversed}, reversedOut));
    ASSERT_EQ(r.size(), 5u);
    // Only the tail is compared, since the start's x is a cosine of 90 degrees that need not come
    // out as exactly zero.
    EXPECT_EQ(r[2].substr(r[2].size() - 4), ",1,0");
    EXPECT_EQ(r[3], "-90");
}

TEST(RhinoDump, EmptyContourWritesNothingAndNestedContoursAreWalked)
{
    std::ostringstream out;
    EXPECT_EQ(DumpOf({}, out), "");
    auto* nested = new qn2dContour<double>();
    nested->AddGeometry(MakeLine<double>(0, 0, 1, 0));
    std::ostringstream nestedOut;
    EXPECT_EQ(Lines(DumpOf({Geometry(nested)}, nestedOut)).size(), 8u);
}

// A locale that groups thousands and writes a decimal comma.
struct CommaNumbers : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character's numeric value, 3, is the group size; the digit '3' would mean groups of 51.
    std::string do_grouping() const override { return "\3"; }
};

TEST(RhinoDump, NumbersUseTheClassicLocaleButTheStreamsFlags)
{
    std::ostringstream out;
    // The locale takes ownership of the facet and deletes it, so the plain new does not leak.
    out.imbue(std::locale(std::locale::classic(), new CommaNumbers));
    out.precision(3);
    const std::string text = DumpOf({MakeLine<double>(1234.5678, 0.25, -2, 1e-7)}, out);
    // With precision 3 the default format turns to an exponent once the number has four digits
    // before the point, hence 1.23e+03. A comma as decimal sign would be mistaken for the
    // separator between coordinates.
    EXPECT_EQ(Lines(text)[1], "1.23e+03,0.25,0");
    EXPECT_EQ(Lines(text)[2], "-2,1e-07,0");
    // The caller's stream keeps its own locale.
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(out.getloc()).decimal_point(), ',');
}
} // namespace
} // namespace rhino_dump_tests
