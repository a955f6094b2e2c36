#include <qnArdevalCore/meshcut/qnvFieldWorkpieceRasterizer.h>

#include <mesh/qnTMesh.h>
#include <misc/qnIProgressHandlerBase.h>

#include <cmath>

namespace Ardeval
{
qnvFieldWorkpiece::Rasterizer<1>::Rasterizer(const cadcam::qnTMesh<float>& mesh, qnvFieldWorkpiece& workpiece,
                                             qnIProgressHandlerBase* progress)
    : qnTriangleToHeightFieldRasterizer(workpiece.GetNailCountX(), workpiece.GetNailCountY()), m_mesh(mesh),
      m_workpiece(workpiece), m_progress(progress)
{
}

void qnvFieldWorkpiece::Rasterizer<1>::Rasterize()
{
    m_workpiece.FlushPendingCuts();
    m_workpiece.ClearForRasterisation();
    const qnvHeightField2d& field = m_workpiece.GetHeightField();
    const ArdevalUtil::qnFieldCoordinateScaling& sx = field.GetScalingX();
    const ArdevalUtil::qnFieldCoordinateScaling& sy = field.GetScalingY();
    // A grid axis of zero spacing has all its nails at one coordinate.
    const double ix = sx.spacing != 0.0f ? 1.0 / double(sx.spacing) : 0.0;
    const double iy = sy.spacing != 0.0f ? 1.0 / double(sy.spacing) : 0.0;
    const double base = field.GetBaseHeight();
    const auto& triangles = m_mesh.GetTriangles();
    if (m_progress != nullptr)
        m_progress->SetStepCount(static_cast<std::uint32_t>(triangles.size()));
    for (std::size_t t = 0; t < triangles.size(); ++t)
    {
        cadcam::qnTPoint3d<double> world[3];
        cadcam::qnTPoint3d<double> grid[3];
        for (int k = 0; k < 3; ++k)
        {
            const cadcam::qnTPoint3d<float>& p = m_mesh.GetTriangleVertex(t, static_cast<std::size_t>(k));
            world[k] = cadcam::qnTPoint3d<double>(p.x, p.y, p.z);
            grid[k] = cadcam::qnTPoint3d<double>((p.x - double(sx.origin)) * ix, (p.y - double(sy.origin)) * iy,
                                                 p.z - base);
        }
        const cadcam::qnTPoint3d<double> a = world[1] - world[0], b = world[2] - world[0];
        double n[3] = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        AttributeVertex vertex[3];
        for (int k = 0; k < 3; ++k)
        {
            vertex[k].x = grid[k].x;
            vertex[k].y = grid[k].y;
            for (int c = 0; c < 3; ++c)
                vertex[k].values[c] = length > 0.0 ? n[c] / length : (c == 2 ? 1.0 : 0.0);
        }
        SetAttributeTriangle(vertex[0], vertex[1], vertex[2]);
        ScanTriangle(grid[0], grid[1], grid[2]);
        if (m_progress != nullptr)
            m_progress->Step(1);
    }
}

void qnvFieldWorkpiece::Rasterizer<1>::VisitLatticePoint(std::int32_t i, std::int32_t j, float height,
                                                         const float* attributes)
{
    qnvSurfaceElement& nail = m_workpiece.GetNail(i, j);
    if (!(height > nail.height))
        return;
    nail.height = height;
    for (int k = 0; k < 3; ++k)
        nail.vertexData.normal[k] = attributes[k];
}
} // namespace Ardeval
