/*
 * Checks a visitor that reads origin and three axes out of a coordinate frame, and the function
 * that builds a helix over an arc. The getter copies a full frame, completes a plane frame with a
 * cross product, and throws for frames that cannot supply three axes. The helix tests then check
 * that the new curve has a full frame of its own, follows the arc when seen along k, and rises in
 * proportion to the angle.
 */
#include <testsupport/GeometryBuilders.h>

#include <moves/qnTCSijkGetter.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// The one-axis and plain frames have a visitor slot but no class in the
// system; these empty stand-ins only give the getter something to be handed.
namespace geoDef
{
// An explicit specialisation has to be declared before anything makes the compiler instantiate the
// template for double, so these stay ahead of the tests.
template <> class qnTiCoordSystem3d<double>
{
};
template <> class qnTCoordSystem3d<double>
{
};
} // namespace geoDef

namespace qn_tc_sijk_getter_tests
{

namespace
{
using geometry_test::ExpectRootMessage;
using geometry_test::ExpectXyzNear;
using V = mathdef::qnTVector3<double>;
using CS = geoDef::qnTAbstractCoordSystem3d<double>;
using Getter = geoDef::qnTCSijkGetter<double>;
using Link = misc::qnAutoPointer<geoDef::qnTCoordSystemLink<CS>>;

// A frame kind the getter does not know: it is visited as the abstract frame.
class OtherFrame : public CS
{
public:
    // Both conversions return their argument unchanged and ignore m_origin; the tests need this
    // class only for its kind.
    V ProjectOntoAxes(const V& p) const override { return p; }
    V ToGlobal(const V& local) const override { return local; }
    misc::qnAutoPointer<CS> Clone() const override { return misc::qnAutoPointer<CS>(new OtherFrame(*this)); }
    void Accept(geoDef::qnTCSGetter3dIntf<double>& visitor) override
    {
        // The cast picks the overload for the abstract frame, which is how a kind without a slot
        // of its own reaches the visitor.
        visitor.Visit(static_cast<const CS&>(*this));
    }
    void Accept(geoDef::qnTCSGetter3dIntf<double>& visitor) const override
    {
        visitor.Visit(static_cast<const CS&>(*this));
    }
    void SetOrigin(const V& origin) override { m_origin = origin; }
    const V& GetOrigin() const override { return m_origin; }

private:
    V m_origin;
};

TEST(CSijkGetterTest, FullFrameIsCopied)
{
    // The axes are permuted so that no axis sits in its usual place. A getter that mixed them up
    // or fell back to x, y, z would fail.
    const geoDef::qnTijkCoordSystem3d<double> frame(V(1, 2, 3), V(0, 1, 0), V(0, 0, 1), V(1, 0, 0));
    Getter getter;
    frame.Accept(getter);
    EXPECT_EQ(getter.origin, V(1, 2, 3));
    EXPECT_EQ(getter.i, V(0, 1, 0));
    EXPECT_EQ(getter.j, V(0, 0, 1));
    EXPECT_EQ(getter.k, V(1, 0, 0));
}

TEST(CSijkGetterTest, PlaneFrameGetsTheCrossProduct)
{
    const struct
    {
        V i, j, k;
    } cases[] = {{V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)}, {V(2, 0, 0), V(0, 3, 0), V(0, 0, 6)}};
    // The third axis is i cross j without normalising: (2, 0, 0) cross (0, 3, 0) is (0, 0, 6).
    // Code that needs a unit k must scale it itself.
    for (const auto& c : cases)
    {
        geoDef::qnTijCoordSystem3d<double> frame(V(4, 5, 6), c.i, c.j);
        Getter getter;
        frame.Accept(getter); // the non-const form
        EXPECT_EQ(getter.origin, V(4, 5, 6));
        EXPECT_EQ(getter.i, c.i);
        EXPECT_EQ(getter.j, c.j);
        EXPECT_EQ(getter.k, c.k);
    }
}

TEST(CSijkGetterTest, FramesWithoutThreeAxesAreRefused)
{
    Getter getter;
    // Marker values: a refused visit must throw before it writes, so they are still there at the
    // end.
    getter.origin = V(7, 7, 7);
    getter.k = V(0, 0, 9);
    ExpectRootMessage([&] { getter.Visit(geoDef::qnTiCoordSystem3d<double>()); },
                      L"Unable to get Helix coordinates from an qnTiCoordSystem3d");
    ExpectRootMessage([&] { getter.Visit(geoDef::qnTCoordSystem3d<double>()); },
                      L"Unable to get Helix coordinates from an qnTCoordSystem3d");
    const OtherFrame other;
    ExpectRootMessage([&] { other.Accept(getter); }, L"Unable to get coordinates from an abstract class");
    EXPECT_EQ(getter.origin, V(7, 7, 7));
    EXPECT_EQ(getter.k, V(0, 0, 9));
}

TEST(HelixFromArcTest, HalfCircleArc)
{
    // A bulge is the tangent of a quarter of the sweep, so 1.0 means 4 * atan(1) = pi. The chord
    // of length 2 is then the diameter, which gives radius 1 and a centre at the origin.
    const auto arc = geoDef::CreateArcFromBulge(V(1, 0, 0), V(-1, 0, 0), V(0, 0, 1), 1.0, Link());
    const Link link(new geoDef::qnTCoordSystemLink<CS>());
    const auto helix = geoDef::CreateHelixFromArc(arc, 0.5, link);
    EXPECT_DOUBLE_EQ(helix.GetBaseGeometry().GetRadius(), 1.0);
    EXPECT_DOUBLE_EQ(helix.GetBaseGeometry().GetSweepAngle(), misc::kPi);
    EXPECT_EQ(helix.GetBaseGeometry().GetHeightFactor(), 0.5);
    EXPECT_EQ(helix.GetLink().Get(), link.Get());

    // The cast to a reference throws if the helix got a plane frame, so the test fails here and
    // does not read a missing k.
    const auto& frame = dynamic_cast<const geoDef::qnTijkCoordSystem3d<double>&>(*helix.GetCoordSystem());
    ExpectXyzNear(frame.GetOrigin(), V(0, 0, 0));
    ExpectXyzNear(frame.GetI(), V(1, 0, 0));
    ExpectXyzNear(frame.GetJ(), V(0, 1, 0));
    ExpectXyzNear(frame.GetK(), V(0, 0, 1));
    // A frame of its own: the arc keeps its plane frame.
    EXPECT_NE(helix.GetCoordSystem().Get(), arc.GetCoordSystem().Get());

    ExpectXyzNear(helix.GetPoint(0.0), V(1, 0, 0));
    // The height factor is the rise per radian: 0.5 * pi / 2 = 0.25 * pi after a quarter turn.
    ExpectXyzNear(helix.GetPoint(misc::kPi / 2), V(0, 1, 0.25 * misc::kPi));
    ExpectXyzNear(helix.GetPoint(misc::kPi), V(-1, 0, 0.5 * misc::kPi));
}

// The helix over an arc starts at the arc's start and, seen along k, ends at
// its end, for both turning directions.
TEST(HelixFromArcTest, FollowsTheArcForBothBulgeSigns)
{
    const V start(2, 0, 1), end(0, 3, 1), normal(0, 0, 1);
    // The sizes cover less than, exactly and more than a half circle: 0.3 sweeps about 67 degrees
    // and 2.5 about 273.
    for (double bulge : {0.3, 1.0, 2.5, -0.3, -1.0, -2.5})
    {
        SCOPED_TRACE(::testing::Message() << "bulge " << bulge);
        const auto arc = geoDef::CreateArcFromBulge(start, end, normal, bulge, Link());
        const double h = 0.25;
        const auto helix = geoDef::CreateHelixFromArc(arc, h, Link());
        const double sweep = helix.GetBaseGeometry().GetSweepAngle();
        const auto& frame = dynamic_cast<const geoDef::qnTijkCoordSystem3d<double>&>(*helix.GetCoordSystem());
        // The axis k equals the given normal for negative bulges as well, so the turning direction
        // is not expressed by flipping it.
        ExpectXyzNear(frame.GetK(), normal);
        ExpectXyzNear(helix.GetPoint(0.0), start, 1e-11);
        // The rise uses the sweep with its sign, so a negative sweep would lead down along k.
        ExpectXyzNear(helix.GetPoint(sweep), end + frame.GetK() * (h * sweep), 1e-11);
        // With the rise taken away, the helix point must lie on the arc at the same angle. A third
        // of the sweep is not symmetric, so a helix run from the wrong end would be noticed.
        ExpectXyzNear(helix.GetPoint(sweep / 3) - frame.GetK() * (h * sweep / 3), arc.GetPoint(sweep / 3),
                      1e-11);
    }
}
} // namespace
} // namespace qn_tc_sijk_getter_tests
