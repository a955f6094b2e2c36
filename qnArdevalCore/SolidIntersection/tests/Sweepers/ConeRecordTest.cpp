// The cone record: shape, placement, centre system, the arc of its side that
// faces a move, and the cone surface built from it.
#include "SolidIntersection/FaceScanning/internal/qnvFourLanes.h"
#include "SolidIntersection/FaceScanning/qnvFaceKinds.h"
#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/FaceScanning/qnvUnitCircleSegment.h"
#include "SolidIntersection/Sweepers/qnvCone.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace cone_record_test
{
namespace
{
using Ardeval::qnvSweepDirections;
using Ardeval::qnvUnitVectorDirections;
using Ardeval::qnvVectorDirections;
using Ardeval::SI::FaceScanning::qnvConeSurface;
using Ardeval::SI::FaceScanning::qnvUnitCircleSegment;
using Ardeval::SI::Solid::qnvCone;
using Ardeval::SI::Solid::qnvConeCenterTransformation;
using Point = cadcam::qnTPoint3d<float>;
using V2 = cadcam::qnTPoint2d<float>;

// Scales to length 1; the input must not be the zero vector.
Point Unit(float x, float y, float z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    return Point(x / l, y / l, z / l);
}

// The tolerance is absolute and holds for each coordinate separately, so callers raise it where
// the expected values come from longer calculations.
void ExpectPoint(const Point& p, float x, float y, float z, float tolerance = 1e-6f)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
    EXPECT_NEAR(p.z, z, tolerance);
}

// Compares the four stored sines and cosines in the order azimuth, then tilt. An axis along +z is
// 0, 1, 0, 1.
void ExpectRotation(const qnvConeCenterTransformation& t, float sa, float ca, float st, float ct)
{
    EXPECT_FLOAT_EQ(t.sinAzimuth, sa);
    EXPECT_FLOAT_EQ(t.cosAzimuth, ca);
    EXPECT_FLOAT_EQ(t.sinTilt, st);
    EXPECT_FLOAT_EQ(t.cosTilt, ct);
}

// Returns the text of the exception so that the wording itself can be compared. A call that does
// not throw yields a text that matches no expected message, and exceptions of other types pass
// through and fail the test.
std::wstring MessageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
        return e.GetMessage();
    }
    return L"no exception";
}

TEST(ConeRecord, ShapeFromRadiiAndHeight)
{
    // The arguments are the first radius, the second radius and the height. The slope is (2 - 1) /
    // 1 = 1, the apex lies 1 / 1 = 1 before the small end, and a slope of 1 means a half angle of
    // 45 degrees.
    const qnvCone a(2.0f, 1.0f, 1.0f);
    EXPECT_TRUE(a.firstIsLarger);
    EXPECT_EQ(a.smallRadius, 1.0f);
    EXPECT_EQ(a.largeRadius, 2.0f);
    EXPECT_EQ(a.slope, 1.0f);
    EXPECT_EQ(a.apexDistance, 1.0f);
    EXPECT_FLOAT_EQ(a.sinHalfAngle, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(a.cosHalfAngle, std::sqrt(0.5f));
    // Before SetPosition the centre system is unrotated.
    ExpectRotation(a.centerSystem, 0, 1, 0, 1);

    // Without a slope the apex is infinitely far away, which 3e38 stands for. The circle points
    // are then measured from the small end, so they lie at 0 and at the height 2.
    const qnvCone cylinder(1.0f, 1.0f, 2.0f);
    EXPECT_EQ(cylinder.slope, 0.0f);
    EXPECT_EQ(cylinder.apexDistance, 3e38f);
    EXPECT_TRUE(cylinder.IsCylinder());
    EXPECT_EQ(cylinder.GetSmallCirclePoint(V2(1, 0)).z, 0.0f);
    EXPECT_EQ(cylinder.GetLargeCirclePoint(V2(1, 0)).z, 2.0f);

    // Here the slope is the infinite value, and the apex falls into the plane of the ring.
    const qnvCone ring(1.0f, 2.0f, 0.0f);
    EXPECT_EQ(ring.slope, 3e38f);
    EXPECT_EQ(ring.apexDistance, 0.0f);

    const qnvCone pointed(0.0f, 2.0f, 3.0f);
    EXPECT_EQ(pointed.apexDistance, 0.0f);

    // A slope below 1e-5 per unit of radius counts as a cylinder.
    EXPECT_EQ(qnvCone(1000.0f, 1000.005f, 1.0f).apexDistance, 3e38f);
    // The limit scales with the radius: 0.005 at radius 1000 is 5e-6 per unit and counts as a
    // cylinder, while 0.001 at radius 1 lies well above 1e-5.
    EXPECT_FALSE(qnvCone(1.0f, 1.001f, 1.0f).IsCylinder());
    // No height and equal radii: the half angle of a cylinder, no NaN.
    const qnvCone flat(1.0f, 1.0f, 0.0f);
    EXPECT_EQ(flat.sinHalfAngle, 0.0f);
    EXPECT_EQ(flat.cosHalfAngle, 1.0f);
}

TEST(ConeRecord, PlacementAndCentreSystem)
{
    const qnvUnitVectorDirections up(Point(0, 0, 1));
    {
        SCOPED_TRACE("flipped");
        // SetPosition places the first end at the given point, here the larger one, while the
        // cone's own axis runs from the small end to the large one and so points down. The slope
        // is 1 / 3, the apex 3 above the small end at height 6.
        qnvCone c(2.0f, 1.0f, 3.0f);
        c.SetPosition(Point(0, 0, 0), up);
        ExpectPoint(c.smallCenter, 0, 0, 3);
        ExpectPoint(c.largeCenter, 0, 0, 0);
        ExpectPoint(c.axis.unit.GetVector(), 0, 0, -1);
        EXPECT_FLOAT_EQ(c.slope, 1.0f / 3.0f);
        EXPECT_FLOAT_EQ(c.apexDistance, 3.0f);
        ExpectPoint(c.centerSystem.translation, 0, 0, 6, 1e-5f);
        ExpectRotation(c.centerSystem, 0, 1, 0, -1);
        // The point is on the rim of the large end. Seen from the apex it lies 6 along the axis at
        // radius 2, which satisfies x^2 + y^2 = slope^2 z^2 with 4 = 36 / 9.
        const Point p = c.GetTransformationToConeCenterSystem().ToCenterSystem(Point(2, 0, 0));
        ExpectPoint(p, 2, 0, 6, 1e-5f);
        EXPECT_NEAR(p.x * p.x + p.y * p.y, c.slope * c.slope * p.z * p.z, 1e-4f);
        // The end circles lie at the apex distance and beyond it by the height.
        ExpectPoint(c.GetSmallCirclePoint(V2(1, 0)), 1, 0, 3, 1e-5f);
        // The downward axis is a half turn about x, so y changes its sign along with z: the local
        // point (0, 2, 6) lands at (0, -2, 0).
        ExpectPoint(c.GetLargeCirclePoint(V2(0, 1)), 0, -2, 0, 1e-5f);
    }
    {
        SCOPED_TRACE("not flipped");
        // With the small end first the axis keeps the given orientation, and the apex lies 3 below
        // the small end.
        qnvCone c(1.0f, 2.0f, 3.0f);
        c.SetPosition(Point(0, 0, 0), up);
        ExpectPoint(c.smallCenter, 0, 0, 0);
        ExpectPoint(c.largeCenter, 0, 0, 3);
        EXPECT_FLOAT_EQ(c.apexDistance, 3.0f);
        ExpectPoint(c.centerSystem.translation, 0, 0, -3, 1e-5f);
        ExpectRotation(c.centerSystem, 0, 1, 0, 1);

        // The cone stands at the origin, so the target of MoveTo is also the shift. Both centres
        // and the apex have to follow it together while the rotation stays; an apex left behind
        // would put the surface in the wrong place.
        const Point before = c.centerSystem.translation;
        c.MoveTo(Point(1, -2, 0.5f));
        ExpectPoint(c.smallCenter, 1, -2, 0.5f);
        ExpectPoint(c.largeCenter, 1, -2, 3.5f);
        ExpectPoint(c.centerSystem.translation, before.x + 1, before.y - 2, before.z + 0.5f, 1e-5f);
        ExpectRotation(c.centerSystem, 0, 1, 0, 1);
    }
    {
        SCOPED_TRACE("small radius 0: the apex is the small-end centre");
        qnvCone c(0.0f, 2.0f, 3.0f);
        c.SetPosition(Point(1, 2, 3), up);
        ExpectPoint(c.centerSystem.translation, 1, 2, 3);
    }
    {
        SCOPED_TRACE("cylinder");
        // A cylinder has no apex to serve as the origin, so the translation is the centre of its
        // first end. Placing it is allowed; only asking for the cone system or building a cone
        // surface throws.
        qnvCone c(1.5f, 1.5f, 3.0f);
        c.SetPosition(Point(1, 2, 3), up);
        ExpectPoint(c.centerSystem.translation, 1, 2, 3);
        EXPECT_EQ(
            MessageOf([&] { c.GetTransformationToConeCenterSystem(); }),
            L"SI::Solid::qnvCone::GetTransformationToConeCenterSystem: Cannot compute system for cylinder "
            L"(cone end is infinite far away)");
        EXPECT_EQ(
            MessageOf([&] { qnvConeSurface s(c); }),
            L"SI::FaceScanning::qnvConeSurface::qnvConeSurface: This class cannot compute height values "
            L"for a cylinder!");
    }
    {
        SCOPED_TRACE("axis along x");
        // Slope 1 puts the apex at x = -1. An axis along +x has azimuth sine 1 and cosine 0, so
        // the azimuth is counted from the y axis.
        qnvCone c(1.0f, 2.0f, 1.0f);
        c.SetPosition(Point(0, 0, 0), qnvUnitVectorDirections(Point(1, 0, 0)));
        ExpectRotation(c.centerSystem, 1, 0, 1, 0);
        const qnvConeCenterTransformation& t = c.centerSystem;
        const Point o = t.translation;
        // ToCenterSystem subtracts the apex and then rotates, so one unit from the apex along
        // world x becomes one unit along local z. RotateToWorld turns that direction back.
        ExpectPoint(t.ToCenterSystem(Point(o.x + 1, o.y, o.z)), 0, 0, 1);
        ExpectPoint(t.RotateToWorld(Point(0, 0, 1)), 1, 0, 0);
    }
    {
        SCOPED_TRACE("a negative height is refused before anything changes");
        // The constructor accepts the negative height; only SetPosition throws. The centre and the
        // axis length still at 0 show that the check comes before the first assignment.
        qnvCone c(1.0f, 2.0f, -1.0f);
        EXPECT_THROW(c.SetPosition(Point(1, 1, 1), up), misc::qnException);
        ExpectPoint(c.smallCenter, 0, 0, 0);
        EXPECT_EQ(c.axis.length, 0.0f);
    }
}

// ToCenterSystem and RotateToWorld are inverse; the four-lane form agrees bit
// for bit with the single one, over both lane types.
template <class L> void ExpectFourLaneRotation(const qnvConeCenterTransformation& t)
{
    // The fourth vector is the local axis itself, so one lane checks the axis direction alone. The
    // others mix signs and sizes.
    alignas(16) float x[4] = {1.0f, -0.5f, 2.25f, 0.0f}, y[4] = {0.3f, 1.5f, -2.0f, 0.0f},
                      z[4] = {-1.0f, 0.7f, 3.5f, 1.0f};
    typename L::V vx = L::Load(x), vy = L::Load(y), vz = L::Load(z);
    // Rotates the three registers in place, so the original arrays have to serve as input for the
    // single version below.
    t.RotateToWorld4<L>(vx, vy, vz);
    alignas(16) float wx[4], wy[4], wz[4];
    L::Store(wx, vx);
    L::Store(wy, vy);
    L::Store(wz, vz);
    for (int k = 0; k < 4; ++k)
    {
        const Point w = t.RotateToWorld(Point(x[k], y[k], z[k]));
        // Exact comparison is intended: changing the order of the additions in only one of the two
        // forms could alter the last bit and fail here.
        EXPECT_EQ(wx[k], w.x);
        EXPECT_EQ(wy[k], w.y);
        EXPECT_EQ(wz[k], w.z);
    }
}

TEST(ConeRecord, RotationsAreInverse)
{
    // The slope is 1.5 / 2 = 0.75 and the apex distance 0.5 / 0.75, about 0.667, so the large
    // centre is expected at about 2.667 on the local axis. The tilted orientation makes all four
    // sines and cosines differ from 0 and 1.
    qnvCone c(0.5f, 2.0f, 2.0f);
    c.SetPosition(Point(1, -2, 3), qnvUnitVectorDirections(Unit(0.3f, -0.4f, 0.5f)));
    const qnvConeCenterTransformation& t = c.GetTransformationToConeCenterSystem();
    // The axis is local +z.
    ExpectPoint(t.ToCenterSystem(c.largeCenter), 0, 0, c.apexDistance + c.height, 1e-5f);
    for (const Point& p : {Point(3, 1, -2), Point(-1, 0.5f, 4), Point(0, 0, 0)})
    {
        // RotateToWorld leaves the translation out, so the round trip gives the point relative to
        // the apex and not the point itself.
        const Point back = t.RotateToWorld(t.ToCenterSystem(p));
        ExpectPoint(back, p.x - t.translation.x, p.y - t.translation.y, p.z - t.translation.z, 1e-5f);
    }
    ExpectFourLaneRotation<Ardeval::SI::FaceScanning::qnvLanesSSE2>(t);
    ExpectFourLaneRotation<Ardeval::SI::FaceScanning::qnvLanesScalar>(t);
}

// The move comes first and the orientation second; swapping them still compiles, since both are
// points.
qnvSweepDirections Move(const Point& move, const Point& orientation)
{
    return qnvSweepDirections(qnvVectorDirections(move), qnvUnitVectorDirections(orientation));
}

TEST(ConeRecord, VisibleArc)
{
    // The side widens upwards at slope 1, so its outward normal at angle phi is (cos phi, sin phi,
    // -1) before scaling, and the side faces a move where the product with the move is not
    // negative.
    qnvCone c(1.0f, 2.0f, 1.0f);
    c.SetPosition(Point(0, 0, 0), qnvUnitVectorDirections(Point(0, 0, 1)));
    // The same object is reused by all the blocks, so each call must also reset the flags left by
    // the one before.
    qnvUnitCircleSegment arc;
    {
        SCOPED_TRACE("a move along the axis: full against it, empty along it");
        // The return value is true only for a partial arc with valid ends. For a full or empty one
        // it is false and the flag in arc tells which.
        EXPECT_FALSE(c.GetVisibleArc(Move(Point(0, 0, -3), Point(0, 0, 1)), arc));
        EXPECT_TRUE(arc.full);
        EXPECT_FALSE(c.GetVisibleArc(Move(Point(0, 0, 3), Point(0, 0, 1)), arc));
        EXPECT_TRUE(arc.empty);
    }
    {
        SCOPED_TRACE("a move perpendicular to the axis: the half circle about the move");
        const Point m = Unit(0.6f, 0.8f, 0.0f);
        // The move has length 2 while the expected ends lie on the unit circle: only its direction
        // may count. The ends are the move turned by +90 and -90 degrees, start first.
        EXPECT_TRUE(c.GetVisibleArc(Move(Point(m.x * 2, m.y * 2, 0), Point(0, 0, 1)), arc));
        const float b = 0.6f, cc = 0.8f;
        EXPECT_NEAR(arc.start.x, -cc, 1e-6f);
        EXPECT_NEAR(arc.start.y, b, 1e-6f);
        EXPECT_NEAR(arc.end.x, cc, 1e-6f);
        EXPECT_NEAR(arc.end.y, -b, 1e-6f);
    }
    {
        SCOPED_TRACE("a move steeper than the surface: full when it descends, else empty");
        // The move falls 10 for each 1 sideways against a slope of 1, so even the side turned away
        // from the sideways motion still faces it. Rising as steeply, no part does.
        EXPECT_FALSE(c.GetVisibleArc(Move(Unit(0.1f, 0, -1), Point(0, 0, 1)), arc));
        EXPECT_TRUE(arc.full);
        EXPECT_FALSE(c.GetVisibleArc(Move(Unit(0.1f, 0, 1), Point(0, 0, 1)), arc));
        EXPECT_TRUE(arc.empty);
    }
    {
        SCOPED_TRACE("a rising move less steep than the surface: less than half");
        // The ends satisfy cos phi = slope * rise / horizontal travel = 1 * 0.5 / 1, so phi is 60
        // degrees to either side of +x and y is the root of 0.75.
        EXPECT_TRUE(c.GetVisibleArc(Move(Unit(1, 0, 0.5f), Point(0, 0, 1)), arc));
        // Forward along +x lies inside; g = 0.5 moves both ends towards it.
        EXPECT_NEAR(arc.start.x, 0.5f, 1e-6f);
        EXPECT_NEAR(arc.end.x, 0.5f, 1e-6f);
        EXPECT_NEAR(arc.start.y, std::sqrt(0.75f), 1e-6f);
        EXPECT_NEAR(arc.end.y, -std::sqrt(0.75f), 1e-6f);
    }
    {
        SCOPED_TRACE("a flat ring: full when the move points along the axis, else empty");
        // A flat ring has the same normal all round, so a partial arc cannot occur. The sign of
        // the move's axial part alone decides, although its sideways part is twice as large.
        qnvCone ring(1.0f, 2.0f, 0.0f);
        ring.SetPosition(Point(0, 0, 0), qnvUnitVectorDirections(Point(0, 0, 1)));
        EXPECT_FALSE(ring.GetVisibleArc(Move(Unit(1, 0, 0.5f), Point(0, 0, 1)), arc));
        EXPECT_TRUE(arc.full);
        EXPECT_FALSE(ring.GetVisibleArc(Move(Unit(1, 0, -0.5f), Point(0, 0, 1)), arc));
        EXPECT_TRUE(arc.empty);
    }
}

TEST(ConeRecord, ConeSurfaceTerms)
{
    {
        SCOPED_TRACE("vertical axis");
        qnvCone c(1.0f, 2.0f, 1.0f);
        c.SetPosition(Point(0, 0, 0), qnvUnitVectorDirections(Point(0, 0, 1)));
        // The surface is built from a cone that has already been placed, since its terms depend on
        // the apex and the rotation.
        const qnvConeSurface s(c);
        EXPECT_EQ(s.fieldDirection[0], 0.0f);
        EXPECT_EQ(s.fieldDirection[1], 0.0f);
        EXPECT_EQ(s.fieldDirection[2], 1.0f);
        // For a vertical line the cone equation x^2 + y^2 - slope^2 z^2 has the leading
        // coefficient 0 - 1 * 1 = -1. It is not zero, so the equation stays quadratic.
        EXPECT_EQ(s.quadraticCoefficient, -1.0f);
        EXPECT_FALSE(s.isLinear);
        // In (-b - root) / a a negative a makes the minus root the higher one. The line also meets
        // the mirrored cone beyond the apex, and for an upward axis the higher crossing is the
        // real surface.
        EXPECT_TRUE(s.useMinusRoot);
        EXPECT_EQ(s.normalSign, 1.0f);
        // The reference is the height of the small end, not that of the apex at -1.
        EXPECT_EQ(s.referenceHeight, 0.0f);
    }
    {
        SCOPED_TRACE("pointing down: the other root, the normal turned");
        qnvCone c(1.0f, 2.0f, 1.0f);
        c.SetPosition(Point(0, 0, 5), qnvUnitVectorDirections(Point(0, 0, -1)));
        const qnvConeSurface s(c);
        // With the axis down the real surface lies below the apex, so the lower crossing is
        // needed, which for a negative a is the plus root. The reference stays at the small end,
        // 5, although the apex is at 6.
        EXPECT_FALSE(s.useMinusRoot);
        EXPECT_EQ(s.normalSign, -1.0f);
        EXPECT_EQ(s.referenceHeight, 5.0f);
    }
    {
        SCOPED_TRACE("horizontal axis: a >= 0, the lower root");
        qnvCone c(1.0f, 2.0f, 4.0f);
        c.SetPosition(Point(0, 0, 0), qnvUnitVectorDirections(Point(1, 0, 0)));
        const qnvConeSurface s(c);
        // The vertical is now perpendicular to the axis and the coefficient positive, so the minus
        // root is the lower crossing, the underside of the lying cone. The slope is 1 / 4 here,
        // but the axial part it multiplies is 0.
        EXPECT_GT(s.quadraticCoefficient, 0.0f);
        EXPECT_TRUE(s.useMinusRoot);
        EXPECT_EQ(s.normalSign, 1.0f);
    }
}
} // namespace
} // namespace cone_record_test
