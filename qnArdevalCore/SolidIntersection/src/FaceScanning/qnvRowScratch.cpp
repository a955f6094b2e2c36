/*
 * Supplies 16-byte aligned scratch memory for row scanning. qnvAlignedBuffer over-allocates and
 * rounds the address up, while qnvRowScratch sizes its buffers in blocks and replaces them by
 * swapping. Growing a buffer does not carry its old contents over, so callers must refill it.
 */
#include "SolidIntersection/FaceScanning/qnvRowScratch.h"

#include <misc/qnmiscException.h>

#include <cstring>
#include <new>
#include <utility>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
namespace
{
constexpr std::size_t kBlockBytes = 16;
} // namespace

qnvAlignedBuffer::qnvAlignedBuffer(std::size_t count, std::size_t elementBytes) : m_elementBytes(elementBytes)
{
    if (count == 0)
        return;
    // Leaves room for the 15 padding bytes, so the size below cannot wrap around; an element size
    // of 0 is divided as 1.
    const std::size_t limit = (~std::size_t(0) - 16) / (elementBytes == 0 ? 1 : elementBytes);
    const std::uint64_t bytes = count <= limit ? std::uint64_t(count) * elementBytes : ~std::uint64_t(0);
    // Taken through operator new, so that the allocation counters see it.
    m_raw = count <= limit ? ::operator new(count* elementBytes + 15, std::nothrow) : nullptr;
    if (m_raw == nullptr)
        throw misc::qnMemoryException(bytes);
    // An address ending in 9 becomes 24 after adding 15 and 16 after masking. m_raw keeps the
    // original pointer, which is the one to be freed.
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(m_raw);
    m_data = reinterpret_cast<void*>((address + 15) & ~std::uintptr_t(15));
    m_count = count;
}

qnvAlignedBuffer::qnvAlignedBuffer(const qnvAlignedBuffer& other)
    : qnvAlignedBuffer(other.m_count, other.m_elementBytes)
{
    if (m_count != 0)
        std::memcpy(m_data, other.m_data, m_count * m_elementBytes);
}

qnvAlignedBuffer::~qnvAlignedBuffer()
{
    ::operator delete(m_raw);
}

void qnvAlignedBuffer::Swap(qnvAlignedBuffer& other) noexcept
{
    std::swap(m_raw, other.m_raw);
    std::swap(m_data, other.m_data);
    std::swap(m_count, other.m_count);
    std::swap(m_elementBytes, other.m_elementBytes);
}

void qnvRowScratch::Grow(std::uint64_t n)
{
    // For n = 8 this gives 3 blocks, for n = 7 it gives 2, so there is a block even for n = 0.
    const std::uint64_t blocks = n / 4 + 1;
    if (blocks > ~std::size_t(0) / kBlockBytes)
        throw misc::qnMemoryException(~std::uint64_t(0));
    const std::size_t size = static_cast<std::size_t>(blocks);
    // Everything new first; a throw leaves the old buffers and capacity.
    qnvAlignedBuffer newIndices(nailIndices.Count() != size ? size : 0, kBlockBytes);
    qnvAlignedBuffer newCoordinates(coordinates.Count() != size ? size : 0, kBlockBytes);
    qnvAlignedBuffer newHeights(heights.Count() != size ? size : 0, kBlockBytes);
    blockMasks.resize(size);
    endSlots.resize(static_cast<std::size_t>(n));
    normals.resize(static_cast<std::size_t>(n));
    if (newIndices.Count() != 0)
        nailIndices.Swap(newIndices);
    if (newCoordinates.Count() != 0)
        coordinates.Swap(newCoordinates);
    if (newHeights.Count() != 0)
        heights.Swap(newHeights);
    capacity = n;
}

void qnvRowScratch::ReserveKind(KindBuffer kind, std::size_t blocks, std::size_t recordBytes)
{
    // Compares block counts alone, so a kind must keep to one record size.
    qnvAlignedBuffer& buffer = kindBuffers[kind];
    if (buffer.Count() >= blocks)
        return;
    qnvAlignedBuffer grown(blocks, recordBytes);
    buffer.Swap(grown);
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
