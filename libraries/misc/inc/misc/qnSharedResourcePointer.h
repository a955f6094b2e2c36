#pragma once
// A pointer to a shared object that holds the object's lock while it lives
// and may only be used in the thread that created it.
#include "misc/qnSharedRecursiveMutex.h"

#include <memory>
#include <thread>

namespace misc
{
class qnSharedResourcePointerBase
{
public:
    qnSharedResourcePointerBase(const qnSharedResourcePointerBase&) = delete;
    qnSharedResourcePointerBase& operator=(const qnSharedResourcePointerBase&) = delete;

protected:
    // Takes the lock (exclusive, recursive within the thread).
    explicit qnSharedResourcePointerBase(qnSharedRecursiveMutex& lock);
    qnSharedResourcePointerBase(qnSharedResourcePointerBase&& other) noexcept = default;
    // Reports a destruction on a foreign thread to the debugger output, then
    // releases the creating thread's hold.
    ~qnSharedResourcePointerBase();

    // Throws misc::qnException on a thread other than the creating one.
    void CheckUseThread() const;
    // False (after reporting) on a thread other than the creating one.
    bool CheckDeleteThread() const;

private:
    struct Record
    {
        std::thread::id thread;
        qnSharedRecursiveMutex* lock;
        bool held;
    };
    std::unique_ptr<Record> m_record;
};

template <typename T> class qnSharedResourcePointer : public qnSharedResourcePointerBase
{
public:
    qnSharedResourcePointer(qnSharedRecursiveMutex& lock, T* resource)
        : qnSharedResourcePointerBase(lock), m_resource(resource)
    {
    }
    qnSharedResourcePointer(qnSharedResourcePointer&& other) noexcept = default;

    T* operator->() const
    {
        CheckUseThread();
        return m_resource;
    }
    T& operator*() const
    {
        CheckUseThread();
        return *m_resource;
    }
    T* Get() const
    {
        CheckUseThread();
        return m_resource;
    }

private:
    T* m_resource;
};
} // namespace misc
