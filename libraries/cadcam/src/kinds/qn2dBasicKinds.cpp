/*
 * Implements an arc held as center, radius, start angle and signed sweep in degrees, plus a
 * point's debug drawing. End points and bounding box are computed on first request and cached
 * behind dirty flags, which the setters raise again. Reversal is a flag over unchanged stored
 * angles, so code reading those angles must take the flag into account. Constructors given end
 * points check them against a tolerance, then place them in the cache so the getters return the
 * caller's exact coordinates.
 */
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPoint.h"
#include "misc/qnConstants.h"
#include "misc/qnFastTrig.h"

#include <misc/qnDebugWindow.h>
#include <misc/qnException.h>

#include <cmath>

namespace cadcam
{
namespace detail
{
void ThrowNotImplemented()
{
    throw misc::qnException(0, misc::qnstring(L"Not implemented"));
}
} // namespace detail

namespace
{
// The primary template stays undefined, so using the name with another T fails to compile.
template <typename T> struct ArcTraits;
template <> struct ArcTraits<float>
{
    static constexpr const char* kConstructorName = "cadcam::qn2dArc<float>::qn2dArc";
};
template <> struct ArcTraits<double>
{
    static constexpr const char* kConstructorName = "cadcam::qn2dArc<double>::qn2dArc";
};

// The scale-aware tolerance of the arc constructors.
template <typename T>
T EndPointTolerance(const qnTPoint2d<T>& center, const qnTPoint2d<T>& p, const qnTPoint2d<T>& q, T radius)
{
    // Lengths are measured from the origin, so the allowance grows with the coordinates as well as
    // the radius. A center at the origin, radius 10 and end points 10 away give a factor of 0 + 10
    // + 20 + 10 + 1 = 41. The 1 keeps it above zero for a tiny arc at the origin.
    return (center.GetLength() + p.GetLength() + T(2) * radius + q.GetLength() + T(1)) *
           qn2dTolerance<T>::kTolerance;
}
// The cosines and sines PointAtAngle takes at the 13 multiples of 90 degrees in
// [-360, 720], where the box of an arc with the default ranges looks for axis extremes.
template <typename T> struct AxisDirections
{
    static constexpr int kCount = 13;
    T cosine[kCount];
    T sine[kCount];

    AxisDirections()
    {
        for (int step = 0; step < kCount; ++step)
        {
            const T t = T(-360) + T(90) * static_cast<T>(step);
            cosine[step] = misc::CosDeg(t);
            sine[step] = misc::SinDeg(t);
        }
    }
};

template <typename T> const AxisDirections<T>& GetAxisDirections()
{
    // Built once per T on the first call; concurrent first callers wait until it is complete.
    static const AxisDirections<T> directions;
    return directions;
}
} // namespace

template <typename T> void qn2dPoint<T>::DebugDraw() const
{
    misc::SendPointToDebugWindow(static_cast<float>(m_position.x), static_cast<float>(m_position.y), 0.0f);
}

// The other constructors, except the copy constructor, delegate here so that the ranges exist
// before any setter stores a value.
template <typename T>
qn2dArc<T>::qn2dArc()
    : m_center(T(0), T(0)), m_radius(T(0), kMaxRadius, T(0)), m_startAngle(T(0), T(360), T(0)),
      m_sweepAngle(T(-360), T(360), T(0))
{
}

template <typename T>
qn2dArc<T>::qn2dArc(const point_type& center, T radius, T startAngle, T sweepAngle) : qn2dArc()
{
    Set(center, radius, startAngle, sweepAngle);
}

template <typename T>
qn2dArc<T>::qn2dArc(const point_type& center, const point_type& startPoint, const point_type& endPoint,
                    bool clockwise)
    : qn2dArc()
{
    const T a0 = point_type::GetAngleDeg(startPoint - center);
    const T a1 = point_type::GetAngleDeg(endPoint - center);
    // From 350 to 10 degrees the difference is -340: clockwise keeps it, counter-clockwise adds
    // 360 and gets 20.
    T sweep = a1 - a0;
    // Coinciding points: sweep 0 counter-clockwise, a full circle clockwise.
    if (clockwise != (sweep < T(0)))
        sweep += sweep < T(0) ? T(360) : T(-360);

    const T mP = (startPoint - center).GetLength();
    const T mQ = (endPoint - center).GetLength();
    m_center = center;
    SetAllDirty();
    // Distances of 10 and 10.2 give radius 10.1, so each point misses the circle by 0.1 and the
    // check below decides whether that is acceptable.
    const T radius = (mP + mQ) / T(2);
    SetRadius(radius);
    SetStartAngle(a0);
    SetSweepAngle(sweep);

    const T tol = EndPointTolerance(center, startPoint, endPoint, radius);
    // The negated form also throws when a distance is NaN, since NaN fails both comparisons.
    if (!(std::fabs(mP - radius) <= tol && std::fabs(mQ - radius) <= tol))
        throw misc::qnException(
            0, misc::qnstring(
                   L"Provided start/end points to Arc constructor are in different distance from center."));
    // This must come after the setters, which would mark the points dirty again and let rounded
    // values replace the given ones.
    m_startPoint = startPoint;
    m_endPoint = endPoint;
    m_startPointDirty = false;
    m_endPointDirty = false;
}

template <typename T>
qn2dArc<T>::qn2dArc(const point_type& center, T radius, T startAngle, T sweepAngle,
                    const point_type& startPoint, const point_type& endPoint)
    : qn2dArc()
{
    Set(center, radius, startAngle, sweepAngle);
    const T tol = EndPointTolerance(center, startPoint, endPoint, radius);
    // The getters compute both points from the angles just set; once the check passes, the given
    // points overwrite those cached results.
    const T startGap = (GetStartPoint() - startPoint).GetLength();
    const T endGap = (GetEndPoint() - endPoint).GetLength();
    if (!(startGap <= tol && endGap <= tol))
        throw misc::qnException(0,
                                misc::MakeErrorMessage(ArcTraits<T>::kConstructorName,
                                                       L"Arc end points are in conflict with other data."));
    m_startPoint = startPoint;
    m_endPoint = endPoint;
    m_startPointDirty = false;
    m_endPointDirty = false;
}

template <typename T>
qn2dArc<T>::qn2dArc(const qn2dArc& other)
    : qn2dGeometry<T>(other), m_center(other.m_center), m_radius(T(0), kMaxRadius, T(0)),
      m_startAngle(T(0), T(360), T(0)), m_sweepAngle(T(-360), T(360), T(0)), m_startPoint(other.m_startPoint),
      m_startPointDirty(other.m_startPointDirty), m_endPoint(other.m_endPoint),
      m_endPointDirty(other.m_endPointDirty), m_box(other.m_box), m_boxDirty(other.m_boxDirty),
      m_reversed(other.m_reversed)
{
    // Values go straight into the members because the class's own setters would mark the copied
    // points and box dirty. Only values are taken over, not the other arc's ranges.
    m_radius.SetValue(other.m_radius.GetValue());
    m_startAngle.SetValue(other.m_startAngle.GetValue());
    m_sweepAngle.SetValue(other.m_sweepAngle.GetValue());
}

template <typename T> T qn2dArc<T>::GetStartAngle() const
{
    if (!m_reversed)
        return m_startAngle.GetValue();
    // A stored start of 350 with sweep 20 ends at 370, so the reversed arc starts at 10 and its
    // sweep reads -20.
    T angle = m_startAngle.GetValue() + m_sweepAngle.GetValue();
    misc::NormalizeAngle360(angle);
    m_startAngle.CheckValue(angle);
    return angle;
}

template <typename T> T qn2dArc<T>::GetSweepAngle() const
{
    const T sweep = m_reversed ? -m_sweepAngle.GetValue() : m_sweepAngle.GetValue();
    // Under a range that is not symmetric, a stored sweep can be valid while its negation is not.
    m_sweepAngle.CheckValue(sweep);
    return sweep;
}

template <typename T> void qn2dArc<T>::SetRadius(T radius)
{
    m_radius.SetValue(radius);
    SetAllDirty();
}

template <typename T> void qn2dArc<T>::SetStartAngle(T startAngle)
{
    m_startAngle.SetValue(startAngle);
    SetAllDirty();
}

template <typename T> void qn2dArc<T>::SetSweepAngle(T sweepAngle)
{
    m_sweepAngle.SetValue(sweepAngle);
    SetAllDirty();
}

template <typename T> void qn2dArc<T>::Set(const point_type& center, T radius, T startAngle, T sweepAngle)
{
    // Caches are invalidated right after the center changes, so a setter that throws below leaves
    // no points belonging to the old center.
    m_center = center;
    SetAllDirty();
    SetRadius(radius);
    SetStartAngle(startAngle);
    SetSweepAngle(sweepAngle);
}

template <typename T> typename qn2dArc<T>::point_type qn2dArc<T>::PointAtAngle(T angle) const
{
    const T r = m_radius.GetValue();
    return point_type(m_center.x + r * misc::CosDeg(angle), m_center.y + r * misc::SinDeg(angle));
}

template <typename T> T qn2dArc<T>::EndPointSweep() const
{
    const T sweep = m_sweepAngle.GetValue();
    // A full circle then evaluates the same angle for both ends, making them exactly equal instead
    // of differing by rounding. Only a sweep of exactly 360 or -360 is treated this way.
    return std::fabs(sweep) == T(360) ? T(0) : sweep;
}

template <typename T> const typename qn2dArc<T>::point_type& qn2dArc<T>::GetStartPoint() const
{
    if (m_startPointDirty)
    {
        const T start = m_startAngle.GetValue();
        // Reversed, the start is the stored far end. The angle is not normalized, so 350 + 20 is
        // evaluated at 370.
        m_startPoint = PointAtAngle(m_reversed ? start + EndPointSweep() : start);
        m_startPointDirty = false;
    }
    return m_startPoint;
}

template <typename T> const typename qn2dArc<T>::point_type& qn2dArc<T>::GetEndPoint() const
{
    if (m_endPointDirty)
    {
        const T start = m_startAngle.GetValue();
        m_endPoint = PointAtAngle(m_reversed ? start : start + EndPointSweep());
        m_endPointDirty = false;
    }
    return m_endPoint;
}

template <typename T> const typename qn2dArc<T>::box_type& qn2dArc<T>::GetBoundingBox() const
{
    if (m_boxDirty)
    {
        m_box.SetFromPoints(GetStartPoint(), GetEndPoint());
        // Start 30 with sweep 100 spans 30 to 130, so only the extreme at 90 is added. Reversed,
        // it runs from 130 with sweep -100 and yields the same interval after ordering.
        const T a = GetStartAngle();
        const T b = a + GetSweepAngle();
        const T lo = a < b ? a : b;
        const T hi = a < b ? b : a;
        // Axis extremes strictly inside the swept interval; those at its ends are the end points.
        const T from = m_sweepAngle.GetMin() + m_startAngle.GetMin();
        const T to = m_sweepAngle.GetMax() + m_startAngle.GetMax();
        // The table is indexed by step from -360, so any other lower bound would pair its entries
        // with the wrong angles.
        if (from == T(-360) && to == T(720))
        {
            // The default ranges: the kept cosines and sines give PointAtAngle's points.
            const AxisDirections<T>& axes = GetAxisDirections<T>();
            const T r = m_radius.GetValue();
            for (int step = 0; step < AxisDirections<T>::kCount; ++step)
            {
                const T t = from + T(90) * static_cast<T>(step);
                if (lo < t && t < hi)
                    m_box.AddPoint(point_type(m_center.x + r * axes.cosine[step], m_center.y + r * axes.sine[step]));
            }
        }
        else
        {
            // Only the steps from just below lo on can add a point, and a
            // sweep of up to 360 degrees holds at most four: ranges read from
            // a damaged file cannot make the walk long.
            const double below = std::floor((double(lo) - double(from)) / 90.0) - 1.0;
            // With from = -720 and lo = 100, 820 / 90 floors to 9 and the walk starts at step 8,
            // angle 0. The cap keeps the conversion and first + 8 within int, and a NaN falls to
            // 0.
            const int first = below > 0.0 ? (below < 1e9 ? static_cast<int>(below) : 1000000000) : 0;
            for (int step = first; step < first + 8; ++step)
            {
                const T t = from + T(90) * static_cast<T>(step);
                if (!(t <= to) || !(t < hi))
                    break;
                // The start was rounded down, so early steps may lie at or before lo and are
                // skipped rather than ending the walk.
                if (lo < t)
                    m_box.AddPoint(PointAtAngle(t));
            }
        }
        // Cleared last, so an exception on the way leaves the box marked for rebuilding.
        m_boxDirty = false;
    }
    return m_box;
}

template <typename T> T qn2dArc<T>::GetLength() const
{
    // The absolute sweep makes the length independent of direction: 90 degrees at radius 2 gives
    // about 3.14.
    return std::fabs(m_sweepAngle.GetValue()) * (static_cast<T>(misc::kDegToRad) * m_radius.GetValue());
}

template <typename T> void qn2dArc<T>::Reverse()
{
    m_reversed = !m_reversed;
    // Each flag moves with its point, so a cached start becomes a cached end and exact given
    // points survive. The box stays valid because the curve covers the same points.
    const point_type start = m_startPoint;
    m_startPoint = m_endPoint;
    m_endPoint = start;
    const bool startDirty = m_startPointDirty;
    m_startPointDirty = m_endPointDirty;
    m_endPointDirty = startDirty;
}

// The member templates defined here are visible only in this source, so another coordinate type
// needs its own instantiation.
template class qn2dPoint<float>;
template class qn2dPoint<double>;
template class qn2dLine<float>;
template class qn2dLine<double>;
template class qn2dArc<float>;
template class qn2dArc<double>;
} // namespace cadcam
