// The cell healer's nail pass on hand-set nails of a 6 mm box at 1 mm:
// which nails the row and column sweeps walk, the point a nail with three
// points loses, the one-cell interval inserted where the crossing nails
// see a hole the walked nail misses, the attributes a moved point takes
// when its neighbours give no height inside its cell, and the tie rule of
// the interpolation between two section points.
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/stock/qnvHealStatistics.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvDexelFieldCellHealer.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace dexel_field_nail_pass_test
{
using namespace nailneighbourtest;
namespace Healer = Ardeval::qnvDexelFieldCellHealer::HealOn3Ortho;
using Ardeval::qnvDexelFieldView;
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvSurfaceElementList;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// The box and its three views; nails are set in world coordinates along
// their own axis. The grid has 7 nodes a little over 1 mm apart on each
// axis, its outer nails empty; nodes 1 to 5 lie in the box.
class NailPassScene
{
public:
    NailPassScene() : m_stock(BoxStock(Point(0, 0, 0), Point(6, 6, 6), 1.0f)) {}

    // Surface d (0 X, 1 Y, 2 Z) nail (i, j): X nails (y, z), Y nails
    // (z, x), Z nails (x, y).
    const qnvSurfaceElementList& Nail(int d, int i, int j) const { return *m_stock->GetSurface(d).GetNail(i, j); }
    qnvSurfaceElementList& NailForWrite(int d, int i, int j) { return *m_stock->GetSurface(d).GetNailForWrite(i, j); }

    // A nail's own offset: world coordinate = height + base.
    float Base(int d) const
    {
        qnvDexelFieldView v = View(d);
        return v.baseOffset;
    }
    // Replaces the nail by plain entries and exits at the world coordinates.
    void SetNail(int d, int i, int j, const std::vector<float>& world)
    {
        qnvSurfaceElementList& nail = NailForWrite(d, i, j);
        nail.clear();
        for (std::size_t k = 0; k < world.size(); ++k)
            nail.push_back(Ardeval::MakePlainSurfaceElement(world[k] - Base(d), k % 2 == 0 ? -1.0f : 1.0f));
    }
    // The nail heights of grid node k on every axis (all alike), and of
    // node k shifted by `cells` spacings.
    float PlaneHeight(int k, float cells = 0.0f) const
    {
        const qnvDexelFieldView v = View(0);
        return Scaling::GetSignedOffset(k, v.second, v.baseOffset) + cells * v.second.spacing;
    }
    float PlaneWorld(int k, float cells = 0.0f) const { return PlaneHeight(k, cells) + Base(0); }
    std::vector<float> Heights(int d, int i, int j) const
    {
        std::vector<float> out;
        for (const qnvSurfaceElement& e : Nail(d, i, j))
            out.push_back(e.height);
        return out;
    }
    std::vector<float> World(int d, int i, int j) const
    {
        std::vector<float> out;
        for (const qnvSurfaceElement& e : Nail(d, i, j))
            out.push_back(e.height + Base(d));
        return out;
    }
    // Heals the nails of the cell box with magnitude 100 (tolerances 0.01).
    void HealNails(const Ardeval::qnvDexelFieldCellHealer::CellRange& cells)
    {
        Ardeval::ResetHealStatistics();
        const qnvDexelFieldView z = View(2), y = View(1), x = View(0);
        Healer::HealNails(cells, z, y, x, 100.0f);
    }
    Ardeval::qnvDexelFieldCellHealer::CellRange Whole() const { return WholeField(*m_stock); }
    qnvDexelFieldView View(int d) const
    {
        auto& stock = const_cast<Ardeval::qnvExtFieldWorkpiece&>(*m_stock);
        return d == 0 ? qnvDexelFieldView::CreateForNailDir0(stock)
                      : (d == 1 ? qnvDexelFieldView::CreateForNailDir1(stock) : qnvDexelFieldView::CreateForNailDir2(stock));
    }
    Ardeval::qnvExtFieldWorkpiece& Stock() { return *m_stock; }

private:
    std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> m_stock;
};

std::vector<std::vector<float>> AllNails(const NailPassScene& scene)
{
    std::vector<std::vector<float>> out;
    for (int d = 0; d < 3; ++d)
    {
        const qnvDexelFieldView v = scene.View(d);
        for (int i = 0; i < v.first.count; ++i)
            for (int j = 0; j < v.second.count; ++j)
                out.push_back(scene.World(d, i, j));
    }
    return out;
}

// The box nails of the three-point cases: Z nail (3, 3), which the range
// x in [3, 4), y in [3, 4) alone walks along Z.
const Ardeval::qnvDexelFieldCellHealer::CellRange kOneZNail = {Ardeval::RangeI(3, 4), Ardeval::RangeI(3, 4),
                                                               Ardeval::RangeI(0, 7)};

TEST(DexelFieldNailPass, TheSweepsWalkTheFirstNailOfEveryRowAndColumn)
{
    for (const bool safe : {false, true})
    {
        SCOPED_TRACE(safe ? "HealSafe on" : "HealSafe off");
        ScopedSetting<bool> setting(&Ardeval::qnvEngineDebug::m_HealSafe, safe);
        NailPassScene scene;
        const auto before = AllNails(scene);
        // The three fields are walked in turn, each by rows and then (with
        // HealSafe off) by columns of its 7 x 7 nails. The rows and columns
        // 0 and 6 are empty: only their first nail is walked (the previous
        // length is 3e38 there). The others hold 0, 2, 2, 2, 2, 2, 0
        // points: walked are the first nail and the two where the count
        // changes.
        const std::uint64_t expected = safe ? 3u * 49u : 3u * 2u * (2u * 1u + 5u * 3u);
        scene.HealNails(scene.Whole());
        EXPECT_EQ(expected, Ardeval::GetHealStatistics().longAttempts.load());
        EXPECT_EQ(0u, Ardeval::GetHealStatistics().longHealedCount.load());
        EXPECT_EQ(before, AllNails(scene));
    }
}

TEST(DexelFieldNailPass, ANailWithThreePointsLosesOneByItsEndNormals)
{
    struct Case
    {
        const char* name;
        std::vector<float> world;
        std::vector<float> normals;
        std::vector<float> left;
    };
    // The box's Z nail is [0, 6]; a third point beyond it at -0.5 or 6.5,
    // outside the grid.
    const Case cases[] = {
        {"an exit normal first: the first goes", {-0.5f, 0, 6}, {1, -1, 1}, {0, 6}},
        {"an entry normal last: the last goes", {0, 6, 6.5f}, {-1, 1, -1}, {0, 6}},
        {"the end normals summing to 0: the last goes", {0, 6, 6.5f}, {-1, 1, 1}, {0, 6}},
        {"tilted end normals summing above 0: the first goes", {-0.5f, 0, 6}, {0.25f, -1, -0.2f}, {0, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NailPassScene scene;
        scene.SetNail(2, 3, 3, c.world);
        for (std::size_t k = 0; k < c.normals.size(); ++k)
            scene.NailForWrite(2, 3, 3)[k].vertexData.normal[2] = c.normals[k];
        scene.HealNails(kOneZNail);
        EXPECT_EQ(c.left, scene.World(2, 3, 3));
        EXPECT_EQ(0u, Ardeval::GetHealStatistics().longHealedCount.load())
            << "dropping the odd point alone is no change of the walk";
    }
}

// The X nail (y 3, z 3) and the Y nail (z 3, x 3) with a hole of 1.4
// spacings each side of the grid node (3, 3, 3), which the Z nail (3, 3)
// misses: its ends lie in cells 1 and 4, more than a spacing away.
std::vector<float> HoleNail(const NailPassScene& scene)
{
    return {0, scene.PlaneWorld(3, -1.4f), scene.PlaneWorld(3, 1.4f), 6};
}
void HoleAroundTheCentre(NailPassScene& scene)
{
    scene.SetNail(0, 3, 3, HoleNail(scene));
    scene.SetNail(1, 3, 3, HoleNail(scene));
}

TEST(DexelFieldNailPass, AHoleTheNailMissesBecomesAOneCellInterval)
{
    NailPassScene scene;
    HoleAroundTheCentre(scene);
    // The X and Y nails through the centre are walked only at x = 3 and y
    // = 3, where they agree with each other.
    const std::vector<float> box = scene.Heights(2, 3, 3);
    scene.HealNails(kOneZNail);
    // Half a spacing each side of the plane, in the nail's own arithmetic.
    const float half = scene.View(0).second.spacing / 2.0f;
    EXPECT_EQ((std::vector<float>{box[0], scene.PlaneHeight(3) - half, scene.PlaneHeight(3) + half, box[1]}),
              scene.Heights(2, 3, 3));
    const qnvSurfaceElementList& nail = scene.Nail(2, 3, 3);
    ASSERT_EQ(4u, nail.size());
    // The new exit below the plane and entry above it: normals along the
    // nail +1 and -1, and the attributes of a point no move made.
    const float normals[2] = {1.0f, -1.0f};
    for (std::size_t k = 1; k <= 2; ++k)
    {
        SCOPED_TRACE(k);
        const Ardeval::qnvVertexData& d = nail[k].vertexData;
        EXPECT_EQ(0.0f, d.normal[0]);
        EXPECT_EQ(0.0f, d.normal[1]);
        EXPECT_EQ(normals[k - 1], d.normal[2]);
        EXPECT_EQ(-1, d.deviation);
        EXPECT_EQ(0, d.stamp);
        EXPECT_EQ(-1, d.chunkId);
        EXPECT_EQ(0, d.flag0);
        EXPECT_EQ(1, d.flag1);
        EXPECT_EQ(0, d.flag2);
        EXPECT_EQ(-1, d.auxId);
    }
    EXPECT_EQ(HoleNail(scene), scene.World(0, 3, 3)) << "the crossing nails stay";
    EXPECT_EQ(HoleNail(scene), scene.World(1, 3, 3));
    EXPECT_EQ(1u, Ardeval::GetHealStatistics().longHealedCount.load());
    EXPECT_LE(2u, Ardeval::GetHealStatistics().normalAdjustAttempts.load())
        << "both new points are offered to the normal adjust";
    EXPECT_EQ(0u, Ardeval::GetHealStatistics().normalAdjustedCount.load()) << "no neighbour to adjust by";
}

TEST(DexelFieldNailPass, WithoutAnEstimateInItsCellAMovedPointTakesItsNeighboursAttributes)
{
    NailPassScene scene;
    HoleAroundTheCentre(scene);
    // The Z nail (2, 3) leaves material 0.2 spacings above node 2, inside
    // the cell (2, 3) of the new exit, with a normal at 45 degrees whose
    // tangent meets the nail x = 3 a spacing higher, beyond the cell: no
    // estimate, only its attributes are taken.
    scene.SetNail(2, 2, 3, {0, scene.PlaneWorld(2, 0.2f), scene.PlaneWorld(2, 0.8f), 6});
    Ardeval::qnvVertexData& neighbour = scene.NailForWrite(2, 2, 3)[1].vertexData;
    const float s = std::sqrt(0.5f);
    neighbour.normal[0] = -s;
    neighbour.normal[1] = 0.0f;
    neighbour.normal[2] = s;
    neighbour.SetMoveIndex(17);
    neighbour.chunkId = 5;
    neighbour.deviation = 1234;
    neighbour.auxId = 99;
    const Ardeval::qnvVertexData expected = neighbour;
    const std::vector<float> box = scene.Heights(2, 3, 3);
    scene.HealNails(kOneZNail);
    const float half = scene.View(0).second.spacing / 2.0f;
    EXPECT_EQ((std::vector<float>{box[0], scene.PlaneHeight(3) - half, scene.PlaneHeight(3) + half, box[1]}),
              scene.Heights(2, 3, 3))
        << "the height is kept";
    const Ardeval::qnvVertexData& taken = scene.Nail(2, 3, 3)[1].vertexData;
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(expected.normal[a], taken.normal[a]) << a;
    EXPECT_EQ(expected.stamp, taken.stamp);
    EXPECT_EQ(5, taken.chunkId);
    EXPECT_EQ(1234, taken.deviation);
    EXPECT_EQ(99, taken.auxId);
    // The entry above found no neighbour and keeps the new point's.
    EXPECT_EQ(-1.0f, scene.Nail(2, 3, 3)[2].vertexData.normal[2]);
    EXPECT_EQ(0, scene.Nail(2, 3, 3)[2].vertexData.stamp);
    EXPECT_EQ(1u, Ardeval::GetHealStatistics().normalAdjustedCount.load());
}

// Every nail of the three fields with an even count, in order.
bool EveryNailEvenAndSorted(const NailPassScene& scene)
{
    for (const std::vector<float>& nail : AllNails(scene))
        if (nail.size() % 2 != 0 || !std::is_sorted(nail.begin(), nail.end()))
            return false;
    return true;
}

TEST(DexelFieldNailPass, AZeroNeighbourNormalStopsTheSectionChoice)
{
    // The hole scene, and the four Z nails around (3, 3) leaving material
    // half a spacing above node 2: the exit inserted below the centre finds
    // a neighbour on both sides in both sections, and the section is chosen
    // by the angle between each pair's normals. The left one along X has
    // no normal.
    const auto prepare = [](NailPassScene& scene)
    {
        HoleAroundTheCentre(scene);
        const int around[4][2] = {{2, 3}, {4, 3}, {3, 2}, {3, 4}};
        for (const auto& n : around)
            scene.SetNail(2, n[0], n[1], {0, scene.PlaneWorld(2, 0.5f)});
        float* normal = scene.NailForWrite(2, 2, 3)[1].vertexData.normal;
        std::fill(normal, normal + 3, 0.0f);
    };
    const std::array<std::int32_t, 6> cells = {3, 4, 3, 4, 0, 7};
    struct Entry
    {
        const char* name;
        void (*heal)(NailPassScene&, const std::array<std::int32_t, 6>&);
    };
    const Entry entries[] = {
        {"the healer's nail pass", [](NailPassScene& scene, const std::array<std::int32_t, 6>& c)
         { scene.HealNails({Ardeval::RangeI(c[0], c[1]), Ardeval::RangeI(c[2], c[3]), Ardeval::RangeI(c[4], c[5])}); }},
        {"the stock's second pass", [](NailPassScene& scene, const std::array<std::int32_t, 6>& c)
         { scene.Stock().HealCellsSecondPass(c); }},
    };
    for (const Entry& entry : entries)
    {
        SCOPED_TRACE(entry.name);
        NailPassScene scene;
        prepare(scene);
        const std::vector<float> box = scene.Heights(2, 3, 3);
        bool thrown = false;
        try
        {
            entry.heal(scene, cells);
        }
        catch (const qncadcamException& e)
        {
            thrown = true;
            EXPECT_EQ(2189, e.GetCode());
            EXPECT_EQ(std::wstring(L"Can't normalize null vector."), e.GetMessage());
        }
        ASSERT_TRUE(thrown);
        // The interval inserted before the adjust stays, its exit as made.
        const float half = scene.View(0).second.spacing / 2.0f;
        EXPECT_EQ((std::vector<float>{box[0], scene.PlaneHeight(3) - half, scene.PlaneHeight(3) + half, box[1]}),
                  scene.Heights(2, 3, 3));
        EXPECT_EQ(1.0f, scene.Nail(2, 3, 3)[1].vertexData.normal[2]);
        EXPECT_EQ(0, scene.Nail(2, 3, 3)[1].vertexData.stamp);
        EXPECT_TRUE(EveryNailEvenAndSorted(scene));
        // Given back its normal, the stock heals again (its heal lock was
        // not kept) and the nail, now agreeing, is left as it is.
        scene.NailForWrite(2, 2, 3)[1].vertexData.normal[2] = 1.0f;
        const auto before = AllNails(scene);
        EXPECT_NO_THROW(scene.Stock().HealCellsSecondPass(cells));
        EXPECT_NO_THROW(scene.Stock().HealCells(cells));
        EXPECT_EQ(before, AllNails(scene));
    }
}

TEST(DexelFieldNailPass, InterpolationBetweenSectionPoints)
{
    using Ardeval::qnvDexelFieldCellHealer::Util::SectionPoint;
    const auto point = [](float u, float v, float normalZ, std::int32_t chunk)
    {
        SectionPoint p;
        p.u = u;
        p.v = v;
        p.attributes.normal[0] = 0.0f;
        p.attributes.normal[1] = 0.0f;
        p.attributes.normal[2] = normalZ;
        p.attributes.chunkId = chunk;
        return p;
    };
    struct Case
    {
        const char* name;
        SectionPoint q1, q2;
        float u;
        int kind;
        bool ok;
        float height;
        std::int32_t chunk;
        float normalZ;
    };
    const Case cases[] = {
        {"both at u, an entry keeps the lower", point(3, 2.4f, -1, 1), point(3, 2.2f, -1, 2), 3, 0, true, 2.2f, 2, -1},
        {"both at u, an entry with the lower first", point(3, 2.2f, -1, 1), point(3, 2.4f, -1, 2), 3, 0, true, 2.2f,
         1, -1},
        {"both at u, an exit keeps the upper", point(3, 2.2f, 1, 1), point(3, 2.4f, 1, 2), 3, 1, true, 2.4f, 2, 1},
        {"both at u, an exit with the upper first", point(3, 2.4f, 1, 1), point(3, 2.2f, 1, 2), 3, 1, true, 2.4f, 1,
         1},
        {"the second at u", point(2, 1, 1, 1), point(3, 2, 1, 2), 3, 0, true, 2, 2, 1},
        {"between, nearer the first", point(2, 1, 1, 1), point(4, 3, 0.5f, 2), 2.5f, 0, true, 1.5f, 1, 0.875f},
        {"between, halfway takes the second", point(2, 1, 1, 1), point(4, 3, 1, 2), 3, 0, true, 2, 2, 1},
        {"normals cancelling: the first's", point(2, 1, 1, 1), point(4, 3, -1, 2), 3, 1, true, 2, 2, 1},
        {"outside both", point(2, 1, 1, 1), point(4, 3, 1, 2), 5, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float height = 0.0f;
        Ardeval::qnvVertexData attributes;
        attributes.chunkId = 0;
        ASSERT_EQ(c.ok, Ardeval::qnvDexelFieldCellHealer::Util::InterpolateBetweenPoints(c.q1, c.q2, c.u, c.kind,
                                                                                         1e-4f, height, attributes));
        if (!c.ok)
            continue;
        EXPECT_FLOAT_EQ(c.height, height);
        EXPECT_EQ(c.chunk, attributes.chunkId);
        EXPECT_FLOAT_EQ(c.normalZ, attributes.normal[2]);
    }
}
} // namespace dexel_field_nail_pass_test
