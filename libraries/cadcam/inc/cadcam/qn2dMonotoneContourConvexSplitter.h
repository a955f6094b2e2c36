#pragma once
// Cuts a contour whose lines all run upwards into consecutive parts that are
// each convex (every piece turns left by at most 90 degrees against the
// previous direction) or y-convex (the x direction of travel reverses at most
// once, from rightwards to leftwards). Clockwise arcs and curves are replaced
// by their polygon segments. One split at a time per splitter.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dPoint.h"

#include <misc/qnAutoPointer.h>

#include <vector>

namespace cadcam
{
template <typename T> class qn2dMonotoneContourConvexSplitter : public qn2dGeometryConstVisitor<T>
{
public:
    using ContourPointer = misc::qnAutoPointer<qn2dContour<T>>;
    using Parts = std::vector<ContourPointer>;
    using PartsPointer = misc::qnAutoPointer<Parts>;

    // Whether a geometry may continue the current part.
    class CheckerBase
    {
    public:
        virtual bool Check(const qn2dGeometry<T>& geometry) = 0;
        virtual ~CheckerBase() = default;
    };

    // Both tangents of a piece between the reference direction and the
    // reference turned 90 degrees counter-clockwise; the reference then
    // becomes the piece's end tangent.
    class ConvexChecker : public CheckerBase
    {
    public:
        explicit ConvexChecker(const qn2dContour<T>& contour);
        bool Check(const qn2dGeometry<T>& geometry) override;

    private:
        qn2dPoint<T> m_direction;
    };

    // Moving right, then at most once turning to moving left.
    class YConvexChecker : public CheckerBase
    {
    public:
        bool Check(const qn2dGeometry<T>& geometry) override;

    private:
        bool m_movingRight = true;
    };

    qn2dMonotoneContourConvexSplitter() = default;
    ~qn2dMonotoneContourConvexSplitter() override = default;

    // A point tolerance of 0 or less is derived from the contour's size. An
    // empty contour gives one part, a copy of it.
    PartsPointer SplitConvex(const qn2dContour<T>& contour, T polygonizationTolerance, T pointTolerance);
    PartsPointer SplitYConvex(const qn2dContour<T>& contour, T polygonizationTolerance, T pointTolerance);

    void InitPointTolerance(const qn2dContour<T>& contour, T requestedTolerance);
    PartsPointer SplitWithChecker(const qn2dContour<T>& contour);
    void PlaceGeometry(const misc::qnAutoPointer<qn2dGeometry<T>>& geometry);
    void VisitPolygonized(const qn2dGeometry<T>& geometry);

    T GetPointTolerance() const { return m_pointTolerance; }

    void Visit(const qn2dCurve<T>& curve) override;
    void Visit(const qn2dPolyLine<T>& polyLine) override;
    void Visit(const qn2dClosedContour<T>& closedContour) override;
    void Visit(const qn2dContour<T>& contour) override;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;
    void Visit(const qn2dPoint<T>& point) override;

private:
    PartsPointer SplitWith(CheckerBase& checker, const qn2dContour<T>& contour, T polygonizationTolerance,
                           T pointTolerance);

    T m_polygonizationTolerance = T(0);
    T m_pointTolerance = T(0);
    Parts m_parts;
    qn2dPoint<T> m_currentEndPoint;
    CheckerBase* m_checker = nullptr;
};

extern template class qn2dMonotoneContourConvexSplitter<double>;
} // namespace cadcam
