/*
 * Turns a triangle with one normal per corner into height field samples that carry an interpolated
 * normal. The corners are brought to grid coordinates, and the barycentric weights are reduced to
 * their value at the grid origin plus one gradient per grid direction. Both are blended with the
 * corner normals before the scan starts. The scan's sink is built on this object, so these members
 * have to be complete by then.
 */
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldSmoothedRasterizer.h>

namespace Ardeval
{
void qnTriangleToHeightFieldSmoothedRasterizer::RasterizeTriangle(const Point& p0, const Point& p1, const Point& p2,
                                                                  const Point& n0, const Point& n1, const Point& n2)
{
    const Point* points[3] = {&p0, &p1, &p2};
    const Point* normals[3] = {&n0, &n1, &n2};
    for (int k = 0; k < 3; ++k)
    {
        m_vertices[k] = ToGrid(GridPoint(points[k]->x, points[k]->y, points[k]->z));
        m_vertexNormal[k][0] = normals[k]->x;
        m_vertexNormal[k][1] = normals[k]->y;
        m_vertexNormal[k][2] = normals[k]->z;
    }
    // Barycentric weights in the caller's order: their values at (0, 0) and gradients.
    const double x0 = m_vertices[0].x, y0 = m_vertices[0].y;
    const double x1 = m_vertices[1].x, y1 = m_vertices[1].y;
    const double x2 = m_vertices[2].x, y2 = m_vertices[2].y;
    const double det = (y0 - y2) * (x2 - x1) + (x0 - x2) * (y1 - y2);
    double di[3] = {0.0, 0.0, 0.0}, dj[3] = {0.0, 0.0, 0.0}, at0[3] = {1.0, 0.0, 0.0};
    // Without area in the grid plane there are no gradients: the weights stay 1, 0, 0 and the
    // first corner's normal holds throughout. For (0,0), (2,0), (0,2) det is 4, di is -0.5, 0.5, 0
    // and at0 is 1, 0, 0.
    if (det != 0.0)
    {
        di[0] = (y1 - y2) / det;
        di[1] = (y2 - y0) / det;
        di[2] = -di[0] - di[1];
        dj[0] = (x2 - x1) / det;
        dj[1] = (x0 - x2) / det;
        dj[2] = -dj[0] - dj[1];
        at0[0] = ((x2 - x1) * (0.0 - y2) + (y1 - y2) * (0.0 - x2)) / det;
        at0[1] = ((y2 - y0) * (0.0 - x2) + (x0 - x2) * (0.0 - y2)) / det;
        at0[2] = 1.0 - at0[0] - at0[1];
    }
    for (int c = 0; c < 3; ++c)
    {
        m_originNormal[c] = at0[0] * m_vertexNormal[0][c] + at0[1] * m_vertexNormal[1][c] + at0[2] * m_vertexNormal[2][c];
        m_gradientI[c] = di[0] * m_vertexNormal[0][c] + di[1] * m_vertexNormal[1][c] + di[2] * m_vertexNormal[2][c];
        m_gradientJ[c] = dj[0] * m_vertexNormal[0][c] + dj[1] * m_vertexNormal[1][c] + dj[2] * m_vertexNormal[2][c];
    }
    NormalSink sink{*this};
    Scan(m_vertices[0], m_vertices[1], m_vertices[2], false, sink);
}
} // namespace Ardeval
