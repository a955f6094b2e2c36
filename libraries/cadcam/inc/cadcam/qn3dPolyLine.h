#pragma once
#include "cadcam/qn3dGeometry.h"
#include "cadcam/qn3dLine.h"

#include <cstddef>
#include <vector>

namespace cadcam
{
template <typename T> class qn3dPolyLine : public qn3dGeometry<T>
{
public:
    using typename qn3dGeometry<T>::point_type;
    using typename qn3dGeometry<T>::box_type;
    using qn3dGeometry<T>::AcceptVisitor;
    using Points = std::vector<point_type>;
    using iterator = typename Points::iterator;

    // Walks the segments with one embedded line that is refreshed in place.
    class LineIterator
    {
    public:
        LineIterator() = default;

        const qn3dLine<T>& operator*() const
        {
            if (m_refresh)
            {
                m_line.SetStartPoint(*m_current);
                m_line.SetEndPoint(*(m_current + 1));
                m_refresh = false;
            }
            return m_line;
        }
        const qn3dLine<T>* operator->() const { return &**this; }

        LineIterator& operator++()
        {
            ++m_current;
            m_refresh = true;
            return *this;
        }

        bool operator==(const LineIterator& other) const { return m_current == other.m_current; }
        bool operator!=(const LineIterator& other) const { return m_current != other.m_current; }

    private:
        friend class qn3dPolyLine;
        explicit LineIterator(const point_type* current) : m_current(current) {}

        const point_type* m_current = nullptr;
        mutable bool m_refresh = true;
        mutable qn3dLine<T> m_line;
    };

    qn3dPolyLine() = default;
    // The copy starts with the empty box; the next GetBoundingBox fills it.
    qn3dPolyLine(const qn3dPolyLine& other) : qn3dGeometry<T>(other), m_points(other.m_points) {}
    qn3dPolyLine& operator=(const qn3dPolyLine& other)
    {
        m_points = other.m_points;
        m_box.SetEmpty();
        return *this;
    }
    ~qn3dPolyLine() override = default;

    const Points& GetPoints() const { return m_points; }
    Points& GetPoints() { return m_points; }
    void AddPoint(const point_type& point) { m_points.push_back(point); }
    std::size_t size() const { return m_points.size(); }
    bool empty() const { return m_points.empty(); }

    // First and last point exactly equal; an empty polyline throws qncadcamException 2190.
    bool IsClosed() const;
    // Drops end points within 1e-12 of the start, then appends a copy of the
    // start; fewer than 2 points before or after throw qncadcamException 2216.
    void Close();
    // Returns the position of the following point; the end position throws.
    iterator RemovePoint(iterator position);

    LineIterator GetLinesBegin() const { return LineIterator(m_points.data()); }
    LineIterator GetLinesEnd() const
    {
        return LineIterator(m_points.empty() ? m_points.data() : m_points.data() + (m_points.size() - 1));
    }

    void AcceptVisitor(qn3dGeometryConstVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qn3dGeometryConstVisitor<T>& visitor) const override { visitor.Visit(*this); }
    // Recomputed on every call.
    const box_type& GetBoundingBox() const override;
    // An empty polyline throws qncadcamException 2230.
    const point_type& GetStartPoint() const override;
    const point_type& GetEndPoint() const override;
    T GetLength() const override;
    void Reverse() override;
    void DebugDraw() const override;

private:
    Points m_points;
    mutable box_type m_box;
};

extern template class qn3dPolyLine<float>;
extern template class qn3dPolyLine<double>;
} // namespace cadcam
