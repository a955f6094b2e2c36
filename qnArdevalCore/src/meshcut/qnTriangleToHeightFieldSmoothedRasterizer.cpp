#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldSmoothedRasterizer.h>

#include <cmath>

namespace Ardeval
{
namespace
{
// A grid axis of zero spacing has all its nails at one coordinate.
double Inverse(float spacing)
{
    return spacing != 0.0f ? 1.0 / double(spacing) : 0.0;
}
} // namespace

qnTriangleToHeightFieldSmoothedRasterizer::qnTriangleToHeightFieldSmoothedRasterizer(
    const Scaling& columns, const Scaling& rows, const FieldInterleaving& rowDivision, float heightOffset)
    : qnTriangleToHeightFieldRasterizer(0, 0), m_columns(columns), m_rows(rows, rowDivision),
      m_heightOffset(heightOffset), m_inverseColumn(Inverse(columns.spacing)),
      m_inverseRow(Inverse(m_rows.divisionScaling.spacing))
{
    SetGridSize(columns.count, m_rows.divisionScaling.count);
}

void qnTriangleToHeightFieldSmoothedRasterizer::RasterizeTriangle(const Point (&vertices)[3],
                                                                  const Point (&normals)[3])
{
    const Point a = vertices[1] - vertices[0];
    const Point b = vertices[2] - vertices[0];
    const double n[3] = {double(a.y) * b.z - double(a.z) * b.y, double(a.z) * b.x - double(a.x) * b.z,
                         double(a.x) * b.y - double(a.y) * b.x};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0))
        return;
    for (int k = 0; k < 3; ++k)
        m_faceNormal[k] = n[k] / length;

    const double u0 = m_columns.origin;
    const double v0 = m_rows.divisionScaling.origin;
    cadcam::qnTPoint3d<double> grid[3];
    AttributeVertex attribute[3];
    for (int k = 0; k < 3; ++k)
    {
        grid[k] = cadcam::qnTPoint3d<double>((vertices[k].x - u0) * m_inverseColumn,
                                             (vertices[k].y - v0) * m_inverseRow,
                                             double(vertices[k].z) - m_heightOffset);
        attribute[k].x = grid[k].x;
        attribute[k].y = grid[k].y;
        attribute[k].values[0] = normals[k].x;
        attribute[k].values[1] = normals[k].y;
        attribute[k].values[2] = normals[k].z;
    }
    SetAttributeTriangle(attribute[0], attribute[1], attribute[2]);
    BeginTriangle();
    ScanTriangle(grid[0], grid[1], grid[2]);
    EndTriangle();
}

void qnTriangleToHeightFieldSmoothedRasterizer::VisitLatticePoint(std::int32_t i, std::int32_t j,
                                                                  float height, const float* attributes)
{
    float normal[3] = {attributes[0], attributes[1], attributes[2]};
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length > 1e-12f)
    {
        for (float& c : normal)
            c /= length;
    }
    else
    {
        for (int k = 0; k < 3; ++k)
            normal[k] = static_cast<float>(m_faceNormal[k]);
    }
    OutputNail(i, m_rows.GetFieldRow(j), height, normal);
}
} // namespace Ardeval
