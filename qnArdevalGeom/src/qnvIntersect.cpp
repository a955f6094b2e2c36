/*
 * Computes chord counts for circles, meeting points of 2D rays and ray-plane crossings, and
 * prepares the per-axis data for the ray-box slab test. The ray-ray and ray-plane queries leave
 * their parameters in their own object, where they mean something only after a successful result.
 * The box query divides once in its constructor, so that its test can work from stored values.
 */
#include <qnArdevalGeom/qnvIntersect.h>

#include <cmath>

namespace Ardeval
{
namespace geom
{
using math::Math;

int qnvCircle2::GetSegmentCount(float radius, float deviation, float minSegmentLength, float maxSegmentLength)
{
    QNV_ASSERT(deviation > Math::epsilon);
    QNV_ASSERT((minSegmentLength >= Math::epsilon) && (maxSegmentLength >= minSegmentLength));
    // Past this check h cannot exceed the radius, which keeps the arcsine argument within 1.
    if (radius <= deviation || radius <= minSegmentLength / 2)
        return 2;
    // Half the chord whose sagitta equals the deviation: radius 5 and deviation 1 give sqrt(9 * 1)
    // = 3, a half angle of 0.6435 and ceil(4.88) = 5 chords, if the limits allow a length of 6.
    const float halfChord = std::sqrt((2 * radius - deviation) * deviation);
    float h;
    // The minimum length takes precedence over the deviation.
    if (minSegmentLength / 2 >= halfChord)
        h = minSegmentLength / 2;
    else
        h = std::fmin(maxSegmentLength / 2, halfChord);
    const float angle = math::Asin(h / radius);
    const int n = static_cast<int>(std::ceil(Math::twoPi / (2 * angle)));
    return n < 2 ? 2 : n;
}

int qnvRay2Intersect::Find(float dotThreshold)
{
    QNV_ASSERT(dotThreshold >= 0);
    const qnvVector2& d0 = m_ray0.direction;
    const qnvVector2& d1 = m_ray1.direction;
    const qnvVector2 delta = m_ray1.origin - m_ray0.origin;
    const float den = d0.x * d1.y - d0.y * d1.x;
    if (!math::IsZero(static_cast<double>(den), static_cast<double>(dotThreshold)))
    {
        // Crossing origin0 + t0 * d0 = origin1 + t1 * d1 with d1 removes t1; crossing it with d0
        // removes t0.
        t0 = (delta.x * d1.y - delta.y * d1.x) / den;
        if (t0 < 0)
            return 0;
        t1 = (delta.x * d0.y - delta.y * d0.x) / den;
        return t1 >= 0 ? 1 : 0;
    }

    // Parallel: distinct lines unless the offset runs along the direction.
    const float length = delta.Length();
    // Closer origins count as one point, which avoids dividing by a length near zero.
    if (length >= 1e-6f)
    {
        const qnvVector2 unit = delta / length;
        if (std::fabs(unit.Cross(d0)) > dotThreshold)
            return 0;
    }

    const float a = d0.Dot(d1);
    const float b = d0.Dot(delta);
    // Same direction: the shared part starts at whichever origin lies further along.
    if (a > 0)
    {
        if (b >= 0)
        {
            t0 = b;
            t1 = 0;
        }
        else
        {
            t0 = 0;
            t1 = -d1.Dot(delta);
        }
        return kOverlap;
    }
    // Opposite directions: rays facing each other share the stretch between their origins, rays
    // pointing apart share nothing.
    if (b >= 0)
    {
        t0 = b;
        t1 = 0;
        return kOverlap;
    }
    return 0;
}

bool qnvRayPlaneIntersect::FindLine(bool frontFacesOnly)
{
    const float denominator = m_plane.normal.Dot(m_ray.direction);
    const float numerator = m_plane.normal.Dot(m_ray.origin) - m_plane.constant;
    const bool crosses = frontFacesOnly ? denominator < -1e-6f : std::fabs(denominator) > 1e-6f;
    if (crosses)
    {
        // Solves normal·(origin + t * direction) = constant: 5 above the plane, heading straight
        // down at unit speed, gives -5 / -1 = 5.
        t = -numerator / denominator;
        return true;
    }
    // A line lying in the plane is accepted with t = 0, whatever frontFacesOnly says.
    if (std::fabs(denominator) <= 1e-6f && std::fabs(numerator) <= 1e-6f)
    {
        t = 0;
        return true;
    }
    return false;
}

bool qnvRayPlaneIntersect::FindRay(bool frontFacesOnly)
{
    // FindLine has to run first because it sets t.
    return FindLine(frontFacesOnly) && t >= 0;
}

qnvRayAlignedBox3Intersect::qnvRayAlignedBox3Intersect(const qnvRay3& ray, const qnvAlignedBox3& box)
{
    const float origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float direction[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int i = 0; i < 3; ++i)
    {
        m_origin[i] = origin[i];
        m_min[i] = lo[i];
        m_max[i] = hi[i];
        m_parallel[i] = direction[i] == 0.0f;
        m_negative[i] = std::signbit(direction[i]);
        // The infinity is written directly, since dividing by zero could raise a floating-point
        // trap.
        m_inverse[i] = m_parallel[i] ? (m_negative[i] ? -std::numeric_limits<float>::infinity()
                                                      : std::numeric_limits<float>::infinity())
                                     : 1.0f / direction[i];
        // Points on a face count as inside; the negated form makes a NaN origin count as outside.
        m_outside[i] = !(origin[i] >= lo[i] && origin[i] <= hi[i]);
    }
}
} // namespace geom
} // namespace Ardeval
