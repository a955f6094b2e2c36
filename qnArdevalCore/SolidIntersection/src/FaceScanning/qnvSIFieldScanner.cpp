/*
 * Prepares access to a height field for scanning by rows and columns, and looks after cached
 * height bounds for blocks of nails. The scanner maps its rows and columns to the field's x and y,
 * exchanging them when swapped, and takes one interleaved share of the y lines. The cache marks
 * each of its rows with the field's height serial, and a row with an old serial is set back to
 * infinity, meaning no known bound, before use.
 */
#include "SolidIntersection/FaceScanning/qnvSIFieldScanner.h"

#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <algorithm>
#include <limits>

namespace Ardeval
{
void NailBlockMaxima::Fit(std::int32_t rows_, std::int32_t columns_)
{
    // An unchanged size keeps the bounds for the next scan; the serials decide whether they still
    // hold.
    if (rows_ == rows && columns_ == columns)
        return;
    constexpr std::int32_t kLine = 16;
    const std::int32_t blocks = (std::max(columns_, 0) + kBlockNails - 1) / kBlockNails;
    // Rounds the row length up to a multiple of 16, so 20 blocks take 32 entries.
    rowStride = (blocks + kLine - 1) / kLine * kLine;
    rows = std::max(rows_, 0);
    columns = std::max(columns_, 0);
    tops.assign(std::size_t(rows) * std::size_t(rowStride), std::numeric_limits<float>::infinity());
    serials.assign(std::size_t(rows), 0);
    misses.assign(std::size_t(rows), 0);
    allRows = 0;
    parts.assign(std::size_t(rows) * std::size_t(rowStride), Parts());
}

float* NailBlockMaxima::CurrentRow(std::int32_t a, const qnvHeightField2d& field)
{
    float* top = Row(a);
    std::uint64_t& held = serials[std::size_t(a)];
    if (held != field.GetHeightSerial())
    {
        // A row never taken still holds what Fit left.
        if (held != 0)
        {
            std::fill(top, top + rowStride, std::numeric_limits<float>::infinity());
            Parts* part = parts.data() + std::ptrdiff_t(a) * rowStride;
            std::fill(part, part + rowStride, Parts());
        }
        held = field.TakeHeightBounds();
    }
    return top;
}

void NailBlockMaxima::CurrentRows(const qnvHeightField2d& field)
{
    // A quick way out when all rows were already brought up to this serial.
    if (allRows == field.GetHeightSerial())
        return;
    const std::uint64_t serial = field.TakeHeightBounds();
    for (std::int32_t a = 0; a < rows; ++a)
    {
        std::uint64_t& held = serials[std::size_t(a)];
        // Rows already current keep their bounds. If the serial is 7 and the rows hold 7, 5 and 0,
        // the first is kept, the second is wiped and the third is just marked.
        if (held == serial)
            continue;
        // A row never taken still holds what Fit left.
        const bool taken = held != 0;
        held = serial;
        if (!taken)
            continue;
        float* top = Row(a);
        std::fill(top, top + rowStride, std::numeric_limits<float>::infinity());
        Parts* part = parts.data() + std::ptrdiff_t(a) * rowStride;
        std::fill(part, part + rowStride, Parts());
    }
    allRows = serial;
}

FieldScanner::FieldScanner(qnvFieldWorkpiece& workpiece, const FieldInterleaving& interleaving,
                           qnvNailGroupField2d<HeightGroup>* groups, bool swapped, NailBlockMaxima* maxima)
    : step(interleaving.divisionCount), offset(interleaving.divisionNumber), nailGroups(groups)
{
    qnvHeightField2d& field = workpiece.GetHeightField();
    const ArdevalUtil::qnFieldCoordinateScaling& x = field.GetScalingX();
    const ArdevalUtil::qnFieldCoordinateScaling& y = field.GetScalingY();
    // Counts the y lines whose index is offset plus a multiple of step. With 10 lines and a step
    // of 4, offsets 0 and 1 get three lines, 2 and 3 get two. The step must not be zero.
    const std::int32_t interleavedCount = y.count / step + (offset < y.count % step ? 1 : 0);
    if (!swapped)
    {
        rowCount = x.count;
        columnCount = interleavedCount;
        rowSpacing = x.spacing;
        columnSpacing = y.spacing;
        rowOrigin = x.origin;
        columnOrigin = y.origin;
        columnStep = step;
        columnOffset = offset;
    }
    else
    {
        rowCount = interleavedCount;
        columnCount = x.count;
        rowSpacing = y.spacing;
        columnSpacing = x.spacing;
        rowOrigin = y.origin;
        columnOrigin = x.origin;
        rowStep = step;
        rowOffset = offset;
    }
    // The storage layout doesn't change with swapped, so the stride is the x count in both cases.
    elementStride = x.count;
    rowInverseSpacing = 1.0f / rowSpacing;
    columnInverseSpacing = 1.0f / columnSpacing;
    zOrigin = field.GetBaseHeight();
    elements = field.GetElements().data();
    heights = &field;
    if (maxima != nullptr && maxima->enabled)
    {
        // Both branches pass the y lines first and the x count second, so changing the scan
        // direction doesn't make Fit discard the bounds. What differs is whether the cache runs
        // along the scanner's rows or across them.
        if (swapped)
        {
            maxima->Fit(rowCount, columnCount);
            blockMaxima = maxima;
        }
        else
        {
            maxima->Fit(columnCount, rowCount);
            rowMaxima = maxima;
        }
    }
}
} // namespace Ardeval
