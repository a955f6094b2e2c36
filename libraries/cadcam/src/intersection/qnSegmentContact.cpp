/*
 * Classifies how two 2D segments meet within a tolerance, as no contact, touching, crossing or
 * overlapping, and gives one contact point. The general path first measures how near the end
 * points come to the other segment's interior, then looks for a shared end point, then intersects
 * the carrier lines, and falls back to an overlap interval for parallel or near-coincident pairs.
 * The order matters, since each stage relies on the earlier ones having taken their cases out. The
 * templates in the unnamed namespace do the work, and the float and double overloads at the end
 * expose the whole path and its single stages. Nothing is kept between calls.
 */
#include "cadcam/qnSegmentContact.h"

#include "cadcam/qnMinSquaredDistance.h"

#include <cmath>

namespace cadcam
{
namespace
{
// Declared without a body, so a coordinate type other than float or double fails to compile. The
// two inside limits are fractions of a segment's length, while kParallel is compared with an
// unnormalised cross product.
template <typename T> struct ContactThresholds;
template <> struct ContactThresholds<float>
{
    // As a fraction, this leaves out 0.0001 at the start of a segment 100 long.
    static constexpr float kInsideLow = 1e-6f;
    static constexpr float kInsideHigh = 0.999999f;
    static constexpr float kParallel = 1e-6f;
};
template <> struct ContactThresholds<double>
{
    static constexpr double kInsideLow = 1e-12;
    static constexpr double kInsideHigh = 0.999999999999;
    static constexpr double kParallel = 1e-12;
};

// Distance from P to its foot on AB, or -1 when the foot is at or beyond an end. Callers must test
// for -1 before comparing distances. For A = (0,0), B = (10,0), P = (5,2), t is 50 / 100 = 0.5 and
// the result 2; P = (12,2) gives t = 1.2 and -1.
template <typename T>
T DistanceToInterior(const qnTPoint2d<T>& A, const qnTPoint2d<T>& B, const qnTPoint2d<T>& P)
{
    // A segment without length would make the division below 0 / 0, so it counts as a point and
    // never yields -1.
    if (A == B)
        return (A - P).GetLength();
    const qnTPoint2d<T> ab = B - A;
    const T t = (P - A).Dot(ab) / ab.GetLength2();
    // Written as a negated range so that a NaN parameter also ends as -1.
    if (!(t > ContactThresholds<T>::kInsideLow && t < ContactThresholds<T>::kInsideHigh))
        return T(-1);
    return (A + ab * t - P).GetLength();
}

// The slot order is P0, P1, P2, P3, and Contact uses a slot's index to find the end point again.
template <typename T>
std::array<T, 4> EndPointDistances(const qnTPoint2d<T>& P0, const qnTPoint2d<T>& P1, const qnTPoint2d<T>& P2,
                                   const qnTPoint2d<T>& P3)
{
    return {DistanceToInterior(P2, P3, P0), DistanceToInterior(P2, P3, P1), DistanceToInterior(P0, P1, P2),
            DistanceToInterior(P0, P1, P3)};
}

// Leaves shared untouched when nothing matches; if both ends of the first segment match, P0 wins.
template <typename T>
bool SharedEndPoint(const qnTPoint2d<T>& P0, const qnTPoint2d<T>& P1, const qnTPoint2d<T>& P2, const qnTPoint2d<T>& P3,
                    qnTPoint2d<T>& shared)
{
    if (P0 == P2 || P0 == P3)
    {
        shared = P0;
        return true;
    }
    if (P1 == P2 || P1 == P3)
    {
        shared = P1;
        return true;
    }
    return false;
}

// Solves P0 + d1 * u = P2 + d2 * v by cross products. The caller must rule out parallel segments,
// as c is the divisor. For (0,0)-(4,0) and (1,-1)-(1,3), c = 16 and w = (-1,1), so s1 = 4 * 4 / 16
// = 1 and s2 = 1, a crossing at (1,0).
template <typename T>
SegmentContactKind Cross(const qnTPoint2d<T>& P0, const qnTPoint2d<T>& P1, const qnTPoint2d<T>& P2,
                         const qnTPoint2d<T>& P3, T tol, qnTPoint2d<T>& point)
{
    const qnTPoint2d<T> d1 = P1 - P0;
    const qnTPoint2d<T> d2 = P3 - P2;
    const T L1 = d1.GetLength();
    const T L2 = d2.GetLength();
    const T c = d1.Cross(d2);
    const qnTPoint2d<T> w = P0 - P2;
    // Multiplying by the length turns the fraction into a distance from the segment's start, which
    // can be compared with tol directly.
    const T s1 = d2.Cross(w) * L1 / c;
    const T s2 = d1.Cross(w) * L2 / c;
    if (s1 < -tol || s1 > L1 + tol || s2 < -tol || s2 > L2 + tol)
        return SegmentContactKind::NoContact;
    // Near an end the input point itself is returned, not a computed one; the first segment's ends
    // take precedence.
    if (std::fabs(s1) <= tol)
        point = P0;
    else if (std::fabs(s1 - L1) <= tol)
        point = P1;
    else if (std::fabs(s2) <= tol)
        point = P2;
    else if (std::fabs(s2 - L2) <= tol)
        point = P3;
    else
    {
        point = P0 + d1 * (s1 / L1);
        return SegmentContactKind::Crossing;
    }
    return SegmentContactKind::Touching;
}

// Projects the second segment onto the first and picks the input points that bound the common
// stretch. With (0,0)-(10,0) against (12,0)-(4,0), the projections 12 and 4 are swapped, and start
// becomes P3 = (4,0) and end P1 = (10,0). The first segment needs a length, as L1 divides.
template <typename T>
bool OverlapInterval(const qnTPoint2d<T>& P0, const qnTPoint2d<T>& P1, const qnTPoint2d<T>& P2,
                     const qnTPoint2d<T>& P3, T tol, qnTPoint2d<T>& start, qnTPoint2d<T>& end)
{
    const qnTPoint2d<T> d1 = P1 - P0;
    const T L1 = d1.GetLength();
    T lower = (P2 - P0).Dot(d1) / L1;
    T upper = (P3 - P0).Dot(d1) / L1;
    bool backwards = false;
    if (lower > upper)
    {
        const T swap = lower;
        lower = upper;
        upper = swap;
        backwards = true;
    }
    const T from = lower > T(0) ? lower : T(0);
    const T to = upper < L1 ? upper : L1;
    // A gap of up to tol still counts, in which case start lies beyond end along the first
    // segment.
    if (from > to + tol)
        return false;
    start = T(0) > lower ? P0 : (backwards ? P3 : P2);
    end = upper > L1 ? P1 : (backwards ? P2 : P3);
    return true;
}

template <typename T>
SegmentContactKind Contact(const qn2dLine<T>& first, const qn2dLine<T>& second, qnTPoint2d<T>& point, T tol)
{
    const qnTPoint2d<T>& P0 = first.GetStartPoint();
    const qnTPoint2d<T>& P1 = first.GetEndPoint();
    const qnTPoint2d<T>& P2 = second.GetStartPoint();
    const qnTPoint2d<T>& P3 = second.GetEndPoint();
    const T c = (P1 - P0).Cross(P3 - P2);
    bool onTop = false;

    if (tol != T(0))
    {
        const std::array<T, 4> D = EndPointDistances(P0, P1, P2, P3);
        // As -1 is below any distance, the largest is -1 only if no foot falls inside.
        std::size_t largest = 0;
        for (std::size_t i = 1; i < 4; ++i)
            if (D[i] > D[largest])
                largest = i;
        if (D[largest] != T(-1) && D[largest] <= tol)
            // Every end point whose foot falls inside the other segment lies within tol: one on top of the other.
            onTop = true;
        else
        {
            std::size_t k = 0;
            bool found = false;
            for (std::size_t i = 0; i < 4; ++i)
            {
                // Without this skip, -1 would win as the smallest distance.
                if (D[i] == T(-1))
                    continue;
                if (!found || D[i] < D[k])
                {
                    k = i;
                    found = true;
                }
            }
            // If no foot was inside, k is still 0 and D[0] is -1, so this check fails as it
            // should.
            if (D[k] != T(-1) && D[k] < tol)
            {
                const qnTPoint2d<T>* ends[4] = {&P0, &P1, &P2, &P3};
                point = *ends[k];
                return SegmentContactKind::Touching;
            }
        }
    }

    // Parallel segments with a common end may also overlap, so they are left to the interval test
    // below.
    if (c != T(0) && !onTop && SharedEndPoint(P0, P1, P2, P3, point))
        return SegmentContactKind::Touching;

    if (std::fabs(c) > ContactThresholds<T>::kParallel && (tol == T(0) || !onTop))
        return Cross(P0, P1, P2, P3, tol, point);

    T t;
    qnTPoint2d<T> foot;
    T distance2 = qnMinSquaredDistance::CalculateToLine(P2, P0, P1, t, foot);
    // The root of a negative value is NaN, which compares false with tol and would let the pair
    // through as near.
    if (distance2 < T(0))
        distance2 = T(0);
    if (std::sqrt(distance2) > tol)
        return SegmentContactKind::NoContact;
    qnTPoint2d<T> A;
    qnTPoint2d<T> B;
    if (!OverlapInterval(P0, P1, P2, P3, tol, A, B))
        return SegmentContactKind::NoContact;
    point = (A + B) * T(0.5);
    // A common stretch no longer than tol is a touch; either way point is its middle, (7,0) for
    // the stretch from (4,0) to (10,0).
    return (A - B).GetLength() > tol ? SegmentContactKind::Overlapping : SegmentContactKind::Touching;
}
} // namespace

// A tolerance of exactly zero skips the end point distances.
SegmentContactKind IntersectSegmentsWithTolerance(const qn2dLine<float>& first, const qn2dLine<float>& second,
                                                  qnTPoint2d<float>& point, float tolerance)
{
    return Contact(first, second, point, tolerance);
}
SegmentContactKind IntersectSegmentsWithTolerance(const qn2dLine<double>& first, const qn2dLine<double>& second,
                                                  qnTPoint2d<double>& point, double tolerance)
{
    return Contact(first, second, point, tolerance);
}

float GetDistanceToSegmentInterior(const qnTPoint2d<float>& A, const qnTPoint2d<float>& B, const qnTPoint2d<float>& P)
{
    return DistanceToInterior(A, B, P);
}
double GetDistanceToSegmentInterior(const qnTPoint2d<double>& A, const qnTPoint2d<double>& B,
                                    const qnTPoint2d<double>& P)
{
    return DistanceToInterior(A, B, P);
}

std::array<float, 4> GetEndPointDistancesToInteriors(const qnTPoint2d<float>& P0, const qnTPoint2d<float>& P1,
                                                     const qnTPoint2d<float>& P2, const qnTPoint2d<float>& P3)
{
    return EndPointDistances(P0, P1, P2, P3);
}
std::array<double, 4> GetEndPointDistancesToInteriors(const qnTPoint2d<double>& P0, const qnTPoint2d<double>& P1,
                                                      const qnTPoint2d<double>& P2, const qnTPoint2d<double>& P3)
{
    return EndPointDistances(P0, P1, P2, P3);
}

bool FindSharedEndPoint(const qnTPoint2d<float>& P0, const qnTPoint2d<float>& P1, const qnTPoint2d<float>& P2,
                        const qnTPoint2d<float>& P3, qnTPoint2d<float>& shared)
{
    return SharedEndPoint(P0, P1, P2, P3, shared);
}
bool FindSharedEndPoint(const qnTPoint2d<double>& P0, const qnTPoint2d<double>& P1, const qnTPoint2d<double>& P2,
                        const qnTPoint2d<double>& P3, qnTPoint2d<double>& shared)
{
    return SharedEndPoint(P0, P1, P2, P3, shared);
}

// Makes no parallel test of its own, unlike the full classification.
SegmentContactKind CrossSegmentsWithTolerance(const qnTPoint2d<float>& P0, const qnTPoint2d<float>& P1,
                                              const qnTPoint2d<float>& P2, const qnTPoint2d<float>& P3,
                                              float tolerance, qnTPoint2d<float>& point)
{
    return Cross(P0, P1, P2, P3, tolerance, point);
}
SegmentContactKind CrossSegmentsWithTolerance(const qnTPoint2d<double>& P0, const qnTPoint2d<double>& P1,
                                              const qnTPoint2d<double>& P2, const qnTPoint2d<double>& P3,
                                              double tolerance, qnTPoint2d<double>& point)
{
    return Cross(P0, P1, P2, P3, tolerance, point);
}

bool GetOverlapInterval(const qnTPoint2d<float>& P0, const qnTPoint2d<float>& P1, const qnTPoint2d<float>& P2,
                        const qnTPoint2d<float>& P3, float tolerance, qnTPoint2d<float>& start, qnTPoint2d<float>& end)
{
    return OverlapInterval(P0, P1, P2, P3, tolerance, start, end);
}
bool GetOverlapInterval(const qnTPoint2d<double>& P0, const qnTPoint2d<double>& P1, const qnTPoint2d<double>& P2,
                        const qnTPoint2d<double>& P3, double tolerance, qnTPoint2d<double>& start,
                        qnTPoint2d<double>& end)
{
    return OverlapInterval(P0, P1, P2, P3, tolerance, start, end);
}
} // namespace cadcam
