#pragma once
// Copies a geometry into a contour whose arcs are cut where y is extreme
// (90 and 270 degrees), so that every piece is monotone in y. Polylines
// become lines; pieces keep the input's direction of travel.
#include "cadcam/qn2dContour.h"

#include <misc/qnAutoPointer.h>

namespace cadcam
{
template <typename T> class qn2dGeometryYMonotoneSplitter : public qn2dGeometryConstVisitor<T>
{
public:
    using ContourPointer = misc::qnAutoPointer<qn2dContour<T>>;

    qn2dGeometryYMonotoneSplitter() = default;
    ~qn2dGeometryYMonotoneSplitter() override = default;

    // A new contour of the pieces, in input order.
    ContourPointer Split(const qn2dGeometry<T>& geometry);

    void Visit(const qn2dCurve<T>& curve) override;
    void Visit(const qn2dPolyLine<T>& polyLine) override;
    void Visit(const qn2dClosedContour<T>& closedContour) override;
    void Visit(const qn2dContour<T>& contour) override;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;
    void Visit(const qn2dPoint<T>& point) override;

private:
    ContourPointer m_result;
};

extern template class qn2dGeometryYMonotoneSplitter<double>;

// Whether a contour, drawn as x = radius and y = height, ever descends by more
// than its tolerance below the highest point reached since the last jump.
template <typename T> class qn2dContourHoleFinder : public qn2dGeometryConstVisitor<T>
{
public:
    // The contour must outlive the finder.
    explicit qn2dContourHoleFinder(const qn2dContour<T>& contour);
    ~qn2dContourHoleFinder() override = default;

    // Searches once; later calls keep the answer.
    void Find();
    bool IsHoleFound() const { return m_holeFound; }
    bool IsDone() const { return m_done; }
    T GetTolerance() const { return m_tolerance; }

    void Visit(const qn2dCurve<T>& curve) override;
    void Visit(const qn2dPolyLine<T>& polyLine) override;
    void Visit(const qn2dClosedContour<T>& closedContour) override;
    void Visit(const qn2dContour<T>& contour) override;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;
    void Visit(const qn2dPoint<T>& point) override;

private:
    void AddPoint(const qnTPoint2d<T>& p);
    void CompareEndPoint(const qnTPoint2d<T>& p);

    bool m_done = true;
    bool m_holeFound = false;
    const qn2dContour<T>* m_contour;
    T m_tolerance = T(0);
    qnTPoint2d<T> m_startPoint;
    qnTPoint2d<T> m_endPoint;
    qnTPoint2d<T> m_previousPoint;
    bool m_firstPoint = true;
    T m_highestY = T(-1e308);
};

extern template class qn2dContourHoleFinder<double>;
} // namespace cadcam
