/*
 * Checks the building blocks of contour offsetting one at a time, before they are combined into a
 * finished offset contour. Contours are turned into a graph of vertices and directed edges, the
 * edges and junctions yield offset records, and those records are then cut, stripped of overlaps,
 * merged and filtered by distance or location. Each record carries a shared piece of geometry and
 * either the vertex or the index of the piece it came from, with -1 for the one that does not
 * apply. Expected values are small enough to work out by hand, and failures are checked through
 * the exact exception text. The tests share no state, but inside a test the steps often build on
 * one another, so their order matters.
 */
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qn2dContourOffsetGraph.h>
#include <cadcam/qn2dContourOffsetter.h>
#include <cadcam/qn2dGeometries.h>
#include <cadcam/qn2dLineArcOffsetter.h>
#include <cadcam/qn2dOverlapSegmentsFinder.h>
#include <cadcam/qnGeometryUtils.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>
#include <misc/qnRangeException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace contour_offset_parts_tests
{
using namespace cadcam;

namespace
{
using namespace geometry_test;
using Point = qnTPoint2d<double>;
using Shared = boost::shared_ptr<qn2dGeometry<double>>;
using AutoGeometry = misc::qnAutoPointer<qn2dGeometry<double>>;
using Graph = qn2dContourOffsetter::Graph;
using misc::kPi;

Shared SLine(double x0, double y0, double x1, double y1)
{
    return Shared(new qn2dLine<double>(Point(x0, y0), Point(x1, y1)));
}

// Angles are in degrees and the sign of the sweep gives the direction: a start of 90 with a sweep
// of -90 runs clockwise from the top of the circle to its right-hand side.
Shared SArc(double cx, double cy, double r, double start, double sweep)
{
    return Shared(new qn2dArc<double>(Point(cx, cy), r, start, sweep));
}

// The caller supplies the end points of the offset; the visitor receives them along with the
// distance and is then sent to the geometry. The result is null when the piece has no offset, so
// tests check the pointer before they dereference it.
Shared Offset(const qn2dGeometry<double>& g, double d, const Point& s, const Point& e)
{
    qn2dLineArcOffsetter<double, boost::shared_ptr> offsetter(d, s, e);
    g.AcceptVisitor(offsetter);
    return offsetter.GetResult();
}

// Needs a non-null geometry in each record, as it dereferences the pointer without a check.
std::size_t CountArcs(const std::vector<OffsetGeometry>& records)
{
    std::size_t n = 0;
    for (const OffsetGeometry& r : records)
        n += qnGeometryUtils::IsArc(*r.geometry) ? 1 : 0;
    return n;
}
} // namespace

TEST(LineArcOffsetter, LinesAndArcs)
{
    const qn2dLine<double> line(Point(0, 0), Point(1, 0));
    // The second end equals the start, which asks for a line of zero length. The visitor still
    // returns it with the ends it was given, so callers cannot take a non-null line to have
    // length.
    for (const Point& end : {Point(1, -1), Point(0, -1)})
    {
        const Shared r = Offset(line, 1.0, Point(0, -1), end);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetStartPoint(), Point(0, -1));
        EXPECT_EQ(r->GetEndPoint(), end);
    }
    // Counter-clockwise radius 5: +1 is outside.
    const qn2dArc<double> ccw(Point(0, 0), 5.0, 0.0, 90.0);
    const Shared grown = Offset(ccw, 1.0, Point(6, 0), Point(0, 6));
    ASSERT_TRUE(grown);
    EXPECT_DOUBLE_EQ(dynamic_cast<qn2dArc<double>&>(*grown).GetRadius(), 6.0);
    // The radius would be 5 - 5 = 0, so there is no arc to return. The two ends passed in differ,
    // which rules out coinciding ends as the cause of the null result.
    EXPECT_FALSE(Offset(ccw, -5.0, Point(0, 0), Point(0, 0.1)));
    // For a clockwise arc a positive distance goes towards the centre, so here +5 is the
    // collapsing case, the mirror image of -5 on the counter-clockwise arc.
    const qn2dArc<double> cw(Point(0, 0), 5.0, 90.0, -90.0);
    EXPECT_FALSE(Offset(cw, 5.0, Point(0, 0), Point(0.1, 0)));
    // A full circle cannot be offset as one arc, because its offset starts and ends at the same
    // point. The graph tests below show circles being split into four arcs first.
    const qn2dArc<double> full(Point(0, 0), 5.0, 0.0, 360.0);
    EXPECT_FALSE(Offset(full, 1.0, Point(6, 0), Point(6, 0)));
    EXPECT_EQ(NarrowErrorMessage([] { Offset(qn2dPoint<double>(Point(0, 0)), 1.0, Point(), Point()); }),
              "Not implemented");
}

TEST(LineArcOffsetter, ParameterCopier)
{
    // The two numbers are fractions of the piece's own length, measured from its start. One copier
    // serves three visits and each visit gives a new result, so the references taken from it are
    // read before the next visit.
    qn2dContourOffsetter::qnGeometryCopyParamConstVisitor<double, boost::shared_ptr> copier(0.25, 0.75);
    const qn2dArc<double> quarter(Point(0, 0), 1.0, 0.0, 90.0);
    quarter.AcceptVisitor(copier);
    const auto& a = dynamic_cast<const qn2dArc<double>&>(*copier.GetResult());
    // The start moves by a quarter of the sweep, 0 + 0.25 * 90 = 22.5, and the copy keeps half of
    // the sweep, 45.
    EXPECT_DOUBLE_EQ(a.GetStartAngle(), 22.5);
    EXPECT_DOUBLE_EQ(a.GetSweepAngle(), 45.0);

    const qn2dArc<double> clockwise(Point(0, 0), 1.0, 90.0, -90.0);
    clockwise.AcceptVisitor(copier);
    const auto& c = dynamic_cast<const qn2dArc<double>&>(*copier.GetResult());
    // Fractions follow the direction of travel: 90 - 0.25 * 90 = 67.5, and the half sweep keeps
    // its negative sign.
    EXPECT_DOUBLE_EQ(c.GetStartAngle(), 67.5);
    EXPECT_DOUBLE_EQ(c.GetSweepAngle(), -45.0);

    const qn2dLine<double> line(Point(0, 0), Point(4, 8));
    line.AcceptVisitor(copier);
    EXPECT_EQ(copier.GetResult()->GetStartPoint(), Point(1, 2));
    EXPECT_EQ(copier.GetResult()->GetEndPoint(), Point(3, 6));
}

// Two pieces are twins when they have the same shape, the same direction and ends that agree
// within a small tolerance. Overlap handling depends on the direction part, as a side walked both
// ways must not count as a duplicate.
TEST(LineArcOffsetter, TwinCheck)
{
    const qn2dLine<double> a(Point(10, 0), Point(10, 5));
    const qn2dLine<double> close(Point(10 + 1e-13, 0), Point(10, 5 - 1e-13));
    const qn2dLine<double> reversed(Point(10, 5), Point(10, 0));
    EXPECT_TRUE(IsTwin(a, close));
    EXPECT_FALSE(IsTwin(a, reversed));
    const qn2dArc<double> arc(Point(0, 0), 1.0, 0.0, 90.0);
    const qn2dArc<double> same(Point(0, 0), 1.0, 0.0, 90.0);
    const qn2dArc<double> otherWay(Point(0, 0), 1.0, 90.0, -90.0);
    EXPECT_TRUE(IsTwin(arc, same));
    EXPECT_FALSE(IsTwin(arc, otherWay));
    // The chord has the same two ends as the arc, so comparing ends alone would wrongly match
    // them; the kind of geometry has to agree too.
    const qn2dLine<double> chord(arc.GetStartPoint(), arc.GetEndPoint());
    EXPECT_FALSE(IsTwin(arc, chord));
    // Points are never matched, not even equal ones, while two empty contours do count as twins.
    EXPECT_FALSE(IsTwin(qn2dPoint<double>(Point(1, 1)), qn2dPoint<double>(Point(1, 1))));
    EXPECT_TRUE(IsTwin(qn2dContour<double>(), qn2dContour<double>()));
    EXPECT_TRUE(IsTwin(SquareContour(0, 0, 1), SquareContour(0, 0, 1)));
    EXPECT_FALSE(IsTwin(SquareContour(0, 0, 1), SquareContour(0, 0, 1, false)));
    // An unsupported kind raises an exception instead of giving false, so a caller cannot mistake
    // it for a mere difference.
    EXPECT_EQ(NarrowErrorMessage([] { IsTwin(qn2dPolyLine<double>(), qn2dLine<double>()); }),
              "Not implemented");
}

TEST(OverlapSegmentsFinder, KeptIntervals)
{
    struct Case
    {
        const char* name;
        std::vector<Shared> geometries;
        // One flat list per geometry, holding from/to pairs of parameters that survive. {0, 1}
        // means untouched, {0, 0.2, 0.4, 1} means a gap in the middle, and an empty list means
        // nothing is left.
        std::vector<std::vector<double>> kept;
    };
    const std::vector<Case> cases{
        {"identical lines", {SLine(0, 0, 1, 0), SLine(0, 0, 1, 0)}, {{}, {}}},
        {"collinear overlap", {SLine(0, 0, 10, 0), SLine(5, 0, 15, 0)}, {{0, 0.5}, {0.5, 1}}},
        {"short inside long", {SLine(0, 0, 10, 0), SLine(2, 0, 4, 0)}, {{0, 0.2, 0.4, 1}, {}}},
        {"common end only", {SLine(0, 0, 1, 0), SLine(1, 0, 2, 1)}, {{0, 1}, {0, 1}}},
        {"lens of arcs", {SArc(0, 0, 1, 0, 180), SArc(0, 1, std::sqrt(2.0), 225, 90)}, {{0, 1}, {0, 1}}},
        {"touch at an interior point", {SLine(0, 0, 2, 0), SLine(1, 0, 1, 1)}, {{0, 1}, {0, 1}}},
    };
    for (const Case& c : cases)
    {
        const auto kept = qn2dOverlapSegmentsFinder::Find(c.geometries, 1e-9);
        // A size mismatch stops the test here, as the loops below index both lists with the same
        // counters.
        ASSERT_EQ(kept.size(), c.kept.size()) << c.name;
        for (std::size_t i = 0; i < kept.size(); ++i)
        {
            ASSERT_EQ(kept[i].size(), c.kept[i].size()) << c.name << " " << i;
            for (std::size_t k = 0; k < kept[i].size(); ++k)
                EXPECT_NEAR(kept[i][k], c.kept[i][k], 1e-12) << c.name;
        }
    }
    // With fewer than two geometries the outer list itself is empty, rather than holding one {0,
    // 1} entry. RemoveOverlaps reads an empty outer list as nothing to remove, so the two fit
    // together.
    EXPECT_TRUE(qn2dOverlapSegmentsFinder::Find({SLine(0, 0, 1, 0)}, 1e-9).empty());
    EXPECT_TRUE(qn2dOverlapSegmentsFinder::Find({}, 1e-9).empty());
}

// RemoveInterval edits a list of ascending from/to pairs in place. Each call starts from what the
// previous one left, so the calls cannot be reordered.
TEST(OverlapSegmentsFinder, RemoveInterval)
{
    std::vector<double> kept{0, 1};
    RemoveInterval(kept, {0.2, 0.4}, 0.0);
    EXPECT_EQ(kept, (std::vector<double>{0, 0.2, 0.4, 1}));
    // The removed range covers the existing gap 0.2..0.4 and reaches past it on both sides, so the
    // gap widens to 0.1..0.5 and no slivers remain.
    RemoveInterval(kept, {0.1, 0.5}, 0.0);
    EXPECT_EQ(kept, (std::vector<double>{0, 0.1, 0.5, 1}));
    // A range whose end lies before its start is ignored.
    RemoveInterval(kept, {0.7, 0.6}, 0.0);
    EXPECT_EQ(kept, (std::vector<double>{0, 0.1, 0.5, 1}));
    // Several ranges can be removed in one call. From 0..0.1 and 0.5..1, the first range takes
    // away the whole leading piece and the second trims the other to 0.5..0.9.
    RemoveInterval(kept, {0.0, 0.1, 0.9, 1.0}, 0.0);
    EXPECT_EQ(kept, (std::vector<double>{0.5, 0.9}));
    RemoveInterval(kept, {0.4, 1.0}, 0.0);
    EXPECT_TRUE(kept.empty());
}

TEST(ContourOffsetGraph, SquareGraph)
{
    // The drawing direction of the input must not matter: both passes expect the same vertices and
    // the same forward edges.
    for (bool ccw : {true, false})
    {
        Graph graph;
        qn2dContourOffsetter::MakeContourGraph(graph, {SquareContour(0, 0, 1, ccw)}, 1e-7, false);
        EXPECT_EQ(graph.GetVertices().size(), 4u);
        // There are twice as many edges as sides, yet the out list of a vertex holds a single
        // edge. Code that wants only the boundary has to go through GetOutEdges and not the full
        // edge list.
        EXPECT_EQ(graph.GetEdges().size(), 8u);
        EXPECT_EQ(graph.GetUniqueGeometries().size(), 4u);
        EXPECT_TRUE(graph.GetIsolatedVertices().empty());
        // Vertex order is by y, then x; the forward edges run counter-clockwise.
        EXPECT_EQ(graph.GetVertices()[0], Point(0, 0));
        EXPECT_EQ(graph.GetVertices()[1], Point(1, 0));
        ASSERT_EQ(graph.GetOutEdges()[0].size(), 1u);
        const auto& first = graph.GetEdges()[graph.GetOutEdges()[0][0]];
        EXPECT_EQ(first.geometry->GetEndPoint(), Point(1, 0));
        // Sorting by y and then x gives (0, 0), (1, 0), (0, 1), (1, 1), so the far corner has
        // index 3.
        EXPECT_EQ(graph.GetPointIdx(Point(1, 1)), 3u);
        // The lookup knows only vertices: (0.5, 0) lies on the bottom side but is not an end of
        // it, so it raises an exception.
        EXPECT_EQ(NarrowErrorMessage([&] { graph.GetPointIdx(Point(0.5, 0)); }),
                  "cadcam::qn2dContourOffsetGraph<double,class boost::shared_ptr>::GetPointIdx: Unknown "
                  "point provided");
        // The same piece again adds nothing.
        graph.AddEdge(first.geometry);
        // The count stays at 8, so an edge that is already present is recognised by its geometry
        // and dropped.
        EXPECT_EQ(graph.GetEdges().size(), 8u);
    }
}

TEST(ContourOffsetGraph, CircleHoleAndSharedSide)
{
    {
        qn2dContour<double> circle;
        circle.AddGeometry(AutoGeometry(new qn2dArc<double>(Point(0, 0), 1.0, 0.0, 360.0)));
        Graph graph;
        qn2dContourOffsetter::MakeContourGraph(graph, {circle}, 1e-7, false);
        // One full arc comes out as four pieces, which gives each of them distinct ends.
        ASSERT_EQ(graph.GetUniqueGeometries().size(), 4u);
        for (const auto& list : graph.GetOutEdges())
            for (auto e : list)
                EXPECT_GT(dynamic_cast<const qn2dArc<double>&>(*graph.GetEdges()[e].geometry).GetSweepAngle(), 0.0);
    }
    {
        // The hole is drawn counter-clockwise but ends up clockwise.
        Graph graph;
        qn2dContourOffsetter::MakeContourGraph(graph,
                                               {PolygonContour({{0, 0}, {4, 0}, {4, 4}, {0, 4}}),
                                                PolygonContour({{1, 1}, {2, 1}, {2, 2}, {1, 2}})},
                                               1e-7, false);
        // In the drawn order (1, 1) is followed by (2, 1). The only outgoing edge ending at (1, 2)
        // shows that the hole was turned round, which keeps the material on the same side of the
        // edges as for the outer contour.
        const auto idx = graph.GetPointIdx(Point(1, 1));
        ASSERT_EQ(graph.GetOutEdges()[idx].size(), 1u);
        EXPECT_EQ(graph.GetEdges()[graph.GetOutEdges()[idx][0]].geometry->GetEndPoint(), Point(1, 2));
    }
    {
        // Two squares sharing the side x = 1: it is kept in both directions.
        Graph graph;
        qn2dContourOffsetter::MakeContourGraph(
            graph, {SquareContour(0, 0, 1), PolygonContour({{1, 0}, {2, 0}, {2, 1}, {1, 1}})}, 1e-7, false);
        // Four sides plus four sides, with the common one stored once, gives 7.
        EXPECT_EQ(graph.GetUniqueGeometries().size(), 7u);
        const auto a = graph.GetPointIdx(Point(1, 0));
        const auto b = graph.GetPointIdx(Point(1, 1));
        const qn2dLine<double> up(Point(1, 0), Point(1, 1));
        const qn2dLine<double> down(Point(1, 1), Point(1, 0));
        EXPECT_TRUE(graph.HasEdge(a, b, up));
        EXPECT_TRUE(graph.HasEdge(b, a, down));
    }
}

// Near 1e6 neighbouring doubles are about 1.2e-10 apart, so a tolerance of 1e-12 is finer than the
// coordinates can resolve. The graph refuses it instead of matching points unreliably.
TEST(ContourOffsetGraph, ToleranceTooSmall)
{
    EXPECT_EQ(
        NarrowErrorMessage(
            []
            {
                Graph graph;
                qn2dContourOffsetter::MakeContourGraph(
                    graph, {PolygonContour({{1e6, 1e6}, {1e6 + 1, 1e6}, {1e6 + 1, 1e6 + 1}, {1e6, 1e6 + 1}})},
                    1e-12, false);
            }),
        "cadcam::qn2dContourOffsetter::MakeContourGraph: MakeContourGraph: provided tolerance is too small.");
}

TEST(ContourOffsetGraph, OffsetEdgesAndJunctionArcsOfTheUnitSquare)
{
    Graph graph;
    qn2dContourOffsetter::MakeContourGraph(graph, {SquareContour(0, 0, 1)}, 1e-7, false);
    for (double d : {1.0, -1.0})
    {
        std::vector<OffsetGeometry> edges;
        // Passing the same list twice gathers the offsets to both sides in one place: four
        // boundary edges times two sides gives 8 records, whichever sign d has.
        graph.GetOffsetEdges(edges, edges, d);
        EXPECT_EQ(edges.size(), 8u);
        EXPECT_EQ(CountArcs(edges), 0u);
        for (const OffsetGeometry& r : edges)
        {
            EXPECT_EQ(r.junctionVertex, -1);
            EXPECT_GE(r.generatingIndex, 0);
        }
        std::vector<OffsetGeometry> arcs;
        std::vector<OffsetGeometry> single;
        // On a counter-clockwise square a positive distance goes outwards, where the offsets of
        // neighbouring sides leave a quarter-circle gap at each of the four corners. Inwards they
        // cross instead, so no arc is needed.
        graph.GetOffsetJunctionArcs(arcs, single, d, 1.5e-6);
        EXPECT_TRUE(single.empty());
        if (d > 0)
        {
            ASSERT_EQ(arcs.size(), 4u);
            for (const OffsetGeometry& r : arcs)
            {
                const auto& arc = dynamic_cast<const qn2dArc<double>&>(*r.geometry);
                EXPECT_DOUBLE_EQ(arc.GetRadius(), 1.0);
                // Only the size of the sweep is checked, as either direction closes the corner.
                EXPECT_NEAR(std::fabs(arc.GetSweepAngle()), 90.0, 1e-9);
                EXPECT_GE(r.junctionVertex, 0);
                // Junction records are the reverse of edge records: they name a vertex and no
                // generating piece.
                EXPECT_EQ(r.generatingIndex, -1);
            }
        }
        else
            EXPECT_TRUE(arcs.empty());
    }
}

// The one-list form with sides against the two-list forms: the same offsets in the
// same order, those by the negation the ones that go to the second list. A stretch
// kept in both directions (the side shared by two squares) has no offset by the
// negation, and its offsets are marked so; a collapsing circle side is left out.
TEST(ContourOffsetGraph, MarkedOffsetEdgesFollowTheTwoListForms)
{
    qn2dContour<double> circle;
    circle.AddGeometry(AutoGeometry(new qn2dArc<double>(Point(0, 0), 1.0, 0.0, 360.0)));
    // The order matters: index 2 is the pair with a shared side, and the check on kBothWays at the
    // end of the loop relies on it.
    const std::vector<std::vector<qn2dContour<double>>> inputs = {
        {SquareContour(0, 0, 1)},
        {circle},
        {PolygonContour({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), PolygonContour({{1, 0}, {2, 0}, {2, 1}, {1, 1}})}};
    // IsTwin allows small differences, so the ends are compared as well unless both records hold
    // the very same object.
    const auto same = [](const OffsetGeometry& a, const OffsetGeometry& b)
    {
        return a.geometry == b.geometry || (IsTwin(*a.geometry, *b.geometry) &&
                                            a.geometry->GetStartPoint() == b.geometry->GetStartPoint() &&
                                            a.geometry->GetEndPoint() == b.geometry->GetEndPoint());
    };
    for (std::size_t n = 0; n < inputs.size(); ++n)
        for (const double d : {1.0, -1.0, 0.25})
        {
            SCOPED_TRACE("input " + std::to_string(n) + ", d " + std::to_string(d));
            Graph graph;
            qn2dContourOffsetter::MakeContourGraph(graph, inputs[n], 1e-7, false);
            std::vector<OffsetGeometry> both;
            // With one list for both outputs the records stay in the order they were produced,
            // which is the order the marked form must follow.
            graph.GetOffsetEdges(both, both, d);
            std::vector<OffsetGeometry> first;
            std::vector<OffsetGeometry> second;
            graph.GetOffsetEdges(first, second, d);
            std::vector<OffsetGeometry> marked;
            std::vector<char> sides;
            graph.GetOffsetEdges(marked, sides, d);
            ASSERT_EQ(marked.size(), both.size());
            ASSERT_EQ(sides.size(), marked.size());
            // Per generating piece: whether it was offset as kept in both directions.
            std::map<std::int64_t, bool> bothWays;
            std::size_t i1 = 0;
            std::size_t i2 = 0;
            for (std::size_t k = 0; k < marked.size(); ++k)
            {
                EXPECT_TRUE(same(marked[k], both[k])) << k;
                EXPECT_EQ(marked[k].generatingIndex, both[k].generatingIndex);
                const bool negated = sides[k] == Graph::kNegated;
                // The marks are used to split the marked list again: negated records advance
                // through the second list, the others through the first. The bounds-checked at()
                // turns a wrong mark into an exception rather than a read past the end.
                const OffsetGeometry& expected = negated ? second.at(i2++) : first.at(i1++);
                const bool twoWays = sides[k] == Graph::kBothWays;
                EXPECT_TRUE(twoWays || negated || sides[k] == Graph::kKeptOnce);
                // emplace leaves an existing entry alone, so for the second record of the same
                // piece known.first holds the earlier mark, and the two must agree.
                const auto known = bothWays.emplace(marked[k].generatingIndex, twoWays);
                EXPECT_EQ(known.first->second, twoWays) << k;
                EXPECT_TRUE(same(marked[k], expected)) << k;
                EXPECT_EQ(marked[k].generatingIndex, expected.generatingIndex);
            }
            // Both cursors must end exactly at their list's size, otherwise one of the lists holds
            // offsets that the marked form lacks.
            EXPECT_EQ(i1, first.size());
            EXPECT_EQ(i2, second.size());
            if (n < 2)
                EXPECT_EQ(std::count(sides.begin(), sides.end(), Graph::kBothWays), 0);
            else
                EXPECT_GT(std::count(sides.begin(), sides.end(), Graph::kBothWays), 0);
        }
}

// The graph's pieces, its edges' offsets and its junction arcs are held by
// their own pointers: they stay as they were once the graph is gone, and an
// edge's offset is the one the edge itself gives.
TEST(ContourOffsetGraph, PiecesAndOffsetsOutliveTheGraph)
{
    qn2dContour<double> circle;
    circle.AddGeometry(AutoGeometry(new qn2dArc<double>(Point(0, 0), 1.0, 0.0, 360.0)));
    // The inputs cover a plain square, a circle acting as a hole in a square of side 6, two
    // squares with a common side, and a zigzag outline whose inner corners turn the other way.
    const std::vector<std::vector<qn2dContour<double>>> inputs = {
        {SquareContour(0, 0, 1)},
        {circle, SquareContour(-3, -3, 6)},
        {PolygonContour({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), PolygonContour({{1, 0}, {2, 0}, {2, 1}, {1, 1}})},
        {PolygonContour({{0, 0}, {4, 0}, {4, 3}, {3, 1}, {2, 3}, {1, 1}, {0, 3}})}};
    // Ends, and for an arc its centre, radius and angles, bit for bit.
    const auto numbers = [](const qn2dGeometry<double>& g)
    {
        std::vector<double> v = {g.GetStartPoint().x, g.GetStartPoint().y, g.GetEndPoint().x,
                                 g.GetEndPoint().y};
        if (const auto* arc = dynamic_cast<const qn2dArc<double>*>(&g))
            v.insert(v.end(), {arc->GetCenter().x, arc->GetCenter().y, arc->GetRadius(), arc->GetStartAngle(),
                               arc->GetSweepAngle()});
        return v;
    };
    for (std::size_t n = 0; n < inputs.size(); ++n)
        for (const double d : {0.25, -0.25})
        {
            SCOPED_TRACE("input " + std::to_string(n) + ", d " + std::to_string(d));
            // Declared outside the inner block so that the shared pointers and the recorded
            // numbers survive the graph.
            std::vector<Shared> held;
            std::vector<std::vector<double>> expected;
            {
                Graph graph;
                qn2dContourOffsetter::MakeContourGraph(graph, inputs[n], 1e-7, false);
                std::vector<OffsetGeometry> offsets;
                std::vector<char> sides;
                graph.GetOffsetEdges(offsets, sides, d);
                std::size_t k = 0;
                // This walk repeats the order in which the offsets were produced: by vertex, then
                // by outgoing edge, then +d before -d. The counter k advances only when a record
                // is matched.
                for (std::uint64_t v = 0; v < graph.GetVertices().size(); ++v)
                    for (std::uint64_t e : graph.GetOutEdges()[v])
                    {
                        const Graph::GraphEdge& edge = graph.GetEdges()[e];
                        for (const double side : {1.0, -1.0})
                        {
                            // After the +d turn, k points at the next record. Unless that one is
                            // marked as a negation, this edge has none, as for a side kept in both
                            // directions. The test on k comes first because sides must not be read
                            // past its end.
                            if (side < 0 && (k == offsets.size() || sides[k] != Graph::kNegated))
                                continue;
                            // A null result is a collapsed side, which has no record either, so k
                            // stays where it is.
                            const Shared own = edge.Offset(side * d);
                            if (!own)
                                continue;
                            ASSERT_LT(k, offsets.size());
                            EXPECT_EQ(numbers(*offsets[k].geometry), numbers(*own)) << k;
                            ++k;
                        }
                    }
                EXPECT_EQ(k, offsets.size());
                std::vector<OffsetGeometry> single;
                // The index-by-index comparison is finished by now, so the junction arcs can go
                // into the same list before everything is collected.
                graph.GetOffsetJunctionArcs(offsets, single, d, 1.5e-6);
                offsets.insert(offsets.end(), single.begin(), single.end());
                for (const OffsetGeometry& record : offsets)
                    held.push_back(record.geometry);
                for (const Graph::GraphEdge& edge : graph.GetEdges())
                    held.push_back(edge.geometry);
                for (const Shared& piece : graph.GetUniqueGeometries())
                    held.push_back(piece);
                // The numbers are taken while the graph is still alive; they are the reference for
                // the second reading after the block ends.
                for (const Shared& piece : held)
                    expected.push_back(numbers(*piece));
            }
            ASSERT_EQ(held.size(), expected.size());
            for (std::size_t k = 0; k < held.size(); ++k)
                EXPECT_EQ(numbers(*held[k]), expected[k]) << k;
        }
}

// The circle is counter-clockwise with radius 1, so -1 gives radius 1 - 1 = 0 and those offsets
// are dropped. The negation gives 1 + 1 = 2, which leaves four records instead of eight.
TEST(ContourOffsetGraph, CircleInwardsCollapses)
{
    qn2dContour<double> circle;
    circle.AddGeometry(AutoGeometry(new qn2dArc<double>(Point(0, 0), 1.0, 0.0, 360.0)));
    Graph graph;
    qn2dContourOffsetter::MakeContourGraph(graph, {circle}, 1e-7, false);
    std::vector<OffsetGeometry> edges;
    graph.GetOffsetEdges(edges, edges, -1.0);
    ASSERT_EQ(edges.size(), 4u);
    for (const OffsetGeometry& r : edges)
        EXPECT_DOUBLE_EQ(dynamic_cast<const qn2dArc<double>&>(*r.geometry).GetRadius(), 2.0);
}

TEST(ContourOffsetGraph, JunctionHelpers)
{
    using Direction = Graph::JunctionDirection;
    EXPECT_TRUE(Graph::AllDirectionsEqual({}, 1.0));
    EXPECT_TRUE(Graph::AllDirectionsEqual({Direction{10.0, false, 0}}, 1.0));
    // Angles are compared round the circle: 359.8 and 0.2 are only 0.4 apart. The pair 0.8 apart
    // on the next line differs although the tolerance is 1.0, as only half of it counts.
    EXPECT_TRUE(Graph::AllDirectionsEqual({Direction{359.8, false, 0}, Direction{0.2, true, 1}}, 1.0));
    EXPECT_FALSE(Graph::AllDirectionsEqual({Direction{0.0, false, 0}, Direction{0.8, true, 1}}, 1.0));

    // Three directions spread over more than half the tolerance: the middle one
    // equals both others, so the search for a different direction must stop.
    std::vector<Graph::GraphEdge> edges;
    // Each edge really points in its direction, because the helper receives both the edges and the
    // angles; the last number in a direction is the index of its edge.
    for (double a : {0.0, 0.4, 0.8})
    {
        const double r = a * kPi / 180.0;
        edges.push_back(Graph::GraphEdge{0, 0, SLine(0, 0, std::cos(r), std::sin(r))});
    }
    std::vector<OffsetGeometry> out;
    Graph::MakeJunctionArcs(out, edges, {Direction{0.0, true, 0}, Direction{0.4, false, 1}, Direction{0.8, true, 2}},
                            Point(0, 0), 0, 1.0, 1.0);
    EXPECT_TRUE(out.empty());

    // A dead end: the slit tip gets a half circle cap.
    std::vector<Graph::GraphEdge> slit{Graph::GraphEdge{0, 1, SLine(0, 0, 1, 0)},
                                       Graph::GraphEdge{0, 1, SLine(0, 0, 1, 0)}};
    Graph::MakeJunctionArcs(out, slit, {Direction{0.0, false, 0}, Direction{0.0, true, 1}}, Point(0, 0), 0, 0.5, 1e-6);
    ASSERT_EQ(out.size(), 1u);
    const auto& cap = dynamic_cast<const qn2dArc<double>&>(*out[0].geometry);
    // The two directions coincide, so the cap has to go all the way round the tip. The slit runs
    // towards +x, and a box reaching x = -0.5 shows that the cap bulges away from it and not back
    // over it.
    EXPECT_NEAR(std::fabs(cap.GetSweepAngle()), 180.0, 1e-9);
    EXPECT_NEAR(cap.GetBoundingBox().min.x, -0.5, 1e-12);

    out.clear();
    // The sign of the distance plays no part in the size: two arcs together make a full circle of
    // radius 0.5, with length 2 * pi * 0.5 = pi.
    Graph::MakeJunctionCircle(out, Point(2, 3), 7, -0.5);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].geometry->GetLength() + out[1].geometry->GetLength(), kPi, 1e-12);
    EXPECT_EQ(out[0].junctionVertex, 7);
}

TEST(OffsetPieceSelection, SortCutPointsAndIntersections)
{
    // Entries hold the parameter first and then the point. They sort by parameter and then by x,
    // and the exact duplicate is dropped, giving (0, 0), (0.5, 0.4), (0.5, 0.5), (1, 1). Equal
    // parameters with different points both stay.
    qn2dContourOffsetter::CutList list{{1.0, 1, 0}, {0.5, 0.5, 0}, {0.0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0.4, 0}};
    qn2dContourOffsetter::SortCutPoints(list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].x, 0.4);
    EXPECT_EQ(list[2].x, 0.5);

    // In these initialisers the geometry is followed by the junction vertex and then the
    // generating index.
    const std::vector<OffsetGeometry> records{{SLine(0, 0, 4, 0), -1, 0}, {SLine(1, -1, 1, 1), -1, 1},
                                              {SLine(3, -1, 3, 1), -1, 2}};
    auto cuts = qn2dContourOffsetter::CalculateIntersectionsOnOffsetGeometries(records, {});
    ASSERT_EQ(cuts.size(), 3u);
    // Cuts are sorted before they are indexed. The line of length 4 is crossed at x = 1 and x = 3,
    // so its inner cuts are 0.25 and 0.75, and its own two ends bring the count to 4.
    qn2dContourOffsetter::SortCutPoints(cuts[0]);
    ASSERT_EQ(cuts[0].size(), 4u);
    EXPECT_NEAR(cuts[0][1].t, 0.25, 1e-12);
    EXPECT_NEAR(cuts[0][2].t, 0.75, 1e-12);

    // A piece with equal ends is refused outright, so such pieces must be removed before
    // intersections are computed.
    EXPECT_EQ(NarrowErrorMessage(
                  [] {
                      qn2dContourOffsetter::CalculateIntersectionsOnOffsetGeometries(
                          {{SLine(1, 1, 1, 1), -1, 0}}, {});
                  }),
              "cadcam::qn2dContourOffsetter::CalculateIntersectionsOnOffsetGeometries: Some of offset "
              "geometries has "
              "equal start and end points ");
}

TEST(OffsetPieceSelection, PolygonizeByLength)
{
    const qn2dContour<double> shortOne = PolygonContour({{0, 0}, {0.1, 0}, {0.2, 0}, {0.3, 0}});
    qn2dContour<double> open;
    // Only the first three sides are taken, which leaves out the closing side that PolygonContour
    // adds.
    for (const auto& g : shortOne)
        if (open.size() < 3)
            open.AddGeometry(g);
    const auto copy = qn2dContourOffsetter::PolygonizeByLength(open, 0.3);
    EXPECT_EQ(copy.size(), 3u);

    qn2dContour<double> run;
    for (int i = 0; i < 10; ++i)
        run.AddGeometry(AutoGeometry(new qn2dLine<double>(Point(0.1 * i, 0), Point(0.1 * (i + 1), 0))));
    // Pieces of 0.1 are joined until a line is longer than 0.25, which takes three of them. Three
    // such lines would leave one piece of 0.1 over, too short to stand alone, so it is absorbed
    // and three lines cover the full length of 1.
    const auto lines = qn2dContourOffsetter::PolygonizeByLength(run, 0.25);
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_NEAR(lines.GetLength(), 1.0, 1e-12);
    for (const auto& g : lines)
        EXPECT_GT(g->GetLength(), 0.25);

    qn2dContour<double> withLong = run;
    // This piece is exactly as long as the threshold, so the limit is strict: equal length is
    // already too long. A contour of one piece, below, is exempt and comes back as it is.
    withLong.AddGeometry(AutoGeometry(new qn2dLine<double>(Point(1, 0), Point(1, 0.25))));
    EXPECT_EQ(NarrowErrorMessage([&] { qn2dContourOffsetter::PolygonizeByLength(withLong, 0.25); }),
              "cadcam::qn2dContourOffsetter::PolygonizeByLength: Geometry must be shorter than threshold");
    qn2dContour<double> single;
    single.AddGeometry(AutoGeometry(new qn2dLine<double>(Point(0, 0), Point(0.25, 0))));
    EXPECT_EQ(qn2dContourOffsetter::PolygonizeByLength(single, 0.25).size(), 1u);
    EXPECT_EQ(
        NarrowErrorMessage([] { qn2dContourOffsetter::PolygonizeByLength(qn2dContour<double>(), 1.0); }),
        "cadcam::qn2dContourOffsetter::PolygonizeByLength: Contour must not be empty.");
    // Both pieces are also longer than the threshold of 0.1, yet the gap between x = 1 and x = 2
    // is what gets reported, so continuity is checked first.
    qn2dContour<double> broken;
    broken.AddGeometry(AutoGeometry(new qn2dLine<double>(Point(0, 0), Point(1, 0))));
    broken.AddGeometry(AutoGeometry(new qn2dLine<double>(Point(2, 0), Point(3, 0))));
    EXPECT_EQ(NarrowErrorMessage([&] { qn2dContourOffsetter::PolygonizeByLength(broken, 0.1); }),
              "cadcam::qn2dContourOffsetter::PolygonizeByLength: Contour must be continuous.");
}

TEST(OffsetPieceSelection, IsPointTooClose)
{
    Graph graph;
    qn2dContourOffsetter::MakeContourGraph(graph, {SquareContour(0, 0, 1)}, 1e-7, false);
    const OffsetGeometry edgeRecord{SLine(0, -1, 1, -1), -1, 0};
    // Exactly the distance from the own generating piece only.
    EXPECT_FALSE(graph.IsPointTooClose(edgeRecord, Point(0.5, -1), 1.0));
    // The left and right sides are about 0.71 away at their lower ends, closer than 1, so they
    // rule the point out. At (0.5, -1) they were about 1.12 away.
    EXPECT_TRUE(graph.IsPointTooClose(edgeRecord, Point(0.5, -0.5), 1.0));
    // This record names no generating piece, so no side is exempt. The centre is exactly 0.5 from
    // all four sides, and that already counts as too close, unlike the equal distance to the own
    // piece above.
    const OffsetGeometry inner{SLine(0, 0.5, 1, 0.5), -1, -1};
    EXPECT_TRUE(graph.IsPointTooClose(inner, Point(0.5, 0.5), 0.5));
    EXPECT_FALSE(graph.IsPointTooClose(inner, Point(0.5, 0.5), 0.4));
}

// A vertex no edge reaches stays isolated until one does; while isolated, a point
// within the distance of it is too close for every record but its own junction.
TEST(OffsetPieceSelection, IsolatedVerticesAreTooCloseUntilReached)
{
    Graph graph;
    const std::vector<Point> points{Point(0, 0), Point(1, 0), Point(5, 5), Point(0, 1)};
    // Init receives the pieces but connects nothing: all four vertices count as isolated until
    // AddEdge reaches them.
    graph.Init(points, {SLine(0, 0, 1, 0), SLine(1, 0, 0, 1), SLine(0, 1, 0, 0)}, 1e-7);
    EXPECT_EQ(graph.GetIsolatedVertices(), (std::set<std::uint64_t>{0, 1, 2, 3}));
    graph.AddEdge(SLine(0, 0, 1, 0));
    // Indices are looked up, not assumed from the order of the points passed in.
    const std::uint64_t lone = graph.GetPointIdx(Point(5, 5));
    EXPECT_EQ(graph.GetIsolatedVertices(),
              (std::set<std::uint64_t>{graph.GetPointIdx(Point(0, 1)), lone}));
    graph.AddEdge(SLine(1, 0, 0, 1));
    graph.AddEdge(SLine(0, 1, 0, 0));
    EXPECT_EQ(graph.GetIsolatedVertices(), (std::set<std::uint64_t>{lone}));

    const OffsetGeometry edgeRecord{SLine(0, -1, 1, -1), -1, 0};
    // The vertex (5, 5) is 0.5 away from the first point and 1.5 away from the second, against a
    // distance of 1.
    EXPECT_TRUE(graph.IsPointTooClose(edgeRecord, Point(5, 5.5), 1.0));
    EXPECT_FALSE(graph.IsPointTooClose(edgeRecord, Point(5, 6.5), 1.0));
    // The cast is needed because the junction vertex is signed, with -1 kept for none. A record
    // naming this vertex is its own cap and would otherwise reject itself.
    const OffsetGeometry ownJunction{SArc(5, 5, 1, 0, 360), static_cast<std::int64_t>(lone), -1};
    EXPECT_FALSE(graph.IsPointTooClose(ownJunction, Point(5, 5.5), 1.0));

    // Reached by an edge, the vertex no longer counts by itself.
    Graph reached;
    reached.Init(points, {SLine(0, 0, 1, 0), SLine(1, 0, 5, 5), SLine(5, 5, 0, 1), SLine(0, 1, 0, 0)}, 1e-7);
    for (const Shared& piece : {SLine(0, 0, 1, 0), SLine(1, 0, 5, 5), SLine(5, 5, 0, 1), SLine(0, 1, 0, 0)})
        reached.AddEdge(piece);
    EXPECT_TRUE(reached.GetIsolatedVertices().empty());
    const OffsetGeometry far{SLine(7, 7, 8, 8), -1, -1};
    // The record names neither a vertex nor a piece, so nothing is exempt. (5, 7) is 2 away from
    // the nearest edge end, while (5, 5.5) is now rejected through the edges meeting at (5, 5).
    EXPECT_FALSE(reached.IsPointTooClose(far, Point(5, 7), 1.0));
    EXPECT_TRUE(reached.IsPointTooClose(far, Point(5, 5.5), 1.0));
}

TEST(OffsetPieceSelection, RemoveOverlapsAndSubGeometry)
{
    std::vector<OffsetGeometry> records{{SLine(0, 0, 4, 0), -1, 3}, {SLine(0, 1, 1, 1), -1, 4},
                                        {SArc(0, 0, 1, 0, 90), 2, 5}};
    // There is one interval list per record, in the same order. The first record splits into 0..1
    // and 2..4, the second disappears and the third stays whole, so the count is 3 again but the
    // indices have shifted.
    qn2dContourOffsetter::RemoveOverlaps(records, {{0.0, 0.25, 0.5, 1.0}, {}, {0.0, 1.0}});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].geometry->GetEndPoint(), Point(1, 0));
    EXPECT_EQ(records[1].geometry->GetStartPoint(), Point(2, 0));
    // Both parts of a split record keep the index of the piece that generated them, which distance
    // checks need to exempt that piece.
    EXPECT_EQ(records[1].generatingIndex, 3);
    EXPECT_EQ(records[2].junctionVertex, 2);
    const OffsetGeometry sub = qn2dContourOffsetter::SubGeometry(records[2], 0.0, 0.5);
    EXPECT_EQ(sub.junctionVertex, 2);
    // A part of a junction record keeps its vertex and has no generating index, even though the
    // record was built with 5.
    EXPECT_EQ(sub.generatingIndex, -1);
    EXPECT_NEAR(sub.geometry->GetLength(), kPi / 4.0, 1e-12);
    std::vector<OffsetGeometry> untouched{{SLine(0, 0, 1, 0), -1, 0}};
    qn2dContourOffsetter::RemoveOverlaps(untouched, {});
    EXPECT_EQ(untouched.size(), 1u);
}

// The location filter refuses an input of lines when a line's box is not spanned by its ends:
// with a coordinate not finite. Large finite coordinates pass, and the kept pieces stay in order.
TEST(OffsetPieceSelection, FilterGeometriesRefusesInputLinesNotFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string bad = "cadcam::qn2dContourOffsetter::FilterGeometries: Bad input geomteries. Extremum "
                            "points of every geometry must be in the endpoints.";
    const struct
    {
        const char* name;
        // Becomes the third corner of an otherwise ordinary quadrilateral, so a single coordinate
        // decides each case.
        Point corner;
        bool refused;
    } cases[] = {{"finite", Point(2, 2), false},      {"large", Point(1e300, 1e300), false},
                 {"infinite x", Point(inf, 2), true}, {"infinite y", Point(2, -inf), true},
                 {"NaN x", Point(nan, 2), true},      {"NaN y", Point(2, nan), true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<qn2dContour<double>> input{
            PolygonContour<double>({{0, 0}, {2, 0}, c.corner, {0, 2}})};
        qn2dContour<double> pieces;
        pieces.AddGeometry(AutoGeometry(new qn2dLine<double>(Point(0.5, 0.5), Point(1, 0.5))));
        // Lies outside the quadrilateral and breaks the run between its neighbours. Once it is
        // dropped, the first and third pieces meet at (1, 0.5) and form one run from 0.5 to 1.5.
        pieces.AddGeometry(AutoGeometry(new qn2dLine<double>(Point(-5, -5), Point(-6, -5))));
        pieces.AddGeometry(AutoGeometry(new qn2dLine<double>(Point(1, 0.5), Point(1.5, 0.5))));
        const std::string error =
            NarrowErrorMessage([&] { qn2dContourOffsetter::FilterGeometries(pieces, input, true); });
        if (c.refused)
        {
            EXPECT_EQ(error, bad);
            continue;
        }
        // An empty message means that nothing was thrown; only then are the filtered pieces
        // examined.
        EXPECT_EQ(error, "");
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(pieces.GetStartPoint(), Point(0.5, 0.5));
        EXPECT_EQ(pieces.GetEndPoint(), Point(1.5, 0.5));
    }
}
} // namespace contour_offset_parts_tests
