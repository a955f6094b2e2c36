/*
 * Puts a primitive and an independently described solid through the same motion or position and
 * compares their verdicts on one triangle. The oracle works with samples, so it bounds the answer
 * from two sides: the solid at true size shows contacts the primitive must report, the grown solid
 * shows where a reported contact is believable. A graze that only the grown solid sees passes with
 * either verdict.
 */
#pragma once
// Comparison of the swept-profile kinds with the posed-profile oracle: a
// contact the oracle samples must lie inside the reported interval, and a
// reported contact must be seen by the oracle's grown solid near its ends.
#include "Oracles/RandomGeometry.h"
#include "Oracles/SweptProfileOracle.h"
#include "PrimitiveTestSupport.h"

#include <collprim/model/qnCollPrimitiveGeo.h>

#include <cadcam/qn3dLine.h>
#include <misc/qnException.h>

namespace testprim
{
// Passes only if the line check throws a qnException with code 0 and exactly this text; returning
// normally is a failure.
inline void ExpectLineRefused(cc::qnCollPrimitiveGeo& primitive, const wchar_t* text)
{
    try
    {
        primitive.CheckMain(cadcam::qn3dLine<double>(cadcam::qnTPoint3d<double>(0, 0, 0),
                                                     cadcam::qnTPoint3d<double>(1, 1, 1)));
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_EQ(e.GetMessage(), misc::qnstring(text));
    }
}

struct OracleCase
{
    // Has to make up for the gaps between triangle samples: with a grid of 24, an edge of length 1
    // gets grid points 1/24, about 0.042, apart. Larger triangles need a finer grid or more
    // growth.
    double grow = 0.05;
    int grid = 24;
    // At least 2, since the parameter step is 1 / (samples - 1). The check at rest does not use
    // it.
    int samples = 2000;
    // The height of the solid's frame above the primitive's reference point;
    // the primitive's offset unless set.
    bool ownLift = false;
    // Has no effect while ownLift is false, so a case sets both.
    double lift = 0;
    double Lift(const cc::qnCollPrimitiveGeo& p) const { return ownLift ? lift : p.GetOffset(); }
};

inline void ExpectAgreesMoving(cc::qnCollPrimitiveGeo& primitive, const oracle::RevolvedSolid& solid,
                               const cc::qnCollMotion& m, const oracle::Triangle& t, const OracleCase& c = {})
{
    TestTriangle tri(t);
    primitive.SetMotion(m);
    const cc::qnCheckRes r = primitive.CheckMain(tri.coll);
    ASSERT_FALSE(r.HasException());
    const prof::Bewegung motion =
        oracle::LiftedMotion(m.startPoint, m.startAxis, m.endPoint, m.endAxis, c.Lift(primitive));
    const oracle::TriangleSamples samples(t, c.grid);
    const oracle::SampledContact inner = oracle::SampleProfMotion(motion, solid, samples, 0, c.samples);
    const double step = 1.0 / (c.samples - 1);
    // No sampled contact proves nothing, as a short one can fall between two samples; hence there
    // is no else branch that demands a miss.
    if (inner.any)
    {
        EXPECT_TRUE(r.collides);
        EXPECT_LE(r.start, inner.first + 1e-6);
        EXPECT_GE(r.end, inner.last - 1e-6);
    }
    if (r.collides)
    {
        // With 2000 samples a step is about 0.0005, so the reported interval may reach at most
        // about 0.001 beyond the grown solid's first and last contact.
        const oracle::SampledContact outer =
            oracle::SampleProfMotion(motion, solid, samples, c.grow, c.samples);
        EXPECT_TRUE(outer.any);
        EXPECT_LE(outer.first, r.start + 2 * step);
        EXPECT_GE(outer.last, r.end - 2 * step);
    }
}

inline void ExpectAgreesAtRest(cc::qnCollPrimitiveGeo& primitive, const oracle::RevolvedSolid& solid,
                               const cc::qnCollPosition& p, const oracle::Triangle& t,
                               const OracleCase& c = {})
{
    TestTriangle tri(t);
    primitive.SetPosition(p);
    const cc::qnCheckRes r = primitive.CheckMain(tri.coll);
    ASSERT_FALSE(r.HasException());
    // Equal end points and axes make a motion that stands still, so the pose at 0 is the pose at
    // rest.
    const prof::Bewegung motion = oracle::LiftedMotion(p.point, p.axis, p.point, p.axis, c.Lift(primitive));
    prof::Lage pose;
    motion.lage(0, pose);
    const oracle::TriangleSamples samples(t, c.grid);
    if (samples.Touches(solid, pose, 0))
    {
        EXPECT_TRUE(r.collides);
    }
    if (r.collides)
    {
        EXPECT_TRUE(samples.Touches(solid, pose, c.grow));
    }
}

// A motion of the given travel from `start` whose axis turns by `angle`.
inline cc::qnCollMotion RandomMotion(oracle::RandomGeometry& rng, const cadcam::qnTPoint3d<double>& start,
                                     double travel, double angle)
{
    const cadcam::qnTPoint3d<double> a0 = rng.Turned(cadcam::qnTPoint3d<double>(0, 0, 1), rng.Number(0, 0.3));
    // Without a turn the end axis is an exact copy and nothing is drawn for it, so the travel
    // direction comes from an earlier place in the random sequence than it does with a turn.
    const cadcam::qnTPoint3d<double> a1 = angle > 0 ? rng.Turned(a0, angle) : a0;
    return cc::qnCollMotion(start, start + rng.Unit() * travel, a0, a1);
}
} // namespace testprim
