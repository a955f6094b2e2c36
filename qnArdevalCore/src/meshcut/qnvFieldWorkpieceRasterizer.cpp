#include <qnArdevalCore/meshcut/qnvFieldWorkpieceRasterizer.h>

#include <mesh/qnTMesh.h>
#include <misc/qnIProgressHandlerBase.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ardeval
{
namespace detail
{
FieldRasterizerTarget::FieldRasterizerTarget(qnvFieldWorkpiece& stock)
    : m_stock(&stock), m_heightLimit(stock.GetFieldBox().max.z - stock.GetFieldBox().min.z)
{
}

void FieldRasterizerTarget::WriteNail(qnvSurfaceElement& nail, float height, const float (&normal)[3], float sign)
{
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

void RasterizeMeshTopSurface(const cadcam::qnTMesh<float>& mesh, qnvFieldWorkpiece& stock,
                             qnIProgressHandlerBase* progress)
{
    stock.FlushPendingCuts();
    stock.ClearForRasterisation();
    const qnvHeightField2d& field = stock.GetHeightField();
    const double originX = field.GetScalingX().origin;
    const double originY = field.GetScalingY().origin;
    const double base = field.GetBaseHeight();
    qnvFieldWorkpiece::Rasterizer<2> rasterizer(stock);
    // The top surface may stand above the field box as before.
    rasterizer.SetHeightLimit(std::numeric_limits<float>::max());
    const auto& triangles = mesh.GetTriangles();
    if (progress != nullptr)
        progress->SetStepCount(static_cast<std::uint32_t>(triangles.size()));
    auto& vertices = rasterizer.Vertices();
    for (std::size_t t = 0; t < triangles.size(); ++t)
    {
        cadcam::qnTPoint3d<double> world[3];
        for (int k = 0; k < 3; ++k)
        {
            const cadcam::qnTPoint3d<float>& p = mesh.GetTriangleVertex(t, static_cast<std::size_t>(k));
            world[k] = cadcam::qnTPoint3d<double>(p.x, p.y, p.z);
            vertices[k] = rasterizer.ToGrid(cadcam::qnTPoint3d<double>(p.x - originX, p.y - originY, p.z - base));
        }
        const cadcam::qnTPoint3d<double> a = world[1] - world[0], b = world[2] - world[0];
        const double n[3] = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Rasterizer<2> stores the negated normal: hand it the inward one.
        if (length > 0.0)
            rasterizer.SetTriangleNormal(static_cast<float>(-n[0] / length), static_cast<float>(-n[1] / length),
                                         static_cast<float>(-n[2] / length));
        else
            rasterizer.SetTriangleNormal(0.0f, 0.0f, -1.0f);
        rasterizer.Rasterize(vertices[0], vertices[1], vertices[2]);
        if (progress != nullptr)
            progress->Step(1);
    }
}
} // namespace Ardeval
