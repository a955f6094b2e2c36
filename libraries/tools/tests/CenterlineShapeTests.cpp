// Truncated cones: closed-form volume and area, surface flags, the box of a
// tilted cone, shared centres and the visitors.
#include <testsupport/GeometryBuilders.h>

#include <tools/qnCenterlineShape.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace centerline_shape_tests
{
using namespace cadcam;

namespace
{
using geometry_test::ErrorMessage;
using P3 = qnTPoint3d<double>;
using Cone = qnTruncatedCone<double>;
using PointPointer = Cone::PointPointer;
using misc::kPi;

// Each call allocates a new point, so two calls never return the same centre. A test that compares
// or moves a centre later has to keep the pointer itself.
PointPointer At(double x, double y, double z)
{
    return PointPointer(new qn3dPoint<double>(P3(x, y, z)));
}

// Only the truncated cone overload records its argument; the others raise one common counter. A
// dispatch to the wrong shape type therefore shows as a non-zero other. The address is kept rather
// than a copy, so a test can check identity.
struct ShapeCounter : qn3dShapeVisitor<double>
{
    void Visit(const qnBox<double>&) override { ++other; }
    void Visit(const qnCylinder<double>&) override { ++other; }
    void Visit(const qnCone<double>&) override { ++other; }
    void Visit(const qnTorus<double>&) override { ++other; }
    void Visit(const qnTruncatedCone<double>& cone) override { last = &cone; }
    void Visit(const qnSphere<double>&) override { ++other; }
    const qnTruncatedCone<double>* last = nullptr;
    int other = 0;
};

// Mutable and const shapes have separate counters, so a test can tell which constness reached the
// visitor.
struct ObjectCounter : qn3dObjectVisitor<double>
{
    void Visit(qn3dShape<double>&) override { ++mutableShapes; }
    void Visit(const qn3dShape<double>&) override { ++constShapes; }
    void Visit(qnTMesh<double>&) override { ++other; }
    void Visit(const qnTMesh<double>&) override { ++other; }
    void Visit(qnTOrderedPntCloud<double>&) override { ++other; }
    void Visit(const qnTOrderedPntCloud<double>&) override { ++other; }
    void Visit(qn3dGeometry<double>&) override { ++other; }
    void Visit(const qn3dGeometry<double>&) override { ++other; }
    int mutableShapes = 0;
    int constShapes = 0;
    int other = 0;
};
} // namespace

TEST(TruncatedCone, VolumeAndAreaFollowClosedForms)
{
    // With r1 = 1, r2 = 2 and h = 2 the volume is pi * h / 3 * (r1² + r1 * r2 + r2²) = pi * 2 / 3
    // * 7. The slant height is sqrt(2² + 1²) = sqrt 5, and the two discs add pi and 4 pi. No flags
    // are passed, yet all three surfaces are counted.
    const Cone cone(At(0, 0, 0), At(0, 0, 2), 1.0, 2.0);
    EXPECT_DOUBLE_EQ(cone.GetHeight(), 2.0);
    EXPECT_NEAR(cone.GetVolume(), 14.0 / 3.0 * kPi, 1e-12);
    EXPECT_NEAR(cone.GetSurfaceArea(), kPi * (1.0 + 4.0 + 3.0 * std::sqrt(5.0)), 1e-12);
    EXPECT_TRUE(cone.IsSolid());
}

TEST(TruncatedCone, SurfaceFlagsChooseTheCountedSurfaces)
{
    struct Case
    {
        std::int32_t flags;
        double area;
    };
    const double lateral = kPi * 3.0 * std::sqrt(5.0);
    // The flags are bits that add up: 1 counts the lateral surface, 2 the first disc (pi) and 4
    // the second disc (4 pi). Flag 5 is 4 + 1, hence 4 pi + lateral. The eight rows are all
    // combinations of the three bits.
    const Case cases[] = {{0, 0.0},
                          {1, lateral},
                          {2, kPi},
                          {4, 4.0 * kPi},
                          {6, 5.0 * kPi},
                          {3, kPi + lateral},
                          {5, 4.0 * kPi + lateral},
                          {7, 5.0 * kPi + lateral}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        const Cone cone(At(0, 0, 0), At(0, 0, 2), 1.0, 2.0, c.flags);
        EXPECT_EQ(cone.GetSurfaceFlags(), c.flags);
        EXPECT_NEAR(cone.GetSurfaceArea(), c.area, 1e-12);
        // The volume does not depend on the flags.
        EXPECT_NEAR(cone.GetVolume(), 14.0 / 3.0 * kPi, 1e-12);
    }
}

TEST(TruncatedCone, BoundingBoxOfAxisAlignedCone)
{
    // The wider disc, radius 2 at z = 2, decides x and y. Both discs lie flat across the z axis,
    // so z runs just from centre to centre.
    const Cone cone(At(0, 0, 0), At(0, 0, 2), 1.0, 2.0);
    const qn3dBoundingBox<double>& box = cone.GetBoundingBox();
    EXPECT_DOUBLE_EQ(box.min.x, -2.0);
    EXPECT_DOUBLE_EQ(box.min.y, -2.0);
    EXPECT_DOUBLE_EQ(box.min.z, 0.0);
    EXPECT_DOUBLE_EQ(box.max.x, 2.0);
    EXPECT_DOUBLE_EQ(box.max.y, 2.0);
    EXPECT_DOUBLE_EQ(box.max.z, 2.0);
}

TEST(TruncatedCone, BoundingBoxOfDiagonalConeUsesAxisExtents)
{
    // Axis (1, 1, 0) / sqrt 2: the discs reach r / sqrt 2 along x and y and r along z.
    const Cone cone(At(0, 0, 0), At(3, 3, 0), 1.0, 2.0);
    const double e = 1.0 / std::sqrt(2.0);
    const qn3dBoundingBox<double>& box = cone.GetBoundingBox();
    // Each bound takes the disc that reaches further. In x the first disc gives 0 - e = -0.707 and
    // the second 3 - 2e = 1.586, so the first sets the minimum; the second sets the maximum at 3 +
    // 2e = 4.414. In z the larger radius wins both ways.
    EXPECT_NEAR(box.min.x, -e, 1e-12);
    EXPECT_NEAR(box.min.y, -e, 1e-12);
    EXPECT_NEAR(box.min.z, -2.0, 1e-12);
    EXPECT_NEAR(box.max.x, 3.0 + 2.0 * e, 1e-12);
    EXPECT_NEAR(box.max.y, 3.0 + 2.0 * e, 1e-12);
    EXPECT_NEAR(box.max.z, 2.0, 1e-12);
}

TEST(TruncatedCone, CentresAreSharedAndBoxIsCached)
{
    const PointPointer first = At(0, 0, 0);
    const PointPointer second = At(0, 0, 2);
    const Cone cone(first, second, 1.0, 1.0);
    EXPECT_EQ(cone.GetFirstPart().Get(), first.Get());
    EXPECT_EQ(cone.GetSecondPart().Get(), second.Get());
    EXPECT_DOUBLE_EQ(cone.GetFirstRadius(), 1.0);
    EXPECT_DOUBLE_EQ(cone.GetSecondRadius(), 1.0);
    // The box has to be read before the centre moves: this is the value that must still be
    // returned after the move.
    EXPECT_DOUBLE_EQ(cone.GetBoundingBox().max.z, 2.0);
    // A later move of a shared centre shows in the height but not in the cached box.
    *second = qn3dPoint<double>(P3(0, 0, 5));
    EXPECT_DOUBLE_EQ(cone.GetHeight(), 5.0);
    EXPECT_DOUBLE_EQ(cone.GetBoundingBox().max.z, 2.0);
}

TEST(TruncatedCone, RefusesCoincidentOrMissingCentres)
{
    // Centres 1e-13 apart count as equal while 1e-9 apart are accepted, so the limit lies between
    // the two. The distance is tested with a tolerance, not for exact equality.
    EXPECT_EQ(ErrorMessage([] { Cone(At(1, 1, 1), At(1, 1, 1 + 1e-13), 1.0, 1.0); }),
              L"center1 and center2 should be not equal");
    EXPECT_EQ(ErrorMessage([] { Cone(At(1, 1, 1), At(1, 1, 1 + 1e-9), 1.0, 1.0); }), geometry_test::kNoError);
    EXPECT_EQ(ErrorMessage([] { Cone(PointPointer(), At(0, 0, 1), 1.0, 1.0); }),
              L"Accessing QN_NULL pointer");
}

TEST(TruncatedCone, VisitorsReachTheirOperations)
{
    Cone cone(At(0, 0, 0), At(0, 0, 1), 1.0, 0.5);
    ShapeCounter shapes;
    static_cast<const qn3dShape<double>&>(cone).AcceptVisitor(shapes);
    EXPECT_EQ(shapes.last, &cone);
    EXPECT_EQ(shapes.other, 0);

    ObjectCounter objects;
    // Through the object interface a cone arrives as a general shape, not as a truncated cone. The
    // non-const reference selects the mutable overload and the cast below the const one, so each
    // counter ends at 1.
    qn3dObject<double>& object = cone;
    object.AcceptVisitor(objects);
    static_cast<const qn3dObject<double>&>(cone).AcceptVisitor(objects);
    EXPECT_EQ(objects.mutableShapes, 1);
    EXPECT_EQ(objects.constShapes, 1);
    EXPECT_EQ(objects.other, 0);
}

TEST(TruncatedCone, PutLargerRadiusFirst)
{
    struct Case
    {
        double first;
        double second;
        bool swapped;
    };
    // Equal radii count as already ordered, so { 3, 3 } must report no swap and leave the centres
    // where they are.
    const Case cases[] = {{2, 5, true}, {5, 2, false}, {3, 3, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.first << ", " << c.second);
        const PointPointer p1 = At(0, 0, 0);
        const PointPointer p2 = At(0, 0, 4);
        Cone cone(p1, p2, c.first, c.second);
        EXPECT_DOUBLE_EQ(cone.GetBoundingBox().max.z, 4.0);
        // A holder moves a centre; the cached box only follows a swap.
        *p2 = qn3dPoint<double>(P3(0, 0, 6));
        EXPECT_EQ(cone.PutLargerRadiusFirst(), c.swapped);
        EXPECT_DOUBLE_EQ(cone.GetFirstRadius(), std::max(c.first, c.second));
        EXPECT_DOUBLE_EQ(cone.GetSecondRadius(), c.swapped ? c.first : c.second);
        // The centre pointers change places together with the radii. Otherwise each radius would
        // end up at the wrong end and the cone would be turned round.
        EXPECT_EQ(cone.GetFirstPart().Get(), c.swapped ? p2.Get() : p1.Get());
        EXPECT_EQ(cone.GetSecondPart().Get(), c.swapped ? p1.Get() : p2.Get());
        // For { 2, 5 } the swap discards the old box, and the moved centre at z = 6 shows. For {
        // 5, 2 } nothing is swapped and the box from before the move stays at 4.
        EXPECT_DOUBLE_EQ(cone.GetBoundingBox().max.z, c.swapped ? 6.0 : 4.0);
    }
}

TEST(TruncatedCone, PlacementRunsAlongTheCentreline)
{
    const Cone cone(At(1, 2, 3), At(1, 2, 8), 2.0, 1.0);
    const qnHomogeneousMatrix<double> m = cone.GetTransformationMatrix();
    const qnHomogeneousMatrix<double> expected = AxisPointsPlacement(P3(1, 2, 3), P3(1, 2, 8));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], expected.m[i]) << i;
    // The local y axis maps onto world z, the direction of the centreline. The origin sits halfway
    // between the centres: (3 + 8) / 2 = 5.5.
    EXPECT_DOUBLE_EQ(m(2, 1), 1.0);
    EXPECT_DOUBLE_EQ(m(2, 3), 5.5);
}
} // namespace centerline_shape_tests
