#pragma once
// The scan conversion with a normal per vertex: the three vertex normals are
// interpolated linearly over the triangle's projection (barycentric in the
// caller's vertex order) and handed to AddPointAt as they come, not made
// unit, so normals of different length weigh as they are. The normal
// advances by constant gradients per column and row. Vertices come in the
// direction's own axis order (first grid axis, second grid axis, nail) in
// world units and are always translated by the origins and the height offset.
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldRasterizer.h>

namespace Ardeval
{
class qnTriangleToHeightFieldSmoothedRasterizer
    : public qnTriangleToHeightFieldRasterizer<qnTriangleToHeightFieldSmoothedRasterizer>
{
public:
    using Base = qnTriangleToHeightFieldRasterizer<qnTriangleToHeightFieldSmoothedRasterizer>;
    using Point = cadcam::qnTPoint3d<float>;

    qnTriangleToHeightFieldSmoothedRasterizer(const Scaling& columns, const Scaling& rows,
                                              const FieldInterleaving& rowDivision, float heightOffset)
        : Base(columns, rows, rowDivision, true, heightOffset)
    {
    }
    qnTriangleToHeightFieldSmoothedRasterizer(const qnTriangleToHeightFieldSmoothedRasterizer& other)
        : Base(other)
    {
    }

    void RasterizeTriangle(const Point& p0, const Point& p1, const Point& p2, const Point& n0, const Point& n1,
                           const Point& n2);
    void RasterizeTriangle(const Point (&vertices)[3], const Point (&normals)[3])
    {
        RasterizeTriangle(vertices[0], vertices[1], vertices[2], normals[0], normals[1], normals[2]);
    }

    const double (&GetVertexNormal(int k) const)[3] { return m_vertexNormal[k]; }

private:
    struct NormalSink
    {
        qnTriangleToHeightFieldSmoothedRasterizer& r;
        void Column(std::int64_t i, std::int64_t j)
        {
            for (int c = 0; c < 3; ++c)
                r.m_sampleNormal[c] = r.m_originNormal[c] + double(i) * r.m_gradientI[c] + double(j) * r.m_gradientJ[c];
        }
        void Node(std::int32_t i, std::int32_t j, double z)
        {
            const float normal[3] = {static_cast<float>(r.m_sampleNormal[0]), static_cast<float>(r.m_sampleNormal[1]),
                                     static_cast<float>(r.m_sampleNormal[2])};
            r.AddPointAt(i, j, static_cast<float>(z), normal);
        }
        void NextRow()
        {
            for (int c = 0; c < 3; ++c)
                r.m_sampleNormal[c] += r.m_gradientJ[c];
        }
    };

    double m_vertexNormal[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    // The normal extrapolated to grid position (0, 0), its gradients, the current sample's.
    double m_originNormal[3] = {0.0, 0.0, 0.0};
    double m_gradientI[3] = {0.0, 0.0, 0.0};
    double m_gradientJ[3] = {0.0, 0.0, 0.0};
    double m_sampleNormal[3] = {0.0, 0.0, 0.0};
};
} // namespace Ardeval
