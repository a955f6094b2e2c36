// The flood fill on real cut stocks against a plain flood fill over the
// material intervals of the nails: intervals of neighbouring parallel nails
// join where they overlap, crossing nails where both contain their common
// grid point. Over the whole field as one sub-volume the local chunks are
// exactly those components (compared as partitions of the nail points);
// over chunk sub-volumes every local chunk lies inside one of them. The
// stocks are cut on a coarse design grid, so that gaps and bridges are at
// least two nail spacings wide.
#include "IntervalComponentsOracle.h"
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
using chunkoracle::IntervalComponents;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Parallel cuts on neighbouring grid lines lie 1.5 apart and each takes 0.5 to its side, so the
// wall between them is 1.5 - 2 * 0.5 = 0.5 wide, which is 2.5 nail spacings of 0.2. Changing the
// grid, the radius or the spacing alone can bring walls below the two spacings these tests count
// on.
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
    // Both ends are included, so at(1, 7) gives 1.5 to 10.5; hi must not be below lo. The output
    // of std::mt19937 is fixed by the standard and the plain modulo keeps it so, hence a seed
    // means the same stock with any standard library, which std::uniform_int_distribution would
    // not promise.
    const auto at = [&](int lo, int hi) { return float(lo + int(random() % unsigned(hi - lo + 1))) * kGrid; };
    // The stock spans z from 0 to 6, so -1 cuts right through. It is listed twice to come up in
    // two draws of five; the other depths leave a floor of 1.5, 3 or 4.5.
    const float depths[] = {-1.0f, -1.0f, 1.5f, 3.0f, 4.5f};
    if (seed % 2 == 0)
    {
        // Through slots across the whole stock: it falls apart.
        const float c = at(2, 6);
        // The path starts 2 before the stock and ends 2 behind it, more than the radius of 0.5, so
        // no uncut bridge is left at either end.
        scene->Cut(Cutter::Flat, double(kRadius),
                   {{FrameAt(-2.0f, c, -1.0f), FrameAt(kSize + 2.0f, c, -1.0f)}});
        // Seeds 4 and 8 get a second slot along y at the same coordinate, a cross that leaves four
        // blocks before the random cuts; seeds 2 and 6 get only the slot along x.
        if (seed % 4 == 0)
            scene->Cut(Cutter::Flat, double(kRadius),
                       {{FrameAt(c, -2.0f, -1.0f), FrameAt(c, kSize + 2.0f, -1.0f)}});
    }
    const int cuts = 4 + int(random() % 5u);
    for (int n = 0; n < cuts; ++n)
    {
        // The depth is drawn before the kind of cut. Every draw advances the one generator, so
        // reordering, adding or dropping a draw changes the rest of the stock for that seed.
        const float z = depths[random() % 5u];
        std::vector<CutMove> moves;
        switch (random() % 3u)
        {
        case 0:
        {
            // The two declarators are evaluated from left to right, so x gets the first draw and y
            // the second. Drawn directly as function arguments their order would be unspecified.
            const float x = at(1, 7), y = at(1, 7);
            moves.push_back({FrameAt(x, y, kTop + 2.0f), FrameAt(x, y, z)});
            break;
        }
        case 1:
        {
            // Along x or y, from a grid point or from beyond the stock.
            const float c = at(1, 7), a = at(-1, 4), b = at(4, 9);
            // a is at most 6 and b at least 6, so the move never runs backwards; with both at 6 it
            // has zero length and cuts like a plunge that stays down. b reaches 13.5, past the
            // stock's edge at 12.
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
            // Passes one radius apart overlap by half the cutter's width, so no ridge is left that
            // would count as material. A pocket 1.5 deep in y takes 4 passes, one of 3.0 takes 7;
            // the slack of 1e-3 is far below the step and adds no further pass.
            for (float y = y0; y <= y1 + 1e-3f; y += kRadius)
                moves.push_back({FrameAt(x0, y, z), FrameAt(x1, y, z)});
            break;
        }
        }
        scene->Cut(Cutter::Flat, double(kRadius), moves);
    }
    return scene;
}

// Links and floods one range box with a pass's shared state; the ids by point.
struct Pass
{
    // The work area describes the latest fill only: its ids are indexed by the vectorIndex of the
    // linker used for that fill. Whatever is needed from them must be read before the next Fill.
    FloodFillWorkArea work;
    // Shared by all fills of a Pass, so that chunks of different boxes get different ids and their
    // records can stand side by side.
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
        // Linking comes first, because the flood walks nothing but the links and references that
        // this call leaves in the linker.
        qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, box, nullptr);
        std::vector<std::int32_t> ids;
        // The list of old ids is empty, so no piece can keep an id from an earlier fill and each
        // one is given an id by the allocator. The sub-volume index is {0, 0, 0} for every box,
        // which is enough here as no test of this file reads the isolated points.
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
    // Both totals only guard against an empty success: if every stock stayed in one piece, the
    // comparisons below would pass without showing that the fill can separate anything.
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
        // Built after the fill, so that the oracle sees the nails in the state in which the
        // linker's references point at them.
        const IntervalComponents oracle(stock);
        // Two maps are needed to show equal partitions. If id 1 is met with piece 4 and later with
        // piece 6, toOracle fails; if piece 4 is met with id 1 and later with id 2, toFill fails.
        // One map alone would miss one of these.
        std::map<std::int32_t, std::size_t> toOracle;
        std::map<std::size_t, std::int32_t> toFill;
        for (const NailPointReference& p : whole.references)
        {
            const std::int32_t id = pass.work.ids[std::size_t(p.vectorIndex)];
            // Points without a link belong to no local chunk and carry an id below 1, so they take
            // no part in the comparison.
            if (id < 1)
                continue;
            const std::size_t c = oracle.Of(p);
            // emplace does not overwrite: the first point of an id stores its piece, and for later
            // points the call returns that stored entry to compare with.
            EXPECT_EQ(c, toOracle.emplace(id, c).first->second) << "a local chunk spans two pieces";
            EXPECT_EQ(id, toFill.emplace(c, id).first->second) << "a piece split into two local chunks";
        }
        // Catches an id that is returned but has no point, or one that is returned twice.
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
            // Ids start at 1 and records at 0, hence the shift by one. The boxes are compared
            // without a tolerance, so the flood has to arrive at the very same floats as
            // GetNailPointPosition.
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
                    // Boxes start 16 apart but hold 17 layers, so neighbours share one: [0, 17)
                    // and [16, 33) both contain layer 16. At the upper end of the field the box is
                    // cut short.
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
                            // Only the direction from id to piece is checked. Two legs of one
                            // piece may be joined outside the box, and then they are rightly two
                            // local chunks here.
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
            // Twelve tracks from y = 0.8 to 10.7, spaced by the ball's diameter of 0.9. They rise
            // by 0.3 along x, and each round of the outer loop lies 0.3 deeper, starting at z =
            // 3.5 for 5 and at 2.6 for 8.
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
    // A small or undivided sub-volume would make the allocation check below worthless.
    ASSERT_GT(linker.references.size(), 5000u);
    ASSERT_GT(first.size(), 1u);
    // The flood recognises a piece by the ids on its nail points. Without writing them back, the
    // ids in first would be found on no point and the pieces could not keep them.
    WriteIdsToNailPoints(linker.references, pass.work.ids, box,
                         UniqueNailCreator<qnvExtFieldWorkpiece>(stock));
    std::vector<std::int32_t> again;
    // Reserved outside the counted stretch, so that filling the result is not counted as an
    // allocation of the flood.
    again.reserve(first.size());
    std::size_t allocations = 0;
    for (int round = 0; round < 2; ++round)
    {
        // The first round sizes the containers for old ids.
        pass.isolated.clear();
        // Ids left in the set would look as if a neighbour in the same pass had already met them,
        // so each round starts with an empty one.
        pass.kept.Clear();
        const testsupport::AllocationCounter counter;
        qnvChunkFloodFill::FloodFillAndKeepExistingIds(box, {0, 0, 0}, linker, pass.work, pass.allocator,
                                                       first, again, pass.records, pass.kept, pass.isolated,
                                                       pass.isolatedCount);
        // Read directly after the flood, before any test macro runs, as those may allocate
        // themselves. Each round overwrites the value, so only the second one is judged.
        allocations = counter.Count();
    }
    EXPECT_EQ(0u, allocations);
    EXPECT_EQ(first, again) << "every piece keeps its id";
}

// The faces of a sub-volume from the one pass equal those collected face by
// face, ids and keys in order, with all six faces wanted and with some left
// out (those stay as they were).
TEST_F(ChunkFloodFillOracle, OnePassFacesEqualTheFacesOneByOne)
{
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE(seed);
        std::unique_ptr<CutScene> scene = RandomStock(seed);
        NailPointLinker linker;
        Pass pass;
        const ChunkRangeBox box = {RangeI(16, 33), RangeI(16, 33), RangeI(0, 17)};
        pass.Fill(linker, scene->Ext(), box);
        // Bit 2 * d + side selects a face: 63 is all six, 0 none, 21 the three lower ones, 42 the
        // three upper ones, and 9 (bits 0 and 3) the lower x and the upper y face.
        for (const unsigned mask : {63u, 0u, 21u, 42u, 9u})
        {
            SCOPED_TRACE(mask);
            std::vector<std::int32_t> ids[3][2];
            FacePointKeys keys[3][2];
            SubVolumeFaces faces;
            for (int d = 0; d < 3; ++d)
                for (int side = 0; side < 2; ++side)
                {
                    faces.planes[d][side] = side == 0 ? box[std::size_t(d)].begin : box[std::size_t(d)].end - 1;
                    // No chunk has the id -7. In a wanted face it must vanish, which shows that
                    // old content is replaced; in a face left out it must survive.
                    ids[d][side].assign(1, -7);
                    if ((mask >> (2 * d + side) & 1u) != 0)
                    {
                        faces.ids[d][side] = &ids[d][side];
                        faces.keys[d][side] = &keys[d][side];
                    }
                }
            CollectSubVolumeFaceIds(box, linker, pass.work.ids, faces);
            std::size_t listed = 0;
            for (int d = 0; d < 3; ++d)
                for (int side = 0; side < 2; ++side)
                {
                    if (faces.ids[d][side] == nullptr)
                    {
                        EXPECT_EQ(std::vector<std::int32_t>{-7}, ids[d][side]) << d << side;
                        continue;
                    }
                    std::vector<std::int32_t> one;
                    FacePointKeys oneKeys;
                    CollectFaceIds(d, faces.planes[d][side], box, linker, pass.work.ids, one, &oneKeys);
                    EXPECT_EQ(one, ids[d][side]) << d << side;
                    EXPECT_TRUE(oneKeys == keys[d][side]) << d << side;
                    listed += one.size();
                }
            if (mask == 63u)
            {
                EXPECT_GT(listed, 20u);
            }
        }
    }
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
    // Taken before the second Fill overwrites the ids in the work area. The names tell which
    // neighbour the list faces: upperFace is the upper face of the lower box, lowerFace the lower
    // face of the upper box, and both lie in the shared layer y = 32.
    CollectFaceIds(1, 32, lower, lowerLinker, pass.work.ids, upperFace, &upperKeys);
    pass.Fill(upperLinker, stock, upper);
    CollectFaceIds(1, 32, upper, upperLinker, pass.work.ids, lowerFace, &lowerKeys);
    ASSERT_FALSE(upperFace.empty());
    ASSERT_EQ(upperFace.size(), lowerFace.size()) << "both sides list the shared layer alike";

    const auto side = [&](std::int32_t id)
    {
        // The slot separates the pieces in x, so the middle of a chunk's box tells the side. This
        // works for ids of both boxes because the records outlive the single fill.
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
    // Without keys the entries are paired by position, which is right only because both lists hold
    // the same points in the same order.
    CollectFaceConnections(upperFace, lowerFace, set);
    check(set, "equal lists by position");
    bool bothSides[2] = {false, false};
    for (const auto& pair : set)
        bothSides[side(pair.first) ? 0 : 1] = true;
    // If just one piece reached the layer, the side check could not fail.
    EXPECT_TRUE(bothSides[0] && bothSides[1]) << "each piece crosses the layer";

    // A heal on the upper side dropped the points of the first piece it met.
    const bool first = side(lowerFace.front());
    std::vector<std::int32_t> healed;
    FacePointKeys healedKeys;
    // Drops every second point of the first piece, beginning with entry 0, so that positions are
    // shifted from the very start. Ids and keys are pushed together, since entry k of one list
    // belongs to entry k of the other.
    for (std::size_t k = 0; k < lowerFace.size(); ++k)
        if (side(lowerFace[k]) != first || k % 2 == 1)
        {
            healed.push_back(lowerFace[k]);
            healedKeys.push_back(lowerKeys[k]);
        }
    // The keys let a point find its own partner, and points that were dropped on one side simply
    // find none. The call replaces what the set held before.
    CollectFaceConnections(upperFace, healed, set, &upperKeys, &healedKeys);
    check(set, "different lengths by point");
}
} // namespace ChunkFloodFillOracleTest
