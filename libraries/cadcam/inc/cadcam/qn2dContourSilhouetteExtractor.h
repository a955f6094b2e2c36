#pragma once
// Collects the parts of a revolved tool profile (x = radius, y = height along
// the axis) that lie at the largest radius: the height intervals of vertical
// lines and single points there, in visiting order. A part further out than
// the largest x so far (by more than the tolerance) restarts the collection.
// Lines, polylines, arcs, points and (closed) contours are visited; a curve
// throws misc::qnException "Not supported by qn2dContourSilhouetteExtractor!".
#include "cadcam/qn2dGeometry.h"

#include <utility>
#include <vector>

namespace cadcam
{
template <typename T> class qn2dContourSilhouetteExtractor : public qn2dGeometryConstVisitor<T>
{
public:
    using Interval = std::pair<T, T>;
    static constexpr T kNoX = T(-1e308);

    // intervals and maxX are the caller's; both are written as the visit goes.
    qn2dContourSilhouetteExtractor(std::vector<Interval>* intervals, T* maxX, T tolerance = T(1e-12))
        : m_intervals(intervals), m_maxX(maxX), m_tolerance(tolerance)
    {
    }

    void Visit(const qn2dCurve<T>& curve) override;
    void Visit(const qn2dPolyLine<T>& polyLine) override;
    void Visit(const qn2dClosedContour<T>& closedContour) override;
    void Visit(const qn2dContour<T>& contour) override;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;
    void Visit(const qn2dPoint<T>& point) override;

private:
    // False when x lies left of the collection; restarts it when x lies right.
    bool Accept(T x);
    void OfferPoint(T x, T y);

    std::vector<Interval>* m_intervals;
    T* m_maxX;
    T m_tolerance;
};

// The height span of the profile's largest-radius part from the collected
// intervals: the longest interval after merging overlapping ones, 0 when
// nothing or only single points were collected.
template <typename T> T SilhouetteWidth(std::vector<std::pair<T, T>> intervals);

extern template class qn2dContourSilhouetteExtractor<double>;
extern template double SilhouetteWidth<double>(std::vector<std::pair<double, double>> intervals);
} // namespace cadcam
