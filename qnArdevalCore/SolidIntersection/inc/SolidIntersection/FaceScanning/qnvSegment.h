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
//
// rowSource says where the range came from: given as it stands, or computed
// on the interleaved row axis (field rows on a one-division grid, which
// MapToDivision takes to a division's rows), or on the first axis. While a
// grid has a row log, every range computed on its interleaved axis is noted
// there, so that a division can tell whether a build made on the whole field
// took the same turns as its own build would.
#include "SolidIntersection/FaceScanning/qnvColumnIntervals.h"
#include "SolidIntersection/Intersectors/qnvSweepGrid.h"

#include <cadcam/qnTPoint.h>

#include <climits>
#include <cstdint>
#include <cstring>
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
// A division's row index of the field row g (the field's floor index).
inline std::int32_t DivisionRowOf(std::int32_t fieldRow, const FieldInterleaving& interleaving)
{
    if (fieldRow == INT_MIN)
        return INT_MIN;
    const std::int64_t count = interleaving.divisionCount;
    std::int64_t g = std::int64_t(fieldRow) - interleaving.divisionNumber;
    if (g < 0)
        g += 1 - count;
    // |g| < 2^32 and count >= 1: the quotient lies in the int range.
    return static_cast<std::int32_t>(g / count);
}

// The non-empty ranges computed on a one-division grid's row axis during one
// build: the least span, and up to kRoom ranges narrower than kShort rows
// (more leave the log overflowed).
struct qnvRowRangeLog
{
    static constexpr int kShort = 16;
    static constexpr int kRoom = 8;

    void Clear()
    {
        leastSpan = INT64_MAX;
        shortCount = 0;
        overflow = false;
    }
    void Add(std::int32_t first, std::int32_t last)
    {
        if (first >= last)
            return;
        const std::int64_t span = std::int64_t(last) - first;
        leastSpan = span < leastSpan ? span : leastSpan;
        if (span >= kShort)
            return;
        if (shortCount == kRoom)
        {
            overflow = true;
            return;
        }
        firsts[shortCount] = first;
        lasts[shortCount] = last;
        ++shortCount;
    }
    // Whether every range noted is non-empty in the division's rows too, so
    // that every emptiness test of the build answers there as on the field.
    bool HoldsFor(const FieldInterleaving& interleaving) const;

    std::int64_t leastSpan = INT64_MAX;
    int shortCount = 0;
    bool overflow = false;
    std::int32_t firsts[kRoom];
    std::int32_t lasts[kRoom];
};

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

    enum class RowSource : std::uint8_t
    {
        given,
        rowAxis,
        firstAxis
    };

    void SetRowRange(std::int32_t first, std::int32_t last)
    {
        firstRow = first;
        lastRow = last;
        rowSource = RowSource::given;
    }
    // A range computed on the row axis of a one-division grid taken to the
    // division's rows; any other range stays.
    void MapToDivision(const FieldInterleaving& interleaving)
    {
        if (rowSource != RowSource::rowAxis)
            return;
        firstRow = DivisionRowOf(firstRow, interleaving);
        lastRow = DivisionRowOf(lastRow, interleaving);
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
    RowSource rowSource = RowSource::given;

protected:
    // The kind's tag, the row range and the inverted flag.
    void AddBaseKey(qnvSIShareKey& key, std::uint32_t kind) const;

    // The base's members as words, and back (the grid stays).
    std::uint32_t* SaveBase(std::uint32_t* out) const
    {
        out[0] = static_cast<std::uint32_t>(firstRow);
        out[1] = static_cast<std::uint32_t>(lastRow);
        out[2] = (inverted ? 1u : 0u) | static_cast<std::uint32_t>(rowSource) << 1;
        return out + 3;
    }
    const std::uint32_t* LoadBase(const std::uint32_t* in)
    {
        firstRow = static_cast<std::int32_t>(in[0]);
        lastRow = static_cast<std::int32_t>(in[1]);
        inverted = (in[2] & 1u) != 0;
        rowSource = static_cast<RowSource>(in[2] >> 1);
        return in + 3;
    }
    static std::uint32_t* PutWord(std::uint32_t* out, float v)
    {
        std::memcpy(out, &v, sizeof v);
        return out + 1;
    }
    static const std::uint32_t* TakeWord(const std::uint32_t* in, float& v)
    {
        std::memcpy(&v, in, sizeof v);
        return in + 1;
    }

private:
    void SetComputedRange(std::int32_t first, std::int32_t last, bool transposed);
    // Floor indices of a widened coordinate on the row and the column axis.
    std::int32_t RowIndex(float widened, bool transposed) const;
    std::int32_t ColumnIndex(float widened, bool transposed) const;
    float RowMargin(bool transposed) const;
    float ColumnMargin(bool transposed) const;
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
