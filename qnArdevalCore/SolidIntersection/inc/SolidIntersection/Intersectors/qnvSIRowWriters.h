#pragma once
// What the analytic three-axis intersectors share: the row-interval buffers
// that carry the cap regions of one move over to the next, the move stamp of
// an element, the nail range of a ball's sloped capsule side, and the nail
// writers of the ball (capsule side, sphere, one nail).
//
// Every writer only lowers: a nail is changed when its height is strictly
// above the candidate (an equal height or a NaN candidate leaves it). A
// changed nail is reported through the scanner's caller before it is
// written, with (new, old) heights and kind 1 (cut) or 4 (report-only), and
// gets the shape's normal with z raised to at least 1e-5. Cutting variants
// also store the height, the deviation mark (all bits set) and the stamp,
// and with block maxima mark the nail's group changed. The variants are
// template instances on (swapped, blockMaxima, chainingOff), instantiated in
// the writers' sources; no flag is tested per nail. A stamp of a move above
// 1073741822 throws "Cannot handle more than 1073741822 moves!" after the
// nail's callback, height and deviation were written.
#include "SolidIntersection/FaceScanning/qnvSIBorders.h"
#include "SolidIntersection/FaceScanning/qnvSIFieldScanner.h"
#include "SolidIntersection/FaceScanning/qnvSIRowRecords.h"

#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace Ardeval
{
namespace SI
{
// A region of the grid row by row: rows firstRow .. firstRow + count - 1 are
// stored; a row before them lies wholly outside the region when openBelow,
// wholly inside otherwise, likewise after them with openAbove. Only rows on
// the grid are ever written or read. Rows are scalar sets (ball) or
// extended sets (torus, each slot owning its list).
template <class Interval> struct RowBufferOf
{
    bool openBelow = true;
    bool openAbove = true;
    std::int32_t capacity = 0;
    std::unique_ptr<Interval[]> rows;
    std::int32_t count = 0;
    std::int32_t firstRow = 0;

    // Stands for the empty region; the stored rows stay.
    void Reset()
    {
        count = 0;
        firstRow = 0;
        openBelow = openAbove = true;
    }
    std::int64_t LastRow() const { return std::int64_t(firstRow) + count - 1; }
    bool Holds(std::int32_t row) const { return firstRow <= row && std::int64_t(row) <= LastRow(); }
    const Interval& Row(std::int32_t row) const { return rows[row - firstRow]; }
    Interval& Row(std::int32_t row) { return rows[row - firstRow]; }
    // Rows firstRow_ .. last on the buffer, clamped to its capacity.
    void SetRows(std::int32_t firstRow_, std::int64_t last);
    // Narrows a row range to the stored rows on the closed sides.
    void LimitToClosedSides(std::int64_t& first, std::int64_t& last) const
    {
        if (!openBelow)
            first = first > firstRow ? first : firstRow;
        if (!openAbove)
            last = last < LastRow() ? last : LastRow();
    }

    // Frees the ring's buffers, then gives each `capacity` empty rows.
    static void CreateRing(RowBufferOf (&ring)[4], std::int32_t capacity);
    // Room for every cap of a tool of the diameter on the grid, in either
    // orientation: the diameter over the smaller spacing, plus 3 rows.
    static void CreateRingForTool(RowBufferOf (&ring)[4], float diameter, const FieldScanner& grid);
    static void FreeRing(RowBufferOf (&ring)[4]);
    static void ResetRing(RowBufferOf (&ring)[4])
    {
        for (RowBufferOf& buffer : ring)
            buffer.Reset();
    }
    // No stored rows: a move up (or of length 0) leaves its start region
    // empty and closes its end region on both sides, a move down the reverse.
    static void MarkVerticalMove(bool up, RowBufferOf& start, RowBufferOf& end)
    {
        start.count = start.firstRow = 0;
        end.count = end.firstRow = 0;
        start.openBelow = start.openAbove = up;
        end.openBelow = end.openAbove = !up;
    }
    // The border's rows on the grid, its range and open flags; a scalar row
    // replaces an extended slot's list.
    template <class BorderInterval>
    static void FillFromBorder(RowBufferOf& buffer, const qnvBordersEndingBase<BorderInterval>& border,
                               const FieldScanner& scanner);
};
using RowBuffer = RowBufferOf<qnvSIInterval>;

// stamp = ((move + 1) << 2) + code - 1, code - 1 for a negative move; the
// first flag byte becomes flagA or (its old value and flagB).
inline void StampSurfaceElement(qnvSurfaceElement& element, const MoveStampInfo& info)
{
    if (info.move < 0)
    {
        element.vertexData.stamp = info.code - 1;
    }
    else
    {
        if (info.move > qnvVertexData::kMaxMoveIndex)
            detail::ThrowTooManyMoves();
        element.vertexData.stamp = static_cast<std::int32_t>(
            ((static_cast<std::uint32_t>(info.move) + 1u) << 2) + static_cast<std::uint32_t>(info.code) - 1u);
    }
    element.vertexData.flag0 = (info.flagA || (element.vertexData.flag0 != 0 && info.flagB)) ? 1 : 0;
}

// The nails (first, last) the underside of a ball's swept cylinder can reach
// along the column axis; v is the unit horizontal direction, the points are
// (row, column, z) centres. Clamped to the grid.
std::pair<std::int32_t, std::int32_t> ComputeNailRange(const FieldScanner& scanner, float r,
                                                       const qnvSIPoint2& v, const qnvSIPoint3& start,
                                                       const qnvSIPoint3& end);

// The centre (cA, cB, cz) of a ball and r^2; scratch (-d, -l, h) of the last nail.
struct SphereRowRecord
{
    SphereRowRecord(float cA_, float cB_, float cz_, float rSquared_)
        : cA(cA_), cB(cB_), cz(cz_), rSquared(rSquared_)
    {
    }

    float cA, cB, cz;
    float rSquared;
    float d = 0.0f, l = 0.0f, h = 0.0f;
};

// The underside of the infinite cylinder of the record about the axis through
// its start centre, on the nails of [lo, hi] at row a (coordinate x) within
// the window; a nail farther than r from the axis gets the axis height.
template <bool Swapped, bool BlockMaxima, bool ChainingOff>
void WriteCapsuleSideRow(FieldScanner& scanner, CapsuleSideRecord& side, std::int32_t a, float x, float lo,
                         float hi, const NailWindow& window);
// The underside of the sphere; a nail farther than r from the centre gets a
// NaN candidate and stays.
template <bool Swapped, bool BlockMaxima, bool ChainingOff>
void WriteSphereRow(FieldScanner& scanner, SphereRowRecord& sphere, std::int32_t a, float x, float lo,
                    float hi, const NailWindow& window);
// The same on the nails first..last of row a, within the window and the
// grid already (first <= last); with boundEnds, a cutting row along X
// without reports bounds the blocks at its ends by the highest height it
// leaves, for rows that pass over bounded blocks. Asked only of a row not
// under its bounds (SphereRowUnderBounds): one under them is passed over
// and keeps them as they are, so either road leaves the same bounds.
template <bool Swapped, bool BlockMaxima, bool ChainingOff>
void WriteSphereNails(FieldScanner& scanner, SphereRowRecord& sphere, std::int32_t a, float x,
                      std::int32_t first, std::int32_t last, bool boundEnds = false);
// One nail k of row a with a candidate height and normal (row, column, z).
template <bool Swapped, bool BlockMaxima, bool ChainingOff>
void LowerNail(FieldScanner& scanner, std::int32_t a, std::int32_t k, float z, const float normal[3]);
} // namespace SI
} // namespace Ardeval
