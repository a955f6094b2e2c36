// Container mesh and mesh: units and precision checks of Append and Merge,
// scaling, joining, normals, range errors, the cached box and array sharing.
#include "MeshTestSupport.h"

#include <mesh/qnContainerMesh.h>
#include <mesh/qnTMesh.h>

#include <misc/qnRangeException.h>

#include <omp.h>

#include <gtest/gtest.h>

#include <vector>

namespace mesh_tests
{
using namespace meshtest;
using cadcam::qnTMesh;

namespace
{
// Gives the one triangle the stored normal (7, 7, 7), a marker that the cross products in these
// tests do not yield. A test can then see from the normal alone whether a call recomputed it or
// kept it.
template <typename T> qnTMesh<T> MakeTriangle(cadcam::qnTPoint3d<T> a, cadcam::qnTPoint3d<T> b, cadcam::qnTPoint3d<T> c)
{
    typename qnTMesh<T>::PointVector points{a, b, c};
    typename qnTMesh<T>::TriangleVector triangles{{0, 1, 2, cadcam::qnTPoint3d<T>(7, 7, 7)}};
    return qnTMesh<T>(points, triangles, kMm);
}

// Holds its own copies of both arrays, so a later change to the mesh cannot alter the state it is
// compared with.
struct Snapshot
{
    std::vector<P3f> points;
    std::vector<cadcam::qnTMeshF::triangle_type> triangles;
};

Snapshot Take(const cadcam::qnTMeshF& m)
{
    return Snapshot{m.GetPoints(), m.GetTriangles()};
}

// Compares coordinates, corner indices and normals exactly, without a tolerance. Units, precision
// and the cached box are not compared.
bool Same(const Snapshot& s, const cadcam::qnTMeshF& m)
{
    // The sizes must agree before the loop, because it indexes the mesh's triangles by the
    // snapshot's count.
    if (s.points != m.GetPoints() || s.triangles.size() != m.GetNumberOfTriangles())
        return false;
    for (std::size_t i = 0; i < s.triangles.size(); ++i)
    {
        const auto& a = s.triangles[i];
        const auto& b = m.GetTriangles()[i];
        if (a.indices[0] != b.indices[0] || a.indices[1] != b.indices[1] || a.indices[2] != b.indices[2] ||
            a.normal != b.normal)
            return false;
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------- compatibility checks

struct CompatibilityCase
{
    const char* name;
    Units otherUnits;
    float otherPrecision;
    int expectedCode; // 0: accepted
};

class MeshCompatibility : public ::testing::TestWithParam<CompatibilityCase>
{
};

// Runs every case through Append and then Merge on a fresh cube, so both calls must apply the same
// checks in the same order. A refused call must leave points and triangles as they were.
TEST_P(MeshCompatibility, AppendAndMergeCheckUnitsThenPrecisionBeforeChanging)
{
    const CompatibilityCase& c = GetParam();
    for (int merge = 0; merge < 2; ++merge)
    {
        cadcam::qnTMeshF mesh = MakeCube<float>();
        const Snapshot before = Take(mesh);
        // The second cube starts at x = 5, clear of the first one, so Merge finds no point to join
        // and both calls end with 8 + 8 = 16 points.
        const cadcam::qnTMeshF cube = MakeCube<float>(1.0f, P3f(5, 0, 0));
        const cadcam::qnContainerMeshF other(cube.GetPoints(), cube.GetTriangles(), c.otherUnits, c.otherPrecision);
        if (c.expectedCode == 0)
        {
            if (merge == 1)
                mesh.Merge(other);
            else
                mesh.Append(other);
            EXPECT_EQ(mesh.GetNumberOfPoints(), 16u) << c.name;
            continue;
        }
        const misc::qnException e = ExpectQnException([&] {
            if (merge == 1)
                mesh.Merge(other);
            else
                mesh.Append(other);
        });
        EXPECT_EQ(e.GetCode(), c.expectedCode) << c.name;
        // Units are checked first: the case with both units and precision off must report 3512,
        // not 3515.
        if (c.expectedCode == 3512)
            EXPECT_EQ(Narrow(e.GetMessage()), "Could not merge two meshes with different units type");
        else
            EXPECT_EQ(Narrow(e.GetMessage()), "Could not merge two meshes with different point coordinates precision");
        EXPECT_TRUE(Same(before, mesh)) << c.name << " changed the mesh";
    }
}

// A precision of 1.5e-6 still passes and 2.5e-6 does not, so the float limit lies between them.
// The case names become part of the test names, which is why they hold letters only.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeshCompatibility,
    ::testing::Values(CompatibilityCase{"same", kMm, 1e-6f, 0}, CompatibilityCase{"precisionWithin", kMm, 1.5e-6f, 0},
                      CompatibilityCase{"precisionOff", kMm, 2.5e-6f, 3515},
                      CompatibilityCase{"unitsOff", kInch, 1e-6f, 3512},
                      CompatibilityCase{"bothOff", kInch, 2.5e-6f, 3512}),
    [](const ::testing::TestParamInfo<CompatibilityCase>& info) { return std::string(info.param.name); });

// A plain test beside the parameterised ones: those run under Cases/MeshCompatibility, so the two
// kinds do not clash over the fixture class. For doubles a stated precision of 1e-9 is already
// refused with 3515, and the mesh keeps its 8 points.
TEST(MeshCompatibility, DoublePrecisionLimitIsTighter)
{
    cadcam::qnTMeshD mesh = MakeCube<double>();
    const cadcam::qnTMeshD cube = MakeCube<double>();
    const cadcam::qnContainerMeshD other(cube.GetPoints(), cube.GetTriangles(), kMm, 1e-9);
    EXPECT_EQ(ExpectQnException([&] { mesh.Merge(other); }).GetCode(), 3515);
    EXPECT_EQ(mesh.GetNumberOfPoints(), 8u);
}

// ---------------------------------------------------------------- scaling

TEST(MeshScale, InchToMillimetreUsesTheFloatRoundedFactor)
{
    typename cadcam::qnTMeshD::PointVector points{P3d(1, 2, -3), P3d(0.1, 0, 0), P3d(0, 0.5, 1)};
    typename cadcam::qnTMeshD::TriangleVector triangles{{0, 1, 2, P3d(1, 1, 1)}};
    cadcam::qnTMeshD mesh(points, triangles, kInch);
    mesh.ChangeUnits(kMm, false);
    // This is 25.4 rounded to float and widened back to double. The exact comparisons below hold
    // only if the mesh multiplies by this value, since 0.1 * f and 0.1 * 25.4 are different
    // doubles.
    const double f = 25.399999618530273;
    EXPECT_EQ(mesh.GetUnits(), kMm);
    EXPECT_EQ(mesh.GetPoint(0), P3d(1 * f, 2 * f, -3 * f));
    EXPECT_EQ(mesh.GetPoint(1).x, 0.1 * f);
    EXPECT_NE(mesh.GetPoint(1).x, 0.1 * 25.4);
    EXPECT_EQ(mesh.GetTriangles()[0].normal, P3d(1, 1, 1)) << "normals are not scaled";

    mesh.ChangeUnits(kInch, false);
    // The way back uses 1 / 25.4 rounded to float as well, so a round trip does not restore the
    // input: 1 becomes about 0.99999998.
    EXPECT_EQ(mesh.GetPoint(0).x, 1 * f * 0.03937007859349251);
    // Relabelling keeps the values.
    mesh.ChangeUnits(kMm, true);
    EXPECT_EQ(mesh.GetPoint(0).x, 1 * f * 0.03937007859349251);
    EXPECT_EQ(mesh.GetUnits(), kMm);
}

TEST(MeshScale, MarksTheBoxStale)
{
    cadcam::qnTMeshF mesh = MakeCube<float>();
    // This query is needed before the scaling: it fills the cached box. Without it the second
    // query would compute the box for the first time and prove nothing about staleness.
    EXPECT_EQ(mesh.GetBoundingBox().max, P3f(1, 1, 1));
    mesh.Scale(kMm, 2.0);
    EXPECT_EQ(mesh.GetBoundingBox().max, P3f(2, 2, 2));
}

// ---------------------------------------------------------------- append and merge

TEST(MeshAppendMerge, IntoEmptyMeshAppendRecomputesNormalsMergeKeepsThem)
{
    const cadcam::qnTMeshF source = MakeTriangle<float>(P3f(0, 0, 0), P3f(2, 0, 0), P3f(0, 2, 0));
    cadcam::qnTMeshF appended(kMm);
    appended.Append(source);
    ASSERT_EQ(appended.GetNumberOfTriangles(), 1u);
    // The edges (2, 0, 0) and (0, 2, 0) give the cross product (0, 0, 4), so Append has replaced
    // the marker even though the target was empty.
    EXPECT_EQ(appended.GetTriangles()[0].normal, P3f(0, 0, 4));
    cadcam::qnTMeshF merged(kMm);
    merged.Merge(source);
    EXPECT_EQ(merged.GetTriangles()[0].normal, P3f(7, 7, 7));
    EXPECT_EQ(merged.GetPoints(), source.GetPoints());
}

TEST(MeshAppendMerge, AMeshWithoutPointsChangesNothing)
{
    cadcam::qnTMeshF mesh = MakeCube<float>();
    // One snapshot serves both calls, since Append must have left the mesh as it was before Merge
    // is tried.
    const Snapshot before = Take(mesh);
    const cadcam::qnTMeshF empty(kMm);
    mesh.Append(empty);
    EXPECT_TRUE(Same(before, mesh));
    mesh.Merge(empty);
    EXPECT_TRUE(Same(before, mesh));
}

TEST(MeshAppendMerge, AppendOffsetsIndicesKeepsOldNormalsAndJoinsNothing)
{
    cadcam::qnTMeshF mesh = MakeTriangle<float>(P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0));
    mesh.Append(MakeTriangle<float>(P3f(0, 0, 0), P3f(0, 1, 0), P3f(1, 0, 0)));
    // The two triangles have the same three positions, yet Append keeps 3 + 3 points.
    ASSERT_EQ(mesh.GetNumberOfPoints(), 6u);
    const auto& t = mesh.GetTriangles();
    // The mesh had 3 points before, so the new corners 0, 1, 2 become 3, 4, 5.
    EXPECT_EQ(t[1].indices[0], 3u);
    EXPECT_EQ(t[1].indices[2], 5u);
    EXPECT_EQ(t[0].normal, P3f(7, 7, 7));
    // Only the added triangle gets a computed normal: (0, 1, 0) x (1, 0, 0) = (0, 0, -1). The
    // triangle already there keeps its marker.
    EXPECT_EQ(t[1].normal, P3f(0, 0, -1));
    // A mesh appended to itself doubles.
    mesh.Append(mesh);
    EXPECT_EQ(mesh.GetNumberOfPoints(), 12u);
    // Triangle 3 is the copy of triangle 1. Its first corner was 3 and moves up by the 6 points
    // present before the call, giving 9. The source grows while it is read here, so Append has to
    // cope with source and target being one object.
    EXPECT_EQ(mesh.GetTriangles()[3].indices[0], 9u);
}

TEST(MeshAppendMerge, MergeOfSortedMeshesJoinsTheCommonPoint)
{
    // Both point arrays ascending in x: one point in common within the precision.
    cadcam::qnTMeshF a = MakeTriangle<float>(P3f(0, 0, 0), P3f(1, 0, 0), P3f(2, 1, 0));
    // The first point differs from (2, 1, 0) by about 5e-7 in x, near enough to be joined, so 3 +
    // 3 points become 5.
    const cadcam::qnTMeshF b = MakeTriangle<float>(P3f(2.0000005f, 1, 0), P3f(3, 0, 0), P3f(4, 1, 0));
    a.Merge(b);
    ASSERT_EQ(a.GetNumberOfPoints(), 5u);
    EXPECT_EQ(a.GetPoint(2), P3f(2, 1, 0)) << "the first mesh's coordinates win";
    EXPECT_EQ(a.GetTriangles()[0].indices[2], 2u);
    // The second triangle's first corner now names the first mesh's point 2. The joined point is
    // stored once and both triangles refer to it.
    EXPECT_EQ(a.GetTriangles()[1].indices[0], 2u);
    EXPECT_EQ(a.GetTriangles()[1].normal, P3f(7, 7, 7));
    // Six points came in and five stayed, and the array must not keep room for the sixth.
    EXPECT_EQ(a.GetPoints().capacity(), a.GetPoints().size());
}

TEST(MeshAppendMerge, MergeOfUnsortedMeshesKeepsPointsTheWalkDoesNotMeet)
{
    // Coincident points (1,0,0) never meet at the same step of the walk.
    cadcam::qnTMeshF a = MakeTriangle<float>(P3f(5, 0, 0), P3f(1, 0, 0), P3f(6, 1, 0));
    // A walk that steps past the smaller x compares 5 with 0, 1 and 0 in turn and has used up this
    // mesh before it gets to the 1 in the other. Merge therefore needs both point arrays sorted to
    // find the common points.
    const cadcam::qnTMeshF b = MakeTriangle<float>(P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0));
    a.Merge(b);
    EXPECT_EQ(a.GetNumberOfPoints(), 6u);
}

TEST(MeshAppendMerge, MergeWithItselfJoinsEveryPoint)
{
    cadcam::qnTMeshF mesh = MakeTriangle<float>(P3f(0, 0, 0), P3f(1, 0, 0), P3f(2, 1, 0));
    // Source and target are the same object, so each point meets itself and the count stays 3.
    // Triangles are not compared with each other: the one triangle is there twice afterwards.
    mesh.Merge(mesh);
    EXPECT_EQ(mesh.GetNumberOfPoints(), 3u);
    EXPECT_EQ(mesh.GetNumberOfTriangles(), 2u);
}

// ---------------------------------------------------------------- normals and points

TEST(MeshNormals, CrossProductOfTheEdgesUnnormalised)
{
    struct Case
    {
        P3f a, b, c, expected;
    };
    // The normal is (b - a) x (c - a), so its length is twice the area: the third triangle has
    // area 2 and a normal of length 4. Swapping b and c flips the sign, and corners on one line
    // give the zero vector, not an error.
    const Case cases[] = {{P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0), P3f(0, 0, 1)},
                          {P3f(0, 0, 0), P3f(0, 1, 0), P3f(1, 0, 0), P3f(0, 0, -1)},
                          {P3f(0, 0, 0), P3f(2, 0, 0), P3f(0, 2, 0), P3f(0, 0, 4)},
                          {P3f(0, 0, 0), P3f(1, 1, 1), P3f(2, 2, 2), P3f(0, 0, 0)}};
    for (const Case& c : cases)
    {
        cadcam::qnTMeshF mesh = MakeTriangle<float>(c.a, c.b, c.c);
        mesh.RecalculateNormal(0);
        EXPECT_EQ(mesh.GetTriangles()[0].normal, c.expected);
    }
}

// Pins the limit of the recalculation: after SetPoint with true, triangles beyond the third that
// use the point still hold their old normals. Code that needs them current has to recalculate them
// itself.
TEST(MeshNormals, SetPointRecomputesOnlyTheFirstThreeTrianglesUsingIt)
{
    typename cadcam::qnTMeshF::PointVector points{P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0), P3f(-1, 0, 0),
                                                  P3f(0, -1, 0)};
    typename cadcam::qnTMeshF::TriangleVector triangles;
    const P3f marker(9, 9, 9);
    // The corners run round point 0 as (0,1,2), (0,2,3), (0,3,4), (0,4,1) and (0,1,2) again, so
    // all five triangles use the point that is moved.
    for (int i = 0; i < 5; ++i)
        triangles.emplace_back(0, 1 + i % 4, 1 + (i + 1) % 4, marker);
    cadcam::qnTMeshF mesh(points, triangles, kMm);
    mesh.SetPoint(0, P3f(0, 0, 1), true);
    // Triangles 0 to 2 must have lost the marker, while 3 and 4 must still have it.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mesh.GetTriangles()[i].normal == marker, i >= 3) << "triangle " << i;
    mesh.SetPointPosition(1, P3f(2, 0, 0), false);
    EXPECT_EQ(mesh.GetPoint(1), P3f(2, 0, 0));
}

// A cube has 8 points and 12 triangles, so the largest accepted indices are 7 and 11, and 2 for a
// corner.
TEST(MeshRange, IndexErrorsReportMaximumAndIndex)
{
    cadcam::qnTMeshF mesh = MakeCube<float>();
    const Snapshot before = Take(mesh);
    const auto message = [](auto&& f) { return Narrow(ExpectQnException(f).GetMessage()); };
    EXPECT_EQ(message([&] { mesh.SetPoint(8, P3f(), false); }),
              "Index out of bounds. Max index accepted: 7, index given: 8.");
    // The index must be checked before anything is written.
    EXPECT_TRUE(Same(before, mesh));
    EXPECT_EQ(message([&] { mesh.SetPointPosition(9, P3f(), true); }),
              "Index out of bounds. Max index accepted: 7, index given: 9.");
    EXPECT_EQ(message([&] { mesh.GetPoint(8); }), "Index out of bounds. Max index accepted: 7, index given: 8.");
    // Both arguments are out of range here, and the message names the triangle index, so that one
    // is checked first.
    EXPECT_EQ(message([&] { mesh.GetTriangleVertex(12, 5); }),
              "Index out of bounds. Max index accepted: 11, index given: 12.");
    EXPECT_EQ(message([&] { mesh.GetTriangleVertex(0, 3); }),
              "Index out of bounds. Max index accepted: 2, index given: 3.");
    // The triangle's own subscript operator checks the corner number, too, without help from the
    // mesh.
    EXPECT_EQ(message([&] { return mesh.GetTriangles()[0][3]; }),
              "Index out of bounds. Max index accepted: 2, index given: 3.");
    P3f corner;
    mesh.GetTriangleVertex(1, 2, corner);
    EXPECT_EQ(corner, mesh.GetPoint(3));
}

// Triangles from outside may name points the mesh does not have; the check
// finds the first such index in any corner, in float and double meshes alike.
template <typename T> void ExpectVertexIndicesChecked()
{
    using Mesh = qnTMesh<T>;
    using P = cadcam::qnTPoint3d<T>;
    // Four points make 3 the last valid index and 4 the first invalid one.
    const typename Mesh::PointVector four{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)};
    const struct
    {
        const char* name;
        typename Mesh::PointVector points;
        typename Mesh::TriangleVector triangles;
        bool refused;
    } cases[] = {
        {"indices within the points", four, {{0, 1, 2, P()}, {0, 1, 3, P()}}, false},
        {"the last point", four, {{3, 3, 3, P()}}, false},
        {"no triangles", four, {}, false},
        {"one past the last point", four, {{0, 1, 4, P()}}, true},
        {"99 of 4 points in the first corner", four, {{0, 1, 2, P()}, {99, 1, 2, P()}}, true},
        {"0xFFFFFFFF in the middle corner", four, {{0, 0xFFFFFFFFu, 2, P()}}, true},
        {"no points", {}, {{0, 0, 0, P()}}, true},
    };
    // Two cases sit at the edge of the arithmetic. Adding one to 0xFFFFFFFF in 32 bits wraps to 0,
    // and with no points a last valid index of count - 1 would wrap to a huge value. Both must
    // still be refused.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The constructor takes bad indices without complaint. They are found only when the check
        // is called, so this line stays outside the expected exception.
        const Mesh mesh(c.points, c.triangles, kMm);
        if (!c.refused)
        {
            // An accepted case needs no assertion: an exception from here fails the test.
            mesh.CheckVertexIndices();
            continue;
        }
        const misc::qnException e = ExpectQnException([&] { mesh.CheckVertexIndices(); });
        EXPECT_EQ(e.GetCode(), 3513);
        EXPECT_EQ(Narrow(e.GetMessage()), "Triangle vertex index beyond the mesh points");
    }
}

TEST(MeshRange, VertexIndicesBeyondThePointsAreFound)
{
    ExpectVertexIndicesChecked<float>();
    ExpectVertexIndicesChecked<double>();
}

// ---------------------------------------------------------------- bounding box

TEST(MeshBox, OnlyPointsUsedByTrianglesCountAndWritesMakeItStale)
{
    typename cadcam::qnTMeshF::PointVector points{P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0)};
    cadcam::qnTMeshF mesh(points, {}, kMm);
    EXPECT_FALSE(mesh.GetBoundingBox().IsInitialized());
    // With no triangle there is no corner to take in, and the minimum keeps its start value, close
    // to the top of the float range, although the mesh has three points.
    EXPECT_EQ(mesh.GetBoundingBox().min.x, 3e38f);

    // The box was already computed above, so the access for writing through GetTriangles must mark
    // it stale for the new triangle to count.
    mesh.GetTriangles().emplace_back(0, 1, 2, P3f());
    EXPECT_EQ(mesh.GetBoundingBox().max, P3f(1, 1, 0));
    mesh.SetPoint(2, P3f(0, 5, 0), false);
    EXPECT_EQ(mesh.GetBoundingBox().max, P3f(1, 5, 0));

    // A box set by hand holds until the next modifying call.
    mesh.SetBoundingBox(cadcam::qn3dBoundingBox<float>(P3f(-1, -1, -1), P3f(1, 1, 1)));
    EXPECT_EQ(mesh.GetBoundingBox().min, P3f(-1, -1, -1));
    // Nothing is written through the returned value. Asking for access is enough to drop the box
    // set by hand, and the next query computes it from the corners again.
    mesh.GetPointsBegin();
    EXPECT_EQ(mesh.GetBoundingBox().min, P3f(0, 0, 0));

    const cadcam::qnTMeshF copy(mesh);
    // The box was up to date when the copy was made, and the copy takes that state over without
    // computing it again.
    EXPECT_FALSE(copy.IsBoundingBoxStale());
}

// A corner index beyond the points is not read: the box is that of the
// valid corners, and the checked corner access reports the index.
TEST(MeshBox, CornerIndicesBeyondThePointsAreSkipped)
{
    typename cadcam::qnTMeshF::PointVector points{P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 2, 0)};
    cadcam::qnTMeshF mesh(points, {}, kMm);
    mesh.GetTriangles().emplace_back(0, 1, 2, P3f());
    // Corners 0 and 1 are valid and only the third is beyond the 3 points. The triangle is not
    // dropped as a whole and the query does not throw.
    mesh.GetTriangles().emplace_back(0, 1, 100000, P3f());
    EXPECT_EQ(mesh.GetBoundingBox().min, P3f(0, 0, 0));
    EXPECT_EQ(mesh.GetBoundingBox().max, P3f(1, 2, 0));
    EXPECT_ANY_THROW(mesh.GetTriangleCorner(1, 2));
}

TEST(MeshBox, ConcurrentFirstQueriesAgree)
{
    const cadcam::qnTMeshF mesh = MakeGrid<float>(60, 0.5f, 2.0f);
    // The query is const but computes the box on first use. It must still be stale here, or the
    // threads would only read a finished result and the race for the first computation would not
    // be tried.
    ASSERT_TRUE(mesh.IsBoundingBoxStale());
    // Sized before the loop, so each iteration writes its own element and the vector itself is not
    // changed by several threads.
    std::vector<cadcam::qn3dBoundingBox<float>> boxes(8);
#pragma omp parallel for num_threads(8)
    for (int i = 0; i < 8; ++i)
        boxes[static_cast<std::size_t>(i)] = mesh.GetBoundingBox();
    for (const auto& b : boxes)
    {
        // 60 cells of 0.5 span 30 in x and y, and the grid is flat at z = 2.
        EXPECT_EQ(b.min, P3f(0, 0, 2));
        EXPECT_EQ(b.max, P3f(30, 30, 2));
    }
}

// ---------------------------------------------------------------- sharing

TEST(MeshSharing, WhichOperationsShareAndWhichCopy)
{
    cadcam::qnTMeshF first = MakeCube<float>();
    // A count of 1 also shows that the accessor adds no holder of its own, so the counts below are
    // counts of meshes.
    EXPECT_EQ(first.GetPointArray().GetRefCount(), 1);

    // Sharing constructor and SetData share both arrays.
    cadcam::qnTMeshF second(first.GetPointArray(), first.GetTriangleArray(), kMm);
    EXPECT_EQ(first.GetPointArray().GetRefCount(), 2);
    EXPECT_EQ(first.GetTriangleArray().GetRefCount(), 2);
    cadcam::qnTMeshF third(kMm);
    third.SetData(first.GetPointArray(), first.GetTriangleArray());
    EXPECT_EQ(first.GetPointArray().GetRefCount(), 3);

    // Copies share nothing.
    cadcam::qnTMeshF copy(first);
    EXPECT_EQ(copy.GetPointArray().GetRefCount(), 1);
    copy.SetPoint(0, P3f(-5, -5, -5), false);
    EXPECT_EQ(first.GetPoint(0), P3f(0, 0, 0));
    // Building the base type from a mesh copies the arrays as well.
    const cadcam::qnContainerMeshF container(first);
    EXPECT_EQ(container.GetPointArray().GetRefCount(), 1);

    // A write through one holder is seen by all.
    second.SetPoint(0, P3f(0, 0, -1), false);
    EXPECT_EQ(first.GetPoint(0), P3f(0, 0, -1));

    // CopyFrom into a sharing mesh takes new arrays: the others keep theirs.
    third.CopyFrom(MakeGrid<float>(1, 1.0f));
    EXPECT_EQ(third.GetNumberOfPoints(), 4u);
    EXPECT_EQ(first.GetNumberOfPoints(), 8u);
    // The third mesh has let go of the shared points, which takes the count from 3 back to 2.
    EXPECT_EQ(first.GetPointArray().GetRefCount(), 2);

    // Clear empties the shared arrays in place.
    second.Clear();
    EXPECT_EQ(first.GetNumberOfPoints(), 0u);
    EXPECT_EQ(first.GetNumberOfTriangles(), 0u);
    // Both outcomes are accepted: a box still marked stale, or one computed from no triangles and
    // so not initialised.
    EXPECT_TRUE(first.IsBoundingBoxStale() || !first.GetBoundingBox().IsInitialized());
}

TEST(MeshSharing, AssignmentCopiesAndSelfCopyKeepsData)
{
    cadcam::qnTMeshF mesh = MakeCube<float>();
    // A second holder makes the self-copy observable: had CopyFrom taken new arrays, the count
    // below would fall to 1, and had it emptied the target first, the points would be gone.
    cadcam::qnTMeshF holder(mesh.GetPointArray(), mesh.GetTriangleArray(), kMm);
    mesh.CopyFrom(mesh);
    EXPECT_EQ(mesh.GetNumberOfPoints(), 8u);
    EXPECT_EQ(mesh.GetPointArray().GetRefCount(), 2);

    cadcam::qnTMeshF target(kInch);
    target = mesh;
    // Assignment replaces the units along with the data, so the inch label is gone.
    EXPECT_EQ(target.GetUnits(), kMm);
    EXPECT_EQ(target.GetNumberOfTriangles(), 12u);
    EXPECT_EQ(target.GetPointArray().GetRefCount(), 1);

    cadcam::qnTMeshD d(kMm);
    const cadcam::qnContainerMeshD source = MakeCube<double>();
    d = source;
    // A container is the source here, and after this assignment the box has to be computed from
    // the corners on the next query.
    EXPECT_TRUE(d.IsBoundingBoxStale());
    EXPECT_EQ(d.GetBoundingBox().max, P3d(1, 1, 1));
}

TEST(MeshSharing, EmptyArrayPointerReportsNullAccess)
{
    // Construction with empty pointers is accepted. The error comes at the first access to the
    // array, as an exception and not a crash.
    cadcam::qnTMeshF mesh(cadcam::qnTMeshF::PointVectorPtr(), cadcam::qnTMeshF::TriangleVectorPtr(), kMm);
    EXPECT_EQ(Narrow(ExpectQnException([&] { mesh.GetNumberOfPoints(); }).GetMessage()), "Accessing QN_NULL pointer");
}
} // namespace mesh_tests
