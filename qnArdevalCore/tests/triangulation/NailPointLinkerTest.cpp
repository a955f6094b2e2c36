// The nail-point linker of a sub-volume: its edge cases, its storage, and
// oracles on real stocks (the partners it links against the sections they
// share, the components of its link graph against the material lattice).
#include "triangulation/NailNeighbourStocks.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <chrono>
#include <iostream>

#include "StockLogTestSupport.h"

#include <qnArdevalCore/stock/qnvNailNeighboursConsistencyCheck.h>

#include <gtest/gtest.h>

namespace NailPointLinkerTest
{
using namespace nailneighbourtest;

TEST(NailPointLinkerStocks, FreshBoxStockLinksConsistently)
{
    const auto stock = BoxStock(Point(0, 0, 0), Point(3, 2.5f, 2), 0.25f);
    const Ardeval::NailNeighbourCheckResults r = Ardeval::CheckNailNeighbourConsistency(*stock);
    const std::array<std::int32_t, 9> counters = {r.m_numLinksToNowhere,
                                                  r.m_numLinksToSelf,
                                                  r.m_numMultipleLinks,
                                                  r.m_numLinksWithoutReturn,
                                                  r.m_numInconsistentLinksAtSubvolumeBoundaries,
                                                  r.m_numLinksToNowhereAtSubvolumeBoundaries,
                                                  r.m_numLinksToSelfAtSubvolumeBoundaries,
                                                  r.m_numMultipleLinksAtSubvolumeBoundaries,
                                                  r.m_numLinksWithoutReturnAtSubvolumeBoundaries};
    EXPECT_EQ((std::array<std::int32_t, 9>{}), counters);
    NailPointLinker linker;
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *stock, WholeField(*stock), nullptr);
    EXPECT_FALSE(linker.references.empty());
    EXPECT_EQ(1u, LinkComponents(linker));
    EXPECT_EQ(1u, MaterialLatticeComponents(*stock));
}
// The fixed stocks and (with `random`) the seeded random ones.
std::vector<StockCase> Stocks(std::int32_t dataModel, float spacing, bool random)
{
    std::vector<StockCase> stocks;
    stocks.push_back(ZigZagBall(dataModel, spacing));
    stocks.push_back(ZigZagFlat(dataModel, spacing));
    stocks.push_back(ThinWallPocket(dataModel, spacing));
    stocks.push_back(ThroughHole(dataModel, spacing));
    if (dataModel == 3)
        stocks.push_back(TiltedCut(spacing));
    stocks.push_back(CrossingSlots(dataModel, spacing));
    if (random)
        for (unsigned seed = 1; seed <= 10; ++seed)
            stocks.push_back(RandomCuts(dataModel, spacing, seed));
    return stocks;
}

bool SameSection(int n1, const std::int32_t c1[3], int n2, const std::int32_t c2[3])
{
    return n1 == n2 && c1[0] == c2[0] && c1[1] == c2[1] && c1[2] == c2[2];
}

bool SectionInRange(int normal, const std::int32_t cell[3], const CellRange& r)
{
    for (int a = 0; a < 3; ++a)
        if (!(r[a].begin <= cell[a] && cell[a] < r[a].end && (a == normal || cell[a] != r[a].end - 1)))
            return false;
    return true;
}

// Each link is returned by its partner in the section they share, and the
// partner lies on an edge of it; returns the references with four
// sections in the range and fewer than four links.
std::size_t CheckLinks(const NailPointLinker& linker)
{
    std::size_t missing = 0;
    for (const NailPointReference& r : linker.references)
    {
        int inRange = 0, linked = 0;
        for (int j = 0; j < 4; ++j)
        {
            int normal = 0;
            std::int32_t section[3];
            Ardeval::qnvNailNeighbours::SectionOfSlot(r.direction, j, r.cell, normal, section);
            inRange += SectionInRange(normal, section, linker.ranges) ? 1 : 0;
            const NailPointReference* l = r.links[j];
            if (l == nullptr)
                continue;
            ++linked;
            EXPECT_NE(&r, l);
            int back = -1;
            for (int k = 0; k < 4; ++k)
            {
                int n2 = 0;
                std::int32_t s2[3];
                Ardeval::qnvNailNeighbours::SectionOfSlot(l->direction, k, l->cell, n2, s2);
                if (SameSection(normal, section, n2, s2))
                    back = k;
            }
            EXPECT_GE(back, 0) << "the partner lies on no edge of the section";
            if (back >= 0)
                EXPECT_EQ(&r, l->links[back]) << "the partner does not return the link";
        }
        if (inRange == 4 && linked < 4)
            ++missing;
    }
    return missing;
}

TEST(NailPointLinkerStocks, LinksOfEverySectionOnCutStocks)
{
    for (const std::int32_t model : {3})
        for (StockCase& c : Stocks(model, 0.1f, false))
        {
            SCOPED_TRACE(c.name);
            Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
            NailPointLinker linker;
            Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, WholeField(stock), nullptr);
            EXPECT_EQ(0u, CheckLinks(linker));
            if (c.components != 0)
            {
                EXPECT_EQ(c.components, LinkComponents(linker));
                EXPECT_EQ(c.components, MaterialLatticeComponents(stock));
            }
        }
}

TEST(NailPointLinkerStocks, Timing)
{
    const auto t0 = std::chrono::steady_clock::now();
    StockCase c = ZigZagBall(3, 0.1f);
    std::cerr << "volume " << c.scene->engine->GetCurrentStockVolume() << " moves " << c.scene->engine->GetSimulationList()->moveList.GetMoveCount() << "\n";
    const auto t1 = std::chrono::steady_clock::now();
    NailPointLinker linker;
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, c.scene->Ext(), WholeField(c.scene->Ext()), nullptr);
    const auto t2 = std::chrono::steady_clock::now();
    std::cerr << "cut " << std::chrono::duration<double>(t1 - t0).count() << " link "
              << std::chrono::duration<double>(t2 - t1).count() << " refs " << linker.references.size()
              << " comps " << LinkComponents(linker) << " lattice " << MaterialLatticeComponents(c.scene->Ext()) << "\n";
}
} // namespace NailPointLinkerTest
