#pragma once
// A value with fixed inclusive bounds that refuses values outside them.
#include <misc/qnRangeException.h>

namespace misc
{
template <typename T> class qnClampedValue
{
public:
    // The owner passes an initial value inside the bounds; it is not checked.
    qnClampedValue(T minimum, T maximum, T value) : m_min(minimum), m_max(maximum), m_value(value) {}

    const T& GetValue() const { return m_value; }
    const T& GetMin() const { return m_min; }
    const T& GetMax() const { return m_max; }

    // Throws qnRangeException and keeps the old value when `value` is outside
    // the bounds; a NaN passes both comparisons and is stored.
    void SetValue(const T& value)
    {
        CheckValue(value);
        m_value = value;
    }

    // The same check without storing.
    void CheckValue(const T& value) const
    {
        if (value < m_min || value > m_max)
            throw qnRangeException<T>(m_min, m_max, value, 0);
    }

private:
    T m_min;
    T m_max;
    T m_value;
};
} // namespace misc
