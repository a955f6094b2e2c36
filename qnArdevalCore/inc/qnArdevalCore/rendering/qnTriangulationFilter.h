#pragma once
// The filter set of one triangulation of the three-direction stock: a cube
// filter, an edge-vertex data filter and a cycle filter, each possibly empty.
// CubeFilterScope installs a set into a cube-triangle builder for as long as
// it lives and removes it (installs none) when it goes; the set must outlive
// the scope.
//
// The nail box filter keeps the boxes that lie inside three half-open nail
// index ranges: both the first cell (i, j, k) and the far corner
// (i + ni, j + nj, k + nk) must lie in them, so a box whose far corner equals
// a range's end is cut away. It answers in Test; PreTest keeps every box.
#include <qnArdevalCore/triangulation/qnBasicEdgeVertexDataFilter.h>
#include <qnArdevalCore/triangulation/qnCubeFilterBase.h>

#include <qnArdevalGeom/RangeI.h>

#include <misc/qnAutoPointer.h>

#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace Brenvik
{
class CubeTrianglesBuilder;
}

namespace Ardeval
{
class qnCubeFilterNailBox final : public qnCubeFilterBase
{
public:
    qnCubeFilterNailBox(const RangeI& x, const RangeI& y, const RangeI& z) : m_box{x, y, z} {}

    bool PreTest(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
                 std::uint64_t) const override
    {
        return true;
    }
    bool Test(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
              std::uint64_t nk) const override;

    const RangeI& GetRange(int axis) const { return m_box[axis]; }

private:
    RangeI m_box[3];
};

// Keeps the boxes whose highest corner along a direction lies above the best
// height found so far (in PreTest). The maximum is raised by the search
// while other threads test, so it is one atomic word: a test may see a
// slightly older maximum, never a torn one.
class qnCubeFilterMaxHeight final : public qnCubeFilterBase
{
public:
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

    qnCubeFilterMaxHeight(float maximum, const float (&direction)[3], float height, const Scaling& x,
                          const Scaling& y, const Scaling& z);

    bool PreTest(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                 std::uint64_t nk) const override;
    bool Test(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
              std::uint64_t) const override
    {
        return true;
    }

    float GetMaximum() const { return threshold.load(std::memory_order_relaxed); }
    // Raises the maximum to h when h is higher.
    void RaiseMaximum(float h);

    std::atomic<float> threshold;
    float scaledDirection[3];
    float scaledOffset;
};

struct qnTriangulationFilter
{
    misc::qnAutoPointer<qnCubeFilterBase> cubeFilter;
    misc::qnAutoPointer<qnBasicEdgeVertexDataFilter> edgeVertexDataFilter;
    misc::qnAutoPointer<qnBasicCycleFilter> cycleFilter;
};

class qnvExtFieldWorkpiece;
using qnvDiscreteBoundingBox3d = RangeI[3];

// The cube, edge-vertex and cycle filters of a stock over unbounded index
// ranges: none of the three until the stock's filters (section planes,
// clipping) are kept by the render management.
inline qnTriangulationFilter CreateEdgeVertexDataFilter(const qnvExtFieldWorkpiece&)
{
    return qnTriangulationFilter();
}

// The display clipping ("ClipDisplay" with the display limits) and the
// nail box, as one nail box filter; empty when neither limits anything.
misc::qnAutoPointer<qnCubeFilterBase> CreateNailBoxFilter(const qnvExtFieldWorkpiece& stock,
                                                          const qnvDiscreteBoundingBox3d& box);
// Rejects the vertices of hidden chunks (global id 1); empty when none is hidden.
misc::qnAutoPointer<qnBasicEdgeVertexDataFilter> CreateChunkVisibilityFilter(const std::vector<std::int32_t>& ids);
// The filters of the ordinary drawing: the nail box filter, and the hidden
// chunks or, with "HideInitialSurface", the hidden initial surface. The
// stock must have a vertex-data visualiser.
qnTriangulationFilter CreateStandardTriangulationFilter(const qnvExtFieldWorkpiece& stock,
                                                        const qnvDiscreteBoundingBox3d& box);

class CubeFilterScope
{
public:
    CubeFilterScope(Brenvik::CubeTrianglesBuilder& builder, const qnTriangulationFilter& filter);
    ~CubeFilterScope();
    CubeFilterScope(const CubeFilterScope&) = delete;
    CubeFilterScope& operator=(const CubeFilterScope&) = delete;

private:
    Brenvik::CubeTrianglesBuilder& m_builder;
};
} // namespace Ardeval
