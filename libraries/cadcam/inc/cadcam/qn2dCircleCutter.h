#pragma once
#include "cadcam/qn2dCutter.h"

namespace intersect
{
// The open disc of radius d around a point. Its inside test is strict and
// slightly shrunk, so the circle and a thin band inside it are not inside.
template <typename T> class qn2dCircleCutter : public qn2dGeometryInflatedCutter<T>
{
public:
    // A negative distance throws the range exception of the arc's radius.
    qn2dCircleCutter(const cadcam::qnTPoint2d<T>& center, T distance);
    ~qn2dCircleCutter() override;

    void CalculateBoundingBox() override;
    // An arc with exactly the circle's centre and radius, whatever its angles.
    bool IsOnBoundary(const cadcam::qn2dArc<T>& arc) const override;
    bool IsOnBoundary(const cadcam::qn2dLine<T>& line) const override;
    void CreateOutline() override;
    std::vector<T> GetIntersectionParameters(const cadcam::qn2dArc<T>& arc) override;
    std::vector<T> GetIntersectionParameters(const cadcam::qn2dLine<T>& line) override;
    bool IsInside(const cadcam::qnTPoint2d<T>& point) const override;
    // A line or arc farther from the centre than the radius and a margin (double only).
    bool IsApart(const cadcam::qn2dGeometry<T>& geometry) const override;

    T GetRadius() const { return radius; }
    const cadcam::qnTPoint2d<T>& GetCenter() const { return center; }
    const cadcam::qn2dArc<T>& GetCircle() const { return circle; }

private:
    template <typename G> std::vector<T> CircleParameters(const G& geometry) const;

    T radius;
    cadcam::qnTPoint2d<T> center;
    // Full counter-clockwise circle: start angle 0, sweep 360.
    cadcam::qn2dArc<T> circle;
};

extern template class qn2dCircleCutter<float>;
extern template class qn2dCircleCutter<double>;
} // namespace intersect
