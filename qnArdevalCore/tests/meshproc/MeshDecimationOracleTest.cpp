// The error bound checked from outside: every input vertex against the
// decimated mesh by an exact double point-triangle distance, with OpenMesh's
// own decimater measured beside ours on the same meshes.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "Oracles/MeshDistanceOracle.h"
#include "meshproc/DecimationTestMeshes.h"
#include "meshproc/OpenMeshDecimaterPeer.h"

#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace mesh_decimation_oracle_test
{
namespace dm = decimation_meshes;
using Ardeval::qnvOpenMesh;

// A 25.6 mm square stock top at 0.1 mm with the groove of a 10 mm ball end
// mill cut 2 mm deep along x.
dm::Soup GroovedTop()
{
    return dm::HeightGrid(256, 256, 0.1f, [](float, float y) {
        const float r = 5.0f, centre = 3.0f, dy = y - 12.8f;
        if (std::fabs(dy) >= r)
            return 0.0f;
        return std::min(0.0f, centre - std::sqrt(r * r - dy * dy));
    });
}

struct Case
{
    const char* what;
    dm::Soup soup;
    float bound;
    float extent;
};

TEST(MeshDecimationOracle, SizeModeKeepsEveryInputVertexWithinTheBound)
{
    const Case cases[] = {{"icosphere", dm::Icosphere(5, 50.0f), 0.1f, 100.0f}, // 0.2 % of the radius
                          {"grooved top", GroovedTop(), 0.01f, 25.6f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const double limit = double(c.bound) + 1e-5 * double(c.extent);
        struct Run
        {
            const char* name;
            int kind; // 0 size, 1 fast, 2 OpenMesh
        };
        const Run runs[] = {{"size", 0}, {"fast", 1}, {"OpenMesh", 2}};
        for (const Run& r : runs)
        {
            // OpenMesh's Hausdorff module keeps every removed point of the
            // flat top on its faces and takes minutes there: the sphere only.
            if (r.kind == 2 && c.extent < 50.0f)
                continue;
            SCOPED_TRACE(r.name);
            qnvOpenMesh mesh;
            dm::Fill(mesh, c.soup);
            const std::size_t before = mesh.n_faces();
            const auto start = std::chrono::steady_clock::now();
            if (r.kind == 2)
                decimation_peer::DecimateToError(mesh, c.bound, decimation_peer::QuadricLimit::None);
            else
                Ardeval::DecimateOpenMesh(mesh, c.bound, r.kind == 1, true, false, 1.04f, 10.0f, 16, 100, 25000,
                                          100, 500, 150, 5);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const oracle::MeshDistances d = oracle::DistancesToMesh(c.soup.points, mesh, limit);
            EXPECT_LT(mesh.n_faces(), before);
            if (r.kind == 0)
            {
                EXPECT_EQ(0u, d.beyond) << "largest " << d.largest;
            }
            const std::string key = std::string(c.what) + " " + r.name;
            RecordProperty(key + " largest distance", std::to_string(d.largest));
            RecordProperty(key + " faces", std::to_string(mesh.n_faces()));
            std::printf("%s: %zu faces, largest vertex distance %.6f (bound %.4f), %.2f s\n", key.c_str(),
                        mesh.n_faces(), d.largest, double(c.bound), seconds);
            std::fflush(stdout);
        }
    }
}

// On a pocket's wide floors beside steep walls the face point lists grow
// long: with the usual limit of 100 points the first check of a candidate
// sees every second point only, so the others must still be measured before
// it is taken (dropping them let input vertices end up 0.0103 mm away at
// 0.01). Lists that are never thinned give the same bound, which also shows
// the distance query's float rounding does not break it.
TEST(MeshDecimationOracle, SizeModeKeepsAPocketWithinTheBoundWithLongPointLists)
{
    const dm::Soup soup = dm::BallPocket(400, 0.05f, 6.0f);
    const float bound = 0.01f;
    const double limit = double(bound) + 1e-5 * 20.0; // 20 mm square
    for (const std::uint64_t listLimit : {std::uint64_t(100), std::numeric_limits<std::uint64_t>::max()})
    {
        SCOPED_TRACE(listLimit);
        qnvOpenMesh mesh;
        dm::Fill(mesh, soup);
        const std::size_t before = mesh.n_faces();
        const auto start = std::chrono::steady_clock::now();
        Ardeval::DecimateOpenMesh(mesh, bound, false, true, false, 1.04f, 10.0f, 16, 100, 25000, listLimit, 500, 150,
                                  5);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(mesh.n_faces(), before / 50);
        const oracle::MeshDistances d = oracle::DistancesToMesh(soup.points, mesh, limit);
        EXPECT_EQ(0u, d.beyond) << "largest " << d.largest;
        std::printf("pocket, list limit %llu: %zu faces, largest vertex distance %.6f, %.2f s\n",
                    static_cast<unsigned long long>(listLimit), mesh.n_faces(), d.largest, seconds);
        std::fflush(stdout);
    }
}
} // namespace mesh_decimation_oracle_test
