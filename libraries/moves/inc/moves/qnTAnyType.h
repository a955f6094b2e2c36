#pragma once
// Typed values of a tool-path section's parameter map: a polymorphic holder
// of one value, told apart by the run-time type of the holder's own class.
#include <typeinfo>

namespace misc
{
class qnAnyTypeBase
{
public:
    virtual const std::type_info& GetType() const = 0;
    virtual ~qnAnyTypeBase() = default;
};

template <typename T> class qnTAnyType : public qnAnyTypeBase
{
public:
    explicit qnTAnyType(const T& value) : m_value(value) {}
    const std::type_info& GetType() const override { return typeid(qnTAnyType<T>); }
    const T& GetValue() const { return m_value; }
    void SetValue(const T& value) { m_value = value; }

private:
    T m_value;
};
} // namespace misc
