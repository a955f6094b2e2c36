// The chunk collision collector against the nails: 200 seeded moves of a
// tool with flute, shaft and holder over a stock cut into five pieces, one
// move at a time; the chunks each move reports per element type are those of
// the intervals that move changed, read from a copy of the nails taken
// before the move.
#include "chunks/IntervalComponentsOracle.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace chunk_collision_collector_oracle_test
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;

class SilentHandler : public ArdevalUtil::qnvChunkDetectionHandler
{
    void OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) override {}
};

// Flute r 0.4 up to 1.5, shaft r 0.6 up to 3, holder r 0.9 up to 6.
enginetooltest::GenericPointer ThreeElementTool()
{
    using namespace enginetooltest;
    PartsList lists[4];
    lists[0].emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(Cylinder(0.4, 0.0, 1.5)),
                          Translation(0, 0, 0));
    lists[1].emplace_back(PartOf<cadcam::qnNonCuttingPartDefinition<double>>(Cylinder(0.6, 0.0, 1.5)),
                          Translation(0, 0, 1.5));
    lists[3].emplace_back(PartOf<cadcam::qnHolderDefinition<double>>(Cylinder(0.9, 0.0, 3.0)),
                          Translation(0, 0, 3.0));
    return GenericPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], kMm));
}

struct Element
{
    float height;
    std::int32_t stamp;
    std::int32_t chunkId;
    bool operator==(const Element& o) const
    {
        return height == o.height && stamp == o.stamp && chunkId == o.chunkId;
    }
};
using Nails = std::vector<std::vector<Element>>;

Nails Snapshot(const qnvExtFieldWorkpiece& stock)
{
    Nails nails;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                std::vector<Element> nail;
                for (const qnvSurfaceElement& e : *surface.GetNail(i, j))
                    nail.push_back({e.height, e.vertexData.stamp, e.vertexData.chunkId});
                nails.push_back(nail);
            }
    }
    return nails;
}

// The stock cut into five pieces by four through slots, incremental chunk
// detection and colliding chunks on, the three-element tool set with every
// element cutting.
constexpr float kSpacing = 0.2f;

struct FivePieceScene
{
    FivePieceScene() : scene(3, Point(0, 0, 0), Point(12, 12, 6), kSpacing), engine(*scene.engine)
    {
        std::vector<nailneighbourtest::CutMove> slots;
        for (float x : {2.4f, 4.8f, 7.2f, 9.6f})
            slots.push_back({FrameAt(x, -2.0f, -1.0f), FrameAt(x, 14.0f, -1.0f)});
        scene.Cut(Cutter::Flat, 0.3, slots);
        engine.EnableIncrementalChunkDetection(
            misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(new SilentHandler()));
        engine.SetCollidingChunksEnabled(true);
        // Every element is collision-checked and removes material there.
        engine.SetCuttingPart(false, false, false, false);
        engine.SetMoveModes(true, true, false, true);
        engine.SetTool(enginetooltest::ToolPointer(ThreeElementTool()), 9);
    }
    // The next seeded move: a level cut anywhere over the stock, at any height.
    void NextMove()
    {
        // Drawn one by one: argument order is the compiler's.
        const float height = z(random);
        const float x0 = xy(random), y0 = xy(random), x1 = xy(random), y1 = xy(random);
        last = {x0, y0, x1, y1, height};
        engine.Cut(FrameAt(x0, y0, height), FrameAt(x1, y1, height));
    }
    struct Level
    {
        float x0, y0, x1, y1, height;
    } last{};

    CutScene scene;
    qnvEngine& engine;
    std::mt19937 random{20261231u};
    std::uniform_real_distribution<float> xy{-0.5f, 12.5f}, z{-0.5f, 6.5f};
};

// The elements of ThreeElementTool: radius and the heights above the tip.
struct Cylinder
{
    double radius, bottom, top;
};
const Cylinder kElements[3] = {{0.4, 0.0, 1.5}, {0.6, 1.5, 3.0}, {0.9, 3.0, 6.0}};

double DistanceToSegment(double px, double py, const FivePieceScene::Level& m)
{
    const double dx = double(m.x1) - m.x0, dy = double(m.y1) - m.y0;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((px - m.x0) * dx + (py - m.y0) * dy) / length2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    return std::hypot(px - (m.x0 + t * dx), py - (m.y0 + t * dy));
}

// How deep the point lies inside the element swept along the level move
// (negative outside).
double Depth(const double (&p)[3], const Cylinder& e, const FivePieceScene::Level& m)
{
    return std::min({e.radius - DistanceToSegment(p[0], p[1], m), p[2] - (m.height + e.bottom),
                     (m.height + e.top) - p[2]});
}

// A move whose swept box misses the stock is neither listed nor simulated,
// so the collection of the move before it is handed out again. Which chunk
// an interval belongs to is read from the engine's ids as they stood before
// the move (the test below holds them to a fresh whole-stock detection, and
// a plain flood fill over the intervals never joins two of them).
TEST(ChunkCollisionCollector, TwoHundredMovesMatchTheChangedNails)
{
    FivePieceScene five;
    qnvEngine& engine = five.engine;
    qnvExtFieldWorkpiece& stock = five.scene.Ext();
    ASSERT_EQ(5, engine.GetNumberOfChunks());
    const qnvMoveList& moves = engine.GetSimulationList()->moveList;

    // The collision pass, the only one the collector hears, runs with each
    // element shrunk by its collision tolerance; the cut pass removes the
    // rest unheard. Material deeper than that (and a margin for the
    // intersector's polygons) inside an element must be reported.
    const double shrunk[3] = {engine.GetFluteCollisionTolerance(), engine.GetShaftCollisionTolerance(),
                              engine.GetHolderCollisionTolerance()};
    const double margin = 0.05 * kSpacing;
    ArdevalUtil::qnFieldCoordinateScaling scaling[3];
    stock.GetFieldScaling(scaling[0], scaling[1], scaling[2]);

    std::size_t reportedTotal = 0, touchedMoves = 0, skippedMoves = 0, cutUnheard = 0, requiredTotal = 0;
    // The collection of the last slot.
    std::vector<MoveCollidingChunks> previous;
    engine.GetCollidingChunks(previous);
    for (int k = 0; k < 200; ++k)
    {
        SCOPED_TRACE(k);
        // The chunks brought up to date with the last move.
        stock.GetChunkDetection().UpdateChunks(nullptr, false, false);
        const Nails before = Snapshot(stock);
        const chunkoracle::IntervalComponents components(stock);
        std::map<std::size_t, std::int32_t> chunkOfPiece;
        // Copied as the collector copies it: the engine brings its chunks up
        // to date when the move ends, which rewrites the detection's table.
        const GlobalChunkIdLookup live = stock.GetChunkDetection().GetGlobalChunkIdLookup();
        const std::vector<std::int32_t> localToGlobal =
            live.localToGlobal != nullptr ? *live.localToGlobal : std::vector<std::int32_t>();
        const std::vector<std::int32_t>* table = live.localToGlobal != nullptr ? &localToGlobal : nullptr;
        const std::int32_t defaultGlobalId = live.defaultGlobalId;
        const std::int32_t countBefore = moves.GetMoveCount();
        five.NextMove();
        std::vector<MoveCollidingChunks> reported;
        engine.GetCollidingChunks(reported);
        ASSERT_EQ(1u, reported.size());
        const Nails after = Snapshot(stock);
        ASSERT_EQ(before.size(), after.size());
        if (moves.GetMoveCount() == countBefore)
        {
            ++skippedMoves;
            EXPECT_TRUE(before == after) << "a move not simulated changed the nails";
            ASSERT_EQ(previous.size(), reported.size());
            EXPECT_EQ(previous[0].flute, reported[0].flute);
            EXPECT_EQ(previous[0].shaft, reported[0].shaft);
            EXPECT_EQ(previous[0].arbor, reported[0].arbor);
            EXPECT_EQ(previous[0].holder, reported[0].holder);
            continue;
        }
        ASSERT_EQ(countBefore + 1, moves.GetMoveCount());
        // New elements carry the move's number, not its place in the list.
        const std::int32_t move = moves.GetMoveUnsafe(countBefore).GetParameters().sequenceNumber;
        const auto globalOf = [table, defaultGlobalId](const Element& e) {
            return TranslateLocalChunkIdToGlobal(table, defaultGlobalId, e.chunkId);
        };

        // The collector files a chunk under the stamp code of the elements
        // the intersector hands it: the old ends of the changed interval or
        // the new ones of this move, so the code is not always the cutting
        // element's (a whole interval removed hands over its old ends).
        // Per code the chunks whose changed intervals carry it; a chunk with
        // an interval end deep inside an element must be reported under
        // some code.
        std::set<std::int32_t> carried[4], required;
        std::size_t touched = 0;
        std::size_t n = 0;
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& surface = stock.GetSurface(d);
            const double base = surface.GetBaseOffset();
            for (int j = 0; j < surface.GetCountV(); ++j)
                for (int i = 0; i < surface.GetCountU(); ++i, ++n)
                {
                    const std::vector<Element>& old = before[n];
                    const std::vector<Element>& now = after[n];
                    // No flood-fill piece spans two chunks. A chunk may hold
                    // several pieces: the detection merges intervals shorter
                    // than a spacing into their neighbours, which the flood
                    // fill leaves apart.
                    for (std::size_t s = 0; s + 1 < old.size(); s += 2)
                    {
                        const std::int32_t global = globalOf(old[s]);
                        const std::size_t piece = components.OfInterval(d, i, j, s / 2);
                        EXPECT_EQ(chunkOfPiece.emplace(piece, global).first->second, global)
                            << "one chunk per flood-fill piece";
                    }
                    if (old == now)
                        continue;
                    double point[3];
                    point[(d + 1) % 3] = scaling[(d + 1) % 3].GetCoordinate(i);
                    point[(d + 2) % 3] = scaling[(d + 2) % 3].GetCoordinate(j);
                    const auto survives = [&now](const Element& e) {
                        return std::any_of(now.begin(), now.end(), [&e](const Element& f) {
                            return f.height == e.height && f.stamp == e.stamp;
                        });
                    };
                    // Deep inside an element the end is met by that
                    // element's collision pass before its cut pass.
                    const auto deep = [&](const Element& end) {
                        point[d] = base + end.height;
                        for (int e = 0; e < 3; ++e)
                            if (Depth(point, kElements[e], five.last) > shrunk[e] + margin)
                                return true;
                        return false;
                    };
                    for (std::size_t s = 0; s + 1 < old.size(); s += 2)
                    {
                        const std::int32_t global = globalOf(old[s]);
                        EXPECT_EQ(global, globalOf(old[s + 1])) << "both ends of an interval in one chunk";
                        const float lo = old[s].height, hi = old[s + 1].height;
                        bool kept = false;
                        for (std::size_t t = 0; t + 1 < now.size(); t += 2)
                            kept = kept || (now[t].height == lo && now[t + 1].height == hi &&
                                            now[t].stamp == old[s].stamp && now[t + 1].stamp == old[s + 1].stamp);
                        if (kept)
                            continue;
                        for (const Element& e : now)
                            if (e.height >= lo && e.height <= hi && std::uint32_t(e.stamp) >= 4u &&
                                (std::uint32_t(e.stamp) >> 2) - 1u == std::uint32_t(move))
                                carried[e.stamp & 3].insert(global);
                        carried[old[s].stamp & 3].insert(global);
                        carried[old[s + 1].stamp & 3].insert(global);
                        const bool moved = !survives(old[s]) || !survives(old[s + 1]);
                        touched += moved ? 1u : 0u;
                        if (deep(old[s]) || deep(old[s + 1]))
                            required.insert(global);
                        else if (moved)
                            ++cutUnheard;
                    }
                }
        }
        const std::vector<std::int32_t>* lists[4] = {&reported[0].flute, &reported[0].shaft, &reported[0].arbor,
                                                     &reported[0].holder};
        std::set<std::int32_t> all;
        for (int e = 0; e < 4; ++e)
        {
            const std::set<std::int32_t> got(lists[e]->begin(), lists[e]->end());
            EXPECT_EQ(got.size(), lists[e]->size()) << "each id once";
            EXPECT_TRUE(std::includes(carried[e].begin(), carried[e].end(), got.begin(), got.end()))
                << "element " << e << ": a chunk the move did not change";
            all.insert(got.begin(), got.end());
            reportedTotal += got.size();
        }
        EXPECT_TRUE(std::includes(all.begin(), all.end(), required.begin(), required.end()))
            << "a chunk cut deep inside an element is missing";
        touchedMoves += touched == 0 ? 0u : 1u;
        requiredTotal += required.size();
        EXPECT_TRUE(reported[0].arbor.empty());
        previous = reported;
    }
    EXPECT_GT(touchedMoves, 100u);
    EXPECT_GT(reportedTotal, 200u);
    EXPECT_GT(skippedMoves, 0u) << "the seed has moves that miss the stock";
    EXPECT_GT(requiredTotal, 200u);
    EXPECT_GT(cutUnheard, 0u) << "the seed cuts ends only the cut pass removes";
}
// The global id of every material interval's entry point, nail by nail.
std::vector<std::int32_t> GlobalIdsOfIntervals(const Nails& nails, const std::vector<std::int32_t>* lookup,
                                               std::int32_t defaultId)
{
    std::vector<std::int32_t> ids;
    for (const std::vector<Element>& nail : nails)
        for (std::size_t s = 0; s + 1 < nail.size(); s += 2)
            ids.push_back(TranslateLocalChunkIdToGlobal(lookup, defaultId, nail[s].chunkId));
    return ids;
}

// The chunks the engine kept up to date move by move are those a fresh
// detection finds on the whole stock as it stands: the same partition of the
// material intervals, as many as the engine counts. Checked where a plain
// flood fill over the intervals parts from the engine and at the end of the
// seed.
TEST(ChunkCollisionCollector, IncrementalChunksAreAFreshDetectionsAfterSeededMoves)
{
    for (int moves : {39, 91, 200})
    {
        SCOPED_TRACE(moves);
        FivePieceScene five;
        for (int k = 0; k < moves; ++k)
            five.NextMove();
        qnvExtFieldWorkpiece& stock = five.scene.Ext();
        const std::int64_t counted = five.engine.GetNumberOfChunks();
        const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
        const std::vector<std::int32_t> incremental =
            GlobalIdsOfIntervals(Snapshot(stock), lookup.localToGlobal, lookup.defaultGlobalId);
        // The fresh detection writes its own ids into the nails: the engine's
        // are read before.
        qnvChunkDetectionMilling fresh(stock, &stock);
        bool flags[2] = {false, false};
        const ChunkUpdateResult result =
            fresh.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false);
        ASSERT_TRUE(result.valid);
        const std::vector<std::int32_t> whole =
            GlobalIdsOfIntervals(Snapshot(stock), &fresh.localToGlobal, fresh.defaultGlobalId);
        ASSERT_EQ(incremental.size(), whole.size());
        std::map<std::int32_t, std::int32_t> toFresh, toIncremental;
        std::size_t mismatches = 0;
        for (std::size_t n = 0; n < whole.size(); ++n)
        {
            mismatches += incremental[n] < 1 || whole[n] < 1 ? 1u : 0u;
            mismatches += toFresh.emplace(incremental[n], whole[n]).first->second != whole[n] ? 1u : 0u;
            mismatches +=
                toIncremental.emplace(whole[n], incremental[n]).first->second != incremental[n] ? 1u : 0u;
        }
        EXPECT_EQ(0u, mismatches) << "the incremental chunks are not the fresh detection's";
        EXPECT_EQ(std::int64_t(toFresh.size()), counted);
        EXPECT_EQ(std::int64_t(result.current), counted);
        EXPECT_GT(counted, 5) << "the seed parts the five pieces further";
    }
}
} // namespace chunk_collision_collector_oracle_test

