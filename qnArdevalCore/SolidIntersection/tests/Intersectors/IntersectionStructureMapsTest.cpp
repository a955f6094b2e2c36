/*
 * Checks how an intersection structure looks after the intersectors cached in its solid and
 * polygon maps, and the group layout and milling map that go with it. A polygon move is only
 * buffered when it is made; the nails change when the intersector is finished, cleared or
 * replaced. The tests on the maps therefore make a move across nail (4, 4) with AddPolygon and
 * then ask IsCut whether it has reached the surface.
 */
#include "FakeIntersectors.h"

#include "DebugMessageCapture.h"

#include "SolidIntersection/FaceScanning/qnvPolygonIntersector.h"
#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <testsupport/ExtrudedSolidBuilders.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace intersection_structure_maps_test
{
using namespace Ardeval;
using sitest::FakeSolidIntersector;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

namespace
{
using Frame = MATH::Frame<float>;
using P3 = cadcam::qnTPoint3d<float>;

// 10 x 10 nails along z, each full from 0 to 10.
struct SurfaceFixture
{
    SurfaceFixture() : surface(qnvCoordinateSelector(2u))
    {
        surface.Initialize(Scaling(10, 1.0f, 9.0f, 0.0f), Scaling(10, 1.0f, 9.0f, 0.0f), 0.0f, 10.0f);
        // A full nail has two elements, its ends at 0 and 10, which is the count IsCut compares
        // with.
        surface.SetAllToDefault(0.0f, 10.0f);
    }
    qnvIntersectionStructure& Structure()
    {
        return surface.GetIntersectionStructures().Get(FieldInterleaving());
    }
    // Nail (4, 4) lies in the box the square below sweeps.
    bool IsCut() const { return surface.GetNail(4, 4)->size() != 2; }

    qnvListSurface surface;
};

// A square of local x in [-1, 1], z in [3, 5], facing +X.
const cadcam::qnExtrudedSolidDefinition<double>& Square()
{
    // Static because the parameters keep only its address, which has to stay valid as long as an
    // intersector uses it.
    static const cadcam::qnExtrudedSolidDefinition<double> solid =
        geometry_test::ExtrudedPolygonSolid({{{-1, 3}, {1, 3}, {1, 5}, {-1, 5}}});
    return solid;
}

// The structure's polygon intersector with one move buffered across nail (4, 4).
qnvPolygonIntersector& AddPolygon(qnvIntersectionStructure& s)
{
    qnvPolygonIntersectorParameters p;
    p.solid = &Square();
    p.surface = &s.GetSurface();
    p.options.interleaving = s.GetInterleaving();
    // A key already in the map gives back the cached intersector, so a second call adds its move
    // to the same one.
    const auto created = s.GetPolygonIntersectorMap().GetIntersector(
        qnvPolygonIntersectorMap::Key{1, 0, p}, &qnvSolidIntersectorFactory::CreatePolygonIntersector, p);
    // The turn lays the square's local x along y, so the move sweeps x from 2.5 to 5.5, y from 3.5
    // to 5.5 and z from 3 to 5. That is inside the nail's 0 to 10, so the cut splits the nail and
    // changes its element count; a cut at one end would leave two.
    const MATH::Quaternion<float> facingX = MATH::Quaternion<float>::FromAxisAngle(-90.0f, 0.0f, 0.0f, 1.0f);
    const qnvGeneralLinearToolTrace trace(Frame(P3(2.5f, 4.5f, 0.0f), facingX),
                                          Frame(P3(5.5f, 4.5f, 0.0f), facingX));
    created->IntersectMove(trace, MoveStampInfo(), qnvIntersectionRequest(p.options));
    return *created;
}
} // namespace

TEST(IntersectionStructureMaps, FinishAllIntersectorsFinishesBothMapsAlways)
{
    SurfaceFixture f;
    qnvIntersectionStructure& s = f.Structure();
    EXPECT_FALSE(s.FinishAllIntersectors());
    qnvPolygonIntersector& polygon = AddPolygon(s);
    EXPECT_FALSE(f.IsCut()) << "buffered";
    EXPECT_TRUE(s.FinishAllIntersectors()) << "empty solid map, changing polygon map";
    EXPECT_TRUE(f.IsCut());

    qnvSolidIntersectorStaticOptions o;
    const auto solid = s.GetSolidIntersectorMap().GetIntersector(
        {2, 0},
        [](const qnvSolidIntersectorStaticOptions& opts)
        { return qnvSolidIntersectorMap::Pointer(new FakeSolidIntersector(opts, true)); },
        o);
    EXPECT_EQ(&AddPolygon(s), &polygon) << "the cached intersector buffers the next move";
    EXPECT_TRUE(polygon.HasPendingCut());
    // Both maps now have something to report. Stopping at the solid map's true would leave the
    // polygon move buffered.
    EXPECT_TRUE(s.FinishAllIntersectors());
    EXPECT_FALSE(polygon.HasPendingCut()) << "flushed although the solid map already answered true";
    EXPECT_EQ(static_cast<FakeSolidIntersector&>(*solid).finishes, 1);
}

TEST(IntersectionStructureMaps, ClearKeepsBufferedPolygonCutsOnlyDropLosesThem)
{
    {
        SurfaceFixture f;
        qnvIntersectionStructure& s = f.Structure();
        AddPolygon(s);
        s.ClearAll();
        EXPECT_TRUE(f.IsCut());
        EXPECT_TRUE(s.GetPolygonIntersectorMap().IsEmpty());
    }
    {
        SurfaceFixture f;
        qnvIntersectionStructure& s = f.Structure();
        AddPolygon(s);
        s.DropMaps();
        EXPECT_FALSE(f.IsCut());
        EXPECT_TRUE(s.GetPolygonIntersectorMap().IsEmpty());
    }
    // The stock's clear of its structures goes through the same path.
    SurfaceFixture f;
    AddPolygon(f.Structure());
    f.surface.GetIntersectionStructures().ClearAll();
    EXPECT_TRUE(f.IsCut());
}

TEST(IntersectionStructureMaps, PolygonIntersectorWithOtherParametersIsFlushedAndRebuilt)
{
    SurfaceFixture f;
    qnvIntersectionStructure& s = f.Structure();
    qnvPolygonIntersector& old = AddPolygon(s);
    // A copy, since old must not be used once the map has replaced it.
    qnvPolygonIntersectorParameters p = old.GetParameters();
    p.options.offset = 0.25f;
    // The key is the old one but the parameters differ in the offset, so the entry is replaced,
    // not joined by a second: the count stays 1.
    const auto fresh =
        s.GetPolygonIntersectorMap().GetIntersector(qnvPolygonIntersectorMap::Key{1, 0, old.GetParameters()},
                                                    &qnvSolidIntersectorFactory::CreatePolygonIntersector, p);
    EXPECT_TRUE(f.IsCut()) << "the buffered move reached the surface before the old one went";
    EXPECT_TRUE(fresh->HasSameParameters(p));
    EXPECT_FALSE(fresh->HasPendingCut());
    EXPECT_EQ(s.GetPolygonIntersectorMap().GetEntryCount(), 1u);
}

TEST(IntersectionStructureMaps, InterleavedGroupsFollowTheGroupSizeRule)
{
    // Of 10 rows, division 1 of 3 has rows 1, 4 and 7. The group height is the group size divided
    // by the count, rounded down but at least 1: 8 / 3 gives 2, 2 / 4 gives 1. The 3 rows then
    // need 2 groups of height 2.
    const struct
    {
        int groupSize, count, number;
        int rows, groupHeight, groupsPerColumn;
    } cases[] = {{8, 3, 1, 3, 2, 2}, {8, 3, 0, 4, 2, 2}, {2, 4, 3, 2, 1, 2}, {16, 1, 0, 10, 16, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.groupSize * 100 + c.count * 10 + c.number);
        sitest::DebugMessageCapture settings(false, "GroupSize=" + std::to_string(c.groupSize) + "\n");
        qnvListSurface surface(qnvCoordinateSelector(2u));
        surface.Initialize(Scaling(10, 1.0f, 9.0f, 0.0f), Scaling(10, 1.0f, 9.0f, 0.0f), 0.0f, 10.0f);
        qnvIntersectionStructure s(surface, FieldInterleaving(c.count, c.number));
        const qnvNailGroupLayout& layout = s.GetNailGroups().GetLayout();
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_EQ(layout.groupHeight, c.groupHeight);
        EXPECT_EQ(layout.groupsPerColumn, c.groupsPerColumn);
        EXPECT_EQ(layout.groupWidth, c.groupSize);
    }
}

TEST(IntersectionStructureMaps, MillingMapEntryLife)
{
    MillingMapEntry fresh;
    EXPECT_TRUE(fresh.mesh.IsNull());
    // An inverted box, so the first point merged by minimum and maximum sets both corners.
    EXPECT_EQ(fresh.boxMin[0], 3e38f);
    EXPECT_EQ(fresh.boxMax[2], -3e38f);
    EXPECT_EQ(fresh.scale, 1.0f);
    std::shared_ptr<int> shared = std::make_shared<int>(3);
    {
        MillingMap map;
        map[MillingMapKey{{1, 2}, 0.5f}].shared.push_back(shared);
        // Differs from the first key in the offset alone, which makes a second entry, sorted
        // before it as 0.25 < 0.5. With the local pointer that makes 3 owners, and 1 once the map
        // is gone.
        map[MillingMapKey{{1, 2}, 0.25f}].shared.push_back(shared);
        EXPECT_EQ(map.begin()->first.offset, 0.25f);
        EXPECT_EQ(shared.use_count(), 3);
    }
    EXPECT_EQ(shared.use_count(), 1);
}
} // namespace intersection_structure_maps_test
