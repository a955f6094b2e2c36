/*
 * Exercises the debug-draw registry, the primitives a group stores, and the OpenGL calls made when
 * groups are drawn. Groups live in a process-wide registry keyed by name and index, so tests start
 * from Fresh, which drops the name's groups before asking for index 0. Geometry tests add
 * primitives and read them back through the getters, comparing with hand-worked coordinates or
 * with the edge sets from BoxEdgeOracle. Drawing tests put RecordingGL in place of the platform;
 * its entry points append to the shared g_calls list, so a RecordingGL has to be constructed
 * before the draw whose calls are examined.
 */
#include <qnArdevalCore/collision/OrientedBoxAxesFirst.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>

#include "DiagnosticsTestSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <qnArdevalGeom/qnvBox.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qnBoundingBox.h>
#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace debug_draw_group_test
{
namespace
{
using Ardeval::DebugDrawColor;
using Ardeval::DebugDrawLine;
using Ardeval::DebugDrawTriangle;
using Ardeval::qnvDebugDrawGroup;
using Point = qnvDebugDrawGroup::Point;
using Box = cadcam::qn3dBoundingBox<float>;
using Box2 = cadcam::qn2dBoundingBox<float>;

// A group of its own for every test, so no test sees another's primitives.
qnvDebugDrawGroup& Fresh(const wchar_t* name)
{
    // Removes every index of the name, so a second index left by an earlier run of the same test
    // goes too. The reference returned below refers to a registry entry, so a test must not use it
    // after removing that name or index.
    Ardeval::RemoveDebugDrawGroups(name);
    return Ardeval::GetDebugDrawGroup(name, 0);
}

float Distance(const Point& a, const Point& b)
{
    return (a - b).GetLength();
}

// For values that went through a rotation, a normalisation or trigonometry. Values that should
// come back exactly as given are compared with EXPECT_EQ instead.
void ExpectNear(const Point& expected, const Point& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST(DebugDrawRegistry, GroupsAreKeptByNameAndIndexWithTheirDefaults)
{
    qnvDebugDrawGroup& group = Fresh(L"registryDefaults");
    // Compares addresses: a second request with the same name and index has to give the same
    // object, not an equal one.
    EXPECT_EQ(&group, &Ardeval::GetDebugDrawGroup(L"registryDefaults", 0));
    qnvDebugDrawGroup& other = Ardeval::GetDebugDrawGroup(L"registryDefaults", 1);
    EXPECT_NE(&group, &other);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ((DebugDrawColor{1.0f, 1.0f, 1.0f, 1.0f}), group.GetColor());
    EXPECT_EQ(0, group.GetLayer());
    EXPECT_EQ(1.0f, group.GetLineWidth());
    EXPECT_EQ(Point(0.0f, 0.0f, 0.0f), group.GetFrame().position);
    EXPECT_EQ(MATH::Quaternion<float>(1.0f, 0.0f, 0.0f, 0.0f), group.GetFrame().orientation);
    EXPECT_TRUE(group.GetLines().empty() && group.GetPoints().empty() && group.GetTriangles().empty() &&
                group.GetTexts().empty());

    // Clearing empties the lists and keeps the state.
    group.SetLayer(3).SetRed(0.5f).SetLineWidth(2.0f).AddLine(Point(0, 0, 0), Point(1, 0, 0));
    // Gives index 1 some content as well, so the clear below is seen to reach both indices and not
    // just the first.
    other.AddPoint(Point(1, 1, 1), 4.0f);
    Ardeval::ClearAllDebugDrawGroups();
    EXPECT_TRUE(group.GetLines().empty());
    EXPECT_TRUE(other.GetPoints().empty());
    EXPECT_EQ(3, group.GetLayer());
    EXPECT_EQ(2.0f, group.GetLineWidth());
    // SetRed(0.5f) on a white group leaves green and blue at 0, so it sets a whole colour and not
    // one channel.
    EXPECT_EQ((DebugDrawColor{0.5f, 0.0f, 0.0f, 1.0f}), group.GetColor());

    // Removing every index of the name: the next request gives a new group.
    Ardeval::RemoveDebugDrawGroups(L"registryDefaults");
    // The layer tells a new group from the old one: it was 3 before the removal and 0 is the
    // default. An address would prove nothing, because a new object may land where the old one
    // was.
    EXPECT_EQ(0, Ardeval::GetDebugDrawGroup(L"registryDefaults", 0).GetLayer());
    EXPECT_EQ(0, Ardeval::GetDebugDrawGroup(L"registryDefaults", 1).GetLayer());
    // The 7 marks index 1. Had the removal of index 0 taken it too, the next request would build a
    // new group and report layer 0.
    Ardeval::GetDebugDrawGroup(L"registryDefaults", 1).SetLayer(7);
    Ardeval::RemoveDebugDrawGroup(L"registryDefaults", 0);
    EXPECT_EQ(7, Ardeval::GetDebugDrawGroup(L"registryDefaults", 1).GetLayer()) << "only index 0 went";
    Ardeval::RemoveDebugDrawGroups(L"registryDefaults");
}

// Runs all rows on one group without resetting it, so each setter starts from the colour the
// previous row left. The SetColorBytes row follows one that ends with alpha 0.5 and still expects
// alpha 1, which shows that setting a colour also resets alpha.
TEST(DebugDrawGroupState, ColourSettersStampLaterPrimitivesOnly)
{
    qnvDebugDrawGroup& group = Fresh(L"colours");
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing and
        // so convert to it.
        void (*set)(qnvDebugDrawGroup&);
        DebugDrawColor expected;
    };
    const Case cases[] = {
        {"SetColor", [](qnvDebugDrawGroup& g) { g.SetColor(0.1f, 0.2f, 0.3f); }, {0.1f, 0.2f, 0.3f, 1.0f}},
        {"SetRed", [](qnvDebugDrawGroup& g) { g.SetRed(0.5f); }, {0.5f, 0.0f, 0.0f, 1.0f}},
        {"SetGreen", [](qnvDebugDrawGroup& g) { g.SetGreen(0.5f); }, {0.0f, 0.5f, 0.0f, 1.0f}},
        {"SetBlue", [](qnvDebugDrawGroup& g) { g.SetBlue(0.5f); }, {0.0f, 0.0f, 0.5f, 1.0f}},
        {"SetGrey", [](qnvDebugDrawGroup& g) { g.SetGrey(0.25f); }, {0.25f, 0.25f, 0.25f, 1.0f}},
        {"SetYellow", [](qnvDebugDrawGroup& g) { g.SetYellow(1.0f); }, {1.0f, 1.0f, 0.0f, 1.0f}},
        {"SetAlpha keeps RGB",
         [](qnvDebugDrawGroup& g) { g.SetYellow(1.0f).SetAlpha(0.5f); },
         {1.0f, 1.0f, 0.0f, 0.5f}},
        {"SetColorBytes",
         [](qnvDebugDrawGroup& g)
         {
             // Bytes are divided by 255: 51 / 255 = 0.2.
             const unsigned char rgb[3] = {255, 0, 51};
             g.SetColorBytes(rgb);
         },
         {1.0f, 0.0f, 0.2f, 1.0f}},
        {"SetColorByIndex(3, 0) is black",
         [](qnvDebugDrawGroup& g) { g.SetColorByIndex(3, 0); },
         {0, 0, 0, 1}},
        {"SetColorByIndex(1, 1)",
         [](qnvDebugDrawGroup& g) { g.SetColorByIndex(1, 1); },
         {0, 0, 128 / 255.0f, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.set(group);
        // Colour is not passed to AddPoint; the point takes the group's current colour, which is
        // then read from the newest entry.
        group.AddPoint(Point(0, 0, 0), 1.0f);
        const DebugDrawColor stamped = group.GetPoints().back().color;
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(c.expected[std::size_t(k)], stamped[std::size_t(k)]) << k;
    }
    // The first point keeps the colour it was added with.
    EXPECT_FLOAT_EQ(0.1f, group.GetPoints().front().color[0]);
}

TEST(DebugDrawColours, ColourFromIndexSpreadsTheIndexOverTheThreeBytes)
{
    struct Case
    {
        // The most significant of the three bytes of v ends up last: v = 0x800000 gives {0, 0,
        // 128}. The fourth entry is alpha, 255 in every row.
        std::uint64_t count, index;
        std::array<unsigned char, 4> bytes;
    };
    // v = index * floor(2^24 / (count + 1)); each byte c becomes c * 255 / 256
    // rounded to nearest, halves to even.
    const Case cases[] = {
        {3, 0, {0, 0, 0, 255}},           {1, 1, {0, 0, 128, 255}}, // v = 0x800000: 127.5 goes to 128
        {2, 1, {85, 85, 85, 255}},                                  // v = 0x555555: 84.67 rounds up
        {0, 1, {0, 0, 0, 255}},                                     // v = 2^24 leaves the three bytes
        {254, 200, {199, 199, 199, 255}},                           // v = 0xC8C8C8: 199.2 rounds down
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.index));
        EXPECT_EQ(c.bytes, Ardeval::ColorFromIndex(c.count, c.index));
    }
}

// The frame is a half turn about Z followed by a shift of (1, 2, 3). The point (1, 0, 0) turns to
// (-1, 0, 0) and moves to (0, 2, 3). Primitives are stored already transformed, so the getters
// return the moved coordinates.
TEST(DebugDrawGroupState, FrameMovesPointsAndTurnsNormals)
{
    qnvDebugDrawGroup& group = Fresh(L"frame");
    MATH::Frame<float> frame = Ardeval::HalfTurnAboutZFrame();
    // Half of 180 degrees has cosine 0 and sine 1, hence w near 0 and the axis component at plus
    // or minus 1. A quaternion and its negation describe the same rotation, so these checks also
    // pin the sign that the helpers return: -1 about Z, +1 about Y.
    EXPECT_NEAR(0.0f, frame.orientation.w, 1e-6f);
    EXPECT_NEAR(-1.0f, frame.orientation.z, 1e-6f);
    EXPECT_NEAR(1.0f, Ardeval::HalfTurnAboutYFrame().orientation.y, 1e-6f);
    EXPECT_NEAR(0.0f, Ardeval::HalfTurnAboutYFrame().orientation.w, 1e-6f);
    // A shift with three different components makes a swapped axis or a forgotten translation
    // visible in the results below.
    frame.position = Point(1.0f, 2.0f, 3.0f);
    group.SetFrame(frame);
    group.AddPoint(Point(1, 0, 0), 2.0f);
    group.AddLine(Point(0, 1, 0), Point(0, 0, 1));
    group.AddFilledTriangle(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(1, 0, 0), Point(0, 1, 0),
                            Point(0, 0, 1));
    group.AddText("label", Point(2, 0, 0));
    ExpectNear(Point(0, 2, 3), group.GetPoints()[0].position);
    // The size is not a length in the frame's space, so it comes back as passed.
    EXPECT_EQ(2.0f, group.GetPoints()[0].size);
    ExpectNear(Point(1, 1, 3), group.GetLines()[0].first);
    ExpectNear(Point(1, 2, 4), group.GetLines()[0].second);
    const DebugDrawTriangle t = group.GetTriangles()[0];
    ExpectNear(Point(0, 2, 3), t.vertices[1]);
    ExpectNear(Point(-1, 0, 0), t.normals[0]); // a normal is only turned
    ExpectNear(Point(0, -1, 0), t.normals[1]);
    ExpectNear(Point(0, 0, 1), t.normals[2]);
    // Text anchors are transformed like points: (2, 0, 0) turns to (-2, 0, 0) and moves to (-1, 2,
    // 3).
    ExpectNear(Point(-1, 2, 3), group.GetTexts()[0].position);
    EXPECT_EQ("label", group.GetTexts()[0].text);
}

TEST(DebugDrawPrimitives, FilledTriangleGetsItsFlatNormalOrNothing)
{
    qnvDebugDrawGroup& group = Fresh(L"flat");
    // The edges of collinear corners have a zero cross product, so there is no direction to
    // normalise and the triangle is not stored.
    group.AddFilledTriangle(Point(0, 0, 0), Point(1, 1, 1), Point(2, 2, 2));
    EXPECT_TRUE(group.GetTriangles().empty()) << "collinear";
    // The winding decides the sign of the normal: (0, 2, 0) x (2, 0, 0) = (0, 0, -4), which
    // normalises to (0, 0, -1). Swapping the last two corners would give +Z.
    const Point tri[3] = {Point(0, 0, 0), Point(0, 2, 0), Point(2, 0, 0)};
    group.AddFilledTriangle(tri);
    ASSERT_EQ(1u, group.GetTriangles().size());
    // The named vector keeps the element alive during the loop. Ranging over a member of an
    // element of a returned temporary would not extend that temporary's life.
    const std::vector<DebugDrawTriangle> triangles = group.GetTriangles();
    for (const Point& n : triangles[0].normals)
        ExpectNear(Point(0, 0, -1), n);
    // The unfilled variant stores lines. They have to form a closed loop, each starting exactly
    // where the previous one ended, so equality is tested without tolerance.
    group.AddTriangle(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0));
    const std::vector<DebugDrawLine> lines = group.GetLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(lines[0].second, lines[1].first);
    EXPECT_EQ(lines[1].second, lines[2].first);
    EXPECT_EQ(lines[2].second, lines[0].first);
}

// The twelve edges of an axis-aligned box: corner pairs differing in one coordinate.
std::set<std::pair<std::vector<float>, std::vector<float>>> BoxEdgeOracle(const Box& box)
{
    // Corners are numbered 0 to 7, where bit 0 picks max x, bit 1 max y and bit 2 max z; corner 5
    // is (max x, min y, max z). A set makes the comparison independent of the order in which the
    // code under test emits edges.
    std::set<std::pair<std::vector<float>, std::vector<float>>> edges;
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
        {
            // Setting a bit leads from a corner to its neighbour on the max side. If the bit is
            // already set, j equals i and the edge was or will be found from the other end, so 8 *
            // 3 / 2 = 12 edges remain.
            const int j = i | bit;
            if (j == i)
                continue;
            auto corner = [&](int k)
            {
                return std::vector<float>{k & 1 ? box.max.x : box.min.x, k & 2 ? box.max.y : box.min.y,
                                          k & 4 ? box.max.z : box.min.z};
            };
            // For a box with min <= max the corner with the bit clear is the lexicographically
            // smaller one or equal, which matches the order Unordered puts its pairs in.
            edges.insert({corner(i), corner(j)});
        }
    return edges;
}

std::set<std::pair<std::vector<float>, std::vector<float>>> Unordered(const std::vector<DebugDrawLine>& lines)
{
    // The set merges duplicate edges, so callers that care about the number of lines check it
    // separately.
    std::set<std::pair<std::vector<float>, std::vector<float>>> edges;
    for (const DebugDrawLine& l : lines)
    {
        std::vector<float> a{l.first.x, l.first.y, l.first.z}, b{l.second.x, l.second.y, l.second.z};
        // Puts the lexicographically smaller end first, so a line drawn from B to A equals one
        // drawn from A to B. Coordinates are compared exactly, so inputs should be values that
        // float arithmetic reproduces without rounding.
        edges.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
    }
    return edges;
}

TEST(DebugDrawPrimitives, BoxEdgesAndFlatRectangles)
{
    qnvDebugDrawGroup& group = Fresh(L"boxEdges");
    group.AddBoxEdges(Box());
    group.AddBoxEdges(Box(Point(1, 2, 3), Point(1, 2, 3)));
    group.AddRectangleXY(Box2());
    group.AddRectangleXY(Box2(cadcam::qnTPoint2d<float>(1, 1), cadcam::qnTPoint2d<float>(1, 1)));
    EXPECT_TRUE(group.GetLines().empty()) << "empty boxes and single points";

    const Box box(Point(-1, 0, 2), Point(3, 1, 5));
    group.AddBoxEdges(box);
    ASSERT_EQ(12u, group.GetLines().size());
    EXPECT_EQ(BoxEdgeOracle(box), Unordered(group.GetLines()));

    // Flat in Z: twelve lines, four of them of zero length.
    group.Clear();
    // Min and max z are both 1, so the four edges that run along Z have two identical ends. They
    // are still stored, unlike the box shrunk to a single point above, which adds nothing.
    group.AddBoxEdges(Box(Point(0, 0, 1), Point(2, 3, 1)));
    int zeroLength = 0;
    for (const DebugDrawLine& l : group.GetLines())
        zeroLength += l.first == l.second ? 1 : 0;
    EXPECT_EQ(12u, group.GetLines().size());
    EXPECT_EQ(4, zeroLength);

    struct Case
    {
        const char* name;
        // A pointer to member function lets one loop run the three overloads; the call needs
        // parentheses around group.*c.add because the call operator binds tighter than .*.
        qnvDebugDrawGroup& (qnvDebugDrawGroup::*add)(const Box2&);
        Box expected;
    };
    // The corners come in any order; the flat box takes the smaller and the larger of each.
    const Box2 rect(cadcam::qnTPoint2d<float>(4, 1), cadcam::qnTPoint2d<float>(2, 3));
    // The letters name which axis gets the rectangle's first and second coordinate. With 2..4
    // first and 1..3 second, YZ spans y 2..4 and z 1..3, while ZX spans z 2..4 and x 1..3. The
    // remaining axis is 0.
    const Case cases[] = {
        {"XY", &qnvDebugDrawGroup::AddRectangleXY, Box(Point(2, 1, 0), Point(4, 3, 0))},
        {"YZ", &qnvDebugDrawGroup::AddRectangleYZ, Box(Point(0, 2, 1), Point(0, 4, 3))},
        {"ZX", &qnvDebugDrawGroup::AddRectangleZX, Box(Point(1, 0, 2), Point(3, 0, 4))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        group.Clear();
        // The fields are written directly so that min.x = 4 stays larger than max.x = 2, whatever
        // the box constructor does with its corners.
        Box2 unordered;
        unordered.min = rect.min;
        unordered.max = rect.max;
        unordered.min.x = 4;
        unordered.max.x = 2;
        (group.*c.add)(unordered);
        EXPECT_EQ(BoxEdgeOracle(c.expected), Unordered(group.GetLines()));
    }
}

// The second argument of AddBox selects the output: true stores edges as lines, false stores the
// faces as triangles.
TEST(DebugDrawPrimitives, OrientedBoxWireframeOrOutwardFacingTriangles)
{
    qnvDebugDrawGroup& group = Fresh(L"orientedBox");
    // Boxes with extents that are far too small or far too large, and an empty axis-aligned box,
    // must leave both lists empty.
    Ardeval::OrientedBoxAxesFirst tiny;
    tiny.halfExtents = Point(1e-6f, 1e-6f, 1e-6f);
    group.AddBox(tiny, true);
    Ardeval::OrientedBoxAxesFirst huge;
    huge.halfExtents = Point(1, 1e30f, 1);
    group.AddBox(huge, false);
    group.AddBox(Box(), true);
    EXPECT_TRUE(group.GetLines().empty() && group.GetTriangles().empty());

    // Axes turned 90 degrees about Z: the box spans x in [-2, 2], y in [-1, 1].
    Ardeval::OrientedBoxAxesFirst box;
    box.centre = Point(10, 0, 0);
    box.axes[0] = Point(0, 1, 0);
    box.axes[1] = Point(-1, 0, 0);
    box.axes[2] = Point(0, 0, 1);
    // Each extent belongs to the axis of the same index. Axis 0 is world Y with 1, axis 1 is world
    // -X with 2, so around the centre x = 10 the box covers x 8..12, y -1..1 and z -3..3.
    box.halfExtents = Point(1, 2, 3);
    group.AddBox(box, true);
    ASSERT_EQ(12u, group.GetLines().size());
    EXPECT_EQ(BoxEdgeOracle(Box(Point(8, -1, -3), Point(12, 1, 3))), Unordered(group.GetLines()));

    // The same box as the geometry library's oriented box.
    group.Clear();
    // Takes the centre, the three axes and then the half extents, with the same numbers as above,
    // so the same edge set is expected.
    const Ardeval::qnvBox3 geomBox(
        Ardeval::math::TVector3<float>(10, 0, 0), Ardeval::math::TVector3<float>(0, 1, 0),
        Ardeval::math::TVector3<float>(-1, 0, 0), Ardeval::math::TVector3<float>(0, 0, 1),
        Ardeval::math::TVector3<float>(1, 2, 3));
    group.AddBox(geomBox, true);
    EXPECT_EQ(BoxEdgeOracle(Box(Point(8, -1, -3), Point(12, 1, 3))), Unordered(group.GetLines()));

    // The lines of the previous call stay in the group; only the triangle list is read from here
    // on.
    group.AddBox(box, false);
    const std::vector<DebugDrawTriangle> triangles = group.GetTriangles();
    ASSERT_EQ(12u, triangles.size());
    for (const DebugDrawTriangle& t : triangles)
    {
        // The box is convex and contains its centre, so the vector from the centre to a point on a
        // face always has a positive component along that face's outward normal. Two triangles on
        // each of six faces make the twelve.
        const Point centroid = (t.vertices[0] + t.vertices[1] + t.vertices[2]) * (1.0f / 3.0f);
        EXPECT_GT(t.normals[0].Dot(centroid - box.centre), 0.0f) << "faces point out of the box";
    }
}

TEST(DebugDrawArcs, OneDegreeChordsCounterClockwiseAboutTheNormal)
{
    const Point o(0, 0, 0), x(1, 0, 0), y(0, 1, 0);
    // A sweep of 90 degrees in one-degree steps has 90 chords and therefore 91 points. The first
    // and last have to equal the given ends exactly, so the arc joins neighbouring geometry
    // without a gap.
    const std::vector<Point> quarter = Ardeval::ComputeArcPoints(o, Point(0, 0, 1), 1.0f, x, y);
    ASSERT_EQ(91u, quarter.size());
    EXPECT_EQ(x, quarter.front());
    EXPECT_EQ(y, quarter.back());
    for (std::size_t i = 1; i < quarter.size(); ++i)
    {
        EXPECT_NEAR(1.0f, quarter[i].GetLength(), 1e-5f);
        // The chord of one degree on a unit circle is 2 * sin(0.5 degrees), which differs from the
        // arc length pi / 180 by far less than the tolerance.
        EXPECT_NEAR(float(M_PI) / 180.0f, Distance(quarter[i], quarter[i - 1]), 1e-4f);
    }
    // The opposite normal runs the other way round: 270 degrees through -x.
    const std::vector<Point> long_way = Ardeval::ComputeArcPoints(o, Point(0, 0, -1), 1.0f, x, y);
    ASSERT_EQ(271u, long_way.size());
    // Index 180 is 180 one-degree steps from the start, so it lies opposite x.
    ExpectNear(Point(-1, 0, 0), long_way[180]);
    ExpectNear(y, long_way.back());
    // An end on the start direction gives the one start point.
    EXPECT_EQ(1u, Ardeval::ComputeArcPoints(o, Point(0, 0, 1), 2.0f, x, Point(3, 0, 0)).size());

    qnvDebugDrawGroup& group = Fresh(L"arcs");
    group.AddArc(o, Point(0, 0, 1), 1.0f, x, y);
    EXPECT_EQ(90u, group.GetLines().size());
    group.AddArc(o, Point(0, 0, 1), 1.0f, x, Point(5, 0, 0));
    EXPECT_EQ(90u, group.GetLines().size()) << "one point, no line";
    // A start on the centre has no direction to normalise. The exception is caught by hand because
    // both its code and its message are checked.
    try
    {
        group.AddArc(o, Point(0, 0, 1), 1.0f, o, y);
        FAIL() << "a start on the centre";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(2189, e.GetCode());
        EXPECT_EQ(misc::qnstring(L"Can't normalize null vector."), e.GetMessage());
    }
}

TEST(DebugDrawPrimitives, ArrowHeadIsADartAtTheTip)
{
    qnvDebugDrawGroup& group = Fresh(L"arrow");
    // Identical ends give the arrow no direction, so no head is added.
    group.AddArrowHead(Point(1, 1, 1), Point(1, 1, 1), 2.0f);
    EXPECT_TRUE(group.GetTriangles().empty());
    const Point from(0, 0, 0), to(0, 4, 0);
    const float s = 2.0f;
    group.AddArrowHead(from, to, s);
    const std::vector<DebugDrawTriangle> triangles = group.GetTriangles();
    ASSERT_FALSE(triangles.empty());
    // An upper limit and not an exact count, so the number of steps around the head may change
    // within it.
    EXPECT_LE(triangles.size(), 180u);
    bool touchesTip = false;
    float widest = 0.0f;
    for (const DebugDrawTriangle& t : triangles)
        for (const Point& v : t.vertices)
        {
            // Behind the tip along the arrow, within the ring of radius s/2.
            EXPECT_GE(v.y, to.y - s - 1e-5f);
            EXPECT_LE(v.y, to.y + 1e-5f);
            // The arrow runs along Y, so the distance from its axis is the length of the x and z
            // parts. For size 2 and the tip at y = 4, vertices lie in y 2..4 and at most 1 from
            // the axis.
            const float radial = std::hypot(v.x, v.z);
            EXPECT_LE(radial, s / 2 + 1e-5f);
            widest = std::max(widest, radial);
            touchesTip = touchesTip || Distance(v, to) < 1e-5f;
        }
    // The limits above would also hold for a head shrunk to a dot. These two checks demand that it
    // reaches both the tip and the full ring radius.
    EXPECT_TRUE(touchesTip);
    EXPECT_NEAR(s / 2, widest, 1e-5f);

    group.Clear();
    group.AddArrowHeadAtStart(from, to, s);
    for (const DebugDrawTriangle& t : group.GetTriangles())
        for (const Point& v : t.vertices)
            EXPECT_LE(v.y, s + 1e-5f) << "the head sits at the first point";
    group.Clear();
    group.AddRevolvedSegment({0, 1}, {1, 1}, Point(0, 0, 1), from, 0);
    group.AddRevolvedSegment({0, 1}, {1, 1}, Point(0, 0, 0), from, 8);
    EXPECT_TRUE(group.GetTriangles().empty()) << "no steps, no axis";
}

TEST(DebugDrawGroupState, RemoveLayerKeepsTheOrderOfTheRest)
{
    qnvDebugDrawGroup& group = Fresh(L"layers");
    // Even i go to layer 5 and odd i to layer 1, so removing layer 5 has to pick out alternating
    // entries and leave x = 1, 3, 5 in that order.
    for (int i = 0; i < 6; ++i)
        group.SetLayer(i % 2 == 0 ? 5 : 1).AddLine(Point(float(i), 0, 0), Point(float(i), 1, 0));
    group.SetLayer(5).AddPoint(Point(0, 0, 0), 1.0f).AddText("x", Point(0, 0, 0));
    // A number is stored as text. It sits on layer 2, so it must outlive the text on layer 5 and
    // be the only one left.
    group.SetLayer(2).AddNumber(-42, Point(1, 0, 0));
    Ardeval::RemoveLayerFromAllGroups(5);
    const std::vector<DebugDrawLine> lines = group.GetLines();
    ASSERT_EQ(3u, lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(float(2 * i + 1), lines[i].first.x);
    EXPECT_TRUE(group.GetPoints().empty());
    ASSERT_EQ(1u, group.GetTexts().size());
    EXPECT_EQ("-42", group.GetTexts()[0].text);
}

// Layer removal skips the lock while no group exists: a group made after the
// last one went, by name or by index, must still lose the layer.
TEST(DebugDrawGroupState, RemoveLayerReachesGroupsMadeAfterTheRegistryEmptied)
{
    for (const bool byIndex : {false, true})
    {
        // Creates a group only to remove it again, once through each removal function, so that the
        // next request has to register a new one.
        Fresh(L"emptied");
        if (byIndex)
            Ardeval::RemoveDebugDrawGroup(L"emptied", 0);
        else
            Ardeval::RemoveDebugDrawGroups(L"emptied");
        qnvDebugDrawGroup& group = Ardeval::GetDebugDrawGroup(L"emptied", 0);
        group.SetLayer(1).AddLine(Point(0, 0, 0), Point(1, 0, 0));
        group.SetLayer(2).AddLine(Point(0, 1, 0), Point(1, 1, 0));
        Ardeval::RemoveLayerFromAllGroups(1);
        const std::vector<DebugDrawLine> lines = group.GetLines();
        ASSERT_EQ(1u, lines.size()) << (byIndex ? "by index" : "by name");
        // The two lines differ in y, so y = 1 shows that the line on layer 2 was the one kept.
        EXPECT_EQ(1.0f, lines[0].first.y);
        Ardeval::RemoveDebugDrawGroups(L"emptied");
    }
}

TEST(DebugDrawGroupState, ParallelProducersLoseNothing)
{
    qnvDebugDrawGroup& group = Fresh(L"parallel");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&group, t]
            {
                for (int i = 0; i < 500; ++i)
                    group.AddLine(Point(float(t), float(i), 0), Point(float(t), float(i), 1));
            });
    // Every thread has to be joined before the count is read. Only the total of 4 * 500 is
    // checked, since the order between threads is not fixed.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(2000u, group.GetLines().size());
}

TEST(DebugDrawPrimitives, PolyLinesAndContoursInTheXYPlane)
{
    qnvDebugDrawGroup& group = Fresh(L"contours");
    using P2f = cadcam::qnTPoint2d<float>;
    // Three vertices give two lines because the polyline is not closed. Labels count from 0, so
    // the last vertex is "2".
    const std::vector<P2f> points{P2f(0, 0), P2f(2, 0), P2f(2, 3)};
    const cadcam::qn2dPolyLine<float> polyLine(points.begin(), points.end());
    group.AddPolyLineXY(polyLine).AddPolyLineVertexNumbersXY(polyLine);
    ASSERT_EQ(2u, group.GetLines().size());
    EXPECT_EQ(Point(2, 0, 0), group.GetLines()[1].first);
    EXPECT_EQ(Point(2, 3, 0), group.GetLines()[1].second);
    ASSERT_EQ(3u, group.GetTexts().size());
    EXPECT_EQ("2", group.GetTexts()[2].text);
    EXPECT_EQ(Point(2, 3, 0), group.GetTexts()[2].position);

    // A line, a clockwise quarter arc, a point and a nested polyline.
    using P2 = cadcam::qnTPoint2d<double>;
    cadcam::qn2dContour<double> contour;
    contour.AddGeometry(
        cadcam::qn2dContour<double>::GeometryPointer(new cadcam::qn2dLine<double>(P2(0, 1), P2(0, 5))));
    // Starts at 90 degrees and sweeps by -90, so it runs from (0, 1) to (1, 0).
    contour.AddGeometry(cadcam::qn2dContour<double>::GeometryPointer(
        new cadcam::qn2dArc<double>(P2(0, 0), 1.0, 90.0, -90.0)));
    contour.AddGeometry(
        cadcam::qn2dContour<double>::GeometryPointer(new cadcam::qn2dPoint<double>(P2(7, 8))));
    const std::vector<P2> nested{P2(0, 0), P2(1, 1)};
    contour.AddGeometry(cadcam::qn2dContour<double>::GeometryPointer(
        new cadcam::qn2dPolyLine<double>(nested.begin(), nested.end())));
    group.Clear();
    {
        Ardeval::qnvEngineDebug& settings = *Ardeval::qnvEngineDebug::GetInstance();
        // The settings object is shared by the whole process, so the old value is put back.
        // Messages are switched on to let the one for the nested polyline reach the capture.
        const bool old = settings.m_ShowDebugMessages.value;
        settings.m_ShowDebugMessages.value = true;
        settingstest::DebugCapture capture;
        group.AddContourXY(contour);
        settings.m_ShowDebugMessages.value = old;
        EXPECT_EQ((std::vector<std::string>{"Not implemented"}), diagtest::DebugLineTexts(capture.Text()));
    }
    const std::vector<DebugDrawLine> lines = group.GetLines();
    // One straight line plus 90 one-degree chords. The point goes to the point list, and the
    // nested polyline adds no line, only the message.
    ASSERT_EQ(1u + 90u, lines.size()) << "the clockwise arc runs the short way";
    EXPECT_EQ(Point(0, 1, 0), lines[0].first);
    EXPECT_EQ(Point(0, 5, 0), lines[0].second);
    ExpectNear(Point(0, 1, 0), lines[1].first);
    ExpectNear(Point(1, 0, 0), lines.back().second);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_GE(lines[i].second.x, -1e-5f) << "stays in the first quadrant";
    ASSERT_EQ(1u, group.GetPoints().size());
    EXPECT_EQ(Point(7, 8, 0), group.GetPoints()[0].position);

    // An element holding a null pointer has to raise an exception instead of being skipped.
    cadcam::qn2dContour<double> holed;
    holed.AddGeometry(cadcam::qn2dContour<double>::GeometryPointer());
    try
    {
        group.AddContourXY(holed);
        FAIL() << "an empty element";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(misc::qnstring(L"Accessing QN_NULL pointer"), e.GetMessage());
    }
}

TEST(DebugDrawPrimitives, RulersLabelEveryTenthNail)
{
    qnvDebugDrawGroup& group = Fresh(L"rulers");
    // 25 nails spaced 0.5 apart from position 1 end at 1 + 24 * 0.5 = 13. The expected labels
    // advance by 25 / 10 = 2 in integer division, so nail 2 is labelled at x = 1 + 2 * 0.5 = 2.
    group.AddScaleX(ArdevalUtil::qnFieldCoordinateScaling(25, 0.5f, 12.0f, 1.0f));
    std::vector<std::string> labels;
    for (const Ardeval::DebugDrawText& t : group.GetTexts())
        labels.push_back(t.text);
    EXPECT_EQ(
        (std::vector<std::string>{"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20", "22", "24"}),
        labels);
    EXPECT_EQ(Point(2, 0, 0), group.GetTexts()[1].position);
    ASSERT_EQ(1u, group.GetLines().size());
    EXPECT_EQ(Point(1, 0, 0), group.GetLines()[0].first);
    EXPECT_EQ(Point(13, 0, 0), group.GetLines()[0].second);

    group.Clear();
    // Here 3 / 10 would be 0, and the labels advance by 1 instead. Nail 2 is at y = 2.
    group.AddScaleY(ArdevalUtil::qnFieldCoordinateScaling(3, 1.0f, 2.0f, 0.0f));
    ASSERT_EQ(3u, group.GetTexts().size()) << "fewer than ten nails: every one";
    EXPECT_EQ(Point(0, 2, 0), group.GetTexts()[2].position);
    group.Clear();
    // A default scaling has no nails to label, yet the base line is still added.
    group.AddScaleY(ArdevalUtil::qnFieldCoordinateScaling());
    EXPECT_TRUE(group.GetTexts().empty());
    EXPECT_EQ(1u, group.GetLines().size());
}

// --- drawing ---

std::vector<std::string> g_calls;

#define QN_GL_RECORDER(fn, ...)                                                                              \
    void Record_##fn(__VA_ARGS__)                                                                            \
    {                                                                                                        \
        g_calls.push_back(#fn);                                                                              \
    }
QN_GL_RECORDER(glPushAttrib, unsigned)
QN_GL_RECORDER(glPopAttrib)
QN_GL_RECORDER(glColorMaterial, unsigned, unsigned)
QN_GL_RECORDER(glBlendFunc, unsigned, unsigned)
QN_GL_RECORDER(glNormal3fv, const float*)
#undef QN_GL_RECORDER
void Record_glEnable(unsigned cap)
{
    g_calls.push_back("glEnable " + std::to_string(cap));
}
void Record_glDisable(unsigned cap)
{
    g_calls.push_back("glDisable " + std::to_string(cap));
}
void Record_glBegin(unsigned mode)
{
    g_calls.push_back("glBegin " + std::to_string(mode));
}
void Record_glEnd()
{
    g_calls.push_back("glEnd");
}
void Record_glLineWidth(float w)
{
    g_calls.push_back("glLineWidth " + std::to_string(int(w)));
}
void Record_glPointSize(float s)
{
    g_calls.push_back("glPointSize " + std::to_string(int(s)));
}
void Record_glColor4fv(const float* c)
{
    // Records only alpha times ten: 0.5 becomes 5 and 1.0 becomes 10, which is enough to tell
    // translucent from opaque.
    g_calls.push_back("glColor4fv " + std::to_string(int(c[3] * 10)));
}
void Record_glVertex3fv(const float* v)
{
    // Records only x, cut to an integer. Tests therefore give their primitives distinct whole x
    // values to recognise them in the list.
    g_calls.push_back("glVertex3fv " + std::to_string(int(v[0])));
}

// Hands out the recorders as the platform's OpenGL entry points. A test may erase an entry after
// construction to imitate a platform that lacks it.
class RecordingGL : public diagtest::ScriptedGLPlatform
{
public:
    RecordingGL()
    {
        g_calls.clear();
// The cast drops the function's type, so a recorder's parameters have to match what the drawing
// code passes; the compiler no longer checks it.
#define QN_GL_ENTRY(fn) entryPoints[#fn] = reinterpret_cast<Proc>(&Record_##fn)
        QN_GL_ENTRY(glPushAttrib);
        QN_GL_ENTRY(glPopAttrib);
        QN_GL_ENTRY(glColorMaterial);
        QN_GL_ENTRY(glBlendFunc);
        QN_GL_ENTRY(glNormal3fv);
        QN_GL_ENTRY(glEnable);
        QN_GL_ENTRY(glDisable);
        QN_GL_ENTRY(glBegin);
        QN_GL_ENTRY(glEnd);
        QN_GL_ENTRY(glLineWidth);
        QN_GL_ENTRY(glPointSize);
        QN_GL_ENTRY(glColor4fv);
        QN_GL_ENTRY(glVertex3fv);
#undef QN_GL_ENTRY
    }
};

// Triangles, lines and points of one group drawn in the documented order:
// opaque triangles lit, translucent ones after them blended and unlit, lines
// batched by width, points batched by size.
TEST(DebugDrawDrawing, OneGroupInTheDocumentedOrder)
{
    qnvDebugDrawGroup& group = Fresh(L"drawing");
    // The translucent triangle is added first, so finding it second in the recorded calls proves
    // that drawing sorts by opacity and not by insertion.
    group.SetAlpha(0.5f).AddFilledTriangle(Point(1, 0, 0), Point(2, 0, 0), Point(1, 1, 0));
    group.SetAlpha(1.0f).AddFilledTriangle(Point(3, 0, 0), Point(4, 0, 0), Point(3, 1, 0));
    group.SetLineWidth(2.0f).AddLine(Point(5, 0, 0), Point(6, 0, 0)).AddLine(Point(7, 0, 0), Point(8, 0, 0));
    group.SetLineWidth(3.0f).AddLine(Point(9, 0, 0), Point(9, 1, 0));
    group.AddPoint(Point(1, 0, 0), 4.0f).AddPoint(Point(2, 0, 0), 4.0f).AddPoint(Point(3, 0, 0), 6.0f);

    // Declared before the lock, so it is destroyed after the lock has been released.
    RecordingGL gl;
    ArdevalUtil::qnGLFunctions::ScopedLock lock;
    Ardeval::DrawDebugDrawGroup(group);
    const std::string lighting = std::to_string(0x0B50), blend = std::to_string(0x0BE2);
    // Mode 4 is triangles, 1 lines and 0 points. OpenGL forbids changing line width or point size
    // between glBegin and glEnd, so each new value closes a batch. Lines open a batch before the
    // first width is set, hence the empty glBegin and glEnd pair; points set their size first and
    // have none. Colour is sent once per primitive, not per vertex.
    const std::vector<std::string> expected = {
        "glPushAttrib", "glColorMaterial", "glEnable " + lighting, "glEnable " + std::to_string(0x0B57),
        "glDisable " + std::to_string(0x0B44),
        // opaque triangle, lit
        "glBegin 4", "glColor4fv 10", "glNormal3fv", "glVertex3fv 3", "glNormal3fv", "glVertex3fv 4",
        "glNormal3fv", "glVertex3fv 3", "glEnd", "glDisable " + lighting,
        // translucent triangle, blended
        "glEnable " + blend, "glBlendFunc", "glBegin 4", "glColor4fv 5", "glNormal3fv", "glVertex3fv 1",
        "glNormal3fv", "glVertex3fv 2", "glNormal3fv", "glVertex3fv 1", "glEnd", "glDisable " + blend,
        // lines by width
        "glBegin 1", "glEnd", "glLineWidth 2", "glBegin 1", "glColor4fv 10", "glVertex3fv 5", "glVertex3fv 6",
        "glColor4fv 10", "glVertex3fv 7", "glVertex3fv 8", "glEnd", "glLineWidth 3", "glBegin 1",
        "glColor4fv 10", "glVertex3fv 9", "glVertex3fv 9", "glEnd",
        // points by size
        "glPointSize 4", "glBegin 0", "glColor4fv 10", "glVertex3fv 1", "glColor4fv 10", "glVertex3fv 2",
        "glEnd", "glPointSize 6", "glBegin 0", "glColor4fv 10", "glVertex3fv 3", "glEnd", "glPopAttrib"};
    EXPECT_EQ(expected, g_calls);
}

TEST(DebugDrawDrawing, MissingEntryPointIsReportedAndSkipped)
{
    qnvDebugDrawGroup& group = Fresh(L"drawingMissing");
    group.AddLine(Point(1, 0, 0), Point(2, 0, 0));
    RecordingGL gl;
    // Takes away one function. The report must name it, and the remaining calls must go on as if
    // only that call had been left out.
    gl.entryPoints.erase("glLineWidth");
    ArdevalUtil::qnGLFunctions::ScopedLock lock;
    diagtest::GLReportPolicy policy(1);
    settingstest::DebugCapture capture;
    Ardeval::DrawDebugDrawGroup(group);
    EXPECT_NE(std::string::npos,
              capture.Text().find("OpenGL function glLineWidth is not available on this platform"));
    const std::vector<std::string> expected = {"glBegin 1",     "glEnd",         "glBegin 1", "glColor4fv 10",
                                               "glVertex3fv 1", "glVertex3fv 2", "glEnd"};
    // Guards the iterator arithmetic below, which steps back eight entries from the end. Those are
    // the seven calls of the line pass and the closing glPopAttrib.
    ASSERT_GE(g_calls.size(), 8u);
    EXPECT_EQ(expected, std::vector<std::string>(g_calls.end() - 8, g_calls.end() - 1));
    EXPECT_EQ("glPopAttrib", g_calls.back());
}

class DebugDrawAll : public settingstest::SettingsTest
{
};

TEST_F(DebugDrawAll, HideDebugDrawDrawsNothingAndKeepsThePrimitives)
{
    qnvDebugDrawGroup& group = Fresh(L"drawAll");
    group.AddLine(Point(1, 0, 0), Point(2, 0, 0));
    // The setting goes through the ini file and registration first, so the hidden state comes from
    // loading; it is then switched off directly in memory.
    WriteIni("[DebugEngine]\nHideDebugDraw=1\n");
    settingstest::CountingHandler handler;
    Register(&handler);
    ASSERT_TRUE(Settings()->m_HideDebugDraw.value);
    RecordingGL gl;
    ArdevalUtil::qnGLFunctions::ScopedLock lock;
    Ardeval::DrawAllDebugDrawGroups();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(1u, group.GetLines().size());

    Settings()->m_HideDebugDraw.value = false;
    Ardeval::DrawAllDebugDrawGroups();
    int drawnLines = 0;
    for (const std::string& call : g_calls)
        drawnLines += call == "glVertex3fv 1" ? 1 : 0;
    // At least one and not exactly one, because groups left in the registry by other tests are
    // drawn too and may also have a vertex at x = 1.
    EXPECT_GE(drawnLines, 1) << "every registered group is drawn";
    Ardeval::RemoveDebugDrawGroups(L"drawAll");
}
} // namespace
} // namespace debug_draw_group_test
