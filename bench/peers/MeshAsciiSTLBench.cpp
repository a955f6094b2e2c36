// ASCII STL of about 100,000 facets (22 MB) read by the mesh library and by
// assimp, the same file in one process; the points are checked to agree.
#include <mesh/qnSTLReader.h>
#include <mesh/qnTMesh.h>

#include <misc/qnFileName.h>

#include <assimp/Importer.hpp>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include "MeshPeerTiming.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// 2 x 224 x 224 facets of a bumpy surface, written as exporters do ("%e").
class SampleFile
{
public:
    // Writes the whole file while the object is being built. m_file is initialised before this
    // body runs, so its folder and path already exist when fopen is called.
    SampleFile() : m_file("surface.stl")
    {
        std::FILE* out = std::fopen(m_file.Path().c_str(), "w");
        if (out == nullptr)
            std::abort();
        // Counts cells, not points: vertex indices run from 0 to 224, and the loops write 2 x 224
        // x 224 = 100,352 facets.
        constexpr int n = 224;
        const auto z = [](int i, int j) { return std::sin(0.05 * i) * std::cos(0.07 * j) * 3.7; };
        const auto vertex = [&](int i, int j)
        { std::fprintf(out, "      vertex %e %e %e\n", 0.1 * i + 12.5, 0.1 * j - 40.25, z(i, j)); };
        std::fprintf(out, "solid surface\n");
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (int half = 0; half < 2; ++half)
                {
                    std::fprintf(out, "  facet normal %e %e %e\n    outer loop\n", 0.01 * half, -0.02,
                                 0.9997);
                    vertex(i, j);
                    // Both halves share the diagonal from (i, j) to (i + 1, j + 1) and run
                    // counter-clockwise seen from +z.
                    if (half == 0)
                    {
                        vertex(i + 1, j);
                        vertex(i + 1, j + 1);
                    }
                    else
                    {
                        vertex(i + 1, j + 1);
                        vertex(i, j + 1);
                    }
                    std::fprintf(out, "    endloop\n  endfacet\n");
                    ++m_facets;
                }
        std::fprintf(out, "endsolid surface\n");
        // Buffered text may reach the disk only at the close, so a failed write can first show
        // here.
        if (std::fclose(out) != 0)
            std::abort();
    }

    const std::string& Path() const { return m_file.Path(); }
    std::size_t Facets() const { return m_facets; }

private:
    meshpeers::TempFile m_file;
    std::size_t m_facets = 0;
};

const SampleFile& Sample()
{
    // Written on the first call and reused by later runs of the benchmark; the file is removed at
    // normal program exit.
    static const SampleFile sample;
    return sample;
}

// Every facet corner of the two readings, in file order, within float rounding.
bool Agree(const cadcam::qnTMeshF& mesh, const aiScene* scene)
{
    if (scene == nullptr || scene->mNumMeshes != 1)
        return false;
    const aiMesh& peer = *scene->mMeshes[0];
    // Equal counts keep the index f below within both triangle lists.
    if (peer.mNumFaces != mesh.GetNumberOfTriangles())
        return false;
    const auto& points = mesh.GetPoints();
    const auto& triangles = mesh.GetTriangles();
    for (unsigned f = 0; f < peer.mNumFaces; ++f)
        for (unsigned c = 0; c < 3; ++c)
        {
            const aiVector3D& q = peer.mVertices[peer.mFaces[f].mIndices[c]];
            const auto& p = points[triangles[f].indices[c]];
            const float d = std::fabs(p.x - q.x) + std::fabs(p.y - q.y) + std::fabs(p.z - q.z);
            // The bound grows with the coordinates: at corner (12.5, -40.25, 0) it is 1e-5 x
            // 53.75, about 5.4e-4. The negated form also rejects NaN.
            if (!(d <= 1e-5f * (1.0f + std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z))))
                return false;
        }
    return true;
}

void BM_AsciiSTLAgainstAssimp(benchmark::State& state)
{
    const SampleFile& sample = Sample();
    {
        const cadcam::qnTMeshF mesh = meshpeers::ReadSTL(sample.Path(), false);
        // The importer owns the scene it returns, so it has to outlive the comparison. The
        // enclosing block frees both readings before timing starts.
        Assimp::Importer importer;
        if (!Agree(mesh, importer.ReadFile(sample.Path(), 0)))
        {
            state.SkipWithError("the readings differ");
            return;
        }
    }
    meshpeers::TimePair(
        state,
        [&] { benchmark::DoNotOptimize(meshpeers::ReadSTL(sample.Path(), false).GetNumberOfTriangles()); },
        [&]
        {
            // A fresh importer for each call puts freeing the scene inside the timed span, as the
            // temporary mesh is freed inside the other one.
            Assimp::Importer importer;
            benchmark::DoNotOptimize(importer.ReadFile(sample.Path(), 0));
        });
    state.counters["facets"] = static_cast<double>(sample.Facets());
}
// Each iteration runs both readers, so the two seconds cover their combined time.
BENCHMARK(BM_AsciiSTLAgainstAssimp)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
