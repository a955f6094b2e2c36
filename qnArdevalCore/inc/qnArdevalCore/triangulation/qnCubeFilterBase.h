#pragma once
// Filters that restrict the surface extraction of the three-direction stock
// to part of it, asked at two levels. A cube filter judges a box of cells by
// its first cell (i, j, k) and its edge lengths (ni, nj, nk): PreTest before
// the box's edge vertices are collected, Test when the box is about to be
// handed to the cube-triangle builder as one cell; true uses the box, and a
// filter without an opinion at one level answers true there. A cycle filter
// judges each finished cycle before it is triangulated; false drops it.
// Filters are owned through misc::qnAutoPointer and deleted as their concrete
// type; they are read-only after construction, so threads may share one.
//
// The plane filter keeps the boxes within tolerance of at least one of a set
// of parallel planes n . p = d (in world coordinates), working in cell-index
// space: its normal carries each axis' spacing and its offsets the field
// origin. The tolerance is 0.05 of the largest spacing, whatever the normal's
// length, so boxes that only touch a plane are kept too; without planes it
// keeps nothing.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cstdint>
#include <vector>

namespace Brenvik
{
class Cycle;
}

namespace Ardeval
{
class qnCubeFilterBase
{
public:
    virtual bool PreTest(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                         std::uint64_t nk) const = 0;
    virtual bool Test(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                      std::uint64_t nk) const = 0;
    // Last, so that the two tests keep their slots.
    virtual ~qnCubeFilterBase() = default;
};

class qnBasicCycleFilter
{
public:
    virtual ~qnBasicCycleFilter() = default;
    virtual bool Accept(const Brenvik::Cycle& cycle) const = 0;
};
} // namespace Ardeval

namespace mesh
{
class qnCubeFilterPlane final : public Ardeval::qnCubeFilterBase
{
public:
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

    // The planes n . p = d for each offset d, over the stock's x, y, z scalings.
    qnCubeFilterPlane(const float (&normal)[3], const std::vector<float>& planeOffsets,
                      const Scaling (&scalings)[3]);

    bool PreTest(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                 std::uint64_t nk) const override;
    bool Test(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
              std::uint64_t) const override
    {
        return true;
    }

    const float* GetScaledNormal() const { return scaledNormal; }
    const std::vector<float>& GetOffsets() const { return offsets; }
    float GetTolerance() const { return tolerance; }

private:
    float scaledNormal[3];
    std::vector<float> offsets;
    float tolerance;
};
} // namespace mesh
