// The pruned trimming against its first forms, kept here as references: the
// cutters' apart test against their own visits, trimming with it against the
// walk that visits every cutter, and the box-pruned arc-polyline intersection
// against the edge-by-edge one, on random geometries near the regions.
#include <cadcam/qn2dCircleCutter.h>
#include <cadcam/qn2dCutterUtils.h>
#include <cadcam/qn2dGeometries.h>
#include <cadcam/qn2dRectangleCutter.h>
#include <cadcam/qnGeometryEvaluator.h>
#include <cadcam/qnIsIntersect.h>
#include <cadcam/qnMinSquaredDistance.h>

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace cutter_pruning_differential_tests
{
namespace
{
using Point = cadcam::qnTPoint2d<double>;
using GeometryPointer = misc::qnAutoPointer<cadcam::qn2dGeometry<double>>;
using Utils = intersect::qn2dCutterUtils<double>;

// All draws come from one engine with a fixed seed, so a run repeats its cases. Each draw moves
// the engine on: adding, dropping or reordering a call changes every geometry after it, and with
// them the counts checked at the tests' ends.
class Random
{
public:
    explicit Random(unsigned seed) : m_engine(seed) {}
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_engine); }
    bool Coin() { return Uniform(0.0, 1.0) < 0.5; }
    Point InSquare(double half) { return Point(Uniform(-half, half), Uniform(-half, half)); }

private:
    std::mt19937 m_engine;
};

// Lines and arcs around the origin, some of them tangent to or just off a
// circle of radius `ring` about the origin.
GeometryPointer RandomGeometry(Random& random, double ring)
{
    // One draw picks the kind: 35% free lines, 15% lines at the ring, 25% free arcs and 25% arcs
    // concentric with the ring. For example, 0.6 fails both line tests and, being below 0.75,
    // gives a free arc.
    const double pick = random.Uniform(0.0, 1.0);
    if (pick < 0.35)
    {
        const Point a = random.InSquare(3.0);
        return GeometryPointer(new cadcam::qn2dLine<double>(a, a + random.InSquare(1.5)));
    }
    if (pick < 0.5)
    {
        // Tangent to the ring, or off it by a hair.
        const double angle = random.Uniform(0.0, 2.0 * misc::kPi);
        const double offsets[] = {0.0, 1e-9, -1e-9, 2e-5, -2e-5, 1e-3};
        const double r = ring + offsets[static_cast<int>(random.Uniform(0.0, 5.999))];
        // The foot is the line's nearest point to the origin, at distance r, and `along` is the
        // unit vector at right angles to it. The segment runs up to 1 back and at least 0.1
        // forward, so it contains the foot and never shrinks to a point.
        const Point foot(r * std::cos(angle), r * std::sin(angle));
        const Point along(-std::sin(angle), std::cos(angle));
        return GeometryPointer(new cadcam::qn2dLine<double>(foot - along * random.Uniform(0.0, 1.0),
                                                            foot + along * random.Uniform(0.1, 1.0)));
    }
    const double radius = pick < 0.75 ? random.Uniform(0.05, 2.0) : ring + random.Uniform(-1e-5, 1e-5);
    const Point centre = pick < 0.75 ? random.InSquare(3.0) : Point(0.0, 0.0);
    const double start = random.Uniform(0.0, 359.0);
    const double sweep = (random.Coin() ? 1.0 : -1.0) * random.Uniform(1.0, 300.0);
    return GeometryPointer(new cadcam::qn2dArc<double>(centre, radius, start, sweep));
}

// The first cutter is a disc of radius `ring` about the origin, and `ring` goes back to the caller
// because RandomGeometry needs it to aim at that disc. With the 12 drawn below, a set has 13
// cutters.
std::vector<misc::qnAutoPointer<intersect::qn2dCutter<double>>> RandomCutters(Random& random, double& ring)
{
    std::vector<misc::qnAutoPointer<intersect::qn2dCutter<double>>> cutters;
    ring = random.Uniform(0.1, 2.0);
    cutters.emplace_back(new intersect::qn2dCircleCutter<double>(Point(0.0, 0.0), ring));
    for (int k = 0; k < 12; ++k)
    {
        const Point a = random.InSquare(2.5);
        // The rectangle gets the signed value; the disc takes its absolute value, as its
        // constructor throws on a negative radius.
        const double distance = random.Uniform(0.01, 1.0) * (random.Coin() ? 1.0 : -1.0);
        if (random.Coin())
            cutters.emplace_back(new intersect::qn2dCircleCutter<double>(a, std::fabs(distance)));
        else
            cutters.emplace_back(new intersect::qn2dRectangleCutter<double>(
                cadcam::qn2dLine<double>(a, a + random.InSquare(1.5)), distance));
    }
    return cutters;
}

// The trimming walk that visits every cutter the tree finds.
class UnprunedTrim : public Utils::CutterTree::qnBoundingBoxTreeTraverserFunctor
{
public:
    // The kept list holds parameter pairs, start then end, and begins as the whole geometry. It
    // only shrinks from there, so each geometry needs a new functor.
    explicit UnprunedTrim(const cadcam::qn2dGeometry<double>& geometry) : kept{0.0, 1.0}, m_geometry(geometry)
    {
    }
    void ProcessElement(intersect::qn2dCutter<double>& cutter) override
    {
        // The visit leaves its result in the cutter. A stretch stays only if every cutter leaves
        // it uncovered: {0, 1} cut by {0, 0.25, 0.75, 1} and then by {0.2, 1} gives {0.2, 0.25,
        // 0.75, 1}.
        m_geometry.AcceptVisitor(cutter);
        intersect::IntersectIntervals(kept, cutter.GetOutsideIntervals(), 0.0);
    }
    const cadcam::qn2dBoundingBox<double>& GetQueryBox() override { return m_geometry.GetBoundingBox(); }
    bool IsFinished() override { return kept.empty(); }

    std::vector<double> kept;

private:
    const cadcam::qn2dGeometry<double>& m_geometry;
};

bool ReferenceArcPolyLine(const cadcam::qn2dArc<double>& arc, const cadcam::qn2dPolyLine<double>& polyLine,
                          std::vector<double>& parameters,
                          std::vector<cadcam::qnIsIntersect::PolyLinePosition<double>>& positions)
{
    const std::vector<Point>& points = polyLine.GetPoints();
    if (points.size() < 2)
        return false;
    bool hit = false;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const Point& r = points[i];
        const cadcam::qn2dLine<double> segment(r, points[i + 1]);
        bool atSegmentStart = false;
        const auto records = cadcam::FindIntersections(arc, segment);
        for (const auto& rec : records)
        {
            parameters.push_back(rec.firstParameter);
            positions.push_back({&r, rec.secondParameter});
            atSegmentStart = atSegmentStart || std::fabs(rec.secondParameter) <= 1e-12;
        }
        hit = hit || !records.empty();
        // An intersection at parameter 0, within 1e-12, has already recorded this vertex; going on
        // would record it twice.
        if (atSegmentStart)
            continue;
        // The distance is squared, so 1e-24 stands for 1e-12. Only an edge's start is tested,
        // since its end is the start of the next edge; the polyline's last vertex counts only if
        // FindIntersections reports it.
        if (cadcam::qnMinSquaredDistance::CalculateToGeometry(r, arc) <= 1e-24)
        {
            parameters.push_back(cadcam::qnGeometryEvaluator::GetParameterFromPoint(arc, r));
            positions.push_back({&r, 0.0});
            hit = true;
        }
    }
    return hit;
}
} // namespace

// The rule runs one way. A cutter that claims to be apart must leave exactly {0, 1} when visited,
// or skipping it would change the trimming. One that leaves the geometry whole without claiming it
// only costs a visit, and is counted as near.
TEST(CutterPruningDifferential, ApartCuttersLeaveTheGeometryWhole)
{
    Random random(3);
    int apart = 0;
    int near = 0;
    for (int trial = 0; trial < 400; ++trial)
    {
        double ring = 0.0;
        auto cutters = RandomCutters(random, ring);
        for (int g = 0; g < 30; ++g)
        {
            const GeometryPointer geometry = RandomGeometry(random, ring);
            for (auto& cutter : cutters)
            {
                const bool isApart = cutter->IsApart(*geometry);
                geometry->AcceptVisitor(*cutter);
                const std::vector<double>& outside = cutter->GetOutsideIntervals();
                const bool whole = outside.size() == 2 && outside[0] == 0.0 && outside[1] == 1.0;
                if (isApart)
                {
                    ASSERT_TRUE(whole) << "trial " << trial;
                    ++apart;
                }
                else if (whole)
                    ++near;
            }
        }
    }
    // The loops make 400 * 30 * 13 = 156000 pairs. These floors fail the test if the random cases
    // stop reaching both outcomes, when the assertion above would prove little.
    EXPECT_GT(apart, 20000);
    EXPECT_GT(near, 1000);
}

TEST(CutterPruningDifferential, TrimmingMatchesUnprunedWalk)
{
    Random random(11);
    int trimmed = 0;
    for (int trial = 0; trial < 300; ++trial)
    {
        double ring = 0.0;
        const auto cutters = RandomCutters(random, ring);
        const Utils::CutterTree tree(cutters);
        for (int g = 0; g < 20; ++g)
        {
            const GeometryPointer geometry = RandomGeometry(random, ring);
            UnprunedTrim reference(*geometry);
            tree.Traverse(1, reference);
            const auto expected = Utils::BuildContourFromIntervals(*geometry, reference.kept);
            const auto actual = Utils::TrimGeometryWithCutters(*geometry, tree);
            // The size check comes first because `e` moves through the expected contour without a
            // bound of its own. The end points are then compared with no tolerance, piece by piece
            // in order.
            ASSERT_EQ(actual->size(), expected->size()) << "trial " << trial;
            auto e = expected->begin();
            for (const auto& piece : *actual)
            {
                ASSERT_EQ(piece->GetStartPoint(), (*e)->GetStartPoint());
                ASSERT_EQ(piece->GetEndPoint(), (*e)->GetEndPoint());
                ++e;
            }
            // Adds 1 when anything was cut away. The size is tested first, so an empty list never
            // reaches the index reads.
            trimmed += reference.kept.size() != 2 || reference.kept[0] != 0.0 || reference.kept[1] != 1.0;
        }
    }
    EXPECT_GT(trimmed, 1500);
}

TEST(CutterPruningDifferential, ArcPolyLineMatchesEdgeByEdge)
{
    Random random(23);
    std::size_t hits = 0;
    for (int trial = 0; trial < 3000; ++trial)
    {
        const Point centre = random.InSquare(2.0);
        const double radius = random.Uniform(0.05, 2.0);
        const double start = random.Uniform(0.0, 359.0);
        const double sweep = (random.Coin() ? 1.0 : -1.0) * random.Uniform(1.0, 359.0);
        const cadcam::qn2dArc<double> arc(centre, radius, start, sweep);
        // A zig-zag with some vertices on the arc's circle and some edges tangent to it.
        cadcam::qn2dPolyLine<double> polyLine;
        for (int k = 0; k < 8; ++k)
        {
            const double angle = random.Uniform(0.0, 2.0 * misc::kPi);
            const double pick = random.Uniform(0.0, 1.0);
            // On the circle, a hair off it (around the engine's 1e-12), a little off it, or anywhere.
            const double hairs[] = {5e-13, -5e-13, 2e-12, -2e-12};
            // Of the vertices, about 30% lie on the circle, 10% a hair off, 10% within a
            // ten-millionth of the radius, and half anywhere up to 3 from the centre. The hairs
            // fall on both sides of the reference's vertex test: 5e-13 squared is 2.5e-25, below
            // 1e-24, while 2e-12 squared is 4e-24, above it.
            const double r = pick < 0.3   ? radius
                             : pick < 0.4 ? radius + hairs[static_cast<int>(random.Uniform(0.0, 3.999))]
                             : pick < 0.5 ? radius * (1.0 + random.Uniform(-1e-7, 1e-7))
                                          : random.Uniform(0.0, 3.0);
            polyLine.AddPoint(Point(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)));
        }
        std::vector<double> expected;
        std::vector<double> actual;
        std::vector<cadcam::qnIsIntersect::PolyLinePosition<double>> expectedAt;
        std::vector<cadcam::qnIsIntersect::PolyLinePosition<double>> actualAt;
        const bool expectedHit = ReferenceArcPolyLine(arc, polyLine, expected, expectedAt);
        ASSERT_EQ(cadcam::qnIsIntersect::FindIntersection(arc, polyLine, actual, actualAt), expectedHit);
        ASSERT_EQ(actual, expected) << "trial " << trial;
        ASSERT_EQ(actualAt.size(), expectedAt.size());
        for (std::size_t k = 0; k < actualAt.size(); ++k)
        {
            // This compares addresses, which works because both calls got the same polyline. Two
            // vertices with equal coordinates would still count as different.
            EXPECT_EQ(actualAt[k].segmentStart, expectedAt[k].segmentStart);
            EXPECT_EQ(actualAt[k].parameter, expectedAt[k].parameter);
        }
        hits += expected.size();
    }
    EXPECT_GT(hits, 5000u);
}
} // namespace cutter_pruning_differential_tests
