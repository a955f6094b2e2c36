/*
 * Keeps two end points and answers the geometry queries from them, computing the bounding box only
 * when it is asked for. The setters invalidate that box, and the next box query rebuilds it.
 */
#pragma once
#include "cadcam/qn2dGeometry.h"

namespace cadcam
{
// A straight segment from start to end; the box is cached behind a dirty flag.
template <typename T> class qn2dLine : public qn2dGeometry<T>
{
    friend struct qnGeometryRecords;

public:
    using typename qn2dGeometry<T>::point_type;
    using typename qn2dGeometry<T>::box_type;

    qn2dLine() = default;
    qn2dLine(const point_type& start, const point_type& end) : m_start(start), m_end(end) {}
    // The copy takes over the box together with its flag, so a valid box is not computed again.
    qn2dLine(const qn2dLine& other) = default;
    qn2dLine& operator=(const qn2dLine& other) = default;
    ~qn2dLine() override = default;

    void SetStartPoint(const point_type& start)
    {
        m_start = start;
        // Without this the next box query would return the box of the old segment.
        m_boxDirty = true;
    }
    void SetEndPoint(const point_type& end)
    {
        m_end = end;
        m_boxDirty = true;
    }

    void AcceptVisitor(qn2dGeometryVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qn2dGeometryConstVisitor<T>& visitor) const override { visitor.Visit(*this); }
    // Writes mutable members although it is const, so simultaneous calls on one shared line need
    // outside synchronisation. The returned reference shows the new box after a later refresh.
    const box_type& GetBoundingBox() const override
    {
        if (m_boxDirty)
        {
            m_box.SetFromPoints(m_start, m_end);
            m_boxDirty = false;
        }
        return m_box;
    }
    const point_type& GetStartPoint() const override { return m_start; }
    const point_type& GetEndPoint() const override { return m_end; }
    bool IsContinuous(T) const override { return true; }
    T GetLength() const override { return (m_end - m_start).GetLength(); }
    // The swapped segment has the same box, so the cache stays as it is.
    void Reverse() override
    {
        // A copy, because the next assignment overwrites the start: (0, 0) to (3, 4) becomes (3,
        // 4) to (0, 0).
        const point_type start = m_start;
        m_start = m_end;
        m_end = start;
    }

    bool IsBoxDirty() const { return m_boxDirty; }

private:
    point_type m_start;
    point_type m_end;
    mutable box_type m_box;
    mutable bool m_boxDirty = true;
};

extern template class qn2dLine<float>;
extern template class qn2dLine<double>;
} // namespace cadcam
