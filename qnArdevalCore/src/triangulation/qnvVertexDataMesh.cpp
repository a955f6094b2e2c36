#include <qnArdevalCore/triangulation/qnvVertexDataMesh.h>

#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <mesh/qnContainerMeshImpl.h>

#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
qnvROAMMeshCollector::qnvROAMMeshCollector(float tolerance_)
    : triangles(new TriangleVector()), points(new PointVector()), tolerance(tolerance_)
{
}

namespace
{
bool SamePoint(const qnvVertexPoint& a, const qnvVertexPoint& b, float t)
{
    return std::fabs(a.point.x - b.point.x) <= t && std::fabs(a.point.y - b.point.y) <= t &&
           std::fabs(a.point.z - b.point.z) <= t && a.data.IsIdenticalTo(b.data);
}
} // namespace

void qnvROAMMeshCollector::AddTriangle(const qnvVertexPoint& p0, const qnvVertexPoint& p1, const qnvVertexPoint& p2,
                                       const cadcam::qnTPoint3d<float>& normal)
{
    if (SamePoint(p0, p1, tolerance) || SamePoint(p1, p2, tolerance) || SamePoint(p2, p0, tolerance))
        return;
    for (const qnvVertexPoint* p : {&p0, &p1, &p2})
    {
        for (int k = 0; k < 3; ++k)
        {
            if (std::fabs(p->point[static_cast<std::size_t>(k)]) > 3e38f)
                throw misc::qnException(3514, misc::qnstring(L"Operation failed because meshes have infinity points"));
        }
    }
    const cadcam::qnTPoint3d<float> k = (p2.point - p1.point).Cross(p0.point - p1.point);
    // The square root of the smallest normal float.
    const float tiny = 1.0842022e-19f;
    if (std::fabs(k.x) < tiny && std::fabs(k.y) < tiny && std::fabs(k.z) < tiny)
        return;
    points->push_back(p0);
    points->push_back(p1);
    points->push_back(p2);
    const std::uint32_t count = static_cast<std::uint32_t>(points->size());
    triangles->emplace_back(count - 3, count - 2, count - 1, normal);
}

qnvVertexPoint MakeVertexPoint(const qnvSurfaceElement& element, float x, float y)
{
    return qnvVertexPoint(element.vertexData, cadcam::qnTPoint3d<float>(x, y, element.height));
}

void RebuildWithWelding(qnvTriangulator::Mesh& mesh, const qnvROAMMeshCollector& collector)
{
    mesh.SetFromPointCollector(collector, [](const qnvVertexPoint& point, const qnvVertexPoint& representative) {
        return point.data.IsIdenticalTo(representative.data);
    });
}

misc::qnAutoPointer<qnvTriangulator::Mesh> CreateWeldedMesh(measures::qnUnitsFactory::Units units,
                                                           const qnvROAMMeshCollector& collector)
{
    misc::qnAutoPointer<qnvTriangulator::Mesh> mesh(
        new qnvTriangulator::Mesh(units, cadcam::qnMeshPrecision<float>::value));
    RebuildWithWelding(*mesh, collector);
    return mesh;
}
} // namespace Ardeval
