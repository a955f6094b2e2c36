// The incremental chunk update on real stocks cut again and again, against
// the plain interval flood fill of the nails: after every cut the global ids
// of the material intervals (the id of each interval's entry point, the
// default id resolved) form exactly the flood fill's components, the counts
// add up, chunks far from a cut keep their numbers, a split chunk's number
// stays with its part of more surface points, and the chunk volumes match
// the intervals' material.
#include "IntervalComponentsOracle.h"
#include "StockLogTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace ChunkUpdateOracleTest
{
using namespace Ardeval;
using namespace nailneighbourtest;
using chunkoracle::IntervalComponents;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Lengths are in millimetres. The grid step of 1.5 puts tool centres at 1.5 to 10.5 for steps 1 to
// 7, so a cut centred on them always meets the 12 x 12 stock.
constexpr float kGrid = 1.5f;
constexpr float kSize = 12.0f;
constexpr float kTop = 6.0f;
// The margins in the tests are counted as 2 x 16 x kSpacing = 6.4, two sub-volumes of 16 cells. A
// change of the spacing moves the line between near and far chunks, and with it the counters the
// tests check at their end.
constexpr float kSpacing = 0.2f;

// One cut as the tests need it twice: the tool and its moves to change the stock, and the box that
// tells the chunk detection where the stock changed.
struct Cut
{
    Cutter cutter;
    float radius;
    std::vector<CutMove> moves;
    cadcam::qn3dBoundingBox<float> box;
};

// Plunges, slots and parting cuts of ball and flat tools on the design grid.
Cut RandomCut(std::mt19937& random)
{
    // Both bounds are included, and a negative step is allowed: at(-1, 4) gives -1.5 to 6.0. The
    // remainder of the raw generator output is used instead of a standard distribution, since
    // mt19937's numbers are fixed by the C++ standard while the distributions' results are not.
    const auto at = [&](int lo, int hi) { return float(lo + int(random() % unsigned(hi - lo + 1))) * kGrid; };
    // The stock's floor is at 0, so -1 cuts through the whole height. It is listed twice to come
    // up in two of five draws, as cuts that leave a floor rarely separate anything.
    const float depths[] = {-1.0f, -1.0f, 1.5f, 3.0f, 4.5f};
    Cut cut;
    // The order of the draws is part of the test data. An additional draw here, or two draws
    // swapped, changes every later cut of the seed, and the minimum counts at the end of the tests
    // depend on the cuts that come out.
    cut.cutter = random() % 2u == 0 ? Cutter::Flat : Cutter::Ball;
    cut.radius = random() % 2u == 0 ? 0.5f : 0.6f;
    const float z = depths[random() % 5u];
    switch (random() % 4u)
    {
    case 0:
    {
        // A plunge starts at 8, two above the top, and ends at z. With z = -1 it makes a through
        // hole, otherwise a blind one.
        const float x = at(1, 7), y = at(1, 7);
        cut.moves.push_back({FrameAt(x, y, kTop + 2.0f), FrameAt(x, y, z)});
        break;
    }
    case 1:
    {
        // The slot's ends are drawn from -1.5 to 6 and from 6 to 13.5, so it may start or end
        // outside the stock. Both can come out as 6, which gives a move without length, in effect
        // a tool standing at that place.
        const float c = at(1, 7), a = at(-1, 4), b = at(4, 9);
        if (random() % 2u == 0)
            cut.moves.push_back({FrameAt(a, c, z), FrameAt(b, c, z)});
        else
            cut.moves.push_back({FrameAt(c, a, z), FrameAt(c, b, z)});
        break;
    }
    case 2:
    {
        // Through the whole stock: it may fall apart.
        const float c = at(1, 7);
        // The move starts and ends 2 outside the stock, more than the largest radius of 0.6, so no
        // bridge is left at the sides. The depth is fixed at -1 and the z drawn above is not used
        // here.
        if (random() % 2u == 0)
            cut.moves.push_back({FrameAt(-2.0f, c, -1.0f), FrameAt(kSize + 2.0f, c, -1.0f)});
        else
            cut.moves.push_back({FrameAt(c, -2.0f, -1.0f), FrameAt(c, kSize + 2.0f, -1.0f)});
        break;
    }
    default:
    {
        // A pocket of 1.5 or 3 on a side, measured between tool centres. Its corner is at most at
        // 7.5, so the far centre reaches at most 10.5.
        const float x0 = at(1, 5), y0 = at(1, 5);
        const float x1 = x0 + kGrid * float(1 + random() % 2u), y1 = y0 + kGrid * float(1 + random() % 2u);
        // Rows are 0.5 apart, half of the smallest tool diameter of 1.0, so they overlap and leave
        // no wall between them. A side of 1.5 takes four rows; the added 1e-3 keeps the last row
        // at y1 in the loop under rounding.
        for (float y = y0; y <= y1 + 1e-3f; y += 0.5f)
            cut.moves.push_back({FrameAt(x0, y, z), FrameAt(x1, y, z)});
        break;
    }
    }
    for (const CutMove& m : cut.moves)
        for (const MATH::Frame<float>* f : {&m.start, &m.end})
        {
            // A move is straight, so the box of its two ends, grown by the radius, also holds
            // everything between them.
            const Point p = f->position;
            cut.box.AddPoint(cadcam::qnTPoint3d<float>(p.x - cut.radius, p.y - cut.radius, p.z - cut.radius));
            // The upper bound is the same for all cuts, one above the stock, because the tool also
            // removes what lies above its lowest position. A box that ended at the move's own
            // height would leave changed nails outside the invalidated space.
            cut.box.AddPoint(cadcam::qnTPoint3d<float>(p.x + cut.radius, p.y + cut.radius, kTop + 1.0f));
        }
    return cut;
}

std::int32_t GlobalOf(const qnvChunkDetectionMilling& detection, std::int32_t localId)
{
    // A nail's points store local ids, and several local ids can lead to one chunk. Ids from nails
    // therefore have to pass through this lookup before they are compared with each other or with
    // the flood fill.
    return TranslateLocalChunkIdToGlobal(&detection.localToGlobal, detection.defaultGlobalId, localId);
}

// Every interval of the stock: direction, nail, index, with the global id of
// its entry point and its flood-fill component.
struct IntervalRecord
{
    // The direction, nail column and nail row. Records are produced in ascending order of d, j, i,
    // s, with j before i, and the comparison of two states of the stock depends on that order.
    int d, i, j;
    std::size_t s;
    std::int32_t global;
    std::size_t component;
    float length;
    cadcam::qn3dBoundingBox<float> box;
};

// The detection must be up to date with the stock when this is called: ids come from the nails and
// the lookup as they are now, while the component comes from an oracle built for the same state.
std::vector<IntervalRecord> Intervals(const qnvExtFieldWorkpiece& stock, const qnvChunkDetectionMilling& detection,
                                      const IntervalComponents& oracle)
{
    std::vector<IntervalRecord> out;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
                // A nail holds entry and exit points in turn, so four elements are two intervals,
                // with the index s / 2 equal to 0 and 1. Written as s + 1 < size, the condition
                // also holds off an empty nail, where size - 1 would wrap around.
                for (std::size_t s = 0; s + 1 < nail.size(); s += 2)
                {
                    // The id is read from the entry point alone; the exit point's id is not looked
                    // at. The length is a difference of two heights, so the base offset drops out
                    // of it.
                    IntervalRecord r{d, i, j, s / 2, GlobalOf(detection, nail[s].vertexData.chunkId),
                                     oracle.OfInterval(d, i, j, s / 2), nail[s + 1].height - nail[s].height, {}};
                    for (std::size_t e : {s, s + 1})
                    {
                        float q[3];
                        // The grid axes follow the nail direction cyclically: X nails stand on a
                        // Y-Z grid, Y nails on Z-X and Z nails on X-Y. With U and V exchanged the
                        // boxes of X and Y nails would lie in the wrong place.
                        q[(d + 1) % 3] = surface.GetScalingU().GetCoordinate(i);
                        q[(d + 2) % 3] = surface.GetScalingV().GetCoordinate(j);
                        // Heights are stored relative to the surface's base offset, and the box is
                        // needed in world coordinates to be compared with the box of a cut.
                        q[d] = surface.GetBaseOffset() + nail[e].height;
                        r.box.AddPoint(cadcam::qnTPoint3d<float>(q[0], q[1], q[2]));
                    }
                    out.push_back(r);
                }
            }
    }
    return out;
}

class ChunkUpdateOracle : public stocktest::StockLogTest
{
};

TEST_F(ChunkUpdateOracle, GlobalChunksAreTheMaterialPiecesAfterEveryCut)
{
    // Counts of how often the conditional checks below really applied. They are tested at the end,
    // since a run in which no chunk was ever split or far away would otherwise pass without having
    // checked anything.
    std::size_t splits = 0, partings = 0, checkedFar = 0;
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        // A third of the seeds on the three-direction stock with Z nails only.
        const std::int32_t model = seed > 4 ? 2 : 3;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " data model " << model);
        CutScene scene(model, Point(0, 0, 0), Point(kSize, kSize, kTop), kSpacing);
        // The edge of 16 cells is the same 16 that appears in the margin of the far check below;
        // the two have to be changed together.
        const ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 16);
        const ScopedSetting<int> volumes(&qnvEngineDebug::m_ComputeChunkVolumes, 1);
        qnvExtFieldWorkpiece& stock = scene.Ext();
        // One detection lives through all cuts of a seed. Each update thus starts from the local
        // ids and the lookup the previous one left, which is what makes errors add up and show.
        qnvChunkDetectionMilling detection(stock, &stock);
        std::mt19937 random(seed);
        // 25 cuts for seed 1 up to 50 for seed 6.
        const int cuts = 20 + int(seed) * 5;
        std::vector<IntervalRecord> before;
        // Round 0 has no cut. It numbers the uncut stock and fills `before`, which the comparisons
        // of round 1 need.
        for (int n = 0; n <= cuts; ++n)
        {
            SCOPED_TRACE(n);
            Cut cut;
            if (n > 0)
            {
                cut = RandomCut(random);
                scene.Cut(cut.cutter, double(cut.radius), cut.moves);
                // This detection is the test's own object and learns of the cut here. The call has
                // to come after the cut and before the update, which recomputes the sub-volumes of
                // the invalidated space.
                detection.invalidatedSpace.InvalidateSpace(cut.box);
            }
            // A copy, because the update rewrites the table in place and the check of split chunks
            // needs the old global id of a local id.
            const std::vector<std::int32_t> previousLookup = detection.localToGlobal;
            bool flags[2] = {false, false};
            const ChunkUpdateResult result =
                detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false);
            ASSERT_TRUE(result.valid);
            // The counts must balance: a single chunk that falls into three gives previous 1,
            // added 2, removed 0 and current 3.
            EXPECT_EQ(result.current, result.previous + result.added - result.removed);

            const IntervalComponents oracle(stock);
            const std::vector<IntervalRecord> now = Intervals(stock, detection, oracle);
            // Two maps, one for each direction of the assignment, because one alone would miss
            // half of the errors: the first finds two pieces that share an id, the second finds
            // one piece that carries two ids.
            std::map<std::int32_t, std::size_t> toOracle;
            std::map<std::size_t, std::int32_t> toChunk;
            std::size_t mismatches = 0;
            for (const IntervalRecord& r : now)
            {
                // Global ids of chunks start at 1, so an interval whose id translates to 0 or less
                // belongs to no chunk.
                mismatches += r.global < 1 ? 1u : 0u;
                // emplace leaves an existing entry as it is and returns it, so every interval is
                // compared with the first one seen. If id 1 was first met in component 0 and now
                // appears in component 5, the entry still says 0 and a mismatch is counted.
                mismatches += toOracle.emplace(r.global, r.component).first->second != r.component ? 1u : 0u;
                mismatches += toChunk.emplace(r.component, r.global).first->second != r.global ? 1u : 0u;
            }
            ASSERT_EQ(0u, mismatches) << "the global chunks are not the material pieces";
            // The partition can be right while the reported number is not, for example when a
            // chunk that lost its last interval is still counted.
            ASSERT_EQ(toChunk.size(), std::size_t(result.current));
            // Round 0 is left out because a rise of the count there is the first numbering and not
            // the effect of a cut.
            partings += result.current > result.previous && n > 0 ? 1u : 0u;

            // Volumes: the partial volumes of a chunk against its intervals.
            std::map<std::int32_t, double> material;
            // The spacing of each world axis. The nails of direction d stand on the other two
            // axes, so their cell area is the product of the spacings at (d + 1) % 3 and (d + 2) %
            // 3.
            Scaling s[3];
            stock.GetFieldScaling(s[0], s[1], s[2]);
            // Length times cell area is the material one nail stands for. Where nails run in all
            // three directions each direction measures the whole piece, so a unit cube adds up to
            // 3, and the division by 3 makes it 1 again.
            for (const IntervalRecord& r : now)
                material[r.global] += double(r.length) * s[(r.d + 1) % 3].spacing * s[(r.d + 2) % 3].spacing / 3.0;
            for (const auto& m : material)
            {
                const AdditionalChunkDataInternal info = detection.GetChunkInfoInternal(m.first);
                // The tolerance grows with the chunk's surface: it allows an error of one grid
                // spacing in depth over the area of the surface points. 100 points are an area of
                // 4 and allow 0.8.
                const double area = double(info.pointCount) * kSpacing * kSpacing;
                EXPECT_NEAR(m.second, double(info.volume), kSpacing * area + 1e-3) << "chunk " << m.first;
            }

            if (n > 0)
            {
                // Far from the cut: the same numbers on the untouched nails.
                cadcam::qn3dBoundingBox<float> near = cut.box;
                // The cut's box grown by 6.4 on all sides. After a plunge at x = 1.5 with radius
                // 0.5 it reaches to x = 2.0 + 6.4 = 8.4, and a chunk that begins beyond that
                // counts as far.
                near.min -= cadcam::qnTPoint3d<float>(2 * 16 * kSpacing, 2 * 16 * kSpacing, 2 * 16 * kSpacing);
                near.max += cadcam::qnTPoint3d<float>(2 * 16 * kSpacing, 2 * 16 * kSpacing, 2 * 16 * kSpacing);
                std::map<std::int32_t, bool> farChunk;
                std::map<std::int32_t, cadcam::qn3dBoundingBox<float>> boxes;
                // The boxes are those of the chunks as they were before the cut, joined over all
                // their intervals. One interval near the cut is enough to make the whole chunk
                // near, as a cut there may rightly change its number everywhere.
                for (const IntervalRecord& r : before)
                    boxes[r.global] += r.box;
                for (const auto& b : boxes)
                {
                    // Two boxes are apart as soon as one axis separates them.
                    const bool apart = b.second.max.x < near.min.x || b.second.min.x > near.max.x ||
                                       b.second.max.y < near.min.y || b.second.min.y > near.max.y ||
                                       b.second.max.z < near.min.z || b.second.min.z > near.max.z;
                    farChunk[b.first] = apart;
                }
                std::map<std::int32_t, std::map<std::int32_t, std::size_t>> pieces;
                // `before` and `now` are walked side by side. k only moves forward, which works
                // because both lists are in the order d, j, i, s; the tuple has to name the fields
                // in that same order.
                std::size_t k = 0;
                for (const IntervalRecord& r : now)
                {
                    while (k < before.size() &&
                           std::make_tuple(before[k].d, before[k].j, before[k].i, before[k].s) <
                               std::make_tuple(r.d, r.j, r.i, r.s))
                        ++k;
                    // An interval counts as untouched when nail, index and length agree exactly.
                    // The cut did not write to such a nail, so no tolerance is wanted: a slightly
                    // shortened interval has to drop out.
                    if (k < before.size() && before[k].d == r.d && before[k].i == r.i && before[k].j == r.j &&
                        before[k].s == r.s && before[k].length == r.length)
                    {
                        if (farChunk[before[k].global])
                        {
                            EXPECT_EQ(before[k].global, r.global) << "a chunk far from the cut changed its number";
                            ++checkedFar;
                        }
                        // Counts under which ids the untouched intervals of an old chunk are found
                        // now. More than one entry means that the cut divided the chunk.
                        ++pieces[before[k].global][r.global];
                    }
                }
                // A chunk cut in two: its number stays on the part with more
                // points, where both parts still hold local ids of the old
                // chunk (a part made of fresh local ids only has no claim).
                std::map<std::int32_t, std::set<std::int32_t>> claims;
                // For every chunk of now, collects the old chunks whose local ids it still uses.
                // If local ids 1 and 2 both belonged to chunk 1 and 2 now leads to chunk 3, then
                // the claims of chunks 1 and 3 are both {1}.
                for (std::size_t k = 0; k < detection.localToGlobal.size(); ++k)
                {
                    // The table's index 0 belongs to local id 1.
                    const std::int32_t id = std::int32_t(k) + 1;
                    // An entry of -1 is a local id not in use. The table may have grown in the
                    // update, so the old one is read only up to its own size, and ids listed as
                    // new ones carry no claim to an old number.
                    if (detection.localToGlobal[k] != -1 && k < previousLookup.size() &&
                        previousLookup[k] != -1 && detection.newOnlyIds.count(id) == 0)
                        claims[detection.localToGlobal[k]].insert(previousLookup[k]);
                }
                for (const auto& p : pieces)
                {
                    if (p.second.size() < 2)
                        continue;
                    // A part qualifies when it claims the old chunk and that is the lowest number
                    // it claims; a part that also holds ids of a lower numbered chunk is passed
                    // over. The count test has to stand first: it is 0 for an empty set, where
                    // begin() must not be read.
                    bool allClaim = true;
                    for (const auto& part : p.second)
                        allClaim = allClaim && claims[part.first].count(p.first) != 0 &&
                                   *claims[part.first].begin() == p.first;
                    if (!allClaim)
                        continue;
                    std::uint64_t most = 0, second = 0;
                    std::int32_t mostId = -1;
                    for (const auto& part : p.second)
                    {
                        const std::uint64_t points = detection.GetChunkInfoInternal(part.first).pointCount;
                        // Keeps the two largest point counts. Equal counts end up in both
                        // variables, so 90 and 90 give most == second, and the check below is
                        // skipped since neither part is the larger one.
                        if (points > most)
                        {
                            second = most;
                            most = points;
                            mostId = part.first;
                        }
                        else
                            second = std::max(second, points);
                    }
                    bool stillThere = false;
                    for (const auto& part : p.second)
                        stillThere = stillThere || part.first == p.first;
                    // Restricted to chunks that fell into exactly two parts of different size, one
                    // of which carries the old number. With three parts or a tie the expected
                    // owner would not be clear.
                    if (most != second && stillThere && p.second.size() == 2)
                    {
                        EXPECT_EQ(p.first, mostId) << "the split chunk's number left its larger part";
                        ++splits;
                    }
                }
            }
            // Also done in round 0. The state kept is the one after the update, so the next round
            // compares numbers across exactly one cut.
            before = now;
        }
    }
    // These guard the test's own data: if the random cuts or the stock are changed so that nothing
    // is parted, split or far away, the run fails here instead of passing empty.
    EXPECT_GT(partings, 0u) << "some cut separates pieces";
    EXPECT_GT(checkedFar, 0u);
    EXPECT_GT(splits, 5u) << "splits of chunks that keep old local ids on both parts";
}
} // namespace ChunkUpdateOracleTest

namespace ChunkUpdateOracleTest
{
// The 3-axis stock: columns with material, joined with their four
// neighbours, are the pieces.
std::size_t ColumnComponents(const qnvFieldWorkpiece& stock)
{
    // The 3-axis stock has one height per column, so its pieces can be found in the plane, without
    // intervals.
    const int nx = stock.GetXYScalings()[0].count, ny = stock.GetXYScalings()[1].count;
    std::vector<bool> inside(std::size_t(nx) * std::size_t(ny));
    // A column counts as material above 1e-4, so a rest of rounding at the floor neither makes a
    // piece nor joins two.
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            inside[std::size_t(i) + std::size_t(j) * std::size_t(nx)] = stock.GetNailHeight(i, j) > 1e-4f;
    // One layer in the third axis, which leaves the four neighbours in the plane. Columns that
    // touch only at a corner are separate pieces.
    return LatticeComponents(inside, std::size_t(nx), std::size_t(ny), 1);
}

// The 3-axis partition: every column with material carries the global id
// of its piece, one id per piece and a different one for every other piece.
// Returns the columns' ids (-1 without material).
std::vector<std::int32_t> ExpectColumnsPartitionedAsTheirPieces(const qnvFieldWorkpiece& stock,
                                                                const qnvChunkDetection3axis& detection)
{
    // Here the pieces are needed one by one and not just as a number, so the columns are joned
    // into sets whose representative can be asked for.
    const int nx = stock.GetXYScalings()[0].count, ny = stock.GetXYScalings()[1].count;
    const auto at = [&](int i, int j) { return std::size_t(i) + std::size_t(j) * std::size_t(nx); };
    std::vector<bool> inside(std::size_t(nx) * std::size_t(ny));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            inside[at(i, j)] = stock.GetNailHeight(i, j) > 1e-4f;
    nailneighbourtest::Components pieces(inside.size());
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            if (!inside[at(i, j)])
                continue;
            // Joining to the right and upward is enough: the left and lower neighbours of a column
            // have already made the same connection from their side.
            if (i + 1 < nx && inside[at(i + 1, j)])
                pieces.Join(at(i, j), at(i + 1, j));
            if (j + 1 < ny && inside[at(i, j + 1)])
                pieces.Join(at(i, j), at(i, j + 1));
        }
    // The same two-way check as for the intervals: id by piece and piece by id, both compared with
    // the first entry seen.
    std::map<std::size_t, std::int32_t> idOfPiece;
    std::map<std::int32_t, std::size_t> pieceOfId;
    // -1 stays for columns without material. The caller skips negative entries by this value.
    std::vector<std::int32_t> ids(inside.size(), -1);
    int wrong = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            if (!inside[at(i, j)])
                continue;
            // A column has a single surface element, so its id stands for the whole column.
            const std::int32_t id = TranslateLocalChunkIdToGlobal(&detection.localToGlobal, detection.defaultGlobalId,
                                                                  stock.GetNail(i, j).vertexData.chunkId);
            const std::size_t piece = pieces.Find(at(i, j));
            ids[at(i, j)] = id;
            const auto a = idOfPiece.emplace(piece, id);
            const auto b = pieceOfId.emplace(id, piece);
            const bool ok = id >= 0 && a.first->second == id && b.first->second == piece;
            // The counter runs on through all columns but just the first five are printed, so that
            // one mistaken piece does not fill the log with thousands of lines.
            if (!ok && ++wrong <= 5)
                ADD_FAILURE() << "column (" << i << ", " << j << ") has id " << id << ", its piece "
                              << a.first->second << ", the id's piece " << b.first->second << " against " << piece;
        }
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(idOfPiece.size(), pieceOfId.size());
    return ids;
}

TEST_F(ChunkUpdateOracle, ThreeAxisChunkCountsFollowTheCuts)
{
    std::size_t partings = 0, checkedFar = 0, splits = 0;
    for (unsigned seed = 1; seed <= 3; ++seed)
    {
        SCOPED_TRACE(seed);
        // Data model 1 is the 3-axis stock; 2 and 3 are the three-direction ones used elsewhere in
        // these tests.
        CutScene scene(1, Point(0, 0, 0), Point(kSize, kSize, kTop), kSpacing);
        const ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 16);
        qnvFieldWorkpiece& stock = scene.ThreeAxis();
        qnvChunkDetection3axis detection(stock, &stock);
        // The offset keeps this test's cuts different from those the same seeds give in the test
        // before.
        std::mt19937 random(seed + 100);
        const int nx = stock.GetXYScalings()[0].count, ny = stock.GetXYScalings()[1].count;
        // The state after the previous update: ids and heights by column, and the lookup. Columns
        // keep their index i + j * nx through all cuts, so states are compared index by index and
        // no parallel walk is needed.
        std::vector<std::int32_t> before, lookupBefore;
        std::vector<float> heightsBefore;
        for (int n = 0; n <= 20; ++n)
        {
            SCOPED_TRACE(n);
            // Declared outside the condition because its box is needed again for the far check
            // after the update.
            Cut cut;
            if (n > 0)
            {
                cut = RandomCut(random);
                scene.Cut(cut.cutter, double(cut.radius), cut.moves);
                detection.invalidatedSpace.InvalidateSpace(cut.box);
            }
            bool flags[2] = {false, false};
            const ChunkUpdateResult result =
                detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false);
            EXPECT_EQ(result.current, result.previous + result.added - result.removed);
            // This number comes from the lattice count, while the partition checked next uses the
            // joined sets, so a mistake in one of the two test helpers does not hide behind the
            // other.
            ASSERT_EQ(ColumnComponents(stock), std::size_t(result.current));
            const std::vector<std::int32_t> now = ExpectColumnsPartitionedAsTheirPieces(stock, detection);
            const std::vector<std::int32_t> lookup = detection.localToGlobal;
            std::vector<float> heights(now.size());
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i)
                    heights[std::size_t(i) + std::size_t(j) * std::size_t(nx)] = stock.GetNailHeight(i, j);
            if (n > 0)
            {
                // A chunk whose columns all lie two sub-volumes or more from
                // the cut keeps its number on every column the cut left.
                const float margin = 2 * 16 * kSpacing;
                std::map<std::int32_t, bool> far;
                for (int j = 0; j < ny; ++j)
                    for (int i = 0; i < nx; ++i)
                    {
                        const std::int32_t id = before[std::size_t(i) + std::size_t(j) * std::size_t(nx)];
                        if (id < 0)
                            continue;
                        const float x = stock.GetXYScalings()[0].GetCoordinate(i);
                        const float y = stock.GetXYScalings()[1].GetCoordinate(j);
                        // Height plays no part: a column reaches from the floor to its top, so its
                        // distance from the cut is decided in the plane.
                        const bool apart = x < cut.box.min.x - margin || x > cut.box.max.x + margin ||
                                           y < cut.box.min.y - margin || y > cut.box.max.y + margin;
                        // The entry starts as true and is cleared by the first column near the
                        // cut; no later column can set it again. Every id found in `before` gets
                        // an entry here, so the lookups further down find one.
                        far.emplace(id, true).first->second &= apart;
                    }
                std::map<std::int32_t, std::map<std::int32_t, std::size_t>> pieces;
                for (std::size_t k = 0; k < now.size(); ++k)
                {
                    // Columns with material before and after and with exactly the same height,
                    // which are those the cut left alone. Lowered columns say nothing about which
                    // part they belonged to.
                    if (before[k] >= 0 && now[k] >= 0 && heights[k] == heightsBefore[k])
                    {
                        ++pieces[before[k]][now[k]];
                        if (far[before[k]])
                        {
                            EXPECT_EQ(before[k], now[k]) << "a chunk far from the cut changed its number";
                            ++checkedFar;
                        }
                    }
                }
                // A chunk cut in two keeps its number on the part with more
                // points, where both parts still hold old local ids of it.
                std::map<std::int32_t, std::set<std::int32_t>> claims;
                // Claims as in the test of the three-direction stocks; `lookupBefore` is the table
                // after the previous update, which nothing has changed since.
                for (std::size_t k = 0; k < detection.localToGlobal.size(); ++k)
                {
                    const std::int32_t id = std::int32_t(k) + 1;
                    if (detection.localToGlobal[k] != -1 && k < lookupBefore.size() && lookupBefore[k] != -1 &&
                        detection.newOnlyIds.count(id) == 0)
                        claims[detection.localToGlobal[k]].insert(lookupBefore[k]);
                }
                for (const auto& p : pieces)
                {
                    if (p.second.size() != 2)
                        continue;
                    bool allClaim = true, stillThere = false;
                    for (const auto& part : p.second)
                    {
                        allClaim = allClaim && claims[part.first].count(p.first) != 0 &&
                                   *claims[part.first].begin() == p.first;
                        stillThere = stillThere || part.first == p.first;
                    }
                    // There are exactly two parts, so the first and last entries are the two. If
                    // parts 1 and 4 of old chunk 1 have 500 and 300 points, number 1 is expected
                    // on the first; with 300 and 500 it would have to be on the other, and finding
                    // 1 and 4 this way round fails.
                    const std::uint64_t a = detection.GetChunkInfoInternal(p.second.begin()->first).pointCount;
                    const std::uint64_t b = detection.GetChunkInfoInternal(p.second.rbegin()->first).pointCount;
                    if (!allClaim || !stillThere || a == b)
                        continue;
                    EXPECT_EQ(p.first, a > b ? p.second.begin()->first : p.second.rbegin()->first)
                        << "the split chunk's number left its larger part";
                    ++splits;
                }
            }
            // Saved after the checks, which still need the older state.
            before = now;
            heightsBefore = heights;
            lookupBefore = lookup;
            partings += result.current > result.previous && n > 0 ? 1u : 0u;
        }
    }
    EXPECT_GT(partings, 0u);
    EXPECT_GT(checkedFar, 0u);
    EXPECT_GT(splits, 5u) << "splits of chunks that keep old local ids on both parts";
}

TEST_F(ChunkUpdateOracle, AnUpdateThatFailedIsRecomputedByTheNext)
{
    // The number of sub-volumes flooded before the failure: 0 fails before anything was flooded, 3
    // and 7 leave the update half done, with some sub-volumes already renewed.
    for (int failAt : {0, 3, 7})
    {
        SCOPED_TRACE(failAt);
        // Both stocks get the same cuts. The detection under test follows the first; the second is
        // looked at for the first time at the end, by a detection that has no past.
        CutScene scene(3, Point(0, 0, 0), Point(kSize, kSize, kTop), kSpacing);
        CutScene fresh(3, Point(0, 0, 0), Point(kSize, kSize, kTop), kSpacing);
        const ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 16);
        qnvChunkDetectionMilling detection(scene.Ext(), &scene.Ext());
        bool flags[2];
        // Brings the detection up to date with the uncut stock, so that the update that fails is
        // an incremental one with old ids to fall back on.
        detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false);
        std::mt19937 random(7);
        // No update runs between these cuts. Their regions collect, which makes the coming update
        // visit enough sub-volumes for the failure at 7 to be reached.
        for (int n = 0; n < 6; ++n)
        {
            const Cut cut = RandomCut(random);
            scene.Cut(cut.cutter, double(cut.radius), cut.moves);
            fresh.Cut(cut.cutter, double(cut.radius), cut.moves);
            detection.invalidatedSpace.InvalidateSpace(cut.box);
        }
        // A through slot: two pieces at least.
        const Cut slot{Cutter::Flat, 0.5f, {{FrameAt(6.0f, -2.0f, -1.0f), FrameAt(6.0f, kSize + 2.0f, -1.0f)}}, {}};
        scene.Cut(slot.cutter, double(slot.radius), slot.moves);
        fresh.Cut(slot.cutter, double(slot.radius), slot.moves);
        // The slot was built without a box, so its region is given by hand: the tool covers x from
        // 5.5 to 6.5, and the box from 5 to 7 holds that over the full length and height of the
        // stock.
        detection.invalidatedSpace.InvalidateSpace(
            cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(5.0f, -1.0f, -1.0f),
                                           cadcam::qnTPoint3d<float>(7.0f, kSize + 1.0f, kTop + 1.0f)));
        int visited = 0;
        detection.beforeFlood = [&](const ChunkSubVolumeIndex3&)
        {
            // The hook throws before the flood of sub-volume number failAt, counted from 0: with
            // 3, three calls pass and the fourth throws.
            if (visited++ == failAt)
                throw std::runtime_error("forced");
        };
        EXPECT_THROW(detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false),
                     std::runtime_error);
        EXPECT_FALSE(detection.IsUpToDate()) << "the consumed region is invalid again";
        detection.beforeFlood = nullptr;
        // No region is invalidated again by the test. This update can renew the stock only because
        // the failed one gave back what it had taken.
        const ChunkUpdateResult again =
            detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false);
        EXPECT_FALSE(flags[0]) << "no quick exit";

        // Numbers may differ between the two detections, as they have different histories. So the
        // counts are compared with this reference, and the assignment of ids with the flood fill.
        qnvChunkDetectionMilling reference(fresh.Ext(), &fresh.Ext());
        const ChunkUpdateResult first = reference.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false);
        EXPECT_EQ(first.current, again.current);
        const IntervalComponents oracle(scene.Ext());
        std::map<std::int32_t, std::size_t> toOracle;
        std::map<std::size_t, std::int32_t> toChunk;
        std::size_t mismatches = 0;
        for (const IntervalRecord& r : Intervals(scene.Ext(), detection, oracle))
        {
            mismatches += toOracle.emplace(r.global, r.component).first->second != r.component ? 1u : 0u;
            mismatches += toChunk.emplace(r.component, r.global).first->second != r.global ? 1u : 0u;
        }
        EXPECT_EQ(0u, mismatches);
        EXPECT_EQ(toChunk.size(), std::size_t(again.current));
        EXPECT_GE(again.current, 2);
    }
}
} // namespace ChunkUpdateOracleTest

namespace ChunkUpdateOracleTest
{
// Every interval of a three-direction stock in world coordinates, with its
// flood-fill component.
struct WorldInterval
{
    // from and to are world heights with the base offset included, unlike the lengths in
    // IntervalRecord. They identify an interval by its place, with no index in the nail, which
    // would shift when an interval below is deleted.
    int d, i, j;
    float from, to;
    std::size_t component;
    bool operator<(const WorldInterval& o) const
    {
        // The component takes no part in the order or in the equality below. Its number comes from
        // one flood fill of one state of the stock, and lists taken before and after a deletion
        // have to be equal by material alone.
        return std::tie(d, j, i, from, to) < std::tie(o.d, o.j, o.i, o.from, o.to);
    }
    bool operator==(const WorldInterval& o) const
    {
        // Exact comparison of heights is wanted: deleting a piece must not move the surface of
        // another by even the smallest step.
        return d == o.d && i == o.i && j == o.j && from == o.from && to == o.to;
    }
    // Puts a point on this interval's nail at world height h. The base offset must not be added
    // again here.
    cadcam::qnTPoint3d<float> At(const qnvExtFieldWorkpiece& stock, float h) const
    {
        const qnvListSurface& s = stock.GetSurface(d);
        float q[3];
        q[(d + 1) % 3] = s.GetScalingU().GetCoordinate(i);
        q[(d + 2) % 3] = s.GetScalingV().GetCoordinate(j);
        q[d] = h;
        return cadcam::qnTPoint3d<float>(q[0], q[1], q[2]);
    }
};

std::vector<WorldInterval> WorldIntervals(const qnvExtFieldWorkpiece& stock)
{
    // Built anew on each call, so the components belong to the stock's present state. Component
    // numbers of two calls are not to be compared.
    const IntervalComponents oracle(stock);
    std::vector<WorldInterval> out;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
                    out.push_back({d, i, j, s.GetBaseOffset() + nail[k].height, s.GetBaseOffset() + nail[k + 1].height,
                                   oracle.OfInterval(d, i, j, k / 2)});
            }
    }
    // The tests remove entries from such a list and compare the rest with a new one; removing
    // entries keeps the order, so plain vector equality is enough.
    std::sort(out.begin(), out.end());
    return out;
}

// Per component, the entry of its first Z interval (a point on its surface).
std::map<std::size_t, cadcam::qnTPoint3d<float>> SurfacePoints(const qnvExtFieldWorkpiece& stock,
                                                              const std::vector<WorldInterval>& intervals)
{
    std::map<std::size_t, cadcam::qnTPoint3d<float>> points;
    // Z nails exist in both three-direction models, so this works for each. The first interval in
    // sorted order wins, as emplace ignores later ones. A component that no Z nail meets gets no
    // point and would be missing from the number of pieces the test expects.
    for (const WorldInterval& r : intervals)
        if (r.d == 2)
            points.emplace(r.component, r.At(stock, r.from));
    return points;
}

// The last report of the engine's chunk handler.
class LastReport : public ArdevalUtil::qnvChunkDetectionHandler
{
public:
    void OnChunksChanged(qnDravikArdeval*, std::int32_t before, std::int32_t now, std::int32_t created,
                         std::int32_t removed) override
    {
        // The order before, now, created, removed is the one the tests index and compare against.
        last = {before, now, created, removed};
        ++reports;
    }
    void OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) override {}
    std::array<std::int32_t, 4> last{};
    int reports = 0;
};

// A cut that changed the number of pieces was reported with it: 1 when it
// was to be reported, 0 when the count stayed.
std::size_t ExpectTheCountChangeReported(const LastReport& handler, int reportsBefore, std::size_t before,
                                         std::size_t now)
{
    // With an unchanged count no report is demanded, and none is ruled out.
    if (now == before)
        return 0;
    // More reports than before, not exactly one more. The latest of them must hold the counts on
    // both sides of the cut.
    EXPECT_GT(handler.reports, reportsBefore) << before << " -> " << now;
    EXPECT_EQ(std::int32_t(before), handler.last[0]);
    EXPECT_EQ(std::int32_t(now), handler.last[1]);
    // The change of the count must be what was created less what was removed: from 3 to 5 fits 2
    // created and 0 removed as well as 3 and 1.
    EXPECT_EQ(handler.last[1] - handler.last[0], handler.last[2] - handler.last[3]);
    return 1;
}

// Deletes the piece at p through the engine: by touching it, or by the id
// found there, which does the same.
void DeleteThePieceAt(qnvEngine& engine, const qnvEngine::Point3& p, bool byId)
{
    if (!byId)
    {
        // The reach of 0.05 is a quarter of the nail spacing, so a point on one piece does not
        // touch a neighbour across a cut.
        EXPECT_EQ(1, engine.DeleteChunksTouching({p}, 0.05f));
        return;
    }
    std::vector<std::int32_t> at;
    engine.FindChunksAtPositions({p}, 0.05f, at);
    // A failed ASSERT leaves this function but not the calling test, which goes on and then fails
    // at its own checks of the stock.
    ASSERT_EQ(1u, at.size());
    EXPECT_EQ(1, engine.DeleteChunk(at[0]));
}

// Through the engine's public chunk operations on seeded random cut stocks:
// the listed chunks are the flood fill's pieces, a point of each finds its
// own chunk, and deleting by touching or not touching removes exactly the
// pieces the flood fill says, leaving the stock box on what remains.
TEST_F(ChunkUpdateOracle, TheEnginesChunkOperationsFollowTheFloodFill)
{
    // Deletions on stocks with Z nails only are also counted apart, so the end can demand both
    // kinds.
    std::size_t deletions = 0, reported = 0, deletionsWithZNailsOnly = 0;
    for (unsigned seed = 1; seed <= 5; ++seed)
    {
        // Seeds 4 and 5 on the three-direction stock with Z nails only.
        const std::int32_t model = seed > 3 ? 2 : 3;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " data model " << model);
        CutScene scene(model, Point(0, 0, 0), Point(kSize, kSize, kTop), kSpacing);
        ASSERT_EQ(model == 3, scene.Ext().IsAllDirections());
        qnvEngine& engine = *scene.engine;
        // The auto pointer handed to the engine takes the handler over. The plain pointer is kept
        // to read the reports and must neither be deleted here nor used after the engine is gone.
        auto* handler = new LastReport();
        engine.EnableIncrementalChunkDetection(misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(handler));
        std::mt19937 random(seed + 300);
        // The uncut box is one piece; this is the count the first parting cut is measured against.
        std::size_t pieces = 1;
        for (int n = 1; n <= 24; ++n)
        {
            SCOPED_TRACE(n);
            const Cut cut = RandomCut(random);
            // Taken before the cut, so that a report counts whether it comes during the cut or
            // during the listing that follows.
            const int reportsBefore = handler->reports;
            scene.Cut(cut.cutter, double(cut.radius), cut.moves);
            // The pieces are read from the nails before the engine lists its chunks, because a
            // listing can itself remove very small pieces from the stock.
            const std::vector<WorldInterval> intervals = WorldIntervals(scene.Ext());
            const auto points = SurfacePoints(scene.Ext(), intervals);
            std::vector<std::int32_t> ids;
            ASSERT_EQ(std::int32_t(points.size()), engine.GetChunks(ids));
            reported += ExpectTheCountChangeReported(*handler, reportsBefore, pieces, points.size());
            pieces = points.size();
            std::set<std::int32_t> found;
            for (const auto& p : points)
            {
                // Exactly one chunk at each point, and as many different ids as points: together
                // this means that no two pieces share a chunk.
                std::vector<std::int32_t> at;
                EXPECT_EQ(1, engine.FindChunksAtPositions({p.second}, 0.05f, at));
                ASSERT_EQ(1u, at.size());
                found.insert(at[0]);
            }
            EXPECT_EQ(points.size(), found.size()) << "one chunk per piece";
            // Three pieces are the least for which both deletions have work: one to delete, one to
            // keep and one for the second call to remove. Trying at every sixth cut lets the stock
            // first fall into more pieces.
            if (points.size() < 3 || n % 6 != 0)
                continue;
            // Delete the piece of the first point, then keep only the piece
            // of the last.
            const std::size_t gone = points.begin()->first, kept = points.rbegin()->first;
            // Even seeds delete by id and odd ones by touching, so both ways meet the same checks.
            DeleteThePieceAt(engine, points.begin()->second, seed % 2 == 0);
            EXPECT_EQ(std::int32_t(points.size()) - 1, handler->last[1]) << "the deletion was reported";
            std::vector<WorldInterval> expected;
            for (const WorldInterval& r : intervals)
                if (r.component != gone)
                    expected.push_back(r);
            EXPECT_TRUE(expected == WorldIntervals(scene.Ext())) << "exactly the touched piece went";
            // One piece is already gone and one is kept: of 5 pieces, 3 are removed by this call.
            EXPECT_EQ(std::int64_t(points.size()) - 2,
                      engine.DeleteChunksNotTouching({points.rbegin()->second}, 0.05f));
            expected.clear();
            // The expected box is taken from the kept piece's intervals in all directions present,
            // with both ends of each, as recorded before any deletion.
            cadcam::qn3dBoundingBox<float> box;
            for (const WorldInterval& r : intervals)
                if (r.component == kept)
                {
                    expected.push_back(r);
                    box.AddPoint(r.At(scene.Ext(), r.from));
                    box.AddPoint(r.At(scene.Ext(), r.to));
                }
            EXPECT_TRUE(expected == WorldIntervals(scene.Ext())) << "exactly the untouched pieces went";
            qnvEngine::Point3 lo, hi;
            engine.GetCurrentStockBoundingBox(lo, hi);
            EXPECT_NEAR(box.min.x, lo.x, 1e-4f);
            EXPECT_NEAR(box.min.y, lo.y, 1e-4f);
            EXPECT_NEAR(box.min.z, lo.z, 1e-4f);
            EXPECT_NEAR(box.max.x, hi.x, 1e-4f);
            EXPECT_NEAR(box.max.y, hi.y, 1e-4f);
            EXPECT_NEAR(box.max.z, hi.z, 1e-4f);
            ids.clear();
            EXPECT_EQ(1, engine.GetChunks(ids));
            ++deletions;
            deletionsWithZNailsOnly += model == 2 ? 1u : 0u;
            // One deletion per seed. The stock is down to a single piece here, and the loop's
            // piece count no longer describes it.
            break;
        }
    }
    // Greater than the count for Z nails only means at least one deletion on the stock with nails
    // in all directions.
    EXPECT_GT(deletions, deletionsWithZNailsOnly);
    EXPECT_GT(deletionsWithZNailsOnly, 0u);
    EXPECT_GT(reported, 0u);
}
} // namespace ChunkUpdateOracleTest

namespace ChunkUpdateOracleTest
{
// The same through the engine on the 3-axis stock: its pieces are the
// 4-connected columns with material. The handler reports every change of
// the piece count; deleting by touching or by id removes exactly one piece,
// keeping one removes the others, and the stock box is that of the columns
// left (from the field's floor to their tops).
TEST_F(ChunkUpdateOracle, TheEnginesChunkOperationsFollowTheColumnsOnTheThreeAxisStock)
{
    std::size_t deletions = 0, reported = 0;
    for (unsigned seed = 1; seed <= 4; ++seed)
    {
        SCOPED_TRACE(seed);
        CutScene scene(1, Point(0, 0, 0), Point(kSize, kSize, kTop), kSpacing);
        qnvEngine& engine = *scene.engine;
        auto* handler = new LastReport();
        engine.EnableIncrementalChunkDetection(misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(handler));
        std::mt19937 random(seed + 400);
        std::size_t count = 1;
        for (int n = 1; n <= 24; ++n)
        {
            SCOPED_TRACE(n);
            const Cut cut = RandomCut(random);
            const int reportsBefore = handler->reports;
            scene.Cut(cut.cutter, double(cut.radius), cut.moves);
            const qnvFieldWorkpiece& stock = scene.ThreeAxis();
            const Scaling sx = stock.GetXYScalings()[0], sy = stock.GetXYScalings()[1];
            const auto at = [&](int i, int j) { return std::size_t(i) + std::size_t(j) * std::size_t(sx.count); };
            // A copy of all heights from before the deletions. The checks afterwards need it,
            // since the stock itself is changed by then.
            std::vector<float> heights(std::size_t(sx.count) * std::size_t(sy.count));
            nailneighbourtest::Components pieces(heights.size());
            for (int j = 0; j < sy.count; ++j)
                for (int i = 0; i < sx.count; ++i)
                    heights[at(i, j)] = stock.GetNailHeight(i, j);
            const auto inside = [&](int i, int j) { return heights[at(i, j)] > 0.0f; };
            for (int j = 0; j < sy.count; ++j)
                for (int i = 0; i < sx.count; ++i)
                {
                    if (!inside(i, j))
                        continue;
                    // Neighbours are joined to the right and upward, as in the helper for the
                    // partition. Columns without material are never joined and never asked for.
                    if (i + 1 < sx.count && inside(i + 1, j))
                        pieces.Join(at(i, j), at(i + 1, j));
                    if (j + 1 < sy.count && inside(i, j + 1))
                        pieces.Join(at(i, j), at(i, j + 1));
                }
            // Per piece the top of its first column.
            std::map<std::size_t, qnvEngine::Point3> points;
            // Scanning by rows, emplace keeps the first column met of each piece. The point lies
            // on the column's top, so it touches the surface and not just the inside.
            for (int j = 0; j < sy.count; ++j)
                for (int i = 0; i < sx.count; ++i)
                    if (inside(i, j))
                        points.emplace(pieces.Find(at(i, j)),
                                       qnvEngine::Point3(sx.GetCoordinate(i), sy.GetCoordinate(j), heights[at(i, j)]));
            std::vector<std::int32_t> ids;
            ASSERT_EQ(std::int32_t(points.size()), engine.GetChunks(ids));
            reported += ExpectTheCountChangeReported(*handler, reportsBefore, count, points.size());
            count = points.size();
            std::set<std::int32_t> found;
            for (const auto& p : points)
            {
                std::vector<std::int32_t> hit;
                EXPECT_EQ(1, engine.FindChunksAtPositions({p.second}, 0.05f, hit));
                ASSERT_EQ(1u, hit.size());
                found.insert(hit[0]);
            }
            EXPECT_EQ(points.size(), found.size()) << "one chunk per piece";
            if (points.size() < 3 || n % 6 != 0)
                continue;
            const std::size_t gone = points.begin()->first, kept = points.rbegin()->first;
            // Read again here, because the cut and the listing may have reported since. From this
            // point one deletion has to bring exactly one report.
            const int reportsBeforeDeletion = handler->reports;
            DeleteThePieceAt(engine, points.begin()->second, seed % 2 == 0);
            EXPECT_EQ(reportsBeforeDeletion + 1, handler->reports);
            // With 4 pieces the report reads {4, 3, 0, 1}: one removed and none created.
            EXPECT_EQ((std::array<std::int32_t, 4>{std::int32_t(count), std::int32_t(count) - 1, 0, 1}),
                      handler->last);
            // The columns left: those of every other piece, exactly as they were.
            const auto expectColumns = [&](const std::function<bool(std::size_t)>& stays, const char* what)
            {
                // Runs after each of the two deletions with a different rule for what stays.
                // Heights and pieces are always those from before the first one, so the second
                // check also proves that the first deletion did no late damage.
                const qnvFieldWorkpiece& after = scene.ThreeAxis();
                cadcam::qn3dBoundingBox<float> box;
                int wrong = 0;
                for (int j = 0; j < sy.count; ++j)
                    for (int i = 0; i < sx.count; ++i)
                    {
                        // inside() has to be asked first: empty columns belong to no piece, though
                        // the set structure would still give them a representative.
                        const bool left = inside(i, j) && stays(pieces.Find(at(i, j)));
                        const float h = after.GetNailHeight(i, j);
                        // A remaining column keeps its height to the last bit, and a removed one
                        // must have no positive height left.
                        const bool ok = left ? h == heights[at(i, j)] : !(h > 0.0f);
                        if (!ok && ++wrong <= 3)
                            ADD_FAILURE() << what << ": column (" << i << ", " << j << "): " << heights[at(i, j)]
                                          << " -> " << h;
                        if (left)
                        {
                            // Two points per column, at the floor and at the top, so the box
                            // starts at 0 even where a pocket left all tops high. The coordinates
                            // come from the same scaling the stock uses, which allows exact
                            // comparison below.
                            box.AddPoint(cadcam::qnTPoint3d<float>(sx.GetCoordinate(i), sy.GetCoordinate(j), 0.0f));
                            box.AddPoint(cadcam::qnTPoint3d<float>(sx.GetCoordinate(i), sy.GetCoordinate(j), h));
                        }
                    }
                EXPECT_EQ(0, wrong) << what;
                qnvEngine::Point3 lo, hi;
                engine.GetCurrentStockBoundingBox(lo, hi);
                EXPECT_EQ(box.min.x, lo.x) << what;
                EXPECT_EQ(box.min.y, lo.y) << what;
                EXPECT_EQ(box.min.z, lo.z) << what;
                EXPECT_EQ(box.max.x, hi.x) << what;
                EXPECT_EQ(box.max.y, hi.y) << what;
                EXPECT_EQ(box.max.z, hi.z) << what;
            };
            expectColumns([&](std::size_t piece) { return piece != gone; }, "exactly the touched piece went");
            ids.clear();
            EXPECT_EQ(std::int32_t(count) - 1, engine.GetChunks(ids));
            EXPECT_EQ(std::int64_t(count) - 2, engine.DeleteChunksNotTouching({points.rbegin()->second}, 0.05f));
            // After the first deletion of 4 pieces this reads {3, 1, 0, 2}: both removals arrive
            // as one report.
            EXPECT_EQ((std::array<std::int32_t, 4>{std::int32_t(count) - 1, 1, 0, std::int32_t(count) - 2}),
                      handler->last);
            expectColumns([&](std::size_t piece) { return piece == kept; }, "exactly the untouched pieces went");
            ids.clear();
            EXPECT_EQ(1, engine.GetChunks(ids));
            ++deletions;
            break;
        }
    }
    // At least two of the four seeds have to reach the deletion.
    EXPECT_GT(deletions, 1u);
    EXPECT_GT(reported, 0u);
}
} // namespace ChunkUpdateOracleTest


namespace ChunkUpdateOracleTest
{
// With Z nails only the stock has no Z grid of its own: its chunks are
// found in cells of the auxiliary Z axis, and an uncut box is one chunk.
TEST_F(ChunkUpdateOracle, AnUncutBoxWithZNailsOnlyIsOneChunk)
{
    CutScene scene(2, Point(0, 0, 0), Point(kSize, kSize, kTop), kSpacing);
    ASSERT_FALSE(scene.Ext().IsAllDirections());
    // The listing is asked for with no handler installed and no cut made, so it has to number the
    // stock by itself.
    std::vector<std::int32_t> ids;
    EXPECT_EQ(1, scene.engine->GetChunks(ids));
    std::vector<std::int32_t> at;
    EXPECT_EQ(1, scene.engine->FindChunksAtPositions({Point(kSize / 2, kSize / 2, kTop)}, 0.05f, at));
    ASSERT_EQ(1u, at.size());
    // The id found on the top face at (6, 6) is the same one the listing gave.
    EXPECT_EQ(ids, at);
    // Its box runs over the Z nails with material, in world coordinates on
    // both grid axes, and over the height of the stock.
    const qnvListSurface& z = scene.Ext().GetSurface(2);
    const int n = z.GetCountU(), m = z.GetCountV();
    // States what the expected box rests on: at the two corners tested the outermost nails are
    // empty and the next ones inward hold material. The box must therefore run from index 1 to n -
    // 2 and m - 2, and not over the whole grid.
    ASSERT_TRUE(z.GetNail(0, 0)->empty() && !z.GetNail(1, 1)->empty() && !z.GetNail(n - 2, m - 2)->empty() &&
                z.GetNail(n - 1, m - 1)->empty());
    ChunkInfo info;
    scene.engine->GetExperimentalMethods()->GetChunkInfo(info, ids[0]);
    // U of the Z nails is X and V is Y, so n belongs to x and m to y.
    EXPECT_FLOAT_EQ(z.GetScalingU().GetCoordinate(1), info.box.min.x);
    EXPECT_FLOAT_EQ(z.GetScalingV().GetCoordinate(1), info.box.min.y);
    EXPECT_FLOAT_EQ(z.GetScalingU().GetCoordinate(n - 2), info.box.max.x);
    EXPECT_FLOAT_EQ(z.GetScalingV().GetCoordinate(m - 2), info.box.max.y);
    EXPECT_NEAR(0.0f, info.box.min.z, 1e-4f);
    EXPECT_NEAR(kTop, info.box.max.z, 1e-4f);
}
} // namespace ChunkUpdateOracleTest

namespace ChunkUpdateOracleTest
{
// Flat cuts through the whole height on a ring about (x, y): inner edge at
// `inner`, outer edge at `inner` + 2 x radius, n moves.
std::vector<CutMove> Ring(float x, float y, float inner, float radius, int n)
{
    const float pi = 3.14159265f;
    // The polygon's sides keep at least `inner` from the centre.
    const float r = (inner + radius) / std::cos(pi / float(n));
    std::vector<CutMove> moves;
    for (int k = 0; k < n; ++k)
    {
        // The last move ends at the full angle, where the first began, so the ring closes and the
        // inside loses its connection on every side.
        const float a = 2.0f * pi * float(k) / float(n), b = 2.0f * pi * float(k + 1) / float(n);
        // At n = 24, inner 0.2 and radius 0.45 the corners lie at 0.65 / cos(7.5°), about 0.656,
        // from the centre. The tool thus passes at 0.2 in the middle of a side and at about 0.206
        // at a corner.
        moves.push_back({FrameAt(x + r * std::cos(a), y + r * std::sin(a), -1.0f),
                         FrameAt(x + r * std::cos(b), y + r * std::sin(b), -1.0f)});
    }
    return moves;
}

// One targeted cut leaves a piece of at most 4 surface points: a ring through
// the whole height about the nails at (6.0 | 6.2, 6.0 | 6.2) on the 3-axis
// stock (four columns), and about the Z nail at (6, 6) on the three-direction
// stocks, that pillar then cut down to 0.1 mm, below the first Z lattice plane
// (two points). The next listing removes it from the nails and does not list
// it; what the cut left around it is one chunk.
TEST_F(ChunkUpdateOracle, APieceOfAtMostFourSurfacePointsIsRemovedByTheNextListing)
{
    // One model after the other, since the piece is held differently: as columns in model 1 and as
    // a single Z nail in models 3 and 2.
    for (const std::int32_t model : {1, 3, 2})
    {
        SCOPED_TRACE(model);
        CutScene scene(model, Point(0, 0, 0), Point(kSize, kSize, kTop), kSpacing);
        qnvEngine& engine = *scene.engine;
        // For the 3-axis stock the centre lies midway between nails at 6.0 and 6.2. All four are
        // 0.141 away and survive an inner edge of 0.2, while the next ones, at least 0.316 away,
        // are cut. The z value is the piece's top after cutting, used for the search at the end.
        const Point centre = model == 1 ? Point(6.1f, 6.1f, kTop) : Point(6.0f, 6.0f, 0.1f);
        // With an inner edge of 0.09, less than half the spacing of 0.2, only the nail at the
        // centre stays inside the ring.
        scene.Cut(Cutter::Flat, 0.45, Ring(centre.x, centre.y, model == 1 ? 0.2f : 0.09f, 0.45f, 24));
        // The radius of 0.3 covers the whole pillar and stays within the groove, which reaches out
        // to about 0.99, so the surrounding stock is not touched again.
        if (model != 1)
            scene.Cut(Cutter::Flat, 0.3, {{FrameAt(6.0f, 6.0f, kTop + 1.0f), FrameAt(6.0f, 6.0f, 0.1f)}});
        // The piece is there until the listing.
        std::size_t before = 0;
        if (model == 1)
        {
            // Indices 30 and 31 times the spacing of 0.2 are the positions 6.0 and 6.2.
            for (int i : {30, 31})
                for (int j : {30, 31})
                    before += scene.ThreeAxis().GetNailHeight(i, j) > 0.0f ? 1u : 0u;
            // The column next to the piece must be gone. Otherwise the piece would still hang on
            // the stock and the test would show nothing about small pieces.
            ASSERT_EQ(0.0f, scene.ThreeAxis().GetNailHeight(29, 30)) << "the ring reached the next column";
        }
        else
        {
            const qnvListSurface& z = scene.Ext().GetSurface(2);
            ASSERT_NEAR(6.0f, z.GetScalingU().GetCoordinate(30), 1e-4f);
            // The number of surface points on the nail, entry and exit, so 2 stands for one
            // interval.
            before = z.GetNail(30, 30)->size();
            ASSERT_TRUE(z.GetNail(29, 30)->empty()) << "the ring reached the next nail";
        }
        ASSERT_EQ(model == 1 ? 4u : 2u, before);

        std::vector<std::int32_t> ids;
        // The listing is the call that removes the piece, so the counts above have to be taken
        // before it and the nails looked at after it.
        EXPECT_EQ(1, engine.GetChunks(ids)) << "the piece is not listed";
        if (model == 1)
        {
            for (int i : {30, 31})
                for (int j : {30, 31})
                    EXPECT_FALSE(scene.ThreeAxis().GetNailHeight(i, j) > 0.0f) << i << ", " << j;
        }
        else
            EXPECT_TRUE(scene.Ext().GetSurface(2).GetNail(30, 30)->empty()) << "removed from the nails";
        std::vector<std::int32_t> at;
        // Searched at the place of the piece's former top: neither the removed piece nor the stock
        // around the groove may answer.
        EXPECT_EQ(0, engine.FindChunksAtPositions({centre}, 0.05f, at));
        EXPECT_TRUE(at.empty());
        // A point on the top near a corner, well outside the ring, belongs to the one chunk that
        // was listed.
        EXPECT_EQ(1, engine.FindChunksAtPositions({Point(1.0f, 1.0f, kTop)}, 0.05f, at));
        EXPECT_EQ(ids, at);
    }
}
} // namespace ChunkUpdateOracleTest
