#pragma once
// Cutting one double line or arc by a directed splitting line. Pieces left of
// the line (or on it) go to the left list, pieces right of it to the right
// list; every piece is a new geometry, the input is never changed.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"

#include <misc/qnAutoPointer.h>

#include <list>
#include <vector>

namespace cadcam
{
using qn2dGeometryList = std::list<misc::qnAutoPointer<qn2dGeometry<double>>>;

struct ArcSegmentIntersection
{
    // 0: no intersection point; 1: points found.
    int kind = 0;
    // One or two points in root order; nothing is sorted.
    std::vector<qnTPoint2d<double>> points;
};

// (P - S) x D > 0 with S the line's start and D its (unnormalised) direction;
// a point on the line or its extension counts as left.
bool IsRightOfLine(const qn2dLine<double>& splittingLine, const qnTPoint2d<double>& point);

// Always true (or throws). The splitting line counts only between its end
// points: callers make it span the geometry.
bool SplitArcByLine(const qn2dArc<double>& arc, const qn2dLine<double>& splittingLine, qn2dGeometryList& leftList,
                    qn2dGeometryList& rightList);
// False, with nothing appended, when both lie on one common line.
bool SplitLineByLine(const qn2dLine<double>& line, const qn2dLine<double>& splittingLine, qn2dGeometryList& leftList,
                     qn2dGeometryList& rightList);

// The first new arc runs from the arc's start to the point, the second from the
// point to its end. The point is used as given, not projected onto the arc. A
// point within 1e-12 of an end (except for a half circle) and an arc whose ends
// coincide (except at the point opposite its start) throw misc::qnException
// "Inner point is equal with start point or end point.".
void SplitArcAtPoint(const qn2dArc<double>& arc, const qnTPoint2d<double>& point,
                     misc::qnAutoPointer<qn2dArc<double>>& firstPiece,
                     misc::qnAutoPointer<qn2dArc<double>>& secondPiece);

// Crossings of the arc with the segment, without angular tolerance.
ArcSegmentIntersection IntersectArcWithSegment(const qn2dArc<double>& arc, const qn2dLine<double>& segment);

bool SplitArcAtOnePoint(const qn2dArc<double>& arc, const qnTPoint2d<double>& point,
                        const qn2dLine<double>& splittingLine, qn2dGeometryList& leftList,
                        qn2dGeometryList& rightList);
bool SplitArcAtTwoPoints(const qn2dArc<double>& arc, const qnTPoint2d<double>& point1,
                         const qnTPoint2d<double>& point2, const qn2dLine<double>& splittingLine,
                         qn2dGeometryList& leftList, qn2dGeometryList& rightList);

// A copy of the whole geometry to the side of the test point.
void AddArcToSide(const qn2dArc<double>& arc, const qn2dLine<double>& splittingLine,
                  const qnTPoint2d<double>& testPoint, qn2dGeometryList& leftList, qn2dGeometryList& rightList);
void AddLineToSide(const qn2dLine<double>& line, const qn2dLine<double>& splittingLine,
                   const qnTPoint2d<double>& testPoint, qn2dGeometryList& leftList, qn2dGeometryList& rightList);

// Radians in [0, pi]; a zero vector gives pi / 2.
double GetAngleBetween(const qnTPoint2d<double>& u, const qnTPoint2d<double>& v);
// p, q, r are vectors from a centre: the angle swept from p to r in the sense
// that passes q, in [0, 2 pi].
double GetAngleThrough(const qnTPoint2d<double>& p, const qnTPoint2d<double>& q, const qnTPoint2d<double>& r);

// The point at the middle of the stored angles, and the middle of a line.
qnTPoint2d<double> GetArcMidPoint(const qn2dArc<double>& arc);
qnTPoint2d<double> GetLineMidPoint(const qn2dLine<double>& line);
} // namespace cadcam
