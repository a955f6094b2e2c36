/*
 * Asks a filter about a 2D point by wrapping it in a temporary nail point at height 0; a null
 * filter rejects nothing.
 */
#include <qnArdevalCore/triangulation/qnBasicEdgeVertexDataFilter.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

namespace Ardeval
{
bool IsRejectedByEdgeVertexFilter(const qnBasicEdgeVertexDataFilter* filter, const float (&point)[2],
                                  const qnvVertexData* source)
{
    if (filter == nullptr)
        return false;
    qnvNailPoint datum;
    datum.key = 0;
    datum.index = 0;
    datum.position[0] = point[0];
    datum.position[1] = point[1];
    datum.position[2] = 0.0f;
    if (source != nullptr)
        for (int k = 0; k < 3; ++k)
            datum.normal[k] = source->normal[k];
    datum.colour = 0;
    datum.vertexData = source;
    datum.entry = 1;
    datum.cell = 0;
    // datum is a local, so the filter must not keep its address after the call.
    return !filter->Accept(&datum);
}
} // namespace Ardeval
