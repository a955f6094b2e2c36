// The local heal of a section: the three nails through its far corner made
// to agree by moving the nearest disagreeing points across the vertex, the
// nail-point set and the section grid following; checked against a grid
// rebuilt from scratch and against the nails' own in-material states.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvUniformNailModelAdapter.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace local_section_heal_test
{

namespace LocalSectionHealTest
{
using namespace nailneighbourtest;
using Ardeval::qnvNailNeighbours::NailPointSet;
using Ardeval::qnvNailNeighbours::SectionEntry;
using Ardeval::qnvNailNeighbours::SectionGrid;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// The section of normal Z at cell (2, 2, 2): its far corner V = (3, 3, 2)
// lies on the Y nail (z 2, x 3), the Z nail (x 3, y 3) and the X nail
// (y 3, z 2).
constexpr int kNormal = 2;
const std::int32_t kCell[3] = {2, 2, 2};
const std::int32_t kVertex[3] = {3, 3, 2};

// A box stock of unit spacing whose three nails through V are set by hand,
// heights relative to V's coordinate on each nail, and the references of
// every point of the stock collected by the test itself.
class HealScene
{
public:
    // cV[d]: the vertex coordinate wanted on the nail of direction d.
    explicit HealScene(const float cV[3])
        : m_stock(BoxStock(Point(0, 0, 0), Point(6, 6, 6), 1.0f)), m_adapter(*m_stock), m_surfaces(*m_stock)
    {
        m_scalings = m_adapter.GetScalings();
        for (int d = 0; d < 3; ++d)
        {
            const Scaling& s = m_scalings.Get(d);
            m_offsets.Get(d) = (static_cast<float>(kVertex[d]) * s.spacing + s.origin) - cV[d];
        }
    }
    // The vertex coordinate as the heal computes it.
    float VertexOn(int d) const { return Scaling::GetSignedOffset(kVertex[d], m_scalings.Get(d), m_offsets.Get(d)); }
    // The nail of direction d through V, as heights relative to V on it.
    void SetNail(int d, const std::vector<float>& relative)
    {
        Ardeval::qnvSurfaceElementList* nail = m_stock->GetSurface(d).GetNailForWrite(GridI(d), GridJ(d));
        nail->clear();
        for (const float r : relative)
        {
            Ardeval::qnvSurfaceElement e;
            e.height = VertexOn(d) + r;
            nail->push_back(e);
        }
    }
    // Absolute heights on that nail.
    void SetNailHeights(int d, const std::vector<float>& heights)
    {
        Ardeval::qnvSurfaceElementList* nail = m_stock->GetSurface(d).GetNailForWrite(GridI(d), GridJ(d));
        nail->clear();
        for (const float h : heights)
        {
            Ardeval::qnvSurfaceElement e;
            e.height = h;
            nail->push_back(e);
        }
    }
    std::vector<float> Heights(int d) const
    {
        std::vector<float> out;
        for (const Ardeval::qnvSurfaceElement& e : *m_stock->GetSurface(d).GetNail(GridI(d), GridJ(d)))
            out.push_back(e.height);
        return out;
    }
    // In material at V: an odd number of heights below its coordinate.
    bool InsideAtVertex(int d) const
    {
        int below = 0;
        for (const float h : Heights(d))
            below += h < VertexOn(d) ? 1 : 0;
        return below % 2 == 1;
    }
    // Collects the references, fills the set and marks the grid.
    void Prepare(bool mark = true)
    {
        m_linker.ranges = WholeField(*m_stock);
        m_linker.references.clear();
        for (int d = 0; d < 3; ++d)
        {
            const Ardeval::qnvDexelFieldView& view = m_adapter.View(d);
            const Scaling& along = m_scalings.Get(d);
            for (int i = 0; i < view.first.count; ++i)
                for (int j = 0; j < view.second.count; ++j)
                {
                    auto* nail = const_cast<Ardeval::qnvSurfaceElementList*>(m_stock->GetSurface(d).GetNail(i, j));
                    if (nail == nullptr)
                        continue;
                    for (std::size_t k = 0; k < nail->size(); ++k)
                    {
                        NailPointReference r;
                        r.cell[0] = i;
                        r.cell[1] = j;
                        r.cell[2] = Scaling::GetFloorIndex((*nail)[k].height, along.spacing,
                                                           along.origin - m_offsets.Get(d));
                        Ardeval::qnvNailNeighbours::ToWorldOrder(r.cell[0], r.cell[1], r.cell[2], d);
                        r.direction = d;
                        r.nail = nail;
                        r.element = &(*nail)[k];
                        r.indexOnNail = std::uint32_t(k);
                        m_linker.references.push_back(r);
                    }
                }
        }
        Ardeval::qnvNailNeighbours::NailLinkerCachedStorage& storage =
            Ardeval::qnvNailNeighbours::GetCachedStorage(m_linker);
        storage.buckets.assign(m_linker.references.size(), nullptr);
        NailPointSet set(storage.buckets);
        for (NailPointReference& r : m_linker.references)
            set.Insert(r);
        if (mark)
            Ardeval::qnvNailNeighbours::MarkSections(m_linker);
        else
            storage.sectionGrid.Reset(m_linker.ranges);
    }
    bool Heal()
    {
        Ardeval::qnvNailNeighbours::NailLinkerCachedStorage& storage =
            Ardeval::qnvNailNeighbours::GetCachedStorage(m_linker);
        NailPointSet set(storage.buckets);
        SectionGrid& grid = storage.sectionGrid;
        const SectionEntry entry = grid.entries[grid.Index(kNormal, kCell)];
        return Ardeval::qnvNailNeighbours::HealSectionLocally(entry, kCell, kNormal, grid, set, m_scalings, m_offsets,
                                                             m_adapter, m_surfaces);
    }
    SectionGrid& Grid() { return Ardeval::qnvNailNeighbours::GetCachedStorage(m_linker).sectionGrid; }
    NailPointLinker& Linker() { return m_linker; }
    // The reference of point k on the nail of direction d through V.
    const NailPointReference* ReferenceOf(int d, std::uint32_t k) const
    {
        for (const NailPointReference& r : m_linker.references)
            if (r.direction == d && r.indexOnNail == k && OnVertexNail(r))
                return &r;
        return nullptr;
    }
    // Every reference sits in the run of its key.
    void ExpectSetHoldsEveryReference()
    {
        NailPointSet set(Ardeval::qnvNailNeighbours::GetCachedStorage(m_linker).buckets);
        for (NailPointReference& r : m_linker.references)
        {
            const Ardeval::qnvNailNeighbours::NailPointRun run = set.EqualRange(r.cell, r.direction);
            bool found = false;
            for (NailPointReference* p = run.first; p != run.end; p = p->chainLink)
                found = found || p == &r;
            EXPECT_TRUE(found);
        }
    }
    // The healed grid against one marked from scratch over the references:
    // equal counts, and equal flags where bit 4 is clear; where it is set,
    // every bit of the rebuilt entry is set in the healed one.
    void ExpectGridAgreesWithARebuild()
    {
        NailPointLinker rebuilt;
        rebuilt.ranges = m_linker.ranges;
        rebuilt.references = m_linker.references;
        Ardeval::qnvNailNeighbours::MarkSections(rebuilt);
        const SectionGrid& fresh = Ardeval::qnvNailNeighbours::GetCachedStorage(rebuilt).sectionGrid;
        const SectionGrid& healed = Grid();
        ASSERT_EQ(fresh.entries.size(), healed.entries.size());
        for (std::size_t k = 0; k < fresh.entries.size(); ++k)
        {
            const SectionEntry& f = fresh.entries[k];
            const SectionEntry& h = healed.entries[k];
            EXPECT_EQ(f.count, h.count) << "entry " << k;
            if ((h.flags & SectionEntry::kSecondPoint) == 0)
            {
                EXPECT_EQ(f.flags, h.flags) << "entry " << k;
            }
            else
            {
                EXPECT_EQ(0, f.flags & ~h.flags) << "entry " << k;
            }
        }
    }

private:
    static int GridI(int d) { return kVertex[(d + 1) % 3]; }
    static int GridJ(int d) { return kVertex[(d + 2) % 3]; }
    static bool OnVertexNail(const NailPointReference& r)
    {
        const int d = r.direction;
        return r.cell[(d + 1) % 3] == kVertex[(d + 1) % 3] && r.cell[(d + 2) % 3] == kVertex[(d + 2) % 3];
    }

    std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> m_stock;
    Ardeval::qnvUniformNailModelAdapter<Ardeval::qnvExtFieldWorkpiece> m_adapter;
    Ardeval::qnvNailNeighbours::SurfaceSet m_surfaces;
    Ardeval::qnvAxisScalings m_scalings;
    Ardeval::qnvAxisOffsets m_offsets;
    NailPointLinker m_linker;
};

const float kAt3[3] = {3.0f, 3.0f, 3.0f};

TEST(LocalSectionHeal, ThreeNailsThatAgreeChangeNothing)
{
    struct Row
    {
        const char* name;
        std::vector<float> x, y, z;
    };
    const std::vector<Row> rows = {{"all inside", {-0.5f, 0.5f}, {-0.4f, 0.6f}, {-0.3f, 0.2f}},
                                   {"all outside", {0.5f, 1.5f}, {-1.4f, -0.6f}, {0.3f, 0.8f}}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        HealScene scene(kAt3);
        scene.SetNail(0, row.x);
        scene.SetNail(1, row.y);
        scene.SetNail(2, row.z);
        scene.Prepare();
        const std::vector<SectionEntry> before = scene.Grid().entries;
        const std::vector<float> x = scene.Heights(0), y = scene.Heights(1), z = scene.Heights(2);
        EXPECT_FALSE(scene.Heal());
        EXPECT_EQ(x, scene.Heights(0));
        EXPECT_EQ(y, scene.Heights(1));
        EXPECT_EQ(z, scene.Heights(2));
        ASSERT_EQ(before.size(), scene.Grid().entries.size());
        for (std::size_t k = 0; k < before.size(); ++k)
        {
            EXPECT_EQ(before[k].flags, scene.Grid().entries[k].flags);
            EXPECT_EQ(before[k].count, scene.Grid().entries[k].count);
        }
    }
}

TEST(LocalSectionHeal, TheNearestDisagreeingPointCrossesTheVertex)
{
    struct Row
    {
        const char* name;
        float cX;
        float expected;
    };
    // The X nail holds V in material, its exit 0.01 above; Y and Z hold it
    // outside, their nearest points 0.5 and 0.7 away.
    const std::vector<Row> rows = {{"vertex at 3", 3.0f, 3.0f - 3.0f * 1e-6f},
                                   {"vertex at 0", 0.0f, -1.1754944e-38f},
                                   {"vertex at -2", -2.0f, -2.0f - 2.0f * 1e-6f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const float cV[3] = {row.cX, 3.0f, 3.0f};
        HealScene scene(cV);
        ASSERT_EQ(row.cX, scene.VertexOn(0));
        scene.SetNail(0, {-3.5f, 0.01f});
        scene.SetNail(1, {0.5f, 1.5f});
        scene.SetNail(2, {-1.7f, -0.7f});
        scene.Prepare();
        ASSERT_TRUE(scene.InsideAtVertex(0));
        ASSERT_FALSE(scene.InsideAtVertex(1));
        ASSERT_FALSE(scene.InsideAtVertex(2));
        const NailPointReference* moved = scene.ReferenceOf(0, 1);
        ASSERT_NE(nullptr, moved);
        const std::int32_t cellBefore = moved->cell[0];
        EXPECT_TRUE(scene.Heal());
        EXPECT_EQ(row.expected, scene.Heights(0)[1]);
        EXPECT_EQ(cellBefore - 1, moved->cell[0]);
        for (int d = 0; d < 3; ++d)
            EXPECT_FALSE(scene.InsideAtVertex(d)) << "direction " << d;
        scene.ExpectSetHoldsEveryReference();
        scene.ExpectGridAgreesWithARebuild();
    }
}

TEST(LocalSectionHeal, AMovedPointDropsItsLinksOnBothSides)
{
    HealScene scene(kAt3);
    scene.SetNail(0, {-3.5f, 0.01f});
    scene.SetNail(1, {0.5f, 1.5f});
    scene.SetNail(2, {-1.7f, -0.7f});
    scene.Prepare();
    auto* moved = const_cast<NailPointReference*>(scene.ReferenceOf(0, 1));
    auto* partner = const_cast<NailPointReference*>(scene.ReferenceOf(1, 0));
    auto* other = const_cast<NailPointReference*>(scene.ReferenceOf(2, 0));
    ASSERT_TRUE(moved != nullptr && partner != nullptr && other != nullptr);
    // As linked by an earlier section the point borders before it moves.
    moved->links[0] = partner;
    partner->links[2] = moved;
    partner->links[1] = other;
    other->links[3] = partner;
    EXPECT_TRUE(scene.Heal());
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(nullptr, moved->links[slot]) << "slot " << slot;
    EXPECT_EQ(nullptr, partner->links[2]);
    EXPECT_EQ(other, partner->links[1]) << "links between other points stay";
    EXPECT_EQ(partner, other->links[3]);
}

TEST(LocalSectionHeal, MovingPastTheNextElementRaisesIt)
{
    HealScene scene(kAt3);
    // The X nail's exit just below V and the next entry just above, nearer
    // than any point of Y or Z: the exit moves up past the entry.
    scene.SetNailHeights(0, {1.0f, 3.0f - 1e-6f, 3.0f + 2e-6f, 5.0f});
    scene.SetNail(1, {-0.5f, 0.5f});
    scene.SetNail(2, {-0.7f, 0.7f});
    scene.Prepare();
    ASSERT_FALSE(scene.InsideAtVertex(0));
    EXPECT_TRUE(scene.Heal());
    const float raised = 3.0f + 3.0f * 1e-6f;
    EXPECT_EQ((std::vector<float>{1.0f, raised, raised, 5.0f}), scene.Heights(0));
    EXPECT_TRUE(scene.InsideAtVertex(0));
    scene.ExpectGridAgreesWithARebuild();
}

TEST(LocalSectionHeal, NoPointOnTheChosenSideFails)
{
    HealScene scene(kAt3);
    // X inside with no point in the two cells at V (taken as right), Z
    // outside 0.5 away, Y outside with no point near: Z moves, Y cannot.
    scene.SetNail(0, {-2.5f, 2.5f});
    scene.SetNail(1, {2.5f, 4.0f});
    scene.SetNail(2, {0.5f, 3.0f});
    scene.Prepare();
    EXPECT_FALSE(scene.Heal());
    EXPECT_TRUE(scene.InsideAtVertex(2));
    EXPECT_FALSE(scene.InsideAtVertex(1));
}

class LocalSectionHealLog : public stocktest::StockLogTest
{
};

TEST_F(LocalSectionHealLog, AnUnmarkedGridLogsEachSlotItCannotClear)
{
    ShowDebugMessages();
    HealScene scene(kAt3);
    scene.SetNail(0, {-3.5f, 0.01f});
    scene.SetNail(1, {0.5f, 1.5f});
    scene.SetNail(2, {-1.7f, -0.7f});
    scene.Prepare(false);
    ClearLog();
    EXPECT_TRUE(scene.Heal());
    EXPECT_EQ(std::vector<std::string>(4, "Cannot remove point in section!"), LogLines());
}
} // namespace LocalSectionHealTest
} // namespace local_section_heal_test
