#pragma once
// Whether two collision objects (leaves or groups) come within clearance
// levels of each other, at which level, and how far apart they are.
#include "collobjects/objects/qnCollObject.h"

#include <cstdint>

namespace collision
{
template <typename T> class qnCollChecker
{
public:
    using ObjectPointer = typename qnCollObject<T>::ObjectPointer;

    virtual ~qnCollChecker() = default;
    virtual bool Check() = 0;
    // The smallest distance between the two sides, point1 on the first.
    virtual T GetClosestPoints(T point1[3], T point2[3]) = 0;
    virtual int GetLevel() = 0;
    virtual bool IsLastLevel() = 0;
    virtual ObjectPointer& GetFirstObject() { return m_first; }
    virtual const ObjectPointer& GetFirstObject() const { return m_first; }
    virtual ObjectPointer& GetSecondObject() { return m_second; }

protected:
    qnCollChecker(const ObjectPointer& first, const ObjectPointer& second) : m_first(first), m_second(second)
    {
    }

    ObjectPointer m_first;
    ObjectPointer m_second;
    std::uint32_t m_firstMask = 0;
    std::uint32_t m_secondMask = 0;
};
} // namespace collision
