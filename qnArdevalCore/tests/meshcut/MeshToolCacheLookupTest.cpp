/*
 * Looks up mesh-tool cache entries through GetMeshToolCacheEntry and checks each against the
 * milling map it should live in. A move built by Move() supplies the tool element, offset and
 * interleaving; the interleaving picks one of the stock's maps, and the other two form the key.
 * The tests then read that map through the stock's own structures and compare addresses, so they
 * hold references across later insertions and rely on records staying in place. Extended-field
 * stocks and the plain field stock keep their maps in different structures, and both routes are
 * covered.
 */
#include <qnArdevalCore/meshcut/qnvMeshToolCacheLookup.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvMoveCutParameters.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <vector>

namespace mesh_tool_cache_lookup_test
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

namespace
{
qnvMoveCutParameters Move(const qnvToolElement* element, float offset, const FieldInterleaving& interleaving)
{
    qnvMoveCutParametersBase base(nullptr, element, nullptr, nullptr, false, 0.01f, 0.0f, 0.0f, 0.0f,
                                  nullptr);
    // Set before the full parameters are built from base, so that they carry the caller's
    // division.
    base.interleaving = interleaving;
    return qnvMoveCutParameters(base, true, false, false, false, offset, nullptr, false, false);
}

struct ExtStock
{
    ExtStock()
    {
        cadcam::qn3dBoundingBox<float> world;
        stock.SetDirectionMode(true);
        // In each scaling the third number is the first less one, times the second: (5 - 1) * 1.0
        // = 4.0.
        stock.InitializeWorldFromScaling(Scaling(5, 1.0f, 4.0f, 0.0f), Scaling(6, 1.0f, 5.0f, 0.0f),
                                         Scaling(4, 1.0f, 3.0f, 0.0f), world, 1.0f);
        const std::uint64_t three = 3;
        // Divides the stock by three, which makes (3, 0), (3, 1) and (3, 2) valid divisions and
        // (2, 0) an invalid one.
        stock.SetInterleaving(three, true);
    }
    qnvExtFieldWorkpiece stock;
};
} // namespace

TEST(MeshToolCacheLookup, OneEntryPerElementAndOffsetInsertedEmpty)
{
    ExtStock s;
    const qnvToolElement a(0, nullptr, 7, 1), b(0, nullptr, 7, 2), c(0, nullptr, 8, 0);
    const FieldInterleaving division(3, 1);
    MillingMapEntry& first = GetMeshToolCacheEntry(s.stock, Move(&a, 0.5f, division));
    EXPECT_TRUE(first.mesh.IsNull());
    // A fresh box is inverted, with min at 3e38 and max at -3e38, so the first point merged into
    // it replaces both.
    EXPECT_EQ(first.boxMin[0], 3e38f);
    EXPECT_EQ(first.boxMax[2], -3e38f);
    EXPECT_EQ(first.scale, 1.0f);
    first.scale = 2.0f;
    // The same element and offset again: the same record, as it was left.
    EXPECT_EQ(&GetMeshToolCacheEntry(s.stock, Move(&a, 0.5f, division)), &first);
    EXPECT_EQ(first.scale, 2.0f);

    // Keys compare by tool id, element index, then offset.
    GetMeshToolCacheEntry(s.stock, Move(&c, -1.0f, division));
    GetMeshToolCacheEntry(s.stock, Move(&b, 0.0f, division));
    GetMeshToolCacheEntry(s.stock, Move(&a, 0.25f, division));
    const MillingMap& map = s.stock.GetExtFieldStructures().Get(division).GetMillingMap();
    struct Key
    {
        int first, second;
        float offset;
    };
    const std::vector<Key> expected = {{7, 1, 0.25f}, {7, 1, 0.5f}, {7, 2, 0.0f}, {8, 0, -1.0f}};
    ASSERT_EQ(map.size(), expected.size());
    std::size_t k = 0;
    for (const auto& entry : map)
    {
        EXPECT_EQ(entry.first.id.first, expected[k].first) << k;
        EXPECT_EQ(entry.first.id.second, expected[k].second) << k;
        EXPECT_EQ(entry.first.offset, expected[k].offset) << k;
        ++k;
    }
    // The record found first is still at its old address after three more insertions.
    EXPECT_EQ(&map.at(MillingMapKey{{7, 1}, 0.5f}), &first);
}

TEST(MeshToolCacheLookup, EachInterleavingKeepsItsOwnRecords)
{
    ExtStock s;
    const qnvToolElement a(0, nullptr, 3, 0);
    // Element and offset match in both calls, so only the division can separate the records.
    MillingMapEntry& zero = GetMeshToolCacheEntry(s.stock, Move(&a, 0.0f, FieldInterleaving(3, 0)));
    MillingMapEntry& two = GetMeshToolCacheEntry(s.stock, Move(&a, 0.0f, FieldInterleaving(3, 2)));
    EXPECT_NE(&zero, &two);
    // Division 1 was never looked up, so its map must still be empty.
    EXPECT_EQ(s.stock.GetExtFieldStructures().Get(FieldInterleaving(3, 1)).GetMillingMap().size(), 0u);
    EXPECT_EQ(s.stock.GetExtFieldStructures().Get(FieldInterleaving(3, 2)).GetMillingMap().size(), 1u);
    // An interleaving the stock is not divided by fails in the stock's own words.
    EXPECT_THROW(GetMeshToolCacheEntry(s.stock, Move(&a, 0.0f, FieldInterleaving(2, 0))), misc::qnException);
    EXPECT_THROW(GetMeshToolCacheEntry(s.stock, Move(nullptr, 0.0f, FieldInterleaving(3, 0))),
                 misc::qnException);
}

TEST(MeshToolCacheLookup, ThreeAxisStockUsesItsFieldStructure)
{
    qnvFieldWorkpiece stock;
    stock.Initialize(cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                    cadcam::qnTPoint3d<float>(4, 4, 2)),
                     1.0f, false);
    const qnvToolElement a(0, nullptr, 4, 5);
    // This stock is never divided, and the default interleaving addresses its map.
    MillingMapEntry& entry = GetMeshToolCacheEntry(stock, Move(&a, 0.125f, FieldInterleaving()));
    EXPECT_EQ(&GetMeshToolCacheEntry(stock, Move(&a, 0.125f, FieldInterleaving())), &entry);
    const MillingMap& map = stock.GetFieldStructures().Get(FieldInterleaving()).GetMillingMap();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first.id.first, 4);
    EXPECT_EQ(map.begin()->first.id.second, 5);
    EXPECT_EQ(&map.begin()->second, &entry);
}
} // namespace mesh_tool_cache_lookup_test
