#pragma once
// Closest point of a segment to a point, for 2D and 3D points alike: the
// parameter is clamped to [0, 1] and the squared distance returned.

namespace cadcam
{
namespace detail
{
template <typename P, typename T> T ClosestOnSegment(const P& p, const P& a, const P& b, T& t, P& closest)
{
    const P ab = b - a;
    const T e = (p - a).Dot(ab);
    if (e <= T(0))
    {
        t = T(0);
        closest = a;
    }
    else
    {
        const T g = ab.GetLength2();
        if (g <= e)
        {
            t = T(1);
            closest = b;
        }
        else
        {
            t = e / g;
            closest = a + ab * t;
        }
    }
    return (closest - p).GetLength2();
}
} // namespace detail
} // namespace cadcam
