/*
 * Answers nearest-point queries through a per-thread cache in front of a wrapped calculator, and
 * measures the largest deviation between two meshes. A query first searches the calling thread's
 * records, and on a miss asks the wrapped calculator and stores its answer. The mesh comparison
 * runs the corners of each mesh against the calculator of the other and keeps the larger result.
 */
#include "mesh/qnDistCalc.h"

#include "qnThreadSlots.h"

#include <misc/qnThreadParams.h>

#include <algorithm>
#include <cmath>

namespace distcalc
{
namespace
{
// Compared with a squared distance, so a hit means less than 1e-12 apart. An offset of 5e-13 along
// x gives 2.5e-25 and hits; 2e-12 gives 4e-24 and misses.
constexpr double kHitDistance2 = 1e-24;
} // namespace

template <typename T> struct qn3dDistCalcMeshProxy<T>::CacheSlots : distTool::detail::qnThreadSlots<Cache>
{
};

template <typename T>
qn3dDistCalcMeshProxy<T>::qn3dDistCalcMeshProxy(const misc::qnAutoPointer<Calculator>& wrapped, std::int32_t useCache)
    : m_caches(new CacheSlots()), m_wrapped(wrapped), m_useCache(useCache)
{
    const std::int32_t slots = misc::qnOpenMPParams::GetPerThreadSlotCount();
    // Clamped before the cast, because a negative count would become a huge std::size_t. Each slot
    // starts with an empty cache.
    m_caches->Reset(static_cast<std::size_t>(std::max<std::int32_t>(slots, 0)), [](std::size_t) { return Cache(); });
}

template <typename T> qn3dDistCalcMeshProxy<T>::~qn3dDistCalcMeshProxy()
{
    // The wrapped calculator is let go before the caches; member destruction alone would follow
    // the declaration order instead.
    m_wrapped.Reset();
    m_caches.reset();
}

template <typename T> std::size_t qn3dDistCalcMeshProxy<T>::GetCacheCount() const
{
    return m_caches->GetPremadeCount();
}

template <typename T> std::size_t qn3dDistCalcMeshProxy<T>::GetExtraCacheCount() const
{
    return m_caches->GetExtraCount();
}

// Null means caching is switched off, and the query methods then skip both the search and the
// store. Otherwise the cache belongs to the calling thread, which is why Find and Store take no
// lock.
template <typename T> typename qn3dDistCalcMeshProxy<T>::Cache* qn3dDistCalcMeshProxy<T>::ThreadCache()
{
    if (m_useCache == 0)
        return nullptr;
    return &m_caches->Get([](std::size_t) { return Cache(); });
}

template <typename T>
const typename qn3dDistCalcMeshProxy<T>::CacheRecord*
qn3dDistCalcMeshProxy<T>::Find(const Cache& cache, const point_type& query, Needs needs)
{
    for (const CacheRecord& r : cache.records)
    {
        // A record made by a simpler query lacks the normal or the key, so it must not answer a
        // query that needs them. Needs::Distance accepts any record.
        if ((needs == Needs::Normal && !r.hasNormal) || (needs == Needs::MeshKey && !r.hasMeshKey))
            continue;
        // Widened to double before subtracting, so that a float query keeps its small differences
        // for the tiny limit.
        const double dx = static_cast<double>(r.query.x) - query.x;
        const double dy = static_cast<double>(r.query.y) - query.y;
        const double dz = static_cast<double>(r.query.z) - query.z;
        // The pointer leads into the record list, and a later Store may move or overwrite it; copy
        // the fields out first, as the callers do.
        if (dx * dx + dy * dy + dz * dz < kHitDistance2)
            return &r;
    }
    return nullptr;
}

template <typename T> void qn3dDistCalcMeshProxy<T>::Store(Cache& cache, const CacheRecord& record)
{
    if (cache.records.size() < Cache::kCapacity)
    {
        cache.records.push_back(record);
        return;
    }
    // Once full, the oldest record is replaced and the position wraps around. If the capacity were
    // 4, a position of 3 would be followed by (3 + 1) % 4 = 0.
    cache.records[cache.next] = record;
    cache.next = (cache.next + 1) % Cache::kCapacity;
}

template <typename T>
T qn3dDistCalcMeshProxy<T>::FindNearestWithTriangle(const point_type& query, point_type& nearest, point_type& normal,
                                                    std::uint64_t& triangle)
{
    // Goes past the cache: the records carry no triangle index to answer with.
    return m_wrapped->FindNearestWithTriangle(query, nearest, normal, triangle);
}

template <typename T>
T qn3dDistCalcMeshProxy<T>::FindNearestWithMeshKey(const point_type& query, point_type& nearest, point_type& normal,
                                                   std::int32_t& meshKey)
{
    Cache* cache = ThreadCache();
    if (cache != nullptr)
    {
        // Only records stored with a key can answer here.
        const CacheRecord* hit = Find(*cache, query, Needs::MeshKey);
        if (hit != nullptr)
        {
            nearest = hit->nearest;
            normal = hit->normal;
            meshKey = hit->meshKey;
            return hit->distance;
        }
    }
    const T distance = m_wrapped->FindNearestWithMeshKey(query, nearest, normal, meshKey);
    if (cache != nullptr)
    {
        CacheRecord r;
        r.query = query;
        r.nearest = nearest;
        r.normal = normal;
        r.distance = distance;
        r.meshKey = meshKey;
        // A keyed record also holds a normal, so it can later serve all three cached queries.
        r.hasNormal = true;
        r.hasMeshKey = true;
        Store(*cache, r);
    }
    return distance;
}

template <typename T>
T qn3dDistCalcMeshProxy<T>::FindNearestWithNormal(const point_type& query, point_type& nearest, point_type& normal)
{
    Cache* cache = ThreadCache();
    if (cache != nullptr)
    {
        const CacheRecord* hit = Find(*cache, query, Needs::Normal);
        if (hit != nullptr)
        {
            nearest = hit->nearest;
            normal = hit->normal;
            return hit->distance;
        }
    }
    const T distance = m_wrapped->FindNearestWithNormal(query, nearest, normal);
    if (cache != nullptr)
    {
        CacheRecord r;
        r.query = query;
        r.nearest = nearest;
        r.normal = normal;
        r.distance = distance;
        // The key flag stays unset, so a later keyed query for this point goes to the wrapped
        // calculator and adds a record of its own.
        r.hasNormal = true;
        Store(*cache, r);
    }
    return distance;
}

template <typename T> T qn3dDistCalcMeshProxy<T>::FindNearest(const point_type& query, point_type& nearest)
{
    Cache* cache = ThreadCache();
    if (cache != nullptr)
    {
        const CacheRecord* hit = Find(*cache, query, Needs::Distance);
        if (hit != nullptr)
        {
            nearest = hit->nearest;
            return hit->distance;
        }
    }
    const T distance = m_wrapped->FindNearest(query, nearest);
    if (cache != nullptr)
    {
        // Stores neither normal nor key and sets no flag, so this record serves distance queries
        // only.
        CacheRecord r;
        r.query = query;
        r.nearest = nearest;
        r.distance = distance;
        Store(*cache, r);
    }
    return distance;
}

template <typename T> T qn3dDistCalcMeshProxy<T>::GetDistance(const point_type& query)
{
    point_type scratch;
    // Goes through FindNearest so that the lookup uses and fills the cache; the nearest point is
    // dropped.
    return FindNearest(query, scratch);
}

template <typename T> T qn3dDistCalcMeshProxy<T>::GetSquaredDistance(const point_type& query)
{
    const T d = GetDistance(query);
    return d * d;
}

template <typename T> T qn3dDistCalcMeshMeshBase<T>::GetDistance()
{
    return std::sqrt(this->GetSquaredDistance());
}

template <typename T>
qnMaxDevCalcMeshMesh<T>::qnMaxDevCalcMeshMesh(const cadcam::qnTMesh<T>* first, const cadcam::qnTMesh<T>* second,
                                              const misc::qnAutoPointer<qn3dIDistCalcMesh<T>>& firstCalculator,
                                              const misc::qnAutoPointer<qn3dIDistCalcMesh<T>>& secondCalculator)
    : qn3dDistCalcMeshMeshBase<T>(first, second), m_firstCalculator(firstCalculator),
      m_secondCalculator(secondCalculator)
{
}

template <typename T> qnMaxDevCalcMeshMesh<T>::~qnMaxDevCalcMeshMesh()
{
    m_secondCalculator.Reset();
    m_firstCalculator.Reset();
}

// Works the distance out directly, not from the square as the base does, because
// GetSquaredDistance below is built on this result.
template <typename T> T qnMaxDevCalcMeshMesh<T>::GetDistance()
{
    // The calculators are crossed: corners of the first mesh are measured against the second, then
    // the reverse. Both directions are needed, since a small patch lying on a large plate gives 0
    // one way and a large value the other.
    const T d1 = MaxDeviationOneWay(*this->m_first, *m_secondCalculator);
    const T d2 = MaxDeviationOneWay(*this->m_second, *m_firstCalculator);
    return d1 > d2 ? d1 : d2;
}

template <typename T> T qnMaxDevCalcMeshMesh<T>::GetSquaredDistance()
{
    const T d = GetDistance();
    return d * d;
}

// Only triangle corners are measured, not points inside edges or faces. A mesh without triangles
// gives 0.
template <typename T> T MaxDeviationOneWay(const cadcam::qnTMesh<T>& mesh, qn3dIDistCalcMesh<T>& calculator)
{
    using Point = cadcam::qnTPoint3d<T>;
    const std::size_t triangles = mesh.GetNumberOfTriangles();
    if (triangles == 0)
        return T(0);
    Point nearest;
    // The first corner seeds both the maximum and the nearest point that the skip test below
    // relies on.
    T maximum = calculator.FindNearest(mesh.GetTriangleVertex(0, 0), nearest);
    for (std::size_t t = 0; t < triangles; ++t)
    {
        // Corner 0 of triangle 0 was already measured as the seed.
        for (std::size_t c = (t == 0 ? 1 : 0); c < 3; ++c)
        {
            const Point& v = mesh.GetTriangleVertex(t, c);
            const double dx = static_cast<double>(v.x) - nearest.x;
            const double dy = static_cast<double>(v.y) - nearest.y;
            const double dz = static_cast<double>(v.z) - nearest.z;
            // The last nearest point lies on the other mesh, so the gap to it is an upper bound
            // for this corner's distance. With a maximum of 2, a gap of 1.5 saves the query, while
            // a gap of 3 needs it, as the true distance may be anything up to 3.
            const T gap = static_cast<T>(std::sqrt(dx * dx + dy * dy + dz * dz));
            // Within the maximum of the last nearest point it cannot be farther.
            if (!(gap > maximum))
                continue;
            // Also moves the nearest point along, which keeps the bound tight when the next corner
            // is close by.
            const T d = calculator.FindNearest(v, nearest);
            if (d > maximum)
                maximum = d;
        }
    }
    return maximum;
}

// The member bodies live in this source file, so use with another coordinate type needs its own
// instantiation here.
template class qn3dDistCalcMeshProxy<float>;
template class qn3dDistCalcMeshMeshBase<float>;
template class qnMaxDevCalcMeshMesh<float>;
template float MaxDeviationOneWay(const cadcam::qnTMesh<float>&, qn3dIDistCalcMesh<float>&);
} // namespace distcalc
