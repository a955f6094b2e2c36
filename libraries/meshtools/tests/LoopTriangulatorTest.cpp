// The plain fan triangulator: the fan of a loop, repeated points, loops that
// cannot close, discarded and accumulated loops, and the orientation rule of
// its builder.
#include <meshtools/qnSimpleLoopTriangulator.h>

#include <cadcam/qncadcamException.h>
#include <testsupport/SphereMeshes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace LoopTriangulatorTest
{
using meshtools::qnSimpleLoopTriangulator;
using Point = meshtools::qnLoopTriangulator::Point;
using Mesh = meshtools::qnLoopTriangulator::Mesh;
using Corners = std::array<Point, 3>;
const unsigned kNoIds[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

bool Less(const Point& a, const Point& b)
{
    return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.z < b.z)));
}

// Each triangle as its sorted corners, the list sorted: orientation and
// numbering aside.
std::vector<Corners> TriangleSets(const Mesh& mesh)
{
    std::vector<Corners> out;
    for (const auto& t : mesh.GetTriangles())
    {
        Corners c = {mesh.GetPoints()[t.indices[0]], mesh.GetPoints()[t.indices[1]], mesh.GetPoints()[t.indices[2]]};
        std::sort(c.begin(), c.end(), Less);
        out.push_back(c);
    }
    std::sort(out.begin(), out.end(), [](const Corners& a, const Corners& b)
              { return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), Less); });
    return out;
}

std::vector<Corners> Sets(std::vector<Corners> triangles)
{
    for (Corners& c : triangles)
        std::sort(c.begin(), c.end(), Less);
    std::sort(triangles.begin(), triangles.end(), [](const Corners& a, const Corners& b)
              { return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), Less); });
    return triangles;
}

void AddLoop(meshtools::qnLoopTriangulator& triangulator, const std::vector<Point>& points)
{
    triangulator.BeginLoop();
    for (const Point& p : points)
        triangulator.AddPointToCurrentLoop(p, kNoIds);
    triangulator.EndLoop();
}

const Point A(0, 0, 0), B(2, 0, 0), C(2, 1, 0), D(0, 1, 0);

TEST(LoopTriangulatorSimple, FansEachLoopFromItsFirstPoint)
{
    struct Row
    {
        const char* name;
        std::vector<Point> loop;
        std::size_t builderTriangles;
        std::vector<Corners> triangles;
    };
    const std::vector<Row> rows = {
        {"three points", {A, B, C}, 1, {{A, B, C}}},
        {"four points", {A, B, C, D}, 2, {{A, B, C}, {A, C, D}}},
        // The repeated point stays in the fan: (A, B, B) reaches the builder,
        // whose mesh holds no triangle without area.
        {"a repeated point", {A, B, B, C}, 2, {{A, B, C}}},
        {"two points", {A, B}, 0, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        qnSimpleLoopTriangulator triangulator;
        AddLoop(triangulator, row.loop);
        EXPECT_EQ(triangulator.GetBuilder()->GetNumberOfTriangles(), row.builderTriangles);
        const misc::qnAutoPointer<Mesh> mesh = triangulator.CreateMesh(measures::qnUnitsFactory::Millimeters);
        EXPECT_EQ(TriangleSets(*mesh), Sets(row.triangles));
    }
}

TEST(LoopTriangulatorSimple, LoopsThatCannotCloseThrowAndAddNothing)
{
    struct Row
    {
        const char* name;
        std::vector<Point> loop;
    };
    // The coincident points are all kept in the fan's list, but the polyline
    // holds one of them only.
    const std::vector<Row> rows = {{"empty", {}}, {"one point", {A}}, {"coincident points", {C, C, C, C}}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        qnSimpleLoopTriangulator triangulator;
        AddLoop(triangulator, {A, B, C});
        try
        {
            AddLoop(triangulator, row.loop);
            ADD_FAILURE() << "no exception";
        }
        catch (const qncadcamException& e)
        {
            EXPECT_EQ(e.GetCode(), 2216);
            EXPECT_EQ(std::wstring(e.GetMessage()), L"Can't close this polyline");
        }
        EXPECT_EQ(triangulator.GetBuilder()->GetNumberOfTriangles(), 1u);
    }
}

TEST(LoopTriangulatorSimple, LoopsAccumulateAndBeginLoopDiscardsAnUnfinishedOne)
{
    qnSimpleLoopTriangulator triangulator;
    const misc::qnAutoPointer<Mesh> none = triangulator.CreateMesh(measures::qnUnitsFactory::Inches);
    EXPECT_EQ(none->GetNumberOfTriangles(), 0u);
    EXPECT_EQ(none->GetUnits(), measures::qnUnitsFactory::Inches);

    triangulator.BeginLoop();
    triangulator.AddPointToCurrentLoop(Point(5, 5, 5), kNoIds);
    triangulator.AddPointToCurrentLoop(Point(6, 5, 5), kNoIds);
    triangulator.AddPointToCurrentLoop(Point(6, 6, 5), kNoIds);
    AddLoop(triangulator, {A, B, C});
    const misc::qnAutoPointer<Mesh> first = triangulator.CreateMesh(measures::qnUnitsFactory::Millimeters);
    EXPECT_EQ(TriangleSets(*first), Sets({{A, B, C}}));

    // CreateMesh does not reset: the next mesh holds both loops, the first
    // mesh stays as it was.
    const Point E(0, 0, 3);
    AddLoop(triangulator, {A, C, E});
    const misc::qnAutoPointer<Mesh> second = triangulator.CreateMesh(measures::qnUnitsFactory::Millimeters);
    EXPECT_EQ(TriangleSets(*second), Sets({{A, B, C}, {A, C, E}}));
    EXPECT_EQ(TriangleSets(*first), Sets({{A, B, C}}));
    EXPECT_EQ(first->GetPoints().size(), 3u);
    EXPECT_EQ(second->GetPoints().size(), 4u);
}

TEST(LoopTriangulatorSimple, KeepsTheOrientationOfMostArea)
{
    // A tetrahedron fed with its faces turned inward: the builder (0, 1, 0)
    // keeps the orientation that most area has, so the volume stays negative;
    // one that orients by volume would turn it outward.
    const Point p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0), p3(0, 0, 1);
    qnSimpleLoopTriangulator triangulator;
    AddLoop(triangulator, {p0, p1, p2});
    AddLoop(triangulator, {p0, p3, p1});
    AddLoop(triangulator, {p0, p2, p3});
    AddLoop(triangulator, {p1, p3, p2});
    const misc::qnAutoPointer<Mesh> mesh = triangulator.CreateMesh(measures::qnUnitsFactory::Millimeters);
    ASSERT_EQ(mesh->GetNumberOfTriangles(), 4u);
    EXPECT_NEAR(sphere_test::EnclosedVolume(*mesh), -1.0 / 6.0, 1e-12);
}
} // namespace LoopTriangulatorTest
