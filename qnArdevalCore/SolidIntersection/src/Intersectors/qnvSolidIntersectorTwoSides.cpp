/*
 * Cuts a moving solid into the nails of a list surface from the low and the high side together,
 * gathering the cuts in a field borrowed from a pool and applying them to the surface later. The
 * scan window has to be set before IntersectMove, which steps through stamps when the axis turns
 * and otherwise sweeps, asking the undercut checker whether pending cuts must be committed first.
 * The scanners share one set of ranges; window belongs to the current move and lastWindow to the
 * previous one, where a run left open still has to be finished.
 */
#include "SolidIntersection/Intersectors/qnvSolidIntersectorTwoSides.h"

#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/Intersectors/qnvSIScanShare.h"
#include "SolidIntersection/Intersectors/qnvSIUndercutCriteria.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnSweepBBox.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Ardeval
{
namespace
{
// An axis component change beyond it makes a move an orientation change.
constexpr float kTurnTolerance = 1e-6f;

// Rounds down where plain integer division would round towards zero; b must be positive.
// FloorDiv(-7, 2) computes -((7 + 1) / 2) = -4, while -7 / 2 gives -3.
std::int32_t FloorDiv(std::int32_t a, std::int32_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
// Rounds up by negating twice: CeilDiv(7, 2) is -FloorDiv(-7, 2) = 4. It needs a positive b as
// well.
std::int32_t CeilDiv(std::int32_t a, std::int32_t b)
{
    return -FloorDiv(-a, b);
}

// The options choose between the pool's shared buffer and a reserved one. A null handle throws
// here, so the constructor can fetch the field without testing it.
SI::qnvIntermediateFieldPool::FieldHandle TakeField(SI::qnvIntermediateFieldPool& pool,
                                                    const qnvSolidIntersectorStaticOptions& options)
{
    SI::qnvIntermediateFieldPool::FieldHandle handle =
        options.useSharedBuffer ? pool.GetSharedBuffer() : pool.ReserveBuffer();
    if (handle.IsNull())
        misc::ThrowNullPointerAccess();
    return handle;
}
} // namespace

qnvSolidIntersectorTwoSides::qnvSolidIntersectorTwoSides(qnvListSurface& surface_,
                                                         SI::qnvIntermediateFieldPool& pool_,
                                                         const qnvSolidIntersectorStaticOptions& options,
                                                         const cadcam::qn2dContour<double>& profile)
    : qnvSolidIntersectorBase(surface_.GetScalingU(), surface_.GetScalingV(), options), surface(&surface_),
      pool(&pool_), field(nullptr), stampInterpolator(sweepers, options.cutValue)
{
    // A field of another surface or interleaving would be written out of its bounds.
    if (&pool_.GetSurface() != &surface_ || !(pool_.GetInterleaving() == options.interleaving))
        throw misc::qnException(
            0, L"The field pool of qnvSolidIntersectorTwoSides belongs to another surface or interleaving!");
    // The criteria first: a refused profile leaves no field reserved.
    SI::AddTwoSidedUndercutCriteria(undercutChecker, profile, surface_);
    fieldHandle = TakeField(pool_, options);
    field = fieldHandle.Get();
    // The setters get the field and the scanners get the addresses of the setters and of
    // sweepGrid, which are members of this object; this order and the object's place in memory
    // matter to them.
    lowSetter = Field::NailSetter<1, 0>(field);
    highSetter = Field::NailSetter<0, 1>(field);
    lowScanner = LowScanner(&lowSetter, &sweepGrid);
    highScanner = HighScanner(&highSetter, &sweepGrid);
    // The surface sweepers' other pairing.
    plainHighSetter = Field::NailSetter<0, 0>(field);
    mirroredLowSetter = Field::NailSetter<1, 1>(field);
    plainHighScanner = PlainHighScanner(&plainHighSetter, &sweepGrid);
    mirroredLowScanner = MirroredLowScanner(&mirroredLowSetter, &sweepGrid);
    lowScanner.columnShare = highScanner.columnShare = &columnShare;
    plainHighScanner.columnShare = mirroredLowScanner.columnShare = &columnShare;
    // Until a window is computed the scanners hold empty ranges.
    SetEmptyScanRange();
}

// The statistics are read from the field, so they are logged before the handle goes back to the
// pool.
qnvSolidIntersectorTwoSides::~qnvSolidIntersectorTwoSides()
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    if (settings->m_PrintSolidNailCuts.value)
    {
        QNV_DEBUG_LINE(L"Debug-Stats for two-side-intersector " << static_cast<const void*>(this) << L":");
        field->LogStatistics();
    }
    if (settings->m_PrintUndercutDetectionStats.value)
    {
        static const wchar_t* const names[] = {L"X", L"Y", L"Z"};
        const unsigned direction = surface->GetDirection().GetIndex();
        QNV_DEBUG_LINE(L"NailDir: " << (direction < 3 ? names[direction] : L"?"));
        undercutChecker.PrintStatistics();
        // The lower bound of 1 avoids a division by zero when no move was counted. With 9 commits
        // and 3 left out, the result is 3 / 12 = 25%.
        const std::int32_t all = commits + leftOutCommits;
        const float percent = float(leftOutCommits) / float(std::max(1, all)) * 100.0f;
        QNV_DEBUG_LINE(L"Leftout Commits: " << leftOutCommits << L" / " << all << L" -> " << percent << L"%");
        commits = 0;
        leftOutCommits = 0;
    }
    // An exception leaving a destructor would end the program, so a failed return of the buffer is
    // only logged.
    try
    {
        pool->UnreserveBuffer(fieldHandle);
    }
    catch (const misc::qnException& e)
    {
        QNV_LOG_LINE(e.GetMessage().ToStdWString());
    }
}

void qnvSolidIntersectorTwoSides::DebugDraw(qnvDebugDrawGroup& group)
{
    for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
        sweeper->DebugDraw(group);
}

// With cut set, the field's content changes the surface; without it, the content is only reported.
// A request without a render proxy falls back to noRenderUpdate, so the field gets a valid
// reference in both cases.
void qnvSolidIntersectorTwoSides::Apply(const qnvIntersectionRequest& request)
{
    const qnvExtFieldRenderUpdateProxy& proxy = request.renderUpdate ? *request.renderUpdate : noRenderUpdate;
    if (request.cut)
        field->ApplyToSurfaceAdditive(proxy, true, request.additive);
    else
        field->ReportToSurface(proxy, true);
}

void qnvSolidIntersectorTwoSides::CloseIfOpen()
{
    if (!runOpen)
        return;
    // Cleared before closing, so a further call does nothing until a run is opened again.
    runOpen = false;
    CloseRun();
}

// Columns pass unchanged, but field rows are turned into row numbers of this interleaving
// division, where row r stands for field row r * divisionCount + divisionNumber. With count 4 and
// number 1, field rows [6, 15) become [ceil(5 / 4), ceil(14 / 4)) = [2, 4), which are field rows 9
// and 13. The limits are clamped to the division's rows.
void qnvSolidIntersectorTwoSides::SetRanges(const RangeI& columns, const RangeI& fieldRows)
{
    RangeI rows = fieldRows;
    // An empty range is passed on as it is: with INT_MIN as its end, the subtraction below could
    // overflow.
    if (!fieldRows.IsEmpty())
    {
        const FieldInterleaving& il = fieldGeometry.yScaling.interleaving;
        const std::int32_t rowCount = fieldGeometry.yScaling.divisionScaling.count;
        rows = RangeI(
            std::min(std::max(0, CeilDiv(fieldRows.begin - il.divisionNumber, il.divisionCount)), rowCount),
            std::max(std::min(CeilDiv(fieldRows.end - il.divisionNumber, il.divisionCount), rowCount), 0));
    }
    lowScanner.xRange = highScanner.xRange = columns;
    lowScanner.yRange = highScanner.yRange = rows;
    plainHighScanner.xRange = mirroredLowScanner.xRange = columns;
    plainHighScanner.yRange = mirroredLowScanner.yRange = rows;
}

// Each sweeper has its own reference point, so the tip position is shifted along the axis by that
// sweeper's distToTip.
void qnvSolidIntersectorTwoSides::PlaceSweepers(const qnvSolidPosition& position)
{
    for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
        sweeper->SetPosition(position.OffsetAlongOrientation(sweeper->distToTip));
}

void qnvSolidIntersectorTwoSides::FinishSweepers()
{
    for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
        sweeper->FinishSweep();
}

// Earlier work is settled first, then the move is stepped or swept, and last the window is saved
// for the next call. Cuts may stay pending in the field on return, which result.bufferPending
// reports after a deferred sweep. The order of closing, applying and setting the stamp matters,
// since all three act on the same field.
void qnvSolidIntersectorTwoSides::IntersectMove(qnvSolidIntersectResult& result,
                                                const qnvSolidPosition& start, const qnvSolidPosition& end,
                                                const qnvIntersectionRequest& request, bool jump,
                                                const MoveStampInfo& stamp)
{
    // Without a jump the old stamp stays in force while the open run is closed further down; the
    // new one follows just before the cutting.
    if (jump)
        field->SetMoveInfo(stamp);
    field->GetNailCallbackCaller() = request.caller;
    // The move's column lines only while this move is cut.
    struct ShareScope
    {
        SI::qnvSIColumnShare& share;
        ~ShareScope() { share.End(); }
    } scope{columnShare};
    // Sharing column lines is of use only if several divisions cut the same move; with a single
    // division the share stays unset.
    if (request.scanShare != nullptr && fieldGeometry.yScaling.interleaving.divisionCount > 1)
        columnShare.share = request.scanShare->LineShare();

    // The axes are compared component by component, so a change within the tolerance still counts
    // as a plain sweep. The debug setting forces the stepped path even for a constant axis.
    const Point delta = end.orientation.GetVector() - start.orientation.GetVector();
    const bool orientationChanged =
        std::fabs(delta.x) > kTurnTolerance || std::fabs(delta.y) > kTurnTolerance ||
        std::fabs(delta.z) > kTurnTolerance || qnvEngineDebug::GetInstance()->m_AlwaysUseSolidStamping.value;

    if (jump || orientationChanged)
    {
        // Two orientation changes in a row keep the stepped run open.
        if (jump || !lastOrientationChanged)
            CloseIfOpen();
        // Pending cuts go out before the sweepers are put at the new start, and the checker is
        // told to begin afresh because its earlier moves no longer matter.
        Apply(request);
        PlaceSweepers(start);
        undercutChecker.RequestReset();
    }
    result = qnvSolidIntersectResult();
    // With the shared buffer a move is always finished and applied within the call, whatever the
    // request says.
    const bool immediate = request.applyImmediately || request.options.useSharedBuffer;

    if (orientationChanged)
    {
        stampInterpolator.BeginMove(start, end, request.stampStep, request.options.stampInterpolationFlag,
                                    jump);
        field->SetMoveInfo(stamp);
        stampInterpolator.PrimeDirections();
        // Each step is applied on its own, so the undercut check is not needed on this path.
        while (stampInterpolator.Step())
            Apply(request);
        if (immediate)
        {
            FinishSweepers();
            Apply(request);
        }
        undercutChecker.RequestReset();
        result.runOpen = true;
        result.orientationStepped = true;
    }
    else
    {
        const qnvSweepDirections directions(qnvVectorDirections(end.position - start.position),
                                            start.orientation);
        if (!immediate)
        {
            const SI::qnvUndercutMoveParams_3Plus2 params{&start, &directions};
            // A positive check means the new move may not be added to the pending cuts: the run is
            // closed in its old window, applied, and the checker restarts from this move.
            // Otherwise the cuts stay pending and only the part outside the new window is
            // finished.
            if (undercutChecker.Check(params, jump))
            {
                CloseIfOpen();
                Apply(request);
                undercutChecker.Reset(params);
                commits += 1;
            }
            else
            {
                if (field->GetPendingHead() != nullptr)
                    FinishLeftOutPart(start);
                leftOutCommits += 1;
            }
        }
        else if (field->GetPendingHead() != nullptr)
        {
            // Cuts left pending by earlier deferred moves are closed and applied first, so that
            // this move starts with none of them in the field.
            CloseIfOpen();
            Apply(request);
            undercutChecker.RequestReset();
            commits += 1;
        }
        // All sweepers are started before the first one sweeps, and the new stamp is set between
        // the two loops.
        for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
            sweeper->StartSweep(directions);
        field->SetMoveInfo(stamp);
        for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
            sweeper->Sweep(directions, end.OffsetAlongOrientation(sweeper->distToTip));
        if (!immediate)
        {
            result.bufferPending = true;
            result.runOpen = true;
        }
        else
        {
            FinishSweepers();
            Apply(request);
        }
    }
    result.nailsChanged = field->HasChanged();
    lastOrientationChanged = orientationChanged;
    // The next call closes this move's open sweeps in this window, when window already describes
    // another move.
    lastWindow[0] = window[0];
    lastWindow[1] = window[1];
}

// Takes the cylinder around all sweepers at the start point, limits the previous and the current
// window to it, and finishes what the previous one has beyond the current one.
void qnvSolidIntersectorTwoSides::FinishLeftOutPart(const qnvSolidPosition& start)
{
    // The open sweeps may still owe work in the previous window; the part of
    // it near the tool that the current window leaves out is finished now.
    const qnvSolidPosition p = start.OffsetAlongOrientation(sweepers.lowestOffset);
    const Point axis = start.orientation.GetVector();
    const qnSweepBBox::Box box = qnSweepBBox::ComputeCylinderSweep(
        p.position, p.position, axis, axis, sweepers.maxRadius, sweepers.highestEnd - sweepers.lowestOffset);
    const float lo[2] = {box.min.x, box.min.y};
    const float hi[2] = {box.max.x, box.max.y};
    RangeI near[2];
    WindowOf(lo, hi, false, near[0], near[1]);
    RangeI a[2], b[2];
    for (int k = 0; k < 2; ++k)
    {
        const auto meet = [&](const RangeI& r)
        {
            if (r.IsEmpty() || near[k].IsEmpty())
                return RangeI::Empty();
            return RangeI(std::max(r.begin, near[k].begin), std::min(r.end, near[k].end));
        };
        a[k] = meet(lastWindow[k]);
        b[k] = meet(window[k]);
    }
    // Both windows agree near the tool, so the coming sweep reaches everything still owed.
    if (a[0] == b[0] && a[1] == b[1])
        return;
    // Begins with the whole previous part and shrinks only if the rest is still a rectangle.
    // Columns [10, 20) against [14, 30) with equal rows leave columns [10, 14). If neither axis is
    // covered, all of it is finished.
    RangeI region[2] = {a[0], a[1]};
    // Where B covers A along one axis, cut B's overlap off A's ends along the other.
    for (int k = 0; k < 2; ++k)
    {
        const int o = 1 - k;
        if (b[k].IsEmpty() || !(b[k].begin <= a[k].begin && a[k].end <= b[k].end))
            continue;
        if (b[o].begin <= region[o].begin && region[o].begin < b[o].end)
            region[o].begin = b[o].end;
        if (b[o].begin < region[o].end && region[o].end <= b[o].end)
            region[o].end = b[o].begin;
    }
    // If the current part covers the previous one, the trimming has crossed the limits and nothing
    // is left.
    if (region[0].IsEmpty() || region[1].IsEmpty())
        return;
    // The sweepers scan through the shared ranges, which are narrowed for this call only and then
    // put back for the coming sweep.
    SetRanges(region[0], region[1]);
    FinishSweepers();
    SetRanges(window[0], window[1]);
}

// Turns a box in surface coordinates into half-open index ranges, rounding outwards. With origin 0
// and spacing 0.5, x from 1.2 to 2.3 gives floor(2.4) = 2 and ceil(4.6) = 5, so the columns are
// [2, 6), or [2, 5) if additive. Rows do not depend on the additive flag.
void qnvSolidIntersectorTwoSides::WindowOf(const float (&min)[2], const float (&max)[2], bool additive,
                                           RangeI& columns, RangeI& rows) const
{
    const Scaling& x = fieldGeometry.xScaling;
    const Scaling& y = fieldGeometry.yScaling.scaling;
    const float x0 = std::max(min[0], x.origin), x1 = std::min(max[0], x.origin + x.length);
    const float y0 = std::max(min[1], y.origin), y1 = std::min(max[1], y.origin + y.length);
    // The box misses the surface. Clamping the indices instead would leave a border nail in the
    // window.
    if (x1 < x0 || y1 < y0)
    {
        columns = rows = RangeI::Empty();
        return;
    }
    const std::int32_t lastColumn = x.count - 1;
    const std::int32_t c0 = std::int32_t(std::floor((x0 - x.origin) / x.spacing));
    const std::int32_t c1 = std::int32_t(std::ceil((x1 - x.origin) / x.spacing));
    // Additive windows never hold the first nail of the first axis.
    columns = RangeI(std::min(std::max(additive ? 1 : 0, c0), lastColumn + (additive ? 0 : 1)),
                     std::max(std::min(c1 + (additive ? 0 : 1), x.count - (additive ? 1 : 0)), 0));
    const std::int32_t r0 = std::int32_t(std::floor((y0 - y.origin) / y.spacing));
    const std::int32_t r1 = std::int32_t(std::ceil((y1 - y.origin) / y.spacing)) + 1;
    rows = RangeI(std::min(std::max(0, r0), y.count), std::max(std::min(r1, y.count), 0));
}

// Boxes the path of one cylinder that encloses all sweepers, from lowestOffset up to highestEnd
// with the largest radius, and derives the window from it.
void qnvSolidIntersectorTwoSides::ComputeScanRange(const qnvSolidPosition& start, const qnvSolidPosition& end,
                                                   bool additive)
{
    const qnvSolidPosition p = start.OffsetAlongOrientation(sweepers.lowestOffset);
    const qnvSolidPosition q = end.OffsetAlongOrientation(sweepers.lowestOffset);
    const qnSweepBBox::Box box = qnSweepBBox::ComputeCylinderSweep(
        p.position, q.position, start.orientation.GetVector(), end.orientation.GetVector(),
        sweepers.maxRadius, sweepers.highestEnd - sweepers.lowestOffset);
    // A tenth of the finer spacing, 0.02 for spacings 0.2 and 0.5, keeps nails on the very edge of
    // the box inside despite rounding.
    const float tolerance =
        0.1f * std::min(fieldGeometry.xScaling.spacing, fieldGeometry.yScaling.scaling.spacing);
    const float lo[2] = {box.min.x - tolerance, box.min.y - tolerance};
    const float hi[2] = {box.max.x + tolerance, box.max.y + tolerance};
    WindowOf(lo, hi, additive, window[0], window[1]);
    SetRanges(window[0], window[1]);
    // Read back from a scanner because SetRanges has converted the rows: ranges counts rows of the
    // division, window counts field rows.
    ranges[0] = lowScanner.xRange;
    ranges[1] = lowScanner.yRange;
}

// Unfinished sweeps belong to the previous move, so they are finished in its window; the current
// window is then restored for the move about to be cut.
void qnvSolidIntersectorTwoSides::CloseRun()
{
    SetRanges(lastWindow[0], lastWindow[1]);
    FinishSweepers();
    SetRanges(window[0], window[1]);
}

void qnvSolidIntersectorTwoSides::LogStampStatistics()
{
    stampInterpolator.LogStatistics();
}

void qnvSolidIntersectorTwoSides::ResetChanged()
{
    field->Reset();
}

bool qnvSolidIntersectorTwoSides::HasChanged() const
{
    return field->HasChanged();
}

// Uses the last request again, since the proxy and the cut flags are needed to apply; without an
// earlier request nothing is done.
void qnvSolidIntersectorTwoSides::FlushBuffer()
{
    if (hasRequest)
        Apply(lastRequest);
}

// Open work is finished first, so that it is not given the new stamp. Whether that changed
// anything is not passed on.
void qnvSolidIntersectorTwoSides::SetStamp(const MoveStampInfo& stamp)
{
    bool changed = false;
    Finish(changed);
    field->SetMoveInfo(stamp);
}

// The limits are inverted, so begin lies above end and SetRanges passes them on unconverted.
void qnvSolidIntersectorTwoSides::SetEmptyScanRange()
{
    window[0] = window[1] = ranges[0] = ranges[1] = RangeI(INT_MAX, INT_MIN);
    SetRanges(window[0], window[1]);
}

void qnvSolidIntersectorTwoSides::SetFullScanRange()
{
    window[0] = RangeI(0, fieldGeometry.xScaling.count);
    window[1] = RangeI(0, fieldGeometry.yScaling.scaling.count);
    SetRanges(window[0], window[1]);
    ranges[0] = lowScanner.xRange;
    ranges[1] = lowScanner.yRange;
}
} // namespace Ardeval
