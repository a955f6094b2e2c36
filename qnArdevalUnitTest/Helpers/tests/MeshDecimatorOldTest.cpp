// The test program's reference decimator on meshes built here: a closed
// tetrahedron, flat grids, an isolated vertex and an icosphere, with the
// result checked by its own measures (positions kept, planes kept, edges
// counted from the faces) and by an exhaustive point-triangle distance.
// OpenMesh's property arrays grow by a copy of a default vector, which g++
// reports once it is inlined here (clang does not); this unit compiles alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "../../Tests/qnvmeshdecimator_old.h"
#include "ExhaustiveMeshDistance.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <platform/DebugSink.h>
#include <testsupport/SphereMeshes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mesh_decimator_old_test
{
using Ardeval::qnvMeshDecimatorOld;
using Mesh = Ardeval::qnvOpenMesh;
using Point = OpenMesh::Vec3f;

Mesh Tetrahedron()
{
    Mesh m;
    const Mesh::VertexHandle v[4] = {m.add_vertex(Point(1, 1, 1)), m.add_vertex(Point(1, -1, -1)),
                                     m.add_vertex(Point(-1, 1, -1)), m.add_vertex(Point(-1, -1, 1))};
    m.add_face(v[0], v[1], v[2]);
    m.add_face(v[0], v[3], v[1]);
    m.add_face(v[0], v[2], v[3]);
    m.add_face(v[1], v[3], v[2]);
    return m;
}

// n x n unit cells in z = 0, normals up.
Mesh Grid(int n)
{
    Mesh m;
    std::vector<Mesh::VertexHandle> v;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            v.push_back(m.add_vertex(Point(float(i), float(j), 0)));
    const auto at = [&](int i, int j) { return v[std::size_t(j * (n + 1) + i)]; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            m.add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            m.add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return m;
}

// The shared geodesic sphere (20 frequency^2 faces) as an OpenMesh mesh.
Mesh Icosphere(int frequency, float radius)
{
    const sphere_test::MeshPointer sphere = sphere_test::GeodesicSphere(radius, frequency);
    Mesh m;
    std::vector<Mesh::VertexHandle> v;
    for (const auto& p : sphere->GetPoints())
        v.push_back(m.add_vertex(Point(float(p.x), float(p.y), float(p.z))));
    for (const auto& t : sphere->GetTriangles())
        m.add_face(v[t.indices[0]], v[t.indices[1]], v[t.indices[2]]);
    return m;
}

// A closed box of side n with each side cut into n x n unit squares, outward.
Mesh SubdividedBox(int n)
{
    Mesh m;
    std::map<std::array<int, 3>, Mesh::VertexHandle> weld;
    const auto vertex = [&](const std::array<int, 3>& p)
    {
        const auto found = weld.find(p);
        if (found != weld.end())
            return found->second;
        return weld[p] = m.add_vertex(Point(float(p[0]), float(p[1]), float(p[2])));
    };
    // Per side: the fixed axis, its level and the two running axes in an
    // order that makes the squares face outward.
    struct Side
    {
        int axis, level, u, w;
    };
    for (const Side& side : {Side{0, 0, 2, 1}, Side{0, n, 1, 2}, Side{1, 0, 0, 2}, Side{1, n, 2, 0},
                             Side{2, 0, 1, 0}, Side{2, n, 0, 1}})
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
            {
                const auto at = [&](int a, int b)
                {
                    std::array<int, 3> p{};
                    p[std::size_t(side.axis)] = side.level;
                    p[std::size_t(side.u)] = a;
                    p[std::size_t(side.w)] = b;
                    return vertex(p);
                };
                m.add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                m.add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            }
    return m;
}

// Enclosed volume by the divergence theorem, in double.
double Volume(const Mesh& m)
{
    double volume = 0;
    for (const auto f : m.faces())
    {
        std::vector<Point> c;
        for (const auto v : m.fv_range(f))
            c.push_back(m.point(v));
        const double ax = c[0][0], ay = c[0][1], az = c[0][2];
        const double bx = c[1][0], by = c[1][1], bz = c[1][2];
        const double cx = c[2][0], cy = c[2][1], cz = c[2][2];
        volume += (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6;
    }
    return volume;
}

// A vertex at the origin inside a ring of six at radius 1, alternately
// delta above and below z = 0, and an outer ring at radius 2 that holds the
// mesh's border: only the centre can be collapsed.
Mesh Crown(float delta)
{
    Mesh m;
    const Mesh::VertexHandle centre = m.add_vertex(Point(0, 0, 0));
    std::vector<Mesh::VertexHandle> inner, outer;
    for (int k = 0; k < 6; ++k)
    {
        const float angle = float(k) * 3.14159265f / 3;
        inner.push_back(m.add_vertex(Point(std::cos(angle), std::sin(angle), k % 2 == 0 ? delta : -delta)));
        outer.push_back(m.add_vertex(Point(2 * std::cos(angle), 2 * std::sin(angle), 0)));
    }
    for (std::size_t k = 0; k < 6; ++k)
    {
        const std::size_t next = (k + 1) % 6;
        m.add_face(centre, inner[k], inner[next]);
        m.add_face(inner[k], outer[k], outer[next]);
        m.add_face(inner[k], outer[next], inner[next]);
    }
    return m;
}

// Edge uses counted from the faces' corner cycles, by vertex index.
struct EdgeCounts
{
    std::size_t open = 0;      // one use
    std::size_t irregular = 0; // two of one direction, or more than two
};

EdgeCounts CountEdges(const Mesh& m)
{
    std::map<std::pair<int, int>, std::pair<int, int>> uses; // (low, high) -> (low to high, high to low)
    for (const auto f : m.faces())
    {
        std::vector<int> c;
        for (const auto v : m.fv_range(f))
            c.push_back(v.idx());
        for (std::size_t k = 0; k < c.size(); ++k)
        {
            const int a = c[k];
            const int b = c[(k + 1) % c.size()];
            auto& use = uses[std::make_pair(std::min(a, b), std::max(a, b))];
            (a < b ? use.first : use.second) += 1;
        }
    }
    EdgeCounts counts;
    for (const auto& entry : uses)
    {
        const int forward = entry.second.first;
        const int backward = entry.second.second;
        if (forward + backward == 1)
            ++counts.open;
        else if (forward + backward > 2 || forward == 2 || backward == 2)
            ++counts.irregular;
    }
    return counts;
}

double LargestDistance(const std::vector<Point>& points, const Mesh& m)
{
    using namespace exhaustive_mesh_distance;
    std::vector<Triangle> triangles;
    for (const auto f : m.faces())
    {
        Triangle t{};
        int k = 0;
        for (const auto v : m.fv_range(f))
        {
            const Point& q = m.point(v);
            t[std::size_t(k++)] = Vector(q[0], q[1], q[2]);
        }
        triangles.push_back(t);
    }
    std::vector<Vector> corners;
    for (const Point& p : points)
        corners.push_back(Vector(p[0], p[1], p[2]));
    return exhaustive_mesh_distance::LargestDistance(corners, triangles);
}

std::vector<Point> Points(const Mesh& m)
{
    std::vector<Point> points;
    for (const auto v : m.vertices())
        points.push_back(m.point(v));
    return points;
}

class Settings
{
public:
    explicit Settings(bool show) : m_show(Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
    {
        Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value = show;
    }
    ~Settings() { Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value = m_show; }

private:
    bool m_show;
};

TEST(MeshDecimatorOld, ClosedTetrahedronCollapsesNothing)
{
    Mesh m = Tetrahedron();
    qnvMeshDecimatorOld(m, 10.0f).CollapseEdges();
    EXPECT_EQ(4u, m.n_vertices());
    EXPECT_EQ(4u, m.n_faces());
    EXPECT_EQ(6u, m.n_edges());
}

TEST(MeshDecimatorOld, FlatGridKeepsItsBorderRingsAndCollapsesInsideWithoutError)
{
    Mesh m = Grid(10);
    qnvMeshDecimatorOld decimator(m, 0.1f);
    decimator.CollapseEdges();
    EXPECT_LT(m.n_vertices(), 121u);
    EXPECT_EQ(0.0f, decimator.GetLargestAccumulatedError());
    // Every vertex one of whose faces has a border edge: rows and columns 0, 1, 9 and 10.
    std::set<std::pair<int, int>> kept;
    for (const auto v : m.vertices())
    {
        const Point& p = m.point(v);
        EXPECT_EQ(0.0f, p[2]);
        kept.emplace(int(p[0]), int(p[1]));
    }
    const auto onBorderRing = [](int k) { return k <= 1 || k >= 9; };
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 10; ++i)
        {
            if (onBorderRing(i) || onBorderRing(j))
            {
                EXPECT_EQ(1u, kept.count(std::make_pair(i, j))) << i << ", " << j;
            }
        }
    // Every moved face still faces up and the area is kept.
    double area = 0;
    for (const auto f : m.faces())
    {
        std::vector<Point> c;
        for (const auto v : m.fv_range(f))
            c.push_back(m.point(v));
        const Point n = (c[1] - c[0]) % (c[2] - c[0]);
        EXPECT_GT(n[2], 0.0f);
        area += 0.5 * double(n[2]);
    }
    EXPECT_DOUBLE_EQ(100.0, area);
    const EdgeCounts edges = CountEdges(m);
    EXPECT_EQ(40u, edges.open);
    EXPECT_EQ(0u, edges.irregular);
}

TEST(MeshDecimatorOld, ZeroToleranceCollapsesNothing)
{
    for (Mesh m : {Grid(6), Icosphere(4, 5.0f)})
    {
        const std::vector<Point> before = Points(m);
        const std::size_t faces = m.n_faces();
        qnvMeshDecimatorOld(m, 0.0f).CollapseEdges();
        EXPECT_EQ(faces, m.n_faces());
        EXPECT_EQ(before, Points(m));
        // The run's own unnamed vertex property is gone again.
        OpenMesh::VPropHandleT<float> left;
        EXPECT_FALSE(m.get_property_handle(left, "<vprop>"));
    }
}

TEST(MeshDecimatorOld, IsolatedVertexIsPassedOver)
{
    Mesh m = Tetrahedron();
    m.add_vertex(Point(5, 5, 5));
    qnvMeshDecimatorOld(m, 10.0f).CollapseEdges();
    EXPECT_EQ(5u, m.n_vertices());
    EXPECT_EQ(4u, m.n_faces());
    EXPECT_EQ(Point(5, 5, 5), m.point(Mesh::VertexHandle(4)));
}

TEST(MeshDecimatorOld, DebugLinesWhenShowDebugMessagesIsOn)
{
    std::mutex mutex;
    std::string text;
    for (const bool show : {true, false})
    {
        text.clear();
        const platform::DebugCapture previous = platform::SetDebugCapture(
            [&](const std::string& piece)
            {
                std::lock_guard<std::mutex> lock(mutex);
                text += piece;
            });
        {
            const Settings settings(show);
            Mesh m = Grid(10);
            qnvMeshDecimatorOld(m, 0.1f).CollapseEdges();
            const std::size_t collapsed = 121 - m.n_vertices();
            if (show)
            {
                EXPECT_NE(
                    std::string::npos,
                    text.find("qnvmeshdecimator_old (57):\t qnvMeshDecimatorOld::CollapseEdges() - Begin."))
                    << text;
                EXPECT_NE(
                    std::string::npos,
                    text.find(
                        "qnvmeshdecimator_old (153):\t qnvMeshDecimatorOld::CollpaseEdges() - Collapsed "
                        "edges: " +
                        std::to_string(collapsed)))
                    << text;
                EXPECT_NE(
                    std::string::npos,
                    text.find(
                        "qnvmeshdecimator_old (154):\t qnvMeshDecimatorOld::CollapseEdges() - Finished."))
                    << text;
            }
            else
            {
                EXPECT_EQ(std::string::npos, text.find("qnvMeshDecimatorOld")) << text;
            }
        }
        platform::SetDebugCapture(previous);
    }
}

TEST(MeshDecimatorOld, IcospheresLoseVerticesButStayClosedRegularAndWithinTheTolerance)
{
    // The error budget of the removed vertex and of its neighbours keeps a
    // chain of collapses from drifting: well inside the tolerance here, and
    // past it (1.26 at frequency 16 and tolerance 1) without the neighbours'.
    struct Case
    {
        int frequency;
        float tolerance;
    };
    for (const Case& c :
         {Case{16, 0.1f}, Case{8, 0.3f}, Case{8, 1.0f}, Case{16, 0.3f}, Case{16, 1.0f}, Case{24, 1.0f}})
    {
        SCOPED_TRACE(std::to_string(c.frequency) + " " + std::to_string(c.tolerance));
        Mesh m = Icosphere(c.frequency, 10.0f);
        const std::vector<Point> input = Points(m);
        qnvMeshDecimatorOld(m, c.tolerance).CollapseEdges();
        EXPECT_LT(m.n_vertices(), input.size());
        const EdgeCounts edges = CountEdges(m);
        EXPECT_EQ(0u, edges.open);
        EXPECT_EQ(0u, edges.irregular);
        EXPECT_LT(LargestDistance(input, m), c.tolerance);
    }
}

TEST(MeshDecimatorOld, SubdividedBoxKeepsCornersEdgesAndVolume)
{
    Mesh m = SubdividedBox(6);
    ASSERT_EQ(0u, CountEdges(m).open + CountEdges(m).irregular);
    ASSERT_NEAR(216.0, Volume(m), 1e-9);
    const std::size_t before = m.n_vertices();
    qnvMeshDecimatorOld(m, 0.1f).CollapseEdges();
    EXPECT_LT(m.n_vertices(), before);
    const EdgeCounts edges = CountEdges(m);
    EXPECT_EQ(0u, edges.open);
    EXPECT_EQ(0u, edges.irregular);
    // Every collapse slid a vertex within its flat side or along its edge.
    EXPECT_NEAR(216.0, Volume(m), 1e-6);
    std::set<std::array<int, 3>> corners;
    for (const auto v : m.vertices())
    {
        const Point& p = m.point(v);
        int onSides = 0;
        for (int k = 0; k < 3; ++k)
            onSides += (p[k] == 0.0f || p[k] == 6.0f) ? 1 : 0;
        EXPECT_GE(onSides, 1) << p[0] << ", " << p[1] << ", " << p[2];
        if (onSides == 3)
            corners.insert({int(p[0]), int(p[1]), int(p[2])});
    }
    EXPECT_EQ(8u, corners.size());
}
TEST(MeshDecimatorOld, FlatFanStaysFlatOrTheVertexStays)
{
    // The centre's fan is flat (no two normals more than 8.1 degrees apart)
    // for both heights, and every collapse stays within the tolerance (0.03
    // and 0.075) without turning a face. At 0.01 the moved faces are still
    // flat and the centre goes; at 0.025 they are not (a pair at 9.9
    // degrees), so the centre stays.
    struct Case
    {
        float delta;
        std::size_t vertices;
    };
    for (const Case& c : {Case{0.01f, 12}, Case{0.025f, 13}})
    {
        Mesh m = Crown(c.delta);
        qnvMeshDecimatorOld(m, 0.1f).CollapseEdges();
        EXPECT_EQ(c.vertices, m.n_vertices()) << c.delta;
    }
}
} // namespace mesh_decimator_old_test
