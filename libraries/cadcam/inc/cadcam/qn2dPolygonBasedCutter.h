#pragma once
#include "cadcam/qn2dCutter.h"

namespace intersect
{
// A cutter whose region is a closed polygon, built on first use by the
// derived class. Its own inside test excludes the polygon's boundary.
template <typename T> class qn2dPolygonBasedCutter : public qn2dGeometryInflatedCutter<T>
{
public:
    ~qn2dPolygonBasedCutter() override;

    using qn2dGeometryInflatedCutter<T>::IsOnBoundary;
    // Never, without building the polygon.
    bool IsOnBoundary(const cadcam::qn2dArc<T>& arc) const override;
    // A line equal to one of the polygon's segments, in either direction.
    bool IsOnBoundary(const cadcam::qn2dLine<T>& line) const override;
    std::vector<T> GetIntersectionParameters(const cadcam::qn2dArc<T>& arc) override;
    std::vector<T> GetIntersectionParameters(const cadcam::qn2dLine<T>& line) override;
    bool IsInside(const cadcam::qnTPoint2d<T>& point) const override;
    // Builds the closed polygon into the polygon member.
    virtual void CreatePolygon() = 0;

    // Builds the polygon when it is missing; still missing throws "Accessing QN_NULL pointer".
    const cadcam::qn2dPolyLine<T>& GetPolygon() const;

protected:
    qn2dPolygonBasedCutter();

    mutable misc::qnAutoPointer<cadcam::qn2dPolyLine<T>> polygon;
};

extern template class qn2dPolygonBasedCutter<float>;
extern template class qn2dPolygonBasedCutter<double>;
} // namespace intersect
