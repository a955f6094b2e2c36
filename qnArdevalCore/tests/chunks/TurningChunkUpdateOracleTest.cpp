// The incremental chunk update on the turning field, cut again and again by
// grooves, partings and bores of the profile, against a plain flood fill of
// its two nail lines kept apart from the chunk code: after every cut the
// global ids of the material intervals (the id of each interval's entry
// point, the default id resolved) form exactly the flood fill's pieces, the
// counts add up, chunks far from a cut keep their numbers and a split
// chunk's number stays with its part of more surface points.
#include "ScopedSettingSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace TurningChunkUpdateOracleTest
{
using namespace Ardeval;
using nailneighbourtest::Components;
using settingstest::ScopedSetting;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

constexpr float kSpacing = 0.1f;
constexpr std::int32_t kAxialNails = 121;  // 0 to 12 along the axis
constexpr std::int32_t kRadialNails = 41;  // radius 0 to 4
constexpr float kDesign = 3 * kSpacing;    // gaps and bridges of three spacings at least
constexpr float kOff = 0.5f * kSpacing;    // cut edges between grid lines

// A cut of the profile half-plane: [x0, x1] along the axis times [r0, r1]
// in radius.
struct Cut
{
    float x0, x1, r0, r1;
};

Cut RandomCut(std::mt19937& random)
{
    const auto level = [&](int lo, int hi) { return float(lo + int(random() % unsigned(hi - lo + 1))) * kDesign; };
    const float x0 = level(1, 36) + kOff, x1 = x0 + level(1, 3);
    switch (random() % 4u)
    {
    case 0: // parting down through the axis
        return {x0, x1, -1.0f, 5.0f};
    case 1: // a bore from the axis outwards
        return {x0, x1 + level(0, 6), -1.0f, level(1, 6) + kOff};
    default: // a groove from outside
        return {x0, x1, level(2, 12) + kOff, 5.0f};
    }
}

void Apply(qnvRotationalField& field, const Cut& c)
{
    qnvVertexData lower, upper;
    lower.normal[2] = 1.0f;
    upper.normal[2] = -1.0f;
    const qnvIntervalContext context;
    qnvTDexelField1d& radial = *field.radialNails;
    for (std::int32_t k = 0; k < radial.GetCount(); ++k)
    {
        const float x = radial.scaling.GetCoordinate(k);
        if (c.x0 < x && x < c.x1)
            radial.GetNail(k).SubtractInterval(c.r0 - radial.baseOffset, c.r1 - radial.baseOffset, lower, upper,
                                               context);
    }
    qnvTDexelField1d& axial = *field.axialNails;
    for (std::int32_t k = 0; k < axial.GetCount(); ++k)
    {
        const float r = axial.scaling.GetCoordinate(k);
        if (c.r0 < r && r < c.r1)
            axial.GetNail(k).SubtractInterval(c.x0 - axial.baseOffset, c.x1 - axial.baseOffset, lower, upper,
                                              context);
    }
}

// One interval of either nail line: line 0 the radial nails (one per axial
// place, running in radius), line 1 the axial nails (one per radius).
struct IntervalRecord
{
    int line;
    std::int32_t nail;
    std::size_t index;
    float lo, hi;
    std::int32_t global;
    std::size_t piece;
    cadcam::qn2dBoundingBox<float> box; // axial, radius
};

// The plain flood fill: intervals of neighbouring nails of one line join
// where they overlap, crossing intervals where both hold their lattice point.
std::vector<IntervalRecord> Intervals(const qnvRotationalField& field, const qnvChunkDetectionTurning& detection)
{
    const qnvTDexelField1d* lines[2] = {field.radialNails.get(), field.axialNails.get()};
    std::vector<IntervalRecord> out;
    std::vector<std::size_t> first[2];
    for (int l = 0; l < 2; ++l)
        for (std::int32_t k = 0; k < lines[l]->GetCount(); ++k)
        {
            first[l].push_back(out.size());
            const qnvSurfaceElementList& nail = lines[l]->GetNail(k);
            const float place = lines[l]->scaling.GetCoordinate(k), base = lines[l]->baseOffset;
            for (std::size_t s = 0; s + 1 < nail.size(); s += 2)
            {
                IntervalRecord r{l, k, s / 2, base + nail[s].height, base + nail[s + 1].height,
                                 TranslateLocalChunkIdToGlobal(&detection.localToGlobal, detection.defaultGlobalId,
                                                               nail[s].vertexData.chunkId),
                                 0, {}};
                for (float along : {r.lo, r.hi})
                    r.box.AddPoint(l == 0 ? cadcam::qnTPoint2d<float>(place, along)
                                          : cadcam::qnTPoint2d<float>(along, place));
                out.push_back(r);
            }
        }
    Components c(out.size());
    for (std::size_t a = 0; a < out.size(); ++a)
        for (std::size_t b = a + 1; b < out.size() && out[b].line == out[a].line && out[b].nail <= out[a].nail + 1;
             ++b)
            if (out[b].nail == out[a].nail + 1 && out[a].lo < out[b].hi && out[b].lo < out[a].hi)
                c.Join(a, b);
    const auto holding = [&](int l, std::int32_t nail, float at) -> std::int64_t
    {
        const std::size_t end = nail + 1 < lines[l]->GetCount() ? first[l][std::size_t(nail) + 1]
                                                                 : (l == 0 ? first[1].front() : out.size());
        for (std::size_t k = first[l][std::size_t(nail)]; k < end; ++k)
            if (out[k].lo <= at && at <= out[k].hi)
                return std::int64_t(k);
        return -1;
    };
    for (std::int32_t i = 0; i < lines[0]->GetCount(); ++i)
        for (std::int32_t j = 0; j < lines[1]->GetCount(); ++j)
        {
            const std::int64_t a = holding(0, i, lines[1]->scaling.GetCoordinate(j));
            const std::int64_t b = holding(1, j, lines[0]->scaling.GetCoordinate(i));
            if (a >= 0 && b >= 0)
                c.Join(std::size_t(a), std::size_t(b));
        }
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k].piece = c.Find(k);
    return out;
}

bool Apart(const cadcam::qn2dBoundingBox<float>& a, const cadcam::qn2dBoundingBox<float>& b)
{
    return a.max.x < b.min.x || a.min.x > b.max.x || a.max.y < b.min.y || a.min.y > b.max.y;
}

TEST(TurningChunkUpdateOracle, GlobalChunksAreThePiecesOfTheProfileAfterEveryCut)
{
    const ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 8);
    std::size_t partings = 0, checkedFar = 0, splits = 0, cutsDone = 0;
    for (unsigned seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        qnvRotationalField field(Scaling(kAxialNails, kSpacing, 12.0f, 0.0f), 0.0f,
                                 Scaling(kRadialNails, kSpacing, 4.0f, 0.0f), 0.0f);
        // A shaft inside the grid, as a turned stock's field holds it: air
        // beyond its ends and its outer radius, material down to the axis.
        for (const Cut& air : {Cut{-1.0f, 0.55f, -1.0f, 5.0f}, Cut{11.45f, 13.0f, -1.0f, 5.0f},
                               Cut{-1.0f, 13.0f, 3.55f, 5.0f}})
            Apply(field, air);
        qnvChunkDetectionTurning detection(field, nullptr);
        std::mt19937 random(seed);
        const int cuts = 20 + int(seed) * 8;
        std::vector<IntervalRecord> before;
        for (int n = 0; n <= cuts; ++n)
        {
            SCOPED_TRACE(n);
            Cut cut{0, 0, 0, 0};
            if (n > 0)
            {
                cut = RandomCut(random);
                Apply(field, cut);
                // The profile box as the stock hands it on: axial along x, the
                // radius along z, on the one layer of y.
                detection.invalidatedSpace.InvalidateSpace(cadcam::qn3dBoundingBox<float>(
                    cadcam::qnTPoint3d<float>(cut.x0, 1e-6f, std::max(cut.r0, 0.0f)),
                    cadcam::qnTPoint3d<float>(cut.x1, 1e-6f, std::min(cut.r1, 4.0f))));
                ++cutsDone;
            }
            const std::vector<std::int32_t> previousLookup = detection.localToGlobal;
            bool flags[2] = {false, false};
            const ChunkUpdateResult result =
                detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false);
            ASSERT_TRUE(result.valid);
            EXPECT_EQ(result.current, result.previous + result.added - result.removed);

            const std::vector<IntervalRecord> now = Intervals(field, detection);
            std::map<std::int32_t, std::size_t> toPiece;
            std::map<std::size_t, std::int32_t> toChunk;
            std::size_t mismatches = 0;
            for (const IntervalRecord& r : now)
            {
                mismatches += r.global < 1 ? 1u : 0u;
                mismatches += toPiece.emplace(r.global, r.piece).first->second != r.piece ? 1u : 0u;
                mismatches += toChunk.emplace(r.piece, r.global).first->second != r.global ? 1u : 0u;
            }
            ASSERT_EQ(0u, mismatches) << "the global chunks are not the pieces of the profile";
            ASSERT_EQ(toChunk.size(), std::size_t(result.current));
            partings += n > 0 && result.current > result.previous ? 1u : 0u;

            if (n > 0)
            {
                // Far from the cut (two sub-volumes): the same numbers on the
                // untouched intervals.
                const float margin = 2 * 8 * kSpacing;
                const cadcam::qn2dBoundingBox<float> near(
                    cadcam::qnTPoint2d<float>(cut.x0 - margin, std::max(cut.r0, 0.0f) - margin),
                    cadcam::qnTPoint2d<float>(cut.x1 + margin, std::min(cut.r1, 4.0f) + margin));
                std::map<std::int32_t, cadcam::qn2dBoundingBox<float>> boxes;
                for (const IntervalRecord& r : before)
                {
                    boxes[r.global].AddPoint(r.box.min);
                    boxes[r.global].AddPoint(r.box.max);
                }
                std::map<std::int32_t, std::map<std::int32_t, std::size_t>> parts;
                std::size_t k = 0;
                for (const IntervalRecord& r : now)
                {
                    while (k < before.size() && std::make_tuple(before[k].line, before[k].nail, before[k].index) <
                                                    std::make_tuple(r.line, r.nail, r.index))
                        ++k;
                    if (k < before.size() && before[k].line == r.line && before[k].nail == r.nail &&
                        before[k].index == r.index && before[k].lo == r.lo && before[k].hi == r.hi)
                    {
                        if (Apart(boxes[before[k].global], near))
                        {
                            EXPECT_EQ(before[k].global, r.global) << "a chunk far from the cut changed its number";
                            ++checkedFar;
                        }
                        ++parts[before[k].global][r.global];
                    }
                }
                // A chunk cut in two keeps its number on the part with more
                // points, where both parts still hold local ids of the old chunk.
                std::map<std::int32_t, std::set<std::int32_t>> claims;
                for (std::size_t l = 0; l < detection.localToGlobal.size(); ++l)
                    if (detection.localToGlobal[l] != -1 && l < previousLookup.size() && previousLookup[l] != -1 &&
                        detection.newOnlyIds.count(std::int32_t(l) + 1) == 0)
                        claims[detection.localToGlobal[l]].insert(previousLookup[l]);
                for (const auto& p : parts)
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
                    if (!allClaim || !stillThere)
                        continue;
                    std::uint64_t points[2] = {0, 0};
                    std::int32_t ids[2] = {-1, -1};
                    int m = 0;
                    for (const auto& part : p.second)
                    {
                        ids[m] = part.first;
                        points[m++] = detection.GetChunkInfoInternal(part.first).pointCount;
                    }
                    if (points[0] == points[1])
                        continue;
                    EXPECT_EQ(p.first, points[0] > points[1] ? ids[0] : ids[1])
                        << "the split chunk's number left its larger part";
                    ++splits;
                }
            }
            before = now;
        }
    }
    EXPECT_EQ(5u * 20u + 8u * 15u, cutsDone);
    EXPECT_GT(partings, 5u) << "some cuts separate pieces";
    EXPECT_GT(checkedFar, 100u);
    EXPECT_GT(splits, 3u) << "splits of chunks that keep old local ids on both parts";
}

// The turning field's instance holds no completely filled sub-volume, so no
// default chunk is voted for; with "DebugChunks" on its update draws every
// sub-volume it recomputed, a later drawing clears the group first.
TEST(TurningChunkUpdateOracle, NoDefaultChunkAndTheDrawingOfTheRecomputedSubVolumes)
{
    const ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 8);
    const ScopedSetting<bool> draw(&qnvEngineDebug::m_DebugChunks, true);
    qnvRotationalField field(Scaling(kAxialNails, kSpacing, 12.0f, 0.0f), 0.0f,
                             Scaling(kRadialNails, kSpacing, 4.0f, 0.0f), 0.0f);
    for (const Cut& air : {Cut{-1.0f, 0.55f, -1.0f, 5.0f}, Cut{11.45f, 13.0f, -1.0f, 5.0f},
                           Cut{-1.0f, 13.0f, 3.55f, 5.0f}, Cut{5.95f, 6.55f, -1.0f, 5.0f}})
        Apply(field, air);
    qnvChunkDetectionTurning detection(field, nullptr);
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"ChunkDetection", 0);
    group.Clear();
    bool flags[2] = {false, false};
    const ChunkUpdateResult result = detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false);
    EXPECT_EQ(2, result.current);
    EXPECT_EQ(-1, detection.defaultGlobalId);
    const std::size_t all = group.GetLines().size();
    detection.DrawChunkSubVolumes({RangeI(1, 2), RangeI(0, 1), RangeI(0, 1)});
    const std::size_t one = group.GetLines().size();
    EXPECT_GE(one, 12u) << "the box and its sectors";
    const std::size_t count = std::size_t(detection.grid.axes.Get(0).count) *
                              std::size_t(detection.grid.axes.Get(1).count) *
                              std::size_t(detection.grid.axes.Get(2).count);
    EXPECT_EQ(1, detection.grid.axes.Get(1).count) << "one layer about the axis";
    EXPECT_EQ(count * one, all);
    RemoveDebugDrawGroup(L"ChunkDetection", 0);
}
} // namespace TurningChunkUpdateOracleTest
