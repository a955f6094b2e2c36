// The sample meshes against their listings: every vertex name with its
// position and every triangle with its corners, by handle; and the rule
// samples against properties computed here by brute force.
#include <qnvTestingMeshSamples.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ArdevalMeshTesting
{
namespace
{
// One expected vertex. Its place in the listing is the handle it must get, so the order of rows is
// part of the expectation.
struct NamedVertex
{
    Name name;
    float x, y, z;
};
// One expected triangle. The corners a, b and c are vertex names, not handles; Expect turns them
// into handles through the probe before it compares.
struct NamedTriangle
{
    Name name;
    Name a, b, c;
};

// A fixture object of its own for each sample, outside the test runner.
class SampleProbe : public qnvTestingMeshCreationHelper
{
public:
    // Overriding this gtest hook makes the class concrete, so a test can create probes as plain
    // local objects. The body stays empty because the runner never starts them. The using lines
    // below make the members public for the free functions and tests here.
    void TestBody() override {}
    using qnvTestingMeshCreationHelper::meshSrc;
    using qnvTestingMeshCreationHelper::triangles;
    using qnvTestingMeshCreationHelper::vertices;
};

// Passes any extra arguments on to the sample unchanged in type and value category, so a caller
// must already give them the types that the sample takes.
template <typename Sample, typename... Args> void Load(SampleProbe& probe, Args&&... args)
{
    probe.LoadSample<Sample>(std::forward<Args>(args)...);
}

// Loads the sample into a new probe, so no names carry over from one sample to the next. The
// function returns void because the ASSERT macros need it; a failed one leaves only this call, and
// the calling test goes on with its next sample.
template <typename Sample>
void Expect(const std::vector<NamedVertex>& vertices, const std::vector<NamedTriangle>& triangles)
{
    SampleProbe probe;
    Load<Sample>(probe);
    const auto& points = probe.meshSrc->GetPoints();
    const auto& faces = probe.meshSrc->GetTriangles();
    // Both sizes are settled before the loops, which index points and faces with the listing's h.
    // This also catches a sample with additional entries that the loops would never reach.
    ASSERT_EQ(vertices.size(), points.size());
    ASSERT_EQ(triangles.size(), faces.size());
    for (std::size_t h = 0; h < vertices.size(); ++h)
    {
        SCOPED_TRACE("vertex " + std::to_string(vertices[h].name));
        // Fatal on a mismatch, since with another handle the coordinates below would belong to a
        // different vertex.
        ASSERT_EQ(h, probe.GetVertexHandle(vertices[h].name));
        // The floats are compared exactly, without a tolerance. A fractional coordinate in a
        // listing therefore has to be written as the same float, such as 0.2f or 1.999f.
        EXPECT_EQ(vertices[h].x, points[h].x);
        EXPECT_EQ(vertices[h].y, points[h].y);
        EXPECT_EQ(vertices[h].z, points[h].z);
    }
    for (std::size_t h = 0; h < triangles.size(); ++h)
    {
        SCOPED_TRACE("triangle " + std::to_string(triangles[h].name));
        ASSERT_EQ(h, probe.GetTriangleHandle(triangles[h].name));
        // Corners are compared slot by slot. The same triangle starting at another corner fails,
        // even though its orientation is unchanged.
        EXPECT_EQ(probe.GetVertexHandle(triangles[h].a), faces[h].indices[0]);
        EXPECT_EQ(probe.GetVertexHandle(triangles[h].b), faces[h].indices[1]);
        EXPECT_EQ(probe.GetVertexHandle(triangles[h].c), faces[h].indices[2]);
    }
}

using Edge = std::pair<std::uint32_t, std::uint32_t>;

// Counts how often each edge is used in each direction, keyed by (from, to) handles. A triangle
// with the indices 0, 2, 1 adds 0 to 2, 2 to 1 and 1 to 0; the modulo closes the loop from the
// last corner to the first. Two neighbours with matching orientation use their common edge under
// two different keys.
std::map<Edge, int> DirectedEdgeUses(const cadcam::qnTMesh<float>& mesh)
{
    std::map<Edge, int> uses;
    for (const auto& t : mesh.GetTriangles())
        for (int k = 0; k < 3; ++k)
            ++uses[{t.indices[k], t.indices[(k + 1) % 3]}];
    return uses;
}

// Closed and consistently oriented: each edge once in each direction.
void ExpectEveryEdgeOnceEachWay(const cadcam::qnTMesh<float>& mesh)
{
    const auto uses = DirectedEdgeUses(mesh);
    // An empty mesh would pass the loop without a single check.
    ASSERT_FALSE(uses.empty());
    for (const auto& e : uses)
    {
        EXPECT_EQ(1, e.second);
        // Looks up the same edge in the opposite direction. A missing twin means an open border or
        // a neighbour wound the other way, and the fatal check below keeps the end iterator from
        // being dereferenced.
        const auto twin = uses.find({e.first.second, e.first.first});
        ASSERT_NE(uses.end(), twin);
        EXPECT_EQ(1, twin->second);
    }
}
} // namespace

// Rows stand in ascending order of name and the handles must follow that order, whatever gaps the
// names have. Four-digit vertex names beginning with 1 spell out the position: 1463 is (4, 6, 3).
// When adding a vertex or triangle, insert its row at the sorted place, because every later handle
// moves up by one.
TEST(TestingMeshSamples, EverySampleMatchesItsListing)
{
    using namespace CompleteMeshes;
    // clang-format off
    Expect<CompleteMeshes::SingleVerticalTriangle>({{1000, 0, 0, 0}, {1001, 0, 0, 1}, {1010, 0, 1, 0}},
                 {{0, 1000, 1010, 1001}});
    Expect<CompleteMeshes::SingleTriangleUpParallelToGround>({{1013, 0, 1, 3}, {1103, 1, 0, 3}, {1213, 2, 1, 3}},
                 {{0, 1103, 1013, 1213}});
    // Two corners lie at z = 3 and one at z = 4; the next sample has a single corner at z = 3
    // below the others.
    Expect<CompleteMeshes::TriangleWithTwoLowestPoints>({{1013, 0, 1, 3}, {1103, 1, 0, 3}, {1214, 2, 1, 4}},
                 {{0, 1103, 1013, 1214}});
    Expect<CompleteMeshes::TriangleWithOneLowestPoint>({{0, 1, 0, 3}, {1, 0, 1, 5}, {2, 2, 1, 4}},
                 {{0, 0, 1, 2}});
    Expect<CompleteMeshes::SingleFaceUp>({{11, 1, 1, 10}, {12, 3, 1, 12}, {13, 1, 5, 13}},
                 {{1, 11, 12, 13}});
    // Both normals have z = +1, yet both triangles run along the shared edge from 2 to 1, so their
    // orientations do not match.
    Expect<CompleteMeshes::TrianglesConnectedAtOneEdgeBothUp>({{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 1, 0, 1}, {3, 0, 0, 2}},
                 {{0, 0, 2, 1}, {1, 3, 2, 1}});
    // Only the corners 1 and 2 of the second triangle are swapped against the sample above. Its
    // normal now points down, and the shared edge is used once in each direction.
    Expect<CompleteMeshes::TrianglesConnectedAtOneEdgeOneUpOneDown>({{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 1, 0, 1}, {3, 0, 0, 2}},
                 {{0, 0, 2, 1}, {1, 3, 1, 2}});
    Expect<CompleteMeshes::TrianglesConnectedNonOverlapping>({{11, 1, 1, 0}, {13, 1, 3, 0}, {21, 2, 1, 0}, {22, 2, 2, 0}, {32, 3, 2, 0}, {33, 3, 3, 0}},
                 {{1, 22, 33, 13}, {2, 22, 32, 33}, {3, 11, 22, 13}, {4, 11, 21, 22}});
    // Triangle 0 faces down and triangle 1 up; triangle 2 lies in the plane x = 0 and triangle 3
    // in y = 0.
    Expect<CompleteMeshes::TetraedarFine1Up1Down2Vertical>({{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 1, 0, 1}, {3, 0, 0, 2}},
                 {{0, 0, 1, 2}, {1, 3, 2, 1}, {2, 0, 3, 1}, {3, 0, 2, 3}});
    Expect<CompleteMeshes::TetraedarWithOneBasePlateTriangle>({{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 1, 0, 0}, {3, 0.2f, 0.2f, 0.2f}},
                 {{0, 0, 2, 1}, {1, 0, 3, 2}, {2, 1, 2, 3}, {3, 0, 1, 3}});
    // Both triangles use the diagonal from 1120 to 1210, so one is clockwise and the other
    // counter-clockwise seen from above. In the next sample the second triangle runs it from 1210
    // to 1120 and the two agree.
    Expect<CompleteMeshes::OnEdgeTrianglesWithDifferentClockOrientation>({{1110, 1, 1, 0}, {1120, 1, 2, 0}, {1210, 2, 1, 0}, {1220, 2, 2, 0}},
                 {{1, 1110, 1120, 1210}, {2, 1210, 1220, 1120}});
    Expect<CompleteMeshes::OnEdgeTrianglesWithSameClockOrientation>({{1110, 1, 1, 0}, {1120, 1, 2, 0}, {1210, 2, 1, 0}, {1220, 2, 2, 0}},
                 {{1, 1110, 1120, 1210}, {2, 1210, 1120, 1220}});
    Expect<CompleteMeshes::OnEdgeTrianglesWithDifferentClockOrientationInverse>({{1110, 1, 1, 0}, {1120, 1, 2, 0}, {1210, 2, 1, 0}, {1220, 2, 2, 0}},
                 {{1, 1110, 1210, 1120}, {2, 1210, 1120, 1220}});
    // The triangles leave the corner set 1220, 1320, 1230 open: their areas add up to 8.5 of the 3
    // x 3 square's 9.
    Expect<CompleteMeshes::SampleForVertexToEdgeLookup>({{1110, 1, 1, 0}, {1140, 1, 4, 0}, {1220, 2, 2, 0}, {1230, 2, 3, 0}, {1320, 3, 2, 0}, {1410, 4, 1, 0}, {1440, 4, 4, 0}},
                 {{11, 1110, 1230, 1140}, {12, 1110, 1220, 1230}, {13, 1110, 1320, 1220}, {14, 1110, 1410, 1320}, {15, 1410, 1440, 1320}, {22, 1320, 1440, 1230}, {31, 1230, 1440, 1140}});
    // The sample above plus three degenerate triangles: 101 has two distinct corners, 102 and 103
    // just one. Loading must keep them, hence ten triangles.
    Expect<CompleteMeshes::SampleWithThreeDifferentDegeneratedTriangles>({{1110, 1, 1, 0}, {1140, 1, 4, 0}, {1220, 2, 2, 0}, {1230, 2, 3, 0}, {1320, 3, 2, 0}, {1410, 4, 1, 0}, {1440, 4, 4, 0}},
                 {{11, 1110, 1230, 1140}, {12, 1110, 1220, 1230}, {13, 1110, 1320, 1220}, {14, 1110, 1410, 1320}, {15, 1410, 1440, 1320}, {22, 1320, 1440, 1230}, {31, 1230, 1440, 1140}, {101, 1320, 1230, 1230}, {102, 1230, 1230, 1230}, {103, 1220, 1220, 1220}});
    // Triangles 22 and 32 have the same three corners in opposite order. With 21 and 31 they bring
    // the edge between 1240 and 1420 to four uses, two in each direction.
    Expect<CompleteMeshes::FlippedQuadrilaterals_qn53147>({{1120, 1, 2, 0}, {1140, 1, 4, 0}, {1220, 2, 2, 0}, {1240, 2, 4, 0}, {1331, 3, 3, 1}, {1420, 4, 2, 0}, {1440, 4, 4, 0}, {1520, 5, 2, 0}},
                 {{11, 1120, 1220, 1140}, {12, 1220, 1240, 1140}, {21, 1220, 1420, 1240}, {22, 1420, 1331, 1240}, {31, 1420, 1440, 1240}, {32, 1420, 1240, 1331}, {41, 1420, 1520, 1440}});
    // The new vertex 1241 sorts before 1331 and so moves the handle of 1331 from 4 to 5. Triangles
    // 51 and 52 are a second pair of opposite faces, on the edge between 1240 and 1331.
    Expect<CompleteMeshes::FlippedQuadrilaterals_qn53147_PlusExtra>({{1120, 1, 2, 0}, {1140, 1, 4, 0}, {1220, 2, 2, 0}, {1240, 2, 4, 0}, {1241, 2, 4, 1}, {1331, 3, 3, 1}, {1420, 4, 2, 0}, {1440, 4, 4, 0}, {1520, 5, 2, 0}},
                 {{11, 1120, 1220, 1140}, {12, 1220, 1240, 1140}, {21, 1220, 1420, 1240}, {22, 1420, 1331, 1240}, {31, 1420, 1440, 1240}, {32, 1420, 1240, 1331}, {41, 1420, 1520, 1440}, {51, 1240, 1331, 1241}, {52, 1331, 1240, 1241}});
    // Triangles 22 and 32 are gone, but their vertex 1331 stays in the mesh although no triangle
    // uses it.
    Expect<CompleteMeshes::FlippedQuadrilaterals_qn53147_fixed_by_triangle_deletion>({{1120, 1, 2, 0}, {1140, 1, 4, 0}, {1220, 2, 2, 0}, {1240, 2, 4, 0}, {1331, 3, 3, 1}, {1420, 4, 2, 0}, {1440, 4, 4, 0}, {1520, 5, 2, 0}},
                 {{11, 1120, 1220, 1140}, {12, 1220, 1240, 1140}, {21, 1220, 1420, 1240}, {31, 1420, 1440, 1240}, {41, 1420, 1520, 1440}});
    // Triangle 13 gives the edge between 1220 and 1240 a third use, next to 12 and 21.
    Expect<CompleteMeshes::IrregularEdgeUsage_qn53147>({{1020, 0, 2, 0}, {1040, 0, 4, 0}, {1220, 2, 2, 0}, {1231, 2, 3, 1}, {1240, 2, 4, 0}, {1331, 3, 3, 1}, {1420, 4, 2, 0}, {1440, 4, 4, 0}, {1520, 5, 2, 0}},
                 {{11, 1020, 1220, 1040}, {12, 1220, 1240, 1040}, {13, 1220, 1231, 1240}, {21, 1220, 1420, 1240}, {22, 1420, 1331, 1240}, {31, 1420, 1440, 1240}, {32, 1420, 1240, 1331}, {41, 1420, 1520, 1440}});
    // Without triangle 13, vertex 1231 remains as an unused point.
    Expect<CompleteMeshes::IrregularEdgeUsage_qn53147_with_extra_vertices_sans_extra_triangles>({{1020, 0, 2, 0}, {1040, 0, 4, 0}, {1220, 2, 2, 0}, {1231, 2, 3, 1}, {1240, 2, 4, 0}, {1331, 3, 3, 1}, {1420, 4, 2, 0}, {1440, 4, 4, 0}, {1520, 5, 2, 0}},
                 {{11, 1020, 1220, 1040}, {12, 1220, 1240, 1040}, {21, 1220, 1420, 1240}, {22, 1420, 1331, 1240}, {31, 1420, 1440, 1240}, {32, 1420, 1240, 1331}, {41, 1420, 1520, 1440}});
    // Triangles 10 and 11 are exact duplicates and both must survive loading. Triangles 14 and 15
    // are wound against their surroundings: 12 and 14 both run from 1240 to 1040.
    Expect<CompleteMeshes::MeshWithFlippedTrianglesAndOverUsedEdges>({{1020, 0, 2, 0}, {1040, 0, 4, 0}, {1050, 0, 5, 0}, {1060, 0, 6, 0}, {1220, 2, 2, 0}, {1231, 2, 3, 1}, {1240, 2, 4, 0}, {1250, 2, 5, 0}, {1331, 3, 3, 1}, {1420, 4, 2, 0}, {1440, 4, 4, 0}, {1450, 4, 5, 0}, {1520, 5, 2, 0}},
                 {{10, 1020, 1220, 1040}, {11, 1020, 1220, 1040}, {12, 1220, 1240, 1040}, {13, 1220, 1231, 1240}, {14, 1050, 1240, 1040}, {15, 1050, 1250, 1240}, {16, 1240, 1440, 1250}, {17, 1450, 1250, 1440}, {18, 1060, 1050, 1250}, {21, 1220, 1420, 1240}, {22, 1420, 1331, 1240}, {31, 1420, 1440, 1240}, {32, 1420, 1240, 1331}, {41, 1420, 1520, 1440}});
    // Name 126 is skipped, so 127 has handle 6. Vertex 1250 lies inside the edge from 1050 to 1450
    // of triangle 150, and 1440 inside the edge from 1450 to 1420 of triangle 128. Vertex 1231 is
    // unused.
    Expect<CompleteMeshes::FixableMeshForPostTriangulationMeshFixer>({{1020, 0, 2, 0}, {1040, 0, 4, 0}, {1050, 0, 5, 0}, {1060, 0, 6, 0}, {1220, 2, 2, 0}, {1231, 2, 3, 1}, {1240, 2, 4, 0}, {1250, 2, 5, 0}, {1331, 3, 3, 1}, {1420, 4, 2, 0}, {1440, 4, 4, 0}, {1450, 4, 5, 0}, {1520, 5, 2, 0}, {1540, 5, 4, 0}, {1570, 5, 7, 0}},
                 {{120, 1020, 1220, 1040}, {121, 1220, 1240, 1040}, {122, 1220, 1420, 1240}, {123, 1420, 1331, 1240}, {124, 1420, 1440, 1240}, {125, 1420, 1240, 1331}, {127, 1540, 1420, 1520}, {128, 1540, 1450, 1420}, {140, 1240, 1050, 1040}, {141, 1250, 1050, 1240}, {142, 1440, 1450, 1250}, {150, 1060, 1050, 1450}, {151, 1060, 1450, 1570}});
    // Three vertices each at z = 1, 3 and 5. Triangle 71 closes the top, while the outline at z =
    // 1 stays open.
    Expect<CompleteMeshes::SailorsHat>({{1191, 1, 9, 1}, {1463, 4, 6, 3}, {1465, 4, 6, 5}, {1511, 5, 1, 1}, {1543, 5, 4, 3}, {1545, 5, 4, 5}, {1663, 6, 6, 3}, {1665, 6, 6, 5}, {1991, 9, 9, 1}},
                 {{11, 1511, 1543, 1191}, {12, 1191, 1543, 1463}, {21, 1191, 1463, 1991}, {22, 1991, 1463, 1663}, {31, 1511, 1991, 1543}, {32, 1663, 1543, 1991}, {41, 1463, 1543, 1545}, {42, 1463, 1545, 1465}, {51, 1463, 1465, 1663}, {52, 1663, 1465, 1665}, {61, 1543, 1663, 1545}, {62, 1545, 1663, 1665}, {71, 1465, 1545, 1665}});
    // Only triangle 11 differs from SailorsHat. It now runs from 1191 to 1543, just as its
    // neighbour 12 does.
    Expect<CompleteMeshes::SailorsHatWithFlippedTriangle>({{1191, 1, 9, 1}, {1463, 4, 6, 3}, {1465, 4, 6, 5}, {1511, 5, 1, 1}, {1543, 5, 4, 3}, {1545, 5, 4, 5}, {1663, 6, 6, 3}, {1665, 6, 6, 5}, {1991, 9, 9, 1}},
                 {{11, 1511, 1191, 1543}, {12, 1191, 1543, 1463}, {21, 1191, 1463, 1991}, {22, 1991, 1463, 1663}, {31, 1511, 1991, 1543}, {32, 1663, 1543, 1991}, {41, 1463, 1543, 1545}, {42, 1463, 1545, 1465}, {51, 1463, 1465, 1663}, {52, 1663, 1465, 1665}, {61, 1543, 1663, 1545}, {62, 1545, 1663, 1665}, {71, 1465, 1545, 1665}});
    // Triangles 31, 32, 51 and 52 are left out while all nine vertices remain. Triangle 41
    // therefore has handle 4 here and 6 in SailorsHat.
    Expect<PullDownMeshCreatorTestSamples::SailorsHatBroken>({{1191, 1, 9, 1}, {1463, 4, 6, 3}, {1465, 4, 6, 5}, {1511, 5, 1, 1}, {1543, 5, 4, 3}, {1545, 5, 4, 5}, {1663, 6, 6, 3}, {1665, 6, 6, 5}, {1991, 9, 9, 1}},
                 {{11, 1511, 1543, 1191}, {12, 1191, 1543, 1463}, {21, 1191, 1463, 1991}, {22, 1991, 1463, 1663}, {41, 1463, 1543, 1545}, {42, 1463, 1545, 1465}, {61, 1543, 1663, 1545}, {62, 1545, 1663, 1665}, {71, 1465, 1545, 1665}});
    // The gap is 0.002 wide around x = 2. Names beginning with 8 lie on its side at 1.999, those
    // beginning with 9 on the side at 2.001.
    Expect<CompleteMeshes::MeshWithSmallGap>({{1100, 1, 0, 0}, {1120, 1, 2, 0}, {1140, 1, 4, 0}, {1211, 2, 1, 1}, {1300, 3, 0, 0}, {1320, 3, 2, 0}, {1340, 3, 4, 0}, {8231, 1.999f, 3, 1}, {8251, 1.999f, 5, 1}, {9231, 2.001f, 3, 1}, {9251, 2.001f, 5, 1}},
                 {{0, 1100, 1300, 1211}, {11, 1120, 1100, 1211}, {12, 1320, 1211, 1300}, {21, 8231, 1120, 1211}, {22, 9231, 1211, 1320}, {31, 1140, 1120, 8231}, {32, 1320, 1340, 9231}, {41, 8251, 1140, 8231}, {42, 9251, 9231, 1340}});
    // The two sides of the gap are shifted against each other: the left edge spans y = 3 to 5, the
    // right one 4 to 6, so they face each other only from 4 to 5.
    Expect<CompleteMeshes::MeshWithSmallGapWithEdgesPartlyOverlapping>({{1100, 1, 0, 0}, {1120, 1, 2, 0}, {1140, 1, 4, 0}, {1211, 2, 1, 1}, {1300, 3, 0, 0}, {1320, 3, 2, 0}, {1350, 3, 5, 0}, {8231, 1.999f, 3, 1}, {8251, 1.999f, 5, 1}, {9241, 2.001f, 4, 1}, {9261, 2.001f, 6, 1}},
                 {{0, 1100, 1300, 1211}, {11, 1120, 1100, 1211}, {12, 1320, 1211, 1300}, {21, 8231, 1120, 1211}, {22, 9241, 1211, 1320}, {31, 1140, 1120, 8231}, {41, 8251, 1140, 8231}, {42, 1320, 1350, 9241}, {52, 9261, 9241, 1350}});
    // Triangle 1000000004 has the edge from 1120 to 1320, and vertex 1220 lies in the middle of it
    // without being one of its corners.
    Expect<CompleteMeshes::MinimalSampleForTVertexFindingAndFixing>({{1110, 1, 1, 0}, {1120, 1, 2, 0}, {1130, 1, 3, 0}, {1210, 2, 1, 0}, {1220, 2, 2, 0}, {1230, 2, 3, 0}, {1310, 3, 1, 0}, {1320, 3, 2, 0}, {1330, 3, 3, 0}},
                 {{1000000000, 1220, 1320, 1230}, {1000000001, 1320, 1330, 1230}, {1000000002, 1120, 1230, 1130}, {1000000003, 1120, 1220, 1230}, {1000000004, 1120, 1210, 1320}, {1000000005, 1110, 1210, 1120}, {1000000006, 1210, 1310, 1320}});
    // Triangles 11 to 14 lie flat at z = 4, and 16 to 18 slope from there down to z = 3. Vertices
    // 1007, 1008, 1107 and 1213 belong to no triangle.
    Expect<CompleteMeshes::AreaWithTwoRegions>({{1004, 0, 0, 4}, {1007, 0, 0, 7}, {1008, 0, 0, 8}, {1013, 0, 1, 3}, {1014, 0, 1, 4}, {1104, 1, 0, 4}, {1107, 1, 0, 7}, {1113, 1, 1, 3}, {1114, 1, 1, 4}, {1204, 2, 0, 4}, {1213, 2, 1, 3}, {1214, 2, 1, 4}},
                 {{11, 1004, 1104, 1014}, {12, 1104, 1114, 1014}, {13, 1104, 1204, 1114}, {14, 1204, 1214, 1114}, {16, 1004, 1013, 1104}, {17, 1104, 1013, 1113}, {18, 1104, 1113, 1204}});
    // Joins the tetrahedron's 4 vertices and 4 triangles with the 12 vertices and 7 triangles of
    // the sample above. Triangle 21 uses three of the points left over there, which gives 12
    // triangles in three separate parts.
    Expect<CompleteMeshes::ThreeAreasWithDifferentRegions>({{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 1, 0, 1}, {3, 0, 0, 2}, {1004, 0, 0, 4}, {1007, 0, 0, 7}, {1008, 0, 0, 8}, {1013, 0, 1, 3}, {1014, 0, 1, 4}, {1104, 1, 0, 4}, {1107, 1, 0, 7}, {1113, 1, 1, 3}, {1114, 1, 1, 4}, {1204, 2, 0, 4}, {1213, 2, 1, 3}, {1214, 2, 1, 4}},
                 {{0, 0, 1, 2}, {1, 3, 2, 1}, {2, 0, 3, 1}, {3, 0, 2, 3}, {11, 1004, 1104, 1014}, {12, 1104, 1114, 1014}, {13, 1104, 1204, 1114}, {14, 1204, 1214, 1114}, {16, 1004, 1013, 1104}, {17, 1104, 1013, 1113}, {18, 1104, 1113, 1204}, {21, 1007, 1107, 1008}});
    Expect<CompleteMeshes::AreaWithThreeUncombinableRegions>({{1332, 3, 3, 2}, {1334, 3, 3, 4}, {1336, 3, 3, 6}, {1374, 3, 7, 4}, {1532, 5, 3, 2}, {1536, 5, 3, 6}, {1552, 5, 5, 2}, {1556, 5, 5, 6}, {1732, 7, 3, 2}, {1734, 7, 3, 4}, {1736, 7, 3, 6}, {1774, 7, 7, 4}},
                 {{21, 1332, 1552, 1532}, {22, 1532, 1552, 1732}, {25, 1374, 1552, 1334}, {26, 1734, 1552, 1774}, {41, 1334, 1556, 1374}, {42, 1556, 1734, 1774}, {43, 1334, 1552, 1332}, {44, 1734, 1732, 1552}, {61, 1336, 1536, 1556}, {62, 1556, 1536, 1736}, {63, 1336, 1556, 1334}, {64, 1736, 1734, 1556}});
    // Neither list of names is continuous: triangle 5 has handle 4 because there is no 4, and
    // vertex 12 has handle 9.
    Expect<CompleteMeshes::Klapperschlange>({{0, 0, 1, 0}, {1, 0, 1, 1}, {2, 0, 0, 2}, {3, 0, 0, 3}, {4, 1, 1, 0}, {5, 1, 1, 1}, {6, 1, 0, 2}, {7, 1, 0, 3}, {8, 0, 1, 4}, {12, 1, 1, 4}},
                 {{0, 1, 4, 0}, {1, 2, 5, 1}, {2, 3, 6, 2}, {3, 8, 7, 3}, {5, 1, 5, 4}, {6, 2, 6, 5}, {7, 3, 7, 6}, {8, 8, 12, 7}});
    // clang-format on
}

TEST(TestingMeshSamples, SailorsHatHandles)
{
    SampleProbe probe;
    Load<CompleteMeshes::SailorsHat>(probe);
    EXPECT_EQ(0u, probe.GetVertexHandle(1191));
    // Name 71 is the highest of the 13 triangles, so its handle is the last one, 12.
    EXPECT_EQ(12u, probe.GetTriangleHandle(71));
    EXPECT_EQ(9u, probe.meshSrc->GetPoints().size());
    EXPECT_EQ(13u, probe.meshSrc->GetNumberOfTriangles());
}

TEST(TestingMeshSamples, GridSamplesCountTheirCells)
{
    struct Case
    {
        std::uint64_t cells;
        std::size_t vertices;
        std::size_t triangles;
    };
    // With n cells each way there are (n + 1) squared vertices and 2 n squared triangles: 15 gives
    // 256 and 450. Zero cells still leave one vertex.
    for (const Case& c : {Case{15, 256, 450}, Case{0, 1, 0}, Case{1, 4, 2}})
    {
        SampleProbe probe;
        Load<CompleteMeshes::Surface2>(probe, c.cells, c.cells);
        EXPECT_EQ(c.vertices, probe.meshSrc->GetPoints().size());
        EXPECT_EQ(c.triangles, probe.meshSrc->GetNumberOfTriangles());
    }
    // Names 3000000 + 1000 x + y, two triangles per cell named from 0.
    SampleProbe probe;
    // Unequal counts reveal the argument order: a vertex at x = 3, y = 2 must exist, so the first
    // argument counts cells along y and the second along x. The explicit std::uint64_t matters
    // because Load forwards the argument types as they are.
    Load<CompleteMeshes::Surface2>(probe, std::uint64_t(2), std::uint64_t(3));
    const auto& points = probe.meshSrc->GetPoints();
    const auto& p = points[probe.GetVertexHandle(3003002)];
    EXPECT_EQ(3.0f, p.x);
    EXPECT_EQ(2.0f, p.y);
    const auto& first = probe.meshSrc->GetTriangles()[probe.GetTriangleHandle(0)];
    // The first triangle runs (1, 1), (0, 1), (0, 0), which is counter-clockwise seen from above.
    EXPECT_EQ(probe.GetVertexHandle(3001001), first.indices[0]);
    EXPECT_EQ(probe.GetVertexHandle(3000001), first.indices[1]);
    EXPECT_EQ(probe.GetVertexHandle(3000000), first.indices[2]);
    EXPECT_EQ(12u, probe.meshSrc->GetNumberOfTriangles());
}

TEST(TestingMeshSamples, ConditionalPlaneKeepsUpperLeftTrianglesInside)
{
    using Plane = CompleteMeshes::PlaneWithTrianglesConditional;
    const Plane::ConditionalOnlyUpperLeftTrianglesInInnerHole conditional(5, 5);
    SampleProbe probe;
    Load<Plane>(probe, std::uint64_t(5), std::uint64_t(5), &conditional);
    EXPECT_EQ(36u, probe.meshSrc->GetPoints().size());
    // Of the 25 cells, the 16 on the border keep two triangles and the 9 inside keep one: 32 + 9 =
    // 41.
    ASSERT_EQ(41u, probe.meshSrc->GetNumberOfTriangles());
    // Counted per cell by the triangle's lower-left corner.
    std::map<std::pair<int, int>, int> perCell;
    for (const auto& t : probe.meshSrc->GetTriangles())
    {
        // Starts above the largest coordinate, 5, so that the first corner always replaces it.
        // Either half of a cell touches the cell's left and lower sides, so both halves yield the
        // same cell.
        float minX = 9, minY = 9;
        for (std::uint32_t i : t.indices)
        {
            minX = std::min(minX, probe.meshSrc->GetPoints()[i].x);
            minY = std::min(minY, probe.meshSrc->GetPoints()[i].y);
        }
        ++perCell[{int(minX), int(minY)}];
    }
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
        {
            const bool inner = x > 0 && x < 4 && y > 0 && y < 4;
            // A cell without triangles is inserted by the index operator as 0 and reported as a
            // mismatch. The additional parentheses keep the comma inside the braces from splitting
            // the macro's arguments.
            EXPECT_EQ(inner ? 1 : 2, (perCell[{x, y}])) << x << ", " << y;
        }
}

TEST(TestingMeshSamples, SampleWithTVerticesCoversItsGridWithFiveTVertices)
{
    SampleProbe probe;
    Load<CompleteMeshes::SampleWithTVertices>(probe);
    const auto& points = probe.meshSrc->GetPoints();
    const auto& faces = probe.meshSrc->GetTriangles();
    ASSERT_EQ(74u, faces.size());
    for (Name n = 0; n < 74; ++n)
        EXPECT_EQ(n, probe.GetTriangleHandle(1000000000 + n));
    double area = 0;
    for (const auto& t : faces)
    {
        const auto& a = points[t.indices[0]];
        const auto& b = points[t.indices[1]];
        const auto& c = points[t.indices[2]];
        // Half the cross product in x and y. The absolute value makes the sum independent of how
        // each triangle is wound.
        area += 0.5 * std::fabs(double(b.x - a.x) * double(c.y - a.y) - double(b.y - a.y) * double(c.x - a.x));
    }
    EXPECT_DOUBLE_EQ(39.5, area);
    // A vertex strictly inside an edge of a triangle that does not use it.
    std::set<Name> tVertices;
    for (Name v = 0; v < 56; ++v)
    {
        const auto& p = points[probe.GetVertexHandle(v)];
        for (const auto& t : faces)
        {
            if (std::count(std::begin(t.indices), std::end(t.indices), probe.GetVertexHandle(v)) != 0)
                continue;
            for (int k = 0; k < 3; ++k)
            {
                const auto& a = points[t.indices[k]];
                const auto& b = points[t.indices[(k + 1) % 3]];
                const double cross = double(b.x - a.x) * double(p.y - a.y) - double(b.y - a.y) * double(p.x - a.x);
                const double along = double(p.x - a.x) * double(b.x - a.x) + double(p.y - a.y) * double(b.y - a.y);
                const double length2 = double(b.x - a.x) * double(b.x - a.x) + double(b.y - a.y) * double(b.y - a.y);
                // A zero cross product puts p on the line through a and b, and the projection
                // bounds keep it strictly between them. For a = (1, 2), b = (3, 2), p = (2, 2) the
                // cross is 0 and along is 2, between 0 and 4. The test against zero is exact.
                if (cross == 0 && along > 0 && along < length2)
                    tVertices.insert(v);
            }
        }
    }
    EXPECT_EQ((std::set<Name>{17, 18, 23, 25, 37}), tVertices);
}

// A tetrahedron's four triangles yield 12 directed edges, which must pair up into 6 edges.
TEST(TestingMeshSamples, TetrahedraAreClosed)
{
    SampleProbe fine;
    Load<CompleteMeshes::TetraedarFine1Up1Down2Vertical>(fine);
    ExpectEveryEdgeOnceEachWay(*fine.meshSrc);
    SampleProbe plate;
    Load<CompleteMeshes::TetraedarWithOneBasePlateTriangle>(plate);
    ExpectEveryEdgeOnceEachWay(*plate.meshSrc);
}

TEST(TestingMeshSamples, KlapperschlangeIsOneSnakeSegment)
{
    // Two segments share the vertices 8 and 12 of the top of the first, and
    // the second's triangle 8 keeps the first's corners.
    SampleProbe probe;
    struct TwoSegments : MeshCreationWithNamedVerticesFunc
    {
        // The helper parameter is unnamed because the segments are added through the inherited
        // AddSnakeSegment.
        void DefineMesh(qnvTestingMeshCreationHelper&) override
        {
            AddSnakeSegment(0);
            AddSnakeSegment(1);
        }
    };
    Load<TwoSegments>(probe);
    // One segment has 10 vertices and 8 triangles. Two of them share 2 vertices and 1 triangle
    // name, leaving 18 and 15.
    EXPECT_EQ(18u, probe.meshSrc->GetPoints().size());
    ASSERT_EQ(15u, probe.meshSrc->GetNumberOfTriangles());
    const auto& kept = probe.meshSrc->GetTriangles()[probe.GetTriangleHandle(8)];
    EXPECT_EQ(probe.GetVertexHandle(8), kept.indices[0]);
    EXPECT_EQ(probe.GetVertexHandle(12), kept.indices[1]);
    EXPECT_EQ(probe.GetVertexHandle(7), kept.indices[2]);
    // Names advance by 8 per segment, so 20 is the second segment's counterpart of 12 and lies 4
    // higher in z.
    const auto& top = probe.meshSrc->GetPoints()[probe.GetVertexHandle(20)];
    EXPECT_EQ(1.0f, top.x);
    EXPECT_EQ(1.0f, top.y);
    EXPECT_EQ(8.0f, top.z);
}
} // namespace ArdevalMeshTesting
