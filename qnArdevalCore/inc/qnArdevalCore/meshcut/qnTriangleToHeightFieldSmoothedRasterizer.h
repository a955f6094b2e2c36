#pragma once
// The smoothed triangle rasteriser of mesh-tool cutting: one list-surface
// grid (column axis, one division of the row axis, height offset), triangles
// given in the grid's frame (column coordinate, row coordinate, height) with
// a normal per vertex. Every covered nail of the division receives the
// triangle's height there, less the offset, and the vertex normals
// interpolated over the triangle and made unit (the face normal where they
// cancel). Rows are field rows; coverage is that of the shared scan
// conversion (qnTriangleToHeightFieldRasterizer).
//
// This form interpolates the vertex normals linearly; the mesh-tool
// simulation's own smoothing replaces it.
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldRasterizer.h>
#include <qnArdevalCore/stock/qnvFieldCoordinateInterleavedScaling.h>

namespace Ardeval
{
class qnTriangleToHeightFieldSmoothedRasterizer : public qnTriangleToHeightFieldRasterizer
{
public:
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    using Point = cadcam::qnTPoint3d<float>;

    qnTriangleToHeightFieldSmoothedRasterizer(const Scaling& columns, const Scaling& rows,
                                              const FieldInterleaving& rowDivision, float heightOffset);

    // Normals need not be unit; a zero normal set gives the face normal.
    void RasterizeTriangle(const Point (&vertices)[3], const Point (&normals)[3]);

    // One covered nail: field column and row, height above the offset, unit
    // normal (which the output may change).
    virtual void OutputNail(std::int32_t column, std::int32_t row, float height, float (&normal)[3]) = 0;
    // Around each triangle that reaches the scan conversion.
    virtual void BeginTriangle() {}
    virtual void EndTriangle() {}

    const Scaling& GetColumnScaling() const { return m_columns; }
    const qnvFieldCoordinateInterleavedScaling<Scaling>& GetRowScaling() const { return m_rows; }
    float GetHeightOffset() const { return m_heightOffset; }

private:
    void VisitLatticePoint(std::int32_t i, std::int32_t j, float height, const float* attributes) final;

    Scaling m_columns;
    qnvFieldCoordinateInterleavedScaling<Scaling> m_rows;
    float m_heightOffset;
    double m_inverseColumn;
    double m_inverseRow;
    double m_faceNormal[3] = {0.0, 0.0, 1.0};
};
} // namespace Ardeval
