// Properties every revolved kind's profile must have, checked with the oracle
// of the test support over the default and the dimensioned tools, in
// millimetres and in inches, exact (t = 0) and shrunk.
#include "ApproximationTestSupport.h"
#include "ToolCases.h"

#include <gtest/gtest.h>

#include <misc/qnConstants.h>

#include <cmath>
#include <sstream>

namespace profile_property_tests
{
namespace
{
using namespace approxtest;
using Approximation = cadcam::qnRevolvedToolApproximation<double>;

// Twelve digits, because gaps are judged at 1e-9; the stream's default of six would often print
// two separated points alike.
std::string Show(const P2& p)
{
    std::ostringstream out;
    out.precision(12);
    out << "(" << p.x << ", " << p.y << ")";
    return out.str();
}

// Dense enough that the chords stay within the sagitta of every arc.
std::vector<P2> DenseSample(const Contour& contour, double sagitta)
{
    std::vector<P2> points;
    for (const GeometryPointer& g : contour)
    {
        // Lines get this many samples too, and a short or tiny arc gets no fewer.
        int samples = 64;
        if (const cadcam::qn2dArc<double>* arc = AsArc(*g))
        {
            const double r = arc->GetRadius();
            // A chord spanning the angle a departs from its arc by r (1 - cos(a / 2)), solved here
            // for a. With r = 5 and sagitta 1e-6 the step is 0.001265 rad, so a quarter circle
            // takes 1242 samples. For a radius not above the sagitta the quotient could leave the
            // range of acos, and half a turn is enough.
            const double step = r > sagitta ? 2.0 * std::acos(1.0 - sagitta / r) : misc::kPi;
            samples =
                std::max(samples, static_cast<int>(std::ceil(Deg(std::fabs(arc->GetSweepAngle())) / step)));
        }
        const std::vector<P2> p = Sample(*g, samples);
        points.insert(points.end(), p.begin(), p.end());
    }
    return points;
}

void ExpectJoined(const std::vector<const Geometry*>& chain, const ToolCase& c, double t)
{
    // Written as i + 1 < size because size() - 1 would wrap round on an empty chain.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
    {
        const P2 end = EndsOf(*chain[i]).end;
        const P2 start = EndsOf(*chain[i + 1]).start;
        if (Distance(end, start) <= 1e-9)
            continue;
        // An exact profile may have no gap. The callable is tested before it is called, since a
        // case may leave it empty.
        const bool allowed = t > 0.0 && c.gapAllowed && c.gapAllowed(*chain[i], *chain[i + 1], t);
        EXPECT_TRUE(allowed) << "gap after element " << i << ": " << Show(end) << " to " << Show(start);
    }
}

// For a typed case the cutting part and the shaft form one chain, so the joint between them is
// checked too. Otherwise the two are checked apart and the start point and the meeting height are
// not tested.
void ExpectWellFormed(const Approximation& approximation, const ToolCase& c, double t, double fluteLength)
{
    const Contour& cutting = approximation.GetCuttingPartContour();
    const Contour& shaft = approximation.GetNonCuttingPartContour();
    for (const Contour* contour :
         {&cutting, &shaft, &approximation.GetArborContour(), &approximation.GetHolderContour()})
        for (const P2& p : Sample({contour}))
            EXPECT_GE(p.x, -1e-12) << "at " << Show(p);

    // Borrowed pointers; the approximation's contours own the pieces and outlive the chain.
    std::vector<const Geometry*> chain;
    for (const GeometryPointer& g : cutting)
        chain.push_back(g.Get());
    if (!c.typed)
    {
        ExpectJoined(chain, c, t);
        chain.clear();
    }
    for (const GeometryPointer& g : shaft)
        chain.push_back(g.Get());
    ExpectJoined(chain, c, t);
    if (!c.typed)
        return;

    // Ends only this function, before begin() of an empty contour would be dereferenced; the
    // caller goes on.
    ASSERT_FALSE(cutting.empty());
    ExpectNear(EndsOf(**cutting.begin()).start, P2(0.0, t), 1e-12);
    // The cutting part's end meets it, or leaves the kind's gap before it (checked above).
    if (!shaft.empty())
    {
        // A factor of 1 with flute length 5 and t = 0.1 expects the shaft to start at 4.9; a
        // factor of 0 expects the flute length itself.
        EXPECT_NEAR(EndsOf(**shaft.begin()).start.y, fluteLength - c.meetBelowFluteLength * t, 1e-9);
    }
}

void ExpectInsideExact(const Approximation& shrunk, const Approximation& exact, const ToolCase& c, double t,
                       double scale)
{
    const double sagitta = 1e-6 * scale;
    // The exact outline, cutting part then shaft, is closed along the axis to a polygon. Its order
    // matters, because consecutive points are taken as edges.
    std::vector<P2> region = DenseSample(exact.GetCuttingPartContour(), sagitta);
    const std::vector<P2> upper = DenseSample(exact.GetNonCuttingPartContour(), sagitta);
    region.insert(region.end(), upper.begin(), upper.end());
    region = ClosedByAxis(region);

    double farthest = 0.0;
    double outside = 0.0;
    for (const P2& p : Sample({&shrunk.GetCuttingPartContour(), &shrunk.GetNonCuttingPartContour()}, 32))
    {
        const double d = DistanceToChain(p, region);
        farthest = std::max(farthest, d);
        if (!InsideOrOn(p, region, sagitta))
            outside = std::max(outside, d);
    }
    // Two separate bounds: no sampled point may lie farther from the exact outline than the case's
    // factor times t, and a point beyond the outline has its own limit. Both add the sagitta for
    // the chords of the polygon. The messages divide by t, so t must be above 0.
    EXPECT_LE(farthest, c.distanceFactor * t + sagitta) << "farthest point at " << farthest / t << " t";
    EXPECT_LE(outside, c.outsideFactor * t + sagitta) << "outside by " << outside / t << " t";
}

TEST(ProfileProperties, EveryRevolvedKindInBothUnits)
{
    for (const ToolCase& c : RevolvedToolCases())
    {
        for (const Units units : {kMm, kInch})
        {
            SCOPED_TRACE(c.name + (units == kMm ? " (mm)" : " (inch)"));
            const ToolPointer tool = c.make();
            const double scale = units == kMm ? 1.0 : 1.0 / 25.4;
            // Has to come before the approximations and the reading of the flute length, so that
            // they share one unit. The lengths in the checks follow through scale: 0.1 mm becomes
            // 0.003937 inch.
            tool->ChangeUnits(units, false);
            const ApproximationPointer exact = Approximate(*tool, 0.0, 0.0);
            // An assertion at this level ends the whole test, including the kinds still to come.
            ASSERT_TRUE(exact);
            ExpectWellFormed(*exact, c, 0.0, tool->GetFluteLength());
            for (const double t0 : {0.01, 0.1})
            {
                SCOPED_TRACE("t = " + std::to_string(t0) + " mm");
                const double t = t0 * scale;
                const ApproximationPointer shrunk = Approximate(*tool, 0.001 * scale, t);
                ASSERT_TRUE(shrunk);
                ExpectWellFormed(*shrunk, c, t, tool->GetFluteLength());
                ExpectInsideExact(*shrunk, *exact, c, t, scale);
            }
        }
    }
}
} // namespace
} // namespace profile_property_tests
