#pragma once
// The division-free side values of a segment against a line and the
// parameters derived from them. Shared end points are recognised by exact
// comparison, so that segments meeting there get parameters of exactly 0 or 1.
#include "cadcam/qnTPoint.h"

namespace cadcam
{
// g = cross(D - C, B - A); sA and sB are the sides of A and B against the line CD.
template <typename T> struct SideValues
{
    T g;
    T sA;
    T sB;
};

// Segment AB against the line CD. The crossing parameter along AB is sA / g,
// and one minus it is -sB / g.
template <typename T>
inline SideValues<T> ComputeSideValues(const qnTPoint2d<T>& A, const qnTPoint2d<T>& B, const qnTPoint2d<T>& C,
                                       const qnTPoint2d<T>& D)
{
    const qnTPoint2d<T> dc = D - C;
    SideValues<T> v;
    v.g = dc.Cross(B - A);
    if (B == C || B == D)
    {
        v.sA = v.g;
        v.sB = T(0);
    }
    else if (A == C || A == D)
    {
        v.sA = T(0);
        v.sB = -v.g;
    }
    else
    {
        // Taken from both ends of CD and averaged, so that neither end is favoured.
        v.sA = T(0.5) * ((A - C).Cross(dc) + (A - D).Cross(dc));
        v.sB = T(0.5) * ((B - C).Cross(dc) + (B - D).Cross(dc));
    }
    return v;
}

// ((P - A).(B - A)) / |B - A|^2, unclamped; 0 for a degenerate AB.
template <typename T>
inline T GetProjectionParameter(const qnTPoint2d<T>& A, const qnTPoint2d<T>& B, const qnTPoint2d<T>& P)
{
    const T dx = B.x - A.x;
    const T dy = B.y - A.y;
    const T den = dy * dy + dx * dx;
    if (den == T(0))
        return T(0);
    return ((P.y - A.y) * dy + (P.x - A.x) * dx) / den;
}

// The foot of P on the line AB; A for a degenerate AB.
template <typename T>
inline qnTPoint2d<T> ProjectPointOnLine(const qnTPoint2d<T>& A, const qnTPoint2d<T>& B, const qnTPoint2d<T>& P)
{
    return A + (B - A) * GetProjectionParameter(A, B, P);
}

// The parameter along AB of its meeting with CD, kept within the part of AB
// that the projections of C and D cover (itself within [0, 1]). Parallel
// segments give the middle of that part.
template <typename T>
inline T GetSegmentIntersectionParameter(const qnTPoint2d<T>& A, const qnTPoint2d<T>& B, const qnTPoint2d<T>& C,
                                         const qnTPoint2d<T>& D)
{
    const SideValues<T> v = ComputeSideValues(A, B, C, D);
    const T u = GetProjectionParameter(A, B, C);
    const T w = GetProjectionParameter(A, B, D);
    T lo = u < w ? u : w;
    T hi = u < w ? w : u;
    if (lo < T(0))
        lo = T(0);
    if (hi > T(1))
        hi = T(1);
    if (v.g == T(0))
        return (lo + hi) / T(2);
    const T t = (v.sA + v.g + v.sB) / (T(2) * v.g);
    if (t < lo)
        return lo;
    if (t > hi)
        return hi;
    return t;
}

namespace detail
{
// Closed overlap of the boxes spanned by ab and cd.
template <typename T>
inline bool SegmentBoxesOverlap(const qnTPoint2d<T>& a, const qnTPoint2d<T>& b, const qnTPoint2d<T>& c,
                                const qnTPoint2d<T>& d)
{
    const T abMinX = a.x < b.x ? a.x : b.x;
    const T abMaxX = a.x < b.x ? b.x : a.x;
    const T cdMinX = c.x < d.x ? c.x : d.x;
    const T cdMaxX = c.x < d.x ? d.x : c.x;
    if (!(abMaxX >= cdMinX && abMinX <= cdMaxX))
        return false;
    const T abMinY = a.y < b.y ? a.y : b.y;
    const T abMaxY = a.y < b.y ? b.y : a.y;
    const T cdMinY = c.y < d.y ? c.y : d.y;
    const T cdMaxY = c.y < d.y ? d.y : c.y;
    return abMaxY >= cdMinY && abMinY <= cdMaxY;
}

// Whether cd reaches the line through ab, decided without division: the
// crossing parameter num0 / den and its complement -num1 / den both in [0, 1].
template <typename T>
inline bool SegmentCrossesLine(const qnTPoint2d<T>& c, const qnTPoint2d<T>& d, const qnTPoint2d<T>& a,
                               const qnTPoint2d<T>& b)
{
    const SideValues<T> v = ComputeSideValues(c, d, a, b);
    const T den = v.g;
    const T num0 = v.sA;
    const T rest = -v.sB;
    if (den >= T(0))
        return T(0) <= num0 && num0 <= den && T(0) <= rest && rest <= den;
    return den <= num0 && num0 <= T(0) && den <= rest && rest <= T(0);
}
} // namespace detail
} // namespace cadcam
