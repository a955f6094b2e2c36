#pragma once
#include "cadcam/qn2dPolygonBasedCutter.h"

namespace intersect
{
// The rectangle of half-width d around a segment: points whose projection
// falls on the segment and whose distance from its line is at most d. The
// short sides are flat; the circle cutters at the ends supply the round caps.
// The region includes its sides.
template <typename T> class qn2dRectangleCutter : public qn2dPolygonBasedCutter<T>
{
public:
    // Neither argument is checked; a zero-length line fails where a side is needed.
    qn2dRectangleCutter(const cadcam::qn2dLine<T>& line, T distance);
    ~qn2dRectangleCutter() override;

    void CalculateBoundingBox() override;
    using qn2dPolygonBasedCutter<T>::IsOnBoundary;
    // A line equal to the right or the left side; the short sides do not count.
    bool IsOnBoundary(const cadcam::qn2dLine<T>& line) const override;
    // The closed loop: left side, end side, right side backwards, start side.
    void CreateOutline() override;
    bool IsInside(const cadcam::qnTPoint2d<T>& point) const override;
    // A line, or the box of an arc, beyond one side of the rectangle by a margin (double only).
    bool IsApart(const cadcam::qn2dGeometry<T>& geometry) const override;
    // Left start, left end, right end, right start, closed.
    void CreatePolygon() override;

    // The segment moved by d to its left or right, made on first use; a
    // zero-length segment throws qncadcamException 2189.
    misc::qnAutoPointer<cadcam::qn2dLine<T>> GetLeftLine() const;
    misc::qnAutoPointer<cadcam::qn2dLine<T>> GetRightLine() const;
    // The ends of GetLeftLine or GetRightLine without making the line.
    void GetSideEnds(bool left, cadcam::qnTPoint2d<T>& start, cadcam::qnTPoint2d<T>& end) const;
    // For a segment and distance without a cutter: CalculateBoundingBox's
    // box, and the right and the left side's ends of GetSideEnds at once.
    static cadcam::qn2dBoundingBox<T> GetBoxOf(const cadcam::qn2dLine<T>& line, T distance);
    static void GetBothSideEnds(const cadcam::qn2dLine<T>& line, T distance, cadcam::qnTPoint2d<T> right[2],
                                cadcam::qnTPoint2d<T> left[2]);
    // The same for a caller that has the segment's GetLength already; the
    // side ends want it above 0.
    static cadcam::qn2dBoundingBox<T> GetBoxOf(const cadcam::qn2dLine<T>& line, T distance, T length);
    static void GetBothSideEnds(const cadcam::qn2dLine<T>& line, T distance, T length,
                                cadcam::qnTPoint2d<T> right[2], cadcam::qnTPoint2d<T> left[2]);

    T GetDistance() const { return distance; }
    const cadcam::qn2dLine<T>& GetSourceLine() const { return sourceLine; }

private:
    T distance;
    cadcam::qn2dLine<T> sourceLine;
    mutable misc::qnAutoPointer<cadcam::qn2dLine<T>> rightLine;
    mutable misc::qnAutoPointer<cadcam::qn2dLine<T>> leftLine;
};

extern template class qn2dRectangleCutter<float>;
extern template class qn2dRectangleCutter<double>;
} // namespace intersect
