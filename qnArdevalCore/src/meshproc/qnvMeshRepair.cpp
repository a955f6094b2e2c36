// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvMeshRepair.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <meshtools/qnTriangleCollector.h>

#include <mesh/qnContainerMesh.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <memory>

namespace Ardeval
{
// Closes the sides of an open mesh by hanging a vertical wall from its borders down to its lowest
// z. A null mesh or triangle array throws; a mesh without triangles is left as it is.
void qnvMeshRepair::CloseOpenMesh(MeshPtr mesh)
{
    if (!mesh || !mesh->GetTriangleArray())
        misc::ThrowNullPointerAccess();
    if (mesh->GetTriangles().empty())
        return;
    QNV_DEBUG_LINE(L"Retrieve the deepest z-value in the mesh");
    const float deepest = GetDeepestZ(mesh);
    QNV_DEBUG_LINE(L"Convert to Open Mesh");
    std::vector<CoarseBoundary::Polyline> borders;
    {
        // The working copy is needed just for finding the borders and is freed at the end of this
        // block, before the wall is built.
        auto working = std::make_unique<qnvOpenMesh>();
        qnTriangleCollector::ImportToOpenMesh(*working, *mesh);
        QNV_DEBUG_LINE(L"GetCoarseBoundary");
        borders = CoarseBoundary::GetCoarseBoundary(*working, 0.5, 0.0, false);
    }
    QNV_DEBUG_LINE(L"Pull down the borders to the point of deepest to get closed sides");
    PullDownBorders(borders, deepest, mesh);
}

// Looks at points that triangles use, so a stray lower point does not deepen the wall. Without
// triangles the result would be 3e38, which CloseOpenMesh rules out by returning early.
float qnvMeshRepair::GetDeepestZ(const MeshPtr& mesh)
{
    float deepest = 3e38f;
    const Mesh::PointVector& points = mesh->GetPoints();
    for (const auto& t : mesh->GetTriangles())
        for (int corner = 0; corner < 3; ++corner)
            deepest = std::min(deepest, points[t.indices[corner]].z);
    return deepest;
}

void qnvMeshRepair::PullDownBorders(const std::vector<CoarseBoundary::Polyline>& borders, float deepest,
                                    const MeshPtr& mesh)
{
    m_points = Mesh::PointVectorPtr(new Mesh::PointVector());
    m_triangles = Mesh::TriangleVectorPtr(new Mesh::TriangleVector());
    std::size_t counter = 0;
    using P = cadcam::qnTPoint3d<float>;
    for (const CoarseBoundary::Polyline& p : borders)
        for (std::size_t i = 0; i + 1 < p.size(); ++i)
        {
            const P a(float(p[i].x), float(p[i].y), float(p[i].z));
            const P b(float(p[i + 1].x), float(p[i + 1].y), float(p[i + 1].z));
            const P a0(a.x, a.y, deepest);
            const P b0(b.x, b.y, deepest);
            // Two triangles fill the rectangle below a border segment. With deepest 0, a (0,0,5)
            // and b (2,0,5), they are (0,0,5), (0,0,0), (2,0,5) and (2,0,5), (0,0,0), (2,0,0).
            // Where the border already lies at the deepest z they collapse, and AddTriangle drops
            // them.
            AddTriangle(a, a0, b);
            AddTriangle(b, a0, b0);
            counter += 2;
        }
    QNV_DEBUG_LINE(L"Create additional " << counter << L" triangles. ");
    // The curtain's top points are the border's own: in the repaired mesh's
    // precision the merge welds them, whatever that precision is.
    const cadcam::qnContainerMeshF curtain(m_points, m_triangles, mesh->GetUnits(), mesh->GetPrecision());
    mesh->Merge(curtain);
}

void qnvMeshRepair::AddTriangle(const cadcam::qnTPoint3d<float>& p1, const cadcam::qnTPoint3d<float>& p2,
                                const cadcam::qnTPoint3d<float>& p3)
{
    const cadcam::qnTPoint3d<float> u = p3 - p2;
    const cadcam::qnTPoint3d<float> v = p1 - p2;
    const cadcam::qnTPoint3d<float> n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    // The cross product's length is twice the area, so triangles of up to 0.0005 square units are
    // skipped. The first triangle of the example above has the normal (0,-10,0) and the area 5.
    if (n.x * n.x + n.y * n.y + n.z * n.z <= 1e-6f)
        return;
    // The index is taken before the points are added, so it refers to p1. Each triangle brings its
    // own three points.
    const auto k = static_cast<std::uint32_t>(m_points->size());
    m_points->push_back(p1);
    m_points->push_back(p2);
    m_points->push_back(p3);
    m_triangles->emplace_back(k, k + 1, k + 2, n);
}
} // namespace Ardeval
