/*
 * Repairs places where three dexel fields over one grid disagree on whether a grid point lies in
 * material. The corner pass looks at single grid points next to a field's points and moves the
 * nearest points across; the nail pass walks whole nails plane by plane and corrects them by the
 * votes of the two crossing nails. Both run three times, with the fields changing roles, and edit
 * the fields in place, so later runs see earlier repairs. In the nail pass, one reading of the box
 * lets nails without conflict skip their walk and is refreshed after each real walk. Points moved
 * or inserted by a walk get height and normal from neighbouring crossings.
 */
#include <qnArdevalCore/triangulation/qnvDexelFieldCellHealer.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvHealStatistics.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvTangentLineCorner.h>

#include <cadcam/qnBoundingBox.h>
#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace Ardeval
{
namespace qnvDexelFieldCellHealer
{
namespace
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
// Stands for the distance to a point that does not exist: larger than any tolerance used here, yet
// still a finite float.
constexpr float kFar = 3e38f;

// The smallest shift used to put a point on one side of a coordinate: 1e-4 at v = 100. It stays
// well above float's relative resolution of about 1.2e-7, and FLT_MIN keeps it from being zero at
// v = 0.
float Step(float v)
{
    return std::max(std::fabs(v) * 1e-6f, FLT_MIN);
}

float HeightOn(std::int32_t k, const Scaling& s, float base)
{
    return Scaling::GetSignedOffset(k, s, base);
}

bool IsInitialPoint(const qnvSurfaceElement& e)
{
    return !e.vertexData.IsStampedByMove();
}

// Points left from the initial stock and points made by a move have separate tolerances.
float ToleranceOf(const qnvSurfaceElement& e, const HealOptions& o)
{
    return IsInitialPoint(e) ? o.initialPointTolerance : o.cutPointTolerance;
}

// Throws where there is no surface or no nail, so that code after it may use the nail's slot
// without a null test.
const qnvSurfaceElementList& ReadNailChecked(const qnvDexelFieldView& view, int i, int j)
{
    const qnvSurfaceElementList* nail = view.surface == nullptr ? nullptr : view.surface->GetNail(i, j);
    if (nail == nullptr)
        throw misc::qnException(0, L"Could not get dexel from dexelfield! Coordinates out of range!");
    return *nail;
}

// Index of the first point at or above v, which is also the number of points below v. The nail
// must be sorted by height.
std::size_t LowerBound(const qnvSurfaceElementList& nail, float v)
{
    return static_cast<std::size_t>(
        std::lower_bound(nail.begin(), nail.end(), v,
                         [](const qnvSurfaceElement& e, float h) { return e.height < h; }) -
        nail.begin());
}

// The points of one nail around a coordinate: below the last point under
// v, above the first at or over it. Absent outside the grid and on an empty
// nail (outside material, infinitely far).
struct NailRef
{
    qnvListSurface* surface = nullptr;
    qnvListSurface::Cell* slot = nullptr;
    int i = 0;
    int j = 0;
    // Index of the first point at or above the coordinate; it equals the size of the nail when
    // there is none.
    std::size_t above = 0;
    bool valid = false;

    const qnvSurfaceElementList& Nail() const { return **slot; }
    bool HasBelow() const { return valid && above > 0; }
    bool HasAbove() const { return valid && above < Nail().size(); }
    std::size_t Below() const { return above - 1; }
    // Points alternate, even indices entering material and odd ones leaving it. With heights {2,
    // 5, 8, 9}, v = 3 has point 0 below it and is inside; v = 6 has point 1 below it and is
    // outside. A point exactly at v counts as above.
    bool Inside() const { return HasBelow() && Below() % 2 == 0; }
    float DistanceBelow(float v) const { return HasBelow() ? std::fabs(Nail()[Below()].height - v) : kFar; }
    float DistanceAbove(float v) const { return HasAbove() ? std::fabs(Nail()[above].height - v) : kFar; }
    float Distance(float v) const { return std::min(DistanceBelow(v), DistanceAbove(v)); }
    // Must be called before a write: a sentinel list is not edited in place but replaced in the
    // slot by the one GetNailForWrite supplies. Nail() reads through the slot and so follows the
    // change.
    qnvSurfaceElementList& MakePrivate() const
    {
        if (surface->IsSentinel(*slot))
            *slot = surface->GetNailForWrite(i, j);
        return **slot;
    }
};

// Looks a nail up and searches it once. The stored index goes stale as soon as points are inserted
// in or erased from that nail, so a new reference is needed after such an edit.
NailRef MakeRef(const qnvDexelFieldView& view, int i, int j, float v)
{
    NailRef r;
    qnvListSurface* s = view.surface;
    if (s == nullptr || i < 0 || j < 0 || i >= s->GetCountU() || j >= s->GetCountV())
        return r;
    qnvListSurface::Cell* slot = s->GetNailSlot(i, j);
    if (slot == nullptr || *slot == nullptr || (*slot)->empty())
        return r;
    r.surface = s;
    r.slot = slot;
    r.i = i;
    r.j = j;
    r.above = LowerBound(**slot, v);
    r.valid = true;
    return r;
}

// Stage 0 fetches the nail's cell, 1 its list, 2 its first points; a
// position off the grid fetches nothing.
void PrefetchNail(const qnvDexelFieldView& view, int i, int j, int stage)
{
    const qnvListSurface* s = view.surface;
    if (s == nullptr || i < 0 || j < 0 || i >= s->GetCountU() || j >= s->GetCountV())
        return;
    const std::vector<qnvListSurface::Cell>& cells = s->GetCells();
    const std::size_t index = std::size_t(i) + std::size_t(j) * std::size_t(s->GetCountU());
    if (index >= cells.size())
        return;
    // Each stage reads what the one before it has fetched: stage 1 needs the cell's pointer, stage
    // 2 the list's own data. Called out of order they still work, but wait on memory.
    if (stage == 0)
    {
        __builtin_prefetch(&cells[index]);
        return;
    }
    const qnvSurfaceElementList* nail = cells[index];
    if (nail == nullptr)
        return;
    if (stage == 1)
        __builtin_prefetch(nail);
    else if (!nail->empty())
        __builtin_prefetch(nail->data());
}

qnvHealStatistics& Statistics()
{
    return GetHealStatistics();
}

// Switch and counters behind the Testing functions; the counters do not influence the healing.
std::atomic<bool> g_useVotes{true};
std::atomic<std::uint64_t> g_votesPassed{0};
std::atomic<std::uint64_t> g_walked{0};

// Flips the nail's state at v by moving the nearest point just past it. With v = 10 and points {4,
// 9.999}, v is outside; the exit moves to 10.00001 and v is inside. If the nearest point is
// farther away than its tolerance, nothing changes and the result is false.
bool MovePointAcross(const NailRef& ref, float v, const HealOptions& options)
{
    const float a = Step(v);
    const float dBelow = ref.DistanceBelow(v), dAbove = ref.DistanceAbove(v);
    if (!ref.HasBelow() && !ref.HasAbove())
        return false;
    // A tie goes to the point above, as in NearestOf.
    const bool useAbove = dAbove <= dBelow;
    const std::size_t index = useAbove ? ref.above : ref.Below();
    if ((useAbove ? dAbove : dBelow) > ToleranceOf(ref.Nail()[index], options))
        return false;
    // Taken after the tolerance test, so a refused move leaves a sentinel list in place.
    qnvSurfaceElementList& nail = ref.MakePrivate();
    if (!useAbove)
    {
        const float h = v + a;
        nail[index].height = h;
        // Points the moved one has overtaken are raised to the same height. This keeps the nail
        // sorted, which the binary searches depend on.
        for (std::size_t k = index + 1; k < nail.size() && nail[k].height < h; ++k)
            nail[k].height = h;
    }
    else
    {
        const float h = v - a;
        nail[index].height = h;
        for (std::size_t k = index; k-- > 0 && nail[k].height > h;)
            nail[k].height = h;
    }
    return true;
}

// Smallest, middle, largest distance: the largest keeps its state.
bool HealCorner(const NailRef& h, const NailRef& g, const NailRef& f, float x, float y, float z,
                const HealOptions& options)
{
    // All three nails already agree on this grid point, so it counts neither as healed nor as
    // failed.
    const bool sh = h.Inside(), sg = g.Inside(), sf = f.Inside();
    if (sh == sg && sg == sf)
        return true;
    struct Role
    {
        const NailRef* ref;
        float v;
        float distance;
        bool inside;
        int rank;
    };
    // Ties rank F above G above H.
    Role roles[3] = {{&h, x, h.Distance(x), sh, 0}, {&g, y, g.Distance(y), sg, 1}, {&f, z, f.Distance(z), sf, 2}};
    std::sort(roles, roles + 3, [](const Role& a, const Role& b)
              { return a.distance != b.distance ? a.distance < b.distance : a.rank < b.rank; });
    // The nail whose nearest point is farthest away decides. With H inside at distance 0.001, G
    // outside at 0.002 and F inside at 0.5, the answer is inside and only G is moved.
    const bool keep = roles[2].inside;
    for (int n = 0; n < 2; ++n)
    {
        if (roles[n].inside == keep)
            continue;
        // If the second move is refused, the first one remains in place.
        if (!MovePointAcross(*roles[n].ref, roles[n].v, options))
        {
            ++Statistics().failedCount;
            return false;
        }
    }
    ++Statistics().healedCount;
    return true;
}

// F walked along K on the grid (I, J); G along J on (K, I); H along I on (J, K).
struct Roles
{
    // The views are held by reference and must outlive this object. With F = Z the axes I, J, K
    // are x, y, z; with F = Y they are z, x, y; with F = X they are y, z, x. The cell ranges must
    // be passed in the same order.
    const qnvDexelFieldView& f;
    const qnvDexelFieldView& g;
    const qnvDexelFieldView& h;
    const Scaling& I() const { return f.first; }
    const Scaling& J() const { return f.second; }
    const Scaling& K() const { return g.first; }
};

// A range that lies off the grid can end up with begin past end, so callers test for empty
// afterwards.
RangeI Clamped(RangeI r, std::int32_t count)
{
    r.begin = std::max(r.begin, 0);
    r.end = std::min(r.end, count);
    return r;
}

// Visits the points of each F nail in the box and heals the two grid points that bound each
// point's cell. The result is false if one corner fails, but the remaining corners are still
// tried.
bool HealCornersOfField(const Roles& roles, RangeI ri, RangeI rj, RangeI rk, const HealOptions& options)
{
    ri = Clamped(ri, roles.f.first.count);
    rj = Clamped(rj, roles.h.first.count);
    rk = Clamped(rk, roles.g.first.count);
    if (ri.IsEmpty() || rj.IsEmpty() || rk.IsEmpty())
        return true;
    const Scaling &si = roles.I(), &sj = roles.J(), &sk = roles.K();
    const float baseF = roles.f.baseOffset;
    const float c0 = HeightOn(rk.begin, sk, baseF), c1 = HeightOn(rk.end, sk, baseF);
    bool result = true;
    for (std::int32_t i = ri.begin; i < ri.end; ++i)
    {
        // Adding the origin and taking it off again rounds the offset as the full coordinate would
        // be rounded, so it can differ from i * spacing in the last bits.
        const float x = (float(i) * si.spacing + si.origin) - si.origin;
        for (std::int32_t j = rj.begin; j < rj.end; ++j)
        {
            const float y = (float(j) * sj.spacing + sj.origin) - sj.origin;
            const qnvSurfaceElementList& initial = ReadNailChecked(roles.f, i, j);
            // Only narrows the search for the upper bound. The loop below starts at point 0, and
            // planes outside rk are dropped there.
            const std::size_t from = LowerBound(initial, c0);
            const std::size_t bound = static_cast<std::size_t>(
                std::upper_bound(initial.begin() + static_cast<std::ptrdiff_t>(from), initial.end(), c1,
                                 [](float h, const qnvSurfaceElement& e) { return h < e.height; }) -
                initial.begin());
            // Size and height are read through the slot on each pass, because healing a corner can
            // replace the nail's list or move its points.
            qnvListSurface::Cell* slot = roles.f.surface->GetNailSlot(i, j);
            for (std::size_t n = 0; n < bound && n < (*slot)->size(); ++n)
            {
                const float height = (**slot)[n].height;
                const float l = std::floor((height + baseF - sk.origin) / sk.spacing);
                // Written so that a NaN is skipped too. The bound lies inside the int32 range,
                // without which the cast below would be undefined.
                if (!(std::fabs(l) < 2e9f))
                    continue;
                const std::int32_t below = static_cast<std::int32_t>(l);
                // The grid planes at the lower and upper end of the point's cell. With spacing 0.5
                // and 1.3 above the origin, 2.6 floors to 2, so planes 2 and 3 are tried.
                for (std::int32_t plane = below; plane <= below + 1; ++plane)
                {
                    if (!rk.Contains(plane))
                        continue;
                    ++Statistics().healAttempts;
                    const float z = (float(plane) * sk.spacing + sk.origin) - sk.origin;
                    // The three references are made anew for each corner, since healing the corner
                    // before may have moved points on the same nails.
                    const NailRef h = MakeRef(roles.h, j, plane, x);
                    const NailRef g = MakeRef(roles.g, plane, i, y);
                    const NailRef f = MakeRef(roles.f, i, j, z);
                    result = HealCorner(h, g, f, x, y, z, options) && result;
                }
            }
        }
    }
    return result;
}

// ---------------------------------------------------------------- nail pass

struct PlaneState
{
    float z = 0.0f;
    NailRef h;
    NailRef g;
    NailRef f;
    // What H and G together say about the grid point. The two votes cannot both be true; both are
    // false when H and G contradict each other firmly or are both loose.
    bool insideVote = false;
    bool outsideVote = false;
    bool fInside = false;
    // H and G disagree, but at least one of them has a point close enough to be moved.
    bool crossingConflict = false;
    bool belowInCell = false;
    bool aboveInCell = false;
    // The crossing nail's interval or gap at this point spans a single grid plane, so it may be
    // removed instead of changing F.
    bool thinH = false;
    bool thinG = false;

    // Without a vote there is no conflict, whatever F says.
    bool Conflict() const { return (insideVote && !fInside) || (outsideVote && fInside); }
};

struct Nearest
{
    // The defaults describe an empty nail: firmly outside, with no point near.
    float distance = kFar;
    bool firm = true;
};

Nearest NearestOf(const NailRef& r, float v, const HealOptions& options)
{
    Nearest n;
    const float dBelow = r.DistanceBelow(v), dAbove = r.DistanceAbove(v);
    if (!r.HasBelow() && !r.HasAbove())
        return n;
    const bool below = r.HasBelow() && dBelow < dAbove;
    const std::size_t index = below ? r.Below() : r.above;
    n.distance = below ? dBelow : dAbove;
    // Firm means that the nearest point is too far away for its tolerance to reach the coordinate,
    // so the state there is not in doubt.
    n.firm = n.distance > ToleranceOf(r.Nail()[index], options);
    return n;
}

// Whether the interval around the coordinate crosses exactly one grid plane
// of the axis (the nail's heights against its base).
bool CrossesOnePlane(const NailRef& r, const Scaling& axis, float base)
{
    if (!r.HasBelow() || !r.HasAbove())
        return false;
    const std::int32_t lo = Scaling::GetFloorIndex(r.Nail()[r.Below()].height, axis.spacing, axis.origin - base);
    const std::int32_t hi = Scaling::GetFloorIndex(r.Nail()[r.above].height, axis.spacing, axis.origin - base);
    // INT_MAX is ruled out first because lo + 1 would overflow. With spacing 1, heights 2.8 and
    // 3.2 floor to 2 and 3 and cross one plane; 2.8 and 4.1 give 2 and 4 and do not.
    return lo != INT_MAX && lo + 1 == hi;
}

// Walks one nail of F along its planes and edits it, and in some cases the crossing nails too.
// Walk sets m_slot, so the private methods that use the slot may run only from there.
class NailWalker
{
public:
    NailWalker(const Roles& roles, const HealOptions& options, std::int32_t i, std::int32_t j)
        : m_roles(roles), m_options(options), m_i(i), m_j(j),
          m_x(HeightOn(i, roles.I(), roles.h.baseOffset)), m_y(HeightOn(j, roles.J(), roles.g.baseOffset))
    {
    }

    // Collects all that the walk needs to know about plane k and changes nothing. The references
    // in the result hold until one of those nails gains or loses points.
    PlaneState Analyse(std::int32_t k) const
    {
        const Scaling& sk = m_roles.K();
        const float baseF = m_roles.f.baseOffset;
        PlaneState s;
        s.z = HeightOn(k, sk, baseF);
        const float zBelow = HeightOn(k - 1, sk, baseF), zAbove = HeightOn(k + 1, sk, baseF);
        // The crossing nails of successive planes lie far apart in memory:
        // waiting on them dominates the walk, so they are fetched ahead.
        static constexpr std::int32_t kAhead[3] = {32, 16, 6};
        // For the nail at plane 40 the cell is fetched at k = 8, the list at k = 24 and the points
        // at k = 34, so each stage has time to arrive before the next reads it.
        for (int stage = 0; stage < 3; ++stage)
        {
            PrefetchNail(m_roles.h, m_j, k + kAhead[stage], stage);
            PrefetchNail(m_roles.g, k + kAhead[stage], m_i, stage);
        }
        s.h = MakeRef(m_roles.h, m_j, k, m_x);
        s.g = MakeRef(m_roles.g, k, m_i, m_y);
        s.f = MakeRef(m_roles.f, m_i, m_j, s.z);
        const Nearest nh = NearestOf(s.h, m_x, m_options), ng = NearestOf(s.g, m_y, m_options);
        const bool hIn = s.h.Inside(), gIn = s.g.Inside();
        const bool hLoose = !nh.firm, gLoose = !ng.firm;
        // A firm nail carries the vote if the other one agrees or is loose. H firmly inside and G
        // loosely outside votes inside; H firmly inside and G firmly outside gives no vote.
        // BoxVotes::Conflicts must apply the same rule.
        s.insideVote = (hIn && nh.firm && (gIn || gLoose)) || (hLoose && gIn && ng.firm);
        s.outsideVote = (!hIn && nh.firm && (!gIn || gLoose)) || (hLoose && !gIn && ng.firm);
        s.crossingConflict = hIn != gIn && (hLoose || gLoose);
        s.fInside = s.f.Inside();
        // The point below lies in [z(k-1), z), the one above in [z, z(k+1)). These tests decide
        // whether a repair moves existing points or inserts new ones.
        s.belowInCell = s.f.HasBelow() && s.f.Nail()[s.f.Below()].height >= zBelow;
        s.aboveInCell = s.f.HasAbove() && s.f.Nail()[s.f.above].height < zAbove;
        const bool hNear = nh.distance <= m_roles.I().spacing, gNear = ng.distance <= m_roles.J().spacing;
        // When H and G disagree, at most one is marked thin, and G is looked at only if H has no
        // point near or lacks one on either side. When they agree, both must be thin or neither is
        // marked.
        if (hIn != gIn)
        {
            if (hNear && s.h.HasBelow() && s.h.HasAbove())
                s.thinH = CrossesOnePlane(s.h, m_roles.I(), m_roles.h.baseOffset);
            else if (gNear && s.g.HasBelow() && s.g.HasAbove())
                s.thinG = CrossesOnePlane(s.g, m_roles.J(), m_roles.g.baseOffset);
        }
        else if (hNear && gNear && s.h.HasBelow() && s.h.HasAbove() && s.g.HasBelow() && s.g.HasAbove())
        {
            const bool both = CrossesOnePlane(s.h, m_roles.I(), m_roles.h.baseOffset) &&
                              CrossesOnePlane(s.g, m_roles.J(), m_roles.g.baseOffset);
            s.thinH = s.thinG = both;
        }
        return s;
    }

    // Returns the nail's point count after the walk.
    std::size_t Walk(RangeI rk)
    {
        ++Statistics().longAttempts;
        qnvListSurface* surface = m_roles.f.surface;
        // Called for its exception: past this line the slot can be used without a test.
        ReadNailChecked(m_roles.f, m_i, m_j);
        m_slot = surface->GetNailSlot(m_i, m_j);
        // Entries and exits must pair up, so an odd nail loses one of its end points. An entry's
        // normal points down the nail and an exit's up: front 0.2 and back 1 erases the front,
        // front -1 and back -0.5 erases the back.
        if ((*m_slot)->size() % 2 != 0)
        {
            const qnvSurfaceElementList& nail = **m_slot;
            const bool first = nail.back().vertexData.normal[2] > -nail.front().vertexData.normal[2];
            qnvNailElementRange range;
            range.first = range.last = first ? 0 : nail.size() - 1;
            range.surface = surface;
            range.cell = m_slot;
            EraseNailElements(range);
        }
        const std::int32_t count = m_roles.K().count;
        // A conflict on the first or last plane may continue beyond the box, so the walk is
        // extended to that end of the nail.
        if (rk.begin != 0 && Analyse(rk.begin).Conflict())
            rk.begin = 0;
        if (rk.end != count && rk.end > 0 && Analyse(rk.end - 1).Conflict())
            rk.end = count;
        bool changed = false;
        bool previousRepaired = false;
        if (rk.IsEmpty())
            return (*m_slot)->size();
        PlaneState state = Analyse(rk.begin);
        const float half = m_roles.K().spacing / 2.0f;
        for (std::int32_t k = rk.begin; k < rk.end; ++k)
        {
            const bool conflict = state.Conflict();
            const bool thin = state.thinH || state.thinG;
            // With a conflict, a thin crossing nail is trimmed and F is left alone; otherwise F is
            // repaired. Right after a repaired plane, a thin one without conflict gets both, which
            // carries the repair on across the sliver.
            const bool removeSlivers = thin && (conflict || previousRepaired);
            const bool repair = (conflict && !thin) || (!conflict && previousRepaired && thin);
            std::ptrdiff_t lowerMoved = -1, upperMoved = -1;
            if (repair)
            {
                qnvSurfaceElementList& nail = MakePrivate();
                // Removing the points on both sides flips the state at the plane. Heights {2, 5,
                // 5.4, 9} with spacing 1 and the plane at 5.2 become {2, 9}, and the plane is now
                // inside.
                if (state.belowInCell && state.aboveInCell)
                {
                    qnvNailElementRange range;
                    range.first = state.f.Below();
                    range.last = state.f.above;
                    range.surface = surface;
                    range.cell = m_slot;
                    EraseNailElements(range);
                }
                else if (state.belowInCell)
                {
                    // Moving the lower point half a cell past the plane flips the state as well.
                    // No point lies in the cell above, so the order is kept.
                    nail[state.f.Below()].height = state.z + half;
                    upperMoved = std::ptrdiff_t(state.f.Below());
                }
                else if (state.aboveInCell)
                {
                    nail[state.f.above].height = state.z - half;
                    lowerMoved = std::ptrdiff_t(state.f.above);
                }
                else
                {
                    // No point is near, so a pair is inserted half a cell to either side. If F was
                    // outside, this adds an entry and an exit around the plane; if it was inside,
                    // an exit and an entry cut a gap.
                    const std::size_t at = LowerBound(nail, state.z);
                    const float n = state.fInside ? 1.0f : -1.0f;
                    qnvSurfaceElement lower = NewPoint(state.z - half, n);
                    qnvSurfaceElement upper = NewPoint(state.z + half, -n);
                    nail.insert(nail.begin() + std::ptrdiff_t(at), {lower, upper});
                    lowerMoved = std::ptrdiff_t(at);
                    upperMoved = std::ptrdiff_t(at + 1);
                }
                // F's reference is rebuilt because the repair has changed its points; those of H
                // and G are still valid here.
                if (state.crossingConflict)
                    HealCorner(state.h, state.g, MakeRef(m_roles.f, m_i, m_j, state.z), m_x, m_y, state.z,
                               m_options);
                previousRepaired = true;
                changed = true;
            }
            else
                previousRepaired = false;
            if (removeSlivers)
            {
                if (state.thinH)
                    EraseAround(state.h);
                if (state.thinG)
                    EraseAround(state.g);
            }
            PlaneState next;
            bool adjustUpper = upperMoved >= 0;
            if (k + 1 < rk.end)
            {
                next = Analyse(k + 1);
                // If the next plane needs the same change, its repair will move or remove the
                // upper point again, so placing it exactly now would be wasted.
                if (next.Conflict() && next.fInside == state.fInside)
                    adjustUpper = false;
            }
            // The lower point lies in cell k - 1, the upper one in cell k. Adjusting keeps a point
            // in its cell and the count unchanged, so the next plane's state, already read above,
            // stays valid.
            if (lowerMoved >= 0)
                AdjustPointBySections(std::size_t(lowerMoved), k - 1);
            if (adjustUpper)
                AdjustPointBySections(std::size_t(upperMoved), k);
            state = next;
        }
        if (changed)
            ++Statistics().longHealedCount;
        return (*m_slot)->size();
    }

private:
    // Makes a point with a normal straight along the nail and neutral attributes. They last only
    // if AdjustPointBySections is not run on the point or finds no neighbour for it.
    static qnvSurfaceElement NewPoint(float height, float normal)
    {
        qnvSurfaceElement e;
        e.height = height;
        e.vertexData.deviation = -1;
        e.vertexData.normal[0] = 0.0f;
        e.vertexData.normal[1] = 0.0f;
        e.vertexData.normal[2] = normal;
        e.vertexData.stamp = 0;
        e.vertexData.chunkId = -1;
        e.vertexData.flag0 = 0;
        e.vertexData.flag1 = 1;
        e.vertexData.flag2 = 0;
        e.vertexData.auxId = -1;
        e.SetUserValue(0);
        return e;
    }

    qnvSurfaceElementList& MakePrivate()
    {
        qnvListSurface* surface = m_roles.f.surface;
        if (surface->IsSentinel(*m_slot))
            *m_slot = surface->GetNailForWrite(m_i, m_j);
        return **m_slot;
    }

    // Erasing the two points around the coordinate flips the crossing nail's state there. With a
    // point missing on either side nothing is erased, as a single removal would break the pairing.
    static void EraseAround(const NailRef& r)
    {
        if (!r.HasBelow() || !r.HasAbove())
            return;
        qnvNailElementRange range;
        range.first = r.Below();
        range.last = r.above;
        range.surface = r.surface;
        range.cell = r.slot;
        EraseNailElements(range);
    }

    enum class Search
    {
        Up,
        Down
    };

    // The lowest exit (up) or the highest entry (down) of the cell [start,
    // end) of the nail, widened by the cut-point tolerance; -1 for none.
    static std::ptrdiff_t FindCrossing(const qnvSurfaceElementList* nail, Search search, float start, float end,
                                       float tolerance)
    {
        if (nail == nullptr || nail->empty())
            return -1;
        if (search == Search::Up)
        {
            // An even index is an entry, so the search steps on to the exit after it. For heights
            // {1, 3, 3.5, 6}, the cell [2, 4) and no tolerance, going up finds index 1 (3) and
            // going down finds index 2 (3.5).
            std::size_t k = LowerBound(*nail, start - tolerance);
            if (k % 2 == 0)
                ++k;
            return k < nail->size() && (*nail)[k].height < end + tolerance ? std::ptrdiff_t(k) : -1;
        }
        std::ptrdiff_t k = std::ptrdiff_t(LowerBound(*nail, end + tolerance)) - 1;
        // The test for k >= 0 is needed because -1 % 2 is -1 in C++, which would count as odd.
        if (k >= 0 && k % 2 != 0)
            --k;
        return k >= 0 && (*nail)[std::size_t(k)].height >= start - tolerance ? k : -1;
    }

    struct Neighbour
    {
        // When this is false the other members hold defaults and must not be used.
        bool found = false;
        Util::SectionPoint point;
        float normal[3] = {0.0f, 0.0f, 0.0f};
    };

    // A crossing on a nail of F (i', j') in the section across the axis of
    // `across` (0 I, 1 J).
    Neighbour FromF(int across, std::int32_t i, std::int32_t j, Search search, std::int32_t k) const
    {
        Neighbour n;
        const qnvDexelFieldView& f = m_roles.f;
        // The index may lie one step outside the box being healed. A null list counts as no
        // crossing in FindCrossing.
        const qnvSurfaceElementList* nail = f.surface->GetNail(i, j);
        const std::ptrdiff_t at = FindCrossing(nail, search, HeightOn(k, m_roles.K(), f.baseOffset),
                                               HeightOn(k + 1, m_roles.K(), f.baseOffset),
                                               m_options.cutPointTolerance);
        if (at < 0)
            return n;
        const qnvSurfaceElement& e = (*nail)[std::size_t(at)];
        const Scaling& s = across == 0 ? m_roles.I() : m_roles.J();
        n.found = true;
        n.point.u = float(across == 0 ? i : j) * s.spacing + s.origin;
        n.point.v = f.baseOffset + e.height;
        n.point.nu = e.vertexData.normal[across];
        n.point.nv = e.vertexData.normal[2];
        n.point.attributes = e.vertexData;
        std::copy(e.vertexData.normal, e.vertexData.normal + 3, n.normal);
        return n;
    }

    // A crossing on a crossing nail: H (j, k') in section 1 (X cell c) or G
    // (k', i) in section 2 (Y cell c).
    Neighbour FromCrossing(int section, std::int32_t kPlane, Search search, std::int32_t c) const
    {
        Neighbour n;
        const qnvDexelFieldView& view = section == 1 ? m_roles.h : m_roles.g;
        const Scaling& along = section == 1 ? m_roles.I() : m_roles.J();
        const qnvSurfaceElementList* nail =
            section == 1 ? view.surface->GetNail(m_j, kPlane) : view.surface->GetNail(kPlane, m_i);
        const std::ptrdiff_t at = FindCrossing(nail, search, HeightOn(c, along, view.baseOffset),
                                               HeightOn(c + 1, along, view.baseOffset), m_options.cutPointTolerance);
        if (at < 0)
            return n;
        const qnvSurfaceElement& e = (*nail)[std::size_t(at)];
        const float* m = e.vertexData.normal;
        const Scaling& sk = m_roles.K();
        n.found = true;
        // On a crossing nail the parts are swapped: the point's height gives u, and the plane it
        // runs in gives v.
        n.point.u = view.baseOffset + e.height;
        n.point.v = float(kPlane) * sk.spacing + sk.origin;
        n.point.attributes = e.vertexData;
        // H's frame is (J, K, I), G's (K, I, J); into F's (I, J, K).
        if (section == 1)
        {
            n.point.nu = m[2];
            n.point.nv = m[1];
            n.normal[0] = m[2];
            n.normal[1] = m[0];
            n.normal[2] = m[1];
        }
        else
        {
            n.point.nu = m[2];
            n.point.nv = m[0];
            n.normal[0] = m[1];
            n.normal[1] = m[2];
            n.normal[2] = m[0];
        }
        // The attributes may later be copied into a point of F, so their normal must be in F's
        // frame too.
        std::copy(n.normal, n.normal + 3, n.point.attributes.normal);
        return n;
    }

    // Left or right neighbour of a point of the kind in the section, plane k.
    Neighbour FindNeighbour(int section, bool left, int kind, std::int32_t k) const
    {
        const std::int32_t own = section == 1 ? m_i : m_j;
        // Cell c lies between nails c and c + 1. For nail 5 the left side uses cell 4 and nail 4,
        // the right side cell 5 and nail 6.
        const std::int32_t cell = left ? own - 1 : own;
        const std::int32_t other = left ? own - 1 : own + 1;
        const bool entry = kind == 0;
        // First the crossing nail at z_(k+1) for an entry, z_k for an exit,
        // searched down on the left and up on the right; last the other plane.
        const std::int32_t firstPlane = entry ? k + 1 : k, lastPlane = entry ? k : k + 1;
        const Search firstSearch = left ? Search::Down : Search::Up;
        const Search lastSearch = left ? Search::Up : Search::Down;
        Neighbour n = FromCrossing(section, firstPlane, firstSearch, cell);
        if (n.found)
            return n;
        // On the neighbouring F nail a point of the same kind is wanted: searching down yields an
        // entry, searching up an exit.
        const Search fSearch = entry ? Search::Down : Search::Up;
        n = section == 1 ? FromF(0, other, m_j, fSearch, k) : FromF(1, m_i, other, fSearch, k);
        if (n.found)
            return n;
        return FromCrossing(section, lastPlane, lastSearch, cell);
    }

    bool SetHeightWithinCell(std::size_t index, float height, const qnvVertexData& attributes, float lower,
                             float upper) const
    {
        // Brings the height back to F's base before comparing. An overshoot within the tolerance
        // is pulled into the cell, and at the top just under the end, as the cell excludes it. In
        // the cell [4, 5) with tolerance 0.01, 5.005 becomes about 4.999995 and 5.02 is refused.
        float h = height - m_roles.f.baseOffset;
        const float tolerance = m_options.cutPointTolerance;
        if (h < lower && lower - h <= tolerance)
            h = lower;
        if (h >= upper && h - upper <= tolerance)
            h = upper - Step(upper);
        // Written as a negated test so that a NaN height is refused too. On refusal the point
        // keeps both height and attributes.
        if (!(lower <= h && h < upper))
            return false;
        qnvSurfaceElement& e = (**m_slot)[index];
        e.height = h;
        e.vertexData = attributes;
        return true;
    }

    // The normals need not have unit length, but a null vector throws. The result is the larger,
    // the closer the two directions are.
    static float Cosine(const float a[3], const float b[3])
    {
        const float la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const float lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        if (la == 0.0f || lb == 0.0f)
            throw qncadcamException(cadcam::kCantNormalizeNullVector);
        return (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
    }

    void AdjustPointBySections(std::size_t index, std::int32_t k)
    {
        ++Statistics().normalAdjustAttempts;
        const int kind = int(index % 2);
        const Neighbour left1 = FindNeighbour(1, true, kind, k), right1 = FindNeighbour(1, false, kind, k);
        const Neighbour left2 = FindNeighbour(2, true, kind, k), right2 = FindNeighbour(2, false, kind, k);
        const bool both1 = left1.found && right1.found, both2 = left2.found && right2.found;
        bool firstIsOne = both1;
        // With both sections complete, the one whose two normals are more nearly parallel goes
        // first, as the surface bends less there.
        if (both1 && both2)
            firstIsOne = Cosine(left1.normal, right1.normal) > Cosine(left2.normal, right2.normal);
        const Scaling& sk = m_roles.K();
        const float lower = HeightOn(k, sk, m_roles.f.baseOffset), upper = HeightOn(k + 1, sk, m_roles.f.baseOffset);
        // Full coordinates with the origin, to match the section points; m_x and m_y are measured
        // from the base offsets and would not fit here.
        const float u1 = float(m_i) * m_roles.I().spacing + m_roles.I().origin;
        const float u2 = float(m_j) * m_roles.J().spacing + m_roles.J().origin;
        const auto tryPair = [&](const Neighbour& l, const Neighbour& r, float u, float across)
        {
            float height = 0.0f;
            qnvVertexData attributes;
            return Util::IntersectTangents(l.point, r.point, u, kind, m_options.cutPointTolerance, across,
                                           sk.spacing, height, attributes) &&
                   SetHeightWithinCell(index, height, attributes, lower, upper);
        };
        bool done = false;
        bool triedOne = false;
        if (firstIsOne)
        {
            triedOne = true;
            done = tryPair(left1, right1, u1, m_roles.I().spacing);
        }
        if (!done && both2)
            done = tryPair(left2, right2, u2, m_roles.J().spacing);
        // Reached when section 2 was preferred but gave no usable height.
        if (!done && both1 && !triedOne)
            done = tryPair(left1, right1, u1, m_roles.I().spacing);
        if (!done)
        {
            const Neighbour* ones[4] = {&left1, &right1, &left2, &right2};
            for (int q = 0; q < 4 && !done; ++q)
            {
                const Neighbour& n = *ones[q];
                if (!n.found)
                    continue;
                const float u = q < 2 ? u1 : u2;
                const Util::SectionPoint& b = n.point;
                float estimate = 0.0f;
                // A normal straight along the nail means a level tangent, so the neighbour's
                // height is used as it is. This test also keeps a null nu out of the division
                // below.
                if (std::fabs(b.nu) <= 1e-6f)
                    estimate = b.v;
                else if (std::fabs(b.nv / b.nu) <= 1e-6f)
                    continue;
                else
                    estimate = b.v - (u - b.u) * b.nu / b.nv;
                // The height where the neighbour's tangent meets this nail. A neighbour at u = 0,
                // v = 5 with normal (0.6, 0.8) gives 5 - 0.6 / 0.8 = 4.25 at u = 1. If that is
                // outside the cell, the next neighbour is tried.
                done = SetHeightWithinCell(index, estimate, b.attributes, lower, upper);
            }
        }
        if (!done)
        {
            const Neighbour* ones[4] = {&left1, &right1, &left2, &right2};
            // No height fitted the cell: the point stays where it is and takes the attributes of
            // the first neighbour found.
            for (const Neighbour* n : ones)
                if (n->found)
                {
                    (**m_slot)[index].vertexData = n->point.attributes;
                    done = true;
                    break;
                }
            if (!done)
                return;
        }
        ++Statistics().normalAdjustedCount;
    }

    const Roles& m_roles;
    const HealOptions& m_options;
    std::int32_t m_i;
    std::int32_t m_j;
    // The nail's place on the height scales of H and G, ready for searching the crossing nails.
    float m_x;
    float m_y;
    qnvListSurface::Cell* m_slot = nullptr;
};

struct NailSummary
{
    std::size_t count = 0;
    float length = 0.0f;
};

NailSummary Summarise(const qnvSurfaceElementList& nail)
{
    NailSummary s;
    s.count = nail.size();
    // Sums the stretches of material, so heights {1, 3, 5, 6} give 3. The unpaired last point of
    // an odd nail is ignored.
    for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
        s.length += nail[k + 1].height - nail[k].height;
    return s;
}

// The votes of a box read once: for every grid point of the box and each
// field, whether the field's nail places the point in material and whether
// its nearest point lies within its tolerance. These are all a plane's
// conflict test reads, so a nail with an even count and no conflict at any
// plane of the box can be counted as walked without its per-plane searches:
// its walk would change nothing. A box whose nails each keep one state
// between its end planes, all the same, needs no bits: every nail passes.
// After a walk that may have edited nails, the walked nail and its crossing
// nails through the box are read again.
class BoxVotes
{
public:
    // The fields by nail axis: 0 X, 1 Y, 2 Z.
    BoxVotes(const CellRange& cells, const qnvDexelFieldView& viewZ, const qnvDexelFieldView& viewY,
             const qnvDexelFieldView& viewX, const HealOptions& options)
        : m_views{&viewX, &viewY, &viewZ}, m_options(options)
    {
        // The walk measures each axis on the view that plays the role
        // crossing it; the box is voted only where those agree.
        m_axes[0] = &viewZ.first;
        m_axes[1] = &viewX.first;
        m_axes[2] = &viewY.first;
        // Each axis is described by two views. If they differ, the box stays unusable and its
        // nails are walked without votes.
        if (*m_axes[0] != viewY.second || *m_axes[1] != viewZ.second || *m_axes[2] != viewX.second)
            return;
        if (viewX.surface == nullptr || viewY.surface == nullptr || viewZ.surface == nullptr)
            return;
        std::size_t points = 1;
        for (int a = 0; a < 3; ++a)
        {
            m_box[a] = Clamped(cells[std::size_t(a)], m_axes[a]->count);
            if (m_box[a].IsEmpty())
                return;
            m_n[a] = std::size_t(m_box[a].end - m_box[a].begin);
            points *= m_n[a];
        }
        // One byte per grid point, with z running fastest: a box of 4 x 3 x 5 points has strides
        // 15, 5 and 1.
        m_stride[0] = m_n[1] * m_n[2];
        m_stride[1] = m_n[2];
        m_stride[2] = 1;
        for (int a = 0; a < 3; ++a)
        {
            m_heights[a].resize(m_n[a]);
            // The same heights that Analyse computes for F's nail and the crossing nails, so both
            // compare a point against equal numbers.
            for (std::size_t t = 0; t < m_n[a]; ++t)
                m_heights[a][t] = HeightOn(m_box[a].begin + std::int32_t(t), *m_axes[a], m_views[a]->baseOffset);
        }
        int state = -1;
        bool uniform = true;
        for (int a = 0; a < 3; ++a)
        {
            const int p = (a + 1) % 3, q = (a + 2) % 3;
            for (std::int32_t u = m_box[p].begin; u < m_box[p].end; ++u)
                for (std::int32_t w = m_box[q].begin; w < m_box[q].end; ++w)
                {
                    // A missing nail throws in the walk: the plain walk reaches
                    // it. On a nail out of order (or with a NaN height) a cursor
                    // and the walk's searches may disagree: walked plainly too.
                    const qnvSurfaceElementList* nail = m_views[a]->surface->GetNail(u, w);
                    if (nail == nullptr)
                        return;
                    const int s = UniformState(*nail, a);
                    if (s == kOutOfOrder)
                        return;
                    // Uniform needs the same single state on each nail of all three fields and an
                    // even count, because the walk would alter an odd nail. Once false it stays
                    // false.
                    uniform = uniform && s >= 0 && nail->size() % 2 == 0 && (state == -1 || s == state);
                    state = s;
                }
        }
        m_allQuiet = uniform;
        // A uniform box needs no bytes, so its size does not matter; other boxes are voted on up
        // to the limit.
        m_usable = m_allQuiet || points <= kMaxPoints;
        if (m_allQuiet || !m_usable)
            return;
        m_bits.assign(points, 0);
        for (int a = 0; a < 3; ++a)
        {
            const int p = (a + 1) % 3, q = (a + 2) % 3;
            for (std::int32_t u = m_box[p].begin; u < m_box[p].end; ++u)
                for (std::int32_t w = m_box[q].begin; w < m_box[q].end; ++w)
                    Sweep(a, u, w);
        }
        // Three fields with two bits each give 64 possible bytes. Their answers are worked out
        // once per rotation, which leaves Quiet one lookup per plane.
        for (int b = 0; b < 64; ++b)
            for (int r = 0; r < 3; ++r)
                m_conflict[r][b] = Conflicts(r, std::uint8_t(b));
    }

    bool Usable() const { return m_usable; }
    bool AllQuiet() const { return m_allQuiet; }

    // Whether walking F's nail (i, j) of rotation r (0: F = Z, 1: F = Y, 2:
    // F = X) would change nothing: an even count and no conflict at any
    // plane of the box.
    bool Quiet(int r, std::int32_t i, std::int32_t j, std::size_t count) const
    {
        // An odd nail must be walked because the walk erases a point from it, and bits from a nail
        // out of order cannot be relied on.
        if (count % 2 != 0 || m_outOfOrder)
            return false;
        if (m_allQuiet)
            return true;
        const Rotation& o = kRotations[r];
        const std::uint8_t* bits = m_bits.data() + Offset(o.h, i) + Offset(o.g, j);
        const std::size_t stride = m_stride[o.f];
        const bool* conflict = m_conflict[r];
        for (std::size_t t = 0; t < m_n[o.f]; ++t)
            if (conflict[bits[t * stride]])
                return false;
        return true;
    }

    // Reads again the nails a walk of F's nail (i, j) may have edited: the
    // nail itself and its crossing nails at the box's planes.
    void Refresh(int r, std::int32_t i, std::int32_t j)
    {
        if (m_allQuiet || m_outOfOrder)
            return;
        const Rotation& o = kRotations[r];
        Sweep(o.f, i, j);
        // A walk may have gone beyond the box, but the bytes cover just the box's planes, so no
        // others are read again.
        for (std::int32_t k = m_box[o.f].begin; k < m_box[o.f].end; ++k)
        {
            Sweep(o.h, j, k);
            Sweep(o.g, k, i);
        }
    }

private:
    // F, G, H by nail axis; the walk's axes I, J, K are H's, G's and F's.
    struct Rotation
    {
        int f;
        int g;
        int h;
    };
    // The rows must match the roles and rotation numbers in HealNails: row 0 is F = Z, G = Y, H =
    // X.
    static constexpr Rotation kRotations[3] = {{2, 1, 0}, {1, 0, 2}, {0, 2, 1}};
    // A byte per grid point: larger boxes (a large stock healed whole) are
    // walked plane by plane unless they pass whole.
    static constexpr std::size_t kMaxPoints = std::size_t(1) << 24;

    std::size_t Offset(int axis, std::int32_t index) const
    {
        return std::size_t(index - m_box[axis].begin) * m_stride[axis];
    }

    // The plane test of the walk on the bits: 2a in material, 2a + 1 loose.
    static bool Conflicts(int r, std::uint8_t b)
    {
        // Example for rotation 0: X and Y firmly inside set bits 0 and 2, Z outside sets none. The
        // byte is 5, the vote is inside, F disagrees, and that is a conflict.
        const Rotation& o = kRotations[r];
        const bool hIn = (b >> (2 * o.h)) & 1u, gIn = (b >> (2 * o.g)) & 1u, fIn = (b >> (2 * o.f)) & 1u;
        const bool hLoose = (b >> (2 * o.h + 1)) & 1u, gLoose = (b >> (2 * o.g + 1)) & 1u;
        const bool insideVote = (hIn && !hLoose && (gIn || gLoose)) || (hLoose && gIn && !gLoose);
        const bool outsideVote = (!hIn && !hLoose && (!gIn || gLoose)) || (hLoose && !gIn && !gLoose);
        return (insideVote && !fIn) || (outsideVote && fIn);
    }

    static bool InOrder(const qnvSurfaceElementList& nail)
    {
        // Equal heights are allowed. The negated comparison also turns down a NaN, and a lone
        // point is compared with itself for the same reason.
        for (std::size_t k = 0; k + 1 < nail.size(); ++k)
            if (!(nail[k].height <= nail[k + 1].height))
                return false;
        return nail.size() != 1 || nail[0].height == nail[0].height;
    }

    // 1 in material, 0 outside, at every plane of the box; -1 where a point
    // lies between the box's end planes; kOutOfOrder. Where every nail of
    // the three fields has one state all over the box, every vote (firm or
    // loose) names that state: no conflict anywhere. On an ordered nail the
    // points below a height are what a search finds, read in one pass with
    // the order.
    static constexpr int kOutOfOrder = -2;
    int UniformState(const qnvSurfaceElementList& nail, int a) const
    {
        const float v0 = m_heights[a].front(), v1 = m_heights[a].back();
        std::size_t below0 = 0, below1 = 0;
        bool ordered = true;
        float previous = -std::numeric_limits<float>::infinity();
        for (const qnvSurfaceElement& e : nail)
        {
            ordered = ordered && previous <= e.height;
            previous = e.height;
            below0 += e.height < v0 ? 1u : 0u;
            below1 += e.height < v1 ? 1u : 0u;
        }
        if (!ordered)
            return kOutOfOrder;
        // Equal counts below the first and last plane mean that no point lies between them, and an
        // odd count means inside. Heights {2, 5} with planes from 3 to 4 give 1; with planes from
        // 3 to 6 the counts are 1 and 2, and the result is -1.
        return below0 == below1 ? int(below0 % 2) : -1;
    }

    // The nail (u, w) of field a, its bits at every plane of the box as the
    // walk's references find them (a cursor in place of a search per plane).
    void Sweep(int a, std::int32_t u, std::int32_t w)
    {
        const int p = (a + 1) % 3, q = (a + 2) % 3;
        std::uint8_t* bits = m_bits.data() + Offset(p, u) + Offset(q, w);
        const std::size_t stride = m_stride[a];
        // Clears the two bits of field a and leaves the others: for a = 1 the mask is 0xF3.
        const std::uint8_t keep = std::uint8_t(~(3u << (2 * a)));
        const float* heights = m_heights[a].data();
        const qnvSurfaceElementList* list = m_views[a]->surface->GetNail(u, w);
        const std::size_t size = list == nullptr ? 0 : list->size();
        if (size == 0)
        {
            // Outside, infinitely far.
            for (std::size_t t = 0; t < m_n[a]; ++t)
                bits[t * stride] &= keep;
            return;
        }
        const qnvSurfaceElementList& nail = *list;
        // A walk's re-placed point may pass another in its cell: the rest
        // of the box is then walked plainly.
        if (!InOrder(nail))
        {
            // Set for good: from now on Quiet answers false, so the remaining nails of this box
            // are walked.
            m_outOfOrder = true;
            return;
        }
        std::size_t above = LowerBound(nail, heights[0]);
        for (std::size_t t = 0; t < m_n[a]; ++t)
        {
            const float v = heights[t];
            // The planes come in rising order, so the cursor moves forward and passes each point
            // at most once.
            while (above < size && nail[above].height < v)
                ++above;
            const bool hasBelow = above > 0, hasAbove = above < size;
            const float dBelow = hasBelow ? std::fabs(nail[above - 1].height - v) : kFar;
            const float dAbove = hasAbove ? std::fabs(nail[above].height - v) : kFar;
            // Ties and tolerance are handled as in NearestOf; a difference here would let the
            // votes pass a nail that its walk would change.
            const bool below = hasBelow && dBelow < dAbove;
            const float distance = below ? dBelow : dAbove;
            const bool loose = !(distance > ToleranceOf(nail[below ? above - 1 : above], m_options));
            const bool inside = hasBelow && (above - 1) % 2 == 0;
            bits[t * stride] = std::uint8_t((bits[t * stride] & keep) | (unsigned(inside) << (2 * a)) |
                                            (unsigned(loose) << (2 * a + 1)));
        }
    }

    const qnvDexelFieldView* m_views[3];
    const Scaling* m_axes[3] = {nullptr, nullptr, nullptr};
    // Held by reference, as are the views, so the options must outlive this object.
    const HealOptions& m_options;
    RangeI m_box[3];
    std::size_t m_n[3] = {0, 0, 0};
    std::size_t m_stride[3] = {0, 0, 0};
    std::vector<float> m_heights[3];
    std::vector<std::uint8_t> m_bits;
    bool m_conflict[3][64] = {};
    bool m_usable = false;
    bool m_outOfOrder = false;
    bool m_allQuiet = false;
};

// Runs over the F nails of the box and decides which to walk. With options.safe set, each nail is
// a candidate in one pass; without it, two sweeps pick just those that differ from the nail before
// them.
void HealNailsOfField(const Roles& roles, int rotation, RangeI ri, RangeI rj, RangeI rk, const HealOptions& options,
                      BoxVotes* votes)
{
    ri = Clamped(ri, roles.f.first.count);
    rj = Clamped(rj, roles.h.first.count);
    rk = Clamped(rk, roles.g.first.count);
    if (ri.IsEmpty() || rj.IsEmpty())
        return;
    const float spacing = roles.K().spacing;
    // Nails the votes pass are counted here and handed to the statistics
    // before any real walk, so that a walk that throws finds them counted.
    std::uint32_t passed = 0;
    // The statistics count a nail passed by the votes like a walked one, so the totals do not
    // depend on whether votes are used.
    const auto flush = [&]()
    {
        if (passed == 0)
            return;
        Statistics().longAttempts += passed;
        g_votesPassed.fetch_add(passed, std::memory_order_relaxed);
        passed = 0;
    };
    const auto visit = [&](std::int32_t i, std::int32_t j, std::size_t& previousCount, float& previousLength)
    {
        const NailSummary s = Summarise(ReadNailChecked(roles.f, i, j));
        // Without options.safe, a nail like its predecessor is skipped. With spacing 1 and two
        // points on both, lengths 10 and 11.5 differ by 1.5, within 2, so there is no walk; 10 and
        // 13 cause one. An odd count does so too.
        const bool walk = options.safe != 0 || s.count != previousCount || s.count % 2 != 0 ||
                          std::fabs(previousLength - s.length) > float(s.count) * spacing;
        std::size_t after = s.count;
        if (walk)
        {
            if (votes != nullptr && votes->Quiet(rotation, i, j, s.count))
                ++passed;
            else
            {
                flush();
                after = NailWalker(roles, options, i, j).Walk(rk);
                // The walk may have edited this nail and its crossing nails, which the coming
                // nails and the other two rotations will ask about.
                if (votes != nullptr)
                    votes->Refresh(rotation, i, j);
                g_walked.fetch_add(1, std::memory_order_relaxed);
            }
        }
        previousCount = after;
        previousLength = s.length;
    };
    if (options.safe != 0 && votes != nullptr && votes->AllQuiet())
    {
        // Every nail walked, none changed (the votes found every nail).
        passed = std::uint32_t(ri.end - ri.begin) * std::uint32_t(rj.end - rj.begin);
        flush();
        return;
    }
    for (std::int32_t i = ri.begin; i < ri.end; ++i)
    {
        std::size_t count = 0;
        // A count of 0 with an infinite length makes the first nail of each row a candidate, even
        // when it is empty.
        float length = kFar;
        for (std::int32_t j = rj.begin; j < rj.end; ++j)
            visit(i, j, count, length);
    }
    if (options.safe == 0)
        for (std::int32_t j = rj.begin; j < rj.end; ++j)
        {
            std::size_t count = 0;
            float length = kFar;
            for (std::int32_t i = ri.begin; i < ri.end; ++i)
                visit(i, j, count, length);
        }
    flush();
}

CellRange ClampedToViews(const CellRange& cells, const qnvDexelFieldView& z, const qnvDexelFieldView& x)
{
    return {Clamped(cells[0], z.first.count), Clamped(cells[1], z.second.count), Clamped(cells[2], x.second.count)};
}

void DrawIfAsked(const CellRange& cells, const qnvDexelFieldView& z, const qnvDexelFieldView& x, bool second)
{
    if (qnvEngineDebug::GetInstance()->m_DebugHeal.value)
        DrawHealedBox(z.first, z.second, x.second, ClampedToViews(cells, z, x), second);
}
} // namespace

namespace HealOn3Ortho
{
// Derives both tolerances from the grid and the given magnitude. The scan over the three axes
// takes the smallest spacing, the largest coordinate and the longest extent.
HealOptions ComputeOptions(const qnvDexelFieldView& viewZ, const qnvDexelFieldView& viewY,
                           const qnvDexelFieldView& viewX, float magnitude)
{
    const Scaling* axes[3] = {&viewZ.first, &viewY.first, &viewX.first};
    float sMin = axes[0]->spacing, m = 0.0f, l = 0.0f;
    for (const Scaling* a : axes)
    {
        sMin = std::min(sMin, a->spacing);
        m = std::max({m, std::fabs(a->origin), std::fabs(a->origin + a->length)});
        l = std::max(l, a->length);
    }
    HealOptions o;
    // With a smallest spacing of 0.5 and a largest coordinate of 200 this is min(0.2, 0.02) =
    // 0.02. The cap of 0.4 spacings stays below one half, so a point can be within tolerance of
    // one plane at most.
    o.cutPointTolerance = std::min(0.4f * sMin, 1e-4f * std::max(m, l));
    const float initial = 1e-4f * magnitude;
    // The negated test refuses a NaN magnitude as well as zero and negative ones.
    if (!(initial > 0.0f))
        throw misc::qnException(0, L"Initial point tolerance must be bigger than 0 in "
                                   L"qnvDexelFieldCellHealer::HealOn3Ortho::ComputeOptions!");
    o.initialPointTolerance = std::min(initial, 0.4f * sMin);
    o.safe = qnvEngineDebug::GetInstance()->m_HealSafe.value ? 1 : 0;
    return o;
}

// Gives each field the role of F once, with the cell ranges turned to match. A failure in one run
// does not keep the next from running. With healing switched off it reports success and touches
// nothing.
bool HealCorners(const CellRange& cells, const qnvDexelFieldView& viewZ, const qnvDexelFieldView& viewY,
                 const qnvDexelFieldView& viewX, float magnitude)
{
    if (!qnvEngineDebug::GetInstance()->m_Heal.value)
        return true;
    const HealOptions options = ComputeOptions(viewZ, viewY, viewX, magnitude);
    bool result = HealCornersOfField(Roles{viewZ, viewY, viewX}, cells[0], cells[1], cells[2], options);
    result = HealCornersOfField(Roles{viewY, viewX, viewZ}, cells[2], cells[0], cells[1], options) && result;
    result = HealCornersOfField(Roles{viewX, viewZ, viewY}, cells[1], cells[2], cells[0], options) && result;
    DrawIfAsked(cells, viewZ, viewX, false);
    return result;
}

// Uses one set of votes for all three rotations, which is valid only because each walk refreshes
// what it may have changed.
void HealNails(const CellRange& cells, const qnvDexelFieldView& viewZ, const qnvDexelFieldView& viewY,
               const qnvDexelFieldView& viewX, float magnitude)
{
    const HealOptions options = ComputeOptions(viewZ, viewY, viewX, magnitude);
    std::optional<BoxVotes> box;
    if (g_useVotes.load(std::memory_order_relaxed))
        box.emplace(cells, viewZ, viewY, viewX, options);
    // A null pointer means that each candidate nail is really walked; the healing result does not
    // depend on it.
    BoxVotes* votes = box && box->Usable() ? &*box : nullptr;
    HealNailsOfField(Roles{viewZ, viewY, viewX}, 0, cells[0], cells[1], cells[2], options, votes);
    HealNailsOfField(Roles{viewY, viewX, viewZ}, 1, cells[2], cells[0], cells[1], options, votes);
    HealNailsOfField(Roles{viewX, viewZ, viewY}, 2, cells[1], cells[2], cells[0], options, votes);
    DrawIfAsked(cells, viewZ, viewX, true);
}
} // namespace HealOn3Ortho

namespace Testing
{
void SetBoxVotes(bool on)
{
    g_useVotes.store(on);
}

BoxVoteCounts GetBoxVoteCounts()
{
    // Totals since the last reset, summed over all boxes and threads.
    return {g_votesPassed.load(), g_walked.load()};
}

void ResetBoxVoteCounts()
{
    g_votesPassed.store(0);
    g_walked.store(0);
}
} // namespace Testing

namespace Util
{
// Finds height and attributes at u on the line between two section points. It needs u between them
// or within the tolerance of one; otherwise it returns false and sets nothing.
bool InterpolateBetweenPoints(const SectionPoint& q1, const SectionPoint& q2, float u, int kind, float tolerance,
                              float& height, qnvVertexData& attributes)
{
    const bool at1 = std::fabs(q1.u - u) <= tolerance, at2 = std::fabs(q2.u - u) <= tolerance;
    float f = 0.0f;
    if (at1)
    {
        // Both points lie at u. An entry takes the lower one and an exit the higher one, so the
        // choice favours more material.
        const bool keepSecond = kind == 0 ? q2.v < q1.v : q2.v > q1.v;
        f = at2 && keepSecond ? 1.0f : 0.0f;
    }
    else if (at2)
        f = 1.0f;
    else if ((q1.u < u && u < q2.u) || (q2.u < u && u < q1.u))
        f = (u - q1.u) / (q2.u - q1.u);
    else
    {
        QNV_DEBUG_LINE(L"p1 and p2 do not intersect with x in qnvDexelFieldCellHealer::Util::InterpolateBetweenPoints");
        return false;
    }
    // From (0, 4) to (2, 6) with u = 0.5, f is 0.25 and the height 4.5. The attributes come whole
    // from the nearer point; only the normal is blended.
    height = q1.v + f * (q2.v - q1.v);
    attributes = f < 0.5f ? q1.attributes : q2.attributes;
    float n[3];
    for (int a = 0; a < 3; ++a)
        n[a] = q1.attributes.normal[a] + f * (q2.attributes.normal[a] - q1.attributes.normal[a]);
    // Opposite normals can cancel out halfway. The first point's normal is used then, to avoid
    // storing a null vector.
    if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f)
        std::copy(q1.attributes.normal, q1.attributes.normal + 3, n);
    std::copy(n, n + 3, attributes.normal);
    return true;
}

// Rebuilds the corner between two neighbours: their tangents are intersected, and the height at u
// is read from the line between that corner and the neighbour on the far side of u.
bool IntersectTangents(const SectionPoint& p1, const SectionPoint& p2, float u, int kind, float tolerance,
                       float spacingAcross, float spacingAlong, float& height, qnvVertexData& attributes)
{
    const float r = 1.41421f * std::max(spacingAlong, 2.0f * spacingAcross);
    const auto unit = [](float a, float b)
    {
        const float l = std::sqrt(a * a + b * b);
        // A null normal is passed on unscaled, which avoids a division by zero.
        return l > 0.0f ? cadcam::qnTPoint2d<float>(a / l, b / l) : cadcam::qnTPoint2d<float>(a, b);
    };
    cadcam::qnTPoint2d<float> x(0.0f, 0.0f);
    bool hasPoint = false, isIntersection = false;
    ComputeLineIntersection2d(cadcam::qnTPoint2d<float>(p1.u, p1.v), unit(p1.nu, p1.nv), p1.attributes,
                              cadcam::qnTPoint2d<float>(p2.u, p2.v), unit(p2.nu, p2.nv), p2.attributes, x, hasPoint,
                              isIntersection, 1.0f, r);
    // Without an intersection to use, the straight line between the two neighbours serves instead.
    if (!hasPoint)
        return InterpolateBetweenPoints(p1, p2, u, kind, tolerance, height, attributes);
    const SectionPoint& l = p1.u <= p2.u ? p1 : p2;
    const SectionPoint& right = p1.u <= p2.u ? p2 : p1;
    // With neighbours at u = 0 and u = 2, a corner at 0.8 and the nail at 1, the nail lies right
    // of the corner, so the piece from the corner to the right neighbour is used.
    if (x.x <= u + tolerance)
    {
        // The corner starts as a copy of the neighbour on that side, so the attributes found are
        // that neighbour's and only the position is new.
        SectionPoint q = right;
        q.u = x.x;
        q.v = x.y;
        return InterpolateBetweenPoints(q, right, u, kind, tolerance, height, attributes);
    }
    SectionPoint q = l;
    q.u = x.x;
    q.v = x.y;
    return InterpolateBetweenPoints(l, q, u, kind, tolerance, height, attributes);
}
} // namespace Util
} // namespace qnvDexelFieldCellHealer

void DrawHealedBox(const ArdevalUtil::qnFieldCoordinateScaling& x, const ArdevalUtil::qnFieldCoordinateScaling& y,
                   const ArdevalUtil::qnFieldCoordinateScaling& z, const std::array<RangeI, 3>& box,
                   bool secondMethod)
{
    cadcam::qn3dBoundingBox<float> b;
    const ArdevalUtil::qnFieldCoordinateScaling* axes[3] = {&x, &y, &z};
    bool empty = false;
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a)
    {
        // One empty axis empties the whole box; b then keeps its default state when its edges are
        // added below.
        if (box[std::size_t(a)].IsEmpty())
        {
            empty = true;
            break;
        }
        const float first = axes[a]->GetCoordinate(box[std::size_t(a)].begin);
        // The range excludes its end, so the last grid plane is end - 1. A range of one index
        // gives a flat box.
        const float last = axes[a]->GetCoordinate(box[std::size_t(a)].end - 1);
        lo[a] = std::min(first, last);
        hi[a] = std::max(first, last);
    }
    if (!empty)
        b.SetFromPoints(cadcam::qnTPoint3d<float>(lo[0], lo[1], lo[2]), cadcam::qnTPoint3d<float>(hi[0], hi[1], hi[2]));
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"healing", 0);
    // Red marks boxes from the nail pass, yellow those from the corner pass.
    if (secondMethod)
        group.SetColor(1.0f, 0.0f, 0.0f);
    else
        group.SetColor(1.0f, 1.0f, 0.0f);
    group.AddBoxEdges(b);
}
} // namespace Ardeval
