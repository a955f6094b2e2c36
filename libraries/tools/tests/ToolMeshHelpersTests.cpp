// Mesh placement and copies of the tool meshers: points by the matrix and
// normals by its inverse transpose, the 4x4 inverse with its determinant and
// minors, and the copies into float and double meshes.
#include <tools/qnHomogeneousMatrix.h>
#include <tools/qnToolMeshHelpers.h>

#include <mesh/qnTMesh.h>

#include <misc/qnmiscException.h>

#include <gtest/gtest.h>

#include <cmath>

namespace tool_mesh_helpers_tests
{
using namespace cadcam;

namespace
{
using P3 = qnTPoint3d<double>;
using Matrix = qnHomogeneousMatrix<double>;
constexpr auto kMm = measures::qnUnitsFactory::Millimeters;
constexpr auto kInch = measures::qnUnitsFactory::Inches;

void ExpectNear(const P3& actual, const P3& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Matrix Product(const Matrix& a, const Matrix& b)
{
    Matrix c{};
    MultiplyMatrices(a, b, c);
    return c;
}

// Three triangles over four points: unit, unnormalised and zero normals.
qnTMesh<double> SampleMesh(measures::qnUnitsFactory::Units units = kMm)
{
    const qnTMesh<double>::PointVector points{P3(0, 0, 0), P3(1, 0, 0), P3(0, 1, 0), P3(0, 0, 1)};
    const qnTMesh<double>::TriangleVector triangles{
        {0, 1, 2, P3(0, 0, 1)}, {0, 1, 3, P3(0, -3, 0)}, {0, 2, 3, P3(0, 0, 0)}};
    return qnTMesh<double>(points, triangles, units);
}

TEST(ToolMeshTransform, RotationAndTranslationMoveNormalsAsDirections)
{
    const Matrix placement = Product(TranslationMatrix(P3(1, 2, 3)), AxisAngleRotation(P3(0, 0, 1), 90.0));
    qnTMesh<double> mesh = SampleMesh();
    ASSERT_NEAR(mesh.GetBoundingBox().GetMax().x, 1.0, 1e-15);
    TransformMesh(mesh, placement);

    ExpectNear(mesh.GetPoints()[1], P3(1, 3, 3));
    ExpectNear(mesh.GetPoints()[2], P3(0, 2, 3));
    ExpectNear(mesh.GetPoints()[3], P3(1, 2, 4));
    ExpectNear(mesh.GetTriangles()[0].normal, P3(0, 0, 1));
    // Turned and brought to unit length.
    ExpectNear(mesh.GetTriangles()[1].normal, P3(1, 0, 0));
    // A zero normal stays zero.
    EXPECT_EQ(mesh.GetTriangles()[2].normal, P3(0, 0, 0));
    // The box follows the moved points.
    ExpectNear(mesh.GetBoundingBox().GetMin(), P3(0, 2, 3));
    ExpectNear(mesh.GetBoundingBox().GetMax(), P3(1, 3, 4));
}

TEST(ToolMeshTransform, NonUniformScaleKeepsNormalsPerpendicular)
{
    // A tilted triangle whose normal a plain scaling would turn off its plane.
    const qnTMesh<double>::PointVector points{P3(1, 0, 0), P3(0, 1, 0), P3(0, 0, 1)};
    const double s = 1.0 / std::sqrt(3.0);
    qnTMesh<double> mesh(points, {{0, 1, 2, P3(s, s, s)}}, kMm);
    Matrix scale = Matrix::Identity();
    scale(0, 0) = 2.0;
    scale(2, 2) = 0.5;
    scale(1, 3) = 7.0;
    TransformMesh(mesh, scale);

    const P3& a = mesh.GetPoints()[0];
    const P3& b = mesh.GetPoints()[1];
    const P3& c = mesh.GetPoints()[2];
    ExpectNear(a, P3(2, 7, 0));
    ExpectNear(c, P3(0, 7, 0.5));
    const P3 n = mesh.GetTriangles()[0].normal;
    EXPECT_NEAR(n.GetLength(), 1.0, 1e-12);
    EXPECT_NEAR(n.Dot(b - a), 0.0, 1e-12);
    EXPECT_NEAR(n.Dot(c - a), 0.0, 1e-12);
    EXPECT_GT(n.Dot((b - a).Cross(c - a)), 0.0);
}

TEST(ToolMeshTransform, InverseDeterminantAndMinors)
{
    Matrix m = Matrix::Identity();
    const double values[16] = {2, 0, 1, 3, 1, 3, 0, -1, 0, 1, 4, 2, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        m.m[i] = values[i];
    // The minor without row 0 and column 3, and the determinant by hand:
    // expansion along the bottom row leaves the upper 3x3 block.
    const qnMatrix3x3<double> minor = MatrixMinor4x4(m, 0, 3);
    const double expectedMinor[9] = {1, 3, 0, 0, 1, 4, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(minor.m[i], expectedMinor[i]);
    EXPECT_NEAR(MatrixDeterminant4x4(m), 2 * 12 - 0 + 1 * 1, 1e-12);

    const Matrix inverse = InvertMatrix4x4(m);
    const Matrix unit = Product(m, inverse);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(unit(i, j), i == j ? 1.0 : 0.0, 1e-12);

    const Matrix identity = InvertMatrix4x4(Matrix::Identity());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(identity.m[i], Matrix::Identity().m[i]);

    // The normal matrix ignores the translation and the bottom row.
    Matrix skewed = m;
    skewed(3, 0) = 5.0;
    const Matrix normal = GetNormalMatrix(skewed);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(normal(i, j), inverse(j, i), 1e-12);
    EXPECT_EQ(normal(0, 3), 0.0);
    EXPECT_EQ(normal(3, 3), 1.0);
}

TEST(ToolMeshTransform, SingularMatrixIsRefused)
{
    Matrix m = Matrix::Identity();
    m(1, 1) = 0.0;
    try
    {
        InvertMatrix4x4(m);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnMathException& e)
    {
        EXPECT_EQ(e.GetKind(), misc::qnMathException::SingularMatrix);
        EXPECT_EQ(e.GetMessage(),
                  std::wstring(L"Determinant is zero, cannot find matrix inverse: Can compute "
                               L"inverse only for nonsingular matrices (det != 0)"));
    }
    // A NaN determinant is not refused.
    m(1, 1) = std::nan("");
    EXPECT_TRUE(std::isnan(InvertMatrix4x4(m)(0, 0)));
}

TEST(ToolMeshCopies, TargetTakesSourceUnitsAndNoValueIsScaled)
{
    const qnTMesh<double> source = SampleMesh(kMm);

    qnTMesh<double> copy(kInch);
    copy.GetPoints().push_back(P3(9, 9, 9));
    CopyMesh(source, copy);
    EXPECT_EQ(copy.GetUnits(), kMm);
    ASSERT_EQ(copy.GetNumberOfPoints(), 4u);
    ASSERT_EQ(copy.GetNumberOfTriangles(), 3u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(copy.GetPoints()[i], source.GetPoints()[i]);
    EXPECT_EQ(copy.GetTriangles()[1].normal, P3(0, -3, 0));
    EXPECT_EQ(copy.GetTriangles()[1].indices[2], 3u);
    EXPECT_NEAR(copy.GetBoundingBox().GetMax().z, 1.0, 1e-15);

    qnTMesh<float> narrowed(kInch);
    ConvertMeshToFloat(source, narrowed);
    EXPECT_EQ(narrowed.GetUnits(), kMm);
    EXPECT_EQ(narrowed.GetPrecision(), qnMeshPrecision<float>::value);
    ASSERT_EQ(narrowed.GetNumberOfPoints(), 4u);
    EXPECT_EQ(narrowed.GetPoints()[3], qnTPoint3d<float>(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(narrowed.GetTriangles()[1].normal, qnTPoint3d<float>(0.0f, -3.0f, 0.0f));
    EXPECT_EQ(narrowed.GetTriangles()[2].indices[1], 2u);
}
} // namespace
} // namespace tool_mesh_helpers_tests
