#pragma once
// Distance queries against triangle meshes: the point-to-meshes interface, a
// proxy that answers repeated queries at the same point from a small
// per-thread cache, and the maximum deviation between two meshes.
#include "mesh/qnTMesh.h"

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace distcalc
{
// Every query takes the query point first and returns the unsigned distance
// to the nearest point of the meshes; the normal is the nearest triangle's
// face normal, not normalised.
template <typename T> class qn3dIDistCalcMesh
{
public:
    using point_type = cadcam::qnTPoint3d<T>;

    virtual T FindNearestWithTriangle(const point_type& query, point_type& nearest, point_type& normal,
                                      std::uint64_t& triangle) = 0;
    virtual T FindNearestWithMeshKey(const point_type& query, point_type& nearest, point_type& normal,
                                     std::int32_t& meshKey) = 0;
    virtual T FindNearestWithNormal(const point_type& query, point_type& nearest, point_type& normal) = 0;
    virtual T FindNearest(const point_type& query, point_type& nearest) = 0;
    virtual T GetDistance(const point_type& query) = 0;
    virtual T GetSquaredDistance(const point_type& query) = 0;
    virtual ~qn3dIDistCalcMesh() = default;
};

// Wraps a calculator; with the cache on, each thread keeps its last ten
// results and answers a query repeated within a squared distance of 1e-24
// from them. Records remember which outputs they hold: a hit answers a
// normal or a mesh key only when the record was stored with one. A cache
// belongs to the calling thread itself, whatever made the thread (OpenMP
// teams, std::thread); no lock is taken once the thread has its cache.
template <typename T> class qn3dDistCalcMeshProxy : public qn3dIDistCalcMesh<T>
{
public:
    using typename qn3dIDistCalcMesh<T>::point_type;
    using Calculator = qn3dIDistCalcMesh<T>;

    struct CacheRecord
    {
        point_type query;
        point_type nearest;
        point_type normal;
        T distance = T(0);
        std::int32_t meshKey = -1;
        bool hasNormal = false;
        bool hasMeshKey = false;
    };
    struct Cache
    {
        static constexpr std::uint64_t kCapacity = 10;
        std::vector<CacheRecord> records;
        std::uint64_t next = 0;
        Cache() { records.reserve(kCapacity); }
    };

    // Caches made now for max(configured thread count, omp_get_max_threads())
    // threads; a thread beyond them gets its own at its first cached query.
    qn3dDistCalcMeshProxy(const misc::qnAutoPointer<Calculator>& wrapped, std::int32_t useCache);
    ~qn3dDistCalcMeshProxy() override;

    // Never cached.
    T FindNearestWithTriangle(const point_type& query, point_type& nearest, point_type& normal,
                              std::uint64_t& triangle) override;
    T FindNearestWithMeshKey(const point_type& query, point_type& nearest, point_type& normal,
                             std::int32_t& meshKey) override;
    T FindNearestWithNormal(const point_type& query, point_type& nearest, point_type& normal) override;
    T FindNearest(const point_type& query, point_type& nearest) override;
    T GetDistance(const point_type& query) override;
    T GetSquaredDistance(const point_type& query) override;

    // Caches made at construction, and those made since by further threads.
    std::size_t GetCacheCount() const;
    std::size_t GetExtraCacheCount() const;

private:
    struct CacheSlots;
    // The calling thread's cache; null when caching is off.
    Cache* ThreadCache();
    enum class Needs
    {
        Distance,
        Normal,
        MeshKey
    };
    // The first record at the query point that holds what the slot returns.
    static const CacheRecord* Find(const Cache& cache, const point_type& query, Needs needs);
    static void Store(Cache& cache, const CacheRecord& record);

    std::unique_ptr<CacheSlots> m_caches;
    misc::qnAutoPointer<Calculator> m_wrapped;
    std::int32_t m_useCache;
};

template <typename T> class qn3dIDistCalc
{
public:
    virtual const cadcam::qn3dObject<T>* GetFirstObject() const = 0;
    virtual const cadcam::qn3dObject<T>* GetSecondObject() const = 0;
    virtual T GetDistance() = 0;
    virtual T GetSquaredDistance() = 0;
    virtual ~qn3dIDistCalc() = default;
};

template <typename T> class qn3dIDistCalcMeshMesh : public qn3dIDistCalc<T>
{
public:
    virtual const cadcam::qnTMesh<T>* GetFirstMesh() const = 0;
    virtual const cadcam::qnTMesh<T>* GetSecondMesh() const = 0;
};

// The meshes are not owned and must outlive the calculator.
template <typename T> class qn3dDistCalcMeshMeshBase : public qn3dIDistCalcMeshMesh<T>
{
public:
    qn3dDistCalcMeshMeshBase(const cadcam::qnTMesh<T>* first, const cadcam::qnTMesh<T>* second)
        : m_first(first), m_second(second)
    {
    }
    const cadcam::qn3dObject<T>* GetFirstObject() const override { return m_first; }
    const cadcam::qn3dObject<T>* GetSecondObject() const override { return m_second; }
    T GetDistance() override;
    const cadcam::qnTMesh<T>* GetFirstMesh() const override { return m_first; }
    const cadcam::qnTMesh<T>* GetSecondMesh() const override { return m_second; }

protected:
    const cadcam::qnTMesh<T>* m_first;
    const cadcam::qnTMesh<T>* m_second;
};

// The larger of the two one-way largest vertex distances, each measured with
// the calculator of the other mesh.
template <typename T> class qnMaxDevCalcMeshMesh : public qn3dDistCalcMeshMeshBase<T>
{
public:
    qnMaxDevCalcMeshMesh(const cadcam::qnTMesh<T>* first, const cadcam::qnTMesh<T>* second,
                         const misc::qnAutoPointer<qn3dIDistCalcMesh<T>>& firstCalculator,
                         const misc::qnAutoPointer<qn3dIDistCalcMesh<T>>& secondCalculator);
    ~qnMaxDevCalcMeshMesh() override;

    T GetDistance() override;
    T GetSquaredDistance() override;

private:
    misc::qnAutoPointer<qn3dIDistCalcMesh<T>> m_firstCalculator;
    misc::qnAutoPointer<qn3dIDistCalcMesh<T>> m_secondCalculator;
};

// Vertex-sampled one-sided distance: corners in triangle order, skipping a
// vertex that cannot beat the current maximum. 0 for a mesh without triangles.
template <typename T> T MaxDeviationOneWay(const cadcam::qnTMesh<T>& mesh, qn3dIDistCalcMesh<T>& calculator);

extern template class qn3dDistCalcMeshProxy<float>;
extern template class qn3dDistCalcMeshMeshBase<float>;
extern template class qnMaxDevCalcMeshMesh<float>;
extern template float MaxDeviationOneWay(const cadcam::qnTMesh<float>&, qn3dIDistCalcMesh<float>&);
} // namespace distcalc
