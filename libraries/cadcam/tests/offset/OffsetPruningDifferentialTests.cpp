// The box-pruned passes of the offsetter against their first forms, kept here
// as references: the pair search against the bounding-box tree walk, the
// overlap finder and the cut-point gathering against unpruned probes, on
// random boxes and on random lines and arcs that touch, overlap and nearly
// touch.
#include <cadcam/qn2dGeometries.h>
#include <cadcam/qn2dOverlapSegmentsFinder.h>
#include <cadcam/qnBoxPruning.h>
#include <cadcam/qnGeometryEvaluator.h>
#include <cadcam/qnGeometryUtils.h>
#include <cadcam/qnMinSquaredDistance.h>
#include <cadcam/qnScaleCalculator.h>
#include <cadcam/qnSplitGeometries.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace offset_pruning_differential_tests
{
using namespace cadcam;

namespace
{
using Point = qnTPoint2d<double>;
using Shared = boost::shared_ptr<qn2dGeometry<double>>;
using Hit = qnIsIntersect::IntersectionPoint<double>;
using Hits = std::vector<Hit>;

// Lines and arcs on a coarse grid of a few carrier lines and circles, so that
// ends fall on each other and stretches run on top of each other; some ends
// are nudged by about the probes' reach.
std::vector<Shared> RandomGeometries(std::mt19937& random, int count)
{
    // Scaled by 0.5 below, a step of 0 to 8 becomes a coordinate between 0 and 4, so equal ends
    // turn up often.
    std::uniform_int_distribution<int> grid(0, 8);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The sizes straddle the tolerances used in the tests: 1e-13 lies within 1e-12, while 4e-10
    // lies outside 1e-12 but within 1e-9. Zero is listed three times so that exact contacts stay
    // common.
    const double nudges[] = {0.0, 0.0, 0.0, 1e-13, -1e-13, 4e-10, -4e-10, 1e-9};
    auto nudge = [&]() { return nudges[std::uniform_int_distribution<int>(0, 7)(random)]; };
    std::vector<Shared> geometries;
    // Counts the geometries made, not the draws, because a rejected draw adds nothing; the result
    // has exactly `count` elements.
    while (static_cast<int>(geometries.size()) < count)
    {
        const int k = kind(random);
        if (k < 3)
        {
            // On the x axis, the diagonal or the line y = 2.
            const double a = 0.5 * grid(random);
            const double b = 0.5 * grid(random);
            // Equal grid ends would leave a line no longer than a nudge, or a mere point, so both
            // ends are drawn again.
            if (a == b)
                continue;
            Point p;
            Point q;
            if (k == 0)
            {
                // Only the start leaves the axis, so a nudged line is very slightly tilted against
                // its carrier rather than parallel to it.
                p = Point(a, nudge());
                q = Point(b, 0.0);
            }
            else if (k == 1)
            {
                p = Point(a, a + nudge());
                q = Point(b, b);
            }
            else
            {
                // Here the start slides along the carrier while the end moves across it, which
                // gives near misses in the parameter as well as in the distance.
                p = Point(a + nudge(), 2.0);
                q = Point(b, 2.0 + nudge());
            }
            geometries.push_back(Shared(new qn2dLine<double>(p, q)));
        }
        else
        {
            // About (2, 0) with radius 2 or 1, or (0, 2) with radius 2, in steps of 45 degrees.
            const Point centres[] = {Point(2.0, 0.0), Point(2.0, 0.0), Point(0.0, 2.0)};
            const double radii[] = {2.0, 1.0, 2.0};
            // Kinds 3 to 5 become table indices 0 to 2; kind 4, for instance, gives centre (2, 0)
            // and radius 1.
            const int c = k - 3;
            const double start = 45.0 * std::uniform_int_distribution<int>(0, 7)(random);
            const double sweep =
                45.0 * std::uniform_int_distribution<int>(1, 4)(random) * (unit(random) < 0.5 ? -1 : 1);
            // The nudge is relative to the radius: a radius of 2 nudged by 4e-10 ends up 8e-10 too
            // large. The sweep is 45 to 180 degrees in either direction, so equal arcs can also
            // run against each other.
            geometries.push_back(
                Shared(new qn2dArc<double>(centres[c], radii[c] * (1.0 + nudge()), start, sweep)));
        }
    }
    return geometries;
}

// --- the unpruned forms -------------------------------------------------------

std::vector<std::vector<double>> ReferenceOverlapFind(const std::vector<Shared>& geometries, double tolerance)
{
    // Holds, for each geometry, the parameter bounds of what is kept of it. With fewer than two
    // geometries the outer list stays empty instead of holding a whole range.
    std::vector<std::vector<double>> result;
    if (geometries.size() < 2)
        return result;
    result.assign(geometries.size(), std::vector<double>{0.0, 1.0});
    // Distances are compared squared, which saves a root for each probe.
    const double tol2 = tolerance * tolerance;
    for (std::size_t i = 0; i < geometries.size(); ++i)
        for (std::size_t j = i + 1; j < geometries.size(); ++j)
        {
            const qn2dGeometry<double>& g = *geometries[i];
            const qn2dGeometry<double>& o = *geometries[j];
            // The boxes are passed as they are, not grown by the tolerance.
            if (!qnBoundingBoxesTree<qn2dGeometry<double>, boost::shared_ptr>::Overlap(g.GetBoundingBox(),
                                                                                       o.GetBoundingBox()))
                continue;
            std::vector<std::pair<double, double>> pairs;
            double t = 0.0;
            Point closest;
            // Projects an end point of one geometry onto the other. On success the parameter is
            // left in the shared `t`, so each caller has to read it before the next probe
            // overwrites it. Both ends of the range count as hits.
            auto probe = [&](const Point& point, const qn2dGeometry<double>& on)
            {
                const double d2 = qnMinSquaredDistance::CalculateToGeometryWithPoint(point, on, t, closest);
                return d2 <= tol2 && t >= 0.0 && t <= 1.0;
            };
            // A pair holds the parameter on `g` first and on `o` second. With g from 0 to 2 and o
            // from 1 to 3 on the x axis, the start of o gives (0.5, 0) and the end of g gives (1,
            // 0.5).
            if (probe(o.GetStartPoint(), g))
                pairs.emplace_back(t, 0.0);
            if (probe(o.GetEndPoint(), g))
                pairs.emplace_back(t, 1.0);
            if (probe(g.GetStartPoint(), o))
                pairs.emplace_back(0.0, t);
            if (probe(g.GetEndPoint(), o))
                pairs.emplace_back(1.0, t);
            // A common stretch has two ends, so a single contact cannot describe one.
            if (pairs.size() < 2)
                continue;
            // The extremes are taken separately on each geometry, because the two may run in
            // opposite directions and the pairs come in probe order. The example above yields 0.5
            // to 1 on g and 0 to 0.5 on o.
            double gMin = pairs[0].first, gMax = gMin, oMin = pairs[0].second, oMax = oMin;
            for (const auto& p : pairs)
            {
                gMin = std::min(gMin, p.first);
                gMax = std::max(gMax, p.first);
                oMin = std::min(oMin, p.second);
                oMax = std::max(oMax, p.second);
            }
            // Two lines that meet at two separate points coincide between them, but curves need
            // not: a half circle and its diameter share both ends. The middle of the stretch tells
            // the cases apart, as there the arc is a full radius away from the diameter.
            if (qnGeometryUtils::IsArc(g) || qnGeometryUtils::IsArc(o))
            {
                const Point middle = qnGeometryEvaluator::GetPointFromParameter(g, (gMin + gMax) / 2.0);
                if (qnMinSquaredDistance::CalculateToGeometry(middle, o) > tol2)
                    continue;
            }
            // Lines that merely meet end to end pass the count above with the same pair found
            // twice, from either side. Their range has no length, so nothing is removed. A real
            // overlap is taken out of both geometries, and removals from several partners add up
            // in the same list.
            if (gMin < gMax)
                RemoveInterval(result[i], {gMin, gMax}, 0.0);
            if (oMin < oMax)
                RemoveInterval(result[j], {oMin, oMax}, 0.0);
        }
    return result;
}

// Appends to `points` and leaves the hits already there alone. Contacts are first gathered apart,
// since two lines may trade theirs for a single middle point.
void ReferenceOverlapMiddles(Hits& points, const qn2dGeometry<double>& first,
                             const qn2dGeometry<double>& second)
{
    Hits touches;
    const double scaleFirst = GetGeometryScale(first);
    const double scaleSecond = GetGeometryScale(second);
    auto touch = [&](const Point& p, double own, const qn2dGeometry<double>& other, double otherScale,
                     bool pointOfFirst)
    {
        // The reach grows with the size of the coordinates: for s = 4 it is 4e-10, the size of one
        // of the nudges.
        const double s = std::max({otherScale, std::fabs(p.x), std::fabs(p.y)});
        double t = 0.0;
        Point closest;
        const double d2 = qnMinSquaredDistance::CalculateToGeometryWithPoint(p, other, t, closest);
        // The clamp keeps a slightly negative squared distance out of the root. The parameter has
        // to lie strictly inside, so geometries meeting end to end give no touch here, unlike in
        // the overlap search above.
        if (std::sqrt(std::max(d2, 0.0)) <= s * 1e-12 * 100.0 && 0.0 < t && t < 1.0)
            touches.push_back(pointOfFirst ? Hit{own, t, p} : Hit{t, own, p});
    };
    // The order of these four probes is part of the result, because the hits are later compared
    // position by position.
    touch(first.GetStartPoint(), 0.0, second, scaleSecond, true);
    touch(first.GetEndPoint(), 1.0, second, scaleSecond, true);
    touch(second.GetStartPoint(), 0.0, first, scaleFirst, false);
    touch(second.GetEndPoint(), 1.0, first, scaleFirst, false);
    if (touches.empty())
        return;
    // Overlapping lines are cut once, in the middle of the stretch. For 0 to 4 against 1 to 3 on
    // the x axis, the touches at 0.25 and 0.75 of the first line become one hit at 0.5 on both,
    // the point (2, 0).
    if (!qnGeometryUtils::IsArc(first) && !qnGeometryUtils::IsArc(second) && touches.size() > 1)
    {
        // The pointers refer into `touches`, which must not grow while they are in use.
        const Hit* lo = &touches.front();
        const Hit* hi = &touches.front();
        for (const Hit& r : touches)
        {
            if (r.firstParameter < lo->firstParameter)
                lo = &r;
            if (r.firstParameter > hi->firstParameter)
                hi = &r;
        }
        // Averaging both parameters of the same two hits also works for lines running against each
        // other: (0.25, 1) and (0.75, 0) still give 0.5 and 0.5.
        const double midFirst = (lo->firstParameter + hi->firstParameter) * 0.5;
        const double midSecond = (lo->secondParameter + hi->secondParameter) * 0.5;
        const Point m = qnGeometryEvaluator::GetPointFromParameter(first, midFirst);
        const double d = std::sqrt(std::max(qnMinSquaredDistance::CalculateToGeometry(m, second), 0.0));
        // This limit is ten times tighter than the one for the touches. Lines that pass the probes
        // but are too far apart in the middle therefore add no hit at all, since the return below
        // also drops their touches.
        if (d <= std::max({std::fabs(m.x), std::fabs(m.y), scaleSecond}) * 1e-11)
            points.push_back(Hit{midFirst, midSecond, m});
        return;
    }
    // Reached with a single touch or when an arc takes part; the touches themselves are then the
    // cut points.
    points.insert(points.end(), touches.begin(), touches.end());
}

// Compares bit-equal values in the same order, without a tolerance: pruning may skip a probe but
// must not alter a result.
void ExpectSameHits(const Hits& expected, const Hits& actual)
{
    // Has to stop the helper on a mismatch, as the loop indexes both lists by the expected size.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        EXPECT_EQ(expected[k].firstParameter, actual[k].firstParameter);
        EXPECT_EQ(expected[k].secondParameter, actual[k].secondParameter);
        EXPECT_EQ(expected[k].point, actual[k].point);
    }
}
} // namespace

TEST(OffsetPruningDifferential, OverlapFinderMatchesUnprunedProbes)
{
    std::mt19937 random(17);
    std::size_t cut = 0;
    for (int trial = 0; trial < 150; ++trial)
    {
        // Sizes run from 2 to 31, so the early return for fewer than two geometries is not
        // reached.
        const std::vector<Shared> geometries = RandomGeometries(random, 2 + trial % 30);
        for (const double tolerance : {1e-9, 1e-12, 0.0})
        {
            const auto expected = ReferenceOverlapFind(geometries, tolerance);
            ASSERT_EQ(qn2dOverlapSegmentsFinder::Find(geometries, tolerance), expected) << "trial " << trial;
            // Counts the lists that differ from the whole range {0, 1}. The size is tested first,
            // so an empty list is never indexed.
            for (const auto& kept : expected)
                cut += kept.size() != 2 || kept[0] != 0.0 || kept[1] != 1.0;
        }
    }
    // The inputs do exercise the removal.
    EXPECT_GT(cut, 200u);
}

TEST(OffsetPruningDifferential, OverlapMiddlesMatchUnprunedProbes)
{
    using Intersector = qnSplitGeometries::GeometriesIntersector<double, boost::shared_ptr>;
    std::mt19937 random(29);
    std::size_t found = 0;
    for (int trial = 0; trial < 3000; ++trial)
    {
        const std::vector<Shared> pair = RandomGeometries(random, 2);
        const Intersector::Record record(pair[0], 0);
        std::vector<qnSplitGeometries::ParameterPoints> lists(2);
        const Intersector intersector(record, lists, 0.0);
        // Both lists start with the same made-up hit, which shows that the call appends and keeps
        // what was there. It is subtracted again when the hits are counted.
        Hits expected{Hit{0.25, 0.75, Point(1.0, 2.0)}};
        Hits actual = expected;
        ReferenceOverlapMiddles(expected, *pair[0], *pair[1]);
        intersector.AddOverlapMiddles(actual, *pair[0], *pair[1]);
        ExpectSameHits(expected, actual);
        found += expected.size() - 1;
    }
    EXPECT_GT(found, 300u);
}

namespace
{
using Box = qn2dBoundingBox<double>;
using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// The pairs as the tree walk from every element finds them.
class PairCollector : public qnBoundingBoxesTree<qn2dGeometryWithIndex<double, boost::shared_ptr>,
                                                 boost::shared_ptr>::qnBoundingBoxTreeTraverserFunctor
{
public:
    // Keeps a reference to the caller's pair list, so one list can collect the walks of all
    // queries; it has to outlive the collector.
    PairCollector(std::size_t query, const Box& box, double inflation, Pairs& pairs)
        : m_query(query), m_box(box), m_pairs(pairs)
    {
        // Grows the collector's own copy of the box. The stored elements keep their size, so a gap
        // is bridged by one inflation, not by two.
        m_box.Inflate(inflation, inflation);
    }
    void ProcessElement(qn2dGeometryWithIndex<double, boost::shared_ptr>& element) override
    {
        // The walk from an element also meets the element itself, and a pair can be met from
        // either side. Keeping only larger indices leaves each pair once, smaller index first.
        if (element.index > m_query)
            m_pairs.emplace_back(m_query, element.index);
    }
    const Box& GetQueryBox() override { return m_box; }

private:
    std::size_t m_query;
    Box m_box;
    Pairs& m_pairs;
};

// The pairs are grouped by ascending query index and, within a query, stand in the order of the
// walk. The tests compare whole vectors, so the sweep has to reproduce this order too.
Pairs TreePairs(const std::vector<Shared>& geometries, double inflation)
{
    using Record = qn2dGeometryWithIndex<double, boost::shared_ptr>;
    std::vector<boost::shared_ptr<Record>> records;
    for (std::size_t i = 0; i < geometries.size(); ++i)
        records.emplace_back(new Record(geometries[i], i));
    const qnBoundingBoxesTree<Record, boost::shared_ptr> tree(records);
    Pairs pairs;
    for (std::size_t i = 0; i < geometries.size(); ++i)
    {
        PairCollector collector(i, geometries[i]->GetBoundingBox(), inflation, pairs);
        tree.Traverse(1, collector);
    }
    return pairs;
}

Pairs SweptPairs(const std::vector<Shared>& geometries, double inflation)
{
    // Box i belongs to geometry i, which makes the indices reported by the sweep comparable with
    // those of the tree records.
    std::vector<Box> boxes;
    for (const Shared& geometry : geometries)
        boxes.push_back(geometry->GetBoundingBox());
    Pairs pairs;
    ForEachOverlappingPair(boxes, inflation, [&](std::size_t i, std::size_t j) { pairs.emplace_back(i, j); });
    return pairs;
}

// Diagonals whose boxes are the wanted boxes: clusters of small ones on a
// coarse grid (shared edges), a few spanning most of the field, points.
std::vector<Shared> RandomDiagonals(std::mt19937& random, int count)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Shared> lines;
    for (int k = 0; k < count; ++k)
    {
        // One draw chooses the sort of box: below 0.05 a large one, up to 0.5 a small one off the
        // grid, and otherwise one whose corners stay on the grid.
        const double u = unit(random);
        double x = std::floor(40.0 * unit(random)) * 0.25;
        double y = std::floor(40.0 * unit(random)) * 0.25;
        // Width and height are 0 to 0.75 in quarters; when both come out as 0 the box is a point.
        double w = std::floor(4.0 * unit(random)) * 0.25;
        double h = std::floor(4.0 * unit(random)) * 0.25;
        if (u < 0.05)
        {
            w = 5.0 + 5.0 * unit(random);
            h = 5.0 + 5.0 * unit(random);
        }
        else if (u < 0.5)
        {
            x += unit(random);
            y += unit(random);
            w = 0.3 * unit(random);
            h = 0.3 * unit(random);
        }
        // Width and height are not negative, so the box runs from (x, y) to (x + w, y + h).
        lines.push_back(Shared(new qn2dLine<double>(Point(x, y), Point(x + w, y + h))));
    }
    return lines;
}
} // namespace

TEST(OffsetPruningDifferential, PairSearchMatchesTreeWalk)
{
    std::mt19937 random(5);
    std::size_t total = 0;
    for (int trial = 0; trial < 60; ++trial)
    {
        // Sizes go from a single line, which has no pair, up to 414.
        const std::vector<Shared> lines = RandomDiagonals(random, 1 + trial * 7);
        // An inflation of 0.25 equals the grid step, so boxes one step apart come to touch
        // exactly.
        for (const double inflation : {0.0, 1e-12, 0.25})
        {
            const Pairs expected = TreePairs(lines, inflation);
            ASSERT_EQ(SweptPairs(lines, inflation), expected) << "trial " << trial;
            total += expected.size();
        }
    }
    EXPECT_GT(total, 10000u);

    // All on one horizontal line (boxes without height), and a box that is not finite.
    std::vector<Shared> flat;
    // Each segment overlaps the next by 0.25 and ends 0.25 short of the one after that, so only
    // direct neighbours pair up.
    for (int k = 0; k < 50; ++k)
        flat.push_back(Shared(new qn2dLine<double>(Point(0.5 * k, 1.0), Point(0.5 * k + 0.75, 1.0))));
    EXPECT_EQ(SweptPairs(flat, 0.0), TreePairs(flat, 0.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    flat.push_back(Shared(new qn2dLine<double>(Point(nan, 0.0), Point(1.0, 1.0))));
    // A finite box after the one with a NaN: it crosses the flat row at y = 1, so pairs that have
    // nothing to do with the NaN must still be found.
    flat.push_back(Shared(new qn2dLine<double>(Point(3.0, 0.0), Point(3.5, 2.0))));
    EXPECT_EQ(SweptPairs(flat, 0.0), TreePairs(flat, 0.0));
}

// Tall boxes reaching many strips beside short ones, with left sides shared
// between boxes from a strip's bottom and boxes from below: the sweep pairs
// a strip's own boxes with each other and with those from below, never two
// from below.
TEST(OffsetPruningDifferential, PairSearchAcrossStripsMatchesTreeWalk)
{
    const auto segment = [](double x0, double y0, double x1, double y1)
    { return Shared(new qn2dLine<double>(Point(x0, y0), Point(x1, y1))); };
    std::vector<std::vector<Shared>> layouts(4);
    // A comb: teeth from the bottom to several heights at shared left sides, rungs across them.
    for (int k = 0; k < 12; ++k)
    {
        // Teeth have no width, and three share each left side: at x = 0 they are 1, 5 and 9 high.
        layouts[0].push_back(segment(0.5 * (k % 4), 0.0, 0.5 * (k % 4), 1.0 + k));
        // Each rung starts at a tooth's left side and reaches to x + 0.5, where the next tooth
        // stands if there is one. Rung 5 covers x from 0.5 to 1 and y from 2.5 to 2.75.
        layouts[0].push_back(segment(0.5 * (k % 4), 0.5 * k, 0.5 * (k % 4) + 0.5, 0.5 * k + 0.25));
    }
    // Every box with the same left side, tall and short, bottoms in different strips.
    for (int k = 0; k < 20; ++k)
        layouts[1].push_back(
            segment(1.0, 0.25 * k, 1.0 + 0.1 * (k % 3), 0.25 * k + (k % 5 == 0 ? 4.0 : 0.2)));
    // Tall boxes that meet only high up, where both come from below, and short ones between them.
    for (int k = 0; k < 10; ++k)
    {
        // Neighbouring tall boxes share just the edge at x = k + 1, while each short box lies
        // inside a tall one.
        layouts[2].push_back(segment(k, 0.0, k + 1.0, 10.0));
        layouts[2].push_back(segment(k + 0.25, 0.3 * k, k + 0.5, 0.3 * k + 0.1));
    }
    // A staircase of boxes each starting where the last one's top lies.
    for (int k = 0; k < 16; ++k)
        layouts[3].push_back(segment(0.125 * k, 0.5 * k, 0.125 * k + 1.0, 0.5 * k + 0.5));
    for (std::size_t l = 0; l < layouts.size(); ++l)
        for (const double inflation : {0.0, 1e-12, 0.3})
        {
            const Pairs expected = TreePairs(layouts[l], inflation);
            // Two empty lists would agree without testing anything.
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(SweptPairs(layouts[l], inflation), expected)
                << "layout " << l << ", inflation " << inflation;
        }
}

TEST(OffsetPruningDifferential, CutPointsMatchTreeWalkOfTheIntersector)
{
    using Intersector = qnSplitGeometries::GeometriesIntersector<double, boost::shared_ptr>;
    using Record = Intersector::Record;
    std::mt19937 random(41);
    std::size_t found = 0;
    for (int trial = 0; trial < 120; ++trial)
    {
        const std::vector<Shared> geometries = RandomGeometries(random, 2 + trial % 40);
        // 2e-12 exceeds the 1e-13 nudges but not the 4e-10 ones, so growing the boxes by it closes
        // only the smallest gaps.
        for (const double inflation : {0.0, 2e-12})
        {
            std::vector<boost::shared_ptr<Record>> records;
            for (std::size_t i = 0; i < geometries.size(); ++i)
                records.emplace_back(new Record(geometries[i], i));
            const qnBoundingBoxesTree<Record, boost::shared_ptr> tree(records);
            std::vector<qnSplitGeometries::ParameterPoints> expected(geometries.size());
            for (std::size_t i = 0; i < geometries.size(); ++i)
            {
                // A new intersector for each geometry, all writing into the same set of lists, so
                // the cut points of all walks add up in `expected`.
                Intersector intersector(*records[i], expected, inflation);
                tree.Traverse(1, intersector);
            }
            // One list per geometry has to exist beforehand, as for the tree walk.
            std::vector<qnSplitGeometries::ParameterPoints> actual(geometries.size());
            qnSplitGeometries::IntersectAllPairs(geometries, actual, inflation);
            // Compares the lists element by element, so the cut points must also have been added
            // in the same order.
            ASSERT_EQ(actual, expected) << "trial " << trial;
            for (const auto& list : expected)
                found += list.size();
        }
    }
    EXPECT_GT(found, 1000u);
}
} // namespace offset_pruning_differential_tests
