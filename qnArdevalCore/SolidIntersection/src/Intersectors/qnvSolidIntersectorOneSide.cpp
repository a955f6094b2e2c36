/*
 * Cuts a workpiece's height field with a moving tool by lowering its nails. IntersectMove drives
 * the sweepers, either in one straight sweep or, when the tool axis turns, through the stamp
 * interpolator. The adapter receives the resulting heights, keeps the lower one, stamps the
 * element and marks its tile group. The scan range limits the work and must be set in the base and
 * the scanner alike. A move may leave its run open, and CloseRun then finishes it.
 */
#include "SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h"

#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/Intersectors/qnvSIRowWriters.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnSweepBBox.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Ardeval
{
namespace
{
// The least normal z a written nail keeps.
constexpr float kMinNormalZ = 1e-5f;
// An axis component change beyond it makes a move an orientation change.
constexpr float kOrientationChange = 1e-6f;

qnvSolidIntersectorBase::Scaling AxisX(qnvFieldWorkpiece& workpiece)
{
    return workpiece.GetHeightField().GetScalingX();
}
qnvSolidIntersectorBase::Scaling AxisY(qnvFieldWorkpiece& workpiece)
{
    return workpiece.GetHeightField().GetScalingY();
}
} // namespace

// ---------------------------------------------------------------- adapter

qnvTFieldWorkpiece_NailSetAdapter::qnvTFieldWorkpiece_NailSetAdapter(qnvFieldWorkpiece& workpiece,
                                                                     const Geometry& geometry_,
                                                                     qnvNailGroupField2d<HeightGroup>* tiles_)
    : geometry(geometry_), field(workpiece.GetHeightField().GetElements().data()), tiles(tiles_),
      rowLength(geometry_.xScaling.count), step(geometry_.yScaling.interleaving.divisionCount),
      offset(geometry_.yScaling.interleaving.divisionNumber)
{
}

// Returns null if the nail stays as it is, otherwise the place for its new normal. Heights below
// kBottom are raised to it first, so a nail already at the bottom is not touched again.
float* qnvTFieldWorkpiece_NailSetAdapter::SetHeight(std::int32_t i, std::int32_t r, float height) const
{
    nailsVisited += 1;
    const float h = std::max(height, qnvHeightField2d::kBottom);
    // r counts the rows of this interleaving division, not of the field. With step 4 and offset 1,
    // r = 2 is field row 9.
    const std::int32_t row = r * step + offset;
    qnvSurfaceElement& element = field[std::ptrdiff_t(row) * rowLength + i];
    const float old = element.height;
    // Written as a negation so that a NaN height also leaves the nail alone.
    if (!(h < old))
        return nullptr;
    nailsLowered += 1;
    const std::int32_t kind = cut ? 1 : 4;
    const qnvVertexData* data = &element.vertexData;
    // Called before the element is written, so data still shows the old surface during the call.
    if (!caller.TargetsDoNothing())
        caller.Call(i, row, h, old, data, data, kind, h, old, data, data, kind);
    // Without cut the height stays, yet changed is set below, so HasChanged tells whether the move
    // would have cut.
    if (cut)
    {
        element.height = h;
        element.vertexData.deviation = -1;
        SI::StampSurfaceElement(element, stamp);
        tiles->MarkGroupChanged(i, r);
    }
    changed = true;
    return element.vertexData.normal;
}

// Holds z at 1e-5 or more, so a wall normal of (1, 0, 0) is stored as (1, 0, 1e-5). The vector is
// not normalized again, and slot must not be null.
void qnvTFieldWorkpiece_NailSetAdapter::WriteNormal(float* slot, float x, float y, float z)
{
    slot[0] = x;
    slot[1] = y;
    slot[2] = std::max(z, kMinNormalZ);
}

// ---------------------------------------------------------------- intersector

qnvSolidIntersectorOneSide::qnvSolidIntersectorOneSide(qnvFieldWorkpiece& workpiece,
                                                       const qnvSolidIntersectorStaticOptions& options)
    : qnvSolidIntersectorBase(AxisX(workpiece), AxisY(workpiece), options),
      tileStructure(&workpiece.GetNailGroups(options.interleaving)),
      adapter(workpiece, fieldGeometry, tileStructure), scanner(&adapter, &sweepGrid),
      stampInterpolator(sweepers, options.cutValue)
{
}

// Visited counts every SetHeight call, lowered those that found a lower height, including the ones
// made without cut.
qnvSolidIntersectorOneSide::~qnvSolidIntersectorOneSide()
{
    if (qnvEngineDebug::GetInstance()->m_PrintSolidNailCuts.value)
        QNV_DEBUG_LINE(L"Subtracts from one-side-intersector " << static_cast<const void*>(this) << L": "
                                                               << adapter.nailsLowered << L" / "
                                                               << adapter.nailsVisited);
}

void qnvSolidIntersectorOneSide::IntersectMove(qnvSolidIntersectResult& result, const qnvSolidPosition& start,
                                               const qnvSolidPosition& end,
                                               const qnvIntersectionRequest& request, bool jump,
                                               const MoveStampInfo& stamp)
{
    adapter.cut = request.cut;
    adapter.caller = request.caller;
    // Without a jump the former stamp stays in place for now: nails written while the sweepers or
    // the interpolator take up the new move still carry the stamp of the move before.
    if (jump)
        adapter.stamp = stamp;
    result = qnvSolidIntersectResult();

    const Point delta = end.orientation.GetVector() - start.orientation.GetVector();
    // Compared by component: an axis going from (0, 0, 1) to (0.001, 0, 1) turns, while a change
    // of 1e-7 is swept as a straight move.
    const bool turns = std::fabs(delta.x) > kOrientationChange || std::fabs(delta.y) > kOrientationChange ||
                       std::fabs(delta.z) > kOrientationChange;
    if (turns || qnvEngineDebug::GetInstance()->m_AlwaysUseSolidStamping.value)
    {
        stampInterpolator.BeginMove(start, end, request.stampStep, request.options.stampInterpolationFlag,
                                    jump);
        adapter.stamp = stamp;
        stampInterpolator.PrimeDirections();
        // Step does the work itself and returns false once the move is used up.
        while (stampInterpolator.Step())
        {
        }
        result.nailsChanged = HasChanged();
        result.runOpen = true;
        result.orientationStepped = true;
        return;
    }

    // Without a jump the sweepers go on from where the last move left them, so start has to be
    // that move's end.
    if (jump)
    {
        for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
            sweeper->SetPosition(start.OffsetAlongOrientation(sweeper->distToTip));
    }
    const qnvSweepDirections directions(qnvVectorDirections(end.position - start.position),
                                        start.orientation);
    // A loop of its own, since all sweepers must have started before the stamp changes below.
    for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
        sweeper->StartSweep(directions);
    adapter.stamp = stamp;
    for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
        sweeper->Sweep(directions, end.OffsetAlongOrientation(sweeper->distToTip));
    // Otherwise the run stays open for the next move to continue, and the caller has to end it
    // with CloseRun.
    if (request.applyImmediately || request.options.useSharedBuffer || !request.cut)
    {
        for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
            sweeper->FinishSweep();
    }
    else
    {
        result.runOpen = true;
    }
    // The flag is cleared by ResetChanged and not here, so without a reset between moves the
    // answer covers earlier ones too.
    result.nailsChanged = HasChanged();
}

// Encloses the sweepers in one cylinder along the axis, from lowestOffset to highestEnd. With -5
// and 30 it starts 5 below the position and is 35 long.
void qnvSolidIntersectorOneSide::ComputeScanRange(const qnvSolidPosition& start, const qnvSolidPosition& end,
                                                  bool /*additive*/)
{
    const qnvSolidPosition p = start.OffsetAlongOrientation(sweepers.lowestOffset);
    const qnvSolidPosition q = end.OffsetAlongOrientation(sweepers.lowestOffset);
    const qnSweepBBox::Box box = qnSweepBBox::ComputeCylinderSweep(
        p.position, q.position, start.orientation.GetVector(), end.orientation.GetVector(),
        sweepers.maxRadius, sweepers.highestEnd - sweepers.lowestOffset);
    qnvAlignedBox3 widened;
    for (int k = 0; k < 3; ++k)
    {
        // Guards against rounding at the border: a box 100 wide grows by 0.001 on each side.
        const float grow = 1e-5f * (box.max[k] - box.min[k]);
        widened.min[k] = box.min[k] - grow;
        widened.max[k] = box.max[k] + grow;
    }
    const qnvNailRange range = tileStructure->AccumulateScanRange(widened, qnvNailRange{});
    ranges[0] = scanner.xRange = range.columns;
    ranges[1] = scanner.yRange = range.rows;
}

// Nails written here get the stamp set last, and they can still set changed after IntersectMove
// has returned its result.
void qnvSolidIntersectorOneSide::CloseRun()
{
    for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
        sweeper->FinishSweep();
}

void qnvSolidIntersectorOneSide::LogStampStatistics()
{
    stampInterpolator.LogStatistics();
}

void qnvSolidIntersectorOneSide::ResetChanged()
{
    adapter.changed = false;
}

bool qnvSolidIntersectorOneSide::HasChanged() const
{
    return adapter.changed;
}

void qnvSolidIntersectorOneSide::SetStamp(const MoveStampInfo& stamp)
{
    adapter.stamp = stamp;
}

bool qnvSolidIntersectorOneSide::UsesTileHeights() const
{
    return tileStructure->IsActive();
}

void qnvSolidIntersectorOneSide::SetEmptyScanRange()
{
    // The start lies above the end, so the range holds no nail.
    ranges[0] = scanner.xRange = RangeI(INT_MAX, INT_MIN);
    ranges[1] = scanner.yRange = RangeI(INT_MAX, INT_MIN);
}

void qnvSolidIntersectorOneSide::SetFullScanRange()
{
    ranges[0] = scanner.xRange = RangeI(0, fieldGeometry.xScaling.count);
    // Rows are those of this interleaving division, matching r in SetHeight, while columns run
    // over the whole field.
    ranges[1] = scanner.yRange = RangeI(0, fieldGeometry.yScaling.divisionScaling.count);
}

const RangeI* qnvSolidIntersectorOneSide::GetScanRange() const
{
    return ranges;
}
} // namespace Ardeval
