#pragma once
// Sets a value, typically an engine setting, for one scope and restores it.
namespace refinetest
{
template <typename T> class ScopedValue
{
public:
    ScopedValue(T& value, const T& set) : m_value(value), m_old(value) { value = set; }
    ~ScopedValue() { m_value = m_old; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& m_value;
    T m_old;
};
} // namespace refinetest
