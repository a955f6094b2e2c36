#pragma once
// Lowers the refine factors a selection chose until the refined sub-volumes
// fit a memory budget, and keeps the members of a flat-face group at one
// factor. Costs grow with the square of the factor, so every step halves the
// factor of the currently most expensive sub-volume.
#include <qnArdevalCore/simulation/StockRefineDetection.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class StockRefineMemory
{
public:
    using Grid = StockRefineFeatureDetection::RefineValuesGrid;
    using Cell = StockRefineFeatureDetection::RefineValues;

    struct Estimate
    {
        float bytes = 0.0f;
        Cell* cell = nullptr;
    };

    // Each face group is a run of cell indices closed by a negative entry;
    // the last run need not be closed.
    using Groups = std::vector<std::int32_t>;

    // A budget of 0 restricts nothing. baseTriangleCount is what the stock's
    // renderer already holds; when it alone exceeds the budget nothing is
    // refined.
    static void RestrictMemoryConsumption(Grid& grid, float budget, std::int32_t threadCount,
                                          const Groups& groups, std::uint64_t baseTriangleCount);
    static void LimitByStaticMemory(Grid& grid, std::vector<Estimate>& staticEntries, float budget,
                                    const Groups& groups);
    static void LimitByDynamicMemory(Grid& grid, std::vector<Estimate>& staticEntries, float budget,
                                     std::int32_t threadCount, const Groups& groups);
    // mode 1 raises every run to its largest factor, mode 0 lowers it to its smallest.
    static void EqualizeGroupFactors(Grid& grid, const Groups& groups, std::int32_t mode);

    // max(2, MaxRefineFactor rounded up to a power of two); 2 when the setting is below 2.
    static std::int32_t GetFactorCap();
    // Whole megabytes, rounded to nearest.
    static std::int64_t ToMegabytes(float bytes);
};
} // namespace Ardeval
