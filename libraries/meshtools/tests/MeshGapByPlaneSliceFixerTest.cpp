// The plane slicer with its gap closing: closed loops of closed meshes,
// slits joined or left open by the maximum gap, refused zero-area joins,
// vertices on a plane, the margins of Slice, the direction repair and the
// visit stamps.
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset, which g++ reports once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <meshtools/qnMeshGapByPlaneSliceFixer.h>

#include <misc/qnException.h>
#include <misc/qnstring.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace MeshGapByPlaneSliceFixerTest
{
using meshtools::qnMeshGapByPlaneSliceFixer;
using Fixer = qnMeshGapByPlaneSliceFixer;
using Mesh = Ardeval::qnvOpenMesh;
using Point = Fixer::Point;
using Lines = std::vector<std::vector<cadcam::qn3dPolyLine<double>>>;
constexpr std::uint32_t kNone = Fixer::kNone;

// A torus about Z (major radius R, minor r) on a grid of nu x nv quads,
// outward; nu = nv = 4 at 45 degrees makes a square frame, a box with a
// through hole.
Mesh Torus(double R, double r, int nu, int nv, double phase)
{
    Mesh mesh;
    std::vector<Mesh::VertexHandle> v;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
        {
            const double a = 2.0 * M_PI * i / nu + phase, b = 2.0 * M_PI * j / nv + phase;
            v.push_back(mesh.add_vertex(Mesh::Point(float((R + r * std::cos(b)) * std::cos(a)),
                                                    float((R + r * std::cos(b)) * std::sin(a)), float(r * std::sin(b)))));
        }
    const auto at = [&](int i, int j) { return v[std::size_t(((i + nu) % nu) * nv + (j + nv) % nv)]; };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
        {
            mesh.add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            mesh.add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return mesh;
}

// The side of a cylinder about Z over [0, height], n segments around and m
// rows; `skip` leaves that column of quads out (a slit), and `seam` gives
// the last column its own copies of the first column's vertices.
Mesh Tube(double radius, double height, int n, int m, int skip, bool seam)
{
    Mesh mesh;
    std::vector<std::vector<Mesh::VertexHandle>> v(std::size_t(n + 1));
    for (int i = 0; i <= n; ++i)
        for (int k = 0; k <= m; ++k)
        {
            if (i == n && !seam)
            {
                v[std::size_t(i)].push_back(v[0][std::size_t(k)]);
                continue;
            }
            const double a = 2.0 * M_PI * (i % n) / n;
            v[std::size_t(i)].push_back(mesh.add_vertex(
                Mesh::Point(float(radius * std::cos(a)), float(radius * std::sin(a)), float(height * k / m))));
        }
    for (int i = 0; i < n; ++i)
    {
        if (i == skip)
            continue;
        for (int k = 0; k < m; ++k)
        {
            const auto a = v[std::size_t(i)][std::size_t(k)], b = v[std::size_t(i + 1)][std::size_t(k)];
            const auto c = v[std::size_t(i + 1)][std::size_t(k + 1)], d = v[std::size_t(i)][std::size_t(k + 1)];
            mesh.add_face(a, b, c);
            mesh.add_face(a, c, d);
        }
    }
    return mesh;
}

bool IsClosed(const cadcam::qn3dPolyLine<double>& line)
{
    const auto& p = line.GetPoints();
    return p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y && p.front().z == p.back().z;
}

Lines SliceZ(const Mesh& mesh, double z, double planeDist, unsigned count, double maximumGap, bool directed = true)
{
    Lines out;
    Fixer::Slice(mesh, Point(0, 0, 1), Point(0, 0, z), planeDist, count, true, maximumGap, directed, out);
    return out;
}

TEST(MeshGapByPlaneSliceFixer, ClosedMeshesGiveClosedLoopsOnly)
{
    struct Row
    {
        const char* name;
        Mesh mesh;
    };
    const std::vector<Row> rows = {{"torus", Torus(5.0, 2.0, 48, 24, 0.0)},
                                   {"box with a through hole", Torus(5.0, 2.0, 4, 4, M_PI / 4.0)}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Fixer fixer;
        fixer.maximumGap2 = 0.25;
        fixer.InitVisit(row.mesh.n_edges());
        fixer.AddFamily(Point(0, 0, 1), -2.05, 0.1, 42);
        fixer.SliceMesh(row.mesh);
        fixer.UngapSlices(0, 0);
        EXPECT_TRUE(fixer.queue.empty());
        std::size_t cut = 0;
        for (std::uint32_t k = 0; k < fixer.planes.size(); ++k)
        {
            const Fixer::Plane& plane = fixer.planes[k];
            EXPECT_TRUE(plane.openEnds.empty()) << "plane " << k;
            for (std::uint32_t i = 0; i < plane.points.size(); ++i)
            {
                const Fixer::SlicePoint& p = plane.points[i];
                ASSERT_NE(kNone, p.prev);
                ASSERT_NE(kNone, p.next);
                EXPECT_EQ(i, plane.points[p.next].prev) << "links agree";
                EXPECT_NEAR(plane.distance, p.position.z, 1e-9);
            }
            std::vector<cadcam::qn3dPolyLine<double>> lines;
            fixer.CollectPolyLines(k, lines);
            for (const auto& line : lines)
                EXPECT_TRUE(IsClosed(line));
            if (!plane.points.empty())
            {
                ++cut;
                // The outer and the inner outline of the ring.
                EXPECT_EQ(2u, lines.size()) << "plane " << k;
            }
        }
        EXPECT_GT(cut, 20u);
    }
}

TEST(MeshGapByPlaneSliceFixer, ASlitIsJoinedUpToTheMaximumGap)
{
    // 32 segments of radius 5: the slit is a chord of 0.98.
    const Mesh slit = Tube(5.0, 10.0, 32, 10, 7, false);
    struct Row
    {
        double maximumGap, planeDist;
        bool closed;
    };
    // Ends the slicing cut are joined only within the maximum gap, however
    // wide the plane spacing.
    const std::vector<Row> rows = {{1.5, 1.0, true}, {0.5, 0.5, false}, {0.5, 1.0, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.maximumGap) + " / " + std::to_string(row.planeDist));
        const Lines out = SliceZ(slit, 5.05, row.planeDist, 1, row.maximumGap);
        ASSERT_EQ(1u, out[0].size());
        EXPECT_EQ(row.closed, IsClosed(out[0][0]));
        // The arc has all its points either way.
        EXPECT_GE(out[0][0].size(), 32u);
    }
}

TEST(MeshGapByPlaneSliceFixer, ZeroAreaJoinsAreRefusedAndCoincidentEndsJoined)
{
    // A flat strip in the plane y = 0: its cut is one straight chain.
    Mesh strip;
    std::vector<Mesh::VertexHandle> v;
    for (int k = 0; k <= 4; ++k)
        for (int i = 0; i <= 5; ++i)
            v.push_back(strip.add_vertex(Mesh::Point(0.2f * float(i), 0.0f, float(k))));
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 5; ++i)
        {
            const auto a = v[std::size_t(k * 6 + i)], b = v[std::size_t(k * 6 + i + 1)];
            const auto c = v[std::size_t(k * 6 + i + 7)], d = v[std::size_t(k * 6 + i + 6)];
            strip.add_face(a, b, c);
            strip.add_face(a, c, d);
        }
    for (const bool directed : {true, false})
    {
        SCOPED_TRACE(directed);
        const Lines out = SliceZ(strip, 2.5, 1.0, 1, 5.0, directed);
        ASSERT_EQ(1u, out[0].size());
        EXPECT_FALSE(IsClosed(out[0][0]));
        // Six vertical and five diagonal edges.
        EXPECT_EQ(11u, out[0][0].size());
    }
    // A tube whose seam vertices are doubled: its chain ends meet at one place.
    const Mesh seam = Tube(5.0, 10.0, 32, 10, -1, true);
    const Lines out = SliceZ(seam, 5.05, 1.0, 1, 0.01);
    ASSERT_EQ(1u, out[0].size());
    EXPECT_TRUE(IsClosed(out[0][0]));
}

TEST(MeshGapByPlaneSliceFixer, AVertexOnAPlaneCutsNothingTowardsAVertexBelow)
{
    Mesh tetra;
    const auto a = tetra.add_vertex(Mesh::Point(0, 0, 0.5f)), b = tetra.add_vertex(Mesh::Point(2, 0, 0.5f));
    const auto c = tetra.add_vertex(Mesh::Point(0, 2, 0.5f)), d = tetra.add_vertex(Mesh::Point(0.5f, 0.5f, 1.0f));
    tetra.add_face(a, c, b);
    tetra.add_face(a, b, d);
    tetra.add_face(b, c, d);
    tetra.add_face(c, a, d);
    EXPECT_TRUE(SliceZ(tetra, 1.0, 1.0, 1, 0.1)[0].empty());
    const Lines between = SliceZ(tetra, 0.75, 1.0, 1, 0.1);
    ASSERT_EQ(1u, between[0].size());
    EXPECT_TRUE(IsClosed(between[0][0]));
    EXPECT_EQ(4u, between[0][0].size());
}

TEST(MeshGapByPlaneSliceFixer, SliceMarginsAndItsError)
{
    const Mesh torus = Torus(5.0, 2.0, 24, 12, 0.0);
    const Lines missing = SliceZ(torus, 100.0, 1.0, 1, 0.1);
    ASSERT_GT(missing.size(), 1u);
    for (const auto& entry : missing)
        EXPECT_TRUE(entry.empty());
    // Three planes: the requested ones first, then the empty margins.
    const Lines three = SliceZ(torus, -1.0, 1.0, 3, 0.1);
    ASSERT_GT(three.size(), 3u);
    for (std::size_t k = 0; k < three.size(); ++k)
        EXPECT_EQ(k < 3 ? 2u : 0u, three[k].size()) << k;
    Lines out;
    try
    {
        Fixer::Slice(torus, Point(0, 0, 1), Point(0, 0, 0), 1e-13, 1, true, 0.1, true, out);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ("meshtools::qnMeshGapByPlaneSliceFixer::Slice: planeDist can't be 0", misc::WideToAnsi(e.GetMessage()));
    }
    // A first plane too far off, or not finite, needs more planes than a count holds.
    for (const double z : {1e30, -1e30, std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(z);
        try
        {
            Fixer::Slice(torus, Point(0, 0, 1), Point(0, 0, z), 1.0, 1, true, 0.1, true, out);
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ("meshtools::qnMeshGapByPlaneSliceFixer::Slice: too many planes", misc::WideToAnsi(e.GetMessage()));
        }
    }
}

// One plane of crafted points, linked as given: {prev, next} per point.
Fixer Crafted(const std::vector<std::array<std::uint32_t, 2>>& links)
{
    Fixer fixer;
    fixer.AddFamily(Point(0, 0, 1), 0.0, 1.0, 1);
    for (std::size_t k = 0; k < links.size(); ++k)
    {
        Fixer::SlicePoint p;
        p.position = Point(double(k), 0, 0);
        p.prev = links[k][0];
        p.next = links[k][1];
        fixer.planes[0].points.push_back(p);
    }
    fixer.InitVisit(links.size());
    return fixer;
}

TEST(MeshGapByPlaneSliceFixer, DirectionRepairReversesChainsAndRefusesDisagreeingLinks)
{
    // 0 <- 1 <- 2 stored backwards, and a loop 3 -> 4 -> 5 with 4 reversed.
    Fixer fixer = Crafted({{1, kNone}, {2, 0}, {kNone, 1}, {5, 4}, {5, 3}, {4, 3}});
    fixer.FixChainingDirection();
    const std::vector<std::array<std::uint32_t, 2>> expected = {{kNone, 1}, {0, 2}, {1, kNone},
                                                                {5, 4},     {3, 5}, {4, 3}};
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(expected[k][0], fixer.planes[0].points[k].prev);
        EXPECT_EQ(expected[k][1], fixer.planes[0].points[k].next);
    }
    Fixer bad = Crafted({{kNone, 1}, {2, 2}, {1, kNone}});
    try
    {
        bad.FixChainingDirection();
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ("meshtools::qnMeshGapByPlaneSliceFixer::FixChainingDirection: inconsistent linking..",
                  misc::WideToAnsi(e.GetMessage()));
    }
}

TEST(MeshGapByPlaneSliceFixer, VisitStampsGrowToTheCapacityElseToTwiceIt)
{
    Fixer fixer;
    fixer.InitVisit(10);
    fixer.InitVisit(4);
    ASSERT_EQ(4u, fixer.visitStamps.size());
    ASSERT_EQ(10u, fixer.visitStamps.capacity());
    EXPECT_FALSE(fixer.WasVisited(6));
    fixer.Visit(6);
    EXPECT_EQ(10u, fixer.visitStamps.size());
    EXPECT_TRUE(fixer.WasVisited(6));
    EXPECT_FALSE(fixer.WasVisited(5));
    fixer.Visit(12);
    EXPECT_EQ(20u, fixer.visitStamps.size());
    fixer.Visit(50);
    EXPECT_EQ(51u, fixer.visitStamps.size());
    fixer.ResetVisited();
    EXPECT_FALSE(fixer.WasVisited(6));
    EXPECT_FALSE(fixer.WasVisited(100));
}

TEST(MeshGapByPlaneSliceFixer, ACopyKeepsItsOwnQueue)
{
    const Mesh slit = Tube(5.0, 10.0, 32, 10, 7, false);
    Fixer fixer;
    fixer.maximumGap2 = 4.0;
    fixer.InitVisit(slit.n_edges());
    fixer.AddFamily(Point(0, 0, 1), 0.5, 1.0, 9);
    fixer.SliceMesh(slit);
    // Queued, none joined.
    fixer.sumOfSquaredSpacings = 1.0;
    for (std::uint32_t r = 0; r < fixer.planes.size(); ++r)
    {
        for (std::uint32_t k = 0; k < fixer.planes[r].points.size(); ++k)
            if (fixer.planes[r].points[k].prev == kNone || fixer.planes[r].points[k].next == kNone)
                fixer.planes[r].openEnds.push_back(k);
        fixer.FindBestUngappingPair(r);
    }
    ASSERT_EQ(9u, fixer.queue.size());
    Fixer copy(fixer);
    fixer = Fixer();
    copy.UngapSlices(0, 0);
    EXPECT_TRUE(copy.queue.empty());
    for (const Fixer::Plane& plane : copy.planes)
        EXPECT_TRUE(plane.openEnds.empty());
}
} // namespace MeshGapByPlaneSliceFixerTest
