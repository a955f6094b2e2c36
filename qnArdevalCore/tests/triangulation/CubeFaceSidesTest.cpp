// The cube-face sides a triangle list gives its repair: which sides are
// recorded, their face and direction, the key they go under, the first of
// equal keys kept, and the map sized once for three sides per triangle.
#include "../../../bench/ExtFieldSurfaceBenchStock.h"
#include "triangulation/CollectTriangleHarness.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangleOptimizer.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace cube_face_sides_test
{
using namespace Ardeval;
using Brenvik::CubeTriangle;
using Brenvik::CubeTriangleVertex;
using TrianglesList = Brenvik::BuildCubeTrianglesTriangleList;

CubeTriangleVertex Vertex(std::uint64_t link, std::int32_t edge)
{
    CubeTriangleVertex v;
    v.key = link;
    v.index = 0;
    v.cell = edge;
    v.position[0] = float(link);
    return v;
}

// Vertices with links 10, 11, 12 on the given edges; steps 1, 2, 3.
void Add(TrianglesList& list, std::int32_t e0, std::int32_t e1, std::int32_t e2, std::uint64_t base = 10)
{
    const CubeTriangleVertex v[3] = {Vertex(base, e0), Vertex(base + 1, e1), Vertex(base + 2, e2)};
    for (const CubeTriangleVertex& x : v)
        list.AddTriangle(x);
    CubeTriangle& t = list.AppendTriangle();
    for (int k = 0; k < 3; ++k)
    {
        t.vertices[k] = v[k];
        t.levels[k] = std::uint64_t(k + 1);
    }
}

const CubeFaceSide* Find(const CubeFaceSideMap& map, std::uint64_t link, std::uint16_t face)
{
    const auto found = map.find(CubeFaceSideKey{link, face});
    return found == map.end() ? nullptr : &found->second;
}

TEST(CubeFaceSides, AnEmptyListEmptiesAFilledMap)
{
    TrianglesList one;
    Add(one, 4, 5, 8);
    CubeFaceSideMap map;
    qnvCollectTriangleOptimizer().CollectCubeFaceSides(one, map);
    EXPECT_EQ(3u, map.size());
    const TrianglesList none;
    qnvCollectTriangleOptimizer().CollectCubeFaceSides(none, map);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(CubeFaceSideMap::SlotsFor(0), map.bucket_count());
}

TEST(CubeFaceSides, LowFacesKeepTheSideHighFacesTurnIt)
{
    struct Case
    {
        std::int32_t edges[3];
        std::uint16_t face;
        // Links the three records are keyed by, side 0, 1, 2.
        std::uint64_t keys[3];
    };
    for (const Case& c : {Case{{4, 5, 8}, 0, {10, 11, 12}}, Case{{6, 7, 9}, 3, {11, 12, 10}}})
    {
        TrianglesList list;
        Add(list, c.edges[0], c.edges[1], c.edges[2]);
        CubeFaceSideMap map;
        qnvCollectTriangleOptimizer().CollectCubeFaceSides(list, map);
        ASSERT_EQ(3u, map.size());
        for (int side = 0; side < 3; ++side)
        {
            const CubeFaceSide* r = Find(map, c.keys[side], c.face);
            ASSERT_NE(nullptr, r) << side;
            EXPECT_EQ(c.face, r->face);
            EXPECT_EQ(std::uint64_t(side + 1), r->level);
            const std::uint64_t start = 10 + std::uint64_t(side), end = 10 + std::uint64_t((side + 1) % 3);
            EXPECT_EQ(c.face < 3 ? start : end, r->first.key);
            EXPECT_EQ(c.face < 3 ? end : start, r->second.key);
            // Copied whole.
            EXPECT_FLOAT_EQ(float(r->first.key), r->first.position[0]);
        }
    }
}

TEST(CubeFaceSides, SidesWithoutACommonFaceOrOffTheEdgesAreLeftOut)
{
    TrianglesList list;
    // 0 and 6 share no face; 99 lies on no edge; 12 is not an edge either.
    Add(list, 0, 6, 99);
    Add(list, 12, 4, 4, 20);
    CubeFaceSideMap map;
    qnvCollectTriangleOptimizer().CollectCubeFaceSides(list, map);
    // Only the side 21 -> 22 on edge 4 (its first face 2) is left.
    ASSERT_EQ(1u, map.size());
    const CubeFaceSide* r = Find(map, 21, 2);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(22u, r->second.key);
}

TEST(CubeFaceSides, OneEdgeGivesItsFirstFaceAndEitherOrderTheSameFace)
{
    struct Case
    {
        std::int32_t a, b;
        std::uint16_t face;
    };
    for (const Case& c : {Case{5, 5, 0}, Case{3, 3, 5}, Case{4, 8, 0}, Case{8, 4, 0}})
    {
        const CubeFaceSide r(Vertex(1, c.a), Vertex(2, c.b), 7);
        EXPECT_EQ(c.face, r.face) << c.a << " " << c.b;
        EXPECT_EQ(c.face < 3 ? 1u : 2u, r.first.key);
        EXPECT_EQ(7u, r.level);
    }
}

TEST(CubeFaceSides, TheFirstOfEqualKeysStaysAndTheMapIsSizedOnce)
{
    TrianglesList list;
    Add(list, 4, 5, 8);
    // Vertex 0 again with link 10 on face 0: sides keyed (10, 0) twice.
    Add(list, 4, 5, 8, 10);
    for (int k = 0; k < 40; ++k)
        Add(list, 4, 5, 8, 100 + 3 * std::uint64_t(k));
    CubeFaceSideMap map;
    // A map that held more keeps nothing of it.
    TrianglesList big;
    for (int k = 0; k < 400; ++k)
        Add(big, 4, 5, 8, 5000 + 3 * std::uint64_t(k));
    qnvCollectTriangleOptimizer().CollectCubeFaceSides(big, map);
    qnvCollectTriangleOptimizer().CollectCubeFaceSides(list, map);
    EXPECT_EQ(3u + 120u, map.size());
    EXPECT_EQ(CubeFaceSideMap::SlotsFor(3 * list.GetTriangleCount()), map.bucket_count());
    const CubeFaceSide* r = Find(map, 10, 0);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1u, r->level);
    EXPECT_EQ(nullptr, Find(map, 5000, 0));
}

// Every render sub-volume's finished triangle list with its grid index and size.
class SubVolumeLists final : public qnPrimitivesHandler
{
public:
    struct Entry
    {
        std::uint64_t size = 0;
        std::uint64_t start[3] = {0, 0, 0};
        TrianglesList list;
    };
    void HandlePrimitives(qnvCollectTriangle& collectTriangle) override
    {
        collectTriangle.builder.TriangulateCycleCollection();
        Entry& e = entries[{collectTriangle.subVolumeIndex[0], collectTriangle.subVolumeIndex[1],
                            collectTriangle.subVolumeIndex[2]}];
        e.size = collectTriangle.size;
        for (int k = 0; k < 3; ++k)
            e.start[k] = collectTriangle.start[k];
        e.list = collectTriangle.builder.GetTriangleList();
    }
    std::map<std::array<std::int32_t, 3>, Entry> entries;
};

// The oracle over the pocket's sub-volumes: a side one of two neighbours of
// equal size records on their shared face is found under the key the repair
// looks up (the record's first link, the opposite face) in the other's map,
// with the same two links.
TEST(CubeFaceSides, NeighboursRecordTheirSharedFaceAlike)
{
    const std::unique_ptr<qnvEngine> engine = extfieldsurfacebench::MakePocketEngine(3, 0.5f);
    ArdevalUtil::qnFieldCoordinateScaling scalings[3];
    engine->GetExtFieldWorkpiece()->GetFieldScaling(scalings[0], scalings[1], scalings[2]);
    SubVolumeLists lists;
    collecttriangletest::Prepare(*engine->GetExtFieldWorkpiece(), lists);
    ASSERT_GT(lists.entries.size(), 8u);
    const qnvCollectTriangleOptimizer optimiser;
    std::map<std::array<std::int32_t, 3>, CubeFaceSideMap> maps;
    for (const auto& e : lists.entries)
        optimiser.CollectCubeFaceSides(e.second.list, maps[e.first]);
    // The face towards the neighbour with the higher index along x, y, z.
    const std::uint16_t high[3] = {4, 5, 3};
    std::size_t checked = 0, pairs = 0;
    for (const auto& a : lists.entries)
        for (int axis = 0; axis < 3; ++axis)
        {
            std::array<std::int32_t, 3> at = a.first;
            ++at[std::size_t(axis)];
            const auto b = lists.entries.find(at);
            if (b == lists.entries.end() || b->second.size != a.second.size)
                continue;
            ++pairs;
            const std::uint16_t faces[2] = {high[axis], std::uint16_t((high[axis] + 3) % 6)};
            // The shared face's plane: the first nail of b along the axis.
            const float plane = scalings[axis].GetCoordinate(std::int32_t(b->second.start[axis]));
            const auto onPlane = [&](const CubeFaceSide& side)
            {
                return std::fabs(side.first.position[axis] - plane) < 1e-4f &&
                       std::fabs(side.second.position[axis] - plane) < 1e-4f;
            };
            const CubeFaceSideMap* sides[2] = {&maps[a.first], &maps[b->first]};
            for (int one = 0; one < 2; ++one)
                for (const CubeFaceSideMap::value_type& r : sides[one]->Values())
                {
                    if (r.second.face != faces[one] || !onPlane(r.second))
                        continue;
                    const std::uint16_t other = std::uint16_t((r.second.face + 3) % 6);
                    const CubeFaceSide* found = Find(*sides[1 - one], r.second.first.key, other);
                    ASSERT_NE(nullptr, found) << "sub-volume " << a.first[0] << "," << a.first[1] << ","
                                              << a.first[2] << " axis " << axis << " side " << one;
                    EXPECT_EQ(r.second.first.key, found->first.key);
                    EXPECT_EQ(r.second.second.key, found->second.key);
                    ++checked;
                }
        }
    EXPECT_GT(pairs, 4u);
    EXPECT_GT(checked, 100u);
}
} // namespace cube_face_sides_test
