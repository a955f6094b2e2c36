/*
 * Decides whether geometry lies within a distance of a reference contour or polyline. The
 * reference is turned into a list of cutters, a disc around each vertex and a rectangle or arc
 * strip along each element, which together cover the region within the distance. A tested geometry
 * starts as uncovered over its parameter range 0 to 1, and each cutter that may reach it reduces
 * that to the parts outside it too. The geometry passes once nothing is left. The test runs one
 * way: reference parts far from the tested geometry go unnoticed.
 */
#include "cadcam/qnWithinDistance.h"

#include "cadcam/qn2dArcOrLineVisitor.h"
#include "cadcam/qn2dArcStripCutter.h"
#include "cadcam/qn2dCircleCutter.h"
#include "cadcam/qn2dRectangleCutter.h"
#include "cadcam/qnIsIntersect.h"

#include <misc/qnException.h>

namespace cadcam
{
namespace qnWithinDistance
{
namespace
{
template <typename T> using CutterList = std::vector<misc::qnAutoPointer<intersect::qn2dCutter<T>>>;

template <typename T> void AddCutter(CutterList<T>& cutters, intersect::qn2dCutter<T>* cutter)
{
    cutters.push_back(misc::qnAutoPointer<intersect::qn2dCutter<T>>(cutter));
}

void AddCutters(CutterList<float>& cutters, const qn2dContour<float>& contour, float distance)
{
    if (contour.empty())
        throw misc::qnException(
            0, misc::MakeErrorMessage("cadcam::qnWithinDistance::`anonymous-namespace'::AddCutters",
                                      misc::qnstring(L"Contour should not be empty!")));
    // The start gets its own disc because the loop adds just the end of each element.
    AddCutter<float>(cutters, new intersect::qn2dCircleCutter<float>(contour.GetStartPoint(), distance));
    for (const qn2dContour<float>::GeometryPointer& element : contour)
    {
        const qn2dGeometry<float>& geometry = *element;
        AddCutter<float>(cutters, new intersect::qn2dCircleCutter<float>(geometry.GetEndPoint(), distance));
        qn2dArcOrLineVisitor<float> kind;
        geometry.AcceptVisitor(kind);
        if (kind.GetArc() != nullptr)
            AddCutter<float>(cutters, new intersect::qn2dArcStripCutter<float>(*kind.GetArc(), distance));
        else
            AddCutter<float>(cutters, new intersect::qn2dRectangleCutter<float>(*kind.GetLine(), distance));
    }
}

// Along the polyline, each vertex disc right after the segment that ends there:
// the slivers a segment's rectangle leaves at its ends are closed at once, so
// the uncovered list stays short (coverage does not depend on the order).
void AddPolyLineCutters(CutterList<double>& cutters, const qn2dPolyLine<double>& polyLine, double distance)
{
    const std::vector<qnTPoint2d<double>>& points = polyLine.GetPoints();
    if (points.empty())
        return;
    cutters.reserve(2 * points.size());
    AddCutter<double>(cutters, new intersect::qn2dCircleCutter<double>(points.front(), distance));
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        const qn2dLine<double> segment(points[i - 1], points[i]);
        AddCutter<double>(cutters, new intersect::qn2dRectangleCutter<double>(segment, distance));
        AddCutter<double>(cutters, new intersect::qn2dCircleCutter<double>(points[i], distance));
    }
}
} // namespace

template <typename T>
bool IsCoveredByCutters(const qn2dGeometry<T>& geometry,
                        const std::vector<misc::qnAutoPointer<intersect::qn2dCutter<T>>>& cutters)
{
    std::vector<T> remaining = {T(0), T(1)};
    for (const misc::qnAutoPointer<intersect::qn2dCutter<T>>& pointer : cutters)
    {
        intersect::qn2dCutter<T>& cutter = *pointer;
        if (!cutter.IsBoundingBoxValid())
            cutter.CalculateBoundingBox();
        // A cutter that misses the geometry would leave the list as it is, so the costly visit is
        // skipped.
        if (!qnIsIntersect::BoxesOverlap(geometry.GetBoundingBox(), cutter.GetBoundingBox(), T(0)) ||
            cutter.IsApart(geometry))
            continue;
        geometry.AcceptVisitor(cutter);
        // Uncovered is what lies outside each cutter so far. If one leaves 0.4 to 1 and the next
        // leaves 0 to 0.3, nothing is common, the list is empty and the geometry is covered.
        intersect::IntersectIntervals(remaining, cutter.GetOutsideIntervals(), T(0));
        if (remaining.empty())
            break;
    }
    return remaining.empty();
}

// Each tested element must be covered, but different cutters, even from different reference
// contours, may share the work. With an empty reference contour the call throws; otherwise,
// without tested elements, the answer is true.
bool CheckContours(const std::vector<qn2dContour<float>>& tested,
                   const std::vector<qn2dContour<float>>& reference, float distance)
{
    CutterList<float> cutters;
    for (const qn2dContour<float>& contour : reference)
        AddCutters(cutters, contour, distance);
    for (const qn2dContour<float>& contour : tested)
        for (const qn2dContour<float>::GeometryPointer& element : contour)
            if (!IsCoveredByCutters(*element, cutters))
                return false;
    return true;
}

// An empty polyline gives no cutters, so the whole range stays uncovered and the answer is false.
bool CheckGeometry(const qn2dGeometry<double>& geometry, const qn2dPolyLine<double>& polyLine,
                   double distance)
{
    CutterList<double> cutters;
    AddPolyLineCutters(cutters, polyLine, distance);
    return IsCoveredByCutters(geometry, cutters);
}

template bool
IsCoveredByCutters<float>(const qn2dGeometry<float>&,
                          const std::vector<misc::qnAutoPointer<intersect::qn2dCutter<float>>>&);
template bool
IsCoveredByCutters<double>(const qn2dGeometry<double>&,
                           const std::vector<misc::qnAutoPointer<intersect::qn2dCutter<double>>>&);
} // namespace qnWithinDistance
} // namespace cadcam
