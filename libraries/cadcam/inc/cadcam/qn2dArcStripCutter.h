#pragma once
#include "cadcam/qn2dCutter.h"

namespace intersect
{
// The annular sector around an arc: between its circle shrunk and grown by d,
// over the arc's own angular range, without round caps (the circle cutters at
// the arc's end points supply them). The region includes its boundary.
template <typename T> class qn2dArcStripCutter : public qn2dGeometryInflatedCutter<T>
{
public:
    qn2dArcStripCutter(const cadcam::qn2dArc<T>& arc, T distance);
    ~qn2dArcStripCutter() override;

    // The box of the outline.
    void CalculateBoundingBox() override;
    // An arc on the inner or the outer circle, or a line equal to a radial side.
    bool IsOnBoundary(const cadcam::qn2dArc<T>& arc) const override;
    bool IsOnBoundary(const cadcam::qn2dLine<T>& line) const override;
    // Inner arc, the line joining the end points, outer arc, the line joining the start points.
    void CreateOutline() override;
    std::vector<T> GetIntersectionParameters(const cadcam::qn2dArc<T>& arc) override;
    std::vector<T> GetIntersectionParameters(const cadcam::qn2dLine<T>& line) override;
    bool IsInside(const cadcam::qnTPoint2d<T>& point) const override;

    T GetDistance() const { return distance; }
    const cadcam::qn2dArc<T>& GetSourceArc() const { return sourceArc; }
    // Radius R - d, or radius 0 at the centre when d >= R - tolerance (a circular sector).
    const cadcam::qn2dArc<T>& GetInnerArc() const { return innerArc; }
    // Radius R + d.
    const cadcam::qn2dArc<T>& GetOuterArc() const { return outerArc; }

private:
    template <typename G> bool IsBoundaryElement(const G& geometry) const;
    template <typename G> std::vector<T> CrossingParameters(const G& geometry) const;

    T distance;
    cadcam::qn2dArc<T> sourceArc;
    cadcam::qn2dArc<T> innerArc;
    cadcam::qn2dArc<T> outerArc;
};

extern template class qn2dArcStripCutter<float>;
extern template class qn2dArcStripCutter<double>;
} // namespace intersect
