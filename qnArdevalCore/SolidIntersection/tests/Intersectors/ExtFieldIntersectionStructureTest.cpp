/*
 * Checks the structure that keeps the milling, turning and five-axis intersectors of one stock,
 * along with its mesh collision checker, last-cut record and cached material box. The tests change
 * the stock directly and then ask the structure, so both work on the same material. Finishing has
 * to push buffered cuts into the stock and report whether anything changed, while clearing has to
 * empty the caches. The last test separates stock changes that refresh the material box by
 * themselves from those that need an explicit call.
 */
#include "Intersectors/BufferedCubeStep.h"
#include "FakeIntersectors.h"

#include "SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h"
#include "SolidIntersection/Intersectors/qnvIterative5xIntersector.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <gtest/gtest.h>

namespace ext_field_intersection_structure_test
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

namespace
{
// Tests declare the fixture before the structure built on its stock, so the stock is destroyed
// last.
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

// Counts through a reference so the result can be read after the checker is gone. The counter must
// still be alive when the checker dies; in the test below ClearMaps sees to that.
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
    // The bound is tight enough to tell double from float: 0.1f widened to double is off by about
    // 1.5e-9 and would fail.
    EXPECT_NEAR(s.GetIterative5xFactory().GetTolerance(), 0.1, 1e-9);
    EXPECT_EQ(&s.GetScratchWorkpiece(), &s.GetScratchWorkpiece());
}

TEST(ExtFieldIntersectionStructure, FinishCompletesMillingCutsAndClearsEmptyTheCaches)
{
    StockFixture f;
    qnvExtFieldIntersectionStructure s(f.stock, FieldInterleaving());
    f.stock.AddVolume(qnvInitStockCube(qnvExtFieldWorkpiece::Point(0, 0, 0), qnvExtFieldWorkpiece::Point(10, 10, 6)),
                      0.0f);
    // Taken after the cube is added and before any cut, as the baseline for the flush.
    const float volume = f.stock.GetVolume();
    // Nothing buffered in the first entry, a cube turned over the top in the second.
    MillingMapEntry& a = s.GetMillingMap()[MillingMapKey{{1, 0}, 0.0f}];
    buffered_cube_step::SetCubeTool(a, 0.5f);
    MillingMapEntry& b = s.GetMillingMap()[MillingMapKey{{2, 0}, 0.0f}];
    // The mask keeps the two low bits, so 2 means bit 1 set and bit 0 clear; a result of 3 would
    // fail.
    EXPECT_EQ(buffered_cube_step::BufferCubeStep(f.stock, b, 5.0f, 5.0f, 6.0f) & 3u, 2u) << "buffered, not cut yet";
    ASSERT_EQ(b.stepBuffer.GetSteps().size(), 1u);
    qnvTurningIntersectorParams p;
    // Having a turning intersector in the map is what makes the finish below call the rotational
    // sync, unlike in the first test.
    s.GetTurningIntersectorMap().GetIntersector(
        qnvTurningIntersectorMap::Key{1, 0, p},
        [](const qnvTurningIntersectorParams& q)
        { return qnvTurningIntersectorMap::Pointer(new sitest::FakeTurningIntersector(q)); },
        p);
    int synced = 0;
    s.SetRotationalSync([&] { ++synced; });
    EXPECT_TRUE(s.FinishAllIntersectors());
    EXPECT_TRUE(b.stepBuffer.GetSteps().empty());
    EXPECT_LT(f.stock.GetVolume(), volume) << "the flush cut the step";
    EXPECT_EQ(synced, 1);
    EXPECT_FALSE(s.FinishAllIntersectors()) << "nothing left buffered";
    // Buffers again so that ClearMaps meets an entry with a pending step, not just flushed ones.
    EXPECT_EQ(buffered_cube_step::BufferCubeStep(f.stock, b, 3.0f, 5.0f, 6.0f) & 2u, 2u);

    int destroyed = 0;
    s.GetMeshCollisionChecker().reset(new DestroyedChecker(destroyed));
    s.GetIterative5xFactory().GetIntersectors()[{3, 1}].reset(new Iterative5x::MultipleIntersectorsBridge());
    s.GetLastCutTracker().SetLastCut(1, 0.0f, MATH::Frame<float>());
    // Empties the milling map, so the references a and b must not be used from here on.
    s.ClearMaps();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(s.GetMeshCollisionChecker());
    EXPECT_TRUE(s.GetMillingMap().empty());
    EXPECT_TRUE(s.GetTurningIntersectorMap().IsEmpty());
    EXPECT_EQ(s.GetIterative5xFactory().GetCount(), 0u);
    EXPECT_EQ(s.GetLastCutTracker().GetRecordCount(), 1u) << "kept until ClearAll";
    s.ClearAll();
    EXPECT_EQ(s.GetLastCutTracker().GetRecordCount(), 0u);
}

TEST(ExtFieldIntersectionStructure, MaterialBoxFollowsAddedMaterialAndResets)
{
    using P = cadcam::qnTPoint3d<float>;
    StockFixture f;
    qnvExtFieldIntersectionStructure s(f.stock, FieldInterleaving());
    // No material yet: the empty box.
    EXPECT_GT(s.GetMaterialBox(FieldInterleaving())[0], s.GetMaterialBox(FieldInterleaving())[3]);

    // Added volume moves the stock's material generation on: no stale box.
    f.stock.AddVolume(qnvInitStockCube(P(2, 2, 2), P(5, 5, 5)), 0.0f);
    EXPECT_LE(s.GetMaterialBox(FieldInterleaving())[0], 2.0f);
    EXPECT_GE(s.GetMaterialBox(FieldInterleaving())[3], 5.0f);
    // Reaches past the first cube, so a box kept from the earlier query, with its upper bound near
    // 5, would fail the check for 9.
    f.stock.AddVolume(qnvInitStockCube(P(4, 4, 4), P(9, 9, 9)), 0.0f);
    EXPECT_GE(s.GetMaterialBox(FieldInterleaving())[3], 9.0f);

    // Nails written behind the stock's back: cached until told.
    StockFixture g;
    // Two structures share one stock so that InvalidateMaterialBox and ClearAll are each tried on
    // a box of their own that is already cached.
    qnvExtFieldIntersectionStructure told(g.stock, FieldInterleaving());
    qnvExtFieldIntersectionStructure reset(g.stock, FieldInterleaving());
    // These queries also fill both caches while the stock is empty; without them the later calls
    // would compute a fresh box and prove nothing.
    ASSERT_GT(told.GetMaterialBox(FieldInterleaving())[0], told.GetMaterialBox(FieldInterleaving())[3]);
    ASSERT_GT(reset.GetMaterialBox(FieldInterleaving())[0], reset.GetMaterialBox(FieldInterleaving())[3]);
    g.stock.GetSurface(2).SetAllToDefault(1.0f, 8.0f);
    g.stock.MarkAllNailsChanged();
    // Still the empty box: marking the nails as changed does not by itself renew it.
    EXPECT_GT(told.GetMaterialBox(FieldInterleaving())[0], told.GetMaterialBox(FieldInterleaving())[3]);
    told.InvalidateMaterialBox();
    EXPECT_GE(told.GetMaterialBox(FieldInterleaving())[5], 8.0f);
    // A reset recomputes it too.
    reset.ClearAll();
    EXPECT_GE(reset.GetMaterialBox(FieldInterleaving())[5], 8.0f);

    // So does an additive note from the road.
    StockFixture h;
    qnvExtFieldIntersectionStructure noted(h.stock, FieldInterleaving());
    ASSERT_GT(noted.GetMaterialBox(FieldInterleaving())[0], noted.GetMaterialBox(FieldInterleaving())[3]);
    h.stock.GetSurface(2).SetAllToDefault(1.0f, 8.0f);
    h.stock.MarkAllNailsChanged();
    // The note goes to the stock, not the structure, yet the next query sees the new material
    // without InvalidateMaterialBox.
    h.stock.NoteMaterialAdded();
    EXPECT_GE(noted.GetMaterialBox(FieldInterleaving())[5], 8.0f);
}
} // namespace ext_field_intersection_structure_test
