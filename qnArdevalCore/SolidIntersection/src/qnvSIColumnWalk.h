#pragma once
// The nails of a scan along the column axis without swapped axes, walked
// column by column. There the scanner's rows are the field's X rows and a
// division owns every step-th column of each, so the row by row road pays a
// row's set-up for one or two nails. Here the division reads the rows of a
// shared set-up (their columns, height terms and normal; made here for
// blocks another division is still filling) and takes its own columns one
// after the other (a field row: contiguous nails), along each the height
// each scanner row gives: the same floats from the same expressions, the
// same normals, stamps, flags, group marks and counts as the row by row
// road. A scan visits each nail once, so the order of visits changes
// nothing but the order of reports: scans that report their nails, that
// only report, or whose stamp is beyond the last move go row by row.
#include "SolidIntersection/Intersectors/qnvSIScanShare.h"

#include "qnvSINailLowering.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>

namespace Ardeval
{
namespace SI
{
// Whether a scan of the variant may walk its columns: nothing reported, a
// cutting scan, a stamp within the moves.
template <bool ChainingOff> bool CanWalkColumns(const FieldScanner& sc)
{
    return !ChainingOff && (!sc.reportsNails || sc.caller.TargetsDoNothing()) &&
           sc.stamp.move <= qnvVertexData::kMaxMoveIndex;
}

// A scanner row of the walk: its field columns, height terms and normal.
using ColumnWalkRow = qnvSIScanShare::Row;

// Each changed row's groups as the nail loop marks them, rows firstRow..
// (count of them) changed from firstChanged to lastChanged (none: -1); a
// row whose groups the rows before it in the same group column marked
// already marks nothing again (a mark only sets a flag).
inline void MarkColumnWalkGroups(FieldScanner& sc, std::int32_t firstRow, std::int32_t count,
                                 const std::int32_t* firstChanged, const std::int32_t* lastChanged)
{
    const qnvNailGroupLayout& layout = sc.nailGroups->GetLayout();
    const std::int32_t width = layout.groupWidth, height = std::max(layout.groupHeight, 1);
    // Every mark in the layout's bounds, so that one row's marks are those
    // of another row of the same groups.
    const bool merge = width >= 1 && layout.rows >= sc.columnCount && layout.first.count >= sc.rowCount;
    std::int32_t markedColumn = -1, marked0 = 0, marked1 = -1;
    for (std::int32_t i = 0; i < count; ++i)
    {
        if (lastChanged[i] < 0)
            continue;
        const std::int32_t a = firstRow + i;
        if (!merge)
        {
            MarkGroupsChanged<false>(sc, a, firstChanged[i], lastChanged[i]);
            continue;
        }
        const std::int32_t group = a / width, g0 = firstChanged[i] / height, g1 = lastChanged[i] / height;
        if (group == markedColumn && marked0 <= g0 && g1 <= marked1)
            continue;
        MarkGroupsChanged<false>(sc, a, firstChanged[i], lastChanged[i]);
        if (group == markedColumn && g0 <= marked1 + 1 && marked0 <= g1 + 1)
        {
            marked0 = std::min(marked0, g0);
            marked1 = std::max(marked1, g1);
        }
        else
        {
            markedColumn = group;
            marked0 = g0;
            marked1 = g1;
        }
    }
}

// The nails of the scanner rows firstRow.. (rows[0..count)), column by
// column, whose field columns lie in span; the group marks of each row over
// its first to last changed nail when MarkGroups. A row's nail takes the
// height Heights gives, the row's normal (z at least kMinNormalZ), the
// scanner's stamp and flag, as the nail loop's fixed-normal rows do. False,
// and nothing done, for more rows than a share holds.
template <bool MarkGroups, class Heights>
bool WalkColumns(FieldScanner& sc, std::int32_t firstRow, const ColumnWalkRow* rows, std::int32_t count,
                 const qnvSIScanShare::Span& span, const Heights& heights)
{
    const std::int32_t step = sc.columnStep, offset = sc.columnOffset;
    // The division's columns some row holds, and those every row holds.
    const std::int32_t first = std::max(FirstLocalAt(span.minFirst, step, offset), 0);
    const std::int32_t last = std::min(LastLocalAt(span.maxLast, step, offset), sc.columnCount - 1);
    constexpr std::int32_t kMaxRows = qnvSIScanShare::kMaxRows;
    if (count > kMaxRows)
        return false;
    if (count <= 0 || first > last)
        return true;
    const std::int32_t allFirst = FirstLocalAt(span.maxFirst, step, offset);
    const std::int32_t allLast = LastLocalAt(span.minLast, step, offset);
    const std::int32_t stamp = StampOf(sc.stamp);
    const ChangedNailFlag flag(sc.stamp);
    std::int32_t firstChanged[MarkGroups ? kMaxRows : 1];
    std::int32_t lastChanged[MarkGroups ? kMaxRows : 1];
    if constexpr (MarkGroups)
        std::fill(lastChanged, lastChanged + count, -1);
    std::int32_t changed = 0, visited = 0;
    // Column k: every row, or the rows that hold its field column.
    const auto column = [&](std::int32_t k, auto someRows, auto copiesFlag)
    {
        qnvSurfaceElement* line =
            sc.elements + firstRow + std::ptrdiff_t(sc.step * k + sc.offset) * sc.elementStride;
        const std::int64_t field = std::int64_t(step) * k + offset;
        const auto term = heights.Column(k);
        std::int32_t tally = 0, seen = 0;
        for (std::int32_t i = 0; i < count; ++i)
        {
            const ColumnWalkRow& row = rows[i];
            if constexpr (decltype(someRows)::value)
            {
                if (field < row.firstColumn || field > row.lastColumn)
                    continue;
                ++seen;
            }
            const float z = heights.At(row, term);
            qnvSurfaceElement* element = line + i;
            if (!(element->height > z))
                continue;
            ++tally;
            ChangedNailWriter(ChangedNailHead{0.0f, -1, row.normal[0], row.normal[1]},
                              ChangedNailTail{std::max(row.normal[2], kMinNormalZ), stamp})
                .Write(element, z);
            if constexpr (decltype(copiesFlag)::value)
                element->vertexData.flag0 = flag.Of(element->vertexData.flag0);
            else
                element->vertexData.flag0 = flag.whenClear;
            if constexpr (MarkGroups)
            {
                if (lastChanged[i] < 0)
                    firstChanged[i] = k;
                lastChanged[i] = k;
            }
        }
        changed += tally;
        visited += decltype(someRows)::value ? seen : count;
    };
    const auto walk = [&](auto copiesFlag)
    {
        for (std::int32_t k = first; k <= last; ++k)
        {
            if (allFirst <= k && k <= allLast)
                column(k, std::false_type(), copiesFlag);
            else
                column(k, std::true_type(), copiesFlag);
        }
    };
    if (flag.IsConstant())
        walk(std::false_type());
    else
        walk(std::true_type());
    if (changed > 0)
        sc.changed = true;
    if constexpr (MarkGroups)
        MarkColumnWalkGroups(sc, firstRow, count, firstChanged, lastChanged);
    sc.visitedNails += visited;
    sc.changedNails += changed;
    return true;
}
// The nails of the joint ball's rows firstRow.. (rows[0..count), each with
// its ranges' field columns) within the window's nails, column by column:
// the ball's underside at each nail as the sphere rows make it (a NaN
// beyond the ball leaves the nail), its normal, the stamp and flag; a nail
// in both ranges of a row counts twice and changes at most once, as the
// second range finds it lowered; each range's groups marked over its first
// to last changed nail when MarkGroups. False, and nothing done, for more
// rows than a share holds.
template <bool MarkGroups>
bool WalkSphereColumns(FieldScanner& sc, const SphereRowRecord& sphere, std::int32_t firstRow,
                       const ColumnWalkRow* rows, std::int32_t count, const NailWindow& window)
{
    constexpr std::int32_t kMaxRows = qnvSIScanShare::kMaxRows;
    if (count > kMaxRows)
        return false;
    const std::int32_t step = sc.columnStep, offset = sc.columnOffset;
    std::int32_t low = INT_MAX, high = INT_MIN;
    for (std::int32_t i = 0; i < count; ++i)
        for (std::int32_t j = 0; j < rows[i].jointRanges; ++j)
        {
            low = std::min(low, rows[i].jointColumns[j][0]);
            high = std::max(high, rows[i].jointColumns[j][1]);
        }
    if (low > high)
        return true;
    const std::int32_t first = std::max(std::max(FirstLocalAt(low, step, offset), window.firstNail), 0);
    const std::int32_t last =
        std::min(std::min(LastLocalAt(high, step, offset), window.lastNail), sc.columnCount - 1);
    if (first > last)
        return true;
    const std::int32_t stamp = StampOf(sc.stamp);
    const ChangedNailFlag flag(sc.stamp);
    std::int32_t firstChanged[2][MarkGroups ? kMaxRows : 1];
    std::int32_t lastChanged[2][MarkGroups ? kMaxRows : 1];
    float across[kMaxRows];
    for (std::int32_t i = 0; i < count; ++i)
    {
        // d = x - cA, x the row's coordinate as RowCoordinate makes it.
        across[i] =
            (float(sc.rowStep * (firstRow + i) + sc.rowOffset) * sc.rowSpacing + sc.rowOrigin) - sphere.cA;
        if constexpr (MarkGroups)
            lastChanged[0][i] = lastChanged[1][i] = -1;
    }
    std::int32_t changed = 0, visited = 0;
    const float columnSpacing = sc.columnSpacing, columnOrigin = sc.columnOrigin;
    for (std::int32_t k = first; k <= last; ++k)
    {
        qnvSurfaceElement* line =
            sc.elements + firstRow + std::ptrdiff_t(sc.step * k + sc.offset) * sc.elementStride;
        const std::int32_t field = step * k + offset;
        // ColumnCoordinate(sc, k), as the sphere rows take it.
        const float y = float(step * k + offset) * columnSpacing + columnOrigin;
        const float l = y - sphere.cB;
        for (std::int32_t i = 0; i < count; ++i)
        {
            const ColumnWalkRow& row = rows[i];
            const std::int32_t in0 =
                row.jointRanges > 0 && row.jointColumns[0][0] <= field && field <= row.jointColumns[0][1];
            const std::int32_t in1 =
                row.jointRanges > 1 && row.jointColumns[1][0] <= field && field <= row.jointColumns[1][1];
            if (in0 + in1 == 0)
                continue;
            visited += in0 + in1;
            const float d = across[i];
            const float h = std::sqrt(sphere.rSquared - (l * l + d * d));
            const float z = std::max(sphere.cz - h, qnvHeightField2d::kBottom);
            qnvSurfaceElement* element = line + i;
            if (!(element->height > z))
                continue;
            ++changed;
            element->height = z;
            element->vertexData.deviation = -1;
            element->vertexData.normal[0] = -d;
            element->vertexData.normal[1] = -l;
            element->vertexData.normal[2] = std::max(h, kMinNormalZ);
            element->vertexData.stamp = stamp;
            element->vertexData.flag0 = flag.Of(element->vertexData.flag0);
            if constexpr (MarkGroups)
            {
                const int j = in0 != 0 ? 0 : 1;
                if (lastChanged[j][i] < 0)
                    firstChanged[j][i] = k;
                lastChanged[j][i] = k;
            }
        }
    }
    if (changed > 0)
        sc.changed = true;
    if constexpr (MarkGroups)
    {
        MarkColumnWalkGroups(sc, firstRow, count, firstChanged[0], lastChanged[0]);
        MarkColumnWalkGroups(sc, firstRow, count, firstChanged[1], lastChanged[1]);
    }
    sc.visitedNails += visited;
    sc.changedNails += changed;
    return true;
}
// The nails of the rows firstRow.. (count of them), row i over the field
// columns columns[i][0..1], within the window's nails, lowered to one
// height z with the normal (0, 0, 1), column by column, as the flat rows of
// a disc lower them; each row's groups marked over its first to last
// changed nail when MarkGroups. False, and nothing done, for more rows
// than a share holds.
template <bool MarkGroups>
bool WalkLevelColumns(FieldScanner& sc, std::int32_t firstRow, const std::int32_t (*columns)[2],
                      std::int32_t count, const NailWindow& window, float z)
{
    constexpr std::int32_t kMaxRows = qnvSIScanShare::kMaxRows;
    if (count > kMaxRows)
        return false;
    const std::int32_t step = sc.columnStep, offset = sc.columnOffset;
    std::int32_t low = INT_MAX, high = INT_MIN;
    for (std::int32_t i = 0; i < count; ++i)
    {
        low = std::min(low, columns[i][0]);
        high = std::max(high, columns[i][1]);
    }
    if (low > high)
        return true;
    const std::int32_t first = std::max(std::max(FirstLocalAt(low, step, offset), window.firstNail), 0);
    const std::int32_t last =
        std::min(std::min(LastLocalAt(high, step, offset), window.lastNail), sc.columnCount - 1);
    if (first > last)
        return true;
    const float height = std::max(z, qnvHeightField2d::kBottom);
    const ChangedNailWriter writer(ChangedNailHead{0.0f, -1, 0.0f, 0.0f},
                                   ChangedNailTail{std::max(1.0f, kMinNormalZ), StampOf(sc.stamp)});
    const ChangedNailFlag flag(sc.stamp);
    std::int32_t firstChanged[MarkGroups ? kMaxRows : 1];
    std::int32_t lastChanged[MarkGroups ? kMaxRows : 1];
    if constexpr (MarkGroups)
        std::fill(lastChanged, lastChanged + count, -1);
    std::int32_t changed = 0, visited = 0;
    for (std::int32_t k = first; k <= last; ++k)
    {
        qnvSurfaceElement* line =
            sc.elements + firstRow + std::ptrdiff_t(sc.step * k + sc.offset) * sc.elementStride;
        const std::int32_t field = step * k + offset;
        for (std::int32_t i = 0; i < count; ++i)
        {
            if (field < columns[i][0] || field > columns[i][1])
                continue;
            ++visited;
            qnvSurfaceElement* element = line + i;
            if (!(element->height > height))
                continue;
            ++changed;
            writer.Write(element, height);
            element->vertexData.flag0 = flag.Of(element->vertexData.flag0);
            if constexpr (MarkGroups)
            {
                if (lastChanged[i] < 0)
                    firstChanged[i] = k;
                lastChanged[i] = k;
            }
        }
    }
    if (changed > 0)
        sc.changed = true;
    if constexpr (MarkGroups)
        MarkColumnWalkGroups(sc, firstRow, count, firstChanged, lastChanged);
    sc.visitedNails += visited;
    sc.changedNails += changed;
    return true;
}
} // namespace SI
} // namespace Ardeval
