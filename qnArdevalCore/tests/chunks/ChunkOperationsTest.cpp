// Chunk deletion by id and by position on real nails: the per-nail rule on
// hand-made nails of a list surface, the changed box, the dispatch and its
// refusals, and the deletions of whole pieces of a cut stock against the
// plain interval flood fill.
#include "IntervalComponentsOracle.h"
#include "RecordingWorkpiece.h"
#include "ScopedSettingSupport.h"
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <misc/qnException.h>
#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace ChunkOperationsTest
{
using namespace Ardeval;
using chunkoracle::IntervalComponents;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;
using Box = cadcam::qn3dBoundingBox<float>;

using testsupport::ThrownText;

// Elements of (height, local id) pairs.
qnvSurfaceElementList Nail(const std::vector<std::pair<float, std::int32_t>>& elements)
{
    // The elements are added in the given order and nothing is sorted, so callers list the heights
    // in ascending order. Two neighbours, counted from the first, make one interval of material.
    qnvSurfaceElementList nail;
    for (const auto& e : elements)
    {
        qnvVertexData data;
        data.chunkId = e.second;
        nail.push_back(qnvSurfaceElement(e.first, data));
    }
    return nail;
}

// Drops the ids and keeps the order, so a comparison shows both which elements are left and that
// they were not rearranged.
std::vector<float> Heights(const qnvSurfaceElementList& nail)
{
    std::vector<float> h;
    for (const qnvSurfaceElement& e : nail)
        h.push_back(e.height);
    return h;
}

TEST(ChunkOperations, RemovalRuleOnOneNail)
{
    // Local k is global k; local 0 the default chunk 9.
    const std::vector<std::int32_t> identity = {1, 2, 3};
    const GlobalChunkIdLookup lookup{&identity, &identity, 9, 0};
    // One nail with its request and everything the call has to report: the return value in
    // processed, the heights left, the ids really erased, and the span of the erased heights.
    struct Case
    {
        const char* name;
        qnvSurfaceElementList nail;
        std::set<std::int32_t> ids;
        bool keep;
        bool processed;
        std::vector<float> left;
        std::set<std::int32_t> removed;
        // Running bounds that start inverted at 3e38 and -3e38, so the first erased height
        // replaces both. Cases that erase nothing expect the start values back.
        float lo, hi;
    };
    // Elements are judged in pairs by the id of the lower one: in the last case 2 at height 0
    // decides, and the element with id 1 at height 1 goes too. An odd nail cannot be paired, so it
    // is refused with false and stays as it is, while an empty one counts as processed. With keep,
    // the removed set names the erased chunk 1, not the requested 2.
    const std::vector<Case> cases = {
        {"empty", {}, {1}, false, true, {}, {}, 3e38f, -3e38f},
        {"odd", Nail({{0, 1}, {1, 1}, {2, 1}}), {1}, false, false, {0, 1, 2}, {}, 3e38f, -3e38f},
        {"middle interval", Nail({{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 1}, {5, 1}}), {2}, false, true,
         {0, 1, 4, 5}, {2}, 2, 3},
        {"two intervals in a row", Nail({{0, 2}, {1, 2}, {2, 3}, {3, 3}, {4, 1}, {5, 1}}), {2, 3}, false, true,
         {4, 5}, {2, 3}, 0, 3},
        {"keep", Nail({{0, 1}, {1, 1}, {2, 2}, {3, 2}}), {2}, true, true, {2, 3}, {1}, 0, 1},
        {"default chunk", Nail({{0, 0}, {1, 0}, {2, 1}, {3, 1}}), {9}, false, true, {2, 3}, {9}, 0, 1},
        {"unknown local id is -1", Nail({{0, 7}, {1, 7}, {2, 1}, {3, 1}}), {-1}, false, true, {2, 3}, {-1}, 0, 1},
        {"entry decides", Nail({{0, 2}, {1, 1}}), {2}, false, true, {}, {2}, 0, 1},
    };
    // Copied on purpose, because the call edits the nail in place.
    for (Case c : cases)
    {
        SCOPED_TRACE(c.name);
        float lo = 3e38f, hi = -3e38f;
        std::set<std::int32_t> removed;
        EXPECT_EQ(c.processed,
                  ChunkDetection::RemoveSelectedElementsFromListIteratively(c.nail, lookup, c.ids, c.keep, lo, hi,
                                                                            removed));
        EXPECT_EQ(c.left, Heights(c.nail));
        EXPECT_EQ(c.removed, removed);
        EXPECT_EQ(c.lo, lo);
        EXPECT_EQ(c.hi, hi);
    }
}

// A 3 x 3 x 3 stock of 0.5 mm whose Z nails are replaced by hand.
struct HandNails
{
    CutScene scene{3, Point(0, 0, 0), Point(3, 3, 3), 0.5f};
    qnvListSurface& Z() { return scene.Ext().GetSurface(2); }
    // Copies the whole nail over the old one, so nothing of the earlier content is left.
    void Set(int i, int j, const qnvSurfaceElementList& nail) { *Z().GetNailForWrite(i, j) = nail; }
    // Empties the Z nails only. Without this the elements of the full block would be judged as
    // well, and they would widen the box and the set of removed ids.
    void ClearAll()
    {
        for (int i = 0; i < Z().GetCountU(); ++i)
            for (int j = 0; j < Z().GetCountV(); ++j)
                Z().GetNailForWrite(i, j)->clear();
    }
};

TEST(ChunkOperations, ListSurfacePassAndItsBox)
{
    HandNails h;
    h.ClearAll();
    const std::vector<std::int32_t> identity = {1, 2, 3};
    const GlobalChunkIdLookup lookup{&identity, &identity, -1, 0};
    // Two chunks on one nail, both asked for, so the nail has to end up empty after a single pass.
    h.Set(2, 3, Nail({{0.5f, 1}, {1, 1}, {1.5f, 2}, {2.5f, 2}}));
    // Three elements cannot be paired. Chunk 3 occurs only here, so its absence from the removed
    // ids shows that a skipped nail adds nothing to the report.
    h.Set(4, 1, Nail({{0, 1}, {0.5f, 1}, {1, 3}}));
    std::set<std::int32_t> removed;
    Box box;
    qnvChunkOperations::DeleteOrKeepChunksInListSurface(h.Z(), {1, 2, 3}, false, lookup, removed, box);
    EXPECT_TRUE(h.Z().GetNail(2, 3)->empty()) << "both chunks of the nail go in one step";
    EXPECT_EQ(3u, h.Z().GetNail(4, 1)->size()) << "an odd nail is left alone";
    EXPECT_EQ((std::set<std::int32_t>{1, 2}), removed);
    const auto& su = h.Z().GetScalingU();
    const auto& sv = h.Z().GetScalingV();
    const float base = h.Z().GetBaseOffset();
    // One spacing before the nail, two after it; the heights without margin.
    EXPECT_FLOAT_EQ(su.GetCoordinate(1), box.min.x);
    // Along U nail 2 gives 2 - 1 = 1 and 2 + 2 = 4, and along V nail 3 gives 2 and 5. The skipped
    // nail at U index 4 would have pushed the upper end to 6 if it counted.
    EXPECT_FLOAT_EQ(su.GetCoordinate(4), box.max.x);
    EXPECT_FLOAT_EQ(sv.GetCoordinate(2), box.min.y);
    EXPECT_FLOAT_EQ(sv.GetCoordinate(5), box.max.y);
    // Heights on a nail are relative to the base offset, while the box is in coordinates of the
    // stock, so the offset is added to the lowest and highest erased height.
    EXPECT_FLOAT_EQ(base + 0.5f, box.min.z);
    EXPECT_FLOAT_EQ(base + 2.5f, box.max.z);

    Box untouched;
    // Chunk 1 is now left only on the odd nail, so this pass erases nothing. The set is emptied
    // first, so that what it holds afterwards comes from this pass alone, and a box that stays
    // uninitialised is the sign of no change.
    removed.clear();
    qnvChunkOperations::DeleteOrKeepChunksInListSurface(h.Z(), {1}, false, lookup, removed, untouched);
    EXPECT_FALSE(untouched.IsInitialized());
    EXPECT_TRUE(removed.empty());
}

// A 1-D field of the rotational field: each element goes by its own id,
// unpaired ones too, and the rest keep their order; the box runs along the
// grid from one spacing before the first changed nail to two after the
// last, along the nail over the erased heights plus the base offset.
TEST(ChunkOperations, DexelField1dPassJudgesEveryElementByItself)
{
    const std::vector<std::int32_t> identity = {1, 2, 3};
    const GlobalChunkIdLookup lookup{&identity, &identity, 9, 0};
    // Six nails 0.5 apart, the first at 1.0, so nail k lies at 1.0 + 0.5 k. The expected boxes
    // below are worked out from this.
    const ArdevalUtil::qnFieldCoordinateScaling scaling(6, 0.5f, 2.5f, 1.0f);
    struct Case
    {
        const char* name;
        std::set<std::int32_t> ids;
        bool keep;
        std::vector<std::vector<float>> left;
        std::set<std::int32_t> removed;
        // The suffix 0 is the direction along the grid and 1 the direction along the nail. The
        // values have no meaning in a case that removes nothing.
        float lo0, hi0, lo1, hi1;
    };
    // Nail 1: ids 1 1 2 (odd), nail 3: ids 2 3 2 1, nail 4: ids 0 0 (default 9).
    const std::vector<Case> cases = {
        {"one id", {2}, false, {{}, {0, 1}, {}, {1, 3}, {0, 1}, {}}, {2}, 1.0f, 3.5f, 2.0f, 4.0f},
        {"keep one id", {1}, true, {{}, {0, 1}, {}, {3}, {}, {}}, {2, 3, 9}, 1.0f, 4.0f, 2.0f, 4.0f},
        {"the default chunk", {9}, false, {{}, {0, 1, 2}, {}, {0, 1, 2, 3}, {}, {}}, {9}, 2.5f, 4.0f, 2.0f, 3.0f},
        {"an id no element carries", {7}, false, {{}, {0, 1, 2}, {}, {0, 1, 2, 3}, {0, 1}, {}}, {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvTDexelField1d field(scaling, 2.0f, qnvDexelfield_BoundedInitPolicy{0.0f, 1.0f});
        // Emptied first, so that only nails 1, 3 and 4 hold elements and the expected rows of the
        // others are empty.
        field.ClearNails();
        field.GetNail(1) = Nail({{0, 1}, {1, 1}, {2, 2}});
        // With id 2 erased, heights 0 and 2 go and 1 and 3 stay, although they belonged to
        // different pairs. The rule by intervals of the list surface would have judged the first
        // two elements together.
        field.GetNail(3) = Nail({{0, 2}, {1, 3}, {2, 2}, {3, 1}});
        field.GetNail(4) = Nail({{0, 0}, {1, 0}});
        std::set<std::int32_t> removed;
        cadcam::qn2dBoundingBox<float> box;
        qnvChunkOperations::DeleteOrKeepChunksInDexelField1d(field, c.ids, c.keep, lookup, removed, box);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(c.left[std::size_t(k)], Heights(field.GetNail(k))) << "nail " << k;
        EXPECT_EQ(c.removed, removed);
        // With nothing erased there is no box, so its corners must not be compared with the zeros
        // of the table.
        if (c.removed.empty())
        {
            EXPECT_FALSE(box.IsInitialized());
            continue;
        }
        // For id 2 the changed nails are 1 and 3, at 1.5 and 2.5. One spacing before and two after
        // give 1.0 and 3.5. The erased heights run from 0 to 2, and with the base offset 2.0 that
        // makes 2.0 to 4.0.
        EXPECT_FLOAT_EQ(c.lo0, box.min.x);
        EXPECT_FLOAT_EQ(c.hi0, box.max.x);
        EXPECT_FLOAT_EQ(c.lo1, box.min.y);
        EXPECT_FLOAT_EQ(c.hi1, box.max.y);
    }
}

TEST(ChunkOperations, DispatchAndRefusals)
{
    // A workpiece that is neither of the field models the dispatch knows. It has to be refused
    // before the region or the modified flag is touched.
    stocktest::RecordingWorkpiece other;
    qnvStockChangeRegion changed;
    EXPECT_EQ("Unknown field-model in qnvChunkOperations::DeleteOrKeepChunkByIds!",
              ThrownText([&] { qnvChunkOperations::DeleteOrKeepChunkByIds(other, {1}, false, changed); }));
    EXPECT_TRUE(changed.IsEmpty());
    EXPECT_FALSE(other.GetChunksModified());

    for (int model : {1, 3})
    {
        SCOPED_TRACE(model);
        CutScene scene(model, Point(0, 0, 0), Point(4, 4, 2), 0.25f);
        qnvWorkpiece& stock = *scene.engine->GetWorkpiece();
        // Deletion by id goes by the ids on the elements, so the detection has to run once before
        // it.
        stock.GetChunkDetection().UpdateChunks(nullptr, false, false);
        // The region is shared by both rounds. After the first model it holds the box of the
        // deleted chunk, which would spoil the emptiness check of the second.
        changed = qnvStockChangeRegion();
        // No chunk has the id 55, so nothing is counted and no region is reported.
        EXPECT_EQ(0, qnvChunkOperations::DeleteOrKeepChunkByIds(stock, {55, 55}, false, changed));
        EXPECT_TRUE(changed.IsEmpty());
        EXPECT_EQ(model == 1, stock.GetChunksModified()) << "the 3-axis field marks it anyway";

        const std::vector<std::int32_t> ids = stock.GetChunkDetection().GetGlobalChunkIds();
        // The uncut block is one chunk, so the deletion below takes all its material.
        ASSERT_EQ(1u, ids.size());
        EXPECT_EQ(1, qnvChunkOperations::DeleteOrKeepChunkByIds(stock, {ids[0], ids[0]}, false, changed))
            << "listed twice, counted once";
        EXPECT_FALSE(changed.IsEmpty());
        EXPECT_TRUE(stock.GetChunksModified());
    }

    // Keeping nothing empties the stock.
    {
        CutScene scene(3, Point(0, 0, 0), Point(4, 4, 2), 0.25f);
        qnvExtFieldWorkpiece& stock = scene.Ext();
        stock.GetChunkDetection().UpdateChunks(nullptr, false, false);
        qnvStockChangeRegion all;
        // With keep set, the ids name what stays, so an empty list removes every chunk. There is
        // one here, and the result counts it.
        EXPECT_EQ(1, qnvChunkOperations::DeleteOrKeepChunkByIds(stock, {}, true, all));
        // Summed over all three directions, because material left on the nails of a single
        // direction would make the stock contradict itself.
        std::size_t elements = 0;
        for (int d = 0; d < 3; ++d)
            for (int i = 0; i < stock.GetSurface(d).GetCountU(); ++i)
                for (int j = 0; j < stock.GetSurface(d).GetCountV(); ++j)
                    elements += stock.GetSurface(d).GetNail(i, j)->size();
        EXPECT_EQ(0u, elements);
    }

    // The older marking: deprecated before anything changes.
    CutScene scene(3, Point(0, 0, 0), Point(4, 4, 2), 0.25f);
    qnvWorkpiece& stock = *scene.engine->GetWorkpiece();
    // With both switches off, the deletion by position goes through MarkChunks, which refuses. The
    // settings hold to the end of the test and so cover the last call as well.
    const ScopedSetting<bool> off(&qnvEngineDebug::m_NewChunk, false);
    const ScopedSetting<bool> dsu(&qnvEngineDebug::m_EnableDSU, false);
    // The tracker keeps only a pointer to the counter, so the counter is declared first and
    // outlives it.
    const std::uint64_t counter = 3;
    qnvChangeTracker tracker;
    tracker.counter = &counter;
    const std::vector<float> at = {2, 2, 2};
    EXPECT_EQ("Ardeval::qnvChunkOperations::MarkChunks: Deprecated",
              ThrownText([&] {
                  qnvChunkOperations::DeleteOrKeepChunksTouchingPositions(stock, at, 1.0f, true, false, nullptr,
                                                                          &tracker, changed);
              }));
    EXPECT_FALSE(stock.GetChunksModified());
    // Without positions the call returns 0 under the same settings, so it does not get as far as
    // the refusal above.
    EXPECT_EQ(0, qnvChunkOperations::DeleteOrKeepChunksTouchingPositions(stock, {}, 1.0f, false, false, nullptr,
                                                                         &tracker, changed))
        << "nothing to touch";
}

// Every interval of the stock with its flood-fill component.
std::map<std::size_t, std::vector<std::array<float, 5>>> IntervalsByComponent(const qnvExtFieldWorkpiece& stock,
                                                                              const IntervalComponents& oracle)
{
    // An interval is stored as direction, i, j, lower and upper height. The indices become floats
    // so that one array type can be sorted and compared. The oracle must have been built from the
    // stock in its present state, because it is asked by interval number.
    std::map<std::size_t, std::vector<std::array<float, 5>>> out;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
                // Steps from pair to pair. Elements s and s + 1 bound interval s / 2, so elements
                // 2 and 3 are interval 1, and a last element without a partner is passed over.
                for (std::size_t s = 0; s + 1 < nail.size(); s += 2)
                    out[oracle.OfInterval(d, i, j, s / 2)].push_back(
                        {float(d), float(i), float(j), nail[s].height, nail[s + 1].height});
            }
    }
    return out;
}

// With only set, just the intervals of the named component are taken; otherwise all the others.
// For component 5 the test is true == only, so it passes in the first case and fails in the
// second.
std::vector<std::array<float, 5>> Flatten(const std::map<std::size_t, std::vector<std::array<float, 5>>>& m,
                                          std::size_t without, bool only)
{
    std::vector<std::array<float, 5>> out;
    for (const auto& c : m)
        if ((c.first == without) == only)
            out.insert(out.end(), c.second.begin(), c.second.end());
    // Components are numbered anew by each oracle, so the order of the map differs before and
    // after a deletion. Sorting by nail and height makes the two lists comparable.
    std::sort(out.begin(), out.end());
    return out;
}

// Two slots through the whole height cut the stock into three pieces; each
// piece is deleted (by id, by a position on it) or kept alone.
TEST(ChunkOperations, PiecesAgainstTheFloodFill)
{
    // One x in each piece, on either side of the slots at 4 and 9.
    const float xs[] = {2.0f, 7.5f, 11.0f};
    // Nine runs, each on its own stock, since a deletion changes the nails for good. The second
    // index picks the way: 0 deletes by id, 1 deletes by position, 2 keeps the touched piece and
    // deletes the rest.
    for (int piece = 0; piece < 3; ++piece)
        for (int how = 0; how < 3; ++how)
        {
            SCOPED_TRACE(std::to_string(piece) + " " + std::to_string(how));
            CutScene scene(3, Point(0, 0, 0), Point(12, 12, 6), 0.2f);
            const ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 16);
            // Both slots start below the bottom and run past the stock in y. A slot that stopped
            // short would leave the pieces joined, and the count of three would fail.
            for (float x : {4.0f, 9.0f})
                scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(x, -2.0f, -1.0f), FrameAt(x, 14.0f, -1.0f)}});
            qnvExtFieldWorkpiece& stock = scene.Ext();
            qnvChunkDetection& facade = stock.GetChunkDetection();
            qnvStockChangeRegion none;
            std::vector<std::int32_t> ids;
            // Also writes the chunk ids to the nails, which the search for the piece's id and the
            // deletion depend on.
            ASSERT_EQ(3, facade.GetChunks(nullptr, none, ids));
            const IntervalComponents oracle(stock);
            // A copy of all intervals, taken now because the deletion edits the nails in place.
            const auto before = IntervalsByComponent(stock, oracle);
            ASSERT_EQ(3u, before.size());
            // The component and the chunk id of the piece, from a point on its top.
            const float x = xs[piece];
            std::size_t component = 0;
            std::int32_t id = -1;
            {
                const qnvListSurface& z = stock.GetSurface(2);
                // The grid column nearest to x. Rounding matters: a quotient of 9.9999 belongs to
                // column 10, and plain truncation would take 9.
                const int i = int(std::lround((x - z.GetScalingU().origin) / z.GetScalingU().spacing));
                const int j = z.GetCountV() / 2;
                component = oracle.OfInterval(2, i, j, 0);
                const GlobalChunkIdLookup lookup = facade.GetGlobalChunkIdLookup();
                // Elements carry local ids, while the deletion expects global ones, so the id is
                // translated with the table of the same detection run. The result -1 would mean an
                // unknown id and ends the run below.
                id = TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId,
                                                   (*z.GetNail(i, j))[0].vertexData.chunkId);
            }
            ASSERT_NE(-1, id);
            qnvStockChangeRegion changed;
            // A point on the top face at z = 6. The reach of 0.3 stays clear of the slots, so only
            // the chosen piece is touched.
            const std::vector<float> at = {x, 6.0f, 6.0f};
            std::int64_t result = 0;
            if (how == 0)
                result = qnvChunkOperations::DeleteOrKeepChunkByIds(stock, {id}, false, changed);
            else
                result = qnvChunkOperations::DeleteOrKeepChunksTouchingPositions(stock, at, 0.3f, how == 2, false,
                                                                                 nullptr, nullptr, changed);
            // The result counts removed chunks: keeping one of three removes the other two.
            EXPECT_EQ(how == 2 ? 2 : 1, result);
            // The deletion changes which intervals a nail has, so the earlier oracle no longer
            // fits and a new one is built.
            const IntervalComponents after(stock);
            // The largest size_t stands for no component, so nothing is left out and the list
            // holds all remaining material.
            const auto left = Flatten(IntervalsByComponent(stock, after), std::size_t(-1), false);
            // The comparison is exact, so the surviving pieces must keep each interval with the
            // very same heights, and nothing may be left of the deleted ones.
            EXPECT_EQ(Flatten(before, component, how == 2), left);
            EXPECT_FALSE(changed.IsEmpty());

            // The detection recomputes there and agrees.
            facade.InvalidateSpace(changed);
            // Reporting the changed region is what makes the detection look again. If that region
            // were too small, the recount could still show a deleted piece.
            EXPECT_EQ(how == 2 ? 1 : 2, facade.GetChunks(nullptr, none, ids));
        }
}

// All nails of the three directions, heights and ids.
std::vector<std::array<float, 5>> AllElements(const qnvExtFieldWorkpiece& stock)
{
    // Nothing is sorted: the list follows the walk over the nails, so two stocks are equal only if
    // the nails agree element by element, local chunk ids included.
    std::vector<std::array<float, 5>> out;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
                for (const qnvSurfaceElement& e : *surface.GetNail(i, j))
                    out.push_back({float(d), float(i), float(j), e.height, float(e.vertexData.chunkId)});
    }
    return out;
}

// A filed deletion replayed does what the live call does; zoomed, a keeping
// one does nothing. The engine's cut reaches the detection without help.
TEST(ChunkOperations, ReplayedDeletionAndEngineInvalidation)
{
    struct Twin
    {
        // The members are set up in this order before the constructor body runs, so the sub-volume
        // setting is already in force when the detection first computes. All twins go through the
        // same steps and start with equal nails.
        CutScene scene{3, Point(0, 0, 0), Point(12, 12, 6), 0.2f};
        ScopedSetting<int> edge{&qnvEngineDebug::m_ChunkSubVolumeSize, 16};
        Twin()
        {
            // The detection is brought up to date before the cut. A later count of two can then
            // only come from the engine having reported the slot; otherwise the old single chunk
            // would still be given.
            scene.Ext().GetChunkDetection().UpdateChunks(nullptr, false, false);
            scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(6.0f, -2.0f, -1.0f), FrameAt(6.0f, 14.0f, -1.0f)}});
        }
    };
    for (bool keep : {false, true})
    {
        SCOPED_TRACE(keep);
        Twin live, replayed, zoomed;
        qnvStockChangeRegion none;
        std::vector<std::int32_t> ids;
        // Only the live twin is recounted here. The other two still have their slot pending when
        // the event is applied, so the replay has to deal with that itself.
        EXPECT_EQ(2, live.scene.Ext().GetChunkDetection().GetChunks(nullptr, none, ids))
            << "the slot was reported to the detection";
        const std::vector<float> at = {3.0f, 6.0f, 6.0f};
        qnvStockChangeRegion changed;
        qnvSimulationList& list = *live.scene.engine->GetSimulationList();
        // The slot leaves two pieces, so deleting the touched one and keeping it both remove
        // exactly one.
        EXPECT_EQ(1, qnvChunkOperations::DeleteOrKeepChunksTouchingPositions(live.scene.Ext(), at, 0.3f, keep, false,
                                                                             &list, nullptr, changed));
        // Filled by hand with the point, reach and keep flag of the live call and not read back
        // from the list. The values have to stay equal to those above, or the comparison means
        // nothing.
        DeleteOrKeepChunksEvent event;
        event.points = {cadcam::qnTPoint3d<float>(3.0f, 6.0f, 6.0f)};
        event.distance = 0.3f;
        event.keep = keep;
        // Taken before the event is applied, as the reference for the zoomed case.
        const std::vector<std::array<float, 5>> untouched = AllElements(zoomed.scene.Ext());
        for (Twin* t : {&replayed, &zoomed})
        {
            ReplayContext context;
            context.simulationList = t->scene.engine->GetSimulationList();
            context.stock = &t->scene.Ext();
            context.chunkState = t->scene.engine->GetChunkChangeTracker();
            // The event reaches the deletion through this function pointer, so it has to be set
            // before Apply.
            context.deleteOrKeepChunks = &qnvChunkOperations::ReplayDeleteOrKeepChunks;
            // True for one twin only; apart from this flag both replays get the same kind of
            // context.
            context.zoomed = t == &zoomed;
            event.Apply(context);
        }
        EXPECT_EQ(AllElements(live.scene.Ext()), AllElements(replayed.scene.Ext()));
        // A zoomed replay still deletes, but a keeping one leaves the nails as they were, down to
        // the chunk ids on them.
        EXPECT_EQ(keep ? untouched : AllElements(live.scene.Ext()), AllElements(zoomed.scene.Ext()));
        // One of two pieces is left whichever way the event worked.
        EXPECT_EQ(1, replayed.scene.Ext().GetChunkDetection().GetChunks(nullptr, none, ids))
            << "the replay's change reached the detection";
    }
}
} // namespace ChunkOperationsTest
