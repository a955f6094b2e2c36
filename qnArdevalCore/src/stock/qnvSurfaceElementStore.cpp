/*
 * Keeps surface elements in one contiguous run that lives either in a buffer inside the object or
 * in a heap block, with m_data pointing at whichever is in use. Inserts and growth go through
 * OpenGap, which shifts the tail or calls Reallocate, and the caller then fills the gap; whole
 * replacements go through AssignCopies. Elements are relocated as raw bytes. Reallocate and
 * AssignCopies go to the heap only above kInlineElements elements, yet m_capacity may be smaller
 * than the buffer, because capacities follow std::vector's growth.
 */
#include <qnArdevalCore/stock/qnvSurfaceElementStore.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace Ardeval
{
namespace
{
constexpr std::size_t kElement = sizeof(qnvSurfaceElement);

// The ranges must not overlap; MoveElements is for those that may. The zero test keeps null
// pointers, such as the start of an empty list, away from memcpy.
void CopyElements(qnvSurfaceElement* to, const qnvSurfaceElement* from, std::size_t count)
{
    if (count != 0)
        std::memcpy(static_cast<void*>(to), from, count * kElement);
}

void MoveElements(qnvSurfaceElement* to, const qnvSurfaceElement* from, std::size_t count)
{
    if (count != 0)
        std::memmove(static_cast<void*>(to), from, count * kElement);
}

// Uses the wording of libstdc++'s vector::at. Two 20-digit numbers still fit in the 160 bytes.
[[noreturn]] void ThrowOutOfRange(std::size_t index, std::size_t size)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "vector::_M_range_check: __n (which is %zu) >= this->size() (which is %zu)", index, size);
    throw std::out_of_range(text);
}
} // namespace

qnvSurfaceElementStore::qnvSurfaceElementStore(size_type count) : m_data(InlineData())
{
    resize(count);
}

qnvSurfaceElementStore::qnvSurfaceElementStore(size_type count, const qnvSurfaceElement& value)
    : m_data(InlineData())
{
    resize(count, value);
}

qnvSurfaceElementStore::qnvSurfaceElementStore(std::initializer_list<qnvSurfaceElement> values)
    : m_data(InlineData())
{
    AssignCopies(values.begin(), values.size());
}

qnvSurfaceElementStore::qnvSurfaceElementStore(qnvSurfaceElementStore&& other) noexcept : m_data(InlineData())
{
    swap(other);
}

qnvSurfaceElementStore& qnvSurfaceElementStore::operator=(const qnvSurfaceElementStore& other)
{
    if (this != &other)
        AssignCopies(other.m_data, other.m_size);
    return *this;
}

qnvSurfaceElementStore& qnvSurfaceElementStore::operator=(qnvSurfaceElementStore&& other) noexcept
{
    if (this != &other)
    {
        // The vector's move: this takes the other's storage, the other is left empty without any.
        qnvSurfaceElementStore taken(std::move(other));
        swap(taken);
    }
    return *this;
}

qnvSurfaceElementStore& qnvSurfaceElementStore::operator=(std::initializer_list<qnvSurfaceElement> values)
{
    AssignCopies(values.begin(), values.size());
    return *this;
}

qnvSurfaceElement& qnvSurfaceElementStore::at(size_type i)
{
    if (i >= m_size)
        ThrowOutOfRange(i, m_size);
    return m_data[i];
}

const qnvSurfaceElement& qnvSurfaceElementStore::at(size_type i) const
{
    if (i >= m_size)
        ThrowOutOfRange(i, m_size);
    return m_data[i];
}

void qnvSurfaceElementStore::FreeHeap() noexcept
{
    ::operator delete(static_cast<void*>(m_data));
}

qnvSurfaceElement* qnvSurfaceElementStore::HeapCopy(const qnvSurfaceElement* values, size_type count)
{
    qnvSurfaceElement* const block = static_cast<qnvSurfaceElement*>(::operator new(count* kElement));
    CopyElements(block, values, count);
    return block;
}

// Gives the larger of 2 * size and size + count, counted from the size and not from the old
// capacity: 3 elements plus 1 give 6, 3 plus 5 give 8. The test subtracts because a sum could
// wrap; once it has passed, the cap at max_size() still leaves room for all new elements.
qnvSurfaceElementStore::size_type qnvSurfaceElementStore::GrownCapacity(size_type count) const
{
    if (max_size() - m_size < count)
        throw std::length_error("vector::_M_range_insert");
    const size_type grown = m_size + std::max<size_type>(m_size, count);
    return std::min(grown, max_size());
}

// Rebuilds the storage with room for gap unset elements at position and returns the gap's address.
// m_size stays as it was, so the caller adds the gap itself. capacity must be at least m_size +
// gap and within max_size(), since it is narrowed to 32 bits below.
qnvSurfaceElement* qnvSurfaceElementStore::Reallocate(size_type capacity, size_type position, size_type gap)
{
    const size_type tail = m_size - position;
    if (capacity <= kInlineElements)
    {
        if (IsInline())
            MoveElements(m_data + position + gap, m_data + position, tail);
        else
        {
            qnvSurfaceElement* const old = m_data;
            qnvSurfaceElement* const inside = InlineData();
            CopyElements(inside, old, position);
            CopyElements(inside + position + gap, old + position, tail);
            ::operator delete(static_cast<void*>(old));
            m_data = inside;
        }
    }
    else
    {
        // Allocated before anything is changed: if operator new throws, the store keeps its old
        // storage and content.
        qnvSurfaceElement* const fresh = static_cast<qnvSurfaceElement*>(::operator new(capacity* kElement));
        CopyElements(fresh, m_data, position);
        CopyElements(fresh + position + gap, m_data + position, tail);
        if (!IsInline())
            FreeHeap();
        m_data = fresh;
    }
    m_capacity = static_cast<std::uint32_t>(capacity);
    return m_data + position;
}

// The gap holds stale or unset bytes although m_size already counts it, so the caller must fill it
// at once. Pointers into the store taken earlier may dangle afterwards.
qnvSurfaceElement* qnvSurfaceElementStore::OpenGap(size_type position, size_type count)
{
    qnvSurfaceElement* gap;
    if (count <= m_capacity - m_size)
    {
        gap = m_data + position;
        MoveElements(gap + count, gap, m_size - position);
    }
    else
        gap = Reallocate(GrownCapacity(count), position, count);
    m_size += static_cast<std::uint32_t>(count);
    return gap;
}

qnvSurfaceElementStore::iterator
qnvSurfaceElementStore::InsertCopies(size_type at, const qnvSurfaceElement* values, size_type count)
{
    if (count == 0)
        return m_data + at;
    // An overlap by a single element is enough. The recursive call reads from the separate copy,
    // so it does not come here again.
    if (values < m_data + m_size && values + count > m_data)
    {
        // The input lies in this store: copied before anything moves.
        const qnvSurfaceElementStore copied(values, values + count);
        return InsertCopies(at, copied.m_data, count);
    }
    qnvSurfaceElement* const gap = OpenGap(at, count);
    CopyElements(gap, values, count);
    return gap;
}

// values may point into this store, which is why the path without a new block uses memmove.
void qnvSurfaceElementStore::AssignCopies(const qnvSurfaceElement* values, size_type count)
{
    if (count > m_capacity)
    {
        // Exactly the new size, as the vector does.
        if (count > max_size())
            throw std::length_error("cannot create std::vector larger than max_size()");
        // The count exceeds the capacity yet fits the buffer, so no heap block is in use and
        // m_data already points at the buffer.
        if (count <= kInlineElements)
            MoveElements(InlineData(), values, count);
        else
        {
            // Copied before the old block goes: the values may lie in it.
            qnvSurfaceElement* const block = HeapCopy(values, count);
            if (!IsInline())
                FreeHeap();
            m_data = block;
        }
        m_capacity = static_cast<std::uint32_t>(count);
    }
    else
        MoveElements(m_data, values, count);
    m_size = static_cast<std::uint32_t>(count);
}

qnvSurfaceElementStore::iterator qnvSurfaceElementStore::insert(const_iterator position,
                                                                const qnvSurfaceElement& value)
{
    // value may refer to an element of this store, which OpenGap would move or free.
    const qnvSurfaceElement copy(value);
    return InsertCopies(Index(position), &copy, 1);
}

qnvSurfaceElementStore::iterator qnvSurfaceElementStore::insert(const_iterator position, size_type count,
                                                                const qnvSurfaceElement& value)
{
    const qnvSurfaceElement copy(value);
    const size_type at = Index(position);
    if (count == 0)
        return m_data + at;
    qnvSurfaceElement* const gap = OpenGap(at, count);
    for (size_type k = 0; k < count; ++k)
        std::memcpy(static_cast<void*>(gap + k), &copy, kElement);
    return gap;
}

// Shrinking only lowers m_size and keeps the capacity; growing value-initializes the added
// elements.
void qnvSurfaceElementStore::resize(size_type count)
{
    if (count <= m_size)
    {
        m_size = static_cast<std::uint32_t>(count);
        return;
    }
    const size_type added = count - m_size;
    qnvSurfaceElement* const gap = OpenGap(m_size, added);
    for (size_type k = 0; k < added; ++k)
        ::new (static_cast<void*>(gap + k)) qnvSurfaceElement();
}

void qnvSurfaceElementStore::resize(size_type count, const qnvSurfaceElement& value)
{
    if (count <= m_size)
        m_size = static_cast<std::uint32_t>(count);
    else
        insert(end(), count - m_size, value);
}

void qnvSurfaceElementStore::reserve(size_type count)
{
    if (count > max_size())
        throw std::length_error("vector::reserve");
    // With position at the end and no gap, Reallocate copies the elements as one head. The
    // capacity becomes exactly count, without the doubling of an insert.
    if (count > m_capacity)
        Reallocate(count, m_size, 0);
}

void qnvSurfaceElementStore::shrink_to_fit()
{
    // Reallocate moves the elements back into the buffer when they fit there, so an empty store
    // gives up its heap block.
    if (m_capacity > m_size)
        Reallocate(m_size, m_size, 0);
}

void qnvSurfaceElementStore::assign(size_type count, const qnvSurfaceElement& value)
{
    const qnvSurfaceElement copy(value);
    // A larger count is built aside and swapped in, so a failed allocation leaves the content
    // unchanged.
    if (count > m_capacity)
    {
        qnvSurfaceElementStore built(count, copy);
        swap(built);
        return;
    }
    for (size_type k = 0; k < count; ++k)
        std::memcpy(static_cast<void*>(m_data + k), &copy, kElement);
    m_size = static_cast<std::uint32_t>(count);
}

// Heap blocks change hands by pointer, but buffer content belongs to its object and must be
// copied. Sizes and capacities are exchanged last because the copies still count with the old
// ones.
void qnvSurfaceElementStore::swap(qnvSurfaceElementStore& other) noexcept
{
    if (this == &other)
        return;
    const bool thisInline = IsInline();
    const bool otherInline = other.IsInline();
    if (thisInline && otherInline)
    {
        unsigned char kept[sizeof m_inline];
        CopyElements(reinterpret_cast<qnvSurfaceElement*>(kept), InlineData(), m_size);
        CopyElements(InlineData(), other.InlineData(), other.m_size);
        CopyElements(other.InlineData(), reinterpret_cast<const qnvSurfaceElement*>(kept), m_size);
    }
    else if (thisInline)
    {
        // The other store's buffer is idle while it uses the heap, so the elements can go straight
        // there. Its block address must be taken before its m_data is reset.
        CopyElements(other.InlineData(), InlineData(), m_size);
        m_data = other.m_data;
        other.m_data = other.InlineData();
    }
    else if (otherInline)
    {
        CopyElements(InlineData(), other.InlineData(), other.m_size);
        other.m_data = m_data;
        m_data = InlineData();
    }
    else
        std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}
} // namespace Ardeval
