/*
 * Checks the ways a polyline is built from other points: from a range without repeats, thinned to
 * a minimum distance, and simplified within a chord tolerance. Simplification works greedily,
 * moving from an anchor to the furthest point reached before a chord test fails, and may then
 * remove a straight closing vertex. A plain reference version of these steps is kept here, and
 * random walks must give the same points from both. Typed tests run in float and double, because
 * the two precisions use different closing tests. Progress reports and removal of single points
 * are covered as well.
 */
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnMinSquaredDistance.h>
#include <cadcam/qnPolyLineBuilding.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace poly_line_building_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dPolyLine;
using cadcam::qnTPoint2d;
using Points = std::vector<std::pair<double, double>>;

// Compares coordinates exactly. The expected values are cast to T first, so 0.02 is compared as
// the nearest float in the float tests. The size check comes first because it stops the function
// before an index could run past the end.
template <typename T> void ExpectPoints(const qn2dPolyLine<T>& polyLine, const Points& expected)
{
    ASSERT_EQ(polyLine.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(polyLine.GetPoints()[i].x, static_cast<T>(expected[i].first)) << "point " << i;
        EXPECT_EQ(polyLine.GetPoints()[i].y, static_cast<T>(expected[i].second)) << "point " << i;
    }
}

class RecordingProgress : public cadcam::qnPolyLineProgress
{
public:
    void SetPosition(double position) override { positions.push_back(position); }
    std::vector<double> positions;
};

TEST(PolyLineFromRange, DropsRepeatsWithinTheDuplicateTolerance)
{
    // The third point is 1e-13 from the kept origin and is dropped like an exact repeat; the first
    // point of a group is the one that stays.
    const std::vector<qnTPoint2d<double>> points = {{0, 0}, {0, 0}, {1e-13, 0}, {1, 0}, {1, 0}};
    const qn2dPolyLine<double> polyLine(points.begin(), points.end());
    ExpectPoints(polyLine, {{0, 0}, {1, 0}});
}

TEST(PolyLineThinning, Cases)
{
    struct Case
    {
        Points source;
        double distance;
        Points expected;
    };
    // In the row with six points, 1.5 is kept, 2 and 2.2 are closer than 1 to it, and 4 is kept.
    // The end at 4.5 is only 0.5 from 4 and takes its place, leaving 0, 1.5 and 4.5. A spacing
    // exactly equal to the distance, as in the third row, is enough to keep a point.
    const std::vector<Case> cases = {
        {{{0, 0}, {0.1, 0}, {0.2, 0}, {5, 0}}, 1.0, {{0, 0}, {5, 0}}},
        // The end point replaces the kept point too close to it.
        {{{0, 0}, {2, 0}, {2.5, 0}}, 1.0, {{0, 0}, {2.5, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1.0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {{{0, 0}, {1.5, 0}, {2, 0}, {2.2, 0}, {4, 0}, {4.5, 0}}, 1.0, {{0, 0}, {1.5, 0}, {4.5, 0}}},
        // With one kept point the end point still ends the result.
        {{{0, 0}, {0.1, 0}, {0.2, 0}}, 1.0, {{0, 0}, {0.2, 0}}},
        // An end point on top of the start collapses to it.
        {{{0, 0}, {0.1, 0}, {0, 0}}, 1.0, {{0, 0}}},
        // Two points are copied whatever the distance.
        {{{0, 0}, {0.1, 0}}, 1.0, {{0, 0}, {0.1, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source.size());
        const qn2dPolyLine<double> source = PolyLineOf<double>(c.source);
        const qn2dPolyLine<double> thinned(source, c.distance);
        ExpectPoints(thinned, c.expected);
        // Thinning builds a new polyline, and the source must come out unchanged.
        ExpectPoints(source, c.source);
    }
}

TEST(PolyLineThinning, LongDenseRunKeepsEveryPointAtTheDistance)
{
    Points source;
    // A step of 0.125 is exact in binary, so every fourth point lies exactly 0.5 from the last
    // kept one. The length of 10 gives 20 steps and 21 points.
    for (int i = 0; i <= 80; ++i)
        source.push_back({i * 0.125, 0.0});
    const qn2dPolyLine<double> thinned(PolyLineOf<double>(source), 0.5);
    ASSERT_GE(thinned.size(), 2u);
    EXPECT_EQ(thinned.GetPoints().front().x, 0.0);
    EXPECT_EQ(thinned.GetPoints().back().x, 10.0);
    // The last gap is left out, because the end point is kept even when it lies closer than the
    // distance.
    for (std::size_t i = 1; i + 1 < thinned.size(); ++i)
        EXPECT_GE((thinned.GetPoints()[i] - thinned.GetPoints()[i - 1]).GetLength(), 0.5);
    EXPECT_EQ(thinned.size(), 21u);
}

template <typename T> class PolyLineSimplification : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PolyLineSimplification, Precisions);

TYPED_TEST(PolyLineSimplification, ChordToleranceDecides)
{
    using T = TypeParam;
    const T t = static_cast<T>(0.01);
    ExpectPoints(qn2dPolyLine<T>(PolyLineOf<T>({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), t, true), {{0, 0}, {3, 0}});
    // The middle point is 0.02 off the chord, twice the tolerance, and stays; at 0.005 in the next
    // check it goes.
    ExpectPoints(qn2dPolyLine<T>(PolyLineOf<T>({{0, 0}, {1, 2 * 0.01}, {2, 0}}), t, true),
                 {{0, 0}, {1, 0.02}, {2, 0}});
    ExpectPoints(qn2dPolyLine<T>(PolyLineOf<T>({{0, 0}, {1, 0.5 * 0.01}, {2, 0}}), t, true),
                 {{0, 0}, {2, 0}});
    // A corner between two straight runs stays.
    ExpectPoints(qn2dPolyLine<T>(PolyLineOf<T>({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}), t, true),
                 {{0, 0}, {2, 0}, {2, 2}});
    ExpectPoints(qn2dPolyLine<T>(PolyLineOf<T>({{0, 0}, {1, 0}}), t, false), {{0, 0}, {1, 0}});
}

TYPED_TEST(PolyLineSimplification, StraightClosingVertexGoesUnlessKept)
{
    using T = TypeParam;
    const qn2dPolyLine<T> square = PolyLineOf<T>({{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {1, 0}});
    // The start (1, 0) lies in the middle of a side. It is taken off both ends and the line is
    // closed again at (2, 0), so the result is still closed but starts elsewhere.
    ExpectPoints(qn2dPolyLine<T>(square, static_cast<T>(1e-6), false),
                 {{2, 0}, {2, 2}, {0, 2}, {0, 0}, {2, 0}});
    ExpectPoints(qn2dPolyLine<T>(square, static_cast<T>(1e-6), true),
                 {{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {1, 0}});
    // A real corner at the start is not merged.
    const qn2dPolyLine<T> corner = PolyLineOf<T>({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
    ExpectPoints(qn2dPolyLine<T>(corner, static_cast<T>(1e-6), false),
                 {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
}

TYPED_TEST(PolyLineSimplification, CollapsedClosedPolyLineKeepsItsPoints)
{
    using T = TypeParam;
    // All points are within 0.1 of each other, so the run reaches the closing point, which equals
    // the start, and one point would remain. A closed polyline is then returned whole instead.
    const Points tiny = {{0, 0}, {0.001, 0}, {0.001, 0.001}, {0, 0}};
    ExpectPoints(qn2dPolyLine<T>(PolyLineOf<T>(tiny), static_cast<T>(0.1), false), tiny);
}

// --- the reference: the simplification as first written, every chord test
// through the shared point-segment distance ---

template <typename T>
bool ReferenceWithinChord(const std::vector<qnTPoint2d<T>>& points, std::size_t anchor, std::size_t candidate,
                          T tolerance)
{
    // The helper returns a squared distance, so the tolerance is squared once here. Neighbouring
    // points have nothing between them and pass at any tolerance, even zero; a point exactly at
    // the tolerance passes too.
    const T tolerance2 = tolerance * tolerance;
    T t = T(0);
    qnTPoint2d<T> closest;
    for (std::size_t i = anchor + 1; i < candidate; ++i)
        if (cadcam::qnMinSquaredDistance::GetClosestPointOnSegment(
                points[i], points[anchor], points[candidate], t, closest) > tolerance2)
            return false;
    return true;
}

template <typename T>
std::size_t ReferenceRunEnd(const std::vector<qnTPoint2d<T>>& points, std::size_t anchor, T tolerance)
{
    // The points must not be empty, or this subtraction would wrap around.
    const std::size_t last = points.size() - 1;
    // From the last point or its neighbour there is no chord to test, so the run ends at the last
    // point.
    if (anchor + 1 >= last)
        return last;
    // The loop needs no end condition: it returns at the first chord that fails or at the last
    // point. A later candidate that would pass again is not tried. The result is at least anchor +
    // 1, so the caller always moves forward.
    for (std::size_t candidate = anchor + 2;; ++candidate)
    {
        if (!ReferenceWithinChord(points, anchor, candidate, tolerance))
            return candidate - 1;
        if (candidate == last)
            return candidate;
    }
}

bool ReferenceStraightClosing(const qnTPoint2d<double>& u, const qnTPoint2d<double>& v, double tolerance)
{
    // A dot product of zero or less means a turn of 90 degrees or more, or an edge without length,
    // and the vertex stays.
    const double dot = u.Dot(v);
    if (dot <= 0.0)
        return false;
    const double dot2 = dot * dot;
    // The difference equals the squared cross product of the edges, so the test amounts to
    // tan^2(angle) <= tolerance. At 1e-6 the edges may differ by about 0.001 radians.
    return dot2 * tolerance >= std::fabs(dot2 - u.GetLength2() * v.GetLength2());
}

bool ReferenceStraightClosing(const qnTPoint2d<float>& u, const qnTPoint2d<float>& v, float tolerance)
{
    const float dot = u.Dot(v);
    if (dot <= 0.0f)
        return false;
    const float dot2 = dot * dot;
    const float lengths = u.GetLength2() * v.GetLength2();
    int exponent = 0;
    // The larger value is written as m * 2^exponent with m from 0.5 up to 1, so the tolerance is
    // scaled by the power of two just above it. For a value of 4 the exponent is 3, and a
    // tolerance of 1e-6 allows a difference of 8e-6.
    std::frexp(std::max(std::fabs(dot2), std::fabs(lengths)), &exponent);
    return std::fabs(dot2 - lengths) <= tolerance * std::ldexp(1.0f, exponent);
}

template <typename T>
qn2dPolyLine<T> ReferenceSimplified(const qn2dPolyLine<T>& source, T tolerance, bool keepStartPoint)
{
    const std::vector<qnTPoint2d<T>>& s = source.GetPoints();
    if (s.size() < 3)
        return source;
    // Compares with the last kept point only, so a point near an earlier one is still added.
    const auto distinct = [](qn2dPolyLine<T>& line, const qnTPoint2d<T>& p)
    {
        if (line.empty() ||
            (line.GetPoints().back() - p).GetLength2() > cadcam::qn2dTolerance<T>::kTolerance2)
            line.PushBackPoint(p);
    };
    qn2dPolyLine<T> result;
    result.PushBackPoint(s.front());
    // The end of one run is the anchor of the next, and the loop ends exactly at the last index
    // because a run never goes past it.
    for (std::size_t anchor = 0; anchor != s.size() - 1;)
    {
        anchor = ReferenceRunEnd(s, anchor, tolerance);
        distinct(result, s[anchor]);
    }
    const std::vector<qnTPoint2d<T>>& r = result.GetPoints();
    // The size test has to come before the indexing. With three points the two edges are exact
    // opposites, the dot product is negative and nothing is removed, so closing never works on a
    // single point.
    if (!keepStartPoint && r.size() >= 3 && r.front() == r.back() &&
        ReferenceStraightClosing(r[1] - r[0], r[r.size() - 1] - r[r.size() - 2], tolerance))
    {
        // Both copies of the start vertex go, then Close ends the line at its new first point.
        result.RemovePoint(result.end() - 1);
        result.RemovePoint(result.begin());
        result.Close();
    }
    if (result.size() == 1)
    {
        if (source.IsClosed())
            return source;
        distinct(result, s.back());
    }
    return result;
}

// Random walks that bend, run straight within the tolerance and double back,
// open and closed, against the reference bit for bit.
TYPED_TEST(PolyLineSimplification, AgreesWithTheReference)
{
    using T = TypeParam;
    // The fixed seed repeats the same walks on each run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(65);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 400; ++round)
    {
        // Tolerances range from 0.1 down to 1e-6, and a walk has 3 to 62 points before any closing
        // point.
        const double tolerance = std::pow(10.0, -1.0 - 5.0 * unit(random));
        const std::size_t count = 3 + static_cast<std::size_t>(unit(random) * 60.0);
        std::vector<qnTPoint2d<T>> points;
        double x = 0.0;
        double y = 0.0;
        double heading = 0.0;
        for (std::size_t i = 0; i < count; ++i)
        {
            // The walk itself is computed in double and only rounded here, so float and double
            // tests follow the same path.
            points.emplace_back(static_cast<T>(x), static_cast<T>(y));
            // Mostly straight with noise around the tolerance, now and then a turn.
            const double pick = unit(random);
            // One step in five turns by up to 1.5 radians either way, and one in twenty doubles
            // back by about half a turn.
            if (pick < 0.2)
                heading += 3.0 * (unit(random) - 0.5);
            else if (pick < 0.25)
                heading += 3.14159;
            const double step = pick < 0.3 ? 1e-3 * unit(random) : unit(random);
            // The noise is applied at right angles to the heading, up to one tolerance for picks
            // below 0.6 and up to three otherwise, so points fall on both sides of the limit.
            const double noise = tolerance * 2.0 * (unit(random) - 0.5) * (pick < 0.6 ? 1.0 : 3.0);
            x += step * std::cos(heading) - noise * std::sin(heading);
            y += step * std::sin(heading) + noise * std::cos(heading);
        }
        // Every third round is closed with an exact copy of the start, which the closing test
        // needs.
        if (round % 3 == 0)
            points.push_back(points.front());
        const qn2dPolyLine<T> source = PolyLineOf<T>(points);
        for (const bool keep : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << "round " << round << " keep " << keep);
            const T t = static_cast<T>(tolerance);
            const qn2dPolyLine<T> expected = ReferenceSimplified(source, t, keep);
            const qn2dPolyLine<T> simplified(source, t, keep);
            ASSERT_EQ(simplified.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(simplified.GetPoints()[i], expected.GetPoints()[i]) << "point " << i;
            // The last point is left out as an anchor because no run starts there. At the anchor
            // before it, anchor + 2 would be past the end, so the chord check falls back to the
            // direct neighbour.
            for (std::size_t anchor = 0; anchor + 1 < points.size(); ++anchor)
            {
                ASSERT_EQ(cadcam::FindRunEnd(source, anchor, t, cadcam::qnPolyLineProgressHandle(), {}),
                          ReferenceRunEnd(source.GetPoints(), anchor, t));
                ASSERT_EQ(cadcam::AreWithinChordTolerance(
                              source, anchor, anchor + 2 < points.size() ? anchor + 2 : anchor + 1, t),
                          ReferenceWithinChord(source.GetPoints(), anchor,
                                               anchor + 2 < points.size() ? anchor + 2 : anchor + 1, t));
            }
        }
    }
}

TEST(PolyLineSimplification, CollapsedOpenPolyLineKeepsItsDistinctEnds)
{
    // The end lies within the duplicate tolerance of the start without being equal.
    ExpectPoints(qn2dPolyLine<double>(PolyLineOf<double>({{0, 0}, {0.001, 0}, {1e-13, 0}}), 0.1, false),
                 {{0, 0}});
    // The end is 0.0005 from the start, far beyond the duplicate tolerance, so both ends remain
    // although everything lies within the chord tolerance.
    ExpectPoints(qn2dPolyLine<double>(PolyLineOf<double>({{0, 0}, {0.001, 0.001}, {0, 0.0005}}), 0.1, false),
                 {{0, 0}, {0, 0.0005}});
}

TEST(PolyLineSimplification, LongStraightRunsBecomeTheirCorners)
{
    // An L of two runs of 500 points each, slightly noisy within the tolerance.
    Points source;
    for (int i = 0; i < 500; ++i)
        source.push_back({i * 0.02, (i % 2) * 1e-4});
    for (int i = 0; i <= 500; ++i)
        source.push_back({10.0 + (i % 2) * 1e-4, i * 0.02});
    qn2dPolyLine<double> polyLine = PolyLineOf<double>(source);
    cadcam::RebuildPolyLine(polyLine, 1e-3, true);
    ASSERT_EQ(polyLine.size(), 3u);
    EXPECT_EQ(polyLine.GetPoints()[0], qnTPoint2d<double>(0, 0));
    // The kept corner is one of the noisy samples, so 0.03 allows for a neighbour one step of 0.02
    // away.
    EXPECT_NEAR(polyLine.GetPoints()[1].x, 10.0, 0.03);
    EXPECT_NEAR(polyLine.GetPoints()[1].y, 0.0, 0.03);
    EXPECT_EQ(polyLine.GetPoints()[2], qnTPoint2d<double>(10.0, 10.0));
}

TEST(PolyLineSimplification, ReportsProgressWithinTheRange)
{
    const qn2dPolyLine<double> source = PolyLineOf<double>({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}});
    // The handle counts references to the receiver; the plain pointer is only for reading the
    // positions while the handle lives.
    auto* receiver = new RecordingProgress();
    const cadcam::qnPolyLineProgressHandle handle(receiver);
    // A position is the start of the range plus its width times candidate / size: 10 + 10 * 2 / 5
    // = 14 for candidate 2. Candidate 4 is reported as well, though its chord fails.
    const qn2dPolyLine<double> simplified(source, 1e-6, true, handle, cadcam::qnProgressRange{10.0, 20.0});
    ExpectPoints(simplified, {{0, 0}, {3, 0}, {3, 1}});
    // Candidates 2, 3 and 4 from the start; none after the anchor at 3 (its neighbour ends).
    EXPECT_EQ(receiver->positions, (std::vector<double>{14.0, 16.0, 18.0}));

    qn2dPolyLine<double> rebuilt = source;
    cadcam::RebuildPolyLine(rebuilt, 1e-6, true, handle);
    // One reference is left, so neither call holds on to the receiver. Without a range the
    // positions run from 0 to 1, and the last candidate gives 4 / 5 = 0.8.
    EXPECT_EQ(handle.GetRefCount(), 1);
    EXPECT_DOUBLE_EQ(receiver->positions.back(), 0.8);
}

TEST(PolyLineSimplification, RunStepsAreExposed)
{
    const qn2dPolyLine<double> source = PolyLineOf<double>({{0, 0}, {1, 0}, {2, 0.5}, {3, 0}});
    EXPECT_TRUE(cadcam::AreWithinChordTolerance(source, 0, 1, 0.0));
    // The point (1, 0) is about 0.243 from the chord to (2, 0.5), so it fails at 0.1 and passes at
    // 0.3.
    EXPECT_FALSE(cadcam::AreWithinChordTolerance(source, 0, 2, 0.1));
    EXPECT_TRUE(cadcam::AreWithinChordTolerance(source, 0, 2, 0.3));
    // Candidate 2 fails, so the run stops at the neighbour 1. From anchor 2 the neighbour is
    // already the last point.
    EXPECT_EQ(cadcam::FindRunEnd(source, 0, 0.1, cadcam::qnPolyLineProgressHandle(), {}), 1u);
    EXPECT_EQ(cadcam::FindRunEnd(source, 2, 0.1, cadcam::qnPolyLineProgressHandle(), {}), 3u);
}

TEST(PolyLineRemovePoint, FloatEndPositionThrows)
{
    qn2dPolyLine<float> polyLine = PolyLineOf<float>({{0, 0}, {1, 0}, {2, 0}});
    const auto it = polyLine.RemovePoint(polyLine.begin() + 1);
    // The returned iterator points at the element that moved into the removed place, here (2, 0)
    // at index 1.
    EXPECT_EQ(it - polyLine.begin(), 1);
    ExpectPoints(polyLine, {{0, 0}, {2, 0}});
    ExpectRootMessage([&] { polyLine.RemovePoint(polyLine.end()); },
                      L"cadcam::qn2dPolyLine<float>::RemovePoint: End point can't be removed");
}
} // namespace
} // namespace poly_line_building_tests
