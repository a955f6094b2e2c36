/*
 * Checks mesh equality and the content hash that goes with it, for float and double meshes.
 * Variants of one small square are compared with it in both directions, and those expected to be
 * equal must also hash alike. Equality follows the corner positions and normals that the triangles
 * describe, together with the precision, and not the numbering of the points. Identity, meshes
 * without data and negative zero are checked apart.
 */
#include <mesh/qnMeshEquality.h>

#include <gtest/gtest.h>

#include <string>

namespace mesh_equality_tests
{
namespace
{
using measures::qnUnitsFactory;

template <typename T> class MeshEquality : public ::testing::Test
{
public:
    using Mesh = cadcam::qnTMesh<T>;
    using P = cadcam::qnTPoint3d<T>;
    using Tri = typename Mesh::triangle_type;

    // Two triangles over four points; `normalZ` is the second triangle's normal z.
    static Mesh Square(T normalZ = T(1))
    {
        // Both triangles share the diagonal from point 0 to point 2. Changing normalZ leaves
        // points and indices as they are, so only a comparison of normals can see it.
        typename Mesh::PointVector points = {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)};
        typename Mesh::TriangleVector triangles = {Tri(0, 1, 2, P(0, 0, 1)), Tri(0, 2, 3, P(0, 0, normalZ))};
        return Mesh(points, triangles, qnUnitsFactory::Millimeters);
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MeshEquality, Precisions);

TYPED_TEST(MeshEquality, ComparesWhatTheTrianglesDescribe)
{
    using Mesh = typename TestFixture::Mesh;
    using P = typename TestFixture::P;
    using Tri = typename TestFixture::Tri;
    const Mesh square = TestFixture::Square();

    // The same triangles over reordered points with an unused extra point.
    typename Mesh::PointVector shuffled = {P(5, 5, 5), P(0, 1, 0), P(1, 1, 0), P(0, 0, 0), P(1, 0, 0)};
    // Indices 3, 4, 2 lead to (0,0,0), (1,0,0), (1,1,0), the corners of the square's first
    // triangle, and 3, 2, 1 to those of its second. Nothing refers to point 0.
    typename Mesh::TriangleVector shuffledTriangles = {Tri(3, 4, 2, P(0, 0, 1)), Tri(3, 2, 1, P(0, 0, 1))};
    const Mesh reordered(shuffled, shuffledTriangles, qnUnitsFactory::Millimeters);

    // Takes the square's own points and triangles, so the precision of 0.5 is the only difference.
    typename Mesh::Container coarse(square.GetPoints(), square.GetTriangles(), qnUnitsFactory::Millimeters,
                                    TypeParam(0.5));
    const Mesh otherPrecision(coarse);

    Mesh oneTriangle = TestFixture::Square();
    // The points stay at four; only the triangle count drops.
    oneTriangle.GetTriangles().pop_back();

    typename Mesh::PointVector onlyPoints = {P(0, 0, 0)};
    const Mesh pointsWithoutTriangles(onlyPoints, typename Mesh::TriangleVector(),
                                      qnUnitsFactory::Millimeters);

    const Mesh empty(qnUnitsFactory::Millimeters);
    const Mesh emptyInches(qnUnitsFactory::Inches);

    Mesh badIndex = TestFixture::Square();
    // Valid indices are 0 to 3, so comparing corners here must not read point 9.
    badIndex.GetTriangles()[1].indices[2] = 9;

    const Mesh copy(square);
    const Mesh otherNormal = TestFixture::Square(TypeParam(2));

    struct Case
    {
        std::string name;
        // A reference, so the cases look at the meshes above without copying them; those must
        // outlive the table.
        const Mesh& other;
        bool equal;
    };
    const Case cases[] = {
        {"equal copy", copy, true},
        {"reordered points", reordered, true},
        {"one normal changed", otherNormal, false},
        {"other precision", otherPrecision, false},
        {"fewer triangles", oneTriangle, false},
        {"no data", empty, false},
        {"index outside the points", badIndex, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cadcam::IsMeshEqual(square, c.other), c.equal);
        // Equality has to be symmetric, whichever side has the extra point or the bad index.
        EXPECT_EQ(cadcam::IsMeshEqual(c.other, square), c.equal);
        // Hashes are compared only for equal meshes, since unequal ones may in general collide.
        if (c.equal)
        {
            EXPECT_EQ(cadcam::MeshContentHash(square), cadcam::MeshContentHash(c.other));
        }
    }
    // The bad index made this mesh unequal to the square, yet a mesh still equals itself.
    EXPECT_TRUE(cadcam::IsMeshEqual(badIndex, badIndex)) << "the same object";
    // Units do not count when neither mesh has data, but a single point is already data.
    EXPECT_TRUE(cadcam::IsMeshEqual(empty, emptyInches)) << "both without data";
    EXPECT_FALSE(cadcam::IsMeshEqual(empty, pointsWithoutTriangles));
    EXPECT_NE(cadcam::MeshContentHash(square), cadcam::MeshContentHash(otherNormal));
}

TYPED_TEST(MeshEquality, NegativeZeroEqualsZeroAndHashesAlike)
{
    using Mesh = typename TestFixture::Mesh;
    Mesh negative = TestFixture::Square();
    // -0 and +0 compare equal but differ in their sign bit, so a hash over raw bytes would
    // separate two equal meshes.
    negative.GetTriangles()[0].normal.x = -TypeParam(0);
    const Mesh positive = TestFixture::Square();
    EXPECT_TRUE(cadcam::IsMeshEqual(negative, positive));
    EXPECT_EQ(cadcam::MeshContentHash(negative), cadcam::MeshContentHash(positive));
}
} // namespace
} // namespace mesh_equality_tests
