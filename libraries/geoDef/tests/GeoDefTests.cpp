/*
 * Tests the geometry definitions with hand-computed values: arcs built from a bulge, the
 * orthogonal helper, the stored base values, coordinate frames and placed geometries. The arc
 * tests go through CreateArcFromBulge and then evaluate points on the result, so radius, sweep and
 * frame are checked together. Refusals are compared by message text. Two counting visitors record
 * which overload a geometry dispatches to.
 */
#include <testsupport/GeometryBuilders.h>

#include <geoDef/qnGeoDef.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace geo_def_tests
{
namespace
{
using geometry_test::ExpectRootMessage;
using geometry_test::ExpectXyzNear;
using V = mathdef::qnTVector3<double>;
using CS = geoDef::qnTAbstractCoordSystem3d<double>;
using Link = misc::qnAutoPointer<geoDef::qnTCoordSystemLink<CS>>;
using Arc = geoDef::qnTArcCircle<double, CS>;
using Helix = geoDef::qnTHelix<double, CS>;

// The cast is to a reference, so a frame of another type throws std::bad_cast instead of giving a
// null to check. The result refers into the arc's frame and must not outlive it.
const geoDef::qnTijCoordSystem3d<double>& PlaneFrame(const Arc& arc)
{
    return dynamic_cast<const geoDef::qnTijCoordSystem3d<double>&>(*arc.GetCoordSystem());
}

TEST(ArcFromBulgeTest, HalfCircle)
{
    // With chord 2 and bulge 1 the radius is 2 / 4 * (1 + 1) = 1 and the centre falls on the
    // chord's midpoint. The end is then opposite the start and cannot fix the j axis, so the frame
    // is built from the arc's middle point (0,1,0).
    const Arc arc = geoDef::CreateArcFromBulge(V(1, 0, 0), V(-1, 0, 0), V(0, 0, 1), 1.0, Link());
    EXPECT_DOUBLE_EQ(arc.GetBaseGeometry().GetRadius(), 1.0);
    EXPECT_EQ(arc.GetBaseGeometry().GetStartAngle(), 0.0);
    EXPECT_DOUBLE_EQ(arc.GetBaseGeometry().GetSweepAngle(), misc::kPi);
    const auto& frame = PlaneFrame(arc);
    ExpectXyzNear(frame.GetOrigin(), V(0, 0, 0));
    ExpectXyzNear(frame.GetI(), V(1, 0, 0));
    ExpectXyzNear(frame.GetJ(), V(0, 1, 0));
    ExpectXyzNear(arc.GetPoint(misc::kPi / 2), V(0, 1, 0));
    ExpectXyzNear(arc.GetPoint(misc::kPi), V(-1, 0, 0));
    EXPECT_TRUE(arc.GetLink().IsNull());
}

TEST(ArcFromBulgeTest, HalfBulge)
{
    // The radius is 2 / (4 * 0.5) * (0.25 + 1) = 1.25. The centre lies (2 - 0.5) * 0.25 * 2 = 0.75
    // below the chord, so the top of the arc is at -0.75 + 1.25 = 0.5.
    const Arc arc = geoDef::CreateArcFromBulge(V(1, 0, 0), V(-1, 0, 0), V(0, 0, 1), 0.5, Link());
    const double sweep = arc.GetBaseGeometry().GetSweepAngle();
    EXPECT_DOUBLE_EQ(arc.GetBaseGeometry().GetRadius(), 1.25);
    EXPECT_DOUBLE_EQ(sweep, 4.0 * std::atan(0.5));
    EXPECT_NEAR(sweep, 1.8546, 1e-4);
    ExpectXyzNear(arc.GetCoordSystem()->GetOrigin(), V(0, -0.75, 0));
    ExpectXyzNear(arc.GetPoint(sweep / 2), V(0, 0.5, 0));
    ExpectXyzNear(arc.GetPoint(sweep), V(-1, 0, 0));
}

struct BulgeCase
{
    V start;
    V end;
    V normal;
    double bulge;
};

// Every arc runs from the start to the end, counter-clockwise about the
// normal for a positive bulge and clockwise for a negative one.
TEST(ArcFromBulgeTest, EveryArcReachesItsEndPoint)
{
    const V tiltedNormal = V(1, 1, 1).GetNormalized();
    // Start and end in the tilted plane through the origin.
    const V tiltedStart(1, -1, 0), tiltedEnd(0, 2, -2);
    // The bulge of 0.0 would be refused; the loop overwrites it before use. Each chord must be
    // perpendicular to its normal: in the tilted case start - end is (1,-3,2), whose components
    // sum to 0.
    BulgeCase cases[] = {
        {V(1, 0, 0), V(-1, 0, 0), V(0, 0, 1), 0.0},
        {V(1, 0, 0), V(-1, 0, 0), V(0, 0, -1), 0.0},
        {V(2, 3, 1), V(5, -1, 1), V(0, 0, 1), 0.0},
        {tiltedStart, tiltedEnd, tiltedNormal, 0.0},
    };
    // Values below, at and above 1 in magnitude give sweeps below, at and above half a turn, in
    // both directions, so each way of choosing the j axis is exercised.
    const double bulges[] = {0.2, 0.5, 1.0, 2.0, 5.0, -0.2, -0.5, -1.0, -2.0, -5.0};
    // The case is taken by value, so setting its bulge leaves the table unchanged.
    for (BulgeCase c : cases)
        for (double bulge : bulges)
        {
            c.bulge = bulge;
            SCOPED_TRACE(::testing::Message() << "bulge " << bulge << " normal " << c.normal.x << ","
                                              << c.normal.y << "," << c.normal.z);
            const Arc arc = geoDef::CreateArcFromBulge(c.start, c.end, c.normal, c.bulge, Link());
            const double sweep = arc.GetBaseGeometry().GetSweepAngle();
            const double radius = arc.GetBaseGeometry().GetRadius();
            // Rounding errors grow with the size of the circle, so the tolerance does too. The
            // chord of length 5 with bulge 0.2 has radius 6.5, for example.
            const double scale = 1e-12 * (1.0 + radius);
            ExpectXyzNear(arc.GetPoint(0.0), c.start, 10 * scale);
            ExpectXyzNear(arc.GetPoint(sweep), c.end, 10 * scale);
            EXPECT_EQ(sweep > 0.0, bulge > 0.0);

            const auto& frame = PlaneFrame(arc);
            EXPECT_NEAR(frame.GetI().Dot(frame.GetJ()), 0.0, 1e-12);
            EXPECT_NEAR(frame.GetJ().GetLength(), 1.0, 1e-12);
            // The frame turns counter-clockwise about the normal; the sign of the sweep gives the direction.
            EXPECT_GT(frame.GetI().Cross(frame.GetJ()).Dot(c.normal), 0.0);
            // A negative bulge takes the rest of the circle of the positive one, so the middle of
            // the arc lies |bulge| or 1/|bulge| half chords away from the chord.
            const V chordMiddle = (c.start + c.end) * 0.5;
            const double halfChord = (c.end - c.start).GetLength() / 2;
            // With a half chord of 1, bulge 0.5 gives 0.5 and bulge -0.5 gives 2, and the two add
            // up to the diameter 2.5.
            const double sagitta = bulge > 0 ? bulge * halfChord : halfChord / -bulge;
            EXPECT_NEAR((arc.GetPoint(sweep / 2) - chordMiddle).GetLength(), sagitta, 10 * scale);
            EXPECT_NEAR(std::fabs(sweep),
                        bulge > 0 ? 4 * std::atan(bulge) : 2 * misc::kPi - 4 * std::atan(-bulge), 1e-12);
        }
}

TEST(ArcFromBulgeTest, Refusals)
{
    // The end is lifted by 0.1 along the normal, far beyond the tolerance of 1e-12.
    ExpectRootMessage([] { geoDef::CreateArcFromBulge(V(1, 0, 0), V(-1, 0, 0.1), V(0, 0, 1), 1.0, Link()); },
                      L"start and end point must be in the same plane defined by normalToPlane");
    ExpectRootMessage([] { geoDef::CreateArcFromBulge(V(1, 0, 0), V(-1, 0, 0), V(0, 0, 1), 0.0, Link()); },
                      L"Zero bulge factor not allowed");
    // Not exactly zero, but its magnitude is below the tolerance of 1e-12, so it is refused like
    // zero.
    ExpectRootMessage([] { geoDef::CreateArcFromBulge(V(1, 0, 0), V(-1, 0, 0), V(0, 0, 1), -1e-13, Link()); },
                      L"Zero bulge factor not allowed");
}

TEST(GeoDefHelpersTest, OrthogonalOnBase)
{
    ExpectRootMessage([] { geoDef::GetOrthogonalOnBase(V(1, 0, 0), V(2, 0, 0)); },
                      L"Can not build orthogonal vector on base");
    // Opposite directions are refused like equal ones, because either way nothing of the vector is
    // left once its part along the base is removed.
    ExpectRootMessage([] { geoDef::GetOrthogonalOnBase(V(1, 0, 0), V(-3, 0, 0)); },
                      L"Can not build orthogonal vector on base");
    // Removing the part along the base leaves (1,1,0) - (1,0,0) = (0,1,0).
    ExpectXyzNear(geoDef::GetOrthogonalOnBase(V(1, 0, 0), V(1, 1, 0)), V(0, 1, 0));
    // This vector is already perpendicular, so it comes back merely normalised.
    ExpectXyzNear(geoDef::GetOrthogonalOnBase(V(2, 0, 0), V(0, 0, 3)), V(0, 0, 1));
    ExpectXyzNear(geoDef::GetOrthogonalOnBase(V(0, 1, 0), V(1, 1, 1)), V(1, 0, 1).GetNormalized());
}

TEST(GeoDefBasesTest, StoredValues)
{
    EXPECT_EQ(geoDef::qnTSphereBase<double>(2.5).GetRadius(), 2.5);
    EXPECT_EQ(geoDef::qnTSphereBase<double>(0.0).GetRadius(), 0.0);
    // A negative radius is stored as zero rather than refused.
    EXPECT_EQ(geoDef::qnTSphereBase<double>(-1.0).GetRadius(), 0.0);
    const geoDef::qnTTorusBase<double> torus(5.0, 1.0);
    EXPECT_EQ(torus.GetFirstRadius(), 5.0);
    EXPECT_EQ(torus.GetSecondRadius(), 1.0);
    const geoDef::qnTHelixBase<double> helix(2.0, 3.0, 0.5); // radius, sweep, height factor
    EXPECT_EQ(helix.GetRadius(), 2.0);
    EXPECT_EQ(helix.GetSweepAngle(), 3.0);
    EXPECT_EQ(helix.GetHeightFactor(), 0.5);
}

TEST(CoordSystemTest, FullAndPlaneFrames)
{
    // The axes are turned a quarter about z, so swapped or missing axes change the results. The
    // local point (1,1,1) maps to (1,2,3) + (0,1,0) + (-1,0,0) + (0,0,1) = (0,3,4).
    const geoDef::qnTijkCoordSystem3d<double> full(V(1, 2, 3), V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1));
    EXPECT_EQ(full.ToGlobal(V(1, 1, 1)), V(0, 3, 4));
    // The sum of (p.e) e over the axes, minus the origin.
    EXPECT_EQ(full.ProjectOntoAxes(V(4, 5, 6)), V(3, 3, 3));

    const geoDef::qnTijCoordSystem3d<double> plane(V(1, 0, 0), V(1, 0, 0), V(0, 1, 0));
    // A plane frame has no third axis, so the local 100 has no effect: (1,0,0) + 2i + 3j =
    // (3,3,0).
    EXPECT_EQ(plane.ToGlobal(V(2, 3, 100)), V(3, 3, 0));
    EXPECT_EQ(plane.ProjectOntoAxes(V(4, 5, 6)), V(3, 5, 0));

    const misc::qnAutoPointer<CS> clone = full.Clone();
    EXPECT_EQ(clone.GetRefCount(), 1);
    EXPECT_NE(clone.Get(), &full);
    EXPECT_EQ(clone->GetOrigin(), V(1, 2, 3));
    // Moving the clone must leave the source where it was, which shows that the origin is not
    // shared.
    clone->SetOrigin(V(0, 0, 0));
    EXPECT_EQ(full.GetOrigin(), V(1, 2, 3));
    EXPECT_EQ(dynamic_cast<const geoDef::qnTijkCoordSystem3d<double>&>(*clone).GetI(), V(0, 1, 0));
    // The temporary clone dies at the end of this statement, so its type is tested here and the
    // pointer is not kept.
    EXPECT_NE(dynamic_cast<const geoDef::qnTijCoordSystem3d<double>*>(plane.Clone().Get()), nullptr);
}

// Counts calls per overload; in the test below a helix must arrive as three-dimensional and an arc
// as two-dimensional.
class RecordingDimensionVisitor : public geoDef::qnTGeometryDimensionVisitor<double, CS>
{
public:
    void Visit(const geoDef::qnTGeometry3d<double, CS>&) override { ++threeD; }
    void Visit(const geoDef::qnTGeometry2d<double, CS>&) override { ++twoD; }
    int threeD = 0;
    int twoD = 0;
};

// The kinds the test does not use share one counter, so a dispatch to a wrong overload leaves it
// above zero.
class RecordingKindVisitor : public geoDef::qnTGeometryKindVisitor<double, CS>
{
public:
    void Visit(const geoDef::qnTSphere<double, CS>&) override { ++other; }
    void Visit(const geoDef::qnTTorus<double, CS>&) override { ++other; }
    void Visit(const Helix&) override { ++helices; }
    void Visit(const geoDef::qnTBarrel<double, CS>&) override { ++other; }
    void Visit(const geoDef::qnTBox<double, CS>&) override { ++other; }
    void Visit(const geoDef::qnTCircle<double, CS>&) override { ++other; }
    void Visit(const Arc&) override { ++arcs; }
    int helices = 0;
    int arcs = 0;
    int other = 0;
};

TEST(PlacedGeometryTest, HelixPointsAndDispatch)
{
    const misc::qnAutoPointer<CS> frame(
        new geoDef::qnTijkCoordSystem3d<double>(V(1, 1, 1), V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1)));
    const Link link(new geoDef::qnTCoordSystemLink<CS>());
    Helix helix(geoDef::qnTHelixBase<double>(2.0, 4 * misc::kPi, 0.5), frame, link);
    ExpectXyzNear(helix.GetPoint(0.0), V(1, 3, 1)); // origin + r i
    // At a quarter turn the point is the origin plus 2j, which is (-1,1,1), raised along k by the
    // height factor times the angle, 0.5 * pi / 2.
    ExpectXyzNear(helix.GetPoint(misc::kPi / 2), V(-1, 1, 1 + 0.25 * misc::kPi));
    EXPECT_EQ(&helix.GetBase(), &helix.GetBaseGeometry());

    RecordingDimensionVisitor dims;
    RecordingKindVisitor kinds;
    helix.Accept(dims);
    // The cast selects the const overload of Accept, while the call before it uses the non-const
    // one.
    static_cast<const Helix&>(helix).Accept(kinds);
    const Arc arc = geoDef::CreateArcFromBulge(V(1, 0, 0), V(-1, 0, 0), V(0, 0, 1), 1.0, Link());
    arc.Accept(dims);
    arc.Accept(kinds);
    EXPECT_EQ(dims.threeD, 1);
    EXPECT_EQ(dims.twoD, 1);
    EXPECT_EQ(kinds.helices, 1);
    EXPECT_EQ(kinds.arcs, 1);
    EXPECT_EQ(kinds.other, 0);

    // A copy has a frame of its own and shares the link.
    const Helix copy(helix);
    EXPECT_NE(copy.GetCoordSystem().Get(), helix.GetCoordSystem().Get());
    EXPECT_EQ(copy.GetLink().Get(), link.Get());
    ExpectXyzNear(copy.GetPoint(misc::kPi / 2), helix.GetPoint(misc::kPi / 2));

    // Construction without a frame succeeds; the error comes when a point is requested, since that
    // needs the frame.
    const Helix unplaced(geoDef::qnTHelixBase<double>(1.0, 1.0, 1.0), misc::qnAutoPointer<CS>(), Link());
    ExpectRootMessage([&] { unplaced.GetPoint(0.0); }, L"Accessing QN_NULL pointer");
}
} // namespace
} // namespace geo_def_tests
