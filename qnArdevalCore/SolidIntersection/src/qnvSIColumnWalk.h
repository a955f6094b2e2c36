#pragma once
// The nails of a scan along the column axis without swapped axes, walked
// column by column. There the scanner's rows are the field's X rows and a
// division owns every step-th column of each, so the row by row road pays a
// row's set-up for one or two nails. Here the rows are gathered first (their
// columns, height terms and normal), then the division takes its own columns
// one after the other (a field row: contiguous nails) and, along each, the
// height each scanner row gives: the same floats from the same expressions,
// the same normals, stamps, flags, group marks and counts as the row by row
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
// Whether a scan of the variant may walk its columns.
template <bool ChainingOff> bool CanWalkColumns(const FieldScanner& sc)
{
    return !ChainingOff && (!sc.reportsNails || sc.caller.TargetsDoNothing()) &&
           sc.stamp.move <= qnvVertexData::kMaxMoveIndex;
}

// One scanner row of the walk: the division's columns first..last of it
// (none when first > last), the one height of a level row (floored at the
// bottom), the base height and its field column for heights that step
// along the row, and what a changed nail of the row stores.
struct ColumnWalkRow
{
    std::int32_t first;
    std::int32_t last;
    float level;
    float base;
    std::int32_t column;
    ChangedNailHead head;
    ChangedNailTail tail;
};

// The heights of a walk. A level walk takes each row's one height; the
// others take the row's height at column k from a term made once per
// column (Column) and the row (At).
struct LevelColumnHeights
{
    std::int32_t Column(std::int32_t) const { return 0; }
    float At(const ColumnWalkRow& row, std::int32_t) const { return row.level; }
};

class qnvSIColumnWalk
{
public:
    static constexpr std::int32_t kMaxRows = qnvSIScanShare::kMaxRows;

    // Rows from firstRow on, stamped with the scanner's stamp.
    qnvSIColumnWalk(const FieldScanner& sc, std::int32_t firstRow)
        : m_firstRow(firstRow), m_stamp(StampOf(sc.stamp))
    {
    }

    // The next row: field columns firstColumn..lastColumn (unclamped), its
    // one height when oneHeight, its base height at field column `column`,
    // its normal. False when the walk holds no more rows.
    bool Add(const FieldScanner& sc, std::int32_t firstColumn, std::int32_t lastColumn, bool oneHeight,
             float height, float base, std::int32_t column, const float normal[3])
    {
        if (m_count >= kMaxRows)
            return false;
        if (m_count == 0 || firstColumn != m_firstColumn)
        {
            m_firstColumn = firstColumn;
            m_firstLocal = std::max(FirstLocalAt(firstColumn, sc.columnStep, sc.columnOffset), 0);
        }
        if (m_count == 0 || lastColumn != m_lastColumn)
        {
            m_lastColumn = lastColumn;
            m_lastLocal = std::min(LastLocalAt(lastColumn, sc.columnStep, sc.columnOffset), sc.columnCount - 1);
        }
        ColumnWalkRow& row = m_rows[m_count++];
        row.first = m_firstLocal;
        row.last = m_lastLocal;
        row.level = std::max(height, qnvHeightField2d::kBottom);
        row.base = base;
        row.column = column;
        // As the nail loop stores a fixed normal on an unswapped row.
        row.head = ChangedNailHead{0.0f, -1, normal[0], normal[1]};
        row.tail = ChangedNailTail{std::max(normal[2], kMinNormalZ), m_stamp};
        m_allFirst = std::max(m_allFirst, row.first);
        m_allLast = std::min(m_allLast, row.last);
        if (row.first <= row.last)
        {
            m_first = std::min(m_first, row.first);
            m_last = std::max(m_last, row.last);
            m_visited += row.last - row.first + 1;
            m_allLevel = m_allLevel && oneHeight;
        }
        return true;
    }

    // Whether every row that holds nails has one height.
    bool AllLevel() const { return m_allLevel; }
    std::int32_t Count() const { return m_count; }

    // The nails of every row, column by column; the group marks of each row
    // over its first to last changed nail when MarkGroups.
    template <bool MarkGroups, class Heights> void Walk(FieldScanner& sc, const Heights& heights)
    {
        if (m_first > m_last)
            return;
        const std::uint8_t whenClear = sc.stamp.flagA ? 1 : 0;
        const std::uint8_t whenSet = sc.stamp.flagA || sc.stamp.flagB ? 1 : 0;
        std::int32_t firstChanged[MarkGroups ? kMaxRows : 1];
        std::int32_t lastChanged[MarkGroups ? kMaxRows : 1];
        if constexpr (MarkGroups)
            std::fill(lastChanged, lastChanged + m_count, -1);
        std::int32_t changed = 0;
        const std::int32_t count = m_count;
        const ColumnWalkRow* rows = m_rows;
        // Column k: the rows that hold it (all of them, or each asked).
        const auto column = [&](std::int32_t k, auto someRows, auto copiesFlag)
        {
            qnvSurfaceElement* line =
                sc.elements + m_firstRow + std::ptrdiff_t(sc.step * k + sc.offset) * sc.elementStride;
            const auto term = heights.Column(k);
            std::int32_t tally = 0;
            for (std::int32_t i = 0; i < count; ++i)
            {
                const ColumnWalkRow& row = rows[i];
                if constexpr (decltype(someRows)::value)
                {
                    if (k < row.first || k > row.last)
                        continue;
                }
                const float z = heights.At(row, term);
                qnvSurfaceElement* element = line + i;
                if (!(element->height > z))
                    continue;
                ++tally;
                ChangedNailWriter(row.head, row.tail).Write(element, z);
                if constexpr (decltype(copiesFlag)::value)
                    element->vertexData.flag0 = element->vertexData.flag0 != 0 ? whenSet : whenClear;
                else
                    element->vertexData.flag0 = whenClear;
                if constexpr (MarkGroups)
                {
                    if (lastChanged[i] < 0)
                        firstChanged[i] = k;
                    lastChanged[i] = k;
                }
            }
            changed += tally;
        };
        const auto walk = [&](auto copiesFlag)
        {
            for (std::int32_t k = m_first; k <= m_last; ++k)
            {
                if (m_allFirst <= k && k <= m_allLast)
                    column(k, std::false_type(), copiesFlag);
                else
                    column(k, std::true_type(), copiesFlag);
            }
        };
        if (whenSet == whenClear)
            walk(std::false_type());
        else
            walk(std::true_type());
        if (changed > 0)
            sc.changed = true;
        if constexpr (MarkGroups)
            MarkRows(sc, firstChanged, lastChanged);
        sc.visitedNails += m_visited;
        sc.changedNails += changed;
    }

private:
    // Each changed row's groups as the nail loop marks them; a row whose
    // groups the rows before it in the same group column marked already
    // marks nothing again (a mark only sets a flag).
    void MarkRows(FieldScanner& sc, const std::int32_t* firstChanged, const std::int32_t* lastChanged) const
    {
        const qnvNailGroupLayout& layout = sc.nailGroups->GetLayout();
        const std::int32_t width = layout.groupWidth, height = std::max(layout.groupHeight, 1);
        // Every mark in the layout's bounds, so that one row's marks are
        // those of another row of the same groups.
        const bool merge = width >= 1 && layout.rows >= sc.columnCount && layout.first.count >= sc.rowCount;
        std::int32_t markedColumn = -1, marked0 = 0, marked1 = -1;
        for (std::int32_t i = 0; i < m_count; ++i)
        {
            if (lastChanged[i] < 0)
                continue;
            const std::int32_t a = m_firstRow + i;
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

    std::int32_t m_firstRow;
    std::int32_t m_stamp;
    std::int32_t m_count = 0;
    // The last row's field columns and their local columns.
    std::int32_t m_firstColumn = 0, m_lastColumn = 0, m_firstLocal = 0, m_lastLocal = -1;
    // The columns some row holds, and those every row holds.
    std::int32_t m_first = INT_MAX, m_last = INT_MIN;
    std::int32_t m_allFirst = INT_MIN, m_allLast = INT_MAX;
    std::int32_t m_visited = 0;
    bool m_allLevel = true;
    ColumnWalkRow m_rows[kMaxRows];
};
} // namespace SI
} // namespace Ardeval
