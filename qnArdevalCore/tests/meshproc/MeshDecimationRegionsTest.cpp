// The decimator's regions: how they grow, when the serial pass runs alone,
// the global pass's vertex list, and region and serial passes whose result
// does not depend on the thread count.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "comparison/ThreadCountScope.h"
#include "meshproc/DecimationTestMeshes.h"

#include <qnArdevalCore/meshproc/qnvDecimationPartitioner.h>
#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>

#include <misc/qnRegistryParamStorage.h>
#include <misc/qnThreadParams.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace mesh_decimation_regions_test
{
namespace dm = decimation_meshes;
using Ardeval::qnvDecimationPartitioner;
using Ardeval::qnvMeshDecimator;
using Ardeval::qnvOpenMesh;
using Regions = std::vector<std::vector<OpenMesh::VertexHandle>>;

// The partitioner stores each vertex's region index in a mesh property that outlives its Partition
// call, so the indices are copied out before the property is removed. Entry i of the output
// belongs to vertex i as long as the mesh has no deleted vertices, because vertices() skips those.
// Values are appended, so callers hand in an empty vector.
Regions Partition(qnvOpenMesh& mesh, std::vector<int>* partition = nullptr)
{
    // The 100 stands before the 16 here, while ForError takes the 16 before the 100. Both are
    // integers, so a swap would compile unnoticed.
    qnvDecimationPartitioner<qnvOpenMesh> p(1.04f, 10.0f, 100, 16, 25000);
    Regions regions;
    p.Partition(mesh, regions);
    auto h = p.GetPartitionHandle();
    if (partition)
        for (auto v : mesh.vertices())
            partition->push_back(mesh.property(h, v));
    mesh.remove_property(h);
    return regions;
}

TEST(MeshDecimationRegions, AFoldOf150DegreesSeparatesTwoRegions)
{
    qnvOpenMesh mesh;
    dm::Fill(mesh, dm::Fold(20, 1.0f, 150.0f));
    std::vector<int> partition;
    const Regions regions = Partition(mesh, &partition);
    // Each side has 20 * 21 = 420 vertices off the fold and gains one of its border vertices,
    // which makes 421. The 19 inner fold vertices belong to neither region, so the two sizes do
    // not add up to the vertex count.
    ASSERT_EQ(2u, regions.size());
    // The two fold vertices on the border lean to the side holding two of their three faces.
    EXPECT_EQ(20u * 21u + 1u, regions[0].size());
    EXPECT_EQ(20u * 21u + 1u, regions[1].size());
    for (auto v : mesh.vertices())
    {
        const float x = mesh.point(v)[0];
        // This needs exact zeros on the fold: a fold vertex at a height of 1e-9 would be taken for
        // one of the raised side and fail the check below.
        const bool fold = x == 0.0f && mesh.point(v)[2] == 0.0f;
        SCOPED_TRACE(v.idx());
        if (fold && mesh.is_boundary(v))
            continue;
        // A vertex that no region took reads INT_MIN. The raised side must be 1 and the other 0,
        // so the numbering of the regions is checked as well.
        if (fold)
            EXPECT_EQ(INT_MIN, partition[std::size_t(v.idx())]);
        else
            EXPECT_EQ(mesh.point(v)[2] > 0.0f ? 1 : 0, partition[std::size_t(v.idx())]);
    }
}

TEST(MeshDecimationRegions, AFoldOf90DegreesIsOneRegionAndTakesTheSerialPass)
{
    qnvOpenMesh mesh;
    dm::Fill(mesh, dm::Fold(20, 1.0f, 90.0f));
    const Regions regions = Partition(mesh);
    ASSERT_EQ(1u, regions.size());
    EXPECT_EQ(mesh.n_vertices(), regions[0].size());

    // The decimator partitions the mesh itself, so it gets a fresh one and its statistics owe
    // nothing to the Partition call above.
    qnvOpenMesh again;
    dm::Fill(again, dm::Fold(20, 1.0f, 90.0f));
    auto d = qnvMeshDecimator<qnvOpenMesh>::ForError(again, 0.01f, true, false, 1.04f, 10.0f, 16, 100, 25000, 100,
                                                      500, 150, 5);
    d.DecimateToError(true);
    EXPECT_EQ(1u, d.GetStatistics().regions);
    EXPECT_EQ(0u, d.GetStatistics().regionColours); // no region pass
    EXPECT_GT(d.GetStatistics().collapses, 0u);
}

TEST(MeshDecimationRegions, FlatRegionsGrowPastTheLimitCurvedOnesStop)
{
    qnvOpenMesh flat;
    dm::Fill(flat, dm::FlatGrid(400, 400, 1.0f));
    // 401 * 401 = 160,801 vertices are more than six times the limit of 25000, yet they stay
    // together: on a flat surface the limit alone does not end a region.
    const Regions one = Partition(flat);
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ(401u * 401u, one[0].size());

    qnvOpenMesh curved;
    // A bowl without any crease: its slope is 0.001 times the distance from the centre, so it
    // rises from 0 there to 0.2 at the middle of a side.
    dm::Fill(curved, dm::HeightGrid(400, 400, 1.0f, [](float x, float y) {
                 return 0.0005f * ((x - 200) * (x - 200) + (y - 200) * (y - 200));
             }));
    const Regions several = Partition(curved);
    ASSERT_GE(several.size(), 2u);
    EXPECT_GT(several[0].size(), 25000u);
    // A region of 25000 vertices may still take in the six neighbours of one more vertex and end
    // at 25006, the largest size that passes.
    EXPECT_LT(several[0].size(), 25000u + 7u); // one popped vertex adds at most its one-ring
}

TEST(MeshDecimationRegions, FewerThanTwoRegionsTakeTheSerialPassAlone)
{
    struct Case
    {
        const char* what;
        dm::Soup soup;
        std::uint64_t regions;
    };
    // 9 * 9 = 81 vertices are too few for the smallest region size of 100, so there is no region
    // at all; 31 * 31 = 961 vertices make one. Both counts must lead to the same path without
    // region colours.
    const Case cases[] = {{"small mesh", dm::FlatGrid(8, 8, 1.0f), 0},
                          {"one region", dm::FlatGrid(30, 30, 1.0f), 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        qnvOpenMesh mesh;
        dm::Fill(mesh, c.soup);
        auto d = qnvMeshDecimator<qnvOpenMesh>::ForError(mesh, 0.01f, false, false, 1.04f, 10.0f, 16, 100, 25000,
                                                          100, 500, 150, 5);
        d.DecimateToError(true);
        EXPECT_EQ(c.regions, d.GetStatistics().regions);
        EXPECT_EQ(0u, d.GetStatistics().regionColours);
        EXPECT_GT(d.GetStatistics().collapses, 0u);
    }
}

// The phases of a run are called one at a time so that the state between the region passes and the
// global pass can be looked at. SetUp has to come first and TearDown last. Between them collapsed
// vertices are only marked as deleted, so handles and indices stay valid.
TEST(MeshDecimationRegions, GlobalPassListsEveryRemainingVertexOnce)
{
    qnvOpenMesh mesh;
    dm::Fill(mesh, dm::Fold(20, 1.0f, 150.0f));
    auto d = qnvMeshDecimator<qnvOpenMesh>::ForError(mesh, 0.01f, true, false, 1.04f, 10.0f, 16, 100, 25000, 100,
                                                      500, 150, 5);
    d.SetUp();
    const Regions regions = d.PartitionMesh();
    ASSERT_EQ(2u, regions.size());
    d.DecimateRegions(regions);
    EXPECT_GT(d.GetStatistics().collapses, 0u);
    // The two regions carry the labels 0 and 1, so 2 is the next free one. Collecting the list
    // also relabels its vertices, those on the fold that had no region included.
    const auto list = d.CollectGlobalPassVertices(2);
    std::vector<int> seen(mesh.n_vertices(), 0);
    for (auto v : list)
        ++seen[std::size_t(v.idx())];
    std::size_t remaining = 0;
    // all_vertices() visits deleted vertices too, which vertices() would skip, and so a deleted
    // vertex in the list is noticed. The counters tell a vertex listed twice from one listed once.
    for (auto v : mesh.all_vertices())
    {
        SCOPED_TRACE(v.idx());
        if (mesh.status(v).deleted())
            EXPECT_EQ(0, seen[std::size_t(v.idx())]);
        else
        {
            ++remaining;
            EXPECT_EQ(1, seen[std::size_t(v.idx())]);
            EXPECT_EQ(2, mesh.property(d.GetPartitionHandle(), v));
        }
    }
    EXPECT_EQ(remaining, list.size());
    d.TearDown();
}

// The library's thread count, from a parameter store under the temporary folder.
void UseThreads(int threads)
{
    comparertest::ThreadCountScope::Set(threads);
}

struct Snapshot
{
    std::vector<float> points;
    std::vector<int> faces;
    // The floats are compared exactly, with no tolerance. Vertex numbering, face order and the
    // first corner of each face count too, so the same shape numbered differently is unequal.
    bool operator==(const Snapshot& o) const { return points == o.points && faces == o.faces; }
};

Snapshot Take(const qnvOpenMesh& mesh)
{
    Snapshot s;
    for (auto v : mesh.vertices())
        for (int k = 0; k < 3; ++k)
            s.points.push_back(mesh.point(v)[k]);
    for (auto f : mesh.faces())
        for (auto fv : mesh.fv_range(f))
            s.faces.push_back(fv.idx());
    return s;
}

Snapshot Decimate(bool fast, std::uint64_t* colours)
{
    qnvOpenMesh mesh;
    // The grid has 161 * 161 = 25,921 vertices, about 17 times the region limit of 1500 passed
    // below.
    dm::Fill(mesh, dm::HeightGrid(160, 160, 0.5f, [](float x, float y) {
                 return 2.0f * std::sin(0.15f * x) * std::cos(0.11f * y);
             }));
    // Small regions, so that many run at once.
    auto d = qnvMeshDecimator<qnvOpenMesh>::ForError(mesh, 0.02f, fast, false, 1.04f, 10.0f, 16, 100, 1500, 100,
                                                      500, 150, 5);
    d.DecimateToError(true);
    *colours = d.GetStatistics().regionColours;
    EXPECT_GE(d.GetStatistics().regions, 8u);
    return Take(mesh);
}

TEST(MeshDecimationRegions, ResultDoesNotDependOnTheThreadCountOrTheRun)
{
    // The thread count outlasts the test, so the old value is kept here and set again at the end.
    const int before = misc::qnOpenMPParams::GetThreadCount();
    for (int fast = 0; fast < 2; ++fast)
    {
        SCOPED_TRACE(fast ? "fast" : "size");
        std::uint64_t colours = 0;
        UseThreads(1);
        const Snapshot reference = Decimate(fast != 0, &colours);
        // With no region colours the serial pass would have done all the work, and the comparisons
        // below would say nothing about the region passes.
        EXPECT_GE(colours, 2u);
        // 160 * 160 cells of two triangles with three indices each give 153,600 entries before the
        // run; fewer means that collapses took place.
        EXPECT_LT(reference.faces.size(), 160u * 160u * 6u);
        for (int threads : {2, 4, 8})
        {
            SCOPED_TRACE(threads);
            UseThreads(threads);
            EXPECT_TRUE(reference == Decimate(fast != 0, &colours));
        }
        UseThreads(4);
        // Repeats at an unchanged thread count catch a result that depends on how the threads
        // happen to interleave.
        for (int run = 0; run < (fast ? 10 : 3); ++run)
        {
            SCOPED_TRACE(run);
            EXPECT_TRUE(reference == Decimate(fast != 0, &colours));
        }
    }
    UseThreads(before);
}
// Passes over more vertices than one thread's share find their candidates on
// all threads and take OpenMesh's collapse test afterwards in list order: the
// serial pass alone (no region reaches the smallest size) and the count entry.
TEST(MeshDecimationRegions, PassesOverManyVerticesDoNotDependOnTheThreadCount)
{
    const int before = misc::qnOpenMPParams::GetThreadCount();
    const dm::Soup sphere = dm::Icosphere(5, 10.0f); // 10,242 vertices
    // Entry 0 takes the error bound, entry 1 the face count. Each call fills a new mesh from the
    // same soup, so the runs differ in nothing but the thread count.
    auto run = [&sphere](int entry, bool fast) {
        qnvOpenMesh mesh;
        dm::Fill(mesh, sphere);
        if (entry == 0)
        {
            auto d = qnvMeshDecimator<qnvOpenMesh>::ForError(mesh, 0.05f, fast, false, 1.04f, 10.0f, 16, 1000000,
                                                              25000, 100, 500, 150, 5);
            d.DecimateToError(true);
            EXPECT_EQ(d.GetStatistics().regions, 0u);
            EXPECT_GT(d.GetStatistics().collapses, 1000u);
        }
        else
            Ardeval::DecimateOpenMeshToFaceCount(mesh, 2000, fast, false);
        return Take(mesh);
    };
    for (int entry = 0; entry < 2; ++entry)
        for (int fast = 0; fast < 2; ++fast)
        {
            SCOPED_TRACE(entry == 0 ? "error entry" : "count entry");
            SCOPED_TRACE(fast ? "fast" : "size");
            UseThreads(1);
            const Snapshot reference = run(entry, fast != 0);
            // For the count entry this is the one check that faces were removed at all; without it
            // two untouched meshes would compare equal and pass.
            EXPECT_LT(reference.faces.size(), 20480u * 3u);
            for (int threads : {3, 4})
            {
                SCOPED_TRACE(threads);
                UseThreads(threads);
                EXPECT_TRUE(reference == run(entry, fast != 0));
            }
        }
    UseThreads(before);
}
} // namespace mesh_decimation_regions_test
