#include "FakeIntersectors.h"

#include "DebugMessageCapture.h"

#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Ardeval;
using sitest::FakePolygonIntersector;
using sitest::FakeSolidIntersector;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

namespace
{
struct SurfaceFixture
{
    SurfaceFixture() : surface(qnvCoordinateSelector(2u))
    {
        surface.Initialize(Scaling(10, 1.0f, 9.0f, 0.0f), Scaling(10, 1.0f, 9.0f, 0.0f), 0.0f, 10.0f);
    }
    qnvIntersectionStructure& Structure()
    {
        return surface.GetIntersectionStructures().Get(FieldInterleaving());
    }

    qnvListSurface surface;
};

qnvPolygonIntersectorMap::Pointer AddPolygon(qnvIntersectionStructure& s, int pending)
{
    qnvPolygonIntersectorParams p;
    const auto created = s.GetPolygonIntersectorMap().GetIntersector(
        qnvPolygonIntersectorMap::Key{1, 0, p},
        [](const qnvPolygonIntersectorParams& q)
        { return qnvPolygonIntersectorMap::Pointer(new FakePolygonIntersector(q)); },
        p);
    static_cast<FakePolygonIntersector&>(*created).pending = pending;
    return created;
}

FakePolygonIntersector& Fake(const qnvPolygonIntersectorMap::Pointer& p)
{
    return static_cast<FakePolygonIntersector&>(*p);
}
} // namespace

TEST(IntersectionStructureMaps, FinishAllIntersectorsFinishesBothMapsAlways)
{
    SurfaceFixture f;
    qnvIntersectionStructure& s = f.Structure();
    EXPECT_FALSE(s.FinishAllIntersectors());
    const auto polygon = AddPolygon(s, 1);
    EXPECT_TRUE(s.FinishAllIntersectors()) << "empty solid map, changing polygon map";

    qnvSolidIntersectorStaticOptions o;
    const auto solid = s.GetSolidIntersectorMap().GetIntersector(
        {2, 0},
        [](const qnvSolidIntersectorStaticOptions& opts)
        { return qnvSolidIntersectorMap::Pointer(new FakeSolidIntersector(opts, true)); },
        o);
    Fake(polygon).pending = 1;
    EXPECT_TRUE(s.FinishAllIntersectors());
    EXPECT_EQ(Fake(polygon).applied, 2) << "finished although the solid map already answered true";
    EXPECT_EQ(static_cast<FakeSolidIntersector&>(*solid).finishes, 1);
}

TEST(IntersectionStructureMaps, ClearKeepsBufferedPolygonCutsOnlyDropLosesThem)
{
    SurfaceFixture f;
    qnvIntersectionStructure& s = f.Structure();
    const auto kept = AddPolygon(s, 3);
    s.ClearAll();
    EXPECT_EQ(Fake(kept).applied, 3);
    EXPECT_TRUE(s.GetPolygonIntersectorMap().IsEmpty());

    const auto dropped = AddPolygon(s, 2);
    s.DropMaps();
    EXPECT_EQ(Fake(dropped).applied, 0);
    EXPECT_TRUE(s.GetPolygonIntersectorMap().IsEmpty());

    // The stock's clear of its structures goes through the same path.
    const auto viaStock = AddPolygon(f.Structure(), 4);
    f.surface.GetIntersectionStructures().ClearAll();
    EXPECT_EQ(Fake(viaStock).applied, 4);
}

TEST(IntersectionStructureMaps, InterleavedGroupsFollowTheGroupSizeRule)
{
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
    EXPECT_EQ(fresh.boxMin[0], 3e38f);
    EXPECT_EQ(fresh.boxMax[2], -3e38f);
    EXPECT_EQ(fresh.scale, 1.0f);
    std::shared_ptr<int> shared = std::make_shared<int>(3);
    {
        MillingMap map;
        map[MillingMapKey{{1, 2}, 0.5f}].shared.push_back(shared);
        map[MillingMapKey{{1, 2}, 0.25f}].shared.push_back(shared);
        EXPECT_EQ(map.begin()->first.offset, 0.25f);
        EXPECT_EQ(shared.use_count(), 3);
    }
    EXPECT_EQ(shared.use_count(), 1);
}
