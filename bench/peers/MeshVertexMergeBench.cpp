// A binary STL file of about a million facets read with the vertex merge by
// the mesh library and by admesh (read, exact facet check, shared vertices),
// in one process; vertex counts and facet corners are checked to agree.
#include <mesh/qnSTLReader.h>
#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>

#include <misc/qnFileName.h>

#include <admesh/stl.h>

#include "MeshPeerTiming.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
using P = cadcam::qnTPoint3d<float>;

// A bumpy surface of 2 x 707 x 707 facets under TMPDIR.
class SampleFile
{
public:
    SampleFile() : m_file("surface.stl")
    {
        constexpr int n = 707;
        cadcam::qnTMeshF::PointVector points;
        // Both loops include n, so 707 x 707 cells get 708 x 708 = 501,264 points, the vertex
        // count a complete merge should bring back.
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                points.emplace_back(0.1f * i, 0.1f * j, std::sin(0.05f * i) * std::cos(0.07f * j));
        cadcam::qnTMeshF::TriangleVector triangles;
        // Follows the push order above, i running fastest: at(2, 1) = 1 * 708 + 2 = 710.
        const auto at = [](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                // The two triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1) and
                // both run counter-clockwise seen from +z, so the surface is wound one way
                // throughout.
                triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1), P());
                triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1), P());
            }
        cadcam::qnTMeshF mesh(points, triangles, measures::qnUnitsFactory::Millimeters);
        mesh.RecalculateNormals();
        cadcam::WriteMeshToSTLFile(qnFileName(misc::qnstring(m_file.Path())), mesh, true, false, false);
    }

    const std::string& Path() const { return m_file.Path(); }

private:
    meshpeers::TempFile m_file;
};

const SampleFile& Sample()
{
    // Built on the first call, so the file is written once per process and outside the timed
    // lambdas.
    static const SampleFile sample;
    return sample;
}

void ReadWithAdmesh(stl_file& stl, const std::string& path)
{
    // stl_open takes a non-const char pointer, hence the local copy of the path.
    std::string name = path;
    stl_open(&stl, name.data());
    stl_check_facets_exact(&stl);
    // Needs the facet neighbours that the exact check has just filled in, so the two calls cannot
    // be swapped.
    stl_generate_shared_vertices(&stl);
}

bool Agree(const cadcam::qnTMeshF& mesh, const stl_file& stl)
{
    // The error state is tested first, as the counts and shared arrays mean nothing after a failed
    // read.
    if (stl_get_error(const_cast<stl_file*>(&stl)) != 0 ||
        static_cast<std::size_t>(stl.stats.number_of_facets) != mesh.GetNumberOfTriangles() ||
        static_cast<std::size_t>(stl.stats.shared_vertices) != mesh.GetNumberOfPoints())
        return false;
    const auto& points = mesh.GetPoints();
    const auto& triangles = mesh.GetTriangles();
    for (int f = 0; f < stl.stats.number_of_facets; ++f)
        for (int c = 0; c < 3; ++c)
        {
            // Corners are compared by position, because the two libraries may number their shared
            // vertices differently; facet order and corner order must still match.
            const stl_vertex& q = stl.v_shared[stl.v_indices[f].vertex[c]];
            const P& p = points[triangles[static_cast<std::size_t>(f)].indices[c]];
            if (p.x != q.x || p.y != q.y || p.z != q.z)
                return false;
        }
    return true;
}

void BM_VertexMergeAgainstAdmesh(benchmark::State& state)
{
    const SampleFile& sample = Sample();
    {
        const cadcam::qnTMeshF mesh = meshpeers::ReadSTL(sample.Path(), true);
        stl_file stl{};
        ReadWithAdmesh(stl, sample.Path());
        const bool agree = Agree(mesh, stl);
        // Closed before the verdict is looked at, so the skipping path releases it too.
        stl_close(&stl);
        if (!agree)
        {
            state.SkipWithError("the merged meshes differ");
            return;
        }
    }
    meshpeers::TimePair(
        state, [&] { benchmark::DoNotOptimize(meshpeers::ReadSTL(sample.Path(), true).GetNumberOfPoints()); },
        [&]
        {
            // Opening and closing both lie inside the timed call, just as our side's temporary
            // mesh is built and destroyed inside its own.
            stl_file stl{};
            ReadWithAdmesh(stl, sample.Path());
            benchmark::DoNotOptimize(stl.stats.shared_vertices);
            stl_close(&stl);
        });
}
BENCHMARK(BM_VertexMergeAgainstAdmesh)->Unit(benchmark::kMillisecond)->MinTime(3.0);
} // namespace
