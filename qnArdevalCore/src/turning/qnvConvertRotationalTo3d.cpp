#include <qnArdevalCore/turning/qnvConvertRotationalTo3d.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/turning/qnvCellPointPairing.h>
#include <qnArdevalCore/turning/qnvConversionRegion.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalProfileExtraction.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ardeval
{
namespace
{
qnvVertexData MakeEndTemplate(const float (&normal)[3], const qnvStampInfo& stamp)
{
    if (stamp.moveIndex > qnvVertexData::kMaxMoveIndex)
        detail::ThrowTooManyMoves();
    qnvVertexData data;
    data.deviation = -1;
    std::copy(normal, normal + 3, data.normal);
    const std::uint32_t code = static_cast<std::uint32_t>(stamp.codePlusOne - 1);
    data.stamp = static_cast<std::int32_t>(
        code + (stamp.moveIndex >= 0 ? (static_cast<std::uint32_t>(stamp.moveIndex) + 1u) * 4u : 0u));
    data.chunkId = -1;
    data.flag0 = stamp.moveByte;
    data.flag1 = 0;
    data.flag2 = 0;
    data.auxId = -1;
    return data;
}

// Replaces an element's data by the template's, keeping its trailing bytes.
void Overwrite(qnvSurfaceElement& element, float height, const qnvVertexData& data)
{
    element.height = height;
    element.vertexData = data;
}

bool IsOdd(std::ptrdiff_t k)
{
    return k % 2 != 0;
}

// Runs the region and raises the collected flags (changed columns, cells)
// also when an iteration failed, then lets the failure go on.
template <class Body, class Raise> void RunAndRaise(int count, Body&& body, Raise&& raise)
{
    try
    {
        RunConversionRegion(count, body);
    }
    catch (...)
    {
        raise();
        throw;
    }
    raise();
}

// The cells one item of a parallel loop changes, gathered apart and handed
// to the item's slot when it ends (also by an exception): the slots lie
// side by side, and growing them in place would make the workers share
// their cache lines.
class ItemCells
{
public:
    explicit ItemCells(qnvChangedCells& slot) : m_slot(slot) {}
    ~ItemCells() { m_slot.swap(cells); }
    ItemCells(const ItemCells&) = delete;
    ItemCells& operator=(const ItemCells&) = delete;

    qnvChangedCells cells;

private:
    qnvChangedCells& m_slot;
};

// The range [lo, hi] of a grid: from one spacing before its first position
// to the position after its last, shrunk by 1e-5 of its length at both ends.
void GridRange(const ArdevalUtil::qnFieldCoordinateScaling& s, float& lo, float& hi)
{
    const float shrink = float(s.count + 1) * s.spacing * 1e-5f;
    lo = (s.origin - s.spacing) + shrink;
    hi = (s.origin + float(s.count) * s.spacing) - shrink;
}
} // namespace

bool SubtractIntervalWithSnapping(qnvSurfaceElementList& nail, float from, float to, float snapFrom, float snapTo,
                                  qnvVertexData& lower, qnvVertexData& upper)
{
    if (nail.empty())
        return false;
    if (from >= to)
        to = from;
    if (std::fabs(lower.normal[2]) <= 1e-6f)
        lower.normal[2] = 1e-5f;
    else if (lower.normal[2] < 0.0f)
        return false;
    if (std::fabs(upper.normal[2]) <= 1e-6f)
        upper.normal[2] = -1e-5f;
    else if (upper.normal[2] > 0.0f)
        return false;

    const auto byHeight = [](float h, const qnvSurfaceElement& e) { return h < e.height; };
    const auto belowHeight = [](const qnvSurfaceElement& e, float h) { return e.height < h; };
    std::ptrdiff_t p = std::upper_bound(nail.begin(), nail.end(), from, byHeight) - nail.begin();
    std::ptrdiff_t q = std::lower_bound(nail.begin() + p, nail.end(), to, belowHeight) - nail.begin();
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(nail.size());

    if (snapFrom > 0.0f)
    {
        if (p > 0 && !IsOdd(p) && std::fabs(from - nail[std::size_t(p - 1)].height) < snapFrom)
        {
            from = nail[std::size_t(p - 1)].height;
            std::copy(nail[std::size_t(p - 1)].vertexData.normal, nail[std::size_t(p - 1)].vertexData.normal + 3,
                      lower.normal);
            --p;
        }
    }
    else if (IsOdd(p) && p < n && std::fabs(from - nail[std::size_t(p)].height) < -snapFrom)
        ++p;
    if (snapTo > 0.0f)
    {
        if (q < n && !IsOdd(q) && std::fabs(nail[std::size_t(q)].height - to) < snapTo)
        {
            to = nail[std::size_t(q)].height;
            std::copy(nail[std::size_t(q)].vertexData.normal, nail[std::size_t(q)].vertexData.normal + 3,
                      upper.normal);
            ++q;
        }
    }
    else if (IsOdd(q) && std::fabs(to - nail[std::size_t(q - 1)].height) < -snapTo)
        --q;

    if (p > q)
        return false;
    if (p == q)
    {
        if (!IsOdd(q))
            return false;
        const qnvSurfaceElement inserted[2] = {qnvSurfaceElement(from, lower), qnvSurfaceElement(to, upper)};
        nail.insert(nail.begin() + q, std::begin(inserted), std::end(inserted));
        return true;
    }
    if (IsOdd(q))
    {
        Overwrite(nail[std::size_t(q - 1)], to, upper);
        --q;
    }
    if (IsOdd(p))
    {
        Overwrite(nail[std::size_t(p)], from, lower);
        ++p;
    }
    nail.erase(nail.begin() + p, nail.begin() + q);
    return true;
}

void MarkChangedCells(qnvIntersectionStructure* structure, const qnvChangedCells& cells)
{
    if (structure == nullptr)
        return;
    auto& groups = structure->GetNailGroups();
    const qnvNailGroupLayout& layout = groups.GetLayout();
    for (const std::pair<int, int>& cell : cells)
    {
        // Rows of other interleavings belong to other structures.
        const int row = cell.second - layout.rowOffset;
        if (row < 0 || row % layout.rowStride != 0)
            continue;
        groups.MarkGroupChanged(cell.first, row / layout.rowStride);
    }
}

bool SubtractSurfaceInterval(qnvListSurface& surface, qnvIntersectionStructure* structure, int si, int sj,
                             float from, float to, float snapFrom, float snapTo, const float (&normalFrom)[3],
                             const float (&normalTo)[3], const qnvStampInfo& stampFrom, const qnvStampInfo& stampTo,
                             qnvChangedCells* deferred)
{
    qnvSurfaceElementList* nail = surface.GetNailForWrite(si, sj);
    if (nail == nullptr)
        return false;
    qnvVertexData lower = MakeEndTemplate(normalFrom, stampFrom);
    qnvVertexData upper = MakeEndTemplate(normalTo, stampTo);
    if (!SubtractIntervalWithSnapping(*nail, from, to, snapFrom, snapTo, lower, upper))
        return false;
    if (deferred != nullptr)
        deferred->emplace_back(si, sj);
    else
        MarkChangedCells(structure, qnvChangedCells{{si, sj}});
    return true;
}

// ------------------------------------------------------------ ortho nails

namespace
{
// The gap ends of a radial nail: its elements within [min, max], with
// plain turning-marked elements at min and max where the nail does not end
// exactly there.
void BuildAirList(const qnvSurfaceElementList& nail, const qnvDexelfield_BoundedInitPolicy& range,
                  std::vector<qnvSurfaceElement>& air)
{
    air.clear();
    qnvSurfaceElement minElement = MakePlainSurfaceElement(range.min, 1.0f);
    minElement.vertexData.flag1 = 1;
    qnvSurfaceElement maxElement = MakePlainSurfaceElement(range.max, -1.0f);
    maxElement.vertexData.flag1 = 1;
    if (nail.empty())
    {
        air.push_back(minElement);
        air.push_back(maxElement);
        return;
    }
    std::size_t first = 0, last = nail.size();
    if (nail.front().height == range.min)
        first = 1;
    else
        air.push_back(minElement);
    if (nail.back().height == range.max)
        --last;
    air.insert(air.end(), nail.begin() + std::ptrdiff_t(first), nail.begin() + std::ptrdiff_t(last));
    if (last == nail.size())
        air.push_back(maxElement);
}

// One air gap [g, u] (radii) of a column's radial nail with what its rows
// share: the squares, the limits of the rows it reaches, the squared radii
// grown by the tolerance (a row's snap distance is the chord's growth,
// sqrt(grown^2 - e^2) - sqrt(r^2 - e^2)), the signs from the turning marks,
// and the stamped end templates, made at their first use.
struct OrthoGap
{
    OrthoGap(const qnvSurfaceElement& in, const qnvSurfaceElement& out, float base, float tolerance)
        : I(&in.vertexData), O(&out.vertexData), u(base + out.height), g(base + in.height)
    {
        u2 = u * u;
        g2 = g * g;
        uLimit = u * u - 1e-6f;
        gLimit = g * g - 1e-6f;
        const float uGrown = u + tolerance, gGrown = g + tolerance;
        uGrown2 = uGrown * uGrown;
        gGrown2 = gGrown * gGrown;
        outerSign = O->flag1 != 0 ? 1.0f : -1.0f;
        innerSign = I->flag1 != 0 ? 1.0f : -1.0f;
    }
    const qnvVertexData& Outer()
    {
        if (!hasOuter)
        {
            outer = MakeEndTemplate(O->normal, SplitStamp(*O));
            hasOuter = true;
        }
        return outer;
    }
    const qnvVertexData& Inner()
    {
        if (!hasInner)
        {
            inner = MakeEndTemplate(I->normal, SplitStamp(*I));
            hasInner = true;
        }
        return inner;
    }

    const qnvVertexData* I;
    const qnvVertexData* O;
    float u, g, u2 = 0.0f, g2 = 0.0f, uLimit = 0.0f, gLimit = 0.0f, uGrown2 = 0.0f, gGrown2 = 0.0f;
    float outerSign = 1.0f, innerSign = 1.0f;

private:
    qnvVertexData outer, inner;
    bool hasOuter = false, hasInner = false;
};

// The adapter's SubtractInterval on one nail, its cell looked up and made
// writable once for all the pieces it loses: the end templates (stamped
// ones or made from the stamps) take the normals in the surface's frame,
// and a changed cell goes to the caller's list.
template <class Adapter> class NailWriter
{
public:
    NailWriter(Adapter& adapter, int a, int b, qnvChangedCells& changedCells)
        : m_adapter(adapter), m_a(a), m_b(b), m_changedCells(changedCells)
    {
    }
    void Subtract(float from, float to, float snapFrom, float snapTo, const float (&normalFrom)[3],
                  const float (&normalTo)[3], const qnvVertexData& stampedFrom, const qnvVertexData& stampedTo)
    {
        if (m_nail == nullptr)
        {
            m_nail = m_adapter.GetNailForWrite(m_a, m_b);
            if (m_nail == nullptr)
                return;
        }
        qnvVertexData lower = stampedFrom, upper = stampedTo;
        Adapter::SwappingPolicy::ToSurfaceNormal(normalFrom, lower.normal);
        Adapter::SwappingPolicy::ToSurfaceNormal(normalTo, upper.normal);
        Cut(from, to, snapFrom, snapTo, lower, upper);
    }
    void Subtract(float from, float to, float snapFrom, float snapTo, const float (&normalFrom)[3],
                  const float (&normalTo)[3], const qnvStampInfo& stampFrom, const qnvStampInfo& stampTo)
    {
        if (m_nail == nullptr)
        {
            m_nail = m_adapter.GetNailForWrite(m_a, m_b);
            if (m_nail == nullptr)
                return;
        }
        float nFrom[3], nTo[3];
        Adapter::SwappingPolicy::ToSurfaceNormal(normalFrom, nFrom);
        Adapter::SwappingPolicy::ToSurfaceNormal(normalTo, nTo);
        qnvVertexData lower = MakeEndTemplate(nFrom, stampFrom);
        qnvVertexData upper = MakeEndTemplate(nTo, stampTo);
        Cut(from, to, snapFrom, snapTo, lower, upper);
    }

private:
    void Cut(float from, float to, float snapFrom, float snapTo, qnvVertexData& lower, qnvVertexData& upper)
    {
        if (!SubtractIntervalWithSnapping(*m_nail, from, to, snapFrom, snapTo, lower, upper))
            return;
        int si = 0, sj = 0;
        Adapter::SwappingPolicy::ToSurfaceCell(m_a, m_b, si, sj);
        m_changedCells.emplace_back(si, sj);
    }

    Adapter& m_adapter;
    int m_a, m_b;
    qnvChangedCells& m_changedCells;
    qnvSurfaceElementList* m_nail = nullptr;
};
} // namespace

template <class Adapter>
void SubtractInvertedRotational_From3d_YorZNails(bool& changed, qnvTDexelField1d& radialNails, Adapter& adapter,
                                                 float tolerance, const std::vector<bool>& changedOrthoNails)
{
    changed = false;
    const ArdevalUtil::qnFieldCoordinateScaling& sa = adapter.grid.xScaling;
    const ArdevalUtil::qnFieldCoordinateScaling& sb = adapter.grid.yScaling;
    const ArdevalUtil::qnFieldCoordinateScaling& sr = radialNails.scaling;
    if (sa.count != sr.count || std::fabs(sa.origin - sr.origin) > 1e-6f || std::fabs(sa.spacing - sr.spacing) > 1e-6f)
        throw misc::qnException(0, misc::qnstring(L"Rotational-scaling does not match underlying x-scaling of "
                                                  L"dexel-field in SubtractInvertedRotational_From3d_YorZNails!"));

    // The distance of the row nearest the axis.
    const double t = -double(sb.origin) / double(sb.spacing);
    const double k1 = std::floor(t + 1e-6), k2 = std::ceil(t - 1e-6);
    const float minR = float(std::min(std::fabs(sb.origin + k1 * sb.spacing), std::fabs(sb.origin + k2 * sb.spacing)));

    const int count = sa.count;
    const auto isSet = [&](int i) { return std::size_t(i) < changedOrthoNails.size() && changedOrthoNails[std::size_t(i)]; };
    for (int i = 0; i < count; ++i)
    {
        if (!isSet(i))
            continue;
        qnvSurfaceElementList& nail = radialNails.GetNail(i);
        if (nail.empty() || nail.size() % 2 != 0)
            continue;
        std::size_t n = 0;
        while (n < nail.size() && nail[n].height < minR)
            ++n;
        n -= n % 2;
        if (n >= 2)
        {
            nail.erase(nail.begin(), nail.begin() + std::ptrdiff_t(n));
            radialNails.groupTable->MarkNailChanged(i);
        }
    }

    const float base = radialNails.baseOffset;
    const float h = adapter.baseOffset;
    std::vector<qnvChangedCells> cells(static_cast<std::size_t>(count));
    const auto column = [&](int i)
    {
        if (!isSet(i))
            return;
        const qnvSurfaceElementList& nail = radialNails.GetNail(i);
        if (nail.size() % 2 != 0)
        {
            QNV_DEBUG_LINE(L"Warning: Ortho-element in turning-buffer with uneven intersections!");
            return;
        }
        std::vector<qnvSurfaceElement> air;
        BuildAirList(nail, radialNails.policy, air);
        std::vector<OrthoGap> gaps;
        for (std::size_t k = 0; k + 1 < air.size(); k += 2)
            gaps.push_back(OrthoGap(air[k], air[k + 1], base, tolerance));
        ItemCells item(cells[std::size_t(i)]);
        qnvChangedCells& changedCells = item.cells;
        for (int b = 0; b < sb.count; ++b)
        {
            const float e = sb.origin + float(b) * sb.spacing;
            const float e2 = e * e;
            NailWriter<Adapter> target(adapter, i, b, changedCells);
            for (OrthoGap& gap : gaps)
            {
                if (gap.u <= 1e-6f || e2 >= gap.uLimit)
                    continue;
                const float G = std::sqrt(gap.u2 - e2);
                const float outerPlus[3] = {gap.O->normal[0], gap.O->normal[2] * e / gap.u,
                                            gap.O->normal[2] * G / gap.u};
                const float outerMinus[3] = {outerPlus[0], outerPlus[1], -outerPlus[2]};
                const float L = (std::sqrt(std::max(gap.uGrown2 - e2, 0.0f)) - G) * gap.outerSign;
                if (gap.g <= 1e-6f || e2 >= gap.gLimit)
                {
                    const qnvVertexData& outer = gap.Outer();
                    target.Subtract(-h - G, G - h, L, L, outerMinus, outerPlus, outer, outer);
                    continue;
                }
                const float N = std::sqrt(gap.g2 - e2);
                const float innerPlus[3] = {gap.I->normal[0], gap.I->normal[2] * e / gap.g,
                                            gap.I->normal[2] * N / gap.g};
                const float innerMinus[3] = {innerPlus[0], innerPlus[1], -innerPlus[2]};
                const float W = (std::sqrt(std::max(gap.gGrown2 - e2, 0.0f)) - N) * gap.innerSign;
                const qnvVertexData& inner = gap.Inner();
                const qnvVertexData& outer = gap.Outer();
                target.Subtract(N - h, G - h, W, L, innerPlus, outerPlus, inner, outer);
                target.Subtract(-G - h, -N - h, L, W, outerMinus, innerMinus, outer, inner);
            }
        }
    };
    RunAndRaise(count, column,
                [&]
                {
                    for (const qnvChangedCells& c : cells)
                    {
                        if (c.empty())
                            continue;
                        changed = true;
                        MarkChangedCells(adapter.structure, c);
                    }
                    if (changed)
                        adapter.changed = true;
                });
}

template void SubtractInvertedRotational_From3d_YorZNails<qnvListSurfaceAdapterS0>(bool&, qnvTDexelField1d&,
                                                                                  qnvListSurfaceAdapterS0&, float,
                                                                                  const std::vector<bool>&);
template void SubtractInvertedRotational_From3d_YorZNails<qnvListSurfaceAdapterS1>(bool&, qnvTDexelField1d&,
                                                                                  qnvListSurfaceAdapterS1&, float,
                                                                                  const std::vector<bool>&);

// --------------------------------------------------------- parallel nails

namespace
{
inline bool CrossesRadius(const qnvProfileSegment& s, float R)
{
    return s.r0 != s.r1 && std::min(s.r0, s.r1) <= R && R < std::max(s.r0, s.r1);
}

inline void AppendCrossing(const qnvProfileSegment& s, float R, std::vector<qnvProfileCrossing>& crossings)
{
    float x = (R - s.r0) * (s.x1 - s.x0) / (s.r1 - s.r0) + s.x0;
    x = std::min(std::max(x, std::min(s.x0, s.x1)), std::max(s.x0, s.x1));
    // Filled in place: a record built beside and copied in whole waits for
    // its field-wise stores.
    qnvProfileCrossing& c = crossings.emplace_back();
    c.x = x;
    c.normal[0] = s.normal[0];
    c.normal[1] = s.normal[1];
    c.mark = s.mark;
    c.kind = s.r1 < s.r0 ? 1 : 0;
    c.stamp = s.stamp;
}

// f(start, end) for each air stretch of the ordered crossings, as
// CollectAirStretches lists them.
template <class F>
void ForEachAirStretch(const std::vector<qnvProfileCrossing>& crossings, float loA, float hiA, float sA,
                       F&& f)
{
    qnvProfileCrossing start{loA - 1.5f * sA, {1.0f, 0.0f}, false, 0, qnvStampInfo{}};
    for (const qnvProfileCrossing& c : crossings)
    {
        if (c.x == loA || start.x == hiA)
            continue;
        if (c.kind == 0)
            start = c;
        else
            f(start, c);
    }
}
} // namespace

bool AppendProfileCrossing(const qnvProfileSegment& s, float R, std::vector<qnvProfileCrossing>& crossings)
{
    if (!CrossesRadius(s, R))
        return false;
    AppendCrossing(s, R, crossings);
    return true;
}

void OrderProfileCrossings(std::vector<qnvProfileCrossing>& crossings, float tolerance, float hiA)
{
    const auto byX = [](const qnvProfileCrossing& a, const qnvProfileCrossing& b) { return a.x < b.x; };
    // A nail meets the profile a few times: an insertion sort keeps the
    // order of equal records as the stable sort does, without its buffer.
    if (crossings.size() > 32)
        std::stable_sort(crossings.begin(), crossings.end(), byX);
    else
        for (std::size_t k = 1; k < crossings.size(); ++k)
        {
            const qnvProfileCrossing c = crossings[k];
            std::size_t m = k;
            for (; m > 0 && byX(c, crossings[m - 1]); --m)
                crossings[m] = crossings[m - 1];
            crossings[m] = c;
        }
    for (std::size_t k = 0; k + 1 < crossings.size(); ++k)
    {
        const int before = k == 0 ? 0 : crossings[k - 1].kind;
        if (crossings[k].kind == before && std::fabs(crossings[k].x - crossings[k + 1].x) <= tolerance)
            std::swap(crossings[k], crossings[k + 1]);
    }
    crossings.push_back(qnvProfileCrossing{hiA, {-1.0f, 0.0f}, false, 1, qnvStampInfo{}});
}

void CollectAirStretches(const std::vector<qnvProfileCrossing>& crossings, float loA, float hiA, float sA,
                         std::vector<qnvAirStretch>& stretches)
{
    stretches.clear();
    ForEachAirStretch(crossings, loA, hiA, sA,
                      [&stretches](const qnvProfileCrossing& start, const qnvProfileCrossing& c) {
                          stretches.push_back(qnvAirStretch{start, c});
                      });
}

namespace
{
using ProfileSegment = qnvProfileSegment;

ProfileSegment MakeSegment(const CellEdgePoint& from, const CellEdgePoint& to, const float (&normal)[2],
                           const CellEdgePoint& attributes, bool mark)
{
    ProfileSegment s;
    s.x0 = from.x;
    s.r0 = from.y;
    s.x1 = to.x;
    s.r1 = to.y;
    s.normal[0] = normal[0];
    s.normal[1] = normal[1];
    s.mark = mark;
    s.stamp = SplitStamp(attributes.moveStamp, attributes.flags[0]);
    return s;
}

// A cell's edge: the nail along it and its grid coordinate, the edge
// number, whether the walk goes up the nail, whether the nail is an axial
// one, and the coordinate of the edge's upper end along the nail.
struct CellEdge
{
    const qnvTDexelField1d* field;
    int nail;
    float coordinate;
    std::int16_t edge;
    bool forward, axial;
    float upperEnd;
};

// The element of a nail exactly at the upper end of a cell's edge belongs
// to the next cell. Where the stock's surface or face runs along the grid
// line there, the cell below or before it holds the lower end of that face
// but not the point closing it, and no row would cross the parallel nails
// along it. An odd cell takes such an exit back when exactly one of its
// four edges has one. A cell at the corner of a surface and a face that
// both lie on grid lines has no point at all, but exits at the upper ends
// of its bottom and left edges only: it takes both. Each goes where the
// counter-clockwise walk passes it.
void AddUpperEndExits(const qnvTDexelField1d& radialNails, const qnvTDexelField1d& axialNails, int i, int j,
                      const cadcam::qn2dBoundingBox<float>& cell, qnvCellPointQueue& queue)
{
    const bool odd = queue.size() % 2 != 0;
    if (!odd && !queue.empty())
        return;
    const float x0 = cell.min.x, y0 = cell.min.y, x1 = cell.max.x, y1 = cell.max.y;
    // Bottom and left first: an empty cell needs both, so most stop at one search.
    const CellEdge edges[4] = {{&axialNails, j, y0, 0, true, true, x1},
                               {&radialNails, i, x0, 3, false, false, y1},
                               {&radialNails, i + 1, x1, 1, true, false, y1},
                               {&axialNails, j + 1, y1, 2, false, true, x1}};
    std::size_t index[4] = {0, 0, 0, 0};
    bool has[4] = {false, false, false, false};
    int count = 0;
    for (int k = 0; k < 4; ++k)
    {
        const CellEdge& e = edges[k];
        if (e.nail >= 0 && e.nail < e.field->GetCount())
        {
            const float height = e.upperEnd - e.field->baseOffset;
            const qnvSurfaceElementList& nail = e.field->GetNail(e.nail);
            const auto at = std::lower_bound(nail.begin(), nail.end(), height,
                                             [](const qnvSurfaceElement& x, float h) { return x.height < h; });
            has[k] = at != nail.end() && at->height == height && (at - nail.begin()) % 2 != 0;
            index[k] = static_cast<std::size_t>(at - nail.begin());
            count += has[k] ? 1 : 0;
        }
        if (!odd && k < 2 && !has[k])
            return;
    }
    if (odd ? count != 1 : count != 2)
        return;
    for (int k = 0; k < 4; ++k)
    {
        if (!has[k])
            continue;
        const CellEdge& e = edges[k];
        const qnvSurfaceElementList& nail = e.field->GetNail(e.nail);
        const std::size_t walked = e.forward ? index[k] : nail.size() - 1 - index[k];
        if (!AppendNailEdgePoint(queue, e.field->baseOffset, nail[index[k]], walked, e.coordinate, e.edge, e.axial))
            continue;
        // Walking up its edge the exit comes after the edge's points, walking
        // down before them.
        const int lastBefore = e.forward ? e.edge : e.edge - 1;
        const auto added = queue.end() - 1;
        std::rotate(std::find_if(queue.begin(), added, [&](const CellEdgePoint& p) { return p.edge > lastBefore; }),
                    added, queue.end());
    }
}

// The cell's points paired as GetPairedCellPoints pairs them, with the
// closing exits at the edges' upper ends.
void PairRowCellPoints(const qnvTDexelField1d& radialNails, const qnvTDexelField1d& axialNails, int i, int j,
                       qnvCellPointQueue& queue)
{
    const cadcam::qn2dBoundingBox<float> cell = GetCellBox(radialNails, axialNails, i, j);
    queue.clear();
    radialNails.CollectCellEdgePoints(axialNails, i, j, queue);
    AddUpperEndExits(radialNails, axialNails, i, j, cell, queue);
    if (queue.size() % 2 != 0)
        queue.pop_back();
    if (queue.size() > 2)
        PairCellPoints(queue.begin(), queue.end(), cell);
}

// The profile of the cells [first, last) of one radial row (in increasing
// i) as segments, material on the left.
void BuildRow(const qnvTDexelField1d& radialNails, const qnvTDexelField1d& axialNails,
              const std::pair<int, int>* first, const std::pair<int, int>* last, float maxDistance,
              std::vector<ProfileSegment>& row)
{
    qnvCellPointQueue queue;
    for (const std::pair<int, int>* cell = first; cell != last; ++cell)
    {
        PairRowCellPoints(radialNails, axialNails, cell->first, cell->second, queue);
        for (std::size_t k = 0; k + 1 < queue.size(); k += 2)
        {
            CellEdgePoint a = queue[k], b = queue[k + 1];
            CellEdgePoint corner;
            const bool hasCorner = MakeCellCorner(a, b, 1.0f, maxDistance, corner);
            if (!KeepsMaterialOnTheLeft(a, b))
                std::swap(a, b);
            const bool mark = a.flags[1] != 0 || b.flags[1] != 0;
            if (hasCorner)
            {
                row.push_back(MakeSegment(a, corner, a.normal2d, a, mark));
                row.push_back(MakeSegment(corner, b, b.normal2d, b, mark));
                continue;
            }
            float n[2] = {a.normal2d[0] + b.normal2d[0], a.normal2d[1] + b.normal2d[1]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1]);
            if (length > 0.0f)
            {
                n[0] /= length;
                n[1] /= length;
            }
            row.push_back(MakeSegment(a, b, n, a, mark));
        }
    }
    // A segment with equal end radii crosses no nail's radius: the row's
    // nails need not look at it, and the others keep their order.
    row.erase(std::remove_if(row.begin(), row.end(), [](const ProfileSegment& s) { return s.r0 == s.r1; }),
              row.end());
}
} // namespace

void SubtractInvertedRotational_From3d_XNails(bool& changed, qnvTDexelField1d& radialNails,
                                              qnvTDexelField1d& axialNails, qnvListSurfaceAdapterS1& adapter,
                                              float tolerance)
{
    changed = false;
    const ArdevalUtil::qnFieldCoordinateScaling& sAx = radialNails.scaling;
    const ArdevalUtil::qnFieldCoordinateScaling& sRa = axialNails.scaling;
    float loA = 0.0f, hiA = 0.0f, loR = 0.0f, hiR = 0.0f;
    GridRange(sAx, loA, hiA);
    GridRange(sRa, loR, hiR);
    for (int i = 0; i < radialNails.GetCount(); ++i)
        radialNails.GetNail(i).ClipToRange(loR, hiR);
    for (int j = 0; j < axialNails.GetCount(); ++j)
        axialNails.GetNail(j).ClipToRange(loA, hiA);
    radialNails.groupTable->MarkAllChanged();
    axialNails.groupTable->MarkAllChanged();

    const int nR = sRa.count;
    const float maxDistance = std::sqrt(sAx.spacing * sAx.spacing + sRa.spacing * sRa.spacing);
    std::vector<std::vector<ProfileSegment>> rows(static_cast<std::size_t>(nR + 2));
    // Rows -1 to nR over cells -1 to the count: only the cells an element
    // touches give segments.
    std::vector<std::pair<int, int>> touched;
    CollectTouchedCells(radialNails, axialNails, qnvCellWindow{-1, sAx.count + 1, -1, nR + 1}, true, true,
                        touched);
    std::vector<std::size_t> rowStart(static_cast<std::size_t>(nR + 3), touched.size());
    for (std::size_t c = touched.size(); c-- > 0;)
        rowStart[std::size_t(touched[c].second + 1)] = c;
    for (std::size_t k = rowStart.size() - 1; k-- > 0;)
        rowStart[k] = std::min(rowStart[k], rowStart[k + 1]);
    RunConversionRegion(nR + 2,
                        [&](int k)
                        {
                            const std::pair<int, int>* cells = touched.data();
                            BuildRow(radialNails, axialNails, cells + rowStart[std::size_t(k)],
                                     cells + rowStart[std::size_t(k) + 1], maxDistance, rows[std::size_t(k)]);
                        });
    adapter.changed = false;

    const ArdevalUtil::qnFieldCoordinateScaling& sa = adapter.grid.xScaling;
    const ArdevalUtil::qnFieldCoordinateScaling& sb = adapter.grid.yScaling;
    const float h = adapter.baseOffset;
    std::vector<qnvChangedCells> cells(static_cast<std::size_t>(std::max(sa.count, 0)));
    const auto nailsOfColumn = [&](int z)
    {
        std::vector<qnvProfileCrossing> crossings;
        ItemCells item(cells[std::size_t(z)]);
        qnvChangedCells& changedCells = item.cells;
        changedCells.reserve(static_cast<std::size_t>(std::max(sb.count, 0)));
        const float gA = sa.origin + float(z) * sa.spacing;
        for (int y = 0; y < sb.count; ++y)
        {
            const float lB = sb.origin + float(y) * sb.spacing;
            const float R = std::sqrt(lB * lB + gA * gA);
            const double j0 = std::floor((double(R) - 0.1 * sRa.spacing - sRa.origin) / sRa.spacing);
            const double j1 = std::floor((double(R) + 0.1 * sRa.spacing - sRa.origin) / sRa.spacing);
            if (!(j0 >= -1.0) || !(j1 <= double(nR)))
                throw misc::qnException(0,
                                        misc::qnstring(L"Invalid nailIndex in SubtractInvertedRotational_From3d_XNails"));
            crossings.clear();
            for (int j = int(j0); j <= int(j1); ++j)
                for (const ProfileSegment& s : rows[std::size_t(j + 1)])
                    if (CrossesRadius(s, R))
                        AppendCrossing(s, R, crossings);
            OrderProfileCrossings(crossings, tolerance, hiA);
            NailWriter<qnvListSurfaceAdapterS1> target(adapter, z, y, changedCells);
            // The stretches CollectAirStretches lists, cut as they are found.
            const auto cut = [&](const qnvProfileCrossing& start, const qnvProfileCrossing& c)
            {
                float from[3], to[3];
                if (R <= 1e-6f)
                {
                    from[0] = from[1] = to[0] = to[1] = 0.0f;
                    from[2] = 1.0f;
                    to[2] = -1.0f;
                }
                else
                {
                    from[0] = start.normal[1] * gA / R;
                    from[1] = start.normal[1] * lB / R;
                    from[2] = start.normal[0];
                    to[0] = c.normal[1] * gA / R;
                    to[1] = c.normal[1] * lB / R;
                    to[2] = c.normal[0];
                }
                from[2] = std::max(from[2], 0.0f);
                to[2] = std::min(to[2], 0.0f);
                target.Subtract(start.x - h, c.x - h, start.mark ? tolerance : -tolerance,
                                c.mark ? tolerance : -tolerance, from, to, start.stamp, c.stamp);
            };
            ForEachAirStretch(crossings, loA, hiA, sAx.spacing, cut);
        }
    };
    RunAndRaise(sa.count, nailsOfColumn,
                [&]
                {
                    for (const qnvChangedCells& c : cells)
                    {
                        if (c.empty())
                            continue;
                        adapter.changed = true;
                        MarkChangedCells(adapter.structure, c);
                    }
                    changed = adapter.changed;
                });
}
} // namespace Ardeval
