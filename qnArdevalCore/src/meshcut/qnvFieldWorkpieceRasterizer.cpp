/*
 * Lets a triangle rasterizer write its hits into the height field of a workpiece. Both Rasterizer
 * constructors take the grid scaling from that height field, and WriteNail stores the hits.
 */
#include <qnArdevalCore/meshcut/qnvFieldWorkpieceRasterizer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ardeval
{
namespace detail
{
// Keeps a pointer to the stock, which must outlive the target, and reads the height limit just
// once.
FieldRasterizerTarget::FieldRasterizerTarget(qnvFieldWorkpiece& stock)
    : m_stock(&stock), m_heightLimit(stock.GetFieldBox().max.z - stock.GetFieldBox().min.z)
{
}

void FieldRasterizerTarget::WriteNail(qnvSurfaceElement& nail, float height, const float (&normal)[3], float sign)
{
    // Heights above the stock box's z extent are cut back to it: 12 becomes 10 in a box 10 high.
    nail.height = std::min(height, m_heightLimit);
    qnvVertexData& data = nail.vertexData;
    data.deviation = -1;
    for (int k = 0; k < 3; ++k)
        data.normal[k] = sign * normal[k];
    data.stamp = 0;
    data.chunkId = -1;
    data.flag0 = data.flag1 = data.flag2 = 0;
    data.auxId = -1;
    m_stock->SetChanged(true);
}
} // namespace detail

qnvFieldWorkpiece::Rasterizer<1>::Rasterizer(qnvFieldWorkpiece& stock)
    : qnTriangleToHeightFieldRasterizer(stock.GetHeightField().GetScalingX(), stock.GetHeightField().GetScalingY(),
                                        false, 0.0),
      FieldRasterizerTarget(stock)
{
}

qnvFieldWorkpiece::Rasterizer<2>::Rasterizer(qnvFieldWorkpiece& stock)
    : qnTriangleToHeightFieldRasterizer(stock.GetHeightField().GetScalingX(), stock.GetHeightField().GetScalingY(),
                                        false, 0.0),
      FieldRasterizerTarget(stock)
{
}

} // namespace Ardeval
