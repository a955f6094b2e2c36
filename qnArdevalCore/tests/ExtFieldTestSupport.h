#pragma once
// Shared pieces of the three-direction stock tests and benchmarks: a box cut
// straight into the nails of every field, as a cutter would leave it.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>

#include <algorithm>
#include <cmath>

namespace stocktest
{
inline float AxisOf(const Ardeval::qnvExtFieldWorkpiece::Point& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

// Removes the box from every nail of the fields (bit d of `directions` for
// direction d) whose line crosses it; with `mark` the groups and volume
// tiles are told afterwards.
inline void CutBox(Ardeval::qnvExtFieldWorkpiece& stock, const Ardeval::qnvExtFieldWorkpiece::Point& lo,
                   const Ardeval::qnvExtFieldWorkpiece::Point& hi, bool mark = true, unsigned directions = 7u)
{
    const Ardeval::qnvIntervalContext context;
    Ardeval::qnvVertexData below, above;
    below.normal[2] = 1.0f;
    above.normal[2] = -1.0f;
    for (int d = 0; d < 3; ++d)
    {
        Ardeval::qnvListSurface& s = stock.GetSurface(d);
        if (!s.IsInitialized() || (directions & (1u << d)) == 0)
            continue;
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const auto& su = s.GetScalingU();
        const auto& sv = s.GetScalingV();
        const int i0 = std::max(0, static_cast<int>(std::ceil((AxisOf(lo, u) - su.origin) / su.spacing)));
        const int i1 =
            std::min(su.count - 1, static_cast<int>(std::floor((AxisOf(hi, u) - su.origin) / su.spacing)));
        const int j0 = std::max(0, static_cast<int>(std::ceil((AxisOf(lo, v) - sv.origin) / sv.spacing)));
        const int j1 =
            std::min(sv.count - 1, static_cast<int>(std::floor((AxisOf(hi, v) - sv.origin) / sv.spacing)));
        for (int i = i0; i <= i1; ++i)
        {
            for (int j = j0; j <= j1; ++j)
                s.GetNailForWrite(i, j)->SubtractInterval(AxisOf(lo, d) - s.GetBaseOffset(),
                                                          AxisOf(hi, d) - s.GetBaseOffset(), below, above,
                                                          context);
        }
    }
    if (mark)
        stock.MarkAllNailsChanged();
}

// The nails' own measure of the material with x in [xLo, xHi], found
// without chunk ids: per direction the interval lengths times a nail's
// cross-section (its two grid spacings), the mean of the three directions.
// It falls short of the solid's volume where the outermost nails inside lie
// more than half a spacing in from the faces.
inline double NailVolume(const Ardeval::qnvExtFieldWorkpiece& stock, double xLo = -1e30, double xHi = 1e30)
{
    double sum = 0.0;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& s = stock.GetSurface(d);
        const auto& su = s.GetScalingU();
        const auto& sv = s.GetScalingV();
        double length = 0.0;
        for (int j = 0; j < sv.count; ++j)
            for (int i = 0; i < su.count; ++i)
            {
                const Ardeval::qnvSurfaceElementList* nail = s.GetNail(i, j);
                if (nail == nullptr)
                    continue;
                // Y nails have x as their second grid axis, Z nails as their first.
                const double x = d == 1 ? sv.origin + j * double(sv.spacing) : su.origin + i * double(su.spacing);
                if (d != 0 && (x < xLo || x > xHi))
                    continue;
                for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                {
                    double a = double((*nail)[k].height) + s.GetBaseOffset();
                    double b = double((*nail)[k + 1].height) + s.GetBaseOffset();
                    if (d == 0)
                    {
                        a = std::max(a, xLo);
                        b = std::min(b, xHi);
                    }
                    length += std::max(b - a, 0.0);
                }
            }
        sum += length * su.spacing * sv.spacing / 3.0;
    }
    return sum;
}
} // namespace stocktest
