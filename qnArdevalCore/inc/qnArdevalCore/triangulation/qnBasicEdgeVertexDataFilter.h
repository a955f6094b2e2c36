#pragma once
// The per-vertex filter of a triangulation: whether one edge vertex (its
// record, possibly null) stays in the result. Owned through
// misc::qnAutoPointer and deleted as its concrete type.
namespace Ardeval
{
struct qnvNailPoint;

class qnBasicEdgeVertexDataFilter
{
public:
    virtual ~qnBasicEdgeVertexDataFilter() = default;
    virtual bool Accept(const qnvNailPoint* vertex) const = 0;
};
} // namespace Ardeval
