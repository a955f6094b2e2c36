/*
 * Tests whether a direction lies in a sector, intersects two sectors, and finds where an ellipse's
 * tangent runs along a given direction. With y up, a sector runs clockwise from its begin vector
 * to its end vector and may exceed 180 degrees. IntersectSectors classifies each boundary against
 * the other sector through IsBetweenVectors, then rewrites its four vectors in place. Vectors are
 * not normalized for the cross products, so tolerances scale with their lengths.
 */
#include <qnArdevalCore/tooltrace/qnvSectorHelpers.h>

#include <cadcam/qncadcamException.h>

#include <cmath>
#include <utility>

namespace Ardeval
{
namespace SI
{
namespace
{
constexpr float kSectorZero = 1e-6f;

float Cross(const Vector2d& u, const Vector2d& w)
{
    return u.x * w.y - u.y * w.x;
}
float Dot(const Vector2d& u, const Vector2d& w)
{
    return u.x * w.x + u.y * w.y;
}

bool SameDirection(const Vector2d& u, const Vector2d& w, float tolerance)
{
    return std::fabs(Cross(u, w)) <= tolerance && Dot(u, w) > kSectorZero;
}
} // namespace

// Positive tolerances move the boundaries inwards. For b = (0, 1), e = (1, 0) and v = (1, 1) both
// cross products are 1, so v is inside.
bool IsBetweenVectors(const Vector2d& v, const Vector2d& b, const Vector2d& e, float beginTolerance,
                      float endTolerance)
{
    const float vb = Dot(v, b);
    const float ve = Dot(v, e);
    const bool away = vb <= 0.0f && ve <= 0.0f;
    const bool inBegin = Cross(v, b) >= beginTolerance;
    const bool inEnd = Cross(e, v) >= endTolerance;
    const float eb = Dot(e, b);
    // Cross products alone cannot tell v from -v on a boundary line: with b equal to e and zero
    // tolerances, -b would pass both.
    if (eb >= 0.0f && away)
        return Cross(e, b) < 0.0f;
    // Boundaries more than 90 degrees apart: only the one nearer to v decides, and dividing by
    // their lengths makes the cosines comparable.
    if (eb < 0.0f && !away)
    {
        if (vb <= 0.0f)
            return inEnd;
        if (ve <= 0.0f)
            return inBegin;
        return vb / b.GetLength() > ve / e.GetLength() ? inBegin : inEnd;
    }
    if (Cross(e, b) < 0.0f)
        return inBegin || inEnd;
    return inBegin && inEnd;
}

bool IsBetweenVectors(const Vector2d& v, const Vector2d& b, const Vector2d& e)
{
    return IsBetweenVectors(v, b, e, 0.0f, 0.0f);
}

bool IsBetweenVectors_OpenEnd(const Vector2d& v, const Vector2d& b, const Vector2d& e, float tolerance)
{
    return IsBetweenVectors(v, b, e, 0.0f, tolerance);
}

// On return a..b and c..d hold up to two pieces; a piece whose two vectors coincide is empty.
void IntersectSectors(Vector2d& a, Vector2d& b, Vector2d& c, Vector2d& d, float tolerance)
{
    // Each sector starts where the other ends, so they only touch and both become empty.
    if (SameDirection(a, d, tolerance) && SameDirection(b, c, tolerance))
    {
        a = b;
        c = d;
        return;
    }
    // Kept below SameDirection's tolerance so the tests overlap: at 0.001, a cross product of
    // 0.00095 is both inside and equal.
    const float endTolerance = 0.9f * tolerance;
    const bool cIn1 = IsBetweenVectors(c, a, b, 0.0f, endTolerance);
    const bool dIn1 = IsBetweenVectors(d, a, b, 0.0f, endTolerance);
    const bool aIn2 = IsBetweenVectors(a, c, d, 0.0f, endTolerance);
    const bool bIn2 = IsBetweenVectors(b, c, d, 0.0f, endTolerance);
    const bool eqAD = SameDirection(a, d, tolerance);
    const bool eqBC = SameDirection(b, c, tolerance);
    const Vector2d a0 = a, b0 = b, c0 = c, d0 = d;
    if (!cIn1)
    {
        if (dIn1)
        {
            b = d0;
            c = d0;
        }
        // Sector 1 inside sector 2. An end of sector 1 that meets an end of
        // sector 2 cannot tell; the other end still can, so a sector 2 that
        // starts where sector 1 ends and wraps round it is not taken for
        // one that only touches it.
        else if ((aIn2 && !eqAD) || (bIn2 && !eqBC))
            c = d0;
        else
        {
            a = b0;
            c = d0;
        }
    }
    else if (!dIn1)
    {
        a = c0;
        c = d0;
    }
    else if (aIn2 && bIn2)
        std::swap(a, c);
    else if (eqAD && eqBC)
    {
        a = b0;
        c = d0;
    }
    else if (eqAD)
    {
        a = c0;
        c = d0;
    }
    else if (eqBC)
    {
        c = a0;
        a = b0;
    }
    else
        a = b0;

    // An empty first piece is replaced by the second, so callers find a single piece in a..b.
    if (SameDirection(a, b, tolerance))
    {
        a = c;
        b = d;
        c = d;
    }
}

void GetEllipseTangentPoints(const Vector2d& p, Vector2d& p1, Vector2d& p2, float s1, float s2,
                             const Vector2d& q)
{
    const Vector2d across(q.y, -q.x);
    const bool flat1 = std::fabs(s1) <= kSectorZero;
    const bool flat2 = std::fabs(s2) <= kSectorZero;
    if (flat1 && flat2)
        p1 = p2 = Vector2d(0.0f, 0.0f);
    else if (flat1)
    {
        if (std::fabs(Cross(p, q)) <= kSectorZero)
            p1 = p2 = Vector2d(0.0f, 0.0f);
        else
        {
            p1 = q * s2;
            p2 = -p1;
        }
    }
    else if (flat2)
    {
        if (std::fabs(Dot(p, q)) <= kSectorZero)
            p1 = p2 = Vector2d(0.0f, 0.0f);
        else
        {
            p1 = across * s1;
            p2 = -p1;
        }
    }
    else
    {
        // Scales p to the unit circle, where the tangent point is perpendicular to it. For q = (0,
        // 1), s1 = 2, s2 = 1 and p = (1, 0) this gives (0, 1) and (0, -1).
        const float g = Cross(p, q) / s1;
        const float c = Dot(p, q) / s2;
        if (g == 0.0f && c == 0.0f)
            throw qncadcamException(cadcam::kCantNormalizeNullVector);
        const float h = std::sqrt(c * c + g * g);
        p1 = q * ((g / h) * s2) - across * ((c / h) * s1);
        p2 = -p1;
    }
    // Fixes the order: p1 ends up on the left of p.
    if (Cross(p, p2 - p1) > 0.0f)
        std::swap(p1, p2);
}
} // namespace SI
} // namespace Ardeval
