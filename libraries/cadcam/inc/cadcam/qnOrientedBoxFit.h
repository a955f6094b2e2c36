#pragma once
// Oriented boxes fitted to float point clouds by Wild Magic, and the owned
// point array through which the points are handed over.
#include "geoDef/qnGeoDef.h"
#include "geoDef/qnTBoxBase.h"
#include "cadcam/qnTPoint.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Wm5
{
template <typename Real> class Vector3;
}

namespace cadcam
{
class PointArray
{
public:
    PointArray() = default;
    ~PointArray();
    PointArray(const PointArray&) = delete;
    PointArray& operator=(const PointArray&) = delete;

    // n default points; the old array is freed first. More than an address
    // space can hold throws std::bad_alloc without asking the allocator.
    void Resize(std::size_t n);
    void Assign(const std::vector<qnTPoint3d<float>>& points);

    std::uint64_t GetCount() const { return m_count; }
    const Wm5::Vector3<float>* GetData() const { return m_points; }
    // Range-checked: misc::qnIdxRangeException beyond the count.
    qnTPoint3d<float> GetPoint(std::uint64_t index) const;

private:
    void SetPoint(std::uint64_t index, const qnTPoint3d<float>& point);

    Wm5::Vector3<float>* m_points = nullptr;
    std::uint64_t m_count = 0;
};

// The Gaussian-fit box: origin at the centre, axes i, j, k, and the half-lengths
// along them in the first, second and third extents. No points, no box: an
// empty vector throws misc::qnException and leaves box and frame unchanged.
// Wild Magic's float eigen-solver may not end when the covariance's squares
// overflow or fall below the normal floats (points beyond about 2^31, or a
// needle-thin or tiny cloud); the double fit ends for every finite float input.
void FitOrientedBox(const std::vector<qnTPoint3d<float>>& points, geoDef::qnTBoxBase<float>& box,
                    geoDef::qnTijkCoordSystem3d<float>& frame);
void FitOrientedBox(const std::vector<qnTPoint3d<double>>& points, geoDef::qnTBoxBase<double>& box,
                    geoDef::qnTijkCoordSystem3d<double>& frame);
} // namespace cadcam
