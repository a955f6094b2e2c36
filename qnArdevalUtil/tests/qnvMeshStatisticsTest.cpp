/*
 * Checks mesh statistics in two ways: against hand-counted values for small meshes, and against an
 * independent count over directed edges. Oracle turns that edge tally into the same statistics
 * type, and ExpectSame compares the two results field by field. Random meshes, made by damaging an
 * icosphere, rely on the tally alone. The remaining tests cover angles, areas, edge lengths and
 * medians per triangle, with removed, degenerate and empty input.
 */
#include <qnArdevalUtil/qnvMeshStatistics.h>

#include "qnvSimpleChangeableMeshTestMeshes.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace mesh_statistics_test
{
using namespace Ardeval::SimpleChangeableMesh;
using namespace simple_changeable_mesh_test_meshes;
using EditMesh = qnvSimpleChangeableMeshWithEdges<float>;

// The statistics from the sorted tally of directed edges alone.
MeshStatistics Oracle(const std::vector<Tri>& triangles)
{
    MeshStatistics s;
    s.triangles.numTriangles = triangles.size();
    // Degenerate means that a vertex index repeats. A triangle of three distinct indices at
    // coinciding places isn't counted here.
    for (const Tri& t : triangles)
        s.triangles.numDegeneratedTriangles +=
            (t.indices[0] == t.indices[1] || t.indices[1] == t.indices[2] || t.indices[0] == t.indices[2]) ? 1 : 0;
    AttachedTrianglesStatistics& a = s.edges.attachedTriangles;
    for (const EdgeTally& e : GroupTally(TallyEdges(triangles)))
    {
        // One entry stands for an undirected edge; forward and backward count its uses in each
        // direction.
        const std::uint64_t n = e.forward + e.backward;
        if (n == 1)
            ++a.Has1IsRegular;
        else if (n == 2 && e.forward == 1)
            ++a.Has2IsRegular;
        else
        {
            ++(n == 2 ? a.Has2IsIrregular : a.Has3OrGreaterIsIrregular);
            // Only irregular edges enter this map, keyed by how many triangles use them.
            ++a.numIrregularEdgesByTriangleCount[n];
        }
        ++s.edges.numEdges;
    }
    // The totals are derived from the split, so they can't drift apart from it.
    s.edges.numUnmatchedEdges = a.Has1IsRegular;
    s.edges.numClosedEdges = a.Has2IsRegular;
    s.edges.numIrregularEdges = a.Has2IsIrregular + a.Has3OrGreaterIsIrregular;
    s.triangles.orientationIsConsistent = s.edges.numIrregularEdges == 0;
    return s;
}

void ExpectSame(const MeshStatistics& expected, const MeshStatistics& actual)
{
    EXPECT_EQ(expected, actual);
    // Equality of the statistics ignores the split by triangle count, so those fields need their
    // own checks.
    const AttachedTrianglesStatistics& e = expected.edges.attachedTriangles;
    const AttachedTrianglesStatistics& a = actual.edges.attachedTriangles;
    EXPECT_EQ(e.Has1IsRegular, a.Has1IsRegular);
    EXPECT_EQ(e.Has2IsRegular, a.Has2IsRegular);
    EXPECT_EQ(e.Has2IsIrregular, a.Has2IsIrregular);
    EXPECT_EQ(e.Has3OrGreaterIsIrregular, a.Has3OrGreaterIsIrregular);
    EXPECT_EQ(e.numIrregularEdgesByTriangleCount, a.numIrregularEdgesByTriangleCount);
}

TEST(MeshStatistics, ClassifiesTheEdgesOfSmallMeshes)
{
    using Map = std::map<std::uint64_t, std::uint64_t>;
    std::vector<Tri> flipped = Tetrahedron().GetTriangles();
    // Reversing one face makes its three edges run the same way as in its neighbours. That gives
    // three irregular edges of two triangles each, the entry {2, 3}, while the other three stay
    // closed.
    flipped[2] = T(1, 3, 2);
    // All four use the edge 0-1, twice in each direction. Balanced or not, more than two users
    // make it irregular. Each triangle adds two edges of its own: 4 * 2 + 1 = 9.
    std::vector<Tri> fourOnOneEdge = {T(0, 1, 2), T(1, 0, 3), T(0, 1, 4), T(1, 0, 5)};
    struct Case
    {
        const char* name;
        cadcam::qnTMesh<float> mesh;
        std::uint64_t triangles, edges, unmatched, closed, irregular;
        bool isClosed, isConsistent;
        Map map;
    };
    const std::vector<P> six = {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, -1, 0), P(0, 0, 1), P(0, 0, -1)};
    const Case cases[] = {
        {"tetrahedron", Tetrahedron(), 4, 6, 0, 6, 0, true, true, {}},
        {"single triangle", Mesh(six, {T(0, 1, 2)}), 1, 3, 3, 0, 0, false, true, {}},
        {"one flipped", Mesh(Tetrahedron().GetPoints(), flipped), 4, 6, 0, 3, 3, false, false, Map{{2, 3}}},
        {"four on one edge", Mesh(six, fourOnOneEdge), 4, 9, 8, 0, 1, false, false, Map{{4, 1}}},
        {"empty", Mesh({}, {}), 0, 0, 0, 0, 0, true, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const MeshStatistics s(c.mesh);
        EXPECT_EQ(c.triangles, s.triangles.numTriangles);
        EXPECT_EQ(0u, s.triangles.numDegeneratedTriangles);
        EXPECT_EQ(c.edges, s.edges.numEdges);
        EXPECT_EQ(c.unmatched, s.edges.numUnmatchedEdges);
        EXPECT_EQ(c.closed, s.edges.numClosedEdges);
        EXPECT_EQ(c.irregular, s.edges.numIrregularEdges);
        EXPECT_EQ(c.isClosed, s.MeshIsClosed());
        EXPECT_EQ(c.isConsistent, s.MeshIsConsistent());
        EXPECT_EQ(c.isConsistent, s.triangles.orientationIsConsistent);
        EXPECT_EQ(c.map, s.edges.attachedTriangles.numIrregularEdgesByTriangleCount);
        ExpectSame(Oracle(c.mesh.GetTriangles()), s);
        // The editable mesh must give the same statistics as the plain one it was made from.
        ExpectSame(s, MeshStatistics(EditMesh(c.mesh)));
    }
    const MeshStatistics flippedStats(Mesh(Tetrahedron().GetPoints(), flipped));
    EXPECT_EQ(3u, flippedStats.edges.attachedTriangles.Has2IsIrregular);
}

TEST(MeshStatistics, DegenerateTrianglesCountAndEqualityIgnoresTheSplit)
{
    std::vector<Tri> tris = Tetrahedron().GetTriangles();
    tris.push_back(T(1, 1, 3));
    tris.push_back(T(2, 0, 2));
    const MeshStatistics s(Mesh(Tetrahedron().GetPoints(), tris));
    EXPECT_EQ(6u, s.triangles.numTriangles);
    EXPECT_EQ(2u, s.triangles.numDegeneratedTriangles);
    // The degenerate triangles must add no edge uses. If they did, edge 1-3 would have four users
    // instead of two and the mesh would no longer be closed.
    EXPECT_TRUE(s.MeshIsClosed());
    MeshStatistics other = s;
    // Touches only the split, which equality leaves out.
    other.edges.attachedTriangles.Has2IsRegular = 0;
    other.edges.attachedTriangles.Has3OrGreaterIsIrregular = 7;
    other.edges.attachedTriangles.numIrregularEdgesByTriangleCount[5] = 1;
    EXPECT_EQ(s, other);
    struct Change
    {
        const char* name;
        void (*apply)(MeshStatistics&);
    };
    // One change for each field that equality does cover; each alone must make the statistics
    // differ.
    const Change changes[] = {
        {"triangles", [](MeshStatistics& m) { ++m.triangles.numTriangles; }},
        {"degenerate", [](MeshStatistics& m) { ++m.triangles.numDegeneratedTriangles; }},
        {"consistent", [](MeshStatistics& m) { m.triangles.orientationIsConsistent = false; }},
        {"edges", [](MeshStatistics& m) { ++m.edges.numEdges; }},
        {"unmatched", [](MeshStatistics& m) { ++m.edges.numUnmatchedEdges; }},
        {"closed", [](MeshStatistics& m) { ++m.edges.numClosedEdges; }},
        {"irregular", [](MeshStatistics& m) { ++m.edges.numIrregularEdges; }},
    };
    for (const Change& c : changes)
    {
        SCOPED_TRACE(c.name);
        MeshStatistics changed = s;
        c.apply(changed);
        EXPECT_NE(s, changed);
    }
    const MeshStatistics fresh;
    EXPECT_TRUE(fresh.triangles.orientationIsConsistent);
    EXPECT_EQ(0u, fresh.edges.numEdges);
}

// Meshes made from an icosphere by deleting, flipping, duplicating,
// double-siding and collapsing triangles, against the plain tally.
TEST(MeshStatistics, AgreesWithTheEdgeTallyOnRandomMeshes)
{
    // A closed surface, so an irregularity comes only from the changes made below.
    const Soup sphere = Icosphere(2);
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<Tri> tris;
        for (const Tri& t : sphere.triangles)
        {
            // One draw per triangle, each special case having a chance of 1 in 20. Value 0 deletes
            // and 1 flips; 2, 3 and 4 keep the triangle and add a copy, a reversed copy or a
            // degenerate one. With its neighbours untouched, a triangle's edges thereby get one
            // user, two in the same direction, or three.
            const unsigned pick = rng() % 20;
            if (pick == 0)
                continue;
            if (pick == 1)
                tris.push_back(T(t.indices[0], t.indices[2], t.indices[1]));
            else
                tris.push_back(t);
            if (pick == 2)
                tris.push_back(t);
            if (pick == 3)
                tris.push_back(T(t.indices[1], t.indices[0], t.indices[2]));
            if (pick == 4)
                tris.push_back(T(t.indices[0], t.indices[0], t.indices[1]));
        }
        // The statistics must not depend on the order of the triangles.
        std::shuffle(tris.begin(), tris.end(), rng);
        SCOPED_TRACE(round);
        ExpectSame(Oracle(tris), MeshStatistics(Mesh(sphere.points, tris)));
    }
}

TEST(MeshStatistics, TriangleQualityOfSmallMeshes)
{
    const float pi = 3.14159265f;
    // 0: right isosceles (area 0.5), 1: two distinct vertices at one place,
    // 2: equilateral-ish, 3: removed later.
    const std::vector<P> points = {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(1, 0, 0), P(2, 0, 0),
                                   P(3, 0, 0), P(2.5f, std::sqrt(3.0f) / 2, 0), P(0, 0, 5)};
    EditMesh mesh(Mesh(points, {T(0, 1, 2), T(0, 1, 3), T(4, 5, 6), T(0, 1, 7)}));
    EXPECT_NEAR(pi / 4, GetMinimumAngle(mesh, 0), 1e-6);
    EXPECT_FLOAT_EQ(0.5f, GetTriangleArea(mesh, 0));
    // Vertices 1 and 3 are distinct but both lie at (1, 0, 0), so one side has length 0. The
    // result is 0, not an exception.
    EXPECT_EQ(0.0f, GetMinimumAngle(mesh, 1));
    EXPECT_EQ(0.0f, GetTriangleArea(mesh, 1));
    EXPECT_NEAR(pi / 3, GetMinimumAngle(mesh, 2), 1e-5);
    // The handle 3 remains within the original range but now names a deleted triangle, which both
    // functions must refuse.
    mesh.RemoveTriangle(3);
    EXPECT_EQ(L"Trianglehandle out of bounds or triangle deleted", MessageOf([&] { GetMinimumAngle(mesh, 3); }));
    EXPECT_EQ(L"Trianglehandle out of bounds or triangle deleted", MessageOf([&] { GetTriangleArea(mesh, 3); }));
    const TriangleQualityStatistics q(mesh, 1e-4f);
    EXPECT_EQ(0.0f, q.minAngle);
    // The largest of the triangles' smallest angles, hence pi/3 from the equilateral one and not
    // the right angle of triangle 0.
    EXPECT_NEAR(pi / 3, q.maxAngle, 1e-5);
    // Angles 0, pi/4, pi/3: the middle one.
    EXPECT_NEAR(pi / 4, q.medianAngle, 1e-6);
    // Only the collapsed triangle lies below the limit of 1e-4.
    EXPECT_EQ(1u, q.numSmallAngleTriangles);
    EXPECT_EQ(1e-4f, q.smallAngleLimit);
    EXPECT_EQ(0.0f, q.minArea);
    EXPECT_FLOAT_EQ(0.5f, q.maxArea);
    // 0.5 + 0 + sqrt(3) / 4, about 0.933; the removed triangle adds nothing.
    EXPECT_NEAR(0.5f + std::sqrt(3.0f) / 4, q.totalArea, 1e-6);
    // Edges: 0-1, 0-2, 1-2 (sqrt 2), 0-3 (1), 1-3 (0), 4-5, 4-6, 5-6 (all 1):
    // eight lengths, the upper middle is 1.
    EXPECT_EQ(0.0f, q.minEdgeLength);
    // The removed triangle's edge 0-7 had length 5, so this also shows that its edges are gone.
    EXPECT_FLOAT_EQ(std::sqrt(2.0f), q.maxEdgeLength);
    EXPECT_FLOAT_EQ(1.0f, q.medianEdgeLength);

    // Two triangles: the upper of the two angles is the median.
    EditMesh two(Mesh(points, {T(0, 1, 2), T(4, 5, 6)}));
    EXPECT_NEAR(pi / 3, TriangleQualityStatistics(two, 1e-4f).medianAngle, 1e-5);

    // Without triangles the minima stay at 3e38, while the maxima, medians and total are 0.
    const TriangleQualityStatistics empty(EditMesh(Mesh({}, {})), 1e-4f);
    EXPECT_EQ(3e38f, empty.minAngle);
    EXPECT_EQ(0.0f, empty.maxAngle);
    EXPECT_EQ(0.0f, empty.medianAngle);
    EXPECT_EQ(0.0f, empty.totalArea);
    EXPECT_EQ(0u, empty.numSmallAngleTriangles);
    EXPECT_EQ(3e38f, empty.minArea);
    EXPECT_EQ(3e38f, empty.minEdgeLength);
    EXPECT_EQ(0.0f, empty.medianEdgeLength);
}

TEST(MeshStatistics, AngleBetweenVectors)
{
    const float pi = 3.1415927f;
    struct Case
    {
        P u, w;
        float angle;
    };
    // The vectors needn't be unit length. The angle between (1, 0, 0) and (1, 1e-4, 0) is really
    // about 1e-4, but its cosine rounds to 1 in float, so 0 is expected. At 0.1 the cosine is far
    // enough from 1 to resolve.
    const Case cases[] = {{P(1, 0, 0), P(0, 2, 0), pi / 2}, {P(1, 0, 0), P(3, 0, 0), 0},
                          {P(1, 0, 0), P(-1, 0, 0), pi},    {P(1, 1, 0), P(1, 0, 0), pi / 4},
                          {P(1, 0, 0), P(1, 1e-4f, 0), 0}, {P(1, 0, 0), P(std::cos(0.1f), std::sin(0.1f), 0), 0.1f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(c.angle, AngleBetween(c.u, c.w), 2e-6);
    }
    // Compared exactly: opposite vectors must give the float pi itself, with no rounding past -1
    // on the way.
    EXPECT_EQ(pi, AngleBetween(P(1, 0, 0), P(-1, 0, 0)));
    // A null vector is refused on either side.
    for (const auto& pair : {std::make_pair(P(0, 0, 0), P(1, 0, 0)), std::make_pair(P(1, 0, 0), P(0, 0, 0))})
    {
        try
        {
            AngleBetween(pair.first, pair.second);
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(2189, e.GetCode());
            EXPECT_EQ(std::wstring(L"Can't normalize null vector."), e.GetMessage());
        }
    }
    // A side whose squared length underflows gives 0 before any angle is measured.
    EditMesh tiny(Mesh({P(0, 0, 0), P(1e-30f, 0, 0), P(0, 1, 0)}, {T(0, 1, 2)}));
    // (1e-30) squared is 1e-60, far below the smallest float, so the side counts as having no
    // length although its end points differ.
    EXPECT_EQ(0.0f, GetMinimumAngle(tiny, 0));
}
} // namespace mesh_statistics_test
