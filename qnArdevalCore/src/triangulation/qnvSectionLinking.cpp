// Linking the border points of one section in pairs.
#include <qnArdevalCore/chunks/qnvBorderRays.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>

#include <misc/qnException.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Ardeval
{
namespace qnvNailNeighbours
{
// Gives the grid key and axis of the nail under one edge of a section. SectionEdgeCellOffset
// writes the offset into key first, so the cell is added afterwards. Even edges run along axis
// (normal + 1) % 3, odd ones along (normal + 2) % 3: normal 2 with edge 1 gives axis 1.
void SectionEdgeKey(const std::int32_t cell[3], int normal, int edge, std::int32_t key[3], int& direction)
{
    SectionEdgeCellOffset(normal, edge, key);
    key[0] += cell[0];
    key[1] += cell[1];
    key[2] += cell[2];
    direction = (normal + 1 + (edge % 2)) % 3;
}

namespace
{
// The cell offset and nail direction of edge e of a section of normal b,
// as SectionEdgeKey gives them: a table, since every section looks up its
// edges.
struct EdgeKeyPart
{
    std::int32_t offset[3];
    int direction;
};

// Edges 0 and 1 start at the cell itself, edges 2 and 3 lie one cell further on the opposite
// sides. For normal 0, edge 2 has offset (0, 0, 1) and runs along axis 1, while edge 3 has offset
// (0, 1, 0) and runs along axis 2.
constexpr EdgeKeyPart MakeEdgeKeyPart(int normal, int edge)
{
    EdgeKeyPart part{{0, 0, 0}, (normal + 1 + (edge % 2)) % 3};
    if (edge == 2)
        part.offset[(normal + 2) % 3] = 1;
    else if (edge == 3)
        part.offset[(normal + 1) % 3] = 1;
    return part;
}

// Indexed by normal, then edge. The entries must agree with SectionEdgeKey, since either route may
// be used to look up the same nail.
constexpr EdgeKeyPart kEdgeKeyParts[3][4] = {
    {MakeEdgeKeyPart(0, 0), MakeEdgeKeyPart(0, 1), MakeEdgeKeyPart(0, 2), MakeEdgeKeyPart(0, 3)},
    {MakeEdgeKeyPart(1, 0), MakeEdgeKeyPart(1, 1), MakeEdgeKeyPart(1, 2), MakeEdgeKeyPart(1, 3)},
    {MakeEdgeKeyPart(2, 0), MakeEdgeKeyPart(2, 1), MakeEdgeKeyPart(2, 2), MakeEdgeKeyPart(2, 3)}};

// SectionEdgeKey for a normal in 0..2 and an edge in 0..3.
inline void TableEdgeKey(const std::int32_t cell[3], int normal, int edge, std::int32_t key[3], int& direction)
{
    // No range check here: the caller must have tested the normal.
    const EdgeKeyPart& part = kEdgeKeyParts[normal][edge];
    key[0] = cell[0] + part.offset[0];
    key[1] = cell[1] + part.offset[1];
    key[2] = cell[2] + part.offset[2];
    direction = part.direction;
}

// The table where it covers the normal, the general rule elsewhere.
inline void SectionLinkEdgeKey(bool tableNormal, const std::int32_t cell[3], int normal, int edge,
                               std::int32_t key[3], int& direction)
{
    if (tableNormal)
        TableEdgeKey(cell, normal, edge, key, direction);
    else
        SectionEdgeKey(cell, normal, edge, key, direction);
}

// Starting value for the searches for a minimum. Costs that do not fall below it leave the default
// pair in place.
constexpr float kNoCost = 3e38f;
// Runs up to this many points are paired exhaustively.
constexpr std::ptrdiff_t kExhaustiveLimit = 8;

float Cost(const MatchedPoint& a, const MatchedPoint& b, const SectionRectangle& r)
{
    return ConnectionCost(a, b, r);
}
} // namespace

// Measures how far two border points must be extended along their tangents to be joined. The point
// that begins material goes first, so when exactly one of them does, the order of the arguments
// does not matter.
float ConnectionCost(const MatchedPoint& a, const MatchedPoint& b, const SectionRectangle& rectangle)
{
    const MatchedPoint& first = a.beginsMaterial ? a : b;
    const MatchedPoint& second = a.beginsMaterial ? b : a;
    const cadcam::qnTPoint2d<float> p1(first.u, first.v), n1(first.nu, first.nv);
    const cadcam::qnTPoint2d<float> p2(second.u, second.v), n2(second.nu, second.nv);
    const qnvBorderRayMeeting m =
        IntersectBorderRays(p1, n1, first.side, p2, n2, second.side,
                            cadcam::qnTPoint2d<float>(rectangle.umin, rectangle.vmin),
                            cadcam::qnTPoint2d<float>(rectangle.umax, rectangle.vmax));
    float cost = std::fabs(m.t1) + std::fabs(m.t2);
    if (m.result == 2)
    {
        // For result 2 the gap between the two end points is added. The tangents are the normals
        // turned by a quarter, in opposite senses for the two points. With t1 = 0.3, t2 = 0.4 and
        // end points apart by (0.3, 0.4), the cost is 0.7 + 0.5 = 1.2.
        const float e1u = first.u + m.t1 * first.nv, e1v = first.v - m.t1 * first.nu;
        const float e2u = second.u - m.t2 * second.nv, e2v = second.v + m.t2 * second.nu;
        const float du = e1u - e2u, dv = e1v - e2v;
        cost += std::sqrt(du * du + dv * dv);
    }
    return cost;
}

// Reorders the points in place so that partners stand at positions 0 and 1, 2 and 3, and so on,
// and returns the summed cost. The input must be an even number of points in their order around
// the section border, because that order is what tells crossing pairs from others.
float MatchPointsByMinimalCost(MatchedPoint* first, MatchedPoint* last, const SectionRectangle& rectangle)
{
    const std::ptrdiff_t n = last - first;
    if (n <= 0)
        return 0.0f;
    if (n == 2)
        return Cost(first[0], first[1], rectangle);
    if (n == 4)
    {
        // Four points on a border allow two pairings without crossing, 0-1 with 2-3 and 0-3 with
        // 2-1. Pairing 0-2 with 1-3 would cross and is not tried. A tie takes the second.
        const float c1 = Cost(first[0], first[1], rectangle) + Cost(first[2], first[3], rectangle);
        const float c2 = Cost(first[0], first[3], rectangle) + Cost(first[2], first[1], rectangle);
        if (c2 > c1)
            return c1;
        std::swap(first[1], first[3]);
        return c2;
    }
    std::ptrdiff_t bestK = 1;
    float best = kNoCost;
    if (n <= kExhaustiveLimit)
    {
        // Tries each partner k for point 0. Odd k leaves an even number of points on both sides:
        // with n = 6, k = 3 leaves 2 inside and 2 behind. Each side is matched by itself, so no
        // pair crosses the one from 0 to k.
        for (std::ptrdiff_t k = 1; k < n; k += 2)
        {
            // The recursive calls reorder their range, so each trial works on a copy and the
            // original order survives for the next k. The array's size relies on n being within
            // the exhaustive limit.
            std::array<MatchedPoint, kExhaustiveLimit> copy;
            std::copy(first, last, copy.begin());
            const float total = Cost(first[0], first[k], rectangle) +
                                MatchPointsByMinimalCost(copy.data() + 1, copy.data() + k, rectangle) +
                                MatchPointsByMinimalCost(copy.data() + k + 1, copy.data() + n, rectangle);
            if (total < best)
            {
                best = total;
                bestK = k;
            }
        }
        // Brings the chosen partner to position 1 and keeps the others in order. With bestK = 3,
        // points 0 1 2 3 4 5 become 0 3 1 2 4 5; then 1 2 and 4 5 are matched in place. Their
        // costs are already contained in best.
        std::rotate(first + 1, first + bestK, first + bestK + 1);
        MatchPointsByMinimalCost(first + 2, first + bestK + 1, rectangle);
        MatchPointsByMinimalCost(first + bestK + 1, last, rectangle);
        return best;
    }
    // Longer runs are matched greedily, as trying everything grows too fast: the cheapest pair is
    // fixed first and the points on either side of it are matched separately. The total is
    // therefore not necessarily the smallest possible.
    std::ptrdiff_t bestR = 0, bestI = 1;
    for (std::ptrdiff_t r = 0; r < n; ++r)
        for (std::ptrdiff_t i = r + 1; i < n; i += 2)
        {
            const float c = Cost(first[r], first[i], rectangle);
            if (c < best)
            {
                best = c;
                bestR = r;
                bestI = i;
            }
        }
    // If no cost was below the starting value, the default pair 0 and 1 is used and its real cost
    // is computed.
    const float pair = best < kNoCost ? best : Cost(first[bestR], first[bestI], rectangle);
    const std::ptrdiff_t k = bestI - bestR;
    // The first rotation moves bestR to the front, the second puts its partner next to it, and the
    // cyclic order of the rest is kept. For 10 points with pair 2 and 5 the order becomes 2 5 3 4
    // 6 7 8 9 0 1, leaving 3 4 inside and 6 to 1 outside.
    std::rotate(first, first + bestR, last);
    std::rotate(first + 1, first + k, first + k + 1);
    return pair + MatchPointsByMinimalCost(first + 2, first + k + 1, rectangle) +
           MatchPointsByMinimalCost(first + k + 1, last, rectangle);
}

namespace
{
// Three or more points, or two on one edge: a matching pairs them. Out of
// line, so that the common two-point section keeps a small frame.
__attribute__((noinline)) void FillManyNeighbours(NailLinks& links, const std::int32_t cell[3], int normal,
                                                  const NailPointSet& set, std::vector<MatchedPoint>& scratch,
                                                  const qnvAxisScalings& scalings, const qnvAxisOffsets& offsets,
                                                  bool exchangeNormals, qnvMoveListView* moveContext)
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const bool tableNormal = normal >= 0 && normal < 3;
    // The section's plane coordinates are u along axis q and v along axis p. For normal 2, u is
    // axis 1 and v is axis 0.
    const int p = (normal + 1) % 3, q = (normal + 2) % 3;
    scratch.clear();
    for (int e = 0; e < 4; ++e)
    {
        std::int32_t key[3];
        int direction = 0;
        SectionLinkEdgeKey(tableNormal, cell, normal, e, key, direction);
        const NailPointRun run = set.EqualRange(key, direction);
        const std::size_t begin = scratch.size();
        // Makes the four edges one closed walk around the rectangle: down v at the smallest u, up
        // u at the smallest v, up v at the largest u, and back down u at the largest v. The
        // matching depends on this order.
        const bool descending = e == 0 || e == 3;
        for (NailPointReference* r = run.first; r != run.end; r = r->chainLink)
        {
            MatchedPoint m;
            r->GetPosition(scalings, offsets, m.position);
            const float* stored = r->element->vertexData.normal;
            m.normal[0] = stored[0];
            m.normal[1] = stored[1];
            m.normal[2] = stored[2];
            // Must happen on the stored components, before ToWorldOrder rearranges them by nail
            // direction.
            if (exchangeNormals && r->direction == 0)
                std::swap(m.normal[0], m.normal[1]);
            ToWorldOrder(m.normal[0], m.normal[1], m.normal[2], r->direction);
            m.u = m.position[q];
            m.v = m.position[p];
            m.nu = m.normal[q];
            m.nv = m.normal[p];
            // Numbering shifted by one from the edges. The links below undo it: edge 0 gives side
            // 3, and (3 + 1) % 4 is slot 0 again.
            m.side = (e + 3) % 4;
            const bool even = r->indexOnNail % 2 == 0;
            // Even points on a nail begin material when walking upwards; walking downwards the
            // roles are reversed.
            m.beginsMaterial = descending ? !even : even;
            m.reference = r;
            scratch.push_back(m);
        }
        // Sorts this edge's points alone, from begin on, so that the edges stay in walking order.
        std::sort(scratch.begin() + static_cast<std::ptrdiff_t>(begin), scratch.end(),
                  [descending](const MatchedPoint& a, const MatchedPoint& b)
                  {
                      return descending ? a.reference->indexOnNail > b.reference->indexOnNail
                                        : a.reference->indexOnNail < b.reference->indexOnNail;
                  });
    }

    const std::size_t n = scratch.size();
    // An odd number cannot be paired, so the section's links are left untouched; the message
    // appears only with debugging switched on.
    if (n % 2 != 0)
    {
        if (settings->m_ShowDebugMessages.value)
            QNV_LOG_LINE(L"matchedPoints.size()" << L"=" << n << L", " << L"PP3(sectionIndex)" << L"=" << L"["
                                                 << cell[0] << L"," << cell[1] << L"," << cell[2] << L"]"
                                                 << L", " << L"sectionOrthogonalNailDir" << L"=" << normal);
        return;
    }
    if (n == 0)
        return;

    if (!settings->m_PrototypeMatching.value)
    {
        SectionRectangle rectangle;
        // World bounds of the cell: with spacing 0.5 and origin 10, cell 4 spans 12 to 12.5.
        rectangle.umin = float(cell[q]) * scalings.Get(q).spacing + scalings.Get(q).origin;
        rectangle.umax = float(cell[q] + 1) * scalings.Get(q).spacing + scalings.Get(q).origin;
        rectangle.vmin = float(cell[p]) * scalings.Get(p).spacing + scalings.Get(p).origin;
        rectangle.vmax = float(cell[p] + 1) * scalings.Get(p).spacing + scalings.Get(p).origin;
        MatchPointsByMinimalCost(scratch.data(), scratch.data() + n, rectangle);
    }
    else
    {
        std::vector<std::int32_t>& pairing = links.pairing;
        std::vector<qnvMatchingPoint>& borderPoints = links.borderPoints;
        pairing.resize(n);
        borderPoints.resize(n);
        // Moves a leading point that begins material to the end. The walk is closed, so the cyclic
        // order does not change.
        if (scratch.front().beginsMaterial)
            std::rotate(scratch.begin(), scratch.begin() + 1, scratch.end());
        const std::int32_t moveCount =
            moveContext == nullptr ? 0 : moveContext->GetLocal().GetMoveList().GetMoveCount();
        for (std::size_t k = 0; k < n; ++k)
        {
            const MatchedPoint& m = scratch[k];
            qnvMatchingPoint& b = borderPoints[k];
            std::copy(m.position, m.position + 3, b.position);
            std::copy(m.normal, m.normal + 3, b.normal);
            b.tag = m.side;
            // Stays -1 unless a move context is given, the vertex was stamped by a move and its
            // local index lies within the move list.
            b.moveIndex = -1;
            const qnvVertexData& data = m.reference->element->vertexData;
            if (moveContext != nullptr && data.IsStampedByMove())
            {
                const std::int32_t local = data.GetMoveIndex();
                if (local < moveCount)
                    b.moveIndex = moveContext->GetLocal().ConvertToMoveIndex(local);
            }
        }
        float box[6];
        for (int a = 0; a < 3; ++a)
        {
            // Lower corner in the first three values, upper corner in the last three.
            box[a] = float(cell[a]) * scalings.Get(a).spacing + scalings.Get(a).origin;
            box[a + 3] = float(cell[a] + 1) * scalings.Get(a).spacing + scalings.Get(a).origin;
        }
        links.MatchPoints(pairing.data(), borderPoints.data(), std::int32_t(n), box, normal, moveContext);
        // Brings each partner next to its point, as the linking below expects. The point displaced
        // from j goes to s, so the entries of it and its partner are updated. With pairing 3 2 1
        // 0, points 1 and 3 are swapped, giving the pairs 0-3 and 2-1.
        for (std::size_t j = 1; j < n; j += 2)
        {
            const std::int32_t s = pairing[j - 1];
            if (s == std::int32_t(j))
                continue;
            const std::int32_t t = pairing[j];
            std::swap(scratch[j], scratch[std::size_t(s)]);
            pairing[std::size_t(s)] = t;
            pairing[std::size_t(t)] = s;
        }
    }

    for (std::size_t k = 0; k + 1 < n; k += 2)
    {
        MatchedPoint& a = scratch[k];
        MatchedPoint& b = scratch[k + 1];
        // Each link goes into the slot of the edge its own point lies on, and both directions are
        // set so that the contour can be followed either way.
        a.reference->links[(a.side + 1) % 4] = b.reference;
        b.reference->links[(b.side + 1) % 4] = a.reference;
    }
}
} // namespace

// Links the border points of one section with each other. Two points on different edges can only
// belong together and are linked directly, without computing positions or costs; other sections go
// to the matching.
void NailLinks::FillNeighbours(const SectionEntry& entry, const std::int32_t cell[3], int normal,
                               const NailPointSet& set, std::vector<MatchedPoint>& scratch,
                               const qnvAxisScalings& scalings, const qnvAxisOffsets& offsets,
                               bool exchangeNormals, qnvMoveListView* moveContext)
{
    if (entry.count == 0)
        return;
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    // Decoded section indices give a normal in 0..2; others take the
    // general key.
    const bool tableNormal = normal >= 0 && normal < 3;
    if ((entry.flags & SectionEntry::kSecondPoint) == 0 && entry.count == 2)
    {
        NailPointReference* found[2] = {nullptr, nullptr};
        int edges[2] = {0, 0};
        int count = 0;
        for (int e = 0; e < 4; ++e)
        {
            // The lowest four flag bits tell which edges carry a point.
            if ((entry.flags & (1u << e)) == 0)
                continue;
            std::int32_t key[3];
            int direction = 0;
            SectionLinkEdgeKey(tableNormal, cell, normal, e, key, direction);
            NailPointReference* first = set.Find(key, direction);
            // A missing point abandons the section before any link is written, so no half-finished
            // pair remains.
            if (first == nullptr)
            {
                if (settings->m_ShowDebugMessages.value)
                    QNV_LOG_LINE(L"Could not find point although indicated by section");
                return;
            }
            // Protects the two-element arrays, while count goes on rising so that the check below
            // notices surplus edge flags.
            if (count < 2)
            {
                found[count] = first;
                edges[count] = e;
            }
            ++count;
        }
        if (count != 2)
            throw misc::qnException(0, L"Could not find all points although indicated by section in "
                                       L"qnvNailNeighbours::NailLinks::FillNeighbours");
        // Slots are edge numbers, the same as in the matched case.
        found[0]->links[edges[0]] = found[1];
        found[1]->links[edges[1]] = found[0];
        return;
    }

    FillManyNeighbours(*this, cell, normal, set, scratch, scalings, offsets, exchangeNormals, moveContext);
}
} // namespace qnvNailNeighbours
} // namespace Ardeval
