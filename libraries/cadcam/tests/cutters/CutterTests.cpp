/*
 * Checks the disc, arc strip and rectangle cutters and the interval lists they trim with. A cutter
 * is a visitor: a line or arc accepts it, and the cutter then holds the uncovered stretches as a
 * flat list of parameter pairs, start then end, with 0 and 1 as the geometry's ends. A helper
 * visits and reads that list in one step, since the next visit replaces it. Bounding boxes are
 * worked out separately, by an explicit call or when a tree is built over the cutters. Membership,
 * boundary and side-end checks follow, many of them bit for bit.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dArcStripCutter.h>
#include <cadcam/qn2dCircleCutter.h>
#include <cadcam/qn2dRectangleCutter.h>
#include <cadcam/qnBoundingBoxesTree.h>
#include <cadcam/qnParameterIntervals.h>

#include <misc/qnConstants.h>
#include <misc/qnRangeException.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace cutter_tests
{
namespace
{
using namespace geometry_test;

// The fixture holds nothing; it only lets each TYPED_TEST run once for float and once for double.
// Tests that compute crossings choose a looser tolerance for float.
template <typename T> class CutterTest : public ::testing::Test
{
};
using CutterTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CutterTest, CutterTypes);

// Visits the geometry and returns the uncovered intervals it leaves in the cutter.
template <typename T>
std::vector<T> Uncovered(intersect::qn2dCutter<T>& cutter, const cadcam::qn2dGeometry<T>& geometry)
{
    // The intervals live in the cutter, so the copy returned here is what lets a caller keep them
    // past the next visit.
    geometry.AcceptVisitor(cutter);
    return cutter.GetOutsideIntervals();
}

// The size assertion keeps the loop from reading past the shorter list. It ends this helper only,
// so the calling test goes on with its next check. A tolerance of 0 asks for exact equality.
template <typename T>
void ExpectIntervals(const std::vector<T>& actual, const std::vector<double>& expected, double tolerance,
                     const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(double(actual[i]), expected[i], tolerance) << what << " at " << i;
}

TEST(ParameterIntervalsTest, AddInterval)
{
    struct Case
    {
        const char* name;
        std::vector<double> list;
        double start;
        double end;
        double tolerance;
        std::vector<double> expected;
    };
    // In the first case 0.2 to 0.5 overlaps both 0.1 to 0.3 and 0.4 to 0.6, so the three become
    // 0.1 to 0.6, while 0.8 to 0.9 is out of reach. In the tolerance case the gap from 0.3 to 0.35
    // is 0.05, less than 0.1, and is closed; with tolerance 0 the same gap stays.
    const Case cases[] = {
        {"bridges two and keeps the third",
         {0.1, 0.3, 0.4, 0.6, 0.8, 0.9},
         0.2,
         0.5,
         0,
         {0.1, 0.6, 0.8, 0.9}},
        {"empty interval", {0.1, 0.3}, 0.5, 0.5, 0, {0.1, 0.3}},
        {"inverted interval", {0.1, 0.3}, 0.6, 0.5, 0, {0.1, 0.3}},
        {"touching merges without tolerance", {0.4, 0.6}, 0.3, 0.4, 0, {0.3, 0.6}},
        {"touching from the left", {0.1, 0.3}, 0.3, 0.5, 0, {0.1, 0.5}},
        {"inserted in order", {0.0, 0.1, 0.8, 0.9}, 0.4, 0.5, 0, {0.0, 0.1, 0.4, 0.5, 0.8, 0.9}},
        {"into an empty list", {}, 0.2, 0.7, 0, {0.2, 0.7}},
        {"swallows covered intervals", {0.2, 0.3, 0.4, 0.5}, 0.1, 0.6, 0, {0.1, 0.6}},
        {"gap closed by the tolerance", {0.1, 0.3}, 0.35, 0.5, 0.1, {0.1, 0.5}},
        {"gap kept without it", {0.1, 0.3}, 0.35, 0.5, 0, {0.1, 0.3, 0.35, 0.5}},
    };
    for (const Case& c : cases)
    {
        // AddInterval edits its list in place, so each case works on a copy.
        std::vector<double> list = c.list;
        intersect::AddInterval(list, c.start, c.end, c.tolerance);
        EXPECT_EQ(list, c.expected) << c.name;
    }
}

TEST(ParameterIntervalsTest, IntersectIntervals)
{
    struct Case
    {
        const char* name;
        std::vector<double> list;
        std::vector<double> other;
        double tolerance;
        std::vector<double> expected;
    };
    // For the several overlaps, 0 to 0.3 meets 0.2 to 0.6 in 0.2 to 0.3, 0.5 to 1 meets it in 0.5
    // to 0.6, and 0.9 to 1 lies whole in the second piece. In the last case 0.1 to 0.15 is only
    // 0.05 long, under the tolerance of 0.1, and goes.
    const Case cases[] = {
        {"point pieces are dropped", {0, 1}, {0.2, 0.3, 0.5, 0.5}, 0, {0.2, 0.3}},
        {"a touching point is dropped", {0, 0.4}, {0.4, 0.8}, 0, {}},
        {"several overlaps", {0, 0.3, 0.5, 1}, {0.2, 0.6, 0.9, 1}, 0, {0.2, 0.3, 0.5, 0.6, 0.9, 1}},
        {"nothing left", {0, 0.2}, {}, 0, {}},
        {"short pieces within the tolerance", {0, 1}, {0.1, 0.15, 0.3, 0.8}, 0.1, {0.3, 0.8}},
    };
    for (const Case& c : cases)
    {
        std::vector<double> list = c.list;
        intersect::IntersectIntervals(list, c.other, c.tolerance);
        EXPECT_EQ(list, c.expected) << c.name;
    }
}

// The intersection as first written: every pair of pieces, gathered apart.
std::vector<double> ReferenceIntersection(const std::vector<double>& list, const std::vector<double>& other,
                                          double tolerance)
{
    std::vector<double> result;
    for (std::size_t j = 0; j + 1 < other.size(); j += 2)
    {
        // An overlap is never longer than this piece, so a piece within the tolerance cannot yield
        // one that is kept.
        if (!(other[j + 1] > other[j] + tolerance))
            continue;
        for (std::size_t k = 0; k + 1 < list.size(); k += 2)
        {
            // The list is sorted: once a piece starts beyond the other's end, all later ones do
            // too.
            if (other[j + 1] < list[k])
                break;
            if (other[j] <= list[k + 1])
            {
                const double from = std::max(other[j], list[k]);
                const double to = std::min(other[j + 1], list[k + 1]);
                // The strict comparison drops mere contact: 0 to 0.4 against 0.4 to 0.8 gives from
                // = to = 0.4, and nothing is stored even with tolerance 0.
                if (to > from + tolerance)
                {
                    result.push_back(from);
                    result.push_back(to);
                }
            }
        }
    }
    return result;
}

// Sorted, disjoint pieces on a coarse grid, so that ends often coincide;
// now and then a point piece, or pieces beyond [0, 1].
std::vector<double> RandomPieces(std::mt19937& random, std::size_t count)
{
    // Steps are counted in eighths, which floating point holds exactly, so ends that coincide on
    // the grid are equal bit for bit.
    std::uniform_int_distribution<int> step(0, 3);
    std::vector<double> pieces;
    int at = step(random) - 1;
    for (std::size_t k = 0; k < count; ++k)
    {
        // A length of 0 makes a point piece, and a gap of 0 makes the next piece touch this one.
        // Starting at -1 with length 3 gives -0.125 to 0.25; after a gap of 0 the next piece
        // starts at 0.25.
        const int length = step(random);
        pieces.push_back(at / 8.0);
        pieces.push_back((at + length) / 8.0);
        at += length + step(random);
    }
    return pieces;
}

TEST(ParameterIntervalsTest, IntersectIntervalsAgreesWithTheReference)
{
    std::mt19937 random(65);
    // A count of 0 is allowed, so empty lists are tried on either side.
    std::uniform_int_distribution<int> count(0, 4);
    for (int round = 0; round < 2000; ++round)
    {
        // One piece half the time: the list's common form.
        const std::vector<double> list = RandomPieces(random, round % 2 == 0 ? 1 : count(random));
        const std::vector<double> other = RandomPieces(random, count(random));
        // A grid piece that is not a point is at least 0.125 long, so both tolerances drop only
        // points here. The table above has the piece that is shorter than its tolerance.
        for (const double tolerance : {0.0, 0.1})
        {
            std::vector<double> actual = list;
            intersect::IntersectIntervals(actual, other, tolerance);
            EXPECT_EQ(actual, ReferenceIntersection(list, other, tolerance)) << "round " << round;
        }
        // A list intersected with itself.
        std::vector<double> self = list;
        // The same vector is both the list being changed and the one being read. Writing results
        // over pieces still to be read would show up here, as the reference works from the
        // untouched list.
        intersect::IntersectIntervals(self, self, 0.0);
        EXPECT_EQ(self, ReferenceIntersection(list, list, 0.0)) << "round " << round;
    }
}

TYPED_TEST(CutterTest, CircleCutterTrimsLinesAndArcs)
{
    using T = TypeParam;
    const double tol = std::is_same<T, float>::value ? 1e-5 : 1e-12;
    // One cutter serves all the visits below, so they also show that no visit keeps intervals from
    // an earlier one.
    intersect::qn2dCircleCutter<T> cutter(P<T>(0, 0), T(1));

    // Both ends inside: nothing uncovered.
    EXPECT_TRUE(Uncovered<T>(cutter, cadcam::qn2dLine<T>(P<T>(-0.5, 0), P<T>(0.5, 0.2))).empty());
    // Crossing twice at x = -1 and x = 1 of the line from -2 to 2: [0, 0.25] and [0.75, 1].
    ExpectIntervals(Uncovered<T>(cutter, cadcam::qn2dLine<T>(P<T>(-2, 0), P<T>(2, 0))), {0, 0.25, 0.75, 1},
                    tol, "through");
    // From inside to outside: only [t, 1].
    ExpectIntervals(Uncovered<T>(cutter, cadcam::qn2dLine<T>(P<T>(0, 0), P<T>(0, 4))), {0.25, 1}, tol, "out");
    // Missing the disc: all of it, in one interval.
    ExpectIntervals(Uncovered<T>(cutter, cadcam::qn2dLine<T>(P<T>(-2, 3), P<T>(2, 3))), {0, 1}, 0, "miss");
    // An arc on the cutter's own circle is uncovered whole, whatever its angles.
    ExpectIntervals(Uncovered<T>(cutter, cadcam::qn2dArc<T>(P<T>(0, 0), T(1), T(30), T(-200))), {0, 1}, 0,
                    "own circle");
    // A concentric arc inside is covered; one crossing the circle is cut where it leaves it.
    EXPECT_TRUE(Uncovered<T>(cutter, cadcam::qn2dArc<T>(P<T>(0, 0), T(0.5), T(0), T(270))).empty());
    // The two unit circles meet at (0.5, +-sqrt(3)/2), which is 120 and 240 degrees seen from the
    // arc's centre (1, 0). The arc starts at 90 and sweeps 180, so the parameters are 30/180 = 1/6
    // and 150/180 = 5/6, with the covered part between them.
    ExpectIntervals(Uncovered<T>(cutter, cadcam::qn2dArc<T>(P<T>(1, 0), T(1), T(90), T(180))),
                    {0, 1.0 / 6, 5.0 / 6, 1}, std::is_same<T, float>::value ? 1e-5 : 1e-9, "crossing arc");

    cutter.CalculateBoundingBox();
    EXPECT_TRUE(cutter.IsBoundingBoxValid());
    EXPECT_EQ(cutter.GetBoundingBox(), cadcam::qn2dBoundingBox<T>(P<T>(-1, -1), P<T>(1, 1)));
    cutter.CreateOutline();
    ASSERT_EQ(cutter.GetOutline().size(), 1u);
    EXPECT_EQ(cutter.GetOutline().GetLength(), cutter.GetCircle().GetLength());
}

TYPED_TEST(CutterTest, CircleCutterInsideIsStrictAndShrunk)
{
    using T = TypeParam;
    const T eps = cadcam::qn2dTolerance<T>::kTolerance;
    intersect::qn2dCircleCutter<T> cutter(P<T>(3, 4), T(2));
    EXPECT_TRUE(cutter.IsInside(P<T>(3, 4)));
    EXPECT_TRUE(cutter.IsInside(P<T>(4.9, 4)));
    EXPECT_FALSE(cutter.IsInside(P<T>(5, 4)));
    EXPECT_FALSE(cutter.IsInside(P<T>(3, 6)));
    // Inside the circle but within the band r^2 - (r^2 + 1) eps.
    const T inBand = std::sqrt(T(4) - T(4) * eps);
    // With r = 2 the limit on the squared distance is 4 - 5 eps. This point's is about 4 - 4 eps,
    // short of the circle but above the limit, so it counts as outside.
    EXPECT_FALSE(cutter.IsInside(cadcam::qnTPoint2d<T>(T(3) + inBand, T(4))));
    EXPECT_FALSE(cutter.IsOnBoundary(cadcam::qn2dLine<T>(P<T>(1, 4), P<T>(5, 4))));
    // Centre and radius decide, not the angles: 10 to 15 degrees of the cutter's own circle is
    // boundary, while the same angles at radius 2.5 are not.
    EXPECT_TRUE(cutter.IsOnBoundary(cadcam::qn2dArc<T>(P<T>(3, 4), T(2), T(10), T(5))));
    EXPECT_FALSE(cutter.IsOnBoundary(cadcam::qn2dArc<T>(P<T>(3, 4), T(2.5), T(10), T(5))));
}

TYPED_TEST(CutterTest, CircleCutterRefusals)
{
    using T = TypeParam;
    // Only a negative radius is refused; a radius of 0 is accepted and makes a disc that covers
    // nothing.
    EXPECT_THROW(intersect::qn2dCircleCutter<T>(P<T>(0, 0), T(-1)), misc::qnRangeException<T>);
    intersect::qn2dCircleCutter<T> cutter(P<T>(0, 0), T(1));
    cadcam::qn2dPolyLine<T> polyLine;
    polyLine.AddPoint(P<T>(0, 0));
    polyLine.AddPoint(P<T>(1, 0));
    cadcam::qn2dContour<T> contour;
    contour.AddGeometry(MakeLine<T>(0, 0, 1, 0));
    const cadcam::qn2dPoint<T> point(P<T>(0, 0));
    // Held as base pointers so that AcceptVisitor picks the visit for each one's real type. A disc
    // cutter takes lines and arcs, not the polyline or contour built from them.
    const cadcam::qn2dGeometry<T>* unsupported[] = {&polyLine, &contour, &point};
    for (const cadcam::qn2dGeometry<T>* g : unsupported)
        ExpectNotImplemented([&] { g->AcceptVisitor(cutter); });
}

// Shared by the strip and rectangle tables. Coordinates are kept in double and converted to the
// tested type at each check.
struct InsideCase
{
    const char* name;
    double x;
    double y;
    bool inside;
};

TYPED_TEST(CutterTest, ArcStripInsideTable)
{
    using T = TypeParam;
    const cadcam::qn2dArc<T> ccw(P<T>(0, 0), T(10), T(0), T(90));
    const cadcam::qn2dArc<T> cw(P<T>(0, 0), T(10), T(90), T(-90));
    // The three arcs cover the same quarter circle, one of them backwards and one reversed after
    // construction, so one table must hold for all: direction has no say in what is inside.
    cadcam::qn2dArc<T> reversed(ccw);
    reversed.Reverse();
    // The strip reaches from radius 8 to 12 and from 0 to 90 degrees. (7, 7) is at radius 9.9 and
    // inside, (5, 5) at 7.07 is too near the centre, and (-1, 9) has a fitting radius of 9.06 but
    // lies at about 96 degrees. Points on an edge or corner count as inside, unlike for the disc.
    const InsideCase cases[] = {
        {"within the band", 11, 1, true},
        {"beyond the outer radius", 13, 0, false},
        {"radius 9.9", 7, 7, true},
        {"below the inner radius", 5, 5, false},
        {"beyond 90 degrees", -1, 9, false},
        {"on the outer arc", 0, 12, true},
        {"on the inner arc", 8, 0, true},
        {"on the start side", 10, 0, true},
        {"on the end side", 0, 9, true},
        {"the corner", 12, 0, true},
        {"just below the start", 10, -0.01, false},
    };
    const cadcam::qn2dArc<T>* arcs[] = {&ccw, &cw, &reversed};
    for (const cadcam::qn2dArc<T>* arc : arcs)
    {
        const intersect::qn2dArcStripCutter<T> strip(*arc, T(2));
        EXPECT_EQ(strip.GetInnerArc().GetRadius(), T(8));
        EXPECT_EQ(strip.GetOuterArc().GetRadius(), T(12));
        for (const InsideCase& c : cases)
            EXPECT_EQ(strip.IsInside(P<T>(c.x, c.y)), c.inside) << c.name;
    }
}

TYPED_TEST(CutterTest, ArcStripSectorAndWrappedRange)
{
    using T = TypeParam;
    const T eps = cadcam::qn2dTolerance<T>::kTolerance;
    const cadcam::qn2dArc<T> arc(P<T>(0, 0), T(10), T(0), T(90));
    // The half-width equals the radius, falls short of it by less than the tolerance, or exceeds
    // it. Each must give an inner radius of exactly 0, not a tiny or negative one, with both ends
    // of the inner arc on the centre.
    for (const T d : {T(10), T(10) - eps / T(10), T(15)})
    {
        const intersect::qn2dArcStripCutter<T> sector(arc, d);
        EXPECT_EQ(sector.GetInnerArc().GetRadius(), T(0));
        EXPECT_EQ(sector.GetInnerArc().GetStartPoint(), P<T>(0, 0));
        EXPECT_EQ(sector.GetInnerArc().GetEndPoint(), P<T>(0, 0));
        EXPECT_TRUE(sector.IsInside(P<T>(1, 1)));
        // The centre has no direction to hold against the angular range, yet it belongs to the
        // sector.
        EXPECT_TRUE(sector.IsInside(P<T>(0, 0)));
        // Just within the outer radius: for d = 10 the point (0.1, 19.99) lies about 19.99 from
        // the centre, against a limit of 20.
        EXPECT_TRUE(sector.IsInside(P<T>(0.1, 9.99 + double(d))));
        EXPECT_FALSE(sector.IsInside(P<T>(-1, 1)));
    }
    // From 350 to 370 degrees: 5 degrees lies inside once lifted by 360.
    const cadcam::qn2dArc<T> wrapped(P<T>(0, 0), T(10), T(350), T(20));
    const intersect::qn2dArcStripCutter<T> strip(wrapped, T(1));
    EXPECT_TRUE(strip.IsInside(P<T>(10 * std::cos(5 * misc::kPi / 180), 10 * std::sin(5 * misc::kPi / 180))));
    EXPECT_TRUE(
        strip.IsInside(P<T>(10 * std::cos(-5 * misc::kPi / 180), 10 * std::sin(-5 * misc::kPi / 180))));
    // Lifted by 360, 15 degrees becomes 375, past the end at 370, while the -5 above becomes 355
    // and is inside. The points sit at radius 10, the middle of the band, so the angle alone
    // decides.
    EXPECT_FALSE(
        strip.IsInside(P<T>(10 * std::cos(15 * misc::kPi / 180), 10 * std::sin(15 * misc::kPi / 180))));
}

TYPED_TEST(CutterTest, DegenerateDiscAndSectorCutGeometriesThroughTheirCentre)
{
    using T = TypeParam;
    const double tol = std::is_same<T, float>::value ? 1e-5 : 1e-12;
    // A sector (d >= R): lines through its apex are cut at the apex by the radial sides.
    intersect::qn2dArcStripCutter<T> sector(cadcam::qn2dArc<T>(P<T>(0, 0), T(10), T(0), T(90)), T(10));
    // The line reaches the apex halfway, at parameter 0.5, and from there runs through the quarter
    // at 45 degrees.
    ExpectIntervals(Uncovered<T>(sector, cadcam::qn2dLine<T>(P<T>(-5, -5), P<T>(5, 5))), {0, 0.5}, tol,
                    "apex");
    ExpectIntervals(Uncovered<T>(sector, cadcam::qn2dLine<T>(P<T>(0, 0), P<T>(30, 0))), {2.0 / 3, 1}, tol,
                    "along a side");
    // This full circle keeps between 6.07 and 8.07 from the apex and never meets a side, so it is
    // covered without a crossing.
    EXPECT_TRUE(Uncovered<T>(sector, cadcam::qn2dArc<T>(P<T>(5, 5), T(1), T(0), T(360))).empty());

    // A disc of radius 0 covers nothing, not even its own centre.
    intersect::qn2dCircleCutter<T> point(P<T>(1, 1), T(0));
    // The shrunk limit r^2 - (r^2 + 1) eps is -eps for r = 0, and no squared distance is below
    // that. The line through the point therefore stays in one piece instead of being split at 0.5.
    EXPECT_FALSE(point.IsInside(P<T>(1, 1)));
    ExpectIntervals(Uncovered<T>(point, cadcam::qn2dLine<T>(P<T>(0, 0), P<T>(2, 2))), {0, 1}, 0, "through");
}

TEST(CutterTreeTest, CuttersComputeTheirBoxesForTheTree)
{
    using Cutter = intersect::qn2dCutter<double>;
    std::vector<misc::qnAutoPointer<Cutter>> cutters = {
        misc::qnAutoPointer<Cutter>(new intersect::qn2dCircleCutter<double>(P<double>(0, 0), 1.0)),
        misc::qnAutoPointer<Cutter>(new intersect::qn2dRectangleCutter<double>(
            cadcam::qn2dLine<double>(P<double>(5, 0), P<double>(9, 0)), 0.5)),
        misc::qnAutoPointer<Cutter>(new intersect::qn2dArcStripCutter<double>(
            cadcam::qn2dArc<double>(P<double>(20, 0), 2.0, 0.0, 90.0), 1.0))};
    for (const auto& cutter : cutters)
        EXPECT_FALSE(cutter->IsBoundingBoxValid());
    using Tree = cadcam::qnBoundingBoxesTree<Cutter, misc::qnAutoPointer>;
    // Building the tree works out the boxes of the cutters themselves, which is why they are
    // invalid before this and valid after.
    const Tree tree(cutters);
    for (const auto& cutter : cutters)
        EXPECT_TRUE(cutter->IsBoundingBoxValid());
    // Entry 1 is the root, the same index the traversal starts from. Its box joins those of the
    // disc (-1 to 1 both ways), the rectangle (5 to 9 by -0.5 to 0.5) and the strip (20 to 23 by 0
    // to 3).
    EXPECT_EQ(tree.GetBoxes()[1], cadcam::qn2dBoundingBox<double>(P<double>(-1, -1), P<double>(23, 3)));

    struct Finder : Tree::qnBoundingBoxTreeTraverserFunctor
    {
        // The query starts beyond the disc, ends short of the strip at x = 20, and only touches
        // the rectangle's box along y = 0.5. Boxes that merely touch must therefore count as
        // meeting, or nothing would be found.
        cadcam::qn2dBoundingBox<double> query{P<double>(8.5, 0.5), P<double>(19.5, 0.7)};
        std::vector<Cutter*> found;
        void ProcessElement(Cutter& cutter) override { found.push_back(&cutter); }
        const cadcam::qn2dBoundingBox<double>& GetQueryBox() override { return query; }
    } finder;
    tree.Traverse(1, finder);
    ASSERT_EQ(finder.found.size(), 1u);
    // Comparing addresses shows that the tree hands out the given cutters, not copies.
    EXPECT_EQ(finder.found[0], cutters[1].Get());
}

TYPED_TEST(CutterTest, ArcStripOutlineBoundaryAndCuts)
{
    using T = TypeParam;
    const cadcam::qn2dArc<T> arc(P<T>(0, 0), T(10), T(0), T(90));
    intersect::qn2dArcStripCutter<T> strip(arc, T(2));
    strip.CalculateBoundingBox();
    EXPECT_EQ(strip.GetBoundingBox(), cadcam::qn2dBoundingBox<T>(P<T>(0, 0), P<T>(12, 12)));
    const cadcam::qn2dContour<T>& outline = strip.GetOutline();
    ASSERT_EQ(outline.size(), 4u);
    auto member = outline.begin();
    // Members 1 and 3 are the radial sides at the arc's end and start. Both run outward from the
    // inner arc, so the outline's members do not all join head to tail.
    EXPECT_EQ(std::next(member, 1)->Get()->GetStartPoint(), strip.GetInnerArc().GetEndPoint());
    EXPECT_EQ(std::next(member, 1)->Get()->GetEndPoint(), strip.GetOuterArc().GetEndPoint());
    EXPECT_EQ(std::next(member, 3)->Get()->GetStartPoint(), P<T>(8, 0));
    EXPECT_EQ(std::next(member, 3)->Get()->GetEndPoint(), P<T>(12, 0));

    // Concentric arcs of radius R + d or R - d are boundary, even far beyond the angular range.
    EXPECT_TRUE(strip.IsOnBoundary(cadcam::qn2dArc<T>(P<T>(0, 0), T(12), T(180), T(45))));
    EXPECT_TRUE(strip.IsOnBoundary(cadcam::qn2dArc<T>(P<T>(0, 0), T(8), T(200), T(-10))));
    EXPECT_FALSE(strip.IsOnBoundary(cadcam::qn2dArc<T>(P<T>(0, 0), T(10), T(0), T(90))));
    // A radial side is boundary in either direction, but only at full length: the line from 12 to
    // 9 is a mere part of it and does not count.
    EXPECT_TRUE(strip.IsOnBoundary(cadcam::qn2dLine<T>(P<T>(12, 0), P<T>(8, 0))));
    EXPECT_FALSE(strip.IsOnBoundary(cadcam::qn2dLine<T>(P<T>(12, 0), P<T>(9, 0))));
    ExpectIntervals(Uncovered<T>(strip, cadcam::qn2dArc<T>(P<T>(0, 0), T(12), T(180), T(45))), {0, 1}, 0,
                    "outer circle");

    // A line that never meets the boundary: exactly [0, 1] as crossing parameters.
    const cadcam::qn2dLine<T> far(P<T>(20, 20), P<T>(30, 25));
    // The ends of the geometry are part of the list, so even without a crossing there is one
    // stretch to judge.
    EXPECT_EQ(strip.GetIntersectionParameters(far), (std::vector<T>{T(0), T(1)}));
    // A radial line through the strip: uncovered inside the inner radius and beyond the outer.
    const double tol = std::is_same<T, float>::value ? 1e-5 : 1e-12;
    // At height 5 the line enters the band at x = sqrt(64 - 25) = sqrt(39) and leaves it at
    // sqrt(144 - 25) = sqrt(119). Divided by its length of 20, that gives about 0.312 and 0.545.
    ExpectIntervals(Uncovered<T>(strip, cadcam::qn2dLine<T>(P<T>(0, 5), P<T>(20, 5))),
                    {0, 0.5 * std::sqrt(39.0) / 10, 0.5 * std::sqrt(119.0) / 10, 1}, tol, "across");
    EXPECT_TRUE(Uncovered<T>(strip, cadcam::qn2dArc<T>(P<T>(0, 0), T(11), T(10), T(70))).empty());
}

TYPED_TEST(CutterTest, RectangleInsideTableAndBox)
{
    using T = TypeParam;
    intersect::qn2dRectangleCutter<T> cutter(cadcam::qn2dLine<T>(P<T>(0, 0), P<T>(10, 0)), T(1));
    // The distance is a half-width to either side, and the ends are cut square at the segment's
    // own ends with no margin beyond them. The edges belong to the rectangle.
    const InsideCase cases[] = {
        {"on the long side", 5, 1, true},
        {"on a corner", 0, -1, true},
        {"beyond the long side", 5, 1.0001, false},
        {"before the start", -0.001, 0, false},
        {"on the end side", 10, 0.5, true},
        {"beyond the end", 10.001, 0, false},
        {"the middle", 5, 0, true},
    };
    for (const InsideCase& c : cases)
        EXPECT_EQ(cutter.IsInside(P<T>(c.x, c.y)), c.inside) << c.name;
    cutter.CalculateBoundingBox();
    EXPECT_EQ(cutter.GetBoundingBox(), cadcam::qn2dBoundingBox<T>(P<T>(0, -1), P<T>(10, 1)));

    // The segment is 5 long, so its left normal times 5 is (-4, 3). The corners are (-4, 3), (-1,
    // 7), (7, 1) and (4, -3), hence the box. The checks below take the first corner, which is
    // inside, and a point just past it.
    intersect::qn2dRectangleCutter<T> slanted(cadcam::qn2dLine<T>(P<T>(0, 0), P<T>(3, 4)), T(5));
    slanted.CalculateBoundingBox();
    EXPECT_EQ(slanted.GetBoundingBox(), cadcam::qn2dBoundingBox<T>(P<T>(-4, -3), P<T>(7, 7)));
    EXPECT_TRUE(slanted.IsInside(P<T>(-4, 3)));
    EXPECT_FALSE(slanted.IsInside(P<T>(-4.01, 3)));
}

// The side ends without the lines must be the lines' own ends, bit for bit:
// the offset trimmer compares them exactly.
TYPED_TEST(CutterTest, RectangleSideEndsAreTheSideLinesEnds)
{
    using T = TypeParam;
    using Line = cadcam::qn2dLine<T>;
    // Level, slanted, and a very short line far from the origin, where rounding weighs most and
    // two ways of computing the same end would be likeliest to differ.
    const Line lines[] = {Line(P<T>(0, 0), P<T>(10, 0)), Line(P<T>(0.1, 0.7), P<T>(-3.3, 2.9)),
                          Line(P<T>(1e3, -7), P<T>(1e3 + 1e-3, -7 + 3e-4))};
    for (const Line& line : lines)
        for (const T distance : {T(0.3), T(-0.2)})
        {
            const intersect::qn2dRectangleCutter<T> cutter(line, distance);
            cadcam::qnTPoint2d<T> start;
            cadcam::qnTPoint2d<T> end;
            cutter.GetSideEnds(true, start, end);
            EXPECT_EQ(start, cutter.GetLeftLine()->GetStartPoint());
            EXPECT_EQ(end, cutter.GetLeftLine()->GetEndPoint());
            cutter.GetSideEnds(false, start, end);
            EXPECT_EQ(start, cutter.GetRightLine()->GetStartPoint());
            EXPECT_EQ(end, cutter.GetRightLine()->GetEndPoint());
            EXPECT_TRUE(cutter.IsOnBoundary(*cutter.GetLeftLine()));
            // The ends still hold the right side from the last call. Swapping them shows that the
            // boundary check accepts the side in reverse.
            EXPECT_TRUE(cutter.IsOnBoundary(Line(end, start)));
        }
}

// The offset trimmer takes a segment's box and side ends without a cutter;
// they must be the cutter's own, bit for bit.
TYPED_TEST(CutterTest, RectangleBoxAndSideEndsWithoutACutterAreTheCuttersOwn)
{
    using T = TypeParam;
    using Line = cadcam::qn2dLine<T>;
    const Line lines[] = {Line(P<T>(0, 0), P<T>(10, 0)), Line(P<T>(0.1, 0.7), P<T>(-3.3, 2.9)),
                          Line(P<T>(1e3, -7), P<T>(1e3 + 1e-3, -7 + 3e-4)), Line(P<T>(2, 2), P<T>(2, 2))};
    for (const Line& line : lines)
        for (const T distance : {T(0.3), T(-0.2), T(1e-13)})
        {
            intersect::qn2dRectangleCutter<T> cutter(line, distance);
            cutter.CalculateBoundingBox();
            EXPECT_EQ(intersect::qn2dRectangleCutter<T>::GetBoxOf(line, distance), cutter.GetBoundingBox());
            // The forms given the length, as the trimmer's records take it.
            EXPECT_EQ(intersect::qn2dRectangleCutter<T>::GetBoxOf(line, distance, line.GetLength()),
                      cutter.GetBoundingBox());
            // A zero-length line has a box to compare but no direction, so it has no sides whose
            // ends could be asked for.
            if (line.GetStartPoint() == line.GetEndPoint())
                continue;
            cadcam::qnTPoint2d<T> right[2];
            cadcam::qnTPoint2d<T> left[2];
            cadcam::qnTPoint2d<T> rightGivenLength[2];
            cadcam::qnTPoint2d<T> leftGivenLength[2];
            intersect::qn2dRectangleCutter<T>::GetBothSideEnds(line, distance, right, left);
            intersect::qn2dRectangleCutter<T>::GetBothSideEnds(line, distance, line.GetLength(),
                                                               rightGivenLength, leftGivenLength);
            cadcam::qnTPoint2d<T> start;
            cadcam::qnTPoint2d<T> end;
            cutter.GetSideEnds(false, start, end);
            EXPECT_EQ(right[0], start);
            EXPECT_EQ(right[1], end);
            EXPECT_EQ(rightGivenLength[0], start);
            EXPECT_EQ(rightGivenLength[1], end);
            cutter.GetSideEnds(true, start, end);
            EXPECT_EQ(left[0], start);
            EXPECT_EQ(left[1], end);
            EXPECT_EQ(leftGivenLength[0], start);
            EXPECT_EQ(leftGivenLength[1], end);
        }
}

TYPED_TEST(CutterTest, RectangleSidesOutlineAndPolygon)
{
    using T = TypeParam;
    using Line = cadcam::qn2dLine<T>;
    intersect::qn2dRectangleCutter<T> cutter(Line(P<T>(0, 0), P<T>(10, 0)), T(1));
    EXPECT_EQ(cutter.GetLeftLine()->GetStartPoint(), P<T>(0, 1));
    EXPECT_EQ(cutter.GetRightLine()->GetEndPoint(), P<T>(10, -1));

    cutter.CreateOutline();
    // The outline runs along the left side, across the end, back along the right side and across
    // the start. The right side is thus reversed against GetRightLine, which ends at (10, -1).
    const cadcam::qnTPoint2d<T> corners[][2] = {{P<T>(0, 1), P<T>(10, 1)},
                                                {P<T>(10, 1), P<T>(10, -1)},
                                                {P<T>(10, -1), P<T>(0, -1)},
                                                {P<T>(0, -1), P<T>(0, 1)}};
    ASSERT_EQ(cutter.GetOutline().size(), 4u);
    std::size_t i = 0;
    for (const auto& member : cutter.GetOutline())
    {
        EXPECT_EQ(member->GetStartPoint(), corners[i][0]) << i;
        EXPECT_EQ(member->GetEndPoint(), corners[i][1]) << i;
        ++i;
    }
    EXPECT_TRUE(cutter.GetOutline().IsClosed());

    // Unlike the four-member outline, the polygon repeats its first corner at the end to close
    // itself.
    const cadcam::qn2dPolyLine<T>& polygon = cutter.GetPolygon();
    EXPECT_EQ(polygon.GetPoints(), (std::vector<cadcam::qnTPoint2d<T>>{P<T>(0, 1), P<T>(10, 1), P<T>(10, -1),
                                                                       P<T>(0, -1), P<T>(0, 1)}));

    // Long sides in either direction survive whole; a short side is cut like any other line.
    EXPECT_TRUE(cutter.IsOnBoundary(Line(P<T>(10, 1), P<T>(0, 1))));
    EXPECT_TRUE(cutter.IsOnBoundary(Line(P<T>(0, -1), P<T>(10, -1))));
    EXPECT_FALSE(cutter.IsOnBoundary(Line(P<T>(10, 1), P<T>(10, -1))));
    // The next representable number above 1 is enough to fail, so the boundary check compares end
    // points exactly.
    const T shifted = std::nextafter(T(1), T(2));
    EXPECT_FALSE(cutter.IsOnBoundary(Line(P<T>(10, 1), cadcam::qnTPoint2d<T>(T(0), shifted))));
    // This arc touches the long side at (5, 1), but that does not make it boundary.
    EXPECT_FALSE(cutter.IsOnBoundary(cadcam::qn2dArc<T>(P<T>(5, 0), T(1), T(0), T(180))));
    ExpectIntervals(Uncovered<T>(cutter, Line(P<T>(0, 1), P<T>(10, 1))), {0, 1}, 0, "side");
    // The short side is not boundary, so it is judged by its points; those lie on the rectangle's
    // edge, which counts as inside, and nothing is left of it.
    EXPECT_TRUE(Uncovered<T>(cutter, Line(P<T>(10, 1), P<T>(10, -1))).empty());
    const double tol = std::is_same<T, float>::value ? 1e-5 : 1e-12;
    // The line is 20 long and starts 5 before the rectangle, so it enters at 5/20 and leaves at
    // 15/20.
    ExpectIntervals(Uncovered<T>(cutter, Line(P<T>(-5, 0), P<T>(15, 0))), {0, 0.25, 0.75, 1}, tol, "along");
    // It enters at y = -1, 2 along a length of 4, and ends on the far side, so no stretch follows
    // the covered one.
    ExpectIntervals(Uncovered<T>(cutter, Line(P<T>(5, -3), P<T>(5, 1))), {0, 0.5}, tol, "across");
}

TYPED_TEST(CutterTest, RectangleDegenerateCases)
{
    using T = TypeParam;
    // Half-width 0: the polygon collapses onto the segment and only its points are inside.
    intersect::qn2dRectangleCutter<T> flat(cadcam::qn2dLine<T>(P<T>(0, 0), P<T>(10, 0)), T(0));
    // Both long sides fall on the segment, and corners that coincide with the one before are left
    // out: the usual five points shrink to three, out and back.
    EXPECT_EQ(flat.GetPolygon().GetPoints(),
              (std::vector<cadcam::qnTPoint2d<T>>{P<T>(0, 0), P<T>(10, 0), P<T>(0, 0)}));
    EXPECT_TRUE(flat.IsInside(P<T>(5, 0)));
    EXPECT_FALSE(flat.IsInside(P<T>(5, 0.001)));

    // A zero-length line keeps a usable box: the point's box grown by the distance.
    intersect::qn2dRectangleCutter<T> point(cadcam::qn2dLine<T>(P<T>(2, 3), P<T>(2, 3)), T(0.5));
    point.CalculateBoundingBox();
    EXPECT_EQ(point.GetBoundingBox(), cadcam::qn2dBoundingBox<T>(P<T>(1.5, 2.5), P<T>(2.5, 3.5)));
    // Without a direction nothing is inside, not even the line's own point, and the question does
    // not throw. The calls below need a direction for their sides and raise the code for
    // normalizing a null vector.
    EXPECT_FALSE(point.IsInside(P<T>(2, 3)));
    EXPECT_FALSE(point.IsInside(P<T>(7, -3)));
    ExpectCadcamCode([&] { point.GetLeftLine(); }, cadcam::kCantNormalizeNullVector);
    ExpectCadcamCode([&] { point.IsOnBoundary(cadcam::qn2dLine<T>(P<T>(0, 0), P<T>(1, 0))); },
                     cadcam::kCantNormalizeNullVector);
    ExpectCadcamCode([&] { point.CreateOutline(); }, cadcam::kCantNormalizeNullVector);
    ExpectCadcamCode([&] { point.GetPolygon(); }, cadcam::kCantNormalizeNullVector);
}
} // namespace
} // namespace cutter_tests
