/*
 * Lowers the refinement factors of a grid until the estimated memory fits a budget. The unrefined
 * stock is weighed first; if it fits, an optional static pass and then a dynamic pass follow. Both
 * keep a heap of estimates, halve the factor of the costliest cell and charge it a quarter, until
 * the sum fits. The static entries are handed on to the dynamic pass, which charges both kinds
 * together. The entries point into the grid, so its elements must not move meanwhile.
 */
#include <qnArdevalCore/simulation/StockRefineMemory.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Estimate = StockRefineMemory::Estimate;

// With less-than as the order, the standard heap functions keep the largest estimate in front,
// which is the one to cut first.
bool LessBytes(const Estimate& a, const Estimate& b)
{
    return a.bytes < b.bytes;
}

// Adds the first count entries as they lie in the vector; count must not exceed its size.
float Sum(const std::vector<Estimate>& entries, std::size_t count)
{
    float total = 0.0f;
    for (std::size_t k = 0; k < count; ++k)
        total += entries[k].bytes;
    return total;
}

// The maximum comes down with the factor, so code that checks maxFactor before raising cannot undo
// the cut: 8 becomes 4 with a maximum of 4.
void Halve(StockRefineFeatureDetection::RefineValues& cell)
{
    cell.factor /= 2;
    cell.maxFactor = cell.factor;
}
} // namespace

// Rounds to the nearest megabyte: 1572864 bytes are 1.5 MB and give 2.
std::int64_t StockRefineMemory::ToMegabytes(float bytes)
{
    return static_cast<std::int64_t>(std::floor(double(bytes) / 1048576.0 + 0.5));
}

// The highest factor setting rounded up to a power of two, and at least 2: 6 gives 8, while 0 and
// 1 give 2. The bound in the loop keeps the doubling from overflowing.
std::int32_t StockRefineMemory::GetFactorCap()
{
    const std::int32_t setting = qnvEngineDebug::GetInstance()->m_MaxRefineFactor.value;
    std::int32_t p = 1;
    if (setting >= 2)
        while (p < setting && p < (1 << 30))
            p *= 2;
    return std::max(2, p);
}

void StockRefineMemory::RestrictMemoryConsumption(Grid& grid, float budget, std::int32_t threadCount,
                                                  const Groups& groups, std::uint64_t baseTriangleCount)
{
    // A budget of zero means no limit, and the grid stays as it is.
    if (budget == 0.0f)
        return;
    QNV_DEBUG_LINE(L"RestrictMemoryConsumption to " << ToMegabytes(budget) << L" MB");
    const float baseCost = float(baseTriangleCount) * BytesPerTriangle();
    // If the unrefined stock alone is over the budget, no refinement is affordable. Every cell
    // goes to 1, maximum included, and the passes are not needed.
    if (baseCost > budget)
    {
        for (Cell& cell : grid.elements)
            cell.factor = cell.maxFactor = 1;
        return;
    }
    // Stays empty when the setting is off, and the dynamic pass then charges nothing for static
    // memory.
    std::vector<Estimate> staticEntries;
    if (qnvEngineDebug::GetInstance()->m_UseQualityDrawForSTL.value)
        LimitByStaticMemory(grid, staticEntries, budget, groups);
    LimitByDynamicMemory(grid, staticEntries, budget, threadCount, groups);
}

void StockRefineMemory::LimitByStaticMemory(Grid& grid, std::vector<Estimate>& entries, float budget,
                                            const Groups& groups)
{
    entries.clear();
    for (Cell& cell : grid.elements)
        if (cell.factor > 1)
            entries.push_back({cell.EstimateTriangleMemory(), &cell});
    std::make_heap(entries.begin(), entries.end(), LessBytes);
    float total = Sum(entries, entries.size());
    while (total > budget && !entries.empty())
    {
        std::pop_heap(entries.begin(), entries.end(), LessBytes);
        Estimate largest = entries.back();
        entries.pop_back();
        total -= largest.bytes;
        // A cell of 400 bytes at factor 4 comes back with 100 at factor 2, then with 25 at factor
        // 1. When it is taken once more it cannot be halved, so it drops out and its bytes leave
        // the total.
        if (largest.cell->factor >= 2)
        {
            Halve(*largest.cell);
            largest.bytes *= 0.25f;
            total += largest.bytes;
            entries.push_back(largest);
            std::push_heap(entries.begin(), entries.end(), LessBytes);
        }
    }
    QNV_DEBUG_LINE(L"static memory estimate = " << ToMegabytes(total) << L" MB");
    // Mode 0 takes the lowest factor of each group, so this step does not raise what was just cut.
    EqualizeGroupFactors(grid, groups, 0);
}

void StockRefineMemory::LimitByDynamicMemory(Grid& grid, std::vector<Estimate>& statics, float budget,
                                             std::int32_t threadCount, const Groups& groups)
{
    std::vector<Estimate> dynamics;
    for (Cell& cell : grid.elements)
        if (cell.factor > 1)
            dynamics.push_back({cell.EstimateMemory(), &cell});
    std::make_heap(dynamics.begin(), dynamics.end(), LessBytes);
    std::make_heap(statics.begin(), statics.end(), LessBytes);
    float staticTotal = Sum(statics, statics.size());
    float dynamicTotal = 0.0f;
    // A negative thread count is treated as zero, which leaves only the static part to be charged.
    const std::size_t lanes = std::size_t(std::max(0, threadCount));
    for (;;)
    {
        // The running tasks each hold one refined stock: count the largest few.
        dynamicTotal = Sum(dynamics, std::min(lanes, dynamics.size()));
        // The loop must end, since each further round either halves a factor or removes an entry
        // for good.
        if (staticTotal + dynamicTotal <= budget || dynamics.empty())
            break;
        std::pop_heap(dynamics.begin(), dynamics.end(), LessBytes);
        Estimate largest = dynamics.back();
        dynamics.pop_back();
        // Both lists can hold an entry for the same cell, so a cut has to be charged in both. The
        // cell's address links them.
        auto found = std::find_if(statics.begin(), statics.end(),
                                  [&](const Estimate& e) { return e.cell == largest.cell; });
        // Taken off before the branch; only a cell that is halved adds its reduced share again
        // below.
        if (found != statics.end())
            staticTotal -= found->bytes;
        if (largest.cell->factor < 2)
        {
            if (found != statics.end())
            {
                statics.erase(found);
                // Erasing from the middle breaks the heap order, so it is rebuilt. The iterator is
                // not used afterwards.
                std::make_heap(statics.begin(), statics.end(), LessBytes);
            }
            continue;
        }
        Halve(*largest.cell);
        largest.bytes *= 0.25f;
        dynamics.push_back(largest);
        std::push_heap(dynamics.begin(), dynamics.end(), LessBytes);
        if (found != statics.end())
        {
            found->bytes *= 0.25f;
            staticTotal += found->bytes;
            std::make_heap(statics.begin(), statics.end(), LessBytes);
        }
    }
    QNV_DEBUG_LINE(L"static memory estimate: " << ToMegabytes(staticTotal) << L" MB + dynamic: "
                                               << ToMegabytes(dynamicTotal) << L" MB = "
                                               << ToMegabytes(staticTotal + dynamicTotal) << L" MB");
    EqualizeGroupFactors(grid, groups, 0);
}

// Brings the members of each group to one factor. The groups lie in one flat list of cell indices,
// each closed by a negative entry: 3, 7, -1, 2, 5, -1 holds two groups. For factors 2 and 8, mode
// 1 gives both 8 and any other mode gives both 2. The maximum factors are not touched.
void StockRefineMemory::EqualizeGroupFactors(Grid& grid, const Groups& groups, std::int32_t mode)
{
    const std::int32_t cap = GetFactorCap();
    std::size_t start = 0;
    while (start < groups.size())
    {
        std::size_t end = start;
        while (end < groups.size() && groups[end] >= 0)
            ++end;
        // Since low starts at the cap, a group whose factors all lie above the cap is brought down
        // to it in mode 0. An empty group leaves the two values unequal, but then the loop has
        // nothing to write.
        std::int32_t high = 1, low = cap;
        for (std::size_t k = start; k < end; ++k)
        {
            const std::int32_t f = grid.elements[std::size_t(groups[k])].factor;
            high = std::max(high, f);
            low = std::min(low, f);
        }
        if (high != low)
            for (std::size_t k = start; k < end; ++k)
                grid.elements[std::size_t(groups[k])].factor = mode == 1 ? high : low;
        start = end + 1;
    }
}
} // namespace Ardeval
