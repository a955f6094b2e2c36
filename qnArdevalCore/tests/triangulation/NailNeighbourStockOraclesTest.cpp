// Oracles of the nail-point links and the heal passes on real stocks: the
// cut boxes, the slotted box and the seeded random cuts on both stock models,
// and a turned rotational stock. One linker over the whole field, its warnings
// captured: links returned, partners on an edge of the section (recomputed
// here), four links unless a warning names a section, world positions, and
// on the fixed stocks the link graph's components against the material
// lattice's. The consistency check's counters on the healed stocks. The heal
// passes against a brute-force count of disagreeing corners.
#include "StockLogTestSupport.h"
#include "stock/NailNeighbourCheckCounters.h"
#include "triangulation/NailNeighbourStocks.h"

#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldConsistency.h>
#include <qnArdevalCore/stock/qnvHealStatistics.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailNeighboursConsistencyCheck.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>

#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dContour.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>

namespace nail_neighbour_stock_oracles_test
{

namespace NailNeighbourStockOraclesTest
{
using namespace nailneighbourtest;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Section = std::tuple<int, std::int32_t, std::int32_t, std::int32_t>;

// The sections the linker's warnings name: an odd point count and a failed
// local heal.
std::set<Section> NamedSections(const std::vector<std::string>& lines)
{
    std::set<Section> named;
    for (const std::string& line : lines)
    {
        int n = 0, b = 0, x = 0, y = 0, z = 0;
        if (std::sscanf(line.c_str(), "matchedPoints.size()=%d, PP3(sectionIndex)=[%d,%d,%d], sectionOrthogonalNailDir=%d",
                        &n, &x, &y, &z, &b) == 5 ||
            std::sscanf(line.c_str(), "Warning: could not heal locally in qnvNailNeighbour in section %d, [%d,%d,%d]", &b,
                        &x, &y, &z) == 4)
            named.emplace(b, x, y, z);
    }
    return named;
}

// The lines of the linker's warnings (its debug lines of other kinds, the
// heal statistics, are not warnings).
std::size_t WarningCount(const std::vector<std::string>& lines)
{
    std::size_t count = 0;
    for (const std::string& line : lines)
        count += line.rfind("matchedPoints.size()", 0) == 0 || line.rfind("Warning", 0) == 0 ||
                         line.rfind("WARNING", 0) == 0 || line.rfind("Could not", 0) == 0 ||
                         line.rfind("Cannot", 0) == 0
                     ? 1u
                     : 0u;
    return count;
}

// A point of the direction in the cell lies on an edge of the section: the
// section's plane holds its nail, its nail crosses the section's lower cell
// along the nail, and it is one of the section's two nails of that direction.
bool OnSectionEdge(int direction, const std::int32_t cell[3], int normal, const std::array<std::int32_t, 3>& section)
{
    if (direction == normal || cell[normal] != section[std::size_t(normal)] ||
        cell[direction] != section[std::size_t(direction)])
        return false;
    const int other = 3 - normal - direction;
    return cell[other] == section[std::size_t(other)] || cell[other] == section[std::size_t(other)] + 1;
}

// Slot 0 the section of normal (d + 2) mod 3 at the cell, 1 that of normal
// (d + 1) mod 3, 2 and 3 those one cell lower along the other in-plane axis.
void SlotSection(int direction, int slot, const std::int32_t cell[3], int& normal, std::array<std::int32_t, 3>& section)
{
    normal = slot % 2 == 0 ? (direction + 2) % 3 : (direction + 1) % 3;
    section = {cell[0], cell[1], cell[2]};
    if (slot >= 2)
        --section[std::size_t(3 - normal - direction)];
}

// Every linked partner lies on an edge of its slot's section and is not the
// point; every null slot of a point whose four sections lie in the range
// is a section a warning names. Returns the null slots checked.
std::size_t CheckPartnersAndWarnings(const NailPointLinker& linker, const std::set<Section>& named)
{
    for (const NailPointReference& r : linker.references)
        for (int slot = 0; slot < 4; ++slot)
        {
            const NailPointReference* l = r.links[slot];
            if (l == nullptr)
                continue;
            int normal = 0;
            std::array<std::int32_t, 3> section;
            SlotSection(r.direction, slot, r.cell, normal, section);
            EXPECT_NE(&r, l);
            EXPECT_TRUE(OnSectionEdge(l->direction, l->cell, normal, section))
                << "slot " << slot << " of (" << r.cell[0] << "," << r.cell[1] << "," << r.cell[2] << ") d "
                << r.direction;
        }
    const std::vector<UnlinkedSlot> unlinked = CheckLinks(linker);
    for (const UnlinkedSlot& u : unlinked)
    {
        EXPECT_EQ(1u, named.count(Section(u.normal, u.section[0], u.section[1], u.section[2])))
            << "an unnamed section " << u.normal << ", [" << u.section[0] << "," << u.section[1] << ","
            << u.section[2] << "] left unlinked";
    }
    return unlinked.size();
}

// The world position of a three-direction point from its nail's grid
// coordinates and the element's height above its surface's base, and that it
// lies in its cell along the nail.
void CheckPositions(const NailPointLinker& linker, const Ardeval::qnvExtFieldWorkpiece& stock)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    for (const NailPointReference& r : linker.references)
    {
        const int d = r.direction, u = (d + 1) % 3, v = (d + 2) % 3;
        float expected[3];
        expected[u] = s[u].GetCoordinate(r.cell[u]);
        expected[v] = s[v].GetCoordinate(r.cell[v]);
        expected[d] = r.element->height + stock.GetSurface(d).GetBaseOffset();
        float got[3];
        linker.GetNailPointPosition(r, got);
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_FLOAT_EQ(expected[a], got[a]) << "axis " << a;
        }
        const float slack = s[d].spacing * 1e-4f;
        EXPECT_LE(s[d].GetCoordinate(r.cell[d]) - slack, got[d]);
        EXPECT_GE(s[d].GetCoordinate(r.cell[d] + 1) + slack, got[d]);
    }
}

// Nodes of a lattice of the grid's spacing starting half a spacing above
// the base, inside the 3-axis material when below the top, and their
// 6-connected components.
std::size_t ThreeAxisLatticeComponents(const Ardeval::qnvFieldWorkpiece& stock)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    const std::size_t nx = std::size_t(s[0].count), ny = std::size_t(s[1].count);
    float highest = 0.0f;
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i)
            highest = std::max(highest, stock.GetNailHeight(int(i), int(j)));
    const float spacing = s[0].spacing;
    const std::size_t nz = std::size_t(highest / spacing) + 2;
    std::vector<bool> inside(nx * ny * nz, false);
    const auto at = [&](std::size_t i, std::size_t j, std::size_t k) { return (k * ny + j) * nx + i; };
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i)
        {
            const float top = stock.GetNailHeight(int(i), int(j));
            for (std::size_t k = 0; k < nz; ++k)
                inside[at(i, j, k)] = (float(k) + 0.5f) * spacing < top;
        }
    return LatticeComponents(inside, nx, ny, nz);
}

class NailNeighbourStockOracles : public stocktest::StockLogTest
{
protected:
    // The consistency check on a healed stock: no link to self, none without
    // return, none inconsistent across sub-volumes; each link to nowhere of
    // an interior point is a slot of a section its sub-volume's linker named
    // in a warning; a point links one partner twice only across slivers
    // thinner than a cell (a partner on its own nail in its own cell closes
    // a loop in both sections of their edge).
    void CheckHealedStockLinks(Ardeval::qnvExtFieldWorkpiece& stock, bool alsoTheStocksOwnCall)
    {
        Ardeval::NailNeighbourGrid grid;
        stock.GetFieldScaling(grid.axes[0], grid.axes[1], grid.axes[2]);
        grid.edge = Ardeval::qnvListSurface::kDefaultSubVolumeEdge;
        std::int32_t namedSlots = 0, slivers = 0, otherRepeats = 0;
        const auto fill = [&](const CellRange& range, NailPointLinker& linker)
        {
            ClearLog();
            Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, range, nullptr);
            const std::set<Section> named = NamedSections(LogLines());
            for (const NailPointReference& p : linker.references)
            {
                bool interior = true;
                for (int x = 0; x < 3 && interior; ++x)
                {
                    const std::int32_t lo = range[std::size_t(x)].begin, hi = range[std::size_t(x)].end;
                    interior = (lo == 0 || p.cell[x] >= lo + 1) && (hi == grid.axes[x].count || p.cell[x] < hi - 1);
                }
                if (!interior)
                    continue;
                for (int slot = 0; slot < 4 && !named.empty(); ++slot)
                {
                    int normal = 0;
                    std::array<std::int32_t, 3> section;
                    SlotSection(p.direction, slot, p.cell, normal, section);
                    namedSlots += named.count(Section(normal, section[0], section[1], section[2])) != 0 ? 1 : 0;
                }
                // The check counts, per slot, a later slot with the same partner.
                for (int a = 0; a < 4; ++a)
                {
                    const NailPointReference* q = p.links[a];
                    bool repeated = false;
                    for (int b = a + 1; b < 4; ++b)
                        repeated = repeated || (q != nullptr && q == p.links[b]);
                    if (!repeated)
                        continue;
                    const bool sliver = q->nail == p.nail && q->HasKey(p.cell, p.direction);
                    slivers += sliver ? 1 : 0;
                    otherRepeats += sliver ? 0 : 1;
                }
            }
        };
        const Ardeval::NailNeighbourCheckResults r =
            Ardeval::CheckNailNeighbourLinks(grid, fill, [](const std::wstring&) {});
        EXPECT_EQ(0, r.m_numLinksToSelf);
        EXPECT_EQ(0, r.m_numLinksWithoutReturn);
        EXPECT_EQ(0, r.m_numInconsistentLinksAtSubvolumeBoundaries);
        EXPECT_EQ(namedSlots, r.m_numLinksToNowhere);
        EXPECT_EQ(0, otherRepeats);
        EXPECT_EQ(slivers, r.m_numMultipleLinks);
        if (alsoTheStocksOwnCall)
        {
            const Ardeval::NailNeighbourCheckResults own = Ardeval::CheckNailNeighbourConsistency(stock);
            EXPECT_EQ(nailneighbourcheck::Counters(r), nailneighbourcheck::Counters(own));
        }
    }
};

TEST_F(NailNeighbourStockOracles, OneLinkerOverTheWholeThreeDirectionField)
{
    std::vector<StockCase> stocks = Stocks(3, 0.1f, true);
    // The engines hold the settings instance: switched on directly.
    ShowDebugMessages();
    const ScopedSetting<bool> show(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, true);
    for (StockCase& c : stocks)
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
        ClearLog();
        NailPointLinker linker;
        Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, WholeField(stock), nullptr);
        ASSERT_FALSE(linker.references.empty());
        CheckPartnersAndWarnings(linker, NamedSections(LogLines()));
        CheckPositions(linker, stock);
        if (c.components != 0)
        {
            EXPECT_EQ(c.components, LinkComponents(linker));
            EXPECT_EQ(c.components, MaterialLatticeComponents(stock));
        }
        // Healed, the stock links without a warning and every point has its four links.
        stock.HealAll();
        ClearLog();
        Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, WholeField(stock), nullptr);
        const std::vector<std::string> lines = LogLines();
        EXPECT_EQ(0u, WarningCount(lines)) << (lines.empty() ? std::string() : lines.front());
        EXPECT_EQ(0u, CheckPartnersAndWarnings(linker, {}));
        CheckHealedStockLinks(stock, c.components != 0);
    }
}

TEST_F(NailNeighbourStockOracles, OneLinkerOverTheWholeThreeAxisField)
{
    std::vector<StockCase> stocks = Stocks(1, 0.1f, true);
    // The engines hold the settings instance: switched on directly.
    ShowDebugMessages();
    const ScopedSetting<bool> show(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, true);
    for (StockCase& c : stocks)
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvFieldWorkpiece& stock = c.scene->ThreeAxis();
        const Ardeval::qnvNailGridView z = Ardeval::CreateNailGridView(stock);
        const Scaling zAxis = Ardeval::ZAxisOf3AxisModel(stock);
        const CellRange range = {Ardeval::RangeI(0, z.first.count), Ardeval::RangeI(0, z.second.count),
                                 Ardeval::RangeI(0, zAxis.count)};
        ClearLog();
        NailPointLinker linker;
        Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, range, nullptr);
        ASSERT_FALSE(linker.references.empty());
        // A top beside an emptied nail has one point in that section: the
        // odd count is the warning that names it.
        CheckPartnersAndWarnings(linker, NamedSections(LogLines()));
        Scaling s[3];
        stock.GetFieldScaling(s[0], s[1], s[2]);
        const float base = stock.GetHeightField().GetBaseHeight();
        for (const NailPointReference& r : linker.references)
        {
            float got[3];
            linker.GetNailPointPosition(r, got);
            EXPECT_FLOAT_EQ(s[0].GetCoordinate(r.cell[0]), got[0]);
            EXPECT_FLOAT_EQ(s[1].GetCoordinate(r.cell[1]), got[1]);
            EXPECT_FLOAT_EQ(stock.GetNailHeight(r.cell[0], r.cell[1]) + base, got[2]);
            EXPECT_LE(zAxis.GetCoordinate(r.cell[2]), got[2]);
            EXPECT_GE(zAxis.GetCoordinate(r.cell[2] + 1), got[2]);
        }
        if (c.components != 0)
        {
            EXPECT_EQ(c.components, LinkComponents(linker));
            EXPECT_EQ(c.components, ThreeAxisLatticeComponents(stock));
        }
    }
}

// A bar of radius 15 over 40 mm at 0.1 mm, turned: a step, a slanted
// shoulder and a groove.
std::unique_ptr<Ardeval::qnvRotationalField> TurnedBar()
{
    auto field = std::make_unique<Ardeval::qnvRotationalField>(Scaling(401, 0.1f, 40.0f, 0.0f), 0.0f,
                                                               Scaling(151, 0.1f, 15.0f, 0.0f), 0.0f);
    const std::vector<std::vector<std::array<double, 2>>> regions = {
        {{-1.0, 11.03}, {12.07, 11.03}, {12.07, 16.0}, {-1.0, 16.0}},
        {{12.07, 11.03}, {19.93, 13.51}, {19.93, 16.0}, {12.07, 16.0}},
        {{25.13, 7.77}, {29.41, 7.77}, {31.0, 16.0}, {23.52, 16.0}}};
    std::int32_t move = 0;
    for (const auto& outline : regions)
    {
        cadcam::qn2dContour<double> contour;
        for (std::size_t k = 0; k < outline.size(); ++k)
        {
            const auto& a = outline[k];
            const auto& b = outline[(k + 1) % outline.size()];
            contour.AddGeometry(geometry_test::MakeLine<double>(a[0], a[1], b[0], b[1]));
        }
        Ardeval::MoveStampInfo stamp;
        stamp.move = move++;
        stamp.code = 2;
        std::vector<bool> ortho, parallel;
        EXPECT_TRUE(Ardeval::CutRotationalFieldWithContour(contour, stamp, *field, false,
                                                           Ardeval::qnvIntervalContext(0.0f, 0.0f), ortho, parallel));
    }
    return field;
}

TEST_F(NailNeighbourStockOracles, OneLinkerOverATurnedRotationalField)
{
    ShowDebugMessages();
    auto field = TurnedBar();
    ClearLog();
    NailPointLinker linker;
    const CellRange range = {Ardeval::RangeI(0, 401), Ardeval::RangeI(0, 1), Ardeval::RangeI(0, 151)};
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *field, range, nullptr);
    ASSERT_FALSE(linker.references.empty());
    const std::set<Section> named = NamedSections(LogLines());
    std::size_t linked = 0;
    for (const NailPointReference& r : linker.references)
    {
        SCOPED_TRACE("direction " + std::to_string(r.direction) + " at " + std::to_string(r.cell[0]) + ", " +
                     std::to_string(r.cell[2]) + ", index " + std::to_string(r.indexOnNail));
        for (int slot = 0; slot < 4; ++slot)
        {
            int normal = 0;
            std::array<std::int32_t, 3> section;
            SlotSection(r.direction, slot, r.cell, normal, section);
            const NailPointReference* l = r.links[slot];
            if (normal != 1)
                continue;
            const bool inside = section[0] >= 0 && section[0] < 400 && section[2] >= 0 && section[2] < 150;
            if (l == nullptr)
            {
                EXPECT_TRUE(!inside || named.count(Section(normal, section[0], section[1], section[2])) == 1)
                    << "slot " << slot << " unlinked and not named";
                continue;
            }
            ++linked;
            EXPECT_NE(&r, l);
            EXPECT_TRUE(OnSectionEdge(l->direction, l->cell, normal, section)) << "slot " << slot;
            int back = -1;
            for (int k = 0; k < 4; ++k)
                back = l->links[k] == &r ? k : back;
            EXPECT_GE(back, 0) << "the partner does not return the link";
        }
        // Radial nails stand at the axial positions (X), axial nails at the radii (Z).
        const Scaling grid[3] = {field->radialNails->scaling, Scaling(1, 1.0f, 0.0f, 0.0f), field->axialNails->scaling};
        const float base = r.direction == 0 ? field->axialNails->baseOffset : field->radialNails->baseOffset;
        const int d = r.direction, across = 2 - d;
        float got[3];
        linker.GetNailPointPosition(r, got);
        EXPECT_FLOAT_EQ(grid[across].GetCoordinate(r.cell[across]), got[across]);
        EXPECT_EQ(0.0f, got[1]);
        EXPECT_FLOAT_EQ(r.element->height + base, got[d]);
        EXPECT_LE(grid[d].GetCoordinate(r.cell[d]) - 1e-5f, got[d]);
        EXPECT_GE(grid[d].GetCoordinate(r.cell[d] + 1) + 1e-5f, got[d]);
    }
    EXPECT_GT(linked, 0u);
}
// The lattice nodes at the ends of the cell intervals of every nail point
// where the three nails through the node disagree about material (a nail is
// inside where an odd number of its elements lie strictly below).
std::size_t DisagreeingCorners(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    const Ardeval::qnvListSurface* surfaces[3] = {&stock.GetSurface(0), &stock.GetSurface(1), &stock.GetSurface(2)};
    const auto inside = [&](int e, const std::int32_t node[3])
    {
        const Ardeval::qnvSurfaceElementList* nail = surfaces[e]->GetNail(node[(e + 1) % 3], node[(e + 2) % 3]);
        if (nail == nullptr)
            return false;
        const float h = s[e].GetCoordinate(node[e]) - surfaces[e]->GetBaseOffset();
        std::size_t below = 0;
        while (below < nail->size() && (*nail)[below].height < h)
            ++below;
        return below % 2 == 1;
    };
    std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t>> corners;
    for (int d = 0; d < 3; ++d)
    {
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (std::int32_t i = 0; i < s[u].count; ++i)
            for (std::int32_t j = 0; j < s[v].count; ++j)
            {
                const Ardeval::qnvSurfaceElementList* nail = surfaces[d]->GetNail(i, j);
                if (nail == nullptr)
                    continue;
                for (const Ardeval::qnvSurfaceElement& e : *nail)
                {
                    const float world = e.height + surfaces[d]->GetBaseOffset();
                    const std::int32_t k = std::int32_t(std::floor((world - s[d].origin) / s[d].spacing));
                    for (const std::int32_t at : {k, k + 1})
                    {
                        if (at < 0 || at >= s[d].count)
                            continue;
                        std::int32_t node[3];
                        node[u] = i;
                        node[v] = j;
                        node[d] = at;
                        const bool a = inside(0, node), b = inside(1, node), c = inside(2, node);
                        if (a != b || b != c)
                            corners.emplace(node[0], node[1], node[2]);
                    }
                }
            }
    }
    return corners.size();
}

// The material volume of the Z nails, and the surface area estimated from the
// points of all three directions (a point of direction d stands for the
// cell face s_u x s_v, which the surface covers |n_d| / |n|_1 of on average).
std::pair<double, double> VolumeAndArea(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    double volume = 0.0, area = 0.0;
    for (int d = 0; d < 3; ++d)
    {
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const double face = double(s[u].spacing) * double(s[v].spacing);
        for (std::int32_t i = 0; i < s[u].count; ++i)
            for (std::int32_t j = 0; j < s[v].count; ++j)
            {
                const Ardeval::qnvSurfaceElementList* nail = stock.GetSurface(d).GetNail(i, j);
                if (nail == nullptr)
                    continue;
                for (std::size_t k = 0; k < nail->size(); ++k)
                {
                    const float* n = (*nail)[k].vertexData.normal;
                    const double l1 = std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]);
                    area += face * (l1 > 0.0 ? std::fabs(n[2]) / l1 : 1.0 / 3.0);
                    if (d == 2 && k % 2 == 1)
                        volume += face * double((*nail)[k].height - (*nail)[k - 1].height);
                }
            }
    }
    return {volume, area};
}

TEST(NailNeighbourStockHealing, ThePassesAgainstTheDisagreeingCorners)
{
    for (StockCase& c : Stocks(3, 0.1f, true))
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
        Scaling s[3];
        stock.GetFieldScaling(s[0], s[1], s[2]);
        const std::array<std::int32_t, 6> all = {0, s[0].count, 0, s[1].count, 0, s[2].count};
        const std::int32_t defects0 = Ardeval::CountNailDefects(stock);
        const std::pair<double, double> before = VolumeAndArea(stock);
        const std::size_t corners0 = DisagreeingCorners(stock);
        stock.HealCells(all);
        const std::uint32_t failed = Ardeval::GetHealStatistics().failedCount.load();
        const std::size_t corners1 = DisagreeingCorners(stock);
        EXPECT_LE(corners1, std::size_t(failed)) << corners0 << " disagreeing corners before";
        if (failed == 0)
        {
            EXPECT_EQ(0u, corners1);
        }
        const std::int32_t defects1 = Ardeval::CountNailDefects(stock);
        EXPECT_LE(defects1, defects0);
        stock.HealCellsSecondPass(all);
        EXPECT_EQ(0u, BrokenNails(stock));
        EXPECT_LE(Ardeval::CountNailDefects(stock), defects1);
        const double change = std::fabs(VolumeAndArea(stock).first - before.first);
        EXPECT_LT(change, before.second * double(s[0].spacing) / 2.0) << "area " << before.second;
    }
}
// A point on the border rectangle of a sub-volume's section plane (the
// nails at the first and the last index of the range on both in-plane
// axes): its arc length counter-clockwise from the corner (first, first),
// its nail direction, grid position and index on the nail.
struct BorderPoint
{
    double s;
    int direction;
    std::int32_t lattice[3];
    std::uint32_t index;
};

struct BorderRectangle
{
    int normal, m, n;
    std::int32_t plane;
    double m0, m1, n0, n1;

    double Perimeter() const { return 2.0 * (m1 - m0) + 2.0 * (n1 - n0); }
};

// The side nails' points whose cell along the nail lies in the range's cells, ordered by arc length.
std::vector<BorderPoint> BorderPoints(const Ardeval::qnvExtFieldWorkpiece& stock, const CellRange& r,
                                      const BorderRectangle& b)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    std::vector<BorderPoint> points;
    // Side k: nail direction, the fixed index on the other in-plane axis.
    const int dirs[4] = {b.m, b.n, b.m, b.n};
    const std::int32_t fixed[4] = {r[b.n].begin, r[b.m].end - 1, r[b.n].end - 1, r[b.m].begin};
    const double w = b.m1 - b.m0, h = b.n1 - b.n0;
    for (int side = 0; side < 4; ++side)
    {
        const int c = dirs[side], other = c == b.m ? b.n : b.m;
        std::int32_t lattice[3];
        lattice[b.normal] = b.plane;
        lattice[other] = fixed[side];
        const Ardeval::qnvListSurface& surface = stock.GetSurface(c);
        const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(lattice[(c + 1) % 3], lattice[(c + 2) % 3]);
        if (nail == nullptr)
            continue;
        for (std::size_t k = 0; k < nail->size(); ++k)
        {
            const double x = double((*nail)[k].height) + double(surface.GetBaseOffset());
            const std::int32_t cell = std::int32_t(std::floor((x - double(s[c].origin)) / double(s[c].spacing)));
            if (cell < r[c].begin || cell >= r[c].end - 1)
                continue;
            BorderPoint p{0.0, c, {lattice[0], lattice[1], lattice[2]}, std::uint32_t(k)};
            p.s = side == 0 ? x - b.m0 : side == 1 ? w + (x - b.n0) : side == 2 ? w + h + (b.m1 - x) : 2.0 * w + h + (b.n1 - x);
            points.push_back(p);
        }
    }
    std::sort(points.begin(), points.end(), [](const BorderPoint& a, const BorderPoint& c) { return a.s < c.s; });
    return points;
}

// Whether the border at arc length t lies in material, by the nail of its side.
bool BorderInMaterial(const Ardeval::qnvExtFieldWorkpiece& stock, const CellRange& r, const BorderRectangle& b, double t)
{
    const double w = b.m1 - b.m0, h = b.n1 - b.n0;
    t = std::fmod(t + b.Perimeter(), b.Perimeter());
    int c = 0;
    std::int32_t lattice[3];
    lattice[b.normal] = b.plane;
    double x = 0.0;
    if (t < w)
        c = b.m, lattice[b.n] = r[b.n].begin, x = b.m0 + t;
    else if (t < w + h)
        c = b.n, lattice[b.m] = r[b.m].end - 1, x = b.n0 + (t - w);
    else if (t < 2.0 * w + h)
        c = b.m, lattice[b.n] = r[b.n].end - 1, x = b.m1 - (t - w - h);
    else
        c = b.n, lattice[b.m] = r[b.m].begin, x = b.n1 - (t - 2.0 * w - h);
    const Ardeval::qnvListSurface& surface = stock.GetSurface(c);
    const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(lattice[(c + 1) % 3], lattice[(c + 2) % 3]);
    if (nail == nullptr)
        return false;
    std::size_t below = 0;
    while (below < nail->size() && double((*nail)[below].height) + double(surface.GetBaseOffset()) < x)
        ++below;
    return below % 2 == 1;
}

TEST(NailNeighbourStockWalks, BorderPointsLinkToTheirNeighbourAroundTheBorder)
{
    std::vector<StockCase> stocks;
    stocks.push_back(ZigZagBall(3, 0.1f));
    stocks.push_back(ThroughHole(3, 0.1f));
    stocks.push_back(CrossingSlots(3, 0.1f));
    stocks.push_back(RandomCuts(3, 0.1f, 1));
    for (StockCase& c : stocks)
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
        stock.HealAll();
        Scaling s[3];
        stock.GetFieldScaling(s[0], s[1], s[2]);
        const std::int32_t edge = Ardeval::qnvListSurface::kDefaultSubVolumeEdge;
        std::size_t walked = 0, matched = 0, unsure = 0;
        NailPointLinker linker;
        for (bool& f : linker.walkFlags)
            f = true;
        for (std::int32_t bx = 0; bx * edge < s[0].count - 1; ++bx)
            for (std::int32_t by = 0; by * edge < s[1].count - 1; ++by)
                for (std::int32_t bz = 0; bz * edge < s[2].count - 1; ++bz)
                {
                    const std::int32_t at[3] = {bx, by, bz};
                    CellRange r;
                    for (int a = 0; a < 3; ++a)
                        r[std::size_t(a)] = Ardeval::RangeI(at[a] * edge, std::min(at[a] * edge + edge + 1, s[a].count));
                    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, r, nullptr);
                    for (const NailPointReference& p : linker.references)
                        for (int j = 0; j < 4; ++j)
                        {
                            int normal = 0;
                            std::array<std::int32_t, 3> section;
                            SlotSection(p.direction, j, p.cell, normal, section);
                            const std::int32_t cell[3] = {section[0], section[1], section[2]};
                            if (SectionInRange(normal, cell, r))
                                continue;
                            const int d = p.direction, m = (normal + 1) % 3, n = (normal + 2) % 3;
                            const int o = d == m ? n : m;
                            if (!(r[d].begin <= p.cell[d] && p.cell[d] < r[d].end - 1) || r[o].GetSize() < 2)
                                continue;
                            const bool lower = p.cell[o] == r[o].begin, upper = p.cell[o] == r[o].end - 1;
                            if (!lower && !upper)
                                continue;
                            BorderRectangle b{normal, m, n, p.cell[normal],
                                              double(s[m].GetCoordinate(r[m].begin)), double(s[m].GetCoordinate(r[m].end - 1)),
                                              double(s[n].GetCoordinate(r[n].begin)), double(s[n].GetCoordinate(r[n].end - 1))};
                            const std::vector<BorderPoint> border = BorderPoints(stock, r, b);
                            // The point itself and the one after it towards its material.
                            std::ptrdiff_t self = -1;
                            for (std::size_t k = 0; k < border.size(); ++k)
                                if (border[k].direction == d && border[k].index == p.indexOnNail &&
                                    border[k].lattice[o] == p.cell[o] && border[k].lattice[normal] == p.cell[normal])
                                    self = std::ptrdiff_t(k);
                            ASSERT_GE(self, 0) << "a border point the oracle does not see";
                            const bool bottomOrRight = (d == m && lower) || (d == n && upper);
                            const int sense = (p.indexOnNail % 2 == 0 ? 1 : -1) * (bottomOrRight ? 1 : -1);
                            const std::ptrdiff_t count = std::ptrdiff_t(border.size());
                            if (count < 2)
                                continue;
                            const BorderPoint& next = border[std::size_t((self + sense + count) % count)];
                            double gap = (next.s - border[std::size_t(self)].s) * double(sense);
                            if (gap <= 0.0)
                                gap += b.Perimeter();
                            ++walked;
                            if (!BorderInMaterial(stock, r, b, border[std::size_t(self)].s + double(sense) * gap / 2.0))
                            {
                                ++unsure;
                                continue;
                            }
                            const NailPointReference* l = p.links[j];
                            const bool same = l != nullptr && l->direction == next.direction &&
                                              l->indexOnNail == next.index &&
                                              l->cell[(next.direction + 1) % 3] == next.lattice[(next.direction + 1) % 3] &&
                                              l->cell[(next.direction + 2) % 3] == next.lattice[(next.direction + 2) % 3];
                            matched += same ? 1u : 0u;
                            EXPECT_TRUE(same) << "the walk from (" << p.cell[0] << "," << p.cell[1] << "," << p.cell[2]
                                              << ") d " << d << " index " << p.indexOnNail << " slot " << j;
                        }
                }
        EXPECT_GT(matched, 0u);
        EXPECT_EQ(0u, unsure) << walked << " walks";
    }
}
} // namespace NailNeighbourStockOraclesTest
} // namespace nail_neighbour_stock_oracles_test
