/*
 * Treats a segment widened to both sides by a distance as a rectangle, tests points and geometries
 * against it and builds its box, sides, outline and polygon. These are derived from the source
 * segment and the distance, with the unit left normal turning the segment into its two sides. Side
 * lines are made on first request and kept; box, outline and polygon are stored in members when
 * their own methods run. Sides, outline and polygon use the signed distance, while the box and the
 * inside and apart tests use its absolute value.
 */
#include "cadcam/qn2dRectangleCutter.h"

#include "cadcam/qn2dGeometryEqualityChecker.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

namespace intersect
{
namespace
{
// Relative tolerance of the inside test: the single-precision constants widened.
template <typename T> struct RectangleTolerance;
template <> struct RectangleTolerance<float>
{
    static constexpr float value = 1e-9f;
};
template <> struct RectangleTolerance<double>
{
    static constexpr double value = static_cast<double>(1e-15f);
};

// The unit left normal of direction d.
template <typename T> cadcam::qnTPoint2d<T> UnitNormal(const cadcam::qnTPoint2d<T>& d)
{
    // A quarter turn to the left: direction (3, 4) becomes (-4, 3), and scaled to unit length
    // (-0.8, 0.6).
    cadcam::qnTPoint2d<T> normal(-d.y, d.x);
    normal.Normalize();
    return normal;
}

// The unit left normal of direction d times `offset` (negative: to the right).
template <typename T> cadcam::qnTPoint2d<T> SideShift(const cadcam::qnTPoint2d<T>& d, T offset)
{
    return UnitNormal(d) * offset;
}

// Both end points moved along the unit left normal by `offset` (negative: to the right).
template <typename T> void ShiftSideways(cadcam::qn2dLine<T>& line, T offset)
{
    // Worked out before either end moves, because moving the start alone would change the
    // direction the normal comes from.
    const cadcam::qnTPoint2d<T> shift = SideShift(line.GetEndPoint() - line.GetStartPoint(), offset);
    line.SetStartPoint(line.GetStartPoint() + shift);
    line.SetEndPoint(line.GetEndPoint() + shift);
}

// The ends of both sides, moved from the segment's ends by +-distance along the unit left normal.
template <typename T>
void SideEnds(const cadcam::qn2dLine<T>& line, const cadcam::qnTPoint2d<T>& normal, T distance,
              cadcam::qnTPoint2d<T> right[2], cadcam::qnTPoint2d<T> left[2])
{
    const cadcam::qnTPoint2d<T> rightShift = normal * -distance;
    const cadcam::qnTPoint2d<T> leftShift = normal * distance;
    right[0] = line.GetStartPoint() + rightShift;
    right[1] = line.GetEndPoint() + rightShift;
    left[0] = line.GetStartPoint() + leftShift;
    left[1] = line.GetEndPoint() + leftShift;
}

template <typename T>
misc::qnAutoPointer<cadcam::qn2dLine<T>> ShiftedCopy(const cadcam::qn2dLine<T>& line, T offset)
{
    misc::qnAutoPointer<cadcam::qn2dLine<T>> copy(new cadcam::qn2dLine<T>(line));
    ShiftSideways(*copy, offset);
    return copy;
}

template <typename T> misc::qnAutoPointer<cadcam::qn2dGeometry<T>> OwnRectanglePart(cadcam::qn2dGeometry<T>* geometry)
{
    return misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(geometry);
}
} // namespace

template <typename T>
qn2dRectangleCutter<T>::qn2dRectangleCutter(const cadcam::qn2dLine<T>& line, T d)
    : distance(d), sourceLine(line)
{
}

template <typename T> qn2dRectangleCutter<T>::~qn2dRectangleCutter() = default;

template <typename T> misc::qnAutoPointer<cadcam::qn2dLine<T>> qn2dRectangleCutter<T>::GetLeftLine() const
{
    if (leftLine.IsNull())
        leftLine = ShiftedCopy(sourceLine, distance);
    return leftLine;
}

template <typename T> misc::qnAutoPointer<cadcam::qn2dLine<T>> qn2dRectangleCutter<T>::GetRightLine() const
{
    if (rightLine.IsNull())
        rightLine = ShiftedCopy(sourceLine, -distance);
    return rightLine;
}

template <typename T>
void qn2dRectangleCutter<T>::GetSideEnds(bool left, cadcam::qnTPoint2d<T>& start,
                                         cadcam::qnTPoint2d<T>& end) const
{
    const cadcam::qnTPoint2d<T> shift =
        SideShift(sourceLine.GetEndPoint() - sourceLine.GetStartPoint(), left ? distance : -distance);
    start = sourceLine.GetStartPoint() + shift;
    end = sourceLine.GetEndPoint() + shift;
}

template <typename T>
void qn2dRectangleCutter<T>::GetBothSideEnds(const cadcam::qn2dLine<T>& line, T distance,
                                             cadcam::qnTPoint2d<T> right[2], cadcam::qnTPoint2d<T> left[2])
{
    SideEnds(line, UnitNormal(line.GetEndPoint() - line.GetStartPoint()), distance, right, left);
}

// Takes the segment's length from a caller that already has it, which saves the root. It must be
// the true, nonzero length, as it is the divisor that makes the normal a unit vector.
template <typename T>
void qn2dRectangleCutter<T>::GetBothSideEnds(const cadcam::qn2dLine<T>& line, T distance, T length,
                                             cadcam::qnTPoint2d<T> right[2], cadcam::qnTPoint2d<T> left[2])
{
    // UnitNormal's division by the same root: the normal's squared length is the direction's.
    const cadcam::qnTPoint2d<T> d = line.GetEndPoint() - line.GetStartPoint();
    SideEnds(line, cadcam::qnTPoint2d<T>(-d.y / length, d.x / length), distance, right, left);
}

template <typename T> void qn2dRectangleCutter<T>::CalculateBoundingBox()
{
    this->isBoundingBoxValid = true;
    this->boundingBox = GetBoxOf(sourceLine, distance);
}

template <typename T>
cadcam::qn2dBoundingBox<T> qn2dRectangleCutter<T>::GetBoxOf(const cadcam::qn2dLine<T>& line, T distance)
{
    return GetBoxOf(line, distance, line.GetLength());
}

template <typename T>
cadcam::qn2dBoundingBox<T> qn2dRectangleCutter<T>::GetBoxOf(const cadcam::qn2dLine<T>& line, T distance,
                                                            T length)
{
    cadcam::qn2dBoundingBox<T> box;
    box.SetFromPoints(line.GetStartPoint(), line.GetEndPoint());
    // The inside test measures with |d|, so the box does too.
    const T reach = std::fabs(distance);
    if (length == T(0))
    {
        // No direction to turn the sides from; the disc around the point bounds every choice.
        box.Inflate(reach, reach);
        return box;
    }
    // Exactly the box of the four corners.
    const T k = reach / length;
    const T width = box.max.x - box.min.x;
    const T height = box.max.y - box.min.y;
    box.Inflate(height * k, width * k);
    return box;
}

template <typename T> bool qn2dRectangleCutter<T>::IsOnBoundary(const cadcam::qn2dLine<T>& line) const
{
    // IsSameLine against each side, without making the side lines.
    const cadcam::qnTPoint2d<T>& s = line.GetStartPoint();
    const cadcam::qnTPoint2d<T>& e = line.GetEndPoint();
    cadcam::qnTPoint2d<T> start;
    cadcam::qnTPoint2d<T> end;
    for (const bool left : {false, true})
    {
        GetSideEnds(left, start, end);
        // Either direction counts as the same line. The two short sides across the ends are not
        // compared.
        if ((s == start && e == end) || (s == end && e == start))
            return true;
    }
    return false;
}

template <typename T> void qn2dRectangleCutter<T>::CreateOutline()
{
    cadcam::qn2dLine<T> left(sourceLine);
    ShiftSideways(left, distance);
    cadcam::qn2dLine<T> right(sourceLine);
    // After the reversal the segment's right is this line's left, so the same shift leads to the
    // other side and the outline runs round in one direction. With (0, 0) to (10, 0) and distance
    // 2 it goes (0, 2), (10, 2), (10, -2), (0, -2) and back.
    right.Reverse();
    ShiftSideways(right, distance);
    misc::qnAutoPointer<cadcam::qn2dContour<T>> outline(new cadcam::qn2dContour<T>());
    outline->AddGeometry(OwnRectanglePart<T>(new cadcam::qn2dLine<T>(left)));
    outline->AddGeometry(OwnRectanglePart<T>(new cadcam::qn2dLine<T>(left.GetEndPoint(), right.GetStartPoint())));
    outline->AddGeometry(OwnRectanglePart<T>(new cadcam::qn2dLine<T>(right)));
    outline->AddGeometry(OwnRectanglePart<T>(new cadcam::qn2dLine<T>(right.GetEndPoint(), left.GetStartPoint())));
    this->boundary = outline;
}

// The dot product gives the point's position along the segment and the cross product its offset
// across it. Both come out multiplied by the segment's length, so the limits are scaled likewise
// and nothing is divided.
template <typename T> bool qn2dRectangleCutter<T>::IsInside(const cadcam::qnTPoint2d<T>& point) const
{
    const T eps = RectangleTolerance<T>::value;
    const cadcam::qnTPoint2d<T>& s = sourceLine.GetStartPoint();
    const cadcam::qnTPoint2d<T> v = sourceLine.GetEndPoint() - s;
    const T h = v.GetLength2();
    // A segment without length has no sides to measure from: its rectangle is empty.
    if (h == T(0))
        return false;
    const cadcam::qnTPoint2d<T> w = point - s;
    const T m = v.Dot(w);
    if (m < -h * eps || m > h + h * eps)
        return false;
    // For (0, 0) to (3, 4) and distance 2, h is 25 and f is 10. Point (0, 3) gives 12 along,
    // within 0 to 25, and 9 across, so it is inside.
    const T f = std::fabs(distance) * std::sqrt(h);
    return std::fabs(v.Cross(w)) <= f + f * eps;
}

// Looks for one side of the rectangle that has the whole geometry beyond it. True means that the
// geometry misses the rectangle; false proves nothing and leaves the decision to the full visit,
// which is also the answer for float.
template <typename T> bool qn2dRectangleCutter<T>::IsApart(const cadcam::qn2dGeometry<T>& geometry) const
{
    if constexpr (!std::is_same<T, double>::value)
        return false;
    else
    {
        const cadcam::qn2dBoundingBox<double>& box = geometry.GetBoundingBox();
        cadcam::qnTPoint2d<double> points[4];
        std::size_t count = 0;
        if (const auto* line = dynamic_cast<const cadcam::qn2dLine<double>*>(&geometry))
        {
            points[count++] = line->GetStartPoint();
            points[count++] = line->GetEndPoint();
        }
        else if (dynamic_cast<const cadcam::qn2dArc<double>*>(&geometry) != nullptr)
        {
            // An arc lies within its box, so four corners beyond a limit put the arc beyond it
            // too. The reverse does not hold, which costs at most an extra visit.
            points[count++] = box.min;
            points[count++] = box.max;
            points[count++] = cadcam::qnTPoint2d<double>(box.min.x, box.max.y);
            points[count++] = cadcam::qnTPoint2d<double>(box.max.x, box.min.y);
        }
        else
            return false;
        const cadcam::qnTPoint2d<double>& s = sourceLine.GetStartPoint();
        const cadcam::qnTPoint2d<double> v = sourceLine.GetEndPoint() - s;
        const double h = v.GetLength2();
        // Without length the visit fails on the sides; leave that to it.
        if (!(h > 0.0))
            return false;
        const double root = std::sqrt(h);
        const double f = std::fabs(distance) * root;
        const double margin = root * ApartMargin(s, box, std::fabs(distance) + root);
        bool before = true;
        bool after = true;
        bool left = true;
        bool right = true;
        for (std::size_t k = 0; k < count; ++k)
        {
            const cadcam::qnTPoint2d<double> w = points[k] - s;
            const double along = v.Dot(w);
            const double across = v.Cross(w);
            // A flag survives only while each point so far is beyond that same side. One point
            // that is merely before the start and another merely past the left side clear all
            // four, although the geometry may still miss the rectangle.
            before = before && along < -margin;
            after = after && along > h + margin;
            left = left && across > f + margin;
            right = right && across < -f - margin;
        }
        return before || after || left || right;
    }
}

template <typename T> void qn2dRectangleCutter<T>::CreatePolygon()
{
    cadcam::qnTPoint2d<T> leftStart;
    cadcam::qnTPoint2d<T> leftEnd;
    cadcam::qnTPoint2d<T> rightStart;
    cadcam::qnTPoint2d<T> rightEnd;
    GetSideEnds(true, leftStart, leftEnd);
    GetSideEnds(false, rightStart, rightEnd);
    misc::qnAutoPointer<cadcam::qn2dPolyLine<T>> shape(new cadcam::qn2dPolyLine<T>());
    shape->AddPoint(leftStart);
    shape->AddPoint(leftEnd);
    // The right side runs in the segment's direction, so its end goes in first; the other order
    // would make the edges cross.
    shape->AddPoint(rightEnd);
    shape->AddPoint(rightStart);
    shape->Close();
    this->polygon = shape;
}

template class qn2dRectangleCutter<float>;
template class qn2dRectangleCutter<double>;
} // namespace intersect
