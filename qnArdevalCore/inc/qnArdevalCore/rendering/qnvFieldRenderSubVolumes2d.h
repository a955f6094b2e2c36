#pragma once
// The 2-D grid of square blocks (edge x edge nails) over the two axes of the
// rotational field's profile plane (axial x radial), with per block the
// marks that say whether the block must be rebuilt and whether the render
// target holds its groups. Block (i, j) is record i + j x (blocks along
// axis 1). Each axis keeps its field scaling with its block division
// (SubVolumeAxis: edge, count = ceil(nails / edge), size, extent).
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ardeval
{
// One block of a 2-D render grid; a new block must be built and has no groups.
struct qnvOpenGLRenderSubVolume
{
    std::uint8_t reserved[3] = {0, 0, 0};
    // Nothing to draw in the block.
    std::uint8_t skip = 0;
    std::uint8_t changed = 1;
    // The render target holds no group of the block.
    std::uint8_t groupsAbsent = 1;
    // Set together with changed.
    std::uint8_t changedAgain = 1;
    std::int32_t resourceId = -1;
    std::int32_t counters[2] = {0, 0};
    std::uint32_t word = 0;
};

template <typename S1, typename S2, typename Record> class qnvFieldSubVolumes2d
{
public:
    qnvFieldSubVolumes2d(const S1& scaling1, const S2& scaling2, std::int32_t edge1, std::int32_t edge2)
        : axis1(SubVolumeAxis::Divide(scaling1, edge1)), axis2(SubVolumeAxis::Divide(scaling2, edge2)),
          fieldScaling1(scaling1), fieldScaling2(scaling2)
    {
        const std::int64_t n1 = axis1.count > 0 ? axis1.count : 0, n2 = axis2.count > 0 ? axis2.count : 0;
        records.resize(static_cast<std::size_t>(n1 * n2));
    }
    virtual ~qnvFieldSubVolumes2d() = default;

    std::int32_t GetCount1() const { return axis1.count; }
    std::int32_t GetCount2() const { return axis2.count; }
    std::size_t GetIndex(std::int32_t i, std::int32_t j) const
    {
        return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(axis1.count);
    }
    Record& operator()(std::int32_t i, std::int32_t j) { return records[GetIndex(i, j)]; }
    const Record& operator()(std::int32_t i, std::int32_t j) const { return records[GetIndex(i, j)]; }

    std::vector<Record> records;
    SubVolumeAxis axis1;
    SubVolumeAxis axis2;
    S1 fieldScaling1;
    S2 fieldScaling2;
};

class qnvFieldRenderSubVolumes2d
    : public qnvFieldSubVolumes2d<ArdevalUtil::qnFieldCoordinateScaling, ArdevalUtil::qnFieldCoordinateScaling,
                                  qnvOpenGLRenderSubVolume>
{
public:
    using qnvFieldSubVolumes2d::qnvFieldSubVolumes2d;
    ~qnvFieldRenderSubVolumes2d() override = default;

    void MarkChanged(std::int32_t i, std::int32_t j)
    {
        qnvOpenGLRenderSubVolume& r = (*this)(i, j);
        r.changed = 1;
        r.changedAgain = 1;
    }
};
} // namespace Ardeval
