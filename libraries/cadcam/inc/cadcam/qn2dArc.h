#pragma once
#include "cadcam/qn2dGeometry.h"
#include "cadcam/qnClampedValue.h"

namespace cadcam
{
// A circular arc: centre, radius, start angle and signed sweep in degrees
// (positive counter-clockwise). Reverse only flips a flag; the getters then
// present the reversed view. End points and box are computed lazily.
template <typename T> class qn2dArc : public qn2dGeometry<T>
{
    friend struct qnGeometryRecords;

public:
    using typename qn2dGeometry<T>::point_type;
    using typename qn2dGeometry<T>::box_type;

    // The radius bound: the empty-box sentinel, 3e38 for float and 1e308 for double.
    static constexpr T kMaxRadius = qnEmptyBoxValue<T>::value;

    qn2dArc();
    qn2dArc(const point_type& center, T radius, T startAngle, T sweepAngle);
    // Radius and angles from the two points; they must lie at the same distance from the centre.
    qn2dArc(const point_type& center, const point_type& startPoint, const point_type& endPoint,
            bool clockwise);
    // The given points must agree with the computed ones; they then become the cached end points.
    qn2dArc(const point_type& center, T radius, T startAngle, T sweepAngle, const point_type& startPoint,
            const point_type& endPoint);
    // The clamped values get the default ranges and the source values are checked against them.
    qn2dArc(const qn2dArc& other);
    // Copies every field, ranges included, without checks.
    qn2dArc& operator=(const qn2dArc& other) = default;
    ~qn2dArc() override = default;

    const point_type& GetCenter() const { return m_center; }
    T GetRadius() const { return m_radius.GetValue(); }
    // The reversed view: start + sweep normalised, and the negated sweep, when reversed.
    T GetStartAngle() const;
    T GetSweepAngle() const;
    bool IsReversed() const { return m_reversed; }
    // The stored values, as written by the archives.
    T GetStoredStartAngle() const { return m_startAngle.GetValue(); }
    T GetStoredSweepAngle() const { return m_sweepAngle.GetValue(); }
    const misc::qnClampedValue<T>& GetRadiusValue() const { return m_radius; }
    const misc::qnClampedValue<T>& GetStartAngleValue() const { return m_startAngle; }
    const misc::qnClampedValue<T>& GetSweepAngleValue() const { return m_sweepAngle; }

    // Each setter refuses a value outside its range (misc::qnRangeException, old value kept).
    void SetRadius(T radius);
    void SetStartAngle(T startAngle);
    void SetSweepAngle(T sweepAngle);
    void Set(const point_type& center, T radius, T startAngle, T sweepAngle);

    void AcceptVisitor(qn2dGeometryVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qn2dGeometryConstVisitor<T>& visitor) const override { visitor.Visit(*this); }
    const box_type& GetBoundingBox() const override;
    const point_type& GetStartPoint() const override;
    const point_type& GetEndPoint() const override;
    bool IsContinuous(T) const override { return true; }
    T GetLength() const override;
    void Reverse() override;

private:
    void SetAllDirty()
    {
        m_startPointDirty = true;
        m_endPointDirty = true;
        m_boxDirty = true;
    }
    point_type PointAtAngle(T angle) const;
    // The stored sweep, 0 for a full circle, so that it starts and ends at one point.
    T EndPointSweep() const;

    point_type m_center;
    misc::qnClampedValue<T> m_radius;
    misc::qnClampedValue<T> m_startAngle;
    misc::qnClampedValue<T> m_sweepAngle;
    mutable point_type m_startPoint;
    mutable bool m_startPointDirty = true;
    mutable point_type m_endPoint;
    mutable bool m_endPointDirty = true;
    mutable box_type m_box;
    mutable bool m_boxDirty = true;
    bool m_reversed = false;
};

extern template class qn2dArc<float>;
extern template class qn2dArc<double>;
} // namespace cadcam
