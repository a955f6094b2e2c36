#pragma once
// The nail-neighbour adapter of the 3-axis stock: built by the stock from its
// nail counts, height, field corners (0, 0, 0) and (size x, size y, size z),
// its element array and a mode, and owned by it through an auto pointer. This
// form keeps what it is built from; linking neighbouring nails comes with the
// nail-neighbour code.
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
struct qnvHeightFieldNeighbourAdapter
{
    std::int32_t nailsX = 0;
    std::int32_t nailsY = 0;
    float height = 0.0f;
    cadcam::qnTPoint3d<float> low{0.0f, 0.0f, 0.0f};
    cadcam::qnTPoint3d<float> high{0.0f, 0.0f, 0.0f};
    const std::vector<qnvSurfaceElement>* elements = nullptr;
    std::int32_t mode = 0;
};
} // namespace Ardeval
