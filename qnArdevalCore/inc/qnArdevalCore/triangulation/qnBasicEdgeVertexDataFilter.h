#pragma once
// The per-vertex filter of a triangulation: whether one edge vertex (its
// record, possibly null) stays in the result. Owned through
// misc::qnAutoPointer and deleted as its concrete type.
namespace Ardeval
{
struct qnvNailPoint;
struct qnvVertexData;

class qnBasicEdgeVertexDataFilter
{
public:
    virtual ~qnBasicEdgeVertexDataFilter() = default;
    virtual bool Accept(const qnvNailPoint* vertex) const = 0;
};

// Whether the filter rejects a point of a 2-D profile (x, y) made from the
// source record: the filter judges the edge vertex {key 0, local id 0,
// position (x, y, 0), the source's normal, colour 0, the source, entry 1,
// cell 0}. No filter rejects nothing.
bool IsRejectedByEdgeVertexFilter(const qnBasicEdgeVertexDataFilter* filter, const float (&point)[2],
                                  const qnvVertexData* source);
} // namespace Ardeval
