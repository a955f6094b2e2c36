#pragma once
// Stable ids of the surface elements of one list surface, so that edge
// vertices read by different sub-volumes, at different times, agree on which
// point is which. The elements of the shared sentinel nails get ids computed
// from their cell and position, 2 (a + b rowLength) + 1 + position, which
// lie in 1..2N for N nails; they are never stored. Every other element gets
// the next value of a counter that starts at 2N + 1, on first request, and
// keeps it in its id field (0 = none yet).
//
// Several threads may ask at once. The id field of an element is two 32-bit
// words (the element is only 4-byte aligned), written under the creator's
// lock high word first, then the low word with release order; the unlocked
// read takes the low word with acquire order and, when it is 0, re-reads
// both under the lock. So a reader sees 0 or a whole id, and an element
// reached by two threads at once gets one id. Ids whose low word is 0 only
// cost the lock. When the counter holds the largest value it logs a caution
// (with ShowDebugMessages on) and hands that value out from then on.
#include <cstdint>
#include <mutex>

namespace Ardeval
{
class qnvListSurface;
class qnvSurfaceElementList;
struct qnvSurfaceElement;

class qnvVertexIdCreator
{
public:
    explicit qnvVertexIdCreator(const qnvListSurface& surface);
    qnvVertexIdCreator(const qnvVertexIdCreator&) = delete;
    qnvVertexIdCreator& operator=(const qnvVertexIdCreator&) = delete;

    // The counter back at 2N + 1 and the row length from the surface's grid.
    void Reset();
    // The id of an element of nail (a, b) of the surface.
    std::uint64_t GetVertexId(const qnvSurfaceElementList* nail, std::int32_t a, std::int32_t b,
                              const qnvSurfaceElement& element);

    std::uint64_t GetNextFreeId() const;
    // What a loaded surface continues with.
    void SetNextFreeId(std::uint64_t id);
    std::int32_t GetRowLength() const { return m_rowLength; }

private:
    std::uint64_t AssignLocked(const qnvSurfaceElement& element);

    const qnvListSurface* m_surface;
    std::uint64_t m_nextFreeId = 1;
    std::int32_t m_rowLength = 0;
    mutable std::mutex m_lock;
};
} // namespace Ardeval
