/*
 * Searches for a surface normal that lies in the plane through the rotary axis and the surface
 * point, since a profile holds just the axial and radial parts of a normal. FindRotationalNormal
 * starts from one element, lets CollectCellCandidates pair the points of the cells around it, and
 * chooses among the partners and the corners between them by the caller's limits and preferences.
 * Rows, point queue and candidates live in a qnvNormalSearchContext that a search overwrites, so
 * searches running at the same time need separate contexts. Candidates are weighed in the frame
 * (fixed, along row, along nail).
 */
#include <qnArdevalCore/turning/qnvConvert3dToRotational.h>

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvTangentLineCorner.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using P2 = cadcam::qnTPoint2d<float>;
using P3 = cadcam::qnTPoint3d<float>;

// Brings a stored normal into the frame (fixed, along row, along nail). n[2] runs along the nail
// that stores it, so Row puts it last; a cross-row nail runs along the row, so Cross puts it
// second. The two transposed readings convert alike.
template <qnvNormalReading R> struct Reading
{
    static constexpr bool kPlain = R == qnvNormalReading::Plain;
    static P3 Row(const float (&n)[3]) { return kPlain ? P3(n[0], n[1], n[2]) : P3(n[1], n[0], n[2]); }
    static P3 Cross(const float (&n)[3]) { return kPlain ? P3(n[1], n[2], n[0]) : P3(n[0], n[2], n[1]); }
};

P3 AxisUnit(int e)
{
    return P3(e == 0 ? 1.0f : 0.0f, e == 1 ? 1.0f : 0.0f, e == 2 ? 1.0f : 0.0f);
}

// What is left is the vector from the axis to the point, so its length is the radius.
P3 WithoutAxial(P3 p, int e)
{
    p[static_cast<std::size_t>(e)] = 0.0f;
    return p;
}

// The elements with base + height in [low, high), forward or backward; a
// row nail's points at (its coordinate, base + height), a cross-row nail's
// at (base + height, its coordinate).
template <qnvNormalReading R>
void AppendEdge(qnvCellPointQueue& queue, const qnvSurfaceElementList& nail, float base, float coordinate, float low,
                float high, bool backward, bool crossRow, std::int16_t edge)
{
    // The binary search needs the nail's elements in ascending height. The range is half open:
    // with base 0, low 1, high 2 and heights 0.5, 1, 1.5, 2 it takes indices 1 and 2, and the
    // element at 2 falls to the next cell.
    const auto byHeight = [](const qnvSurfaceElement& e, float h) { return e.height < h; };
    const std::size_t first =
        static_cast<std::size_t>(std::lower_bound(nail.begin(), nail.end(), low - base, byHeight) - nail.begin());
    const std::size_t last =
        static_cast<std::size_t>(std::lower_bound(nail.begin(), nail.end(), high - base, byHeight) - nail.begin());
    const std::size_t n = nail.size();
    for (std::size_t step = 0; step < last - first; ++step)
    {
        const std::size_t k = backward ? last - 1 - step : first + step;
        const qnvSurfaceElement& e = nail[k];
        const float h = base + e.height;
        const P3 read = crossRow ? Reading<R>::Cross(e.vertexData.normal) : Reading<R>::Row(e.vertexData.normal);
        // On a backward edge the position counts from the far end, so it grows along the walk in
        // both directions: of 4 elements, index 2 becomes 1 and index 1 becomes 2.
        const std::size_t position = backward ? n - 1 - k : k;
        // The profile normal: the (along row, along nail) pair of the reading.
        if (crossRow)
            AppendCellEdgePoint(queue, e, position, edge, h, coordinate, read.y, read.z);
        else
            AppendCellEdgePoint(queue, e, position, edge, coordinate, h, read.y, read.z);
    }
}

bool Near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

// The searched element sits on a row nail, so just edges 1 and 3 can hold it. The normal is
// compared as well, because two elements may share a position; searchedNormal is kept in stored
// order, before any Reading is applied.
bool IsSearched(const CellEdgePoint& p, const qnvNormalSearchContext& c)
{
    return (p.edge == 1 || p.edge == 3) && Near(p.x, c.searchedAlongRow) && Near(p.y, c.searchedAlongNail) &&
           Near(p.normal3d[0], c.searchedNormal[0]) && Near(p.normal3d[1], c.searchedNormal[1]) &&
           Near(p.normal3d[2], c.searchedNormal[2]);
}

struct PairingCost
{
    float operator()(const CellEdgePoint& a, const CellEdgePoint& b, const cadcam::qn2dBoundingBox<float>& box) const
    {
        return CellPointPairCost(a, b, box);
    }
};
} // namespace

// An index outside the row gives null, which lets callers ask for cells that reach past the first
// or last nail. CollectCellCandidates then leaves that edge empty.
const qnvSurfaceElementList* qnvConversionRow::Nail(int k) const
{
    if (k < 0 || k >= scaling.count)
        return nullptr;
    return alongSurfaceFirst ? surface->GetNail(k, fixedIndex) : surface->GetNail(fixedIndex, k);
}

qnvConversionRow qnvConversionRow::AlongFirst(const qnvDexelFieldView& view, int secondIndex)
{
    return {view.first, view.baseOffset, secondIndex, true, view.surface};
}

qnvConversionRow qnvConversionRow::AlongSecond(const qnvDexelFieldView& view, int firstIndex)
{
    return {view.second, view.baseOffset, firstIndex, false, view.surface};
}

// A transposed view swaps the surface's indices, so the flag is the reverse of the plain view's.
// AlongFirst(view, 5).Nail(2) reads GetNail(5, 2) here and GetNail(2, 5) for a plain view.
qnvConversionRow qnvConversionRow::AlongFirst(const qnvTransposedDexelFieldView& view, int secondIndex)
{
    return {view.first, view.baseOffset, secondIndex, false, view.surface};
}

qnvConversionRow qnvConversionRow::AlongSecond(const qnvTransposedDexelFieldView& view, int firstIndex)
{
    return {view.second, view.baseOffset, firstIndex, true, view.surface};
}

qnvNormalSearchContext::qnvNormalSearchContext(const qnvConversionRow& row_, const qnvConversionRow& crossRow_,
                                               float fixedCoordinate_)
{
    SetRows(row_, crossRow_, fixedCoordinate_);
}

// Rows must be changed through here, because distanceLimit is the cell diagonal derived from both
// spacings and would otherwise go stale.
void qnvNormalSearchContext::SetRows(const qnvConversionRow& row_, const qnvConversionRow& crossRow_,
                                     float fixedCoordinate_)
{
    row = row_;
    crossRow = crossRow_;
    fixedCoordinate = fixedCoordinate_;
    distanceLimit = std::sqrt(row.scaling.spacing * row.scaling.spacing + crossRow.scaling.spacing * crossRow.scaling.spacing);
}

// Handles the cell between row nails a and a + 1 and cross-row nails i and i + 1. It appends to
// c.candidates without clearing, so that one search can gather from several cells.
template <qnvNormalReading R>
void qnvConvert3dToRotational::CollectCellCandidates(qnvNormalSearchContext& c, int a, int i)
{
    ++c.cellsCollected;
    const float x0 = c.row.Coordinate(a), x1 = c.row.Coordinate(a + 1);
    const float y0 = c.crossRow.Coordinate(i), y1 = c.crossRow.Coordinate(i + 1);
    const cadcam::qn2dBoundingBox<float> box(P2(x0, y0), P2(x1, y1));
    PairingCost cost;
    CollectAndPairWith(
        c.queue, box,
        [&](qnvCellPointQueue& q) {
            // The four edges are walked in one sense round the cell: along y0 to x1, up x1, back
            // along y1, down x0. That is why edges 2 and 3 are read backward.
            if (const qnvSurfaceElementList* nail = c.crossRow.Nail(i))
                AppendEdge<R>(q, *nail, c.crossRow.baseOffset, y0, x0, x1, false, true, 0);
            if (const qnvSurfaceElementList* nail = c.row.Nail(a + 1))
                AppendEdge<R>(q, *nail, c.row.baseOffset, x1, y0, y1, false, false, 1);
            if (const qnvSurfaceElementList* nail = c.crossRow.Nail(i + 1))
                AppendEdge<R>(q, *nail, c.crossRow.baseOffset, y1, x0, x1, true, true, 2);
            if (const qnvSurfaceElementList* nail = c.row.Nail(a))
                AppendEdge<R>(q, *nail, c.row.baseOffset, x0, y0, y1, true, false, 3);
        },
        cost);
    for (std::size_t k = 0; k + 1 < c.queue.size(); k += 2)
    {
        const CellEdgePoint& pa = c.queue[k];
        const CellEdgePoint& pb = c.queue[k + 1];
        const bool firstIsSearched = IsSearched(pa, c);
        // If both partners match the searched element, the first one counts and the second becomes
        // the linked point.
        const bool secondIsSearched = !firstIsSearched && IsSearched(pb, c);
        if (!firstIsSearched && !secondIsSearched)
            continue;
        qnvNormalCandidate candidate;
        // With skipIntersections set, or with no true meeting point, the candidate keeps its
        // initial intersection; FindRotationalNormal reads 3e38 in the first coordinate as none.
        if (!c.skipIntersections)
        {
            qnvVertexData da, db;
            da.stamp = pa.moveStamp;
            db.stamp = pb.moveStamp;
            P2 meeting(0.0f, 0.0f);
            bool hasPoint = false, isIntersection = false;
            ComputeLineIntersection2d(P2(pa.x, pa.y), P2(pa.normal2d[0], pa.normal2d[1]), da, P2(pb.x, pb.y),
                                      P2(pb.normal2d[0], pb.normal2d[1]), db, meeting, hasPoint, isIntersection, 1.0f,
                                      c.distanceLimit);
            if (hasPoint && isIntersection)
            {
                candidate.intersection[0] = meeting.x;
                candidate.intersection[1] = meeting.y;
            }
        }
        // The candidate copies the partner's values, since the queue is used again for the next
        // cell. Its normal stays in stored order, and onCrossRow tells which Reading has to
        // convert it later.
        const CellEdgePoint& linked = firstIsSearched ? pb : pa;
        candidate.linked[0] = linked.x;
        candidate.linked[1] = linked.y;
        std::copy(linked.normal3d, linked.normal3d + 3, candidate.normal);
        candidate.onCrossRow = linked.edge == 0 || linked.edge == 2;
        c.candidates.push_back(candidate);
    }
}

template <qnvNormalReading R>
void qnvConvert3dToRotational::FindRotationalNormal(qnvRotationalNormalResult& result, int e,
                                                    const qnvSurfaceElement& element, int a,
                                                    qnvNormalSearchContext& c, bool lowerLimit, bool upperLimit,
                                                    bool preferSmaller, bool preferGreater)
{
    // With no criterion set, no candidate could be accepted, so the call is refused.
    if (!lowerLimit && !upperLimit && !preferSmaller && !preferGreater)
        throw misc::qnException(
            0, L"Criterium for better normal missing in qnvConvert3dToRotational::FindRotationalNormal!");
    P3 n = Reading<R>::Row(element.vertexData.normal);
    if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f)
        n.Normalize();
    // The tolerance grows with the field: a longest row length of 200 gives 0.002.
    const float tol = 1e-5f * std::max(c.row.scaling.length, c.crossRow.scaling.length);
    const float v = c.row.Coordinate(a);
    const float w = c.row.baseOffset + element.height;
    const P3 p = WithoutAxial(P3(c.fixedCoordinate, v, w), e);
    const float r0 = p.GetLength();
    const auto finish = [&](const P3& normal, bool found, const P3& point, float radius, float nailCoordinate) {
        result.normal[0] = normal.x;
        result.normal[1] = normal.y;
        result.normal[2] = normal.z;
        result.found = found;
        result.point[0] = point.x;
        result.point[1] = point.y;
        result.point[2] = point.z;
        result.radius = radius;
        result.nailCoordinate = nailCoordinate;
    };
    // On the axis there is no radial direction and the division by r0 would fail, so a fixed
    // normal is reported as found.
    if (r0 <= 1e-6f)
    {
        finish(P3(0.0f, 0.0f, -1.0f), true, p, r0, w);
        return;
    }
    const P3 axis = AxisUnit(e);
    const P3 rho = p * (1.0f / r0);
    // The part of the normal that points round the axis; it is zero when the normal lies in the
    // profile plane. For e = 0 and rho = (0, 0.6, 0.8) the tangent is (0, -0.8, 0.6): n = (0, 0.6,
    // 0.8) gives 0, n = (0, 0, 1) gives 0.6.
    const float az = n.Dot(axis.Cross(rho));

    c.searchedAlongRow = v;
    c.searchedAlongNail = w;
    std::copy(element.vertexData.normal, element.vertexData.normal + 3, c.searchedNormal);
    c.candidates.clear();

    const ArdevalUtil::qnFieldCoordinateScaling& cross = c.crossRow.scaling;
    const int l = static_cast<int>(std::floor((w - cross.origin) / cross.spacing));
    int from = l, to = l;
    // An element on a cross-row nail borders two cells, and rounding may put it in either, so both
    // are visited. With origin 0 and spacing 2, w = 4 gives l = 2 and cells 1 and 2; a w just
    // under 4 gives l = 1 and the same two cells.
    if (std::fabs(static_cast<float>(l) * cross.spacing + cross.origin - w) <= 1e-6f)
        from = l - 1;
    else if (std::fabs(static_cast<float>(l + 1) * cross.spacing + cross.origin - w) <= 1e-6f)
        to = l + 1;
    for (int i = from; i <= to; ++i)
    {
        // Row nail a is the right edge of cell a - 1 and the left edge of cell a, so the element
        // can have a partner in both.
        CollectCellCandidates<R>(c, a - 1, i);
        CollectCellCandidates<R>(c, a, i);
    }

    P3 bestNormal = n, bestPoint = p;
    float bestRadius = r0, bestW = w;
    // The element's own normal is the starting answer, and already counts as found if it hardly
    // leans round the axis.
    bool found = std::fabs(az) <= 1e-4f;
    for (const qnvNormalCandidate& candidate : c.candidates)
    {
        P3 nc = candidate.onCrossRow ? Reading<R>::Cross(candidate.normal) : Reading<R>::Row(candidate.normal);
        nc.Normalize();
        const P3 pc = WithoutAxial(P3(c.fixedCoordinate, candidate.linked[0], candidate.linked[1]), e);
        const float rc = pc.GetLength();
        if (rc == 0.0f)
            continue;
        const float tc = nc.Dot(axis.Cross(pc * (1.0f / rc)));
        // Normals leaning the same way round the axis have no profile normal between them. If they
        // lean opposite ways, the turn happens at the corner where the two faces meet, so the
        // intersection is used when there is one.
        const bool sameSide = tc * az > 1e-6f;
        const bool hasIntersection = candidate.intersection[0] != 3e38f;
        const float slack = !sameSide && hasIntersection ? tol : 0.0f;
        P3 point = p, normal = n;
        float radius = r0, wc = w;
        const bool atIntersection = !sameSide && hasIntersection;
        if (!atIntersection)
        {
            // Away from a corner the partner replaces the element just when its radius is better
            // in the preferred direction; otherwise the element's own values go into the test
            // below.
            if ((preferSmaller && rc < r0) || (preferGreater && rc > r0))
            {
                point = pc;
                normal = nc;
                radius = rc;
                wc = candidate.linked[1];
            }
        }
        else
        {
            point = WithoutAxial(P3(c.fixedCoordinate, candidate.intersection[0], candidate.intersection[1]), e);
            radius = point.GetLength();
            wc = candidate.intersection[1];
            if (radius == 0.0f)
                continue;
        }
        // One enabled criterion is enough, and ties are accepted, so a later equal candidate
        // replaces an earlier one. At a corner the slack admits a slightly worse value: with
        // lowerLimit, bestW = 10 and slack 0.002, 10.001 passes and 10.003 does not.
        const bool accepted = (lowerLimit && wc <= bestW + slack) || (upperLimit && wc >= bestW - slack) ||
                              (preferSmaller && radius <= bestRadius + slack) ||
                              (preferGreater && radius >= bestRadius - slack);
        if (!accepted)
            continue;
        if (atIntersection)
        {
            // k runs along the corner's edge. q is perpendicular to both that edge and the
            // direction round the axis, so it is a normal of the corner that lies in the profile
            // plane.
            const P3 k = n.Cross(nc);
            if (k.GetLength2() > 1e-12f)
            {
                P3 q = k.Cross(axis.Cross(point * (1.0f / radius)));
                if (q.GetLength2() > 1e-12f)
                {
                    q.Normalize();
                    // q may point either way; the sign is chosen so that it falls between the two
                    // face normals. With n = (1, 0, 0), nc = (0, 1, 0) and q = (-0.6, -0.8, 0), s1
                    // = -0.8 and s2 = -0.6, so q is turned to (0.6, 0.8, 0). The larger value
                    // decides, being less open to rounding.
                    const float s1 = -(n.Cross(k).Dot(q));
                    const float s2 = nc.Cross(k).Dot(q);
                    const float s = std::fabs(s1) > std::fabs(s2) ? s1 : s2;
                    normal = s >= 0.0f ? q : -q;
                }
                else
                {
                    // The corner's edge runs round the axis (a plane through
                    // the axis): every normal across it lies in the profile,
                    // the two faces' mean among them.
                    normal = n + nc;
                    normal.Normalize();
                }
            }
            else
                normal = n;
            bestNormal = normal;
            bestPoint = point;
            bestRadius = radius;
            bestW = wc;
            found = true;
        }
        else if (preferSmaller || preferGreater)
        {
            // A better radius is kept, but this normal was not turned into the profile plane, so
            // found becomes false. With limits alone, such a candidate changes nothing.
            bestNormal = normal;
            bestPoint = point;
            bestRadius = radius;
            bestW = wc;
            found = false;
        }
    }
    finish(bestNormal, found, bestPoint, bestRadius, bestW);
}

// Returns (axial part, radial part) and drops the part round the axis, so the result can be
// shorter than n. With axialIndex 2, p = (3, 4, 0), radius 5 and n = (0.6, 0, 0.8) it is (0.8,
// 0.36). p must have no axial part and have the length radius, as FindRotationalNormal's point
// does.
cadcam::qnTPoint2d<float> qnvConvert3dToRotational::ProjectNormalToProfile(const cadcam::qnTPoint3d<float>& n,
                                                                           float radius,
                                                                           const cadcam::qnTPoint3d<float>& p,
                                                                           int axialIndex)
{
    if (axialIndex < 0 || axialIndex > 2)
        throw qncadcamException(cadcam::kCoordinateIndexIsOutOfBounds);
    P3 radial;
    // At the axis p gives no direction, so the normal's own radial part serves instead and the
    // second value comes out non-negative.
    if (std::fabs(radius) <= 1e-6f)
    {
        radial = WithoutAxial(n, axialIndex);
        radial.Normalize();
    }
    else
        radial = p * (1.0f / radius);
    return P2(n[static_cast<std::size_t>(axialIndex)], radial.Dot(n));
}

// The template bodies stand in this source file, so callers elsewhere link against these explicit
// instances; a new reading needs its own line below.
#define QNV_NORMAL_SEARCH_INSTANCE(R)                                                                                 \
    template void qnvConvert3dToRotational::FindRotationalNormal<R>(qnvRotationalNormalResult&, int,                  \
                                                                    const qnvSurfaceElement&, int,                   \
                                                                    qnvNormalSearchContext&, bool, bool, bool, bool); \
    template void qnvConvert3dToRotational::CollectCellCandidates<R>(qnvNormalSearchContext&, int, int);
QNV_NORMAL_SEARCH_INSTANCE(qnvNormalReading::Plain)
QNV_NORMAL_SEARCH_INSTANCE(qnvNormalReading::TransposedOrtho)
QNV_NORMAL_SEARCH_INSTANCE(qnvNormalReading::TransposedParallel)
#undef QNV_NORMAL_SEARCH_INSTANCE
} // namespace Ardeval
