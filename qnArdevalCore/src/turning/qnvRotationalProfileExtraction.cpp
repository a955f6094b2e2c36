/*
 * Turns a rotational field's radial and axial nails into closed 2D profiles, as polylines or as
 * arc-fitted contours. The walker takes each cell's edge points in pairs, asks whether their
 * tangent lines meet in a corner, and hands the builder one or two directed segments. The builder
 * chains segments through two hash maps of open chain starts and open chain ends, keyed by exact
 * point data. When the cells are done, the open ends still left are joined by nearest distance,
 * which has to happen before the chains are read and closed.
 */
#include <qnArdevalCore/turning/qnvRotationalProfileExtraction.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/turning/qnvCellPointPairing.h>
#include <qnArdevalCore/turning/qnvProfileArcFitter.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTangentLineCorner.h>

#include <cadcam/qnPolyLineBuilding.h>
#include <cadcam/qncadcamCodes.h>
#include <cadcam/qncadcamException.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iomanip>
#include <utility>

namespace Ardeval
{
namespace
{
// Both corner codes lie outside the cell edges 0 to 3, so MirroredEdge leaves them alone: 255
// marks a corner just computed, -1 one that is stored in a chain.
constexpr std::int16_t kCornerEdge = 255;
constexpr std::int16_t kStoredCorner = -1;

// Two neighbouring cells number their shared edge from opposite sides, so edge 1 of one is edge 3
// of the next and 0 pairs with 2. Other codes come back unchanged.
std::int16_t MirroredEdge(std::int16_t edge)
{
    return edge >= 0 && edge <= 3 ? static_cast<std::int16_t>((edge + 2) % 4) : edge;
}

std::size_t HashFloat(float v)
{
    // NaN has many bit patterns, so they are given one common hash.
    if (std::isnan(v))
        return 0;
    if (v == 0.0f)
        v = 0.0f; // -0 and +0 compare equal: one hash
    std::uint32_t bits;
    // Copying the bytes reads the float's bits without breaking the aliasing rules.
    std::memcpy(&bits, &v, sizeof bits);
    return std::hash<std::uint32_t>()(bits);
}

// The walk of one extraction over its cells.
class qnvProfileCellWalker
{
public:
    qnvProfileCellWalker(const qnvRotationalField& field, qnvRotationalProfileExtraction& builder,
                         float cosineThreshold, bool noCorners)
        : m_radialNails(*field.radialNails), m_axialNails(*field.axialNails), m_builder(builder),
          m_cosineThreshold(cosineThreshold),
          m_maxCornerDistance(std::sqrt(m_radialNails.scaling.spacing * m_radialNails.scaling.spacing +
                                        m_axialNails.scaling.spacing * m_axialNails.scaling.spacing)),
          m_noCorners(noCorners)
    {
    }

    void ProcessCell(int i, int j)
    {
        // The points belong together two by two; the loop bound k + 1 drops an unpaired last point
        // and copes with an empty queue.
        GetPairedCellPoints(m_radialNails, m_axialNails, i, j, m_queue);
        for (std::size_t k = 0; k + 1 < m_queue.size(); k += 2)
        {
            const CellEdgePoint& a = m_queue[k];
            const CellEdgePoint& b = m_queue[k + 1];
            // One point without a usable tangent is enough to make the segment straight.
            const bool tangents = HasTangentLine(m_radialNails, m_axialNails, i, j, a) &&
                                  HasTangentLine(m_radialNails, m_axialNails, i, j, b);
            EmitSegment(a, b, tangents);
        }
    }

    void EmitSegment(const CellEdgePoint& a, const CellEdgePoint& b, bool tangents)
    {
        CellEdgePoint corner;
        // The short circuit matters: the corner is filled only when MakeCellCorner returns true.
        if (!m_noCorners && tangents && MakeCellCorner(a, b, m_cosineThreshold, m_maxCornerDistance, corner))
            m_builder.AddSegmentsWithCorner(a, corner, b);
        else
            m_builder.AddSegment(a, b);
    }

private:
    const qnvTDexelField1d& m_radialNails;
    const qnvTDexelField1d& m_axialNails;
    qnvRotationalProfileExtraction& m_builder;
    float m_cosineThreshold;
    float m_maxCornerDistance;
    bool m_noCorners;
    qnvCellPointQueue m_queue;
};

int FirstCell(std::int32_t first)
{
    // Starts one cell early, since cell i lies between nails i and i + 1: first nail 5 gives cell
    // 4, and 0 or a negative value gives cell -1, ahead of nail 0.
    return first < 0 ? -1 : first - 1;
}

float Distance(const CellEdgePoint& a, const CellEdgePoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}
} // namespace

bool MakeCellCorner(const CellEdgePoint& a, const CellEdgePoint& b, float cosineThreshold, float maxDistance,
                    CellEdgePoint& corner)
{
    using P2 = cadcam::qnTPoint2d<float>;
    // Only the stamps are filled in, as the intersection reads nothing else from these two.
    qnvVertexData da, db;
    da.stamp = a.moveStamp;
    db.stamp = b.moveStamp;
    P2 meeting(0.0f, 0.0f);
    bool hasPoint = false, isIntersection = false;
    ComputeLineIntersection2d(P2(a.x, a.y), P2(a.normal2d[0], a.normal2d[1]), da, P2(b.x, b.y),
                              P2(b.normal2d[0], b.normal2d[1]), db, meeting, hasPoint, isIntersection,
                              cosineThreshold, maxDistance);
    if (!hasPoint)
        return false;
    // The corner inherits the remaining fields of a, its move stamp and walk entry among them;
    // position and edge are then replaced.
    corner = a;
    corner.x = meeting.x;
    corner.y = meeting.y;
    corner.edge = kCornerEdge;
    // Here the meeting point is just the midpoint, so the normal becomes the mean of both: (1, 0)
    // and (0, 1) give (0.5, 0.5), not normalised. Opposite normals cancel to zero, and then the
    // normal of a stays.
    if (!isIntersection)
    {
        const float nx = (a.normal2d[0] + b.normal2d[0]) * 0.5f;
        const float ny = (a.normal2d[1] + b.normal2d[1]) * 0.5f;
        if (nx != 0.0f || ny != 0.0f)
        {
            corner.normal2d[0] = nx;
            corner.normal2d[1] = ny;
        }
    }
    return true;
}

bool HasTangentLine(const qnvTDexelField1d& radialNails, const qnvTDexelField1d& axialNails, int i, int j,
                    const CellEdgePoint& p)
{
    // A point without a surface element, or one that is not on a cell edge, cannot be checked and
    // counts as having a tangent.
    if (p.source == nullptr || p.edge < 0 || p.edge > 3)
        return true;
    const qnvSurfaceElement& element = *p.source;
    const float* n = element.vertexData.normal;
    if (n[0] != 0.0f || n[1] != 0.0f)
        return true;
    // Edges 1 and 3 lie on radial nails i + 1 and i, 0 and 2 on axial nails
    // j and j + 1; the neighbour is the nail beyond, away from the cell.
    const bool radial = p.edge == 1 || p.edge == 3;
    const qnvTDexelField1d& field = radial ? radialNails : axialNails;
    // In cell i = 4, edge 1 lies on radial nail 5, so nail 6 is looked at; edge 3 lies on nail 4,
    // so nail 3 is. At the rim of the field there is no such nail and the answer is true.
    const int k = p.edge == 3 ? i - 1 : p.edge == 1 ? i + 2 : p.edge == 0 ? j - 1 : j + 2;
    if (k < 0 || k >= field.GetCount())
        return true;
    const float tolerance = 1e-3f * (radial ? radialNails : axialNails).scaling.spacing;
    const bool entry = IsEntryByNormal(element);
    const qnvSurfaceElementList& nail = field.GetNail(k);
    // The binary search relies on the nail's elements being sorted by ascending height.
    const auto first = std::lower_bound(nail.begin(), nail.end(), element.height - tolerance,
                                       [](const qnvSurfaceElement& e, float h) { return e.height < h; });
    // Elements alternate, with entries at even and exits at odd positions. Only an element of the
    // same kind within the tolerance shows that the surface continues at this height.
    for (auto it = first; it != nail.end() && it->height <= element.height + tolerance; ++it)
        if (((it - nail.begin()) % 2 == 0) == entry)
            return true;
    return false;
}

bool KeepsMaterialOnTheLeft(const CellEdgePoint& a, const CellEdgePoint& b)
{
    // A freshly computed corner carries a walk entry copied from another point, so in that case b
    // decides, with the opposite value expected.
    return a.edge > 3 ? b.walkEntry == 1 : a.walkEntry == 0;
}

std::size_t qnvRotationalProfileExtraction::KeyHash::operator()(const Key& k) const
{
    std::size_t h = std::hash<std::int32_t>()(k.edge);
    // The running hash is mixed into each step, so the order counts and exchanging x and y gives
    // another hash.
    for (const float v : {k.x, k.y, k.nx, k.ny})
        h ^= HashFloat(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

qnvRotationalProfileExtraction::Key qnvRotationalProfileExtraction::KeyOf(const CellEdgePoint& p)
{
    // Position and normal enter without a tolerance, so two points at the same place but with
    // different normals do not join here.
    return Key{p.edge, p.x, p.y, p.normal2d[0], p.normal2d[1]};
}

qnvRotationalProfileExtraction::qnvRotationalProfileExtraction(float minimalCornerDistance)
    : m_startPoints(16), m_endPoints(16), m_minimalCornerDistance(minimalCornerDistance)
{
    m_startPoints.max_load_factor(1.0f);
    m_endPoints.max_load_factor(1.0f);
}

// A key that is already present keeps its first entry, and the chain then records no reference to
// it. The references let GenerateLinear find a chain's entries without searching both maps.
void qnvRotationalProfileExtraction::Insert(bool start, const CellEdgePoint& point, std::size_t chain)
{
    const Key key = KeyOf(point);
    if ((start ? m_startPoints : m_endPoints).emplace(key, Entry{point, chain}).second)
        m_chains[chain].references.emplace_back(start, key);
}

// Chains are addressed by index and are never erased from the list, only flagged as removed, so an
// index stays valid while the builder lives.
std::size_t qnvRotationalProfileExtraction::NewChain(const CellEdgePoint& a, const CellEdgePoint& b)
{
    const std::size_t chain = m_chains.size();
    m_chains.emplace_back();
    m_chains.back().points = {a, b};
    Insert(true, a, chain);
    Insert(false, b, chain);
    return chain;
}

// Adds the directed segment a to b by looking for a chain that ends at a and one that starts at b.
// Depending on which exist, it joins two chains, extends one at its back or front, or opens a new
// one.
void qnvRotationalProfileExtraction::InsertSegment(const CellEdgePoint& a, const CellEdgePoint& b)
{
    CellEdgePoint am = a, bm = b;
    am.edge = MirroredEdge(a.edge);
    bm.edge = MirroredEdge(b.edge);
    const auto p = m_endPoints.find(KeyOf(am));
    const auto q = m_startPoints.find(KeyOf(bm));
    const bool hasP = p != m_endPoints.end(), hasQ = q != m_startPoints.end();
    // Both points are already stored, so chains (.., a) and (b, ..) become (.., a, b, ..) without
    // adding a point.
    if (hasP && hasQ)
        GenerateLinear(p, q);
    else if (hasP)
    {
        // The chain index is read before the erase, which invalidates the iterator. The old open
        // end must go, or the chain would have two.
        const std::size_t chain = p->second.chain;
        m_endPoints.erase(p);
        m_chains[chain].points.push_back(b);
        Insert(false, b, chain);
    }
    else if (hasQ)
    {
        const std::size_t chain = q->second.chain;
        m_startPoints.erase(q);
        m_chains[chain].points.push_front(a);
        Insert(true, a, chain);
    }
    else
        NewChain(a, b);
}

void qnvRotationalProfileExtraction::AddSegment(CellEdgePoint a, CellEdgePoint b)
{
    // The point with walk entry 0 always comes first, so segments from different cells run the
    // same way round and an end can meet a start.
    if (a.walkEntry != 0)
        std::swap(a, b);
    // Points below the turning axis are pulled onto it: y = -0.001 becomes 0.
    a.y = std::max(a.y, 0.0f);
    b.y = std::max(b.y, 0.0f);
    InsertSegment(a, b);
}

void qnvRotationalProfileExtraction::AddSegmentsWithCorner(CellEdgePoint a, CellEdgePoint corner, CellEdgePoint b)
{
    if (a.walkEntry != 0)
        std::swap(a, b);
    a.y = std::max(a.y, 0.0f);
    b.y = std::max(b.y, 0.0f);
    // A corner too near either end is dropped. The comparison is strict, so even a minimum of 0
    // drops a corner that coincides with an end.
    if (Distance(corner, a) > m_minimalCornerDistance && Distance(corner, b) > m_minimalCornerDistance)
    {
        // Must be set before the inserts: the first one leaves the corner as an open end, and the
        // second finds it there because the code -1 is not mirrored.
        corner.edge = kStoredCorner;
        corner.y = std::max(corner.y, 0.0f);
        InsertSegment(a, corner);
        InsertSegment(corner, b);
    }
    else
        InsertSegment(a, b);
}

void qnvRotationalProfileExtraction::GenerateLinear(EndSet::iterator p, EndSet::iterator q)
{
    const std::size_t pc = p->second.chain, qc = q->second.chain;
    m_endPoints.erase(p);
    m_startPoints.erase(q);
    // The chain has met its own start. Both open ends are gone and the points stay as they are;
    // the polyline is closed later.
    if (pc == qc)
        return;
    Chain& target = m_chains[pc];
    Chain& source = m_chains[qc];
    target.points.insert(target.points.end(), source.points.begin(), source.points.end());
    // The appended chain's last point is still an open end, but under the old index. It is
    // redirected here, before the loop below, which therefore skips it.
    const auto last = m_endPoints.find(KeyOf(source.points.back()));
    if (last == m_endPoints.end())
        throw misc::qnException(
            0, misc::qnstring(L"Endpoint not found while merging in qnvRotationalProfileExtraction::GenerateLinear!"));
    last->second.chain = pc;
    // Any other entry still naming the removed chain goes with it.
    for (const std::pair<bool, Key>& reference : source.references)
    {
        EndSet& set = reference.first ? m_startPoints : m_endPoints;
        const auto it = set.find(reference.second);
        // References can be stale, as the entry may have been erased or belong to another chain by
        // now; the index check keeps those out.
        if (it != set.end() && it->second.chain == qc)
        {
            it->second.chain = pc;
            target.references.push_back(reference);
        }
    }
    target.references.emplace_back(false, last->first);
    source.points.clear();
    source.references.clear();
    // The emptied chain keeps its place so that the indices of the others do not shift.
    source.removed = true;
}

void qnvRotationalProfileExtraction::MergeRemainingEndPoints()
{
    // GenerateLinear erases one end and one start per round, so the loop terminates. The nearest
    // start may be the chain's own, which closes it.
    while (!m_endPoints.empty() && !m_startPoints.empty())
    {
        const auto p = m_endPoints.begin();
        auto nearest = m_startPoints.end();
        float best = 3e38f;
        for (auto it = m_startPoints.begin(); it != m_startPoints.end(); ++it)
        {
            const float dx = it->second.point.x - p->second.point.x;
            const float dy = it->second.point.y - p->second.point.y;
            const float d = dx * dx + dy * dy;
            if (d < best)
            {
                best = d;
                nearest = it;
            }
        }
        // Reached when no squared distance is below the limit, as with NaN coordinates; taking the
        // first start keeps the loop moving.
        if (nearest == m_startPoints.end())
            nearest = m_startPoints.begin();
        GenerateLinear(p, nearest);
    }
    if (!m_endPoints.empty() || !m_startPoints.empty())
        QNV_DEBUG_LINE(L"Warning in rotational profile extraction: non-matching number of end-points at end!");
}

// The pointers lead into the builder's own list and hold only while it lives and gets no new
// chain.
std::vector<const qnvRotationalProfileExtraction::Chain*> qnvRotationalProfileExtraction::GetChains() const
{
    std::vector<const Chain*> chains;
    for (const Chain& c : m_chains)
        if (!c.removed)
            chains.push_back(&c);
    return chains;
}

misc::qnAutoPointer<std::list<cadcam::qn2dPolyLine<float>>>
qnvRotationalProfileExtraction::ExtractLinearizedProfile(qnvRotationalField& field,
                                                         const std::int32_t (&cellRange)[4], float x,
                                                         float cosineThreshold, bool noCorners)
{
    // Healing comes first, so that the walk sees the healed nails.
    field.HealIfEnabled();
    // The one value x serves twice, as the minimal corner distance here and for rebuilding the
    // finished lines below.
    qnvRotationalProfileExtraction builder(x);
    qnvProfileCellWalker walker(field, builder, cosineThreshold, noCorners);
    const int iEnd = std::min(cellRange[1], field.radialNails->GetCount());
    const int jEnd = std::min(cellRange[3], field.axialNails->GetCount());
    for (int i = FirstCell(cellRange[0]); i < iEnd; ++i)
        for (int j = FirstCell(cellRange[2]); j < jEnd; ++j)
            walker.ProcessCell(i, j);
    builder.MergeRemainingEndPoints();

    misc::qnAutoPointer<std::list<cadcam::qn2dPolyLine<float>>> result(new std::list<cadcam::qn2dPolyLine<float>>());
    for (const Chain* chain : builder.GetChains())
    {
        result->emplace_back();
        cadcam::qn2dPolyLine<float>& line = result->back();
        for (const CellEdgePoint& p : chain->points)
            line.AddPoint(cadcam::qnTPoint2d<float>(p.x, p.y));
        try
        {
            line.Close();
        }
        catch (const qncadcamException& e)
        {
            // A chain that cannot be closed is left out and the rest go on; other errors pass
            // through. The reference to the line dangles after pop_back, so the loop has to
            // continue at once.
            if (e.GetCode() != cadcam::kCantCloseThisPolyline)
                throw;
            result->pop_back();
            continue;
        }
        if (x > 0.0f)
            cadcam::RebuildPolyLine(line, x, false);
    }
    return result;
}

misc::qnAutoPointer<std::list<cadcam::qn2dContour<float>>>
qnvRotationalProfileExtraction::ExtractProfile(qnvRotationalField& field, const std::int32_t (&cellRange)[4],
                                               float deviation, float cosineThreshold)
{
    // With 0 for x the lines are not rebuilt before the fit, and only corners that coincide with
    // an end are dropped.
    const auto lines = ExtractLinearizedProfile(field, cellRange, 0.0f, cosineThreshold, false);
    QNV_DEBUG_LINE(L"arc fitting with deviation " << std::setprecision(8) << deviation);
    misc::qnAutoPointer<std::list<cadcam::qn2dContour<float>>> result(new std::list<cadcam::qn2dContour<float>>());
    qnvProfileArcFitter fitter;
    for (const cadcam::qn2dPolyLine<float>& line : *lines)
        result->push_back(*fitter.Fit(line, static_cast<double>(deviation)));
    return result;
}
} // namespace Ardeval
