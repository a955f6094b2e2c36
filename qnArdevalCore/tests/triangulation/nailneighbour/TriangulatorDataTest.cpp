// The triangulator data: points, polygon successors, edges with and without
// section directions, splitting and joining polygons, the face walk set-up
// from slot order and orientation, and their errors.
#include "triangulation/nailneighbour/ErrorTextSupport.h"
#include <qnArdevalCore/triangulation/nailneighbour/qnvTriangulatorData.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace triangulator_data_test
{
using Ardeval::NailNeighbourTriangulator::HalfEdgeGra;
using Ardeval::NailNeighbourTriangulator::HalfEdgeId;
using Ardeval::NailNeighbourTriangulator::HalfEdgePair;
using Ardeval::NailNeighbourTriangulator::Vector3f;
using Ardeval::NailNeighbourTriangulator::Triangulator::TriangulatorData;

using nailneighbourerrortest::ErrorOf;
using nailneighbourerrortest::Narrow;

const Vector3f kUp{0.0f, 0.0f, 1.0f};

// A unit square 0-1-2-3 with its four boundary half-edges q0..q3 closed into a cycle.
struct Quadrangle
{
    // Built in three steps that depend on each other: points first, since their ids 0 to 3 are
    // what the edges name, then the edges, then the links between them.
    TriangulatorData td;
    // q[i] runs from vertex i to vertex (i + 1) % 4, so q[3] runs from 3 back to 0. Only the first
    // half of each pair is kept here; the twins get no successor from this set-up.
    HalfEdgeId q[4];

    Quadrangle()
    {
        const Vector3f corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (const Vector3f& c : corners)
            td.AddPoint(c, kUp, true);
        for (int i = 0; i < 4; ++i)
            q[i] = td.AddHalfEdgePair(i, (i + 1) % 4).first;
        // The list names each half-edge once; the last entry is linked back to the first, so q[0]
        // must not be repeated at the end.
        td.SetPolygonSuccessors({q[0], q[1], q[2], q[3]});
    }
};

TEST(TriangulatorData, PointsAreNumberedAndBecomeGraphVertices)
{
    TriangulatorData td;
    EXPECT_EQ(0, td.AddPoint({1, 2, 3}, kUp, true));
    EXPECT_EQ(1, td.AddPoint({4, 5, 6}, {1, 0, 0}, false));
    EXPECT_EQ(2, td.GetNumberOfPoints());
    // A lower bound only, because the graph may hold more vertices than there are points, as it
    // does after ReservePoints.
    EXPECT_GE(td.heGraph.GetNumberOfVertices(), 2);
    // -1 marks a point that has been given no move.
    EXPECT_EQ(-1, td.GetMoveIndex(1));
    EXPECT_FALSE(td.IsFeaturePoint(0));
    EXPECT_TRUE(td.GetOrientation(0));
    EXPECT_FALSE(td.GetOrientation(1));
    td.SetFeatureFlag(1, true);
    EXPECT_TRUE(td.IsFeaturePoint(1));
    EXPECT_FALSE(td.IsFeaturePoint(0));
    EXPECT_EQ((Vector3f{1, 2, 3}), td.CalculateMiddlePoint({0}));
    // The mean per coordinate: (1 + 4) / 2 = 2.5, (2 + 5) / 2 = 3.5, (3 + 6) / 2 = 4.5. These
    // halves are exact in float, so plain equality holds.
    EXPECT_EQ((Vector3f{2.5f, 3.5f, 4.5f}), td.CalculateMiddlePoint({0, 1}));
    EXPECT_EQ("0 Require non-empty set of points for which to calculate middle point",
              ErrorOf([&] { td.CalculateMiddlePoint({}); }));
}

TEST(TriangulatorData, ReservationsFillThePolygonArraysWithUnset)
{
    TriangulatorData td;
    EXPECT_TRUE(td.ReserveHalfEdges(16));
    EXPECT_EQ(16u, td.polygonInfo.successor.size());
    // 15 is the last reserved id. It can be read before any half-edge exists and gives -1, the
    // value for no direction.
    EXPECT_EQ(-1, td.GetSectionDirection(15));
    // The result tells whether anything grew; asking again for the same size changes nothing and
    // gives false.
    EXPECT_FALSE(td.ReserveHalfEdges(16));
    EXPECT_TRUE(td.ReservePoints(40));
    // Reserving points adds graph vertices at once but leaves the point count at 0; only
    // ResizePointArrays or AddPoint raises that count.
    EXPECT_EQ(40, td.heGraph.GetNumberOfVertices());
    EXPECT_EQ(0, td.GetNumberOfPoints());
    EXPECT_FALSE(td.ReservePoints(40));
    EXPECT_TRUE(td.ResizePointArrays(3));
    EXPECT_EQ(3, td.GetNumberOfPoints());
    // With 3 points present, a request for 2 is answered with false.
    EXPECT_FALSE(td.ResizePointArrays(2));
}

TEST(TriangulatorData, AQuadrangleClosesIntoACycle)
{
    Quadrangle s;
    EXPECT_EQ(s.q[0], s.td.GetNextHalfEdge(s.q[3]));
    EXPECT_EQ(s.q[3], s.td.GetPrevHalfEdge(s.q[0]));
    EXPECT_EQ(s.q[2], s.td.GetNextHalfEdge(s.q[1]));
}

TEST(TriangulatorData, ADiagonalSplitsAQuadrangleAndItsRemovalRestoresIt)
{
    Quadrangle s;
    const std::int64_t before = s.td.GetNumberOfHalfEdges();
    // Each half is hung behind one of the two arguments: d.first follows q0 and d.second follows
    // q2. The cycle q0 q1 q2 q3 becomes the triangles q0, d.first, q3 and q1, q2, d.second.
    const HalfEdgePair d = s.td.AddHalfEdgePairAsSuccessorsOf(s.q[0], s.q[2]);
    // From the end of q0 (vertex 1) to the end of q2 (vertex 3).
    EXPECT_EQ(1, s.td.heGraph.GetHalfEdgeStart(d.first));
    EXPECT_EQ(3, s.td.heGraph.GetHalfEdgeEnd(d.first));
    EXPECT_EQ(d.first, s.td.GetNextHalfEdge(s.q[0]));
    EXPECT_EQ(s.q[3], s.td.GetNextHalfEdge(d.first));
    EXPECT_EQ(s.q[0], s.td.GetNextHalfEdge(s.q[3]));
    EXPECT_EQ(d.second, s.td.GetNextHalfEdge(s.q[2]));
    EXPECT_EQ(s.q[1], s.td.GetNextHalfEdge(d.second));
    EXPECT_EQ(s.q[2], s.td.GetNextHalfEdge(s.q[1]));
    EXPECT_EQ(before + 2, s.td.GetNumberOfHalfEdges());
    // One half is enough to name the pair: both go, and the count drops by 2. The predecessors and
    // successors around the gap are joined again, q0 to q1 and q2 to q3.
    s.td.RemoveHalfEdgePair(d.first);
    EXPECT_EQ(before, s.td.GetNumberOfHalfEdges());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s.q[(i + 1) % 4], s.td.GetNextHalfEdge(s.q[i]));
        EXPECT_EQ(s.q[i], s.td.GetPrevHalfEdge(s.q[(i + 1) % 4]));
    }
    EXPECT_THROW(s.td.AddHalfEdgePairAsSuccessorsOf(s.q[0], 99), std::out_of_range);
}

TEST(TriangulatorData, SectionDirectionsComeInPairsOrNotAtAll)
{
    TriangulatorData td;
    td.AddPoint({0, 0, 0}, kUp, true);
    td.AddPoint({1, 0, 0}, kUp, true);
    td.AddPoint({2, 0, 0}, kUp, true);
    EXPECT_EQ(
        "0 Ardeval::NailNeighbourTriangulator::Triangulator::TriangulatorData::"
        "SAddHalfEdgePairWithSectionDirectionUNCHECKED: Adding HalfEdgePair: Either none or both of the "
        "requested half-edges must have a valid section-direction",
        ErrorOf([&] { td.AddHalfEdgePairWithSectionDirection(0, 1, -1, 2); }));
    // The refused call above must leave nothing behind, since this pair needs slot 2 of vertex 1,
    // which that call also asked for.
    const HalfEdgePair a = td.AddHalfEdgePairWithSectionDirection(0, 1, 0, 2);
    EXPECT_EQ(0, td.GetSectionDirection(a.first));
    EXPECT_EQ(2, td.GetSectionDirection(a.second));
    // A section direction is also the slot at the half-edge's start vertex: a.first leaves vertex
    // 0 by slot 0, and a.second leaves vertex 1 by slot 2.
    EXPECT_EQ(a.first, td.heGraph.GetHalfEdgeFromSlot(0, 0));
    EXPECT_EQ(a.second, td.heGraph.GetHalfEdgeFromSlot(1, 2));
    // Both slots taken: no pair, no direction set on the ids that follow.
    td.ReserveHalfEdges(8);
    const HalfEdgePair taken = TriangulatorData::SAddHalfEdgePairWithSectionDirectionUNCHECKED(
        td.heGraph, td.polygonInfo, 0, 1, 0, 2);
    EXPECT_EQ((HalfEdgePair{-1, -1}), taken);
    EXPECT_EQ(-1, td.GetSectionDirection(2));
    EXPECT_EQ(-1, td.GetSectionDirection(3));
    const HalfEdgePair plain = td.AddHalfEdgePair(1, 2);
    EXPECT_EQ(-1, td.GetSectionDirection(plain.first));
    EXPECT_EQ(-1, td.GetNextHalfEdge(plain.first));
}

TEST(TriangulatorData, ADiagonalFromARemovedHalfEdgeIsRefused)
{
    // A removed half-edge ends nowhere: the graph refuses the vertex.
    Quadrangle s;
    // Removed through the graph itself and not through RemoveHalfEdgePair, so that q[1] can still
    // be handed over as an id while it has no end vertex.
    s.td.heGraph.RemoveHalfEdge(s.q[1]);
    EXPECT_EQ(
        "0 Ardeval::NailNeighbourTriangulator::HalfEdgeGra::AssureValidVertex: HalfEdgeGraph: Invalid Vertex",
        ErrorOf([&] { s.td.AddHalfEdgePairAsSuccessorsOf(s.q[0], s.q[1]); }));
}

TEST(TriangulatorData, AGraphWhoseHalfEdgesWereAllRemovedHasNoCount)
{
    TriangulatorData td;
    // A graph that never had a half-edge counts 0, whereas one emptied by removal raises the error
    // below, so the two states are told apart.
    EXPECT_EQ(0, td.GetNumberOfHalfEdges());
    td.AddPoint({0, 0, 0}, kUp, true);
    td.AddPoint({1, 0, 0}, kUp, true);
    const HalfEdgePair a = td.AddHalfEdgePair(0, 1);
    EXPECT_EQ(2, td.GetNumberOfHalfEdges());
    td.RemoveHalfEdgePair(a.first);
    EXPECT_EQ(
        "0 Ardeval::NailNeighbourTriangulator::Triangulator::TriangulatorData::GetNumberOfHalfEdges: Bang",
        ErrorOf([&] { td.GetNumberOfHalfEdges(); }));
}

TEST(TriangulatorData, TheFaceWalkTurnsByTheOrientationBit)
{
    for (const bool orientation : {true, false})
    {
        SCOPED_TRACE(orientation ? "set" : "clear");
        TriangulatorData td;
        td.ReserveHalfEdges(64);
        const Ardeval::NailNeighbourTriangulator::VertexId centre = 0;
        td.AddPoint({0, 0, 0}, kUp, orientation);
        HalfEdgePair links[4];
        for (int s = 0; s < 4; ++s)
        {
            td.AddPoint({float(s), 1, 0}, kUp, true);
            // Link s leaves the centre by slot s, and its twin leaves the outer vertex 1 + s by
            // slot 0. The points are the same in both passes, so only the centre's orientation bit
            // can change the turn.
            links[s] = td.AddHalfEdgePairWithSectionDirection(centre, 1 + s, s, 0);
        }
        // Runs after all four links are in, because the successor of an arriving half-edge depends
        // on which other slots of the vertex are taken.
        td.SetHalfEdgePolygonInformationFromSectionDirection();
        // Arriving through the link of slot 0 (its twin leaves the centre there).
        EXPECT_EQ(orientation ? links[1].first : links[3].first, td.GetNextHalfEdge(links[0].second));
        // Set steps one slot up, clear one slot down, both wrapping around the taken slots. From
        // slot 3, set wraps to 0 and clear goes to 2; from slot 0 above, clear is the one that
        // wraps, to 3.
        EXPECT_EQ(orientation ? links[0].first : links[2].first, td.GetNextHalfEdge(links[3].second));
    }
}

TEST(TriangulatorData, TheFaceWalkSkipsEdgesWithoutSectionDirection)
{
    TriangulatorData td;
    td.AddPoint({0, 0, 0}, kUp, true);
    td.AddPoint({1, 0, 0}, kUp, true);
    td.AddPoint({0, 1, 0}, kUp, true);
    const HalfEdgePair a = td.AddHalfEdgePairWithSectionDirection(0, 1, 0, 0);
    // This edge also leaves vertex 0, where a.second arrives, so it would be the obvious next edge
    // there if the walk took edges without a direction into account.
    td.AddHalfEdgePair(0, 2);
    td.SetHalfEdgePolygonInformationFromSectionDirection();
    // Only a's own slot at vertex 0 carries a direction: no successor.
    EXPECT_EQ(-1, td.GetNextHalfEdge(a.second));
}
} // namespace triangulator_data_test
