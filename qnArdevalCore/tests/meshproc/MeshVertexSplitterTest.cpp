// The vertex splitter: submeshes of folds and grids, the size limits, what a
// run leaves on the mesh, repeatability, and the split oracle over random
// surfaces.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "meshproc/DecimationTestMeshes.h"
#include "meshproc/VertexSplitOracle.h"

#include <qnArdevalCore/meshproc/qnvMeshVertexSplitter.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace mesh_vertex_splitter_test
{
namespace dm = decimation_meshes;
namespace oracle = vertex_split_oracle;
using Ardeval::qnvMeshVertexSplitter;
using Ardeval::qnvOpenMesh;
using SubmeshList = qnvMeshVertexSplitter::SubmeshList;

// The program's settings: 0.01 mm, 0.34 rad, at least 100 vertices, a
// sixteenth of the mesh raised to 25,000.
qnvMeshVertexSplitter Settings(float tolerance = 0.01f, float angle = 0.34f)
{
    qnvMeshVertexSplitter s;
    s.distanceTolerance = tolerance;
    s.minNormalCosine = std::cos(angle);
    s.maxSubmeshVertices = 2147483647;
    s.minSubmeshVertices = 100;
    s.submeshCountDivisor = 16;
    s.maxSubmeshVerticesLowerBound = 25000;
    return s;
}

void Build(qnvOpenMesh& mesh, const dm::Soup& soup)
{
    dm::Fill(mesh, soup);
}

dm::Soup Join(dm::Soup a, const dm::Soup& b, const OpenMesh::Vec3f& offset)
{
    const int base = int(a.points.size());
    for (const auto& p : b.points)
        a.points.push_back(p + offset);
    for (const auto& f : b.faces)
        a.faces.push_back({f[0] + base, f[1] + base, f[2] + base});
    return a;
}

dm::Soup Bumps(int n, float h, float amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> phase(0.0f, 6.2831853f), wave(0.05f, 0.4f);
    const float p1 = phase(random), p2 = phase(random), k1 = wave(random), k2 = wave(random);
    return dm::HeightGrid(n, n, h,
                          [=](float x, float y)
                          {
                              return amplitude * (std::sin(k1 * x + p1) * std::cos(k2 * y + p2) +
                                                  0.3f * std::sin(0.7f * x * y / float(n)));
                          });
}

std::string Check(const qnvOpenMesh& mesh, const qnvMeshVertexSplitter& s, const SubmeshList& submeshes)
{
    return oracle::CheckSubmeshes(mesh, oracle::VertexIds(mesh, s.submeshIdProperty), submeshes,
                                  std::size_t(s.minSubmeshVertices));
}

std::set<std::int32_t> AsSet(const std::vector<std::int32_t>& v)
{
    return std::set<std::int32_t>(v.begin(), v.end());
}

// Two 20 x 20 grids meeting at a fold: the grid points left of the fold,
// the fold's own and those right of it, by the grid's column.
struct FoldVertices
{
    std::set<std::int32_t> left, fold, right;
};
FoldVertices Columns(int n)
{
    FoldVertices c;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= 2 * n; ++i)
        {
            const int v = j * (2 * n + 1) + i;
            (i < n ? c.left : i == n ? c.fold : c.right).insert(v);
        }
    return c;
}

TEST(MeshVertexSplitter, FoldsSplitByNormalOrByDistance)
{
    struct Case
    {
        float angleDegrees;
        float tolerance;
        bool split; // one submesh per grid, the fold in neither; else one over all
    };
    const Case cases[] = {{90.0f, 0.01f, true},
                          {90.0f, 1000.0f, true},
                          {10.0f, 0.01f, true},
                          {10.0f, 1000.0f, false},
                          {30.0f, 1000.0f, false}};
    const FoldVertices columns = Columns(20);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.angleDegrees) + " degrees, tolerance " + std::to_string(c.tolerance));
        qnvOpenMesh mesh;
        Build(mesh, dm::Fold(20, 1.0f, c.angleDegrees));
        qnvMeshVertexSplitter s = Settings(c.tolerance);
        SubmeshList submeshes;
        s.Split(mesh, submeshes);
        EXPECT_EQ("", Check(mesh, s, submeshes));
        if (c.split)
        {
            ASSERT_EQ(2u, submeshes.size());
            EXPECT_EQ(columns.left, AsSet(submeshes[0]));
            EXPECT_EQ(columns.right, AsSet(submeshes[1]));
            const auto ids = oracle::VertexIds(mesh, s.submeshIdProperty);
            for (const std::int32_t v : columns.fold)
                EXPECT_EQ(qnvMeshVertexSplitter::kUnassigned, ids[std::size_t(v)]) << "fold vertex " << v;
        }
        else
        {
            ASSERT_EQ(1u, submeshes.size());
            EXPECT_EQ(mesh.n_vertices(), submeshes[0].size());
        }
        EXPECT_EQ(0, submeshes[0].front()); // the first seed
    }
}

TEST(MeshVertexSplitter, SmallGrowthsGiveTheirVerticesBack)
{
    // A 20 x 20 grid (441 vertices) beside a 5 x 5 one (36) and a tilted
    // 10 x 10 one (121) that a 99-vertex growth would keep.
    dm::Soup soup = Join(dm::FlatGrid(20, 20, 1.0f), dm::FlatGrid(5, 5, 1.0f), OpenMesh::Vec3f(30, 0, 0));
    dm::Soup tilted = dm::FlatGrid(10, 10, 1.0f);
    for (auto& p : tilted.points)
        p = OpenMesh::Vec3f(p[0], p[1], 0.5f * p[0]);
    soup = Join(soup, tilted, OpenMesh::Vec3f(0, 30, 0));
    struct Case
    {
        std::uint64_t minimum;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {{100, {441, 121}}, {122, {441}}, {442, {}}, {36, {441, 36, 121}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("at least " + std::to_string(c.minimum));
        qnvOpenMesh mesh;
        Build(mesh, soup);
        qnvMeshVertexSplitter s = Settings();
        s.minSubmeshVertices = c.minimum;
        SubmeshList submeshes;
        s.Split(mesh, submeshes);
        std::vector<std::size_t> sizes;
        for (const auto& m : submeshes)
            sizes.push_back(m.size());
        EXPECT_EQ(c.sizes, sizes);
        EXPECT_EQ("", Check(mesh, s, submeshes)); // every vertex of a dropped growth unassigned
    }
}

// The working properties as Split adds them, for growths on their own.
void AddWorkingProperties(qnvOpenMesh& mesh, qnvMeshVertexSplitter& s)
{
    OpenMesh::VPropHandleT<float> distance;
    OpenMesh::VPropHandleT<int> id, position;
    mesh.add_property(distance);
    mesh.add_property(id);
    mesh.add_property(position);
    for (const auto v : mesh.vertices())
    {
        mesh.property(distance, v) = 0.0f;
        mesh.property(id, v) = qnvMeshVertexSplitter::kUnassigned;
        mesh.property(position, v) = -1;
    }
    mesh.update_normals();
    s.distanceProperty = distance.idx();
    s.submeshIdProperty = id.idx();
    s.heapPositionProperty = position.idx();
}

TEST(MeshVertexSplitter, GrowthFromOneSeed)
{
    qnvOpenMesh mesh;
    Build(mesh, Join(dm::FlatGrid(20, 20, 1.0f), dm::FlatGrid(5, 5, 1.0f), OpenMesh::Vec3f(30, 0, 0)));
    qnvMeshVertexSplitter s = Settings();
    AddWorkingProperties(mesh, s);
    const OpenMesh::VPropHandleT<int> id(s.submeshIdProperty);
    const OpenMesh::VPropHandleT<int> position(s.heapPositionProperty);
    const OpenMesh::VPropHandleT<float> distance(s.distanceProperty);

    qnvMeshVertexSplitter::Submesh small{7, 8};
    s.GrowSubmesh(small, mesh, 441 + 14, 3);
    EXPECT_TRUE(small.empty());
    for (int v = 441; v < 477; ++v)
        EXPECT_EQ(qnvMeshVertexSplitter::kUnassigned, mesh.property(id, OpenMesh::VertexHandle(v)));

    qnvMeshVertexSplitter::Submesh large;
    s.GrowSubmesh(large, mesh, 220, 5);
    ASSERT_EQ(441u, large.size());
    EXPECT_EQ(220, large.front());
    for (int v = 0; v < 441; ++v)
    {
        const OpenMesh::VertexHandle vh(v);
        EXPECT_EQ(5, mesh.property(id, vh));
        EXPECT_EQ(-1, mesh.property(position, vh)); // the heap is empty at the end
        EXPECT_EQ(0.0f, mesh.property(distance, vh));
    }

    s.heapPositionProperty = -1;
    EXPECT_THROW(s.GrowSubmesh(large, mesh, 0, 6), misc::qnException);
    s.heapPositionProperty = position.idx();
    EXPECT_THROW(s.GrowSubmesh(large, mesh, 477, 6), misc::qnException);
    s.heapPositionProperty = distance.idx(); // a float property where an int one belongs
    EXPECT_THROW(s.GrowSubmesh(large, mesh, 0, 6), misc::qnException);
}

TEST(MeshVertexSplitter, SizeLimitFromTheVertexCount)
{
    struct Case
    {
        int divisor;
        std::uint64_t bound;
        std::uint64_t expected; // for 861 vertices
    };
    const Case cases[] = {{16, 25000, 25000},  {16, 10, 53},        {16, 0, 53}, {1, 900, 900},
                          {0, 10, 2147483647}, {-3, 0, 2147483647}, {861, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.divisor) + ", " + std::to_string(c.bound));
        qnvOpenMesh mesh;
        Build(mesh, dm::Fold(20, 1.0f, 90.0f));
        qnvMeshVertexSplitter s = Settings();
        s.maxSubmeshVertices = 7;
        s.submeshCountDivisor = c.divisor;
        s.maxSubmeshVerticesLowerBound = c.bound;
        SubmeshList submeshes;
        s.Split(mesh, submeshes);
        EXPECT_EQ(c.expected, s.maxSubmeshVertices);
    }
}

TEST(MeshVertexSplitter, GrowthStopsPastTheLimit)
{
    // On a sphere every vertex but the seed has a distance above 1e-6, so
    // a growth stops right after it passes the limit: by at most one
    // vertex's new neighbours.
    qnvOpenMesh mesh;
    Build(mesh, dm::Icosphere(4, 50.0f)); // 2562 vertices
    qnvMeshVertexSplitter s = Settings(1e9f, 3.2f);
    s.minSubmeshVertices = 1;
    s.submeshCountDivisor = 16; // 160
    s.maxSubmeshVerticesLowerBound = 0;
    SubmeshList submeshes;
    s.Split(mesh, submeshes);
    EXPECT_EQ(160u, s.maxSubmeshVertices);
    EXPECT_EQ("", Check(mesh, s, submeshes));
    ASSERT_GT(submeshes.size(), 10u);
    EXPECT_GT(submeshes[0].size(), 160u);
    std::size_t total = 0;
    for (const auto& m : submeshes)
    {
        EXPECT_LE(m.size(), 160u + 6u);
        total += m.size();
    }
    EXPECT_EQ(mesh.n_vertices(), total); // nothing rejects, so every vertex is taken
}

// Removed properties leave empty slots behind.
std::size_t VertexPropertyCount(const qnvOpenMesh& mesh)
{
    return std::size_t(std::count_if(mesh.vprops_begin(), mesh.vprops_end(),
                                     [](const OpenMesh::BaseProperty* p) { return p != nullptr; }));
}

TEST(MeshVertexSplitter, OnlyTheIdPropertyStays)
{
    for (const bool normals : {true, false})
    {
        SCOPED_TRACE(normals ? "with vertex normals" : "without vertex normals");
        qnvOpenMesh mesh;
        Build(mesh, Bumps(30, 1.0f, 0.5f, 3));
        if (!normals)
            mesh.release_vertex_normals();
        for (const auto f : mesh.faces())
            mesh.set_normal(f, OpenMesh::Vec3f(0, 0, 0));
        const std::size_t before = VertexPropertyCount(mesh);
        qnvMeshVertexSplitter s = Settings();
        SubmeshList submeshes;
        s.Split(mesh, submeshes);
        EXPECT_EQ(before + 1, VertexPropertyCount(mesh));
        EXPECT_EQ(-1, s.distanceProperty);
        EXPECT_EQ(-1, s.heapPositionProperty);
        ASSERT_GE(s.submeshIdProperty, 0);
        EXPECT_NE(nullptr, dynamic_cast<const OpenMesh::PropertyT<int>*>(
                               *(mesh.vprops_begin() + s.submeshIdProperty)));
        EXPECT_EQ(normals, mesh.has_vertex_normals());
        for (const auto f : mesh.faces()) // recomputed from the corners
            EXPECT_LT((mesh.normal(f) - mesh.calc_face_normal(f)).norm(), 1e-6f);
        EXPECT_EQ("", Check(mesh, s, submeshes));
    }
}

TEST(MeshVertexSplitter, TwoRunsGiveIdenticalSubmeshes)
{
    const dm::Soup soup = Bumps(60, 0.5f, 1.0f, 11);
    qnvOpenMesh first, second;
    Build(first, soup);
    Build(second, soup);
    qnvMeshVertexSplitter a = Settings(0.05f), b = Settings(0.05f);
    SubmeshList ra, rb, again;
    a.Split(first, ra);
    b.Split(second, rb);
    ASSERT_GT(ra.size(), 1u);
    EXPECT_EQ(ra, rb);
    const auto ids = oracle::VertexIds(first, a.submeshIdProperty);
    a.Split(first, again); // a second run on the same mesh starts afresh
    EXPECT_EQ(ra, again);
    EXPECT_EQ(ids, oracle::VertexIds(first, a.submeshIdProperty));
}

TEST(MeshVertexSplitter, OracleOnRandomSurfaces)
{
    struct Surface
    {
        const char* name;
        dm::Soup soup;
    };
    const Surface surfaces[] = {{"bumps", Bumps(80, 0.25f, 0.3f, 1)},
                                {"steep bumps", Bumps(80, 0.25f, 3.0f, 2)},
                                {"sphere", dm::Icosphere(5, 20.0f)},
                                {"pocket", dm::BallPocket(120, 0.25f, 1.5f)},
                                {"fan", dm::Fan(40)}};
    struct Setting
    {
        float tolerance, angle;
        std::uint64_t minimum;
        int divisor;
    };
    const Setting settings[] = {
        {0.01f, 0.34f, 100, 16}, {0.1f, 0.34f, 1, 16}, {0.5f, 0.1f, 1, 64}, {0.002f, 0.6f, 20, 4}};
    for (const Surface& surface : surfaces)
        for (const Setting& setting : settings)
        {
            SCOPED_TRACE(std::string(surface.name) + ", tolerance " + std::to_string(setting.tolerance) +
                         ", minimum " + std::to_string(setting.minimum));
            qnvOpenMesh mesh;
            Build(mesh, surface.soup);
            qnvMeshVertexSplitter s = Settings(setting.tolerance, setting.angle);
            s.minSubmeshVertices = setting.minimum;
            s.submeshCountDivisor = setting.divisor;
            s.maxSubmeshVerticesLowerBound = 0;
            SubmeshList submeshes;
            s.Split(mesh, submeshes);
            EXPECT_EQ("", Check(mesh, s, submeshes));
        }
}
} // namespace mesh_vertex_splitter_test
