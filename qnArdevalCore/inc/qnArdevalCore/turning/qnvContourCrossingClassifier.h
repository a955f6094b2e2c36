#pragma once
// How a closed contour of lines and arcs passes a straight line at each of
// their intersections, the intersections sorted along the line and free of
// duplicates: 1 the contour crosses the line (odd multiplicity), 2 it
// touches the line and stays on its side (even), 3 it runs along the line
// from here and leaves it to the other side (odd), 4 it runs along the line
// and returns to the same side (even). For 3 and 4 the stretch end names
// the record where the contour leaves the line.
//
// The contour is read as a flat list of its elements (qnvContourElements),
// built once from a cadcam contour, so that no classification calls a
// virtual function. Tolerances: 1e-6 for float, 1e-12 for double (1.5
// times that for the end points of arcs). Tangents are not normalised: a
// line's is end - start, an arc's has the length of its radius.
//
// A stretch with no classified continuation throws qnArdevalException 3320
// "Could not determine intersection multiplicity.". A stretch ends at the
// first record where the contour leaves the line, even when a later record
// starts a stretch of its own.
#include <cadcam/qn2dContour.h>
#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
template <typename T> struct qnvContourElement
{
    using Point = cadcam::qnTPoint2d<T>;

    bool isArc = false;
    Point start;
    Point end;
    // Arcs: centre, radius, start angle and signed sweep in radians.
    Point center;
    T radius = T(0);
    T startAngle = T(0);
    T sweepAngle = T(0);
    T length = T(0);
    // The element's box; an arc's is its circle's.
    Point lower;
    Point upper;

    // The direction of travel at parameter t in [0, 1].
    Point TangentAt(T t) const;
};

template <typename T> class qnvContourElements
{
public:
    using Element = qnvContourElement<T>;
    using Point = cadcam::qnTPoint2d<T>;

    // The members of the contour in order; an empty member pointer throws
    // the null-pointer error, a member other than a line or an arc "Not
    // implemented".
    void Assign(const cadcam::qn2dContour<T>& contour);
    // The contour mirrored about the x axis (y negated); its orientation flips.
    void MirrorY();

    const std::vector<Element>& GetElements() const { return m_elements; }
    std::size_t size() const { return m_elements.size(); }
    const Element& operator[](std::size_t k) const { return m_elements[k]; }
    T GetLength() const { return m_length; }
    // The last element ends exactly where the first starts.
    bool IsClosed() const { return m_closed; }
    const Point& GetLower() const { return m_lower; }
    const Point& GetUpper() const { return m_upper; }
    // The exact signed area of the closed path: chords plus circular segments.
    T GetSignedArea() const;

private:
    std::vector<Element> m_elements;
    T m_length = T(0);
    bool m_closed = false;
    Point m_lower;
    Point m_upper;
};

// One intersection of the line with the contour, owned by the caller.
template <typename T> struct qnvContourIntersection
{
    T lineParameter = T(0);
    cadcam::qnTPoint2d<T> point;
    std::int32_t element = 0;
    T elementParameter = T(0);
    // Along the whole contour by length: 0 at its start, 1 at its end.
    T contourParameter = T(0);
};

template <typename T> class qnvContourCrossingClassifier
{
public:
    using Point = cadcam::qnTPoint2d<T>;
    using Record = qnvContourIntersection<T>;
    using Records = std::vector<Record>;
    using Iterator = typename Records::const_iterator;

    // The line from lineStart to lineEnd; none of the three is owned.
    qnvContourCrossingClassifier(const qnvContourElements<T>& contour, const Point& lineStart,
                                 const Point& lineEnd, const Records& records);

    // The code at `current`; tangent gets the contour's tangent there (at the
    // stretch's end for 3 and 4). The stretch state is the caller's: a
    // stretch end of records.end() means that no stretch is open.
    int Classify(Iterator current, Point& tangent, Iterator& stretchEnd, Point& stretchTangent) const;

    int ClassifyInterior(const qnvContourElement<T>& element, const Point& tangent) const;
    // n . tangent, or 0 for a line element whose far end is another record.
    T SideAtFarEnd(Iterator current, const Point& tangent, const qnvContourElement<T>& element, bool atEnd) const;
    bool IsInteriorCrossingNext(Iterator current, std::int32_t a, std::int32_t b) const;
    bool IsInteriorCrossingPrevious(Iterator current, std::int32_t a, std::int32_t b) const;

    const Point& GetNormal() const { return m_normal; }

private:
    // closesStretch: the code ended an open stretch.
    int ClassifyImpl(Iterator current, Point& tangent, Iterator& stretchEnd, Point& stretchTangent,
                     bool& closesStretch) const;
    int ClassifyVertex(std::int32_t a, std::int32_t b, Point& tangent, Iterator current, Iterator& stretchEnd,
                       Point& stretchTangent, bool& closesStretch) const;
    bool IsInteriorCrossing(Iterator record, std::int32_t a, std::int32_t b) const;
    T Side(const Point& v) const { return m_normal.x * v.x + m_normal.y * v.y; }

    const qnvContourElements<T>& m_contour;
    const Records& m_records;
    Point m_direction;
    Point m_normal;
};

extern template struct qnvContourElement<float>;
extern template struct qnvContourElement<double>;
extern template class qnvContourElements<float>;
extern template class qnvContourElements<double>;
extern template class qnvContourCrossingClassifier<float>;
extern template class qnvContourCrossingClassifier<double>;
} // namespace Ardeval
