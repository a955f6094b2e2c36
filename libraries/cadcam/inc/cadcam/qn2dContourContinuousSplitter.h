#pragma once
// Breaks a geometry (usually a contour of lines and arcs with gaps) into its
// continuous runs: a new contour starts wherever a piece does not begin
// within the tolerance of the end of the one before.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPoint.h"
#include "cadcam/qn2dPolyLine.h"

#include <misc/qnAutoPointer.h>

#include <vector>

namespace cadcam
{
template <typename T> class qn2dContourContinuousSplitter : public qn2dGeometryConstVisitor<T>
{
public:
    using ContourPointer = misc::qnAutoPointer<qn2dContour<T>>;
    using Output = std::vector<ContourPointer>;

    qn2dContourContinuousSplitter() = default;
    ~qn2dContourContinuousSplitter() override = default;

    // Clears the output, then fills it with deep copies of the runs; an empty
    // polyline or a geometry without pieces gives no run at all.
    void Split(const qn2dGeometry<T>& geometry, Output& output, T tolerance);

    void Visit(const qn2dCurve<T>& curve) override;
    // Segment by segment, as lines.
    void Visit(const qn2dPolyLine<T>& polyLine) override;
    void Visit(const qn2dClosedContour<T>& closedContour) override;
    void Visit(const qn2dContour<T>& contour) override;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;
    void Visit(const qn2dPoint<T>& point) override;

private:
    void AddPiece(const qn2dGeometry<T>& piece);

    Output* m_output = nullptr;
    ContourPointer m_current;
    qn2dPoint<T> m_lastEnd;
    T m_tolerance = T(0);
};

// Whether a geometry is a polyline without points; every other kind is not empty.
template <typename T> class qn2dContourEmptinessVisitor : public qn2dGeometryConstVisitor<T>
{
public:
    void Visit(const qn2dCurve<T>&) override { m_empty = false; }
    void Visit(const qn2dPolyLine<T>& polyLine) override { m_empty = polyLine.empty(); }
    void Visit(const qn2dClosedContour<T>&) override { m_empty = false; }
    void Visit(const qn2dContour<T>&) override { m_empty = false; }
    void Visit(const qn2dArc<T>&) override { m_empty = false; }
    void Visit(const qn2dLine<T>&) override { m_empty = false; }
    void Visit(const qn2dPoint<T>&) override { m_empty = false; }

    bool IsEmpty() const { return m_empty; }

private:
    bool m_empty = false;
};

extern template class qn2dContourContinuousSplitter<double>;
} // namespace cadcam
