// The split search of the mesh decomposition: 64-slot occupancy profiles of
// the triangles projected onto the box's coordinate planes, closed where a
// box face lies inside the solid, priced for a plane cut and a slab cut.
#include <qnArdevalCore/collision/TBtreeMeshDecomposition.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
constexpr float kSplitLargest = 3.4028235e38f;
constexpr int kSlots = 64;

// The default range is inverted, so uniting with it changes nothing. Width is a size only when
// IsEmpty is false; on an empty range it is hugely negative.
struct Range
{
    float min = kSplitLargest;
    float max = -kSplitLargest;

    bool IsEmpty() const { return min > max; }
    float Width() const { return max - min; }
    void Unite(const Range& o)
    {
        min = std::min(min, o.min);
        max = std::max(max, o.max);
    }
    void Add(float v)
    {
        min = std::min(min, v);
        max = std::max(max, v);
    }
};

using Profile = Range[kSlots];

// One corner projected: g along the slots, o across them, w the depth.
struct Projected
{
    float g, o, w;
};

void SortByG(Projected (&c)[3])
{
    // The first two steps carry the largest g to c[2], the third orders the other pair.
    if (c[1].g < c[0].g)
        std::swap(c[0], c[1]);
    if (c[2].g < c[1].g)
        std::swap(c[1], c[2]);
    if (c[1].g < c[0].g)
        std::swap(c[0], c[1]);
}

// Widens the profile's slots by the range of o over the part of the
// triangle in each slot whose depth reaches into [-1, 1]; the corners come
// sorted by g, and the shift keeps their order. A pass that crosses no slot
// line touches one slot with its corners' ranges alone: it returns that
// slot, and does nothing when the pass before ended in the same one
// (`sameSlot`), whose ranges were the same.
int Rasterise(const Projected (&sorted)[3], float shift, Profile& profile, int sameSlot = -1)
{
    Projected c[3] = {sorted[0], sorted[1], sorted[2]};
    for (Projected& p : c)
        p.g += shift;
    const float gLow = c[0].g;
    const float gHigh = c[2].g;
    // Past this test a single-slot result lies within 0 to 63, so profile[first] below needs no
    // clamp.
    if (gLow > float(kSlots) || gHigh < 0.0f)
        return -1;
    // A corner exactly on a slot line counts for both slots: g from 5.0 to 5.5 gives 4 and 5,
    // while 5.3 to 5.8 gives 5 and 5.
    const int first = int(std::ceil(gLow)) - 1;
    const int last = int(std::floor(gHigh));
    if (first == last)
    {
        if (first == sameSlot)
            return first;
        Range o;
        Range w;
        for (const Projected& p : c)
        {
            o.Add(p.o);
            w.Add(p.w);
        }
        if (!(w.min > 1.0f || w.max < -1.0f || o.min > float(kSlots) || o.max < 0.0f))
            profile[first].Unite(o);
        return first;
    }
    const int jBegin = std::max(first, 0);
    const int jEnd = std::min(last, kSlots - 1);
    // The edges with their slopes of o and w along g; edges across no g are left out.
    struct Edge
    {
        float g0, g1, o0, w0, dodg, dwdg;
    };
    Edge edges[3];
    int edgeCount = 0;
    const int ends[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto& e : ends)
    {
        const Projected& a = c[e[0]];
        const Projected& b = c[e[1]];
        // Such an edge would divide by zero; its corners still count through the corner loop
        // below.
        if (a.g == b.g)
            continue;
        const float inv = 1.0f / (b.g - a.g);
        edges[edgeCount++] = Edge{a.g, b.g, a.o, a.w, (b.o - a.o) * inv, (b.w - a.w) * inv};
    }
    // The edges' values on a slot line serve both slots beside it.
    const auto onLine = [&](float line, Range& o, Range& w) {
        o = Range();
        w = Range();
        for (int k = 0; k < edgeCount; ++k)
        {
            const Edge& e = edges[k];
            if (line >= e.g0 && line <= e.g1)
            {
                const float t = line - e.g0;
                o.Add(e.o0 + t * e.dodg);
                w.Add(e.w0 + t * e.dwdg);
            }
        }
    };
    Range lowO, lowW, highO, highW;
    onLine(float(jBegin), lowO, lowW);
    for (int j = jBegin; j <= jEnd; ++j)
    {
        const float lo = float(j);
        const float hi = float(j + 1);
        onLine(hi, highO, highW);
        Range o = lowO;
        Range w = lowW;
        o.Unite(highO);
        w.Unite(highW);
        lowO = highO;
        lowW = highW;
        for (const Projected& p : c)
            if (p.g >= lo && p.g <= hi)
            {
                o.Add(p.o);
                w.Add(p.w);
            }
        // Depth is judged for the whole slice; o is not clipped to the part within [-1, 1]. Kept
        // ranges may overhang 0 or 64 until FindSplit trims them.
        if (o.IsEmpty() || w.min > 1.0f || w.max < -1.0f || o.min > float(kSlots) || o.max < 0.0f)
            continue;
        profile[j].Unite(o);
    }
    return -1;
}

// Cost is range width times slot count, and 64 * 64 is the undivided box, so a cut is stored only
// when strictly cheaper than that. from and to are fractions along axis, equal for a plane.
struct Best
{
    float cost = float(kSlots * kSlots);
    int axis = -1;
    float from = 0.0f;
    float to = 0.0f;
};

void FindCandidates(const Profile& p, int axis, Best& plane, Best& slab)
{
    // left[j] covers slots 0 to j and right[j] slots j to 63, so a cut before slot j pairs left[j
    // - 1] with right[j].
    Range left[kSlots];
    Range right[kSlots];
    Range acc;
    for (int j = 0; j < kSlots; ++j)
    {
        acc.Unite(p[j]);
        left[j] = acc;
    }
    acc = Range();
    for (int j = kSlots - 1; j >= 0; --j)
    {
        acc.Unite(p[j]);
        right[j] = acc;
    }
    int lead = 0;
    while (lead < kSlots - 1 && p[lead].IsEmpty())
        ++lead;
    int trail = 0;
    while (trail < kSlots - 1 && p[kSlots - 1 - trail].IsEmpty())
        ++trail;
    // These bounds leave an occupied slot on both sides of a plane. In an all-empty profile lead
    // and trail are both 63, so s0 = 64, s1 = 1 and neither loop runs.
    const int s0 = lead + 1;
    const int s1 = kSlots - trail;

    for (int j = s0; j < s1; ++j)
    {
        if (!p[j].IsEmpty() && std::fabs(right[j].min - left[j - 1].min) + std::fabs(right[j].max - left[j - 1].max) <
                                   0.01f)
            continue;
        const float leftCost = left[j - 1].Width() * float(j);
        // leftCost is fixed before the gap is skipped, so the gap costs nothing and the plane
        // lands at its far end. With width 64 elsewhere and slots 10 to 19 empty, the cost is 640
        // + 64 * 44 = 3456 and the plane lies at 20 / 64.
        while (j < kSlots - 1 && p[j].IsEmpty())
            ++j;
        const float cost = leftCost + right[j].Width() * float(kSlots - j);
        if (cost < plane.cost)
            plane = Best{cost, axis, float(j) / kSlots, float(j) / kSlots};
    }

    const auto asWide = [](const Range& part, const Range& whole) {
        return part.min < whole.min + 0.01f && part.max > whole.max - 0.01f;
    };
    for (int i = s0; i < s1 - 1; ++i)
    {
        if (asWide(p[i], left[i]) || asWide(p[i], right[i]))
            continue;
        const float leftCost = left[i - 1].Width() * float(i);
        Range m = p[i];
        for (int j = i + 1; j < kSlots; ++j)
        {
            // The middle part is slots i to j - 1. An empty one has a negative width, which is
            // raised to 0 and then rejected by mid > 0.
            const float mid = std::max(m.Width(), 0.0f) * float(j - i);
            const float cost = leftCost + mid + right[j].Width() * float(kSlots - j);
            if (mid > 0.0f && cost < slab.cost)
                slab = Best{cost, axis, float(i) / kSlots, float(j) / kSlots};
            m.Unite(p[j]);
            const bool insideLeft = m.min > left[i].min || m.max < left[i].max;
            const bool insideRight = m.min > right[i].min || m.max < right[i].max;
            // Stop once m covers the whole range of left[i] or right[i]. Where the trailing slots
            // are wholly empty, this comes at the last occupied slot at the latest, since m then
            // equals right[i], so no empty right[j] is priced.
            if (!insideLeft || !insideRight)
                break;
        }
    }
}
} // namespace

template <typename Real>
std::shared_ptr<typename TBtreeMeshDecomposition<Real>::FindSplitResult> TBtreeMeshDecomposition<Real>::FindSplit(
    const std::vector<std::int32_t>& triangles, const Box& box, int axis) const
{
    Best plane;
    Best slab;
    for (int k = 0; k < 3; ++k)
    {
        // k is projected away, so it cannot be the requested cut axis. A negative axis allows all
        // three.
        if (k == axis)
            continue;
        const int a = (k + 1) % 3;
        const int b = (k + 2) % 3;
        Profile profiles[2];
        // Maps -Extent to Extent onto 0 to 64, with the box center at 32. Extents are divisors
        // here and for w, so they must be above zero.
        const float scaleA = float(kSlots) / (Real(2) * box.Extent[a]);
        const float scaleB = float(kSlots) / (Real(2) * box.Extent[b]);
        for (const std::int32_t t : triangles)
        {
            Vector c[3];
            TOctree<Real>::TriangleCorners(m_points, m_indices, std::size_t(t), c);
            Projected alongA[3];
            Projected alongB[3];
            for (int q = 0; q < 3; ++q)
            {
                const Vector d = c[q] - box.Center;
                const float u = (box.Axis[a].Dot(d) + box.Extent[a]) * scaleA;
                const float v = (box.Axis[b].Dot(d) + box.Extent[b]) * scaleB;
                const float w = box.Axis[k].Dot(d) / box.Extent[k];
                alongA[q] = Projected{u, v, w};
                alongB[q] = Projected{v, u, w};
            }
            SortByG(alongA);
            SortByG(alongB);
            // The two shifts mark both slots beside a nearby line: g = 5.05 becomes 4.95 in slot
            // 4, then 5.15 in slot 5.
            const int slotA = Rasterise(alongA, -0.1f, profiles[0]);
            const int slotB = Rasterise(alongB, -0.1f, profiles[1]);
            Rasterise(alongA, 0.1f, profiles[0], slotA);
            Rasterise(alongB, 0.1f, profiles[1], slotB);
        }
        for (int side = 0; side < 2; ++side)
        {
            const int slotAxis = side == 0 ? a : b;
            const int rangeAxis = side == 0 ? b : a;
            if (axis >= 0 && slotAxis != axis)
                continue;
            Profile& profile = profiles[side];
            // Close the free space between the surface and a box face that
            // lies inside the solid; one test serves a run of slots.
            int low = 0;
            // For low and high, 0 means not tested, 1 inside the solid, -1 outside. The answer is
            // reused until a slot's range reaches that face.
            int high = 0;
            for (int l = 0; l < kSlots; ++l)
            {
                Range& slot = profile[l];
                const Vector onSlot =
                    box.Center + box.Axis[slotAxis] * ((Real(l) / Real(kSlots) * Real(2) - Real(1)) * box.Extent[slotAxis]);
                const Vector across = box.Axis[rangeAxis] * box.Extent[rangeAxis];
                if (slot.min > 0.0f)
                {
                    if (low == 0)
                    {
                        low = IsInside(onSlot - across) ? 1 : -1;
                        // Rasterise keeps no range with a max below 0, so this slot is empty and
                        // one answer serves both faces. If inside, the slot becomes 0 to 64.
                        if (slot.max < 0.0f)
                            high = low;
                    }
                    if (low == 1)
                        slot.min = 0.0f;
                }
                else
                {
                    slot.min = 0.0f;
                    low = 0;
                }
                if (slot.max < float(kSlots))
                {
                    if (high == 0)
                        high = IsInside(onSlot + across) ? 1 : -1;
                    if (high == 1)
                        slot.max = float(kSlots);
                }
                else
                {
                    // Trimming the overhang keeps a slot's width at 64 or less, in line with the
                    // undivided cost.
                    slot.max = float(kSlots);
                    high = 0;
                }
            }
            FindCandidates(profile, slotAxis, plane, slab);
        }
    }
    const bool hasPlane = plane.axis >= 0;
    const bool hasSlab = slab.axis >= 0;
    // Null means that no cut was cheaper than the undivided box.
    if (!hasPlane && !hasSlab)
        return nullptr;
    auto result = std::make_shared<FindSplitResult>();
    const auto store = [&](const Best& b) {
        result->candidates[result->count++] = SplitCandidate{b.axis, Real(b.from), Real(b.to)};
    };
    if (hasPlane && hasSlab)
    {
        // The cheaper candidate goes first; on a tie the slab does.
        if (slab.cost <= plane.cost)
        {
            store(slab);
            store(plane);
        }
        else
        {
            store(plane);
            store(slab);
        }
    }
    else
        store(hasPlane ? plane : slab);
    return result;
}

// The template body is in this .cpp, so other translation units can link only to instantiations
// made here.
template std::shared_ptr<TBtreeMeshDecomposition<float>::FindSplitResult>
TBtreeMeshDecomposition<float>::FindSplit(const std::vector<std::int32_t>&, const Box&, int) const;
} // namespace Ardeval
