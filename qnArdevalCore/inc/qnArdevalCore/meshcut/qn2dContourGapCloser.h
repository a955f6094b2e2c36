#pragma once
// Rebuilds a float contour of lines and arcs so that consecutive geometries
// meet exactly before the contour is rasterised: small gaps are closed by
// moving end points, gaps next to arcs are bridged by inserted lines, and a
// contour closed within the tolerance is closed exactly at its seam.
#include "cadcam/qn2dContour.h"

namespace Ardeval
{
// Continuous within the tolerance and the ends within the tolerance of each
// other; an empty contour throws qncadcamException 2190.
bool IsContourClosedWithinTolerance(const cadcam::qn2dContour<float>& contour, float tolerance);

class qn2dContourGapCloser
{
public:
    template <typename T> class qn2dGapCloserVisitor : public cadcam::qn2dGeometryConstVisitor<T>
    {
    public:
        qn2dGapCloserVisitor(cadcam::qn2dContour<T>& result, T tolerance);
        ~qn2dGapCloserVisitor() override = default;

        // Only a contour is rebuilt; its lines and arcs come through the two slots below.
        void Visit(const cadcam::qn2dCurve<T>& curve) override;
        void Visit(const cadcam::qn2dPolyLine<T>& polyLine) override;
        void Visit(const cadcam::qn2dClosedContour<T>& closedContour) override;
        void Visit(const cadcam::qn2dContour<T>& contour) override;
        void Visit(const cadcam::qn2dArc<T>& arc) override;
        void Visit(const cadcam::qn2dLine<T>& line) override;
        void Visit(const cadcam::qn2dPoint<T>& point) override;

    private:
        using Point = cadcam::qnTPoint2d<T>;

        // Writes the pending geometry from the pending start to the current end.
        void Flush();
        void AppendBridge(const Point& to);
        T SquaredGap(const Point& p) const { return (p - m_currentEnd).GetLength2(); }

        cadcam::qn2dContour<T>* m_result;
        T m_tolerance;
        bool m_hasPending = false;
        bool m_pendingIsArc = false;
        bool m_closing = false;
        Point m_pendingStart;
        Point m_currentEnd;
        Point m_arcCentre;
        T m_arcRadius = T(0);
        T m_arcStartAngle = T(0);
        T m_arcSweep = T(0);
    };

    // A geometry other than a contour gives an empty contour (a single line or
    // arc), or throws (polylines, closed contours, points).
    static cadcam::qn2dContour<float> CloseGaps(const cadcam::qn2dGeometry<float>& geometry, float tolerance);
};

extern template class qn2dContourGapCloser::qn2dGapCloserVisitor<float>;
} // namespace Ardeval
