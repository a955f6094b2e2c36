// Copying an OpenMesh mesh copies its property arrays through a default
// vector whose components stay unset: g++ reports that copy inside the
// library once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshcut/qnvMeshToolSimulation.h>

#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshproc/qnvOpenMeshHelpers.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvMeshCreation.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvDebugStatistics.h>
#include <qnArdevalCore/meshcut/IntersectBoxInPlace.h>
#include <qnArdevalCore/meshcut/qnvConvexMeshDecomposer.h>
#include <qnArdevalCore/meshcut/qnvMeshToolCutHelpers.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSweep.h>
#include <qnArdevalCore/meshcut/qnvMeshVolumeSubtractor.h>
#include <qnArdevalCore/meshcut/qnvSegmentSubtraction.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>
#include <qnArdevalCore/turning/qnvProfileBoxMaterialTests.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <SolidIntersection/Intersectors/qnvMillingMap.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace Ardeval
{
namespace qnvMeshToolSimulation
{
namespace
{
// The map belongs to the stock's structures for one interleaving, so each interleaving has its own
// entries. A stock of neither kind is an error here, not an empty result.
MillingMap& StructureMillingMap(qnvWorkpiece& stock, const FieldInterleaving& interleaving)
{
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
        return ext->GetExtFieldStructures().Get(interleaving).GetMillingMap();
    if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock))
        return field->GetFieldStructures().Get(interleaving).GetMillingMap();
    throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvMeshToolSimulation::PrepareToolElementMesh",
                                                      misc::qnstring(L"can't get milling map for qnvWorkpiece")));
}

geom::TAlignedBox3<float> ToAlignedBox(const cadcam::qn3dBoundingBox<float>& box)
{
    if (!box.IsInitialized())
        return geom::TAlignedBox3<float>::Empty();
    const auto& lo = box.GetMin();
    const auto& hi = box.GetMax();
    return geom::TAlignedBox3<float>(geom::TVector3<float>(lo.x, lo.y, lo.z), geom::TVector3<float>(hi.x, hi.y, hi.z));
}

// Turns the engine's mesh into the record that the cuts work on. The mesh has to be filled before
// the finishing step, which gets nothing but the record. The tolerance data is kept because later
// moves report it in their flags and pass it to the step buffer.
misc::qnAutoPointer<qnvMeshToolElementMesh> BuildRecord(const qnvEngineToolMesh& engine)
{
    misc::qnAutoPointer<qnvMeshToolElementMesh> record(new qnvMeshToolElementMesh);
    // Each corner is narrowed to float before welding, as the float import
    // of a narrowed copy would do, without making the copy.
    ConvertToOpenMesh(engine.GetMesh(), record->mesh);
    FinishMeshToolElementMesh(*record);
    record->createdWithTolerance = engine.IsCreatedWithTolerance();
    record->tolerance = engine.GetTolerance();
    record->box = ToAlignedBox(engine.GetBoundingBox());
    return record;
}
} // namespace

namespace
{
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;
using Box = cadcam::qn3dBoundingBox<float>;
using qnvMoveIntersection::Result;

// Set in the result when the tool's mesh was not created with a tolerance.
constexpr std::uint32_t kNotWithTolerance = 4u;
// Set by FinishThreeAxis, so a move that ends before the sweep does not carry it.
constexpr std::uint32_t kThreeAxisSwept = 64u;

qnvAlignedBox3 ToAligned(const Box& box)
{
    if (!box.IsInitialized())
        return qnvAlignedBox3::Empty();
    return qnvAlignedBox3(geom::TVector3<float>(box.GetMin().x, box.GetMin().y, box.GetMin().z),
                          geom::TVector3<float>(box.GetMax().x, box.GetMax().y, box.GetMax().z));
}

// A box without points becomes the single point p; taking the minimum with its unset corners would
// bring in meaningless values.
void Widen(Box& box, const Point& p)
{
    if (!box.IsInitialized())
        box.SetFromPoints(p, p);
    else
        box.SetFromPoints(Point(std::min(box.GetMin().x, p.x), std::min(box.GetMin().y, p.y), std::min(box.GetMin().z, p.z)),
                          Point(std::max(box.GetMax().x, p.x), std::max(box.GetMax().y, p.y), std::max(box.GetMax().z, p.z)));
}

// An empty box adds nothing. For a filled one its two extreme corners are enough, as the bounds
// are taken per axis.
void Unite(Box& box, const Box& other)
{
    if (other.IsInitialized())
    {
        Widen(box, other.GetMin());
        Widen(box, other.GetMax());
    }
}

// Only the position is added, since the stored box was already computed at the start orientation.
// Inverted bounds give an uninitialised box, which callers test for.
Box Translated(const MillingMapEntry& entry, const Point& p)
{
    Box box;
    if (entry.boxMin[0] > entry.boxMax[0])
        return box;
    box.SetFromPoints(Point(entry.boxMin[0], entry.boxMin[1], entry.boxMin[2]) + p,
                      Point(entry.boxMax[0], entry.boxMax[1], entry.boxMax[2]) + p);
    return box;
}

// Uses the same pair of id and offset as PrepareToolElementMesh. An entry that was not prepared
// there shows up as one without meshes, which the callers check.
MillingMapEntry& EntryOf(MillingMap& map, const Parameters& p)
{
    MillingMapKey key;
    key.id = ToolElementUniqueId::FromElementId(p.elementId);
    key.offset = p.offset;
    return map[key];
}

const qnvEngineDebug& DebugSettings()
{
    return *qnvEngineDebug::GetInstance();
}

// The box of the tool at the start orientation, kept in the entry; the
// decompositions of the last move go.
void PrepareToolBox(MillingMapEntry& entry, const qnvOpenMesh& mesh, const Frame& start)
{
    const Box box = ComputeMeshBoundingBox(mesh, start.orientation);
    // The entry has no flag for an empty box. Bounds of 3e38 and -3e38 stand for it, and the
    // readers compare the minimum and maximum of x to recognise it.
    if (box.IsInitialized())
        for (int k = 0; k < 3; ++k)
        {
            entry.boxMin[k] = k == 0 ? box.GetMin().x : k == 1 ? box.GetMin().y : box.GetMin().z;
            entry.boxMax[k] = k == 0 ? box.GetMax().x : k == 1 ? box.GetMax().y : box.GetMax().z;
        }
    else
        for (int k = 0; k < 3; ++k)
            entry.boxMin[k] = 3e38f, entry.boxMax[k] = -3e38f;
    entry.orientation = start.orientation;
    entry.decompositions.clear();
}

// The debug value 2 forces five-axis handling even where the trace stays within tolerance. With
// extended false the answer is false whatever the move, but the debug line is still logged.
bool IsFiveAxis(const Parameters& p, bool extended)
{
    const bool fiveAxis = DebugSettings().m_MeshTools.value == 2 || p.piece.trace->ExceedsTolerance(0.0f);
    if (DebugSettings().m_DebugMoveIntersection.value && DebugSettings().m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"performing5AxisMotion" << L"=" << ((fiveAxis && extended) ? 1 : 0));
    return fiveAxis && extended;
}

MeshVolumeSubtraction::MoveInfo MoveInfoOf(const Parameters& p)
{
    MeshVolumeSubtraction::MoveInfo move;
    move.moveIndex = p.stamp.moveIndex;
    move.stampCode = p.stamp.elementKind;
    move.flag = p.stamp.stamp ? 1 : 0;
    return move;
}

// Takes the whole tool at its start place out of the stock: the mesh is rasterised once into a
// segment for three nail directions, and each direction is then subtracted from the stock's own
// nails. Returns whether at least one direction changed.
bool SubtractFullVolumeExt(qnvExtFieldWorkpiece& stock, const qnvOpenMesh& mesh, const Frame& at, const Box& startBox,
                           const Parameters& p)
{
    Box clipped = startBox;
    // The tool may reach past the stock; the segment needs to span only the common part.
    IntersectBoxInPlace(clipped, stock.GetFieldBox());
    qnvExtFieldRenderUpdateProxy proxies[3];
    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(proxies, stock, p.trackRenderChanges);
    qnvExtFieldWorkpiece::Scaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    qnvExtFieldSegment segment(x, y, z, clipped);
    MeshVolumeSubtraction::RasterizeMeshToExtFieldSegment(mesh, at, segment, p.interleaving, MoveInfoOf(p));
    qnvNailCallbackDoNothing nothing;
    qnvAbstractNailCallback& callback = p.nailCallback != nullptr ? *p.nailCallback : nothing;
    const float snap = stock.ScaleByFieldMagnitude(1e-5f);
    bool changed = SubtractSegmentNailDir2(stock, segment.GetSegment(2), snap, p.interleaving, proxies[2],
                                           p.removesMaterial, callback);
    // The call stands to the left of the || on purpose. The other way round, a change in direction
    // 2 would skip this direction and leave the three nail sets in disagreement.
    changed = SubtractSegmentNailDir1(stock, segment.GetSegment(1), snap, p.interleaving, proxies[1],
                                      p.removesMaterial, callback) || changed;
    changed = SubtractSegmentNailDir0(stock, segment.GetSegment(0), snap, p.interleaving, proxies[0],
                                      p.removesMaterial, callback) || changed;
    return changed;
}

// A height field has nails in one direction, so only segment 2 is subtracted. No render changes
// are tracked here, hence the empty proxy.
bool SubtractFullVolumeField(qnvFieldWorkpiece& stock, const qnvOpenMesh& mesh, const Frame& at, const Box& startBox,
                             const Parameters& p)
{
    qnFieldCoordinateScaling3d s = CreateFieldScaling3d(stock);
    // The applier compares segment heights with the nail tops as they are:
    // the segment's heights start where the height field's do.
    const float base = stock.GetHeightField().GetBaseHeight();
    // The length is adjusted while the old origin is still there, which keeps the top in place.
    // With origin 0, length 50 and base -10, the length becomes 60 and the top stays at 50.
    // Setting the origin first would leave the length at 50 and pull the top down to 40.
    s.z.length = s.z.origin + s.z.length - base;
    s.z.origin = base;
    qnvExtFieldSegment segment(s.x, s.y, s.z, startBox);
    MeshVolumeSubtraction::RasterizeMeshToExtFieldSegment(mesh, at, segment, p.interleaving, MoveInfoOf(p));
    qnvExtFieldRenderUpdateProxy empty;
    qnvNailCallbackDoNothing nothing;
    qnvAbstractNailCallback& callback = p.nailCallback != nullptr ? *p.nailCallback : nothing;
    return SubtractSegment(stock, segment.GetSegment(2), 0.0f, p.interleaving,
                           qnvExtFieldRenderUpdateProxy::CreateEmpty(empty), p.removesMaterial, callback);
}

// Each nail direction keeps its own buffered state, so each is asked and flushed separately. This
// has to come before the cut; the counterpart is the registration at the end of SimulateMove.
void FlushBeforeMeshCut(qnvExtFieldWorkpiece& stock, const Parameters& p)
{
    for (int direction = 0; direction < 3; ++direction)
    {
        if (!stock.GetIntersectionData(direction, p.interleaving).FlushNeededBeforeIntersection(p.flush))
            continue;
        stock.FlushNailDirection(direction, p.interleaving);
        qnvCollisionFlushStats::Global().Increment(qnvCollisionFlushStats::BeforeMesh);
        if (DebugSettings().m_DebugFlushing.value && DebugSettings().m_ShowDebugMessages.value)
            QNV_LOG_LINE(L"Flushed for move " << p.stamp.moveIndex << L", mesh cutting, nails " << direction);
    }
}

// Gives the move to a step buffer shared by the whole team. It contains a single construct, so
// each thread of the team has to call it, even one whose own part failed or touched nothing.
Result HandOffFiveAxis(qnvExtFieldWorkpiece& stock, const Parameters& p, const Frame& start, const Frame& end)
{
    // Number 0 of the division is used whatever the thread's own number, so all threads arrive at
    // the same entry and the same buffer. That entry must have been prepared too.
    const FieldInterleaving first(p.interleaving.divisionCount, 0);
    MillingMap& map = stock.GetExtFieldStructures().Get(first).GetMillingMap();
    MillingMapEntry* shared = nullptr;
#pragma omp single copyprivate(shared)
    // One thread does the lookup, as it may change the map; the pointer is then copied to the
    // others before they go on.
    shared = &EntryOf(map, p);
    MillingMapEntry& entry = *shared;
    if (entry.mesh.IsNull())
        misc::ThrowNullPointerAccess();
    entry.stepBuffer.SetNailCallback(p.nailCallback);
    entry.stepBuffer.SetRenderUpdate(p.trackRenderChanges);
    const float general = DebugSettings().m_GeneralMeshToolTolerance.value;
    // A general tolerance of zero or more overrides the mesh's own; a negative one means it is not
    // set.
    entry.stepBuffer.SetTolerance(general >= 0.0f ? general : entry.mesh->tolerance);
    return entry.stepBuffer.AddMove(stock, entry, start, end, p.removesMaterial, p.interleaving, MoveInfoOf(p), p.full,
                                    1e-5f);
}

float SmoothingThreshold(const Parameters& p)
{
    return p.additionalToolData != nullptr && p.additionalToolData->HasToolElementProfileData(p.elementId) ? 0.95f
                                                                                                           : 0.5f;
}

// Steps 16 and 17 of both stocks: the decompositions kept or released, the flags and the box.
Result FinishThreeAxis(MillingMapEntry& entry, const SweepResult& swept, bool keep, bool fullVolumeCut, Box running,
                       std::uint32_t markerBit)
{
    // running comes in as the box of the full volume cut, or uninitialised without one, and grows
    // by what the sweep changed.
    if (swept.first)
        Unite(running, swept.second);
    // keep is false when only the faces near the stock were decomposed. Those pieces fit this move
    // alone, so they are released.
    if (!keep)
        entry.decompositions.clear();
    Result result;
    const bool changed = swept.first || fullVolumeCut;
    // A mesh made without tolerance gives 4 | 64 = 68, one made with it gives 64, and the
    // intersected bit is added on a change. The box is filled only in that case.
    result.flags = markerBit | kThreeAxisSwept | (changed ? qnvMoveIntersection::Result::kIntersected : 0u);
    if (changed)
        result.changedBox = running;
    return result;
}

// Runs in each thread of a team and contains barriers, so the threads have to take the same way
// through them. Contact is tested first, then the tool's volume at the start is cut, and then the
// move is swept: through the shared step buffer for five axes, or by convex pieces here.
Result SimulateExtField(qnvExtFieldWorkpiece& stock, const Parameters& p)
{
    Result result;
    MillingMapEntry& entry = EntryOf(stock.GetExtFieldStructures().Get(p.interleaving).GetMillingMap(), p);
    // Both meshes come from PrepareToolElementMesh, which has to run before the first move with
    // this tool and interleaving.
    if (entry.mesh.IsNull() || entry.sweepMesh.IsNull())
        misc::ThrowNullPointerAccess();
    const qnvOpenMesh& mesh = entry.mesh->mesh;
    std::uint32_t markerBit = entry.mesh->createdWithTolerance ? 0u : kNotWithTolerance;
    result.flags = markerBit;
    if (mesh.n_vertices() == 0)
        return result;
    const Frame start = p.piece.trace->GetStartFrame();
    const Frame end = p.piece.trace->GetEndFrame();

    // Every thread reaches this barrier pair before any can return.
    std::exception_ptr kept;
    auto& turned = stock.GetRotationalFieldInstance();
    // The first barrier holds the creating thread back until all threads have made this test.
    // Otherwise a late thread could find the new field, skip the block and miss the barriers the
    // others wait at. The second one keeps the threads from using the field before it is complete.
    if (!turned.HasField() && stock.GetTurningSpindleState().IsOn())
    {
        qnvProfileTimer timer("MT rotational field creation");
#pragma omp barrier
#pragma omp single nowait
        {
            try
            {
                turned.GetOrCreateField();
            }
            catch (...)
            {
                // An exception must not leave the single block. kept belongs to the thread, so
                // only the one that tried to create the field raises it later.
                kept = std::current_exception();
            }
        }
#pragma omp barrier
    }

    const bool fiveAxis = IsFiveAxis(p, true);
    Box running;
    bool fullVolumeCut = false;
    try
    {
        // Raised inside the try, so a failed field creation takes the same way as a failed cut.
        if (kept)
            std::rethrow_exception(kept);
        PrepareToolBox(entry, mesh, start);
        const Box startBox = Translated(entry, start.position);
        const bool startEmpty = !startBox.IsInitialized() || stock.IsBoxEmpty(ToAligned(startBox), p.interleaving);
        // Free means no material at the start place and none that the move could reach.
        const bool free = startEmpty && !MoveMayTouchStock(entry, start, end, p.interleaving, stock, fiveAxis);
        // This result has no flags at all, not even the tolerance bit. A five-axis thread may not
        // leave here, because the team still has to meet in HandOffFiveAxis.
        if (free && !fiveAxis)
            return Result();
        if (!free)
        {
            FlushBeforeMeshCut(stock, p);
            const bool profile =
                p.additionalToolData != nullptr && p.additionalToolData->HasToolElementProfileData(p.elementId);
            // When the last cut of this tool ended where this move starts, the volume there is
            // already gone and the full cut can be skipped.
            const bool alreadyCut = stock.GetExtFieldStructures()
                                        .Get(p.interleaving)
                                        .GetLastCutTracker()
                                        .PositionWasAlreadyCut(p.elementId, p.offset, profile, start, p.toolTolerance);
            // The conditions run from cheap to costly: the last one walks the faces of the mesh.
            if (!startEmpty && !alreadyCut && PartsMayTouchStock(*entry.mesh, start, stock, p.interleaving))
            {
                qnvProfileTimer timer("MT full volume subtraction");
                if (SubtractFullVolumeExt(stock, mesh, start, startBox, p))
                {
                    // Set only when nails really changed; otherwise the move would report a
                    // changed box without a change.
                    running = startBox;
                    fullVolumeCut = true;
                }
            }
        }
    }
    catch (...)
    {
        // A three-axis move has no meeting point ahead and can throw at once. A five-axis thread
        // keeps the exception until after the hand-off, since the others would wait for it at the
        // barrier.
        if (!fiveAxis)
            throw;
        kept = std::current_exception();
    }

    // The barrier lets all threads finish their full volume cuts before the step buffer receives
    // the move.
    if (fiveAxis)
    {
#pragma omp barrier
        Result handed = HandOffFiveAxis(stock, p, start, end);
        if (kept)
            std::rethrow_exception(kept);
        // The step buffer knows nothing of the cut made above, so its flag and box are added to
        // the result here.
        if (fullVolumeCut)
        {
            handed.flags |= qnvMoveIntersection::Result::kIntersected;
            Unite(handed.changedBox, running);
        }
        return handed;
    }

    qnvProfileTimer timer("3xMT");
    // The starting value counts: BuildAxisDecompositions leaves it alone when no face is active
    // after a full volume cut.
    bool keep = true;
    {
        qnvProfileTimer decompose("3xMT Decompose");
        // True means no face is active and nothing was cut, so the result reports no change.
        if (BuildAxisDecompositions(stock, p.interleaving, false, start, end, fullVolumeCut, keep, entry))
        {
            result.flags = markerBit;
            return result;
        }
    }
    const auto swept = SweepConvexPiecesExt(entry, stock, start, end, p.interleaving, p.removesMaterial,
                                            p.trackRenderChanges, p.nailCallback, p.stamp, SmoothingThreshold(p));
    return FinishThreeAxis(entry, swept, keep, fullVolumeCut, running, markerBit);
}

// The same steps for a height field, without barriers, flushing, five-axis handling or a record of
// the last cut position. It can therefore run outside a parallel region.
Result SimulateField(qnvFieldWorkpiece& stock, const Parameters& p)
{
    Result result;
    MillingMapEntry& entry = EntryOf(stock.GetFieldStructures().Get(p.interleaving).GetMillingMap(), p);
    if (entry.mesh.IsNull() || entry.sweepMesh.IsNull())
        misc::ThrowNullPointerAccess();
    const qnvOpenMesh& mesh = entry.mesh->mesh;
    const std::uint32_t markerBit = entry.mesh->createdWithTolerance ? 0u : kNotWithTolerance;
    result.flags = markerBit;
    if (mesh.n_vertices() == 0)
        return result;
    const Frame start = p.piece.trace->GetStartFrame();
    // A turning tool is swept with its start orientation at both ends.
    const Frame end(p.piece.trace->GetEndFrame().position, start.orientation);
    // Called only for its debug line; the answer is false for this stock.
    IsFiveAxis(p, false);
    PrepareToolBox(entry, mesh, start);
    const Box startBox = Translated(entry, start.position);
    const bool startEmpty = !startBox.IsInitialized() || stock.IsBoxEmpty(ToAligned(startBox), p.interleaving);
    // Neither the start place nor the path meets material, so the result stays without flags.
    if (startEmpty && !MoveMayTouchStock(entry, start, end, p.interleaving, stock, false))
        return Result();
    Box running;
    bool fullVolumeCut = false;
    if (!startEmpty && PartsMayTouchStock(*entry.mesh, start, stock, p.interleaving))
    {
        qnvProfileTimer timer("MT full volume subtraction");
        if (SubtractFullVolumeField(stock, mesh, start, startBox, p))
        {
            running = startBox;
            fullVolumeCut = true;
        }
    }
    qnvProfileTimer timer("3xMT");
    bool keep = true;
    {
        qnvProfileTimer decompose("3xMT Decompose");
        // A full volume cut prevents this exit, so its change still reaches the result through
        // FinishThreeAxis.
        if (BuildAxisDecompositions(stock, p.interleaving, false, start, end, fullVolumeCut, keep, entry))
            return result;
    }
    const auto swept = SweepConvexPiecesField(entry, stock, start, end, p.interleaving, p.removesMaterial,
                                              p.nailCallback, p.stamp, SmoothingThreshold(p));
    return FinishThreeAxis(entry, swept, keep, fullVolumeCut, running, markerBit);
}
} // namespace

// Chooses the simulation by the dynamic type of the stock. A stock of neither kind is refused with
// an exception, so a move cannot pass silently without cutting.
qnvMoveIntersection::Result SimulateMove(const Parameters& parameters)
{
    if (parameters.stock == nullptr || parameters.piece.trace == nullptr)
        misc::ThrowNullPointerAccess();
    if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(parameters.stock))
        return SimulateField(*field, parameters);
    auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(parameters.stock);
    if (ext == nullptr)
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvMeshToolSimulation::SimulateMove",
                                                          L"the stock model has no mesh-tool simulation"));
    Result result;
    // With more than one division, the barriers bind to the team that the caller runs in, so each
    // of its threads has to make this call.
    if (parameters.interleaving.divisionCount <= 1)
    {
        // Its barriers and single sections need a region: a team of one,
        // whose exception is carried out unchanged.
        std::exception_ptr error;
#pragma omp parallel num_threads(1)
        {
            try
            {
                result = SimulateExtField(*ext, parameters);
            }
            catch (...)
            {
                // An exception may not cross the end of a parallel region, so it is carried out by
                // pointer and raised again behind it.
                error = std::current_exception();
            }
        }
        if (error)
            std::rethrow_exception(error);
    }
    else
        result = SimulateExtField(*ext, parameters);
    // Material held in the step buffer is not yet off the nails. Registering it for the three
    // directions lets a later FlushBeforeMeshCut find out that a flush is due.
    if ((result.flags & qnvMoveIntersection::Result::kBuffered) != 0)
        for (int direction = 0; direction < 3; ++direction)
            ext->GetIntersectionData(direction, parameters.interleaving).RegisterIntersection(parameters.flush);
    return result;
}

// Fills the entry that the simulation needs. What is already there stays: the key holds only id
// and offset, so a second call with another tolerance keeps the mesh of the first.
void PrepareToolElementMesh(qnvWorkpiece& stock, const FieldInterleaving& interleaving,
                            const qnvToolElement& element, float offset, const qnvAdditionalToolData& data,
                            float tolerance)
{
    MillingMap& map = StructureMillingMap(stock, interleaving);
    MillingMapKey key;
    key.id = ToolElementUniqueId::FromElementId(element.GetElementId());
    key.offset = offset;
    MillingMapEntry& entry = map[key];
    if (entry.mesh.IsNull())
    {
        EnsureMillingToolMesh(stock, interleaving, element, tolerance, data, 0.0f);
        const qnvMillingMap& meshes = GetMillingMapRef(stock, interleaving);
        // Looked up with the same element and tolerance as just ensured; a different tolerance
        // would miss the mesh.
        const auto found = meshes.find(qnvToolMeshKey(element, tolerance));
        if (found == meshes.end() || found->second.IsNull())
            misc::ThrowNullPointerAccess();
        entry.mesh = BuildRecord(*found->second);
    }
    if (entry.sweepMesh.IsNull())
    {
        // A copy of its own, because the decomposition adds and removes a colour property and
        // stores connectivity on it, while the full volume cut reads the first mesh.
        misc::qnAutoPointer<qnvMeshToolElementMesh> sweep(new qnvMeshToolElementMesh(*entry.mesh));
        entry.sweepMesh = sweep;
    }
}
} // namespace qnvMeshToolSimulation
} // namespace Ardeval
