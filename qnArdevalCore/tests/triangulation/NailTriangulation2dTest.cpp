// The planar nail triangulation: the walk's steps on crafted linkers (link
// steps and their corners, border walks, missing links), its helpers and
// errors, and on sheets cut through the engine's interface the triangles
// against the analytic material area, a dense sampling and the walked
// points, the rotational field's profile, and the same triangles from one
// and from eight threads.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <Brenvik/CubeTrianglesBuilder.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/triangulation/qnvNailTriangulation2d.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>

#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qncadcamException.h>
#include <misc/qnstring.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <array>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

namespace nail_triangulation_2d_test
{
using namespace nailneighbourtest;
using Ardeval::qnvNailTriangulation2d;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Context = qnvNailTriangulation2d::SectionContext2d;

// Narrows the exception's wide text so the tests can compare it with plain string literals.
std::string Message(const misc::qnException& e)
{
    return misc::WideToAnsi(e.GetMessage());
}

// ---------------------------------------------------------------- crafted linkers

// Points in the plane z of a 10 x 10 lattice at spacing 1 (d = 2), each
// with its own element; links are set by index.
struct CraftedSection
{
    struct PointSpec
    {
        int direction;
        std::int32_t cell[3];
        float height;
        float worldNormal[3];
        std::int32_t move;
        std::uint32_t indexOnNail;
    };

    // Both vectors get their full size before a pointer is taken: the references point into
    // elements and the links point into linker.references. Growing either vector later, or copying
    // the whole struct, would leave pointers to the wrong storage.
    explicit CraftedSection(const std::vector<PointSpec>& specs) : elements(specs.size())
    {
        for (int a = 0; a < 3; ++a)
        {
            // With spacing 1 and offset 0, a cell number and its coordinate in the plane are the
            // same value, so the tests compare positions with cell numbers directly.
            context.scalings.Get(a) = Scaling(10, 1.0f, 9.0f, 0.0f);
            context.offsets.Get(a) = 0.0f;
        }
        // The ranges exclude their end: the last cell in x and y is 9, and z holds the single
        // layer 1.
        context.box = {Ardeval::RangeI(0, 10), Ardeval::RangeI(0, 10), Ardeval::RangeI(1, 2)};
        context.p = 0;
        context.q = 1;
        context.d = 2;
        context.planeCoordinate = 1.5f;
        // The diagonal of one lattice cell, about 1.414. It separates the two right-angle rows of
        // the link step test.
        context.cornerLimit = std::sqrt(2.0f);
        // Compared in effect with the cosine between normals: (0.2, 1) against (0, 1) gives about
        // 0.981, which lies within the limit.
        context.smoothness = 0.9f;
        context.colour = 0xFF123456u;
        linker.references.resize(specs.size());
        for (std::size_t k = 0; k < specs.size(); ++k)
        {
            const PointSpec& s = specs[k];
            Ardeval::qnvSurfaceElement& e = elements[k];
            e.height = s.height;
            // The stored normal is nail-local: world (x, y, z) is local
            // (y, z, x) on X nails and (z, x, y) on Y nails.
            const float* w = s.worldNormal;
            // For example the world normal (0, -1, 0) of a point on an X nail is stored as (-1, 0,
            // 0). The last local component is the one along the nail.
            const float local[3][3] = {{w[1], w[2], w[0]}, {w[2], w[0], w[1]}, {w[0], w[1], w[2]}};
            for (int a = 0; a < 3; ++a)
                e.vertexData.normal[a] = local[s.direction][a];
            // Move 3 becomes stamp 12, so the two low bits stay zero and points of one move carry
            // equal stamps.
            e.vertexData.stamp = s.move * 4;
            NailPointReference& r = linker.references[k];
            r.direction = s.direction;
            r.cell[0] = s.cell[0];
            r.cell[1] = s.cell[1];
            r.cell[2] = s.cell[2];
            r.element = &e;
            r.indexOnNail = s.indexOnNail;
            // The reference's own position in linker.references, so it has to follow the order of
            // the specs.
            r.vectorIndex = std::int32_t(k);
        }
    }
    // Sets one direction only. A contour that is to close needs a second call for the way back.
    void Link(std::size_t from, int slot, std::size_t to) { linker.references[from].links[slot] = &linker.references[to]; }

    std::vector<Ardeval::qnvSurfaceElement> elements;
    NailPointLinker linker;
    Context context;
    Brenvik::BuildCubeTrianglesEdgeList edges;
    qnvNailTriangulation2d::Contours contours;

    // Appends segments to edges and vertex numbers to contours. The vertices themselves go to
    // context.store, so Vertex() has nothing to read before this has run.
    void Walk() { qnvNailTriangulation2d::WalkContours(linker, context, edges, contours); }
    // The contour's vertex k in the plane.
    std::array<float, 2> Vertex(std::size_t k) const
    {
        // contours.vertices holds indices into context.store, not positions, hence the double
        // lookup.
        const Ardeval::qnvNailPoint& v = context.store[contours.vertices[k]].datum;
        return {v.position[0], v.position[1]};
    }
};

// Two Z-nail points whose slot 2 links each other: the walk makes the link
// step from the first to the second, then back.
std::unique_ptr<CraftedSection> TwoPoints(const std::array<float, 2>& a, const std::array<float, 2>& na,
                                          std::int32_t moveA, const std::array<float, 2>& b,
                                          const std::array<float, 2>& nb, std::int32_t moveB)
{
    // The coordinates are cast to cell numbers, so only whole values come back unchanged as
    // positions. The section lives on the heap so that its address, and the pointers inside it,
    // stay put when it is handed to the caller.
    auto s = std::make_unique<CraftedSection>(std::vector<CraftedSection::PointSpec>{
        {2, {std::int32_t(a[0]), std::int32_t(a[1]), 1}, 0.0f, {na[0], na[1], 0.0f}, moveA, 0u},
        {2, {std::int32_t(b[0]), std::int32_t(b[1]), 1}, 0.0f, {nb[0], nb[1], 0.0f}, moveB, 0u}});
    s->Link(0, 2, 1);
    s->Link(1, 2, 0);
    return s;
}

// Two linked points give a closed contour of two link steps, there and back. A step without a
// corner adds one segment and one vertex, its end point; a step with a corner adds two of both,
// the corner first. So the expected counts are 2 or 4, and the starting point comes last in the
// vertex list.
TEST(NailTriangulation2dLinkStep, CornersFollowTheNormalsAndTheMoves)
{
    struct Row
    {
        const char* name;
        std::array<float, 2> a, na;
        std::int32_t moveA;
        std::array<float, 2> b, nb;
        std::int32_t moveB;
        bool corner;
        // The expected corner, read only when corner is true.
        std::array<float, 2> k;
    };
    // Where the normals are parallel or nearly so, a change of move alone makes a corner, at the
    // midpoint: (5, 5) and (7, 5) give (6, 5). At a right angle the corner is where the tangents
    // meet, (6, 5) for (5, 5) and (6, 4). For (5, 5) and (7, 3) the tangents meet at (7, 5), 2
    // away from both points and past the limit, so the midpoint (6, 4) is expected instead.
    const std::vector<Row> rows = {
        {"parallel, one move", {5, 5}, {0, 1}, 3, {7, 5}, {0, 1}, 3, false, {0, 0}},
        {"parallel, two moves", {5, 5}, {0, 1}, 3, {7, 5}, {0, 1}, 4, true, {6, 5}},
        {"within the smoothness, one move", {5, 5}, {0.2f, 1}, 3, {7, 5}, {0, 1}, 3, false, {0, 0}},
        {"within the smoothness, two moves", {5, 5}, {0.2f, 1}, 3, {7, 5}, {0, 1}, 5, true, {6, 5}},
        {"antiparallel, one move", {5, 5}, {0, 1}, 3, {7, 5}, {0, -1}, 3, false, {0, 0}},
        {"antiparallel, two moves", {5, 5}, {0, 1}, 3, {7, 5}, {0, -1}, 9, true, {6, 5}},
        {"right angle within a diagonal", {5, 5}, {0, 1}, 3, {6, 4}, {1, 0}, 3, true, {6, 5}},
        {"right angle beyond a diagonal", {5, 5}, {0, 1}, 3, {7, 3}, {1, 0}, 3, true, {6, 4}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto crafted = TwoPoints(row.a, row.na, row.moveA, row.b, row.nb, row.moveB);
        CraftedSection& s = *crafted;
        s.Walk();
        ASSERT_EQ(1u, s.contours.starts.size());
        // Has to stop the test here, because the next line binds a reference to the first segment.
        ASSERT_GE(s.edges.GetCount(), 1u);
        const Brenvik::CubeEdgeSegment& first = s.edges[0];
        EXPECT_EQ(row.a[0], first.start[0]);
        EXPECT_EQ(row.a[1], first.start[1]);
        // Segments lie in the section plane, so z is the context's planeCoordinate and not the
        // cell's layer.
        EXPECT_EQ(1.5f, first.start[2]);
        if (row.corner)
        {
            // Two segments for the step there and two for the step back, since the corner arises
            // in both directions.
            ASSERT_EQ(4u, s.edges.GetCount());
            ASSERT_EQ(4u, s.contours.vertices.size());
            EXPECT_NEAR(row.k[0], s.Vertex(0)[0], 1e-5f);
            EXPECT_NEAR(row.k[1], s.Vertex(0)[1], 1e-5f);
            EXPECT_NEAR(row.k[0], first.end[0], 1e-5f);
            EXPECT_NEAR(row.k[1], first.end[1], 1e-5f);
            EXPECT_EQ(row.b[0], s.edges[1].end[0]);
            EXPECT_EQ(row.b[1], s.edges[1].end[1]);
            EXPECT_EQ(row.b[0], s.Vertex(1)[0]);
        }
        else
        {
            ASSERT_EQ(2u, s.edges.GetCount());
            ASSERT_EQ(2u, s.contours.vertices.size());
            EXPECT_EQ(row.b[0], first.end[0]);
            EXPECT_EQ(row.b[1], first.end[1]);
            EXPECT_EQ(row.b[0], s.Vertex(0)[0]);
            // The second vertex is the first point again: the step back ends where the contour
            // began.
            EXPECT_EQ(row.a[0], s.Vertex(1)[0]);
        }
        EXPECT_FALSE(s.contours.touchedBorder);
    }
}

// A normal with no part in the plane gives no tangent, so the step cannot be judged and the walk
// has to throw rather than invent a corner.
TEST(NailTriangulation2dLinkStep, AZeroInPlaneNormalThrowsAndTheTessellatorIsDeleted)
{
    const auto crafted = TwoPoints({5, 5}, {0, 0}, 1, {7, 5}, {0, 1}, 1);
    CraftedSection& s = *crafted;
    try
    {
        s.Walk();
        FAIL() << "no exception";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(2189, e.GetCode());
    }
    // Through the whole section call: the tessellator runs after the walk,
    // and its guard frees it on every way out.
    Brenvik::BuildCubeTrianglesTriangleList triangles;
    // A fresh section, because the first walk was cut short and may have left partial output in
    // its context and contours.
    const auto again = TwoPoints({5, 5}, {0, 0}, 1, {7, 5}, {0, 1}, 1);
    EXPECT_THROW(qnvNailTriangulation2d::TriangulateSection(again->linker, again->context, again->edges, triangles),
                 qncadcamException);
    // The exception comes before any triangle is made, so the caller's list stays empty.
    EXPECT_EQ(0u, triangles.GetTriangleCount());
}

TEST(NailTriangulation2dBorder, AContourLeavingOnSide1AndEnteringOnSide3PassesCorners1And2)
{
    // X-nail points on the low and the high q side; the first one's link
    // leaves the box below y = 0.
    CraftedSection s({{0, {4, 0, 1}, 4.0f, {0, -1, 0}, 1, 0u}, {0, {4, 9, 1}, 4.0f, {0, 1, 0}, 1, 0u}});
    // Slot 2 leads to the partner in both directions, but from the point at y = 0 the normal
    // points out of the box, so that step follows the border instead of the link.
    s.Link(0, 2, 1);
    s.Link(1, 2, 0);
    s.Walk();
    EXPECT_TRUE(s.contours.touchedBorder);
    ASSERT_EQ(4u, s.contours.vertices.size());
    // From (4, 0) on side 1 the walk passes corner 1 at (9, 0) and corner 2 at (9, 9), then
    // reaches the partner at (4, 9) on side 3. The link step back adds (4, 0).
    const std::vector<std::array<float, 2>> expected = {{9, 0}, {9, 9}, {4, 9}, {4, 0}};
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(expected[k], s.Vertex(k));
    }
    // The border adds no segment; the link step back adds one.
    EXPECT_EQ(1u, s.edges.GetCount());
}

TEST(NailTriangulation2dBorder, BorderNumbersOfThePointsAndTheirErrors)
{
    CraftedSection s({});
    struct Row
    {
        int direction;
        std::int32_t cell[3];
        int number;
        const char* error;
    };
    // The sides run 0 at low x, 1 at low y, 2 at high x and 3 at high y. X nails end on the y
    // sides and Y nails on the x sides, so an X nail is judged by its second cell number and a Y
    // nail by its first. A Z nail has no side, even at the lattice corner (0, 0).
    const std::vector<Row> rows = {
        {0, {3, 0, 1}, 1, nullptr},
        {0, {3, 9, 1}, 3, nullptr},
        {1, {0, 3, 1}, 0, nullptr},
        {1, {9, 3, 1}, 2, nullptr},
        {0, {3, 4, 1}, -1, "X-Point is not on border!"},
        {1, {4, 3, 1}, -1, "Y-Point is not on border!"},
        {2, {0, 0, 1}, -1, "Point is not on border plane!"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.direction) + " at " + std::to_string(row.cell[0]) + "," +
                     std::to_string(row.cell[1]));
        // Only the direction and the cell are filled in; the border number has to follow from
        // these two and the context.
        NailPointReference r;
        r.direction = row.direction;
        std::copy(row.cell, row.cell + 3, r.cell);
        if (row.error == nullptr)
        {
            EXPECT_EQ(row.number, qnvNailTriangulation2d::GetNextBorderVertexNumber(r, s.context));
            continue;
        }
        try
        {
            qnvNailTriangulation2d::GetNextBorderVertexNumber(r, s.context);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(std::string("Ardeval::qnvNailTriangulation2d::GetNextBorderVertexNumber: ") + row.error,
                      Message(e));
        }
    }
}

TEST(NailTriangulation2dBorder, AStepOffTheBorderAddsNothingAndTheContourGoesOn)
{
    // A Z-nail point whose link leaves the box at x = -1: its border number
    // throws, the step adds nothing, and the walk goes on to its partner.
    CraftedSection s({{2, {0, 5, 1}, 0.0f, {-1, 0, 0}, 1, 0u}, {2, {3, 5, 1}, 0.0f, {1, 0, 0}, 1, 0u}});
    s.Link(0, 2, 1);
    s.Link(1, 2, 0);
    s.Walk();
    EXPECT_TRUE(s.contours.touchedBorder);
    // The failed border step leaves no vertex for the partner. The single vertex comes from the
    // link step back to the start; the normals are opposed but the move is the same, so no corner
    // joins it.
    ASSERT_EQ(1u, s.contours.vertices.size());
    EXPECT_EQ((std::array<float, 2>{0, 5}), s.Vertex(0));
}

TEST(NailTriangulation2dHelpers, InvertSectionDirection)
{
    const std::vector<std::pair<int, int>> rows = {{0, 2}, {1, 3}, {2, 0}, {3, 1}};
    for (const auto& row : rows)
        EXPECT_EQ(row.second, qnvNailTriangulation2d::InvertSectionDirection(row.first)) << row.first;
    // The values just outside 0 to 3. A bare (d + 2) % 4 would quietly turn 4 into 2 and -1 into
    // 1, so the range check is what these two calls test.
    for (const int bad : {4, -1})
    {
        try
        {
            qnvNailTriangulation2d::InvertSectionDirection(bad);
            ADD_FAILURE() << "no exception for " << bad;
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ("Ardeval::qnvNailTriangulation2d::InvertSectionDirection: Invalid sectionDir!", Message(e));
        }
    }
}

TEST(NailTriangulation2dHelpers, TheBuilderMakesTrianglesOfThreeAndRefusesAFourthVertex)
{
    Brenvik::BuildCubeTrianglesTriangleList list;
    qnvNailTriangulation2d::TriangleBuilder builder(list);
    qnvNailTriangulation2d::VertexRecord r;
    // Six vertices with ids 4 to 9 make the triangles 4, 5, 6 and 7, 8, 9. The second one starting
    // at 7 shows that the builder begins anew after the third vertex.
    for (std::uint64_t id = 4; id < 10; ++id)
    {
        r.datum.index = id;
        builder.AddVertex(r);
    }
    ASSERT_EQ(2u, list.GetTriangleCount());
    EXPECT_EQ(7u, list[1].vertices[0].index);
    EXPECT_EQ(4u, list.GetLowestLocalId());
    EXPECT_EQ(9u, list.GetHighestLocalId());
    for (const std::uint64_t level : list[0].levels)
        EXPECT_EQ(1u, level);
    // Set by hand, because AddVertex completes a triangle at its third vertex and so does not
    // leave a count of 3 behind.
    builder.count = 3;
    try
    {
        builder.AddVertex(r);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ("Ardeval::qnvNailTriangulation2d::TriangleBuilder::AddVertex: Unexpected vertex number!",
                  Message(e));
    }
    // The refused vertex must not have added a triangle.
    EXPECT_EQ(2u, list.GetTriangleCount());
}

class NailTriangulation2dLog : public stocktest::StockLogTest
{
};

TEST_F(NailTriangulation2dLog, AMissingNeighbourWarnsAndEndsTheContour)
{
    // The quiet pass has to come first: debug messages are switched on in the second pass and
    // nothing in the loop switches them off again. The GLU test below uses the same order.
    for (const bool show : {false, true})
    {
        SCOPED_TRACE(show);
        if (show)
            ShowDebugMessages();
        ClearLog();
        // Linked in slot 0 only; the walk asks slot 2.
        CraftedSection s({{2, {5, 6, 1}, 0.0f, {0, 1, 0}, 1, 0u}, {2, {7, 6, 1}, 0.0f, {0, 1, 0}, 1, 0u}});
        s.Link(0, 0, 1);
        s.Walk();
        // The start is recorded before the first step is tried, so a contour that breaks off at
        // once still counts as a start, with no vertices behind it.
        EXPECT_EQ(1u, s.contours.starts.size());
        EXPECT_TRUE(s.contours.vertices.empty());
        const std::vector<std::string> lines = LogLines();
        if (show)
        {
            // Looks for the line among all that were logged, since other messages may appear once
            // debug output is on.
            EXPECT_NE(lines.end(),
                      std::find(lines.begin(), lines.end(), "Warning: No neighbour point available at 2, [5,6,1]!"));
        }
        else
        {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(NailTriangulation2dLog, AGluErrorIsLoggedWithItsText)
{
    for (const bool show : {false, true})
    {
        SCOPED_TRACE(show);
        if (show)
            ShowDebugMessages();
        ClearLog();
        // No points and no walk: the store and the contours are filled by hand, so that the
        // tessellator is tested alone.
        CraftedSection s({});
        const float points[3][3] = {{0, 0, 1.5f}, {1, 0, 1.5f}, {0, 1, 1.5f}};
        for (const auto& p : points)
        {
            qnvNailTriangulation2d::VertexRecord r;
            std::copy(p, p + 3, r.xyz);
            s.context.store.push_back(r);
        }
        // Far beyond what GLU takes.
        s.context.store[2].xyz[0] = 1e200;
        // One contour, beginning at position 0 of the vertex list; the vertices are indices into
        // context.store.
        s.contours.starts = {0};
        s.contours.vertices = {0, 1, 2};
        Brenvik::BuildCubeTrianglesTriangleList triangles;
        qnvNailTriangulation2d::Tessellate(s.context, s.contours, triangles);
        const std::vector<std::string> lines = LogLines();
        bool found = false;
        // Compares just the start of the line, up to the comma; the wording after it comes from
        // the GLU library.
        for (const std::string& line : lines)
            found = found || line.rfind("glu tesselation error: 100155, ", 0) == 0;
        EXPECT_EQ(show, found);
        if (!show)
        {
            EXPECT_TRUE(lines.empty());
        }
    }
}
} // namespace nail_triangulation_2d_test
