#pragma once
// Removing a closed region of the turning plane (x axial, y radius) from
// both 1-D fields of a rotational field, or testing it against them. The
// region is a closed contour of lines and arcs, or a segment set holding one
// closed cycle; because the field describes a body of revolution it is cut
// in its own position and mirrored about the axis. A half lying wholly below
// radius 0 meets no material (the field holds none there) and is skipped.
//
// Every nail whose line meets the region's box (+-1e-5 across the nails) is
// intersected with the region's boundary; the crossings, classified by how
// the boundary passes the line (crossing, touch, stretch along the line),
// give the covered intervals, which are subtracted from the nail with
// elements stamped by the move and carrying the turning mark. A changed
// nail sets its bit in the family's changed-nails vector (grown to the
// field's count when shorter) and the changed byte of its group.
//
// Check-only mode changes no nail and answers at the first nail whose
// material the region touches. The stamp is checked before any nail
// changes ("Cannot handle more than 1073741822 moves!"). A boundary whose
// crossings cannot be paired throws qnArdevalException 3316 to 3320; the
// nails done before are complete and their bits set.
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/turning/qnvContourCrossingClassifier.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <SolidIntersection/Intersectors/qnvSegmentSet2d.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h>

#include <cadcam/qn2dContour.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
// One boundary crossing on a nail line: the coordinate along the nail (a
// float value), the outward unit normal of the region in the nail's order
// (across the nail, along it).
struct qnvNailHit
{
    double position = 0.0;
    double normal[2] = {0.0, 0.0};
    std::int32_t field = 0;
};

// The attributes of every element a turning cut writes: no deviation, the
// move's stamp ((move + 1) x 4 + code - 1, the code alone for a negative
// move), no chunk, the move's byte, the turning mark. A move above
// 1073741822 throws "Cannot handle more than 1073741822 moves!".
qnvVertexData MakeTurningStampTemplate(const MoveStampInfo& stamp);

// The drivers: true when some nail changed (check-only: when the region
// touches material).
bool CutRotationalFieldWithContour(const cadcam::qn2dContour<double>& contour, const MoveStampInfo& stamp,
                                   qnvRotationalField& field, bool checkOnly, const qnvIntervalContext& tolerance,
                                   std::vector<bool>& changedOrthoNails, std::vector<bool>& changedParallelNails);
// The set is not changed; its mirror image is cut from a copy of its segments.
bool CutRotationalFieldWithSegments(const qnvSegmentSet2d& segmentSet, const MoveStampInfo& stamp,
                                    qnvRotationalField& field, bool checkOnly, const qnvIntervalContext& tolerance,
                                    std::vector<bool>& changedOrthoNails, std::vector<bool>& changedParallelNails);

// The kernels of one half: the nails of radialNails (lines x = nail
// position, running in y, extent widened by 10 % of the region's height at
// each end) or of axialNails (lines y = nail position, running in x,
// widened by 1 % of its width).
bool CutRadialNailsWithContour(const qnvContourElements<double>& contour, const MoveStampInfo& stamp,
                               qnvTDexelField1d& radialNails, bool checkOnly, const qnvIntervalContext& tolerance,
                               std::vector<bool>& changedNails);
bool CutAxialNailsWithContour(const qnvContourElements<double>& contour, const MoveStampInfo& stamp,
                              qnvTDexelField1d& axialNails, bool checkOnly, const qnvIntervalContext& tolerance,
                              std::vector<bool>& changedNails);

// The nails [first, last] of the field whose coordinate lies in [lo - 1e-5,
// hi + 1e-5]; empty when first > last.
void GetNailLineRange(const ArdevalUtil::qnFieldCoordinateScaling& scaling, double lo, double hi,
                      std::int32_t& first, std::int32_t& last);

// The crossings of the line at coordinate `nailCoordinate` running along x
// (along = 0) or y (along = 1) from lineFrom to lineTo with the contour,
// sorted along the line and free of duplicates: position along the line,
// position along the contour, point, element. Float contours are met with
// the float tolerances (positions 1e-6, squared distances 1e-12), double
// ones with 1e-12 and 1e-24.
template <typename T>
void CollectContourLineHits(const qnvContourElements<T>& contour, int along, T nailCoordinate, T lineFrom, T lineTo,
                            std::vector<qnvContourIntersection<T>>& records);
// The hits of the nail line: the collected crossings walked with their
// classification; pairs (0, 1), (2, 3), ... are the covered intervals.
template <typename T>
void IntersectContourWithNailLine(const qnvContourElements<T>& contour, int along, T nailCoordinate, T lineFrom,
                                  T lineTo, bool counterClockwise, double tolerance,
                                  std::vector<qnvContourIntersection<T>>& records, std::vector<qnvNailHit>& hits);

// The walk over classified records: `classify` has the signature of
// qnvContourCrossingClassifier<T>::Classify, `tangentAt` gives the
// contour's tangent at a record. Throws 3316 to 3319 where the walk cannot
// go on.
template <typename T, typename Classify, typename TangentAt>
void WalkClassifiedHits(const std::vector<qnvContourIntersection<T>>& records, const Classify& classify,
                        const TangentAt& tangentAt, int along, bool counterClockwise, double tolerance,
                        std::vector<qnvNailHit>& hits);

extern template void CollectContourLineHits<float>(const qnvContourElements<float>&, int, float, float, float,
                                                   std::vector<qnvContourIntersection<float>>&);
extern template void CollectContourLineHits<double>(const qnvContourElements<double>&, int, double, double, double,
                                                    std::vector<qnvContourIntersection<double>>&);
extern template void IntersectContourWithNailLine<float>(const qnvContourElements<float>&, int, float, float, float,
                                                         bool, double, std::vector<qnvContourIntersection<float>>&,
                                                         std::vector<qnvNailHit>&);
extern template void IntersectContourWithNailLine<double>(const qnvContourElements<double>&, int, double, double,
                                                          double, bool, double,
                                                          std::vector<qnvContourIntersection<double>>&,
                                                          std::vector<qnvNailHit>&);
} // namespace Ardeval

#include <qnArdevalCore/turning/qnvRotationalFieldContourCutsWalk.h>
