/*
 * Precalculates the start, end and difference vectors of a motion, so that checks against many
 * triangles need not repeat this work. Update first decides whether the axis turns too far to be
 * treated as one step; if so, it fills subMotions with smaller steps and sets split. It then
 * stores the vectors of the whole motion and fits the parameter tolerance to the travel length.
 * The cylinder and sphere variants supply the extra length that enters the lever.
 */
#include "collprim/motion/qnPreCalcValues.h"

#include "collprim/core/qnCollErrors.h"
#include "collprim/model/qnCollPrimitiveGeoParams.h"

#include <cadcam/qncadcamException.h>

#include <algorithm>
#include <cmath>

namespace cc
{
using cadcam::qnTPoint3d;

namespace
{
constexpr int kMaxAngleSteps = 150;
constexpr int kNullVectorCode = 2189;
} // namespace

// Finds the smallest number of steps for which a point at distance lever strays little enough from
// its arc. l is the length of the axis halfway along the chord of the first step, so (1 - l) *
// lever is the gap between chord and arc. For a 90 degree turn and lever 100, one step gives l =
// 0.707 and a gap of 29.3; two steps give 7.6. Both axes must be unit vectors.
int CountAngleSteps(const qnTPoint3d<double>& a0, const qnTPoint3d<double>& a1, double lever,
                    double tolerance)
{
    for (int n = 1;; ++n)
    {
        qnTPoint3d<double> u = a0 + (a1 - a0) * (1.0 / n);
        u.Normalize();
        const qnTPoint3d<double> w = u - a0;
        const double l = std::sqrt(w.GetLength2() * 0.25 + 1.0 + w.Dot(a0));
        if (!(std::fabs(tolerance) + 1e-12 < std::fabs((1.0 - l) * lever)))
            return n;
        // Ends the search with an error when even 150 steps are too coarse.
        if (n + 1 > kMaxAngleSteps)
            throw misc::qnException(GetCollErrorCode(CollError::AngleStepTooLarge),
                                    misc::qnstring(GetCollErrorText(CollError::AngleStepTooLarge)));
    }
}

qnPreCalcValues::qnPreCalcValues(const qnCollTolerances& t, double extra)
    : S(0, 0, 0), E(1, 0, 0), a0(0, 0, 1), a1(0, 0, 1), D(E - S), dA(0, 0, 0), dA2(0), a0dA2(0),
      parameterTolerance(t.parameterTolerance), tolerances(t), extraLength(extra), split(false)
{
}

// split and subMotions are not taken over; the copy starts unsplit, and an Update on it decides
// anew.
qnPreCalcValues::qnPreCalcValues(const qnPreCalcValues& o)
    : S(o.S), E(o.E), a0(o.a0), a1(o.a1), D(o.D), dA(o.dA), dA2(o.dA2), a0dA2(o.a0dA2),
      parameterTolerance(o.parameterTolerance), tolerances(o.tolerances), extraLength(o.extraLength),
      split(false)
{
}

qnPreCalcValues& qnPreCalcValues::operator=(const qnPreCalcValues& o)
{
    S = o.S;
    E = o.E;
    a0 = o.a0;
    a1 = o.a1;
    D = o.D;
    dA = o.dA;
    dA2 = o.dA2;
    a0dA2 = o.a0dA2;
    parameterTolerance = o.parameterTolerance;
    tolerances = o.tolerances;
    extraLength = o.extraLength;
    return *this;
}

qnPreCalcValues::~qnPreCalcValues() = default;

void qnPreCalcValues::Update(double offset, const qnTPoint3d<double>& startPoint,
                             const qnTPoint3d<double>& endPoint, const qnTPoint3d<double>& startAxis,
                             const qnTPoint3d<double>& endAxis, int steps)
{
    Update(qnCollMotion(startPoint, endPoint, startAxis, endAxis), offset, steps);
}

void qnPreCalcValues::Update(const qnCollMotion& M, double offset, int steps)
{
    const double lever = extraLength + offset;
    const double tol = tolerances.tolerance * 0.25;
    try
    {
        const int n = std::max(steps, CountAngleSteps(M.startAxis, M.endAxis, lever, tol));
        if (n == 1)
        {
            // subMotions is not cleared here and may hold steps of an earlier motion, so split
            // must be read before it.
            split = false;
        }
        else
        {
            split = true;
            subMotions.Clear();
            const double step = 1.0 / n;
            qnTPoint3d<double> point = M.startPoint;
            qnTPoint3d<double> axis = M.startAxis;
            double t = 0;
            for (int i = 0; i < n; ++i)
            {
                t += step;
                const qnTPoint3d<double> nextPoint = M.startPoint + (M.endPoint - M.startPoint) * t;
                qnTPoint3d<double> nextAxis = M.startAxis + (M.endAxis - M.startAxis) * t;
                nextAxis.Normalize();
                subMotions.Add(point, nextPoint, axis, nextAxis);
                // The next step starts from the very values this one ended with, so there is no
                // gap between sub-motions.
                point = nextPoint;
                axis = nextAxis;
            }
        }
    }
    catch (const qncadcamException& e)
    {
        // Opposite axes cancel out halfway, leaving no direction to normalize. That case is
        // reported as antiparallel orientations, with the cause attached.
        if (e.GetCode() == kNullVectorCode)
            throw misc::qnException(GetCollErrorCode(CollError::AntiparallelOrientations),
                                    misc::qnstring(GetCollErrorText(CollError::AntiparallelOrientations)),
                                    &e);
        e.Throw();
    }
    // Written after the splitting, so if that throws, these values still belong to the previous
    // motion.
    S = M.GetStartAxisPoint(offset);
    E = M.GetEndAxisPoint(offset);
    a0 = M.startAxis;
    a1 = M.endAxis;
    D = E - S;
    dA = a1 - a0;
    // dA2 and a0dA2 are the factors in the squared length of the blended axis, 1 + a0dA2 * t + dA2
    // * t * t. A 90 degree turn has 2 and -2, which gives 0.5 at t = 0.5.
    dA2 = dA.GetLength2();
    a0dA2 = 2.0 * a0.Dot(dA);
    // Must precede the next line, which copies the parameter tolerance this call may change.
    tolerances.SetTravelLength(D.GetLength());
    parameterTolerance = tolerances.parameterTolerance;
}

bool qnPreCalcValues::IsBelowBaseDuringMotion(const qnTPoint3d<double>& P) const
{
    return IsBelowMovingPlane(P, S, D, a0, dA);
}

// The lever reaches the top centre: its chord, not only the bottom's, must
// stay within the tolerance while the axis turns.
qnPreCalcCylinder::qnPreCalcCylinder(double radius, double height, const qnCollTolerances& t)
    : qnPreCalcValues(t, height), r(radius), H(height), r2(radius * radius)
{
}

void qnPreCalcCylinder::Update(const qnCollMotion& M, double offset, int steps)
{
    qnPreCalcValues::Update(M, offset, steps);
    Q0 = M.GetStartAxisPoint(offset + H);
    Q1 = M.GetEndAxisPoint(offset + H);
    DQ = Q1 - Q0;
}

qnPreCalcSphere::qnPreCalcSphere(double radius, const qnCollTolerances& t)
    : qnPreCalcValues(t, radius), r(radius), r2(radius * radius)
{
}
} // namespace cc
