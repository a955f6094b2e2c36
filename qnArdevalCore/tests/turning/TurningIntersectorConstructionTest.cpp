// Construction of the turning intersector: the contours of revolved and
// extruded elements closed, mirrored, decomposed into convex parts and
// offset; the convex-hull fallback; the rotation-step angles; the mesh
// sub-volumes in the octree and the grid arrangement; and the log lines.
#include "DiagnosticsTestSupport.h"
#include "SettingsTestSupport.h"
#include "turning/TurningIntersectorTestSupport.h"

#include <cadcam/qn2dLine.h>
#include <testsupport/GeometryBuilders.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace turning_intersector_construction_test
{

using namespace Ardeval;
using namespace turningtest;

namespace turningintersectorconstructiontest
{
using PD = cadcam::qnTPoint2d<double>;
using Contour = cadcam::qn2dContour<double>;
using Triangles = std::vector<qnvTurningTriangle>;

Contour Polygon(const std::vector<PD>& points)
{
    return geometry_test::PolygonContour<double>(points);
}

Contour Lines(const std::vector<PD>& points)
{
    return geometry_test::LinesThrough(points);
}

// An extruded flute of the contours in the XZ plane, 1 deep along -Y.
cadcam::qnExtrudedSolidDefinition<double> Extruded(const std::vector<Contour>& contours)
{
    cadcam::qnPlanarProfile profile;
    profile.contours = contours;
    profile.normal = cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0, 1, 0));
    return cadcam::qnExtrudedSolidDefinition<double>(
        profile, cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0, 0, -1)), enginetooltest::kMm);
}

cadcam::qnRevolvedSolidDefinition<double> Revolved(const Contour& profile)
{
    return cadcam::qnRevolvedSolidDefinition<double>(profile, enginetooltest::kMm);
}

double SignedArea(const std::vector<Point>& points)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % points.size()];
        sum += double(a.x) * b.z - double(b.x) * a.z;
    }
    return 0.5 * sum;
}

// A field with 0.1 spacing for the octree depth.
std::unique_ptr<qnvTurningFieldWithoutExtField> FineField()
{
    return Cylinder(101, 51, 0.1f);
}

qnvTurningIntersectorParams MeshKey(qnvUpdatebleTurningField* field, const Triangles& triangles, bool octree)
{
    qnvTurningIntersectorParams key;
    key.rotationalField = field;
    key.toolMesh = MeshOf(triangles);
    key.useTurningToolOctree = octree;
    key.collisionTolerance = 0.01f;
    key.size = 10.0f;
    return key;
}

// n small triangles spread over the box [0, 4]^3, the last one's centroid
// on the box's upper corner.
Triangles SpreadTriangles(int n, bool flatInZ)
{
    Triangles triangles;
    for (int i = 0; i + 1 < n; ++i)
    {
        const float x = float(i % 7) * 0.5f, y = float((i / 7) % 7) * 0.5f, z = flatInZ ? 0.0f : float(i / 49) * 0.5f;
        qnvTurningTriangle t;
        t.p[0] = Point(x, y, z);
        t.p[1] = Point(x + 0.3f, y, z);
        t.p[2] = Point(x, y + 0.3f, z);
        triangles.push_back(t);
    }
    qnvTurningTriangle last;
    last.p[0] = last.p[1] = last.p[2] = Point(4.0f, 4.0f, flatInZ ? 0.0f : 4.0f);
    triangles.push_back(last);
    return triangles;
}

std::size_t LeafTriangleCount(const qnvTurningIntersector::OctreeNode& node, int depth, int& maxDepth)
{
    maxDepth = std::max(maxDepth, depth);
    std::size_t count = node.data.triangleIndices.size();
    for (std::size_t j = 0; j < 8; ++j)
        if (const qnvTurningIntersector::OctreeNode* child = node.GetNextNode(j))
            count += LeafTriangleCount(*child, depth + 1, maxDepth);
    return count;
}

template <typename F> std::string ErrorOf(F&& call)
{
    return enginetooltest::ErrorText(std::forward<F>(call));
}

// Settings from a file of the test's own, the debugger output captured with
// the source name of every line.
class LoggedConstruction : public settingstest::SettingsTest
{
protected:
    void SetUp() override
    {
        settingstest::SettingsTest::SetUp();
        WriteIni("[DebugEngine]\nShowDebugMessages=1\n");
        Register(&m_handler);
    }
    void Show() { m_capture.Clear(); }
    std::vector<std::string> Lines(std::vector<std::string>* files = nullptr) const
    {
        return diagtest::DebugLineTexts(m_capture.Text(), files);
    }

    settingstest::DebugCapture m_capture;
    settingstest::CountingHandler m_handler;
};
} // namespace turningintersectorconstructiontest

using namespace turningintersectorconstructiontest;

// The revolved half profile becomes the closed half section and its mirror,
// each decomposed and offset; the box follows the offset.
TEST(TurningIntersectorConstruction, RevolvedHalfProfileGivesTwoMirroredContours)
{
    auto field = FineField();
    const OneElementTool tool(Revolved(Lines({{0, 0}, {2, 0}, {2, 5}, {0, 5}})));
    for (const float offset : {0.0f, 0.25f, -0.25f})
    {
        SCOPED_TRACE(offset);
        const qnvTurningIntersector in(KeyFor(field.get(), tool, offset));
        ASSERT_EQ(in.GetToolContours().size(), 2u);
        const auto& first = in.GetToolContours()[0].GetBoundingBox();
        const auto& second = in.GetToolContours()[1].GetBoundingBox();
        EXPECT_NEAR(first.min.x, 0.0, 1e-12);
        EXPECT_NEAR(first.max.x, 2.0, 1e-12);
        EXPECT_NEAR(second.min.x, -2.0, 1e-12);
        EXPECT_NEAR(second.max.x, 0.0, 1e-12);
        EXPECT_TRUE(in.GetToolContours()[0].IsClosed());
        EXPECT_EQ(in.GetConvexParts().size(), 2u);
        EXPECT_EQ(in.GetExtrusionLength(), 0.0f);
        EXPECT_TRUE(in.IsPlanarProfile());
        // The offset arcs are polygonised at 5e-4 (the profile height x 1e-4).
        const qnvTurningIntersector::Box2& box = in.GetContourBox();
        EXPECT_NEAR(box.min.x, -2.0f - offset, 1e-3f);
        EXPECT_NEAR(box.max.x, 2.0f + offset, 1e-3f);
        EXPECT_NEAR(box.min.y, -offset, 1e-3f);
        EXPECT_NEAR(box.max.y, 5.0f + offset, 1e-3f);
        for (const auto& part : in.GetConvexParts())
        {
            EXPECT_GT(SignedArea(part.points), 0.0);
            EXPECT_TRUE(part.segmentsA.GetSegments().empty());
            EXPECT_TRUE(part.segmentsB.GetSegments().empty());
        }
    }
}

// The closer: an open profile off the axis gets the lines from and to the
// axis and the closing line; a contour of contours is entered member by member.
TEST(TurningIntersectorConstruction, SubContourCloserClosesAndMirrors)
{
    struct Case
    {
        const char* name;
        Contour contour;
        std::size_t outputs;
        PD firstStart;
        std::size_t firstMembers;
    };
    Contour nested;
    nested.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new Contour(Lines({{1, 0}, {2, 0}, {2, 5}}))));
    nested.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new Contour(Lines({{0, 7}, {1, 7}, {0, 8}}))));
    const Case cases[] = {
        {"open off the axis at both ends", Lines({{1, 0}, {2, 0}, {2, 5}}), 2, PD(0, 0), 5},
        {"open from the axis", Lines({{0, 0}, {2, 0}, {2, 5}}), 2, PD(0, 0), 4},
        {"open from and to the axis", Lines({{0, 0}, {2, 0}, {2, 5}, {0, 5}}), 2, PD(0, 0), 4},
        {"closed", Polygon({{1, 0}, {2, 0}, {2, 5}}), 2, PD(1, 0), 3},
        {"contour of contours", nested, 4, PD(0, 0), 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Contour> output;
        SubContourCloser<double> closer(output);
        Contour copy = c.contour;
        copy.AcceptVisitor(static_cast<cadcam::qn2dGeometryVisitor<double>&>(closer));
        ASSERT_EQ(output.size(), c.outputs);
        EXPECT_EQ(output[0].GetStartPoint(), c.firstStart);
        EXPECT_EQ(output[0].size(), c.firstMembers);
        for (std::size_t k = 0; k < output.size(); k += 2)
        {
            EXPECT_TRUE(output[k].IsClosed());
            const auto& box = output[k].GetBoundingBox();
            const auto& mirrored = output[k + 1].GetBoundingBox();
            EXPECT_EQ(mirrored.min.x, -box.max.x);
            EXPECT_EQ(mirrored.max.x, -box.min.x);
            EXPECT_EQ(mirrored.min.y, box.min.y);
        }
    }
    // The finder sees lines and arcs only.
    ArcLineFinder<double> finder;
    nested.AcceptVisitor(static_cast<cadcam::qn2dGeometryConstVisitor<double>&>(finder));
    EXPECT_FALSE(finder.found);
    cadcam::qn2dLine<double>(PD(0, 0), PD(1, 0)).AcceptVisitor(finder);
    EXPECT_TRUE(finder.found);
}

// A negative offset shrinks every piece and drops the one that vanishes; a
// clockwise piece still grows by a positive offset.
TEST(TurningIntersectorConstruction, OffsetGrowsShrinksAndDrops)
{
    auto field = FineField();
    struct Case
    {
        const char* name;
        std::vector<Contour> contours;
        float offset;
        std::size_t parts;
        float minX, maxX, minY, maxY;
    };
    const Contour square = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const Contour clockwise = Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    const Contour tiny = Polygon({{20, 0}, {20.2, 0}, {20.2, 0.2}, {20, 0.2}});
    const Case cases[] = {
        {"no offset", {square, tiny}, 0.0f, 2, 0.0f, 20.2f, 0.0f, 10.0f},
        {"shrunk, the small piece gone", {square, tiny}, -0.25f, 1, 0.25f, 9.75f, 0.25f, 9.75f},
        {"grown", {square}, 0.25f, 1, -0.25f, 10.25f, -0.25f, 10.25f},
        {"clockwise grown", {clockwise}, 0.25f, 1, -0.25f, 10.25f, -0.25f, 10.25f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const OneElementTool tool(Extruded(c.contours));
        const qnvTurningIntersector in(KeyFor(field.get(), tool, c.offset));
        ASSERT_EQ(in.GetConvexParts().size(), c.parts);
        EXPECT_EQ(in.GetExtrusionLength(), -1.0f);
        const qnvTurningIntersector::Box2& box = in.GetContourBox();
        EXPECT_NEAR(box.min.x, c.minX, 2e-3f);
        EXPECT_NEAR(box.max.x, c.maxX, 2e-3f);
        EXPECT_NEAR(box.min.y, c.minY, 2e-3f);
        EXPECT_NEAR(box.max.y, c.maxY, 2e-3f);
        for (const auto& part : in.GetConvexParts())
            EXPECT_GT(SignedArea(part.points), 0.0);
        EXPECT_EQ(in.GetToolContours().size(), c.contours.size());
    }
}

// With the fallback on, a contour the decomposition rejects (a segment
// shorter than 1e-9) makes every contour its convex hull; with it off the
// decomposition's exception reaches the caller.
TEST_F(LoggedConstruction, ConvexHullFallbackAndItsLogLines)
{
    auto field = FineField();
    const Contour ell = Polygon({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}});
    Contour tiny;
    tiny.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(
        new cadcam::qn2dLine<double>(PD(20, 0), PD(20, 5e-10))));
    qnvTurningIntersectorParams key;
    key.rotationalField = field.get();
    {
        Show();
        qnvTurningIntersector alone(key);
        alone.InitializeToolContour({ell}, 0.0f, 1e-3);
        EXPECT_EQ(alone.GetConvexParts().size(), 2u);
        EXPECT_TRUE(Lines().empty());
    }
    {
        SCOPED_TRACE("fallback on");
        Show();
        qnvTurningIntersector in(key);
        in.InitializeToolContour({ell, tiny}, 0.0f, 1e-3);
        ASSERT_EQ(in.GetConvexParts().size(), 1u);
        EXPECT_EQ(in.GetConvexParts()[0].points.size(), 5u);
        std::vector<std::string> files;
        const std::vector<std::string> lines = Lines(&files);
        const std::vector<std::string> expected = {
            "Could not decompose lathe-tool-contour: cadcam::qn2dConvexDecomposition::Convert: Can't process open "
            "polyline",
            "Encountered convex contour with only 0 points in qnvTurningIntersector::InitializeToolContour!"};
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(files, std::vector<std::string>(lines.size(), "qnvTurningIntersector"));
    }
    {
        SCOPED_TRACE("fallback off");
        Show();
        const ScopedSetting<bool> off(turningtest::Settings().m_ConvexHullFallback.value, false);
        qnvTurningIntersector in(key);
        EXPECT_EQ(ErrorOf([&] { in.InitializeToolContour({ell, tiny}, 0.0f, 1e-3); }),
                  "cadcam::qn2dConvexDecomposition::Convert: Can't process open polyline");
        EXPECT_EQ(Lines(), std::vector<std::string>{"Could not decompose lathe-tool-contour: "
                                                    "cadcam::qn2dConvexDecomposition::Convert: Can't process open "
                                                    "polyline"});
    }
    {
        SCOPED_TRACE("no contour");
        Show();
        qnvTurningIntersector in(key);
        in.InitializeToolContour({}, 0.0f, 1e-3);
        EXPECT_EQ(Lines(), std::vector<std::string>{
                               "qnvLatheToolIntersector::InitializeToolContour: tool has no contour!"});
    }
    {
        SCOPED_TRACE("grid arrangement");
        Show();
        const qnvTurningIntersector in(MeshKey(field.get(), BoxTriangles(Point(0, 0, 0), Point(1, 1, 1)), false));
        EXPECT_EQ(Lines(), std::vector<std::string>{"created 12 triangle profiles"});
    }
}

// The step angles: 180 degrees for a tool without extent whatever the
// tolerance, 180 for a tolerance of at least twice the radius, 0.1 at least.
TEST(TurningIntersectorConstruction, StepAngles)
{
    struct Case
    {
        float r, tolerance, degrees;
    };
    const Case cases[] = {
        {0.0f, 0.01f, 180.0f}, {0.0f, 0.0f, 180.0f},  {-1.0f, 0.0f, 180.0f},
        {1.0f, 2.0f, 180.0f},  {1.0f, 3.0f, 180.0f},  {10.0f, 1e-9f, 0.1f},
        {10.0f, 0.0f, 0.1f},   {10.0f, 0.01f, float(std::acos(1.0 - 0.001) * 57.29577951308232)},
        {1.0f, 1.0f, 90.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "r " << c.r << " tolerance " << c.tolerance);
        EXPECT_NEAR(qnvTurningIntersector::StepAngle(c.r, c.tolerance), c.degrees, 1e-4f);
    }
    // A tool with neither a convex part nor a sub-volume, tolerance 0: both
    // angles 180, so a turn is one sub-step each way and nothing is cut.
    auto field = FineField();
    for (const float tolerance : {0.0f, 0.01f})
    {
        SCOPED_TRACE(tolerance);
        qnvTurningIntersectorParams key;
        key.rotationalField = field.get();
        key.collisionTolerance = tolerance;
        qnvTurningIntersector in(key);
        EXPECT_EQ(in.GetMaxStepAngleA(), 180.0f);
        EXPECT_EQ(in.GetMaxStepAngleB(), 180.0f);
        const std::vector<Intervals> before = AllNails(field->field);
        const TurningCutResult r = Cut(in, At(1, 0, 1, 0), At(2, 0, 1, 90));
        EXPECT_FALSE(r.changed);
        EXPECT_EQ(AllNails(field->field), before);
    }
    // From the contour box and from the sub-volumes.
    const OneElementTool square(Extruded({Polygon({{-3, 0}, {2, 0}, {2, 4}, {-3, 4}})}));
    const qnvTurningIntersector contour(KeyFor(field.get(), square));
    EXPECT_EQ(contour.GetMaxStepAngleA(), qnvTurningIntersector::StepAngle(3.0f, 0.01f));
    EXPECT_EQ(contour.GetMaxStepAngleB(), qnvTurningIntersector::StepAngle(4.0f, 0.01f));
    for (const bool octree : {false, true})
    {
        SCOPED_TRACE(octree);
        const qnvTurningIntersector mesh(MeshKey(field.get(), BoxTriangles(Point(-2, -7, -1), Point(3, 1, 4)), octree));
        float rA = 0.0f, rB = 0.0f;
        octree ? mesh.GetOctreeRadii(rA, rB) : mesh.GetGridRadii(rA, rB);
        EXPECT_EQ(rA, 3.0f);
        EXPECT_EQ(rB, 4.0f);
        EXPECT_EQ(mesh.GetMaxStepAngleA(), qnvTurningIntersector::StepAngle(3.0f, 0.01f));
        EXPECT_EQ(mesh.GetMaxStepAngleB(), qnvTurningIntersector::StepAngle(4.0f, 0.01f));
    }
}

// The octree: 12 triangles give one level of children at most, a triangle
// in several octants in each; a mesh smaller than twice GroupSize spacings is one leaf.
TEST(TurningIntersectorConstruction, OctreeDepthFollowsSizeAndTriangleCount)
{
    auto field = FineField();
    struct Case
    {
        const char* name;
        Point hi;
        int depth;
    };
    const Case cases[] = {
        {"ten units: one level", Point(10, 10, 10), 1},
        {"diagonal below 2 x GroupSize x spacing: one leaf", Point(1, 1, 1), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvTurningIntersector in(MeshKey(field.get(), BoxTriangles(Point(0, 0, 0), c.hi), true));
        int depth = 0;
        const std::size_t placed = LeafTriangleCount(in.GetOctreeRoot(), 0, depth);
        EXPECT_EQ(depth, c.depth);
        if (c.depth == 0)
        {
            EXPECT_EQ(placed, 12u);
        }
        else
        {
            EXPECT_GT(placed, 12u);
        }
        EXPECT_EQ(in.GetTriangleDoneBits(), std::vector<bool>(12, false));
        EXPECT_EQ(in.GetBoxTriangles().size(), 12u);
        EXPECT_EQ(in.GetOctreeRoot().data.box, cadcam::qn3dBoundingBox<float>(Point(0, 0, 0), c.hi));
        EXPECT_TRUE(in.GetGridSubvolumes().empty());
        for (std::size_t j = 0; j < 8; ++j)
        {
            const auto* child = in.GetOctreeRoot().GetNextNode(j);
            if (child == nullptr)
                continue;
            EXPECT_EQ(child->data.profileSet.profiles.size(), child->data.triangleIndices.size());
            EXPECT_EQ(child->data.boxTriangles.size(), 12u);
            // The leaf box lies in its octant.
            const Point mid = c.hi * 0.5f;
            EXPECT_GE(child->data.box.min.x, (j & 1u) ? mid.x : 0.0f);
            EXPECT_LE(child->data.box.max.x, (j & 1u) ? c.hi.x : mid.x);
        }
    }
    const std::string name =
        "Ardeval::qnvTurningIntersector::qnvOctreeNode<struct Ardeval::qnvTurningIntersector::ToolSubvolume>::";
    qnvTurningIntersector::OctreeNode node;
    EXPECT_EQ(ErrorOf([&] { node.AddNextNode(8, std::unique_ptr<qnvTurningIntersector::OctreeNode>()); }),
              name + "AddNextNode: Incorrect Node Index");
    EXPECT_EQ(ErrorOf([&] { node.GetNextNode(8); }), name + "GetNextNode: Incorrect Node Index");
    EXPECT_EQ(node.GetNextNode(7), nullptr);
}

// The grid: one cell below 325 triangles, 27 from there; a centroid on the
// upper bound in the last cell; a flat mesh in the first cell along its
// flat coordinate; every cell's profiles from the identity frames.
TEST(TurningIntersectorConstruction, GridCells)
{
    auto field = FineField();
    struct Case
    {
        const char* name;
        int n;
        bool flat;
        std::size_t cells;
    };
    const Case cases[] = {
        {"324 triangles", 324, false, 1},
        {"325 triangles", 325, false, 27},
        {"325 flat triangles", 325, true, 27},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Triangles triangles = SpreadTriangles(c.n, c.flat);
        const qnvTurningIntersector in(MeshKey(field.get(), triangles, false));
        const auto& cells = in.GetGridSubvolumes();
        ASSERT_EQ(cells.size(), c.cells);
        std::size_t total = 0;
        for (std::size_t k = 0; k < cells.size(); ++k)
        {
            total += cells[k].triangles.size();
            EXPECT_EQ(cells[k].profileSet.profiles.size(), cells[k].triangles.size());
            if (c.flat && k >= 9)
            {
                EXPECT_TRUE(cells[k].triangles.empty()) << k;
            }
            for (std::size_t t = 0; t < cells[k].triangles.size(); ++t)
                EXPECT_EQ(cells[k].profileSet.profiles[t].startTriangle.p[1], cells[k].triangles[t].p[1]);
        }
        EXPECT_EQ(total, std::size_t(c.n));
        const auto& last = cells.back().triangles;
        ASSERT_FALSE(last.empty() && !c.flat);
        if (!c.flat)
        {
            EXPECT_EQ(last.back().p[0], Point(4, 4, 4));
        }
        else
        {
            // The upper corner of the flat mesh: last cell in x and y, first in z.
            ASSERT_FALSE(cells[8].triangles.empty());
            EXPECT_EQ(cells[8].triangles.back().p[0], Point(4, 4, 0));
        }
        EXPECT_EQ(in.GetBoxTriangles().size(), 12u);
    }
    // An empty box gives no triangles, nor does a point.
    EXPECT_TRUE(qnvTurningIntersector::BoxTriangles(cadcam::qn3dBoundingBox<float>()).empty());
    EXPECT_TRUE(BoxTriangles(Point(1, 2, 3), Point(1, 2, 3)).empty());
    EXPECT_EQ(BoxTriangles(Point(1, 2, 3), Point(1, 2, 4)).size(), 12u);
}
} // namespace turning_intersector_construction_test
