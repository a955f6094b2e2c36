/*
 * Breaks closed polylines that touch or cross themselves into separate loops. Resolve leads the
 * work: the input is cleared of tiny segments and spikes, its segments are split where they meet
 * and turned into a graph of merged vertices and undirected edges, and loops are walked out of
 * that graph while their edges are taken away. On request, points where the resulting loops still
 * touch are then moved apart. The graph lives in the members and is rebuilt by BuildGraph, so the
 * search and walking methods make sense only after it.
 */
#include "cadcam/qn2dSelfintersectionResolver.h"

#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnSegmentContact.h"
#include "cadcam/qnSplitGeometries.h"
#include "cadcam/qncadcamException.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;

[[noreturn]] void Throw(const char* method, const wchar_t* text)
{
    const std::string name =
        std::string("cadcam::qn2dSelfintersectionResolver<class cadcam::qn2dPolyLine<double> >::") + method;
    throw misc::qnException(0, misc::MakeErrorMessage(name.c_str(), misc::qnstring(text)));
}

const wchar_t* const kCantResolve = L"Can't resolve self-intersection.";

Point Unit(const Point& v)
{
    Point u = v;
    u.Normalize();
    return u;
}
} // namespace

// Removes a corner when one of its segments is at most 1e-8 long or when the path folds back
// there, that is, when the far end of the shorter segment lies within 1e-8 of the longer one. From
// (0,0) to (10,0) and back to (4,0) the corner (10,0) goes, as (4,0) lies on the first segment. A
// straight corner stays, because its far ends are apart. Empty and open polylines throw; one left
// without enough points is erased from the list.
template <typename PolyLine> void qn2dSelfintersectionResolver<PolyLine>::PrepareInput(PolyLines& polyLines)
{
    std::size_t index = 0;
    while (index < polyLines.size())
    {
        PolyLine& polyLine = polyLines[index];
        if (polyLine.empty())
            throw qncadcamException(kEmptyContourCantBeCheckedForCloseness);
        if (!polyLine.IsClosed())
            Throw("PrepareInput", L"Can't process open polyLine.");
        if (polyLine.size() < 3)
            polyLine = PolyLine();

        std::size_t i = 0;
        while (i < polyLine.size())
        {
            const std::size_t n = polyLine.size();
            const auto points = polyLine.begin();
            // The last point repeats the first, so the neighbours wrap around past it: with 5
            // points the one before index 0 is 3 and the one after index 4 is 1.
            const std::size_t previous = i == 0 ? n - 2 : i - 1;
            const std::size_t next = i == n - 1 ? 1 : i + 1;
            const Point& p = points[previous];
            const Point& c = points[i];
            const Point& s = points[next];
            const double Lp = (c - p).GetLength();
            const double Ln = (s - c).GetLength();
            double t = 0.0;
            Point foot;
            // The far end of the shorter segment against the longer one.
            const double d2 = Lp < Ln ? qnMinSquaredDistance::GetClosestPointOnSegment(p, c, s, t, foot)
                                      : qnMinSquaredDistance::GetClosestPointOnSegment(s, p, c, t, foot);
            if (!(d2 <= 1e-16 || Lp <= 1e-8 || Ln <= 1e-8))
            {
                ++i;
                continue;
            }
            // The first corner is stored twice, at the front and as the closing point, so both
            // copies go. The new first point is then appended to close the path again, unless the
            // ends already agree within 1e-12. The index stays at 0 so that the new first corner
            // is examined too.
            if (i == 0)
            {
                polyLine.RemovePoint(polyLine.begin());
                polyLine.RemovePoint(polyLine.end() - 1);
                if (!polyLine.empty())
                {
                    // A copy, since appending may move the stored points and leave a reference
                    // dangling.
                    const Point first = *polyLine.begin();
                    if ((first - *(polyLine.end() - 1)).GetLength2() > 1e-24)
                        polyLine.PushBackPoint(first);
                }
            }
            else if (i == n - 1)
                Throw("PrepareInput", L"Can't delete touched lines.");
            else
            {
                polyLine.RemovePoint(polyLine.begin() + static_cast<std::ptrdiff_t>(i));
                // The corner before the removed point has a new successor.
                --i;
            }
            if (polyLine.size() < 3)
            {
                polyLine = PolyLine();
                break;
            }
        }
        // The smallest closed shape is a triangle, which has 4 points with the repeated first one.
        // After an erase the next polyline slides into this index, so the index is not advanced.
        if (polyLine.size() >= 4)
        {
            polyLine.Close();
            ++index;
        }
        else
            polyLines.erase(polyLines.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

// Merges points within 1e-8 of each other (1e-16 squared) into one vertex, which keeps the
// coordinates of the first point seen. If several vertices are near enough, the lowest index wins.
// Merging lets the pieces of different segments meet in one vertex, and lets loop points later be
// compared exactly.
template <typename PolyLine>
std::size_t qn2dSelfintersectionResolver<PolyLine>::FindOrAddVertex(const Point& point)
{
    // Covers every x whose squared distance can come out at 1e-16 or less.
    const double window = 2e-8 + 1e-15 * std::fabs(point.x);
    std::size_t found = std::numeric_limits<std::size_t>::max();
    const auto last = m_byX.upper_bound(point.x + window);
    for (auto it = m_byX.lower_bound(point.x - window); it != last; ++it)
        if (it->second < found && (m_vertices[it->second].point - point).GetLength2() <= 1e-16)
            found = it->second;
    if (found != std::numeric_limits<std::size_t>::max())
        return found;
    m_vertices.push_back(Vertex{point, {}});
    // Must go along with the push_back above: a vertex absent from m_byX would not be found again.
    m_byX.emplace(point.x, m_vertices.size() - 1);
    return m_vertices.size() - 1;
}

// An undirected edge is stored once, and both of its vertices keep an iterator to it under the
// other's index. If the two vertices are already joined, the new entry is taken back, edge refers
// to the existing one and the result is false. The stored iterators have to stay valid while other
// edges are added and erased.
template <typename PolyLine>
bool qn2dSelfintersectionResolver<PolyLine>::AddEdge(std::size_t a, std::size_t b, EdgeIterator& edge)
{
    const EdgeIterator added = m_edges.insert(m_edges.end(), Edge{a, b});
    const auto inserted = m_vertices[a].neighbours.emplace(b, added);
    if (!inserted.second)
    {
        m_edges.erase(added);
        edge = inserted.first->second;
        return false;
    }
    m_vertices[b].neighbours.emplace(a, added);
    edge = added;
    return true;
}

// Clears the entries at both vertices first, because the erase at the end invalidates the iterator
// they hold. An entry that refers to a different edge is left alone.
template <typename PolyLine>
void qn2dSelfintersectionResolver<PolyLine>::RemoveEdge(std::size_t a, std::size_t b, EdgeIterator edge)
{
    auto& fromA = m_vertices[a].neighbours;
    const auto ia = fromA.find(b);
    if (ia != fromA.end() && ia->second == edge)
        fromA.erase(ia);
    auto& fromB = m_vertices[b].neighbours;
    const auto ib = fromB.find(a);
    if (ib != fromB.end() && ib->second == edge)
        fromB.erase(ib);
    m_edges.erase(edge);
}

// Returns whether there is anything to resolve. A square gives 4 vertices and 4 edges, so false.
// The bow tie (0,0), (2,2), (2,0), (0,2) has two segments split at (1,1), which gives 5 vertices
// but 6 edges, so true. A stretch run over twice is found through m_duplicates, as it adds no
// edge.
template <typename PolyLine>
bool qn2dSelfintersectionResolver<PolyLine>::BuildGraph(const PolyLines& polyLines)
{
    m_vertices.clear();
    m_edges.clear();
    m_duplicates.clear();
    m_byX.clear();

    std::vector<qnSplitGeometries::AutoGeometry> lines;
    for (const PolyLine& polyLine : polyLines)
        for (auto it = polyLine.GetLinesBegin(); it != polyLine.GetLinesEnd(); ++it)
            lines.push_back(qnSplitGeometries::AutoGeometry(new qn2dLine<double>(*it)));
    // After the split the pieces should meet at their ends alone, which is what allows the end
    // points to become graph vertices.
    const std::vector<qnSplitGeometries::AutoGeometry> pieces = qnSplitGeometries::Split(lines, 1e-8);

    for (const auto& piece : pieces)
    {
        const std::size_t a = FindOrAddVertex(piece->GetStartPoint());
        const std::size_t b = FindOrAddVertex(piece->GetEndPoint());
        // A further piece between the same two vertices is noted as a duplicate, which lets the
        // walk use that edge once more.
        EdgeIterator edge;
        if (!AddEdge(a, b, edge))
            m_duplicates.push_back(DuplicateEdge{a, b, edge});
    }
    // A closed polyline without crossings has as many vertices as edges.
    return !m_duplicates.empty() || m_vertices.size() != m_edges.size();
}

// Rates the turn from P-B to B-C; in spite of the name the result is not a cosine. It rises from
// -2 for turning back over the left side, through -1 for a left right angle and 0 for straight on,
// to 1 for a right angle to the right and nearly 2 for the sharpest right turn. Throws if C lies
// within 1e-8 of B.
template <typename PolyLine>
double qn2dSelfintersectionResolver<PolyLine>::GetAngleCos(const Point& P, const Point& B, const Point& C)
{
    const Point v = C - B;
    if (v.GetLength2() <= 1e-16)
        Throw("GetAngleCos", L"qn2dSelfintersectionResolver::GetAngleCos error");
    Point u = B - P;
    // The walk's first step behaves as if it arrived moving in +x.
    if (u.GetLength2() <= 1e-16)
        u = Point(1.0, 0.0);
    const double lengths = u.GetLength() * v.GetLength();
    const double c = u.Dot(v) / lengths;
    const double s = u.Cross(v) / lengths;
    // The small negative limit puts an exact reversal on the left side even if rounding gives it a
    // slightly negative sine, so it scores -2 and not 2.
    return s >= -1e-8 ? c - 1.0 : 1.0 - c;
}

// Picks the neighbour with the highest score, the sharpest turn to the right. A single neighbour
// is taken without rating, even if it leads back. With several, the point just left is skipped.
// Returns false when no edge remains at the vertex.
template <typename PolyLine>
bool qn2dSelfintersectionResolver<PolyLine>::FindNextPt(std::size_t current, const PolyLine& loop,
                                                        std::size_t& next) const
{
    const auto& neighbours = m_vertices[current].neighbours;
    if (neighbours.empty())
        return false;
    if (neighbours.size() == 1)
    {
        next = neighbours.begin()->first;
        return true;
    }
    const Point& B = *(loop.end() - 1);
    const bool hasPrevious = loop.size() >= 2;
    // At the first step P equals B, which makes GetAngleCos assume arrival in +x.
    const Point& P = hasPrevious ? *(loop.end() - 2) : B;
    bool found = false;
    double best = 0.0;
    for (const auto& entry : neighbours)
    {
        const Point& C = m_vertices[entry.first].point;
        if (hasPrevious && C == P)
            continue;
        const double score = GetAngleCos(P, B, C);
        if (!found || score > best)
        {
            best = score;
            next = entry.first;
            found = true;
        }
    }
    if (!found)
        Throw("FindNextPt", kCantResolve);
    return true;
}

// Walks from the leftmost vertex that still has edges. That vertex lies on the outer boundary, and
// turning right as sharply as possible keeps the walk on that boundary, counterclockwise with y
// pointing up. Edges are consumed on the way. A dead end gives an empty polyline, and the edges
// walked until then stay consumed.
template <typename PolyLine> PolyLine qn2dSelfintersectionResolver<PolyLine>::ExtractLoop()
{
    std::size_t start = std::numeric_limits<std::size_t>::max();
    for (std::size_t v = 0; v < m_vertices.size(); ++v)
        if (!m_vertices[v].neighbours.empty() && (start == std::numeric_limits<std::size_t>::max() ||
                                                  m_vertices[v].point.x < m_vertices[start].point.x))
            start = v;
    PolyLine loop;
    if (start == std::numeric_limits<std::size_t>::max())
        return loop;
    loop.PushBackPoint(m_vertices[start].point);
    std::size_t current = start;
    for (;;)
    {
        // An exact comparison is enough, as both points are copies of the same vertex. An edge
        // walked out and back over its duplicate, such as A, B, A, also ends here with 3 points.
        if (loop.size() >= 3 && *loop.begin() == *(loop.end() - 1))
            return loop;
        std::size_t next = 0;
        if (!FindNextPt(current, loop, next))
            return PolyLine();
        loop.AddPoint(m_vertices[next].point);
        const EdgeIterator edge = m_vertices[current].neighbours.find(next)->second;
        const auto duplicate = std::find_if(m_duplicates.begin(), m_duplicates.end(),
                                            [&](const DuplicateEdge& d) { return d.edge == edge; });
        // A duplicate record pays for this pass, and the edge stays for another one. Without a
        // record the edge is used up and leaves the graph.
        if (duplicate != m_duplicates.end())
            m_duplicates.erase(duplicate);
        else
            RemoveEdge(current, next, edge);
        current = next;
    }
}

// Writes a point and its copy at the other end, so that the polyline stays closed. Used both to
// move a point and to put it back.
template <typename PolyLine>
void qn2dSelfintersectionResolver<PolyLine>::RestorePoint(PolyLine& polyLine, std::size_t index,
                                                          const Point& position)
{
    const std::size_t last = polyLine.size() - 1;
    const auto points = polyLine.begin();
    points[index] = position;
    if (index == 0)
        points[last] = position;
    else if (index == last)
        points[0] = position;
}

// Contacts of a kind other than Crossing do not count. ShiftedSegmentsAreFree depends on this, as
// it tests two segments of the polyline against the polyline itself.
template <typename PolyLine>
bool qn2dSelfintersectionResolver<PolyLine>::SegmentCrossesPolyLine(const Point& a, const Point& b,
                                                                    const PolyLine& polyLine)
{
    const qn2dLine<double> segment(a, b);
    Point contact;
    for (auto it = polyLine.GetLinesBegin(); it != polyLine.GetLinesEnd(); ++it)
        if (IntersectSegmentsWithTolerance(segment, *it, contact, 0.0) == SegmentContactKind::Crossing)
            return true;
    return false;
}

namespace
{
// Wraps past the repeated closing point, as in PrepareInput.
template <typename PolyLine> std::size_t PreviousIndex(const PolyLine& polyLine, std::size_t index)
{
    return index == 0 ? polyLine.size() - 2 : index - 1;
}
template <typename PolyLine> std::size_t NextIndex(const PolyLine& polyLine, std::size_t index)
{
    return index == polyLine.size() - 1 ? 1 : index + 1;
}
} // namespace

template <typename PolyLine>
bool qn2dSelfintersectionResolver<PolyLine>::ShiftedSegmentsAreFree(const PolyLine& polyLine,
                                                                    std::size_t index)
{
    const auto points = polyLine.begin();
    const Point& q = points[index];
    return !SegmentCrossesPolyLine(points[PreviousIndex(polyLine, index)], q, polyLine) &&
           !SegmentCrossesPolyLine(q, points[NextIndex(polyLine, index)], polyLine);
}

// Moves the point by distance into the angle between its two segments; unequal weights tilt the
// direction towards one of them. For unit directions (-1,0) and (0,1), equal weights give about
// (-0.71, 0.71), while 2 to 1 gives (-0.89, 0.45). A false result may leave the point moved, so
// the caller has to restore it.
template <typename PolyLine>
bool qn2dSelfintersectionResolver<PolyLine>::TryShiftPoint(PolyLine& polyLine, std::size_t index,
                                                           double distance, double weightPrevious,
                                                           double weightNext)
{
    const auto points = polyLine.begin();
    const Point q = points[index];
    const Point dPrevious = Unit(points[PreviousIndex(polyLine, index)] - q);
    const Point dNext = Unit(points[NextIndex(polyLine, index)] - q);
    Point direction;
    // On a straight corner the two directions cancel and have no bisector, so the normal to the
    // right of the path is taken: (0,-1) for a path running along +x.
    if ((dPrevious + dNext).GetLength2() <= 1e-16)
        direction = Point(dNext.y, -dNext.x);
    else
        direction = Unit(dPrevious * weightPrevious + dNext * weightNext);
    const Point shifted = q + direction * distance;
    // The way to the new position must not cross the polyline, or the point would change sides.
    if (SegmentCrossesPolyLine(shifted, q, polyLine))
        return false;
    RestorePoint(polyLine, index, shifted);
    return ShiftedSegmentsAreFree(polyLine, index);
}

// Tries the bisector first, then the two tilted directions. The point is put back after each
// failure, so on false the polyline is as it was.
template <typename PolyLine>
bool qn2dSelfintersectionResolver<PolyLine>::ShiftPoint(PolyLine& polyLine, std::size_t index,
                                                        double distance)
{
    const Point saved = polyLine.begin()[index];
    static const double kWeights[3][2] = {{1.0, 1.0}, {2.0, 1.0}, {1.0, 2.0}};
    for (const auto& w : kWeights)
    {
        if (TryShiftPoint(polyLine, index, distance, w[0], w[1]))
            return true;
        RestorePoint(polyLine, index, saved);
    }
    return false;
}

// Compares the points of the loops from firstIndex on, within a loop and between loops; earlier
// entries of the list are left alone. Equal points are copies of one graph vertex, which is why
// exact comparison finds them.
template <typename PolyLine>
void qn2dSelfintersectionResolver<PolyLine>::ShiftIntersection(PolyLines& polyLines, std::size_t firstIndex,
                                                               double distance)
{
    for (std::size_t a = firstIndex; a < polyLines.size(); ++a)
        for (std::size_t ip = 0; ip < polyLines[a].size(); ++ip)
            for (std::size_t k = a; k < polyLines.size(); ++k)
                for (std::size_t iq = (k == a ? ip + 1 : 0); iq < polyLines[k].size(); ++iq)
                {
                    // The closing point repeats the first point of its own polyline.
                    if (k == a && ip == 0)
                        continue;
                    if (polyLines[a].begin()[ip] != polyLines[k].begin()[iq])
                        continue;
                    // Both points are tried even if the first has moved, and each is checked
                    // against its own loop. One success is enough to part them.
                    const bool movedFirst = ShiftPoint(polyLines[a], ip, distance);
                    const bool movedSecond = ShiftPoint(polyLines[k], iq, distance);
                    if (!movedFirst && !movedSecond)
                        Throw("ShiftIntersection", kCantResolve);
                }
}

// Appends to output and keeps what it already holds. Input without contacts is appended as
// PrepareInput left it, and no shift is applied to it. Otherwise loops are extracted until the
// edges are used up or, with firstLoopOnly, after the first.
template <typename PolyLine>
void qn2dSelfintersectionResolver<PolyLine>::Resolve(const PolyLines& input, PolyLines& output,
                                                     double shiftDistance, bool firstLoopOnly)
{
    PolyLines prepared(input);
    PrepareInput(prepared);
    if (!BuildGraph(prepared))
    {
        output.insert(output.end(), prepared.begin(), prepared.end());
        return;
    }
    const std::size_t firstIndex = output.size();
    if (m_vertices.empty())
        return;
    while (!m_edges.empty())
    {
        output.push_back(ExtractLoop());
        // The walk met a dead end. What was extracted before is kept and the remaining edges are
        // dropped; it is an error if output holds nothing.
        if (output.back().empty())
        {
            output.pop_back();
            if (output.empty())
                Throw("Resolve", kCantResolve);
            break;
        }
        if (firstLoopOnly)
            break;
    }
    if (shiftDistance != 0.0)
        ShiftIntersection(output, firstIndex, shiftDistance);
}

// The first loop extracted starts at the leftmost vertex and is the outer one, so the walk can
// stop after it. If PrepareInput dropped the polyline, the result is empty.
template <typename PolyLine>
PolyLine qn2dSelfintersectionResolver<PolyLine>::ResolveOuterLoop(const PolyLine& polyLine,
                                                                  double shiftDistance)
{
    qn2dSelfintersectionResolver resolver;
    PolyLines output;
    resolver.Resolve(PolyLines{polyLine}, output, shiftDistance, true);
    return output.empty() ? PolyLine() : output.front();
}

template class qn2dSelfintersectionResolver<qn2dPolyLine<double>>;
} // namespace cadcam
