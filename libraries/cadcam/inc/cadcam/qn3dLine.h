/*
 * Models a straight 3D segment as its two end points and a cached box. The setters only mark the
 * box stale, and GetBoundingBox rebuilds it on the next request, so moving both ends costs a
 * single rebuild. Because that const call writes the cache, threads sharing one line must
 * synchronise even their reads of the box.
 */
#pragma once
#include "cadcam/qn3dGeometry.h"

namespace cadcam
{
template <typename T> class qn3dLine : public qn3dGeometry<T>
{
public:
    using typename qn3dGeometry<T>::point_type;
    using typename qn3dGeometry<T>::box_type;
    using qn3dGeometry<T>::AcceptVisitor;

    qn3dLine() = default;
    qn3dLine(const point_type& start, const point_type& end) : m_start(start), m_end(end) {}
    ~qn3dLine() override = default;

    void SetStartPoint(const point_type& start)
    {
        m_start = start;
        m_boxDirty = true;
    }
    void SetEndPoint(const point_type& end)
    {
        m_end = end;
        m_boxDirty = true;
    }

    void AcceptVisitor(qn3dGeometryConstVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qn3dGeometryConstVisitor<T>& visitor) const override { visitor.Visit(*this); }
    const box_type& GetBoundingBox() const override
    {
        if (m_boxDirty)
        {
            // The ends may come in any order: (5, 0, 0) to (2, 1, 0) gives min (2, 0, 0) and max
            // (5, 1, 0).
            m_box.SetFromPoints(m_start, m_end);
            m_boxDirty = false;
        }
        return m_box;
    }
    const point_type& GetStartPoint() const override { return m_start; }
    const point_type& GetEndPoint() const override { return m_end; }
    T GetLength() const override { return (m_end - m_start).GetLength(); }
    // The box of the swapped segment is the same.
    void Reverse() override
    {
        const point_type start = m_start;
        m_start = m_end;
        m_end = start;
    }
    // The two end points as one line primitive.
    void DebugDraw() const override;

private:
    point_type m_start;
    point_type m_end;
    mutable box_type m_box;
    // Starts true so that the first request replaces the empty default box.
    mutable bool m_boxDirty = true;
};

extern template class qn3dLine<float>;
extern template class qn3dLine<double>;
} // namespace cadcam
