#pragma once
// Simplification of polylines under a chord tolerance. The constructors of
// qn2dPolyLine build thinned and simplified copies; these are their steps and
// the in-place form.
#include "cadcam/qn2dPolyLine.h"

#include <cstddef>

namespace cadcam
{
// Replaces the polyline's points by its simplified copy (progress range
// {0, 1}) once that copy is complete; the handle is let go afterwards.
void RebuildPolyLine(qn2dPolyLine<float>& polyLine, float tolerance, bool keepStartPoint,
                     qnPolyLineProgressHandle progress = qnPolyLineProgressHandle());
void RebuildPolyLine(qn2dPolyLine<double>& polyLine, double tolerance, bool keepStartPoint,
                     qnPolyLineProgressHandle progress = qnPolyLineProgressHandle());

// Every point strictly between the two indices lies within the tolerance of
// the segment joining them (squared distances against tolerance squared).
template <typename T>
bool AreWithinChordTolerance(const qn2dPolyLine<T>& source, std::size_t anchor, std::size_t candidate,
                             T tolerance);

// The index that ends the run starting at `anchor`: the last point whose chord
// from the anchor covers all points in between. The progress handle, when
// set, receives lo + (hi - lo) * candidate / size for every candidate tried.
template <typename T>
std::size_t FindRunEnd(const qn2dPolyLine<T>& source, std::size_t anchor, T tolerance,
                       const qnPolyLineProgressHandle& progress, const qnProgressRange& range);

extern template bool AreWithinChordTolerance<float>(const qn2dPolyLine<float>&, std::size_t, std::size_t,
                                                    float);
extern template bool AreWithinChordTolerance<double>(const qn2dPolyLine<double>&, std::size_t, std::size_t,
                                                     double);
extern template std::size_t FindRunEnd<float>(const qn2dPolyLine<float>&, std::size_t, float,
                                              const qnPolyLineProgressHandle&, const qnProgressRange&);
extern template std::size_t FindRunEnd<double>(const qn2dPolyLine<double>&, std::size_t, double,
                                               const qnPolyLineProgressHandle&, const qnProgressRange&);
} // namespace cadcam
