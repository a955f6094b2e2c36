// The decimator with its border rule changed to OpenMesh's (border vertices
// slide along the border), which the decimation benchmark weighs against the
// library's kept border: it must still hold the bound and the outline, or its
// face counts would say nothing.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "Oracles/MeshDistanceOracle.h"
#include "comparison/ThreadCountScope.h"
#include "meshproc/DecimationTestMeshes.h"

#include <qnArdevalCore/meshproc/internal/qnvMeshDecimatorImpl.h>
#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>

#include <misc/qnRegistryParamStorage.h>
#include <misc/qnThreadParams.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace mesh_decimation_free_border_test
{
namespace dm = decimation_meshes;
using Ardeval::qnvDecimationBorder;
using Ardeval::qnvOpenMesh;

// A 12.8 mm square at 0.1 mm with the groove of a 10 mm ball end mill cut
// 2 mm deep along x: the border at x = 0 and x = 12.8 follows the groove's
// curve, the other two are straight.
dm::Soup GroovedSquare()
{
    return dm::HeightGrid(128, 128, 0.1f, [](float, float y) {
        const float r = 5.0f, centre = 3.0f, dy = y - 6.4f;
        if (std::fabs(dy) >= r)
            return 0.0f;
        return std::min(0.0f, centre - std::sqrt(r * r - dy * dy));
    });
}

// The library's thread count, from a parameter store under the temporary folder.
void UseThreads(int threads)
{
    comparertest::ThreadCountScope::Set(threads);
}

// Size mode through the error entry's set-up.
template <qnvDecimationBorder Border> void Decimate(qnvOpenMesh& mesh, float bound)
{
    using Decimator = Ardeval::qnvMeshDecimator<qnvOpenMesh, Border>;
    Decimator d = Decimator::ForError(mesh, bound, false, false, 1.04f, 10.0f, 16, 100, 25000, 100, 500, 150, 5);
    d.DecimateToError(true);
}

std::size_t BorderVertices(const qnvOpenMesh& mesh)
{
    std::size_t n = 0;
    for (const auto& v : mesh.vertices())
        n += mesh.is_boundary(v) ? 1 : 0;
    return n;
}

// At the usual bound and at one as wide as the grid's spacing.
TEST(MeshDecimationFreeBorder, BorderVerticesSlideAlongTheOutlineWithinTheBound)
{
    const dm::Soup soup = GroovedSquare();
    const float side = 128.0f * 0.1f;
    const int before = misc::qnOpenMPParams::GetThreadCount();
    for (const float bound : {0.01f, 0.1f})
    {
        SCOPED_TRACE(bound);
        const double limit = double(bound) + 1e-5 * double(side);
        qnvOpenMesh kept;
        dm::Fill(kept, soup);
        const std::size_t inputBorder = BorderVertices(kept);
        UseThreads(1);
        Decimate<qnvDecimationBorder::Kept>(kept, bound);
        ASSERT_EQ(inputBorder, BorderVertices(kept));

        for (int threads : {1, 4})
        {
            SCOPED_TRACE(threads);
            qnvOpenMesh mesh;
            dm::Fill(mesh, soup);
            UseThreads(threads);
            Decimate<qnvDecimationBorder::Free>(mesh, bound);
            // The straight borders need only their ends, the curved ones far fewer vertices.
            EXPECT_LT(BorderVertices(mesh), inputBorder / 4);
            EXPECT_LT(mesh.n_faces(), kept.n_faces());

            // Vertices are input points that never moved: every border vertex
            // on the square's outline, all four corners kept, and the faces,
            // all facing up, cover the square exactly once.
            int corners = 0;
            for (const auto& v : mesh.vertices())
            {
                const auto& p = mesh.point(v);
                const bool onX = p[0] == 0.0f || p[0] == soup.points.back()[0];
                const bool onY = p[1] == 0.0f || p[1] == soup.points.back()[1];
                if (mesh.is_boundary(v))
                {
                    EXPECT_TRUE(onX || onY) << p;
                }
                corners += onX && onY ? 1 : 0;
            }
            EXPECT_EQ(4, corners);
            double area = 0.0;
            for (const auto& f : mesh.faces())
            {
                OpenMesh::Vec3d q[3];
                int k = 0;
                for (const auto& v : mesh.fv_range(f))
                {
                    const auto& p = mesh.point(v);
                    q[k++] = OpenMesh::Vec3d(p[0], p[1], p[2]);
                }
                const double up = OpenMesh::cross(q[1] - q[0], q[2] - q[0])[2] * 0.5;
                EXPECT_GT(up, 0.0);
                area += up;
            }
            EXPECT_NEAR(double(side) * double(side), area, 1e-6 * double(side) * double(side));

            const oracle::MeshDistances d = oracle::DistancesToMesh(soup.points, mesh, limit);
            EXPECT_EQ(0u, d.beyond) << "largest " << d.largest;
        }
    }
    UseThreads(before);
}
} // namespace mesh_decimation_free_border_test
