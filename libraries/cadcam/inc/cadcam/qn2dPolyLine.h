#pragma once
#include "cadcam/qn2dGeometry.h"
#include "cadcam/qn2dLine.h"

#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace cadcam
{
// Receives the position of a long polyline operation within the caller's range.
class qnPolyLineProgress
{
public:
    virtual void SetPosition(double position) = 0;
    virtual ~qnPolyLineProgress() = default;
};
using qnPolyLineProgressHandle = misc::qnAutoPointer<qnPolyLineProgress>;
struct qnProgressRange
{
    double lo = 0.0;
    double hi = 1.0;
};

// Points joined by straight segments. Consecutive points closer than the
// duplicate tolerance (1e-6 float, 1e-12 double) are not added twice.
template <typename T> class qn2dPolyLine : public qn2dGeometry<T>
{
public:
    using typename qn2dGeometry<T>::point_type;
    using typename qn2dGeometry<T>::box_type;
    using Points = std::vector<point_type>;
    using iterator = typename Points::iterator;
    using const_iterator = typename Points::const_iterator;

    // Squared distance at or below which two points count as the same.
    static constexpr T kDuplicateTolerance2 = qn2dTolerance<T>::kTolerance2;

    // Walks the segments with one embedded line that is refreshed in place.
    class LineIterator
    {
    public:
        LineIterator() = default;

        const qn2dLine<T>& operator*() const
        {
            if (m_refresh)
            {
                m_line.SetStartPoint(*m_current);
                m_line.SetEndPoint(*(m_current + 1));
                m_refresh = false;
            }
            return m_line;
        }
        const qn2dLine<T>* operator->() const { return &**this; }

        LineIterator& operator++()
        {
            ++m_current;
            m_refresh = true;
            return *this;
        }

        bool operator==(const LineIterator& other) const { return m_current == other.m_current; }
        bool operator!=(const LineIterator& other) const { return m_current != other.m_current; }

    private:
        friend class qn2dPolyLine;
        explicit LineIterator(const point_type* current) : m_current(current) {}

        const point_type* m_current = nullptr;
        mutable bool m_refresh = true;
        mutable qn2dLine<T> m_line;
    };

    qn2dPolyLine() = default;
    // The copy starts with the empty box; the next GetBoundingBox fills it.
    qn2dPolyLine(const qn2dPolyLine& other) : qn2dGeometry<T>(other), m_points(other.m_points) {}
    qn2dPolyLine& operator=(const qn2dPolyLine& other)
    {
        m_points = other.m_points;
        m_box.SetEmpty();
        return *this;
    }
    ~qn2dPolyLine() override = default;

    // The points of [first, last) without consecutive repeats.
    template <typename It, typename = std::enable_if_t<
                               std::is_convertible<decltype(*std::declval<It>()), const point_type&>::value>>
    qn2dPolyLine(It first, It last)
    {
        m_points.reserve(static_cast<std::size_t>(std::distance(first, last)));
        for (; first != last; ++first)
            AddPoint(*first);
    }
    // Thinned: consecutive points at least minDistance apart; the source's end
    // point always ends it. Fewer than three points are copied unchanged.
    qn2dPolyLine(const qn2dPolyLine& source, T minDistance);
    // Simplified: drops every point whose run stays within the chord tolerance;
    // without keepStartPoint a straight closing vertex goes as well. Fewer
    // than three points are copied unchanged.
    qn2dPolyLine(const qn2dPolyLine& source, T tolerance, bool keepStartPoint,
                 const qnPolyLineProgressHandle& progress = qnPolyLineProgressHandle(),
                 const qnProgressRange& range = qnProgressRange());

    const Points& GetPoints() const { return m_points; }
    std::size_t size() const { return m_points.size(); }
    bool empty() const { return m_points.empty(); }
    iterator begin() { return m_points.begin(); }
    iterator end() { return m_points.end(); }
    const_iterator begin() const { return m_points.begin(); }
    const_iterator end() const { return m_points.end(); }
    void Reserve(std::size_t count) { m_points.reserve(count); }

    // Nothing happens when the point duplicates the last one.
    void AddPoint(const point_type& point);
    // Appends without the duplicate test, for callers that already made it.
    void PushBackPoint(const point_type& point) { m_points.push_back(point); }
    void Clear() { m_points.clear(); }
    void AddLine(const qn2dLine<T>& line);
    // Returns the position of the following point; the end position throws.
    iterator RemovePoint(iterator position);

    // First and last point exactly equal; an empty polyline throws qncadcamException 2190.
    bool IsClosed() const;
    // Replaces end points that nearly meet the start by one exact copy of it.
    void Close();
    // Shoelace area of a closed polyline, positive counter-clockwise.
    T GetSignedArea() const;
    // The absolute shoelace area; the same failures as GetSignedArea.
    T GetArea() const;

    // Replaces the contour's members by one line per segment (one point
    // geometry for a single point); zero-length segments are kept.
    void FillContour(qn2dContour<T>& contour) const;
    // Rotates a closed polyline so that `position` becomes its first (and
    // last) point; the cyclic order is kept.
    void SetBegin(iterator position);

    LineIterator GetLinesBegin() const;
    LineIterator GetLinesEnd() const;

    void AcceptVisitor(qn2dGeometryVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qn2dGeometryConstVisitor<T>& visitor) const override { visitor.Visit(*this); }
    // Recomputed on every call.
    const box_type& GetBoundingBox() const override;
    const point_type& GetStartPoint() const override;
    const point_type& GetEndPoint() const override;
    bool IsContinuous(T) const override { return true; }
    T GetLength() const override;
    void Reverse() override;
    void DebugDraw() const override;

private:
    static bool AreSame(const point_type& a, const point_type& b)
    {
        return (a - b).GetLength2() <= kDuplicateTolerance2;
    }

    Points m_points;
    mutable box_type m_box;
};

extern template class qn2dPolyLine<float>;
extern template class qn2dPolyLine<double>;
} // namespace cadcam
