/*
 * Cuts a moving tool out of a field of nails, or only reports the cut, one straight move at a
 * time. A move is first tested for air against the stock, then scanned into buffers, and moves
 * that join end to end form one run whose rest stays pending. Flush writes that rest when the run
 * breaks, when the caller wants it at once or when Finish is called. Stamps, callbacks and touched
 * flags live in the scanners and must be set before a flush, since the flush writes with whatever
 * they hold. The move line carries the geometry derived from both ends and can take it from a scan
 * share.
 */
#include "SolidIntersection/FaceScanning/qnvSolidIntersector.h"

#include "SolidIntersection/Intersectors/qnvIntersectionRequest.h"
#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"
#include "SolidIntersection/Intersectors/qnvSIScanShare.h"

#include "qnvSIGridIndex.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/tooltrace/qnvPosition.h>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <typeinfo>

namespace Ardeval
{
namespace
{
// The lowest finite float: it serves as the height of a place without stock and as a last end that
// no real move starts from.
constexpr float kLowest = -std::numeric_limits<float>::max();
// A move runs along y when |dy| exceeds this and |dx / dy| stays within kAlongYRatio.
constexpr float kAlongYLength = 1e-6f;
constexpr float kAlongYRatio = 0.01f;

// Compares exactly, without a tolerance, so a run goes on only from the very point where it
// stopped. A NaN coordinate differs from itself and breaks the run.
bool DiffersFrom(const qnvSIMoveLine::Point3& a, const qnvSIMoveLine::Point3& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

// The last local index at or before, and the first at or after, the field
// index of q on an axis of the given step and offset, clamped to the axis.
inline std::int32_t ClampedFloor(float q, std::int32_t count, std::int32_t step = 1, std::int32_t offset = 0)
{
    return std::min(std::max(SI::LastLocalAt(SI::FloorToIndex(q), step, offset), 0), count - 1);
}

inline std::int32_t ClampedCeil(float q, std::int32_t count, std::int32_t step = 1, std::int32_t offset = 0)
{
    return std::min(std::max(SI::FirstLocalAt(SI::CeilToIndex(q), step, offset), 0), count - 1);
}
} // namespace

// ---------------------------------------------------------------- move line

namespace
{
// The floats Update derives lie side by side from radiusSquared to upNormal.
constexpr std::size_t kDerivedOffset = offsetof(qnvSIMoveLine, radiusSquared);
// These bytes are copied as one block between lines and the share. A member placed between
// radiusSquared and upNormal becomes part of that block and must be a float that depends on
// nothing but the key.
constexpr std::size_t kDerivedBytes =
    offsetof(qnvSIMoveLine, upNormal) + sizeof(qnvSIMoveLine::Point3) - kDerivedOffset;
static_assert(kDerivedBytes == sizeof(float) * SI::qnvSIScanShare::kLineWords, "one word per derived float");
// The key: start, end and radius from the line's first byte on.
constexpr std::size_t kKeyBytes = offsetof(qnvSIMoveLine, radius) + sizeof(float);
static_assert(offsetof(qnvSIMoveLine, start) == 0 && offsetof(qnvSIMoveLine, end) == 3 * sizeof(float) &&
                  kKeyBytes == sizeof(std::uint32_t) * SI::qnvSIScanShare::kLineKeyWords,
              "start, end and radius side by side");
// Which end is upper and the sign, from the slope.
inline void SetRisingEnds(qnvSIMoveLine& line)
{
    // A level move counts as rising. A move without length has a NaN slope, which compares false,
    // so start becomes the upper end and the sign is -1.
    line.rising = line.slope >= 0.0f;
    line.upper = line.rising ? &line.end : &line.start;
    line.lower = line.rising ? &line.start : &line.end;
    line.sign = line.rising ? 1 : -1;
}
} // namespace

// The pointers upper and lower aim at the line's own ends, so a plain member copy would leave them
// aimed at the other line. They are set again to the matching end of this one. A new member has to
// be added here by hand.
qnvSIMoveLine& qnvSIMoveLine::operator=(const qnvSIMoveLine& other)
{
    start = other.start;
    end = other.end;
    delta = other.delta;
    upper = other.upper == &other.start ? &start : &end;
    lower = other.lower == &other.start ? &start : &end;
    radius = other.radius;
    radiusSquared = other.radiusSquared;
    cornerRadius = other.cornerRadius;
    height = other.height;
    length = other.length;
    direction = other.direction;
    deltaXY = other.deltaXY;
    lengthXY = other.lengthXY;
    directionXY = other.directionXY;
    slope = other.slope;
    sinElevation = other.sinElevation;
    cosElevation = other.cosElevation;
    sign = other.sign;
    rising = other.rising;
    upNormal = other.upNormal;
    window = other.window;
    return *this;
}

// Start, end and radius must be set before. From (0, 0, 0) to (3, 4, 12), lengthXY is 5, length 13
// and slope 2.4; the cosine is 5/13 and the sine 12/13. A purely vertical move has lengthXY 0,
// which makes the slope infinite and directionXY NaN.
void qnvSIMoveLine::Update()
{
    radiusSquared = radius * radius;
    delta = end - start;
    length = float(std::sqrt(double(delta.x) * double(delta.x) + double(delta.y) * double(delta.y) +
                             double(delta.z) * double(delta.z)));
    direction = Point3(delta.x / length, delta.y / length, delta.z / length);
    deltaXY = Point2(delta.x, delta.y);
    lengthXY = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    directionXY = Point2(delta.x / lengthXY, delta.y / lengthXY);
    slope = delta.z / lengthXY;
    cosElevation = lengthXY / length;
    sinElevation = delta.z / length;
    SetRisingEnds(*this);
    // The unit vector square to the move, in the vertical plane through it, with its z at or above
    // zero.
    upNormal = Point3(-sinElevation * directionXY.x, -sinElevation * directionXY.y, cosElevation);
}

void qnvSIMoveLine::Update(SI::qnvSIScanShare* share)
{
    if (share != nullptr)
    {
        // The key (start, end and radius) lies side by side too, compared
        // as two overlapping 16-byte words.
        const unsigned char* line = reinterpret_cast<const unsigned char*>(this);
        if (const std::uint32_t* published = share->PublishedMoveLineKey())
        {
            const unsigned char* key = reinterpret_cast<const unsigned char*>(published);
            // The key is seven floats or 28 bytes: this word covers bytes 0 to 15 and the next one
            // bytes 12 to 27. Bits are compared, not values, so 0.0 and -0.0 count as different,
            // which costs no more than a fresh calculation.
            const __m128i low = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(key)));
            const __m128i high =
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + kKeyBytes - 16)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + kKeyBytes - 16)));
            if (_mm_movemask_epi8(_mm_and_si128(low, high)) == 0xffff)
            {
                std::memcpy(reinterpret_cast<unsigned char*>(this) + kDerivedOffset,
                            share->PublishedMoveLineWords(), kDerivedBytes);
                // The copied block holds no pointers, since they would aim at the publisher's
                // ends. They follow from the copied slope instead.
                SetRisingEnds(*this);
                return;
            }
        }
        Update();
        // The line is worked out before the claim, so the caller that wins it has finished values
        // to publish. The others just keep their own result.
        if (share->ClaimMoveLine())
            share->PublishMoveLine(line, line + kDerivedOffset);
        return;
    }
    Update();
}

// ---------------------------------------------------------------- construction

qnvSolidIntersector::qnvSolidIntersector(qnvFieldWorkpiece& workpiece,
                                         const qnvSolidIntersectorStaticOptions& options, float diameter,
                                         float cornerRadius, float height, float tipOffset)
    : qnvSolidIntersectorInterface(options),
      m_intersectionStructure(&workpiece.GetFieldStructures().Get(options.interleaving)),
      m_lastEnd(kLowest, kLowest, kLowest), m_tipOffset(tipOffset)
{
    // The structure and its groups belong to the workpiece and are held by pointer, so the
    // workpiece must outlive this object.
    qnvNailGroupField2d<HeightGroup>* groups = &m_intersectionStructure->GetNailGroups();
    // Scanners with an odd index work with rows and columns exchanged; the destructor counts them
    // as swapped.
    for (int k = 0; k < kScannerCount; ++k)
        m_scanners[k] = FieldScanner(workpiece, options.interleaving, groups, (k & 1) != 0,
                                     &m_intersectionStructure->GetNailBlockMaxima());
    SetToolDimensions(diameter, cornerRadius, height);
}

// Chooses the set-up that an axis scan shares between its blocks. Without a share the result is
// null and blocks keeps the caller's value.
SI::qnvSIScanShare* qnvSolidIntersector::AxisScanSetUp(std::int32_t columnStep, std::int32_t& blocks)
{
    if (m_scanShare == nullptr)
        return nullptr;
    if (!m_scanShare->RowsMadeAlone())
    {
        // One block for each column step, held between 1 and kMaxBlocks.
        blocks = std::min(std::max(columnStep, 1), SI::qnvSIScanShare::kMaxBlocks);
        return m_scanShare;
    }
    // Rows made alone cannot use the common set-up, so a private one is created on first need and
    // reset at each call. If memory runs out, the result is null, as it is without a share.
    blocks = 1;
    if (!m_ownSetUp)
        m_ownSetUp.reset(new (std::nothrow) SI::qnvSIScanShare);
    if (m_ownSetUp)
        m_ownSetUp->Reset();
    return m_ownSetUp.get();
}

qnvSolidIntersector::~qnvSolidIntersector()
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    if (settings->m_DebugIntersectors.value)
        QNV_DEBUG_LINE(L"Flush called " << m_flushCount << L" times for old 3x-intersector "
                                        << static_cast<const void*>(this) << L"!");
    if (settings->m_PrintSolidNailCuts.value)
    {
        long long changed = 0, visited = 0, changedSwapped = 0, visitedSwapped = 0;
        for (int k = 0; k < 4; ++k)
        {
            changed += m_scanners[k].changedNails;
            visited += m_scanners[k].visitedNails;
            if ((k & 1) != 0)
            {
                changedSwapped += m_scanners[k].changedNails;
                visitedSwapped += m_scanners[k].visitedNails;
            }
        }
        QNV_DEBUG_LINE(L"Subtracts for 3x-intersector "
                       << static_cast<const void*>(this) << L": " << changed << L" / " << visited
                       << L" (swapped: " << changedSwapped << L" / " << visitedSwapped << L")");
    }
}

// The move line needs the radius before Update, which squares it. Height and corner radius enter
// no derived value, so their place in the order does not matter. The directions derived here come
// from the line's old ends and are replaced by the next PrepareScan.
void qnvSolidIntersector::SetToolDimensions(float diameter, float cornerRadius, float height)
{
    m_diameter = diameter;
    m_radius = diameter / 2.0f;
    m_radiusSquared = m_radius * m_radius;
    m_cornerRadius = cornerRadius;
    m_cornerRadiusSquared = cornerRadius * cornerRadius;
    m_height = height;
    m_moveLine.radius = m_radius;
    m_moveLine.cornerRadius = cornerRadius;
    m_moveLine.Update();
    m_moveLine.height = height;
}

bool qnvSolidIntersector::UsesBlockMaxima() const
{
    return m_intersectionStructure->GetNailGroups().IsActive();
}

// ---------------------------------------------------------------- per move

qnvSolidIntersectResult& qnvSolidIntersector::IntersectPositions(qnvSolidIntersectResult& result,
                                                                 const qnvPosition& start,
                                                                 const qnvPosition& end,
                                                                 const MoveStampInfo& stamp,
                                                                 const qnvIntersectionRequest& request)
{
    // Just the points of the two positions enter the cut.
    return IntersectPoints(result, start.position, end.position, stamp, request);
}

qnvSolidIntersectResult& qnvSolidIntersector::IntersectPoints(qnvSolidIntersectResult& result,
                                                              const Point3& start, const Point3& end,
                                                              const MoveStampInfo& stamp,
                                                              const qnvIntersectionRequest& request)
{
    // A shared buffer has to be emptied with each move, so it counts as a wish to apply at once.
    return IntersectPoints(result, start, end, stamp, request.caller, request.cut,
                           request.applyImmediately || request.options.useSharedBuffer, request.scanShare);
}

// Handles one move in a fixed order: shift the stamps, test for air, flush a run that this move
// does not continue, scan, and flush again if nothing may stay pending. The result's nailsChanged
// also covers nails of an earlier run that was flushed on the way.
qnvSolidIntersectResult& qnvSolidIntersector::IntersectPoints(qnvSolidIntersectResult& result,
                                                              const Point3& start, const Point3& end,
                                                              const MoveStampInfo& stamp,
                                                              const qnvNailCallbackCaller& caller, bool cut,
                                                              bool applyAtOnce, SI::qnvSIScanShare* scanShare)
{
    // From here on both points are shifted by the tip offset, as is m_lastEnd, so they can be
    // compared directly.
    const Point3 s(start.x, start.y, start.z + m_tipOffset);
    const Point3 e(end.x, end.y, end.z + m_tipOffset);
    if (m_hasPrevious)
    {
        // The pending rest was made by the earlier move and is written under that move's stamp, so
        // it is kept beside the new one.
        m_previousStamp = m_currentStamp;
        m_currentStamp = stamp;
    }
    else
    {
        m_previousStamp = m_currentStamp = stamp;
    }
    const NailWindow window;
    const bool chainingOff = !cut;
    result = qnvSolidIntersectResult();

    if (UsesBlockMaxima() && IsAirMove(s, e))
    {
        // The run this move interrupts ended in material: its end cap is owed.
        ClearTouched();
        SetPreviousStamp();
        Flush(false);
        ResetBuffers();
        m_pending = false;
        // Set after the flush, because Flush writes nothing while m_skipped is true and the owed
        // end cap would be lost.
        m_skipped = true;
        result.nailsChanged = AnyTouched();
        result.airMove = true;
        return result;
    }

    m_skipped = false;
    ClearTouched();
    SetCallbacks(caller);
    // A pending chain is a cutting one; a report-only move neither continues
    // nor is continued by one.
    if (m_hasPrevious && (DiffersFrom(s, m_lastEnd) || chainingOff || m_lastChainingOff))
    {
        // The rest of the old run carries the old stamp. Flush puts the current one back before
        // the new move is scanned.
        SetPreviousStamp();
        Flush(false);
    }
    m_lastEnd = e;
    m_hasPrevious = true;
    m_lastChainingOff = chainingOff;
    {
        // The shared set-up belongs to this move alone, also when a writer
        // throws: a later flush of the chain makes its own.
        struct ShareScope
        {
            SI::qnvSIScanShare*& share;
            ~ShareScope() { share = nullptr; }
        } scope{m_scanShare};
        // Assigned after the scope object exists, so every way out of the block clears it.
        m_scanShare = scanShare;
        PrepareScan(s, e, window, chainingOff);
    }
    // Set after the scan, because PrepareScan reads m_pending to learn whether an earlier run is
    // still open.
    m_pending = true;
    // A report-only move is flushed at once, so it leaves no run that a later cutting move could
    // join.
    if (applyAtOnce || chainingOff)
    {
        SetCurrentStamp();
        Flush(chainingOff);
    }
    result.nailsChanged = AnyTouched();
    // True tells the caller that part of the cut is still owed and needs a further move or Finish.
    result.runOpen = m_pending;
    return result;
}

// Writes the pending rest before a move that starts elsewhere and returns whether this changed a
// nail. A start that equals the last end continues the run, so nothing is flushed.
bool qnvSolidIntersector::EndRunBefore(const Point3& start, const MoveStampInfo& stamp,
                                       const qnvNailCallbackCaller& caller)
{
    if (!m_pending || m_skipped || !m_hasPrevious)
        return false;
    if (!DiffersFrom(Point3(start.x, start.y, start.z + m_tipOffset), m_lastEnd))
        return false;
    // Steps (1) and (5) of IntersectPoints; the move itself scans nothing.
    m_previousStamp = m_currentStamp;
    m_currentStamp = stamp;
    ClearTouched();
    SetCallbacks(caller);
    SetPreviousStamp();
    Flush(false);
    return AnyTouched();
}

// True when no stock is found above the move's lowest point within its box. The block test uses
// whole blocks and the lower of both ends, so it may call a move cutting that in fact touches
// nothing, which costs a scan but loses no cut.
bool qnvSolidIntersector::IsAirMove(const Point3& s, const Point3& e)
{
    // The probes first: a move in material usually fails there, before the
    // box's indices are worked out; then the blocks, whose walk ends at the
    // first above the move, most often on the box's rim.
    if (IsAnyProbeBelowStock(s, e))
        return false;
    const FieldScanner& grid = m_scanners[0];
    const float r = m_radius;
    // The box reaches one radius beyond both ends. For x from 10 to 30, radius 5, origin 0 and
    // spacing 2, the quotients 2.5 and 17.5 become 2 and 18 on a plain axis.
    const std::int32_t i0 = ClampedFloor((std::min(s.x, e.x) - r - grid.rowOrigin) / grid.rowSpacing,
                                         grid.rowCount, grid.rowStep, grid.rowOffset);
    const std::int32_t i1 = ClampedCeil((std::max(s.x, e.x) + r - grid.rowOrigin) / grid.rowSpacing,
                                        grid.rowCount, grid.rowStep, grid.rowOffset);
    const std::int32_t j0 = ClampedFloor((std::min(s.y, e.y) - r - grid.columnOrigin) / grid.columnSpacing,
                                         grid.columnCount, grid.columnStep, grid.columnOffset);
    const std::int32_t j1 = ClampedCeil((std::max(s.y, e.y) + r - grid.columnOrigin) / grid.columnSpacing,
                                        grid.columnCount, grid.columnStep, grid.columnOffset);
    return !IsAnyBlockAbove(i0, i1, j0, j1, std::min(s.z, e.z));
}

namespace
{
// The k-th of the indices lo..hi-1 taken from both ends inward.
std::int64_t OuterFirst(std::int64_t lo, std::int64_t hi, std::int64_t k)
{
    // For 0..4, that is lo = 0 and hi = 5, the order is 4, 0, 3, 1, 2, so each index comes up
    // once.
    return (k & 1) == 0 ? hi - 1 - k / 2 : lo + k / 2;
}
} // namespace

bool qnvSolidIntersector::IsAnyBlockAbove(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1,
                                          float z)
{
    // As GetMaxStockHeight(...) > z, or not <= z: the lowest height and
    // NaN blocks, which the maximum passes over, decide alike.
    if (!(kLowest <= z))
        return true;
    qnvNailGroupField2d<HeightGroup>& groups = m_intersectionStructure->GetNailGroups();
    const qnvNailGroupLayout& layout = groups.GetLayout();
    // Without blocks, or with a reversed box, there is nothing that could stand above.
    if (layout.groupsPerRow <= 0 || layout.groupsPerColumn <= 0 || i1 < i0 || j1 < j0)
        return false;
    // Cells outside the field are moved to the nearest border block, so the lookups below stay
    // within the layout.
    const auto blocks = [](std::int32_t cell, std::int32_t size, std::int32_t count)
    { return std::min<std::int64_t>(std::max<std::int64_t>(SI::FloorDivide(cell, size), 0), count - 1); };
    const std::int64_t g0 = blocks(i0, layout.groupWidth, layout.groupsPerRow);
    // One past the last block, as OuterFirst takes a half-open range.
    const std::int64_t g1 = blocks(i1, layout.groupWidth, layout.groupsPerRow) + 1;
    const std::int64_t h0 = blocks(j0, layout.groupHeight, layout.groupsPerColumn);
    const std::int64_t h1 = blocks(j1, layout.groupHeight, layout.groupsPerColumn) + 1;
    // The box's rim first: a move's box reaches beyond its path on every
    // side, so material it meets is most often met there, and the first
    // block above ends the walk.
    for (std::int64_t a = 0; a < h1 - h0; ++a)
    {
        const std::int32_t gj = std::int32_t(OuterFirst(h0, h1, a));
        for (std::int64_t b = 0; b < g1 - g0; ++b)
            if (groups.GetCurrentGroup(std::int32_t(OuterFirst(g0, g1, b)), gj).highest > z)
                return true;
    }
    return false;
}

// Brings the move into the scanners' orientation and scans it. The points and the window are taken
// by value because they are changed on the way.
void qnvSolidIntersector::PrepareScan(Point3 s, Point3 e, NailWindow window, bool chainingOff)
{
    AdjustEndPoints(s, e);
    const float dy = e.y - s.y;
    // True exchanges x and y. With dy = 100, dx = 0.5 gives the ratio 0.005 and keeps the axes,
    // while dx = 5 gives 0.05 and swaps them. The length test stands first, so a dy of 0 is not
    // divided by.
    const bool decision = !(std::fabs(dy) > kAlongYLength && std::fabs((e.x - s.x) / dy) <= kAlongYRatio);
    // An open run was scanned in the other orientation. It is handled with the old move line, so
    // this must happen before the line is overwritten below.
    if (m_pending && decision != m_swapped)
        OnSwapChange(decision, m_moveLine);
    m_swapped = decision;
    if (decision)
    {
        std::swap(s.x, s.y);
        std::swap(e.x, e.y);
    }
    m_moveLine.start = s;
    m_moveLine.end = e;
    m_moveLine.Update(m_scanShare);
    // The window remembers its own orientation and is turned only if that differs from the move's.
    if (window.swapped != decision)
    {
        std::swap(window.firstRow, window.firstNail);
        std::swap(window.lastRow, window.lastNail);
        window.swapped = decision;
    }
    m_moveLine.window = window;
    ScanMove(decision, UsesBlockMaxima(), chainingOff, m_moveLine);
}

// Writes what the buffers still hold and closes the run. The caller sets the stamp for the rest
// beforehand; afterwards the scanners carry the current stamp. With no run pending, or after an
// air move, just the stamps change.
void qnvSolidIntersector::Flush(bool chainingOff)
{
    if (m_pending && !m_skipped)
        FlushBuffers(UsesBlockMaxima(), chainingOff);
    m_pending = false;
    m_previousStamp = m_currentStamp;
    SetCurrentStamp();
}

// Finds the box of nails that the flush of the pending run can reach around the last end. The
// bounds are inclusive, and y1 is not held to the field, so the caller has to limit it. The result
// is false when there is nothing to flush or no nail in reach.
bool qnvSolidIntersector::GetFinishNails(std::int64_t& x0, std::int64_t& x1, std::int64_t& y0,
                                         std::int64_t& y1) const
{
    if (!m_pending || m_skipped)
        return false;
    // Scanner 0: rows are the field's X indices, columns the division's Y rows.
    const FieldScanner& sc = m_scanners[0];
    // The move line is stored in the scan's orientation, so a swapped one is turned back to the
    // field's axes.
    const float x = m_swapped ? m_moveLine.end.y : m_moveLine.end.x;
    const float y = m_swapped ? m_moveLine.end.x : m_moveLine.end.y;
    // One nail spacing more than the radius covers the rounding to whole nails.
    const float reach = m_radius + std::max(sc.rowSpacing, sc.columnSpacing);
    // Values beyond a billion and NaN become 0, since converting them to an integer may be
    // undefined.
    const auto index = [](float v)
    { return v > -1e9f && v < 1e9f ? static_cast<std::int64_t>(std::floor(v)) : std::int64_t(0); };
    x0 = std::max<std::int64_t>(0, index((x - reach - sc.rowOrigin) * sc.rowInverseSpacing));
    x1 =
        std::min<std::int64_t>(sc.rowCount - 1, index((x + reach - sc.rowOrigin) * sc.rowInverseSpacing) + 1);
    y0 = std::max<std::int64_t>(0, index((y - reach - sc.columnOrigin) * sc.columnInverseSpacing));
    y1 = index((y + reach - sc.columnOrigin) * sc.columnInverseSpacing) + 1;
    return x0 <= x1 && y0 <= y1 && sc.columnStep > 0 && sc.elements != nullptr;
}

// Asks the processor to load the nails that Finish is about to write. It is a hint alone and
// changes no state.
void qnvSolidIntersector::PrefetchFinish() const
{
    std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!GetFinishNails(x0, x1, y0, y1))
        return;
    const FieldScanner& sc = m_scanners[0];
    const std::int64_t step = sc.columnStep, offset = sc.columnOffset;
    // The first and last division rows inside y0..y1, rounded inward. With step 4, offset 1 and
    // the rows 6..14, k runs from 2 to 3, which are the field rows 9 and 13. If y1 lies before the
    // offset, the last k is -1 and the loop does not run.
    const std::int64_t k0 = y0 > offset ? (y0 - offset + step - 1) / step : 0;
    const std::int64_t k1 =
        std::min<std::int64_t>(sc.columnCount - 1, y1 >= offset ? (y1 - offset) / step : -1);
    for (std::int64_t k = k0; k <= k1; ++k)
    {
        const qnvSurfaceElement* row = sc.elements + (step * k + offset) * sc.elementStride;
        const char* end = reinterpret_cast<const char*>(row + x1 + 1);
        // Steps in 64-byte cache lines; the arguments 1 and 3 ask for them for writing and for
        // keeping them close.
        for (const char* line = reinterpret_cast<const char*>(row + x0); line < end; line += 64)
            __builtin_prefetch(line, 1, 3);
    }
}

// Ends the last run, which has no following move to flush it. The touched flags are cleared first,
// so the answer concerns this flush alone. A call with nothing pending reports no change.
bool qnvSolidIntersector::Finish(bool& nailsChanged)
{
    ++m_flushCount;
    SetCurrentStamp();
    ClearTouched();
    Flush(false);
    nailsChanged = AnyTouched();
    return nailsChanged;
}

// ---------------------------------------------------------------- stamps and callbacks

void qnvSolidIntersector::SetCurrentStamp()
{
    for (int k = 0; k < 4; ++k)
        m_scanners[k].stamp = m_currentStamp;
}

void qnvSolidIntersector::SetPreviousStamp()
{
    for (int k = 0; k < 4; ++k)
        m_scanners[k].stamp = m_previousStamp;
}

// Gives the scanners the request's callback, but copies it just when it differs from the last one.
// It must run before a flush whose nails are to be reported to this caller.
void qnvSolidIntersector::SetCallbacks(const qnvNailCallbackCaller& caller)
{
    // The copy rule keeps each scanner on its own do-nothing callback when
    // the request's caller forwards into its own.
    const qnvAbstractNailCallback* target = caller.GetTarget();
    const bool own = caller.TargetsDoNothing();
    // The dynamic type is compared as well, since a new callback object may lie where an earlier
    // one was. For a caller's own do-nothing callback the type stays null and is not looked at.
    const std::type_info* type = own ? nullptr : &typeid(*target);
    // The scanners forward as the last move's did: the same callback (an
    // object of the same type at the same place) and height offset. A copy
    // would reset only the callers' nail indices, which no report reads:
    // each passes its own.
    if (m_callers.set && m_callers.own == own &&
        (own || (m_callers.target == target && m_callers.type == type)) &&
        std::memcmp(&m_callers.heightOffset, &caller.heightOffset, sizeof(float)) == 0)
        return;
    // Reports to a do-nothing callback have no effect, so the scanners are told that there is
    // nothing to report.
    const bool reports = !own && *type != typeid(qnvNailCallbackDoNothing);
    for (FieldScanner& scanner : m_scanners)
    {
        scanner.caller = caller;
        scanner.reportsNails = reports;
    }
    m_callers.set = true;
    m_callers.own = own;
    // Kept for comparison with the next request, not for calling.
    m_callers.target = own ? nullptr : target;
    m_callers.type = type;
    m_callers.heightOffset = caller.heightOffset;
}

void qnvSolidIntersector::ClearTouched()
{
    for (FieldScanner& scanner : m_scanners)
        scanner.changed = false;
}

bool qnvSolidIntersector::AnyTouched() const
{
    for (const FieldScanner& scanner : m_scanners)
    {
        if (scanner.changed)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- stock probes

namespace
{
// The probes' grid: a point's column and interleaved row, and whether the
// nail there stands above a height. Each coordinate's index is worked out
// once for the probes that share it.
struct ProbeGrid
{
    const FieldScanner& grid;

    std::int32_t Column(float x) const
    {
        return SI::FloorToIndex((x - grid.rowOrigin) * grid.rowInverseSpacing);
    }
    std::int32_t Row(float y) const
    {
        // The floor gives a row of the whole field, which is then brought down to this
        // interleaving's last row at or before it.
        return SI::LastLocalAt(SI::FloorToIndex((y - grid.columnOrigin) * grid.columnInverseSpacing),
                               grid.columnStep, grid.columnOffset);
    }
    // The comparison is strict, so a tool level with a nail's top is not below it.
    bool Below(std::int32_t column, std::int32_t row, float z) const
    {
        // Places outside the grid and those in its row 0 or column 0 count as having no stock,
        // which also keeps the lookup inside the nails.
        if (!(0 < column && column < grid.rowCount && 0 < row && row < grid.columnCount))
            return false;
        // The interleaved row's nail in the field.
        const std::size_t cell = std::size_t(column) +
                                 std::size_t(grid.step * row + grid.offset) * std::size_t(grid.elementStride);
        // Column 7 and row 3 with step 2, offset 1 and stride 100 give the field row 7 and the
        // cell 707.
        return grid.elements[cell].height > z;
    }
};
} // namespace

bool qnvSolidIntersector::IsBelowStock(const Point3& p) const
{
    const ProbeGrid probes{m_scanners[0]};
    return probes.Below(probes.Column(p.x), probes.Row(p.y), p.z);
}

// Tests five places at each end, the centre and one radius to both sides along x and y, each at
// that end's own height. A hit proves material; a miss proves nothing about the path between, so
// IsAirMove goes on to the blocks.
bool qnvSolidIntersector::IsAnyProbeBelowStock(const Point3& s, const Point3& e) const
{
    const ProbeGrid probes{m_scanners[0]};
    // The end's probes first: a move of a chain starts where the last one
    // left the tool, in what that move's end cleared, and meets its
    // material ahead. A move along an axis keeps the other coordinate: the
    // start's probes share the end's index there.
    const bool sameX = e.x == s.x, sameY = e.y == s.y;
    const std::int32_t eColumn = probes.Column(e.x), eRow = probes.Row(e.y);
    if (probes.Below(eColumn, eRow, e.z))
        return true;
    const float r = m_radius;
    // The four rim probes share the centre's row or column, so each of them needs just one new
    // index.
    const std::int32_t eRight = probes.Column(e.x + r), eLeft = probes.Column(e.x - r);
    if (probes.Below(eRight, eRow, e.z) || probes.Below(eLeft, eRow, e.z))
        return true;
    const std::int32_t eUp = probes.Row(e.y + r), eDown = probes.Row(e.y - r);
    if (probes.Below(eColumn, eUp, e.z) || probes.Below(eColumn, eDown, e.z))
        return true;
    // An equal coordinate gives the same index, so the end's value is used again. The height may
    // still differ, and so the probe itself is repeated.
    const std::int32_t sColumn = sameX ? eColumn : probes.Column(s.x), sRow = sameY ? eRow : probes.Row(s.y);
    if (probes.Below(sColumn, sRow, s.z))
        return true;
    const std::int32_t sRight = sameX ? eRight : probes.Column(s.x + r),
                       sLeft = sameX ? eLeft : probes.Column(s.x - r);
    if (probes.Below(sRight, sRow, s.z) || probes.Below(sLeft, sRow, s.z))
        return true;
    const std::int32_t sUp = sameY ? eUp : probes.Row(s.y + r), sDown = sameY ? eDown : probes.Row(s.y - r);
    return probes.Below(sColumn, sUp, s.z) || probes.Below(sColumn, sDown, s.z);
}

// The highest stock over all blocks that the index box touches. Whole blocks are read, so the
// value may come from a nail outside the box.
float qnvSolidIntersector::GetMaxStockHeight(std::int32_t i0, std::int32_t i1, std::int32_t j0,
                                             std::int32_t j1)
{
    qnvNailGroupField2d<HeightGroup>& groups = m_intersectionStructure->GetNailGroups();
    const qnvNailGroupLayout& layout = groups.GetLayout();
    // An empty box or layout gives the lowest float, which no finite height lies below.
    if (layout.groupsPerRow <= 0 || layout.groupsPerColumn <= 0 || i1 < i0 || j1 < j0)
        return kLowest;
    const auto blocks = [](std::int32_t cell, std::int32_t size, std::int32_t count)
    { return std::min<std::int64_t>(std::max<std::int64_t>(SI::FloorDivide(cell, size), 0), count - 1); };
    const std::int64_t g0 = blocks(i0, layout.groupWidth, layout.groupsPerRow);
    // Inclusive here, unlike in IsAnyBlockAbove, since the loops run up to and including the last
    // block.
    const std::int64_t g1 = blocks(i1, layout.groupWidth, layout.groupsPerRow);
    const std::int64_t h0 = blocks(j0, layout.groupHeight, layout.groupsPerColumn);
    const std::int64_t h1 = blocks(j1, layout.groupHeight, layout.groupsPerColumn);
    // As the first argument of std::max, the running value is kept when a block's height is NaN.
    float highest = kLowest;
    for (std::int64_t gj = h0; gj <= h1; ++gj)
    {
        for (std::int64_t gi = g0; gi <= g1; ++gi)
            highest = std::max(highest, groups.GetCurrentGroup(std::int32_t(gi), std::int32_t(gj)).highest);
    }
    return highest;
}
} // namespace Ardeval
