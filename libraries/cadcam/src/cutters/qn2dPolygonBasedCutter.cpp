/*
 * Base for cutters whose region is a polygon: a derived class supplies the polygon, and the
 * crossings, the boundary test and the point test are all answered from it. The polygon is created
 * on first use and then kept. Lines and arcs take the same path and differ only in the boundary
 * test.
 */
#include "cadcam/qn2dPolygonBasedCutter.h"

#include "cadcam/qn2dGeometryEqualityChecker.h"
#include "cadcam/qnIsInside.h"
#include "cadcam/qnIsIntersect.h"

namespace intersect
{
template <typename T> qn2dPolygonBasedCutter<T>::qn2dPolygonBasedCutter() = default;

template <typename T> qn2dPolygonBasedCutter<T>::~qn2dPolygonBasedCutter() = default;

template <typename T> const cadcam::qn2dPolyLine<T>& qn2dPolygonBasedCutter<T>::GetPolygon() const
{
    // CreatePolygon has to fill the member, as it is dereferenced right below. The cast lets const
    // queries trigger this first build.
    if (polygon.IsNull())
        const_cast<qn2dPolygonBasedCutter*>(this)->CreatePolygon();
    return *polygon;
}

// The polygon has straight edges only, so an arc cannot coincide with one.
template <typename T> bool qn2dPolygonBasedCutter<T>::IsOnBoundary(const cadcam::qn2dArc<T>&) const
{
    return false;
}

template <typename T> bool qn2dPolygonBasedCutter<T>::IsOnBoundary(const cadcam::qn2dLine<T>& line) const
{
    const cadcam::qn2dPolyLine<T>& shape = GetPolygon();
    const auto end = shape.GetLinesEnd();
    // One matching edge is enough for the line to be kept whole.
    for (auto it = shape.GetLinesBegin(); it != end; ++it)
        if (IsSameLine(line, *it))
            return true;
    return false;
}

template <typename T>
std::vector<T> qn2dPolygonBasedCutter<T>::GetIntersectionParameters(const cadcam::qn2dArc<T>& arc)
{
    std::vector<T> parameters;
    // Room for both ends and a few crossings: one allocation per visit.
    parameters.reserve(8);
    parameters.assign({T(0), T(1)});
    // The vector already holds 0 and 1, so this relies on crossings being added to it, not
    // replacing its contents.
    cadcam::qnIsIntersect::FindIntersection(arc, GetPolygon(), parameters);
    SortUniqueParameters(parameters);
    return parameters;
}

template <typename T>
std::vector<T> qn2dPolygonBasedCutter<T>::GetIntersectionParameters(const cadcam::qn2dLine<T>& line)
{
    std::vector<T> parameters;
    // Room for both ends and a few crossings: one allocation per visit.
    parameters.reserve(8);
    parameters.assign({T(0), T(1)});
    cadcam::qnIsIntersect::FindIntersection(line, GetPolygon(), parameters);
    SortUniqueParameters(parameters);
    return parameters;
}

template <typename T> bool qn2dPolygonBasedCutter<T>::IsInside(const cadcam::qnTPoint2d<T>& point) const
{
    // Only location 1 counts as inside; every other answer leaves the interval in the kept part.
    return cadcam::qnIsInside<T>::GetPointLocation(point, GetPolygon(),
                                                   cadcam::qn2dTolerance<T>::kTolerance) == 1;
}

template class qn2dPolygonBasedCutter<float>;
template class qn2dPolygonBasedCutter<double>;
} // namespace intersect
