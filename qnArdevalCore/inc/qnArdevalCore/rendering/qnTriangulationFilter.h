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

struct qnTriangulationFilter
{
    misc::qnAutoPointer<qnCubeFilterBase> cubeFilter;
    misc::qnAutoPointer<qnBasicEdgeVertexDataFilter> edgeVertexDataFilter;
    misc::qnAutoPointer<qnBasicCycleFilter> cycleFilter;
};

class qnvExtFieldWorkpiece;

// The cube, edge-vertex and cycle filters of a stock over unbounded index
// ranges: none of the three until the stock's filters (section planes,
// clipping) are kept by the render management.
inline qnTriangulationFilter CreateEdgeVertexDataFilter(const qnvExtFieldWorkpiece&)
{
    return qnTriangulationFilter();
}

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
