/*
 * Checks cadcam::FitOrientedBox together with the small types it builds on: the box that carries
 * three extents, the 4 x 4 matrix transform, the normalised point and the point array. The fit
 * takes a cloud and writes its result into two arguments, a box with the half-lengths and a frame
 * with the centre and axes, so the two only make sense when read together. Expected values are
 * worked out by hand, and the fit tests accept the axes in whatever order and sign they come.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn3dPoint.h>
#include <cadcam/qnOrientedBoxFit.h>
#include <cadcam/qnPointTransform.h>

#include <misc/qnRangeException.h>

#include <cmath>
#include <vector>

namespace oriented_box_fit_tests
{
namespace
{
using namespace geometry_test;
using P3f = cadcam::qnTPoint3d<float>;
using V3f = mathdef::qnTVector3<float>;

TEST(TBoxBase, ExtentsKeepTheirMeaning)
{
    // Six different numbers are used across constructor and setters, so two extents exchanged in a
    // getter or setter cannot cancel out unseen.
    geoDef::qnTBoxBase<float> box(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(box.GetFirstExtent(), 1.0f);
    EXPECT_EQ(box.GetSecondExtent(), 2.0f);
    EXPECT_EQ(box.GetThirdExtent(), 3.0f);
    box.SetFirstExtent(4.0f);
    box.SetSecondExtent(5.0f);
    box.SetThirdExtent(6.0f);
    EXPECT_EQ(box.GetFirstExtent(), 4.0f);
    EXPECT_EQ(box.GetSecondExtent(), 5.0f);
    EXPECT_EQ(box.GetThirdExtent(), 6.0f);
    const geoDef::qnTBaseGeometry<float>& base = box;
    EXPECT_NE(dynamic_cast<const geoDef::qnTBaseGeometry3d<float>*>(&base), nullptr);
}

TEST(TransformPoint, AffineAndProjectiveMatrices)
{
    // Matrices are row-major with the translation in the last column: x' = -2 + 10 = 8, y' = 1 +
    // 20 = 21, z' = 2 * 3 + 30 = 36. Read as column-major, the same numbers would give a different
    // point.
    const double affine[16] = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 2, 30, 0, 0, 0, 1};
    const cadcam::qnTPoint3d<double> p(1, 2, 3);
    EXPECT_EQ(cadcam::TransformPoint(affine, p), cadcam::qnTPoint3d<double>(8, 21, 36));
    EXPECT_EQ(p, cadcam::qnTPoint3d<double>(1, 2, 3));

    // w' = 0.5 z + 1 = 2 for z = 2: every coordinate halved.
    const float projective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.5f, 1};
    EXPECT_EQ(cadcam::TransformPoint(projective, P3f(4, 6, 2)), P3f(2, 3, 1));
}

TEST(qn3dPoint, GetNormalizedGivesTheUnitVector)
{
    const cadcam::qn3dPoint<double> p(cadcam::qnTPoint3d<double>(3, 0, 4));
    const cadcam::qn3dPoint<double> unit = p.GetNormalized();
    EXPECT_NEAR(unit.GetPosition().x, 0.6, 1e-15);
    EXPECT_EQ(unit.GetPosition().y, 0.0);
    EXPECT_NEAR(unit.GetPosition().z, 0.8, 1e-15);
    EXPECT_EQ(p.GetPosition(), cadcam::qnTPoint3d<double>(3, 0, 4));
    // A default-constructed point is the null vector here, so normalising it must throw instead of
    // dividing by zero.
    ExpectCadcamCode([] { cadcam::qn3dPoint<double>().GetNormalized(); }, cadcam::kCantNormalizeNullVector);
}

TEST(PointArray, AssignResizeAndRangeCheck)
{
    cadcam::PointArray array;
    EXPECT_EQ(array.GetCount(), 0u);
    array.Assign({P3f(1, 2, 3), P3f(4, 5, 6)});
    ASSERT_EQ(array.GetCount(), 2u);
    EXPECT_EQ(array.GetPoint(1), P3f(4, 5, 6));
    // With two points the last valid index is 1, so an index equal to the count is already out of
    // range.
    EXPECT_THROW(array.GetPoint(2), misc::qnIdxRangeException<std::uint64_t>);
    array.Resize(5);
    EXPECT_EQ(array.GetCount(), 5u);
    array.Assign({});
    EXPECT_EQ(array.GetCount(), 0u);
    // A quarter of the size_t range, multiplied by a point of three floats, exceeds what size_t
    // can hold. The request must fail with bad_alloc and not wrap round to a small buffer.
    EXPECT_THROW(array.Resize(std::size_t(-1) / 4), std::bad_alloc);
}

TEST(FitOrientedBox, AxisParallelBoxCorners)
{
    // Corners of a 2 x 4 x 6 box centred at (1, 1, 1).
    std::vector<P3f> corners;
    // The three low bits of i choose the sign along x, y and z. For i = 5 (binary 101) the corner
    // is (1 + 1, 1 - 2, 1 + 3) = (2, -1, 4).
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(1.0f + ((i & 1) ? 1.0f : -1.0f), 1.0f + ((i & 2) ? 2.0f : -2.0f),
                             1.0f + ((i & 4) ? 3.0f : -3.0f));
    geoDef::qnTBoxBase<float> box(0, 0, 0);
    geoDef::qnTijkCoordSystem3d<float> frame{V3f(), V3f(), V3f(), V3f()};
    cadcam::FitOrientedBox(corners, box, frame);

    EXPECT_NEAR(frame.GetOrigin().x, 1.0f, 1e-5f);
    EXPECT_NEAR(frame.GetOrigin().y, 1.0f, 1e-5f);
    EXPECT_NEAR(frame.GetOrigin().z, 1.0f, 1e-5f);
    // Axes and extents are paired by index: extent a belongs to axis a, wherever that axis points.
    const V3f axes[3] = {frame.GetI(), frame.GetJ(), frame.GetK()};
    const float extents[3] = {box.GetFirstExtent(), box.GetSecondExtent(), box.GetThirdExtent()};
    bool seen[3] = {false, false, false};
    for (int a = 0; a < 3; ++a)
    {
        // Each axis is a coordinate axis (either sign), its extent the half-length along it.
        int coordinate = 0;
        // Finds the coordinate in which axis a has its largest component, ignoring the sign.
        for (int c = 1; c < 3; ++c)
            if (std::fabs(axes[a][c]) > std::fabs(axes[a][coordinate]))
                coordinate = c;
        EXPECT_NEAR(std::fabs(axes[a][coordinate]), 1.0f, 1e-5f);
        // The half-lengths were chosen as 1, 2 and 3 for x, y and z, so the extent must be the
        // coordinate index plus one; an axis along z (index 2) needs 3.
        EXPECT_NEAR(extents[a], float(coordinate + 1), 1e-5f);
        seen[coordinate] = true;
    }
    // Rules out two axes that lie along the same coordinate, which the checks inside the loop
    // would let pass.
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST(FitOrientedBox, EmptyCloudIsRefusedAndChangesNothing)
{
    // Recognisable start values, so that a write to either output before the exception would show
    // up below.
    geoDef::qnTBoxBase<float> box(7, 8, 9);
    geoDef::qnTijkCoordSystem3d<float> frame(V3f(1, 2, 3), V3f(1, 0, 0), V3f(0, 1, 0), V3f(0, 0, 1));
    ExpectRootMessage([&] { cadcam::FitOrientedBox({}, box, frame); },
                      L"cadcam::FitOrientedBox: Can't fit an oriented box to an empty point set.");
    EXPECT_EQ(box.GetFirstExtent(), 7.0f);
    EXPECT_EQ(frame.GetOrigin().z, 3.0f);
}

TEST(FitOrientedBox, RotatedCloudIsContained)
{
    // Points of a thin slab turned by 30 degrees about z: the fit follows the slab.
    std::vector<P3f> points;
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    for (int i = 0; i <= 10; ++i)
        for (int k = 0; k <= 2; ++k)
            for (const float w : {-0.1f, 0.1f})
            {
                // In the slab's own frame u runs from -5 to 5, w is -0.1 or 0.1 and z goes from 0
                // to 2; the next line turns (u, w) by the angle.
                const float u = float(i) - 5.0f;
                points.emplace_back(u * c - w * s, u * s + w * c, float(k));
            }
    geoDef::qnTBoxBase<float> box(0, 0, 0);
    geoDef::qnTijkCoordSystem3d<float> frame{V3f(), V3f(), V3f(), V3f()};
    cadcam::FitOrientedBox(points, box, frame);
    const V3f axes[3] = {frame.GetI(), frame.GetJ(), frame.GetK()};
    const float extents[3] = {box.GetFirstExtent(), box.GetSecondExtent(), box.GetThirdExtent()};
    float smallest = extents[0];
    for (const float e : extents)
        smallest = std::min(smallest, e);
    // Half the slab's thickness. A box parallel to the coordinate axes would reach about 5 * 0.5 +
    // 0.1 * 0.87 = 2.6 in y and have 1 in z as its smallest extent, so 0.1 proves that the box
    // turned with the points.
    EXPECT_NEAR(smallest, 0.1f, 1e-4f);
    for (const P3f& p : points)
        for (int a = 0; a < 3; ++a)
        {
            const V3f d(p.x - frame.GetOrigin().x, p.y - frame.GetOrigin().y, p.z - frame.GetOrigin().z);
            // The offset from the centre, projected on an axis, may not exceed that axis's
            // half-length; 1e-5 allows for float rounding at points lying on a face.
            EXPECT_LE(std::fabs(d.Dot(axes[a])), extents[a] + 1e-5f);
        }
}
} // namespace
} // namespace oriented_box_fit_tests
