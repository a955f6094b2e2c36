#pragma once
// Reference-counted owning pointer. Auto pointers that share an object share
// one count block, guarded by its own spin lock, so they may be copied,
// assigned and destroyed on different threads at once. A move hands its share
// over without touching the block and leaves the source empty. The object's
// type must be complete wherever an auto pointer of it may let go of it
// (destroyed, assigned, reset): the compiler refuses it otherwise.
#include "misc/qnNullPointer.h"
#include "misc/qnSpinLock.h"

#include <cstdint>
#include <type_traits>

namespace misc
{
struct autoPtrData
{
    std::int32_t count = 1;
    bool owner = true;
    volatile std::int32_t spin = 0;

    void Lock() { SpinLock(&spin); }
    void Unlock() { SpinUnlock(&spin); }
};

// Serialisation builds auto pointers from a loaded object and its loaded block.
struct autoPtrAccess;

template <typename T> class qnAutoPointer
{
    template <typename U> friend class qnAutoPointer;
    friend struct autoPtrAccess;

public:
    using element_type = T;

    qnAutoPointer() noexcept = default;

    explicit qnAutoPointer(T* object) : m_data(nullptr), m_object(nullptr)
    {
        if (object != nullptr)
        {
            m_data = new autoPtrData();
            m_object = object;
        }
    }

    qnAutoPointer(const qnAutoPointer& other) { Acquire(other.m_data, other.m_object); }

    template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    qnAutoPointer(const qnAutoPointer<U>& other)
    {
        Acquire(other.m_data, static_cast<T*>(other.m_object));
    }

    // No lock and no count change.
    qnAutoPointer(qnAutoPointer&& other) noexcept : m_data(other.m_data), m_object(other.m_object)
    {
        other.m_data = nullptr;
        other.m_object = nullptr;
    }

    template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    qnAutoPointer(qnAutoPointer<U>&& other) noexcept
        : m_data(other.m_data), m_object(static_cast<T*>(other.m_object))
    {
        other.m_data = nullptr;
        other.m_object = nullptr;
    }

    ~qnAutoPointer() { LockedRelease(); }

    qnAutoPointer& operator=(const qnAutoPointer& other)
    {
        if (this == &other)
            return *this;
        LockedRelease();
        Acquire(other.m_data, other.m_object);
        return *this;
    }

    template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    qnAutoPointer& operator=(const qnAutoPointer<U>& other)
    {
        LockedRelease();
        Acquire(other.m_data, static_cast<T*>(other.m_object));
        return *this;
    }

    qnAutoPointer& operator=(qnAutoPointer&& other)
    {
        if (this != &other)
            Steal(other);
        return *this;
    }

    template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    qnAutoPointer& operator=(qnAutoPointer<U>&& other)
    {
        Steal(other);
        return *this;
    }

    // Both keep their shares; the counts do not change.
    void Swap(qnAutoPointer& other) noexcept
    {
        autoPtrData* data = m_data;
        T* object = m_object;
        m_data = other.m_data;
        m_object = other.m_object;
        other.m_data = data;
        other.m_object = object;
    }

    std::int32_t GetRefCount() const
    {
        if (m_data == nullptr)
            return 0;
        m_data->Lock();
        const std::int32_t count = m_data->count;
        m_data->Unlock();
        return count;
    }

    // Takes ownership away: nobody deletes the object any more; the caller does.
    T* Detach()
    {
        if (m_data == nullptr)
            ThrowNullPointerAccess();
        m_data->Lock();
        m_data->owner = false;
        m_data->Unlock();
        return m_object;
    }

    T* operator->() const
    {
        if (m_data == nullptr)
            ThrowNullPointerAccess();
        return m_object;
    }

    T& operator*() const
    {
        if (m_data == nullptr)
            ThrowNullPointerAccess();
        return *m_object;
    }

    // The raw pointer, null for an empty auto pointer; never throws.
    T* Get() const noexcept { return m_object; }
    bool IsNull() const noexcept { return m_data == nullptr; }
    explicit operator bool() const noexcept { return m_data != nullptr; }

    // Lets go of the shared object; the auto pointer becomes empty.
    void Reset() { LockedRelease(); }

    // The count block, for serialisation of the shared count.
    const autoPtrData* GetData() const noexcept { return m_data; }

private:
    void Acquire(autoPtrData* data, T* object)
    {
        m_data = nullptr;
        m_object = nullptr;
        if (data == nullptr)
            return;
        data->Lock();
        ++data->count;
        m_data = data;
        m_object = object;
        data->Unlock();
    }

    // The source is emptied before the own share goes, so that an object
    // deleted by that release cannot reach the share taken over.
    template <typename U> void Steal(qnAutoPointer<U>& source)
    {
        autoPtrData* const data = source.m_data;
        T* const object = source.m_object;
        source.m_data = nullptr;
        source.m_object = nullptr;
        LockedRelease();
        m_data = data;
        m_object = object;
    }

    // Lock, release, and unlock when the block survived. The object's type
    // must be complete here, or its destructor would silently not run.
    void LockedRelease()
    {
        static_assert(sizeof(T) > 0, "qnAutoPointer releases an object of incomplete type");
        autoPtrData* data = m_data;
        if (data == nullptr)
            return;
        data->Lock();
        if (data->count != 0)
            --data->count;
        if (data->count != 0)
        {
            m_data = nullptr;
            m_object = nullptr;
            data->Unlock();
            return;
        }
        T* object = m_object;
        const bool owner = data->owner;
        m_data = nullptr;
        m_object = nullptr;
        if (owner && object != nullptr)
            delete object;
        data->Unlock();
        delete data;
    }

    autoPtrData* m_data = nullptr;
    T* m_object = nullptr;
};

template <typename T, typename U> bool operator==(const qnAutoPointer<T>& a, const qnAutoPointer<U>& b) noexcept
{
    return a.Get() == b.Get();
}

template <typename T, typename U> bool operator!=(const qnAutoPointer<T>& a, const qnAutoPointer<U>& b) noexcept
{
    return a.Get() != b.Get();
}

// Orders by the address of the objects, so that every auto pointer of one
// object names the same key; an empty one throws "Accessing QN_NULL pointer".
template <typename T, typename U> bool operator<(const qnAutoPointer<T>& a, const qnAutoPointer<U>& b)
{
    if (a.IsNull() || b.IsNull())
        ThrowNullPointerAccess();
    return reinterpret_cast<std::uintptr_t>(static_cast<const void*>(a.Get())) <
           reinterpret_cast<std::uintptr_t>(static_cast<const void*>(b.Get()));
}
} // namespace misc
