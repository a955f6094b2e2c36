#pragma once
// Replaces runs of consecutive double arcs that follow one circle by a single
// arc. Lines and arcs that do not continue their neighbour stay as they are.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dGeometry.h"

#include <misc/qnAutoPointer.h>

#include <vector>

namespace cadcam
{
class qn2dArcMerger
{
public:
    using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<double>>;

    // Replaces the sequence only when every step succeeded.
    static void MergeArcs(std::vector<GeometryPointer>& geometries, double tolerance);
    // `first` precedes `second`; `merged` is written only on true.
    static bool IsPossibleToMergeArcs(const qn2dArc<double>& first, const qn2dArc<double>& second,
                                      double tolerance, qn2dArc<double>& merged);
    // The last of equally far points wins.
    static qnTPoint2d<double> GetFartherPoint(const qnTPoint2d<double>& reference,
                                              const std::vector<qnTPoint2d<double>>& points);
    // The mean centre of the circles through p, q and each sample; false when no sample gives one.
    static bool GetMeanCircumcentre(const std::vector<qnTPoint2d<double>>& samples,
                                    const qnTPoint2d<double>& p, const qnTPoint2d<double>& q,
                                    qnTPoint2d<double>& centre);
};
} // namespace cadcam
