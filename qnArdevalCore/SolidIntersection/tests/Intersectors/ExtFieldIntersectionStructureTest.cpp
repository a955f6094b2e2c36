#include "FakeIntersectors.h"

#include "SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h"
#include "SolidIntersection/Intersectors/qnvIterative5xIntersector.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <gtest/gtest.h>

using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

namespace
{
struct StockFixture
{
    StockFixture()
    {
        cadcam::qn3dBoundingBox<float> world;
        stock.SetDirectionMode(true);
        stock.InitializeWorldFromScaling(Scaling(11, 1.0f, 10.0f, 0.0f), Scaling(11, 1.0f, 10.0f, 0.0f),
                                         Scaling(11, 1.0f, 10.0f, 0.0f), world, 1.0f);
    }
    qnvExtFieldWorkpiece stock;
};

class CountingCut : public qnvPendingMeshToolCut
{
public:
    CountingCut(int& completed, bool changes) : completed(completed), changes(changes) {}
    bool Complete(qnvExtFieldWorkpiece&) override
    {
        ++completed;
        return changes;
    }
    int& completed;
    bool changes;
};

class DestroyedChecker : public qnvMeshCollisionChecker
{
public:
    explicit DestroyedChecker(int& destroyed) : destroyed(destroyed) {}
    ~DestroyedChecker() override { ++destroyed; }
    int& destroyed;
};
} // namespace

TEST(ExtFieldIntersectionStructure, FreshStructureFinishesNothing)
{
    StockFixture f;
    qnvExtFieldIntersectionStructure s(f.stock, FieldInterleaving());
    int synced = 0;
    s.SetRotationalSync([&] { ++synced; });
    EXPECT_FALSE(s.FinishAllIntersectors());
    EXPECT_EQ(synced, 0) << "no turning intersector, no rotational sync";
    EXPECT_NEAR(s.GetIterative5xFactory().GetTolerance(), 0.1, 1e-9);
    EXPECT_EQ(&s.GetScratchWorkpiece(), &s.GetScratchWorkpiece());
}

TEST(ExtFieldIntersectionStructure, FinishCompletesMillingCutsAndClearsEmptyTheCaches)
{
    StockFixture f;
    qnvExtFieldIntersectionStructure s(f.stock, FieldInterleaving());
    int completed = 0;
    MillingMapEntry& a = s.GetMillingMap()[MillingMapKey{{1, 0}, 0.0f}];
    a.cutState.pending.emplace_back(new CountingCut(completed, false));
    MillingMapEntry& b = s.GetMillingMap()[MillingMapKey{{2, 0}, 0.0f}];
    b.cutState.pending.emplace_back(new CountingCut(completed, true));
    qnvTurningIntersectorParams p;
    s.GetTurningIntersectorMap().GetIntersector(
        qnvTurningIntersectorMap::Key{1, 0, p},
        [](const qnvTurningIntersectorParams& q)
        { return qnvTurningIntersectorMap::Pointer(new sitest::FakeTurningIntersector(q)); },
        p);
    int synced = 0;
    s.SetRotationalSync([&] { ++synced; });
    EXPECT_TRUE(s.FinishAllIntersectors());
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(synced, 1);

    int destroyed = 0;
    s.GetMeshCollisionChecker().reset(new DestroyedChecker(destroyed));
    s.GetIterative5xFactory().GetIntersectors()[{3, 1}].reset(new Iterative5x::MultipleIntersectorsBridge());
    s.GetLastCutTracker().insert({1, 0});
    s.ClearMaps();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(s.GetMeshCollisionChecker());
    EXPECT_TRUE(s.GetMillingMap().empty());
    EXPECT_TRUE(s.GetTurningIntersectorMap().IsEmpty());
    EXPECT_EQ(s.GetIterative5xFactory().GetCount(), 0u);
    EXPECT_EQ(s.GetLastCutTracker().size(), 1u) << "kept until ClearAll";
    s.ClearAll();
    EXPECT_TRUE(s.GetLastCutTracker().empty());
}

TEST(ExtFieldIntersectionStructure, MaterialBoxFollowsAddedMaterialAndResets)
{
    StockFixture f;
    qnvExtFieldIntersectionStructure s(f.stock, FieldInterleaving());
    // No material yet: the empty box.
    EXPECT_GT(s.GetMaterialBox(FieldInterleaving())[0], s.GetMaterialBox(FieldInterleaving())[3]);

    f.stock.AddVolume(
        qnvInitStockCube(cadcam::qnTPoint3d<float>(2, 2, 2), cadcam::qnTPoint3d<float>(5, 5, 5)), 0.0f);
    // Cached until told.
    EXPECT_GT(s.GetMaterialBox(FieldInterleaving())[0], s.GetMaterialBox(FieldInterleaving())[3]);
    s.InvalidateMaterialBox();
    const float(&box)[6] = s.GetMaterialBox(FieldInterleaving());
    EXPECT_LE(box[0], 2.0f);
    EXPECT_GE(box[3], 5.0f);

    // A reset recomputes it too.
    qnvExtFieldIntersectionStructure other(f.stock, FieldInterleaving());
    StockFixture g;
    qnvExtFieldIntersectionStructure reset(g.stock, FieldInterleaving());
    ASSERT_GT(reset.GetMaterialBox(FieldInterleaving())[0], reset.GetMaterialBox(FieldInterleaving())[3]);
    g.stock.AddVolume(
        qnvInitStockCube(cadcam::qnTPoint3d<float>(2, 2, 2), cadcam::qnTPoint3d<float>(8, 8, 8)), 0.0f);
    reset.ClearAll();
    EXPECT_GE(reset.GetMaterialBox(FieldInterleaving())[3], 8.0f);
    EXPECT_LE(other.GetMaterialBox(FieldInterleaving())[0], 2.0f);
}
