// Region queries, whole-stock reads and whole-field updates of the
// three-direction stock.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <misc/qnThreadParams.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ardeval
{
namespace
{
using V3 = math::TVector3<float>;

float Get(const V3& v, int a)
{
    return a == 0 ? v.x : a == 1 ? v.y : v.z;
}

// World to the frame of direction d: grid axes first, nail axis last, the
// nail coordinate relative to the field origin along d.
V3 ToFrame(const V3& v, int d, float origin)
{
    // With d = 0 and origin 10, the world point (13, 2, 5) becomes (2, 5, 3): y and z are the grid
    // axes and 13 - 10 is the nail height.
    return V3(Get(v, (d + 1) % 3), Get(v, (d + 2) % 3), Get(v, d) - origin);
}

// For directions, which have no position: the axes are permuted but the origin is not subtracted.
// Using ToFrame here would bend the axes of an oriented box.
V3 AxisToFrame(const V3& v, int d)
{
    return V3(Get(v, (d + 1) % 3), Get(v, (d + 2) % 3), Get(v, d));
}

// The exact reverse of ToFrame for the same d and origin: (2, 5, 3) with d = 0 and origin 10 goes
// back to (13, 2, 5).
V3 FromFrame(const V3& v, int d, float origin)
{
    float c[3];
    c[(d + 1) % 3] = v.x;
    c[(d + 2) % 3] = v.y;
    c[d] = v.z + origin;
    return V3(c[0], c[1], c[2]);
}

// Converting the two corners is enough, because a permutation and a shift keep min below max on
// each axis.
qnvAlignedBox3 ToFrame(const qnvAlignedBox3& box, int d, float origin)
{
    return qnvAlignedBox3(ToFrame(box.min, d, origin), ToFrame(box.max, d, origin));
}

// Meant for boxes with content; the callers test for an empty box before they convert.
qnvAlignedBox3 FromFrame(const qnvAlignedBox3& box, int d, float origin)
{
    return qnvAlignedBox3(FromFrame(box.min, d, origin), FromFrame(box.max, d, origin));
}

// The centre moves like a point, the axes turn like directions, and the extent stays, as it is
// measured along the box's own axes.
qnvBox3 ToFrame(const qnvBox3& box, int d, float origin)
{
    return qnvBox3(ToFrame(box.centre, d, origin), AxisToFrame(box.GetAxis(0), d),
                   AxisToFrame(box.GetAxis(1), d), AxisToFrame(box.GetAxis(2), d), box.extent);
}

// Touching counts as overlapping.
bool Overlap(const qnvAlignedBox3& a, const qnvAlignedBox3& b)
{
    return a.max.x >= b.min.x && b.max.x >= a.min.x && a.max.y >= b.min.y && b.max.y >= a.min.y &&
           a.max.z >= b.min.z && b.max.z >= a.min.z;
}

// A box of zero thickness is not inverted, so a flat region that only touches the stock is still
// queried.
bool Inverted(const qnvAlignedBox3& b)
{
    return b.max.x - b.min.x < 0.0f || b.max.y - b.min.y < 0.0f || b.max.z - b.min.z < 0.0f;
}

// The aligned bounds of the oriented box's overlap with `box`, clipped to it.
bool OverlapBounds(const qnvAlignedBox3& box, const qnvBox3& orientedBox, qnvAlignedBox3& result)
{
    // The aligned box is expressed as an oriented one with identity axes, so that the general
    // overlap routine can handle both.
    const qnvBox3 aligned(box, math::TMatrix3<float>::Identity());
    qnvAlignedBox3 inA, inB;
    if (!qnvBox3::GetOverlapBounds(aligned, orientedBox, inA, inB))
        return false;
    // The bounds come relative to the aligned box's centre and are moved back before clipping.
    // ShapeRegion passes the same object as box and result, so box must not be read after this
    // assignment.
    result =
        qnvAlignedBox3::Intersect(qnvAlignedBox3(inA.min + aligned.centre, inA.max + aligned.centre), box);
    // On false, result may hold an inverted box and must not be used.
    return !Inverted(result);
}

void Widen(qnvAlignedBox3& into, const qnvAlignedBox3& box)
{
    if (!box.IsEmpty())
        into.Merge(box);
}
} // namespace

// ---------------------------------------------------------------- regions

namespace
{
// Slots with box and oriented box: the box clipped to the stock box, and
// to the oriented box's overlap when the clipping changed it.
bool ShapeRegion(const qnvAlignedBox3& box, const qnvBox3& orientedBox, const qnvAlignedBox3& stock,
                 qnvAlignedBox3& region)
{
    // Stock x from 2 to 8 cuts a box from 0 to 10 down to 2 to 8. The part cut off may have held
    // most of the oriented box, so the overlap is then worked out again; a box wholly inside the
    // stock skips that work.
    region = qnvAlignedBox3::Intersect(box, stock);
    if (Inverted(region))
        return false;
    if (region != box)
        return OverlapBounds(region, orientedBox, region);
    region = box;
    return true;
}

// No enclosing box is given here, so the search starts from the whole stock box.
bool OrientedRegion(const qnvBox3& orientedBox, const qnvAlignedBox3& stock, qnvAlignedBox3& region)
{
    return OverlapBounds(stock, orientedBox, region);
}
} // namespace

namespace
{
// The thread's stock box: the field box (the per-thread box of the stock-wide
// structure follows the field box until cutting code narrows it).
qnvAlignedBox3 StockBox(const qnvWorkpiece& w)
{
    const qnvWorkpiece::Box& b = w.GetFieldBox();
    return qnvAlignedBox3(V3(b.min.x, b.min.y, b.min.z), V3(b.max.x, b.max.y, b.max.z));
}

// The fields a query asks, Z first, then Y, then X, each in its own frame.
class Fields
{
public:
    // Keeps references to the workpiece and the interleaving, so an instance must not outlive the
    // query that builds it.
    Fields(qnvExtFieldWorkpiece& w, const FieldInterleaving& interleaving)
        : m_w(w), m_interleaving(interleaving), m_all(w.IsAllDirections())
    {
        const qnvWorkpiece::Point o = w.GetFieldOrigin();
        m_origins[0] = o.x;
        m_origins[1] = o.y;
        m_origins[2] = o.z;
    }

    // Picks the ToFrame overload by type, so queries convert aligned and oriented boxes with the
    // same call.
    template <typename T> T Local(const T& box, int d) const { return ToFrame(box, d, m_origins[d]); }

    // Whether every field asked answers free; the first answer of material ends it.
    template <typename Query> bool AllFree(Query&& free) const
    {
        for (int d : {2, 1, 0})
        {
            // Z comes first in the list, so stopping here is enough when the stock has Z nails
            // only.
            if (d != 2 && !m_all)
                break;
            // One field reporting material settles the answer, so the remaining fields are not
            // asked.
            if (!free(m_w.GetNailGroups(d, m_interleaving), d))
                return false;
        }
        return true;
    }

    // The union of the fields' material bounds, back in world coordinates.
    template <typename Query> qnvAlignedBox3 Bounds(Query&& query) const
    {
        qnvAlignedBox3 result = qnvAlignedBox3::Empty();
        for (int d : {2, 1, 0})
        {
            if (d != 2 && !m_all)
                break;
            const qnvAlignedBox3 local = query(m_w.GetNailGroups(d, m_interleaving), d);
            // Boxes are united only after conversion to world coordinates, as each field orders
            // its axes differently.
            if (!local.IsEmpty())
                Widen(result, FromFrame(local, d, m_origins[d]));
        }
        return result;
    }

    // As Bounds for both boxes: each field answers in its own frame, so the
    // overlap bounds too come back to world coordinates before they are
    // united (united as they come, an X or Y field's box would mix axes).
    template <typename Query> qnvWorkpiece::BoxPair Pairs(Query&& query) const
    {
        qnvWorkpiece::BoxPair result(qnvAlignedBox3::Empty(), qnvAlignedBox3::Empty());
        for (int d : {2, 1, 0})
        {
            if (d != 2 && !m_all)
                break;
            const qnvWorkpiece::BoxPair local = query(m_w.GetNailGroups(d, m_interleaving), d);
            // The two boxes are tested separately, since one may be empty while the other is not.
            if (!local.first.IsEmpty())
                Widen(result.first, FromFrame(local.first, d, m_origins[d]));
            if (!local.second.IsEmpty())
                Widen(result.second, FromFrame(local.second, d, m_origins[d]));
        }
        return result;
    }

private:
    qnvExtFieldWorkpiece& m_w;
    const FieldInterleaving& m_interleaving;
    bool m_all;
    float m_origins[3];
};

using Groups = qnvNailGroupField2d<AirGroup>;
} // namespace

// True means that no material was found; false is the cautious answer that callers must treat as
// possible contact.
bool qnvExtFieldWorkpiece::IsBoxEmpty(const qnvAlignedBox3& box, const FieldInterleaving& interleaving)
{
    if (!Overlap(box, StockBox(*this)))
        return true;
    // During an interleaved pass the nail groups are not consulted and material is assumed, so a
    // true answer then comes only from the stock box test above.
    if (m_interleavedPass)
        return false;
    const Fields f(*this, interleaving);
    return f.AllFree([&](Groups& g, int d) { return g.IsBoxFree(f.Local(box, d)); });
}

bool qnvExtFieldWorkpiece::IsShapeEmpty(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                                        const FieldInterleaving& interleaving)
{
    qnvAlignedBox3 region;
    // Nothing of the shape lies within the stock box, so it is empty without asking any field.
    if (!ShapeRegion(box, orientedBox, StockBox(*this), region))
        return true;
    const Fields f(*this, interleaving);
    // Both shapes go along: the aligned region limits the search, while the oriented box describes
    // the space that is really asked about.
    return f.AllFree([&](Groups& g, int d)
                     { return g.IsBoxFree(f.Local(region, d), f.Local(orientedBox, d)); });
}

bool qnvExtFieldWorkpiece::IsOrientedBoxEmpty(const qnvBox3& orientedBox,
                                              const FieldInterleaving& interleaving)
{
    qnvAlignedBox3 region;
    if (!OrientedRegion(orientedBox, StockBox(*this), region))
        return true;
    const Fields f(*this, interleaving);
    return f.AllFree([&](Groups& g, int d)
                     { return g.IsBoxFree(f.Local(region, d), f.Local(orientedBox, d)); });
}

qnvAlignedBox3 qnvExtFieldWorkpiece::GetMaterialBoxInBox(const qnvAlignedBox3& box,
                                                         const FieldInterleaving& interleaving)
{
    // Unlike the shape queries, this one uses the stock box only to reject; the fields receive the
    // box unclipped.
    if (!Overlap(box, StockBox(*this)))
        return qnvAlignedBox3::Empty();
    const Fields f(*this, interleaving);
    return f.Bounds([&](Groups& g, int d) { return g.GetMaterialBounds(f.Local(box, d)); });
}

qnvAlignedBox3 qnvExtFieldWorkpiece::GetMaterialBox(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                                                    const FieldInterleaving& interleaving)
{
    qnvAlignedBox3 region;
    if (!ShapeRegion(box, orientedBox, StockBox(*this), region))
        return qnvAlignedBox3::Empty();
    const Fields f(*this, interleaving);
    return f.Bounds([&](Groups& g, int d)
                    { return g.GetMaterialBounds(f.Local(region, d), f.Local(orientedBox, d)); });
}

qnvAlignedBox3 qnvExtFieldWorkpiece::GetMaterialBoxInOrientedBox(const qnvBox3& orientedBox,
                                                                 const FieldInterleaving& interleaving)
{
    qnvAlignedBox3 region;
    if (!OrientedRegion(orientedBox, StockBox(*this), region))
        return qnvAlignedBox3::Empty();
    const Fields f(*this, interleaving);
    return f.Bounds([&](Groups& g, int d)
                    { return g.GetMaterialBounds(f.Local(region, d), f.Local(orientedBox, d)); });
}

// The first box of the pair bounds the material and the second the overlap, each united over the
// fields on its own. Both are empty when the shape misses the stock.
qnvWorkpiece::BoxPair qnvExtFieldWorkpiece::GetMaterialBoxes(const qnvAlignedBox3& box,
                                                             const qnvBox3& orientedBox,
                                                             const FieldInterleaving& interleaving)
{
    qnvAlignedBox3 region;
    if (!ShapeRegion(box, orientedBox, StockBox(*this), region))
        return BoxPair(qnvAlignedBox3::Empty(), qnvAlignedBox3::Empty());
    const Fields f(*this, interleaving);
    return f.Pairs([&](Groups& g, int d)
                   { return g.GetMaterialAndOverlapBounds(f.Local(region, d), f.Local(orientedBox, d)); });
}

qnvWorkpiece::BoxPair
qnvExtFieldWorkpiece::GetMaterialBoxesInOrientedBox(const qnvBox3& orientedBox,
                                                    const FieldInterleaving& interleaving)
{
    qnvAlignedBox3 region;
    if (!OrientedRegion(orientedBox, StockBox(*this), region))
        return BoxPair(qnvAlignedBox3::Empty(), qnvAlignedBox3::Empty());
    const Fields f(*this, interleaving);
    return f.Pairs([&](Groups& g, int d)
                   { return g.GetMaterialAndOverlapBounds(f.Local(region, d), f.Local(orientedBox, d)); });
}

// ---------------------------------------------------------------- whole-stock reads

float qnvExtFieldWorkpiece::GetVolume()
{
    // Cuts still waiting must reach the nails first, or the sum would count material already
    // removed.
    FlushPendingCuts();
    // Without crossing nails nothing tells where the material ends between
    // nails: each nail keeps its fixed cell.
    if (!m_allDirections)
        return static_cast<float>(qnvVolumeComputation::UpdateAndSum(m_volume[2], *m_surfaceZ));
    // The crossing surfaces are listed in the order of this direction's grid axes: X then Y for Z
    // nails, Y then Z for X nails, Z then X for Y nails. Keep that cyclic order when changing a
    // call.
    const double z = qnvVolumeComputation::UpdateAndSum(m_volume[2], *m_surfaceZ, {m_surfaceX.get(), m_surfaceY.get()});
    const double x = qnvVolumeComputation::UpdateAndSum(m_volume[0], *m_surfaceX, {m_surfaceY.get(), m_surfaceZ.get()});
    const double y = qnvVolumeComputation::UpdateAndSum(m_volume[1], *m_surfaceY, {m_surfaceZ.get(), m_surfaceX.get()});
    // Each direction measures the whole stock, so the results are averaged and not added up: 99,
    // 101 and 100 give 100. The sum stays in double until the end.
    return static_cast<float>((z + x + y) / 3.0);
}

void qnvExtFieldWorkpiece::GetStockBoundingBox(Point& min, Point& max)
{
    FlushPendingCuts();
    // Step 1 from 0 visits every nail.
    ComputeNailBoundingBox(min, max, 1, 0);
}

void qnvExtFieldWorkpiece::ComputeNailBoundingBox(Point& min, Point& max, int step, int start)
{
    // The limits start inverted so that the first height replaces them. They stay inverted when
    // the stock is not initialized or no visited nail holds material, which callers must be ready
    // for.
    min = Point(3e38f, 3e38f, 3e38f);
    max = Point(-3e38f, -3e38f, -3e38f);
    if (!m_initialized)
        return;
    Scaling s[3];
    GetFieldScaling(s[0], s[1], s[2]);
    const Point o = GetFieldOrigin();
    const float origins[3] = {o.x, o.y, o.z};
    // A step of zero or less would keep the inner loop from ending.
    step = std::max(1, step);
    for (int d = 0; d < 3; ++d)
    {
        if (d != 2 && !m_allDirections)
            continue;
        const qnvListSurface& surface = GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int i = 0; i < s[u].count; ++i)
        {
            // Only the second grid index is thinned out: step 4 from start 1 visits 1, 5, 9 and so
            // on in each row. Calls with starts 0 to 3 cover all nails between them.
            for (int j = start; j < s[v].count; j += step)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(i, j);
                if (nail == nullptr || nail->empty())
                    continue;
                float c[3];
                c[u] = float(i) * s[u].spacing + s[u].origin;
                c[v] = float(j) * s[v].spacing + s[v].origin;
                // The first and last elements are enough, as this relies on a nail's elements
                // being ordered by height.
                for (float h : {nail->front().height, nail->back().height})
                {
                    // Heights are relative to the field origin: origin -10 and height 4 give -6.
                    c[d] = origins[d] + h;
                    min.Set(std::min(min.x, c[0]), std::min(min.y, c[1]), std::min(min.z, c[2]));
                    max.Set(std::max(max.x, c[0]), std::max(max.y, c[1]), std::max(max.z, c[2]));
                }
            }
        }
    }
}

qnvWorkpiece::Box qnvExtFieldWorkpiece::GetFullRangeBox() const
{
    float lo[3], hi[3];
    for (int d = 0; d < 3; ++d)
    {
        // One direction without a default range makes the whole result a zero-size box at the
        // world origin.
        if (!GetSurface(d).GetDefaultNailRange(lo[d], hi[d]))
            return Box(Point(0.0f, 0.0f, 0.0f), Point(0.0f, 0.0f, 0.0f));
        if (hi[d] < lo[d])
            std::swap(lo[d], hi[d]);
    }
    return Box(Point(lo[0], lo[1], lo[2]), Point(hi[0], hi[1], hi[2]));
}

float qnvExtFieldWorkpiece::GetHeightAt(float x, float y)
{
    const Point o = GetFieldOrigin();
    const Scaling& sx = GetXYScalings()[0];
    const Scaling& sy = GetXYScalings()[1];
    // A count of nails has one gap fewer: 101 nails over a length of 100 are 1 apart.
    const float spacingX = sx.length / float(sx.count - 1), spacingY = sy.length / float(sy.count - 1);
    // Picks the nearest nail: at spacing 1, an offset of 2.6 gives floor(3.1) = 3 and 2.4 gives
    // floor(2.9) = 2.
    const float fi = std::floor((x - o.x) / spacingX + 0.5f), fj = std::floor((y - o.y) / spacingY + 0.5f);
    // The negated comparison also catches NaN. Converting such a value, or one beyond the int
    // range, to int would be undefined.
    if (!(std::fabs(fi) < 2.0e9f) || !(std::fabs(fj) < 2.0e9f))
        return -100.0f;
    // No bounds test is made here; a null nail is handled like an empty one, and both answer -100.
    const qnvSurfaceElementList* nail = m_surfaceZ->GetNail(static_cast<int>(fi), static_cast<int>(fj));
    if (nail == nullptr || nail->empty())
        return -100.0f;
    // The last element is the top of the uppermost material, so hollows below it do not matter.
    return o.z + nail->back().height;
}

qnvWorkpiece::Triangulation qnvExtFieldWorkpiece::GetSubVolumeAt(const Point& point)
{
    const qnvListSurface& z = *m_surfaceZ;
    const int edge = z.GetSubVolumeEdge();
    if (!m_initialized || edge <= 0)
        return Triangulation();
    const Point p = point - GetFieldBox().min;
    // Converts a distance into nail steps: 101 nails over a length of 50 make 2 per unit, so 12.5
    // is step 25. With an edge of 16, that falls in sub-volume 1.
    const float fi = float(z.GetCountU() - 1) / z.GetScalingU().length * p.x;
    const float fj = float(z.GetCountV() - 1) / z.GetScalingV().length * p.y;
    if (!(std::fabs(fi) < 2.0e9f) || !(std::fabs(fj) < 2.0e9f))
        return Triangulation();
    const int i = static_cast<int>(fi) / edge, j = static_cast<int>(fj) / edge;
    // Beyond the field a row index would alias a sub-volume of the next row.
    if (i < 0 || j < 0 || i >= z.GetSubVolumeCountU() || j >= z.GetSubVolumeCountV())
        return Triangulation();
    // Sub-volumes are numbered along U first: with 7 per row, i = 2 and j = 3 give 3 * 7 + 2 = 23.
    return GetTriangulationInWorld(j * z.GetSubVolumeCountU() + i);
}

qnvWorkpiece::SubVolumes qnvExtFieldWorkpiece::GetSubVolumes()
{
    // Waiting cuts are applied first, so that the sub-volumes handed out belong to the current
    // stock.
    FlushPendingCuts();
    return m_surfaceZ->GetSubVolumes();
}

namespace
{
// Visits cells, not distinct nails: a nail shared by several cells is visited once for each of
// them. The function passed in must therefore give the same result when applied repeatedly, as a
// minimum or a reset does; a counter or a sum would be wrong.
template <typename F> void ForEachElement(qnvListSurface& surface, F&& f)
{
    for (qnvSurfaceElementList* cell : surface.GetCells())
    {
        if (cell == nullptr)
            continue;
        for (qnvSurfaceElement& e : *cell)
            f(e);
    }
}
} // namespace

void qnvExtFieldWorkpiece::GetDeviationExtent(float& min, float& max)
{
    float lo = 3e38f, hi = -3e38f;
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface& surface = GetSurface(d);
        const float limit = surface.GetRange();
        ForEachElement(surface,
                       [&](const qnvSurfaceElement& e)
                       {
                           const std::int32_t word = e.vertexData.deviation;
                           // All bits set means that no deviation was stored; ResetDeviation
                           // writes this same word.
                           if (word == -1)
                               return;
                           // The value sits in the upper 25 bits. Shifting as unsigned brings
                           // zeros in from the top instead of copies of the sign bit.
                           const float value = UnpackCompactFloat(
                               static_cast<std::int32_t>(static_cast<std::uint32_t>(word) >> 7));
                           // Written as a negation so that NaN is dropped along with values at or
                           // above the surface's range.
                           if (!(value < limit))
                               return;
                           lo = std::min(lo, value);
                           hi = std::max(hi, value);
                       });
    }
    // Untouched start values mean that no element counted, and both results become 0 instead of an
    // inverted pair.
    if (lo == 3e38f || hi == -3e38f)
        min = max = 0.0f;
    else
    {
        min = lo;
        max = hi;
    }
}

void qnvExtFieldWorkpiece::ResetSurfaceMoves()
{
    ForEachActiveSurface([](qnvListSurface& s)
                         { ForEachElement(s, [](qnvSurfaceElement& e) { e.vertexData.ResetMove(); }); });
}

void qnvExtFieldWorkpiece::ResetDeviation()
{
    float notSet;
    const std::uint32_t allOnes = 0xFFFFFFFFu;
    // The all-ones pattern is a NaN as a float, so it is only carried as bits: SetDeviation copies
    // it back into an integer, which yields -1.
    std::memcpy(&notSet, &allOnes, sizeof notSet);
    SetDeviation(notSet);
}

void qnvExtFieldWorkpiece::SetDeviation(float value)
{
    // Elements store the deviation as an integer word, so the bits are copied once here and no
    // numeric conversion takes place.
    std::int32_t word;
    std::memcpy(&word, &value, sizeof word);
    // Every comparison pass after an update starts here: the walk over
    // millions of nails is split among the configured threads, so that it
    // does not stay serial while the pass around it runs on all of them. A
    // private nail has one cell, so no two threads write one; the sentinel
    // nails that many cells share are written once, after the loop.
    const int threads = omp_in_parallel() ? 1 : std::max(1, misc::qnOpenMPParams::GetThreadCount());
    ForEachActiveSurface(
        [&](qnvListSurface& s)
        {
            const std::vector<qnvListSurface::Cell>& cells = s.GetCells();
            const std::int64_t count = static_cast<std::int64_t>(cells.size());
            // At most the four sentinels per thread: nothing allocates in the region.
            std::vector<qnvSurfaceElementList*> shared;
            // With room for each thread's full list, the insert below cannot reallocate and so
            // cannot throw inside the parallel region.
            shared.reserve(4 * static_cast<std::size_t>(threads));
#pragma omp parallel num_threads(threads) if (threads > 1 && count >= 8192)
            {
                // Each thread gathers the shared nails it meets in a list of its own, which needs
                // no locking during the loop.
                qnvSurfaceElementList* seen[4] = {};
                std::size_t seenCount = 0;
#pragma omp for schedule(static) nowait
                for (std::int64_t k = 0; k < count; ++k)
                {
                    qnvSurfaceElementList* nail = cells[static_cast<std::size_t>(k)];
                    if (nail == nullptr)
                        continue;
                    // A private nail belongs to one cell and so to one thread, which may write it
                    // at once. Shared ones are only noted, because other threads may meet them at
                    // the same moment.
                    if (!s.IsSentinel(nail))
                    {
                        for (qnvSurfaceElement& e : *nail)
                            e.vertexData.deviation = word;
                    }
                    else if (std::find(seen, seen + seenCount, nail) == seen + seenCount && seenCount < 4)
                        seen[seenCount++] = nail;
                }
#pragma omp critical(qnvSetDeviationSentinels)
                // A thread merges its list as soon as its share of the loop is done; the barrier
                // at the end of the region still makes the list complete before it is read.
                shared.insert(shared.end(), seen, seen + seenCount);
            }
            // Several threads may have noted the same nail. It is then written more than once, but
            // with the same word and on one thread.
            for (qnvSurfaceElementList* nail : shared)
                for (qnvSurfaceElement& e : *nail)
                    e.vertexData.deviation = word;
        });
}

void qnvExtFieldWorkpiece::FreeMemory()
{
    ForEachActiveSurface([](qnvListSurface& s) { s.Free(); });
}
} // namespace Ardeval
