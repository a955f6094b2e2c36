/*
 * Keeps boxes sorted by their ends on three axes and derives from that order which boxes overlap
 * and which ones a ray or a moving box meets. An end point's record knows its position in the axis
 * list and how many boxes cover the gap right after it. Creating and destroying a box search the
 * lists, moving one shifts its ends past their neighbours, and the casts walk from the source from
 * end point to end point. The hit lists and the counter are scratch space of the scene, filled and
 * emptied again within a call, so a callback must not start another call on the same scene.
 */
#include "collision/broadphase/SweepScene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
// A float keeps its sign apart from its magnitude, so raising the word by one moves a positive
// value up but a negative value down.
constexpr std::uint32_t kSignBit = 0x80000000u;
// The parameter of a crossing that never comes: no end point is left that way.
constexpr double kNoCrossing = std::numeric_limits<double>::infinity();

std::uint32_t RoundedBits(double coordinate)
{
    // Converting a double beyond the float range is undefined, so 1e300 becomes FLT_MAX first, and
    // so does an infinity.
    const float value = static_cast<float>(std::clamp(coordinate, -double(FLT_MAX), double(FLT_MAX)));
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

float ValueAt(const BP_AxisList& list, std::uint32_t position)
{
    return BP_Decode(list[position].value);
}

float ValueOf(const BP_EndpointRef& ref, const BP_AxisList& list)
{
    return BP_Decode(list[ref.index].value);
}

// The first position whose value is greater than x.
std::uint32_t UpperBound(const BP_AxisList& list, float x)
{
    // Needs a sorted list. Values equal to x lie before the result, so the end points in front of
    // it are exactly those at or below x.
    const auto it =
        std::upper_bound(list.begin(), list.end(), x,
                         [](float v, const BP_AxisEndpoint& e) { return v < BP_Decode(e.value); });
    return static_cast<std::uint32_t>(it - list.begin());
}

bool IsBox(const double min[3], const double max[3])
{
    // The negated comparison refuses a NaN on either side as well as a reversed pair. Equal ends
    // pass, so a flat box is allowed.
    for (int i = 0; i < 3; ++i)
        if (!(min[i] <= max[i]))
            return false;
    return true;
}

bool IsPoint(const double p[3])
{
    // Infinities pass, but a NaN would leave the searches and the crossing parameters without an
    // order.
    return !std::isnan(p[0]) && !std::isnan(p[1]) && !std::isnan(p[2]);
}

// Reads the axis lists for the queries and writes nothing but the scene's hits and counter. A
// position p stands for the gap before end point p: the end points in front of it are already
// passed, the others lie ahead.
class Sweep
{
public:
    explicit Sweep(BP_SweepScene& scene) : m_scene(scene) {}

    // Adds to the axis's hits every proxy whose interval on the axis contains
    // x (lower <= x < upper); returns the first position above x.
    std::uint32_t Stab(int axis, float x)
    {
        std::vector<BP_BoxProxy*>& hits = m_scene.hits[axis];
        const BP_AxisList& list = m_scene.axes[axis];
        const std::uint32_t n = UpperBound(list, x);
        if (n == 0)
            return 0;
        // The count after the last end point at or below x says how many boxes must be found, so
        // the walk back can stop early. With intervals [1,4] and [2,3] and x = 3.5 the count after
        // 3 is 1: the box starting at 2 ends too soon, the one starting at 1 is the hit, and k
        // reaches 0.
        std::uint32_t k = list[n - 1].ref->count;
        for (std::uint32_t i = n; k > 0 && i > 0;)
        {
            const BP_AxisEndpoint& e = list[--i];
            if (BP_IsUpper(e.value))
                continue;
            // Relies on a box's upper record lying directly behind its lower one for the same
            // axis.
            const BP_EndpointRef& upper = e.ref[1];
            if (ValueOf(upper, list) > x)
            {
                hits.push_back(e.ref->proxy);
                --k;
            }
        }
        return n;
    }

    // Adds to the axis's hits, once, every proxy whose interval meets
    // [lo, hi] on the axis; first and last are the positions above lo and
    // above hi.
    void Collect(int axis, float lo, float hi, std::uint32_t& first, std::uint32_t& last)
    {
        const BP_AxisList& list = m_scene.axes[axis];
        // Boxes that start at or below lo and reach past it come from Stab, those that start above
        // lo and up to hi from the loop. A box has one lower end per axis, so it cannot turn up in
        // both, which AddHits depends on.
        first = Stab(axis, lo);
        last = UpperBound(list, hi);
        for (std::uint32_t p = first; p < last; ++p)
            if (!BP_IsUpper(list[p].value))
                m_scene.hits[axis].push_back(list[p].ref->proxy);
    }

    // This also empties the axis's hits, since AddHits clears the list it has merged.
    void Count(int axis) { m_scene.counter.AddHits(m_scene.hits[axis]); }

    // The ray parameter of the next end point from position p in the direction
    // of travel; p moves past it.
    double NextCrossing(int axis, std::uint32_t& p, double start, double direction) const
    {
        // The parameter is 0 at start and 1 at start + direction. From start 2 with direction 10
        // an end point at 7 is crossed at 0.5. The position steps over the end point at once,
        // before the caller decides whether the crossing is reached at all.
        const BP_AxisList& list = m_scene.axes[axis];
        if (direction < 0)
        {
            if (p == 0)
                return kNoCrossing;
            --p;
            return (double(ValueAt(list, p)) - start) / direction;
        }
        if (direction > 0)
        {
            if (p == list.size())
                return kNoCrossing;
            return (double(ValueAt(list, p++)) - start) / direction;
        }
        // Without movement on this axis no end point is crossed, and the count gathered at the
        // source stays valid for the whole cast.
        return kNoCrossing;
    }

    // The end point a crossing just passed.
    const BP_AxisEndpoint& Crossed(int axis, std::uint32_t p, double direction) const
    {
        // Follows the step NextCrossing made: going down, p now names the end point itself, going
        // up, the one after it. Ask just after a finite crossing, or the index may lie outside the
        // list.
        return m_scene.axes[axis][direction < 0 ? p : p - 1];
    }

private:
    BP_SweepScene& m_scene;
};

// The smallest of three, the later axis on a tie.
int ArgMin(const double next[3])
{
    // With no crossing left all three values are infinite and 2 comes back, and that infinity ends
    // the loops of both casts.
    int h = 2;
    if (next[1] < next[h])
        h = 1;
    if (next[0] < next[h])
        h = 0;
    return h;
}

bool OverlapOnOtherAxes(const BP_SweepScene& scene, int axis, BP_BoxProxy& a, BP_BoxProxy& b)
{
    for (int j = 0; j < 3; ++j)
    {
        // The caller is shifting this axis's list, so its positions are in flux; the lists of the
        // other two are settled.
        if (j == axis)
            continue;
        const BP_AxisList& list = scene.axes[j];
        // An upper and a lower end never have the same encoded value, so no tie is decided here.
        if (!(ValueOf(b.Upper(j), list) >= ValueOf(a.Lower(j), list) &&
              ValueOf(a.Upper(j), list) >= ValueOf(b.Lower(j), list)))
            return false;
    }
    return true;
}

// A scene may have been made without callbacks.
void ReportBegin(const BP_SweepScene& scene, void* a, void* b)
{
    if (scene.beginOverlap != nullptr)
        scene.beginOverlap(scene.clientData, a, b);
}
void ReportEnd(const BP_SweepScene& scene, void* a, void* b)
{
    if (scene.endOverlap != nullptr)
        scene.endOverlap(scene.clientData, a, b);
}

// End point a has just stepped over end point b and now lies directly after it.
void Pass(BP_SweepScene& scene, int axis, const BP_AxisEndpoint& a, const BP_AxisEndpoint& b)
{
    // Repairs the two counts for the swapped order and reports a pair whose overlap changes. A
    // count covers the gap after its end point, so no other record is affected by the swap.
    const bool aUpper = BP_IsUpper(a.value);
    const bool bUpper = BP_IsUpper(b.value);
    BP_EndpointRef& ra = *a.ref;
    BP_EndpointRef& rb = *b.ref;
    if (aUpper && !bUpper)
    {
        // The intervals begin to overlap on this axis; the boxes do so just if the other axes
        // overlap already.
        if (OverlapOnOtherAxes(scene, axis, *ra.proxy, *rb.proxy))
            ReportBegin(scene, ra.proxy->object, rb.proxy->object);
        // With c boxes covering the gap before the two, the counts in the order upper, lower are
        // c-1 and c. In the order lower, upper they are c+1 and c, so both rise by one.
        ++ra.count;
        ++rb.count;
    }
    else if (!aUpper && bUpper)
    {
        // The lower end leaves the other box's upper end behind, so the pair separates here and
        // had overlapped if the other two axes do.
        if (OverlapOnOtherAxes(scene, axis, *ra.proxy, *rb.proxy))
            ReportEnd(scene, ra.proxy->object, rb.proxy->object);
        --ra.count;
        --rb.count;
    }
    else if (aUpper)
    {
        // Two upper ends: the first of them has c-1 and the second c-2, so the records trade
        // values. Two lower ends trade c+1 and c+2 in the same way.
        --ra.count;
        ++rb.count;
    }
    else
    {
        ++ra.count;
        --rb.count;
    }
}

// Carries one end to its new place as an insertion sort would, calling Pass for each neighbour it
// steps over. Begin and end callbacks run from inside this loop, while the list is still being
// shifted.
void MoveEndpoint(BP_SweepScene& scene, int axis, BP_EndpointRef& ref, double v, bool upper)
{
    BP_AxisList& list = scene.axes[axis];
    std::uint32_t p = ref.index;
    const double stored = ValueAt(list, p);
    if (v - stored == 0.0)
        return;
    const BP_AxisEndpoint moving{upper ? BP_EncodeUpper(v) : BP_EncodeLower(v), &ref};
    const float e = BP_Decode(moving.value);
    // Encoding keeps the order of values, so e cannot land on the other side of the stored value
    // and the direction may be chosen from v itself.
    if (v < stored)
    {
        // Equal values are not passed. They are ends of the same kind, whose mutual order does not
        // matter.
        for (; p > 0 && ValueAt(list, p - 1) > e; --p)
        {
            // The neighbour moves into the free slot and its record must follow at once. Seen from
            // Pass it is the neighbour that stepped over the moving end, hence the order of the
            // arguments.
            list[p] = list[p - 1];
            list[p].ref->index = p;
            Pass(scene, axis, list[p], moving);
        }
    }
    else
    {
        const std::uint32_t last = static_cast<std::uint32_t>(list.size()) - 1;
        for (; p < last && e > ValueAt(list, p + 1); ++p)
        {
            list[p] = list[p + 1];
            list[p].ref->index = p;
            Pass(scene, axis, moving, list[p]);
        }
    }
    // Written even if no neighbour was passed, because the value can change within the same gap.
    list[p] = moving;
    ref.index = p;
}

// Both positions refer to the list before the insertion. Putting [2,3] into a list with [1,4]
// gives pl = pu0 = 1: the end at 4 moves from 1 to 3, the new ends take 1 and 2, and the counts
// read 1, 2, 1, 0.
void InsertOnAxis(BP_SweepScene& scene, int axis, BP_BoxProxy& proxy, std::uint32_t lo, std::uint32_t hi)
{
    BP_AxisList& list = scene.axes[axis];
    const std::uint32_t n = static_cast<std::uint32_t>(list.size());
    const std::uint32_t pl = UpperBound(list, BP_Decode(lo));
    const std::uint32_t pu0 = UpperBound(list, BP_Decode(hi));
    BP_EndpointRef& lower = proxy.Lower(axis);
    BP_EndpointRef& upper = proxy.Upper(axis);
    // The lower end takes over the count of the gap it falls into and adds its own box. The upper
    // end takes the count of its gap without the new box, which no longer covers what follows.
    lower.count = pl > 0 ? list[pl - 1].ref->count : 0;
    upper.count = pu0 > pl ? list[pu0 - 1].ref->count : lower.count;
    ++lower.count;

    // One pass from the back: the tail moves two places, the end points
    // between the new ends one place and gain the new box.
    list.resize(n + 2);
    // Going from the back, an end point is copied out before its slot is overwritten.
    for (std::uint32_t p = n; p-- > pu0;)
    {
        list[p + 2] = list[p];
        list[p + 2].ref->index = p + 2;
    }
    for (std::uint32_t p = pu0; p-- > pl;)
    {
        list[p + 1] = list[p];
        list[p + 1].ref->index = p + 1;
        ++list[p + 1].ref->count;
    }
    list[pl] = {lo, &lower};
    lower.index = pl;
    list[pu0 + 1] = {hi, &upper};
    upper.index = pu0 + 1;
}

// The reverse of InsertOnAxis. End points inside the box move down one place and lose it from
// their counts, those behind it move down two and keep theirs. The front-to-back order reads each
// slot before it is overwritten.
void RemoveFromAxis(BP_SweepScene& scene, int axis, BP_BoxProxy& proxy)
{
    BP_AxisList& list = scene.axes[axis];
    const std::uint32_t n = static_cast<std::uint32_t>(list.size());
    const std::uint32_t li = proxy.Lower(axis).index;
    const std::uint32_t ui = proxy.Upper(axis).index;
    for (std::uint32_t p = li + 1; p < ui; ++p)
    {
        list[p - 1] = list[p];
        list[p - 1].ref->index = p - 1;
        --list[p - 1].ref->count;
    }
    for (std::uint32_t p = ui + 1; p < n; ++p)
    {
        list[p - 2] = list[p];
        list[p - 2].ref->index = p - 2;
    }
    list.resize(n - 2);
}

// Exactly one of ray and box is given. The result is overwritten by each accepted box, so the
// casts return the object accepted last.
void Offer(BP_BoxProxy* proxy, void*& result, const double source[3], const double target[3],
           BP_RayCallback ray, BP_BoxCallback box, void* clientData, double* lambda)
{
    if (ray != nullptr ? ray(clientData, proxy->object, source, target, lambda)
                       : box(clientData, proxy->object, source, target) != 0)
        result = proxy->object;
}

// Offers every box the counter holds on all three axes, in counter order.
void OfferContained(BP_SweepScene& scene, void*& result, const double source[3], const double target[3],
                    BP_RayCallback ray, BP_BoxCallback box, void* clientData, double* lambda)
{
    const std::vector<BP_OverlapCounter::Entry>& entries = scene.counter.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].count == 3)
            Offer(entries[i].proxy, result, source, target, ray, box, clientData, lambda);
}

// A count of 3 means the ray or moving box is inside on all axes, so the offer is made at the
// moment the last missing axis is entered.
void EnterOrLeave(BP_SweepScene& scene, bool enter, BP_BoxProxy* proxy, void*& result, const double source[3],
                  const double target[3], BP_RayCallback ray, BP_BoxCallback box, void* clientData,
                  double* lambda)
{
    if (!enter)
        scene.counter.Decrement(proxy);
    else if (scene.counter.Increment(proxy) == 3)
        Offer(proxy, result, source, target, ray, box, clientData, lambda);
}
} // namespace

std::uint32_t BP_EncodeLower(double coordinate)
{
    const std::uint32_t word = RoundedBits(coordinate);
    return (word & kSignBit) != 0 ? (word | 1u) : (word & ~1u);
}

// The counterpart of BP_EncodeLower, staying or moving one float up: 1.0 becomes 0x3F800001 and
// -1.0 stays. Boxes that touch at 1.0 therefore overlap, and a flat box still has its lower end
// below its upper one. FLT_MAX has its low bit set already, so it does not turn into infinity.
std::uint32_t BP_EncodeUpper(double coordinate)
{
    const std::uint32_t word = RoundedBits(coordinate);
    const std::uint32_t forced = (word & kSignBit) != 0 ? (word & ~1u) : (word | 1u);
    // -0 would equal a lower end at +0; the smallest positive float lies outward.
    return forced == kSignBit ? 1u : forced;
}

BP_OverlapCounter::BP_OverlapCounter()
{
    m_entries.reserve(20);
}

// Merges the hits into the entries, which stay sorted by address. A proxy may occur once in hits,
// as a second copy would get an entry of its own. Entries A:1, C:1 with hits C, B become A:1, B:1,
// C:2.
void BP_OverlapCounter::AddHits(std::vector<BP_BoxProxy*>& hits)
{
    if (hits.empty())
        return;
    // std::less gives a total order even for pointers to unrelated objects, where a plain < need
    // not.
    std::sort(hits.begin(), hits.end(), std::less<BP_BoxProxy*>());
    m_merged.clear();
    m_merged.reserve(m_entries.size() + hits.size());
    auto e = m_entries.begin();
    for (BP_BoxProxy* proxy : hits)
    {
        for (; e != m_entries.end() && std::less<BP_BoxProxy*>()(e->proxy, proxy); ++e)
            m_merged.push_back(*e);
        if (e != m_entries.end() && e->proxy == proxy)
            m_merged.push_back({proxy, (e++)->count + 1});
        else
            m_merged.push_back({proxy, 1});
    }
    m_merged.insert(m_merged.end(), e, m_entries.end());
    m_entries.swap(m_merged);
    hits.clear();
}

// Expects an empty counter. A box on all three axes is also in the shortest list, so that list
// alone makes entries and the others just raise them. With 50, 3 and 20 hits there are never more
// than 3 entries.
void BP_OverlapCounter::CountCommon(std::vector<BP_BoxProxy*> (&hits)[3])
{
    int smallest = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (hits[axis].size() < hits[smallest].size())
            smallest = axis;
    // This empties the shortest list, so the loop below does not count it a second time.
    AddHits(hits[smallest]);
    const std::less<BP_BoxProxy*> less;
    for (std::vector<BP_BoxProxy*>& axisHits : hits)
    {
        // Both sorted: one pass counts the hits that have an entry.
        std::sort(axisHits.begin(), axisHits.end(), less);
        auto e = m_entries.begin();
        for (BP_BoxProxy* proxy : axisHits)
        {
            while (e != m_entries.end() && less(e->proxy, proxy))
                ++e;
            if (e == m_entries.end())
                break;
            if (e->proxy == proxy)
                ++e->count;
        }
        axisHits.clear();
    }
}

// A new entry goes in at its sorted place with count 0, so the first call for a proxy returns 1.
std::int32_t BP_OverlapCounter::Increment(BP_BoxProxy* proxy)
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), proxy,
                               [](const Entry& e, BP_BoxProxy* p)
                               { return std::less<BP_BoxProxy*>()(e.proxy, p); });
    if (it == m_entries.end() || it->proxy != proxy)
        it = m_entries.insert(it, {proxy, 0});
    return ++it->count;
}

// A proxy without an entry is ignored. An entry that reaches 0 is erased, so the vector holds just
// boxes covered on some axis.
void BP_OverlapCounter::Decrement(BP_BoxProxy* proxy)
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), proxy,
                               [](const Entry& e, BP_BoxProxy* p)
                               { return std::less<BP_BoxProxy*>()(e.proxy, p); });
    if (it == m_entries.end() || it->proxy != proxy)
        return;
    if (--it->count == 0)
        m_entries.erase(it);
}

BP_SweepScene::BP_SweepScene(void* clientData_, BP_OverlapCallback beginOverlap_,
                             BP_OverlapCallback endOverlap_)
    : clientData(clientData_), beginOverlap(beginOverlap_), endOverlap(endOverlap_)
{
}

BP_SceneHandle BP_CreateScene(void* client_data, BP_OverlapCallback begin_overlap,
                              BP_OverlapCallback end_overlap)
{
    return new BP_SweepScene(client_data, begin_overlap, end_overlap);
}

void BP_DestroyScene(BP_SceneHandle scene)
{
    delete scene;
}

// Returns null for a null scene or an invalid box. Otherwise the box is entered on all axes first,
// and then a begin is reported for each box it already overlaps.
BP_ProxyHandle BP_CreateProxy(BP_SceneHandle scene, void* object, const DT_Scalar min[3],
                              const DT_Scalar max[3])
{
    if (scene == nullptr || !IsBox(min, max))
        return nullptr;
    BP_BoxProxy* proxy = new BP_BoxProxy();
    for (BP_EndpointRef& ref : proxy->ends)
        ref.proxy = proxy;
    proxy->object = object;
    proxy->scene = scene;

    Sweep sweep(*scene);
    for (int axis = 0; axis < 3; ++axis)
    {
        const std::uint32_t lo = BP_EncodeLower(min[axis]);
        const std::uint32_t hi = BP_EncodeUpper(max[axis]);
        std::uint32_t first;
        std::uint32_t last;
        // Searching before inserting keeps the new box out of its own hits.
        sweep.Collect(axis, BP_Decode(lo), BP_Decode(hi), first, last);
        InsertOnAxis(*scene, axis, *proxy, lo, hi);
    }
    scene->counter.CountCommon(scene->hits);
    for (const BP_OverlapCounter::Entry& e : scene->counter.Entries())
        if (e.count == 3)
            ReportBegin(*scene, object, e.proxy->object);
    // The counter must be empty again, since the next CountCommon or cast builds on what it finds
    // there.
    scene->counter.Clear();
    return proxy;
}

// Null handles and a proxy of another scene are ignored.
void BP_DestroyProxy(BP_SceneHandle scene, BP_ProxyHandle proxy)
{
    if (scene == nullptr || proxy == nullptr || proxy->scene != scene)
        return;
    Sweep sweep(*scene);
    for (int axis = 0; axis < 3; ++axis)
    {
        const BP_AxisList& list = scene->axes[axis];
        // The values must be read before the removal, after which the proxy's positions no longer
        // point at its own ends.
        const float lo = ValueOf(proxy->Lower(axis), list);
        const float hi = ValueOf(proxy->Upper(axis), list);
        // Taken out first, the box cannot find itself in the search that follows.
        RemoveFromAxis(*scene, axis, *proxy);
        std::uint32_t first;
        std::uint32_t last;
        sweep.Collect(axis, lo, hi, first, last);
    }
    scene->counter.CountCommon(scene->hits);
    for (const BP_OverlapCounter::Entry& e : scene->counter.Entries())
        if (e.count == 3)
            ReportEnd(*scene, proxy->object, e.proxy->object);
    scene->counter.Clear();
    // The end reports above still use the proxy, so it is freed last.
    delete proxy;
}

// An invalid box leaves the old one in place. The move is played axis by axis and end by end, so a
// box jumping from [0,1] to [10,11] across one at [5,6] reports a begin and then an end if the
// other axes overlap.
void BP_SetBBox(BP_ProxyHandle proxy, const DT_Scalar min[3], const DT_Scalar max[3])
{
    if (proxy == nullptr || !IsBox(min, max))
        return;
    BP_SweepScene& scene = *proxy->scene;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Whichever end moves first, the lower end stays below the upper one.
        if (min[axis] > ValueOf(proxy->Upper(axis), scene.axes[axis]))
        {
            MoveEndpoint(scene, axis, proxy->Upper(axis), max[axis], true);
            MoveEndpoint(scene, axis, proxy->Lower(axis), min[axis], false);
        }
        else
        {
            MoveEndpoint(scene, axis, proxy->Lower(axis), min[axis], false);
            MoveEndpoint(scene, axis, proxy->Upper(axis), max[axis], true);
        }
    }
}

// Offers boxes in the order the ray enters them. The value in lambda is the limit on entry, with 1
// at the target, and it is read again for each crossing, so a callback that lowers it shortens the
// walk.
void* BP_RayCast(BP_SceneHandle scene, BP_RayCallback callback, void* client_data, const DT_Scalar source[3],
                 const DT_Scalar target[3], DT_Scalar* lambda)
{
    if (scene == nullptr || callback == nullptr || lambda == nullptr || !IsPoint(source) || !IsPoint(target))
        return nullptr;
    Sweep sweep(*scene);
    std::uint32_t pos[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        // Rounded like a lower end, the source can tie with lower ends but not with upper ones,
        // and Stab counts a box starting right there as containing it.
        pos[axis] = sweep.Stab(axis, BP_Decode(BP_EncodeLower(source[axis])));
        sweep.Count(axis);
    }
    void* result = nullptr;
    OfferContained(*scene, result, source, target, callback, nullptr, client_data, lambda);

    double d[3];
    double next[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        d[axis] = target[axis] - source[axis];
        next[axis] = sweep.NextCrossing(axis, pos[axis], source[axis], d[axis]);
    }
    for (int h = ArgMin(next); *lambda > next[h]; h = ArgMin(next))
    {
        const BP_AxisEndpoint& crossed = sweep.Crossed(h, pos[h], d[h]);
        // Down across an upper end or up across a lower end enters the box.
        const bool enter = (d[h] < 0) == BP_IsUpper(crossed.value);
        EnterOrLeave(*scene, enter, crossed.ref->proxy, result, source, target, callback, nullptr,
                     client_data, lambda);
        // Just the crossed axis moves on; the pending crossings of the other two stay valid.
        next[h] = sweep.NextCrossing(h, pos[h], source[h], d[h]);
    }
    // Boxes the ray has not left still have entries at this point.
    scene->counter.Clear();
    return result;
}

// Moves the box as two faces per axis, each with its own position. A box [0,1] moving by 10
// towards [5,6] enters when its upper face reaches 5, at 0.4, and leaves when its lower face
// passes 6, at about 0.6.
void* BP_BoxCast(BP_SceneHandle scene, BP_BoxCallback callback, void* client_data, const DT_Scalar min[3],
                 const DT_Scalar max[3], const DT_Scalar source[3], const DT_Scalar target[3])
{
    if (scene == nullptr || callback == nullptr || !IsBox(min, max) || !IsPoint(source) || !IsPoint(target))
        return nullptr;
    Sweep sweep(*scene);
    std::uint32_t posLo[3];
    std::uint32_t posHi[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        sweep.Collect(axis, BP_Decode(BP_EncodeLower(source[axis] + min[axis])),
                      BP_Decode(BP_EncodeUpper(source[axis] + max[axis])), posLo[axis], posHi[axis]);
        sweep.Count(axis);
    }
    void* result = nullptr;
    OfferContained(*scene, result, source, target, nullptr, callback, client_data, nullptr);

    double d[3];
    double nextLo[3];
    double nextHi[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        d[axis] = target[axis] - source[axis];
        nextLo[axis] = sweep.NextCrossing(axis, posLo[axis], source[axis] + min[axis], d[axis]);
        nextHi[axis] = sweep.NextCrossing(axis, posHi[axis], source[axis] + max[axis], d[axis]);
    }
    int l = ArgMin(nextLo);
    int u = ArgMin(nextHi);
    // Crossings at 1 or later lie at or beyond the target and are not processed.
    while (std::min(nextLo[l], nextHi[u]) < 1.0)
    {
        // On a tie the upper face goes first. Ends of the kind a face does not care about are
        // stepped over without touching the counter.
        if (nextHi[u] > nextLo[l])
        {
            // The lower face passes an upper end: entering downward, leaving upward.
            const BP_AxisEndpoint& crossed = sweep.Crossed(l, posLo[l], d[l]);
            if (BP_IsUpper(crossed.value))
                EnterOrLeave(*scene, d[l] < 0, crossed.ref->proxy, result, source, target, nullptr, callback,
                             client_data, nullptr);
            nextLo[l] = sweep.NextCrossing(l, posLo[l], source[l] + min[l], d[l]);
            l = ArgMin(nextLo);
        }
        else
        {
            // The upper face passes a lower end: entering upward, leaving downward.
            const BP_AxisEndpoint& crossed = sweep.Crossed(u, posHi[u], d[u]);
            if (!BP_IsUpper(crossed.value))
                EnterOrLeave(*scene, d[u] > 0, crossed.ref->proxy, result, source, target, nullptr, callback,
                             client_data, nullptr);
            nextHi[u] = sweep.NextCrossing(u, posHi[u], source[u] + max[u], d[u]);
            u = ArgMin(nextHi);
        }
    }
    scene->counter.Clear();
    return result;
}
