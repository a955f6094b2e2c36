#pragma once
// The scan conversion every triangle-to-height-field rasteriser shares: which
// lattice points (i, j) of a grid a triangle covers, in which order, and what
// height and interpolated attributes each receives. Triangles come in grid
// index units (x = i, y = j at the nails).
//
// Coverage is half-open: a point belongs to the triangle when p0.x <= i <
// p2.x (points sorted by (x, y)) and lower(i) <= j < upper(i), the chains
// evaluated in 32.32 fixed point with every fraction rounded up, so a point
// on an edge shared by two triangles is reported once. Points are visited
// column by column (increasing i), rows increasing within a column; only
// 0 <= i < countI, 0 <= j < countJ are reported, and the heights and
// attributes of a reported point do not depend on the grid size. Triangles
// with no area in the grid plane, or with a coordinate that is not finite or
// beyond 2^40, report nothing.
//
// Attributes: three values per vertex of the attribute triangle that the
// specialisation sets, interpolated linearly over the plane (constant when
// that triangle has no area).
#include <cadcam/qnTPoint.h>

#include <cstdint>

namespace Ardeval
{
class qnTriangleToHeightFieldRasterizer
{
public:
    struct AttributeVertex
    {
        double x = 0.0;
        double y = 0.0;
        double values[3] = {0.0, 0.0, 0.0};
    };

    qnTriangleToHeightFieldRasterizer(std::int32_t countI, std::int32_t countJ) : m_countI(countI), m_countJ(countJ)
    {
    }
    virtual ~qnTriangleToHeightFieldRasterizer() = default;

    // Called once per covered lattice point inside the grid; the attributes
    // are valid during the call only.
    virtual void VisitLatticePoint(std::int32_t i, std::int32_t j, float height, const float* attributes) = 0;

    void ScanTriangle(const cadcam::qnTPoint3d<double>& p, const cadcam::qnTPoint3d<double>& q,
                      const cadcam::qnTPoint3d<double>& r);

    void SetAttributeTriangle(const AttributeVertex& a, const AttributeVertex& b, const AttributeVertex& c);
    void SetGridSize(std::int32_t countI, std::int32_t countJ)
    {
        m_countI = countI;
        m_countJ = countJ;
    }
    std::int32_t GetCountI() const { return m_countI; }
    std::int32_t GetCountJ() const { return m_countJ; }
    // The unit normal of the last scanned triangle.
    const double (&GetPlaneNormal() const)[3] { return m_planeNormal; }
    std::int32_t GetCurrentColumn() const { return m_column; }
    std::int32_t GetCurrentRow() const { return m_row; }

private:
    std::int32_t m_countI;
    std::int32_t m_countJ;
    AttributeVertex m_attributeTriangle[3];
    double m_planeNormal[3] = {0.0, 0.0, 0.0};
    std::int32_t m_column = 0;
    std::int32_t m_row = 0;
    // Attribute k at (x, y): value0[k] + x dx[k] + y dy[k].
    double m_value0[3] = {0.0, 0.0, 0.0};
    double m_dx[3] = {0.0, 0.0, 0.0};
    double m_dy[3] = {0.0, 0.0, 0.0};
    float m_attributes[3] = {0.0f, 0.0f, 0.0f};
};
} // namespace Ardeval
