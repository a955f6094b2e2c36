/*
 * Hands out 64-bit ids for surface vertices. Elements of a sentinel nail get an id computed from
 * their grid cell; other elements take the next value of a counter and store it in themselves, so
 * later calls find it again. GetVertexId reads stored ids without the lock and takes it only to go
 * through AssignLocked.
 */
#include <qnArdevalCore/stock/qnvVertexIdCreator.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <algorithm>
#include <limits>
#include <sstream>

namespace Ardeval
{
namespace
{
// The line under which the exhausted counter is reported.
constexpr int kNoFreeIdLogLine = 71;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "userValue[0] holds the low word of the id");

// The id field is written only here, through the element's nail that the
// readers see as const; the element itself is never a const object.
std::uint32_t* IdWords(const qnvSurfaceElement& element)
{
    return const_cast<std::uint32_t*>(element.userValue);
}

// Two ids per cell are set aside for sentinel elements. A 3 by 2 grid has 6 cells: ids 1 to 12 are
// computed, and the counter starts at 13.
std::uint64_t FirstFreeId(const qnvListSurface& surface)
{
    const std::uint64_t nails = static_cast<std::uint64_t>(std::max(surface.GetCountU(), 0)) *
                                static_cast<std::uint64_t>(std::max(surface.GetCountV(), 0));
    return 2u * nails + 1u;
}
} // namespace

qnvVertexIdCreator::qnvVertexIdCreator(const qnvListSurface& surface) : m_surface(&surface)
{
    Reset();
}

// Ids already stored in elements stay. GetVertexId reads m_rowLength without the lock, so it must
// not run during a reset.
void qnvVertexIdCreator::Reset()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_nextFreeId = FirstFreeId(*m_surface);
    m_rowLength = m_surface->GetCountU();
}

std::uint64_t qnvVertexIdCreator::GetNextFreeId() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_nextFreeId;
}

void qnvVertexIdCreator::SetNextFreeId(std::uint64_t id)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_nextFreeId = id;
}

std::uint64_t qnvVertexIdCreator::GetVertexId(const qnvSurfaceElementList* nail, std::int32_t a, std::int32_t b,
                                              const qnvSurfaceElement& element)
{
    if (m_surface->IsSentinel(nail))
    {
        // With a row length of 3, a = 2 and b = 1 give cell 5, and positions 0 and 1 get the ids
        // 11 and 12.
        const std::int32_t cell = a + b * m_rowLength;
        const std::uint64_t position = static_cast<std::uint64_t>(&element - nail->data());
        return 2u * static_cast<std::uint64_t>(static_cast<std::uint32_t>(cell)) + 1u + position;
    }
    std::uint32_t* words = IdWords(element);
    // The low word is stored last, so once it is not 0 the high word is there too. An id of 2^32
    // has a low word of 0 and takes the lock each time, where all 64 bits are compared.
    const std::uint32_t low = __atomic_load_n(&words[0], __ATOMIC_ACQUIRE);
    if (low != 0u)
        return static_cast<std::uint64_t>(__atomic_load_n(&words[1], __ATOMIC_RELAXED)) << 32 | low;
    const std::lock_guard<std::mutex> guard(m_lock);
    return AssignLocked(element);
}

std::uint64_t qnvVertexIdCreator::AssignLocked(const qnvSurfaceElement& element)
{
    std::uint32_t* words = IdWords(element);
    const std::uint64_t seen = static_cast<std::uint64_t>(__atomic_load_n(&words[1], __ATOMIC_RELAXED)) << 32 |
                               __atomic_load_n(&words[0], __ATOMIC_RELAXED);
    // Another thread may have assigned the id between the unlocked read and the lock.
    if (seen != 0u)
        return seen;
    const std::uint64_t id = m_nextFreeId;
    // The counter stays at the maximum instead of wrapping to 0, which would read as no id.
    if (id == std::numeric_limits<std::uint64_t>::max())
    {
        if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        {
            std::wostringstream line;
            BeginLogLine(line, __FILE__, kNoFreeIdLogLine) << L"Caution: No next free id available.";
            LogLine(line);
        }
    }
    else
        m_nextFreeId = id + 1u;
    // High word first: the release on the low word makes it visible to the acquire in GetVertexId.
    __atomic_store_n(&words[1], static_cast<std::uint32_t>(id >> 32), __ATOMIC_RELAXED);
    __atomic_store_n(&words[0], static_cast<std::uint32_t>(id), __ATOMIC_RELEASE);
    return id;
}
} // namespace Ardeval
