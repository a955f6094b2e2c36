#pragma once
// Point-to-meshes distances: the vertices of several float meshes, each under
// a small key, welded into one triangle store, searched by the triangle BSP
// tree from any number of OpenMP threads.
#include "mesh/qnContainerMesh.h"
#include "mesh/qnDistCalc.h"
#include "mesh/qnTriangleBspTree.h"

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <map>

namespace distcalc
{
template <typename T> class qn3dDistCalcMeshBase : public qn3dIDistCalcMesh<T>
{
public:
    using typename qn3dIDistCalcMesh<T>::point_type;

    T GetDistance(const point_type& query) override;

    // The tree points into the store: neither may be copied apart.
    qn3dDistCalcMeshBase(const qn3dDistCalcMeshBase&) = delete;
    qn3dDistCalcMeshBase& operator=(const qn3dDistCalcMeshBase&) = delete;

protected:
    qn3dDistCalcMeshBase();
    ~qn3dDistCalcMeshBase() override;

    misc::qnAutoPointer<distTool::qnTriangleBspTree> m_tree;
    distTool::qnBspTriangleStore m_store;
};

extern template class qn3dDistCalcMeshBase<float>;
} // namespace distcalc

namespace distTool
{
class qnDistToolMeshPoint : public distcalc::qn3dDistCalcMeshBase<float>
{
public:
    using point_type = cadcam::qnTPoint3d<float>;
    using MeshMap = std::map<std::int32_t, const cadcam::qnContainerMeshF*>;
    using MutableMeshMap = std::map<std::int32_t, cadcam::qnContainerMeshF*>;

    // Triangles with repeated vertices, an edge of 1e-6 or less, an area of
    // 1e-6 or less or a corner that is not finite are left out. Meshes without
    // any triangle are allowed: the queries then answer "no triangle" (see
    // FindNearestWithTriangle). Every finite coordinate is searched exactly
    // (see qnTriangleBspTree); normals beyond the float range are infinite.
    qnDistToolMeshPoint(const MeshMap& meshes, std::int32_t maxHandles, std::int32_t maxDepth,
                        bool perThreadLeafHistories);
    qnDistToolMeshPoint(const MutableMeshMap& meshes, std::int32_t maxHandles, std::int32_t maxDepth,
                        bool perThreadLeafHistories);
    ~qnDistToolMeshPoint() override;

    // The nearest triangle's number in the store; without triangles the
    // number is all bits set, the distance sqrt(FLT_MAX) and the nearest point
    // the query point.
    float FindNearestWithTriangle(const point_type& query, point_type& nearest, point_type& normal,
                                  std::uint64_t& triangle) override;
    // The low six bits of the key of the nearest triangle's mesh; -1 without triangles.
    float FindNearestWithMeshKey(const point_type& query, point_type& nearest, point_type& normal,
                                 std::int32_t& meshKey) override;
    float FindNearestWithNormal(const point_type& query, point_type& nearest, point_type& normal) override;
    float FindNearest(const point_type& query, point_type& nearest) override;
    float GetDistance(const point_type& query) override;
    float GetSquaredDistance(const point_type& query) override;
    // The three corners of the nearest triangle in stored order.
    virtual float FindNearestWithCorners(const point_type& query, point_type& nearest, point_type& normal,
                                         point_type& c0, point_type& c1, point_type& c2);
    // Against one given triangle; the calculator's meshes are not used.
    virtual float GetDistanceToTriangle(const point_type& query, const point_type& c0, const point_type& c1,
                                        const point_type& c2, point_type& nearest, point_type& normal) const;
    // Against the stored triangle of that number; a number outside the store
    // throws misc::qnIdxRangeException.
    virtual float GetDistanceToIndexedTriangle(const point_type& query, std::uint64_t triangle, point_type& nearest,
                                               point_type& normal) const;

    std::size_t GetNumberOfPoints() const { return m_store.points.size(); }
    std::size_t GetNumberOfTriangles() const { return m_store.triangles.size(); }
    const qnTriangleBspTree& GetTree() const { return *m_tree; }
    const qnBspTriangleStore& GetStore() const { return m_store; }

private:
    void Construct(const MeshMap& meshes, std::int32_t maxHandles, std::int32_t maxDepth, bool perThread);
    // The weld for meshes with corners that name no point of their mesh.
    void WeldCornerByCorner(const MeshMap& meshes);
    void BuildTree(std::int32_t maxHandles, std::int32_t maxDepth, bool perThread);
};

// Factories handing the calculators out as shared interfaces; each result
// owns its object alone. The meshes must outlive what is built over them.
using CalculatorPointer = misc::qnAutoPointer<distcalc::qn3dIDistCalcMesh<float>>;

// A point calculator over all meshes of the map (per-thread histories).
CalculatorPointer CreateDistToolMeshPoint(const qnDistToolMeshPoint::MeshMap& meshes, std::int32_t maxHandles,
                                          std::int32_t maxDepth);
// The same over one mesh under key 0.
CalculatorPointer CreateMeshPointDistCalc(const cadcam::qnContainerMeshF* mesh, std::int32_t maxHandles,
                                          std::int32_t maxDepth);
// A cache proxy (useCache as the proxy takes it) around a point calculator of one mesh.
CalculatorPointer CreateMeshDistCalcProxy(const cadcam::qnContainerMeshF* mesh, std::int32_t useCache,
                                          std::int32_t maxHandles, std::int32_t maxDepth,
                                          bool perThreadLeafHistories);
// The maximum deviation of two meshes over a cache proxy of each (100
// handles, depth 100, per-thread histories); first and second may be one mesh.
misc::qnAutoPointer<distcalc::qn3dIDistCalcMeshMesh<float>>
CreateMaxDevCalc(const cadcam::qnTMesh<float>* first, const cadcam::qnTMesh<float>* second, std::int32_t useCache);
} // namespace distTool
