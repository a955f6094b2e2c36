#pragma once
// One boundary piece of a face projected onto the grid plane. On every row of
// its range (firstRow, lastRow] it cuts the row's column intervals down to its
// side of the face (the other side when inverted).
//
// Grid indices are floor indices: a coordinate c becomes floor((c - origin) /
// spacing) on the first axis; on the interleaved row axis the field row g so
// found, less the division number, is floor-divided by the division count.
// Every boundary is first widened by the margin of its axis (stepA, stepB of
// the grid): the sum and the subtraction of the origin in float, in the
// order (c -/+ margin) - origin, the division and the floor in double. A
// quotient beyond the int range, NaN included, gives INT_MIN. A range
// (first, last) holds the grid lines first + 1 to last and is empty when
// first >= last; the empty default is (INT_MAX, INT_MIN).
//
// On the whole field (one division) an index is the field row g itself: the
// column lines the divisions share are cut so and taken to each division's
// rows after, floor((g - number) / count) being the division's index. No
// index is INT_MAX, the open end of a row's intervals: a quotient of two
// floats below 2^31 lies at least 128 below it.
//
// Transposed segments have their two grid coordinates exchanged: their rows
// lie on the first axis and their columns on the interleaved axis.
//
// The grid is not owned and must outlive the segment. A copy shares it and
// takes its inverted flag through SetInverted.
#include "SolidIntersection/FaceScanning/qnvColumnIntervals.h"
#include "SolidIntersection/Intersectors/qnvSweepGrid.h"

#include <cadcam/qnTPoint.h>

#include <climits>
#include <cstdint>
#include <string>

namespace Ardeval
{
namespace SI
{
class qnvSIShareKey;

namespace FaceScanning
{
// The floor index of a coordinate already widened by its margin.
std::int32_t GetFloorIndex(float coordinate, const ArdevalUtil::qnFieldCoordinateScaling& axis);
std::int32_t
GetFloorIndex(float coordinate,
              const qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>& axis);

class qnvSegment
{
public:
    using Vector2d = cadcam::qnTPoint2d<float>;

    explicit qnvSegment(const qnvSweepGrid* grid);
    qnvSegment(const qnvSegment& other);
    qnvSegment& operator=(const qnvSegment&) = delete;
    virtual ~qnvSegment() = default;

    // Cuts the row's intervals to the face side. rowCoordinate is the row's
    // coordinate on its axis, rowIndex its local index.
    virtual void ClipRow(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t rowIndex,
                         bool transposed) const = 0;
    // The same with the other side.
    virtual void ClipRowInverted(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t rowIndex,
                                 bool transposed);
    virtual void SetInverted(bool isInverted);
    virtual std::wstring ToString() const = 0;
    // Exchanges the grid coordinates and recomputes the row range transposed.
    virtual void Transpose() = 0;
    // Appends the exact bits ClipRow reads, its kind first; false (nothing
    // appended) for a kind whose rows are not shared. The kinds that share
    // are final: no derived kind may read more than their key holds.
    virtual bool AddShareKey(qnvSIShareKey& key) const;

    void SetRowRange(std::int32_t first, std::int32_t last)
    {
        firstRow = first;
        lastRow = last;
    }
    bool HasEmptyRange() const { return firstRow >= lastRow; }
    // Whether the segment takes part in row r.
    bool CoversRow(std::int32_t r) const { return firstRow < r && r <= lastRow; }

    // (floor index of low - margin, floor index of high + margin) on the row axis.
    void ComputeRowRange(float low, float high, bool transposed);
    // The same with the margin added to low and taken from high.
    void ComputeInnerRowRange(float low, float high, bool transposed);
    // Floor index of x + margin, and of x - margin, on the column axis.
    std::int32_t GetUpperColumn(float x, bool transposed) const;
    std::int32_t GetLowerColumn(float x, bool transposed) const;

    const qnvSweepGrid* scanner;
    std::int32_t firstRow = INT_MAX;
    std::int32_t lastRow = INT_MIN;
    bool inverted = false;

protected:
    // The kind's tag, the row range and the inverted flag.
    void AddBaseKey(qnvSIShareKey& key, std::uint32_t kind) const;

private:
    // Floor indices of a widened coordinate on the row and the column axis.
    std::int32_t RowIndex(float widened, bool transposed) const;
    std::int32_t ColumnIndex(float widened, bool transposed) const;
    float RowMargin(bool transposed) const;
    float ColumnMargin(bool transposed) const;
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
