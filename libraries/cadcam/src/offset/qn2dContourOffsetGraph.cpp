/*
 * Builds a graph whose vertices are the distinct cut points and whose edges are the pieces between
 * them, then derives from it the offset curves at a distance and the arcs that fill the gaps
 * between them. Init must run first: it orders the vertices, sizes the adjacency lists and gathers
 * the unique pieces in a box tree. AddEdge then links the pieces by exact lookup of their ends.
 * GetOffsetEdges and GetOffsetJunctionArcs read the linked graph and tag their results with a
 * generating piece or a junction vertex, the other tag being -1. IsPointTooClose uses those tags
 * to leave a curve's own source out when it tests a point against the input.
 */
#include "cadcam/qn2dContourOffsetGraph.h"

#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dLineArcOffsetter.h"
#include "cadcam/qnBoxPruning.h"
#include "cadcam/qnGeometryCopy.h"
#include "cadcam/qnGeometryUtils.h"
#include "cadcam/qnIsInside.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnScaleCalculator.h"
#include "cadcam/qnThreePointArc.h"
#include "intersection/BoxTreeWalk.h"
#include "intersection/GeometryKinds.h"
#include "misc/qnConstants.h"
#include "misc/qnFastTrig.h"
#include "offset/GeometryMaker.h"
#include "offset/SharedBlocks.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

namespace cadcam
{
namespace
{
constexpr const char* kGraphName = "cadcam::qn2dContourOffsetGraph<double,class boost::shared_ptr>";

// Puts the graph's name before the operation for error messages. Callers pass c_str() of the
// returned temporary, which lives until the end of their full expression, so the pointer must not
// be stored.
std::string GraphOperation(const char* operation)
{
    return std::string(kGraphName) + "::" + operation;
}

// A function object, so that the sort and the searches inline it.
struct LessByYXOrder
{
    bool operator()(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b) const
    {
        if (a.y != b.y)
            return a.y < b.y;
        return a.x < b.x;
    }
};
constexpr LessByYXOrder LessByYX{};

// Compares x first and y only on equal x, unlike the vertex order. A vertical line from (2, 5) to
// (2, 1) counts as starting after its end; a closed curve with equal ends does not, and so is
// never turned.
bool StartsAfterEnd(const qn2dGeometry<double>& g)
{
    const qnTPoint2d<double>& s = g.GetStartPoint();
    const qnTPoint2d<double>& e = g.GetEndPoint();
    return s.x > e.x || (s.x == e.x && s.y > e.y);
}

qnTPoint2d<double> UnitTangent(const qn2dGeometry<double>& g, double t)
{
    qnTPoint2d<double> direction = qn2dGeometryTangentCalc<double>::GetDirection(g, t);
    direction.Normalize();
    return direction;
}

bool SamePoint(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b)
{
    return a.x == b.x && a.y == b.y;
}

// Angles are in degrees and may differ by half the tolerance, also across the turn from 360 to 0.
// With a tolerance of 0.5, 359.9 and 0.1 are equal: the second test compares 359.9 with 360.1, and
// 0.2 is within 0.25.
bool AnglesEqual(double a, double b, double junctionTolerance)
{
    const double half = junctionTolerance * 0.5;
    return std::fabs(a - b) <= half || std::fabs(a - (b + 360.0)) <= half ||
           std::fabs(a - (b - 360.0)) <= half;
}

// use(copy) on a copy of the geometry, made on the stack for a line or an arc.
template <typename T, template <typename> class P, typename Use>
decltype(auto) WithCopy(const qn2dGeometry<T>& geometry, Use&& use)
{
    // The exact type is compared, since copying a class derived from the line or the arc this way
    // would slice it; such a geometry takes the general copy below. The copy dies on return, so
    // the callback may change it freely but must not keep a reference to it.
    if (typeid(geometry) == typeid(qn2dLine<T>))
    {
        qn2dLine<T> copy(static_cast<const qn2dLine<T>&>(geometry));
        return use(static_cast<qn2dGeometry<T>&>(copy));
    }
    if (typeid(geometry) == typeid(qn2dArc<T>))
    {
        qn2dArc<T> copy(static_cast<const qn2dArc<T>&>(geometry));
        return use(static_cast<qn2dGeometry<T>&>(copy));
    }
    P<qn2dGeometry<T>> copy = qnGeometryCopy::Copy<P<qn2dGeometry<T>>>(geometry);
    return use(*copy);
}

// Whether the edge is a line between the unique line's ends, either way, all finite. Such a
// unique piece is what the look-up finds: no earlier piece of its abscissa is its twin, or
// the sorting would have left it out, and a finite line is its own twin.
bool IsSameFiniteLine(const qn2dGeometry<double>& edge, const qn2dGeometry<double>& unique)
{
    if (!detail::IsExactly<qn2dLine<double>>(edge) || !detail::IsExactly<qn2dLine<double>>(unique))
        return false;
    const qnTPoint2d<double>& s = unique.GetStartPoint();
    const qnTPoint2d<double>& e = unique.GetEndPoint();
    const qnTPoint2d<double>& a = edge.GetStartPoint();
    const qnTPoint2d<double>& b = edge.GetEndPoint();
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(e.x) && std::isfinite(e.y) &&
           ((a == s && b == e) || (a == e && b == s));
}

// Gives degrees from 0 up to but not including 360; the direction need not be of unit length. (0,
// -1) gives -90 and then 270.
double AngleOf(const qnTPoint2d<double>& direction)
{
    double angle = std::atan2(direction.y, direction.x) * 180.0 / misc::kPi;
    if (angle < 0.0)
        angle += 360.0;
    // A tiny negative angle such as -1e-18 becomes exactly 360.0 when 360 is added, because of
    // rounding. This step brings it back to 0, so that one direction does not get two values at
    // opposite ends of the sorted order.
    if (angle >= 360.0)
        angle -= 360.0;
    return angle;
}
} // namespace

namespace
{
// The parallel curve at the distance from the unit tangents at the ends.
template <template <typename> class P>
P<qn2dGeometry<double>> OffsetAlong(const qn2dGeometry<double>& geometry, const qnTPoint2d<double>& tS,
                                    const qnTPoint2d<double>& tE, double distance)
{
    // The normal is the tangent turned a quarter to the right. A line from (0, 0) to (10, 0) has
    // the tangent (1, 0) and the normal (0, -1), so distance 2 puts its offset at y = -2 and
    // distance -2 at y = 2.
    const qnTPoint2d<double> nS(tS.y, -tS.x);
    const qnTPoint2d<double> nE(tE.y, -tE.x);
    qn2dLineArcOffsetter<double, P> offsetter(distance, geometry.GetStartPoint() + nS * distance,
                                              geometry.GetEndPoint() + nE * distance);
    geometry.AcceptVisitor(offsetter);
    return offsetter.GetResult();
}

// The same, a line's offset made in the blocks: the offsetter's visit of a line gives
// the line between the moved ends.
template <template <typename> class P>
P<qn2dGeometry<double>> OffsetAlong(const qn2dGeometry<double>& geometry, const qnTPoint2d<double>& tS,
                                    const qnTPoint2d<double>& tE, double distance,
                                    detail::GeometryBlocks& blocks)
{
    // Only an exact line can be given by its two moved ends alone; other kinds go through the
    // visiting offsetter, whose result may be null and is checked by the caller.
    if (!detail::IsExactly<qn2dLine<double>>(geometry))
        return OffsetAlong<P>(geometry, tS, tE, distance);
    const qnTPoint2d<double> nS(tS.y, -tS.x);
    const qnTPoint2d<double> nE(tE.y, -tE.x);
    return blocks.Make<qn2dLine<double>>(geometry.GetStartPoint() + nS * distance,
                                         geometry.GetEndPoint() + nE * distance);
}
} // namespace

template <typename T, template <typename> class P>
typename qn2dContourOffsetGraph<T, P>::GeometryPointer
qn2dContourOffsetGraph<T, P>::GraphEdge::Offset(T distance) const
{
    return OffsetAlong<P>(*geometry, UnitTangent(*geometry, T(0)), UnitTangent(*geometry, T(1)), distance);
}

// The right-hand normal at the start. An in-edge is stored reversed, so at a vertex this is the
// normal of a curve leading away from it, whether the edge comes from the out list or the in list.
template <typename T, template <typename> class P>
typename qn2dContourOffsetGraph<T, P>::Point qn2dContourOffsetGraph<T, P>::GraphEdge::StartNormal() const
{
    const Point t = UnitTangent(*geometry, T(0));
    return Point(t.y, -t.x);
}

template <typename T, template <typename> class P>
typename qn2dContourOffsetGraph<T, P>::Point qn2dContourOffsetGraph<T, P>::GraphEdge::EndNormal() const
{
    const Point t = UnitTangent(*geometry, T(1));
    return Point(t.y, -t.x);
}

// Indices are handed out densely from 0 in the order of insertion, whatever the abscissa. ToVector
// relies on this to fill every slot of its result.
template <typename T, template <typename> class P>
std::size_t qn2dContourOffsetGraph<T, P>::GeometryIndex::Insert(const GeometryPointer& piece)
{
    const std::size_t index = m_count++;
    m_entries[piece->GetStartPoint().x].emplace_back(piece, index);
    return index;
}

template <typename T, template <typename> class P>
std::int64_t qn2dContourOffsetGraph<T, P>::GeometryIndex::Find(const qn2dGeometry<T>& piece) const
{
    const T x = piece.GetStartPoint().x;
    // The window runs from x up to x + 1e-12 and takes keys in ascending order, entries of one key
    // as inserted; the first twin wins. SetGeometries and EmitOffsetEdges repeat this search on a
    // sorted vector, so the window and the tie order must stay the same in all three.
    for (auto it = m_entries.lower_bound(x); it != m_entries.end() && it->first <= x + T(1e-12); ++it)
        for (const auto& entry : it->second)
            if (IsTwin(*entry.first, piece))
                return static_cast<std::int64_t>(entry.second);
    return -1;
}

template <typename T, template <typename> class P>
std::vector<typename qn2dContourOffsetGraph<T, P>::GeometryPointer>
qn2dContourOffsetGraph<T, P>::GeometryIndex::ToVector() const
{
    std::vector<GeometryPointer> result(m_count);
    for (const auto& key : m_entries)
        for (const auto& entry : key.second)
            result[entry.second] = entry.first;
    return result;
}

// What the closeness test needs of a unique piece, read once so that the test makes no casts or
// virtual calls for it. The pointers borrow from m_uniqueGeometries and are good only while that
// list is unchanged. For a kind that is neither line nor arc both typed pointers are null, and the
// general geometry pointer is used.
template <typename T, template <typename> class P> struct qn2dContourOffsetGraph<T, P>::PieceFacts
{
    const qn2dGeometry<T>* geometry = nullptr;
    const qn2dLine<T>* line = nullptr;
    const qn2dArc<T>* arc = nullptr;
    bool isArc = false;
    Point start;
    Point end;
};

// Storage for the reversed copies that AddEdge makes. Each edge holds a shared pointer into a
// block, so a block stays alive for as long as one of its copies is held.
template <typename T, template <typename> class P> struct qn2dContourOffsetGraph<T, P>::Blocks
{
    detail::GeometryBlocks geometries;
};

template <typename T, template <typename> class P>
qn2dContourOffsetGraph<T, P>::qn2dContourOffsetGraph() : m_blocks(new Blocks)
{
}
template <typename T, template <typename> class P>
qn2dContourOffsetGraph<T, P>::~qn2dContourOffsetGraph() = default;

// Resets the graph for a new set of points and pieces; edges added before are dropped. The vertex
// indices handed out by GetPointIdx are positions in the list built here, so they mean nothing
// after another call.
template <typename T, template <typename> class P>
void qn2dContourOffsetGraph<T, P>::Init(const std::vector<Point>& points,
                                        const std::vector<GeometryPointer>& pieces, T tolerance)
{
    m_tolerance = tolerance;
    m_vertices = points;
    // The cut points mostly come sorted and distinct: then the sort would leave them as they are.
    bool ascending = true;
    // Neighbours must be strictly ascending, so a duplicate also leads to the sort, after which
    // unique removes it. For (0, 0), (1, 0), (1, 0), (0, 1) the third point fails the test, and
    // three vertices remain.
    for (std::size_t i = 0; ascending && i < m_vertices.size(); ++i)
        ascending = !std::isnan(m_vertices[i].x) && !std::isnan(m_vertices[i].y) &&
                    (i == 0 || LessByYX(m_vertices[i - 1], m_vertices[i]));
    if (!ascending)
        std::sort(m_vertices.begin(), m_vertices.end(), LessByYX);
    m_vertices.erase(std::unique(m_vertices.begin(), m_vertices.end(), SamePoint), m_vertices.end());
    m_edges.clear();
    m_edgePlaces.clear();
    // Each piece gives an edge and its reversal, a stretch of two contours twice that.
    m_edges.reserve(2 * pieces.size());
    m_edgePlaces.reserve(2 * pieces.size());
    m_outEdges.assign(m_vertices.size(), {});
    m_inEdges.assign(m_vertices.size(), {});
    m_reached.assign(m_vertices.size(), 0);
    // No edge exists yet, so every vertex counts as isolated. AddEdge counts down as it reaches
    // them, and the stale flag makes the set itself be built on first demand.
    m_isolatedCount = m_vertices.size();
    m_isolatedStale = true;
    m_lastEndsValid = false;
    SetGeometries(pieces);
}

// Reduces the pieces to unique ones, all running the same way, and builds from them the look-up by
// start abscissa, the cached facts and the box tree. All of these use one numbering, the position
// in m_uniqueGeometries, which is also what a record's generatingIndex refers to.
template <typename T, template <typename> class P>
void qn2dContourOffsetGraph<T, P>::SetGeometries(const std::vector<GeometryPointer>& pieces)
{
    // AddEdge recognises a piece by its address. Holding the pointers here keeps those pieces
    // alive, so an address cannot be taken over by a different piece in the meantime.
    m_sourceGeometries = pieces;
    m_sourcePlaces.assign(pieces.size(), -1);
    m_nextSource = 0;
    // Every piece turned to run along ascending x, in the order given, and which piece each is.
    std::vector<GeometryPointer> turned;
    turned.reserve(pieces.size());
    std::vector<std::size_t> sourceOf;
    sourceOf.reserve(pieces.size());
    std::vector<std::pair<T, std::size_t>> byStart;
    byStart.reserve(pieces.size());
    bool sortable = true;
    detail::GeometryBlocks blocks;
    for (const GeometryPointer& piece : pieces)
    {
        // A piece this short gets no unique geometry, and its source place stays -1. From here on
        // positions in turned differ from those in pieces, which is why sourceOf records the way
        // back.
        if (std::fabs(piece->GetLength()) <= T(1e-12))
            continue;
        sourceOf.push_back(static_cast<std::size_t>(&piece - pieces.data()));
        GeometryPointer copy = blocks.Copy(*piece);
        // Turning gives a stretch and its reversal the same start, and so the same key. A line
        // from (5, 0) to (2, 0) is filed under x = 2, where the line from (2, 0) to (5, 0) is too.
        if (StartsAfterEnd(*copy))
            copy->Reverse();
        turned.push_back(std::move(copy));
        byStart.emplace_back(turned.back()->GetStartPoint().x, byStart.size());
        // A NaN abscissa breaks the strict ordering that std::sort and std::lower_bound require,
        // so a single one sends the whole set to the tree.
        sortable = sortable && !std::isnan(byStart.back().first);
    }
    m_uniqueGeometries.clear();
    if (sortable)
    {
        // A piece is kept unless an earlier kept one is its twin: the index's answer, with the
        // start abscissae sorted once rather than a tree grown and searched piece by piece.
        std::sort(byStart.begin(), byStart.end());
        std::vector<char> kept(turned.size(), 0);
        for (std::size_t i = 0; i < turned.size(); ++i)
        {
            const T x = turned[i]->GetStartPoint().x;
            bool twin = false;
            // Pairing x with index 0 starts the search at the first entry of that abscissa. Only
            // earlier pieces already kept count, so the first of several twins survives and a
            // dropped piece cannot cause another to be dropped.
            for (auto it =
                     std::lower_bound(byStart.begin(), byStart.end(), std::make_pair(x, std::size_t(0)));
                 !twin && it != byStart.end() && it->first <= x + T(1e-12); ++it)
                twin = it->second < i && kept[it->second] != 0 && IsTwin(*turned[it->second], *turned[i]);
            kept[i] = twin ? 0 : 1;
        }
        m_uniqueGeometries.reserve(turned.size());
        // The kept pieces' places among the unique ones, for their sorted abscissae.
        std::vector<std::size_t> place(turned.size(), 0);
        // Places are given in the order of the input, so they rise with i. If pieces 0 and 2 are
        // kept and 1 is a twin, they get the places 0 and 1, and the source entry of piece 1 stays
        // -1. The kept pointers are moved out of turned, which must not be read through
        // afterwards.
        for (std::size_t i = 0; i < turned.size(); ++i)
            if (kept[i] != 0)
            {
                place[i] = m_uniqueGeometries.size();
                m_sourcePlaces[sourceOf[i]] = static_cast<std::int64_t>(place[i]);
                m_uniqueGeometries.push_back(std::move(turned[i]));
            }
        // The order the offset edges' look-up sorts them in: the places keep the index order.
        m_uniqueByStart.clear();
        m_uniqueByStart.reserve(m_uniqueGeometries.size());
        // Replacing indices by places needs no new sort, because places rise with indices: entries
        // (x, 0) and (x, 2) become (x, 0) and (x, 1), still in order.
        for (const std::pair<T, std::size_t>& entry : byStart)
            if (kept[entry.second] != 0)
                m_uniqueByStart.emplace_back(entry.first, place[entry.second]);
        m_uniqueByStartValid = true;
    }
    else
    {
        // A NaN key, which the tree orders its own way, keeps the tree.
        m_uniqueByStart.clear();
        m_uniqueByStartValid = false;
        GeometryIndex index;
        for (const GeometryPointer& piece : turned)
            if (index.Find(*piece) < 0)
                index.Insert(piece);
        m_uniqueGeometries = index.ToVector();
    }
    std::vector<P<Record>> records;
    records.reserve(m_uniqueGeometries.size());
    detail::SharedBlocks<Record> recordBlocks;
    m_pieceFacts.clear();
    m_finitePieceBoxes = true;
    m_pieceFacts.reserve(m_uniqueGeometries.size());
    // The scale starts at 1, so the rounding allowance derived from it in IsPointTooClose does not
    // shrink towards zero for very small input.
    m_scale = T(1);
    for (std::size_t i = 0; i < m_uniqueGeometries.size(); ++i)
    {
        const qn2dGeometry<T>& g = *m_uniqueGeometries[i];
        records.push_back(recordBlocks.Make(m_uniqueGeometries[i], i));
        m_scale = std::max(m_scale, GetGeometryScale(g));
        const qn2dLine<T>* line = nullptr;
        const qn2dArc<T>* arc = nullptr;
        detail::CastToLineOrArc(g, line, arc);
        m_pieceFacts.push_back(
            PieceFacts{&g, line, arc, qnGeometryUtils::IsArc(g), g.GetStartPoint(), g.GetEndPoint()});
        // One box that is not finite or is inverted switches off the direct tries in
        // IsPointTooClose for the whole set, since those rely on a leaf box being contained in its
        // ancestors' boxes.
        const qn2dBoundingBox<double>& box = g.GetBoundingBox();
        m_finitePieceBoxes = m_finitePieceBoxes && std::isfinite(box.min.x) && std::isfinite(box.min.y) &&
                             std::isfinite(box.max.x) && std::isfinite(box.max.y) && box.min.x <= box.max.x &&
                             box.min.y <= box.max.y;
    }
    m_geometryTree.reset(new Tree(std::move(records)));
}

// Binary search with exact comparison and no tolerance: a piece's end must carry the same
// coordinates as the point given to Init. A point that differs in the last bit throws.
template <typename T, template <typename> class P>
std::uint64_t qn2dContourOffsetGraph<T, P>::GetPointIdx(const Point& point) const
{
    const auto it = std::lower_bound(m_vertices.begin(), m_vertices.end(), point, LessByYX);
    if (it == m_vertices.end() || !SamePoint(*it, point))
        throw misc::qnException(0, misc::MakeErrorMessage(GraphOperation("GetPointIdx").c_str(),
                                                          misc::qnstring(L"Unknown point provided")));
    return static_cast<std::uint64_t>(it - m_vertices.begin());
}

// Stores a piece as two edges, itself in the out list of its start and a reversed copy in the in
// list of its end. In an empty graph a piece from a to b becomes edge 0 in m_outEdges[a] and edge
// 1 in m_inEdges[b]. Both lists thus hold curves that lead away from their vertex, which the
// junction code depends on.
template <typename T, template <typename> class P>
void qn2dContourOffsetGraph<T, P>::AddEdge(const GeometryPointer& piece)
{
    // Pieces mostly come along their contours, each sharing a vertex with the one before.
    const auto index = [this](const Point& point)
    {
        for (std::size_t k = 0; k < 2; ++k)
            if (m_lastEndsValid && SamePoint(m_lastEnds[k], point))
                return m_lastEndIndices[k];
        return GetPointIdx(point);
    };
    // The unique piece a piece kept in the order given became, for its offsets' look-up.
    std::int64_t place = -1;
    // The cursor moves only when the piece added is the next one given to Init, matched by
    // address. A piece out of turn gets -1 and leaves the cursor waiting; its generating piece is
    // then found by search in EmitOffsetEdges. The place is taken even if the edge turns out to be
    // a duplicate, so that the cursor stays in step.
    if (m_nextSource < m_sourceGeometries.size() && piece.get() == m_sourceGeometries[m_nextSource].get())
        place = m_sourcePlaces[m_nextSource++];
    const Point start = piece->GetStartPoint();
    const Point end = piece->GetEndPoint();
    // Both look-ups come before the remembered ends are overwritten, as they read them. If either
    // throws, the graph's edges and counts are still untouched.
    const std::uint64_t a = index(start);
    const std::uint64_t b = index(end);
    m_lastEnds[0] = start;
    m_lastEnds[1] = end;
    m_lastEndIndices[0] = a;
    m_lastEndIndices[1] = b;
    m_lastEndsValid = true;
    for (const std::uint64_t v : {a, b})
        if (m_reached[v] == 0)
        {
            m_reached[v] = 1;
            --m_isolatedCount;
            m_isolatedStale = true;
        }
    // A repeated stretch in the same direction is dropped. One running the opposite way is looked
    // up from its own start vertex and is kept, which EmitOffsetEdges later detects as a twin
    // going back.
    if (HasEdge(a, b, *piece))
        return;
    m_outEdges[a].push_back(m_edges.size());
    m_edges.push_back(GraphEdge{a, b, piece});
    m_edgePlaces.push_back(place);
    GeometryPointer reversed = m_blocks->geometries.Copy(*piece);
    reversed->Reverse();
    m_inEdges[b].push_back(m_edges.size());
    m_edges.push_back(GraphEdge{b, a, std::move(reversed)});
    m_edgePlaces.push_back(place);
}

// Searches the out list of one vertex only, so the direction counts: an edge from b to a does not
// answer a question about a to b.
template <typename T, template <typename> class P>
bool qn2dContourOffsetGraph<T, P>::HasEdge(std::uint64_t from, std::uint64_t to,
                                           const qn2dGeometry<T>& geometry) const
{
    for (std::uint64_t e : m_outEdges[from])
        if (m_edges[e].to == to && IsTwin(geometry, *m_edges[e].geometry))
            return true;
    return false;
}

// Rebuilds the set only after a vertex was newly reached or Init ran. The reference is to a
// member, so its contents change with the next rebuild. Vertices are visited in ascending order,
// which makes the end the right insertion hint.
template <typename T, template <typename> class P>
const std::set<std::uint64_t>& qn2dContourOffsetGraph<T, P>::GetIsolatedVertices() const
{
    if (m_isolatedStale)
    {
        m_isolatedVertices.clear();
        for (std::uint64_t v = 0; v < m_reached.size(); ++v)
            if (m_reached[v] == 0)
                m_isolatedVertices.insert(m_isolatedVertices.end(), v);
        m_isolatedStale = false;
    }
    return m_isolatedVertices;
}

// A vertex with no edges at all passes, since both lists are empty; one that a contour enters but
// does not leave, such as the end of an open chain, throws.
template <typename T, template <typename> class P>
void qn2dContourOffsetGraph<T, P>::ValidateVerticesDegrees() const
{
    for (std::size_t i = 0; i < m_vertices.size(); ++i)
        if (m_outEdges[i].empty() != m_inEdges[i].empty())
            throw misc::qnException(
                0,
                misc::MakeErrorMessage(GraphOperation("ValidateVerticesDegrees").c_str(),
                                       misc::qnstring(L"Graph vertex has only out edges or only in edges.")));
}

// Walks the out lists only, so the reversed copies are left out and each stored stretch appears
// once per direction added. The pointers are shared with the edges, not copies.
template <typename T, template <typename> class P>
std::vector<typename qn2dContourOffsetGraph<T, P>::GeometryPointer>
qn2dContourOffsetGraph<T, P>::GetEdgeGeometries() const
{
    std::vector<GeometryPointer> result;
    for (const auto& list : m_outEdges)
        for (std::uint64_t e : list)
            result.push_back(m_edges[e].geometry);
    return result;
}

// Only the offsets made with the negated distance go to the second list; the first takes the
// others, whether or not the stretch has a twin. Results are appended to what the lists already
// hold.
template <typename T, template <typename> class P>
void qn2dContourOffsetGraph<T, P>::GetOffsetEdges(std::vector<OffsetGeometry>& out1,
                                                  std::vector<OffsetGeometry>& out2, T distance) const
{
    EmitOffsetEdges(distance, [&](OffsetGeometry&& offset, OffsetSide side)
                    { (side == kNegated ? out2 : out1).push_back(std::move(offset)); });
}

template <typename T, template <typename> class P>
void qn2dContourOffsetGraph<T, P>::GetOffsetEdges(std::vector<OffsetGeometry>& out, std::vector<char>& sides,
                                                  T distance) const
{
    // The two vectors grow together, so an entry of sides belongs to the offset at the same
    // position only if both had equal length on entry.
    EmitOffsetEdges(distance,
                    [&](OffsetGeometry&& offset, OffsetSide side)
                    {
                        out.push_back(std::move(offset));
                        sides.push_back(side);
                    });
}

// Offsets every out-edge and passes the results to emit, in vertex order and then in the order the
// edges were added. Each result names the unique piece it came from, so that the closeness test
// can leave that piece out.
template <typename T, template <typename> class P>
template <typename Emit>
void qn2dContourOffsetGraph<T, P>::EmitOffsetEdges(T distance, Emit&& emit) const
{
    // Every piece is in before the first look-up: the start abscissae sorted with
    // their indices give the index's order (by x, ties as inserted) without its
    // tree. A NaN key, which the tree orders its own way, keeps the tree.
    const bool sortable = m_uniqueByStartValid;
    GeometryIndex index;
    if (!sortable)
        for (const GeometryPointer& piece : m_uniqueGeometries)
            index.Insert(piece);
    const std::vector<std::pair<T, std::size_t>>& byStart = m_uniqueByStart;
    const auto find = [&](const qn2dGeometry<T>& piece) -> std::int64_t
    {
        if (!sortable)
            return index.Find(piece);
        const T x = piece.GetStartPoint().x;
        for (auto it = std::lower_bound(byStart.begin(), byStart.end(), std::make_pair(x, std::size_t(0)));
             it != byStart.end() && it->first <= x + T(1e-12); ++it)
            if (IsTwin(*m_uniqueGeometries[it->second], piece))
                return static_cast<std::int64_t>(it->second);
        return -1;
    };
    detail::GeometryBlocks blocks;
    for (std::uint64_t v = 0; v < m_vertices.size(); ++v)
    {
        for (std::uint64_t e : m_outEdges[v])
        {
            const GraphEdge& edge = m_edges[e];
            const std::int64_t place = m_uniqueByStartValid ? m_edgePlaces[e] : -1;
            // A line whose recorded place still matches by its ends needs no search. Other edges
            // are copied, turned to ascending x as the unique pieces were, and then looked up;
            // without the turn an edge from (5, 0) to (2, 0) would be sought under 5 instead of 2.
            const std::int64_t generating =
                place >= 0 && static_cast<std::size_t>(place) < m_uniqueGeometries.size() &&
                        IsSameFiniteLine(*edge.geometry, *m_uniqueGeometries[static_cast<std::size_t>(place)])
                    ? place
                    : WithCopy<T, P>(*edge.geometry,
                                     [&find](qn2dGeometry<T>& normalised)
                                     {
                                         if (StartsAfterEnd(normalised))
                                             normalised.Reverse();
                                         return find(normalised);
                                     });
            // Without its generating piece an offset would be judged too close to its own source,
            // so the edge is refused with an exception rather than emitted with -1.
            if (generating < 0)
                throw misc::qnException(
                    0, misc::MakeErrorMessage(GraphOperation("GetOffsetEdges").c_str(),
                                              misc::qnstring(L"Generating geometry not found.")));
            // The tangents serve both sides.
            const Point tS = UnitTangent(*edge.geometry, T(0));
            const Point tE = UnitTangent(*edge.geometry, T(1));
            GeometryPointer offset = OffsetAlong<P>(*edge.geometry, tS, tE, distance, blocks);
            // Only an edge back to v can be the twin: mostly there is none, and no copy to reverse.
            bool returns = false;
            for (std::uint64_t back : m_outEdges[edge.to])
                returns = returns || m_edges[back].to == v;
            // If the same stretch also runs back, that edge emits the other side itself. For a
            // line from (0, 0) to (10, 0) and its reverse at distance 2, the first gives y = -2
            // and the second y = 2; adding the negated offset here would give each side twice.
            const bool twinBack = returns && WithCopy<T, P>(*edge.geometry,
                                                            [&](qn2dGeometry<T>& reversed)
                                                            {
                                                                reversed.Reverse();
                                                                return HasEdge(edge.to, v, reversed);
                                                            });
            if (offset)
                emit(OffsetGeometry{std::move(offset), -1, generating}, twinBack ? kBothWays : kKeptOnce);
            // A stretch kept once is offset to both sides.
            if (!twinBack)
            {
                GeometryPointer other = OffsetAlong<P>(*edge.geometry, tS, tE, -distance, blocks);
                if (other)
                    emit(OffsetGeometry{std::move(other), -1, generating}, kNegated);
            }
        }
    }
}

// Appends one direction per edge, taken at length s from the vertex, or at the vertex itself for s
// = 0. The index refers to junctionEdges and not to the position in directions, so directions can
// be sorted afterwards without losing their edges.
template <typename T, template <typename> class P>
void qn2dContourOffsetGraph<T, P>::CollectJunctionDirections(const std::vector<std::uint64_t>& edgeList,
                                                             bool positive, T s,
                                                             std::vector<std::uint64_t>& junctionEdges,
                                                             std::vector<JunctionDirection>& directions) const
{
    for (std::uint64_t e : edgeList)
    {
        const GraphEdge& edge = m_edges[e];
        T t = T(0);
        if (s > T(0))
        {
            const T length = edge.geometry->GetLength();
            // Turns a length into a curve parameter: s = 2 on an edge of length 10 gives 0.2. A
            // longer s stops at the far end, and an edge without length is read at its start.
            t = length > T(0) ? std::min(T(1), s / length) : T(0);
        }
        JunctionDirection direction;
        direction.angle = AngleOf(qn2dGeometryTangentCalc<T>::GetDirection(*edge.geometry, t));
        direction.positive = positive;
        direction.index = junctionEdges.size();
        junctionEdges.push_back(e);
        directions.push_back(direction);
    }
}

// Compares each direction with the first one, not with each other: at a tolerance of 1, the angles
// 10, 10.4 and 9.6 are equal although the last two are 0.8 apart. An empty list also counts as
// equal.
template <typename T, template <typename> class P>
bool qn2dContourOffsetGraph<T, P>::AllDirectionsEqual(const std::vector<JunctionDirection>& directions,
                                                      T junctionTolerance)
{
    if (directions.size() <= 1)
        return true;
    for (const JunctionDirection& d : directions)
        if (!AnglesEqual(directions.front().angle, d.angle, junctionTolerance))
            return false;
    return true;
}

namespace
{
// OrientJunctionArc with the unit tangents of the two edges at their starts.
template <typename T>
void OrientJunctionArcAlong(const qnTPoint2d<T>& tA, const qnTPoint2d<T>& tB, T distance,
                            qn2dGeometry<T>& arc)
{
    using Point = qnTPoint2d<T>;
    // Both tangents lead away from the vertex. For a positive distance the arc should start
    // against the first and end along the second; for any other distance the reverse holds. With
    // both tangents (-1, 0), an arc that starts along (1, 0) and ends along (-1, 0) is kept at
    // distance 2 and reversed at -2.
    const T s = distance > T(0) ? T(-1) : T(1);
    const Point u1 = tA * s;
    const Point u2 = tB * (-s);
    const Point aS = qn2dGeometryTangentCalc<T>::GetDirection(arc, T(0));
    const Point aE = qn2dGeometryTangentCalc<T>::GetDirection(arc, T(1));
    // Both ends must disagree before the arc is turned; if only one does, the arc stays as made.
    // Reversing changes the direction of travel, not the points covered.
    if (aE.Dot(u2) <= T(0) && aS.Dot(u1) <= T(0))
        arc.Reverse();
}
} // namespace

template <typename T, template <typename> class P>
void qn2dContourOffsetGraph<T, P>::OrientJunctionArc(const GraphEdge& a, const GraphEdge& b, T distance,
                                                     qn2dGeometry<T>& arc)
{
    OrientJunctionArcAlong(UnitTangent(*a.geometry, T(0)), UnitTangent(*b.geometry, T(0)), distance, arc);
}

// The offset of a lone point is a full circle, made of two halves because an arc is given here by
// distinct ends. For the vertex (3, 4) and distance -2 the halves run from (5, 4) to (1, 4) and
// back.
template <typename T, template <typename> class P>
void qn2dContourOffsetGraph<T, P>::MakeJunctionCircle(std::vector<OffsetGeometry>& out, const Point& vertex,
                                                      std::uint64_t vertexIndex, T distance)
{
    const T r = std::fabs(distance);
    const Point right(vertex.x + r, vertex.y);
    const Point left(vertex.x - r, vertex.y);
    const std::int64_t index = static_cast<std::int64_t>(vertexIndex);
    out.push_back(OffsetGeometry{
        detail::MakeGeometry<GeometryPointer, qn2dArc<T>>(vertex, right, left, false), index, -1});
    out.push_back(OffsetGeometry{
        detail::MakeGeometry<GeometryPointer, qn2dArc<T>>(vertex, left, right, false), index, -1});
}

namespace
{
// The graph's junction arcs at a vertex, each made by make(arc).
template <typename Graph, typename T, typename EdgeAt, typename Make>
void MakeJunctionArcsWith(std::vector<OffsetGeometry>& out, EdgeAt&& edges,
                          const std::vector<typename Graph::JunctionDirection>& directions,
                          const qnTPoint2d<T>& vertex, std::uint64_t vertexIndex, T distance,
                          T junctionTolerance, Make&& make)
{
    using GraphEdge = typename Graph::GraphEdge;
    using Point = qnTPoint2d<T>;
    const T r = std::fabs(distance);
    const std::int64_t vertexRecord = static_cast<std::int64_t>(vertexIndex);
    // The directions must not be empty, since an empty list counts as equal and front() is read
    // next. The caller must also have sorted them, as the search below takes neighbours in the
    // list for neighbours around the vertex.
    if (Graph::AllDirectionsEqual(directions, junctionTolerance))
    {
        // A dead end: cap it with a half circle.
        const GraphEdge& first = edges(directions.front().index);
        const GraphEdge& last = edges(directions.back().index);
        qn2dArc<T> arc(vertex, vertex - first.StartNormal() * r, vertex + last.StartNormal() * r, false);
        Graph::OrientJunctionArc(first, last, distance, arc);
        out.push_back(OffsetGeometry{make(arc), vertexRecord, -1});
        return;
    }
    const std::size_t count = directions.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        // An arc starts from a direction that is not positive and ends at a positive one. At
        // distance zero no direction is positive, so this loop makes no arc.
        if (directions[i].positive)
            continue;
        // The next direction turning away from i, at most one full turn ahead.
        std::size_t f = count;
        for (std::size_t step = 1; step < count; ++step)
        {
            const std::size_t k = (i + step) % count;
            if (!AnglesEqual(directions[k].angle, directions[i].angle, junctionTolerance))
            {
                f = k;
                break;
            }
        }
        if (f == count)
            continue;
        const T g = directions[f].angle;
        std::size_t h = count;
        // Looks for the first positive direction from f on, going round the list. It is accepted
        // only if its angle equals that of f, so that other directions in between rule the pair
        // out, while edges overlapping at f do not.
        for (std::size_t step = 0; step < count; ++step)
        {
            const std::size_t k = (f + step) % count;
            if (directions[k].positive)
            {
                h = k;
                break;
            }
        }
        if (h == count)
            continue;
        f = h;
        if (!AnglesEqual(directions[f].angle, g, junctionTolerance))
            continue;
        T diff = directions[f].angle - directions[i].angle;
        while (diff < T(0))
            diff += T(360);
        while (diff >= T(360))
            diff -= T(360);
        // diff is the turn from i to f, from 0 up to 360. Up to 180 the two offsets meet or cross,
        // and no gap needs filling. Above it an arc spans the excess: 270 leaves a gap of 90
        // degrees.
        if (diff <= T(180))
            continue;
        const GraphEdge& edgeI = edges(directions[i].index);
        const GraphEdge& edgeF = edges(directions[f].index);
        const Point tI = UnitTangent(*edgeI.geometry, T(0));
        const Point tF = UnitTangent(*edgeF.geometry, T(0));
        const Point p0 = vertex + Point(-tI.y, tI.x) * r;
        const Point p1 = vertex + Point(tF.y, -tF.x) * r;
        if (SamePoint(p0, p1))
            continue;
        // A straight continuation whose offsets already meet.
        if (diff - T(180) <= T(1e-12) && (p0 - p1).GetLength() <= junctionTolerance)
            continue;
        qn2dArc<T> arc(vertex, p0, p1, false);
        OrientJunctionArcAlong(tI, tF, distance, arc);
        out.push_back(OffsetGeometry{make(arc), vertexRecord, -1});
        // At or before i, the search has wrapped round the list, and the directions after i were
        // passed over on the way, so the vertex is finished. Otherwise the walk goes on behind f.
        if (f <= i)
            break;
        i = f;
    }
}
} // namespace

// Here a direction's index refers straight into the given edges. GetOffsetJunctionArcs shares the
// same routine, but goes through its list of edge numbers and makes the arcs in blocks.
template <typename T, template <typename> class P>
void qn2dContourOffsetGraph<T, P>::MakeJunctionArcs(std::vector<OffsetGeometry>& out,
                                                    const std::vector<GraphEdge>& edges,
                                                    const std::vector<JunctionDirection>& directions,
                                                    const Point& vertex, std::uint64_t vertexIndex,
                                                    T distance, T junctionTolerance)
{
    MakeJunctionArcsWith<qn2dContourOffsetGraph>(
        out, [&edges](std::uint64_t k) -> const GraphEdge& { return edges[k]; }, directions, vertex,
        vertexIndex, distance, junctionTolerance,
        [](const qn2dArc<T>& arc) { return detail::MakeGeometry<GeometryPointer, qn2dArc<T>>(arc); });
}

// Handles one vertex at a time: a lone point may give a circle, a vertex with edges gives the arcs
// between their offsets. A vertex with a single edge, such as the end of an open chain, has its
// cap put in outSingle so that the caller can treat it apart.
template <typename T, template <typename> class P>
void qn2dContourOffsetGraph<T, P>::GetOffsetJunctionArcs(std::vector<OffsetGeometry>& out,
                                                         std::vector<OffsetGeometry>& outSingle, T distance,
                                                         T junctionTolerance) const
{
    // Both only for the vertices that ask for them: an isolated one, tangent edges.
    std::vector<GeometryPointer> allGeometries;
    bool haveAll = false;
    T shortest = T(0);
    bool haveShortest = false;
    std::vector<std::uint64_t> junctionEdges;
    std::vector<JunctionDirection> directions;
    detail::GeometryBlocks blocks;
    const auto edgeAt = [this, &junctionEdges](std::uint64_t k) -> const GraphEdge&
    { return m_edges[junctionEdges[k]]; };
    for (std::uint64_t i = 0; i < m_vertices.size(); ++i)
    {
        const Point& vertex = m_vertices[i];
        if (m_outEdges[i].empty() && m_inEdges[i].empty())
        {
            if (!haveAll)
            {
                allGeometries = GetEdgeGeometries();
                haveAll = true;
            }
            const std::int32_t location = qnIsInside<T>::GetPointLocation(vertex, allGeometries, m_tolerance);
            if (location == 2)
                throw misc::qnException(
                    0, misc::MakeErrorMessage(GraphOperation("GetOffsetJunctionArcs").c_str(),
                                              misc::qnstring(L"Single Point can't be on edge.")));
            // Location 0 gives a circle for a positive distance only; the other locations that
            // reach this line give one for a zero or negative distance only.
            if ((location == 0) == (distance > T(0)))
                MakeJunctionCircle(out, vertex, i, distance);
            continue;
        }
        junctionEdges.clear();
        directions.clear();
        // Out-edges are the positive ones for a positive distance, in-edges for a negative one.
        // Changing the sign thus swaps the roles of the two lists and moves the arcs to the other
        // side.
        CollectJunctionDirections(m_outEdges[i], distance > T(0), T(0), junctionEdges, directions);
        CollectJunctionDirections(m_inEdges[i], -distance > T(0), T(0), junctionEdges, directions);
        if (AllDirectionsEqual(directions, junctionTolerance))
        {
            // Tangent edges: tell them apart a little way along.
            if (!haveShortest)
            {
                // The edges in the order of the list of all of them.
                for (const auto& list : m_outEdges)
                    for (std::uint64_t e : list)
                    {
                        const T length = m_edges[e].geometry->GetLength();
                        if (!haveShortest || length < shortest)
                            shortest = length;
                        haveShortest = true;
                    }
            }
            junctionEdges.clear();
            directions.clear();
            // A third of the shortest edge in the whole graph keeps the sample well inside every
            // edge. If the shortest is 6, s is 2, and an edge of length 10 is read at 0.2.
            // Directions still equal after this are capped as a dead end.
            const T s = shortest / T(3);
            CollectJunctionDirections(m_outEdges[i], distance > T(0), s, junctionEdges, directions);
            CollectJunctionDirections(m_inEdges[i], -distance > T(0), s, junctionEdges, directions);
        }
        std::sort(directions.begin(), directions.end());
        MakeJunctionArcsWith<qn2dContourOffsetGraph>(
            directions.size() == 1 ? outSingle : out, edgeAt, directions, vertex, i, distance,
            junctionTolerance, [&blocks](const qn2dArc<T>& arc) { return blocks.Make<qn2dArc<T>>(arc); });
    }
}

template <typename T, template <typename> class P>
bool qn2dContourOffsetGraph<T, P>::IsPointTooClose(const OffsetGeometry& record, const Point& point,
                                                   T distance) const
{
    std::size_t hint = kNoPiece;
    return IsPointTooClose(record, point, distance, hint);
}

// Tells whether the point lies within the distance of an isolated vertex or of a piece other than
// the record's own source. The hint carries the piece that settled one query over to the next; it
// affects the speed and not the answer, and it is left alone when no piece is too close. The
// distance is a magnitude here, since the reach is squared.
template <typename T, template <typename> class P>
bool qn2dContourOffsetGraph<T, P>::IsPointTooClose(const OffsetGeometry& record, const Point& point,
                                                   T distance, std::size_t& hint) const
{
    // Mostly every vertex is reached, and the set is not made at all.
    if (m_isolatedCount != 0)
        for (std::uint64_t v : GetIsolatedVertices())
        {
            // A circle around an isolated vertex lies at exactly the distance from it, so its own
            // vertex would reject every point of it.
            if (static_cast<std::int64_t>(v) == record.junctionVertex)
                continue;
            const Point& vertex = m_vertices[v];
            const T s =
                std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(vertex.x), std::fabs(vertex.y)});
            if ((point - vertex).GetLength() <= s * T(misc::kDoubleEpsilon) + distance)
                return true;
        }
    // The allowance for rounding grows with the size of the coordinates. It widens the reach, so a
    // point at exactly the distance from a foreign piece counts as too close.
    const T slack = m_scale * T(misc::kDoubleEpsilon) * T(5.75);
    const T reach = distance + slack;
    const T reach2 = reach * reach;
    qn2dBoundingBox<double> query;
    query.min.Set(point.x - reach, point.y - reach);
    query.max.Set(point.x + reach, point.y + reach);
    const bool junction = record.junctionVertex != -1;
    const Point* w = junction ? &m_vertices[static_cast<std::size_t>(record.junctionVertex)] : nullptr;
    const std::vector<qn2dBoundingBox<double>>& boxes = m_geometryTree->GetBoxes();
    const std::size_t size = boxes.size();
    // The code relies on the tree keeping its leaf boxes from size / 2 on, in the order of the
    // records, so that firstLeaf + k is the box of piece k. SetGeometries makes the records in
    // that order.
    const std::size_t firstLeaf = size / 2;
    const std::size_t count = m_pieceFacts.size();
    // The piece's verdict, for a piece the walk reaches: true when it is too close.
    auto tooClose = [&](std::size_t k)
    {
        if (static_cast<std::int64_t>(k) == record.generatingIndex)
            return false;
        const PieceFacts& piece = m_pieceFacts[k];
        if (junction)
        {
            const bool atStart = SamePoint(piece.start, *w);
            const bool atEnd = SamePoint(piece.end, *w);
            // A piece touching the junction's own vertex starts at the centre of the arc, so it is
            // never farther from the arc's points than the distance, and the usual test would
            // reject them all. A straight piece is therefore let pass, and an arc is judged by its
            // far end alone, strictly and with the slack taken off.
            if (atStart || atEnd)
            {
                if (!piece.isArc)
                    return false;
                const Point& other = atStart ? piece.end : piece.start;
                return (point - other).GetLength() < distance - slack;
            }
        }
        T d2;
        if (piece.arc != nullptr)
        {
            // A cheap test first: a point farther than the reach from the full circle is also out
            // of reach of the arc on it. The line branch does the same with the carrier.
            if (IsOffCircle(point, piece.arc->GetCenter(), piece.arc->GetRadius(), reach))
                return false;
            d2 = qnMinSquaredDistance::CalculateToGeometry(point, *piece.arc);
        }
        else if (piece.line != nullptr)
        {
            if (IsOffCarrier(point, piece.start, piece.end, reach))
                return false;
            d2 = qnMinSquaredDistance::CalculateToGeometry(point, *piece.line);
        }
        else
            d2 = qnMinSquaredDistance::CalculateToGeometry(point, *piece.geometry);
        return d2 <= reach2;
    };
    // The answer is whether any piece the walk reaches is too close, so the
    // piece that settled the last query goes first: with finite boxes, a leaf
    // whose box meets the query is reached, its ancestors holding its box.
    // Then the pieces beside it and beside the record's own piece, which hold
    // most answers of the curves that run close along the input, and the
    // pieces two and four on from it, which hold those of a curve that crosses
    // narrow teeth of the input, one tooth after the other.
    // The pieces the tries below found not too close: the walk need not ask again.
    std::size_t asked[7];
    std::size_t askedCount = 0;
    if (m_finitePieceBoxes)
    {
        // Seven places hold the five tries around the hint and the two beside the generating
        // piece. They may repeat: hint 4 and generating piece 5 give 4, 6, 5, 3, 8, 6, 4, which
        // costs a second test but changes nothing.
        std::size_t tries[7];
        std::size_t n = 0;
        if (hint < count)
        {
            tries[n++] = hint;
            tries[n++] = hint + 2;
            tries[n++] = hint + 1;
            tries[n++] = hint - 1;
            tries[n++] = hint + 4;
        }
        if (record.generatingIndex >= 0)
        {
            tries[n++] = static_cast<std::size_t>(record.generatingIndex) + 1;
            tries[n++] = static_cast<std::size_t>(record.generatingIndex) - 1;
        }
        for (std::size_t u = 0; u < n; ++u)
        {
            const std::size_t k = tries[u];
            // The bound check must come first, as it protects the access to the box. It also
            // catches index 0 minus 1, which wraps to the largest std::size_t, and the tries past
            // the last piece.
            if (k >= count || !Tree::Overlap(boxes[firstLeaf + k], query))
                continue;
            if (tooClose(k))
            {
                hint = k;
                return true;
            }
            asked[askedCount++] = k;
        }
    }
    // The box tree's own walk, without its functor calls.
    bool found = false;
    // The callback returns true to end the walk at the first piece that is too close, which also
    // becomes the next hint.
    detail::WalkBoxTree(*m_geometryTree, query,
                        [&](std::size_t k)
                        {
                            // Only what the tries asked is left out: without them
                            // (boxes not finite) the hinted piece is asked here.
                            if (k >= count)
                                return false;
                            for (std::size_t u = 0; u < askedCount; ++u)
                                if (asked[u] == k)
                                    return false;
                            if (!tooClose(k))
                                return false;
                            hint = k;
                            found = true;
                            return true;
                        });
    return found;
}

template <typename T, template <typename> class P>
GeometriesDistChecker<T, P>::GeometriesDistChecker(const qnTPoint2d<T>& point, const OffsetGeometry& record,
                                                   T distance, T slack,
                                                   const std::vector<qnTPoint2d<T>>& vertices)
    : m_point(point), m_record(record), m_distance(distance), m_slack(slack), m_vertices(vertices)
{
    // The box around the point holds everything within the reach, so a piece whose box misses it
    // cannot be too close. The slack is chosen by the caller and must be the same one that
    // ProcessElement uses for its verdict.
    const T reach = distance + slack;
    m_queryBox.min.Set(point.x - reach, point.y - reach);
    m_queryBox.max.Set(point.x + reach, point.y + reach);
}

// Gives the verdict of IsPointTooClose on one tree element, with the facts read from the geometry
// itself instead of the cache. The two must be changed together. Once the result is true it stays
// so, and further elements are ignored.
template <typename T, template <typename> class P>
void GeometriesDistChecker<T, P>::ProcessElement(Record& element)
{
    if (m_result)
        return;
    if (static_cast<std::int64_t>(element.index) == m_record.generatingIndex)
        return;
    const qn2dGeometry<T>& g = *element.geometry;
    if (m_record.junctionVertex != -1)
    {
        const qnTPoint2d<T>& w = m_vertices[static_cast<std::size_t>(m_record.junctionVertex)];
        const bool atStart = SamePoint(g.GetStartPoint(), w);
        const bool atEnd = SamePoint(g.GetEndPoint(), w);
        // As in IsPointTooClose, a piece that meets the junction's vertex is settled within this
        // block and does not reach the general distance test below.
        if (atStart || atEnd)
        {
            if (!qnGeometryUtils::IsArc(g))
                return;
            const qnTPoint2d<T>& other = atStart ? g.GetEndPoint() : g.GetStartPoint();
            if ((m_point - other).GetLength() < m_distance - m_slack)
                m_result = true;
            return;
        }
    }
    const T reach = m_distance + m_slack;
    // Off the carrier or the circle by more than the reach, the piece is out of reach: no distance needed.
    if (const auto* arc = dynamic_cast<const qn2dArc<T>*>(&g))
    {
        if (IsOffCircle(m_point, arc->GetCenter(), arc->GetRadius(), reach))
            return;
    }
    else if (dynamic_cast<const qn2dLine<T>*>(&g) != nullptr &&
             IsOffCarrier(m_point, g.GetStartPoint(), g.GetEndPoint(), reach))
        return;
    if (qnMinSquaredDistance::CalculateToGeometry(m_point, g) <= reach * reach)
        m_result = true;
}

// The member templates are defined in this source file, so other sources can link only against the
// instantiations named here. The helpers above take geometry of double, so another number type
// would need them changed as well.
template class qn2dContourOffsetGraph<double, boost::shared_ptr>;
template class GeometriesDistChecker<double, boost::shared_ptr>;
} // namespace cadcam
