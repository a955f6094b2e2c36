/*
 * Computes segment lengths and point-to-segment distances in float and double. A pair of segments
 * is handled as four endpoint queries, each filling one record through
 * ComputePointSegmentDistance.
 */
#include "mesh/qnSegmentDistances.h"

#include <cadcam/qnPointSegmentHelpers.h>

#include <cmath>

namespace cadcam
{
// Results keep the order of the input, one per segment; a segment with equal ends gives 0 and an
// empty list gives an empty result.
template <typename T> std::vector<T> ComputeSegmentLengths(const std::vector<qnTSegment3d<T>>& segments)
{
    std::vector<T> lengths;
    lengths.reserve(segments.size());
    for (const qnTSegment3d<T>& s : segments)
    {
        const T dx = s.second.x - s.first.x;
        const T dy = s.second.y - s.first.y;
        const T dz = s.second.z - s.first.z;
        lengths.push_back(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return lengths;
}

template <typename T>
void ComputePointSegmentDistance(const qnTPoint3d<T>& point, const qnTSegment3d<T>& segment, T tolerance,
                                 SegmentPointDistance<T>& record)
{
    record.queryPoint = point;
    // The helper's signature requires this output; its value is not kept in the record.
    T t = T(0);
    record.squaredDistance = GetClosestPointOnSegment(point, segment.first, segment.second, t, record.closestPoint);
    // Comparing squares avoids a root, and the limit itself counts as within: tolerance 0.5
    // accepts a squared distance of 0.25.
    record.withinTolerance = record.squaredDistance <= tolerance * tolerance;
}

// The caller must size records to at least four, since at() throws std::out_of_range otherwise.
// Entries are overwritten in place: 0 and 1 for the ends of a against b, 2 and 3 for the ends of b
// against a. They describe endpoints only, so two segments crossing mid-way can still have four
// positive distances.
template <typename T>
void ComputeSegmentPairDistances(const qnTSegment3d<T>& a, const qnTSegment3d<T>& b, T tolerance,
                                 std::vector<SegmentPointDistance<T>>& records)
{
    ComputePointSegmentDistance(a.first, b, tolerance, records.at(0));
    ComputePointSegmentDistance(a.second, b, tolerance, records.at(1));
    ComputePointSegmentDistance(b.first, a, tolerance, records.at(2));
    ComputePointSegmentDistance(b.second, a, tolerance, records.at(3));
}

template std::vector<float> ComputeSegmentLengths(const std::vector<qnTSegment3d<float>>&);
template std::vector<double> ComputeSegmentLengths(const std::vector<qnTSegment3d<double>>&);
template void ComputePointSegmentDistance(const qnTPoint3d<float>&, const qnTSegment3d<float>&, float,
                                          SegmentPointDistance<float>&);
template void ComputePointSegmentDistance(const qnTPoint3d<double>&, const qnTSegment3d<double>&, double,
                                          SegmentPointDistance<double>&);
template void ComputeSegmentPairDistances(const qnTSegment3d<float>&, const qnTSegment3d<float>&, float,
                                          std::vector<SegmentPointDistance<float>>&);
template void ComputeSegmentPairDistances(const qnTSegment3d<double>&, const qnTSegment3d<double>&, double,
                                          std::vector<SegmentPointDistance<double>>&);
} // namespace cadcam
