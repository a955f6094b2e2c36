// How far chunks can be pulled out along the axes: hand-made stocks of
// boxes, the refusals, the caching, the experimental methods, and a brute
// force over the plain flood fill's components of a cut stock.
#include "ChunkPiecesTestSupport.h"
#include "IntervalComponentsOracle.h"
#include "RandomPiecesSupport.h"
#include "StockTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkMovability.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>

namespace ChunkMovabilityTest
{
using namespace Ardeval;
using chunkoracle::IntervalComponents;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using P3 = qnvEngine::Point3;

using chunkpieces::Box;
using chunkpieces::SetMaterial;

const auto Message = chunkpieces::ThrownMessage;

// Each instance owns a new 10 x 10 x 10 stock with a spacing of 0.5, so chunk ids and cached
// records of one case cannot reach the next.
struct Scene
{
    CutScene scene{3, Point(0, 0, 0), Point(10, 10, 10), 0.5f};
    qnvEngine& Engine() { return *scene.engine; }
    // Asks for the records of all chunks at once. A record has six entries: slots 0 to 2 look
    // along +x, +y and +z, slots 3 to 5 along -x, -y and -z.
    std::vector<ArdevalUtil::qnChunkMovability> All()
    {
        std::vector<ArdevalUtil::qnChunkMovability> list;
        Engine().GetExperimentalMethods()->GetChunkMovabilityAlongAllMainAxes(list);
        return list;
    }
    // The position has to lie within 0.3 of material. An empty answer is reported as a test
    // failure and turned into -1, so the first element of an empty list is never read.
    std::int32_t IdAt(float x, float y, float z)
    {
        std::vector<std::int32_t> ids;
        Engine().FindChunksAtPositions({P3(x, y, z)}, 0.3f, ids);
        EXPECT_EQ(1u, ids.size());
        return ids.empty() ? -1 : ids[0];
    }
};

TEST(ChunkMovability, BoxesAlongTheAxes)
{
    // The distance of an unblocked direction. It is compared exactly, and it comes with the
    // blocking chunk -1.
    const float kFree = 3e38f;
    {
        Scene s;
        // The box keeps 1.25 to every border of the stock and is alone in it, so all six entries
        // must be free: the border itself does not block.
        SetMaterial(s.Engine(), {{{1.25f, 1.25f, 1.25f}, {8.75f, 8.75f, 8.75f}}});
        const auto all = s.All();
        ASSERT_EQ(1u, all.size());
        for (const auto& e : all[0].entries)
        {
            EXPECT_EQ(kFree, e.distance);
            EXPECT_EQ(-1, e.blockingChunk);
        }
    }
    {
        Scene s;
        // Both boxes have the same footprint in x and y, so each stands in the other's way along z
        // and along no other axis.
        SetMaterial(s.Engine(), {{{1.25f, 1.25f, 0.25f}, {8.75f, 8.75f, 3.25f}},
                                 {{1.25f, 1.25f, 5.75f}, {8.75f, 8.75f, 8.25f}}});
        // The probes sit on the two faces that look at each other. These are 2.5 apart, far more
        // than the reach of 0.3, so each probe finds one chunk.
        const std::int32_t lower = s.IdAt(5, 5, 3.25f), upper = s.IdAt(5, 5, 5.75f);
        const auto all = s.All();
        ASSERT_EQ(2u, all.size());
        EXPECT_LT(all[0].chunkId, all[1].chunkId) << "ascending ids";
        // Ids ascend in the list but say nothing about position, so the two records are told apart
        // by the ids probed above.
        const auto& lo = all[0].chunkId == lower ? all[0] : all[1];
        const auto& up = all[0].chunkId == upper ? all[0] : all[1];
        // The gap is 5.75 - 3.25 = 2.5. The lower box meets it in slot 2 (+z) and the upper one in
        // slot 5 (-z), each naming the other as its blocker.
        EXPECT_FLOAT_EQ(2.5f, lo.entries[2].distance);
        EXPECT_EQ(upper, lo.entries[2].blockingChunk);
        EXPECT_EQ(kFree, lo.entries[5].distance);
        EXPECT_EQ(-1, lo.entries[5].blockingChunk);
        EXPECT_FLOAT_EQ(2.5f, up.entries[5].distance);
        EXPECT_EQ(lower, up.entries[5].blockingChunk);
        EXPECT_EQ(kFree, up.entries[2].distance);
        for (int slot : {0, 1, 3, 4})
            EXPECT_EQ(-1, lo.entries[slot].blockingChunk) << slot;

        qnExperimental::Methods& m = *s.Engine().GetExperimentalMethods();
        ArdevalUtil::qnChunkMovabilityEntry entry;
        // A direction has to be a unit axis vector: 0.999 along z is neither rounded nor
        // normalised, and it is refused just like the zero vector.
        const float up3[3] = {0, 0, 1}, almost[3] = {0, 0, 0.999f}, zero[3] = {0, 0, 0};
        m.GetChunkMovabilityInDirection(entry, lower, up3);
        EXPECT_FLOAT_EQ(2.5f, entry.distance);
        EXPECT_EQ(upper, entry.blockingChunk);
        for (const auto* d : {&almost, &zero})
        {
            EXPECT_EQ("Ardeval::qnvExtFieldWorkpiece::GetSurface: Unknown nail direction!",
                      Message([&] { m.GetChunkMovabilityInDirection(entry, lower, *d); }));
            std::vector<ChunkClearance> result;
            EXPECT_EQ("Ardeval::qnvExtFieldWorkpiece::GetSurface: Unknown nail direction!",
                      Message([&] { CalculateChunkClearanceInDirection(*s.Engine().GetWorkpiece(), {lower}, *d, result); }));
        }
        // An id that no chunk has gives NaN, while a free direction gives 3e38. The blocker is -1
        // in both cases, so only the distance tells them apart.
        m.GetChunkMovabilityInDirection(entry, 77, up3);
        EXPECT_TRUE(std::isnan(entry.distance)) << "no chunk, no record";
        EXPECT_EQ(-1, entry.blockingChunk);

        // Computed once while nothing changes; a change makes the records stale.
        const ChunkMovabilityProcessorWithCaching& p =
            s.Engine().GetWorkpiece()->GetChunkDetection().GetMovabilityProcessor();
        // Read after the calls above have filled the records. If the count is still the same after
        // two more queries, both the full list and the single direction were answered from those
        // records.
        const std::uint64_t computed = p.GetComputationCount();
        s.All();
        m.GetChunkMovabilityInDirection(entry, lower, up3);
        EXPECT_EQ(computed, p.GetComputationCount());

        // A separate processor with no records of its own, so the refusal below cannot be hidden
        // by an earlier result.
        ChunkMovabilityProcessorWithCaching fresh;
        qnvStockChangeRegion region;
        // The cube from 4 to 5 lies in the gap between the boxes and holds no material. Even so,
        // the pending region alone makes the detection count as out of date.
        region.minCorner[0] = region.minCorner[1] = region.minCorner[2] = 4.0f;
        region.maxCorner[0] = region.maxCorner[1] = region.maxCorner[2] = 5.0f;
        s.Engine().GetWorkpiece()->GetChunkDetection().InvalidateSpace(region);
        EXPECT_EQ("Ardeval::ChunkMovabilityProcessorWithCaching::Update: ChunkDetection needs to be up to date",
                  Message([&] { fresh.Update(5, *s.Engine().GetWorkpiece()); }));
        // The refused update must not leave its stamp 5 behind, or the processor would pass for up
        // to date without having computed anything.
        EXPECT_EQ(0, fresh.GetStamp());
        EXPECT_FALSE(fresh.IsUpToDate(5));
    }
    {
        // A core inside a shell of six slabs, 1.5 from it on every side.
        Scene s;
        // The slabs overlap along their edges and form one shell, so all six directions of the
        // core meet the same chunk. The gaps are 3.75 - 2.25 = 1.5 and 7.75 - 6.25 = 1.5.
        const float o = 0.75f, i0 = 2.25f, i1 = 7.75f, O = 9.25f;
        SetMaterial(s.Engine(), {{{o, o, o}, {O, O, i0}},
                                 {{o, o, i1}, {O, O, O}},
                                 {{o, o, o}, {O, i0, O}},
                                 {{o, i1, o}, {O, O, O}},
                                 {{o, o, o}, {i0, O, O}},
                                 {{i1, o, o}, {O, O, O}},
                                 {{3.75f, 3.75f, 3.75f}, {6.25f, 6.25f, 6.25f}}});
        // The core is blocked by the shell 1.5 away in every direction (and
        // the shell's inner faces by the core).
        const auto all = s.All();
        std::size_t cores = 0;
        for (const auto& r : all)
        {
            // The first entry names the candidate shell, which must be a real chunk other than the
            // record's own. The other entries then have to agree with it. The distance 1.5 can be
            // compared exactly because all the coordinates are exact in binary.
            bool enclosed = r.entries[0].blockingChunk > 0 && r.entries[0].blockingChunk != r.chunkId;
            for (const auto& e : r.entries)
                enclosed = enclosed && e.blockingChunk == r.entries[0].blockingChunk && e.distance == 1.5f;
            cores += enclosed ? 1 : 0;
        }
        // At least one and not exactly one, because the shell's inner faces are also 1.5 away from
        // the core, so its record can fit the same pattern.
        EXPECT_GE(cores, 1u);
    }
    {
        // The first argument 1 picks a workpiece type without this calculation. It has to throw,
        // since an empty result could be taken for an answer.
        CutScene threeAxis(1, Point(0, 0, 0), Point(4, 4, 2), 0.25f);
        std::vector<ChunkClearance> result;
        const float up3[3] = {0, 0, 1};
        EXPECT_EQ("Ardeval::CalculateChunkClearanceInDirection: GetChunkClearanceInDirection not implemented for "
                  "current workpiece type",
                  Message([&] { CalculateChunkClearanceInDirection(*threeAxis.engine->GetWorkpiece(), {1}, up3, result); }));
    }
}

// Both results bit for bit: the blocking id and the clearance (NaN alike).
void ExpectSame(const std::vector<ChunkClearance>& expected, const std::vector<ChunkClearance>& actual)
{
    // The sizes are settled first because the loop indexes both lists by the expected size. The
    // assertion leaves only this helper, not the calling test.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        EXPECT_EQ(expected[k].blockingId, actual[k].blockingId) << "entry " << k;
        // NaN is unequal to itself, so two NaN clearances need a test of their own to count as the
        // same.
        EXPECT_TRUE(expected[k].clearance == actual[k].clearance ||
                    (std::isnan(expected[k].clearance) && std::isnan(actual[k].clearance)))
            << "entry " << k << ": " << expected[k].clearance << " / " << actual[k].clearance;
    }
}

// Takes the two one-direction walks (true for up, false for down) as the reference for the
// combined one. Results are compared by position, so the order of the entries and the repeated
// ones count too.
void ExpectBothWaysAsTheTwoWalks(const qnvListSurface& surface, const GlobalChunkIdLookup& lookup,
                                 const std::vector<std::int32_t>& ids)
{
    std::vector<ChunkClearance> up, down, bothUp, bothDown;
    CalculateChunkClearancesOnSurface(surface, lookup, ids, true, up);
    CalculateChunkClearancesOnSurface(surface, lookup, ids, false, down);
    CalculateChunkClearancesBothWaysOnSurface(surface, lookup, ids, bothUp, bothDown);
    {
        SCOPED_TRACE("up");
        ExpectSame(up, bothUp);
    }
    {
        SCOPED_TRACE("down");
        ExpectSame(down, bothDown);
    }
}

// The one-pass walk of both directions gives what the two walks element by
// element give: on cut stocks, and on nails of random ids, normals and
// heights with many equal heights (ties), unknown ids, the default chunk's
// local 0 and duplicate chunk ids in the request.
TEST(ChunkMovability, BothWaysInOnePassAsTheTwoWalks)
{
    for (const unsigned seed : {3u, 11u})
    {
        SCOPED_TRACE(seed);
        auto scene = randompieces::RandomPieces(seed);
        qnvEngine& engine = *scene->engine;
        std::vector<std::int32_t> ids;
        // Besides making sure that there are enough pieces to block each other, this call brings
        // the detection up to date, so the lookup taken below fits the ids on the nails.
        ASSERT_GE(engine.GetChunks(ids), 3);
        qnvExtFieldWorkpiece& stock = scene->Ext();
        const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
        for (int d = 0; d < 3; ++d)
            ExpectBothWaysAsTheTwoWalks(stock.GetSurface(d), lookup, ids);
    }

    std::mt19937 random(5);
    // Few small nails, so that a tie inside one nail decides the result.
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        // The grid runs from 1 x 1 in round 0 to 3 x 2 in round 5 and then repeats.
        const int countU = 1 + round % 3, countV = 1 + round % 2;
        qnvListSurface surface(qnvCoordinateSelector(2u));
        surface.Initialize(stocktest::Axis(countU), stocktest::Axis(countV), 0.0f, 20.0f);
        // Local id k is entry k - 1. Locals 1 and 4 both lead to chunk 4, so two local ids have to
        // be treated as one chunk, and local 3 leads to -1.
        const std::vector<std::int32_t> localToGlobal = {4, 7, -1, 4, 9, 2};
        const std::vector<std::int32_t> marks(localToGlobal.size(), 0);
        const GlobalChunkIdLookup lookup = {&localToGlobal, &marks, round % 2 == 0 ? 3 : -1, 0};
        // Local ids from -2 to 8 overrun the table of six at both ends, and local 0 takes the
        // default, which is 3 in even rounds and -1 in odd ones.
        std::uniform_int_distribution<int> local(-2, 8), count(0, 8), height(0, 12), sign(0, 1);
        for (int j = 0; j < countV; ++j)
            for (int i = 0; i < countU; ++i)
            {
                std::vector<float> heights(static_cast<std::size_t>(count(random)));
                for (float& h : heights)
                    h = 0.5f * static_cast<float>(height(random));
                // Only the heights are sorted. Ids and normals are drawn afterwards, so elements
                // of equal height carry them in random order and need not alternate between entry
                // and exit.
                std::sort(heights.begin(), heights.end());
                qnvSurfaceElementList& nail = *surface.GetNailForWrite(i, j);
                nail.clear();
                for (const float h : heights)
                {
                    qnvSurfaceElement e;
                    e.height = h;
                    e.vertexData.chunkId = local(random);
                    e.vertexData.normal[2] = sign(random) == 0 ? -1.0f : 1.0f;
                    nail.push_back(e);
                }
            }
        // Chunk 4 is asked for twice, 11 is in no table, and 3 exists only in the rounds where it
        // is the default.
        ExpectBothWaysAsTheTwoWalks(surface, lookup, {2, 3, 4, 7, 9, 4, 11});
    }
}

TEST(ChunkMovability, AgainstTheFloodFillComponents)
{
    // Pieces of a slotted stock, with pockets so that the gaps differ by direction.
    CutScene scene(3, Point(0, 0, 0), Point(12, 6, 4), 0.25f);
    // The first two cuts run below the bottom and past both ends in y, so they part the stock at x
    // = 4 and x = 8.5. The third stays at z = 2 and stops at y = 3, so it leaves a pocket and the
    // count stays at three.
    scene.Cut(Cutter::Flat, 0.5f,
              {{FrameAt(4.0f, -2.0f, -1.0f), FrameAt(4.0f, 8.0f, -1.0f)},
               {FrameAt(8.5f, -2.0f, -1.0f), FrameAt(8.5f, 8.0f, -1.0f)},
               {FrameAt(1.0f, -2.0f, 2.0f), FrameAt(1.0f, 3.0f, 2.0f)}});
    qnvEngine& engine = *scene.engine;
    std::vector<std::int32_t> ids;
    ASSERT_EQ(3, engine.GetChunks(ids));
    std::vector<ArdevalUtil::qnChunkMovability> all;
    engine.GetExperimentalMethods()->GetChunkMovabilityAlongAllMainAxes(all);
    qnvExtFieldWorkpiece& stock = scene.Ext();
    const IntervalComponents oracle(stock);
    // Component to chunk id, from any of its intervals.
    std::map<std::size_t, std::int32_t> idOf = chunkoracle::ComponentIds(stock, oracle);
    // For each component this holds a map from slot to distance and blocking component. A slot
    // without an entry is a free direction.
    chunkoracle::Clearances expected = chunkoracle::ExpectedClearances(stock, oracle);
    ASSERT_EQ(3u, idOf.size());
    std::size_t blocked = 0;
    for (const auto& c : idOf)
    {
        SCOPED_TRACE(c.second);
        const auto record = std::find_if(all.begin(), all.end(), [&](const auto& r) { return r.chunkId == c.second; });
        ASSERT_NE(all.end(), record);
        for (int slot = 0; slot < 6; ++slot)
        {
            SCOPED_TRACE(slot);
            const auto e = expected[c.first].find(slot);
            if (e == expected[c.first].end())
            {
                EXPECT_EQ(-1, record->entries[slot].blockingChunk);
                continue;
            }
            // Counted so that the test cannot pass with every slot free.
            ++blocked;
            EXPECT_FLOAT_EQ(e->second.first, record->entries[slot].distance);
            // The oracle numbers components in its own way, so its blocker has to be translated
            // into a chunk id before the comparison.
            EXPECT_EQ(idOf[e->second.second], record->entries[slot].blockingChunk);
        }
    }
    // Three pieces in a row along x have two gaps, and each gap is seen from both sides: 2 x 2 = 4
    // blocked slots at least.
    EXPECT_GE(blocked, 4u);
}
} // namespace ChunkMovabilityTest
