/*
 * Checks how closed polygons are ordered by containment, and the contour helpers for orienting,
 * closing, converting and copying. Nesting builds up in steps: a parent index per polygon, from
 * that a depth, and from the depth the groups of outer polygons with their holes. The squares are
 * given by centre and half side, so containment and overlap can be read from the numbers. Errors
 * are matched by message or by code, and several inputs run both with and without validation.
 */
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnPolygonNesting.h>

#include <cmath>
#include <vector>

namespace polygon_nesting_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qnPolygonLevels;
using cadcam::qnPolygonList;
using cadcam::qnPolygonParents;
using PolyLine = cadcam::qn2dPolyLine<double>;
using Contour = cadcam::qn2dContour<double>;
using AutoGeometry = misc::qnAutoPointer<cadcam::qn2dGeometry<double>>;

// A closed counter-clockwise square of side 2h about (cx, cy).
PolyLine Square(double cx, double cy, double h)
{
    // Converts centre and half side to the lower left corner and the full side: Square(5, 0, 2)
    // spans x from 3 to 7 and y from -2 to 2.
    return SquarePolyLine(cx - h, cy - h, 2 * h);
}

// The edges (0, 0)-(2, 2) and (2, 0)-(0, 2) cross at (1, 1). The two triangles run in opposite
// directions, so the signed area is 0.
PolyLine FigureEight()
{
    PolyLine eight;
    for (const auto& p : {P<double>(0, 0), P<double>(2, 2), P<double>(2, 0), P<double>(0, 2)})
        eight.AddPoint(p);
    eight.Close();
    return eight;
}

TEST(PolygonNestingTest, NestedSquaresGroupedByLevel)
{
    // Outer square, hole, island in the hole.
    const qnPolygonList polygons = {Square(0, 0, 10), Square(0, 0, 6), Square(0, 0, 2)};
    // A polygon that lies in no other is its own parent, which is why index 0 appears for itself.
    // The island names the hole, its direct parent, and not the outer square.
    EXPECT_EQ(cadcam::GetPolygonParents(polygons, true), (qnPolygonParents{0, 0, 1}));
    EXPECT_EQ(cadcam::GetPolygonLevels(polygons), (qnPolygonLevels{0, 1, 2}));

    std::vector<qnPolygonLevels> levels;
    // Two levels form a group, so depths 0 and 1 stay together and the island at depth 2 opens the
    // next group.
    const std::vector<qnPolygonList> byTwo = cadcam::GroupPolygonsByLevel(polygons, 2, levels, true);
    ASSERT_EQ(byTwo.size(), 2u);
    ASSERT_EQ(byTwo[0].size(), 2u);
    EXPECT_EQ(byTwo[0][0].GetPoints(), polygons[0].GetPoints());
    EXPECT_EQ(byTwo[0][1].GetPoints(), polygons[1].GetPoints());
    ASSERT_EQ(byTwo[1].size(), 1u);
    EXPECT_EQ(byTwo[1][0].GetPoints(), polygons[2].GetPoints());
    // Levels count from the top of each group: the island of depth 2 has level 0 in its own.
    EXPECT_EQ(levels, (std::vector<qnPolygonLevels>{{0, 1}, {0}}));

    // A level count of 0 sets no limit, so everything lands in one group and the levels equal the
    // depths. The list from the call before is replaced, not extended.
    const std::vector<qnPolygonList> whole = cadcam::GroupPolygonsByLevel(polygons, 0, levels, false);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].size(), 3u);
    EXPECT_EQ(levels, (std::vector<qnPolygonLevels>{{0, 1, 2}}));

    EXPECT_EQ(cadcam::GetOuterPolygons(byTwo[0], levels[0]).size(), 1u);
    // An empty level list takes the group's own levels.
    const qnPolygonList outer = cadcam::GetOuterPolygons(whole[0], {});
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].GetPoints(), polygons[0].GetPoints());
    // Inner means each level above 0, so the island counts here too, after the hole as in the
    // input.
    const qnPolygonList inner = cadcam::GetInnerPolygons(whole[0], {});
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[1].GetPoints(), polygons[2].GetPoints());
}

TEST(PolygonNestingTest, GroupsKeepInputOrder)
{
    // A hole listed before its outer polygon, and a second region beside them.
    const qnPolygonList polygons = {Square(0, 0, 1), Square(20, 0, 5), Square(0, 0, 5), Square(20, 0, 1)};
    std::vector<qnPolygonLevels> levels;
    const std::vector<qnPolygonList> groups = cadcam::GroupPolygonsByLevel(polygons, 2, levels, true);
    ASSERT_EQ(groups.size(), 2u);
    // Groups are numbered by their outer polygon's index: 1, then 2.
    ASSERT_EQ(groups[0].size(), 2u);
    EXPECT_EQ(groups[0][0].GetPoints(), polygons[1].GetPoints());
    EXPECT_EQ(groups[0][1].GetPoints(), polygons[3].GetPoints());
    ASSERT_EQ(groups[1].size(), 2u);
    EXPECT_EQ(groups[1][0].GetPoints(), polygons[0].GetPoints());
    // Levels run parallel to the members of a group. The second group starts with the hole, since
    // it comes first in the input, and so reads 1, 0.
    EXPECT_EQ(levels, (std::vector<qnPolygonLevels>{{0, 1}, {1, 0}}));

    // With no polygons the function returns an empty result and leaves the caller's level list as
    // it was.
    std::vector<qnPolygonLevels> untouched = {{7}};
    EXPECT_TRUE(cadcam::GroupPolygonsByLevel({}, 2, untouched, true).empty());
    EXPECT_EQ(untouched, (std::vector<qnPolygonLevels>{{7}}));
}

TEST(PolygonNestingTest, EqualAreasNestOneWay)
{
    const qnPolygonList twins = {Square(0, 0, 1), Square(0, 0, 1)};
    // Of two equal squares the first is placed inside the second, and the second is its own
    // parent. If each took the other as parent, the chain would run in a circle and have no
    // outermost polygon.
    EXPECT_EQ(cadcam::GetPolygonParents(twins, false), (qnPolygonParents{1, 1}));
}

TEST(PolygonNestingTest, Validation)
{
    EXPECT_EQ(cadcam::GetPolygonParents({Square(0, 0, 1)}, true), (qnPolygonParents{0}));
    ExpectRootMessage(
        [] {
            // The faulty polygon comes second and apart from the first, so each polygon has to be
            // tested by itself, not only against others.
            cadcam::GetPolygonParents({Square(5, 5, 1), FigureEight()}, true);
        },
        L"Input polygon must not have selfintersections.");
    // Without validation the figure eight is simply measured (its two lobes cancel).
    EXPECT_EQ(cadcam::GetPolygonParents({FigureEight()}, false), (qnPolygonParents{0}));

    // Crossing a larger polygon.
    const qnPolygonList crossing = {Square(0, 0, 5), Square(5, 0, 2)};
    ExpectRootMessage([&] { cadcam::GetPolygonParents(crossing, true); },
                      L"Contours must not have intersection.");
    // The second square reaches from x = 3 to x = 7 across the edge at x = 5. Without validation
    // this is no error; neither contains the other, so each is its own parent.
    EXPECT_EQ(cadcam::GetPolygonParents(crossing, false), (qnPolygonParents{0, 1}));

    // Two overlapping holes: the smaller is examined against the larger first.
    const qnPolygonList holes = {Square(0, 0, 10), Square(-1, 0, 3), Square(1, 0, 2)};
    std::vector<qnPolygonLevels> levels;
    // Both holes lie inside the outer square, but they span x from -4 to 2 and from -1 to 3, so
    // they overlap each other. Validation has to compare siblings as well as parent and child.
    ExpectRootMessage([&] { cadcam::GroupPolygonsByLevel(holes, 2, levels, true); },
                      L"Contours must not have intersection.");

    // Touching the outer boundary from inside passes.
    const qnPolygonList touching = {Square(0, 0, 5), Square(3, 0, 2)};
    // The inner square spans x from 1 to 5, so its right edge lies on the outer edge at x = 5. A
    // shared stretch of boundary is not an intersection, and the square still counts as contained.
    EXPECT_EQ(cadcam::GetPolygonParents(touching, true), (qnPolygonParents{0, 0}));

    PolyLine open;
    open.AddPoint(P<double>(0, 0));
    open.AddPoint(P<double>(1, 0));
    open.AddPoint(P<double>(1, 1));
    // Switching validation off does not help here: the nesting still needs areas, and an open
    // polyline has none. An empty polyline fails with a code of its own.
    ExpectCadcamCode(
        [&] {
            cadcam::GetPolygonParents({Square(0, 0, 1), open}, false);
        },
        cadcam::kCantCalculateAreaOfUnclosedPolyline);
    ExpectCadcamCode([&] { cadcam::GetPolygonParents({PolyLine()}, false); },
                     cadcam::kEmptyContourCantBeCheckedForCloseness);
}

TEST(PolygonNestingTest, OrientContour)
{
    Contour ccw = SquareContour(0, 0, 1, true);
    ASSERT_TRUE(ccw.IsClosed());
    EXPECT_TRUE(ccw.IsCounterClockwise());
    Contour cw = SquareContour(0, 0, 1, false);
    ASSERT_TRUE(cw.IsClosed());
    EXPECT_FALSE(cw.IsCounterClockwise());

    // Remembers the start to show that a contour which already has the wanted direction is left
    // alone. The second argument of OrientContour is true when clockwise is wanted.
    const cadcam::qnTPoint2d<double> ccwStart = ccw.GetStartPoint();
    cadcam::OrientContour(ccw, false);
    EXPECT_TRUE(ccw.IsCounterClockwise());
    EXPECT_EQ(ccw.GetStartPoint(), ccwStart);
    EXPECT_EQ(ccw.begin()->Get()->GetEndPoint(), P<double>(1, 0));

    cadcam::OrientContour(cw, false);
    EXPECT_TRUE(cw.IsCounterClockwise());
    cadcam::OrientContour(cw, true);
    EXPECT_FALSE(cw.IsCounterClockwise());

    // A closed outline of an arc: the half disc above the x axis.
    Contour dome;
    // The arc runs from (1, 0) over the top to (-1, 0), and the line leads back, which makes the
    // outline counter-clockwise.
    dome.AddGeometry(AutoGeometry(new cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 180.0)));
    dome.AddGeometry(MakeLine<double>(-1, 0, 1, 0));
    ASSERT_TRUE(dome.IsClosed());
    EXPECT_TRUE(dome.IsCounterClockwise());
    cadcam::OrientContour(dome, true);
    EXPECT_FALSE(dome.IsCounterClockwise());

    // Zero area counts as counter-clockwise, so asking for clockwise reverses it.
    Contour flat;
    flat.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    flat.AddGeometry(MakeLine<double>(1, 0, 0, 0));
    // The address follows one member through the reversal. It is found at the back afterwards, so
    // the order is turned around while the object itself is kept.
    const cadcam::qn2dGeometry<double>* firstBefore = flat.begin()->Get();
    EXPECT_TRUE(flat.IsCounterClockwise());
    cadcam::OrientContour(flat, true);
    EXPECT_NE(flat.begin()->Get(), firstBefore);
    EXPECT_EQ(flat.GetGeometries().back().Get(), firstBefore);

    Contour open;
    open.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    ExpectRootMessage([&] { cadcam::OrientContour(open, false); }, L"Can't orient open contour.");
    ExpectCadcamCode([&] { open.IsCounterClockwise(); }, cadcam::kCantCalculateAreaOfUnclosedPolyline);

    // The triangle goes up, right and back along the diagonal, which is clockwise; this covers the
    // float version of the contour.
    cadcam::qn2dContour<float> floatSquare;
    floatSquare.AddGeometry(MakeLine<float>(0, 0, 0, 1));
    floatSquare.AddGeometry(MakeLine<float>(0, 1, 1, 1));
    floatSquare.AddGeometry(MakeLine<float>(1, 1, 0, 0));
    EXPECT_FALSE(floatSquare.IsCounterClockwise());
}

TEST(PolygonNestingTest, CloseContour)
{
    struct Case
    {
        const char* name;
        double gap;
        std::size_t members;
    };
    // The last line ends at (gap, 0) instead of (0, 0). A gap of 1e-7 is removed by moving both
    // ends to (5e-8, 0), so the member count stays 3. A gap of 1e-5 is too wide for that and is
    // bridged by a fourth member.
    const Case cases[] = {
        {"exactly closed", 0.0, 3}, {"merged at the midpoint", 1e-7, 3}, {"closed by a line", 1e-5, 4}};
    for (const Case& c : cases)
    {
        Contour contour;
        contour.AddGeometry(MakeLine<double>(0, 0, 1, 0));
        contour.AddGeometry(MakeLine<double>(1, 0, 1, 1));
        contour.AddGeometry(MakeLine<double>(1, 1, c.gap, 0));
        contour.Close();
        EXPECT_EQ(contour.size(), c.members) << c.name;
        EXPECT_TRUE(contour.IsClosed()) << c.name;
        // With three members the start is the midpoint of the gap, which for a gap of 0 is (0, 0)
        // itself. An added line leaves the start where it was.
        if (c.members == 3)
            EXPECT_EQ(contour.GetStartPoint(), P<double>(c.gap / 2, 0)) << c.name;
        else
            EXPECT_EQ(contour.GetStartPoint(), P<double>(0, 0)) << c.name;
    }

    // An arc member is rebuilt through its own midpoint.
    Contour withArc;
    withArc.AddGeometry(AutoGeometry(new cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 180.0)));
    // Ends 1e-7 below the arc's start at (1, 0), so both ends meet at (1, -5e-8). The arc then has
    // to pass through a moved start, and its radius is compared with a tolerance.
    withArc.AddGeometry(MakeLine<double>(-1, 0, 1, -1e-7));
    withArc.Close();
    ASSERT_EQ(withArc.size(), 2u);
    EXPECT_TRUE(withArc.IsClosed());
    const cadcam::qn2dGeometry<double>& rebuilt = **withArc.begin();
    EXPECT_EQ(ConstSlotOf(rebuilt), Slot::Arc);
    EXPECT_EQ(rebuilt.GetStartPoint(), P<double>(1, -5e-8));
    EXPECT_EQ(rebuilt.GetEndPoint(), P<double>(-1, 0));
    EXPECT_NEAR(static_cast<const cadcam::qn2dArc<double>&>(rebuilt).GetRadius(), 1.0, 1e-7);

    // A single arc of almost a full turn becomes a full circle through the merged point.
    Contour ring;
    // The arc stops 1e-8 degrees short, a gap of about 1.7e-10. Start and end belong to the same
    // member here, so merging them has to give a full turn and not a sweep near 0.
    ring.AddGeometry(AutoGeometry(new cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 359.99999999)));
    ring.Close();
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_TRUE(ring.IsClosed());
    const auto* circle = dynamic_cast<const cadcam::qn2dArc<double>*>(ring.begin()->Get());
    // The cast gives null if the member is no longer an arc; the fatal assertion stops the test
    // before the pointer is used.
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->GetSweepAngle(), 360.0);
    EXPECT_NEAR(circle->GetRadius(), 1.0, 1e-9);
    EXPECT_NEAR(circle->GetCenter().x, 0.0, 1e-9);
    EXPECT_NEAR(circle->GetCenter().y, 0.0, 1e-9);
}

TEST(PolygonNestingTest, ContourFromPolyLineAndCopies)
{
    PolyLine single;
    single.AddPoint(P<double>(1, 1));
    // One point makes no line, so the contour is empty, just as for a polyline without points.
    EXPECT_TRUE(cadcam::MakeContourFromPolyLine(single).empty());
    EXPECT_TRUE(cadcam::MakeContourFromPolyLine(PolyLine()).empty());
    const PolyLine square = Square(0, 0, 1);
    const Contour contour = cadcam::MakeContourFromPolyLine(square);
    // The closed square has five points, the last equal to the first, and each pair of neighbours
    // gives one line.
    ASSERT_EQ(contour.size(), 4u);
    EXPECT_TRUE(contour.IsClosed());
    EXPECT_EQ(ConstSlotOf(**contour.begin()), Slot::Line);

    const auto copies = cadcam::CopyContourGeometries(contour);
    ASSERT_EQ(copies.size(), 4u);
    // Walks the source in step with the copies: same order and same start points, but different
    // objects.
    auto member = contour.begin();
    for (const auto& copy : copies)
    {
        EXPECT_NE(copy.get(), member->Get());
        EXPECT_EQ(copy->GetStartPoint(), (*member)->GetStartPoint());
        ++member;
    }
    // Given several contours, the copies of all members come back in one flat list, 4 + 4 here.
    EXPECT_EQ(cadcam::CopyContourGeometries(std::vector<Contour>{contour, contour}).size(), 8u);
}
} // namespace
} // namespace polygon_nesting_tests
