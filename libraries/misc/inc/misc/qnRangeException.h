/*
 * Carries the rejected index or value inside the exception, so a handler can read the numbers as
 * well as the message. The non-template qnBaseRangeException lets a handler catch every
 * qnRangeException<T> without knowing T and read its range kind, which is OutOfRange until
 * SetRangeKind changes it.
 */
#pragma once
// Index and value range errors.
#include "misc/qnException.h"

#include <cstddef>
#include <cstdint>

namespace misc
{
template <typename Index> class qnIdxRangeException : public qnException
{
public:
    qnIdxRangeException(const Index& maxIndex, const Index& index)
        : qnException(0, qnstring(L"Unknown exception")), m_maxIndex(maxIndex), m_index(index)
    {
        // Replaces the placeholder text given to the base. With maxIndex 4 and index 7 it ends
        // "Max index accepted: 4, index given: 7."; maxIndex is the last valid index, not a count.
        SetMessage(qnstring(L"Index out of bounds. Max index accepted: ") +
                   UInt64ToString(static_cast<std::uint64_t>(maxIndex)) + L", index given: " +
                   UInt64ToString(static_cast<std::uint64_t>(index)) + L".");
    }
    ~qnIdxRangeException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnIdxRangeException)

    const Index& GetMaxIndex() const { return m_maxIndex; }
    const Index& GetIndex() const { return m_index; }

private:
    // Copies, because the exception outlives the caller's arguments while the stack unwinds.
    Index m_maxIndex;
    Index m_index;
};

class qnBaseRangeException : public qnException
{
public:
    enum RangeKind : std::int32_t
    {
        AboveMaximum = 0,
        BelowMinimum = 1,
        OutOfRange = 2
    };

    ~qnBaseRangeException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnBaseRangeException)

    std::int32_t GetRangeKind() const { return m_kind; }

protected:
    qnBaseRangeException() : qnException(0, qnstring(L"Unknown error.")), m_kind(OutOfRange) {}
    void SetRangeKind(std::int32_t kind) { m_kind = kind; }

private:
    std::int32_t m_kind;
};

template <typename T> class qnRangeException : public qnBaseRangeException
{
public:
    qnRangeException(const T& minimum, const T& maximum, const T& value, std::uint16_t precision = 0);
    ~qnRangeException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnRangeException)

    const T& GetMin() const { return m_min; }
    const T& GetMax() const { return m_max; }
    const T& GetValue() const { return m_value; }

private:
    T m_min;
    T m_max;
    T m_value;
};

// These suppress implicit instantiation in including files. The qnRangeException constructor is
// only declared above, so another T needs an explicit instantiation where its body is visible.
extern template class qnIdxRangeException<std::size_t>;
extern template class qnRangeException<float>;
extern template class qnRangeException<double>;
} // namespace misc
