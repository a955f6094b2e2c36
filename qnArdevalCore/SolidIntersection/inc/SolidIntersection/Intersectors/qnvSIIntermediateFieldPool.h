#pragma once
// Lends the intermediate dexel fields of one list surface and interleaving.
// A field is large (an index and a cache entry per nail plus its node
// blocks), so returned fields are kept and lent again, the most recently
// returned first, and at most "MaxFieldBuffers" (read once; 0 counts as 1, a
// negative value as no limit) are created for lending; beyond that clients
// share one more field, the shared buffer, which the limit does not count.
//
// The pool and each client hold their own handle to a field, so a field
// lives until both let it go: FreeAllMemory only drops the pool's handles.
// FreeAllMemory throws after emptying when a field was still lent out; the
// destructor logs that condition instead of throwing. One thread uses a pool
// at a time.
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
namespace SI
{
class qnvIntermediateFieldPool
{
public:
    using FieldHandle = misc::qnAutoPointer<qnvIntermediateDexelField>;

    qnvIntermediateFieldPool(qnvListSurface& surface, qnvIntersectionStructure* owner,
                             const FieldInterleaving& interleaving);
    ~qnvIntermediateFieldPool();
    qnvIntermediateFieldPool(const qnvIntermediateFieldPool&) = delete;
    qnvIntermediateFieldPool& operator=(const qnvIntermediateFieldPool&) = delete;

    // Whether n fields can be lent: free ones plus those that may be created.
    bool CanProvideFieldBuffers(std::uint64_t n) const;
    FieldHandle ReserveBuffer();
    FieldHandle GetSharedBuffer();
    // The caller's handle stays as it is; the caller lets it go afterwards.
    void UnreserveBuffer(FieldHandle& buffer);
    void FreeAllMemory();

    const qnvListSurface& GetSurface() const { return *m_surface; }
    const FieldInterleaving& GetInterleaving() const { return m_interleaving; }
    std::uint64_t GetMaximum() const { return m_maximum; }
    std::size_t GetAvailableCount() const { return m_available.size(); }
    std::size_t GetUsedCount() const { return m_used.size(); }
    bool HasSharedBuffer() const { return !m_shared.IsNull(); }
    // Node blocks, index and cache of every field the pool holds, in bytes.
    std::uint64_t GetMemoryBytes() const;

private:
    FieldHandle CreateField() const;
    void Release() noexcept;

    qnvListSurface* m_surface;
    qnvIntersectionStructure* m_owner;
    FieldInterleaving m_interleaving;
    FieldHandle m_shared;
    std::vector<FieldHandle> m_available;
    std::vector<FieldHandle> m_used;
    std::uint64_t m_maximum;
};
} // namespace SI
} // namespace Ardeval
