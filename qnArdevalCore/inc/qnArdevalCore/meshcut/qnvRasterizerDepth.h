#pragma once
// The callback through which a triangle rasteriser reports the grid nodes a
// triangle covers to the list surface it fills: x along the first grid axis,
// y along the second (whole numbers carried as floats). AddElementAt adds a
// surface element at the depth; SetDefaultNailAt and SetMaxNailAt mark the
// lower and the upper cap of full material at the node.
namespace Ardeval
{
struct qnvVertexData;

namespace detail
{
class qnvRasterizerDepth
{
public:
    virtual ~qnvRasterizerDepth() = default;
    virtual void AddElementAt(float x, float y, float depth, const qnvVertexData* data) = 0;
    virtual void SetDefaultNailAt(float x, float y) = 0;
    virtual void SetMaxNailAt(float x, float y) = 0;
};
} // namespace detail
} // namespace Ardeval
