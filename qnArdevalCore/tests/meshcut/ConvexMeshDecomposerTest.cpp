// The face colours of a tool mesh before its decomposition, and the convex
// decomposer: the regions of a box, labels, refusals, property bookkeeping,
// and an oracle over real tool meshes (a ball end, a torus end, a T-slot
// cutter with its concave neck) under random moves and the three nail
// directions: the regions and the left-out faces partition the faces, no two
// faces of a region overlap in their projection along the nail, and every
// loop is closed and runs along border edges.
// OpenMesh's property arrays grow by a copy of a default vector, which g++
// reports once it is inlined here (clang does not); this unit compiles alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "MeshToolStepSupport.h"

#include <qnArdevalCore/meshcut/qnvConvexMeshDecomposer.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshToolFaceMarking.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

namespace convex_mesh_decomposer_test
{
namespace
{
using namespace Ardeval;
using meshtoolstep::Frame;
using meshtoolstep::Point;
using meshtoolstep::Quat;

struct Colors
{
    qnvOpenMesh& mesh;
    MeshTool::ColorHandle handle;
    explicit Colors(qnvOpenMesh& m) : mesh(m) { mesh.add_property(handle); }
    ~Colors() { mesh.remove_property(handle); }
    void All(MeshTool::FloodColor c)
    {
        for (const auto f : mesh.faces())
            mesh.property(handle, f) = c;
    }
    MeshTool::FloodColor operator[](int f) const { return mesh.property(handle, qnvOpenMesh::FaceHandle(f)); }
};

// Removed properties leave empty slots behind: only the live ones count.
std::size_t PropertyCount(const qnvOpenMesh& mesh)
{
    std::size_t n = 0;
    for (auto p = mesh.vprops_begin(); p != mesh.vprops_end(); ++p)
        n += *p != nullptr;
    for (auto p = mesh.hprops_begin(); p != mesh.hprops_end(); ++p)
        n += *p != nullptr;
    for (auto p = mesh.eprops_begin(); p != mesh.eprops_end(); ++p)
        n += *p != nullptr;
    for (auto p = mesh.fprops_begin(); p != mesh.fprops_end(); ++p)
        n += *p != nullptr;
    return n;
}

Frame At(float x, float y, float z)
{
    return Frame(Point(x, y, z), Quat());
}

Point FaceNormal(const qnvOpenMesh& mesh, int face)
{
    Point c[3];
    int k = 0;
    for (const auto v : mesh.fv_range(qnvOpenMesh::FaceHandle(face)))
    {
        const auto& p = mesh.point(v);
        c[k++] = Point(p[0], p[1], p[2]);
    }
    const Point n = (c[1] - c[0]).Cross(c[2] - c[0]);
    const float l = std::sqrt(n.Dot(n));
    return l > 0 ? n * (1.0f / l) : n;
}

TEST(MeshToolFaceMarking, AlongTheToolAxisExactlyTheFacesFacingTheMove)
{
    auto tool = meshtoolstep::MakeToolMesh(meshtoolstep::BallEnd(3.0f, 12.0f, 24, 6));
    qnvOpenMesh& mesh = tool->mesh;
    Colors colors(mesh);
    for (const float dz : {-4.0f, 4.0f})
    {
        const Frame s = At(1, 2, 3), e = At(1, 2, 3 + dz);
        MeshTool::MarkFacesByDirection(mesh, colors.handle, s, e);
        int facing = 0;
        for (const auto f : mesh.faces())
        {
            const float along = FaceNormal(mesh, f.idx()).z * dz;
            EXPECT_EQ(along > 0.0f ? MeshTool::Decompose : MeshTool::LeftOut, colors[f.idx()]) << f.idx();
            facing += along > 0.0f;
        }
        EXPECT_GT(facing, 0);
    }
    // Turned by a quarter about X, the tool axis is -Y: a move along -Y faces what faced +Z.
    const Quat quarter = Quat::FromAxisAngle(90.0f, 1, 0, 0);
    MeshTool::MarkFacesByDirection(mesh, colors.handle, Frame(Point(), quarter), Frame(Point(0, -5, 0), quarter));
    for (const auto f : mesh.faces())
    {
        const float z = FaceNormal(mesh, f.idx()).z;
        if (std::fabs(z) > 1e-3f)
        {
            EXPECT_EQ(z > 0.0f ? MeshTool::Decompose : MeshTool::LeftOut, colors[f.idx()]) << f.idx();
        }
    }
}

TEST(MeshToolFaceMarking, FacesAcrossTheMoveAndDegenerateFacesAreLeftOut)
{
    // The box's side faces are perpendicular to a vertical move; one collapsed face has no normal.
    auto triangles = meshtoolstep::BoxTool(Point(0, 0, 0), Point(2, 2, 2));
    triangles.points.push_back(Point(5, 5, 5));
    triangles.points.push_back(Point(6, 6, 6));
    triangles.points.push_back(Point(7, 7, 7));
    triangles.faces.push_back({8, 9, 10});
    auto tool = meshtoolstep::MakeToolMesh(triangles);
    qnvOpenMesh& mesh = tool->mesh;
    Colors colors(mesh);
    MeshTool::MarkFacesByDirection(mesh, colors.handle, At(0, 0, 0), At(0, 0, -1));
    for (const auto f : mesh.faces())
        EXPECT_EQ(FaceNormal(mesh, f.idx()).z < -0.5f ? MeshTool::Decompose : MeshTool::LeftOut, colors[f.idx()]);
}

TEST(MeshToolFaceMarking, ActivityCountsOnlyFacesWhoseSweptBoxHoldsMaterial)
{
    auto stock = meshtoolstep::MakeBlockStock({0, 0, 0}, {10, 10, 5}, 0.5f);
    auto tool = meshtoolstep::MakeToolMesh(meshtoolstep::BallEnd(2.0f, 8.0f, 16, 4));
    qnvOpenMesh& mesh = tool->mesh;
    Colors colors(mesh);
    const FieldInterleaving all(1, 0);
    // In the air above the block.
    EXPECT_EQ(0, MeshTool::MarkActiveFacesExt(mesh, colors.handle, At(5, 5, 20), At(6, 5, 20), *stock, all));
    for (const auto f : mesh.faces())
        EXPECT_EQ(MeshTool::LeftOut, colors[f.idx()]);
    // Along X into the block at z 3: every face facing +X whose sweep reaches z < 5 is active.
    const std::int32_t count = MeshTool::MarkActiveFacesExt(mesh, colors.handle, At(5, 5, 3), At(7, 5, 3), *stock, all);
    std::int32_t expected = 0;
    for (const auto f : mesh.faces())
    {
        float lowest = 1e9f;
        for (const auto v : mesh.fv_range(f))
            lowest = std::min(lowest, mesh.point(v)[2] + 3.0f);
        const bool active = FaceNormal(mesh, f.idx()).x > 0.0f && lowest <= 5.0f;
        expected += active;
        EXPECT_EQ(active ? MeshTool::Decompose : MeshTool::LeftOut, colors[f.idx()]) << f.idx();
    }
    EXPECT_EQ(expected, count);
    EXPECT_GT(count, 0);
}

TEST(MeshToolFaceMarking, TurningProfileBoxOfThePlacedMesh)
{
    // A box straddling the X axis: the axis pierces the hull, the smallest radius is 0.
    auto tool = meshtoolstep::MakeToolMesh(meshtoolstep::BoxTool(Point(-1, -1, -1), Point(1, 1, 1)));
    const auto box = MeshTool::MeshTurningProfileBox(tool->mesh, At(3, 0, 0), 0);
    EXPECT_FLOAT_EQ(2.0f, box.min.x);
    EXPECT_FLOAT_EQ(4.0f, box.max.x);
    EXPECT_FLOAT_EQ(0.0f, box.min.y);
    EXPECT_NEAR(std::sqrt(2.0f), box.max.y, 1e-5f);
    // Moved off the axis by 5 in y: radii from 4 to the far corner.
    const auto off = MeshTool::MeshTurningProfileBox(tool->mesh, At(3, 5, 0), 0);
    EXPECT_NEAR(4.0f, off.min.y, 1e-5f);
    EXPECT_NEAR(std::sqrt(36.0f + 1.0f), off.max.y, 1e-5f);
}

TEST(ConvexMeshDecomposer, TopAndBottomOfABoxAreRegionsOfTheirOwn)
{
    auto tool = meshtoolstep::MakeToolMesh(meshtoolstep::BoxTool(Point(0, 0, 0), Point(2, 3, 4)));
    qnvOpenMesh& mesh = tool->mesh;
    const std::size_t before = PropertyCount(mesh);
    Colors colors(mesh);
    colors.All(MeshTool::Decompose);
    {
        const qnvConvexMeshDecomposer d(mesh, At(0, 0, 0), At(5, 0, 0), Point(0, 0, 1), colors.handle);
        ASSERT_EQ(d.GetRegions().size(), d.GetContours().size());
        int capRegions = 0;
        for (std::size_t r = 0; r < d.GetRegions().size(); ++r)
        {
            const auto& region = d.GetRegions()[r];
            // Labels 4, 5, 6 ... in the order of the regions' lowest face.
            EXPECT_EQ(MeshTool::FirstRegion + int(r), d.GetLabel(region.front()));
            if (r > 0)
            {
                EXPECT_LT(d.GetRegions()[r - 1].front(), region.front());
            }
            const float z = FaceNormal(mesh, region.front()).z;
            if (std::fabs(z) < 0.5f)
                continue;
            ++capRegions;
            EXPECT_EQ(2u, region.size());
            for (const int f : region)
                EXPECT_EQ(z, FaceNormal(mesh, f).z);
            ASSERT_EQ(1u, d.GetContours()[r].size());
            const auto& loop = d.GetContours()[r][0];
            EXPECT_EQ(5u, loop.size());
            EXPECT_EQ(loop.front(), loop.back());
            EXPECT_EQ(4u, std::set<int>(loop.begin(), loop.end()).size());
        }
        EXPECT_EQ(2, capRegions);
        EXPECT_EQ(0, colors[0]) << "the caller's colours stay";
    }
    EXPECT_EQ(before + 1, PropertyCount(mesh)) << "only the caller's colours remain";
}

TEST(ConvexMeshDecomposer, FacesLeftOutGiveNoRegions)
{
    auto tool = meshtoolstep::MakeToolMesh(meshtoolstep::BallEnd(2.0f, 6.0f, 12, 3));
    Colors colors(tool->mesh);
    colors.All(MeshTool::LeftOut);
    const qnvConvexMeshDecomposer d(tool->mesh, At(0, 0, 0), At(1, 1, 0), Point(0, 1, 0), colors.handle);
    EXPECT_TRUE(d.GetRegions().empty());
    EXPECT_TRUE(d.GetContours().empty());
}

TEST(ConvexMeshDecomposer, AVerticalMoveAlongTheNailStillGrowsMonotoneRegions)
{
    // n falls back to Z x (1, 0, 1) = (0, 1, 0): a flat fan of faces on z = 0
    // whose third vertices zig-zag in y is split where y stops being monotone.
    auto tool = meshtoolstep::MakeToolMesh(meshtoolstep::BoxTool(Point(0, 0, 0), Point(4, 4, 1)));
    Colors colors(tool->mesh);
    colors.All(MeshTool::Decompose);
    const qnvConvexMeshDecomposer d(tool->mesh, At(0, 0, 0), At(0, 0, -3), Point(0, 0, 1), colors.handle);
    // Every face in exactly one region, the caps apart from the sides.
    std::set<int> seen;
    for (const auto& region : d.GetRegions())
        for (const int f : region)
            EXPECT_TRUE(seen.insert(f).second);
    EXPECT_EQ(tool->mesh.n_faces(), seen.size());
}

// Two triangles of the plane overlap with positive area: no separating axis.
bool Overlap(const std::array<std::array<double, 2>, 3>& a, const std::array<std::array<double, 2>, 3>& b)
{
    const auto area = [](const std::array<std::array<double, 2>, 3>& t)
    { return (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1]); };
    const double scale = std::max(std::fabs(area(a)), std::fabs(area(b)));
    if (std::fabs(area(a)) < 1e-9 || std::fabs(area(b)) < 1e-9)
        return false;
    for (const auto* t : {&a, &b})
        for (int k = 0; k < 3; ++k)
        {
            const auto& p = (*t)[k];
            const auto& q = (*t)[(k + 1) % 3];
            const double nx = q[1] - p[1], ny = p[0] - q[0];
            double amin = 1e300, amax = -1e300, bmin = 1e300, bmax = -1e300;
            for (int c = 0; c < 3; ++c)
            {
                const double va = a[c][0] * nx + a[c][1] * ny, vb = b[c][0] * nx + b[c][1] * ny;
                amin = std::min(amin, va), amax = std::max(amax, va);
                bmin = std::min(bmin, vb), bmax = std::max(bmax, vb);
            }
            const double eps = 1e-6 * std::sqrt(scale) * std::sqrt(nx * nx + ny * ny);
            if (amax <= bmin + eps || bmax <= amin + eps)
                return false;
        }
    return true;
}

void CheckDecomposition(qnvOpenMesh& mesh, const Frame& s, const Frame& e, const Point& a, Colors& colors,
                        const char* name)
{
    SCOPED_TRACE(name);
    const qnvConvexMeshDecomposer d(mesh, s, e, a, colors.handle);
    const int axis = a.x != 0 ? 0 : a.y != 0 ? 1 : 2;
    std::vector<int> owner(mesh.n_faces(), -1);
    for (std::size_t r = 0; r < d.GetRegions().size(); ++r)
        for (const int f : d.GetRegions()[r])
        {
            ASSERT_EQ(-1, owner[std::size_t(f)]) << "face " << f << " in two regions";
            owner[std::size_t(f)] = int(r);
            EXPECT_EQ(MeshTool::Decompose, colors[f]);
        }
    for (const auto f : mesh.faces())
    {
        if (colors[f.idx()] == MeshTool::Decompose)
        {
            EXPECT_NE(-1, owner[std::size_t(f.idx())]) << "face " << f.idx() << " in no region";
        }
        else
        {
            EXPECT_EQ(-1, owner[std::size_t(f.idx())]);
        }
    }
    // Projections along the nail of one region's faces never overlap.
    const auto projected = [&](int f)
    {
        std::array<std::array<double, 2>, 3> t{};
        int k = 0;
        for (const auto v : mesh.fv_range(qnvOpenMesh::FaceHandle(f)))
        {
            const auto& p = mesh.point(v);
            const Point q = Quat::Rotate(s.orientation, Point(p[0], p[1], p[2]));
            const float c[3] = {q.x, q.y, q.z};
            t[std::size_t(k)] = {c[(axis + 1) % 3], c[(axis + 2) % 3]};
            ++k;
        }
        return t;
    };
    int overlaps = 0;
    for (const auto& region : d.GetRegions())
        for (std::size_t i = 0; i < region.size(); ++i)
            for (std::size_t j = i + 1; j < region.size(); ++j)
                overlaps += Overlap(projected(region[i]), projected(region[j]));
    EXPECT_EQ(0, overlaps);
    // Loops are closed and run along border edges.
    for (const auto& loops : d.GetContours())
        for (const auto& loop : loops)
        {
            ASSERT_GE(loop.size(), 2u);
            EXPECT_EQ(loop.front(), loop.back());
            for (std::size_t k = 0; k + 1 < loop.size(); ++k)
            {
                qnvOpenMesh::HalfedgeHandle h;
                for (const auto g : mesh.voh_range(qnvOpenMesh::VertexHandle(loop[k])))
                    if (mesh.to_vertex_handle(g).idx() == loop[k + 1])
                        h = g;
                ASSERT_TRUE(h.is_valid()) << "no edge " << loop[k] << " " << loop[k + 1];
                EXPECT_NE(0, d.GetEdgeClass(mesh.edge_handle(h).idx()) & qnvConvexMeshDecomposer::kBorder);
            }
        }
}

// The halfedge arrays made once serve every later move; arrays made for
// another mesh are not walked but made again.
TEST(ConvexMeshDecomposer, ConnectivityMadeOnceOrForAnotherMeshGivesTheSameRegions)
{
    auto tool = meshtoolstep::MakeToolMesh(meshtoolstep::TorusEnd(4.0f, 1.0f, 8.0f, 24, 6));
    auto other = meshtoolstep::MakeToolMesh(meshtoolstep::BoxTool(Point(0, 0, 0), Point(2, 3, 4)));
    qnvOpenMesh& mesh = tool->mesh;
    const auto own = MeshTool::MeshConnectivity::Of(mesh);
    const auto foreign = MeshTool::MeshConnectivity::Of(other->mesh);
    ASSERT_TRUE(own->Fits(mesh));
    ASSERT_FALSE(foreign->Fits(mesh));
    const struct
    {
        const char* name;
        std::shared_ptr<const MeshTool::MeshConnectivity> connectivity;
    } cases[] = {{"made once", own}, {"another mesh's", foreign}, {"none", nullptr}};
    Colors colors(mesh);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int trial = 0; trial < 4; ++trial)
    {
        const Frame s(Point(u(random), u(random), u(random)), Quat());
        const Frame e(s.position + Point(4 * u(random), 4 * u(random), u(random)), Quat());
        MeshTool::MarkFacesByDirection(mesh, colors.handle, s, e);
        for (const Point& a : {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)})
        {
            const qnvConvexMeshDecomposer plain(mesh, s, e, a, colors.handle);
            ASSERT_FALSE(plain.GetRegions().empty());
            for (const auto& c : cases)
            {
                const qnvConvexMeshDecomposer d(mesh, c.connectivity, s, e, a, colors.handle);
                EXPECT_EQ(plain.GetRegions(), d.GetRegions()) << c.name;
                EXPECT_EQ(plain.GetContours(), d.GetContours()) << c.name;
                for (const auto edge : mesh.edges())
                    ASSERT_EQ(plain.GetEdgeClass(edge.idx()), d.GetEdgeClass(edge.idx())) << c.name;
            }
        }
    }
}

TEST(ConvexMeshDecomposer, OracleOnRealToolMeshesUnderRandomMoves)
{
    struct Shape
    {
        const char* name;
        meshtoolstep::Triangles triangles;
    };
    const Shape shapes[] = {{"ball end", meshtoolstep::BallEnd(3.0f, 10.0f, 24, 8)},
                            {"torus end", meshtoolstep::TorusEnd(4.0f, 1.0f, 8.0f, 24, 6)},
                            {"concave neck", meshtoolstep::TSlotCutter(5.0f, 2.0f, 2.0f, 10.0f, 20)}};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (const Shape& shape : shapes)
    {
        auto tool = meshtoolstep::MakeToolMesh(shape.triangles);
        qnvOpenMesh& mesh = tool->mesh;
        const std::size_t before = PropertyCount(mesh);
        {
            Colors colors(mesh);
            for (int trial = 0; trial < 6; ++trial)
            {
                Quat q = trial == 0 ? Quat() : Quat::FromAxisAngle(60.0f * u(random), u(random), u(random), u(random) + 2.0f);
                const Frame s(Point(u(random), u(random), u(random)), q);
                const Frame e(s.position + Point(4 * u(random), 4 * u(random), 4 * u(random)), q);
                MeshTool::MarkFacesByDirection(mesh, colors.handle, s, e);
                for (const Point& a : {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)})
                    CheckDecomposition(mesh, s, e, a, colors, shape.name);
            }
        }
        EXPECT_EQ(before, PropertyCount(mesh));
    }
}
} // namespace
} // namespace convex_mesh_decomposer_test
