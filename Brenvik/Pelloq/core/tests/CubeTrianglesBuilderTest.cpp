// The cube-triangle builder case by case: its triangle and edge lists, the
// cycle cache (counted through the topology's build count and a recording
// cycle filter), parking by feature vertices, Reset and the numbering,
// emission rules; then the cycle triangulations by their marked vertices on
// hand-made cycles whose triangles are known in advance.
#include <Brenvik/CubeTrianglesBuilder.h>

#include <qnArdevalCore/rendering/qnTriangulationFilter.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace cube_triangles_builder_test
{

namespace CubeTrianglesBuilderTest
{
using namespace Brenvik;

struct Vec3
{
    float x, y, z;
};

// Divides by the length, so v must not be zero: a zero vector would come back as NaN.
Vec3 Unit(Vec3 v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

// All 64 bits set marks a missing id. AddTriangle and AddCubeTriangle are expected to throw on it.
constexpr std::uint64_t kNoId = ~std::uint64_t(0);

// Vertex records that keep their addresses.
class RecordStore
{
public:
    // The caller keeps bare pointers to the record, in a VertexRef for example. Appending to a
    // std::deque leaves existing elements where they are, which a vector would not promise. Moving
    // the store keeps the pointers good too; a copy would hold records of its own and leave them
    // on the old ones. The members not set here keep their defaults.
    Ardeval::qnvNailPoint& Make(Vec3 p, Vec3 n, std::uint32_t colour, std::uint64_t id)
    {
        m_records.emplace_back();
        Ardeval::qnvNailPoint& r = m_records.back();
        r.position[0] = p.x;
        r.position[1] = p.y;
        r.position[2] = p.z;
        r.normal[0] = n.x;
        r.normal[1] = n.y;
        r.normal[2] = n.z;
        r.colour = colour;
        r.index = id;
        return r;
    }

private:
    std::deque<Ardeval::qnvNailPoint> m_records;
};

// Exact comparison, meant for positions that were copied and not computed again. It treats -0 as
// 0, and a NaN coordinate equals nothing.
bool SamePoint(const float* a, Vec3 b)
{
    return a[0] == b.x && a[1] == b.y && a[2] == b.z;
}

// ---------------------------------------------------------------- lists

Ardeval::qnvNailPoint WithId(std::uint64_t id)
{
    Ardeval::qnvNailPoint r;
    r.index = id;
    return r;
}

// Numbers the corners consecutively: five triangles from 20 on carry the ids 20 to 34.
void AppendTriangles(BuildCubeTrianglesTriangleList& list, int count, std::uint64_t firstId)
{
    for (int k = 0; k < count; ++k)
    {
        CubeTriangle& t = list.AppendTriangle();
        for (int c = 0; c < 3; ++c)
        {
            t.vertices[c].index = firstId + std::uint64_t(3 * k + c);
            // AppendTriangle creates the triangle and AddTriangle takes one vertex into the id
            // range. They are separate calls, so without this one the range would stay empty.
            list.AddTriangle(t.vertices[c]);
        }
    }
}

// Triangles by their corner positions; the level word tells them apart.
void AppendAt(BuildCubeTrianglesTriangleList& list, Vec3 a, Vec3 b, Vec3 c, std::uint64_t tag)
{
    CubeTriangle& t = list.AppendTriangle();
    const Vec3 p[3] = {a, b, c};
    for (int k = 0; k < 3; ++k)
    {
        t.vertices[k].position[0] = p[k].x;
        t.vertices[k].position[1] = p[k].y;
        t.vertices[k].position[2] = p[k].z;
        // The tag goes into levels because the list carries it along untouched, and Tags can then
        // tell which triangles survived. No ids are set and the id range is left alone.
        t.levels[k] = tag;
    }
}

// Reads one corner's level, which is enough because AppendAt gives the three corners the same tag.
std::vector<std::uint64_t> Tags(const BuildCubeTrianglesTriangleList& list)
{
    std::vector<std::uint64_t> tags;
    for (const CubeTriangle& t : list.GetTriangles())
        tags.push_back(t.levels[0]);
    return tags;
}

// A triangle in an axis plane and one with its corners in the opposite
// order, from any corner on, go together; copies in the same order or with
// another corner stay, in their order; each triangle pairs once.
TEST(CubeTrianglesBuilderList, OppositePairsAreRemovedAndTheRestKeepTheirOrder)
{
    // a, b, c and e lie in z = 0 and d above it, so a, b, d lies in y = 0 while b, c, d lies in no
    // axis plane.
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, d{0, 0, 1}, e{1, 1, 0}, minusZero{-0.0f, 0, 0};
    const struct
    {
        const char* name;
        std::vector<std::array<Vec3, 3>> triangles;
        std::vector<std::uint64_t> kept;
    } cases[] = {
        {"reversed from each corner", {{a, b, c}, {a, c, b}, {b, a, c}, {c, b, a}}, {2, 3}},
        {"a pair around another triangle", {{a, b, c}, {a, b, d}, {c, b, a}}, {1}},
        {"the same order twice stays", {{a, b, c}, {b, c, a}}, {0, 1}},
        {"one reversed of two copies", {{a, b, c}, {a, b, c}, {a, c, b}}, {1}},
        {"another corner stays", {{a, b, c}, {a, e, b}, {a, c, e}}, {0, 1, 2}},
        {"minus zero is zero", {{a, b, c}, {minusZero, c, b}}, {}},
        {"two fins", {{a, b, c}, {b, e, c}, {c, e, b}, {c, b, a}, {a, b, d}}, {4}},
        // Only a triangle in an axis plane (a cube face) can be a fin.
        {"off the axis planes", {{b, c, d}, {d, c, b}}, {0, 1}},
        {"empty", {}, {}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        BuildCubeTrianglesTriangleList list;
        for (std::size_t k = 0; k < row.triangles.size(); ++k)
            AppendAt(list, row.triangles[k][0], row.triangles[k][1], row.triangles[k][2], k);
        std::vector<BuildCubeTrianglesTriangleList::PairEntry> scratch;
        // The result counts triangles, not pairs. In the first row triangle 1 cancels 0, while 2
        // and 3 run the same way round as 1 and find no partner, so 4 - 2 = 2 are removed. With
        // two copies and one reversal, the earlier copy goes.
        EXPECT_EQ(row.triangles.size() - row.kept.size(), list.RemoveOppositePairs(scratch));
        EXPECT_EQ(row.kept, Tags(list));
    }
    // Triangles appended later pair with the earlier ones.
    BuildCubeTrianglesTriangleList list;
    // One scratch vector serves both calls, so whatever the first leaves in it must not affect the
    // second.
    std::vector<BuildCubeTrianglesTriangleList::PairEntry> scratch;
    AppendAt(list, a, b, c, 0);
    EXPECT_EQ(0u, list.RemoveOppositePairs(scratch));
    AppendAt(list, b, a, c, 1);
    AppendAt(list, a, b, d, 2);
    // Triangle 0 was examined by the earlier call and found no partner; it has to remain available
    // for triangle 1, which comes later.
    EXPECT_EQ(2u, list.RemoveOppositePairs(scratch));
    EXPECT_EQ(std::vector<std::uint64_t>{2}, Tags(list));
}

// The builder removes the fin two cells leave in their common face.
TEST(CubeTrianglesBuilderList, TheBuilderRemovesFins)
{
    CubeTrianglesBuilder builder(1, 0, 1);
    BuildCubeTrianglesTriangleList& list = builder.GetTriangleList();
    AppendAt(list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0);
    AppendAt(list, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1);
    AppendAt(list, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, 2);
    // Triangles 0 and 2 have the same corners in z = 0 in opposite order. Triangle 1 lies in y = 0
    // and stays.
    builder.RemoveFins();
    EXPECT_EQ(std::vector<std::uint64_t>{1}, Tags(list));
}

TEST(CubeTrianglesBuilderList, CountsTrianglesAndTheirIdRange)
{
    BuildCubeTrianglesTriangleList list;
    EXPECT_EQ(0u, list.GetTriangleCount());
    // The empty range is inverted, with the lowest at the 32-bit maximum and the highest at 0, so
    // the first id replaces both: the single id 5 gives 5 and 5.
    EXPECT_EQ(0xFFFFFFFFu, list.GetLowestLocalId());
    EXPECT_EQ(0u, list.GetHighestLocalId());
    EXPECT_EQ(0u, list.GetVertexCounter());
    EXPECT_EQ(1u, list.GetFurtherValue());

    const struct
    {
        std::vector<std::uint64_t> ids;
        std::uint32_t lowest, highest;
    } cases[] = {
        {{}, 0xFFFFFFFFu, 0u},
        {{7, 3, 12}, 3u, 12u},
        {{5}, 5u, 5u},
        {{0, 0xFFFFFFFEu}, 0u, 0xFFFFFFFEu},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ids.size() << " ids");
        BuildCubeTrianglesTriangleList l;
        for (const std::uint64_t id : c.ids)
            l.AddTriangle(WithId(id));
        EXPECT_EQ(c.lowest, l.GetLowestLocalId());
        EXPECT_EQ(c.highest, l.GetHighestLocalId());
        EXPECT_EQ(0u, l.GetTriangleCount()) << "AddTriangle appends nothing";
        // A vertex without an id throws and leaves the range.
        try
        {
            // Tried after each row's ids, on the empty list too, so a failing call has to leave
            // even the inverted empty range as it was.
            l.AddTriangle(WithId(kNoId));
            ADD_FAILURE() << "no throw";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(misc::qnstring(L"Error in TrianglesList::AddTriangle, vertex does not have a valid local ID"),
                      e.GetMessage());
        }
        EXPECT_EQ(c.lowest, l.GetLowestLocalId());
        EXPECT_EQ(c.highest, l.GetHighestLocalId());
    }
}

TEST(CubeTrianglesBuilderList, SwapExchangesAndAssignCopiesOnlyTriangles)
{
    BuildCubeTrianglesTriangleList five, none;
    AppendTriangles(five, 5, 20);
    {
        Brenvik::EdgeVertexEntry entry;
        entry.key = 9u;
        // An entry in the vertex table shows that Swap exchanges the table along with the
        // triangles and the id range.
        five.GetVertexTable().insert(entry);
    }
    five.Swap(none);
    EXPECT_EQ(0u, five.GetTriangleCount());
    EXPECT_EQ(5u, none.GetTriangleCount());
    EXPECT_EQ(0xFFFFFFFFu, five.GetLowestLocalId());
    EXPECT_EQ(0u, five.GetHighestLocalId());
    EXPECT_EQ(20u, none.GetLowestLocalId());
    EXPECT_EQ(34u, none.GetHighestLocalId());
    EXPECT_TRUE(five.GetVertexTable().empty());
    EXPECT_EQ(1u, none.GetVertexTable().size());

    BuildCubeTrianglesTriangleList three, ten;
    AppendTriangles(three, 3, 100);
    AppendTriangles(ten, 10, 1);
    // Copies the triangles but not the id range: ten keeps its own 1 to 30 although its triangles
    // now carry ids from 100 on. The range therefore describes the vertices passed to AddTriangle,
    // not the current contents.
    ten.AssignTriangles(three);
    EXPECT_EQ(3u, ten.GetTriangleCount());
    EXPECT_EQ(1u, ten.GetLowestLocalId());
    EXPECT_EQ(30u, ten.GetHighestLocalId());
    EXPECT_EQ(100u, ten[0].vertices[0].index);
    EXPECT_EQ(3u, three.GetTriangleCount());

    ten.GetAuxiliaryList().emplace_back();
    ten.cubeSize = 3u;
    ten.level = 4u;
    // Clear also takes the plain fields back to their starting values, cubeSize to 0 and level to
    // 1, so a list used again carries nothing over from the previous run.
    ten.Clear();
    EXPECT_EQ(0u, ten.GetTriangleCount());
    EXPECT_EQ(0xFFFFFFFFu, ten.GetLowestLocalId());
    EXPECT_EQ(0u, ten.GetHighestLocalId());
    EXPECT_EQ(1u, ten.GetFurtherValue());
    EXPECT_TRUE(ten.GetAuxiliaryList().empty());
    EXPECT_EQ(0u, ten.cubeSize);
    EXPECT_EQ(1u, ten.level);
}

// Pointers to triangles have to survive later appends. The 200 triangles are there to make the
// list grow after the first address has been taken.
TEST(CubeTrianglesBuilderList, TrianglesNeverMoveAndClearKeepsTheFirstBlock)
{
    BuildCubeTrianglesTriangleList list;
    AppendTriangles(list, 1, 0);
    const CubeTriangle* first = &list[0];
    AppendTriangles(list, 199, 3);
    ASSERT_EQ(200u, list.GetTriangleCount());
    EXPECT_EQ(first, &list[0]) << "appending moves nothing";
    std::size_t k = 0;
    for (const CubeTriangle& t : list.GetTriangles())
    {
        EXPECT_EQ(std::uint64_t(3 * k), t.vertices[0].index) << k;
        ++k;
    }
    EXPECT_EQ(200u, k);
    BuildCubeTrianglesTriangleList copy;
    copy.AssignTriangles(list);
    ASSERT_EQ(200u, copy.GetTriangleCount());
    // The last corner is 3 * 199 + 2 = 599, so the second batch, started at id 3, continues the
    // numbering of the first without a gap.
    EXPECT_EQ(599u, copy[199].vertices[2].index);
    EXPECT_NE(&list[0], &copy[0]);
    list.Clear();
    EXPECT_EQ(0u, list.GetTriangleCount());
    // After Clear the first triangle lands at its old address with new contents, while the copy
    // made before still has its own 200.
    AppendTriangles(list, 1, 7);
    EXPECT_EQ(first, &list[0]) << "the first block stays";
    EXPECT_EQ(7u, list[0].vertices[0].index);
    EXPECT_EQ(200u, copy.GetTriangleCount());
}

TEST(CubeTrianglesBuilderList, EdgeListGrowsByHalfAndKeepsItsStorage)
{
    BuildCubeTrianglesEdgeList edges;
    // Growth adds half the capacity, rounded down, but at least one element: 1 becomes 2, 3
    // becomes 4, 4 becomes 6, 6 becomes 9 and 9 becomes 13.
    const std::uint64_t capacities[] = {1, 2, 3, 4, 6, 6, 9, 9, 9, 13};
    for (int k = 0; k < 10; ++k)
    {
        const float a[3] = {float(k), 0, 0}, b[3] = {0, float(k), 1};
        edges.Append(a, b);
        EXPECT_EQ(capacities[k], edges.GetCapacity()) << k;
    }
    EXPECT_EQ(10u, edges.GetCount());
    EXPECT_EQ(9.0f, edges[9].start[0]);
    EXPECT_EQ(9.0f, edges[9].end[1]);
    edges.Clear();
    EXPECT_EQ(0u, edges.GetCount());
    EXPECT_EQ(13u, edges.GetCapacity());
    // Reserve goes straight to the requested 4 * 16 * 16 = 1024, without the growth rule, and a
    // smaller request does not shrink the storage.
    edges.Reserve(4 * 16 * 16);
    EXPECT_EQ(1024u, edges.GetCapacity());
    edges.Reserve(10);
    EXPECT_EQ(1024u, edges.GetCapacity());
}

// ---------------------------------------------------------------- cells

// Edge e of the cell [lo, lo + 1]^3 at parameter t: edges 0-3 along z at
// (x, y) = (0,0), (1,0), (1,1), (0,1); 4-7 along x at (y, z) likewise;
// 8-11 along y at (x, z) = (0,0), (0,1), (1,1), (1,0).
Vec3 OnEdge(int e, float t, Vec3 lo)
{
    // Indexed by the edge's group and its place in the group. The pair gives the offsets in the
    // two other axes, in increasing axis order.
    static const float across[3][4][2] = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                          {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                          {{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    const float* c = across[e / 4][e % 4];
    if (e < 4)
        return {lo.x + c[0], lo.y + c[1], lo.z + t};
    if (e < 8)
        return {lo.x + t, lo.y + c[0], lo.z + c[1]};
    // Edge 11 at t = 0.7 in the cell at the origin gives (1, 0.7, 0).
    return {lo.x + c[0], lo.y + t, lo.z + c[1]};
}

// A unit cell whose edge lists point into its own record store. Tests hand it on by reference,
// because a copy's lists would still point at the first cell's records.
struct TestCell
{
    explicit TestCell(Vec3 lo = {0, 0, 0}) : corner(lo)
    {
        box.min[0] = lo.x;
        box.min[1] = lo.y;
        box.min[2] = lo.z;
        box.max[0] = lo.x + 1;
        box.max[1] = lo.y + 1;
        box.max[2] = lo.z + 1;
    }
    const Ardeval::qnvNailPoint& Add(int edge, float t, bool entry, Vec3 normal, std::uint32_t colour = 0x00102030u)
    {
        Ardeval::qnvNailPoint& r = store.Make(OnEdge(edge, t, corner), normal, colour, nextId++);
        r.entry = entry ? 1u : 0u;
        // The list index and the edge stored in the reference must agree. Vertices are appended in
        // call order, so the calls for one edge go by increasing t, as in RodAlongEdgeFour.
        lists[edge].emplace_back(&r, edge);
        return r;
    }

    Vec3 corner;
    CellBox box;
    EdgeVertexLists lists;
    RecordStore store;
    // Starts far above the few local ids the builder hands out for these cells, so an id of 1000
    // or more shows that a corner is one of the cell's own vertices.
    std::uint64_t nextId = 1000;
};

// The corner (x, y, z minimum) cut by one plane: vertices on edges 0, 4, 8.
void CornerCut(TestCell& cell, bool flags, float t = 0.3f)
{
    // The normal points away from the corner when flags is false and towards it when true. Since
    // the entry flags change with it, the two variants describe material on opposite sides of the
    // same plane.
    const float s = (flags ? -1.0f : 1.0f) / std::sqrt(3.0f);
    for (const int e : {0, 4, 8})
        cell.Add(e, t, flags, {s, s, s});
}

// The corners (0, 0, 0) and (1, 1, 0) cut, material in both: face 0 holds
// four vertices.
void TwoCornersOfFaceZero(TestCell& cell)
{
    const float s = 1.0f / std::sqrt(3.0f);
    for (const int e : {0, 4, 8})
        cell.Add(e, 0.3f, false, {s, s, s});
    cell.Add(2, 0.3f, false, {-s, -s, s});
    // Going up edges 5 and 11 leads into the material at (1, 1, 0), so these are entries at 0.7.
    // Edge 2 starts inside the material and leaves it at 0.3, so its vertex is an exit, as on
    // edges 0, 4 and 8.
    cell.Add(5, 0.7f, true, {-s, -s, s});
    cell.Add(11, 0.7f, true, {-s, -s, s});
}

// Two vertices on edge 4, one colour: a cycle of two whose feature vertex
// on face 2 lies inside the cell (code 1) and on face 0 is clamped onto
// edge 4 (code 3), so the cycle is parked with one feature vertex.
void RodAlongEdgeFour(TestCell& cell)
{
    // The material lies between x = 0.3 and 0.7, an entry followed by an exit. The normals mirror
    // each other in x, which puts the feature vertex midway, at x = 0.5.
    cell.Add(4, 0.3f, true, {-0.6f, -0.4f, 0.8f}, 0x00445566u);
    cell.Add(4, 0.7f, false, {0.6f, -0.4f, 0.8f}, 0x00445566u);
}

// Records every cycle it is asked about and accepts it.
class RecordingCycleFilter final : public Ardeval::qnBasicCycleFilter
{
public:
    // Holds a reference to the caller's vector, because Accept is const and the filter object is
    // handed over to the triangulation filter. The vector must outlive it.
    explicit RecordingCycleFilter(std::vector<Cycle>& seen) : m_seen(seen) {}
    bool Accept(const Cycle& cycle) const override
    {
        // Stores a copy of the cycle, so a test can look at its box, tag and vertices after the
        // builder has gone on to the next cell.
        m_seen.push_back(cycle);
        return true;
    }

private:
    std::vector<Cycle>& m_seen;
};

// The order of the members matters. filters is initialised with a reference to seen, and scope
// takes both builder and filters, so each must be declared after what it uses. Destruction runs
// the other way and ends the scope first.
struct RecordingBuilder
{
    explicit RecordingBuilder(std::uint8_t featureMode = 0) : builder(featureMode, 0, 0), scope(builder, filters)
    {
    }
    std::vector<Cycle> seen;
    Ardeval::qnTriangulationFilter filters{
        {}, {}, misc::qnAutoPointer<Ardeval::qnBasicCycleFilter>(new RecordingCycleFilter(seen))};
    CubeTrianglesBuilder builder;
    Ardeval::CubeFilterScope scope;
};

TEST(CubeTrianglesBuilderCells, AnEmptyCellBuildsNothing)
{
    // An empty cell counts as success, not as failure: true comes back without a topology build or
    // a cache entry.
    CubeTrianglesBuilder builder(1, 0, 0);
    TestCell cell;
    EXPECT_TRUE(builder.BuildCubeTriangles(cell.box, cell.lists, nullptr));
    EXPECT_EQ(0u, builder.GetTopology().GetBuildCount());
    EXPECT_EQ(0u, builder.GetCycleCacheSize());
    EXPECT_EQ(0u, builder.GetTriangleList().GetTriangleCount());
    EXPECT_EQ(0u, builder.GetEdgeList().GetCount());
}

// Runs two corner cuts in different places through one builder. With equal flags the second comes
// from the cache, so one build serves both, but its cycle must carry the second cell's box, level
// and vertices. With the flags reversed it counts as another configuration and is built and cached
// anew.
TEST(CubeTrianglesBuilderCells, ACachedConfigurationCarriesItsOwnCell)
{
    const struct
    {
        const char* name;
        bool secondFlags;
        std::uint64_t builds;
        std::size_t cached;
    } cases[] = {
        {"same configuration", false, 1, 1},
        {"other flags", true, 2, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingBuilder r;
        TestCell first({0, 0, 0}), second({5, -2, 7});
        CornerCut(first, false, 0.3f);
        CornerCut(second, c.secondFlags, 0.6f);
        r.builder.level = 3;
        ASSERT_TRUE(r.builder.BuildCubeTriangles(first.box, first.lists, nullptr));
        // The level is changed between the cells, so a tag or a triangle level still at 3 would
        // give away data left over from the cached cell.
        r.builder.level = 7;
        ASSERT_TRUE(r.builder.BuildCubeTriangles(second.box, second.lists, nullptr));
        EXPECT_EQ(c.builds, r.builder.GetTopology().GetBuildCount());
        EXPECT_EQ(c.cached, r.builder.GetCycleCacheSize());
        ASSERT_EQ(2u, r.seen.size());
        const Cycle& again = r.seen[1];
        EXPECT_EQ(7u, again.tag);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(second.box.min[i], again.box.min[i]);
            EXPECT_EQ(second.box.max[i], again.box.max[i]);
        }
        ASSERT_EQ(3u, again.vertices.size());
        for (const VertexRef& v : again.vertices)
        {
            ASSERT_GE(v.edge, 0);
            ASSERT_LT(v.edge, 12);
            // Each list of this cell holds at most one vertex, so entry 0 is the one the cycle
            // must refer to. Comparing addresses catches a reference left on the first cell's
            // record, which sits on the same edge.
            EXPECT_EQ(second.lists[v.edge][0].vertex, v.vertex) << "edge " << v.edge;
        }
        const BuildCubeTrianglesTriangleList& triangles = r.builder.GetTriangleList();
        ASSERT_EQ(2u, triangles.GetTriangleCount());
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(3u, triangles[0].levels[k]);
            EXPECT_EQ(7u, triangles[1].levels[k]);
            EXPECT_GE(triangles[1].vertices[k].index, 1000u);
            // The second cell starts at x = 5 and its vertices have x = 5 or 5.6, so the floor is
            // 5; the first cell's corners would give 0.
            EXPECT_EQ(5.0f, std::floor(triangles[1].vertices[k].position[0]));
        }
    }
}

TEST(CubeTrianglesBuilderCells, OnlyCellsOfSingleVerticesUseTheCache)
{
    const struct
    {
        const char* name;
        void (*make)(TestCell&);
        std::size_t cycles;
    } cases[] = {
        {"two vertices on one edge", RodAlongEdgeFour, 1},
        {"a face of four vertices", TwoCornersOfFaceZero, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingBuilder r;
        TestCell corner;
        // Fills the cache with one entry first, so the check below also shows that cells which
        // bypass the cache leave existing entries in place.
        CornerCut(corner, false);
        ASSERT_TRUE(r.builder.BuildCubeTriangles(corner.box, corner.lists, nullptr));
        ASSERT_EQ(1u, r.builder.GetCycleCacheSize());
        TestCell cell;
        c.make(cell);
        for (int round = 1; round <= 3; ++round)
        {
            SCOPED_TRACE(testing::Message() << "round " << round);
            ASSERT_TRUE(r.builder.BuildCubeTriangles(cell.box, cell.lists, nullptr));
            // One build belongs to the corner cut and one to each round. The cell with two cycles
            // has been built four times after round 3, and the filter has seen 1 + 3 * 2 = 7
            // cycles.
            EXPECT_EQ(std::uint64_t(1 + round), r.builder.GetTopology().GetBuildCount());
            EXPECT_EQ(1u, r.builder.GetCycleCacheSize());
            EXPECT_EQ(1u + round * c.cycles, r.seen.size());
        }
    }
}

TEST(CubeTrianglesBuilderCells, AFailedCellAddsAndCachesNothing)
{
    CubeTrianglesBuilder builder(0, 0, 0);
    TestCell cell;
    // A single vertex cannot form a closed cycle, so the build must fail and leave the lists and
    // the cache empty.
    cell.Add(0, 0.5f, false, {0, 0, 1});
    EXPECT_FALSE(builder.BuildCubeTriangles(cell.box, cell.lists, nullptr));
    EXPECT_EQ(0u, builder.GetCycleCacheSize());
    EXPECT_EQ(0u, builder.GetTriangleList().GetTriangleCount());
    EXPECT_EQ(0u, builder.GetCycleCollection().GetCycles().size());
}

TEST(CubeTrianglesBuilderCells, ACodeThreePairParksTheCycleWithItsFeatureVertices)
{
    CubeTrianglesBuilder builder(1, 0, 0);
    TestCell cell;
    RodAlongEdgeFour(cell);
    ASSERT_TRUE(builder.BuildCubeTriangles(cell.box, cell.lists, nullptr));
    // Parking means that the cycle waits in the collection and gives no triangles until
    // TriangulateCycleCollection runs.
    EXPECT_EQ(0u, builder.GetTriangleList().GetTriangleCount());
    EXPECT_EQ(1u, builder.GetFeatureVertexCount());
    ASSERT_EQ(1u, builder.GetCycleCollection().GetCycles().size());
    const Cycle& parked = *builder.GetCycleCollection().GetCycles().front();
    // The two vertices on edge 4 and the one feature vertex inserted between them.
    ASSERT_EQ(3u, parked.vertices.size());
    int marked = 0;
    for (const VertexRef& v : parked.vertices)
    {
        // Feature vertices are recognised by kMarkedEdge in place of a cell edge.
        if (v.edge != kMarkedEdge)
            continue;
        ++marked;
        // Face 2 (y = 0): the tangents 0.8 z = 0.6 (x - 0.3) and 0.8 z = -0.6 (x - 0.7) meet at (0.5, 0.15).
        EXPECT_NEAR(0.5f, v.vertex->position[0], 1e-6f);
        EXPECT_EQ(0.0f, v.vertex->position[1]);
        EXPECT_NEAR(0.15f, v.vertex->position[2], 1e-6f);
        EXPECT_EQ(0u, v.vertex->index) << "the first local id";
        EXPECT_EQ(0.0f, v.vertex->normal[0]);
    }
    EXPECT_EQ(1, marked);
    EXPECT_EQ(1, builder.nextLocalId);

    // Triangulating empties the collection, which is why a second call finds nothing to do. Three
    // vertices give 3 - 2 = 1 triangle.
    builder.TriangulateCycleCollection();
    EXPECT_TRUE(builder.GetCycleCollection().GetCycles().empty());
    const std::size_t made = builder.GetTriangleList().GetTriangleCount();
    EXPECT_EQ(1u, made) << "a fan of n - 2 around the feature vertex";
    builder.TriangulateCycleCollection();
    EXPECT_EQ(made, builder.GetTriangleList().GetTriangleCount()) << "the second call adds nothing";
}

TEST(CubeTrianglesBuilderCells, FeatureVerticesStayPutAndResetKeepsCacheAndNumbering)
{
    CubeTrianglesBuilder builder(1, 0, 0);
    Ardeval::qnvNailPoint record;
    record.position[0] = 42.0f;
    record.cell = kMarkedEdge;
    const VertexRef first = builder.NewFeatureVertex(record);
    EXPECT_EQ(kMarkedEdge, first.edge);
    // 600 records in total, so that the store has to grow while first still refers to the earliest
    // one.
    for (int k = 1; k < 600; ++k)
    {
        record.position[0] = float(k);
        builder.NewFeatureVertex(record);
    }
    EXPECT_EQ(42.0f, first.vertex->position[0]) << "no record moved";
    // The builder numbers its own copy from nextLocalId, 0 for the first, and leaves the counter
    // one past the last id given out.
    EXPECT_EQ(0u, first.vertex->index);
    EXPECT_EQ(600, builder.nextLocalId);

    TestCell corner;
    CornerCut(corner, false);
    ASSERT_TRUE(builder.BuildCubeTriangles(corner.box, corner.lists, nullptr));
    TestCell rod;
    RodAlongEdgeFour(rod);
    ASSERT_TRUE(builder.BuildCubeTriangles(rod.box, rod.lists, nullptr));
    const float a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
    // Adds an edge by hand, so the edge list is certain to hold something for Reset to clear.
    builder.GetEdgeList().Append(a, b);
    const std::size_t cached = builder.GetCycleCacheSize();
    const std::int32_t next = builder.nextLocalId;
    // Reset drops the results, that is triangles, edges, parked cycles and feature vertices. The
    // cache stays, since it describes configurations and not particular cells, and so does the
    // counter, so ids given out afterwards do not repeat earlier ones.
    builder.Reset();
    EXPECT_EQ(0u, builder.GetTriangleList().GetTriangleCount());
    EXPECT_EQ(0u, builder.GetEdgeList().GetCount());
    EXPECT_TRUE(builder.GetCycleCollection().GetCycles().empty());
    EXPECT_EQ(0u, builder.GetFeatureVertexCount());
    EXPECT_EQ(cached, builder.GetCycleCacheSize());
    EXPECT_EQ(next, builder.nextLocalId);

    // Numbering goes on until the owner sets it back.
    ASSERT_TRUE(builder.BuildCubeTriangles(rod.box, rod.lists, nullptr));
    ASSERT_EQ(1u, builder.GetCycleCollection().GetCycles().size());
    // The id of the parked cycle's feature vertex. It returns kNoId if there is none, which equals
    // neither expected value.
    const auto featureId = [&builder]
    {
        for (const VertexRef& v : builder.GetCycleCollection().GetCycles().front()->vertices)
            if (v.edge == kMarkedEdge)
                return v.vertex->index;
        return kNoId;
    };
    EXPECT_EQ(std::uint64_t(next), featureId());
    builder.Reset();
    // Done after Reset, when no feature vertex with an earlier id is left, so starting again at 0
    // causes no duplicate.
    builder.nextLocalId = 0;
    ASSERT_TRUE(builder.BuildCubeTriangles(rod.box, rod.lists, nullptr));
    EXPECT_EQ(0u, featureId());
}

// A triangle is dropped when two corners have equal positions, not when its area is zero, so three
// distinct points on a line are kept. NaN compares unequal to itself, so two NaN corners do not
// count as coincident.
TEST(CubeTrianglesBuilderEmit, DropsCoincidentCornersAndForcesAlpha)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        Vec3 a, b, c;
        bool kept;
    } cases[] = {
        {"distinct", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
        {"a = b", {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, false},
        {"b = c", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, false},
        {"c = a", {0, 1, 2}, {1, 0, 0}, {0, 1, 2}, false},
        {"collinear and distinct", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, true},
        {"NaN corners are never equal", {nan, 0, 0}, {nan, 0, 0}, {0, 1, 0}, true},
    };
    for (const std::uint32_t mask : {0xFF000000u, 0x80000000u})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", mask " << std::hex << mask);
            CubeTrianglesBuilder builder(0, 0, 0);
            builder.alphaMask = mask;
            RecordStore store;
            const VertexRef a(&store.Make(c.a, {0, 0, 1}, 0x12345678u, 1), 3);
            const VertexRef b(&store.Make(c.b, {0, 0, 1}, 0x00ABCDEFu, 2), kMarkedEdge);
            const VertexRef v(&store.Make(c.c, {0, 0, 1}, 0xFFFFFFFFu, 3), 11);
            builder.AddCubeTriangle(a, b, v, 9);
            const BuildCubeTrianglesTriangleList& list = builder.GetTriangleList();
            ASSERT_EQ(c.kept ? 1u : 0u, list.GetTriangleCount());
            if (!c.kept)
                continue;
            const CubeTriangle& t = list[0];
            // The mask replaces the top byte and keeps the lower 24 bits: 0x12345678 becomes
            // 0xFF345678 with the first mask and 0x80345678 with the second.
            const std::uint32_t colours[3] = {0x345678u | mask, 0xABCDEFu | mask, 0xFFFFFFu | mask};
            const int edges[3] = {3, kMarkedEdge, 11};
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ(colours[k], t.vertices[k].colour) << k;
                EXPECT_EQ(edges[k], t.vertices[k].edge()) << k;
                EXPECT_EQ(9u, t.levels[k]);
                EXPECT_EQ(std::uint64_t(k + 1), t.vertices[k].index);
            }
            // The mask is applied to the triangle's copy, so a record shared by several triangles
            // is not altered.
            EXPECT_EQ(0x12345678u, a.vertex->colour) << "the record keeps its colour";
            EXPECT_EQ(1u, list.GetLowestLocalId());
            EXPECT_EQ(3u, list.GetHighestLocalId());
        }
}

TEST(CubeTrianglesBuilderEmit, AVertexWithoutALocalIdThrowsAndLeavesTheRange)
{
    for (int missing = 0; missing < 3; ++missing)
    {
        SCOPED_TRACE(testing::Message() << "corner " << missing << " without an id");
        CubeTrianglesBuilder builder(0, 0, 0);
        RecordStore store;
        const VertexRef a(&store.Make({0, 0, 0}, {0, 0, 1}, 0, 10), 0);
        const VertexRef b(&store.Make({1, 0, 0}, {0, 0, 1}, 0, 11), 4);
        const VertexRef c(&store.Make({0, 1, 0}, {0, 0, 1}, 0, 12), 8);
        builder.AddCubeTriangle(a, b, c, 0);
        // Id 2 would lower the range 10 to 12 and 30 or 31 would raise it. If the valid corners
        // were counted before the throw, the final checks would see it, whichever corner is the
        // missing one.
        std::uint64_t ids[3] = {2, 30, 31};
        ids[missing] = kNoId;
        const VertexRef d(&store.Make({2, 0, 0}, {0, 0, 1}, 0, ids[0]), 0);
        const VertexRef e(&store.Make({3, 0, 0}, {0, 0, 1}, 0, ids[1]), 4);
        const VertexRef f(&store.Make({2, 1, 0}, {0, 0, 1}, 0, ids[2]), 8);
        try
        {
            builder.AddCubeTriangle(d, e, f, 0);
            ADD_FAILURE() << "no throw";
        }
        catch (const misc::qnException& x)
        {
            EXPECT_EQ(misc::qnstring(L"Error in TrianglesList::AddTriangle, vertex does not have a valid local ID"),
                      x.GetMessage());
        }
        const BuildCubeTrianglesTriangleList& list = builder.GetTriangleList();
        // The failed triangle must not stay in the list half filled, so the count is still that of
        // the first call.
        EXPECT_EQ(1u, list.GetTriangleCount());
        EXPECT_EQ(10u, list.GetLowestLocalId());
        EXPECT_EQ(12u, list.GetHighestLocalId());
    }
}

// ---------------------------------------------------------------- cycles

// A hand-made cycle: edge vertices with ids 100, 101, ... in order, marked
// vertices (edge 99, zero normal) with ids 500, 501, ...
struct HandCycle
{
    HandCycle()
    {
        for (int i = 0; i < 3; ++i)
        {
            cycle.box.min[i] = 0.0f;
            cycle.box.max[i] = 1.0f;
        }
        // The tag turns up as the level of the emitted corners, which the plain test checks.
        cycle.tag = 5;
    }
    // Adds an edge vertex. A colour of 0 asks for a default that depends on the position,
    // 0x00010000 for the first and 0x00020000 for the second, so a copied colour can be traced to
    // its source. The edge number is the position modulo 12 and has nothing to do with where the
    // point lies.
    HandCycle& E(Vec3 p, Vec3 n, std::uint32_t colour = 0, std::uint64_t key = 0)
    {
        const std::uint32_t c = colour != 0 ? colour : 0x00010000u * std::uint32_t(1 + positions.size());
        Ardeval::qnvNailPoint& r = store.Make(p, n, c, 100 + edgeCount++);
        r.key = key;
        cycle.vertices.emplace_back(&r, int(positions.size() % 12));
        // E and M both append to positions and to the cycle, so an index means the same vertex in
        // either one.
        positions.push_back(p);
        return *this;
    }
    // The colour 1 differs from the defaults of E, so a copy that still had the marked vertex's
    // own colour would stand out.
    HandCycle& M(Vec3 p)
    {
        cycle.vertices.emplace_back(&store.Make(p, {0, 0, 0}, 0x00000001u, 500 + markedCount++), kMarkedEdge);
        positions.push_back(p);
        return *this;
    }
    const Ardeval::qnvNailPoint& At(std::size_t k) const
    {
        // Walks from the front, so k must be smaller than the number of vertices added.
        auto it = cycle.vertices.begin();
        std::advance(it, k);
        return *it->vertex;
    }

    Cycle cycle;
    RecordStore store;
    std::vector<Vec3> positions;
    std::uint64_t edgeCount = 0, markedCount = 0;
};

// The cycle positions of a triangle's corners (-1 for a point not in it).
std::array<int, 3> CornersOf(const CubeTriangle& t, const HandCycle& h)
{
    std::array<int, 3> k{-1, -1, -1};
    for (int c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < h.positions.size(); ++i)
            if (SamePoint(t.vertices[c].position, h.positions[i]))
                k[c] = int(i);
    return k;
}

// Points on the circle of radius 0.4 about (0.5, 0.5) in the plane z = 0.5.
Vec3 Round(float degrees, float radius = 0.4f)
{
    const float a = degrees * 3.14159265f / 180.0f;
    return {0.5f + radius * std::cos(a), 0.5f + radius * std::sin(a), 0.5f};
}

// The expected triangles follow from how well the normals agree. A quad is cut along the diagonal
// whose ends agree better, and a larger polygon first loses its best ear until a quad is left.
TEST(CubeTrianglesBuilderPlain, PolygonsAreCutByNormalAgreement)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3 up{0, 0, 1}, east{1, 0, 0}, west{-1, 0, 0}, north{0, 1, 0}, none{nan, nan, nan};
    using Triple = std::array<int, 3>;
    const struct
    {
        const char* name;
        std::vector<Vec3> normals;
        std::vector<Triple> triangles;
    } cases[] = {
        {"two vertices", {up, up}, {}},
        {"three vertices in list order", {up, east, up}, {{0, 1, 2}}},
        {"a quad's tie takes q0-q2", {up, up, up, up}, {{0, 1, 2}, {0, 2, 3}}},
        {"a quad whose q0-q2 agree more", {up, east, up, west}, {{0, 1, 2}, {0, 2, 3}}},
        {"a quad whose q1-q3 agree more", {east, up, west, up}, {{1, 2, 3}, {1, 3, 0}}},
        {"a quad with a NaN agreement", {none, up, up, up}, {{1, 2, 3}, {1, 3, 0}}},
        {"five: the best ear first", {east, up, up, up, north}, {{1, 2, 3}, {0, 1, 3}, {0, 3, 4}}},
        {"five: the first of equal ears", {up, up, up, up, up}, {{4, 0, 1}, {1, 2, 3}, {1, 3, 4}}},
        {"five, every score NaN: the scan's start", {none, none, none, none, none},
         {{4, 0, 1}, {2, 3, 4}, {2, 4, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HandCycle h;
        const float step = 360.0f / float(c.normals.size());
        for (std::size_t k = 0; k < c.normals.size(); ++k)
            h.E(Round(step * float(k)), c.normals[k]);
        CubeTrianglesBuilder builder(0, 0, 0);
        builder.TriangulateCycle(h.cycle);
        const BuildCubeTrianglesTriangleList& list = builder.GetTriangleList();
        ASSERT_EQ(c.triangles.size(), list.GetTriangleCount());
        for (std::size_t t = 0; t < c.triangles.size(); ++t)
        {
            // The order of the corners and of the triangles is compared too, so a turned triangle
            // fails even if it covers the same area.
            EXPECT_EQ(c.triangles[t], CornersOf(list[t], h)) << "triangle " << t;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(5u, list[t].levels[k]);
        }
        EXPECT_EQ(0, builder.nextLocalId) << "no copies numbered";
    }
}

TEST(CubeTrianglesBuilderMarked, OneMarkedVertexFansWithACopyPerTriangle)
{
    // Positions at the start, inside and at the end of the list make the fan wrap round in
    // different places.
    for (const std::size_t at : {0u, 2u, 5u})
    {
        SCOPED_TRACE(testing::Message() << "marked vertex at " << at);
        HandCycle h;
        const Vec3 normals[6] = {Unit({0, 0, 1}), Unit({0.2f, 0, 1}), Unit({0, 0.3f, 1}), Unit({-0.1f, 0, 1}),
                                 Unit({0, -0.2f, 1}), Unit({0.1f, 0.1f, 1})};
        for (std::size_t k = 0; k < 6; ++k)
        {
            if (k == at)
                h.M(Round(60.0f * float(k)));
            else
                h.E(Round(60.0f * float(k)), normals[k]);
        }
        CubeTrianglesBuilder builder(0, 0, 0);
        // A start other than 0 shows that the ids of the copies come from the builder's counter.
        builder.nextLocalId = 40;
        builder.TriangulateCycle(h.cycle);
        const BuildCubeTrianglesTriangleList& list = builder.GetTriangleList();
        ASSERT_EQ(4u, list.GetTriangleCount());
        std::set<std::uint64_t> apexIds;
        for (std::size_t t = 0; t < 4; ++t)
        {
            SCOPED_TRACE(testing::Message() << "triangle " << t);
            // The fan starts just after the marked vertex and goes round. With the mark at 5,
            // triangle 0 uses vertices 0 and 1; with the mark at 2, triangle 3 does.
            const std::size_t a = (at + 1 + t) % 6, b = (at + 2 + t) % 6;
            EXPECT_EQ((std::array<int, 3>{int(at), int(a), int(b)}), CornersOf(list[t], h));
            const CubeTriangleVertex& apex = list[t].vertices[0];
            apexIds.insert(apex.index);
            EXPECT_EQ(kMarkedEdge, apex.edge());
            // The apex copy gets the normalised sum of the two edge vertices' normals, which
            // differs from triangle to triangle. That is why one shared apex is not enough, and
            // why four ids are used.
            const Vec3 sum = Unit({h.At(a).normal[0] + h.At(b).normal[0], h.At(a).normal[1] + h.At(b).normal[1],
                                   h.At(a).normal[2] + h.At(b).normal[2]});
            EXPECT_NEAR(sum.x, apex.normal[0], 1e-6f);
            EXPECT_NEAR(sum.y, apex.normal[1], 1e-6f);
            EXPECT_NEAR(sum.z, apex.normal[2], 1e-6f);
            EXPECT_EQ(h.At(a).colour & 0xFFFFFFu, apex.colour & 0xFFFFFFu);
            EXPECT_EQ(h.At(a).index, list[t].vertices[1].index) << "the cycle's own vertices";
        }
        EXPECT_EQ((std::set<std::uint64_t>{40, 41, 42, 43}), apexIds);
        // One marked vertex alone makes no feature line; that takes a second one.
        EXPECT_EQ(0u, builder.GetEdgeList().GetCount());
    }
}

// The marked vertices split the cycle into two sides. Each side that has edge vertices becomes a
// fan around the marked vertex it starts from and closes on a copy of the other one.
TEST(CubeTrianglesBuilderMarked, TwoMarkedVerticesGiveAFeatureLineAndTwoSideFans)
{
    const struct
    {
        const char* name;
        std::vector<bool> marked;
        std::vector<std::array<int, 3>> triangles;
        int numbered;
    } cases[] = {
        // Side M1 -> M2 is empty; M2 -> M1 runs over 2, 3 and closes on a copy of 0.
        {"adjacent", {true, true, false, false}, {{1, 2, 3}, {1, 3, 0}}, 3},
        {"apart", {true, false, true, false, false}, {{0, 1, 2}, {2, 3, 4}, {2, 4, 0}}, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HandCycle h;
        const float step = 360.0f / float(c.marked.size());
        std::vector<std::size_t> marks;
        for (std::size_t k = 0; k < c.marked.size(); ++k)
        {
            if (c.marked[k])
            {
                h.M(Round(step * float(k)));
                marks.push_back(k);
            }
            else
                h.E(Round(step * float(k)), Unit({0.1f * float(k), 0, 1}));
        }
        CubeTrianglesBuilder builder(0, 0, 0);
        builder.TriangulateCycle(h.cycle);
        const BuildCubeTrianglesTriangleList& list = builder.GetTriangleList();
        ASSERT_EQ(c.triangles.size(), list.GetTriangleCount());
        for (std::size_t t = 0; t < c.triangles.size(); ++t)
            EXPECT_EQ(c.triangles[t], CornersOf(list[t], h)) << "triangle " << t;
        ASSERT_EQ(1u, builder.GetEdgeList().GetCount());
        EXPECT_TRUE(SamePoint(builder.GetEdgeList()[0].start, h.positions[marks[0]]));
        EXPECT_TRUE(SamePoint(builder.GetEdgeList()[0].end, h.positions[marks[1]]));
        EXPECT_EQ(c.numbered, builder.nextLocalId) << "two apexes and the closing copies";
        // A closing copy of a marked vertex is shaded like its predecessor.
        const CubeTriangle& last = list[list.GetTriangleCount() - 1];
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(last.vertices[1].normal[i], last.vertices[2].normal[i]);
        EXPECT_EQ(last.vertices[1].colour, last.vertices[2].colour);
    }
}

TEST(CubeTrianglesBuilderMarked, ThreeMarkedVerticesFanFromTheCentre)
{
    // Planes x = 0.5, y = 0.5, z = 0.5 meet at the centre; the marked vertex
    // (0.5, 0.5, 0) and the vertex (0.5, 0.5, 1) lie on one line through it,
    // so their fan triangle has no normal and is skipped.
    HandCycle h;
    h.M({0.5f, 0.5f, 0.0f})
        .E({0.5f, 0.5f, 1.0f}, {1, 0, 0})
        .M({0.1f, 0.9f, 0.9f})
        .E({0.0f, 0.5f, 0.8f}, {0, 1, 0})
        .M({0.9f, 0.2f, 0.1f})
        .E({0.9f, 0.1f, 0.5f}, {0, 0, 1});
    CubeTrianglesBuilder builder(0, 0, 0);
    builder.TriangulateCycle(h.cycle);
    const Vec3 centre{0.5f, 0.5f, 0.5f};
    const BuildCubeTrianglesEdgeList& edges = builder.GetEdgeList();
    ASSERT_EQ(3u, edges.GetCount());
    const std::size_t marks[3] = {0, 2, 4};
    // One feature line runs from each marked vertex to the computed centre. The centre comes from
    // intersecting planes, so it is compared with a tolerance, while the starts are copies and
    // match exactly.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_TRUE(SamePoint(edges[k].start, h.positions[marks[k]])) << k;
        EXPECT_NEAR(centre.x, edges[k].end[0], 1e-6f);
        EXPECT_NEAR(centre.y, edges[k].end[1], 1e-6f);
        EXPECT_NEAR(centre.z, edges[k].end[2], 1e-6f);
    }
    const BuildCubeTrianglesTriangleList& list = builder.GetTriangleList();
    // Six cycle segments would give six fan triangles, but the one over positions 0 and 1 is
    // skipped, so triangle t starts at position t + 1.
    ASSERT_EQ(5u, list.GetTriangleCount());
    for (std::size_t t = 0; t < 5; ++t)
    {
        SCOPED_TRACE(testing::Message() << "triangle " << t);
        const CubeTriangle& tri = list[t];
        const int v = int(t + 1);
        // The centre is not a vertex of the cycle, so CornersOf reports -1 for it.
        EXPECT_EQ((std::array<int, 3>{v, (v + 1) % 6, -1}), CornersOf(tri, h));
        const CubeTriangleVertex& c = tri.vertices[2];
        EXPECT_NEAR(centre.x, c.position[0], 1e-6f);
        EXPECT_EQ(kMarkedEdge, c.edge());
        // The flat normal faces like the unmarked corner; marked corners carry it.
        for (int k = 0; k < 2; ++k)
        {
            const CubeTriangleVertex& corner = tri.vertices[k];
            const Ardeval::qnvNailPoint& own = h.At(std::size_t((v + k) % 6));
            // Marked and edge vertices alternate in this cycle, so each triangle has one of either
            // besides the centre: one takes the flat normal, the other decides which way that
            // normal faces.
            if (corner.edge() == kMarkedEdge)
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(c.normal[i], corner.normal[i]);
            else
            {
                const float d = c.normal[0] * own.normal[0] + c.normal[1] * own.normal[1] + c.normal[2] * own.normal[2];
                EXPECT_GE(d, 0.0f);
                EXPECT_EQ(own.normal[0], corner.normal[0]) << "the edge vertex keeps its shading";
            }
        }
    }
}

// A flat cycle in z = 0.5: marked vertices at the corners of a regular
// polygon, edge vertices between them bulging outwards, except on the side
// `dented`, whose edge vertex lies inside the chord. The edge vertex after
// the second marked vertex has the normal `tilt`.
HandCycle FlatPolygon(int sides, int dented = -1, Vec3 tilt = {0, 0, 1})
{
    HandCycle h;
    const float step = 360.0f / float(sides);
    for (int k = 0; k < sides; ++k)
    {
        h.M(Round(step * float(k)));
        // step * pi / 360 is half the step in radians, so the product is the distance of the chord
        // from the middle; 0.05 less lies inside it. For six sides that is about 0.346 - 0.05 =
        // 0.296, against 0.45 for a bulging side.
        const float inner = 0.4f * std::cos(step * 3.14159265f / 360.0f) - 0.05f;
        const Vec3 n = k == 1 ? Unit(tilt) : Vec3{0, 0, 1};
        // Marked vertices end up at the even positions 2k and edge vertices at the odd ones 2k +
        // 1; the tests below count on this.
        h.E(Round(step * (float(k) + 0.5f), k == dented ? inner : 0.45f), n, 0x00100000u * std::uint32_t(k + 1));
    }
    return h;
}

TEST(CubeTrianglesBuilderMarked, FourMarkedVerticesCreaseWhereTheCentreDisagrees)
{
    const struct
    {
        const char* name;
        Vec3 tilt;
        int creases;
    } cases[] = {
        {"flat", {0, 0, 1}, 0},
        // Tilted about the line from the vertex to the centre, so that the
        // fan centre stays in the middle.
        {"second edge vertex tilted to 0.8", {0.42426407f, 0.42426407f, 0.8f}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HandCycle h = FlatPolygon(4, -1, c.tilt);
        CubeTrianglesBuilder builder(0, 0, 0);
        builder.TriangulateCycle(h.cycle);
        const BuildCubeTrianglesTriangleList& list = builder.GetTriangleList();
        ASSERT_EQ(8u, list.GetTriangleCount()) << "four side fans of one triangle, four centre triangles";
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ((std::array<int, 3>{2 * s, 2 * s + 1, (2 * s + 2) % 8}), CornersOf(list[s], h)) << s;
        ASSERT_EQ(std::uint64_t(c.creases), builder.GetEdgeList().GetCount());
        if (c.creases == 1)
        {
            // The crease belongs to the side with the tilted vertex at position 3, so it joins the
            // marked vertices at 2 and 4.
            EXPECT_TRUE(SamePoint(builder.GetEdgeList()[0].start, h.positions[2]));
            EXPECT_TRUE(SamePoint(builder.GetEdgeList()[0].end, h.positions[4]));
        }
        for (int j = 0; j < 4; ++j)
        {
            SCOPED_TRACE(testing::Message() << "centre triangle " << j);
            const CubeTriangle& t = list[4 + j];
            EXPECT_TRUE(SamePoint(t.vertices[0].position, h.positions[2 * j]));
            EXPECT_TRUE(SamePoint(t.vertices[1].position, h.positions[(2 * j + 2) % 8]));
            EXPECT_NEAR(0.5f, t.vertices[2].position[0], 1e-6f);
            EXPECT_NEAR(1.0f, t.vertices[2].normal[2], 1e-6f);
            // The following edge vertex's colour, or on a crease the preceding one's.
            const std::size_t colourFrom = (c.creases == 1 && j == 1) ? 1u : std::size_t(2 * j + 1);
            EXPECT_EQ(h.At(colourFrom).colour & 0xFFFFFFu, t.vertices[2].colour & 0xFFFFFFu);
        }
    }
}

TEST(CubeTrianglesBuilderMarked, SixMarkedVerticesStartEachSideOnce)
{
    // -1 leaves the polygon without a dent; 3 dents the side between positions 6 and 8.
    for (const int dented : {-1, 3})
    {
        SCOPED_TRACE(testing::Message() << "dented side " << dented);
        const HandCycle h = FlatPolygon(6, dented);
        CubeTrianglesBuilder builder(0, 0, 0);
        builder.TriangulateCycle(h.cycle);
        const BuildCubeTrianglesTriangleList& list = builder.GetTriangleList();
        ASSERT_EQ(12u, list.GetTriangleCount());
        // Multisets, so that a side started twice is counted twice and cannot hide one that was
        // left out.
        std::multiset<int> apexes, centreStarts;
        for (int i = 0; i < 6; ++i)
        {
            // With six marked vertices the output alternates, a side triangle and then its centre
            // triangle, unlike the four-vertex case, where the side triangles come first.
            const CubeTriangle& side = list[2 * i];
            const CubeTriangle& centre = list[2 * i + 1];
            EXPECT_EQ((std::array<int, 3>{2 * i, 2 * i + 1, (2 * i + 2) % 12}), CornersOf(side, h)) << i;
            apexes.insert(CornersOf(side, h)[0]);
            const std::array<int, 3> k = CornersOf(centre, h);
            EXPECT_EQ(2 * i, k[0]) << i;
            EXPECT_EQ((2 * i + 2) % 12, k[1]) << i;
            centreStarts.insert(k[0]);
        }
        EXPECT_EQ((std::multiset<int>{0, 2, 4, 6, 8, 10}), apexes);
        EXPECT_EQ(apexes, centreStarts);
        // The dented edge vertex lies on the inner side of the chord, and this alone produces a
        // crease, as the normals are all alike.
        ASSERT_EQ(dented < 0 ? 0u : 1u, builder.GetEdgeList().GetCount());
        if (dented >= 0)
        {
            EXPECT_TRUE(SamePoint(builder.GetEdgeList()[0].start, h.positions[2 * dented]));
            EXPECT_TRUE(SamePoint(builder.GetEdgeList()[0].end, h.positions[2 * dented + 2]));
        }
    }
}

TEST(CubeTrianglesBuilderMarked, CyclesOfMarkedVerticesOnlyGiveNothing)
{
    // Without an edge vertex there is no surface normal to work from, so neither triangles nor
    // feature lines are expected.
    for (int n = 2; n <= 4; ++n)
    {
        SCOPED_TRACE(testing::Message() << n << " marked vertices");
        HandCycle h;
        for (int k = 0; k < n; ++k)
            h.M(Round(360.0f * float(k) / float(n)));
        CubeTrianglesBuilder builder(0, 0, 0);
        builder.TriangulateCycle(h.cycle);
        EXPECT_EQ(0u, builder.GetTriangleList().GetTriangleCount());
        EXPECT_EQ(0u, builder.GetEdgeList().GetCount());
    }
}

// Rejects the records at the given addresses.
class RejectingVertexFilter final : public Ardeval::qnBasicEdgeVertexDataFilter
{
public:
    explicit RejectingVertexFilter(std::set<const Ardeval::qnvNailPoint*> rejected) : m_rejected(std::move(rejected))
    {
    }
    // Matches by address, so the pointers must come from the cycle that is triangulated later and
    // not from a copy of it.
    bool Accept(const Ardeval::qnvNailPoint* vertex) const override { return m_rejected.count(vertex) == 0; }

private:
    std::set<const Ardeval::qnvNailPoint*> m_rejected;
};

// Up to four marked vertices, a cycle is dropped only if all its edge vertices are rejected. With
// six, one rejected edge vertex before the fifth marked vertex is enough, and those after it are
// not counted. The marks are at even positions, so the fifth is at 8: 1 and 7 count, 9 and 11 do
// not.
TEST(CubeTrianglesBuilderMarked, RejectedEdgeVerticesCountUpToTheFifthMarkedVertex)
{
    const struct
    {
        const char* name;
        int sides;
        std::vector<std::size_t> rejected; // cycle positions
        std::size_t triangles;
    } cases[] = {
        {"plain triangle, all rejected", 0, {0, 1, 2}, 0},
        {"plain triangle, two rejected", 0, {0, 2}, 1},
        {"four marked, every edge vertex rejected", 4, {1, 3, 5, 7}, 0},
        {"four marked, three rejected", 4, {1, 3, 5}, 8},
        {"six marked, one rejected before the fifth", 6, {1}, 0},
        {"six marked, one rejected just before the fifth", 6, {7}, 0},
        {"six marked, rejected after the fifth", 6, {9, 11}, 12},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HandCycle h;
        if (c.sides == 0)
            h.E({0, 0, 0}, {0, 0, 1}).E({1, 0, 0}, {0, 0, 1}).E({0, 1, 0}, {0, 0, 1});
        else
            h = FlatPolygon(c.sides);
        std::set<const Ardeval::qnvNailPoint*> rejected;
        for (const std::size_t k : c.rejected)
            rejected.insert(&h.At(k));
        Ardeval::qnTriangulationFilter filters;
        filters.edgeVertexDataFilter =
            misc::qnAutoPointer<Ardeval::qnBasicEdgeVertexDataFilter>(new RejectingVertexFilter(rejected));
        CubeTrianglesBuilder builder(0, 0, 0);
        // Attaches the filters to the builder, so it has to exist before TriangulateCycle is
        // called and last until it returns.
        Ardeval::CubeFilterScope scope(builder, filters);
        builder.TriangulateCycle(h.cycle);
        EXPECT_EQ(c.triangles, builder.GetTriangleList().GetTriangleCount());
    }
}
// A surface running within the cycle's face z = 0: the crease between the
// face and the wall on it lies exactly on the wall's edge vertices, so the
// marked vertices there repeat their positions and the wall's side fan has
// no area. The triangles left keep the copies' shading; each copy on an
// edge vertex carries that vertex's key and edge as its seat, every other
// corner keeps its own edge and no seat.
TEST(CubeTrianglesBuilderMarked, MarkedCopiesOnEdgeVerticesTakeTheirKeysAsSeats)
{
    const Vec3 wall = Unit({-1, -1, 0}), up{0, 0, 1};
    const Vec3 a{0.4f, 0, 0}, b{0, 0.4f, 0}, c{0, 1, 0}, d{1, 0, 0};
    const struct
    {
        const char* name;
        float offset; // of the marked vertices from the edge vertices, along x
        // The face side gives two triangles in either case, (2, 3, 4) and (2, 4, 5). The wall side
        // would give (5, 0, 1) and (5, 1, 2), but at offset 0 vertex 5 coincides with 0 and 2 with
        // 1, so both have two equal corners and are dropped. The offset 0.125 brings them back,
        // four in all.
        std::size_t triangles;
    } cases[] = {{"creases on the edge vertices", 0.0f, 2u}, {"creases beside them", 0.125f, 4u}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        HandCycle h;
        // The keys all differ, so a seat taken from the wrong edge vertex shows. With the
        // numbering of E, a is on edge 0 and b on edge 1.
        h.E(a, wall, 0, 0x1005u).E(b, wall, 0, 0x1009u);
        h.M({b.x + k.offset, b.y, b.z}).E(c, up, 0, 0x2001u).E(d, up, 0, 0x2002u);
        h.M({a.x + k.offset, a.y, a.z});
        CubeTrianglesBuilder builder(0, 0, 0);
        builder.TriangulateCycle(h.cycle);
        const BuildCubeTrianglesTriangleList& list = builder.GetTriangleList();
        ASSERT_EQ(k.triangles, list.GetTriangleCount());
        std::size_t seated = 0;
        for (std::size_t t = 0; t < list.GetTriangleCount(); ++t)
            for (const CubeTriangleVertex& v : list[t].vertices)
            {
                // The edge vertex of the hand cycle at the corner's position, if any.
                std::uint64_t key = 0;
                // Stays -1, with key 0, when the corner lies on no edge vertex, and that is just
                // what a marked copy without a seat must report.
                int edge = -1;
                for (const VertexRef& r : h.cycle.vertices)
                    if (r.edge != kMarkedEdge && SamePoint(v.position, {r.vertex->position[0], r.vertex->position[1],
                                                                         r.vertex->position[2]}))
                    {
                        key = r.vertex->key;
                        edge = r.edge;
                    }
                if (v.edge() != kMarkedEdge)
                {
                    // An ordinary edge vertex has no seat, and SideEdge falls back on its own
                    // edge. For a marked copy SideEdge gives the seat.
                    EXPECT_EQ(-1, v.seat);
                    EXPECT_EQ(v.edge(), v.SideEdge());
                    continue;
                }
                EXPECT_EQ(key, v.key);
                EXPECT_EQ(edge, v.seat);
                EXPECT_EQ(edge, v.SideEdge());
                if (edge >= 0)
                {
                    ++seated;
                    // Still the crease's copy: shaded like the face, not the wall.
                    EXPECT_GT(v.normal[2], 0.5f);
                }
            }
        // The first fan's apex twice and its closing copy.
        EXPECT_EQ(k.offset == 0.0f ? 3u : 0u, seated);
    }
}
} // namespace CubeTrianglesBuilderTest
} // namespace cube_triangles_builder_test
