#pragma once
// The extents of a box whose placement lies in a separate coordinate system.
#include "geoDef/qnGeoDef.h"

namespace geoDef
{
template <typename T> class qnTBoxBase : public qnTBaseGeometry3d<T>
{
public:
    qnTBoxBase(T first, T second, T third) : m_second(second), m_first(first), m_third(third) {}
    ~qnTBoxBase() override = default;

    void SetFirstExtent(T value) { m_first = value; }
    void SetSecondExtent(T value) { m_second = value; }
    void SetThirdExtent(T value) { m_third = value; }
    const T& GetFirstExtent() const { return m_first; }
    const T& GetSecondExtent() const { return m_second; }
    const T& GetThirdExtent() const { return m_third; }

private:
    // Stored second, first, third.
    T m_second;
    T m_first;
    T m_third;
};
} // namespace geoDef
