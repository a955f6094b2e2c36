/*
 * Turns single triangles into intervals on the nails of a one-dimensional field and cuts or tests
 * them there. On a grid along x, planes cut the triangle and each section gives a radius interval.
 * On a grid of radii, the triangle is turned about the axis, split at the plane y = 0 where
 * needed, and its outline in (x, radius) is scanned row by row, with pairs of active edges giving
 * x intervals. Both paths end in the same nail operation, which reports whether the nail was
 * touched. The scan lists are refilled for each piece.
 */
#include <qnArdevalCore/turning/qnvTurningPrismSubtraction.h>

#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Ardeval
{
namespace
{
using P3 = cadcam::qnTPoint3d<float>;
using P2 = cadcam::qnTPoint2d<float>;

// Radii at or below this are on the axis.
constexpr float kOnAxis = 1e-6f;
// The closest approach of a segment to the axis lies strictly inside it.
constexpr float kInsideFoot = 1e-6f;
// A normal with a y part beyond this is turned about the axis first.
constexpr float kAlignedNormal = 1e-6f;

float Radius(float y, float z)
{
    return std::sqrt(y * y + z * z);
}

// The grid index ceil(q) of a coordinate, kept in the int range.
std::int64_t CeilIndex(double q)
{
    // The negated comparisons also catch NaN, which gets the lowest index instead of an undefined
    // cast.
    if (!(q > -2147483648.0))
        return std::numeric_limits<std::int32_t>::min();
    if (!(q < 2147483647.0))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(std::ceil(q));
}

// Gives the first grid line at or beyond the coordinate: with origin 0 and spacing 0.5, 1.2 gives
// 3 and 1.0 gives 2. Ranges from one such index up to, but not including, the next meet without
// gap or overlap, and both kernels rely on that.
std::int64_t CeilGridIndex(float coordinate, const ArdevalUtil::qnFieldCoordinateScaling& scaling)
{
    return CeilIndex((double(coordinate) - double(scaling.origin)) / double(scaling.spacing));
}

// The pair (nA, nB) is perpendicular to the edge in (x, radius), with nA along x and nB along the
// radius, and is not scaled to unit length. For d = (3, 0, 4) at y = 0, z = 2 the radius grows by
// 4, which gives (-4, 3).
void SetSection(qnvSectionPoint& s, const P3& a, const P3& d, float t)
{
    s.x = a.x + t * d.x;
    s.y = a.y + t * d.y;
    s.z = a.z + t * d.z;
    s.rho = Radius(s.y, s.z);
    // The radius has no direction on the axis and the division below would fail. The zeros tell
    // the callers to put in a normal of their own.
    if (s.rho <= kOnAxis)
    {
        s.nA = 0.0f;
        s.nB = 0.0f;
        return;
    }
    const float dRho = (d.y * s.y + d.z * s.z) / s.rho;
    s.nA = -dRho;
    s.nB = d.x;
}

P3 Cross(const P3& a, const P3& b)
{
    return P3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Without a query, one hit is enough.
bool WantsMore(const qnvTriangleCutContext& context)
{
    return context.query != nullptr && context.query->NeedsFurtherNailpoints();
}

// One nail's interval through the interval operation; whether it reported a change.
bool ApplyToNail(qnvSurfaceElementList& nail, std::int32_t index, float from, float to, const float (&entry)[3],
                 const float (&exit)[3], const qnvTriangleCutContext& context)
{
    // Relies on the nail's elements being sorted by height. Heights count from the field's base
    // offset, which the callers have already subtracted. An interval that just touches an end
    // still goes on.
    if (nail.empty() || to < nail.front().height || from > nail.back().height)
        return false;
    // Both ends of the interval carry the same stamp and differ only in their normals.
    qnvVertexData lower = context.stampTemplate, upper = context.stampTemplate;
    for (int k = 0; k < 3; ++k)
    {
        lower.normal[k] = entry[k];
        upper.normal[k] = exit[k];
    }
    // The cut state is shared by all nails, so the number of this one must be set before the
    // interval is applied.
    context.cutState->nailCallback.nailA = index;
    context.cutState->renderProxy.nailA = index;
    return nail.ApplyInterval(!context.checkOnly, from, to, &lower, &upper, *context.cutState);
}

// Needs a and b on opposite sides of y = 0, which keeps the divisor from being zero. With a.y = -1
// and b.y = 3, t is 0.25. y is set to an exact zero, so the pieces on both sides meet in the
// plane.
P3 PointAtY0(const P3& a, const P3& b)
{
    const float t = a.y / (a.y - b.y);
    return P3(a.x + t * (b.x - a.x), 0.0f, a.z + t * (b.z - a.z));
}

// The (x, radius) end points of an edge cut to the radius range [lo, hi].
void CutToRadii(const qnvScanVertex& f, const qnvScanVertex& t, float lo, float hi, P2& a, P2& b)
{
    const float dr = t.rho - f.rho;
    const auto at = [&](float r)
    {
        // An edge of constant radius has no slope to follow, so the x of its start is used.
        if (dr == 0.0f)
            return P2(f.x, r);
        // Takes the edge as straight in (x, radius): from (0, 2) to (4, 6), radius 3 gives x = 1.
        const float s = (r - f.rho) / dr;
        return P2(f.x + s * (t.x - f.x), r);
    };
    a = at(lo);
    b = at(hi);
}

float Cross2(const P2& p, const P2& q)
{
    return p.x * q.y - p.y * q.x;
}
} // namespace

bool IsPointInTriangle2d(const P2& p, const P2& a, const P2& b, const P2& c)
{
    // Each value is twice the area, taken from a different corner. They differ by rounding only,
    // and the largest is used.
    const float areaA = std::fabs(Cross2(b - a, c - a));
    const float areaB = std::fabs(Cross2(c - b, a - b));
    const float areaC = std::fabs(Cross2(a - c, b - c));
    const float largestArea = std::max({areaA, areaB, areaC});
    const float longestEdge = std::max({(b - a).GetLength2(), (c - b).GetLength2(), (a - c).GetLength2()});
    // Twice the area over the longest edge is the height, compared here as a square, so a height
    // up to 1e-6 counts as no triangle. For (0, 0), (4, 0), (0, 3) it is 144 / 25 = 5.76, a height
    // of 2.4.
    if (!(longestEdge > 0.0f) || largestArea * largestArea / longestEdge <= 1e-12f)
        return false;
    P2 q0 = a, q1 = b, q2 = c;
    if (Cross2(b - a, c - a) < 0.0f)
        std::swap(q1, q2);
    // The corners now run counter-clockwise, so inside means left of the three edges. A point on
    // an edge counts as inside.
    return Cross2(q1 - q0, p - q0) >= 0.0f && Cross2(q2 - q1, p - q1) >= 0.0f && Cross2(q0 - q2, p - q2) >= 0.0f;
}

bool IntersectEdgeWithAxialPlane(float x, const P3& a, const P3& b, float tolerance, qnvSectionPoint& section)
{
    // An edge almost square to the axis gives no reliable crossing. The parameter is not clamped,
    // so the caller must choose an x within the edge.
    if (std::fabs(a.x - b.x) <= tolerance)
        return false;
    const P3 d = b - a;
    SetSection(section, a, d, (x - a.x) / (b.x - a.x));
    // Both are zero only on the axis, as d.x is not zero here; the normal is then taken along the
    // radius.
    if (section.nA == 0.0f && section.nB == 0.0f)
        section.nB = 1.0f;
    return true;
}

bool IntersectEdgeWithCylinder(float rho, const P3& a, const P3& b, qnvSectionPoint& section)
{
    const float uy = a.y, uz = a.z;
    const P3 d = b - a;
    const float c = d.y * d.y + d.z * d.z;
    // The edge is parallel to the axis and keeps one radius, so it has no crossing to solve for.
    if (c == 0.0f)
        return false;
    const float e = uy * d.y + uz * d.z;
    // Takes the larger root, where the radius grows along the edge, so the edge must run from its
    // inner to its outer end. From y = 1 to y = 3 at z = 0 with rho = 2: e = 2, c = 4, the square
    // root is 4 and t = 0.5. The floor at zero covers a line that does not reach down to the
    // radius rho.
    const float t = (std::sqrt(std::max(e * e - (uy * uy + uz * uz - rho * rho) * c, 0.0f)) - e) / c;
    SetSection(section, a, d, t);
    if (section.nA == 0.0f && section.nB == 0.0f)
        section.nA = -1.0f;
    return true;
}

// Returns false when an end point is nearest. As bw - uw is the squared yz length, the two
// comparisons also rule out a zero divisor.
bool ClosestPointToAxisOnSegment(const P3& a, const P3& b, P3& point)
{
    const float wy = b.y - a.y, wz = b.z - a.z;
    const float uw = a.y * wy + a.z * wz;
    const float bw = b.y * wy + b.z * wz;
    if (!(uw < -kInsideFoot && bw > kInsideFoot))
        return false;
    const float t = -uw / (wy * wy + wz * wz);
    point = a + (b - a) * t;
    return true;
}

qnvScanVertex MakeScanVertex(const P3& point, const qnvTDexelField1d& field, float tolerance)
{
    qnvScanVertex v;
    v.x = point.x;
    v.rho = Radius(point.y, point.z);
    v.px = point.x;
    v.py = point.y;
    v.pz = point.z;
    // Snapping to the axis clears y and z together with the radius, so both descriptions of the
    // vertex agree. The row is then taken from the snapped radius.
    if (v.rho <= tolerance)
    {
        v.rho = 0.0f;
        v.py = 0.0f;
        v.pz = 0.0f;
    }
    v.row = static_cast<std::int32_t>(CeilGridIndex(v.rho, field.scaling));
    return v;
}

// Appends one triangle edge to the closed outline. The start is stored for the first edge only and
// the end is left out for the last, because neighbours share them. With the closest approach as a
// vertex, the radius only rises or only falls along each outline edge, which
// IntersectEdgeWithCylinder needs to pick its root.
void AddEdgeVertices(const P3& a, const P3& b, const qnvTDexelField1d& field, qnvPolygonScanLists& lists,
                     bool isLastEdge, float tolerance)
{
    if (lists.vertices.empty())
        lists.vertices.push_back(MakeScanVertex(a, field, tolerance));
    P3 closest;
    if (ClosestPointToAxisOnSegment(a, b, closest))
        lists.vertices.push_back(MakeScanVertex(closest, field, tolerance));
    if (!isLastEdge)
        lists.vertices.push_back(MakeScanVertex(b, field, tolerance));
}

// Tells whether a lies at the smaller x, judged over the radii that both edges share.
bool IsEdgeLeftOf(const qnvScanEdge& a, const qnvScanEdge& b, const std::vector<qnvScanVertex>& vertices)
{
    const qnvScanVertex& af = vertices[static_cast<std::size_t>(a.from)];
    const qnvScanVertex& at = vertices[static_cast<std::size_t>(a.to)];
    const qnvScanVertex& bf = vertices[static_cast<std::size_t>(b.from)];
    const qnvScanVertex& bt = vertices[static_cast<std::size_t>(b.to)];
    const float aLo = std::min(af.rho, at.rho), aHi = std::max(af.rho, at.rho);
    const float bLo = std::min(bf.rho, bt.rho), bHi = std::max(bf.rho, bt.rho);
    const float lo = std::max(aLo, bLo), hi = std::min(aHi, bHi);
    P2 a1, a2, b1, b2;
    if (lo <= hi)
    {
        CutToRadii(af, at, lo, hi, a1, a2);
        CutToRadii(bf, bt, lo, hi, b1, b2);
    }
    else
    {
        // Without shared radii the whole edges are compared, each taken from its inner to its
        // outer end.
        a1 = af.rho <= at.rho ? P2(af.x, af.rho) : P2(at.x, at.rho);
        a2 = af.rho <= at.rho ? P2(at.x, at.rho) : P2(af.x, af.rho);
        b1 = bf.rho <= bt.rho ? P2(bf.x, bf.rho) : P2(bt.x, bt.rho);
        b2 = bf.rho <= bt.rho ? P2(bt.x, bt.rho) : P2(bf.x, bf.rho);
    }
    // v measures the ends of a against the line of b, and w the ends of b against the line of a.
    // The larger amount decides, as the smaller can be close to zero. For a at x = 0 and b at x =
    // 1, both over radii 0..2, v = 4 and w = -4, so a is left. Edges that coincide give false both
    // ways.
    const float v = Cross2(b2 - b1, a2 - b1) + Cross2(b2 - b1, a1 - b1);
    const float w = Cross2(a2 - a1, b2 - a1) + Cross2(a2 - a1, b1 - a1);
    if (std::fabs(v) > std::fabs(w))
        return v > 0.0f;
    return w < 0.0f;
}

// Ties go by start vertex, so two edges that leave the same vertex stand next to each other in the
// sorted order, where Run takes them as a pair.
bool CompareEdgesByStartRow(const qnvScanEdge& a, const qnvScanEdge& b, const std::vector<qnvScanVertex>& vertices)
{
    const std::int32_t ra = vertices[static_cast<std::size_t>(a.from)].row;
    const std::int32_t rb = vertices[static_cast<std::size_t>(b.from)].row;
    return ra < rb || (ra == rb && a.from < b.from);
}

bool FillSpanRows(qnvSpanContext& context, std::int32_t rowFrom, std::int32_t rowTo, const qnvScanEdge& left,
                  const qnvScanEdge& right, const std::vector<qnvScanVertex>& vertices)
{
    qnvTDexelField1d& field = *context.field;
    const qnvTriangleCutContext& cut = *context.cut;
    const ArdevalUtil::qnFieldCoordinateScaling& scaling = field.scaling;
    const float beta = field.baseOffset;
    // Goes back to the 3-D points, because the radius does not change linearly along an edge.
    const auto point = [&](std::int32_t k)
    {
        const qnvScanVertex& v = vertices[static_cast<std::size_t>(k)];
        return P3(v.px, v.py, v.pz);
    };
    const P3 lf = point(left.from), lt = point(left.to), rf = point(right.from), rt = point(right.to);
    // The rows run up to, but not including, rowTo and are clipped to the field, so an outline may
    // reach beyond the grid.
    const std::int32_t first = std::max(rowFrom, 0);
    const std::int32_t end = std::min(rowTo, scaling.count);
    for (std::int32_t i = first; i < end; ++i)
    {
        const float rho = scaling.origin + float(i) * scaling.spacing;
        qnvSectionPoint a, b;
        if (!IntersectEdgeWithCylinder(rho, lf, lt, a) || !IntersectEdgeWithCylinder(rho, rf, rt, b))
            continue;
        // The crossing with the smaller x becomes the entry, whichever of the two edges it lies
        // on.
        const bool aEnters = a.x - beta <= b.x - beta;
        const qnvSectionPoint& in = aEnters ? a : b;
        const qnvSectionPoint& out = aEnters ? b : a;
        // The third component points along the nail, here x, and the first along the radius. In
        // the kernel for the axial grid the nails are radial, so the two change places.
        const float entry[3] = {-in.nB, 0.0f, -in.nA};
        const float exit[3] = {out.nB, 0.0f, out.nA};
        // The interval is widened at both ends: a span from 2 to 5 with base offset 1 and widening
        // 0.5 becomes 0.5 to 4.5.
        const float from = std::min(a.x, b.x) - beta - cut.widening;
        const float to = std::max(a.x, b.x) - beta + cut.widening;
        if (!ApplyToNail(*field.nails[static_cast<std::size_t>(i)], i, from, to, entry, exit, cut))
            continue;
        // Set before the possible return below. The return value only tells whether to go on; the
        // hit itself travels in the context.
        context.result = true;
        if (!cut.checkOnly)
        {
            field.groupTable->MarkNailChanged(i);
            (*cut.changedNails)[static_cast<std::size_t>(i)] = true;
        }
        else if (!WantsMore(cut))
            return false;
    }
    return true;
}

qnvPolygonScanning::qnvPolygonScanning(qnvPolygonScanLists& lists, qnvSpanContext& context)
    : m_lists(lists), m_context(context)
{
}

// Edges that merely touch, such as radii 1..3 and 3..5, do not overlap, so no left or right is
// asked for them.
bool qnvPolygonScanning::OverlapsInRadius(std::int32_t a, std::int32_t b) const
{
    const auto& v = m_lists.vertices;
    const qnvScanEdge& ea = m_lists.edges[static_cast<std::size_t>(a)];
    const qnvScanEdge& eb = m_lists.edges[static_cast<std::size_t>(b)];
    const float aLo = std::min(v[std::size_t(ea.from)].rho, v[std::size_t(ea.to)].rho);
    const float aHi = std::max(v[std::size_t(ea.from)].rho, v[std::size_t(ea.to)].rho);
    const float bLo = std::min(v[std::size_t(eb.from)].rho, v[std::size_t(eb.to)].rho);
    const float bHi = std::max(v[std::size_t(eb.from)].rho, v[std::size_t(eb.to)].rho);
    return aLo < bHi && bLo < aHi;
}

// Puts the edge behind the last overlapping active edge that it is not left of. Edges at other
// radii have no say in the place.
void qnvPolygonScanning::InsertActive(std::int32_t edge)
{
    std::vector<std::int32_t>& active = m_lists.active;
    std::size_t position = 0;
    for (std::size_t k = 0; k < active.size(); ++k)
    {
        if (OverlapsInRadius(active[k], edge) &&
            !IsEdgeLeftOf(m_lists.edges[static_cast<std::size_t>(edge)],
                          m_lists.edges[static_cast<std::size_t>(active[k])], m_lists.vertices))
            position = k + 1;
    }
    active.insert(active.begin() + static_cast<std::ptrdiff_t>(position), edge);
}

// Sweeps the rows upwards over a closed outline. The active list is ordered from left to right and
// has an even number of edges at the top of each round; places 0 and 1, 2 and 3 and so on enclose
// one span each. A round fills the rows up to the next vertex, then replaces, adds or removes
// edges there.
void qnvPolygonScanning::Run()
{
    std::vector<qnvScanVertex>& vertices = m_lists.vertices;
    std::vector<qnvScanEdge>& edges = m_lists.edges;
    std::vector<std::int32_t>& order = m_lists.order;
    std::vector<std::int32_t>& active = m_lists.active;
    const auto row = [&](std::int32_t vertex) { return vertices[static_cast<std::size_t>(vertex)].row; };
    const auto edge = [&](std::int32_t k) -> qnvScanEdge& { return edges[static_cast<std::size_t>(k)]; };
    // Called where edges must come in pairs. It throws, so the code after each call can count on
    // the partner.
    const auto noPartner = []
    { throw misc::qnException(0, L"qnvPolygonScanning: Could not find merge-partner!"); };

    // Points each edge to its higher row, with vertex numbers breaking ties, so that the sweep has
    // a definite start and end for it.
    for (qnvScanEdge& e : edges)
    {
        if (row(e.from) > row(e.to) || (row(e.from) == row(e.to) && e.to < e.from))
            std::swap(e.from, e.to);
    }
    const std::int32_t count = static_cast<std::int32_t>(edges.size());
    order.resize(edges.size());
    for (std::int32_t k = 0; k < count; ++k)
        order[static_cast<std::size_t>(k)] = k;
    std::sort(order.begin(), order.end(),
              [&](std::int32_t a, std::int32_t b) { return CompareEdgesByStartRow(edge(a), edge(b), vertices); });
    active.clear();

    std::int32_t next = 0;
    std::int32_t d = 0;
    for (;;)
    {
        if (active.empty())
        {
            if (next >= count)
                return;
            if (next + 1 >= count)
                noPartner();
            std::int32_t a = order[static_cast<std::size_t>(next)], b = order[static_cast<std::size_t>(next + 1)];
            next += 2;
            if (OverlapsInRadius(a, b) && !IsEdgeLeftOf(edge(a), edge(b), vertices))
                std::swap(a, b);
            active.push_back(a);
            active.push_back(b);
            // The sweep jumps straight to the row where the new pair starts.
            d = row(edge(a).from);
        }
        // The active edge that ends first, ties by its end's place in the vertex list.
        std::size_t ending = 0;
        for (std::size_t k = 1; k < active.size(); ++k)
        {
            const qnvScanEdge& e = edge(active[k]);
            const qnvScanEdge& best = edge(active[ending]);
            if (row(e.to) < row(best.to) || (row(e.to) == row(best.to) && e.to < best.to))
                ending = k;
        }
        // Refers to the edge list and not to the active list, so it stays valid while active edges
        // are erased below.
        const qnvScanEdge& ends = edge(active[ending]);
        // The next stop is this end or the next start, whichever comes first by row and then by
        // vertex number.
        std::int32_t f = row(ends.to);
        bool startsFirst = false;
        if (next < count)
        {
            const qnvScanEdge& n = edge(order[static_cast<std::size_t>(next)]);
            startsFirst = row(n.from) < f || (row(n.from) == f && n.from < ends.to);
            if (startsFirst)
                f = row(n.from);
        }
        for (std::size_t p = 0; p + 1 < active.size(); p += 2)
        {
            const qnvScanEdge& left = edge(active[p]);
            const qnvScanEdge& right = edge(active[p + 1]);
            // A pair that starts above the last stop is filled from its own start only. Stops in
            // the same row leave nothing to fill.
            const std::int32_t rowFrom = std::max(d, std::min(row(left.from), row(right.from)));
            if (rowFrom < f && !FillSpanRows(m_context, rowFrom, f, left, right, vertices))
                return;
        }
        // The outline goes on through this vertex, so the edge that starts here replaces the one
        // that ends.
        if (!startsFirst && next < count && edge(order[static_cast<std::size_t>(next)]).from == ends.to)
        {
            active.erase(active.begin() + static_cast<std::ptrdiff_t>(ending));
            InsertActive(order[static_cast<std::size_t>(next)]);
            ++next;
        }
        else if (startsFirst)
        {
            // Two edges start together and open a new span. The second is put right behind the
            // first so that they stay a pair, and they change places if the first is not the left
            // one.
            if (next + 1 >= count)
                noPartner();
            const std::int32_t a = order[static_cast<std::size_t>(next)];
            const std::int32_t b = order[static_cast<std::size_t>(next + 1)];
            next += 2;
            InsertActive(a);
            const auto at = std::find(active.begin(), active.end(), a);
            const auto inserted = active.insert(at + 1, b);
            if (OverlapsInRadius(a, b) && !IsEdgeLeftOf(edge(a), edge(b), vertices))
                std::iter_swap(inserted - 1, inserted);
        }
        else
        {
            // Nothing starts at this vertex, so a span closes and another active edge must end
            // here too.
            const std::int32_t to = ends.to;
            std::size_t partner = active.size();
            for (std::size_t k = 0; k < active.size(); ++k)
            {
                if (k != ending && edge(active[k]).to == to)
                {
                    partner = k;
                    break;
                }
            }
            if (partner == active.size())
                noPartner();
            const std::size_t hi = std::max(partner, ending), lo = std::min(partner, ending);
            // The higher place is erased first, as erasing the lower one would shift it.
            active.erase(active.begin() + static_cast<std::ptrdiff_t>(hi));
            active.erase(active.begin() + static_cast<std::ptrdiff_t>(lo));
        }
        d = f;
    }
}

// ---------------------------------------------------------------- the 1-D field kernels

bool qnvTDexelField1d::SubtractTriangleAxialGrid(const qnvTurningTriangle& triangle,
                                                 const qnvTriangleCutContext& context)
{
    // Sorts a copy of the corners by x. The edge from v[0] to v[2] then spans the whole range, and
    // each plane cuts it and one of the two shorter edges.
    P3 v[3] = {triangle.p[0], triangle.p[1], triangle.p[2]};
    if (v[1].x < v[0].x)
        std::swap(v[0], v[1]);
    if (v[2].x < v[1].x)
        std::swap(v[1], v[2]);
    if (v[1].x < v[0].x)
        std::swap(v[0], v[1]);
    const P3 N = Cross(v[1] - v[0], v[2] - v[0]);
    const float beta = baseOffset;
    bool result = false;
    for (int half = 0; half < 2; ++half)
    {
        const P3& e0 = v[half];
        const P3& e1 = v[half + 1];
        // A plane exactly at the middle corner falls to the second half only. With corners at x =
        // 0, 1 and 2.5, origin 0 and spacing 0.5, the halves take k = 0..1 and 2..4.
        const std::int64_t first = std::max<std::int64_t>(0, CeilGridIndex(e0.x, scaling));
        const std::int64_t end = std::min<std::int64_t>(scaling.count, CeilGridIndex(e1.x, scaling));
        for (std::int64_t k = first; k < end; ++k)
        {
            const float x = scaling.origin + float(k) * scaling.spacing;
            qnvSectionPoint a, b;
            if (!IntersectEdgeWithAxialPlane(x, e0, e1, context.tolerance, a) ||
                !IntersectEdgeWithAxialPlane(x, v[0], v[2], context.tolerance, b))
                continue;
            float entry[3], exit[3];
            float lower, upper;
            const float uy = a.y, uz = a.z, wy = b.y - a.y, wz = b.z - a.z;
            const float uw = uy * wy + uz * wz, bw = b.y * wy + b.z * wz;
            if (uw < -kInsideFoot && bw > kInsideFoot)
            {
                // The section passes the axis closer than at its ends.
                const float t = -uw / (wy * wy + wz * wz);
                const float fy = uy + t * wy, fz = uz + t * wz;
                lower = Radius(fy, fz);
                if (lower <= kOnAxis)
                {
                    // No direction can be derived on the axis, so the normal is set along the
                    // nail.
                    lower = 0.0f;
                    entry[0] = 0.0f;
                    entry[1] = 0.0f;
                    entry[2] = 1.0f;
                }
                else
                {
                    // c is the radial part of the triangle's normal at the closest point. Its sign
                    // depends on the order of the sorted corners, so the normal is flipped where
                    // needed to keep the radial part from being negative.
                    const float c = (N.y * fy + N.z * fz) / lower;
                    entry[0] = c > 0.0f ? N.x : -N.x;
                    entry[1] = 0.0f;
                    entry[2] = c > 0.0f ? c : -c;
                }
            }
            else
            {
                const qnvSectionPoint& low = a.rho < b.rho ? a : b;
                lower = low.rho;
                entry[0] = low.nA;
                entry[1] = 0.0f;
                entry[2] = low.nB;
            }
            // The largest radius of a straight section is at one of its ends, even when the
            // smallest lies between them.
            const qnvSectionPoint& high = a.rho > b.rho ? a : b;
            upper = high.rho;
            exit[0] = -high.nA;
            exit[1] = 0.0f;
            exit[2] = -high.nB;
            const float from = lower - beta - context.widening;
            const float to = upper - beta + context.widening;
            const std::int32_t index = static_cast<std::int32_t>(k);
            if (!ApplyToNail(*nails[static_cast<std::size_t>(k)], index, from, to, entry, exit, context))
                continue;
            result = true;
            // Nails are marked in a cut only, and only after they reported a change. A check ends
            // at its first hit unless the query wants more.
            if (!context.checkOnly)
            {
                groupTable->MarkNailChanged(k);
                (*context.changedNails)[static_cast<std::size_t>(k)] = true;
            }
            else if (!WantsMore(context))
                return true;
        }
    }
    return result;
}

bool qnvTDexelField1d::SubtractTriangleRadialGrid(qnvTurningTriangle& triangle, const qnvTriangleCutContext& context,
                                                  qnvPolygonScanLists& lists)
{
    // Works on the caller's triangle, which may come back turned about the axis.
    P3* v = triangle.p;
    const P3 N = Cross(v[1] - v[0], v[2] - v[0]);
    // The length of N is twice the area; below the tolerance the triangle is dropped.
    if (N.x * N.x + N.y * N.y + N.z * N.z < context.tolerance * context.tolerance)
        return false;
    qnvSpanContext span;
    span.field = this;
    span.cut = &context;
    // Turns the triangle about the axis until its normal has no y part, which changes neither x
    // nor radius. Unless the triangle is square to the axis, its points at one x then differ in y
    // alone, so their radius grows away from y = 0 on both sides. For N = (0, 3, 4) the factors
    // are 0.6 and 0.8, and the turned normal is (0, 0, 5).
    if (std::fabs(N.y) > kAlignedNormal)
    {
        const float length = Radius(N.y, N.z);
        span.alignC = N.y / length;
        span.alignD = N.z / length;
        for (int k = 0; k < 3; ++k)
        {
            const float y = v[k].y, z = v[k].z;
            v[k].y = y * span.alignD - z * span.alignC;
            v[k].z = y * span.alignC + z * span.alignD;
        }
    }
    const float tol = context.tolerance;
    // Across y = 0 the outline in (x, radius) would fold over itself, so a triangle on both sides
    // is split there. A corner within the tolerance of the plane serves as a split point itself.
    const bool near0 = std::fabs(v[0].y) <= tol, near1 = std::fabs(v[1].y) <= tol, near2 = std::fabs(v[2].y) <= tol;
    const auto straddle = [&](int i, int j) { return v[i].y * v[j].y < 0.0f; };
    // The near corner goes in as the middle argument, and the other two lie on opposite sides.
    if (near0 && straddle(1, 2))
        return SplitTriangleInTwo(v[2], v[0], v[1], span, lists);
    if (near1 && straddle(0, 2))
        return SplitTriangleInTwo(v[0], v[1], v[2], span, lists);
    if (near2 && straddle(0, 1))
        return SplitTriangleInTwo(v[1], v[2], v[0], span, lists);
    if (!near0 && !near1 && !near2)
    {
        // One corner is alone on its side and goes in first. With y values -1, 2 and 3, v[0] is
        // alone and the second case applies.
        if (!straddle(0, 1) && straddle(1, 2))
            return SplitTriangleInThree(v[2], v[0], v[1], span, lists);
        if (!straddle(1, 2) && straddle(2, 0))
            return SplitTriangleInThree(v[0], v[1], v[2], span, lists);
        if (!straddle(2, 0) && straddle(0, 1))
            return SplitTriangleInThree(v[1], v[2], v[0], span, lists);
    }
    // No split was needed, so one scan covers the whole triangle.
    return ScanTriangleRadialGrid(v[0], v[1], v[2], span, lists);
}

bool qnvTDexelField1d::SplitTriangleInTwo(const P3& P, const P3& Q, const P3& R, qnvSpanContext& span,
                                          qnvPolygonScanLists& lists)
{
    const P3 X = PointAtY0(P, R);
    // Both scans run before their answers are combined; a direct "or" of the calls would leave the
    // second piece uncut after a hit.
    const bool first = ScanTriangleRadialGrid(P, Q, X, span, lists);
    const bool second = ScanTriangleRadialGrid(X, Q, R, span, lists);
    return first || second;
}

bool qnvTDexelField1d::SplitTriangleInThree(const P3& P, const P3& Q, const P3& R, qnvSpanContext& span,
                                            qnvPolygonScanLists& lists)
{
    const P3 X1 = PointAtY0(P, Q), X2 = PointAtY0(P, R);
    // The tip at P is one piece, and the four-sided rest is divided along the line from X2 to Q.
    const bool first = ScanTriangleRadialGrid(P, X1, X2, span, lists);
    const bool second = ScanTriangleRadialGrid(X1, Q, X2, span, lists);
    const bool third = ScanTriangleRadialGrid(X2, Q, R, span, lists);
    return first || second || third;
}

bool qnvTDexelField1d::ScanTriangleRadialGrid(const P3& a, const P3& b, const P3& c, qnvSpanContext& span,
                                              qnvPolygonScanLists& lists)
{
    // The lists are shared by successive scans, and vertices left from the last piece would join
    // this outline.
    lists.vertices.clear();
    lists.edges.clear();
    const float tol = span.cut->tolerance;
    AddEdgeVertices(a, b, *this, lists, false, tol);
    AddEdgeVertices(b, c, *this, lists, false, tol);
    AddEdgeVertices(c, a, *this, lists, true, tol);
    const std::int32_t count = static_cast<std::int32_t>(lists.vertices.size());
    for (std::int32_t k = 0; k < count; ++k)
    {
        qnvScanEdge e;
        e.from = k;
        // The last edge leads back to vertex 0, so the outline is closed and two edges meet at
        // each vertex, which the pairing in Run depends on.
        e.to = (k + 1) % count;
        lists.edges.push_back(e);
    }
    // Reset for each piece, so the answer belongs to this piece alone.
    span.result = false;
    qnvPolygonScanning(lists, span).Run();
    return span.result;
}
} // namespace Ardeval
