/*
 * Pins how refinement factors are lowered until the estimated memory of a row of cells fits a byte
 * budget. The grid tests build their cells with Row, hand them to a StockRefineMemory function
 * that rewrites the factors in place, and read the outcome through Factors. Triangle cost grows
 * with density and dynamic cost with count, both with the square of the factor, so one halving
 * quarters a cell's bytes. The expected values depend on global engine settings, which the tests
 * pin through ScopedValue before they call in.
 */
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/StockRefineMemory.h>

#include "simulation/ScopedValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace stock_refine_memory_test
{
using namespace Ardeval;
using ArdevalUtil::qnFieldCoordinateScaling;
using Memory = StockRefineMemory;
using Values = StockRefineFeatureDetection::RefineValues;

namespace
{
using refinetest::ScopedValue;

// One row of cells, every cell {factor, 32, density, count, 0}.
Memory::Grid Row(const std::vector<Values>& cells)
{
    const int n = int(cells.size());
    // The third argument is the length from the first to the last coordinate, so n * 4 points at
    // spacing 1 span n * 4 - 1. Four points per cell then give n cells along x and one along y and
    // z, matching the elements assigned below.
    const qnFieldCoordinateScaling x(n * 4, 1.0f, float(n * 4 - 1), 0.0f), yz(4, 1.0f, 3.0f, 0.0f);
    Memory::Grid grid(x, yz, yz, 4, 4, 4);
    grid.elements = cells;
    return grid;
}

Values Cell(std::int32_t factor, float density, float count)
{
    return Values{factor, 32, density, count, 0.0f};
}

std::vector<std::int32_t> Factors(const Memory::Grid& grid)
{
    std::vector<std::int32_t> f;
    for (const Values& v : grid.elements)
        f.push_back(v.factor);
    return f;
}

struct QualityDraw
{
    ScopedValue<bool> quality{qnvEngineDebug::GetInstance()->m_UseQualityDrawForSTL.value, true};
    ScopedValue<std::int32_t> cap{qnvEngineDebug::GetInstance()->m_MaxRefineFactor.value, 32};
};
} // namespace

TEST(RefineMemoryRestriction, BudgetZeroAndBaseOverBudget)
{
    QualityDraw settings;
    Memory::Grid grid = Row({Cell(8, 1e6f, 1e6f), Cell(4, 1e6f, 1e6f)});
    // Zero means no limit: neither the cells' own cost nor a base of 1,000,000,000 triangles may
    // lower a factor.
    Memory::RestrictMemoryConsumption(grid, 0.0f, 8, {}, 1000000000u);
    EXPECT_EQ((std::vector<std::int32_t>{8, 4}), Factors(grid)) << "budget 0 restricts nothing";

    // 1000 triangles of 312 bytes already exceed a budget of 312 * 999.
    Memory::Grid cheap = Row({Cell(8, 0.0f, 0.0f), Cell(2, 0.0f, 0.0f)});
    // Density and count are 0, so the base alone is 312,000 bytes against a budget of 311,688. No
    // halving can make room, and every cell drops to factor and cap 1.
    Memory::RestrictMemoryConsumption(cheap, 312.0f * 999.0f, 1, {}, 1000u);
    for (const Values& v : cheap.elements)
    {
        EXPECT_EQ(1, v.factor);
        EXPECT_EQ(1, v.maxFactor);
    }
    Memory::Grid fits = Row({Cell(8, 0.0f, 0.0f), Cell(2, 0.0f, 0.0f)});
    Memory::RestrictMemoryConsumption(fits, 312.0f * 1000.0f, 1, {}, 1000u);
    EXPECT_EQ((std::vector<std::int32_t>{8, 2}), Factors(fits)) << "a base equal to the budget fits";
}

TEST(RefineMemoryRestriction, StaticLimitHalvesLargestFirst)
{
    QualityDraw settings;
    // Triangle bytes at factor 8: 1,996,800 and 199,680.
    Memory::Grid grid = Row({Cell(8, 100.0f, 0.0f), Cell(8, 10.0f, 0.0f), Cell(1, 1e6f, 0.0f)});
    std::vector<Memory::Estimate> entries;
    // The total starts at 2,196,480 bytes. Cell 0 falls to 499,200 at factor 4, leaving 698,880,
    // then to 124,800 at factor 2, leaving 324,480 below the limit. Cell 2 stays out of the sum
    // despite its density, because its factor is already 1.
    Memory::LimitByStaticMemory(grid, entries, 500000.0f, {});
    EXPECT_EQ((std::vector<std::int32_t>{2, 8, 1}), Factors(grid));
    EXPECT_EQ(2, grid.elements[0].maxFactor) << "halving lowers the cap too";
    EXPECT_EQ(32, grid.elements[1].maxFactor);
    float total = 0.0f;
    for (const Memory::Estimate& e : entries)
        total += e.bytes;
    EXPECT_FLOAT_EQ(124800.0f + 199680.0f, total) << "entries are handed on at their quartered bytes";
}

TEST(RefineMemoryRestriction, MoreThreadsKeepSmallerFactors)
{
    QualityDraw settings;
    // Dynamic bytes per cell: 76 * 100 * f^2, 121,600 at factor 4.
    const std::vector<Values> cells(8, Cell(4, 0.0f, 100.0f));
    struct Case
    {
        std::int32_t threads;
        // With eight threads the cells count together: three at factor 2 take 91,200 bytes and
        // five at factor 1 take 38,000. These 129,200 fit, while a fourth cell at 2 would make
        // 152,000. With one thread a single cell's 121,600 fits, and 0 threads give the same
        // result.
        int atTwo, atOne, atFour;
    } cases[] = {{1, 0, 0, 8}, {8, 3, 5, 0}, {0, 0, 0, 8}};
    for (const Case& c : cases)
    {
        Memory::Grid grid = Row(cells);
        Memory::RestrictMemoryConsumption(grid, 130000.0f, c.threads, {}, 0u);
        const std::vector<std::int32_t> f = Factors(grid);
        EXPECT_EQ(c.atFour, std::count(f.begin(), f.end(), 4)) << c.threads;
        EXPECT_EQ(c.atTwo, std::count(f.begin(), f.end(), 2)) << c.threads;
        EXPECT_EQ(c.atOne, std::count(f.begin(), f.end(), 1)) << c.threads;
    }
}

TEST(RefineMemoryRestriction, FaceGroupEndsAtItsSmallestFactor)
{
    QualityDraw settings;
    // Dynamic bytes at factor 4: 121,600 and 12,160; only the first is halved.
    struct Case
    {
        // A group is a run of cell indices closed by -1 or by the end of the list. Cell 0 falls to
        // 2, and its partner follows although its own bytes are small.
        Memory::Groups groups;
        std::vector<std::int32_t> factors;
    } cases[] = {
        {{}, {2, 4, 4}},
        {{0, 1, -1}, {2, 2, 4}},
        {{1, 0}, {2, 2, 4}},
        {{2, -1, 1, 0, -1}, {2, 2, 4}},
    };
    for (const Case& c : cases)
    {
        Memory::Grid grid = Row({Cell(4, 0.0f, 100.0f), Cell(4, 0.0f, 10.0f), Cell(4, 0.0f, 10.0f)});
        Memory::RestrictMemoryConsumption(grid, 50000.0f, 1, c.groups, 0u);
        EXPECT_EQ(c.factors, Factors(grid)) << c.groups.size();
    }

    // The static step alone also equalises.
    Memory::Grid grid = Row({Cell(8, 100.0f, 0.0f), Cell(8, 10.0f, 0.0f)});
    std::vector<Memory::Estimate> entries;
    Memory::LimitByStaticMemory(grid, entries, 500000.0f, {0, 1, -1});
    EXPECT_EQ((std::vector<std::int32_t>{2, 2}), Factors(grid));
    EXPECT_EQ(32, grid.elements[1].maxFactor) << "equalising leaves the caps";
}

TEST(RefineMemoryRestriction, EqualizeGroupFactors)
{
    ScopedValue<std::int32_t> cap(qnvEngineDebug::GetInstance()->m_MaxRefineFactor.value, 32);
    const std::vector<Values> cells = {Cell(2, 0, 0), Cell(8, 0, 0), Cell(4, 0, 0), Cell(1, 0, 0),
                                       Cell(64, 0, 0)};
    struct Case
    {
        // Mode 1 takes the group's largest factor, mode 0 the smallest but no more than the cap:
        // the lone 64 in {4, -1} becomes 32. Outside a group the 64 stays, and empty groups change
        // nothing.
        Memory::Groups groups;
        std::int32_t mode;
        std::vector<std::int32_t> factors;
    } cases[] = {
        {{0, 1, -1, 2, 3}, 1, {8, 8, 4, 4, 64}}, {{0, 1, -1, 2, 3}, 0, {2, 2, 1, 1, 64}},
        {{4, -1}, 0, {2, 8, 4, 1, 32}},          {{1, 4, -1}, 0, {2, 8, 4, 1, 8}},
        {{-1, -1}, 0, {2, 8, 4, 1, 64}},
    };
    for (const Case& c : cases)
    {
        Memory::Grid grid = Row(cells);
        Memory::EqualizeGroupFactors(grid, c.groups, c.mode);
        EXPECT_EQ(c.factors, Factors(grid)) << c.mode;
    }
}

TEST(RefineMemoryRestriction, FactorCapAndMegabytes)
{
    struct Case
    {
        // The setting is rounded up to a power of two and is at least 2, so 6 gives 8 and -4 gives
        // 2.
        std::int32_t setting, cap;
    } cases[] = {{32, 32}, {6, 8}, {2, 2}, {1, 2}, {0, 2}, {-4, 2}, {33, 64}};
    for (const Case& c : cases)
    {
        ScopedValue<std::int32_t> cap(qnvEngineDebug::GetInstance()->m_MaxRefineFactor.value, c.setting);
        EXPECT_EQ(c.cap, Memory::GetFactorCap()) << c.setting;
    }
    EXPECT_EQ(0, Memory::ToMegabytes(524287.0f));
    // Exactly half a megabyte rounds up to 1; one byte less gives 0.
    EXPECT_EQ(1, Memory::ToMegabytes(524288.0f));
    EXPECT_EQ(3, Memory::ToMegabytes(3.0f * 1048576.0f));
}
} // namespace stock_refine_memory_test
