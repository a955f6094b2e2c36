#pragma once
// The callback through which a triangle rasteriser reports the grid nodes a
// triangle covers to the list surface it fills: x along the first grid axis,
// y along the second (whole numbers carried as floats). AddElementAt adds a
// surface element at the depth; SetDefaultNailAt and SetMaxNailAt mark the
// lower and the upper cap of full material at the node. The base keeps the
// raster grid the rasteriser works over, set up on construction and copied
// by CopyRasterGrid.
#include <qnArdevalCore/meshcut/qnvRasterGridState.h>

namespace Ardeval
{
struct qnvVertexData;

namespace detail
{
class qnvRasterizerDepth
{
public:
    qnvRasterizerDepth() { InitDepthRasterGrid(m_rasterGrid, 0, 0, 0.0f, {}, {}, nullptr, 0); }
    qnvRasterizerDepth(const qnvRasterizerDepth& other) { CopyRasterGrid(m_rasterGrid, other.m_rasterGrid); }
    qnvRasterizerDepth& operator=(const qnvRasterizerDepth& other)
    {
        CopyRasterGrid(m_rasterGrid, other.m_rasterGrid);
        return *this;
    }
    virtual ~qnvRasterizerDepth() = default;
    virtual void AddElementAt(float x, float y, float depth, const qnvVertexData* data) = 0;
    virtual void SetDefaultNailAt(float x, float y) = 0;
    virtual void SetMaxNailAt(float x, float y) = 0;

    const qnvRasterGridState& GetRasterGrid() const { return m_rasterGrid; }
    // The grid of a rasterisation: countI x countJ nodes over the world box.
    void SetUpRasterGrid(std::int32_t countI, std::int32_t countJ, float height,
                         const qnvRasterGridState::Point& worldMin, const qnvRasterGridState::Point& worldMax,
                         void* target, std::int32_t mode)
    {
        InitDepthRasterGrid(m_rasterGrid, countI, countJ, height, worldMin, worldMax, target, mode);
    }

private:
    qnvRasterGridState m_rasterGrid;
};
} // namespace detail
} // namespace Ardeval
