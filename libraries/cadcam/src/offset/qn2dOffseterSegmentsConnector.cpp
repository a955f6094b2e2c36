/*
 * Joins loose segments into one outer outline. The constructor turns them into a graph: end points
 * that lie within 1e-12 of each other share a vertex, and the segments are the edges.
 * ConnectSegments then starts at the lowest, leftmost vertex and keeps taking the edge that lies
 * farthest counter-clockwise from the way back, until it reaches its start again. The walk's state
 * is m_current, so FindStartEdge has to run before FindNextEdge. The contour receives copies, but
 * building the graph may reverse the caller's own geometries.
 */
#include "cadcam/qn2dOffseterSegmentsConnector.h"

#include "cadcam/qnGeometryCopy.h"
#include "cadcam/qnPointHelpers.h"
#include "cadcam/qnThreePointArc.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;

[[noreturn]] void Throw(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, misc::qnstring(text)));
}
} // namespace

qn2dOffseterSegmentsConnector::SetStartPointVisitor::SetStartPointVisitor(const Point& startPoint)
    : qn2dGeometryVisitorParam<double>([](const qn2dGeometry<double>&) { detail::ThrowNotImplemented(); }),
      m_startPoint(startPoint)
{
}

qn2dOffseterSegmentsConnector::SetStartPointVisitor::~SetStartPointVisitor() = default;

namespace
{
void CheckStartPointDistance(const Point& current, const Point& wanted)
{
    // Squared lengths are compared, so 1e-24 stands for a distance of 1e-12, the tolerance with
    // which GetVertexIndex merges points. Moving a start point may close a rounding gap but not
    // bend a segment towards some other place.
    if ((current - wanted).GetLength2() > 1e-24)
        Throw("cadcam::qn2dOffseterSegmentsConnector::SetStartPointVisitor::Visit",
              L"New start point is too far.");
}
} // namespace

void qn2dOffseterSegmentsConnector::SetStartPointVisitor::Visit(qn2dLine<double>& line)
{
    CheckStartPointDistance(line.GetStartPoint(), m_startPoint);
    line.SetStartPoint(m_startPoint);
}

void qn2dOffseterSegmentsConnector::SetStartPointVisitor::Visit(qn2dArc<double>& arc)
{
    CheckStartPointDistance(arc.GetStartPoint(), m_startPoint);
    const Point end = arc.GetEndPoint();
    // Centre, radius and angles stay as they were and only the start point is replaced. The old
    // end is passed along so that it is not computed anew from the angles, which could shift its
    // last bits.
    arc = qn2dArc<double>(arc.GetCenter(), arc.GetRadius(), arc.GetStartAngle(), arc.GetSweepAngle(),
                          m_startPoint, end);
}

namespace
{
// The start point visitor applied to the reversed geometry: its end moves.
void MoveEndPoint(qn2dGeometry<double>& geometry, const Point& end)
{
    // The visitor's distance check now applies to the end: a target more than 1e-12 away throws.
    // The second reversal restores the direction of travel.
    geometry.Reverse();
    qn2dOffseterSegmentsConnector::SetStartPointVisitor visitor(end);
    geometry.AcceptVisitor(visitor);
    geometry.Reverse();
}
} // namespace

qn2dOffseterSegmentsConnector::qn2dOffseterSegmentsConnector(const Segments& segments)
{
    for (const GeometryPointer& segment : segments)
        AddSegment(segment);
}

// A vertex stores no point of its own but borrows one from the first edge in its adjacency, so it
// must have at least one edge.
const Point& qn2dOffseterSegmentsConnector::GetVertexPoint(std::size_t vertex) const
{
    const Adjacency& adjacency = m_vertices[vertex];
    if (adjacency.empty())
        Throw("cadcam::qn2dOffseterSegmentsConnector::GetVertexPoint", L"Invalid graph vertex.");
    const auto first = adjacency.begin();
    const qn2dGeometry<double>& geometry = *first->second->geometry;
    // Stored geometries run from the lower index to the higher. Vertex 2 with first neighbour 5 is
    // therefore the start point, and vertex 5 with first neighbour 2 the end point. An edge from a
    // vertex to itself answers with its end point.
    return vertex < first->first ? geometry.GetStartPoint() : geometry.GetEndPoint();
}

void qn2dOffseterSegmentsConnector::RefreshVertexKey(std::size_t vertex)
{
    // The old entry has to go first, or the vertex would stay listed under a stale x as well.
    if (m_hasKey[vertex])
        m_byX.erase(m_keys[vertex]);
    m_keys[vertex] = m_byX.emplace(GetVertexPoint(vertex).x, vertex);
    m_hasKey[vertex] = true;
}

std::size_t qn2dOffseterSegmentsConnector::GetVertexIndex(const Point& point)
{
    // Wide enough to hold every x whose squared distance can come out at 1e-24 or less.
    const double window = 2e-12 + 1e-15 * std::fabs(point.x);
    // The x window only preselects; the squared distance decides. Of several matching vertices the
    // lowest index wins, whatever their order in m_byX.
    std::size_t found = std::numeric_limits<std::size_t>::max();
    const auto last = m_byX.upper_bound(point.x + window);
    for (auto it = m_byX.lower_bound(point.x - window); it != last; ++it)
        if (it->second < found && (GetVertexPoint(it->second) - point).GetLength2() <= 1e-24)
            found = it->second;
    if (found != std::numeric_limits<std::size_t>::max())
        return found;
    // The new vertex enters m_byX only through RefreshVertexKey, as it has no edge yet to take a
    // point from. Until then no search finds it, so a circle that starts and ends at a new place
    // gets two vertices there.
    m_vertices.emplace_back();
    m_keys.emplace_back();
    m_hasKey.push_back(false);
    return m_vertices.size() - 1;
}

bool qn2dOffseterSegmentsConnector::InsertEdge(std::size_t first, std::size_t second,
                                               const GeometryPointer& geometry)
{
    // The edge goes into the list first because the adjacency stores its iterator. There is one
    // edge per pair of vertices: a second one is refused and its list entry taken back, so the
    // first segment added stays.
    const EdgeIterator edge = m_edges.insert(m_edges.end(), Edge{first, second, geometry, false});
    if (!m_vertices[first].emplace(second, edge).second)
    {
        m_edges.erase(edge);
        return false;
    }
    // For an edge from a vertex to itself this finds the key already present and changes nothing.
    m_vertices[second].emplace(first, edge);
    return true;
}

void qn2dOffseterSegmentsConnector::AddSegment(const GeometryPointer& segment)
{
    const std::size_t a = GetVertexIndex(segment->GetStartPoint());
    const std::size_t b = GetVertexIndex(segment->GetEndPoint());
    if (m_vertices.size() < std::max(a, b) + 1)
    {
        m_vertices.resize(std::max(a, b) + 1);
        m_keys.resize(m_vertices.size());
        m_hasKey.resize(m_vertices.size(), false);
    }
    if (!InsertEdge(a, b, segment))
        return;
    // Stored geometries run from the lower vertex index to the higher one.
    if (b < a)
        segment->Reverse();
    // A vertex takes its point from its first edge, so its key is renewed only when the new edge
    // has become the first. This has to follow the reversal above, since GetVertexPoint relies on
    // the stored direction.
    const EdgeIterator inserted = std::prev(m_edges.end());
    for (const std::size_t v : {a, b})
        if (m_vertices[v].begin()->second == inserted)
            RefreshVertexKey(v);
}

qn2dOffseterSegmentsConnector::GeometryPointer
qn2dOffseterSegmentsConnector::GetOrientedGeometry(const Position& position) const
{
    // Callers move end points and reverse what they get, so they work on a copy and the graph
    // keeps its geometry.
    GeometryPointer copy = qnGeometryCopy::Copy(*position.edge->geometry);
    if (position.to < position.from)
        copy->Reverse();
    return copy;
}

std::size_t qn2dOffseterSegmentsConnector::FindStartVertex() const
{
    if (m_vertices.empty())
        Throw("cadcam::qn2dOffseterSegmentsConnector::FindStartVertex", L"Can't find vertex to start.");
    Point best(1e308, 1e308);
    std::size_t bestVertex = 0;
    // The lowest y wins, and among heights equal within 1e-12 the smallest x: of (5, 0), (0, 0)
    // and (0, 3) it is (0, 0). Such a vertex lies on the outer outline, which is what makes the
    // walk an outer one.
    for (std::size_t v = 0; v < m_vertices.size(); ++v)
    {
        const Point& p = GetVertexPoint(v);
        if ((std::fabs(p.y - best.y) <= 1e-12 && p.x < best.x - 1e-12) || p.y < best.y - 1e-12)
        {
            best = p;
            bestVertex = v;
        }
    }
    return bestVertex;
}

double qn2dOffseterSegmentsConnector::CalcDirectionLength(std::size_t vertex) const
{
    // One length serves all edges at the vertex: 0.1, or half the shortest edge if that is less.
    // With edges of 10 and 0.05 it is 0.025, so no direction is read beyond the middle of an edge.
    double L = 0.1;
    // Reversing a copy does not change its length, so the stored geometry answers.
    for (const auto& entry : m_vertices[vertex])
    {
        const double m = entry.second->geometry->GetLength();
        if (std::fabs(m) <= 1e-12)
            Throw("cadcam::qn2dOffseterSegmentsConnector::CalcDirectionLength",
                  L"Too small geometry for connection.");
        L = std::min(L, m / 2.0);
    }
    return L;
}

bool qn2dOffseterSegmentsConnector::ChooseEdge(const Point& reference, std::size_t vertex,
                                               Position& position) const
{
    const double L = CalcDirectionLength(vertex);
    // Unused edges are tried first. Only if there are none does the second pass admit used ones,
    // which lets the walk come back out of a dead end.
    for (int pass = 0; pass < 2; ++pass)
    {
        double best = -1e308;
        bool chosen = false;
        Position choice;
        for (const auto& entry : m_vertices[vertex])
        {
            if (pass == 0 && entry.second->used)
                continue;
            const Position candidate{vertex, entry.first, entry.second};
            const GeometryPointer g = GetOrientedGeometry(candidate);
            // Dividing by the edge's own length turns the common length into a parameter. Reading
            // the direction a little way along the edge tells apart arcs that leave the vertex on
            // the same tangent.
            const double m = g->GetLength();
            const Point d = qn2dGeometryTangentCalc<double>::GetDirection(*g, L / m);
            // The counter-clockwise angle from the reference to the direction.
            double l = ClockwiseAngleDegrees(reference, d);
            if (std::fabs(l - 360.0) <= 1e-12)
                l = 0.0;
            // From the reference (-1, 0) the direction (0, 1) lies 90 degrees clockwise and so
            // counts 270, which beats (1, 0) with 180. An edge straight along the reference stays
            // at 0 and comes last.
            if (std::fabs(l) > 1e-12)
                l = 360.0 - l;
            // The margin makes the first of nearly equal angles win, so rounding does not decide
            // between them.
            if (l > best + 1e-12)
            {
                best = l;
                choice = candidate;
                chosen = true;
            }
        }
        if (chosen)
        {
            position = choice;
            return true;
        }
    }
    return false;
}

void qn2dOffseterSegmentsConnector::FindStartEdge()
{
    const std::size_t v = FindStartVertex();
    if (!ChooseEdge(Point(-1.0, 0.0), v, m_current))
        Throw("cadcam::qn2dOffseterSegmentsConnector::FindStartEdge", L"Can't find start edge.");
}

bool qn2dOffseterSegmentsConnector::FindNextEdge()
{
    const GeometryPointer g = GetOrientedGeometry(m_current);
    // The reference points back along the edge just walked, so the largest angle from it is the
    // sharpest left turn.
    const Point back = -qn2dGeometryTangentCalc<double>::GetDirection(*g, 1.0);
    return ChooseEdge(back, m_current.to, m_current);
}

qn2dContour<double> qn2dOffseterSegmentsConnector::ConnectSegments(const Segments& segments)
{
    qn2dContour<double> result;
    qn2dOffseterSegmentsConnector connector(segments);
    connector.FindStartEdge();
    const std::size_t start = connector.m_current.from;
    // The outer walk uses every edge at most once in each direction.
    const std::size_t limit = 2 * connector.m_edges.size();
    for (std::size_t steps = 1;; ++steps)
    {
        connector.m_current.edge->used = true;
        const GeometryPointer g = connector.GetOrientedGeometry(connector.m_current);
        if (!result.empty())
        {
            // The start is moved onto the exact end of the contour so far, because ends that share
            // a vertex may still differ in their last bits.
            SetStartPointVisitor visitor(result.GetEndPoint());
            g->AcceptVisitor(visitor);
        }
        // Closed when the edge taken leads back to the start vertex, whose
        // point its end only has to lie within the vertex tolerance of: that
        // end is moved onto the first start. (A circle whose ends became two
        // vertices at one point closes by the points.)
        const bool closes = connector.m_current.to == start;
        const Point& first = result.empty() ? g->GetStartPoint() : result.GetStartPoint();
        if (closes && !(g->GetEndPoint() == first))
            MoveEndPoint(*g, first);
        result.AddGeometry(g);
        if (closes || g->GetEndPoint() == result.GetStartPoint())
            break;
        if (steps >= limit)
            Throw("cadcam::qn2dOffseterSegmentsConnector::ConnectSegments",
                  L"The segments don't form a closed outline.");
        // With no edge left to take, the contour is returned as it stands, without being closed.
        if (!connector.FindNextEdge())
            break;
    }
    return result;
}
} // namespace cadcam
