// The swept surface of one mesh-tool step: duplicate removal, prism regions
// with their caps and border quads, skipped faces, the quad diagonal, the
// convex hull and the turned-material check of a profile box.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "MeshToolStepSupport.h"
#include "turning/MillTurnStockSupport.h"

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/meshcut/qnvCornerNormals.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSweptVolume.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace mesh_tool_swept_volume_test
{
using namespace Ardeval;
using namespace Ardeval::MeshToolSweep;
using meshtoolstep::Cube;
using meshtoolstep::MakeToolMesh;
using Triangle = qnvMeshToolTriangle;

Frame At(float x, float y, float z)
{
    return Frame(Point(x, y, z), MATH::Quaternion<float>());
}

// Interpolates the frames of the step and then builds triangles for every face of the tool. The
// list is returned as built: a test that wants coincident pairs gone calls RemoveDuplicates
// itself.
std::vector<Triangle> Sweep(const qnvMeshToolElementMesh& tool, qnvWorkpiece& stock, const Frame& a, const Frame& b,
                            int subSteps)
{
    std::vector<Frame> frames;
    InterpolateStepFrames(a, b, subSteps, frames);
    std::vector<Triangle> out;
    const std::vector<bool> all(tool.mesh.n_faces(), true);
    CreateStepTriangles(tool.mesh, all, frames, stock, RotationalStock(), 1, 0.01f, out);
    return out;
}

// `d` must have unit length, as only the normal's length is divided out. The bound 0.999 admits
// about 2.5 degrees of deviation, and a degenerate triangle with a zero normal never matches.
bool NormalAlong(const Triangle& t, const Point& d)
{
    const float n = std::sqrt(t.normal.Dot(t.normal));
    return n > 0.0f && t.normal.Dot(d) > 0.999f * n;
}

TEST(MeshToolSweptVolume, RemoveDuplicatesDropsCoincidentOppositePairs)
{
    const Point a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    // The second copy reversed and rotated: (c, b, a) -> (b, a, c).
    std::vector<Triangle> t = {Triangle(a, b, c), Triangle(Point(5, 5, 5), Point(6, 5, 5), Point(5, 6, 5)),
                               Triangle(b, a, c)};
    // Both members of an opposite pair go, not just the second, so three triangles become one.
    RemoveDuplicates(t);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].m_p[0], Point(5, 5, 5));
    // Equal orientations both stay.
    std::vector<Triangle> same = {Triangle(a, b, c), Triangle(b, c, a)};
    RemoveDuplicates(same);
    EXPECT_EQ(same.size(), 2u);
}

TEST(MeshToolSweptVolume, TranslatedCubeIsOneSlab)
{
    auto stock = meshtoolstep::MakeBlockStock(Point(0, 0, 0), Point(20, 20, 10), 0.5f);
    const meshtoolstep::ToolMesh cube = MakeToolMesh(Cube(1.0f));
    {
        SCOPED_TRACE("one sub-step along +X: the front face at the start, at the end, two triangles per border edge");
        const std::vector<Triangle> t = Sweep(*cube, *stock, At(5, 5, 5), At(6, 5, 5), 1);
        // Two triangles at the start, two at the end, and two for each of the front face's four
        // border edges.
        ASSERT_EQ(t.size(), 12u);
        int start = 0, end = 0, sides = 0;
        for (const Triangle& tri : t)
        {
            // Exact comparison works here because 5 + 1 and 6 + 1 have no rounding in float.
            const bool atStart = tri.m_p[0].x == 6.0f && tri.m_p[1].x == 6.0f && tri.m_p[2].x == 6.0f;
            const bool atEnd = tri.m_p[0].x == 7.0f && tri.m_p[1].x == 7.0f && tri.m_p[2].x == 7.0f;
            // The start cap faces against the motion and the end cap along it, so both normals
            // point out of the swept region. A cap with the wrong winding would be counted as a
            // side and upset the totals.
            if (atStart && NormalAlong(tri, Point(-1, 0, 0)))
                ++start;
            else if (atEnd && NormalAlong(tri, Point(1, 0, 0)))
                ++end;
            else
                ++sides;
        }
        EXPECT_EQ(start, 2);
        EXPECT_EQ(end, 2);
        EXPECT_EQ(sides, 8);
    }
    {
        SCOPED_TRACE("two sub-steps: caps only at the ends of the step");
        const std::vector<Triangle> t = Sweep(*cube, *stock, At(5, 5, 5), At(7, 5, 5), 2);
        // Four cap triangles plus eight side triangles for each of the two sub-steps.
        EXPECT_EQ(t.size(), 20u);
        // The frames stand at X = 5, 6 and 7, which puts the front face at 6, 7 and 8. X = 7 is
        // therefore the plane between the sub-steps.
        for (const Triangle& tri : t)
            EXPECT_FALSE(tri.m_p[0].x == 7.0f && tri.m_p[1].x == 7.0f && tri.m_p[2].x == 7.0f) << "no cap between";
    }
    {
        SCOPED_TRACE("a face moving in its own plane is skipped");
        std::vector<FaceRecord> records;
        std::vector<bool> before(cube->mesh.n_faces(), false);
        const std::vector<bool> all(cube->mesh.n_faces(), true);
        BuildFaceRecords(records, cube->mesh, all, At(5, 5, 5), At(5, 6, 5), before, *stock, RotationalStock(), 1,
                         0.01f);
        int kept = 0;
        for (std::size_t f = 0; f < records.size(); ++f)
        {
            const TriangleWithNormals n = GetTriangleWithNormals(cube->mesh, static_cast<int>(f));
            // The cube's normals have a Y part of -1, 0 or 1, so 0.5 singles out the face leading
            // the move along +Y. The trailing face is expected to be skipped as well as the four
            // that slide in their own plane.
            const bool front = n.faceNormal[1] > 0.5f;
            EXPECT_EQ(records[f].skipped, !front) << f;
            EXPECT_EQ(records[f].prism, front) << f;
            kept += front ? 1 : 0;
        }
        // Counted from the normals, not the records, which proves that the loop really met the two
        // leading triangles.
        EXPECT_EQ(kept, 2);
    }
    {
        SCOPED_TRACE("over no material, nothing");
        // The block ends at Z = 10, and the cube passes at 29 to 31.
        EXPECT_TRUE(Sweep(*cube, *stock, At(5, 5, 30), At(6, 5, 30), 1).empty());
    }
    // Comes last because the sweeps above are what run the timed section.
    EXPECT_GT(GetProfileEntry("5xMT create triangles").Calls, 0);
}

TEST(MeshToolSweptVolume, BorderQuadDiagonal)
{
    const Point a0(0, 0, 0), b0(1, 0, 0), a1(0, 1, 1), b1(1, 0.5f, 1);
    for (const bool twisted : {false, true})
    {
        SCOPED_TRACE(twisted);
        // Twisted: the fourth corner lies on the side the first triangle faces.
        const Point a1t = twisted ? Point(0, -1, 1) : a1;
        std::vector<Triangle> out;
        AddBorderQuad(a0, b0, a1t, b1, out);
        ASSERT_EQ(out.size(), 2u);
        // Its normal is (0, -1, 0.5). The plain corner gives a1 - b0 = (-1, 1, 1) and a dot
        // product of -0.5, so the diagonal stays. The twisted one gives (-1, -1, 1) and 1.5, so it
        // switches.
        const Triangle first(a0, b0, b1);
        const bool switched = first.normal.Dot(a1t - b0) > 0.0f;
        EXPECT_EQ(switched, twisted);
        if (switched)
        {
            // With the switched diagonal both triangles contain a1t; otherwise it closes only the
            // second one.
            EXPECT_EQ(out[0].m_p[0], a1t);
            EXPECT_EQ(out[1].m_p[2], a1t);
        }
        else
        {
            EXPECT_EQ(out[0].m_p[2], b1);
            EXPECT_EQ(out[1].m_p[2], a1t);
        }
    }
}

TEST(MeshToolSweptVolume, ConvexHullKeepsInputCoordinatesOutward)
{
    std::vector<Point> corners;
    // The bits of k choose the X, Y and Z side of the box: k = 5 gives (1.5, 0.5, 3).
    for (int k = 0; k < 8; ++k)
        corners.emplace_back(k & 1 ? 1.5f : -0.25f, k & 2 ? 2.0f : 0.5f, k & 4 ? 3.0f : 1.0f);
    std::vector<Triangle> hull;
    AddConvexHullTriangles(corners, hull);
    ASSERT_EQ(hull.size(), 12u);
    // The middle of the box, from which each outward normal must point away.
    const Point centre(0.625f, 1.25f, 2.0f);
    for (const Triangle& t : hull)
    {
        EXPECT_GT(t.normal.Dot(t.m_p[0] - centre), 0.0f) << "outward";
        // std::find compares exactly, so a hull point that was rounded or recomputed would fail.
        for (const Point& p : t.m_p)
            EXPECT_NE(std::find(corners.begin(), corners.end(), p), corners.end());
    }
    // Shared by both flat inputs, neither of which encloses a volume, so each must add nothing.
    std::vector<Triangle> none;
    AddConvexHullTriangles({Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(1, 1, 0), Point(2, 3, 0), Point(3, 1, 0)},
                           none);
    EXPECT_TRUE(none.empty()) << "coplanar";
    AddConvexHullTriangles({Point(0, 0, 0), Point(1, 1, 1), Point(2, 2, 2), Point(3, 3, 3), Point(4, 4, 4), Point(5, 5, 5)},
                           none);
    EXPECT_TRUE(none.empty()) << "collinear";
}

TEST(MeshToolSweptVolume, SharedCapsOfConsecutiveStepsCancel)
{
    auto stock = meshtoolstep::MakeBlockStock(Point(0, 0, 0), Point(20, 20, 10), 0.5f);
    const meshtoolstep::ToolMesh cube = MakeToolMesh(Cube(1.0f));
    std::vector<Triangle> first = Sweep(*cube, *stock, At(5, 5, 5), At(6, 5, 5), 1);
    std::vector<Triangle> second = Sweep(*cube, *stock, At(6, 5, 5), At(7, 5, 5), 1);
    RemoveDuplicates(first);
    RemoveDuplicates(second);
    // Changes both lists. The first step's end cap and the second's start cap lie at X = 7 with
    // opposite windings, so each list drops from 12 triangles to 10.
    CancelSharedTriangles(first, second);
    EXPECT_EQ(first.size(), 10u) << "its end caps are gone";
    EXPECT_EQ(second.size(), 10u) << "its start caps are gone";
}

TEST(MeshToolSweptVolume, ProfileBoxChecks)
{
    auto shaft = millturn::MakeStock({0.0, -8.0, -8.0}, {20.0, 8.0, 8.0}, 0.4f, millturn::AxisCylinder(0, 5.0, 1.0, 19.0));
    const qnvRotationalField& field = shaft->GetRotationalFieldInstance().GetOrCreateField();
    try
    {
        // A default-constructed box holds no points, and the check must throw rather than answer.
        MayProfileBoxTouchRotationalField(cadcam::qn2dBoundingBox<float>(), 0.0f, field);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_NE(e.GetMessage().ToStdString().find("Uninitialized bounding box used"), std::string::npos);
    }
    // The radial minimum is the axis's distance from the hull of the points, whatever their order.
    const Point sides[4] = {Point(3, -6, 4.5f), Point(4, 6, 4.5f), Point(3, 6, 4.5f), Point(4, -6, 4.5f)};
    const cadcam::qn2dBoundingBox<float> box = ProfileBoxOfPoints(sides, 4);
    // X of the box is the position along the axis and Y the distance from it. Every corner is 7.5
    // away, but the hull crosses Y = 0 at Z = 4.5, which is the true minimum.
    EXPECT_FLOAT_EQ(box.min.y, 4.5f);
    EXPECT_FLOAT_EQ(box.max.y, std::sqrt(36.0f + 4.5f * 4.5f));
    EXPECT_FLOAT_EQ(box.min.x, 3.0f);
    EXPECT_FLOAT_EQ(box.max.x, 4.0f);
    // 4.5 lies within the shaft's radius of 5. A minimum taken from the corners alone, 7.5, would
    // miss this contact.
    EXPECT_TRUE(MayProfileBoxTouchRotationalField(box, 0.0f, field));
    const Point around[3] = {Point(3, -6, -6), Point(3, 6, -6), Point(3, 0, 6)};
    EXPECT_EQ(ProfileBoxOfPoints(around, 3).min.y, 0.0f) << "the axis passes through";
    // The nearest point is about 9.2 from the axis. X from 3 to 4 is within the shaft's length, so
    // only the radius rules contact out.
    const Point outside[3] = {Point(3, 6.5f, 6.5f), Point(4, 7, 6.5f), Point(3, 7, 7)};
    EXPECT_FALSE(MayProfileBoxTouchRotationalField(ProfileBoxOfPoints(outside, 3), 0.0f, field));
}
} // namespace mesh_tool_swept_volume_test
