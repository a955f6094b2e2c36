// The quadric decimator's entries, its heap pass and what a run leaves on the mesh.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "meshproc/DecimationTestMeshes.h"

#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace mesh_decimator_test
{
namespace dm = decimation_meshes;
using Ardeval::qnvDecimationOpenMesh;
using Ardeval::qnvMeshDecimator;
using Ardeval::qnvOpenMesh;

// Runs the whole error entry and leaves only the mesh to look at; tests that read fields or
// statistics use ErrorRun instead. The numbers after ignoreColour match those in ErrorRun, and the
// valence test depends on the 150 among them.
template <typename Mesh> void RunError(Mesh& mesh, float bound, bool fast, bool ignoreColour = false)
{
    Ardeval::DecimateOpenMesh(mesh, bound, fast, true, ignoreColour, 1.04f, 10.0f, 16, 100, 25000, 100, 500, 150, 5);
}

// Only builds the decimator: no collapse happens until the caller starts the run. The run then
// changes the caller's mesh in place, so the mesh has to outlive the returned object.
template <typename Mesh> qnvMeshDecimator<Mesh> ErrorRun(Mesh& mesh, float bound, bool fast)
{
    return qnvMeshDecimator<Mesh>::ForError(mesh, bound, fast, false, 1.04f, 10.0f, 16, 100, 25000, 100, 500, 150, 5);
}

using Key = std::tuple<float, float, float>;
// Identifies vertices by their exact coordinates, because garbage collection renumbers them and an
// index from before a run means nothing afterwards. The lookups rely on kept vertices staying
// where they were to the last bit. Two vertices at one position would count as one.
template <typename Mesh> std::set<Key> PointSet(const Mesh& mesh)
{
    std::set<Key> s;
    for (auto v : mesh.vertices())
        s.emplace(mesh.point(v)[0], mesh.point(v)[1], mesh.point(v)[2]);
    return s;
}

// OpenMesh gives these default names to properties added without a name, so a temporary property
// left behind raises the count. Removing a property leaves an empty slot in the list, hence the
// null test before the name is read. Edge and halfedge properties are not counted.
template <typename Mesh> std::size_t CountUnnamed(const Mesh& mesh)
{
    std::size_t n = 0;
    for (auto it = mesh.vprops_begin(); it != mesh.vprops_end(); ++it)
        n += *it != nullptr && (*it)->name() == "<vprop>";
    for (auto it = mesh.fprops_begin(); it != mesh.fprops_end(); ++it)
        n += *it != nullptr && (*it)->name() == "<fprop>";
    return n;
}

// The all_ ranges are needed here, since vertices() and faces() skip the very elements this looks
// for.
template <typename Mesh> bool HasDeleted(const Mesh& mesh)
{
    for (auto v : mesh.all_vertices())
        if (mesh.status(v).deleted())
            return true;
    for (auto f : mesh.all_faces())
        if (mesh.status(f).deleted())
            return true;
    return false;
}

TEST(MeshDecimation, EntriesSetTheirFields)
{
    qnvOpenMesh mesh;
    dm::Fill(mesh, dm::FlatGrid(4, 4, 1.0f)); // 32 faces
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A bound of 1e-7 is raised to the floor of 1e-6 and 0.25 passes unchanged. NaN has to come
    // through the clamp as NaN: turned into the floor, it would allow the exact collapses that
    // ANaNBoundMakesNoCollapse rules out.
    EXPECT_EQ(1e-6f, ErrorRun(mesh, 1e-7f, true).errorBound);
    EXPECT_EQ(0.25f, ErrorRun(mesh, 0.25f, true).errorBound);
    EXPECT_TRUE(std::isnan(ErrorRun(mesh, nan, true).errorBound));
    const auto e = ErrorRun(mesh, 0.5f, false);
    EXPECT_TRUE(e.unlimited);
    EXPECT_EQ(0, e.maxCollapses);
    EXPECT_FALSE(e.fastMode);

    struct Case
    {
        int target;
        bool unlimited;
        int maxCollapses;
    };
    // With F = 32 the limited counts fit (F - target) / 2 + 1 in integer division, held at 0 from
    // below. Target 30 gives 2 / 2 + 1 = 2, target 1 gives 31 / 2 + 1 = 16, target 33 still gives
    // 1 because -1 / 2 is 0, and 34 gives 0. Targets of 0 or less switch to an unlimited run,
    // whose maxCollapses stays 0.
    const Case cases[] = {{32, false, 1}, {33, false, 1}, {34, false, 0}, {40, false, 0}, {30, false, 2},
                          {0, true, 0},   {-3, true, 0},  {1, false, 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        const auto d = qnvMeshDecimator<qnvOpenMesh>::ForFaceCount(mesh, c.target, true, false);
        EXPECT_EQ(1e-6f, d.errorBound);
        EXPECT_EQ(c.unlimited, d.unlimited);
        EXPECT_EQ(c.maxCollapses, d.maxCollapses);
        EXPECT_EQ(150u, d.maxValence);
        EXPECT_EQ(5, d.maxCandidates);
    }
}

TEST(MeshDecimation, CountEntryMakesAtMostItsCollapses)
{
    struct Case
    {
        int targetOffset; // target = F + offset
        std::size_t removed;
    };
    // A collapse inside a closed mesh removes two faces. A target equal to the face count, or one
    // above it, still allows one collapse; two above allows none.
    const Case cases[] = {{0, 2}, {1, 2}, {2, 0}};
    for (int fast = 0; fast < 2; ++fast)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "fast " << fast << " offset " << c.targetOffset);
            qnvOpenMesh mesh;
            dm::Fill(mesh, dm::Icosphere(2, 1.0f));
            const std::size_t f = mesh.n_faces();
            Ardeval::DecimateOpenMeshToFaceCount(mesh, int(f) + c.targetOffset, fast != 0, false);
            // n_faces() includes faces that are only marked as deleted, so this equality also
            // needs the entry to have collected them.
            EXPECT_EQ(f - c.removed, mesh.n_faces());
        }
    // A target of 0 allows only exact collapses: none on a sphere, all but the border on a plane.
    qnvOpenMesh sphere, plane;
    dm::Fill(sphere, dm::Icosphere(2, 1.0f));
    dm::Fill(plane, dm::FlatGrid(6, 6, 1.0f));
    // A target of 0 sets no collapse limit, so the error bound of 1e-6 decides instead. Removing a
    // vertex of this coarse sphere costs more than that, while on the plane it costs nothing.
    Ardeval::DecimateOpenMeshToFaceCount(sphere, 0, true, false);
    Ardeval::DecimateOpenMeshToFaceCount(plane, 0, false, false);
    EXPECT_EQ(320u, sphere.n_faces());
    EXPECT_LT(plane.n_faces(), 72u);
    EXPECT_GE(plane.n_vertices(), 24u); // the 24 border vertices stay
}

TEST(MeshDecimation, CountEntryReachesTheTargetOnAnIcosphere)
{
    for (int fast = 0; fast < 2; ++fast)
    {
        SCOPED_TRACE(fast ? "fast" : "size");
        qnvOpenMesh mesh;
        dm::Fill(mesh, dm::Icosphere(5, 50.0f));
        ASSERT_EQ(20480u, mesh.n_faces());
        Ardeval::DecimateOpenMeshToFaceCount(mesh, 2000, fast != 0, false);
        // (20480 - 2000) / 2 + 1 = 9241 collapses remove 18,482 faces and leave 1998, one collapse
        // past the target. Fewer faces removed would mean that the heap ran out of candidates too
        // early.
        EXPECT_EQ(1998u, mesh.n_faces());
        EXPECT_FALSE(HasDeleted(mesh));
    }
}

TEST(MeshDecimation, BoundaryVerticesAreNeverRemoved)
{
    for (int fast = 0; fast < 2; ++fast)
    {
        SCOPED_TRACE(fast ? "fast" : "size");
        qnvOpenMesh mesh;
        // The heights reach only 0.02 * 20 * 20 = 8, far below the bound of 100 used for the run.
        // The border must therefore be held by the boundary rule and not by the error.
        dm::Fill(mesh, dm::HeightGrid(20, 20, 1.0f, [](float x, float y) { return 0.02f * x * y; }));
        std::set<Key> border;
        for (auto v : mesh.vertices())
            if (mesh.is_boundary(v))
                border.emplace(mesh.point(v)[0], mesh.point(v)[1], mesh.point(v)[2]);
        RunError(mesh, 100.0f, fast != 0);
        const std::set<Key> after = PointSet(mesh);
        for (const Key& k : border)
            EXPECT_EQ(1u, after.count(k));
        EXPECT_LT(mesh.n_faces(), 800u);
    }
}

TEST(MeshDecimation, AVertexWithMoreThanTheValenceLimitStays)
{
    struct Case
    {
        int spokes;
        bool stays;
    };
    // The limit is inclusive: a centre with 150 neighbours may still go, one with 151 may not. The
    // fan is flat, so the error does not stand in the way and the valence decides.
    const Case cases[] = {{150, false}, {151, true}};
    for (int fast = 0; fast < 2; ++fast)
        for (const Case& c : cases)
        {
            // Size mode measures the centre's samples on slivers of 150 corners,
            // which float rounding keeps above 1e-6: only the limit itself is checked there.
            if (!fast && !c.stays)
                continue;
            SCOPED_TRACE(testing::Message() << (fast ? "fast " : "size ") << c.spokes);
            qnvOpenMesh mesh;
            dm::Fill(mesh, dm::Fan(c.spokes));
            RunError(mesh, 1e-7f, fast != 0);
            // The lookup expects the centre of the fan at exactly the origin.
            EXPECT_EQ(c.stays ? 1u : 0u, PointSet(mesh).count(Key(0.0f, 0.0f, 0.0f)));
        }
}

TEST(MeshDecimation, ColourBordersStayUnlessColoursAreIgnored)
{
    for (int ignore = 0; ignore < 2; ++ignore)
    {
        SCOPED_TRACE(ignore ? "ignored" : "kept");
        qnvDecimationOpenMesh mesh;
        dm::Fill(mesh, dm::FlatGrid(20, 20, 1.0f));
        // Columns 0 to 9 become red and 10 to 20 blue. The split at 9.5 lies between two columns,
        // so no vertex depends on how a tie is rounded.
        for (auto v : mesh.vertices())
            mesh.set_color(v, mesh.point(v)[0] < 9.5f ? OpenMesh::Vec4uc(255, 0, 0, 255) : OpenMesh::Vec4uc(0, 0, 255, 255));
        std::set<Key> border;
        for (auto v : mesh.vertices())
        {
            bool mixed = false;
            // A vertex counts as mixed when its neighbours differ among themselves; its own colour
            // is not looked at. Comparing the red channel is enough, as it is 255 on one side and
            // 0 on the other. This finds the inner vertices of columns 9 and 10, 2 * 19 = 38 in
            // all.
            const auto first = mesh.color(*mesh.cvv_iter(v));
            for (auto vv = mesh.cvv_iter(v); vv.is_valid(); ++vv)
                mixed = mixed || mesh.color(*vv)[0] != first[0];
            // Mesh boundary vertices are left out because they stay in either case and would blur
            // what the colours do.
            if (mixed && !mesh.is_boundary(v))
                border.emplace(mesh.point(v)[0], mesh.point(v)[1], mesh.point(v)[2]);
        }
        ASSERT_FALSE(border.empty());
        // The grid is flat, so no error holds these vertices: any that stay in the first round and
        // go in the second were held by their colours.
        RunError(mesh, 0.01f, true, ignore != 0);
        const std::set<Key> after = PointSet(mesh);
        std::size_t kept = 0;
        for (const Key& k : border)
            kept += after.count(k);
        if (ignore)
            EXPECT_LT(kept, border.size());
        else
            EXPECT_EQ(border.size(), kept);
    }
}

TEST(MeshDecimation, RunsLeaveNoDeletedElementsNoPropertiesAndTheFaceNormalsAsTheyWere)
{
    struct Case
    {
        const char* what;
        bool countEntry;
        bool fast;
        bool releaseNormals;
    };
    const Case cases[] = {{"error fast", false, true, false}, {"error size", false, false, false},
                          {"count fast", true, true, false},  {"count size", true, false, false},
                          {"error, normals released", false, false, true},
                          {"count, normals released", true, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        qnvOpenMesh mesh;
        dm::Fill(mesh, dm::Icosphere(3, 10.0f));
        if (c.releaseNormals)
            mesh.release_face_normals();
        // Counted before the run and compared afterwards, so properties that the mesh already had
        // do not matter.
        const std::size_t props = CountUnnamed(mesh);
        const bool hadNormals = mesh.has_face_normals();
        // OpenMesh counts requests for an attribute, and a release drops the normals only when the
        // last request is gone. This makes sure that the single release above was enough.
        ASSERT_EQ(!c.releaseNormals, hadNormals);
        if (c.countEntry)
            Ardeval::DecimateOpenMeshToFaceCount(mesh, 300, c.fast, false);
        else
            RunError(mesh, 0.3f, c.fast);
        EXPECT_LT(mesh.n_faces(), 1280u);
        EXPECT_FALSE(HasDeleted(mesh));
        EXPECT_EQ(props, CountUnnamed(mesh));
        EXPECT_EQ(hadNormals, mesh.has_face_normals());
        EXPECT_TRUE(mesh.has_vertex_normals());
        if (hadNormals)
        {
            // A dot product above 0.99 allows about 8 degrees between the stored and the freshly
            // computed normal. A normal left over from before the face moved further than that, or
            // one of zero length, fails.
            for (auto f : mesh.faces()) // readable, and recomputed for the faces that moved
                EXPECT_GT(OpenMesh::dot(mesh.normal(f), mesh.calc_face_normal(f)), 0.99f);
        }
    }
    // The render mesh has no face normals of its own: none afterwards either.
    qnvDecimationOpenMesh render;
    dm::Fill(render, dm::Icosphere(3, 10.0f));
    render.release_face_normals();
    RunError(render, 0.3f, true);
    EXPECT_FALSE(render.has_face_normals());
}

TEST(MeshDecimation, ANaNBoundMakesNoCollapse)
{
    for (int fast = 0; fast < 2; ++fast)
    {
        SCOPED_TRACE(fast ? "fast" : "size");
        qnvOpenMesh mesh;
        dm::Fill(mesh, dm::FlatGrid(10, 10, 1.0f));
        // Inner collapses on a flat grid cost nothing and would pass any ordinary bound. A
        // comparison with NaN is false, so the decimator must accept on a true comparison and not
        // refuse on one; otherwise all of them would go through.
        RunError(mesh, std::numeric_limits<float>::quiet_NaN(), fast != 0);
        EXPECT_EQ(200u, mesh.n_faces());
        EXPECT_EQ(121u, mesh.n_vertices());
    }
}

TEST(MeshDecimation, FlatGridCollapsesExactlyByTheLazyRule)
{
    for (int fast = 0; fast < 2; ++fast)
    {
        SCOPED_TRACE(fast ? "fast" : "size");
        qnvOpenMesh mesh;
        dm::Fill(mesh, dm::FlatGrid(64, 64, 1.0f));
        std::set<Key> border;
        for (auto v : mesh.vertices())
            if (mesh.is_boundary(v))
                border.emplace(mesh.point(v)[0], mesh.point(v)[1], mesh.point(v)[2]);
        // 65 * 65 = 4225 vertices less 256 on the border leave 63 * 63 = 3969 inside.
        const std::size_t interior = mesh.n_vertices() - border.size();
        auto d = ErrorRun(mesh, 0.001f, fast != 0);
        d.DecimateToError(true);
        EXPECT_GT(d.GetStatistics().collapses, 0u);
        // Exactly zero, with no tolerance: the heights and grid steps are such that the errors on
        // this plane carry no rounding.
        EXPECT_EQ(0.0f, d.GetStatistics().largestCollapseError);
        EXPECT_EQ(1u, d.GetStatistics().regions); // one flat region: the serial pass alone
        EXPECT_EQ(0u, d.GetStatistics().regionColours);
        const std::set<Key> after = PointSet(mesh);
        for (const Key& k : border)
            EXPECT_EQ(1u, after.count(k));
        // Fewer than a tenth of the inner vertices may be left, which is at most 396 of 3969.
        EXPECT_LT((after.size() - border.size()) * 10, interior);
        for (auto f : mesh.faces())
        {
            // Following the halfedges gives the corners in the face's own order, so the sign of
            // the z component shows its orientation: positive is counter-clockwise seen from
            // above. A flipped face gives a negative value and a collapsed one gives zero.
            auto h = mesh.halfedge_handle(f);
            const auto a = mesh.point(mesh.to_vertex_handle(h));
            h = mesh.next_halfedge_handle(h);
            const auto b = mesh.point(mesh.to_vertex_handle(h));
            const auto c = mesh.point(mesh.to_vertex_handle(mesh.next_halfedge_handle(h)));
            EXPECT_GT(OpenMesh::cross(b - a, c - a)[2], 0.0f); // neither flipped nor of zero area
        }
    }
}
} // namespace mesh_decimator_test
