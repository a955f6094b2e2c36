// The least-squares feature point: an edge of two planes, a corner of
// three, clamping into the stock box, parallel planes, and the order of the
// decomposition's singular values that the truncation relies on.
#include <qnArdevalCore/triangulation/nailneighbour/qnvLeastSquaresFeaturePoint.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace least_squares_feature_point_test
{
using namespace Ardeval::NailNeighbourTriangulator;
using namespace Ardeval::NailNeighbourTriangulator::Components;
using Triangulator::TriangulatorData;

const StockBox kBigBox{-100, -100, -100, 100, 100, 100};

std::vector<VertexId> AddVertices(TriangulatorData& td, const std::vector<std::pair<Vector3f, Vector3f>>& v)
{
    std::vector<VertexId> ids;
    for (const auto& pn : v)
        ids.push_back(td.AddPoint(pn.first, pn.second, true));
    return ids;
}

TEST(LeastSquaresFeaturePoint, TwoPlanesGiveAPointOnTheirEdge)
{
    // Planes x = 1 and z = 2; the mass point's y is kept along the edge.
    TriangulatorData td;
    const auto ids = AddVertices(td, {{{1, 0.3f, 0.5f}, {1, 0, 0}},
                                      {{1, 1.1f, 1.5f}, {1, 0, 0}},
                                      {{0.2f, 0.9f, 2}, {0, 0, 1}},
                                      {{0.6f, 0.1f, 2}, {0, 0, 1}}});
    const Vector3f p = ComputeFeaturePoint(td, ids, kSharpEdge, kBigBox);
    EXPECT_NEAR(1.0f, p[0], 1e-5f);
    EXPECT_NEAR(2.0f, p[2], 1e-5f);
    EXPECT_NEAR(0.6f, p[1], 1e-5f);
}

TEST(LeastSquaresFeaturePoint, ThreePlanesGiveTheirCorner)
{
    TriangulatorData td;
    const auto ids = AddVertices(
        td, {{{1, 0.2f, 0.4f}, {1, 0, 0}}, {{0.3f, 2, 0.1f}, {0, 1, 0}}, {{0.7f, 0.5f, 3}, {0, 0, 1}}});
    const Vector3f p = ComputeFeaturePoint(td, ids, kCorner, kBigBox);
    EXPECT_NEAR(1.0f, p[0], 1e-5f);
    EXPECT_NEAR(2.0f, p[1], 1e-5f);
    EXPECT_NEAR(3.0f, p[2], 1e-5f);
}

TEST(LeastSquaresFeaturePoint, ACornerOutsideTheBoxIsClampedOntoIt)
{
    TriangulatorData td;
    const auto ids = AddVertices(
        td, {{{1, 0.2f, 0.4f}, {1, 0, 0}}, {{0.3f, 2, 0.1f}, {0, 1, 0}}, {{0.7f, 0.5f, 3}, {0, 0, 1}}});
    const StockBox box{0, 0, 0, 0.8f, 1.5f, 5};
    const Vector3f p = ComputeFeaturePoint(td, ids, kCorner, box);
    EXPECT_FLOAT_EQ(0.8f, p[0]);
    EXPECT_FLOAT_EQ(1.5f, p[1]);
    EXPECT_NEAR(3.0f, p[2], 1e-5f);
}

TEST(LeastSquaresFeaturePoint, ACoordinateThatIsNotANumberEndsAtTheBoxMinimum)
{
    TriangulatorData td;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto ids = AddVertices(
        td, {{{nan, 0.2f, 0.4f}, {1, 0, 0}}, {{0.3f, 2, 0.1f}, {0, 1, 0}}, {{0.7f, 0.5f, 3}, {0, 0, 1}}});
    const StockBox box{-1, -2, -3, 10, 10, 10};
    const Vector3f p = ComputeFeaturePoint(td, ids, kCorner, box);
    EXPECT_EQ(-1.0f, p[0]);
    for (float c : p)
        EXPECT_FALSE(std::isnan(c));
}

TEST(LeastSquaresFeaturePoint, EqualNormalsMoveTheMassPointOntoTheAveragePlane)
{
    TriangulatorData td;
    const auto ids = AddVertices(td, {{{0, 0, 1.0f}, {0, 0, 1}},
                                      {{1, 0, 1.2f}, {0, 0, 1}},
                                      {{1, 1, 0.8f}, {0, 0, 1}},
                                      {{0, 1, 1.4f}, {0, 0, 1}}});
    const Vector3f p = ComputeFeaturePoint(td, ids, kSharpEdge, kBigBox);
    EXPECT_NEAR(0.5f, p[0], 1e-6f);
    EXPECT_NEAR(0.5f, p[1], 1e-6f);
    EXPECT_NEAR(1.1f, p[2], 1e-6f);
}

TEST(LeastSquaresFeaturePoint, TheDecompositionHandsItsSingularValuesInDecreasingOrder)
{
    // Columns of a 4 x 3 matrix whose singular values are far apart and not
    // in column order.
    const double columns[12] = {0.01, 0.0, 0.0, 0.01, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.0};
    const std::vector<double> s = SingularValues(4, 3, columns);
    ASSERT_EQ(3u, s.size());
    EXPECT_GE(s[0], s[1]);
    EXPECT_GE(s[1], s[2]);
    EXPECT_NEAR(5.0, s[0], 1e-9);
    EXPECT_NEAR(2.0, s[1], 1e-9);
    EXPECT_NEAR(std::sqrt(2.0) * 0.01, s[2], 1e-9);
}

TEST(LeastSquaresFeaturePoint, SmallSingularValuesArePseudoInvertedToZero)
{
    // A 4 x 3 diagonal, column by column.
    std::vector<double> d(12, 0.0);
    d[0] = 4.0;
    d[5] = -5e-7;
    d[10] = 1e-6;
    const std::vector<double> p = PseudoInvertDiagonal(4, 3, d);
    ASSERT_EQ(12u, p.size());
    // The 3 x 4 result: entry (i, i) at i * 3 + i.
    EXPECT_DOUBLE_EQ(0.25, p[0]);
    EXPECT_DOUBLE_EQ(0.0, p[4]);
    EXPECT_DOUBLE_EQ(1e6, p[8]);
    double others = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k)
        if (k != 0 && k != 4 && k != 8)
            others += std::fabs(p[k]);
    EXPECT_EQ(0.0, others);
}

TEST(LeastSquaresFeaturePoint, TruncationKeepsTheSolutionOffTheWeakestDirection)
{
    // Two strong rows in x and y, a weak one in z: truncated, z stays 0.
    const double columns[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0.01};
    const double rhs[3] = {1, 2, 0.03};
    double x[3];
    SolveLeastSquares(3, 3, columns, rhs, true, x);
    EXPECT_NEAR(1.0, x[0], 1e-12);
    EXPECT_NEAR(2.0, x[1], 1e-12);
    EXPECT_NEAR(0.0, x[2], 1e-12);
    SolveLeastSquares(3, 3, columns, rhs, false, x);
    EXPECT_NEAR(3.0, x[2], 1e-9);
}
} // namespace least_squares_feature_point_test
