#pragma once
// A float polyline as a contour of lines and arcs, each within a tolerance of
// the points it replaces. Greedy: from the current start the run of points
// grows while a line or an arc still fits; the longest fitting run gives a
// line (which wins ties) or an arc, and the junction with the previous
// geometry then moves backwards while that lowers the summed deviations.
// An arc counts as fitting only below tolerance / 1.5, so lines are
// preferred. A point within 1e-5 of its run's start right after that start
// joins the run (or, as the last point, closes it with a short line), so the
// fit always advances and every point after the first belongs to exactly
// one geometry.
#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dPolyLine.h>

#include <misc/qnAutoPointer.h>

#include <cfloat>
#include <cstddef>

namespace Ardeval
{
class qnvProfileArcFitter
{
public:
    using Point = cadcam::qnTPoint2d<float>;
    using Contour = cadcam::qn2dContour<float>;
    using Arc = misc::qnAutoPointer<cadcam::qn2dArc<float>>;

    // A new contour; fewer than two points give an empty one.
    misc::qnAutoPointer<Contour> Fit(const cadcam::qn2dPolyLine<float>& polyLine, double tolerance);

private:
    struct ArcFit
    {
        double value;
        Arc arc;
    };

    std::size_t FitNextGeometry(std::size_t s);
    // The index where the contour's last geometry begins afterwards.
    std::size_t OptimizeJunction(std::size_t p, std::size_t q, std::size_t r);
    ArcFit FitArc(std::size_t s, std::size_t q) const;
    ArcFit FindBestArc(std::size_t s, std::size_t q) const;
    double LineDeviation(std::size_t s, std::size_t q) const;
    // The deviation, exact where 1.5 times it stays below bound; else some
    // value whose 1.5 times is at least the bound or above the tolerance.
    double ArcDeviation(const cadcam::qn2dArc<float>& arc, std::size_t s, std::size_t q,
                        double bound = DBL_MAX) const;
    void EmitLine(std::size_t s, std::size_t q);
    void EmitArc(const Arc& arc);
    bool Coincide(std::size_t a, std::size_t b) const;

    const Point* m_points = nullptr;
    std::size_t m_count = 0;
    double m_tolerance = 0.0;
    Contour* m_contour = nullptr;
};
} // namespace Ardeval
