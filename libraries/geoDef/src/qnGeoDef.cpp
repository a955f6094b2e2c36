#include "geoDef/qnGeoDef.h"

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <cmath>

namespace geoDef
{
namespace
{
using Vector = mathdef::qnTVector3<double>;
using CoordSystem = qnTAbstractCoordSystem3d<double>;

constexpr double kTolerance = 1e-12;

[[noreturn]] void Fail(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

bool IsNear(double a, double b)
{
    return std::fabs(a - b) <= kTolerance;
}
} // namespace

Vector GetOrthogonalOnBase(const Vector& base, const Vector& v)
{
    const Vector a = base.GetNormalized();
    const Vector vn = v.GetNormalized();
    const double cosine = a.Dot(vn);
    if (std::fabs(std::fabs(cosine) - 1.0) <= kTolerance)
        Fail(L"Can not build orthogonal vector on base");
    if (std::fabs(cosine) <= kTolerance)
        return vn;
    return (v - a * v.Dot(a)).GetNormalized();
}

misc::qnAutoPointer<CoordSystem> BuildArcCoordSystem(const Vector& start, const Vector& end,
                                                     const Vector& center, const Vector& middle, double sweep)
{
    const Vector i = (start - center).GetNormalized();
    const double turn = std::fabs(sweep);
    Vector j;
    // j must lie on the side of i towards which the arc turns first. The end
    // point (or, when it is opposite the start, the middle point) shows it: for
    // counter-clockwise arcs it lies on that side below half a turn, for
    // clockwise arcs beyond half a turn.
    if (IsNear(turn, misc::kPi) || IsNear(turn, 2.0 * misc::kPi))
    {
        j = GetOrthogonalOnBase(i, middle - center);
        if (sweep < 0.0)
            j = -j;
    }
    else
    {
        j = GetOrthogonalOnBase(i, end - center);
        if (sweep > 0.0 ? sweep > misc::kPi : turn < misc::kPi)
            j = -j;
    }
    return misc::qnAutoPointer<CoordSystem>(new qnTijCoordSystem3d<double>(center, i, j));
}

qnTArcCircle<double, CoordSystem>
CreateArcFromBulge(const Vector& start, const Vector& end, const Vector& normalToPlane, double bulge,
                   const misc::qnAutoPointer<qnTCoordSystemLink<CoordSystem>>& link)
{
    if (std::fabs(normalToPlane.Dot(start - end)) > kTolerance)
        Fail(L"start and end point must be in the same plane defined by normalToPlane");
    const double x = std::fabs(bulge);
    if (x <= kTolerance)
        Fail(L"Zero bulge factor not allowed");

    const double chord = (start - end).GetLength();
    const double radius = chord / (4.0 * x) * (x * x + 1.0);
    const bool positive = IsNear(x, bulge);
    const double sweep = positive ? 4.0 * std::atan(x) : 4.0 * std::atan(x) - 2.0 * misc::kPi;

    const Vector u = (end - start).GetNormalized();
    const Vector w = normalToPlane.Cross(u).GetNormalized();
    // Signed distance of the centre from the chord's midpoint along w.
    const double d = (1.0 / x - x) * 0.25 * chord;
    const Vector chordMiddle = start + u * (chord / 2.0);
    const Vector center = chordMiddle + w * d;
    const Vector middle = chordMiddle + w * (positive ? d - radius : d + radius);

    const misc::qnAutoPointer<CoordSystem> frame = BuildArcCoordSystem(start, end, center, middle, sweep);
    return qnTArcCircle<double, CoordSystem>(qnTArcCircleBase<double>(radius, 0.0, sweep), frame, link);
}
} // namespace geoDef
