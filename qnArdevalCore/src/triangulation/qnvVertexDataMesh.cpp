#include <qnArdevalCore/triangulation/qnvVertexDataMesh.h>

#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <mesh/qnContainerMeshImpl.h>

namespace Ardeval
{
qnvROAMMeshCollector::qnvROAMMeshCollector(float tolerance_)
    : triangles(new TriangleVector()), points(new PointVector()), tolerance(tolerance_)
{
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
