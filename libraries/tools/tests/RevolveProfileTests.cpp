// Revolution of profiles: step counts from the chord tolerance, the three
// axis modes, point dropping on the axis and the 2D-to-3D conversion.
#include <testsupport/GeometryBuilders.h>

#include <tools/qnRevolveProfileSrv.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace revolve_profile_tests
{
using namespace cadcam;

namespace
{
using geometry_test::ErrorMessage;
using geometry_test::ExpectXyzNear;
using P3 = qnTPoint3d<double>;
using Srv = qnRevolveProfileSrv<double>;
using misc::kPi;

// The points are added in the order given, and every call builds a fresh polyline, so one test
// cannot change the profile of another.
Srv::PolyLinePointer Profile(const std::vector<P3>& points)
{
    Srv::PolyLinePointer profile(new qn3dPolyLine<double>());
    for (const P3& p : points)
        profile->AddPoint(p);
    return profile;
}

} // namespace

TEST(RevolveProfile, StepCountFollowsTheChordTolerance)
{
    // Each row gives the |x| of one profile point, the chord tolerance and the step count both
    // scalar types must reach.
    struct Case
    {
        double radius;
        double tolerance;
        int steps;
    };
    // The smaller of A and B wins. B is the circumference over the tolerance: 2 * pi * 10 / 1 =
    // 62.8, cut to 62, which loses to A = 30. Two fixed limits frame this: 10 steps once the
    // tolerance reaches the radius, and 360 at the top.
    const Case cases[] = {
        {10.0, 0.01, 350},   // A = 350 below B = 6283
        {10.0, 1.0, 30},     // A = 30 below B = 62
        {10.0, 20.0, 10},    // radius within the tolerance
        {10.0, 10.0, 10},    // radius equal to the tolerance
        {1000.0, 1e-4, 360}, // capped
        {-10.0, 1.0, 30},    // the largest |x| counts
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tolerance);
        const Srv srv(c.tolerance);
        // The two points on the axis have x = 0 and add nothing to the largest radius, so the
        // middle point alone decides the count.
        EXPECT_EQ(srv.GetStepCount(Profile({P3(0, 0, 0), P3(c.radius, 0, 1), P3(0, 0, 2)})), c.steps);
        // The float instance has to reach the same counts, although 0.01 and 1e-4 are rounded
        // differently there. One point is enough, since the count depends on the largest |x| and
        // not on the shape.
        const qnRevolveProfileSrv<float> floatSrv(static_cast<float>(c.tolerance));
        qnRevolveProfileSrv<float>::PolyLinePointer floatProfile(new qn3dPolyLine<float>());
        floatProfile->AddPoint(qnTPoint3d<float>(static_cast<float>(c.radius), 0.0f, 0.0f));
        EXPECT_EQ(floatSrv.GetStepCount(floatProfile), c.steps);
    }
}

TEST(RevolveProfile, RefusesProfilesOnTheAxisAndZeroTolerance)
{
    // Both points have y above 0, yet the profile is refused: the radius is taken from x, which is
    // 0 for both.
    EXPECT_EQ(ErrorMessage(
                  [] {
                      Srv(0.1).GetStepCount(Profile({P3(0, 1, 0), P3(0, 2, 0)}));
                  }),
              L"Profile could not be revolved. ( maxRadius = 0)");
    EXPECT_EQ(ErrorMessage([] { Srv(0.0).GetStepCount(Profile({P3(1, 1, 0)})); }),
              L"Profile could not be revolved.(tolerance = 0)");
    // The float literal is widened to double here and accepted. The same 1e-7 handed to the float
    // instance below counts as zero, so the limit for a zero tolerance depends on the scalar type.
    EXPECT_EQ(ErrorMessage([] { Srv(1e-7f).GetStepCount(Profile({P3(1, 1, 0)})); }), geometry_test::kNoError);
    EXPECT_EQ(ErrorMessage(
                  []
                  {
                      qnRevolveProfileSrv<float>::PolyLinePointer p(new qn3dPolyLine<float>());
                      p->AddPoint(qnTPoint3d<float>(1, 1, 0));
                      qnRevolveProfileSrv<float>(1e-7f).GetStepCount(p);
                  }),
              L"Profile could not be revolved.(tolerance = 0)");
    // A null profile has to end in an exception with this text, not in a crash.
    Srv::PolyLineList result;
    EXPECT_EQ(ErrorMessage([&] { Srv(0.1).RevolveProfile(Srv::PolyLinePointer(), result, false, 2, false); }),
              L"Accessing QN_NULL pointer");
}

TEST(RevolveProfile, AxisModesTurnTheRevolvedCoordinate)
{
    // Tolerance 20 over radius 10 gives 10 steps; step 1 turns by 36 degrees.
    const double c = std::cos(2.0 * kPi / 10.0);
    const double s = std::sin(2.0 * kPi / 10.0);
    // The turned coordinate is x in modes 2 and 1, and y in mode 0. Mode 2 puts the height in z,
    // taken from y = 4 or, with useZ, from z = 7. Modes 1 and 0 put the sine part in z, so the
    // point's own z is lost.
    struct Case
    {
        int mode;
        bool useZ;
        P3 expected;
    };
    // Three different coordinates let a swapped axis show up in the result.
    const P3 p(10.0, 4.0, 7.0);
    const Case cases[] = {
        {2, false, P3(10 * c, 10 * s, 4)},
        {2, true, P3(10 * c, 10 * s, 7)},
        {1, false, P3(10 * c, 4, 10 * s)},
        {0, false, P3(10, 4 * c, 4 * s)},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.mode);
        Srv::PolyLineList result;
        Srv(20.0).RevolveProfile(Profile({p}), result, false, k.mode, k.useZ);
        ASSERT_EQ(result.size(), 10u);
        // The second copy is compared because the first stands at angle 0, where the sine is 0 and
        // a wrong turning direction would go unnoticed.
        ExpectXyzNear((*std::next(result.begin()))->GetPoints().front(), k.expected);
    }
}

TEST(RevolveProfile, AppendsOneCopyPerStepAtEvenAngles)
{
    Srv::PolyLineList result;
    // A polyline already in the list shows that the call appends and does not clear: 1 + 30 steps
    // = 31. The loop below therefore starts at the second entry.
    result.push_back(Profile({P3(1, 1, 1)}));
    const Srv::PolyLinePointer profile = Profile({P3(0, 0, 0), P3(10, 0, 0), P3(10, 5, 0), P3(0, 5, 0)});
    Srv(1.0).RevolveProfile(profile, result, false, 2, false);
    ASSERT_EQ(result.size(), 31u);
    int i = 0;
    for (auto it = std::next(result.begin()); it != result.end(); ++it, ++i)
    {
        const qn3dPolyLine<double>::Points& points = (*it)->GetPoints();
        ASSERT_EQ(points.size(), 4u);
        // Copies run from step 0 to step 29, so the last stands at 348 degrees. The full turn is
        // not repeated as a closing copy.
        const double a = i * 2.0 * kPi / 30.0;
        ExpectXyzNear(points[0], P3(0, 0, 0));
        ExpectXyzNear(points[1], P3(10 * std::cos(a), 10 * std::sin(a), 0));
        ExpectXyzNear(points[2], P3(10 * std::cos(a), 10 * std::sin(a), 5));
        ExpectXyzNear(points[3], P3(0, 0, 5));
    }
}

TEST(RevolveProfile, CoincidentRotatedPointsAreDropped)
{
    // In mode 2 without z, (0, 0, 3) and (0, 0, 9) both land on (0, 0, 0).
    const Srv::PolyLinePointer profile = Profile({P3(5, 0, 0), P3(0, 0, 3), P3(0, 0, 9)});
    // With the third argument false, a copy that loses a point is still stored: three points
    // become two, (5c, 5s, 0) and the origin.
    Srv::PolyLineList kept;
    Srv(20.0).RevolveProfile(profile, kept, false, 2, false);
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_EQ(kept.front()->size(), 2u);

    // With the third argument true, the loss of a point leaves the result empty, and no error is
    // raised.
    Srv::PolyLineList same;
    Srv(20.0).RevolveProfile(profile, same, true, 2, false);
    EXPECT_TRUE(same.empty());

    // Taking the height from z keeps 3 and 9 apart, so no point is lost and all ten copies are
    // stored even with the flag true.
    Srv::PolyLineList withZ;
    Srv(20.0).RevolveProfile(profile, withZ, true, 2, true);
    EXPECT_EQ(withZ.size(), 10u);
}

TEST(RevolveProfile, To3dPolyLineDropsRepeatedPoints)
{
    // (1e-13, 0) repeats the origin and goes, while (1, 2.5) stays although it shares x with its
    // neighbour. Four points become three, each with z = 0.
    qn2dPolyLine<double> polyLine;
    for (const qnTPoint2d<double>& p : {qnTPoint2d<double>(0, 0), qnTPoint2d<double>(1e-13, 0),
                                        qnTPoint2d<double>(1, 2), qnTPoint2d<double>(1, 2.5)})
        polyLine.PushBackPoint(p);
    const Srv::PolyLinePointer result = Srv::To3dPolyLine(polyLine);
    ASSERT_EQ(result->size(), 3u);
    ExpectXyzNear(result->GetPoints()[1], P3(1, 2, 0));
    ExpectXyzNear(result->GetPoints()[2], P3(1, 2.5, 0));

    // In float a gap of 1e-7 already counts as a repeat, so three points become two.
    qn2dPolyLine<float> floatLine;
    for (const qnTPoint2d<float>& p :
         {qnTPoint2d<float>(0, 0), qnTPoint2d<float>(1e-7f, 0), qnTPoint2d<float>(1, 0)})
        floatLine.PushBackPoint(p);
    EXPECT_EQ(qnRevolveProfileSrv<float>::To3dPolyLine(floatLine)->size(), 2u);
}
} // namespace revolve_profile_tests
