/*
 * Builds small named triangle meshes, each with a known topology or defect, as input for mesh
 * tests. A DefineMesh adds vertices under numeric names and then triangles that refer to those
 * names; the corner order sets the facing, by the right-hand rule. Samples that differ in a few
 * triangles share free functions which take the sample by reference, so a change in one of these
 * alters each sample that calls it. The names of vertices and triangles in a shared part must not
 * be reused by the sample that adds to it.
 */
#include <qnvTestingMeshSamples.h>

namespace ArdevalMeshTesting
{
namespace
{
using Sample = MeshCreationWithNamedVerticesFunc;

// The corners of a tetrahedron standing on vertex 0, with vertex 3 straight above it. The edge
// from 1 to 2 lies level at z = 1, so the two faces that meet there face up or down according to
// their corner order.
void TetrahedronVertices(Sample& s)
{
    s.AddVertex(0, Point(0, 0, 0));
    s.AddVertex(1, Point(0, 1, 1));
    s.AddVertex(2, Point(1, 0, 1));
    s.AddVertex(3, Point(0, 0, 2));
}

void QuadPairVertices(Sample& s)
{
    s.AddAutoVertices({1110, 1120, 1210, 1220});
}

// Seven triangles around a triangular hole: the edges between 1220, 1230 and 1320 have one
// triangle each. Vertices 1110, 1230 and 1320 belong to four triangles each, which gives a lookup
// from vertex to edges several hits to return.
void VertexToEdgeLookup(Sample& s)
{
    s.AddAutoVertices({1110, 1140, 1220, 1230, 1320, 1410, 1440});
    s.AddTriangle(11, 1110, 1230, 1140);
    s.AddTriangle(12, 1110, 1220, 1230);
    s.AddTriangle(13, 1110, 1320, 1220);
    s.AddTriangle(14, 1110, 1410, 1320);
    s.AddTriangle(15, 1410, 1440, 1320);
    s.AddTriangle(22, 1320, 1440, 1230);
    s.AddTriangle(31, 1230, 1440, 1140);
}

// The quadrilaterals without the flipped pair 22 and 32.
void FlippedQuadrilateralsBase(Sample& s)
{
    // Vertex 1331 is used by the flipped pair only, so a sample without that pair keeps it as a
    // vertex with no triangle.
    s.AddAutoVertices({1120, 1140, 1220, 1240, 1331, 1420, 1440, 1520});
    s.AddTriangle(11, 1120, 1220, 1140);
    s.AddTriangle(12, 1220, 1240, 1140);
    s.AddTriangle(21, 1220, 1420, 1240);
    s.AddTriangle(31, 1420, 1440, 1240);
    s.AddTriangle(41, 1420, 1520, 1440);
}

// Two triangles on the same three corners with opposite winding, so they coincide and face
// opposite ways. Next to triangles 21 and 31 they raise the edge between 1240 and 1420 from two
// triangles to four. The caller must have added 1240, 1331 and 1420.
void FlippedPair(Sample& s)
{
    s.AddTriangle(22, 1420, 1331, 1240);
    s.AddTriangle(32, 1420, 1240, 1331);
}

// Every triangle of the irregular sample but 13.
void IrregularEdgeUsageBase(Sample& s)
{
    // Vertex 1231 is added here although only triangle 13 uses it, so that the sample without that
    // triangle still has the extra vertex.
    s.AddAutoVertices({1020, 1040, 1220, 1231, 1240, 1331, 1420, 1440, 1520});
    s.AddTriangle(11, 1020, 1220, 1040);
    s.AddTriangle(12, 1220, 1240, 1040);
    s.AddTriangle(21, 1220, 1420, 1240);
    FlippedPair(s);
    s.AddTriangle(31, 1420, 1440, 1240);
    s.AddTriangle(41, 1420, 1520, 1440);
}

void SailorsHatVertices(Sample& s)
{
    s.AddAutoVertices({1191, 1463, 1465, 1511, 1543, 1545, 1663, 1665, 1991});
}

// Every triangle of the hat but 11, 31, 32, 51 and 52.
void SailorsHatCore(Sample& s)
{
    SailorsHatVertices(s);
    s.AddTriangle(12, 1191, 1543, 1463);
    s.AddTriangle(21, 1191, 1463, 1991);
    s.AddTriangle(22, 1991, 1463, 1663);
    s.AddTriangle(41, 1463, 1543, 1545);
    s.AddTriangle(42, 1463, 1545, 1465);
    s.AddTriangle(61, 1543, 1663, 1545);
    s.AddTriangle(62, 1545, 1663, 1665);
    s.AddTriangle(71, 1465, 1545, 1665);
}

// Two pairs of triangles, each closing a four-cornered opening that the core leaves at its side.
// They are kept apart from the core so that a broken hat can be built without them.
void SailorsHatSides(Sample& s)
{
    s.AddTriangle(31, 1511, 1991, 1543);
    s.AddTriangle(32, 1663, 1543, 1991);
    s.AddTriangle(51, 1463, 1465, 1663);
    s.AddTriangle(52, 1663, 1465, 1665);
}

// The left half of the gap samples, x up to 1.999, and the right half's bottom.
void SmallGapCommon(Sample& s)
{
    s.AddAutoVertices({1100, 1120, 1140, 1211, 1300, 1320});
    s.AddVertex(8231, Point(1.999f, 3, 1));
    s.AddVertex(8251, Point(1.999f, 5, 1));
    s.AddTriangle(0, 1100, 1300, 1211);
    s.AddTriangle(11, 1120, 1100, 1211);
    s.AddTriangle(12, 1320, 1211, 1300);
    s.AddTriangle(21, 8231, 1120, 1211);
    s.AddTriangle(31, 1140, 1120, 8231);
    s.AddTriangle(41, 8251, 1140, 8231);
}

void AreaWithTwoRegionsBody(Sample& s)
{
    // Triangles 11 to 18 do not use 1007, 1008, 1107 and 1213. The first three are there for the
    // separate triangle that ThreeAreasWithDifferentRegions adds.
    s.AddAutoVertices({1004, 1007, 1008, 1013, 1014, 1104, 1107, 1113, 1114, 1204, 1213, 1214});
    s.AddTriangle(11, 1004, 1104, 1014);
    s.AddTriangle(12, 1104, 1114, 1014);
    s.AddTriangle(13, 1104, 1204, 1114);
    s.AddTriangle(14, 1204, 1214, 1114);
    s.AddTriangle(16, 1004, 1013, 1104);
    s.AddTriangle(17, 1104, 1013, 1113);
    s.AddTriangle(18, 1104, 1113, 1204);
}
} // namespace

namespace CompleteMeshes
{
void SingleVerticalTriangle::DefineMesh(qnvTestingMeshCreationHelper&)
{
    AddAutoVertices({1000, 1001, 1010});
    AddTriangle(0, 1000, 1010, 1001);
}

void SingleTriangleUpParallelToGround::DefineMesh(qnvTestingMeshCreationHelper&)
{
    AddAutoVertices({1013, 1103, 1213});
    AddTriangle(0, 1103, 1013, 1213);
}

void TriangleWithTwoLowestPoints::DefineMesh(qnvTestingMeshCreationHelper&)
{
    AddAutoVertices({1013, 1103, 1214});
    AddTriangle(0, 1103, 1013, 1214);
}

void TriangleWithOneLowestPoint::DefineMesh(qnvTestingMeshCreationHelper&)
{
    // The heights are 3, 5 and 4, so vertex 0 alone is the lowest.
    AddVertex(0, Point(1, 0, 3));
    AddVertex(1, Point(0, 1, 5));
    AddVertex(2, Point(2, 1, 4));
    AddTriangle(0, 0, 1, 2);
}

void SingleFaceUp::DefineMesh(qnvTestingMeshCreationHelper&)
{
    AddVertex(11, Point(1, 1, 10));
    AddVertex(12, Point(3, 1, 12));
    AddVertex(13, Point(1, 5, 13));
    AddTriangle(1, 11, 12, 13);
}

// Both triangles run along their shared edge from 2 to 1. Their normals are (-1, -1, 1) and (1, 1,
// 1), so both face up, but as neighbours they are wound inconsistently.
void TrianglesConnectedAtOneEdgeBothUp::DefineMesh(qnvTestingMeshCreationHelper&)
{
    TetrahedronVertices(*this);
    AddTriangle(0, 0, 2, 1);
    AddTriangle(1, 3, 2, 1);
}

void TrianglesConnectedAtOneEdgeOneUpOneDown::DefineMesh(qnvTestingMeshCreationHelper&)
{
    TetrahedronVertices(*this);
    AddTriangle(0, 0, 2, 1);
    // Vertices 1 and 2 are swapped against the sample with both up, so this triangle runs from 1
    // to 2 and faces down. Neighbours that cross a shared edge in opposite directions are wound
    // consistently.
    AddTriangle(1, 3, 1, 2);
}

void TrianglesConnectedNonOverlapping::DefineMesh(qnvTestingMeshCreationHelper&)
{
    AddVertex(11, Point(1, 1, 0));
    AddVertex(13, Point(1, 3, 0));
    AddVertex(21, Point(2, 1, 0));
    AddVertex(22, Point(2, 2, 0));
    AddVertex(32, Point(3, 2, 0));
    AddVertex(33, Point(3, 3, 0));
    AddTriangle(1, 22, 33, 13);
    AddTriangle(2, 22, 32, 33);
    AddTriangle(3, 11, 22, 13);
    AddTriangle(4, 11, 21, 22);
}

// A closed tetrahedron with outward normals. Triangle 0 has (1, 1, -1) and faces down, triangle 1
// has (1, 1, 1) and faces up, and triangles 2 and 3 lie in the planes x = 0 and y = 0 and are
// vertical.
void TetraedarFine1Up1Down2Vertical::DefineMesh(qnvTestingMeshCreationHelper&)
{
    TetrahedronVertices(*this);
    AddTriangle(0, 0, 1, 2);
    AddTriangle(1, 3, 2, 1);
    AddTriangle(2, 0, 3, 1);
    AddTriangle(3, 0, 2, 3);
}

// The base lies flat at z = 0 and faces up, while the three sides face down. The winding is
// consistent, with the normals pointing into the body.
void TetraedarWithOneBasePlateTriangle::DefineMesh(qnvTestingMeshCreationHelper&)
{
    AddVertex(0, Point(0, 0, 0));
    AddVertex(1, Point(0, 1, 0));
    AddVertex(2, Point(1, 0, 0));
    AddVertex(3, Point(0.2f, 0.2f, 0.2f));
    AddTriangle(0, 0, 2, 1);
    AddTriangle(1, 0, 3, 2);
    AddTriangle(2, 1, 2, 3);
    AddTriangle(3, 0, 1, 3);
}

void OnEdgeTrianglesWithDifferentClockOrientation::DefineMesh(qnvTestingMeshCreationHelper&)
{
    QuadPairVertices(*this);
    AddTriangle(1, 1110, 1120, 1210);
    // Both triangles run from 1120 to 1210 along the shared edge, which is what makes their
    // orientations differ.
    AddTriangle(2, 1210, 1220, 1120);
}

void OnEdgeTrianglesWithSameClockOrientation::DefineMesh(qnvTestingMeshCreationHelper&)
{
    QuadPairVertices(*this);
    AddTriangle(1, 1110, 1120, 1210);
    // Here the second triangle runs from 1210 to 1120, against the first, so the two orientations
    // agree.
    AddTriangle(2, 1210, 1120, 1220);
}

void OnEdgeTrianglesWithDifferentClockOrientationInverse::DefineMesh(qnvTestingMeshCreationHelper&)
{
    QuadPairVertices(*this);
    AddTriangle(1, 1110, 1210, 1120);
    AddTriangle(2, 1210, 1120, 1220);
}

void SampleForVertexToEdgeLookup::DefineMesh(qnvTestingMeshCreationHelper&)
{
    VertexToEdgeLookup(*this);
}

void SampleWithThreeDifferentDegeneratedTriangles::DefineMesh(qnvTestingMeshCreationHelper&)
{
    VertexToEdgeLookup(*this);
    // The three cases are a triangle with two equal corners, one collapsed onto a vertex that has
    // four proper triangles, and one collapsed onto 1220, which has two. None of them has any
    // area.
    AddTriangle(101, 1320, 1230, 1230);
    AddTriangle(102, 1230, 1230, 1230);
    AddTriangle(103, 1220, 1220, 1220);
}

void FlippedQuadrilaterals_qn53147::DefineMesh(qnvTestingMeshCreationHelper&)
{
    FlippedQuadrilateralsBase(*this);
    FlippedPair(*this);
}

void FlippedQuadrilaterals_qn53147_PlusExtra::DefineMesh(qnvTestingMeshCreationHelper&)
{
    FlippedQuadrilateralsBase(*this);
    FlippedPair(*this);
    AddAutoVertex(1241);
    // A second coincident pair, hung on the edge between 1240 and 1331. With the first pair that
    // edge now carries four triangles.
    AddTriangle(51, 1240, 1331, 1241);
    AddTriangle(52, 1331, 1240, 1241);
}

void FlippedQuadrilaterals_qn53147_fixed_by_triangle_deletion::DefineMesh(qnvTestingMeshCreationHelper&)
{
    FlippedQuadrilateralsBase(*this);
}

void IrregularEdgeUsage_qn53147::DefineMesh(qnvTestingMeshCreationHelper&)
{
    IrregularEdgeUsageBase(*this);
    // This triangle is the third on the edge between 1220 and 1240, next to 12 and 21.
    AddTriangle(13, 1220, 1231, 1240);
}

void IrregularEdgeUsage_qn53147_with_extra_vertices_sans_extra_triangles::DefineMesh(
    qnvTestingMeshCreationHelper&)
{
    IrregularEdgeUsageBase(*this);
}

void MeshWithFlippedTrianglesAndOverUsedEdges::DefineMesh(qnvTestingMeshCreationHelper&)
{
    AddAutoVertices({1020, 1040, 1050, 1060, 1220, 1231, 1240, 1250, 1331, 1420, 1440, 1450, 1520});
    AddTriangle(10, 1020, 1220, 1040);
    // An exact duplicate of triangle 10, same corners in the same order. It makes the edge between
    // 1040 and 1220 carry three triangles, as 12 uses it too.
    AddTriangle(11, 1020, 1220, 1040);
    AddTriangle(12, 1220, 1240, 1040);
    AddTriangle(13, 1220, 1231, 1240);
    AddTriangle(14, 1050, 1240, 1040);
    AddTriangle(15, 1050, 1250, 1240);
    AddTriangle(16, 1240, 1440, 1250);
    AddTriangle(17, 1450, 1250, 1440);
    AddTriangle(18, 1060, 1050, 1250);
    AddTriangle(21, 1220, 1420, 1240);
    FlippedPair(*this);
    AddTriangle(31, 1420, 1440, 1240);
    AddTriangle(41, 1420, 1520, 1440);
}

// Triangles 123 and 125 form the flipped pair under other names, so the shared helper is not used
// here. Vertices 1231 and 1331 are both present, but no triangle refers to 1231.
void FixableMeshForPostTriangulationMeshFixer::DefineMesh(qnvTestingMeshCreationHelper&)
{
    AddAutoVertices({1020, 1040, 1050, 1060, 1220, 1231, 1240, 1250, 1331, 1420, 1440, 1450, 1520, 1540, 1570});
    AddTriangle(120, 1020, 1220, 1040);
    AddTriangle(121, 1220, 1240, 1040);
    AddTriangle(122, 1220, 1420, 1240);
    AddTriangle(123, 1420, 1331, 1240);
    AddTriangle(124, 1420, 1440, 1240);
    AddTriangle(125, 1420, 1240, 1331);
    AddTriangle(127, 1540, 1420, 1520);
    AddTriangle(128, 1540, 1450, 1420);
    AddTriangle(140, 1240, 1050, 1040);
    AddTriangle(141, 1250, 1050, 1240);
    AddTriangle(142, 1440, 1450, 1250);
    AddTriangle(150, 1060, 1050, 1450);
    AddTriangle(151, 1060, 1450, 1570);
}

// Apart from the open rim through 1191, 1511 and 1991, each edge of the hat joins two triangles
// that cross it in opposite directions.
void SailorsHat::DefineMesh(qnvTestingMeshCreationHelper&)
{
    SailorsHatCore(*this);
    SailorsHatSides(*this);
    AddTriangle(11, 1511, 1543, 1191);
}

void SailorsHatWithFlippedTriangle::DefineMesh(qnvTestingMeshCreationHelper&)
{
    SailorsHatCore(*this);
    SailorsHatSides(*this);
    // With two corners swapped, the triangle runs the same way as 12 along the edge between 1191
    // and 1543 and the same way as 31 along the edge between 1511 and 1543.
    AddTriangle(11, 1511, 1191, 1543);
}

void MeshWithSmallGap::DefineMesh(qnvTestingMeshCreationHelper&)
{
    SmallGapCommon(*this);
    AddAutoVertex(1340);
    // The right side of the slit spans y from 3 to 5, exactly like the left one, so the two edges
    // face each other over their full length.
    AddVertex(9231, Point(2.001f, 3, 1));
    AddVertex(9251, Point(2.001f, 5, 1));
    AddTriangle(22, 9231, 1211, 1320);
    AddTriangle(32, 1320, 1340, 9231);
    AddTriangle(42, 9251, 9231, 1340);
}

void MeshWithSmallGapWithEdgesPartlyOverlapping::DefineMesh(qnvTestingMeshCreationHelper&)
{
    SmallGapCommon(*this);
    AddAutoVertex(1350);
    // The right edge is shifted to y from 4 to 6 against 3 to 5 on the left, so the two overlap
    // only between 4 and 5.
    AddVertex(9241, Point(2.001f, 4, 1));
    AddVertex(9261, Point(2.001f, 6, 1));
    AddTriangle(22, 9241, 1211, 1320);
    AddTriangle(42, 1320, 1350, 9241);
    AddTriangle(52, 9261, 9241, 1350);
}

void MinimalSampleForTVertexFindingAndFixing::DefineMesh(qnvTestingMeshCreationHelper&)
{
    AddAutoVertices({1110, 1120, 1130, 1210, 1220, 1230, 1310, 1320, 1330});
    AddTriangle(1220, 1320, 1230);
    AddTriangle(1320, 1330, 1230);
    AddTriangle(1120, 1230, 1130);
    AddTriangle(1120, 1220, 1230);
    // This triangle spans 1120 to 1320 with one edge, while the triangles on the other side go
    // through 1220 with two. That makes 1220 the T-vertex.
    AddTriangle(1120, 1210, 1320);
    AddTriangle(1110, 1210, 1120);
    AddTriangle(1210, 1310, 1320);
}

// A grid of 7 by 8 vertices named x + 7 * y, so 18 is the point (4, 2). The border cells get two
// regular triangles each, and the inside is filled from a table that contains the T-vertices.
void SampleWithTVertices::DefineMesh(qnvTestingMeshCreationHelper&)
{
    for (Name x = 0; x <= 6; ++x)
        for (Name y = 0; y <= 7; ++y)
            AddVertex(x + 7 * y, Point(float(x), float(y), 0));
    for (Name x = 0; x <= 5; ++x)
        for (Name y = 0; y <= 6; ++y)
        {
            // Skips the 4 by 5 inner cells, such as x = 2, y = 3, and leaves the 22 cells of the
            // border.
            if (x != 0 && y != 0 && x != 5 && y != 6)
                continue;
            const Name ll = x + 7 * y;
            const Name lr = ll + 1;
            const Name ul = ll + 7;
            const Name ur = ul + 1;
            AddTriangle(ll, ur, ul);
            AddTriangle(lr, ur, ll);
        }
    // Triangle {10, 26, 24} spans (3, 1) to (5, 3) with one edge, and vertex 18 at (4, 2) lies in
    // its middle, where {18, 10, 11} and {18, 19, 26} end.
    static const Name inner[30][3] = {
        {8, 16, 15},  {15, 16, 22}, {22, 30, 29}, {29, 30, 36}, {36, 44, 43}, {8, 9, 16},   {22, 16, 24},
        {22, 23, 30}, {30, 37, 36}, {36, 37, 44}, {9, 17, 16},  {16, 17, 24}, {23, 24, 30}, {30, 38, 44},
        {9, 10, 17},  {24, 31, 30}, {30, 31, 38}, {38, 45, 44}, {10, 26, 24}, {18, 10, 11}, {24, 32, 31},
        {38, 39, 45}, {24, 25, 32}, {38, 32, 39}, {11, 19, 18}, {11, 12, 19}, {18, 19, 26}, {32, 26, 33},
        {25, 26, 32}, {32, 33, 39}};
    for (const auto& t : inner)
        AddTriangle(t[0], t[1], t[2]);
}

void AreaWithTwoRegions::DefineMesh(qnvTestingMeshCreationHelper&)
{
    AreaWithTwoRegionsBody(*this);
}

void ThreeAreasWithDifferentRegions::DefineMesh(qnvTestingMeshCreationHelper& fixture)
{
    // The parts can be combined because their names do not clash: the tetrahedron uses vertices 0
    // to 3 and triangles 0 to 3, the area uses vertices from 1004 and triangles 11 to 18.
    TetraedarFine1Up1Down2Vertical::DefineMesh(fixture);
    AreaWithTwoRegionsBody(*this);
    AddTriangle(21, 1007, 1107, 1008);
}

// Six triangles fan out around 1552 and six around 1556. The two fans share only the edges from
// 1334 to 1374 and from 1734 to 1774.
void AreaWithThreeUncombinableRegions::DefineMesh(qnvTestingMeshCreationHelper&)
{
    AddAutoVertices({1332, 1334, 1336, 1374, 1532, 1536, 1552, 1556, 1732, 1734, 1736, 1774});
    AddTriangle(21, 1332, 1552, 1532);
    AddTriangle(22, 1532, 1552, 1732);
    AddTriangle(25, 1374, 1552, 1334);
    AddTriangle(26, 1734, 1552, 1774);
    AddTriangle(41, 1334, 1556, 1374);
    AddTriangle(42, 1556, 1734, 1774);
    AddTriangle(43, 1334, 1552, 1332);
    AddTriangle(44, 1734, 1732, 1552);
    AddTriangle(61, 1336, 1536, 1556);
    AddTriangle(62, 1556, 1536, 1736);
    AddTriangle(63, 1336, 1556, 1334);
    AddTriangle(64, 1736, 1734, 1556);
}

void Klapperschlange::DefineMesh(qnvTestingMeshCreationHelper&)
{
    AddSnakeSegment(0);
}

void Surface2::DefineMesh(qnvTestingMeshCreationHelper&)
{
    Name triangle = 0;
    // Names stay unique only while y is below 1000; (0, 1000) would collide with (1, 0).
    const auto name = [](std::uint64_t x, std::uint64_t y) { return 3000000 + 1000 * x + y; };
    for (std::uint64_t y = 0; y <= cellsY; ++y)
        for (std::uint64_t x = 0; x <= cellsX; ++x)
        {
            AddVertex(name(x, y), Point(float(x), float(y), 0));
            if (x < 1 || y < 1)
                continue;
            // The triangles of a cell are added at its upper right corner, when its other three
            // corners already exist. Row 0 and column 0 have no such cell and add vertices only.
            AddTriangle(triangle++, name(x, y), name(x - 1, y), name(x - 1, y - 1));
            AddTriangle(triangle++, name(x, y), name(x - 1, y - 1), name(x, y - 1));
        }
}

// Cells at the rim keep both triangles, inner cells only the upper left one. In a grid of 3 by 3
// cells, (1, 1) is the only inner cell; with 2 by 2 there is none.
bool PlaneWithTrianglesConditional::ConditionalOnlyUpperLeftTrianglesInInnerHole::IsWanted(std::uint64_t x,
                                                                                       std::uint64_t y,
                                                                                       bool upperLeft) const
{
    // Unsigned: cellsX - 1 with cellsX = 0 wraps, leaving no inner cell.
    if (x > 0 && x + 1 < cellsX && y > 0 && y + 1 < cellsY)
        return upperLeft;
    return true;
}

void PlaneWithTrianglesConditional::DefineMesh(qnvTestingMeshCreationHelper&)
{
    // Vertices are numbered row by row, with cellsX + 1 in a row: for cellsX = 3, the point (2, 1)
    // gets 1 * 4 + 2 = 6.
    const auto name = [this](std::uint64_t x, std::uint64_t y) { return y * (cellsX + 1) + x; };
    for (std::uint64_t x = 0; x <= cellsX; ++x)
        for (std::uint64_t y = 0; y <= cellsY; ++y)
            AddVertex(name(x, y), Point(float(x), float(y), 0));
    for (std::uint64_t x = 0; x < cellsX; ++x)
        for (std::uint64_t y = 0; y < cellsY; ++y)
        {
            const Name ll = name(x, y), lr = name(x + 1, y), ul = name(x, y + 1), ur = name(x + 1, y + 1);
            // The condition is asked once for each half of a cell, so a cell can lose either half
            // or both. Its vertices are added in any case.
            if (conditional->IsWanted(x, y, true))
                AddTriangle(ul, ll, ur);
            if (conditional->IsWanted(x, y, false))
                AddTriangle(ll, lr, ur);
        }
}
} // namespace CompleteMeshes

namespace PullDownMeshCreatorTestSamples
{
// Without the side pairs, edges such as the one from 1543 to 1663 keep a single triangle, here 61.
void SailorsHatBroken::DefineMesh(qnvTestingMeshCreationHelper&)
{
    SailorsHatCore(*this);
    AddTriangle(11, 1511, 1543, 1191);
}
} // namespace PullDownMeshCreatorTestSamples
} // namespace ArdevalMeshTesting
