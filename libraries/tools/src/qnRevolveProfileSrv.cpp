/*
 * Sweeps a profile around an axis by producing rotated copies of it, one per angular step.
 * GetStepCount derives the number of steps from the tolerance and the largest radius, and
 * RevolveProfile makes the copies. To3dPolyLine prepares a flat profile for this.
 */
#include "tools/qnRevolveProfileSrv.h"

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{

// drop2 is compared with squared lengths, so it is the square of zero.
template <typename T> struct RevolveTolerances;
template <> struct RevolveTolerances<float>
{
    static constexpr float zero = 1e-6f;
    static constexpr float drop2 = 1e-12f;
};
template <> struct RevolveTolerances<double>
{
    static constexpr double zero = 1e-12;
    static constexpr double drop2 = 1e-24;
};

template <typename T> void AddUnlessRepeated(qn3dPolyLine<T>& polyLine, const qnTPoint3d<T>& point)
{
    if (!polyLine.empty() &&
        (point - polyLine.GetPoints().back()).GetLength2() <= RevolveTolerances<T>::drop2)
        return;
    polyLine.AddPoint(point);
}

// Mode 2 turns about z, mode 1 about y and other values about x. Points on the axis are returned
// with exact zeros, as multiplying by a negative cosine would give -0.
template <typename T> qnTPoint3d<T> Rotate(const qnTPoint3d<T>& p, T c, T s, int axisMode, bool useZ)
{
    switch (axisMode)
    {
    case 2:
    {
        const T h = useZ ? p.z : p.y;
        if (p.x == T(0))
            return qnTPoint3d<T>(T(0), T(0), h);
        return qnTPoint3d<T>(p.x * c, p.x * s, h);
    }
    case 1:
        if (p.x == T(0))
            return qnTPoint3d<T>(T(0), p.y, T(0));
        return qnTPoint3d<T>(p.x * c, p.y, p.x * s);
    default:
        if (p.y == T(0))
            return qnTPoint3d<T>(p.x, T(0), T(0));
        return qnTPoint3d<T>(p.x, p.y * c, p.y * s);
    }
}
} // namespace

template <typename T> int qnRevolveProfileSrv<T>::GetStepCount(const PolyLinePointer& profile) const
{
    const T zero = RevolveTolerances<T>::zero;
    T maxRadius = T(0);
    for (const qnTPoint3d<T>& p : profile->GetPoints())
        maxRadius = std::max(maxRadius, std::fabs(p.x));
    // Also catches an empty profile, whose radius stays 0.
    if (maxRadius <= zero)
        throw misc::qnException(0, misc::qnstring(L"Profile could not be revolved. ( maxRadius = 0)"));
    const T t = m_tolerance;
    if (t <= zero)
        throw misc::qnException(0, misc::qnstring(L"Profile could not be revolved.(tolerance = 0)"));
    if (maxRadius <= t)
        return 10;

    // A chord spanning 2 * acos(1 - t / R) deviates from its circle by t. For R = 10 and t = 0.1
    // the step is 0.283 rad.
    const T ratio = std::min(T(1), std::max(T(0), t / maxRadius));
    const T cosine = T(1) - ratio;
    T halfAngle;
    if (std::fabs(cosine - T(1)) <= T(1e-10))
        halfAngle = T(0);
    else if (std::fabs(cosine + T(1)) <= T(1e-10))
        halfAngle = T(misc::kPi);
    else
        halfAngle = std::acos(cosine);
    T stepAngle = T(2) * halfAngle;
    // Keeps the division below defined when the ratio is too small to give an angle; the count
    // then ends at 360.
    if (stepAngle < zero)
        stepAngle = zero;

    // Five times the whole steps per turn: 22 in the example above, so 110. The result is held
    // between 10 and 360 before the cast to int.
    const double byAngle = 5.0 * std::floor(static_cast<double>(T(misc::kTwoPi) / stepAngle));
    const double a = std::max(10.0, byAngle);
    const double b = std::floor(static_cast<double>(T(misc::kTwoPi) * maxRadius / t));
    const double count = (b > 0.0 && b < a) ? b : a;
    return static_cast<int>(std::min(360.0, std::max(10.0, count)));
}

template <typename T>
void qnRevolveProfileSrv<T>::RevolveProfile(const PolyLinePointer& profile, PolyLineList& result,
                                            bool sameCount, int axisMode, bool useZ) const
{
    const int steps = GetStepCount(profile);
    const typename qn3dPolyLine<T>::Points& points = profile->GetPoints();
    // The full turn itself is left out, as it would repeat the first copy: 10 steps end at 324
    // degrees. Copies are appended, and earlier entries in result stay.
    for (int i = 0; i < steps; ++i)
    {
        const double angle = static_cast<double>(i) * misc::kTwoPi / static_cast<double>(steps);
        const T c = static_cast<T>(std::cos(angle));
        const T s = static_cast<T>(std::sin(angle));
        PolyLinePointer rotated(new qn3dPolyLine<T>());
        rotated->GetPoints().reserve(points.size());
        for (const qnTPoint3d<T>& p : points)
            AddUnlessRepeated(*rotated, Rotate(p, c, s, axisMode, useZ));
        // With sameCount, a copy that lost repeated points is skipped, so point i of each added
        // copy matches point i of the profile.
        if (sameCount && rotated->size() != points.size())
            continue;
        result.push_back(rotated);
    }
}

template <typename T>
typename qnRevolveProfileSrv<T>::PolyLinePointer
qnRevolveProfileSrv<T>::To3dPolyLine(const qn2dPolyLine<T>& polyLine)
{
    // y stays y and z is 0, so revolving the result about z needs useZ false to keep the heights.
    PolyLinePointer result(new qn3dPolyLine<T>());
    for (const qnTPoint2d<T>& p : polyLine)
        AddUnlessRepeated(*result, qnTPoint3d<T>(p.x, p.y, T(0)));
    return result;
}

template class qnRevolveProfileSrv<float>;
template class qnRevolveProfileSrv<double>;
} // namespace cadcam
