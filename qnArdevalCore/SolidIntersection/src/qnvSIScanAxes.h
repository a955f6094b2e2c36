#pragma once
// A scanner's row and column axes copied into a scan's locals. The writers a
// scan calls take the scanner by reference, so without the copy every row
// loads the grid's fields again after each call. Plain: the column axis
// holds every field column (it is not interleaved), so that a local column
// index is the field's, as FirstLocalAt and LastLocalAt give it for step 1
// and offset 0; the scan then asks that once, not on every row.
#include "SolidIntersection/FaceScanning/qnvSIFieldScanner.h"

#include "qnvSIGridIndex.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Ardeval
{
namespace SI
{
// FloorToIndex and CeilToIndex without rounding in floats: the truncated
// index, stepped once where it lies beyond q; the same index for every
// float (NaN and below the range INT_MIN, from 2^31 on INT_MAX).
inline std::int32_t FloorIndexOf(float q)
{
    if (!(q > -2147483648.0f))
        return INT_MIN;
    if (q >= 2147483648.0f)
        return INT_MAX;
    const std::int32_t t = static_cast<std::int32_t>(q);
    return static_cast<float>(t) > q ? t - 1 : t;
}
inline std::int32_t CeilIndexOf(float q)
{
    if (!(q > -2147483648.0f))
        return INT_MIN;
    if (q >= 2147483648.0f)
        return INT_MAX;
    const std::int32_t t = static_cast<std::int32_t>(q);
    return static_cast<float>(t) < q ? t + 1 : t;
}

template <bool Plain> struct ScanAxes
{
    explicit ScanAxes(const FieldScanner& sc)
        : rowCount(sc.rowCount), rowStep(sc.rowStep), rowOffset(sc.rowOffset), rowSpacing(sc.rowSpacing),
          rowOrigin(sc.rowOrigin), rowInverse(sc.rowInverseSpacing), columnCount(sc.columnCount),
          columnStep(sc.columnStep), columnOffset(sc.columnOffset), columnSpacing(sc.columnSpacing),
          columnOrigin(sc.columnOrigin), columnInverse(sc.columnInverseSpacing)
    {
    }

    static constexpr bool kPlain = Plain;

    std::int32_t rowCount, rowStep, rowOffset;
    float rowSpacing, rowOrigin, rowInverse;
    std::int32_t columnCount, columnStep, columnOffset;
    float columnSpacing, columnOrigin, columnInverse;

    // RowCoordinate and ColumnCoordinate.
    float Row(std::int32_t a) const { return float(rowStep * a + rowOffset) * rowSpacing + rowOrigin; }
    float Column(std::int32_t k) const
    {
        return float(columnStep * k + columnOffset) * columnSpacing + columnOrigin;
    }
    // The local column of field column J: the first at or after, the last at or before.
    std::int32_t FirstLocal(std::int32_t J) const
    {
        if constexpr (Plain)
            return J;
        else
            return FirstLocalAt(J, columnStep, columnOffset);
    }
    std::int32_t LastLocal(std::int32_t J) const
    {
        if constexpr (Plain)
            return J;
        else
            return LastLocalAt(J, columnStep, columnOffset);
    }
    // FirstColumnAt and LastColumnAt with the rounded bounds, then the closed ones.
    std::int32_t FirstColumn(float c) const
    {
        return FirstLocal(CeilIndexOf((c - columnOrigin) * columnInverse));
    }
    std::int32_t LastColumn(float c) const
    {
        return LastLocal(FloorIndexOf((c - columnOrigin) * columnInverse));
    }
    // FirstIndexAt and LastIndexAt.
    std::int32_t FirstColumnClosed(float c) const
    {
        const float q = (c - columnOrigin) * columnInverse;
        return FirstLocal(CeilIndexOf(q - IndexSlack(q)));
    }
    std::int32_t LastColumnClosed(float c) const
    {
        const float q = (c - columnOrigin) * columnInverse;
        return LastLocal(FloorIndexOf(q + IndexSlack(q)));
    }
    // RowNails: the nails of [lo, hi] within the window's nail limits and
    // the grid, with the rounded bounds, then the closed ones.
    std::pair<std::int32_t, std::int32_t> Nails(float lo, float hi, const NailWindow& window) const
    {
        return {std::max(std::max(FirstColumn(lo), window.firstNail), 0),
                std::min(std::min(LastColumn(hi), window.lastNail), columnCount - 1)};
    }
    std::pair<std::int32_t, std::int32_t> NailsClosed(float lo, float hi, const NailWindow& window) const
    {
        return {std::max(std::max(FirstColumnClosed(lo), window.firstNail), 0),
                std::min(std::min(LastColumnClosed(hi), window.lastNail), columnCount - 1)};
    }
};

// Whether the scanner's column axis is not interleaved.
inline bool HasPlainColumns(const FieldScanner& sc)
{
    return sc.columnStep == 1 && sc.columnOffset == 0;
}

// body(axes) with the scanner's axes, plain where its columns are.
template <class Body> [[gnu::always_inline]] inline void WithScanAxes(const FieldScanner& sc, Body&& body)
{
    if (HasPlainColumns(sc))
        body(ScanAxes<true>(sc));
    else
        body(ScanAxes<false>(sc));
}
} // namespace SI
} // namespace Ardeval
