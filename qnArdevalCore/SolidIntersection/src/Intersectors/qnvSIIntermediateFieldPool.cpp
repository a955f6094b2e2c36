/*
 * Lends intermediate dexel fields for one surface and takes them back for reuse, up to a fixed
 * maximum. A counted field sits in the used or the available list: ReserveBuffer moves one to
 * used, creating it when none is free, and UnreserveBuffer moves it back. One further shared field
 * is created on first request, lent to whoever asks and left out of the count. No lock is taken,
 * so calls on one pool must not overlap between threads.
 */
#include "SolidIntersection/Intersectors/qnvSIIntermediateFieldPool.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace SI
{
namespace
{
bool LogPool()
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    return settings->m_DebugFieldBufferPool.value && settings->m_ShowDebugMessages.value;
}

// A setting of 0 becomes 1, so one counted field can still be lent. A negative value is
// sign-extended before it turns unsigned: -1 gives 2^64 - 1, in effect no limit.
std::uint64_t ReadMaximum()
{
    const int value = qnvEngineDebug::GetInstance()->m_MaxFieldBuffers.value;
    if (value == 0)
        return 1;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

// The same field, or both empty.
bool SameField(const qnvIntermediateFieldPool::FieldHandle& a, const qnvIntermediateFieldPool::FieldHandle& b)
{
    return &a == &b || a.Get() == b.Get();
}
} // namespace

// The maximum is read once, here; a later change of the setting does not reach an existing pool.
qnvIntermediateFieldPool::qnvIntermediateFieldPool(qnvListSurface& surface, qnvIntersectionStructure* owner,
                                                   const FieldInterleaving& interleaving)
    : m_surface(&surface), m_owner(owner), m_interleaving(interleaving), m_maximum(ReadMaximum())
{
}

qnvIntermediateFieldPool::~qnvIntermediateFieldPool()
{
    // Throwing here would end the program (destructors are noexcept, and the
    // pool may go down during unwinding); lent fields live on with their
    // clients either way.
    try
    {
        FreeAllMemory();
    }
    catch (const misc::qnException& e)
    {
        QNV_LOG_LINE(e.GetMessage().ToStdWString());
    }
    catch (...)
    {
    }
}

qnvIntermediateFieldPool::FieldHandle qnvIntermediateFieldPool::CreateField() const
{
    const qnvIntermediateDexelField::Geometry geometry(
        m_surface->GetScalingU(), qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>(
                                      m_surface->GetScalingV(), m_interleaving));
    return FieldHandle(new qnvIntermediateDexelField(*m_surface, m_owner, geometry));
}

bool qnvIntermediateFieldPool::CanProvideFieldBuffers(std::uint64_t n) const
{
    // The shared field is not in this sum. The check must come first, because the unsigned
    // subtraction below would wrap if created exceeded the maximum.
    const std::uint64_t created = m_available.size() + m_used.size();
    if (created > m_maximum)
        throw misc::qnException(
            0, L"There are too many created buffers in qnvIntermediateFieldPool::CanProvideFieldBuffers!");
    // With a maximum of 4, one field available and two used, 1 + (4 - 3) = 2, so n = 2 passes and
    // n = 3 fails.
    return m_available.size() + (m_maximum - created) >= n;
}

qnvIntermediateFieldPool::FieldHandle qnvIntermediateFieldPool::ReserveBuffer()
{
    if (!CanProvideFieldBuffers(1))
        throw misc::qnException(0, L"Not allowed to create new field-buffer!");
    if (m_available.empty())
    {
        FieldHandle field = CreateField();
        m_used.push_back(field);
        if (LogPool())
            QNV_LOG_LINE(L"Buffer-Pool: creating new buffer. now used/available: "
                         << std::uint64_t(m_used.size()) << L"/" << std::uint64_t(m_available.size()));
    }
    else
    {
        // The field given back last is lent first, and the pool does not clear it in between.
        m_used.push_back(m_available.back());
        m_available.pop_back();
        if (LogPool())
            QNV_LOG_LINE(L"Buffer-Pool: reusing buffer. now used/available: "
                         << std::uint64_t(m_used.size()) << L"/" << std::uint64_t(m_available.size()));
    }
    return m_used.back();
}

qnvIntermediateFieldPool::FieldHandle qnvIntermediateFieldPool::GetSharedBuffer()
{
    if (LogPool())
        QNV_LOG_LINE(L"Buffer-Pool: returning shared buffer");
    if (m_shared.IsNull())
        m_shared = CreateField();
    return m_shared;
}

void qnvIntermediateFieldPool::UnreserveBuffer(FieldHandle& buffer)
{
    // Other users may still hold the shared field, so giving it back changes nothing. While no
    // shared field exists, an empty handle matches here too and is accepted silently.
    if (SameField(buffer, m_shared))
    {
        if (LogPool())
            QNV_LOG_LINE(L"Buffer-Pool: unreserving shared buffer. ");
        return;
    }
    for (const FieldHandle& free : m_available)
        if (SameField(free, buffer))
            throw misc::qnException(0,
                                    L"Cannot unreserve buffer in qnvIntermediateFieldPool::UnreserveBuffer: "
                                    L"it is already available!");
    for (auto it = m_used.begin(); it != m_used.end(); ++it)
    {
        if (!SameField(*it, buffer))
            continue;
        m_available.push_back(*it);
        m_used.erase(it);
        if (LogPool())
            QNV_LOG_LINE(L"Buffer-Pool: unreserving buffer. now used/available: "
                         << std::uint64_t(m_used.size()) << L"/" << std::uint64_t(m_available.size()));
        return;
    }
    throw misc::qnException(0, L"Cannot unreserve buffer in qnvIntermediateFieldPool::UnreserveBuffer: it is "
                               L"not stored in this pool!");
}

void qnvIntermediateFieldPool::FreeAllMemory()
{
    if (LogPool())
        QNV_LOG_LINE(L"Buffer-Pool: freeing all memory. ");
    m_shared.Reset();
    m_available.clear();
    if (m_used.empty())
        return;
    // The pool is emptied before the throw, so a caller that catches the error has a pool that can
    // lend again.
    m_used.clear();
    throw misc::qnException(
        0, L"Freed field-buffers, that are marked as used in qnvIntermediateFieldPool::FreeAllMemory!");
}

std::uint64_t qnvIntermediateFieldPool::GetMemoryBytes() const
{
    std::uint64_t bytes = 0;
    auto add = [&bytes](const FieldHandle& f)
    {
        if (f.IsNull())
            return;
        // Widened to 64 bits before multiplying, so large grids do not overflow. 100 by 50 cells
        // with 8-byte pointers and a nail cache add 5000 * 8 * 2 = 80000 bytes to those of the
        // blocks.
        const std::uint64_t cells = std::uint64_t(f->GetCountI()) * std::uint64_t(f->GetRowCount());
        bytes += std::uint64_t(f->GetBlockCount()) * std::uint64_t(f->GetBlockSize()) *
                 sizeof(qnvIntermediateDexelField::BufferedNail);
        bytes += cells * sizeof(void*) * (f->HasNailCache() ? 2u : 1u);
    };
    add(m_shared);
    std::for_each(m_available.begin(), m_available.end(), add);
    std::for_each(m_used.begin(), m_used.end(), add);
    return bytes;
}
} // namespace SI
} // namespace Ardeval
