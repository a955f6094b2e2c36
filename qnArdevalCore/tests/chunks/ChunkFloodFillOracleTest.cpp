// The flood fill on real cut stocks against a plain flood fill over the
// material intervals of the nails: intervals of neighbouring parallel nails
// join where they overlap, crossing nails where both contain their common
// grid point. Over the whole field as one sub-volume the local chunks are
// exactly those components (compared as partitions of the nail points);
// over chunk sub-volumes every local chunk lies inside one of them. The
// stocks are cut on a coarse design grid, so that gaps and bridges are at
// least two nail spacings wide.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkFloodFill.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <testsupport/AllocationCounting.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace ChunkFloodFillOracleTest
{
using namespace Ardeval;
using namespace nailneighbourtest;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

constexpr float kGrid = 1.5f;
constexpr float kRadius = 0.5f;
constexpr float kSize = 12.0f;
constexpr float kTop = 6.0f;
constexpr float kSpacing = 0.2f;

// Plunges, slots and pockets of a flat end mill on the design grid, some
// through the whole height.
std::unique_ptr<CutScene> RandomStock(unsigned seed)
{
    auto scene = std::make_unique<CutScene>(3, Point(0, 0, 0), Point(kSize, kSize, kTop), kSpacing);
    std::mt19937 random(seed);
    const auto at = [&](int lo, int hi) { return float(lo + int(random() % unsigned(hi - lo + 1))) * kGrid; };
    const float depths[] = {-1.0f, -1.0f, 1.5f, 3.0f, 4.5f};
    if (seed % 2 == 0)
    {
        // Through slots across the whole stock: it falls apart.
        const float c = at(2, 6);
        scene->Cut(Cutter::Flat, double(kRadius),
                   {{FrameAt(-2.0f, c, -1.0f), FrameAt(kSize + 2.0f, c, -1.0f)}});
        if (seed % 4 == 0)
            scene->Cut(Cutter::Flat, double(kRadius),
                       {{FrameAt(c, -2.0f, -1.0f), FrameAt(c, kSize + 2.0f, -1.0f)}});
    }
    const int cuts = 4 + int(random() % 5u);
    for (int n = 0; n < cuts; ++n)
    {
        const float z = depths[random() % 5u];
        std::vector<CutMove> moves;
        switch (random() % 3u)
        {
        case 0:
        {
            const float x = at(1, 7), y = at(1, 7);
            moves.push_back({FrameAt(x, y, kTop + 2.0f), FrameAt(x, y, z)});
            break;
        }
        case 1:
        {
            // Along x or y, from a grid point or from beyond the stock.
            const float c = at(1, 7), a = at(-1, 4), b = at(4, 9);
            if (random() % 2u == 0)
                moves.push_back({FrameAt(a, c, z), FrameAt(b, c, z)});
            else
                moves.push_back({FrameAt(c, a, z), FrameAt(c, b, z)});
            break;
        }
        default:
        {
            const float x0 = at(1, 5), y0 = at(1, 5);
            const float x1 = x0 + kGrid * float(1 + random() % 2u),
                        y1 = y0 + kGrid * float(1 + random() % 2u);
            for (float y = y0; y <= y1 + 1e-3f; y += kRadius)
                moves.push_back({FrameAt(x0, y, z), FrameAt(x1, y, z)});
            break;
        }
        }
        scene->Cut(Cutter::Flat, double(kRadius), moves);
    }
    return scene;
}

// The interval flood fill over the stock's nails as it stands.
class IntervalComponents
{
public:
    explicit IntervalComponents(const qnvExtFieldWorkpiece& stock) : m_stock(stock)
    {
        stock.GetFieldScaling(m_s[0], m_s[1], m_s[2]);
        std::size_t count = 0;
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& surface = stock.GetSurface(d);
            m_first[d].resize(std::size_t(surface.GetCountU()) * std::size_t(surface.GetCountV()) + 1);
            for (int j = 0; j < surface.GetCountV(); ++j)
                for (int i = 0; i < surface.GetCountU(); ++i)
                {
                    m_first[d][Cell(d, i, j)] = count;
                    count += surface.GetNail(i, j)->size() / 2;
                }
            m_first[d].back() = count;
        }
        Components c(count);
        // Parallel neighbours whose intervals overlap.
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& surface = stock.GetSurface(d);
            for (int j = 0; j < surface.GetCountV(); ++j)
                for (int i = 0; i < surface.GetCountU(); ++i)
                {
                    if (i + 1 < surface.GetCountU())
                        JoinOverlaps(c, d, i, j, i + 1, j);
                    if (j + 1 < surface.GetCountV())
                        JoinOverlaps(c, d, i, j, i, j + 1);
                }
        }
        // Crossing nails at every grid point inside both.
        for (int z = 0; z < m_s[2].count; ++z)
            for (int y = 0; y < m_s[1].count; ++y)
                for (int x = 0; x < m_s[0].count; ++x)
                {
                    const std::int32_t node[3] = {x, y, z};
                    std::int64_t inside[3];
                    for (int d = 0; d < 3; ++d)
                        inside[d] = IntervalAt(d, node);
                    for (int d = 0; d < 3; ++d)
                        for (int e = d + 1; e < 3; ++e)
                            if (inside[d] >= 0 && inside[e] >= 0)
                                c.Join(std::size_t(inside[d]), std::size_t(inside[e]));
                }
        m_component.resize(count);
        for (std::size_t k = 0; k < count; ++k)
            m_component[k] = c.Find(k);
    }

    // The component of the interval a point closes or opens.
    std::size_t Of(const NailPointReference& p) const
    {
        const int d = p.direction;
        const int i = p.cell[(d + 1) % 3], j = p.cell[(d + 2) % 3];
        const qnvSurfaceElementList* nail = m_stock.GetSurface(d).GetNail(i, j);
        EXPECT_EQ(nail, p.nail);
        const std::size_t index = std::size_t(p.element - nail->data());
        return m_component[m_first[d][Cell(d, i, j)] + index / 2];
    }

private:
    std::size_t Cell(int d, int i, int j) const
    {
        return std::size_t(i) + std::size_t(j) * std::size_t(m_stock.GetSurface(d).GetCountU());
    }
    void JoinOverlaps(Components& c, int d, int i0, int j0, int i1, int j1) const
    {
        const qnvSurfaceElementList& a = *m_stock.GetSurface(d).GetNail(i0, j0);
        const qnvSurfaceElementList& b = *m_stock.GetSurface(d).GetNail(i1, j1);
        for (std::size_t s = 0; s + 1 < a.size(); s += 2)
            for (std::size_t t = 0; t + 1 < b.size(); t += 2)
                if (a[s].height < b[t + 1].height && b[t].height < a[s + 1].height)
                    c.Join(m_first[d][Cell(d, i0, j0)] + s / 2, m_first[d][Cell(d, i1, j1)] + t / 2);
    }
    // The interval of the direction's nail through the node that holds it, or -1.
    std::int64_t IntervalAt(int d, const std::int32_t node[3]) const
    {
        const qnvListSurface& surface = m_stock.GetSurface(d);
        const int i = node[(d + 1) % 3], j = node[(d + 2) % 3];
        const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
        const float h = m_s[d].GetCoordinate(node[d]) - surface.GetBaseOffset();
        for (std::size_t s = 0; s + 1 < nail.size(); s += 2)
            if (nail[s].height <= h && h <= nail[s + 1].height)
                return std::int64_t(m_first[d][Cell(d, i, j)] + s / 2);
        return -1;
    }

    const qnvExtFieldWorkpiece& m_stock;
    Scaling m_s[3];
    std::vector<std::size_t> m_first[3];
    std::vector<std::size_t> m_component;
};

// Links and floods one range box with a pass's shared state; the ids by point.
struct Pass
{
    FloodFillWorkArea work;
    IdAllocator allocator;
    LocalChunkRecords records;
    ChunkIdSet kept;
    std::vector<IsolatedNailPoint> isolated;
    std::int32_t isolatedCount = 0;

    std::vector<std::int32_t> Fill(NailPointLinker& linker, qnvExtFieldWorkpiece& stock,
                                   const ChunkRangeBox& box)
    {
        for (bool& walk : linker.walkFlags)
            walk = true;
        qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, box, nullptr);
        std::vector<std::int32_t> ids;
        qnvChunkFloodFill::FloodFillAndKeepExistingIds(box, {0, 0, 0}, linker, work, allocator, {}, ids,
                                                       records, kept, isolated, isolatedCount);
        return ids;
    }
};

class ChunkFloodFillOracle : public stocktest::StockLogTest
{
};

TEST_F(ChunkFloodFillOracle, LocalChunksAreTheMaterialPiecesOfTheNails)
{
    std::size_t pieces = 0, multiPiece = 0;
    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE(seed);
        auto scene = RandomStock(seed);
        qnvExtFieldWorkpiece& stock = scene->Ext();

        // The whole field as one sub-volume: the partitions are equal.
        NailPointLinker whole;
        Pass pass;
        const ChunkRangeBox field = WholeField(stock);
        const std::vector<std::int32_t> ids = pass.Fill(whole, stock, field);
        const IntervalComponents oracle(stock);
        std::map<std::int32_t, std::size_t> toOracle;
        std::map<std::size_t, std::int32_t> toFill;
        for (const NailPointReference& p : whole.references)
        {
            const std::int32_t id = pass.work.ids[std::size_t(p.vectorIndex)];
            if (id < 1)
                continue;
            const std::size_t c = oracle.Of(p);
            EXPECT_EQ(c, toOracle.emplace(id, c).first->second) << "a local chunk spans two pieces";
            EXPECT_EQ(id, toFill.emplace(c, id).first->second) << "a piece split into two local chunks";
        }
        EXPECT_EQ(ids.size(), toOracle.size());
        // Each record's box is the box of its points' positions.
        std::map<std::int32_t, cadcam::qn3dBoundingBox<float>> boxes;
        for (const NailPointReference& p : whole.references)
        {
            const std::int32_t id = pass.work.ids[std::size_t(p.vectorIndex)];
            float position[3];
            whole.GetNailPointPosition(p, position);
            if (id >= 1)
                boxes[id].AddPoint(cadcam::qnTPoint3d<float>(position[0], position[1], position[2]));
        }
        for (const auto& b : boxes)
        {
            const LocalChunkInfo& info = pass.records.GetData(b.first - 1);
            EXPECT_EQ(b.second.min, info.box.min);
            EXPECT_EQ(b.second.max, info.box.max);
        }
        pieces += toFill.size();
        multiPiece += toFill.size() > 1 ? 1u : 0u;

        // Sub-volumes of 16 nails, one pass: no local chunk joins two pieces.
        Pass parts;
        NailPointLinker linker;
        for (std::int32_t z = 0; z < field[2].end; z += 16)
            for (std::int32_t y = 0; y < field[1].end; y += 16)
                for (std::int32_t x = 0; x < field[0].end; x += 16)
                {
                    const ChunkRangeBox box = {RangeI(x, std::min(field[0].end, x + 17)),
                                               RangeI(y, std::min(field[1].end, y + 17)),
                                               RangeI(z, std::min(field[2].end, z + 17))};
                    parts.Fill(linker, stock, box);
                    const IntervalComponents after(stock);
                    std::map<std::int32_t, std::size_t> part;
                    for (const NailPointReference& p : linker.references)
                    {
                        const std::int32_t id = parts.work.ids[std::size_t(p.vectorIndex)];
                        if (id >= 1)
                        {
                            EXPECT_EQ(after.Of(p), part.emplace(id, after.Of(p)).first->second)
                                << "sub-volume " << x << " " << y << " " << z;
                        }
                    }
                }
    }
    EXPECT_GT(multiPiece, 0u) << "some stock falls apart";
    EXPECT_GT(pieces, 8u);
}

TEST_F(ChunkFloodFillOracle, ASecondFillOfAHeavilyCutSubVolumeAllocatesNothing)
{
    auto scene = RandomStock(4);
    qnvExtFieldWorkpiece& stock = scene->Ext();
    for (unsigned extra = 5; extra <= 8; ++extra)
    {
        std::mt19937 random(extra);
        std::vector<CutMove> moves;
        for (int k = 0; k < 12; ++k)
        {
            const float y = 0.8f + 0.9f * float(k);
            moves.push_back({FrameAt(0.3f, y, 5.0f - 0.3f * float(extra)),
                             FrameAt(6.3f, y + 0.4f, 5.3f - 0.3f * float(extra))});
        }
        scene->Cut(Cutter::Ball, 0.45, moves);
    }
    NailPointLinker linker;
    Pass pass;
    const ChunkRangeBox box = {RangeI(0, 33), RangeI(0, 33), RangeI(0, 33)};
    const std::vector<std::int32_t> first = pass.Fill(linker, stock, box);
    ASSERT_GT(linker.references.size(), 5000u);
    ASSERT_GT(first.size(), 1u);
    WriteIdsToNailPoints(linker.references, pass.work.ids, box,
                         UniqueNailCreator<qnvExtFieldWorkpiece>(stock));
    std::vector<std::int32_t> again;
    again.reserve(first.size());
    std::size_t allocations = 0;
    for (int round = 0; round < 2; ++round)
    {
        // The first round sizes the containers for old ids.
        pass.isolated.clear();
        pass.kept.Clear();
        const testsupport::AllocationCounter counter;
        qnvChunkFloodFill::FloodFillAndKeepExistingIds(box, {0, 0, 0}, linker, pass.work, pass.allocator,
                                                       first, again, pass.records, pass.kept, pass.isolated,
                                                       pass.isolatedCount);
        allocations = counter.Count();
    }
    EXPECT_EQ(0u, allocations);
    EXPECT_EQ(first, again) << "every piece keeps its id";
}

TEST_F(ChunkFloodFillOracle, FacesOfTwoPiecesNeverJoinThem)
{
    CutScene scene(3, Point(0, 0, 0), Point(kSize, kSize, kTop), kSpacing);
    qnvExtFieldWorkpiece& stock = scene.Ext();
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    // A through slot along y in the middle of the first sub-volume's x range.
    const float slot = s[0].GetCoordinate(16);
    scene.Cut(Cutter::Flat, double(kRadius),
              {{FrameAt(slot, -2.0f, -1.0f), FrameAt(slot, kSize + 2.0f, -1.0f)}});

    Pass pass;
    NailPointLinker lowerLinker, upperLinker;
    const ChunkRangeBox lower = {RangeI(0, 33), RangeI(0, 33), RangeI(0, 33)};
    const ChunkRangeBox upper = {RangeI(0, 33), RangeI(32, 65), RangeI(0, 33)};
    std::vector<std::int32_t> upperFace, lowerFace;
    FacePointKeys upperKeys, lowerKeys;
    pass.Fill(lowerLinker, stock, lower);
    CollectFaceIds(1, 32, lower, lowerLinker, pass.work.ids, upperFace, &upperKeys);
    pass.Fill(upperLinker, stock, upper);
    CollectFaceIds(1, 32, upper, upperLinker, pass.work.ids, lowerFace, &lowerKeys);
    ASSERT_FALSE(upperFace.empty());
    ASSERT_EQ(upperFace.size(), lowerFace.size()) << "both sides list the shared layer alike";

    const auto side = [&](std::int32_t id)
    {
        const LocalChunkInfo& info = pass.records.GetData(id - 1);
        return (info.box.min.x + info.box.max.x) / 2.0f < slot;
    };
    const auto check = [&](const FaceConnectionSet& set, const char* name)
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(set.empty());
        for (const auto& pair : set)
            EXPECT_EQ(side(pair.first), side(pair.second)) << pair.first << " " << pair.second;
    };
    FaceConnectionSet set;
    CollectFaceConnections(upperFace, lowerFace, set);
    check(set, "equal lists by position");
    bool bothSides[2] = {false, false};
    for (const auto& pair : set)
        bothSides[side(pair.first) ? 0 : 1] = true;
    EXPECT_TRUE(bothSides[0] && bothSides[1]) << "each piece crosses the layer";

    // A heal on the upper side dropped the points of the first piece it met.
    const bool first = side(lowerFace.front());
    std::vector<std::int32_t> healed;
    FacePointKeys healedKeys;
    for (std::size_t k = 0; k < lowerFace.size(); ++k)
        if (side(lowerFace[k]) != first || k % 2 == 1)
        {
            healed.push_back(lowerFace[k]);
            healedKeys.push_back(lowerKeys[k]);
        }
    CollectFaceConnections(upperFace, healed, set, &upperKeys, &healedKeys);
    check(set, "different lengths by point");
}
} // namespace ChunkFloodFillOracleTest
