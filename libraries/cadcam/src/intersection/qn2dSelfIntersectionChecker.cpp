/*
 * Decides whether contours or polylines cross or touch themselves or one another beyond the joints
 * that neighbouring pieces share. HasSelfIntersections first throws on piece lengths that lie too
 * far apart and on pieces that are neither arcs nor lines, then chooses by piece count: small
 * inputs are tested pair by pair, larger ones by a sweep along x, which hands inputs containing
 * arcs back to the pairwise test. Both ways use IntersectInside, which forgives a contact at an
 * end of both pieces. The two input kinds are told apart by overloads of the small helpers, so the
 * class template itself stays free of such cases.
 */
#include "cadcam/qn2dSelfIntersectionChecker.h"

#include "cadcam/qnIsIntersect.h"
#include "cadcam/qnScaleCalculator.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>

namespace cadcam
{
namespace
{
// Calls f with every piece: contour members, or polyline segments as lines.
template <typename F> void ForEachPiece(const qn2dContour<float>& contour, F&& f)
{
    for (const qn2dContour<float>::GeometryPointer& member : contour)
        f(static_cast<const qn2dGeometry<float>&>(*member));
}

template <typename F> void ForEachPiece(const qn2dPolyLine<double>& polyLine, F&& f)
{
    // The same limit as in PieceCount, so that the number of calls of f agrees with the count.
    if (polyLine.size() < 2)
        return;
    const qn2dPolyLine<double>::LineIterator end = polyLine.GetLinesEnd();
    for (qn2dPolyLine<double>::LineIterator it = polyLine.GetLinesBegin(); it != end; ++it)
        f(static_cast<const qn2dGeometry<double>&>(*it));
}

std::uint64_t PieceCount(const qn2dContour<float>& contour)
{
    return contour.size();
}

// N points make N - 1 segments: a closed triangle stored as 4 points has 3. Without the size test
// an empty polyline would give -1, which is a huge unsigned count.
std::uint64_t PieceCount(const qn2dPolyLine<double>& polyLine)
{
    return polyLine.size() >= 2 ? polyLine.size() - 1 : 0;
}

bool ObjectsIntersect(const qn2dContour<float>& a, const qn2dContour<float>& b)
{
    return qnIsIntersect::IsIntersect(a, b);
}

bool ObjectsIntersect(const qn2dPolyLine<double>& a, const qn2dPolyLine<double>& b)
{
    return qnIsIntersect::IsIntersect(a, b);
}

// Throws when the shortest piece has length zero or the longest is over 1e12 times as long, for
// example 1e6 beside 1e-7. The zero test stands first and so keeps the division from having a zero
// divisor. With fewer than two pieces there is no ratio, and nothing is thrown.
template <typename Object> void ValidateLengths(const qn2dSelfIntersectionChecker<Object>& checker)
{
    using T = typename Object::value_type;
    if (checker.GetGeometriesCount() < 2)
        return;
    T minLength;
    T maxLength;
    checker.GetLengthRange(minLength, maxLength);
    // The ratio is taken in T and only then widened.
    if (minLength == T(0) || static_cast<double>(maxLength / minLength) > 1e12)
        throw misc::qnException(
            0, misc::MakeErrorMessage("cadcam::ValidateGeometriesLengths",
                                      misc::qnstring(L"qn2dSelfIntersectionChecker: Unsupported contour or "
                                                     L"polyline. There are too big and too small geometries "
                                                     L"together.")));
}

// The sweep over line segments: events ordered by x ascending, then y descending.
template <typename T> struct EventOrder
{
    // The comparison is exact. Joints with equal coordinates fall into one event, while points
    // that differ by rounding make two.
    bool operator()(const qnTPoint2d<T>& a, const qnTPoint2d<T>& b) const
    {
        if (a.x != b.x)
            return a.x < b.x;
        return a.y > b.y;
    }
};

// The line is not owned: it lies in the sweep's vector or is its probe. The id grows with
// insertion and separates entries of equal height.
template <typename T> struct StatusEntry
{
    const qn2dLine<T>* line;
    std::int64_t id;
};

// Orders the lines crossing the sweep line at the current event point: the
// higher first, equal heights by id. The point moves, the order does not
// change while no two lines cross.
template <typename T> struct StatusOrder
{
    // A pointer, because the set keeps its own copy of this comparator: through it the copy
    // follows the sweep's current point. That point has to outlive the set.
    const qnTPoint2d<T>* point;

    // The y of the line at the x of the event point: for (0,0)-(4,2) at x = 1 it is 0 + 1 * 2 / 4
    // = 0.5. A vertical line has no single height and would divide by zero, so it takes the y of
    // the event point itself.
    T Height(const qn2dLine<T>& line) const
    {
        const qnTPoint2d<T>& s = line.GetStartPoint();
        const qnTPoint2d<T>& e = line.GetEndPoint();
        if (s.x == e.x)
            return point->y;
        return s.y + (point->x - s.x) * (e.y - s.y) / (e.x - s.x);
    }

    bool operator()(const StatusEntry<T>& a, const StatusEntry<T>& b) const
    {
        const T ha = Height(*a.line);
        const T hb = Height(*b.line);
        if (ha != hb)
            return ha > hb;
        return a.id < b.id;
    }
};

// An exact test without tolerance: the cross product must be zero and the point must lie within
// the box. For (0,0)-(4,2) and (2,1) the product is 2 * 2 - 1 * 4 = 0. The x test relies on the
// start not lying right of the end, which the sweep arranges beforehand; y may run either way.
template <typename T> bool LineContains(const qn2dLine<T>& line, const qnTPoint2d<T>& p)
{
    const qnTPoint2d<T>& s = line.GetStartPoint();
    const qnTPoint2d<T>& e = line.GetEndPoint();
    if ((p.x - s.x) * (e.y - s.y) - (p.y - s.y) * (e.x - s.x) != T(0))
        return false;
    if (!(s.x <= p.x && p.x <= e.x))
        return false;
    return std::min(s.y, e.y) <= p.y && p.y <= std::max(s.y, e.y);
}
} // namespace

template <typename T>
qn2dContourCheckGeometriesTypeVisitor<T>::~qn2dContourCheckGeometriesTypeVisitor() = default;

template <typename T> void qn2dContourCheckGeometriesTypeVisitor<T>::Visit(const qn2dArc<T>&)
{
    ++m_total;
    ++m_arcs;
}

template <typename T> void qn2dContourCheckGeometriesTypeVisitor<T>::Visit(const qn2dLine<T>&)
{
    ++m_total;
    ++m_lines;
}

// Raises the total alone, so that such a piece shows as a difference between the total and the sum
// of arcs and lines.
template <typename T> void qn2dContourCheckGeometriesTypeVisitor<T>::Default(const qn2dGeometry<T>&)
{
    ++m_total;
}

// The checks run before the choice of method, so unsupported input ends in an exception and not in
// a result.
template <typename Object> bool qn2dSelfIntersectionChecker<Object>::HasSelfIntersections() const
{
    ValidateGeometriesLengths(*this);
    CheckGeometriesType();
    if (GetGeometriesCount() >= kSweepThreshold)
        return HasIntersectionsSweep();
    return HasIntersectionsPairwise();
}

template <typename Object> std::uint64_t qn2dSelfIntersectionChecker<Object>::GetGeometriesCount() const
{
    std::uint64_t count = 0;
    for (const Object& object : m_objects)
        count += PieceCount(object);
    return count;
}

// The range starts inverted, so the first piece sets both ends. Without pieces the starting values
// come back unchanged.
template <typename Object>
void qn2dSelfIntersectionChecker<Object>::GetLengthRange(T& minLength, T& maxLength) const
{
    minLength = qnEmptyBoxValue<T>::value;
    maxLength = -qnEmptyBoxValue<T>::value;
    for (const Object& object : m_objects)
        ForEachPiece(object,
                     [&](const qn2dGeometry<T>& piece)
                     {
                         const T length = piece.GetLength();
                         minLength = std::min(minLength, length);
                         maxLength = std::max(maxLength, length);
                     });
}

// Each piece is reduced to its two end points, so an arc would become its chord; the sweep calls
// this after it has made sure that there are lines alone. The order of the pieces is kept, since
// the test for a path running back compares neighbours in the vector.
template <typename Object>
auto qn2dSelfIntersectionChecker<Object>::CollectLines() const -> std::vector<qn2dLine<T>>
{
    std::vector<qn2dLine<T>> lines;
    lines.reserve(static_cast<std::size_t>(GetGeometriesCount()));
    for (const Object& object : m_objects)
        ForEachPiece(object, [&](const qn2dGeometry<T>& piece)
                     { lines.emplace_back(piece.GetStartPoint(), piece.GetEndPoint()); });
    return lines;
}

template <typename Object> void qn2dSelfIntersectionChecker<Object>::CheckGeometriesType() const
{
    qn2dContourCheckGeometriesTypeVisitor<T> counter;
    for (const Object& object : m_objects)
        ForEachPiece(object, [&](const qn2dGeometry<T>& piece) { piece.AcceptVisitor(counter); });
    if (counter.GetArcCount() + counter.GetLineCount() != counter.GetTotalCount())
        throw misc::qnException(0,
                                misc::qnstring(L"qn2dSelfIntersectionChecker: Unsupported contour. Only Arc "
                                               L"and Line geometries are supported."));
}

// Tells whether two pieces meet anywhere but at an end of both. One parameter strictly between tol
// and 1 - tol is enough, so an end touching the middle of the other piece counts. Two segments
// joined end to start give the parameters 1 and 0 and do not count.
template <typename Object>
bool qn2dSelfIntersectionChecker<Object>::IntersectInside(const qn2dGeometry<T>& a, const qn2dGeometry<T>& b)
{
    const T tol = std::max(GetGeometryScale(a), GetGeometryScale(b)) * qn2dTolerance<T>::kTolerance;
    const std::vector<qnIsIntersect::IntersectionPoint<T>> results = qnIsIntersect::FindIntersections(a, b);
    if (results.empty())
        return false;
    // Coinciding segments can yield their four end points as results, at parameters 0 or 1, which
    // the loop below would pass over.
    if (results.size() >= 4)
        return true;
    for (const qnIsIntersect::IntersectionPoint<T>& r : results)
    {
        if ((r.firstParameter > tol && r.firstParameter < T(1) - tol) ||
            (r.secondParameter > tol && r.secondParameter < T(1) - tol))
            return true;
    }
    return false;
}

namespace
{
// Neighbours share a joint and so go through IntersectInside; pieces further apart are given to
// IsIntersect, where no joint is forgiven. In a closed contour the first and last members are
// neighbours too. With 4 members the pairs 0-3, 0-1, 1-2 and 2-3 take the first test, 0-2 and 1-3
// the second.
bool InnerIntersections(const qn2dContour<float>& contour)
{
    using Checker = qn2dSelfIntersectionChecker<qn2dContour<float>>;
    if (contour.size() <= 1)
        return false;
    std::vector<const qn2dGeometry<float>*> members;
    members.reserve(contour.size());
    for (const qn2dContour<float>::GeometryPointer& member : contour)
        members.push_back(&*member);
    const std::size_t n = members.size();
    const bool closed = contour.IsClosed();
    if (closed && Checker::IntersectInside(*members[0], *members[n - 1]))
        return true;
    for (std::size_t i = 1; i < n; ++i)
        if (Checker::IntersectInside(*members[i - 1], *members[i]))
            return true;
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = j + 2; k < n; ++k)
        {
            // This pair shares the closing joint, which IsIntersect would report; it was tested
            // above.
            if (closed && j == 0 && k == n - 1)
                continue;
            if (qnIsIntersect::IsIntersect(*members[j], *members[k]))
                return true;
        }
    return false;
}

// The same scheme as for a contour, with n counting segments, one less than the points.
bool InnerIntersections(const qn2dPolyLine<double>& polyLine)
{
    using Checker = qn2dSelfIntersectionChecker<qn2dPolyLine<double>>;
    if (polyLine.size() < 3)
        return false;
    const std::vector<qnTPoint2d<double>>& p = polyLine.GetPoints();
    const std::size_t n = p.size() - 1;
    const bool closed = polyLine.IsClosed();
    // Builds the segment on demand. The temporaries live until the end of the calling expression,
    // long enough for IntersectInside, which returns just a bool.
    auto segment = [&](std::size_t i) { return qn2dLine<double>(p[i], p[i + 1]); };
    if (closed && Checker::IntersectInside(segment(0), segment(n - 1)))
        return true;
    for (std::size_t i = 1; i < n; ++i)
        if (Checker::IntersectInside(segment(i - 1), segment(i)))
            return true;
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = j + 2; k < n; ++k)
        {
            if (closed && j == 0 && k == n - 1)
                continue;
            if (qnIsIntersect::IsIntersect(p[j], p[j + 1], p[k], p[k + 1]))
                return true;
        }
    return false;
}
} // namespace

template <typename Object>
bool qn2dSelfIntersectionChecker<Object>::HasInnerIntersections(const Object& object)
{
    return InnerIntersections(object);
}

// Joints are forgiven within one object. Two different objects are compared whole.
template <typename Object> bool qn2dSelfIntersectionChecker<Object>::HasIntersectionsPairwise() const
{
    for (const Object& object : m_objects)
        if (HasInnerIntersections(object))
            return true;
    for (std::size_t i = 0; i < m_objects.size(); ++i)
        for (std::size_t j = i + 1; j < m_objects.size(); ++j)
            if (ObjectsIntersect(m_objects[i], m_objects[j]))
                return true;
    return false;
}

// Handles the end points from left to right and keeps the lines crossing the current x in a set
// ordered by height. Lines are tested when they become neighbours in that set, which avoids
// comparing all pairs. The set's order holds while no two of its lines cross, so the method
// returns at the first intersection found.
template <typename Object> bool qn2dSelfIntersectionChecker<Object>::HasIntersectionsSweep() const
{
    qn2dContourCheckGeometriesTypeVisitor<T> counter;
    for (const Object& object : m_objects)
        ForEachPiece(object, [&](const qn2dGeometry<T>& piece) { piece.AcceptVisitor(counter); });
    if (counter.GetLineCount() != counter.GetTotalCount())
        return HasIntersectionsPairwise();

    const T tol = qn2dTolerance<T>::kTolerance;
    std::vector<qn2dLine<T>> lines = CollectLines();
    for (qn2dLine<T>& line : lines)
    {
        const qnTPoint2d<T> s = line.GetStartPoint();
        const qnTPoint2d<T> e = line.GetEndPoint();
        // Makes the start the point that EventOrder puts first, so that a line enters the set
        // before it has to leave it. (3,1)-(0,0) is turned into (0,0)-(3,1), and a vertical line
        // runs downwards.
        if (s.x > e.x || (s.x == e.x && e.y > s.y))
            line.Reverse();
    }
    // A path running straight back over its previous piece.
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i].GetStartPoint() == lines[i - 1].GetStartPoint() &&
            lines[i].GetEndPoint() == lines[i - 1].GetEndPoint())
            return true;

    // Maps a point to the lines starting there. The pointers lead into the vector above, which
    // must not grow or be reordered from here on.
    std::map<qnTPoint2d<T>, std::vector<const qn2dLine<T>*>, EventOrder<T>> events;
    for (const qn2dLine<T>& line : lines)
    {
        events[line.GetStartPoint()].push_back(&line);
        // Creates an event with no starting lines, or leaves the one already there as it is.
        events[line.GetEndPoint()];
    }

    qnTPoint2d<T> current;
    using Status = std::set<StatusEntry<T>, StatusOrder<T>>;
    Status status(StatusOrder<T>{&current});
    std::int64_t nextId = 0;
    std::vector<const qn2dLine<T>*> starting;
    // The probe is a horizontal line; id -1 puts it before every entry of its height.
    qn2dLine<T> probeLine;
    // The set runs from high to low, so this finds the first entry at or below the given height.
    // The horizontal probe spans the current x, so its computed height is the height asked for.
    auto lowerBoundAtHeight = [&](T height)
    {
        probeLine.SetStartPoint(qnTPoint2d<T>(current.x - T(1), height));
        probeLine.SetEndPoint(qnTPoint2d<T>(current.x + T(1), height));
        return status.lower_bound(StatusEntry<T>{&probeLine, -1});
    };

    while (!events.empty())
    {
        const auto first = events.begin();
        current = first->first;
        // Copied out, since the erase destroys the event's node.
        starting = first->second;
        events.erase(first);

        // Starts the search tol above the point, so that a line through it is not passed over when
        // its computed height comes out a little higher.
        const typename Status::iterator from = lowerBoundAtHeight(current.y + tol);
        typename Status::iterator to = from;
        std::size_t ending = 0;
        while (to != status.end() && LineContains(*to->line, current))
        {
            // The lines in the set started at earlier events. One that contains this point without
            // ending here has it in its interior, so another line's end touches it.
            if ((to->line->GetEndPoint() - current).GetLength() > tol)
                return true;
            ++ending;
            ++to;
        }
        status.erase(from, to);
        // A plain joint has two lines: one ending and one starting, two ending, or two starting. A
        // third means that the path touches itself in this vertex.
        if (starting.size() + ending > 2)
            return true;

        if (starting.empty())
        {
            const typename Status::iterator below = lowerBoundAtHeight(current.y);
            // The lines that ended here have left a gap, and the lines above and below it are now
            // neighbours. At either end of the set one of them does not exist.
            if (below != status.end() && below != status.begin() &&
                IntersectInside(*std::prev(below)->line, *below->line))
                return true;
            continue;
        }

        if (starting.size() == 2)
        {
            const qnTPoint2d<T> d0 = starting[0]->GetEndPoint() - starting[0]->GetStartPoint();
            const qnTPoint2d<T> d1 = starting[1]->GetEndPoint() - starting[1]->GetStartPoint();
            // Both lines have the same height at their common start, so the ids decide their order
            // and the upper one must be inserted first. For d0 = (1,0) and d1 = (1,1) the product
            // is 1, so d1 lies above and they change places.
            if (d0.x * d1.y - d0.y * d1.x > T(0))
                std::swap(starting[0], starting[1]);
        }
        typename Status::iterator last = status.insert(StatusEntry<T>{starting[0], nextId++}).first;
        if (last != status.begin() && IntersectInside(*std::prev(last)->line, *last->line))
            return true;
        if (starting.size() == 2)
            last = status.insert(StatusEntry<T>{starting[1], nextId++}).first;
        // The upper new line was tested against the line above it; the lower one, or the single
        // one, is tested against the line below.
        const typename Status::iterator after = std::next(last);
        if (after != status.end() && IntersectInside(*last->line, *after->line))
            return true;
    }
    return false;
}

void ValidateGeometriesLengths(const qn2dSelfIntersectionChecker<qn2dContour<float>>& checker)
{
    ValidateLengths(checker);
}

void ValidateGeometriesLengths(const qn2dSelfIntersectionChecker<qn2dPolyLine<double>>& checker)
{
    ValidateLengths(checker);
}

bool HasSelfIntersections(const qn2dContour<float>& contour)
{
    return qn2dSelfIntersectionChecker<qn2dContour<float>>(std::vector<qn2dContour<float>>{contour})
        .HasSelfIntersections();
}

bool HasSelfIntersections(const qn2dPolyLine<double>& polyLine)
{
    if (polyLine.size() < 3)
        return false;
    return qn2dSelfIntersectionChecker<qn2dPolyLine<double>>(std::vector<qn2dPolyLine<double>>{polyLine})
        .HasSelfIntersections();
}

// The member templates are defined in this source file, so the instantiations here supply them for
// contours of float and polylines of double.
template class qn2dContourCheckGeometriesTypeVisitor<float>;
template class qn2dContourCheckGeometriesTypeVisitor<double>;
template class qn2dSelfIntersectionChecker<qn2dContour<float>>;
template class qn2dSelfIntersectionChecker<qn2dPolyLine<double>>;
} // namespace cadcam
