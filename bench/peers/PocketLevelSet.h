#pragma once
// The narrow-band level set of the pocket stock of
// bench/ExtFieldSurfaceBenchStock.h (voxel 0.1 mm, three voxels each side of
// the surface), built once per process from the closed surface of one
// surface-extraction pass at default settings, outside every timed region.
// The peers of the surface extraction and of the nail-point linking run on
// it.
#include "ExtFieldSurfaceBenchStock.h"

#include "triangulation/CollectTriangleHarness.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace pocketlevelset
{
// The pass's closed surface, vertices merged by position.
class MeshCollector final : public Ardeval::qnPrimitivesHandler
{
public:
    void HandlePrimitives(Ardeval::qnvCollectTriangle& collectTriangle) override
    {
        collectTriangle.builder.TriangulateCycleCollection();
        for (const Brenvik::CubeTriangle& t : collectTriangle.builder.GetTriangleList().GetTriangles())
        {
            openvdb::Vec3I face;
            for (int k = 0; k < 3; ++k)
            {
                const float* p = t.vertices[k].position;
                const auto key = std::make_tuple(p[0], p[1], p[2]);
                const auto found = m_ids.emplace(key, std::uint32_t(points.size()));
                if (found.second)
                    points.emplace_back(p[0], p[1], p[2]);
                face[k] = int(found.first->second);
            }
            if (face[0] != face[1] && face[1] != face[2] && face[0] != face[2])
                triangles.push_back(face);
        }
    }
    std::vector<openvdb::Vec3s> points;
    std::vector<openvdb::Vec3I> triangles;

private:
    std::map<std::tuple<float, float, float>, std::uint32_t> m_ids;
};

inline openvdb::FloatGrid::Ptr& PocketLevelSet()
{
    static openvdb::FloatGrid::Ptr grid = []
    {
        openvdb::initialize();
        Ardeval::qnvExtFieldWorkpiece& stock = extfieldsurfacebench::PocketStock();
        MeshCollector mesh;
        collecttriangletest::Prepare(stock, mesh);
        // The mesh in index space.
        const openvdb::math::Transform::Ptr transform =
            openvdb::math::Transform::createLinearTransform(double(extfieldsurfacebench::kSpacing));
        std::vector<openvdb::Vec3s> index(mesh.points.size());
        for (std::size_t v = 0; v < index.size(); ++v)
            index[v] = transform->worldToIndex(mesh.points[v]);
        return openvdb::tools::meshToVolume<openvdb::FloatGrid>(
            openvdb::tools::QuadAndTriangleDataAdapter<openvdb::Vec3s, openvdb::Vec3I>(index, mesh.triangles),
            *transform, 3.0f, 3.0f);
    }();
    return grid;
}
} // namespace pocketlevelset
