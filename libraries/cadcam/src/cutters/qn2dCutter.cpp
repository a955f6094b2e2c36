/*
 * Holds the cutting algorithm shared by the cutter shapes. A visit stores in the cutter the
 * parameter ranges of the geometry that stay outside the shape, as a flat list of start and end
 * pairs. Derived classes supply the boundary test, the crossings and the point test. The list is
 * overwritten by the next visit, so it has to be read before then.
 */
#include "cadcam/qn2dCutter.h"

#include "cadcam/qnGeometryEvaluator.h"

#include <algorithm>

namespace intersect
{
template <typename T>
qn2dCutter<T>::qn2dCutter()
    : Base([](const cadcam::qn2dGeometry<T>&) { cadcam::detail::ThrowNotImplemented(); })
{
}

template <typename T> qn2dCutter<T>::~qn2dCutter() = default;

// False means "not ruled out": shapes without a quick test always get the full visit.
template <typename T> bool qn2dCutter<T>::IsApart(const cadcam::qn2dGeometry<T>&) const
{
    return false;
}

template <typename T> qn2dGeometryInflatedCutter<T>::qn2dGeometryInflatedCutter() = default;

template <typename T> qn2dGeometryInflatedCutter<T>::~qn2dGeometryInflatedCutter() = default;

template <typename T> void qn2dGeometryInflatedCutter<T>::Visit(const cadcam::qn2dArc<T>& arc)
{
    CutGeometry(arc);
}

template <typename T> void qn2dGeometryInflatedCutter<T>::Visit(const cadcam::qn2dLine<T>& line)
{
    CutGeometry(line);
}

template <typename T> template <typename G> void qn2dGeometryInflatedCutter<T>::CutGeometry(const G& geometry)
{
    std::vector<T>& outside = this->outsideIntervals;
    // Comes first because the interval middles of such a geometry would lie on the edge, where
    // IsInside is decided by tolerances.
    if (IsOnBoundary(geometry))
    {
        outside.assign({T(0), T(1)});
        return;
    }
    outside.clear();
    const std::vector<T> parameters = GetIntersectionParameters(geometry);
    // No parameter takes -1, so it marks "no interval open".
    const T none = T(-1);
    T openStart = none;
    T openEnd = none;
    for (std::size_t i = 1; i < parameters.size(); ++i)
    {
        // One point speaks for the whole interval, as the shape's edge is crossed only at the
        // listed parameters.
        const T middle = (parameters[i - 1] + parameters[i]) * T(0.5);
        if (IsInside(cadcam::qnGeometryEvaluator::GetPointFromParameter(geometry, middle)))
            continue;
        // Joins neighbouring outside intervals: 0, 0.5, 1 with both halves outside gives the
        // single pair 0, 1. Exact comparison works because openEnd was copied from this same
        // vector.
        if (parameters[i - 1] == openEnd)
        {
            openEnd = parameters[i];
            continue;
        }
        if (openEnd != none)
            AddInterval(outside, openStart, openEnd, T(0));
        openStart = parameters[i - 1];
        openEnd = parameters[i];
    }
    if (openEnd != none)
        AddInterval(outside, openStart, openEnd, T(0));
}

template <typename T> const cadcam::qn2dContour<T>& qn2dGeometryInflatedCutter<T>::GetOutline() const
{
    // Even this const call can write the cached outline. CreateOutline has to set boundary, which
    // is dereferenced right after.
    if (boundary.IsNull())
        const_cast<qn2dGeometryInflatedCutter*>(this)->CreateOutline();
    return *boundary;
}

template <typename T> void SortUniqueParameters(std::vector<T>& parameters)
{
    std::sort(parameters.begin(), parameters.end());
    // Drops exact duplicates only, and needs the sort since it compares neighbours. Nearly equal
    // values stay and form a tiny interval.
    parameters.erase(std::unique(parameters.begin(), parameters.end()), parameters.end());
}

template void SortUniqueParameters<float>(std::vector<float>&);
template void SortUniqueParameters<double>(std::vector<double>&);

template class qn2dCutter<float>;
template class qn2dCutter<double>;
template class qn2dGeometryInflatedCutter<float>;
template class qn2dGeometryInflatedCutter<double>;
} // namespace intersect
