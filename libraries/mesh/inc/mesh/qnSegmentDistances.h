#pragma once
// Lengths of 3D segments and the end-point distances of a segment pair, used
// to find edges that run close and parallel.
#include <cadcam/qnTPoint.h>

#include <utility>
#include <vector>

namespace cadcam
{
// Start, then end.
template <typename T> using qnTSegment3d = std::pair<qnTPoint3d<T>, qnTPoint3d<T>>;

template <typename T> struct SegmentPointDistance
{
    T squaredDistance = T(0);
    bool withinTolerance = false;
    qnTPoint3d<T> closestPoint;
    qnTPoint3d<T> queryPoint;
};

template <typename T> std::vector<T> ComputeSegmentLengths(const std::vector<qnTSegment3d<T>>& segments);

// The point beyond an end is measured to that end; within tolerance compares
// squared values.
template <typename T>
void ComputePointSegmentDistance(const qnTPoint3d<T>& point, const qnTSegment3d<T>& segment, T tolerance,
                                 SegmentPointDistance<T>& record);

// Records 0 to 3: A's start and end against B, then B's start and end against A.
// Fewer than four records throw std::out_of_range after filling those there are.
template <typename T>
void ComputeSegmentPairDistances(const qnTSegment3d<T>& a, const qnTSegment3d<T>& b, T tolerance,
                                 std::vector<SegmentPointDistance<T>>& records);

extern template std::vector<float> ComputeSegmentLengths(const std::vector<qnTSegment3d<float>>&);
extern template std::vector<double> ComputeSegmentLengths(const std::vector<qnTSegment3d<double>>&);
extern template void ComputePointSegmentDistance(const qnTPoint3d<float>&, const qnTSegment3d<float>&, float,
                                                 SegmentPointDistance<float>&);
extern template void ComputePointSegmentDistance(const qnTPoint3d<double>&, const qnTSegment3d<double>&, double,
                                                 SegmentPointDistance<double>&);
extern template void ComputeSegmentPairDistances(const qnTSegment3d<float>&, const qnTSegment3d<float>&, float,
                                                 std::vector<SegmentPointDistance<float>>&);
extern template void ComputeSegmentPairDistances(const qnTSegment3d<double>&, const qnTSegment3d<double>&, double,
                                                 std::vector<SegmentPointDistance<double>>&);
} // namespace cadcam
