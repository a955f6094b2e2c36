/*
 * Turns triangles and quads of data-carrying points into meshes through two builders, both driven
 * as Begin, Add calls, End. The light builder writes three full vertices per triangle; its End
 * optionally exports them and then transforms them in place. The container builder stores points
 * and index triangles, and TakeResultMesh hands over the mesh that End made. In both, m_newStrip
 * at 0 marks a running strip, in which a quad continuing at the same z lengthens the last quad
 * instead of adding one.
 */
#include <qnArdevalCore/triangulation/qnvExtTriangulatorMeshBuilder.h>

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using P3 = cadcam::qnTPoint3d<float>;

// A zero vector stays zero instead of turning into NaN.
void Normalize(float& x, float& y, float& z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f)
        return;
    x /= length;
    y /= length;
    z /= length;
}

void SetNormal(qnvLightVertex& v, const float (&n)[3])
{
    v.nx = n[0];
    v.ny = n[1];
    v.nz = n[2];
}

P3 Position(const qnvLightVertex& v)
{
    return P3(v.x, v.y, v.z);
}
} // namespace

void qnvExtTriangulatorMeshBuilder::End(int) {}

// Crosses the two edges that start at b: a=(0,0,0), b=(1,0,0), c=(1,1,0) gives (0,1,0) x (-1,0,0)
// = (0,0,1). Collinear corners give a zero normal.
void FaceNormal(const qnvLightVertex& a, const qnvLightVertex& b, const qnvLightVertex& c, float (&normal)[3])
{
    const P3 n = (Position(c) - Position(b)).Cross(Position(a) - Position(b));
    normal[0] = n.x;
    normal[1] = n.y;
    normal[2] = n.z;
    Normalize(normal[0], normal[1], normal[2]);
}

// Only stored here and applied by End, which divides the normals by the scale, so no component may
// be zero.
void qnvExtTriangulatorLightMeshBuilder::SetTransform(const float (&scale)[3], const float (&offset)[3])
{
    for (int k = 0; k < 3; ++k)
    {
        m_scale[k] = scale[k];
        m_offset[k] = offset[k];
    }
}

qnvLightVertex qnvExtTriangulatorLightMeshBuilder::MakeLightVertex(const qnvVertexPoint& point) const
{
    qnvLightVertex v;
    v.x = point.point.x;
    v.y = point.point.y;
    v.z = point.point.z;
    qnvColorData color;
    m_visualizer->GetVertexColor(point.data, color);
    v.red = color.red;
    v.green = color.green;
    v.blue = color.blue;
    v.alpha = color.alpha;
    v.nx = point.data.normal[0];
    v.ny = point.data.normal[1];
    v.nz = point.data.normal[2];
    Normalize(v.nx, v.ny, v.nz);
    return v;
}

void qnvExtTriangulatorLightMeshBuilder::Begin()
{
    m_mesh.Clear();
    m_newStrip = 1;
}

void qnvExtTriangulatorLightMeshBuilder::AddTriangle(const qnvVertexPoint& p0, const qnvVertexPoint& p1,
                                                     const qnvVertexPoint& p2)
{
    const qnvVertexDataVisualizer& visualizer = *m_visualizer;
    qnvVertexPoint q0 = p0;
    qnvVertexPoint q1 = p1;
    qnvVertexPoint q2 = p2;
    // A corner takes the data of a corner with a higher tool id but keeps its position. The copies
    // read the unchanged p0 to p2 and so don't chain: ids 5, 5, 7 give all three corners the data
    // of p2.
    const std::int32_t k0 = visualizer.GetToolIdOfMove(p0.data.GetMoveIndex());
    const std::int32_t k1 = visualizer.GetToolIdOfMove(p1.data.GetMoveIndex());
    const std::int32_t k2 = visualizer.GetToolIdOfMove(p2.data.GetMoveIndex());
    // In this order, a later copy replacing an earlier one.
    if (k0 < k1)
        q0.data = p1.data;
    if (k0 < k2)
        q0.data = p2.data;
    if (k1 < k2)
        q1.data = p2.data;
    if (k1 < k0)
        q1.data = p0.data;
    if (k2 < k0)
        q2.data = p0.data;
    if (k2 < k1)
        q2.data = p1.data;
    qnvLightVertex v[3] = {MakeLightVertex(q0), MakeLightVertex(q1), MakeLightVertex(q2)};
    // A negative move index on p0 selects flat shading: the face normal replaces the normals taken
    // from the data at all three corners.
    if (p0.data.GetMoveIndex() < 0)
    {
        float n[3];
        FaceNormal(v[0], v[1], v[2], n);
        for (qnvLightVertex& x : v)
            SetNormal(x, n);
    }
    m_mesh.triangleVertices.insert(m_mesh.triangleVertices.end(), v, v + 3);
    // The last six vertices are no longer one quad, so the next AddQuad must not stretch them.
    m_newStrip = 1;
}

void qnvExtTriangulatorLightMeshBuilder::AddQuad(const qnvVertexPoint& p0, const qnvVertexPoint& p1,
                                                 const qnvVertexPoint& p2, const qnvVertexPoint& p3, bool diagonal13)
{
    std::vector<qnvLightVertex>& list = m_mesh.triangleVertices;
    const std::size_t n = list.size();
    if (m_newStrip == 0 && n >= 6)
    {
        const float z = list[n - 1].z;
        if (list[n - 2].z == z && list[n - 5].z == z && list[n - 6].z == z && p2.point.z == z && p3.point.z == z)
        {
            // The previous quad is stretched to the new far edge.
            list[n - 1].y = p2.point.y;
            // For either diagonal the far corners sit at n-1, n-2 and n-4. Only y changes, so a
            // strip has to advance along y with constant x limits: quads over y 0 to 1 and 1 to 2
            // become one over 0 to 2.
            list[n - 2].y = p2.point.y;
            list[n - 4].y = p2.point.y;
            return;
        }
    }
    const qnvLightVertex l[4] = {MakeLightVertex(p0), MakeLightVertex(p1), MakeLightVertex(p2),
                                 MakeLightVertex(p3)};
    // The first row splits along corners 0-2, the second along 1-3. Corners are duplicated because
    // each triangle carries its own flat normal.
    const int corners[2][2][3] = {{{0, 1, 2}, {0, 2, 3}}, {{0, 1, 3}, {1, 2, 3}}};
    for (const auto& c : corners[diagonal13 ? 1 : 0])
    {
        qnvLightVertex t[3] = {l[c[0]], l[c[1]], l[c[2]]};
        float normal[3];
        FaceNormal(t[0], t[1], t[2], normal);
        for (qnvLightVertex& x : t)
            SetNormal(x, normal);
        list.insert(list.end(), t, t + 3);
    }
    m_newStrip = 0;
}

// Joins the last two quads along x when their near edges and their far edges agree in y and z: x 0
// to 1 and 1 to 2 become 0 to 2. V(12) to V(7) are the older quad, which is kept and widened; the
// newer one is cut off.
void qnvExtTriangulatorLightMeshBuilder::MergeLastQuads()
{
    std::vector<qnvLightVertex>& list = m_mesh.triangleVertices;
    const std::size_t n = list.size();
    if (n < 12)
        return;
    auto V = [&list, n](std::size_t k) -> qnvLightVertex& { return list[n - k]; };
    auto sameYZ = [&V](std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
        return V(a).y == V(b).y && V(a).y == V(c).y && V(a).y == V(d).y && V(a).z == V(b).z &&
               V(a).z == V(c).z && V(a).z == V(d).z;
    };
    if (!sameYZ(1, 2, 7, 8) || !sameYZ(5, 6, 11, 12))
        return;
    V(11).x = V(5).x;
    V(8).x = V(2).x;
    // V(9) equals corner 0 when the older quad is split along 0-2, and V(10) is then corner 2.
    // Otherwise V(9) is corner 1, and V(10) is corner 3, which keeps its x.
    if (V(12).x == V(9).x)
        V(10).x = V(2).x;
    else
        V(9).x = V(5).x;
    list.resize(n - 6);
}

void qnvExtTriangulatorLightMeshBuilder::End(int)
{
    std::vector<qnvLightVertex>& list = m_mesh.triangleVertices;
    if (m_writer != nullptr)
    {
        // The writer gets scale and offset separately from the raw positions, so the export must
        // run before the loop below overwrites them.
        qnvSTLExport& writer = m_writer->GetWriter();
        writer.SetScale(m_scale[0], m_scale[1], m_scale[2]);
        writer.SetOffset(m_offset[0], m_offset[1], m_offset[2]);
        for (std::size_t i = 0; i + 3 <= list.size(); i += 3)
            writer.AddTriangle(Position(list[i]), Position(list[i + 1]), Position(list[i + 2]));
    }
    for (std::vector<qnvLightVertex>* drawn : {&m_mesh.sharedVertices, &list})
        for (qnvLightVertex& v : *drawn)
        {
            v.x = v.x * m_scale[0] + m_offset[0];
            v.y = v.y * m_scale[1] + m_offset[1];
            v.z = v.z * m_scale[2] + m_offset[2];
            // Normals transform by the inverse of the diagonal scale.
            v.nx /= m_scale[0];
            v.ny /= m_scale[1];
            v.nz /= m_scale[2];
            // The division changes the length: with scale (2,1,1) the normal (0.6,0.8,0) becomes
            // (0.3,0.8,0), which is normalised to about (0.351,0.936,0).
            Normalize(v.nx, v.ny, v.nz);
        }
}

void qnvExtTriangulatorContainerMeshBuilder::Begin()
{
    m_points = qnvTriangulator::Mesh::PointVectorPtr(new qnvTriangulator::Mesh::PointVector());
    m_triangles = qnvTriangulator::Mesh::TriangleVectorPtr(new qnvTriangulator::Mesh::TriangleVector());
    m_newStrip = 1;
}

void qnvExtTriangulatorContainerMeshBuilder::Reserve(std::size_t triangles)
{
    m_points->reserve(3u * triangles);
    m_triangles->reserve(triangles);
}

misc::qnAutoPointer<qnvTriangulator::Mesh> qnvExtTriangulatorContainerMeshBuilder::TakeResultMesh()
{
    misc::qnAutoPointer<qnvTriangulator::Mesh> result = m_result;
    // The builder lets go of the mesh and its vectors, so Begin must run again before anything
    // more is added.
    m_result.Reset();
    m_points.Reset();
    m_triangles.Reset();
    return result;
}

void qnvExtTriangulatorContainerMeshBuilder::End(int units)
{
    m_result = misc::qnAutoPointer<qnvTriangulator::Mesh>(new qnvTriangulator::Mesh(
        m_points, m_triangles, static_cast<measures::qnUnitsFactory::Units>(units), 1e-6f));
}

void qnvExtTriangulatorContainerMeshBuilder::AddTriangle(const qnvVertexPoint& p0, const qnvVertexPoint& p1,
                                                         const qnvVertexPoint& p2)
{
    auto& points = *m_points;
    auto& triangles = *m_triangles;
    const P3 n = (p2.point - p1.point).Cross(p0.point - p1.point);
    // The cross product is twice the area long, so legs of 0.1 give 0.01, squared 0.0001.
    // Returning before m_newStrip is set leaves a running strip unbroken by a dropped triangle.
    if (n.x * n.x + n.y * n.y + n.z * n.z <= kMinSquaredCross)
        return;
    m_newStrip = 1;
    points.push_back(p0);
    points.push_back(p1);
    points.push_back(p2);
    const auto c = static_cast<std::uint32_t>(points.size());
    triangles.emplace_back(c - 3, c - 2, c - 1, n);
}

void qnvExtTriangulatorContainerMeshBuilder::AddQuad(const qnvVertexPoint& p0, const qnvVertexPoint& p1,
                                                     const qnvVertexPoint& p2, const qnvVertexPoint& p3,
                                                     bool diagonal13)
{
    auto& points = *m_points;
    auto& triangles = *m_triangles;
    if (m_newStrip != 0)
    {
        points.push_back(p0);
        points.push_back(p1);
        // The far edge goes in last, p3 before p2, so that the next quad of the strip finds its p0
        // and p1 there and appends only two points.
        points.push_back(p3);
        points.push_back(p2);
        m_newStrip = 0;
    }
    else
    {
        const std::size_t c = points.size();
        const float z = p3.point.z;
        if (c >= 4 && p2.point.z == z && points[c - 1].point.z == z && points[c - 2].point.z == z &&
            points[c - 3].point.z == z && points[c - 4].point.z == z)
        {
            // The previous quad is stretched to the new far edge.
            points[c - 1].point.x = p2.point.x;
            points[c - 1].point.y = p2.point.y;
            points[c - 2].point.x = p3.point.x;
            points[c - 2].point.y = p3.point.y;
            return;
        }
        points.push_back(p3);
        points.push_back(p2);
    }
    const auto c = static_cast<std::uint32_t>(points.size());
    // These are p0, p1, p3 and p2 in that order. A first quad gets 0 to 3; the next one in the
    // strip gets 2 to 5, sharing points 2 and 3.
    const std::uint32_t a = c - 4, b = c - 3, cc = c - 2, d = c - 1;
    if (diagonal13)
    {
        triangles.emplace_back(a, b, cc, (p1.point - p0.point).Cross(p3.point - p0.point));
        triangles.emplace_back(d, cc, b, (p3.point - p2.point).Cross(p1.point - p2.point));
    }
    else
    {
        triangles.emplace_back(a, b, d, (p1.point - p0.point).Cross(p2.point - p0.point));
        triangles.emplace_back(a, d, cc, (p2.point - p0.point).Cross(p3.point - p0.point));
    }
}
} // namespace Ardeval
