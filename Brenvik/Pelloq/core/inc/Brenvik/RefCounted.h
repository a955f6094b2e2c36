#pragma once
// Intrusive reference counting of the cube-topology objects. The count is a
// plain integer: a counted object and every pointer to it stay on one
// thread. A ReferencePtr that takes a pointer adds one; releasing the last
// one deletes the object through its virtual destructor.
#include <cstdint>
#include <utility>

namespace Brenvik
{
class RefCounted
{
public:
    virtual ~RefCounted() = default;

    std::int32_t refCount() const { return m_count; }
    void addRef() { ++m_count; }
    // Deletes the object when this was the last reference; whether it did.
    bool release()
    {
        const std::int32_t count = m_count;
        m_count = count - 1;
        if (count == 1)
        {
            delete this;
            return true;
        }
        return false;
    }

protected:
    RefCounted() = default;
    // A copy starts uncounted.
    RefCounted(const RefCounted&) : m_count(0) {}
    RefCounted& operator=(const RefCounted&) { return *this; }

private:
    std::int32_t m_count = 0;
};

template <typename T> class ReferencePtr
{
public:
    ReferencePtr() = default;
    explicit ReferencePtr(T* object) : m_object(object)
    {
        if (m_object != nullptr)
            m_object->addRef();
    }
    ReferencePtr(const ReferencePtr& other) : ReferencePtr(other.m_object) {}
    ReferencePtr(ReferencePtr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    ~ReferencePtr() { reset(); }

    ReferencePtr& operator=(const ReferencePtr& other)
    {
        if (other.m_object != nullptr)
            other.m_object->addRef();
        reset();
        m_object = other.m_object;
        return *this;
    }
    ReferencePtr& operator=(ReferencePtr&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }

    void reset()
    {
        if (m_object != nullptr)
        {
            T* object = m_object;
            m_object = nullptr;
            object->release();
        }
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const ReferencePtr& other) const { return m_object == other.m_object; }
    bool operator!=(const ReferencePtr& other) const { return m_object != other.m_object; }

private:
    T* m_object = nullptr;
};
} // namespace Brenvik
