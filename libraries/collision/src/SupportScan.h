#pragma once
// The linear-scan support of n points in order: the first of equal maxima.
#include "collision/shapes/Basics.h"

#include <cstdint>

template <typename PointAt>
std::uint32_t DT_ScanSupport(std::uint32_t count, PointAt pointAt, const DT_Vec3& v, double& best)
{
    std::uint32_t found = 0;
    best = Dot(v, pointAt(0));
    for (std::uint32_t k = 1; k < count; ++k)
    {
        const double d = Dot(v, pointAt(k));
        if (d > best)
        {
            best = d;
            found = k;
        }
    }
    return found;
}
