#pragma once
// Cutters: regions of the plane built around one element of a reference
// geometry and inflated by a distance. A line or arc that accepts a cutter
// leaves in it the parameter intervals of itself that lie outside the region.
#include "cadcam/qn2dGeometryVisitorParam.h"
#include "cadcam/qnBoundingBox.h"
#include "cadcam/qnParameterIntervals.h"

#include <misc/qnAutoPointer.h>

#include <cmath>
#include <vector>

namespace intersect
{
template <typename T> class qn2dCutter : public cadcam::qn2dGeometryConstVisitorParam<T>
{
public:
    using Base = cadcam::qn2dGeometryConstVisitorParam<T>;
    using Box = cadcam::qn2dBoundingBox<T>;
    using Intervals = std::vector<T>;

    ~qn2dCutter() override;

    // Arcs and lines are cut; every other kind throws "Not implemented".
    using Base::Visit;
    void Visit(const cadcam::qn2dArc<T>& arc) override = 0;
    void Visit(const cadcam::qn2dLine<T>& line) override = 0;

    // Computes the box and marks it valid; callers invoke it when the box is not valid yet.
    virtual void CalculateBoundingBox() = 0;

    // True only when the geometry lies outside the region by a clear margin, so
    // that visiting it would leave it whole (outside on [0, 1]); false when in
    // doubt. Lets the trimming passes skip such cutters.
    virtual bool IsApart(const cadcam::qn2dGeometry<T>& geometry) const;

    bool IsBoundingBoxValid() const { return isBoundingBoxValid; }
    const Box& GetBoundingBox() const { return boundingBox; }
    // Of the geometry visited last; the next visit overwrites them.
    const Intervals& GetOutsideIntervals() const { return outsideIntervals; }

protected:
    qn2dCutter();

    bool isBoundingBoxValid = false;
    Box boundingBox;
    Intervals outsideIntervals;
};

// The clearance IsApart asks for: far above the rounding of the coordinates
// and above the engine's absolute tangency tolerances (1e-6).
inline double ApartMargin(const cadcam::qnTPoint2d<double>& anchor,
                          const cadcam::qn2dBoundingBox<double>& box, double size)
{
    const double scale = std::fmax(std::fmax(std::fabs(anchor.x), std::fabs(anchor.y)),
                                   std::fmax(std::fmax(std::fabs(box.min.x), std::fabs(box.min.y)),
                                             std::fmax(std::fabs(box.max.x), std::fabs(box.max.y)))) +
                         std::fabs(size);
    return 1e-5 + 1e-7 * scale;
}

// The box a cutter contributes to a bounding-box tree, computed on first use.
template <typename T> const cadcam::qn2dBoundingBox<T>& GetTreeElementBox(qn2dCutter<T>& cutter)
{
    if (!cutter.IsBoundingBoxValid())
        cutter.CalculateBoundingBox();
    return cutter.GetBoundingBox();
}

// The generic visit: split the visited geometry at its crossings with the
// boundary and keep the pieces whose middle point is not inside.
template <typename T> class qn2dGeometryInflatedCutter : public qn2dCutter<T>
{
public:
    ~qn2dGeometryInflatedCutter() override;

    using qn2dCutter<T>::Visit;
    void Visit(const cadcam::qn2dArc<T>& arc) override;
    void Visit(const cadcam::qn2dLine<T>& line) override;

    // True when the tested geometry coincides exactly with an element of the boundary.
    virtual bool IsOnBoundary(const cadcam::qn2dArc<T>& arc) const = 0;
    virtual bool IsOnBoundary(const cadcam::qn2dLine<T>& line) const = 0;
    // Builds the contour of the boundary elements into the outline.
    virtual void CreateOutline() = 0;
    // 0, 1 and the parameters at which the geometry meets the boundary; sorted, distinct.
    virtual std::vector<T> GetIntersectionParameters(const cadcam::qn2dArc<T>& arc) = 0;
    virtual std::vector<T> GetIntersectionParameters(const cadcam::qn2dLine<T>& line) = 0;
    virtual bool IsInside(const cadcam::qnTPoint2d<T>& point) const = 0;

    // Builds the outline when it is missing; still missing throws "Accessing QN_NULL pointer".
    const cadcam::qn2dContour<T>& GetOutline() const;

protected:
    qn2dGeometryInflatedCutter();

    // Filled on first need, also from const queries.
    mutable misc::qnAutoPointer<cadcam::qn2dContour<T>> boundary;

private:
    template <typename G> void CutGeometry(const G& geometry);
};

// Sorts ascending and drops exact duplicates.
template <typename T> void SortUniqueParameters(std::vector<T>& parameters);

extern template class qn2dCutter<float>;
extern template class qn2dCutter<double>;
extern template class qn2dGeometryInflatedCutter<float>;
extern template class qn2dGeometryInflatedCutter<double>;
} // namespace intersect
