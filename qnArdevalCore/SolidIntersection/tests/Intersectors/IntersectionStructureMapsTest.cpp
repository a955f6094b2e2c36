#include "FakeIntersectors.h"

#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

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
