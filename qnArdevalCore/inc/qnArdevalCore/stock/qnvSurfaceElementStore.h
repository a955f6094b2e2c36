#pragma once
// The element storage of a nail: a sequence of surface elements with room
// for two of them (one interval) inside the object, so that a nail of one
// interval costs one allocation, not two. Its interface is the part of
// std::vector's that nails use, with the same element order, values,
// exceptions (the strong guarantee on a failed allocation) and capacity: the
// capacity grows, shrinks and moves exactly as the platform's vector's does
// (the memory accounting counts it), and the elements stay inside the object
// while it is at most two.
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace Ardeval
{
struct qnvSurfaceElement
{
    // The float value of -2^31: an element never placed.
    float height = -2147483648.0f;
    qnvVertexData vertexData;
    // Carried untouched; 0 on elements the interval operations create. Two
    // words so that an element stays 44 bytes.
    std::uint32_t userValue[2] = {0u, 0u};

    qnvSurfaceElement() { vertexData.flag1 = 1; }
    qnvSurfaceElement(float h, const qnvVertexData& data) : height(h), vertexData(data) {}

    std::uint64_t GetUserValue() const
    {
        std::uint64_t value;
        std::memcpy(&value, userValue, sizeof value);
        return value;
    }
    void SetUserValue(std::uint64_t value) { std::memcpy(userValue, &value, sizeof value); }
};
static_assert(sizeof(qnvSurfaceElement) == 44, "memory accounting counts 44 bytes per element");
// The store moves elements as bytes.
static_assert(std::is_trivially_copyable<qnvSurfaceElement>::value &&
                  std::is_trivially_destructible<qnvSurfaceElement>::value,
              "elements are moved by memcpy");

class qnvSurfaceElementStore
{
public:
    using value_type = qnvSurfaceElement;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = qnvSurfaceElement&;
    using const_reference = const qnvSurfaceElement&;
    using pointer = qnvSurfaceElement*;
    using const_pointer = const qnvSurfaceElement*;
    using iterator = qnvSurfaceElement*;
    using const_iterator = const qnvSurfaceElement*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    // Elements held inside the object.
    static constexpr std::uint32_t kInlineElements = 2;

    qnvSurfaceElementStore() noexcept : m_data(InlineData()) {}
    explicit qnvSurfaceElementStore(size_type count);
    qnvSurfaceElementStore(size_type count, const qnvSurfaceElement& value);
    template <typename It, typename = typename std::iterator_traits<It>::iterator_category>
    qnvSurfaceElementStore(It first, It last) : m_data(InlineData())
    {
        AssignRange(first, last);
    }
    qnvSurfaceElementStore(std::initializer_list<qnvSurfaceElement> values);
    // The copy's capacity is the size, as the vector's; a nail of one
    // interval is copied without a call.
    qnvSurfaceElementStore(const qnvSurfaceElementStore& other)
        : m_data(InlineData()), m_size(other.m_size), m_capacity(other.m_size)
    {
        if (m_size > kInlineElements)
            m_data = HeapCopy(other.m_data, m_size);
        else if (m_size == 2)
            std::memcpy(m_inline, other.m_data, 2 * sizeof(qnvSurfaceElement));
        else if (m_size != 0)
            std::memcpy(m_inline, other.m_data, m_size * sizeof(qnvSurfaceElement));
    }
    qnvSurfaceElementStore(qnvSurfaceElementStore&& other) noexcept;
    qnvSurfaceElementStore& operator=(const qnvSurfaceElementStore& other);
    qnvSurfaceElementStore& operator=(qnvSurfaceElementStore&& other) noexcept;
    qnvSurfaceElementStore& operator=(std::initializer_list<qnvSurfaceElement> values);
    ~qnvSurfaceElementStore()
    {
        if (!IsInline())
            FreeHeap();
    }

    size_type size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    size_type capacity() const noexcept { return m_capacity; }
    static size_type max_size() noexcept { return 0xffffffffu; }

    qnvSurfaceElement* data() noexcept { return m_data; }
    const qnvSurfaceElement* data() const noexcept { return m_data; }
    iterator begin() noexcept { return m_data; }
    iterator end() noexcept { return m_data + m_size; }
    const_iterator begin() const noexcept { return m_data; }
    const_iterator end() const noexcept { return m_data + m_size; }
    const_iterator cbegin() const noexcept { return m_data; }
    const_iterator cend() const noexcept { return m_data + m_size; }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const noexcept { return rbegin(); }
    const_reverse_iterator crend() const noexcept { return rend(); }

    qnvSurfaceElement& operator[](size_type i) noexcept { return m_data[i]; }
    const qnvSurfaceElement& operator[](size_type i) const noexcept { return m_data[i]; }
    // std::out_of_range beyond the last element.
    qnvSurfaceElement& at(size_type i);
    const qnvSurfaceElement& at(size_type i) const;
    qnvSurfaceElement& front() noexcept { return m_data[0]; }
    const qnvSurfaceElement& front() const noexcept { return m_data[0]; }
    qnvSurfaceElement& back() noexcept { return m_data[m_size - 1]; }
    const qnvSurfaceElement& back() const noexcept { return m_data[m_size - 1]; }

    void push_back(const qnvSurfaceElement& value)
    {
        if (m_size < m_capacity)
        {
            std::memcpy(static_cast<void*>(m_data + m_size), &value, sizeof(qnvSurfaceElement));
            ++m_size;
        }
        else
            InsertCopies(m_size, &value, 1);
    }
    template <typename... Args> qnvSurfaceElement& emplace_back(Args&&... args);
    void pop_back() noexcept { --m_size; }

    iterator insert(const_iterator position, const qnvSurfaceElement& value);
    iterator insert(const_iterator position, size_type count, const qnvSurfaceElement& value);
    template <typename It, typename = typename std::iterator_traits<It>::iterator_category>
    iterator insert(const_iterator position, It first, It last);
    iterator insert(const_iterator position, std::initializer_list<qnvSurfaceElement> values)
    {
        return InsertCopies(Index(position), values.begin(), values.size());
    }
    template <typename... Args> iterator emplace(const_iterator position, Args&&... args);

    iterator erase(const_iterator position) noexcept { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last) noexcept
    {
        qnvSurfaceElement* const from = m_data + (first - m_data);
        const size_type removed = static_cast<size_type>(last - first);
        if (removed != 0)
        {
            const size_type tail = static_cast<size_type>(end() - last);
            if (tail != 0)
                std::memmove(static_cast<void*>(from), last, tail * sizeof(qnvSurfaceElement));
            m_size -= static_cast<std::uint32_t>(removed);
        }
        return from;
    }
    void clear() noexcept { m_size = 0; }

    void resize(size_type count);
    void resize(size_type count, const qnvSurfaceElement& value);
    void reserve(size_type count);
    void shrink_to_fit();

    template <typename It, typename = typename std::iterator_traits<It>::iterator_category>
    void assign(It first, It last)
    {
        AssignRange(first, last);
    }
    void assign(size_type count, const qnvSurfaceElement& value);
    void assign(std::initializer_list<qnvSurfaceElement> values)
    {
        AssignCopies(values.begin(), values.size());
    }

    void swap(qnvSurfaceElementStore& other) noexcept;

private:
    bool IsInline() const noexcept { return m_data == InlineData(); }
    qnvSurfaceElement* InlineData() noexcept { return reinterpret_cast<qnvSurfaceElement*>(m_inline); }
    const qnvSurfaceElement* InlineData() const noexcept
    {
        return reinterpret_cast<const qnvSurfaceElement*>(m_inline);
    }
    void FreeHeap() noexcept;
    // A heap block of exactly `count` elements holding copies of `values`.
    static qnvSurfaceElement* HeapCopy(const qnvSurfaceElement* values, size_type count);
    // The platform vector's capacity after growing by `count` elements.
    size_type GrownCapacity(size_type count) const;
    // Moves the elements to storage of exactly `capacity` (at least the
    // size) with a gap of `gap` elements at `position`; the gap's start.
    qnvSurfaceElement* Reallocate(size_type capacity, size_type position, size_type gap);
    // A gap of `count` elements at `position`, grown as the vector grows.
    qnvSurfaceElement* OpenGap(size_type position, size_type count);
    size_type Index(const_iterator position) const noexcept
    {
        return static_cast<size_type>(position - m_data);
    }
    // By index: a position in the object's own room may be uninitialised bytes yet.
    iterator InsertCopies(size_type at, const qnvSurfaceElement* values, size_type count);
    void AssignCopies(const qnvSurfaceElement* values, size_type count);
    template <typename It> void AssignRange(It first, It last);

    qnvSurfaceElement* m_data;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
    alignas(qnvSurfaceElement) unsigned char m_inline[kInlineElements * sizeof(qnvSurfaceElement)];
};

template <typename... Args> qnvSurfaceElement& qnvSurfaceElementStore::emplace_back(Args&&... args)
{
    if (m_size < m_capacity)
    {
        qnvSurfaceElement* const slot =
            ::new (static_cast<void*>(m_data + m_size)) qnvSurfaceElement(std::forward<Args>(args)...);
        ++m_size;
        return *slot;
    }
    // Built before the move: an argument may be an element of this store.
    const qnvSurfaceElement value(std::forward<Args>(args)...);
    qnvSurfaceElement* const slot = OpenGap(m_size, 1);
    std::memcpy(static_cast<void*>(slot), &value, sizeof value);
    return *slot;
}

template <typename... Args>
qnvSurfaceElementStore::iterator qnvSurfaceElementStore::emplace(const_iterator position, Args&&... args)
{
    const qnvSurfaceElement value(std::forward<Args>(args)...);
    return InsertCopies(Index(position), &value, 1);
}

template <typename It, typename>
qnvSurfaceElementStore::iterator qnvSurfaceElementStore::insert(const_iterator position, It first, It last)
{
    static_assert(std::is_base_of<std::forward_iterator_tag,
                                  typename std::iterator_traits<It>::iterator_category>::value,
                  "a range of forward iterators");
    const size_type count = static_cast<size_type>(std::distance(first, last));
    const size_type at = Index(position);
    if (count == 0)
        return m_data + at;
    if constexpr (std::is_same<It, qnvSurfaceElement*>::value ||
                  std::is_same<It, const qnvSurfaceElement*>::value)
    {
        // The copy road survives input that points into this store.
        return InsertCopies(at, first, count);
    }
    else
    {
        qnvSurfaceElementStore copied(first, last);
        return InsertCopies(at, copied.data(), count);
    }
}

template <typename It> void qnvSurfaceElementStore::AssignRange(It first, It last)
{
    static_assert(std::is_base_of<std::forward_iterator_tag,
                                  typename std::iterator_traits<It>::iterator_category>::value,
                  "a range of forward iterators");
    const size_type count = static_cast<size_type>(std::distance(first, last));
    if (count > m_capacity)
    {
        // Exactly the range's size, as the vector does; built before the old
        // storage goes, so that a failure leaves the store as it was.
        qnvSurfaceElementStore built;
        built.Reallocate(count, 0, 0);
        qnvSurfaceElement* out = built.m_data;
        for (It it = first; it != last; ++it, ++out)
            ::new (static_cast<void*>(out)) qnvSurfaceElement(*it);
        built.m_size = static_cast<std::uint32_t>(count);
        swap(built);
        return;
    }
    qnvSurfaceElement* out = m_data;
    for (It it = first; it != last; ++it, ++out)
    {
        // An element of this store read before it is written keeps aliasing sound.
        const qnvSurfaceElement value(*it);
        std::memcpy(static_cast<void*>(out), &value, sizeof value);
    }
    m_size = static_cast<std::uint32_t>(count);
}
} // namespace Ardeval
