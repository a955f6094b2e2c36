// The box-pruned probes of the overlap finder and of the cut-point gathering
// against their unpruned forms, kept here as references, on random lines and
// arcs that touch, overlap and nearly touch.
#include <cadcam/qn2dGeometries.h>
#include <cadcam/qn2dOverlapSegmentsFinder.h>
#include <cadcam/qnGeometryEvaluator.h>
#include <cadcam/qnGeometryUtils.h>
#include <cadcam/qnMinSquaredDistance.h>
#include <cadcam/qnScaleCalculator.h>
#include <cadcam/qnSplitGeometries.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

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
    std::uniform_int_distribution<int> grid(0, 8);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double nudges[] = {0.0, 0.0, 0.0, 1e-13, -1e-13, 4e-10, -4e-10, 1e-9};
    auto nudge = [&]() { return nudges[std::uniform_int_distribution<int>(0, 7)(random)]; };
    std::vector<Shared> geometries;
    while (static_cast<int>(geometries.size()) < count)
    {
        const int k = kind(random);
        if (k < 3)
        {
            // On the x axis, the diagonal or the line y = 2.
            const double a = 0.5 * grid(random);
            const double b = 0.5 * grid(random);
            if (a == b)
                continue;
            Point p;
            Point q;
            if (k == 0)
            {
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
            const int c = k - 3;
            const double start = 45.0 * std::uniform_int_distribution<int>(0, 7)(random);
            const double sweep =
                45.0 * std::uniform_int_distribution<int>(1, 4)(random) * (unit(random) < 0.5 ? -1 : 1);
            geometries.push_back(
                Shared(new qn2dArc<double>(centres[c], radii[c] * (1.0 + nudge()), start, sweep)));
        }
    }
    return geometries;
}

// --- the unpruned forms -------------------------------------------------------

std::vector<std::vector<double>> ReferenceOverlapFind(const std::vector<Shared>& geometries, double tolerance)
{
    std::vector<std::vector<double>> result;
    if (geometries.size() < 2)
        return result;
    result.assign(geometries.size(), std::vector<double>{0.0, 1.0});
    const double tol2 = tolerance * tolerance;
    for (std::size_t i = 0; i < geometries.size(); ++i)
        for (std::size_t j = i + 1; j < geometries.size(); ++j)
        {
            const qn2dGeometry<double>& g = *geometries[i];
            const qn2dGeometry<double>& o = *geometries[j];
            if (!qnBoundingBoxesTree<qn2dGeometry<double>, boost::shared_ptr>::Overlap(g.GetBoundingBox(),
                                                                                       o.GetBoundingBox()))
                continue;
            std::vector<std::pair<double, double>> pairs;
            double t = 0.0;
            Point closest;
            auto probe = [&](const Point& point, const qn2dGeometry<double>& on)
            {
                const double d2 = qnMinSquaredDistance::CalculateToGeometryWithPoint(point, on, t, closest);
                return d2 <= tol2 && t >= 0.0 && t <= 1.0;
            };
            if (probe(o.GetStartPoint(), g))
                pairs.emplace_back(t, 0.0);
            if (probe(o.GetEndPoint(), g))
                pairs.emplace_back(t, 1.0);
            if (probe(g.GetStartPoint(), o))
                pairs.emplace_back(0.0, t);
            if (probe(g.GetEndPoint(), o))
                pairs.emplace_back(1.0, t);
            if (pairs.size() < 2)
                continue;
            double gMin = pairs[0].first, gMax = gMin, oMin = pairs[0].second, oMax = oMin;
            for (const auto& p : pairs)
            {
                gMin = std::min(gMin, p.first);
                gMax = std::max(gMax, p.first);
                oMin = std::min(oMin, p.second);
                oMax = std::max(oMax, p.second);
            }
            if (qnGeometryUtils::IsArc(g) || qnGeometryUtils::IsArc(o))
            {
                const Point middle = qnGeometryEvaluator::GetPointFromParameter(g, (gMin + gMax) / 2.0);
                if (qnMinSquaredDistance::CalculateToGeometry(middle, o) > tol2)
                    continue;
            }
            if (gMin < gMax)
                RemoveInterval(result[i], {gMin, gMax}, 0.0);
            if (oMin < oMax)
                RemoveInterval(result[j], {oMin, oMax}, 0.0);
        }
    return result;
}

void ReferenceOverlapMiddles(Hits& points, const qn2dGeometry<double>& first,
                             const qn2dGeometry<double>& second)
{
    Hits touches;
    const double scaleFirst = GetGeometryScale(first);
    const double scaleSecond = GetGeometryScale(second);
    auto touch = [&](const Point& p, double own, const qn2dGeometry<double>& other, double otherScale,
                     bool pointOfFirst)
    {
        const double s = std::max({otherScale, std::fabs(p.x), std::fabs(p.y)});
        double t = 0.0;
        Point closest;
        const double d2 = qnMinSquaredDistance::CalculateToGeometryWithPoint(p, other, t, closest);
        if (std::sqrt(std::max(d2, 0.0)) <= s * 1e-12 * 100.0 && 0.0 < t && t < 1.0)
            touches.push_back(pointOfFirst ? Hit{own, t, p} : Hit{t, own, p});
    };
    touch(first.GetStartPoint(), 0.0, second, scaleSecond, true);
    touch(first.GetEndPoint(), 1.0, second, scaleSecond, true);
    touch(second.GetStartPoint(), 0.0, first, scaleFirst, false);
    touch(second.GetEndPoint(), 1.0, first, scaleFirst, false);
    if (touches.empty())
        return;
    if (!qnGeometryUtils::IsArc(first) && !qnGeometryUtils::IsArc(second) && touches.size() > 1)
    {
        const Hit* lo = &touches.front();
        const Hit* hi = &touches.front();
        for (const Hit& r : touches)
        {
            if (r.firstParameter < lo->firstParameter)
                lo = &r;
            if (r.firstParameter > hi->firstParameter)
                hi = &r;
        }
        const double midFirst = (lo->firstParameter + hi->firstParameter) * 0.5;
        const double midSecond = (lo->secondParameter + hi->secondParameter) * 0.5;
        const Point m = qnGeometryEvaluator::GetPointFromParameter(first, midFirst);
        const double d = std::sqrt(std::max(qnMinSquaredDistance::CalculateToGeometry(m, second), 0.0));
        if (d <= std::max({std::fabs(m.x), std::fabs(m.y), scaleSecond}) * 1e-11)
            points.push_back(Hit{midFirst, midSecond, m});
        return;
    }
    points.insert(points.end(), touches.begin(), touches.end());
}

void ExpectSameHits(const Hits& expected, const Hits& actual)
{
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
        const std::vector<Shared> geometries = RandomGeometries(random, 2 + trial % 30);
        for (const double tolerance : {1e-9, 1e-12, 0.0})
        {
            const auto expected = ReferenceOverlapFind(geometries, tolerance);
            ASSERT_EQ(qn2dOverlapSegmentsFinder::Find(geometries, tolerance), expected) << "trial " << trial;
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
        Hits expected{Hit{0.25, 0.75, Point(1.0, 2.0)}};
        Hits actual = expected;
        ReferenceOverlapMiddles(expected, *pair[0], *pair[1]);
        intersector.AddOverlapMiddles(actual, *pair[0], *pair[1]);
        ExpectSameHits(expected, actual);
        found += expected.size() - 1;
    }
    EXPECT_GT(found, 300u);
}
