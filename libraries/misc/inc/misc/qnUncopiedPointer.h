#pragma once
// A pointer into its owner's own storage (a cached look-up): a copy or a
// move of the owner starts without it, and a moved-from one loses it.
namespace misc
{
template <class T> class qnUncopiedPointer
{
public:
    qnUncopiedPointer() = default;
    qnUncopiedPointer(const qnUncopiedPointer&) {}
    qnUncopiedPointer(qnUncopiedPointer&& other) noexcept { other.m_pointer = nullptr; }
    qnUncopiedPointer& operator=(const qnUncopiedPointer&)
    {
        m_pointer = nullptr;
        return *this;
    }
    qnUncopiedPointer& operator=(qnUncopiedPointer&& other) noexcept
    {
        m_pointer = nullptr;
        other.m_pointer = nullptr;
        return *this;
    }
    qnUncopiedPointer& operator=(T* pointer)
    {
        m_pointer = pointer;
        return *this;
    }

    T* get() const { return m_pointer; }
    operator T*() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    T& operator*() const { return *m_pointer; }

private:
    T* m_pointer = nullptr;
};
} // namespace misc
