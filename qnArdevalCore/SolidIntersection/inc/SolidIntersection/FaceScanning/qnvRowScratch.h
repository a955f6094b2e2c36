#pragma once
// The scratch memory of the row kernels of one face scanner. The three shared
// buffers hold, per block of four nails, four 16-byte aligned lanes (nail
// indices, coordinates, heights); the vectors one mask per block and one end
// slot and normal per nail. Everything only grows: Reserve(n) sizes it for an
// interval of n nails with n / 4 + 1 blocks, and a warm scratch allocates
// nothing. A failed aligned allocation throws misc::qnMemoryException and
// leaves the old buffers and the old capacity in place: the new buffers are
// taken before the old are given back. Copies are deep.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
// count elements of elementBytes each, 16-byte aligned; empty when count is 0.
class qnvAlignedBuffer
{
public:
    qnvAlignedBuffer() = default;
    qnvAlignedBuffer(std::size_t count, std::size_t elementBytes);
    qnvAlignedBuffer(const qnvAlignedBuffer& other);
    qnvAlignedBuffer& operator=(const qnvAlignedBuffer&) = delete;
    ~qnvAlignedBuffer();

    void Swap(qnvAlignedBuffer& other) noexcept;
    std::size_t Count() const { return m_count; }
    template <typename T> T* As() const { return static_cast<T*>(m_data); }

private:
    void* m_raw = nullptr;
    void* m_data = nullptr;
    std::size_t m_count = 0;
    std::size_t m_elementBytes = 0;
};

struct qnvNormal3
{
    float x, y, z;
};

class qnvRowScratch
{
public:
    // The order of the per-kind buffers.
    enum KindBuffer
    {
        kK2,
        kK1,
        kK4,
        kK3,
        kConeSurface,
        kK5,
        kK6,
        kK7,
        kK8,
        kK9,
        kKindBufferCount
    };

    qnvRowScratch() = default;
    qnvRowScratch(const qnvRowScratch&) = default;
    qnvRowScratch& operator=(const qnvRowScratch&) = delete;

    // Sizes the shared buffers for n nails (blocks of 16 bytes).
    void Reserve(std::uint64_t n)
    {
        if (n > capacity)
            Grow(n);
    }
    // Sizes a kind's buffer for `blocks` records of recordBytes each.
    void ReserveKind(KindBuffer kind, std::size_t blocks, std::size_t recordBytes);

    std::uint64_t capacity = 0;
    qnvAlignedBuffer nailIndices;
    qnvAlignedBuffer coordinates;
    qnvAlignedBuffer heights;
    std::vector<std::int32_t> blockMasks;
    std::vector<float*> endSlots;
    std::vector<qnvNormal3> normals;
    qnvAlignedBuffer kindBuffers[kKindBufferCount];

private:
    void Grow(std::uint64_t n);
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
