// Corner rounding of closed polylines: tangent arcs, joining lines, corner
// selection and the refusals of bad input.
#include <testsupport/GeometryBuilders.h>

#include <tools/qnPolyline2dCornerSmoother.h>

#include <cadcam/qn2dLine.h>
#include <cadcam/qncadcamException.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace polyline2d_corner_smoother_tests
{
using namespace cadcam;

namespace
{
using geometry_test::ErrorMessage;
using geometry_test::SquarePolyLine;
using P2 = qnTPoint2d<double>;
using Smoother = Polyline2dCornerSmoother;

// Stores one point more than it is given, because the first is appended again to close the loop:
// four points give five. The list must not be empty, since front() is read without a check.
qn2dPolyLine<double> Closed(const std::vector<P2>& points)
{
    qn2dPolyLine<double> polyLine;
    for (const P2& p : points)
        polyLine.PushBackPoint(p);
    polyLine.PushBackPoint(points.front());
    return polyLine;
}

// Serves as a type test as well as a cast: a member of another kind gives null, so callers check
// the result before they use it. The raw pointer does not own the arc.
const qn2dArc<double>* AsArc(const qn2dContour<double>::GeometryPointer& g)
{
    return dynamic_cast<const qn2dArc<double>*>(g.Get());
}
const qn2dLine<double>* AsLine(const qn2dContour<double>::GeometryPointer& g)
{
    return dynamic_cast<const qn2dLine<double>*>(g.Get());
}

// The tolerance is absolute. Near 10, the largest coordinate used here, neighbouring doubles lie
// about 2e-15 apart, so 1e-12 leaves room for a few hundred such steps.
void ExpectNear(const P2& a, const P2& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
}

// Every member starts where the previous one ends.
void ExpectConnected(const qn2dContour<double>& contour, bool closed)
{
    // The pointers are copied to a vector so that neighbours can be reached by index.
    const std::vector<qn2dContour<double>::GeometryPointer> m(contour.begin(), contour.end());
    // Starting at 1 means that an empty or one-member contour makes no comparison here, so callers
    // check the size separately.
    for (std::size_t i = 1; i < m.size(); ++i)
        ExpectNear(m[i - 1]->GetEndPoint(), m[i]->GetStartPoint());
    // The emptiness test must come first, because back() and front() are undefined on an empty
    // vector.
    if (closed && !m.empty())
        ExpectNear(m.back()->GetEndPoint(), m.front()->GetStartPoint());
}
} // namespace

TEST(Polyline2dCornerSmoother, RoundedSquareAlternatesArcsAndLines)
{
    struct Case
    {
        bool counterClockwise;
    };
    for (const Case c : {Case{true}, Case{false}})
    {
        SCOPED_TRACE(c.counterClockwise ? "counter-clockwise" : "clockwise");
        const qn2dPolyLine<double> square = SquarePolyLine(0, 0, 10.0, c.counterClockwise);
        // An empty selection rounds every corner, so a square gives four arcs and four lines.
        const qn2dContour<double> contour = BuildRoundedContour(square, 1.0, {});
        ASSERT_EQ(contour.size(), 8u);
        std::size_t index = 0;
        for (const qn2dContour<double>::GeometryPointer& member : contour)
        {
            // Arcs take the even places and lines the odd ones, so the contour opens with an arc
            // and ends with a line that runs back to it.
            if (index % 2 == 0)
            {
                const qn2dArc<double>* arc = AsArc(member);
                ASSERT_NE(arc, nullptr);
                EXPECT_NEAR(arc->GetRadius(), 1.0, 1e-12);
                // The sweep is in degrees and its sign follows the direction of travel: positive
                // for counter-clockwise, negative for clockwise.
                EXPECT_NEAR(arc->GetSweepAngle(), c.counterClockwise ? 90.0 : -90.0, 1e-9);
                // The centre lies one unit inside both edges of its corner.
                const P2 centre = arc->GetCenter();
                // Taking the smaller distance to two opposite sides lets one check serve all four
                // corners. For a centre at (9, 1) it gives min(9, 1) = 1 in x and min(1, 9) = 1 in
                // y.
                EXPECT_NEAR(std::fmin(centre.x, 10.0 - centre.x), 1.0, 1e-12);
                EXPECT_NEAR(std::fmin(centre.y, 10.0 - centre.y), 1.0, 1e-12);
            }
            else
            {
                const qn2dLine<double>* line = AsLine(member);
                ASSERT_NE(line, nullptr);
                // At a right angle an arc of radius 1 uses up 1 of each adjoining side, so 10 - 1
                // - 1 = 8 remains.
                EXPECT_NEAR(line->GetLength(), 8.0, 1e-12);
            }
            ++index;
        }
        ExpectConnected(contour, true);
        // The first arc rounds corner 0.
        const P2 firstCentre = AsArc(*contour.begin())->GetCenter();
        ExpectNear(firstCentre, P2(1, 1));
    }
}

TEST(Polyline2dCornerSmoother, ArcsAreSharedAndLastEntryRepeatsFirst)
{
    const qn2dPolyLine<double> square = SquarePolyLine(0, 0, 10.0, true);
    const Smoother::Arcs arcs = Smoother::CreateArcs(square, 1.0);
    // There is one entry for each stored point, and the closed square stores five.
    ASSERT_EQ(arcs.size(), 5u);
    // Addresses are compared, not values: the closing point reuses the arc object of corner 0.
    EXPECT_EQ(arcs[4].Get(), arcs[0].Get());
    const qn2dContour<double> contour = Smoother::Build(square, arcs, {});
    std::vector<const qn2dGeometry<double>*> members;
    for (const qn2dContour<double>::GeometryPointer& m : contour)
        members.push_back(m.Get());
    ASSERT_EQ(members.size(), 8u);
    // The contour holds the very arcs passed to Build, not copies, so a change made to one through
    // either holder would show in the other.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(members[2 * i], arcs[i].Get());
}

TEST(Polyline2dCornerSmoother, ArcsMeetWhenRadiusFillsTheSide)
{
    // Each arc takes 2.5 from both its sides, and 2.5 + 2.5 uses up the whole 5. No zero-length
    // line is added between the arcs, so four members are left instead of eight.
    const qn2dContour<double> contour = BuildRoundedContour(SquarePolyLine(0, 0, 5.0, true), 2.5, {});
    ASSERT_EQ(contour.size(), 4u);
    for (const qn2dContour<double>::GeometryPointer& member : contour)
        EXPECT_NE(AsArc(member), nullptr);
    ExpectConnected(contour, true);
}

TEST(Polyline2dCornerSmoother, SelectionRoundsOnlyChosenCorners)
{
    const qn2dPolyLine<double> square = SquarePolyLine(0, 0, 10.0, true);
    // Unsorted with a duplicate: corner 2 only, then 0 and 2 (corner 0 also
    // named by its repeat, index 4, so that the contour closes on its arc).
    const qn2dContour<double> one = BuildRoundedContour(square, 1.0, {2, 2});
    // One arc and four lines: the two sides that meet at corner 2 are shortened, the other two
    // stay whole. Naming the corner twice adds nothing.
    ASSERT_EQ(one.size(), 5u);
    // Corner 0 is not selected, so the contour starts and ends on the sharp corner itself.
    ExpectNear((*one.begin())->GetStartPoint(), P2(0, 0));
    ExpectNear(one.GetGeometries().back()->GetEndPoint(), P2(0, 0));
    ExpectConnected(one, true);
    std::size_t arcCount = 0;
    for (const qn2dContour<double>::GeometryPointer& m : one)
        arcCount += AsArc(m) != nullptr ? 1 : 0;
    EXPECT_EQ(arcCount, 1u);

    const qn2dContour<double> two = BuildRoundedContour(square, 1.0, {4, 2, 0});
    // Two arcs and four lines; index 4 adds no third arc, as it stands for the same corner as 0.
    EXPECT_EQ(two.size(), 6u);
    EXPECT_NE(AsArc(*two.begin()), nullptr);
    ExpectConnected(two, true);
}

TEST(Polyline2dCornerSmoother, CollinearCornerGetsNoArc)
{
    // Point 1 lies on the bottom edge.
    const qn2dPolyLine<double> polygon = Closed({P2(0, 0), P2(5, 0), P2(10, 0), P2(10, 10), P2(0, 10)});
    const Smoother::Arcs arcs = Smoother::CreateArcs(polygon, 1.0);
    ASSERT_EQ(arcs.size(), 6u);
    // A straight corner keeps a null entry, so later arcs still sit at the index of their point.
    EXPECT_TRUE(arcs[1].IsNull());
    EXPECT_FALSE(arcs[2].IsNull());

    const std::wstring unexpected = L"Polyline2dCornerSmoother::Build: Unexpected arc found.";
    // The empty selection means every corner and so includes corner 1, which has no arc. It fails
    // just as naming that corner does.
    EXPECT_EQ(ErrorMessage([&] { BuildRoundedContour(polygon, 1.0, {}); }), unexpected);
    EXPECT_EQ(ErrorMessage([&] { BuildRoundedContour(polygon, 1.0, {0, 1}); }), unexpected);
    EXPECT_EQ(ErrorMessage([&] { BuildRoundedContour(polygon, 1.0, {1}); }), unexpected);

    // Leaving out index 1 makes the same polygon acceptable. Index 5 repeats corner 0, so five
    // indices give four arcs.
    const qn2dContour<double> contour = BuildRoundedContour(polygon, 1.0, {0, 2, 3, 4, 5});
    ExpectConnected(contour, true);
    std::size_t arcCount = 0;
    for (const qn2dContour<double>::GeometryPointer& m : contour)
        arcCount += AsArc(m) != nullptr ? 1 : 0;
    EXPECT_EQ(arcCount, 4u);
}

TEST(Polyline2dCornerSmoother, RefusesBadInput)
{
    const qn2dPolyLine<double> square = SquarePolyLine(0, 0, 10.0, true);
    // These two points are also not closed, yet the count message is expected, so the count has to
    // be tested before closure.
    qn2dPolyLine<double> twoPoints;
    twoPoints.PushBackPoint(P2(0, 0));
    twoPoints.PushBackPoint(P2(1, 0));
    // Three points pass the count check, which lets this input reach the closure check.
    qn2dPolyLine<double> openTriangle;
    for (const P2& p : {P2(0, 0), P2(1, 0), P2(0, 1)})
        openTriangle.PushBackPoint(p);

    struct Case
    {
        const char* name;
        // The lambdas capture the polylines by reference, so those must be declared before the
        // list and outlive it.
        std::function<void()> call;
        std::wstring message;
    };
    const std::wstring create = L"Polyline2dCornerSmoother::CreateArcs: ";
    // A radius of 1e-13 is positive but is refused as zero. Arcs(4) is one entry short of the
    // square's five points.
    const std::vector<Case> cases{
        {"two points", [&] { Smoother::CreateArcs(twoPoints, 1.0); },
         create + L"Unexpected input polyline's points count."},
        {"open", [&] { Smoother::CreateArcs(openTriangle, 1.0); }, create + L"Input polyline is not closed."},
        {"zero radius", [&] { Smoother::CreateArcs(square, 1e-13); },
         create + L"Corner radius must be greater than zero."},
        {"negative tiny radius", [&] { Smoother::CreateArcs(square, -1e-12); },
         create + L"Corner radius must be greater than zero."},
        {"arc list too short", [&] { Smoother::Build(square, Smoother::Arcs(4), {}); },
         L"Polyline2dCornerSmoother::Build: Can't build contour. Invalid input data."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorMessage(c.call), c.message);
    }
}

TEST(Polyline2dCornerSmoother, EmptyInputGivesEmptyResults)
{
    const qn2dPolyLine<double> empty;
    // No points at all is not an error, unlike two points, which are refused for their count.
    EXPECT_TRUE(Smoother::CreateArcs(empty, 1.0).empty());
    EXPECT_EQ(Smoother::Build(empty, {}, {}).size(), 0u);
}

TEST(Polyline2dCornerSmoother, RepeatedPointCannotBeNormalised)
{
    // Points 1 and 2 coincide, so the edge between them has no length and no direction to
    // normalise.
    qn2dPolyLine<double> polygon = Closed({P2(0, 0), P2(10, 0), P2(10, 0), P2(0, 10)});
    try
    {
        Smoother::CreateArcs(polygon, 1.0);
        // Reached only when nothing was thrown. An exception of an unrelated type passes the
        // handler and fails the test through the framework.
        FAIL() << "no error";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(e.GetCode(), kCantNormalizeNullVector);
    }
}

TEST(Polyline2dCornerSmoother, TinyRadiusGivesPlainSegments)
{
    // Here a radius of 1e-13 yields the plain sides, selected corners included, whereas CreateArcs
    // throws for the same value.
    const qn2dContour<double> contour = BuildRoundedContour(SquarePolyLine(0, 0, 10.0, true), 1e-13, {0, 1});
    ASSERT_EQ(contour.size(), 4u);
    for (const qn2dContour<double>::GeometryPointer& member : contour)
    {
        ASSERT_NE(AsLine(member), nullptr);
        EXPECT_DOUBLE_EQ(member->GetLength(), 10.0);
    }
}
} // namespace polyline2d_corner_smoother_tests
