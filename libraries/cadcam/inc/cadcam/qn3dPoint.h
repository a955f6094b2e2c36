/*
 * Treats a single position as a curve of zero length whose start and end are the same point. The
 * box is derived from the position on every GetBoundingBox call, so no stale flag is kept and
 * SetPosition need not touch it. A box reference held by a caller therefore shows the old position
 * until GetBoundingBox runs again.
 */
#pragma once
#include "cadcam/qn3dGeometry.h"

namespace cadcam
{
template <typename T> class qn3dPoint : public qn3dGeometry<T>
{
public:
    using typename qn3dGeometry<T>::point_type;
    using typename qn3dGeometry<T>::box_type;
    using qn3dGeometry<T>::AcceptVisitor;

    qn3dPoint() = default;
    explicit qn3dPoint(const point_type& position) : m_position(position) {}
    // The copy starts with the empty box; the next GetBoundingBox fills it.
    qn3dPoint(const qn3dPoint& other) : qn3dGeometry<T>(other), m_position(other.m_position) {}
    qn3dPoint& operator=(const qn3dPoint& other)
    {
        m_position = other.m_position;
        // A box reference taken earlier now reads as empty, so its GetMin and GetMax throw until
        // the next GetBoundingBox.
        m_box.SetEmpty();
        return *this;
    }
    ~qn3dPoint() override = default;

    const point_type& GetPosition() const { return m_position; }
    void SetPosition(const point_type& position) { m_position = position; }
    // The unit vector of the position, with an empty box; the exact zero
    // vector throws qncadcamException 2189.
    qn3dPoint GetNormalized() const
    {
        point_type unit = m_position;
        unit.Normalize();
        return qn3dPoint(unit);
    }

    void AcceptVisitor(qn3dGeometryConstVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qn3dGeometryConstVisitor<T>& visitor) const override { visitor.Visit(*this); }
    const box_type& GetBoundingBox() const override
    {
        // Both corners coincide, giving edges of zero length; such a box still counts as
        // initialised, unlike the empty one.
        m_box.min = m_position;
        m_box.max = m_position;
        return m_box;
    }
    const point_type& GetStartPoint() const override { return m_position; }
    const point_type& GetEndPoint() const override { return m_position; }
    T GetLength() const override { return T(0); }
    void DebugDraw() const override;

private:
    point_type m_position;
    mutable box_type m_box;
};

extern template class qn3dPoint<float>;
extern template class qn3dPoint<double>;
} // namespace cadcam
