// The revolved road of the move intersection on the three-direction stock:
// each nail direction in use cuts the piece through the two-sided
// intersectors cached in its surface structure, seen in that surface's own
// axes (grid axes first, the nail axis last).
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>

#include "MoveIntersectionPieces.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIterative5xIntersector.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h>

#include <misc/qnException.h>

#include <atomic>
#include <cmath>

namespace Ardeval
{
namespace qnvMoveIntersection
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

// Relaxed ordering is enough here, because the number is only a tally and no other data is
// published through it. It is shared by every stock and thread in the process.
std::atomic<std::uint64_t> g_flushCount{0};

const qnvEngineDebug& EngineSettings()
{
    return *qnvEngineDebug::GetInstance();
}

// Any index other than 0 or 1 yields z, so a wrong index gives no error. Callers keep to 0..2,
// which the modulo in InSurfaceAxes does for them.
float Axis(const Point& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

// A world point or direction in the axes of the nail direction d:
// ((d + 1) mod 3, (d + 2) mod 3, d).
Point InSurfaceAxes(const Point& p, int d)
{
    // For d = 2 the point is unchanged, d = 0 gives (y, z, x) and d = 1 gives (z, x, y). So (1, 2,
    // 3) becomes (2, 3, 1) for d = 0. The shift is cyclic, so handedness is kept and no direction
    // sees a mirrored move.
    return Point(Axis(p, (d + 1) % 3), Axis(p, (d + 2) % 3), Axis(p, d));
}

} // namespace

namespace pieces
{
// Describes the move in stock axes, not in those of one nail direction. One description can
// therefore serve the flush trackers of all three directions.
MoveIntersectionFlushTracker::Description FlushDescription(const qnvRevolvedLinearToolTrace& trace,
                                                           const Parameters& parameters)
{
    MoveIntersectionFlushTracker::Description description;
    description.trace = trace;
    description.flushCheck = parameters.flushCheck;
    description.collisionCheck = parameters.collisionCheck;
    description.elementId = parameters.toolElement->GetElementId();
    // This is the box of the tool element itself, not of the volume it sweeps; the sweep is
    // covered by the trace stored above.
    const cadcam::qn3dBoundingBox<float>& box =
        parameters.additionalToolData->GetToolElementData(description.elementId).box;
    const float corners[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    std::copy(corners, corners + 6, description.box);
    description.offset = parameters.offset;
    return description;
}
} // namespace pieces

// The axis counts as up only if it is so at both ends of the move. Equality is tested per
// component with a tolerance of 1e-6: a difference of 0.000002 in x alone already makes the
// orientation change.
OrientationFlags GetOrientationFlags(const qnvRevolvedLinearToolTrace& trace)
{
    const Point& a = trace.GetStoredStartDirection();
    const Point& b = trace.GetStoredEndDirection();
    OrientationFlags flags;
    flags.axisUp = pieces::IsUp(a) && pieces::IsUp(b);
    flags.sameOrientation =
        std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.z - b.z) <= 1e-6f;
    flags.orientationChanges = !flags.sameOrientation;
    return flags;
}

// The tests run from cheap to costly, and the tracker is asked only when a tool with a hole is
// really being simulated and the optimization is on. With the optimization off the answer is mesh
// at once, and the tracker never sees the piece.
bool NeedsMeshAlgorithm(const LinearizedToolTraceSegment& piece, qnvExtFieldWorkpiece& stock,
                        const Parameters& parameters)
{
    const qnvEngineDebug& settings = EngineSettings();
    if (settings.m_MeshTools.value == 0 || !parameters.simulateHoles)
        return false;
    const std::uint64_t elementId = parameters.toolElement->GetElementId();
    const cadcam::ToolElementProfileData& profile =
        parameters.additionalToolData->GetToolElementProfileData(elementId);
    if (!profile.HasHole())
        return false;
    if (parameters.disable2dHoleOptimization || settings.m_Disable2dHoleOptimization.value)
        return true;
    qnvToolWithHoleTracker& tracker =
        stock.GetExtFieldStructures().Get(parameters.interleaving).GetToolWithHoleTracker();
    // The tracker takes a radius, hence the halving: a diameter of 10 is passed as 5.
    const bool mesh = tracker.NeedsMeshAlgo(*piece.trace, ToolElementUniqueId::FromElementId(elementId),
                                            profile.GetDiameter() / 2.0f, parameters.toolTolerance);
    if (parameters.debugLog && settings.m_ShowDebugMessages.value)
        QNV_LOG_LINE((mesh ? L"ToolWithHole->NeedsMeshAlgo" : L"ToolWithHole->CanUseRevolved"));
    return mesh;
}

Result IntersectMove_Revolved_ExtField(const LinearizedToolTraceSegment& piece, qnvExtFieldWorkpiece& stock,
                                       const Parameters& parameters)
{
    const qnvEngineDebug& settings = EngineSettings();
    if (parameters.debugLog && settings.m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"MillingRevolved");
    qnvRevolvedLinearToolTrace trace;
    cadcam::qn3dBoundingBox<float> box;
    // Preparation fills both the trace and the box. When it returns false neither may be used, and
    // the empty result reports no change.
    if (!pieces::PrepareRevolvedPiece(piece, stock, parameters, trace, box))
        return Result();
    const OrientationFlags orientation = GetOrientationFlags(trace);
    // Only a turning axis can take the discrete road, and only with the setting switched on. It
    // leaves before the joint snapping below, so it works on the trace as prepared.
    if (orientation.orientationChanges && settings.m_Discrete5x.value != 0)
        return IntersectMove_Revolved_ExtField_Discrete5x(trace, piece.chordTolerance, stock, parameters);

    const ToolElementUniqueId id = ToolElementUniqueId::FromElementId(parameters.toolElement->GetElementId());
    // Snapping runs once, ahead of the flush description and the permutations, so that every
    // direction cuts the same trace. The joint map comes from surface 2 because that direction is
    // in use on every stock.
    stock.GetSurface(2).GetIntersectionStructures().Get(parameters.interleaving).GetTraceJointMap().SnapTrace(
        trace, TraceJointMap::Key{id.first, id.second}, stock.GetLargestExtent());
    const MoveIntersectionFlushTracker::Description flush = pieces::FlushDescription(trace, parameters);
    qnvExtFieldRenderUpdateProxy proxies[3];
    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(proxies, stock, parameters.trackRenderChanges);

    Result result;
    // Direction 2 must stay first: the break below ends the loop at the first other direction, so
    // on a stock without all directions any other order would skip direction 2.
    const int order[3] = {2, 1, 0};
    for (const int d : order)
    {
        if (d != 2 && !stock.IsAllDirections())
            break;
        qnvListSurface& surface = stock.GetSurface(d);
        // Positions and directions are permuted alike, otherwise the tool axis would no longer
        // match its path in the surface's axes.
        const qnvRevolvedLinearToolTrace permuted(InSurfaceAxes(trace.GetStoredStartPosition(), d),
                                                  InSurfaceAxes(trace.GetStoredStartDirection(), d),
                                                  InSurfaceAxes(trace.GetStoredEndPosition(), d),
                                                  InSurfaceAxes(trace.GetStoredEndDirection(), d));
        result.Merge(IntersectRevolvedMove_ListSurface(permuted, piece.chordTolerance, orientation, surface,
                                                       stock, parameters, &proxies[d], flush));
    }
    // Buffered work counts as a change too: it may be written later, but the region it touches has
    // to be reported with this move. The box is in stock axes and is added once, not per
    // direction.
    if ((result.flags & (Result::kIntersected | Result::kBuffered)) != 0)
    {
        result.changedBox += box;
        // Added material must not hide behind a kept material box.
        if (parameters.additive)
            stock.NoteMaterialAdded();
    }
    return result;
}

Result IntersectMove_Revolved_ExtField_Discrete5x(const qnvRevolvedLinearToolTrace& trace,
                                                  float chordTolerance, qnvExtFieldWorkpiece& stock,
                                                  const Parameters& parameters)
{
    if (parameters.debugLog && EngineSettings().m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"IntersectMove_Revolved_ExtField_Discrete5x");
    // Work still held by cached intersectors is finished before the iterative cut touches the
    // stock, so that earlier moves are applied ahead of this one.
    stock.GetExtFieldStructures().Get(parameters.interleaving).FinishAllIntersectors();
    for (const int d : {0, 1, 2})
    {
        // Here direction 2 comes last, so unused directions are skipped with continue; a break
        // would leave its intersectors unfinished.
        if (d != 2 && !stock.IsAllDirections())
            continue;
        stock.GetSurface(d).GetIntersectionStructures().Get(parameters.interleaving).FinishAllIntersectors();
    }
    const std::uint64_t elementId = parameters.toolElement->GetElementId();
    const cadcam::qn3dBoundingBox<float> box =
        GetRevolvedSweptBox(trace, parameters.additionalToolData->GetToolElementProfileData(elementId),
                            parameters.offset, chordTolerance);
    Result result;
    // An empty sweep cuts nothing, but the pending intersectors have been finished by then all the
    // same.
    if (!box.IsInitialized())
        return result;
    const float corners[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    Iterative5x::MoveStampRecord stamp;
    stamp.moveIndex = parameters.stamp.moveIndex;
    stamp.stampCode = parameters.stamp.elementKind;
    stamp.flag = parameters.stamp.stamp ? 1 : 0;
    // On success the whole swept box is reported, which may be larger than the region really
    // changed.
    if (Iterative5x::Intersect5xIterative(ToolElementUniqueId::FromElementId(elementId),
                                          *parameters.additionalToolData, corners, trace, stamp,
                                          parameters.interleaving, stock))
    {
        result.flags |= Result::kIntersected;
        result.changedBox += box;
    }
    return result;
}

// Expects the trace already permuted into the surface's axes, while the flush description stays in
// stock axes.
Result IntersectRevolvedMove_ListSurface(const qnvRevolvedLinearToolTrace& trace, float chordTolerance,
                                         const OrientationFlags& orientation, qnvListSurface& surface,
                                         qnvExtFieldWorkpiece& stock, const Parameters& parameters,
                                         const qnvExtFieldRenderUpdateProxy* renderProxy,
                                         const MoveIntersectionFlushTracker::Description& flush)
{
    const int d = static_cast<int>(surface.GetDirection().GetIndex());
    const float base = surface.GetBaseOffset();
    if (parameters.nailCallback != nullptr)
        parameters.nailCallback->SetNailDirection(surface.GetDirection());
    // The nail axis is the third one after the permutation, so the base is taken off there: with a
    // base of 5, a height of 12 becomes 7. Only positions are shifted; directions do not depend on
    // the origin.
    const Point down(0.0f, 0.0f, base);
    const qnvRevolvedLinearToolTrace shifted(
        trace.GetStoredStartPosition() - down, trace.GetStoredStartDirection(),
        trace.GetStoredEndPosition() - down, trace.GetStoredEndDirection());

    qnvIntersectionStructure& structure = surface.GetIntersectionStructures().Get(parameters.interleaving);
    MoveIntersectionFlushTracker& tracker = structure.GetFlushTracker();
    // This has to be asked before the move is cut, since the answer depends on work that earlier
    // moves left pending. Only this direction and this interleaving are flushed.
    if (tracker.FlushNeededBeforeIntersection(flush))
    {
        stock.FlushNailDirection(d, parameters.interleaving);
        g_flushCount.fetch_add(1, std::memory_order_relaxed);
        const qnvEngineDebug& settings = EngineSettings();
        if (settings.m_DebugFlushing.value && settings.m_ShowDebugMessages.value)
            QNV_LOG_LINE(L"Flushed for move " << parameters.stamp.moveIndex << L", revolved cutting, nails "
                                              << d);
    }

    const bool flute = parameters.stamp.elementKind == 1 || parameters.stamp.elementKind == 2;
    qnvSolidIntersectorStaticOptions options;
    options.interleaving = parameters.interleaving;
    options.offset = parameters.offset;
    options.radialOffset = chordTolerance;
    options.cutValue = flute ? parameters.approximationTolerance : 0.0f;
    options.useSharedBuffer = parameters.collisionCheck || parameters.unbuffered;
    options.use3AxisIntersectors = false;
    options.verticalAxis = orientation.axisUp;
    options.stampInterpolationFlag = parameters.correctStampingRotation;
    options.additive = parameters.additive;
    // A callback that needs immediate results makes the request unbuffered but leaves
    // useSharedBuffer alone, so the options given to the cache do not depend on the callback.
    const bool unbuffered = options.useSharedBuffer || (parameters.nailCallback != nullptr &&
                                                        parameters.nailCallback->needsImmediateResults);

    const std::uint64_t elementId = parameters.toolElement->GetElementId();
    const cadcam::ToolElementProfileData& profile =
        parameters.additionalToolData->GetToolElementProfileData(elementId);
    const int elementNumber = parameters.toolElement->GetElementIndex();
    // The profile and the surface are captured by reference, so the creator must not be kept
    // beyond this call.
    const auto creator = [&profile, elementNumber, &surface](const qnvSolidIntersectorStaticOptions& o)
    { return qnvSolidIntersectorFactory::CreateTwoSidedIntersectors(o, profile, elementNumber, surface); };
    misc::qnAutoPointer<qnvSolidIntersectorInterface> intersector =
        structure.GetSolidIntersectorMap().GetIntersector(ToolElementUniqueId::FromElementId(elementId),
                                                          creator, options);
    if (!intersector)
        throw misc::qnException(0, L"Could not create intersector in IntersectRevolvedMove_ListSurface()!");

    qnvIntersectionRequest request = pieces::RequestOf(options, parameters, unbuffered, base);
    // The proxy passed in lives in a local array of the caller, whereas buffered work can outlast
    // that call. The request therefore uses what the structure hands back, not the pointer itself.
    request.renderUpdate = structure.AdoptRenderProxy(renderProxy);
    // The divisions share the move's column lines.
    if (parameters.interleaving.divisionCount > 1)
        request.scanShare = parameters.scanShare;
    // The cache does not key on the additive flag, so an intersector built
    // for the other kind of pass may come back: its buffered work is written
    // as what it was, and this pass adds or removes as it asks, at once, so
    // that none of it waits to be written as the other kind.
    if (options.additive != parameters.additive)
    {
        bool changed = false;
        intersector->Finish(changed);
        request.additive = parameters.additive;
        request.applyImmediately = true;
    }
    qnvSolidIntersectResult r;
    intersector->Intersect(r, shifted, pieces::StampOf(parameters), request);
    // The move is registered only if some of its work is still pending, and only after the cut, so
    // that it is never tested against itself. A move written completely leaves nothing for a later
    // flush.
    if (r.reservedPending || r.bufferPending || r.runOpen)
        tracker.RegisterIntersection(flush);
    return pieces::FromIntersect(r, true);
}

// Counts the flushes made by IntersectRevolvedMove_ListSurface since the program started; it is
// never reset, so compare two readings to measure an interval.
std::uint64_t GetListSurfaceFlushCount()
{
    return g_flushCount.load(std::memory_order_relaxed);
}
} // namespace qnvMoveIntersection
} // namespace Ardeval
