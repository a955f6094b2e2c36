// Chunk volumes of the three-direction stock, the sector helpers and the
// selection of nail points near a position.
#include "ScopedSettingSupport.h"
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"
#include "turning/MillTurnStockSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>
#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkVolumes.h>
#include <qnArdevalCore/chunks/qnvVolumeSelection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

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

    // The turning spindle on: the turning field's points, in the profile
    // half-plane about X (y = 0, z the radius), within reach of the
    // position's axial coordinate.
    stock.GetTurningSpindleState().turningDetected = true;
    const std::vector<SelectedNailPoint> turned = near(x, y, z, 0.3f);
    stock.GetTurningSpindleState().turningDetected = false;
    // Entry and exit in pairs: a radial nail's at one axial place near x,
    // an axial nail's at one radius, its interval reaching x.
    ASSERT_FALSE(turned.empty());
    ASSERT_EQ(0u, turned.size() % 2);
    std::size_t radialPairs = 0, axialPairs = 0;
    for (std::size_t k = 0; k < turned.size(); k += 2)
    {
        const SelectedNailPoint &a = turned[k], &b = turned[k + 1];
        EXPECT_EQ(0.0f, a.y);
        EXPECT_EQ(0.0f, b.y);
        EXPECT_GE(std::min(a.z, b.z), 0.0f);
        if (a.x == b.x)
        {
            ++radialPairs;
            EXPECT_LE(std::fabs(a.x - x), 0.3f + 1e-4f);
        }
        else
        {
            ++axialPairs;
            EXPECT_EQ(a.z, b.z);
            EXPECT_LE(a.x, x + 0.3f);
            EXPECT_GE(b.x, x - 0.3f);
        }
    }
    EXPECT_GT(radialPairs, 0u);
    EXPECT_GT(axialPairs, 0u);
}

// Distance 0 on a grid of binary fractions, where the float index range
// keeps the grid line a position lies on: the two ends of the nail through
// the position in every view whose grid lines it lies on, nothing else.
TEST_F(VolumeSelection, DistanceZeroSelectsTheNailsThroughThePosition)
{
    // Nails every 0.25 from the grid's corner, ending on the faces of the block.
    const float lo[3] = {0.5f, -1.5f, -1.0f}, hi[3] = {3.5f, 1.5f, 1.0f};
    millturn::Solid block;
    block.material.push_back(millturn::Primitive::MakeBox({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}));
    const std::unique_ptr<qnvExtFieldWorkpiece> owned = millturn::MakeStock({0, -2, -2}, {4, 2, 2}, 0.25f, block);
    qnvExtFieldWorkpiece& stock = *owned;
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    const float x = s[0].GetCoordinate(7), y = s[1].GetCoordinate(5), z = s[2].GetCoordinate(7);
    ASSERT_EQ(1.75f, x);
    ASSERT_EQ(-0.75f, y);
    ASSERT_EQ(-0.25f, z);
    const float offX = x + 0.125f, offY = y + 0.125f, offZ = z + 0.125f;
    const struct
    {
        const char* name;
        float p[3];
        std::vector<Hit> hits;
    } cases[] = {
        {"on the lines of all views", {x, y, z},
         {{x, y, lo[2]}, {x, y, hi[2]}, {x, lo[1], z}, {x, hi[1], z}, {lo[0], y, z}, {hi[0], y, z}}},
        {"on a Z nail", {x, y, offZ}, {{x, y, lo[2]}, {x, y, hi[2]}}},
        {"on a Y nail", {x, offY, z}, {{x, lo[1], z}, {x, hi[1], z}}},
        {"on an X nail", {offX, y, z}, {{lo[0], y, z}, {hi[0], y, z}}},
        {"between the lines", {offX, offY, offZ}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<SelectedNailPoint> out;
        qnvVolumeSelection::SelectNailPointsNearPosition(stock, c.p, 0.0f, out);
        std::vector<SelectedNailPoint> expected;
        for (const Hit& h : c.hits)
        {
            SelectedNailPoint q;
            q.x = std::get<0>(h);
            q.y = std::get<1>(h);
            q.z = std::get<2>(h);
            expected.push_back(q);
        }
        EXPECT_EQ(Hits(expected), Hits(out));
    }

    // The turning field: on a radial nail's axial place and an axial nail's
    // radius, the ends of each interval through the position, from both nail
    // lines, in the profile plane.
    const std::unique_ptr<qnvExtFieldWorkpiece> shaft =
        millturn::MakeStock({0, -2, -2}, {4, 2, 2}, 0.25f, millturn::AxisCylinder(0, 1.5, 0.5, 3.5));
    shaft->GetTurningSpindleState().turningDetected = true;
    const qnvRotationalField& field = shaft->GetRotationalFieldInstance().GetUpdatedField(true);
    const qnvTDexelField1d &radial = *field.radialNails, &axial = *field.axialNails;
    ASSERT_EQ(0.25f, axial.scaling.spacing);
    // A radial nail inside the stock and the first axial nail above the axis
    // whose radius and the next half step both lie inside its material.
    const std::int32_t f = radial.GetCount() / 2;
    const float ax = radial.scaling.GetCoordinate(f);
    const auto inside = [&](float at)
    {
        const qnvSurfaceElementList& nail = radial.GetNail(f);
        for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
            if (radial.baseOffset + nail[e].height <= at && at <= radial.baseOffset + nail[e + 1].height)
                return true;
        return false;
    };
    std::int32_t k = 0;
    while (k < axial.GetCount() && !(axial.scaling.GetCoordinate(k) > 0.0f &&
                                     inside(axial.scaling.GetCoordinate(k)) &&
                                     inside(axial.scaling.GetCoordinate(k) + 0.125f)))
        ++k;
    ASSERT_LT(k, axial.GetCount());
    const float r = axial.scaling.GetCoordinate(k);
    std::vector<SelectedNailPoint> expected;
    const auto add = [&](float px, float pz)
    {
        SelectedNailPoint q;
        q.x = px;
        q.y = 0.0f;
        q.z = pz;
        expected.push_back(q);
    };
    const qnvSurfaceElementList& along = radial.GetNail(f);
    for (std::size_t e = 0; e + 1 < along.size(); e += 2)
    {
        const float r0 = radial.baseOffset + along[e].height, r1 = radial.baseOffset + along[e + 1].height;
        if (r0 <= r && r <= r1)
        {
            add(ax, r0);
            add(ax, r1);
        }
    }
    const std::size_t fromRadial = expected.size();
    const qnvSurfaceElementList& across = axial.GetNail(k);
    for (std::size_t e = 0; e + 1 < across.size(); e += 2)
    {
        const float a0 = axial.baseOffset + across[e].height, a1 = axial.baseOffset + across[e + 1].height;
        if (a0 <= ax && ax <= a1)
        {
            add(a0, r);
            add(a1, r);
        }
    }
    ASSERT_EQ(2u, fromRadial);
    ASSERT_EQ(4u, expected.size());
    std::vector<SelectedNailPoint> turned;
    const float p[3] = {ax, 0.0f, r};
    qnvVolumeSelection::SelectNailPointsNearPosition(*shaft, p, 0.0f, turned);
    // Between the radii of two axial nails only the radial nail's interval.
    std::vector<SelectedNailPoint> between;
    const float q[3] = {ax, 0.0f, r + 0.125f};
    qnvVolumeSelection::SelectNailPointsNearPosition(*shaft, q, 0.0f, between);
    EXPECT_EQ(Hits(expected), Hits(turned));
    ASSERT_EQ(2u, between.size());
    EXPECT_EQ(ax, between[0].x);
    EXPECT_EQ(ax, between[1].x);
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
namespace
{
// A box stock, cut by one straight move of a flat end mill or not.
struct SlottedBox
{
    const char* name;
    Point lo, hi;
    float precision;
    int slotAxis; // -1 no slot; else the slot's move runs along the other plane axis
    float slotAt, radius;
    float floor = -1.0f; // the slot's bottom above lo.z; below 0 cuts through
};

void CutSlot(CutScene& scene, const SlottedBox& c)
{
    const float bottom = c.floor < 0 ? c.lo.z - 0.2f : c.lo.z + c.floor;
    const float across0 = (c.slotAxis == 0 ? c.lo.y : c.lo.x) - 0.4f;
    const float across1 = (c.slotAxis == 0 ? c.hi.y : c.hi.x) + 0.4f;
    const auto at = [&](float a)
    {
        return c.slotAxis == 0 ? nailneighbourtest::FrameAt(c.slotAt, a, bottom)
                               : nailneighbourtest::FrameAt(a, c.slotAt, bottom);
    };
    scene.Cut(nailneighbourtest::Cutter::Flat, c.radius, {{at(across0), at(across1)}});
}
} // namespace

// Boxes cut through by straight slots into boxes: every chunk's volume is its
// box's, whatever the grid; the board's overhang puts the outer nails outside
// the stock, so cells of one spacing each would miss nearly a layer per face.
TEST_F(ChunkVolumes, EveryPieceOfASlottedBoxGetsItsExactVolume)
{
    const SlottedBox cases[] = {
        {"halves along x", Point(0, 0, 0), Point(9.650001f, 2.55f, 6.55f), 0.1f, 0, 4.8250003f, 0.025f},
        {"uncut piece", Point(0, 0, 0), Point(11, 6, 6), 0.2f, -1, 0, 0},
        {"halves along y, off the origin", Point(1, 2, 3), Point(8.3f, 7.1f, 7.7f), 0.25f, 1, 4.3f, 0.3f},
        {"halves along x, off centre", Point(-2, -1, 0), Point(3.3f, 2.2f, 1.7f), 0.07f, 0, -0.7f, 0.1f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CutScene scene(3, c.lo, c.hi, c.precision);
        const ScopedSetting<int> volumes(&qnvEngineDebug::m_ComputeChunkVolumes, 1);
        ASSERT_EQ(1, scene.engine->MarkChunks());
        const double dx = double(c.hi.x) - c.lo.x, dy = double(c.hi.y) - c.lo.y, dz = double(c.hi.z) - c.lo.z;
        // Each piece as (low end, high end) on the slot's axis.
        std::vector<std::pair<double, double>> pieces;
        if (c.slotAxis < 0)
            pieces = {{0.0, 0.0}};
        else
        {
            CutSlot(scene, c);
            ASSERT_EQ(2, scene.engine->MarkChunks());
            const double lo = c.slotAxis == 0 ? c.lo.x : c.lo.y, hi = c.slotAxis == 0 ? c.hi.x : c.hi.y;
            pieces = {{lo, double(c.slotAt) - c.radius}, {double(c.slotAt) + c.radius, hi}};
        }
        qnvChunkDetection& cd = scene.engine->GetStockHolder()->GetChunkDetection();
        double total = 0;
        for (int id = 1; id <= static_cast<int>(pieces.size()); ++id)
        {
            const ChunkInfo info = cd.GetChunkInfo(id);
            double exact = dx * dy * dz;
            if (c.slotAxis >= 0)
            {
                const float low = c.slotAxis == 0 ? info.GetFirstCorner().x : info.GetFirstCorner().y;
                const auto& piece = low < c.slotAt ? pieces[0] : pieces[1];
                exact = (piece.second - piece.first) * (c.slotAxis == 0 ? dy * dz : dx * dz);
            }
            EXPECT_NEAR(exact, info.GetVolume(), 1e-4 * exact) << id;
            total += info.GetVolume();
        }
        const double material = c.slotAxis < 0 ? dx * dy * dz
                                               : dx * dy * dz * (1.0 - 2.0 * c.radius / (c.slotAxis == 0 ? dx : dy));
        EXPECT_NEAR(material, total, 1e-4 * material);
    }
}
} // namespace ChunkVolumesSelectionTest

namespace ChunkVolumesSelectionTest
{
// The stock's own volume of boxes cut through by straight slots, or faced
// down over their whole width, which leaves boxes: exact whatever the grid
// and wherever the faces fall between nails; after the cut as well as
// recomputed from scratch. (At a slot's floor, where a wall meets it inside
// the stock, the cells follow the midpoint rule and are not exact.)
TEST(StockVolume, BoxesAndTheirSlotsGetTheirExactVolume)
{
    const SlottedBox cases[] = {
        {"uncut cube", Point(0, 0, 0), Point(10, 10, 10), 0.2f, -1, 0, 0, 0},
        {"uncut cube off the grid", Point(-5, -5, -5), Point(5, 5, 5), 0.07f, -1, 0, 0, 0},
        {"uncut box", Point(1, 2, 3), Point(8.3f, 7.1f, 7.7f), 0.25f, -1, 0, 0, 0},
        {"through along x", Point(0, 0, 0), Point(9.650001f, 2.55f, 6.55f), 0.1f, 0, 4.8250003f, 0.025f, -1},
        {"through along y, off the origin", Point(1, 2, 3), Point(8.3f, 7.1f, 7.7f), 0.25f, 1, 4.3f, 0.3f, -1},
        {"through along x, off centre", Point(-2, -1, 0), Point(3.3f, 2.2f, 1.7f), 0.07f, 0, -0.7f, 0.1f, -1},
        // A cut over the whole width: a lower box, its top between nails.
        {"faced down between nails", Point(0, 0, 0), Point(10, 10, 10), 0.2f, 1, 5.0f, 6.0f, 6.37f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CutScene scene(3, c.lo, c.hi, c.precision);
        const double dx = double(c.hi.x) - c.lo.x, dy = double(c.hi.y) - c.lo.y, dz = double(c.hi.z) - c.lo.z;
        double exact = dx * dy * dz;
        if (c.slotAxis < 0)
            EXPECT_NEAR(exact, scene.engine->GetCurrentStockVolume(), 1e-3);
        else
        {
            // Known before the cut, so that the cut's changed box alone brings it up to date.
            scene.engine->GetCurrentStockVolume();
            CutSlot(scene, c);
            const double depth = c.floor < 0 ? dz : dz - c.floor;
            const double lo = c.slotAxis == 0 ? c.lo.x : c.lo.y, hi = c.slotAxis == 0 ? c.hi.x : c.hi.y;
            const double width = std::min(hi, double(c.slotAt) + c.radius) - std::max(lo, double(c.slotAt) - c.radius);
            exact -= width * depth * (c.slotAxis == 0 ? dy : dx);
        }
        const double volume = scene.engine->GetCurrentStockVolume();
        EXPECT_NEAR(exact, volume, 1e-4 * exact);
        scene.Ext().ResetVolumeTrackers();
        EXPECT_NEAR(volume, scene.Ext().GetVolume(), 1e-6 * exact) << "recomputed from scratch";
    }
}
} // namespace ChunkVolumesSelectionTest
