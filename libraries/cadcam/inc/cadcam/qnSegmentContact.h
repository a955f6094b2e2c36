#pragma once
// How two segments meet when points closer than a tolerance count as one:
// crossing, touching at an end point, or overlapping; with one representative
// point. End points within the tolerance snap, nearly collinear segments overlap.
#include "cadcam/qn2dLine.h"

#include <array>

namespace cadcam
{
enum class SegmentContactKind : int
{
    NoContact = 0,
    Crossing = 1,
    Touching = 2,
    Overlapping = 3
};

// The point is written for every kind but NoContact.
SegmentContactKind IntersectSegmentsWithTolerance(const qn2dLine<float>& first, const qn2dLine<float>& second,
                                                  qnTPoint2d<float>& point, float tolerance);
SegmentContactKind IntersectSegmentsWithTolerance(const qn2dLine<double>& first, const qn2dLine<double>& second,
                                                  qnTPoint2d<double>& point, double tolerance);

// The distance from P to AB when its foot lies strictly inside AB, else -1;
// |A - P| for a degenerate AB.
float GetDistanceToSegmentInterior(const qnTPoint2d<float>& A, const qnTPoint2d<float>& B,
                                   const qnTPoint2d<float>& P);
double GetDistanceToSegmentInterior(const qnTPoint2d<double>& A, const qnTPoint2d<double>& B,
                                    const qnTPoint2d<double>& P);

// [P0 to P2P3, P1 to P2P3, P2 to P0P1, P3 to P0P1].
std::array<float, 4> GetEndPointDistancesToInteriors(const qnTPoint2d<float>& P0, const qnTPoint2d<float>& P1,
                                                     const qnTPoint2d<float>& P2, const qnTPoint2d<float>& P3);
std::array<double, 4> GetEndPointDistancesToInteriors(const qnTPoint2d<double>& P0, const qnTPoint2d<double>& P1,
                                                      const qnTPoint2d<double>& P2, const qnTPoint2d<double>& P3);

// P0 or P1 when it equals P2 or P3 exactly.
bool FindSharedEndPoint(const qnTPoint2d<float>& P0, const qnTPoint2d<float>& P1, const qnTPoint2d<float>& P2,
                        const qnTPoint2d<float>& P3, qnTPoint2d<float>& shared);
bool FindSharedEndPoint(const qnTPoint2d<double>& P0, const qnTPoint2d<double>& P1, const qnTPoint2d<double>& P2,
                        const qnTPoint2d<double>& P3, qnTPoint2d<double>& shared);

// The non-parallel case: where the two lines cross, measured along both segments.
SegmentContactKind CrossSegmentsWithTolerance(const qnTPoint2d<float>& P0, const qnTPoint2d<float>& P1,
                                              const qnTPoint2d<float>& P2, const qnTPoint2d<float>& P3,
                                              float tolerance, qnTPoint2d<float>& point);
SegmentContactKind CrossSegmentsWithTolerance(const qnTPoint2d<double>& P0, const qnTPoint2d<double>& P1,
                                              const qnTPoint2d<double>& P2, const qnTPoint2d<double>& P3,
                                              double tolerance, qnTPoint2d<double>& point);

// The nearly collinear case: the common stretch [start, end] along P0P1;
// false when the projections miss each other by more than the tolerance.
bool GetOverlapInterval(const qnTPoint2d<float>& P0, const qnTPoint2d<float>& P1, const qnTPoint2d<float>& P2,
                        const qnTPoint2d<float>& P3, float tolerance, qnTPoint2d<float>& start,
                        qnTPoint2d<float>& end);
bool GetOverlapInterval(const qnTPoint2d<double>& P0, const qnTPoint2d<double>& P1, const qnTPoint2d<double>& P2,
                        const qnTPoint2d<double>& P3, double tolerance, qnTPoint2d<double>& start,
                        qnTPoint2d<double>& end);
} // namespace cadcam
