// Chunk volumes of the three-direction stock, the sector helpers and the
// selection of nail points near a position.
#include "ScopedSettingSupport.h"
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>
#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkVolumes.h>
#include <qnArdevalCore/chunks/qnvVolumeSelection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnException.h>
#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace ChunkVolumesSelectionTest
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;

using testsupport::ThrownText;

class ChunkVolumes : public stocktest::StockLogTest
{
};

TEST_F(ChunkVolumes, ABlockGetsAThirdOfItsVolumeInEachDirection)
{
    CutScene scene(3, Point(0, 0, 0), Point(4, 3, 2), 0.1f);
    const ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 16);
    const ScopedSetting<int> volumes(&qnvEngineDebug::m_ComputeChunkVolumes, 1);
    qnvChunkDetectionMilling detection(scene.Ext(), &scene.Ext());
    bool flags[2];
    ASSERT_EQ(1, detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false).current);
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    scene.Ext().GetFieldScaling(s[0], s[1], s[2]);
    // The field box of the nails: a x b x c.
    const double a = s[0].length, b = s[1].length, c = s[2].length;
    float partial[3] = {0, 0, 0};
    for (std::size_t k = 0; k < detection.localChunks.size(); ++k)
        if (detection.localChunks.HasData(std::int64_t(k)))
        {
            // Default material is booked to the first sub-volume of its column.
            const LocalChunkInfo& info = detection.localChunks.GetData(std::int64_t(k));
            for (int d = 0; d < 3; ++d)
                partial[d] += info.partialVolumes[std::size_t(d)];
        }
    // Each direction counts its nails times their cells: within a nail layer.
    for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(a * b * c / 3.0, partial[d], 0.1 * (a * b + b * c + c * a) / 3.0) << d;
    EXPECT_NEAR(a * b * c, detection.GetChunkInfoInternal(1).volume, 0.1 * (a * b + b * c + c * a));

    // An empty box changes nothing; a 3-axis stock gets no volumes.
    const LocalChunkRecords before = detection.localChunks;
    EXPECT_TRUE(qnvChunkVolumeComputation::ComputeChunkVolumes(scene.Ext(), detection.grid, detection.localChunks,
                                                               {RangeI(), RangeI(), RangeI()}));
    for (std::size_t k = 0; k < before.size(); ++k)
    {
        if (before.HasData(std::int64_t(k)))
        {
            EXPECT_EQ(&before.GetData(std::int64_t(k)), &detection.localChunks.GetData(std::int64_t(k)));
        }
    }
    CutScene flat(1, Point(0, 0, 0), Point(4, 3, 2), 0.1f);
    LocalChunkRecords records;
    EXPECT_FALSE(qnvChunkVolumeComputation::ComputeChunkVolumes(flat.ThreeAxis(), detection.grid, records,
                                                                {RangeI(0, 1), RangeI(0, 1), RangeI(0, 1)}));
}

TEST_F(ChunkVolumes, DefaultMaterialGoesToTheColumnsSingleIdOrIsDropped)
{
    qnvSurfaceElementList nail;
    for (float h : {1.0f, 4.0f, 5.0f, 5.5f})
    {
        qnvSurfaceElement e;
        e.height = h;
        e.vertexData.chunkId = h < 5.0f ? 0 : 7;
        nail.push_back(e);
    }
    std::map<std::int32_t, float> lengths;
    AccumulateIntervalLengths(&nail, lengths);
    EXPECT_EQ((std::map<std::int32_t, float>{{0, 1.0f}, {7, 0.5f / 3.0f}}), lengths);
    nail.pop_back();
    lengths.clear();
    AccumulateIntervalLengths(&nail, lengths);
    EXPECT_TRUE(lengths.empty()) << "an odd nail adds nothing";

    // The untouched block: every nail is the shared default one (id 0).
    ShowDebugMessages();
    CutScene scene(3, Point(0, 0, 0), Point(4, 3, 2), 0.1f);
    const ScopedSetting<int> edge(&qnvEngineDebug::m_ChunkSubVolumeSize, 16);
    qnvChunkDetectionMilling detection(scene.Ext(), &scene.Ext());
    bool flags[2];
    detection.RecomputeChunksInInvalidSubVolumes(false, nullptr, false, flags, false);
    const std::int32_t id = detection.grid(0, 0, 0).localIds.front();
    const struct
    {
        const char* name;
        std::vector<std::int32_t> firstIds;
        bool booked;
    } cases[] = {{"one id", {id}, true}, {"two ids", {id, id}, false}, {"none", {}, false}, {"-1", {-1}, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LocalChunkRecords records = detection.localChunks;
        ChunkSubVolumeGrid grid = detection.grid;
        grid(0, 0, 0).localIds = c.firstIds;
        ClearLog();
        ASSERT_TRUE(qnvChunkVolumeComputation::ComputeChunkVolumes(scene.Ext(), grid, records,
                                                                   {RangeI(0, 1), RangeI(0, 1), RangeI(0, 1)}));
        EXPECT_EQ(c.booked, records.GetData(id - 1).volumesValid);
        const std::vector<std::string> lines = LogLines();
        EXPECT_EQ(c.booked ? 0 : 1,
                  std::count(lines.begin(), lines.end(),
                             "Invalid local id - should never happen, if lookup works - remove for release"));
    }
    LocalChunkVolumeContainer small(2);
    EXPECT_EQ("Ardeval::LocalChunkVolumeContainer::AddIfValidId: Implementation error",
              ThrownText([&] { small.AddIfValidId(0, 2, 1.0f); }));
}

TEST_F(ChunkVolumes, SectorHelpers)
{
    const ChunkSubVolumeIndex index = {1, 2, 3};
    const struct
    {
        std::int32_t container, first, second;
    } cases[] = {{0, 1, 2}, {1, 2, 3}, {2, 3, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.container);
        const ChunkSector s = GetSectorFromSubvolumeIndex(c.container, index);
        EXPECT_EQ(c.first, s.first);
        EXPECT_EQ(c.second, s.second);
        EXPECT_EQ(index, ToSvIndexInWorldCoordinates(s, index[std::size_t((c.container + 2) % 3)]));
        const ChunkSectorRange r = GetSectorRangeForContainer(
            c.container, {RangeI(1, 2), RangeI(2, 3), RangeI(3, 4)});
        EXPECT_EQ(RangeI(c.first, c.first + 1), r.first);
        EXPECT_EQ(RangeI(c.second, c.second + 1), r.second);
    }
    EXPECT_EQ("Ardeval::GetSectorFromSubvolumeIndex: Invalid container id",
              ThrownText([&] { GetSectorFromSubvolumeIndex(3, index); }));
    EXPECT_EQ("Ardeval::GetSectorRangeForContainer: Invalid containerId",
              ThrownText([&] { GetSectorRangeForContainer(-1, {}); }));
    EXPECT_EQ("Ardeval::ToSvIndexInWorldCoordinates: Invalid containerId",
              ThrownText([&] { ToSvIndexInWorldCoordinates({5, 0, 0}, 0); }));
    const SubVolumeAxis x = SubVolumeAxis::Divide(ArdevalUtil::qnFieldCoordinateScaling(40, 0.5f, 19.5f, 1.0f), 8);
    const cadcam::qn2dBoundingBox<float> box = GetSectorBox({0, 1, 2}, x, x, x);
    EXPECT_FLOAT_EQ(5.0f, box.min.x);
    EXPECT_FLOAT_EQ(9.0f, box.max.x);
    EXPECT_FLOAT_EQ(9.0f, box.min.y);
    EXPECT_FLOAT_EQ(13.0f, box.max.y);
    EXPECT_EQ(cadcam::qn2dBoundingBox<float>().min.x, GetSectorBox({3, 0, 0}, x, x, x).min.x);

    ChunkSubVolumeGrid grid(ArdevalUtil::qnFieldCoordinateScaling(4, 1.0f, 3.0f, 0.0f),
                            ArdevalUtil::qnFieldCoordinateScaling(4, 1.0f, 3.0f, 0.0f),
                            ArdevalUtil::qnFieldCoordinateScaling(4, 1.0f, 3.0f, 0.0f), 4, 4, 4);
    const struct
    {
        std::vector<std::int32_t> ids;
        bool single;
    } cells[] = {{{7}, true}, {{-1}, false}, {{}, false}, {{7, 8}, false}};
    for (const auto& c : cells)
    {
        grid(0, 0, 0).localIds = c.ids;
        std::int32_t id = 0;
        EXPECT_EQ(c.single, GetSingleCellId(grid, 0, 0, 0, id));
        EXPECT_EQ(c.single ? 7 : 0, id);
    }
}

using Hit = std::tuple<float, float, float>;

std::multiset<Hit> Hits(const std::vector<SelectedNailPoint>& points)
{
    std::multiset<Hit> out;
    for (const SelectedNailPoint& p : points)
        out.insert(Hit(std::round(p.x * 100.0f) / 100.0f, std::round(p.y * 100.0f) / 100.0f,
                       std::round(p.z * 100.0f) / 100.0f));
    return out;
}

class VolumeSelection : public stocktest::StockLogTest
{
};

TEST_F(VolumeSelection, PointsNearAPosition)
{
    // A block whose nails lie on the tenths: 0.1 mm over [0, 4] x [0, 3] x [0, 2].
    CutScene scene(3, Point(0, 0, 0), Point(4, 3, 2), 0.1f);
    qnvExtFieldWorkpiece& stock = scene.Ext();
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    const float x = s[0].GetCoordinate(20), y = s[1].GetCoordinate(15), z = s[2].GetCoordinate(10);
    // The nails end on the stock's faces.
    const float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {4.0f, 3.0f, 2.0f};
    const auto near = [&](float px, float py, float pz, float d)
    {
        std::vector<SelectedNailPoint> out;
        const float p[3] = {px, py, pz};
        qnvVolumeSelection::SelectNailPointsNearPosition(stock, p, d, out);
        return out;
    };
    // On the grid lines of all three views: both ends of each nail through it,
    // in world axes. The index range is formed in float, so a distance of a
    // rounding error keeps the grid line itself in it.
    const float d0 = 1e-4f;
    std::vector<SelectedNailPoint> points = near(x, y, z, d0);
    ASSERT_EQ(6u, points.size());
    EXPECT_EQ(Hits({{x, y, lo[2]}, {x, y, hi[2]}, {x, lo[1], z}, {x, hi[1], z}, {lo[0], y, z}, {hi[0], y, z}}),
              Hits(points));
    // Between grid lines: nothing.
    EXPECT_TRUE(near(x + 0.05f, y + 0.05f, z + 0.05f, d0).empty());
    // Two positions append.
    std::vector<SelectedNailPoint> both = near(x, y, z, d0);
    const float p[3] = {x, y, z};
    qnvVolumeSelection::SelectNailPointsNearPosition(stock, p, d0, both);
    EXPECT_EQ(12u, both.size());

    // On the Z nails 0.3 above the top: within 0.4 in the plane with distance 0.5.
    const qnvDexelFieldView view = qnvDexelFieldView::CreateForNailDir2(stock);
    const float above[3] = {x, y, hi[2] + 0.3f};
    std::vector<SelectedNailPoint> top;
    qnvVolumeSelection::SelectNailPointsInView(view, above, 0.5f, top);
    std::size_t within = 0;
    for (int i = 0; i < s[0].count; ++i)
        for (int j = 0; j < s[1].count; ++j)
        {
            const float dx = s[0].GetCoordinate(i) - x, dy = s[1].GetCoordinate(j) - y;
            within += dx * dx + dy * dy <= 0.4f * 0.4f + 1e-5f ? 1u : 0u;
        }
    EXPECT_EQ(2 * within, top.size());
    EXPECT_GT(within, 10u);
    for (const SelectedNailPoint& q : top)
        EXPECT_LE(std::hypot(q.x - x, q.y - y), 0.4f + 1e-3f);
    top.clear();
    qnvVolumeSelection::SelectNailPointsInView(view, above, 0.25f, top);
    EXPECT_TRUE(top.empty());

    // The 3-axis stock: the one interval of the column.
    CutScene flat(1, Point(0, 0, 0), Point(4, 3, 2), 0.1f);
    std::vector<SelectedNailPoint> column;
    const float q[3] = {flat.ThreeAxis().GetXYScalings()[0].GetCoordinate(5),
                        flat.ThreeAxis().GetXYScalings()[1].GetCoordinate(5), 1.0f};
    qnvVolumeSelection::SelectNailPointsNearPosition(flat.ThreeAxis(), q, d0, column);
    ASSERT_EQ(2u, column.size());
    EXPECT_LT(column[0].z, column[1].z);

    // The turning spindle on: the turning field is missing.
    stock.GetTurningSpindleState().turningDetected = true;
    EXPECT_EQ("Ardeval::qnvUpdatedRenderable_RotationalFieldInstance::GetFieldUnsafe: Cannot return non-existing "
              "turning-field!",
              ThrownText([&] { near(x, y, z, d0); }));
    stock.GetTurningSpindleState().turningDetected = false;
}

TEST_F(VolumeSelection, AnOddNailIsReportedAndItsLastElementIgnored)
{
    ShowDebugMessages();
    qnvSurfaceElementList nail;
    for (float h : {0.0f, 1.0f, 2.0f})
    {
        qnvSurfaceElement e;
        e.height = h;
        nail.push_back(e);
    }
    const ArdevalUtil::qnFieldCoordinateScaling one(1, 1.0f, 0.0f, 0.0f);
    std::vector<SelectedNailPoint> out;
    const float p[3] = {0.0f, 0.0f, 10.5f};
    ClearLog();
    qnvVolumeSelection::SelectNailPointsInView(one, one, 10.0f, [&](std::int32_t, std::int32_t) { return &nail; }, p,
                                               0.0f, out);
    EXPECT_EQ((std::vector<std::string>{"Warning: Uneven number of nail points!"}), LogLines());
    ASSERT_EQ(2u, out.size());
    EXPECT_FLOAT_EQ(10.0f, out[0].z);
    EXPECT_FLOAT_EQ(11.0f, out[1].z);
}

} // namespace ChunkVolumesSelectionTest

namespace ChunkVolumesSelectionTest
{
// A slot through the middle of a box leaves two chunks; each chunk's volume is
// the mean over the three nail directions of its intervals' lengths times the
// nail cell, summed by brute force over every nail of the field.
TEST_F(ChunkVolumes, TwoHalvesOfASlottedBoxMatchTheirNailSums)
{
    CutScene scene(3, Point(0, 0, 0), Point(9.650001f, 2.55f, 6.55f), 0.1f);
    const ScopedSetting<int> volumes(&qnvEngineDebug::m_ComputeChunkVolumes, 1);
    ASSERT_EQ(1, scene.engine->MarkChunks());
    const float slotX = 4.8250003f;
    scene.Cut(nailneighbourtest::Cutter::Flat, 0.025,
              {{nailneighbourtest::FrameAt(slotX, -0.4f, -0.2f), nailneighbourtest::FrameAt(slotX, 2.95f, -0.2f)}});
    ASSERT_EQ(2, scene.engine->MarkChunks());

    ArdevalUtil::qnFieldCoordinateScaling s[3];
    scene.Ext().GetFieldScaling(s[0], s[1], s[2]);
    const float origin[3] = {s[0].origin, s[1].origin, s[2].origin};
    double oracle[2] = {0, 0};
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = scene.Ext().GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int i = 0; i < s[u].count; ++i)
            for (int j = 0; j < s[v].count; ++j)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(i, j);
                if (nail == nullptr)
                    continue;
                ASSERT_EQ(0u, nail->size() % 2);
                float at[3];
                at[u] = float(i) * s[u].spacing + s[u].origin;
                at[v] = float(j) * s[v].spacing + s[v].origin;
                for (std::size_t k = 0; k < nail->size(); k += 2)
                {
                    at[d] = (*nail)[k].height + origin[d];
                    const double length = double((*nail)[k + 1].height) - double((*nail)[k].height);
                    oracle[at[0] < slotX ? 0 : 1] += length * s[u].spacing * s[v].spacing / 3.0;
                }
            }
    }
    qnvChunkDetection& cd = scene.engine->GetStockHolder()->GetChunkDetection();
    const float left = cd.GetChunkInfo(1).GetVolume(), right = cd.GetChunkInfo(2).GetVolume();
    // Ids follow size, and the halves are mirror images: take them by side.
    const bool firstIsLeft = cd.GetChunkInfo(1).GetFirstCorner().x < slotX;
    EXPECT_NEAR(oracle[0], firstIsLeft ? left : right, 1e-3);
    EXPECT_NEAR(oracle[1], firstIsLeft ? right : left, 1e-3);
    EXPECT_NEAR(scene.Ext().GetVolume(), left + right, 1e-3);
}
} // namespace ChunkVolumesSelectionTest
