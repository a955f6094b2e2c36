// The T-vertex repair and the collect-triangle pool case by case on
// hand-built triangle lists, vertex sets and edge maps: the level words'
// conversion, the level lookup, vertex snapping across faces, the edge
// splits by fans, and the pool's hand-out, parking, repair, hand-back and
// free list with its log lines.
#include "StockLogTestSupport.h"

#include <qnArdevalCore/rendering/qnvFieldRenderSubVolumes3d.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangleOptimizer.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace collect_triangle_repair_test
{

namespace CollectTriangleRepairTest
{
using namespace Ardeval;
using Brenvik::CubeTriangle;
using Brenvik::CubeTriangleVertex;
using TrianglesList = Brenvik::BuildCubeTrianglesTriangleList;

// Each wide character is cut to one char, which keeps plain ASCII text exact. The exception
// messages compared in these tests are ASCII, so nothing is lost; a text beyond ASCII would come
// out changed.
std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// Builds a vertex with the few fields the tests vary. The normal gets the fixed z value 1, and
// what is not set here keeps the type's own initial value.
CubeTriangleVertex Vertex(std::uint64_t key, std::int32_t localId, std::int32_t edge, float x, float y, float z)
{
    CubeTriangleVertex v;
    v.key = key;
    // The detour through the unsigned 32-bit type keeps the upper half of the index zero: a local
    // id of -1 would give 0x00000000FFFFFFFF instead of a sign-extended value. The tests read the
    // id back by cutting the index to 32 bits.
    v.index = std::uint64_t(std::uint32_t(localId));
    v.cell = edge;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.normal[2] = 1.0f;
    return v;
}

// Appends one triangle in two steps that belong together: the three corners go into the list one
// by one, then a triangle record gets its own copies of them. All three level words start with the
// same value; a test that needs different words overwrites them afterwards.
void Add(TrianglesList& list, const CubeTriangleVertex& a, const CubeTriangleVertex& b, const CubeTriangleVertex& c,
         std::uint64_t level)
{
    list.AddTriangle(a);
    list.AddTriangle(b);
    list.AddTriangle(c);
    CubeTriangle& t = list.AppendTriangle();
    t.vertices[0] = a;
    t.vertices[1] = b;
    t.vertices[2] = c;
    t.levels[0] = t.levels[1] = t.levels[2] = level;
}

// A stored side as it is, face given.
CubeFaceSide Side(const CubeTriangleVertex& first, const CubeTriangleVertex& second, std::uint64_t level,
                  std::uint16_t face)
{
    CubeFaceSide side;
    side.first = first;
    side.second = second;
    side.level = level;
    side.face = face;
    return side;
}

// ---------------------------------------------------------------- level words

TEST(CollectTriangleRepair, ConvertSubdivisionStepScalesTheLevelWordsToTheSize)
{
    // One case: the cube size and words the list starts with, the size asked for, and what must be
    // found afterwards. A null error means the call has to succeed; otherwise it names the exact
    // message of the exception.
    struct Row
    {
        const char* name;
        std::uint64_t cubeSize;
        std::uint64_t words[3];
        std::uint64_t size;
        const char* error;
        std::uint64_t expected[3];
        std::uint64_t level;
    };
    // In the first row 64 / 32 = 2, so the words 1, 2, 4 become 2, 4, 8 and the list's level
    // becomes 2. With cube size 0 each word divides the size instead: 32 / 2 = 16, 32 / 4 = 8, 32
    // / 8 = 4. In the last row the bad word stands second, and the expected first word is still 2
    // and not 16, so a failing call may not leave a half-converted triangle.
    const Row rows[] = {
        {"32 to 64 doubles", 32, {1, 2, 4}, 64, nullptr, {2, 4, 8}, 2},
        {"equal size changes nothing", 32, {1, 2, 4}, 32, nullptr, {1, 2, 4}, 1},
        {"48 does not divide", 32, {1, 2, 4}, 48,
         "Subdivision size mismatch in qnvCollectTriangleOptimizer::ConvertSubdivisionStep!", {1, 2, 4}, 1},
        {"cube size 0 divides the size by the words", 0, {2, 4, 8}, 32, nullptr, {16, 8, 4}, 1},
        {"cube size 0 with a zero word", 0, {2, 0, 8}, 32,
         "Subdivision step error in qnvCollectTriangleOptimizer::ConvertSubdivisionStep!", {2, 0, 8}, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TrianglesList list;
        list.cubeSize = row.cubeSize;
        Add(list, Vertex(1, 0, 0, 0, 0, 0), Vertex(2, 1, 1, 1, 0, 0), Vertex(3, 2, 2, 0, 1, 0), 1);
        // GetTriangles gives read access, so the cast is needed to set three different words after
        // Add wrote the same one everywhere. The list itself is not const.
        CubeTriangle& t = const_cast<CubeTriangle&>(list.GetTriangles()[0]);
        std::copy(row.words, row.words + 3, t.levels);
        const qnvCollectTriangleOptimizer optimizer;
        if (row.error != nullptr)
        {
            try
            {
                // If the call returns normally, the next line records the failure, and the checks
                // after the branch still run.
                optimizer.ConvertSubdivisionStep(list, row.size);
                ADD_FAILURE() << "no exception";
            }
            catch (const misc::qnException& error)
            {
                EXPECT_EQ(row.error, Narrow(error.GetMessage().c_str()));
            }
        }
        else
        {
            optimizer.ConvertSubdivisionStep(list, row.size);
            // The list takes over the new size on success, also when it started at 0.
            EXPECT_EQ(row.size, list.cubeSize);
        }
        // These checks run for both outcomes: after an exception the words and the level have to
        // be the ones from before the call.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(row.expected[k], list.GetTriangles()[0].levels[k]) << k;
        EXPECT_EQ(row.level, list.level);
    }
}

TEST(CollectTriangleRepair, GetVertexValueReadsWordsZeroToTwo)
{
    // Three different values make a mixed-up index visible.
    CubeTriangle t;
    t.levels[0] = 5;
    t.levels[1] = 6;
    t.levels[2] = 7;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::uint64_t(5 + i), GetVertexValue(t, i));
    // One index just past each end of the valid range 0 to 2; both have to raise the same
    // exception and not read beside the array.
    for (const int i : {3, -1})
    {
        SCOPED_TRACE(i);
        try
        {
            GetVertexValue(t, i);
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& error)
        {
            EXPECT_EQ("Index out of range!", Narrow(error.GetMessage().c_str()));
        }
    }
}

// ---------------------------------------------------------------- snapping

TEST(CollectTriangleRepair, SnapVertexTakesTheNeighboursPositionOnlyAcrossFacesZeroToTwoAtAnotherLevel)
{
    // One case: the z face the vertex lies on, the level of its own box and of the neighbours, and
    // whether the position may change.
    struct Row
    {
        const char* name;
        // Entry key coordinate c2 of the vertex (0: face -z, 32: face +z).
        std::int32_t c2;
        std::int32_t ownLevel;
        std::int32_t faceLevel;
        bool snaps;
    };
    // The first two rows swap the levels 1 and 2, so the snap must depend on the levels being
    // different, not on which side is finer. The third row takes the difference away; the last two
    // leave face 0 and must keep the position whatever the levels are.
    const Row rows[] = {{"face 0, neighbour at level 2", 0, 1, 2, true},
                        {"face 0, own level 2", 0, 2, 1, true},
                        {"face 0, both at level 1", 0, 1, 1, false},
                        {"face 3 keeps its position", 32, 1, 2, false},
                        {"face 3 keeps it at own level 2 too", 32, 2, 2, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // An x-nail point (axis 0) inside the y range, on a z face.
        Brenvik::EdgeVertexSet own, neighbour, across;
        // The key coordinate and the position describe the same place: 32 units of c2 stand for
        // 3.2 here, as 5 units of the y coordinate stand for 0.5.
        const float z = row.c2 == 0 ? 0.0f : 3.2f;
        own.insert(Brenvik::EdgeVertexEntry{40, {0, 5, row.c2, 7}, {0.75f, 0.5f, z}});
        // The same point as the face neighbour keeps it (c2 on its far side
        // for face 0, on its near side for face 3), 0.01 off.
        neighbour.insert(Brenvik::EdgeVertexEntry{41, {0, 5, 32, 7}, {0.76f, 0.5f, z}});
        across.insert(Brenvik::EdgeVertexEntry{42, {0, 5, 0, 7}, {0.76f, 0.5f, z}});
        // The context is built on a side map even though snapping here works with vertex sets, so
        // an empty one is enough. It is declared first and so outlives the context.
        CubeFaceSideMap map;
        RepairContext context(map);
        context.ownVertexSet = &own;
        context.ownSize = 32;
        context.ownLevel = row.ownLevel;
        // Every face gets a neighbour of the same size and level, faces 0 to 2 with the far-side
        // entry and faces 3 to 5 with the near-side one. A shifted point is therefore on offer for
        // face 3 as well, and the vertex staying put there is not just a missing partner.
        for (int f = 0; f < 6; ++f)
        {
            context.faceVertexSets[f] = f < 3 ? &neighbour : &across;
            context.neighbourSizes[f] = 32;
            context.faceLevels[f] = row.faceLevel;
        }
        // Lower corner first, then upper corner. A z of 0 or 3.2 puts the vertex exactly on one of
        // the two z faces, while x and y stay inside the box.
        const float box[6] = {0.0f, 0.0f, 0.0f, 3.2f, 3.2f, 3.2f};
        // Key 40 is the key of the entry in the own set, which ties the vertex to its coordinates
        // there.
        CubeTriangleVertex v = Vertex(40, 0, 20, 0.75f, 0.5f, z);
        qnvCollectTriangleOptimizer().SnapVertex(v, context, box);
        // The offset of 0.01 is far above the tolerance of the float comparison, so the two
        // outcomes cannot be confused.
        EXPECT_FLOAT_EQ(row.snaps ? 0.76f : 0.75f, v.position[0]);
        // A vertex without key is never moved.
        CubeTriangleVertex none = Vertex(0, 1, 20, 0.75f, 0.5f, z);
        qnvCollectTriangleOptimizer().SnapVertex(none, context, box);
        EXPECT_FLOAT_EQ(0.75f, none.position[0]);
    }
}

// ---------------------------------------------------------------- fans

// Three cube edges around one corner, pairwise in a common face.
std::array<std::int32_t, 3> CornerEdges()
{
    // The search tries each triple a < b < c of the 12 cube edges and takes the first whose pairs
    // share three different faces. Each edge then lies in two of these faces, so the three faces
    // touch one another and meet in a corner. Without the test for different faces, three edges of
    // one and the same face would pass too.
    for (std::int32_t a = 0; a < 12; ++a)
        for (std::int32_t b = a + 1; b < 12; ++b)
            for (std::int32_t c = b + 1; c < 12; ++c)
            {
                std::uint16_t f1 = 0, f2 = 0, f3 = 0;
                if (qnvCollectTriangleOptimizer::CommonFace(a, b, f1) &&
                    qnvCollectTriangleOptimizer::CommonFace(b, c, f2) &&
                    qnvCollectTriangleOptimizer::CommonFace(c, a, f3) && f1 != f2 && f2 != f3 && f1 != f3)
                    return {a, b, c};
            }
    // Three times -1 stands for no triple found.
    return {-1, -1, -1};
}

// One triangle of our own box and, on request, the sides a neighbour keeps along its edges. A test
// calls Split for the edges to be cut and then Repair, which changes the triangle list in place.
// Corner keys are 10, 20 and 30 and midpoint keys start at 100, so a vertex in the result can be
// traced to its source by its key.
struct FanScene
{
    FanScene()
    {
        const std::array<std::int32_t, 3> e = CornerEdges();
        // The local ids 0 to 2 matter: new vertices are numbered from the highest one in the list,
        // so the first fresh id is 3.
        v[0] = Vertex(10, 0, e[0], 1.0f, 0.0f, 0.0f);
        v[1] = Vertex(20, 1, e[1], 0.0f, 1.0f, 0.0f);
        v[2] = Vertex(30, 2, e[2], 0.0f, 0.0f, 1.0f);
        Add(ct.builder.GetTriangleList(), v[0], v[1], v[2], 1);
        // The same size that Repair gives the context as its own.
        ct.builder.GetTriangleList().cubeSize = 2;
        faces = misc::qnAutoPointer<CubeFaceSideMap>(new CubeFaceSideMap());
    }
    // The finer neighbour's edge from the start of triangle edge k through a
    // midpoint (key 100 + k) to its end, or only its first half; its boxes
    // rank finer (level 2) than ours (1) or alike.
    void Split(int k, bool whole = true, std::uint64_t level = 2)
    {
        const CubeTriangleVertex& a = v[k];
        const CubeTriangleVertex& b = v[(k + 1) % 3];
        std::uint16_t c = 0;
        // A failed ASSERT leaves only this method, which also has to return void for it. The test
        // itself would carry on with a scene that has no split.
        ASSERT_TRUE(qnvCollectTriangleOptimizer::CommonFace(a.edge(), b.edge(), c));
        // The neighbour sees the shared face from the other side, as the opposite face of its own
        // cube: face 1 becomes 4, face 5 becomes 2.
        const std::uint16_t other = std::uint16_t((c + 3) % 6);
        // The direction in which the sides are stored depends on the face. For k = 0 and common
        // face 1 the records lead 10 -> 100 -> 20 under face 4; for common face 4 they lead 20 ->
        // 100 -> 10 under face 1. Each record is filed under the key of its first vertex, so the
        // end of one side finds the next.
        const CubeTriangleVertex& start = c <= 2 ? a : b;
        const CubeTriangleVertex& end = c <= 2 ? b : a;
        // The local id of 50 and more belongs to the neighbour's numbering and must not survive
        // the repair. The position is a placeholder that the loop below fills.
        CubeTriangleVertex mid = Vertex(std::uint64_t(100 + k), 50 + k, start.edge(), 0, 0, 0);
        for (int q = 0; q < 3; ++q)
            mid.position[q] = 0.5f * (a.position[q] + b.position[q]);
        // Kept for the tests to compare with; an entry means something only after Split was called
        // for that edge.
        mids[k] = mid;
        (*faces)[CubeFaceSideKey{start.key, other}] = Side(start, mid, level, other);
        if (whole)
            (*faces)[CubeFaceSideKey{mid.key, other}] = Side(mid, end, level, other);
    }
    // Runs the repair with an empty own map, so the neighbour's sides are what can get an edge
    // cut. The result is returned as a copy and does not depend on the list in the scene.
    std::vector<CubeTriangle> Repair()
    {
        CubeFaceSideMap own;
        RepairContext context(own);
        context.ownSize = 2;
        // One map in one slot serves all cuts, because the face is part of each record's key.
        context.faceMaps[0] = faces;
        optimizer.RepairMesh(ct, context);
        const TrianglesList& list = ct.builder.GetTriangleList();
        return std::vector<CubeTriangle>(list.GetTriangles().begin(), list.GetTriangles().end());
    }
    qnvCollectTriangle ct;
    qnvCollectTriangleOptimizer optimizer;
    CubeTriangleVertex v[3];
    CubeTriangleVertex mids[3];
    misc::qnAutoPointer<CubeFaceSideMap> faces;
};

bool Holds(const CubeTriangle& t, const float (&p)[3])
{
    for (const CubeTriangleVertex& x : t.vertices)
        if (std::equal(p, p + 3, x.position))
            return true;
    return false;
}

TEST(CollectTriangleRepair, TheDefaultContextKeepsEveryTriangle)
{
    FanScene scene;
    // With an empty own map and no neighbour maps no edge can be flagged, so the triangle must
    // come back with its corners in the old order.
    CubeFaceSideMap own;
    RepairContext context(own);
    scene.optimizer.RepairMesh(scene.ct, context);
    const TrianglesList& list = scene.ct.builder.GetTriangleList();
    ASSERT_EQ(1u, list.GetTriangleCount());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(scene.v[k].key, list.GetTriangles()[0].vertices[k].key);
}

// Twice the vector area of a triangle, in double.
std::array<double, 3> Doubled(const CubeTriangle& t)
{
    // The cross product of the two sides starting at the first corner. For the scene's triangle
    // the sides are (-1, 1, 0) and (-1, 0, 1), which gives (1, 1, 1). The values of a flat fan add
    // up to that of the whole triangle, and a piece with reversed winding would subtract its
    // share.
    const float* a = t.vertices[0].position;
    const float* b = t.vertices[1].position;
    const float* c = t.vertices[2].position;
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double w[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

TEST(CollectTriangleRepair, TheDefaultContextWalksNoStepSoAFlaggedEdgeStaysUncut)
{
    // One case: the edges to split and the number of triangles the repair must leave.
    struct Row
    {
        const char* name;
        std::vector<int> flagged;
        std::size_t triangles;
    };
    // Own size 0: no triangle is kept by its level words, the edges are
    // flagged against the own map, and no walk may take a step, so a walk
    // appends only its closing triangle.
    const Row rows[] = {{"one flagged edge: the triangle again", {0}, 1},
                        {"another single edge", {2}, 1},
                        {"two flagged edges: three round the centroid", {0, 1}, 3},
                        {"three flagged edges: three round the centroid", {0, 1, 2}, 3}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FanScene scene;
        for (const int k : row.flagged)
            scene.Split(k);
        // Here the sides are handed in as the own map and no face map is set, the reverse of what
        // Repair does.
        RepairContext context(*scene.faces);
        scene.optimizer.RepairMesh(scene.ct, context);
        const TrianglesList& list = scene.ct.builder.GetTriangleList();
        ASSERT_EQ(row.triangles, list.GetTriangleCount());
        CubeTriangle original;
        for (int k = 0; k < 3; ++k)
            original.vertices[k] = scene.v[k];
        const std::array<double, 3> expected = Doubled(original);
        std::array<double, 3> sum = {0.0, 0.0, 0.0};
        // Adds up the area vectors of all pieces for the comparison with the original below.
        for (const CubeTriangle& t : list.GetTriangles())
        {
            const std::array<double, 3> n = Doubled(t);
            for (int q = 0; q < 3; ++q)
                sum[q] += n[q];
            // No midpoint of the neighbour's edges comes in.
            for (const CubeTriangleVertex& x : t.vertices)
                EXPECT_LT(x.key, 100u);
        }
        // Same orientation, same area: a rotation of the triangle or a fan
        // round an inner point.
        for (int q = 0; q < 3; ++q)
            EXPECT_NEAR(expected[q], sum[q], 1e-6) << q;
        // A single triangle may start at another corner but must keep the cyclic order: if it
        // starts with key 20, the shift is 1 and the keys 20, 30, 10 are expected. With three
        // triangles, each must contain exactly one vertex with edge number 99, the mark of the
        // centroid.
        if (row.triangles == 1)
        {
            const CubeTriangle& t = list.GetTriangles()[0];
            int shift = 0;
            // The bound is tested first, so no fourth corner is read when the first key belongs to
            // none of the three.
            while (shift < 3 && t.vertices[0].key != scene.v[shift].key)
                ++shift;
            ASSERT_LT(shift, 3);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(scene.v[(shift + k) % 3].key, t.vertices[k].key) << k;
        }
        else
            for (const CubeTriangle& t : list.GetTriangles())
                EXPECT_EQ(1, std::count_if(std::begin(t.vertices), std::end(t.vertices),
                                           [](const CubeTriangleVertex& x) { return x.edge() == 99; }));
    }
}

TEST(CollectTriangleRepair, OneFlaggedEdgeGivesAFanFromTheOppositeVertex)
{
    struct Row
    {
        const char* name;
        bool whole;
    };
    // The walk appends a triangle per record; where the records end the
    // closing triangle joins the last vertex to the edge's end.
    const Row rows[] = {{"the neighbour's two halves", true}, {"only the first half recorded", false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FanScene scene;
        scene.Split(0, row.whole);
        const std::vector<CubeTriangle> out = scene.Repair();
        // Both rows come to two triangles: two records give one each, while a single record gives
        // one and the closing triangle is the other.
        ASSERT_EQ(2u, out.size());
        for (const CubeTriangle& t : out)
        {
            EXPECT_TRUE(Holds(t, scene.v[2].position));
            EXPECT_TRUE(Holds(t, scene.mids[0].position));
        }
        // The corner the fan starts from depends on the direction of the stored sides, so either
        // end of the edge is accepted in the first triangle. The next check asks that corner 0 be
        // in exactly one of the two.
        EXPECT_TRUE(Holds(out[0], scene.v[0].position) || Holds(out[0], scene.v[1].position));
        EXPECT_NE(Holds(out[0], scene.v[0].position), Holds(out[1], scene.v[0].position));
        // The midpoint comes from a neighbour: a fresh local id after the
        // centroid's (3), which every flagged triangle draws first.
        for (const CubeTriangleVertex& x : out[0].vertices)
        {
            if (x.key == scene.mids[0].key)
            {
                // Id 3 is used up although this fan contains no centroid. The neighbour's own id,
                // 50, must be gone.
                EXPECT_EQ(4u, std::uint32_t(x.index));
            }
        }
    }
}

// A neighbour box of our rank can still be finer along the shared face (a
// flat box beside a tall one): its edges lead from our edge's start through
// a midpoint to our edge's end, and our edge takes the midpoint. Edges that
// do not reach our end leave the triangle whole.
TEST(CollectTriangleRepair, AnEdgeIsCutWhereANeighbourOfEqualRankLeadsThroughTheFaceToItsEnd)
{
    struct Row
    {
        const char* name;
        bool whole;
        std::size_t triangles;
    };
    // The half-recorded edge is where equal rank differs from a finer neighbour: in the test
    // before, the first half alone already cut the edge, here the triangle has to stay in one
    // piece.
    const Row rows[] = {{"both halves: cut at the midpoint", true, 2},
                        {"only the first half: kept", false, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FanScene scene;
        // Level 1 is the rank of our own triangle.
        scene.Split(0, row.whole, 1);
        const std::vector<CubeTriangle> out = scene.Repair();
        ASSERT_EQ(row.triangles, out.size());
        // Two pieces meet at the midpoint if the edge was cut; zero shows that the midpoint left
        // no trace in a triangle that was kept.
        const int holding = static_cast<int>(std::count_if(
            out.begin(), out.end(), [&](const CubeTriangle& t) { return Holds(t, scene.mids[0].position); }));
        EXPECT_EQ(row.whole ? 2 : 0, holding);
        for (const CubeTriangle& t : out)
            EXPECT_TRUE(Holds(t, scene.v[2].position));
    }
}

TEST(CollectTriangleRepair, ThreeFlaggedEdgesGiveACentroidFan)
{
    FanScene scene;
    for (int k = 0; k < 3; ++k)
        scene.Split(k);
    const std::vector<CubeTriangle> out = scene.Repair();
    // Each of the three edges falls into two halves, and each half forms a triangle with the
    // centroid: 3 * 2 = 6.
    ASSERT_EQ(6u, out.size());
    // Formed in float with the rounded third, since the comparison below is exact. A centroid
    // computed in double or by dividing could differ in the last bit.
    const float centroid[3] = {(1.0f + 0.0f + 0.0f) * 0.33333334f, (0.0f + 1.0f + 0.0f) * 0.33333334f,
                               (0.0f + 0.0f + 1.0f) * 0.33333334f};
    for (const CubeTriangle& t : out)
    {
        ASSERT_TRUE(Holds(t, centroid));
        for (const CubeTriangleVertex& x : t.vertices)
            if (std::equal(centroid, centroid + 3, x.position))
            {
                // Edge number 99 and the first fresh local id (the list's
                // highest was 2).
                EXPECT_EQ(99, x.edge());
                // The same id in all six triangles: the fan shares one centroid vertex and does
                // not number it anew for each piece.
                EXPECT_EQ(3u, std::uint32_t(x.index));
            }
    }
    // Each midpoint belongs to the two halves of its edge and to no other triangle.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(2, std::count_if(out.begin(), out.end(),
                                   [&](const CubeTriangle& t) { return Holds(t, scene.mids[k].position); }));
}

// ---------------------------------------------------------------- pool

qnvFieldRenderSubVolumes3d<> Grid(std::int32_t x, std::int32_t y, std::int32_t z)
{
    // For two cubes the axis is set up with 64 and 63.0, and with sub-volumes of size 32 the grid
    // counts 2 along it, which the first pool test asserts.
    const auto axis = [](std::int32_t cubes)
    { return ArdevalUtil::qnFieldCoordinateScaling(32 * cubes, 1.0f, float(32 * cubes - 1), 0.0f); };
    return qnvFieldRenderSubVolumes3d<>(axis(x), axis(y), axis(z), 32);
}

// A batch of collect triangles for the cells, as the pass sets them up
// (no triangles).
void SetUpBatch(qnvCollectTrianglePool::CollectTriangles& batch, const std::vector<std::array<std::int32_t, 3>>& cells)
{
    // The batch must already hold at least as many elements as there are cells, since it is
    // indexed without a check; the tests call FillWithFree with the same number first. The builder
    // is reset because an element can come from the free list and still carry an earlier pass.
    for (std::size_t e = 0; e < cells.size(); ++e)
    {
        batch[e]->ResetBuilder();
        batch[e]->SetSubVolumeIndex(cells[e][0], cells[e][1], cells[e][2]);
        batch[e]->size = 32;
    }
}

// Adds nothing of its own; it gives the pool tests the log capture and the settings access of the
// base class.
class CollectTrianglePoolTest : public stocktest::StockLogTest
{
};

TEST_F(CollectTrianglePoolTest, TwoMutualNeighboursInOneBatchAreBothReturnedWithTheLogLines)
{
    ShowDebugMessages();
    const qnvFieldRenderSubVolumes3d<> grid = Grid(2, 1, 1);
    ASSERT_EQ(2, grid.GetCountX());
    ASSERT_EQ(1, grid.GetCountY());
    qnvCollectTrianglePool pool(grid);
    pool.m_debug = true;
    // Cleaning up a fresh pool must stay silent: the expected log begins with the line of
    // FillWithFree.
    pool.CleanUp();
    qnvCollectTrianglePool::CollectTriangles batch;
    pool.FillWithFree(batch, 2);
    SetUpBatch(batch, {{0, 0, 0}, {1, 0, 0}});
    // The raw pointers serve to recognise the elements later; ownership stays with the batch and
    // the pool.
    const std::vector<qnvCollectTriangle*> sent = {batch[0].Get(), batch[1].Get()};
    pool.RepairTVertices(batch, 2);
    pool.FillWithFinished(batch, false);
    ASSERT_EQ(2u, batch.size());
    EXPECT_TRUE(pool.GetPending().empty());
    EXPECT_NE(std::find(sent.begin(), sent.end(), batch[0].Get()), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), batch[1].Get()), sent.end());
    // Two elements are well below the limit of 40, so no shrink line may appear in the log.
    pool.ShrinkFreePool(batch, 40);
    // The two numbers after a cell show the order of the work. For [0,0,0] they go from 1, 1 at
    // its insertion to 0, 1 once the neighbour has arrived, and to 0, 0 after both are repaired.
    // Neither is removed before that, because a repair still needs the other's data.
    const std::vector<std::string> expected = {"CTPOOL::FillWithFree, reused 0",
                                               "CTPOOL: CREATED NEW CTs: 2, total: 2",
                                               "CTPOOL: insert [0,0,0] 1, 1",
                                               "CTPOOL: insert [1,0,0] 0, 1",
                                               "CTPOOL: repair immediately!",
                                               "CTPOOL: repair [1,0,0] 0, 1",
                                               "CTPOOL: repair [0,0,0] 0, 1",
                                               "CTPOOL: remove [1,0,0] 0, 0",
                                               "CTPOOL: remove [0,0,0] 0, 0",
                                               "CTPOOL::FillWithFinished, finished 2"};
    EXPECT_EQ(expected, LogLines());
}

TEST_F(CollectTrianglePoolTest, TheLogLinesNeedBothSwitches)
{
    ShowDebugMessages();
    // All four combinations of the two switches; log lines are expected in one of them only.
    for (const bool debug : {false, true})
        for (const bool show : {false, true})
        {
            SCOPED_TRACE(std::string(debug ? "pool logging" : "no pool logging") + (show ? ", show" : ", no show"));
            // Overrides what ShowDebugMessages set for this round. The log is emptied right after,
            // so that lines of an earlier round cannot count.
            Settings()->m_ShowDebugMessages.value = show;
            ClearLog();
            const qnvFieldRenderSubVolumes3d<> grid = Grid(1, 1, 1);
            qnvCollectTrianglePool pool(grid);
            pool.m_debug = debug;
            qnvCollectTrianglePool::CollectTriangles batch;
            pool.FillWithFree(batch, 1);
            SetUpBatch(batch, {{0, 0, 0}});
            pool.RepairTVertices(batch, 2);
            pool.FillWithFinished(batch, true);
            EXPECT_EQ(debug && show, !LogLines().empty());
        }
}

TEST_F(CollectTrianglePoolTest, ALoneSubVolumeIsRemovedImmediately)
{
    ShowDebugMessages();
    const qnvFieldRenderSubVolumes3d<> grid = Grid(1, 1, 1);
    qnvCollectTrianglePool pool(grid);
    pool.m_debug = true;
    qnvCollectTrianglePool::CollectTriangles batch;
    pool.FillWithFree(batch, 1);
    SetUpBatch(batch, {{0, 0, 0}});
    qnvCollectTriangle* sent = batch[0].Get();
    // Drops the lines about creating the element, so the comparison covers the repair call alone.
    ClearLog();
    pool.RepairTVertices(batch, 2);
    // With no neighbour in the grid both numbers are 0 from the start, and the element skips the
    // repair step.
    const std::vector<std::string> expected = {"CTPOOL: insert [0,0,0] 0, 0", "CTPOOL: remove immediately! 0, 0"};
    EXPECT_EQ(expected, LogLines());
    pool.FillWithFinished(batch, false);
    ASSERT_EQ(1u, batch.size());
    EXPECT_EQ(sent, batch[0].Get());
}

TEST_F(CollectTrianglePoolTest, ANeighbourNotTriangulatedKeepsTheSubVolumePendingUntilTheLastBatch)
{
    ShowDebugMessages();
    const qnvFieldRenderSubVolumes3d<> grid = Grid(2, 1, 1);
    qnvCollectTrianglePool pool(grid);
    pool.m_debug = true;
    qnvCollectTrianglePool::CollectTriangles batch;
    pool.FillWithFree(batch, 1);
    // Cell [1,0,0] exists in the grid but never gets an element, so [0,0,0] has a neighbour to
    // wait for.
    SetUpBatch(batch, {{0, 0, 0}});
    pool.RepairTVertices(batch, 2);
    pool.FillWithFinished(batch, false);
    // The batch is emptied even when nothing is finished; the caller gets back what is ready and
    // not what it sent.
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(1u, pool.GetPending().size());
    ClearLog();
    // The flag for the last batch forces the waiting element out. It is repaired although its
    // neighbour is still missing, hence the unchanged 1, 1 in the log.
    pool.FillWithFinished(batch, true);
    ASSERT_EQ(1u, batch.size());
    EXPECT_TRUE(pool.GetPending().empty());
    const std::vector<std::string> expected = {"CTPOOL::FillWithFinished, finished 0", "Force finished: 1",
                                               "[0,0,0]", "CTPOOL: repair [0,0,0] 1, 1"};
    EXPECT_EQ(expected, LogLines());
    // The next pass finds nothing left.
    ClearLog();
    pool.CleanUp();
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(CollectTrianglePoolTest, CleanUpReportsWhatAPassLeftBehind)
{
    ShowDebugMessages();
    const qnvFieldRenderSubVolumes3d<> grid = Grid(2, 1, 1);
    qnvCollectTrianglePool pool(grid);
    pool.m_debug = true;
    qnvCollectTrianglePool::CollectTriangles batch;
    pool.FillWithFree(batch, 2);
    // Both elements name the same cell, which mode 0 accepts; in the pending path a repeated cell
    // can end in an exception, as the last test shows.
    SetUpBatch(batch, {{0, 0, 0}, {0, 0, 0}});
    // Mode 0 queues both; the second batch is never asked for them. One is
    // parked in mode 2 on another pool state below.
    pool.RepairTVertices(batch, 0);
    ClearLog();
    pool.CleanUp();
    // The list must hold this single line: nothing was parked in mode 0, so there is no report
    // about pending elements.
    EXPECT_EQ(std::vector<std::string>{
                  "qnqnvCollectTrianglePool::CleanUp need to clean up => m_NextRenderedSubVolumes.size() ==2"},
              LogLines());
    // The second half runs on the same pool. That its report names the pending element alone shows
    // that the first CleanUp really emptied the queue.
    pool.FillWithFree(batch, 1);
    SetUpBatch(batch, {{0, 0, 0}});
    pool.RepairTVertices(batch, 2);
    ClearLog();
    pool.CleanUp();
    EXPECT_EQ(
        std::vector<std::string>{"qnqnvCollectTrianglePool::CleanUp need to clean up => m_pendingCTs.size() ==1"},
        LogLines());
}

TEST_F(CollectTrianglePoolTest, ModeZeroReturnsTheBatchInArrayOrder)
{
    const qnvFieldRenderSubVolumes3d<> grid = Grid(2, 2, 1);
    qnvCollectTrianglePool pool(grid);
    qnvCollectTrianglePool::CollectTriangles batch;
    pool.FillWithFree(batch, 4);
    // The cells are deliberately out of grid order, so a result sorted by cell would not match the
    // order sent.
    SetUpBatch(batch, {{1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    std::vector<qnvCollectTriangle*> sent;
    for (const auto& ct : batch)
        sent.push_back(ct.Get());
    pool.RepairTVertices(batch, 0);
    pool.FillWithFinished(batch, false);
    // Has to stop the test on a mismatch, because the loop indexes both arrays with one counter.
    ASSERT_EQ(sent.size(), batch.size());
    for (std::size_t e = 0; e < sent.size(); ++e)
        EXPECT_EQ(sent[e], batch[e].Get()) << e;
}

TEST_F(CollectTrianglePoolTest, FillWithFreeReusesTheFirstOfTheFreeList)
{
    ShowDebugMessages();
    const qnvFieldRenderSubVolumes3d<> grid = Grid(1, 1, 1);
    qnvCollectTrianglePool pool(grid);
    pool.m_debug = true;
    qnvCollectTrianglePool::CollectTriangles batch;
    pool.FillWithFree(batch, 50);
    // Handing the batch back is how the free list gets its 50 elements; the limit of 100 lets all
    // of them stay.
    pool.ShrinkFreePool(batch, 100);
    ASSERT_EQ(50u, pool.GetFreeList().size());
    std::vector<qnvCollectTriangle*> free;
    for (const auto& ct : pool.GetFreeList())
        free.push_back(ct.Get());
    ClearLog();
    pool.FillWithFree(batch, 20);
    ASSERT_EQ(20u, batch.size());
    for (std::size_t e = 0; e < 20; ++e)
        EXPECT_EQ(free[e], batch[e].Get()) << e;
    EXPECT_EQ(30u, pool.GetFreeList().size());
    // Elements 0 to 19 went out, so the former number 20 now leads the list.
    EXPECT_EQ(free[20], pool.GetFreeList().front().Get());
    // With 50 free and 20 wanted nothing new is made, and the line about created elements must be
    // missing.
    EXPECT_EQ(std::vector<std::string>{"CTPOOL::FillWithFree, reused 20"}, LogLines());
}

TEST_F(CollectTrianglePoolTest, ShrinkFreePoolPutsTheReturnedFirstAndCutsToTheLimit)
{
    ShowDebugMessages();
    const qnvFieldRenderSubVolumes3d<> grid = Grid(1, 1, 1);
    qnvCollectTrianglePool pool(grid);
    pool.m_debug = true;
    qnvCollectTrianglePool::CollectTriangles batch;
    pool.FillWithFree(batch, 45);
    pool.ShrinkFreePool(batch, 100);
    std::vector<qnvCollectTriangle*> old;
    for (const auto& ct : pool.GetFreeList())
        old.push_back(ct.Get());
    // Ten fresh ones besides the 45 free.
    qnvCollectTrianglePool::CollectTriangles returned;
    // These are made outside the pool, so none of them can be mistaken for one of the 45 already
    // in the free list.
    for (int e = 0; e < 10; ++e)
        returned.emplace_back(new qnvCollectTriangle());
    std::vector<qnvCollectTriangle*> ten;
    for (const auto& ct : returned)
        ten.push_back(ct.Get());
    ClearLog();
    // 10 returned and 45 free make 55; the limit leaves the ten and the first 30 of the old ones,
    // and the last 15 old ones go.
    pool.ShrinkFreePool(returned, 40);
    EXPECT_TRUE(returned.empty());
    ASSERT_EQ(40u, pool.GetFreeList().size());
    for (std::size_t e = 0; e < 10; ++e)
        EXPECT_EQ(ten[e], pool.GetFreeList()[e].Get()) << e;
    // Position 10 holds old element 0 and position 39 old element 29. The pointers to the dropped
    // elements are not looked at any more.
    for (std::size_t e = 10; e < 40; ++e)
        EXPECT_EQ(old[e - 10], pool.GetFreeList()[e].Get()) << e;
    EXPECT_EQ(std::vector<std::string>{"CTPOOL: shrink free pool from 55 to 40"}, LogLines());
}

TEST_F(CollectTrianglePoolTest, TheSameCellInsertedTwiceThrows)
{
    // Cells 0, 1, 2 along x: 1 is parked, 0 repaired at once (its only
    // neighbour is there) and parked until 1 is done; 1 again finds 0 with
    // no neighbour missing.
    const qnvFieldRenderSubVolumes3d<> grid = Grid(3, 1, 1);
    qnvCollectTrianglePool pool(grid);
    qnvCollectTrianglePool::CollectTriangles batch;
    pool.FillWithFree(batch, 3);
    SetUpBatch(batch, {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}});
    // Elements are inserted one by one here, so that the state between two insertions can be
    // checked. Cell 1 has two neighbours, 0 and 2, and waits for both.
    pool.InsertNewPendingElement(batch[0]);
    pool.InsertNewPendingElement(batch[1]);
    // Cell 2 never arrives, so cell 1 cannot be finished and cell 0 has to stay beside it.
    ASSERT_EQ(2u, pool.GetPending().size());
    try
    {
        // Cell 0 would have to count down its missing neighbours once more, but that count is
        // already 0 since the first element for cell 1 was there.
        pool.InsertNewPendingElement(batch[2]);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ("Unexpected 0 in qnvCollectTrianglePool::InsertNewPendingElement!",
                  Narrow(error.GetMessage().c_str()));
    }
}
} // namespace CollectTriangleRepairTest
} // namespace collect_triangle_repair_test
