// The flood fill of one sub-volume on hand-made link graphs: which pieces
// keep their ids, which ids go back to the allocator, which points are
// isolated; the face lists and the connections between neighbours, and the
// stamp of a completely filled sub-volume into a real stock.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkFloodFill.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace ChunkFloodFillTest
{
using namespace Ardeval;
using qnvNailNeighbours::NailPointLinker;
using qnvNailNeighbours::NailPointReference;

// A link graph of points on one imaginary nail list, in a range box of
// [0, 10) on every axis (layer 9 shared).
class Graph
{
public:
    Graph()
    {
        // References point at the elements and, through their links, at each other. Both vectors
        // must therefore never reallocate, which limits a graph to 64 points.
        m_elements.reserve(64);
        linker.references.reserve(64);
        linker.ranges = {RangeI(0, 10), RangeI(0, 10), RangeI(0, 10)};
        qnvNailNeighbours::GetCachedStorage(linker);
    }
    // A point of Z direction at cell (x, y, z) whose element carries the id.
    std::size_t Add(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t id, int direction = 2)
    {
        // The height is the middle of cell z, so a point at z = 5 ends up at 5.5 in the box of its
        // chunk.
        qnvSurfaceElement e;
        e.height = float(z) + 0.5f;
        e.vertexData.chunkId = id;
        m_elements.push_back(e);
        NailPointReference r;
        r.cell[0] = x;
        r.cell[1] = y;
        r.cell[2] = z;
        r.direction = direction;
        // On a nail, as the points of every model but the 3-axis tops.
        r.nail = &m_nail;
        r.element = &m_elements.back();
        // The index doubles as the place of the point's id in work.ids, so it has to equal the
        // position in the references. Add returns it as the handle for Link and IdOf.
        r.vectorIndex = std::int32_t(linker.references.size());
        linker.references.push_back(r);
        return linker.references.size() - 1;
    }
    void Link(std::size_t a, std::size_t b)
    {
        // Each point takes the first empty link slot of the other, so both must still have one
        // free. The link works in both directions; tests that need a one-way link set the slot
        // themselves.
        NailPointReference& p = linker.references[a];
        NailPointReference& q = linker.references[b];
        *std::find(std::begin(p.links), std::end(p.links), nullptr) = &q;
        *std::find(std::begin(q.links), std::end(q.links), nullptr) = &p;
    }
    // A chain of linked points along x at (y, z), the first carrying the id.
    std::vector<std::size_t> Chain(std::int32_t x0, std::int32_t x1, std::int32_t y, std::int32_t z,
                                   std::int32_t id)
    {
        std::vector<std::size_t> out;
        for (std::int32_t x = x0; x <= x1; ++x)
        {
            // All points of the chain carry the id, and each is linked to the one before it.
            out.push_back(Add(x, y, z, id));
            if (out.size() > 1)
                Link(out[out.size() - 2], out.back());
        }
        return out;
    }

    void Fill(const std::vector<std::int32_t>& oldIds)
    {
        // Everything but the old ids is kept in the graph, so a second call meets the allocator,
        // the records and the kept ids as the first one left them.
        qnvChunkFloodFill::FloodFillAndKeepExistingIds(linker.ranges, {1, 2, 3}, linker, work, allocator,
                                                       oldIds, ids, records, kept, isolated, isolatedCount);
    }
    // Reads the result of the last fill. The id on the element itself stays unchanged until
    // WriteIdsToNailPoints is called.
    std::int32_t IdOf(std::size_t point) const { return work.ids[point]; }

    NailPointLinker linker;
    FloodFillWorkArea work;
    IdAllocator allocator;
    std::vector<std::int32_t> ids;
    LocalChunkRecords records;
    ChunkIdSet kept;
    std::vector<IsolatedNailPoint> isolated;
    std::int32_t isolatedCount = 0;

private:
    std::vector<qnvSurfaceElement> m_elements;
    qnvSurfaceElementList m_nail;
};

// Ids 1 to n handed out, as a model's allocator would hold them.
void Allocate(IdAllocator& allocator, std::int32_t n)
{
    // On a fresh allocator this makes n + 1 the next new id, from which the tests derive the ids
    // they expect.
    for (std::int32_t k = 0; k < n; ++k)
        allocator.AllocateId();
}

TEST(ChunkFloodFill, TwoPiecesWithOneOldIdTheFirstKeepsIt)
{
    Graph g;
    Allocate(g.allocator, 6);
    const auto a = g.Chain(1, 3, 1, 1, 5);
    const auto b = g.Chain(1, 3, 5, 5, 5);
    g.Fill({5});
    EXPECT_EQ(5, g.IdOf(a[0]));
    EXPECT_EQ(5, g.IdOf(a[2]));
    // Ids 1 to 6 are taken and 5 already belongs to the first piece, so the second one gets 7.
    EXPECT_EQ(7, g.IdOf(b[0])) << "the second piece takes the next fresh id";
    EXPECT_EQ(7, g.IdOf(b[2]));
    EXPECT_EQ((std::vector<std::int32_t>{5, 7}), g.ids);
    // The record of id 5 is at index 4 and that of id 7 at index 6.
    EXPECT_EQ(3u, g.records.GetData(4).pointCount);
    EXPECT_EQ(3u, g.records.GetData(6).pointCount);
    EXPECT_EQ(1.0f, g.records.GetData(6).box.min.x);
    EXPECT_EQ(3.0f, g.records.GetData(6).box.max.x);
    EXPECT_EQ(5.5f, g.records.GetData(6).box.max.z);
    EXPECT_FALSE(g.records.GetData(6).volumesValid);
    // Once 7 is used the flood holds 8 in reserve for a further piece. None follows, so 8 is
    // returned to the free list while the next new id stays at 9.
    EXPECT_EQ(std::vector<std::int32_t>{8}, g.allocator.GetFreeList()) << "the spare candidate goes back";
    EXPECT_EQ(9, g.allocator.GetNextId());
}

TEST(ChunkFloodFill, LostIdsGoBackInAscendingOrderAndComeOutFromTheLargest)
{
    Graph g;
    Allocate(g.allocator, 9);
    g.Chain(1, 2, 1, 1, 4);
    // The old ids are given unsorted on purpose of the check: only 4 is found on a point, and the
    // lost ones 9, 2 and 7 must still be listed as 2, 7, 9.
    g.Fill({9, 2, 4, 7});
    EXPECT_EQ(std::vector<std::int32_t>{4}, g.ids);
    EXPECT_EQ((std::vector<std::int32_t>{2, 7, 9}), g.allocator.GetFreeList());
    // The allocator takes from the back of the free list, and only when that is empty does it hand
    // out a new id, here 10.
    EXPECT_EQ(9, g.allocator.AllocateId());
    EXPECT_EQ(7, g.allocator.AllocateId());
    EXPECT_EQ(2, g.allocator.AllocateId());
    EXPECT_EQ(10, g.allocator.AllocateId());
}

TEST(ChunkFloodFill, AnIdMetInANeighbourOfThePassStaysAllocated)
{
    Graph g;
    Allocate(g.allocator, 3);
    // The set stands for what earlier sub-volumes of the pass have met. Id 3 is on no point of
    // this graph, so without the entry it would be released although another sub-volume still uses
    // it.
    g.kept.Insert(3);
    g.Chain(1, 2, 1, 1, -1);
    g.Fill({3});
    EXPECT_EQ(std::vector<std::int32_t>{5}, g.allocator.GetFreeList()) << "id 3 lives on in the neighbour";
    EXPECT_EQ((std::vector<std::int32_t>{4}), g.ids) << "the piece without an id is coloured fresh";
}

TEST(ChunkFloodFill, IdsTheSubVolumeDidNotOwnAreNotTakenOver)
{
    Graph g;
    Allocate(g.allocator, 3);
    const auto a = g.Chain(1, 2, 1, 1, 2);
    // The points carry 2 but the sub-volume owned only 1. So 2 is not adopted, 1 is found on no
    // point and released, and the piece then gets 1 from the free list instead of the new id 4.
    g.Fill({1});
    EXPECT_EQ(1, g.IdOf(a[0])) << "old id 1 released and handed out again";
    EXPECT_TRUE(g.kept.Contains(2)) << "seen on a point, so not released by a neighbour";
}

TEST(ChunkFloodFill, IsolatedPointsBelowTheSharedLayerAreReportedOnce)
{
    Graph g;
    const std::size_t inside = g.Add(4, 4, 4, 3);
    // These three points lie in the shared layer 9 of one axis each. They are unlinked as well but
    // not reported, since that layer belongs to the next sub-volume.
    g.Add(9, 4, 4, -1);
    g.Add(4, 9, 4, -1);
    g.Add(4, 4, 9, -1);
    const auto chain = g.Chain(1, 2, 1, 1, -1);
    g.Fill({});
    ASSERT_EQ(1, g.isolatedCount);
    ASSERT_EQ(1u, g.isolated.size());
    EXPECT_EQ(std::int32_t(inside), g.isolated[0].point.vectorIndex);
    EXPECT_EQ(nullptr, g.isolated[0].point.chainLink);
    EXPECT_EQ(4, g.isolated[0].point.cell[0]);
    EXPECT_EQ((ChunkSubVolumeIndex3{1, 2, 3}), g.isolated[0].subVolume);
    // The element came with id 3, which does not help a point that has no link.
    EXPECT_EQ(-1, g.IdOf(inside)) << "an unlinked point keeps no id";
    EXPECT_EQ(1, g.IdOf(chain[0]));
    EXPECT_EQ(std::vector<std::int32_t>{1}, g.ids);
}

// A 3-axis top (no nail) without links is a piece of one point below the
// shared layer, and nothing in it.
TEST(ChunkFloodFill, LoneTopWithoutANailIsAPieceOfOnePoint)
{
    Graph g;
    const std::size_t lone = g.Add(4, 4, 4, -1), shared = g.Add(9, 4, 4, -1);
    // With a nail, as Add sets it, the lone point would be reported as isolated instead of forming
    // a piece.
    g.linker.references[lone].nail = nullptr;
    g.linker.references[shared].nail = nullptr;
    g.Fill({});
    EXPECT_EQ(0, g.isolatedCount);
    EXPECT_TRUE(g.isolated.empty());
    EXPECT_EQ(1, g.IdOf(lone));
    EXPECT_EQ(-1, g.IdOf(shared));
    EXPECT_EQ(std::vector<std::int32_t>{1}, g.ids);
    ASSERT_TRUE(g.records.HasData(0));
    EXPECT_EQ(1u, g.records.GetData(0).pointCount);
}

TEST(ChunkFloodFill, LinksAreFollowedOneWayAndTheWorkAreaIsReused)
{
    Graph g;
    const std::size_t a = g.Add(1, 1, 1, -1), b = g.Add(2, 1, 1, -1), c = g.Add(3, 1, 1, -1);
    // a -> b only, c -> b only: from a the fill reaches b, c is its own piece.
    g.linker.references[a].links[0] = &g.linker.references[b];
    g.linker.references[c].links[0] = &g.linker.references[b];
    // The starts are taken in the order of the references: a claims b, and c then finds b already
    // visited and remains alone. With c added before a, b would fall to c.
    g.Fill({});
    EXPECT_EQ(g.IdOf(a), g.IdOf(b));
    EXPECT_NE(g.IdOf(a), g.IdOf(c));
    EXPECT_EQ(2u, g.ids.size());

    const std::size_t capacity = g.work.stack.capacity();
    const std::vector<std::int32_t> first = g.ids;
    // Puts the new ids on the elements, where the second fill looks for them. Otherwise the
    // elements would still hold -1 and the old ids would count as lost.
    WriteIdsToNailPoints(g.linker.references, g.work.ids, g.linker.ranges,
                         UniqueNailCreator<qnvFieldWorkpiece>());
    g.Fill(first);
    EXPECT_EQ(first, g.ids) << "written back, the ids stay with their pieces";
    // An unchanged capacity shows that the second fill worked with the stack it already had.
    EXPECT_EQ(capacity, g.work.stack.capacity());
}

TEST(ChunkFloodFill, FloodOfAVisitedStartIsEmpty)
{
    Graph g;
    const auto chain = g.Chain(1, 3, 1, 1, -1);
    // One bit for each point, so a single 32-bit word is enough for three.
    std::vector<std::uint32_t> visited(1, 0u);
    std::vector<std::int32_t> ids(3, -1);
    std::vector<const NailPointReference*> stack;
    // Starting from the middle point reaches both ends, as Chain links in both directions.
    const LocalChunkInfo first =
        qnvChunkFloodFill::Flood(g.linker.references[chain[1]], 4, g.linker, stack, visited, ids);
    EXPECT_EQ(3u, first.pointCount);
    EXPECT_EQ((std::vector<std::int32_t>{4, 4, 4}), ids);
    const LocalChunkInfo again =
        qnvChunkFloodFill::Flood(g.linker.references[chain[0]], 6, g.linker, stack, visited, ids);
    // The start was visited by the first flood, so nothing is walked. The result still carries the
    // requested id 6, and its box keeps the huge minimum of a box without points.
    EXPECT_EQ(0u, again.pointCount);
    EXPECT_EQ(6, again.id);
    EXPECT_EQ(3e38f, again.box.min.x);
    EXPECT_FALSE(qnvChunkFloodFill::VisitPoint(g.linker.references[chain[2]], visited, 9, ids, stack));
}

TEST(ChunkFloodFill, WriteIdsSkipsTheSharedLayerAndStretchesAOneEntryVector)
{
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> ids;
        std::int32_t expectInner, expectShared, expectSecond;
    } cases[] = {
        {"by point", {5, 6, 7}, 5, 11, 7},
        {"one entry for all", {8}, 8, 11, 8},
        {"ids below 1 leave the element", {0, -1, -1}, 11, 11, 11},
        {"no ids", {}, 11, 11, 11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph g;
        g.Add(1, 1, 1, 11);
        g.Add(1, 9, 1, 11);
        g.Add(2, 2, 8, 11);
        WriteIdsToNailPoints(g.linker.references, c.ids, g.linker.ranges,
                             UniqueNailCreator<qnvFieldWorkpiece>());
        EXPECT_EQ(c.expectInner, g.linker.references[0].element->vertexData.chunkId);
        EXPECT_EQ(c.expectShared, g.linker.references[1].element->vertexData.chunkId);
        EXPECT_EQ(c.expectSecond, g.linker.references[2].element->vertexData.chunkId);
    }
}

TEST(ChunkFaces, PointsOnAFaceIncludeTheSharedLayerButNotTheNailsAlongTheAxis)
{
    Graph g;
    const ChunkRangeBox& box = g.linker.ranges;
    const struct
    {
        std::int32_t cell[3];
        int direction;
        bool onLowerX, onUpperX;
    } cases[] = {
        {{0, 3, 3}, 2, true, false},  {{9, 3, 3}, 1, false, true},   {{9, 9, 9}, 2, false, true},
        {{0, 3, 3}, 0, false, false}, {{9, 10, 3}, 2, false, false}, {{4, 3, 3}, 2, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cell[0] * 100 + c.cell[1] * 10 + c.cell[2]);
        NailPointReference p;
        std::copy(c.cell, c.cell + 3, p.cell);
        p.direction = c.direction;
        EXPECT_EQ(c.onLowerX, IsPointOnFace(p, 0, box[0].begin, box));
        EXPECT_EQ(c.onUpperX, IsPointOnFace(p, 0, box[0].end - 1, box));
    }

    // a and b both lie on the lower x face, but only a gets a link and thereby an id. The point
    // off is in the piece but not on the face.
    const std::size_t a = g.Add(0, 1, 1, -1), b = g.Add(0, 5, 1, -1), off = g.Add(3, 1, 1, -1);
    g.Link(a, off);
    g.Fill({});
    std::vector<std::int32_t> face;
    FacePointKeys keys;
    CollectFaceIds(0, 0, box, g.linker, g.work.ids, face, &keys);
    EXPECT_EQ(std::vector<std::int32_t>{g.IdOf(a)}, face) << "the unlinked point has no id";
    ASSERT_EQ(1u, keys.size());
    EXPECT_EQ(1, keys[0].cell[1]);
    // The key holds the point's cell and height, here z = 1 plus the half cell from Add.
    EXPECT_EQ(1.5f, keys[0].height);
    (void)b;
}

TEST(ChunkFaces, FaceConnectionsPairByPositionOrByPoint)
{
    FaceConnectionSet set;
    // A list with one entry stands for the whole face, so its id meets each id of the other side.
    CollectFaceConnections({3, 4, 5}, {9}, set);
    EXPECT_EQ((FaceConnectionSet{{3, 9}, {4, 9}, {5, 9}}), set)
        << "without keys the single id pairs with all";
    CollectFaceConnections({7, 2}, {1, 8}, set);
    // The smaller id comes first in a pair whichever side it is from, so 7 with 1 is stored as {1,
    // 7}. The pairs of the previous call are gone.
    EXPECT_EQ((FaceConnectionSet{{1, 7}, {2, 8}}), set);
    CollectFaceConnections({}, {1}, set);
    EXPECT_TRUE(set.empty());

    // The upper sub-volume lost its first face point to a heal: by point the
    // remaining two still pair with their own partners only.
    const auto key = [](std::int32_t y, float h)
    {
        FacePointKey k;
        k.direction = 2;
        k.cell[0] = 8;
        k.cell[1] = y;
        k.height = h;
        return k;
    };
    const FacePointKeys lowerSide = {key(1, 0.5f), key(4, 0.5f), key(7, 0.5f)};
    const FacePointKeys upperSide = {key(4, 0.5f), key(7, 0.5f)};
    // The point at y = 1 has no partner. Those at y = 4 and y = 7 pair their id 2 with 5 and 6.
    CollectFaceConnections({1, 2, 2}, {5, 6}, set, &lowerSide, &upperSide);
    EXPECT_EQ((FaceConnectionSet{{2, 5}, {2, 6}}), set);
    CollectFaceConnections({1, 2, 2}, {5, 6}, set);
    EXPECT_EQ((FaceConnectionSet{{1, 5}, {2, 6}}), set) << "by position piece 1 would be joined to piece 5";
}

TEST(ChunkFaces, UpdateFaceConnectionsReportsOnlyChanges)
{
    const ArdevalUtil::qnFieldCoordinateScaling s(20, 1.0f, 19.0f, 0.0f);
    // 20 grid lines in blocks of 10 give a second sub-volume along z, whose lower face meets the
    // upper face of the first.
    ChunkSubVolumeGrid grid(s, s, s, 10, 10, 10);
    grid(0, 0, 0).localIds = {1};
    grid(0, 0, 0).record.GetFaceIds(2, false) = {1, 1};
    grid(0, 0, 1).localIds = {2};
    grid(0, 0, 1).record.GetFaceIds(2, true) = {2, 2};
    EXPECT_TRUE(UpdateAllFaceConnections(grid));
    // The connection is stored with the upper of the two neighbours, under the axis of their
    // common face. Both points give the same pair, which the set holds once.
    EXPECT_EQ((FaceConnectionSet{{1, 2}}), grid(0, 0, 1).record.connections[2]);
    EXPECT_TRUE(grid(0, 0, 1).record.connections[0].empty());
    EXPECT_FALSE(UpdateAllFaceConnections(grid)) << "unchanged faces";
    grid(0, 0, 1).record.GetFaceIds(2, true) = {3, 3};
    // The box ends at z = 0, its last index included, while the connection belongs to the
    // sub-volume at z = 1. The new id 3 is therefore not noticed yet.
    EXPECT_FALSE(UpdateFaceConnections(grid, {0, 0, 0}, {1, 1, 0}))
        << "the changed sub-volume lies outside the box";
    // Indices beyond the grid are allowed and cut back to it. The pair with the former id 2 is
    // replaced, not kept beside the new one.
    EXPECT_TRUE(UpdateFaceConnections(grid, {-5, -5, 1}, {0, 0, 7}));
    EXPECT_EQ((FaceConnectionSet{{1, 3}}), grid(0, 0, 1).record.connections[2]);
}

class ChunkFullSubVolume : public stocktest::StockLogTest
{
};

TEST_F(ChunkFullSubVolume, AssignIdWritesOnlyTheOwnCellsOfTheSubVolume)
{
    auto stock = nailneighbourtest::BoxStock(nailneighbourtest::Point(0, 0, 0),
                                             nailneighbourtest::Point(3, 3, 3), 0.25f);
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock->GetFieldScaling(s[0], s[1], s[2]);
    // The nails around the box's lower faces, and the field's last layers.
    std::int32_t face[3];
    for (int a = 0; a < 3; ++a)
        face[a] = std::int32_t(std::floor((0.0f - s[a].origin) / s[a].spacing));
    const struct
    {
        const char* name;
        ChunkRangeBox box;
    } cases[] = {
        {"at the lower corner",
         {RangeI(face[0] - 2, face[0] + 3), RangeI(face[1] - 1, face[1] + 4),
          RangeI(face[2] - 3, face[2] + 2)}},
        {"across the field", {RangeI(0, s[0].count), RangeI(face[1], face[1] + 3), RangeI(0, s[2].count)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Private nails everywhere, each element at -1.
        for (int d = 0; d < 3; ++d)
        {
            // Resetting to -1 for each case matters, since otherwise the 17 written by the first
            // case would be taken for a result of the second.
            qnvListSurface& surface = stock->GetSurface(d);
            for (int j = 0; j < surface.GetCountV(); ++j)
                for (int i = 0; i < surface.GetCountU(); ++i)
                    for (qnvSurfaceElement& e : *surface.GetNailForWrite(i, j))
                        e.vertexData.chunkId = -1;
        }
        AssignIdInFullSubVolume(17, *stock, c.box);
        std::size_t written = 0;
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& surface = stock->GetSurface(d);
            // The two axes across the nails follow cyclically: nails along x are indexed by y and
            // z, those along y by z and x, those along z by x and y.
            const int u = (d + 1) % 3, v = (d + 2) % 3;
            const auto inCross = [&](int axis, int index)
            {
                const RangeI& r = c.box[std::size_t(axis)];
                // The last layer of a range is shared and belongs to the next sub-volume. Where
                // the range ends with the field there is no next one, so the layer is included:
                // [0, count) keeps all its layers, but [4, 7) inside the field only 4 and 5.
                const std::int32_t end = r.end < s[axis].count ? r.end - 1 : r.end;
                return r.begin <= index && index < end;
            };
            for (int j = 0; j < surface.GetCountV(); ++j)
                for (int i = 0; i < surface.GetCountU(); ++i)
                    for (const qnvSurfaceElement& e : *surface.GetNail(i, j))
                    {
                        const std::int32_t cell = ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex(
                            e.height, s[d].spacing, s[d].origin - surface.GetBaseOffset());
                        const RangeI& r = c.box[std::size_t(d)];
                        // Along the nail it is cells that count, not layers, and n layers enclose
                        // n - 1 cells. Layers [4, 9) thus own the cells 4 to 7, with no exception
                        // at the end of the field.
                        const bool own =
                            inCross(u, i) && inCross(v, j) && r.begin <= cell && cell <= r.end - 2;
                        // Checks both directions at once: own elements must have received 17 and
                        // all others must still be at -1.
                        EXPECT_EQ(own ? 17 : -1, e.vertexData.chunkId)
                            << d << " " << i << " " << j << " " << cell;
                        written += own ? 1u : 0u;
                    }
        }
        // Without an own element in the box the loop above would only have shown that nothing was
        // written.
        EXPECT_GT(written, 0u);
    }
}
} // namespace ChunkFloodFillTest
