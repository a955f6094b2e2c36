/*
 * Turns coordinates into row and column indices and keeps the row range that a segment covers on
 * the sweep grid. Coordinates are first moved by a margin of one grid step, then floored on the
 * axis that the transposed flag selects. The resulting range is stored with its source axis and,
 * for untransposed rows, also logged so that HoldsFor can test it against an interleaving.
 */
#include "SolidIntersection/FaceScanning/qnvSegment.h"

#include "SolidIntersection/FaceScanning/qnvSILineShare.h"

#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
namespace
{
// floor(relative / spacing) in double, INT_MIN beyond the int range (and for
// NaN) as the x86 conversion gives. The floor lies in the int range exactly
// when the quotient lies in [INT_MIN, INT_MAX + 1); there the truncation,
// one less when it rounded up, is the floor.
std::int64_t FloorOf(float relative, float spacing)
{
    // A zero spacing gives an infinite or NaN quotient, which the range test below turns into
    // INT_MIN.
    const double q = static_cast<double>(relative) / static_cast<double>(spacing);
    if (!(q >= static_cast<double>(INT_MIN) && q < static_cast<double>(INT_MAX) + 1.0))
        return INT_MIN;
    const std::int64_t t = static_cast<std::int64_t>(q);
    // Truncation goes toward zero: -1.5 becomes -1, which is above the quotient, so -2 is
    // returned, while -2.0 stays -2.
    return static_cast<double>(t) > q ? t - 1 : t;
}

std::int32_t ToInt(std::int64_t v)
{
    return (v < INT_MIN || v > INT_MAX) ? INT_MIN : static_cast<std::int32_t>(v);
}
} // namespace

std::int32_t GetFloorIndex(float coordinate, const ArdevalUtil::qnFieldCoordinateScaling& axis)
{
    return ToInt(FloorOf(coordinate - axis.origin, axis.spacing));
}

std::int32_t
GetFloorIndex(float coordinate,
              const qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>& axis)
{
    const std::int64_t g = FloorOf(coordinate - axis.scaling.origin, axis.scaling.spacing);
    // INT_MIN marks a coordinate without an index, so it is passed on as it is instead of being
    // converted to a division row.
    return g == INT_MIN ? INT_MIN : DivisionRowOf(std::int32_t(g), axis.interleaving);
}

// True when no logged range shorter than the division count has its first and last row fall on the
// same or a reversed division row. With a count of 4, the range 5..7 spans 2 and is checked, while
// 5..9 spans 4 and passes at once. If the list cannot decide, the answer is false.
bool qnvRowRangeLog::HoldsFor(const FieldInterleaving& interleaving) const
{
    const std::int32_t count = interleaving.divisionCount;
    if (leastSpan >= count)
        return true;
    // A span of count rows or more holds a row of every division.
    if (overflow || count > kShort)
        return false;
    for (int i = 0; i < shortCount; ++i)
    {
        if (lasts[i] - firsts[i] < count &&
            DivisionRowOf(firsts[i], interleaving) >= DivisionRowOf(lasts[i], interleaving))
            return false;
    }
    return true;
}

qnvSegment::qnvSegment(const qnvSweepGrid* grid) : scanner(grid) {}

qnvSegment::qnvSegment(const qnvSegment& other)
    : scanner(other.scanner), firstRow(other.firstRow), lastRow(other.lastRow), rowSource(other.rowSource)
{
    SetInverted(other.inverted);
}

void qnvSegment::ClipRowInverted(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t rowIndex,
                                 bool transposed)
{
    // ClipRow reads the flag from the object, so it is flipped for this one call and then put
    // back. The segment is changed meanwhile and must not be clipped elsewhere at the same time.
    inverted = !inverted;
    ClipRow(intervals, rowCoordinate, rowIndex, transposed);
    inverted = !inverted;
}

bool qnvSegment::AddShareKey(qnvSIShareKey&) const
{
    return false;
}

// The inversion is part of the key, so a segment and its inverted twin with equal rows get
// different keys.
void qnvSegment::AddBaseKey(qnvSIShareKey& key, std::uint32_t kind) const
{
    key.Add(kind);
    key.Add(firstRow);
    key.Add(lastRow);
    key.Add(inverted ? 1u : 0u);
}

void qnvSegment::SetInverted(bool isInverted)
{
    inverted = isInverted;
}

// Transposing exchanges the axes, so the row margin of one orientation is the column margin of the
// other.
float qnvSegment::RowMargin(bool transposed) const
{
    return transposed ? scanner->stepA : scanner->stepB;
}

float qnvSegment::ColumnMargin(bool transposed) const
{
    return transposed ? scanner->stepB : scanner->stepA;
}

std::int32_t qnvSegment::RowIndex(float widened, bool transposed) const
{
    return transposed ? GetFloorIndex(widened, scanner->firstAxis) : GetFloorIndex(widened, scanner->rowAxis);
}

std::int32_t qnvSegment::ColumnIndex(float widened, bool transposed) const
{
    return transposed ? GetFloorIndex(widened, scanner->rowAxis) : GetFloorIndex(widened, scanner->firstAxis);
}

void qnvSegment::SetComputedRange(std::int32_t first, std::int32_t last, bool transposed)
{
    firstRow = first;
    lastRow = last;
    rowSource = transposed ? RowSource::firstAxis : RowSource::rowAxis;
    // Transposed rows lie on the first axis and stay out of the log. The log is optional.
    if (!transposed && scanner->rowLog != nullptr)
        scanner->rowLog->Add(first, last);
}

void qnvSegment::ComputeRowRange(float low, float high, bool transposed)
{
    const float margin = RowMargin(transposed);
    SetComputedRange(RowIndex(low - margin, transposed), RowIndex(high + margin, transposed), transposed);
}

// Narrows the range instead: 2.0..5.0 gives the rows 2..4 under the same numbers. A short range
// can come out reversed and so empty, as 2.9..3.2 does with first row 3 and last row 2.
void qnvSegment::ComputeInnerRowRange(float low, float high, bool transposed)
{
    const float margin = RowMargin(transposed);
    SetComputedRange(RowIndex(low + margin, transposed), RowIndex(high - margin, transposed), transposed);
}

std::int32_t qnvSegment::GetUpperColumn(float x, bool transposed) const
{
    return ColumnIndex(x + ColumnMargin(transposed), transposed);
}

std::int32_t qnvSegment::GetLowerColumn(float x, bool transposed) const
{
    return ColumnIndex(x - ColumnMargin(transposed), transposed);
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
