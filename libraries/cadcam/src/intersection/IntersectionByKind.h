#pragma once
// FindIntersections for lines and arcs whose kinds the caller knows, without
// the double dispatch: the same records in the same order, appended to the
// caller's list. An arc's start angle is taken once, for all its pairs.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qnIntersectionPoint.h"

#include <vector>

namespace cadcam
{
namespace detail
{
struct ArcFacts
{
    const qn2dArc<double>* arc = nullptr;
    // Such an arc's projections throw, as the evaluator's do.
    bool zeroLength = false;
    double startAngle = 0.0;
    qn2dBoundingBox<double> box;
};

ArcFacts MakeArcFacts(const qn2dArc<double>& arc);

// FindIntersections(first, second), firstParameter on first.
void AppendLineLineIntersections(const qn2dLine<double>& first, const qn2dLine<double>& second,
                                 std::vector<qnIsIntersect::IntersectionPoint<double>>& out);
// The same with the segment test the computation opens with already made:
// qnIsIntersect::IsIntersect(second's start, second's end, first's start, first's end).
void AppendLineLineIntersections(const qn2dLine<double>& first, const qn2dLine<double>& second, bool segmentsMeet,
                                 std::vector<qnIsIntersect::IntersectionPoint<double>>& out);
// FindIntersections(line, arc), or FindIntersections(arc, line) when arcFirst.
void AppendLineArcIntersections(const qn2dLine<double>& line, const ArcFacts& arc, bool arcFirst,
                                std::vector<qnIsIntersect::IntersectionPoint<double>>& out);
void AppendArcArcIntersections(const ArcFacts& first, const ArcFacts& second,
                               std::vector<qnIsIntersect::IntersectionPoint<double>>& out);
} // namespace detail
} // namespace cadcam
