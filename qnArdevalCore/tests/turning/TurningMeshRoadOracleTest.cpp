// The mesh road against the contour road: the diamond insert given as the
// triangle mesh of its convex parts extruded cuts, in the grid and in the
// octree arrangement, the material the contour road cuts on the same moves.
// The contour road takes an insert whose profile plane contains the axis as
// its profile; the mesh is a body, whose depth reaches farther from the
// axis. Extruded by a hundredth the two agree within the mesh's chordal
// tolerance (and, where the orientation changes, the sub-steps' angular
// tolerance); extruded through the insert's thickness the mesh removes at
// least what the contour removes. A mesh of two bodies with a gap between
// them leaves the material in the gap.
#include "turning/TurningIntersectorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace turning_mesh_road_oracle_test
{

using namespace Ardeval;
using namespace turningtest;

namespace turningmeshroadoracletest
{
using Triangles = std::vector<qnvTurningTriangle>;

// Every convex part as a prism from the profile plane (tool y = 0) to
// y = depth: both caps as fans and the sides as two triangles each.
Triangles ExtrudedParts(const qnvTurningIntersector& in, float depth)
{
    Triangles triangles;
    for (const auto& part : in.GetConvexParts())
    {
        const std::size_t n = part.points.size();
        const auto at = [&](std::size_t i, float y)
        { return Point(part.points[i % n].x, y, part.points[i % n].z); };
        for (std::size_t i = 1; i + 1 < n; ++i)
        {
            triangles.push_back(Tri(at(0, 0), at(i, 0), at(i + 1, 0)));
            triangles.push_back(Tri(at(0, depth), at(i + 1, depth), at(i, depth)));
        }
        for (std::size_t i = 0; i < n; ++i)
        {
            triangles.push_back(Tri(at(i, 0), at(i, depth), at(i + 1, depth)));
            triangles.push_back(Tri(at(i, 0), at(i + 1, depth), at(i + 1, 0)));
        }
    }
    return triangles;
}

qnvTurningIntersectorParams MeshKey(qnvUpdatebleTurningField* field, const Triangles& triangles, bool octree)
{
    qnvTurningIntersectorParams key;
    key.rotationalField = field;
    key.toolMesh = MeshOf(triangles);
    key.useTurningToolOctree = octree;
    key.rotationalMode = 0;
    key.collisionTolerance = 0.01f;
    key.size = 40.0f;
    key.mergeTolerance = 1e-4f;
    return key;
}

struct Move
{
    Frame from, to;
};

struct Case
{
    const char* name;
    std::vector<Move> moves;
    bool turns;
};

// The stock: radius 20, x from 0 to 40, at 0.1.
std::unique_ptr<qnvTurningFieldWithoutExtField> Stock()
{
    return Cylinder(401, 201, 0.1f);
}

// The first nails of `field` that differ from `reference` beyond the
// tolerance, at most five.
std::vector<std::string> Differences(const qnvRotationalField& reference, const qnvRotationalField& field,
                                     float tolerance)
{
    std::vector<std::string> out;
    for (int f = 0; f < 2; ++f)
    {
        const qnvTDexelField1d& a = f == 0 ? *reference.radialNails : *reference.axialNails;
        const qnvTDexelField1d& b = f == 0 ? *field.radialNails : *field.axialNails;
        for (std::int32_t k = 0; k < a.GetCount() && out.size() < 5; ++k)
        {
            const std::string d = oracle::NailIntervalOracle(a.GetNail(k)).MaterialDiffersBeyond(b.GetNail(k),
                                                                                                  tolerance);
            if (!d.empty())
                out.push_back((f == 0 ? "radial nail " : "axial nail ") + std::to_string(k) + ": " + d);
        }
    }
    return out;
}

// The first nails where `field` keeps material that `reference` removed,
// beyond the tolerance, at most five.
std::vector<std::string> MaterialKept(const qnvRotationalField& reference, const qnvRotationalField& field,
                                      float tolerance)
{
    std::vector<std::string> out;
    for (int f = 0; f < 2; ++f)
    {
        const qnvTDexelField1d& a = f == 0 ? *reference.radialNails : *reference.axialNails;
        const qnvTDexelField1d& b = f == 0 ? *field.radialNails : *field.axialNails;
        for (std::int32_t k = 0; k < a.GetCount() && out.size() < 5; ++k)
        {
            oracle::NailIntervalOracle kept(b.GetNail(k));
            for (const auto& i : NailIntervals(a, k))
                kept.Subtract(i.first - tolerance, i.second + tolerance);
            for (const auto& i : kept.Intervals())
                if (i.second > i.first)
                {
                    out.push_back((f == 0 ? "radial nail " : "axial nail ") + std::to_string(k) + " keeps (" +
                                  std::to_string(i.first) + ", " + std::to_string(i.second) + ")");
                    break;
                }
        }
    }
    return out;
}
} // namespace turningmeshroadoracletest

using namespace turningmeshroadoracletest;

TEST(TurningMeshRoadOracle, TheExtrudedMeshCutsWhatTheContourCuts)
{
    // The contour road through its convex parts, as the mesh has them.
    const ScopedSetting<int> convexParts(Settings().m_TurningArcs.value, 0);
    const Case cases[] = {
        {"facing down to the axis", {{At(38, 0, 25), At(38, 0, 2)}}, false},
        {"longitudinal", {{At(45, 0, 18), At(10, 0, 18)}}, false},
        {"plunging", {{At(20, 0, 25), At(20, 0, 12)}}, false},
        {"diagonal", {{At(45, 0, 22), At(25, 0, 10)}}, false},
        {"crossing the axis", {{At(30, 0, 10), At(30, 0, -10)}}, false},
        {"through air", {{At(10, 0, 40), At(30, 0, 40)}}, false},
        {"turned 30 degrees in its plane", {{At(45, 0, 18, 30), At(15, 0, 18, 30)}}, false},
        {"standing still", {{At(30, 0, 17), At(30, 0, 17)}}, false},
        {"orientation change while moving", {{At(35, 0, 19, 0), At(25, 0, 17, 40)}}, true},
        {"orientation change standing", {{At(30, 0, 18, 0), At(30, 0, 18, 25)}}, true},
        {"a job of passes",
         {{At(45, 0, 25), At(45, 0, 18)},
          {At(45, 0, 18), At(12, 0, 18)},
          {At(12, 0, 18), At(12, 0, 25)},
          {At(45, 0, 25), At(45, 0, 15)},
          {At(45, 0, 15), At(14, 0, 15)},
          {At(14, 0, 15), At(14, 0, 25)},
          {At(38, 0, 25), At(38, 0, -1)}},
         false},
    };
    const OneElementTool tool(DiamondInsert());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto contourStock = Stock();
        qnvTurningIntersector contour(KeyFor(contourStock.get(), tool));
        bool contourChanged = false;
        for (const Move& m : c.moves)
            contourChanged = Cut(contour, m.from, m.to).changed || contourChanged;
        // The polygonisation of the parts is the mesh's, so the chord left
        // is the snapping, the sets' rounding and the depth's reach (below
        // 1e-4 at the radii cut here); turning adds the angular tolerance of
        // the sub-steps.
        const float tolerance = 4e-4f + (c.turns ? 0.01f : 0.0f);
        for (const bool thin : {true, false})
            for (const bool octree : {false, true})
            {
                SCOPED_TRACE(std::string(thin ? "a hundredth deep, " : "full depth, ") + (octree ? "octree" : "grid"));
                const Triangles mesh = ExtrudedParts(contour, thin ? -0.01f : contour.GetExtrusionLength());
                auto meshStock = Stock();
                qnvTurningIntersector meshRoad(MeshKey(meshStock.get(), mesh, octree));
                ASSERT_TRUE(meshRoad.GetConvexParts().empty());
                bool meshChanged = false;
                for (const Move& m : c.moves)
                    meshChanged = Cut(meshRoad, m.from, m.to).changed || meshChanged;
                EXPECT_EQ(meshChanged, contourChanged);
                const std::vector<std::string> differences =
                    thin ? Differences(contourStock->field, meshStock->field, tolerance)
                         : MaterialKept(contourStock->field, meshStock->field, tolerance);
                EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
            }
    }
}

// Two boxes with a gap of 1 between them plunged into the stock: the gap
// keeps its material.
TEST(TurningMeshRoadOracle, AMeshWithAGapLeavesTheGapStanding)
{
    Triangles mesh = BoxTriangles(Point(0, -1, 0), Point(2, 0, 2));
    const Triangles second = BoxTriangles(Point(3, -1, 0), Point(5, 0, 2));
    mesh.insert(mesh.end(), second.begin(), second.end());
    for (const bool octree : {false, true})
    {
        SCOPED_TRACE(octree ? "octree" : "grid");
        auto stock = Stock();
        qnvTurningIntersector in(MeshKey(stock.get(), mesh, octree));
        EXPECT_TRUE(Cut(in, At(10, 0, 25), At(10, 0, 15)).changed);
        const qnvTDexelField1d& radial = *stock->field.radialNails;
        // Nails at x = 11 and 14 are cut down to radius 15 (the boxes' sides
        // reach a little further out by their depth), at 12.5 and 12.9 in
        // the gap they keep the full radius.
        for (const std::int32_t k : {110, 140})
        {
            SCOPED_TRACE(k);
            const Intervals nail = NailIntervals(radial, k);
            ASSERT_EQ(nail.size(), 1u);
            EXPECT_NEAR(nail[0].second, 15.0f, 1e-3f);
        }
        for (const std::int32_t k : {125, 129})
        {
            SCOPED_TRACE(k);
            const Intervals nail = NailIntervals(radial, k);
            ASSERT_EQ(nail.size(), 1u);
            EXPECT_EQ(nail[0].second, 20.0f);
        }
    }
}
} // namespace turning_mesh_road_oracle_test
