#pragma once
#include "cadcam/qn2dGeometry.h"

namespace cadcam
{
// A single position as a geometry: length 0, start and end are the position.
template <typename T> class qn2dPoint : public qn2dGeometry<T>
{
public:
    using typename qn2dGeometry<T>::point_type;
    using typename qn2dGeometry<T>::box_type;

    qn2dPoint() = default;
    explicit qn2dPoint(const point_type& position) : m_position(position) {}
    // The copy starts with the empty box; the next GetBoundingBox fills it.
    qn2dPoint(const qn2dPoint& other) : qn2dGeometry<T>(other), m_position(other.m_position) {}
    qn2dPoint& operator=(const qn2dPoint& other)
    {
        m_position = other.m_position;
        m_box.SetEmpty();
        return *this;
    }
    ~qn2dPoint() override = default;

    const point_type& GetPosition() const { return m_position; }
    void SetPosition(const point_type& position) { m_position = position; }

    void AcceptVisitor(qn2dGeometryVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qn2dGeometryConstVisitor<T>& visitor) const override { visitor.Visit(*this); }
    // Rewritten on every call; there is no dirty flag.
    const box_type& GetBoundingBox() const override
    {
        m_box.min = m_position;
        m_box.max = m_position;
        return m_box;
    }
    const point_type& GetStartPoint() const override { return m_position; }
    const point_type& GetEndPoint() const override { return m_position; }
    bool IsContinuous(T) const override { return true; }
    T GetLength() const override { return T(0); }
    void DebugDraw() const override;

private:
    point_type m_position;
    mutable box_type m_box;
};

extern template class qn2dPoint<float>;
extern template class qn2dPoint<double>;
} // namespace cadcam
