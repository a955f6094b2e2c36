/*
 * Keeps a rotational field, made of radial and axial nails in a profile plane, in step with the
 * milling stock it is derived from. Changes to the stock are tracked as slice flags and sub-volume
 * marks and reach the field through UpdateField; turning changes are tracked as nail masks plus
 * one pending flag and go back through ApplyRotationalChangesTo3d. Pending turning changes have to
 * be written back before the field is rebuilt or released, otherwise they are lost. The renderer
 * draws from the same field, and inTransfer stops a stock flush from starting a second transfer
 * inside the first.
 */
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvRotationalFieldDebugView.h>
#include <qnArdevalCore/rendering/qnvRotationalFieldRenderer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvConvertRotationalTo3d.h>
#include <qnArdevalCore/turning/qnvListSurfaceNailSetAdapter.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningRefineFactor.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>
#include <misc/qnTimer.h>
#include <qnArdevalUtil/qnGLFunctions.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <set>

namespace Ardeval
{
namespace
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using GL = ArdevalUtil::qnGLFunctions;
// Largest finite float. A range from minus to plus this value means the whole axis, and
// DrawConversionRanges recognises it by exact comparison, so it must be stored unaltered.
constexpr float kWholeAxis = 3.4028235e38f;

[[noreturn]] void ThrowUnknownAxis()
{
    throw misc::qnException(0, L"Unknown turning-axis in qnvTurningTransformations::Transform_To_TurningAxisIsX_System!");
}

void CheckAxis(std::int32_t axis)
{
    if (axis < 0 || axis > 2)
        ThrowUnknownAxis();
}

const qnvEngineDebug& EngineSettings()
{
    return *qnvEngineDebug::GetInstance();
}

// Inverted on purpose, min above max, which is what IsEmpty tests for. The same values go into a
// change region when there is no profile to report.
cadcam::qn2dBoundingBox<float> EmptyProfileBox()
{
    cadcam::qn2dBoundingBox<float> box;
    box.min.Set(3e38f, 3e38f);
    box.max.Set(-3e38f, -3e38f);
    return box;
}

bool IsEmpty(const cadcam::qn2dBoundingBox<float>& box)
{
    // Written as a negation so that a box holding NaN counts as empty too.
    return !(box.min.x <= box.max.x && box.min.y <= box.max.y);
}

// The field's clipping empties the axial nail at radius 0 too; that nail
// holds the material on the axis itself, from which the stock's nail along
// the axis is written back. Emptied, every write-back would wipe that nail.
void ClipBelowTheAxis(qnvRotationalField& field)
{
    qnvTDexelField1d& axial = *field.axialNails;
    const Scaling& r = axial.scaling;
    const float t = -r.origin / r.spacing;
    // Index of the nail at radius 0, accepted only if the grid hits 0 exactly. Origin 0 gives k =
    // 0 and passes; origin -0.25 with spacing 0.5 gives t = 0.5, rounded to 1, whose radius is
    // 0.25, so there is no axis nail to keep.
    const std::int64_t k = static_cast<std::int64_t>(std::lround(t));
    const bool onGrid = k >= 0 && k < r.count && r.origin + static_cast<float>(k) * r.spacing == 0.0f;
    qnvSurfaceElementList kept;
    // A copy, taken before the clipping empties the nail.
    if (onGrid)
        kept = axial.GetNail(k);
    field.ClipToPositiveRadius();
    if (!onGrid)
        return;
    // The full conversion leaves the axis nail empty: it takes the intervals
    // of the next nail out whose middle lies where the radial nail holds
    // the axis.
    if (kept.empty() && k + 1 < r.count)
    {
        const qnvTDexelField1d& radial = *field.radialNails;
        const qnvSurfaceElementList& next = axial.GetNail(k + 1);
        // Surface elements come in pairs, the start and the end of an interval. Testing m + 1
        // against the size keeps the unsigned arithmetic right for an empty list.
        for (std::size_t m = 0; m + 1 < next.size(); m += 2)
        {
            const float middle = axial.baseOffset + 0.5f * (next[m].height + next[m + 1].height);
            const std::int64_t i = std::lround((middle - radial.scaling.origin) / radial.scaling.spacing);
            if (i < 0 || i >= radial.GetCount())
                continue;
            // The radial nail at the middle of the interval must start at or below radius 0;
            // otherwise there is a bore at this place and the axis nail gets nothing there.
            const qnvSurfaceElementList& nail = radial.GetNail(i);
            if (!nail.empty() && radial.baseOffset + nail.front().height <= 0.0f)
            {
                kept.push_back(next[m]);
                kept.push_back(next[m + 1]);
            }
        }
    }
    axial.GetNail(k) = kept;
    axial.groupTable->MarkNailChanged(k);
}

// Restores the previous value rather than false: UpdateField calls ApplyRotationalChangesTo3d
// inside its own scope, and the flag must stay set when the inner scope ends. The destructor also
// resets it when a transfer throws.
struct TransferScope
{
    explicit TransferScope(bool& flag_) : flag(flag_), old(flag_) { flag = true; }
    ~TransferScope() { flag = old; }
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;
    bool& flag;
    bool old;
};

void LogSeconds(const wchar_t* text, double seconds, const wchar_t* unit)
{
    QNV_DEBUG_LINE(text << std::setprecision(8) << seconds << unit);
}
} // namespace

qnvUpdatedRenderable_RotationalFieldInstance::qnvUpdatedRenderable_RotationalFieldInstance(
    qnvExtFieldWorkpiece* stock_)
    : stock(stock_)
{
    spindleState.turningDetected = false;
    spindleState.mode = 2;
    spindleState.rotaryAxis = 0;
    spindleState.stockIsRotational = false;
}

qnvUpdatedRenderable_RotationalFieldInstance::~qnvUpdatedRenderable_RotationalFieldInstance()
{
    QueueRendererGroups();
}

// Has to run before the renderer is reset, because the renderer is what knows its groups. Without
// a group list nothing is queued.
void qnvUpdatedRenderable_RotationalFieldInstance::QueueRendererGroups()
{
    if (renderer != nullptr && !renderGroupList.IsNull())
        renderer->CollectGroupsToDelete(renderGroupList->groupDeletions);
}

// Compares with the axis the field was built for, not with the spindle's present one, and converts
// nothing.
bool qnvUpdatedRenderable_RotationalFieldInstance::IsUpToDate(std::int32_t axis)
{
    return field != nullptr && !needsUpdate && axis == turningAxis;
}

qnvRotationalField& qnvUpdatedRenderable_RotationalFieldInstance::GetOrCreateField()
{
    // Turning changes made about the old axis reach the milling model before
    // the field goes: the new field is converted from it.
    if (turningAxis != spindleState.rotaryAxis && field != nullptr)
    {
        ApplyRotationalChangesTo3d(*field);
        ReleaseField();
    }
    if (field == nullptr)
        CreateField(spindleState.rotaryAxis);
    return *field;
}

// A field that was just created comes back already converted, with needsUpdate cleared, so the
// second conversion is skipped for it.
qnvRotationalField& qnvUpdatedRenderable_RotationalFieldInstance::GetUpdatedField(bool flushPendingCuts)
{
    qnvRotationalField& f = GetOrCreateField();
    if (needsUpdate)
        UpdateField(f, flushPendingCuts);
    return f;
}

// Hands out the field as it stands, possibly out of date or built for an earlier axis;
// GetUpdatedField is the one that converts.
qnvRotationalField& qnvUpdatedRenderable_RotationalFieldInstance::GetField()
{
    if (field == nullptr)
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvUpdatedRenderable_RotationalFieldInstance::GetField",
                                                          L"Cannot return non-existing turning-field!"));
    return *field;
}

qnvRotationalField& qnvUpdatedRenderable_RotationalFieldInstance::GetFieldUnsafe()
{
    if (field == nullptr)
        throw misc::qnException(
            0, misc::MakeErrorMessage("Ardeval::qnvUpdatedRenderable_RotationalFieldInstance::GetFieldUnsafe",
                                      L"Cannot return non-existing turning-field!"));
    return *field;
}

// Writes pending turning changes into the stock and tells whether the stock was changed by it.
// After a change of axis the old field is written back first and then replaced.
bool qnvUpdatedRenderable_RotationalFieldInstance::SyncRotationalChangesTo3d()
{
    // The stock's flush inside a transfer comes back here: the transfer
    // itself keeps the two models in step.
    if (field == nullptr || inTransfer)
        return false;
    bool changed = false;
    if (turningAxis != spindleState.rotaryAxis)
    {
        changed = ApplyRotationalChangesTo3d(*field);
        ReleaseField();
        CreateField(spindleState.rotaryAxis);
    }
    // The call stands on the left so that the short circuit cannot skip it. Right after
    // CreateField nothing is pending, so the result then comes from the write-back of the old
    // field.
    return ApplyRotationalChangesTo3d(*field) || changed;
}

void qnvUpdatedRenderable_RotationalFieldInstance::CreateField(std::int32_t axis)
{
    if (!stock->IsAllDirections())
        throw misc::qnException(0, L"Cannot create rotational field for 5x-legacy model in "
                                   L"qnvUpdatedRenderable_RotationalFieldInstance::CreateField!");
    // The views must exist first: the grids of the new field are derived from them.
    InitializeFieldAdapters(axis);
    field.reset();
    // The stock holds no refinement query: the setting alone refines.
    refineFactor = fixedRefineFactor > 0 ? fixedRefineFactor : 1;
    CreateRotationalField();
    QueueRendererGroups();
    renderer.reset();
    turningAxis = axis;
    // Cleared again at the end of UpdateField. If the conversion throws, the flag stays set and
    // the field is not taken for current.
    needsUpdate = true;
    // Must be off before UpdateField is called, which first writes pending changes back; the new
    // field is still empty and must not reach the stock as a turning result.
    rotationalChangesPending = false;
    // The names run crosswise: the ortho mask has one entry for each radial nail, the parallel
    // mask one for each axial nail. RestoreSavedState insists on the same sizes.
    changedOrthoNails.assign(static_cast<std::size_t>(field->radialNails->GetCount()), false);
    changedParallelNails.assign(static_cast<std::size_t>(field->axialNails->GetCount()), false);
    // With the marks set throughout, CollectChangedAxialRanges answers with the whole axis.
    SetAllSubVolumeMarks(true);
    field->ClearNails();
    SetAllNailsChanged(true);
    // The new field is filled from the whole milling model.
    UpdateField(*field, false);
}

void qnvUpdatedRenderable_RotationalFieldInstance::CreateRotationalField()
{
    const Scaling axial = views->orthoFirstView.first;
    Scaling radial;
    // A fixed factor bypasses the engine setting. In the other branch refineFactor goes in as 1
    // and comes back as the factor really used, which UpdateField later checks.
    if (fixedRefineFactor > 0)
    {
        const qnvRadialRange range = GetRadialRange({views->parallelView.first, views->parallelView.second});
        radial = MakeRefinedScaling(range.rMin, range.rMax - range.rMin, range.base, refineFactor);
    }
    else
        radial = MakeRadialScaling({views->parallelView.first, views->parallelView.second}, refineFactor);
    // Stored only when complete.
    field = std::make_unique<qnvRotationalField>(axial, 0.0f, radial, 0.0f);
}

// Binds the conversion views to the stock for one axis and notes which surfaces report changed
// slices. The axis is checked before the views are replaced, so a bad one leaves the present state
// untouched.
void qnvUpdatedRenderable_RotationalFieldInstance::InitializeFieldAdapters(std::int32_t axis)
{
    CheckAxis(axis);
    views = std::make_unique<qnvRotationalConversionViews>(qnvRotationalConversionViews::Create(*stock, axis));
    // For axis 0 these are 2 and 1, so the flags come from direction 2, grid axis 0, and direction
    // 1, grid axis 1. For axis 2 they are 1 and 0, and the exchanged branch takes direction 0,
    // grid axis 1, first.
    const int first = (axis + 2) % 3, second = (axis + 1) % 3;
    // Both vectors run along the turning axis: the first ortho surface's
    // first grid axis, the second one's second; for Z the two exchanged.
    if (axis == 2)
    {
        orthoFirstSliceFlags = {second, 1};
        orthoSecondSliceFlags = {first, 0};
    }
    else
    {
        orthoFirstSliceFlags = {first, 0};
        orthoSecondSliceFlags = {second, 1};
    }
    // Through new views no slice has been converted yet, so they all start as changed.
    SetSliceFlags(true);
}

// The flags live on the stock's surfaces, not in this class. A source with a negative direction is
// passed over.
void qnvUpdatedRenderable_RotationalFieldInstance::SetSliceFlags(bool value)
{
    for (const SliceFlagSource& s : {orthoFirstSliceFlags, orthoSecondSliceFlags})
        if (s.direction >= 0)
            stock->GetSurface(s.direction).SetChangedFlags(s.gridAxis, value);
}

// Drops the field with what was derived from it, but leaves turningAxis, needsUpdate and the
// pending flag alone. It does not write back: callers do that first, and CreateField sets the
// three values anew.
void qnvUpdatedRenderable_RotationalFieldInstance::ReleaseField()
{
    field.reset();
    QueueRendererGroups();
    renderer.reset();
    views.reset();
    changedOrthoNails.clear();
    changedParallelNails.clear();
    orthoFirstSliceFlags = SliceFlagSource();
    orthoSecondSliceFlags = SliceFlagSource();
}

// Collects what RestoreSavedState needs besides the field and its two masks, which that method
// takes as arguments of their own. The marks stay empty for a stock that is not set up.
qnvUpdatedRenderable_RotationalFieldInstance::SavedState
qnvUpdatedRenderable_RotationalFieldInstance::GetSavedState()
{
    SavedState state;
    state.needsUpdate = needsUpdate;
    state.rotationalChangesPending = rotationalChangesPending;
    state.turningAxis = turningAxis;
    if (stock->IsInitialized())
    {
        // Called before the lock is taken, since it locks the same non-recursive mutex itself. It
        // also makes sure that the marks exist and fit the present grid.
        GetSubVolumeMarks();
        const std::lock_guard<std::mutex> hold(marksLock);
        state.subVolumeMarks = subVolumeMarks->elements;
    }
    return state;
}

// Takes over a loaded field together with its bookkeeping. The sizes and the axis are checked
// before the old field goes, so refused data leaves the field, the masks and the renderer as they
// were.
void qnvUpdatedRenderable_RotationalFieldInstance::RestoreSavedState(std::unique_ptr<qnvRotationalField> loaded,
                                                                     const SavedState& state,
                                                                     std::vector<bool> orthoMask,
                                                                     std::vector<bool> parallelMask)
{
    const auto refuse = [](const wchar_t* what)
    {
        throw misc::qnException(0, misc::MakeErrorMessage(
                                       "Ardeval::qnvUpdatedRenderable_RotationalFieldInstance::RestoreSavedState", what));
    };
    // Masks are indexed by nail number, so a wrong length would read past the end or leave nails
    // unmarked. Without a field they are not checked.
    if (loaded != nullptr &&
        (orthoMask.size() != static_cast<std::size_t>(loaded->radialNails->GetCount()) ||
         parallelMask.size() != static_cast<std::size_t>(loaded->axialNails->GetCount())))
        refuse(L"change masks do not match the turning-field");
    if (stock->IsInitialized())
    {
        // Builds the marks for the stock's present grid, so that the saved ones are compared with
        // the size needed now.
        GetSubVolumeMarks();
        if (state.subVolumeMarks.size() != subVolumeMarks->elements.size())
            refuse(L"sub-volume marks do not match the stock's grid");
    }
    if (loaded != nullptr)
    {
        // Checks the axis before anything is replaced.
        InitializeFieldAdapters(state.turningAxis);
    }
    else
    {
        views.reset();
        orthoFirstSliceFlags = SliceFlagSource();
        orthoSecondSliceFlags = SliceFlagSource();
    }
    QueueRendererGroups();
    renderer.reset();
    field = std::move(loaded);
    refineFactor = fixedRefineFactor > 0 ? fixedRefineFactor : 1;
    turningAxis = state.turningAxis;
    needsUpdate = state.needsUpdate;
    rotationalChangesPending = state.rotationalChangesPending;
    changedOrthoNails = std::move(orthoMask);
    changedParallelNails = std::move(parallelMask);
    if (stock->IsInitialized())
    {
        const std::lock_guard<std::mutex> hold(marksLock);
        subVolumeMarks->elements = state.subVolumeMarks;
    }
}

void qnvUpdatedRenderable_RotationalFieldInstance::MarkAllChanged()
{
    SetAllNailsChanged(true);
    rotationalChangesPending = true;
}

void qnvUpdatedRenderable_RotationalFieldInstance::MarkWholeFieldChanged()
{
    if (field == nullptr)
        return;
    // The nails' group tables and the masks of this class are separate records. Both are set here,
    // whereas MarkAllChanged touches the masks and the pending flag alone.
    for (qnvTDexelField1d* nails : {field->radialNails.get(), field->axialNails.get()})
        nails->groupTable->MarkAllChanged();
    MarkAllChanged();
}

void qnvUpdatedRenderable_RotationalFieldInstance::SetAllNailsChanged(bool value)
{
    std::fill(changedOrthoNails.begin(), changedOrthoNails.end(), value);
    std::fill(changedParallelNails.begin(), changedParallelNails.end(), value);
}

// ---------------------------------------------------------------- the transfers

bool qnvUpdatedRenderable_RotationalFieldInstance::ApplyRotationalChangesTo3d(qnvRotationalField& target)
{
    // Writes turning changes into the stock with the axis the field was built for. False means
    // that the stock was not altered, either because nothing was pending or because the passes
    // found nothing to do.
    if (!rotationalChangesPending)
        return false;
    QNV_DEBUG_LINE(L"Converting from milling to turning");
    const TransferScope scope(inTransfer);
    if (views == nullptr)
        throw misc::qnException(0, L"Field-adapters not initialized in "
                                   L"qnvUpdatedRenderable_RotationalFieldInstance::ApplyRotationalChangesTo3d!");
    target.HealIfEnabled();
    const float tolerance = stock->GetTolerance();
    if (!stock->IsAllDirections())
        throw misc::qnException(0, L"Cannot convert turning to non-ortho workpiece in "
                                   L"qnvUpdatedRenderable_RotationalFieldInstance::ApplyRotationalChangesTo3d!");
    const std::int32_t a = turningAxis;
    CheckAxis(a);
    const auto single = [&](int d) { return stock->GetSurface(d).GetIntersectionStructures().GetSingle(); };
    // The same directions as in InitializeFieldAdapters: the two across the axis for the ortho
    // nails, then the axis itself for the parallel ones.
    qnvTransferAdapters adapters =
        qnvTransferAdapters::Create(*stock, a, single((a + 2) % 3), single((a + 1) % 3), single(a));

    qnPerformanceTimer timer;
    timer.Start();
    bool first = false, second = false, parallel = false;
    // Both ortho passes read the same mask, so it may be cleared only after the second one. The
    // parallel pass takes no mask and works from both nail sets.
    SubtractInvertedRotational_From3d_YorZNails(first, *target.radialNails, adapters.orthoFirst, tolerance,
                                                changedOrthoNails);
    SubtractInvertedRotational_From3d_YorZNails(second, *target.radialNails, adapters.orthoSecond, tolerance,
                                                changedOrthoNails);
    LogSeconds(L"ortho nails needed: ", timer.GetElapsed(), L" s");
    timer.Start();
    SubtractInvertedRotational_From3d_XNails(parallel, *target.radialNails, *target.axialNails, adapters.parallel,
                                             tolerance);
    LogSeconds(L"parallel nails needed: ", timer.GetElapsed(), L" s");
    const bool changed = first || second || parallel;

    rotationalChangesPending = false;
    // Read before the next line clears the masks, because the axial extent of the box is derived
    // from them.
    const cadcam::qn2dBoundingBox<float> box = GetChangedProfileBox();
    SetAllNailsChanged(false);
    SetAllSubVolumeMarks(false);
    cadcam::qn3dBoundingBox<float> revolved;
    // If no ortho nail was marked, this box stays uninitialised, and a change found by the passes
    // then invalidates the stock's full range instead.
    if (!IsEmpty(box))
        revolved = qnvTurningTransformations::GetRevolvedBoundingBox(box, a);
    // What milling reads of the written nails (groups, volumes, render
    // bookkeeping) is out of date there; the rotational field is not.
    if (changed)
        stock->InvalidateTurnedRegion(revolved.IsInitialized() ? revolved : stock->GetFullRangeBox());
    for (qnvTDexelField1d* nails : {target.radialNails.get(), target.axialNails.get()})
        for (std::int32_t k = 0; k < nails->GetCount(); ++k)
            for (qnvSurfaceElement& e : nails->GetNail(k))
                e.vertexData.flag1 = 0;
    // The space goes out as a box in stock coordinates with an empty profile, while UpdateField
    // reports the other way round, with a profile and no box.
    ReportChangedSpace(revolved, EmptyProfileBox(), 0);
    return changed;
}

void qnvUpdatedRenderable_RotationalFieldInstance::UpdateField(qnvRotationalField& target, bool flushPendingCuts)
{
    // Brings the field up to date from the stock in one of two ways: a simple conversion of the
    // whole field, or a full one limited to changed slices and axial ranges. If the simple one
    // fails, the full one runs over the whole axis.
    QNV_DEBUG_LINE(L"Converting from turning to milling");
    const TransferScope scope(inTransfer);
    if (views == nullptr)
        throw misc::qnException(
            0, L"Field-adapter not initialized in qnvUpdatedRenderable_RotationalFieldInstance::UpdateField!");
    // The field's own changes go to the stock first, since the conversion below rebuilds nails
    // from the stock and would overwrite them.
    ApplyRotationalChangesTo3d(target);
    qnPerformanceTimer timer;
    timer.Start();
    // The flush can call back into SyncRotationalChangesTo3d, which returns at once because the
    // transfer flag is set.
    if (flushPendingCuts)
        stock->FlushPendingCuts();
    // Refreshed after the flush, as the pending cuts may have changed the shape of the stock.
    spindleState.RefreshStockIsRotational(*stock);
    const bool simple = HasCentralNailLine(views->orthoFirstView.second) && spindleState.stockIsRotational;
    bool done = false;
    bool wholeAxis = false;
    // The simple conversion is tried when both tests above hold or when the full one is switched
    // off. A refine factor other than 1 rules it out in either case.
    if ((simple || !EngineSettings().m_FullRotationalConversion.value) && refineFactor == 1)
    {
        target.ClearNails();
        // Both run, whatever the first answers.
        const bool radial = qnvConvert3dToRotational::SimpleUpdate(views->orthoFirstView, *target.radialNails);
        const bool axial = qnvConvert3dToRotational::SimpleUpdate(views->parallelSwappedView, *target.axialNails);
        if (radial && axial)
        {
            LogSeconds(L"Rot-update (simple) needed ", timer.GetElapsed(), L"s");
            done = true;
        }
        else
        {
            QNV_DEBUG_LINE(L"Rot-update (simple) failed.");
            // Both fields are empty now: every slice is rebuilt, not only the changed ones.
            SetSliceFlags(true);
            wholeAxis = true;
        }
    }
    if (!done)
    {
        // This path reads the stock's nails as they stand, so an unhealed stock is healed first
        // where the setting allows it.
        if (!stock->IsHealed() && EngineSettings().m_Heal.value)
        {
            QNV_DEBUG_LINE(
                L"Warning: stock was never drawn, healing whole field to ensure proper mill->turn conversion!");
            stock->HealStock(false, nullptr);
        }
        qnIProgressHandlerBase* progress = stock->GetProgressHandler();
        std::set<int> emptied;
        const auto flags = [&](const SliceFlagSource& s)
        { return stock->GetSurface(s.direction).GetChangedFlags(s.gridAxis); };
        qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(flags(orthoFirstSliceFlags), emptied,
                                                                   views->orthoFirstView, views->orthoSecondView,
                                                                   *target.radialNails, progress);
        // The same work with the roles of the two ortho views exchanged and their swapped forms
        // used; it adds to the radial nails that the first pass has already filled.
        qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(
            flags(orthoSecondSliceFlags), emptied, views->orthoSecondSwappedView, views->orthoFirstSwappedView,
            *target.radialNails, progress);
        LogSeconds(L"Rot-update-ortho needed ", timer.GetElapsed(), L"s");
        timer.Start();
        std::vector<RangeF> ranges;
        // The marks describe changes since the last conversion, which is no longer enough once the
        // simple attempt has cleared the nails.
        if (wholeAxis)
            ranges.push_back(RangeF(-kWholeAxis, kWholeAxis));
        else
            CollectChangedAxialRanges(GetSubVolumeMarks(), turningAxis, ranges);
        // The stock's box serves the debug drawing alone, which needs finite ends for a whole-axis
        // range.
        qnvWorkpiece::Point lo, hi;
        stock->GetStockBoundingBox(lo, hi);
        DrawConversionRanges(ranges, turningAxis, cadcam::qn3dBoundingBox<float>(lo, hi));
        qnvConvert3dToRotational::Reconstruct_ParallelDexels(ranges, reconstructionStore, views->parallelView,
                                                             views->orthoFirstView, views->orthoSecondView, target,
                                                             refineFactor, conversionPoints, progress);
        LogSeconds(L"Rot-update-parallel needed ", timer.GetElapsed(), L"s");
    }
    // The change records are cleared after the conversion is through. If it throws before this
    // point, needsUpdate keeps its value and a later call converts again.
    SetAllSubVolumeMarks(false);
    SetSliceFlags(false);
    needsUpdate = false;
    rotationalChangesPending = false;
    if (renderer != nullptr)
        renderer->InvalidateAll();
    // Done for both conversion paths, and before the profile box is reported to the chunk
    // detection.
    ClipBelowTheAxis(target);
    ReportChangedSpace(cadcam::qn3dBoundingBox<float>(), target.profileBox, turningAxis);
}

void qnvUpdatedRenderable_RotationalFieldInstance::ReportChangedSpace(const cadcam::qn3dBoundingBox<float>& box,
                                                                      const cadcam::qn2dBoundingBox<float>& profile,
                                                                      std::int32_t axis)
{
    // Puts one change into both forms the region knows, a box in stock coordinates and a profile
    // with its axis. Callers fill one of them and pass an empty value for the other.
    qnvStockChangeRegion region;
    region.AddBox(box);
    region.rotationalMin[0] = profile.min.x;
    region.rotationalMin[1] = profile.min.y;
    region.rotationalMax[0] = profile.max.x;
    region.rotationalMax[1] = profile.max.y;
    region.turningAxis = axis;
    stock->GetChunkDetection().InvalidateSpace(region);
}

cadcam::qn2dBoundingBox<float> qnvUpdatedRenderable_RotationalFieldInstance::GetChangedProfileBox() const
{
    const auto first = std::find(changedOrthoNails.begin(), changedOrthoNails.end(), true);
    if (field == nullptr || first == changedOrthoNails.end())
        return EmptyProfileBox();
    const auto last = std::find(changedOrthoNails.rbegin(), changedOrthoNails.rend(), true);
    const float g = static_cast<float>(first - changedOrthoNails.begin());
    // Turns the reverse iterator into an index: in a mask of six with entries 2 and 4 set, rend()
    // - last is 5, so m is 4.
    const float m = static_cast<float>(changedOrthoNails.rend() - last - 1);
    const Scaling& s = field->radialNails->scaling;
    // The upper end lies one spacing beyond the last changed nail: origin 0, spacing 0.5 and nails
    // 2 to 4 give 1.0 to 2.5. Unmarked nails in between are covered too, and the radial extent is
    // that of the whole field.
    const float a = s.origin + s.spacing * g, b = s.origin + s.spacing * (m + 1.0f);
    cadcam::qn2dBoundingBox<float> box;
    box.min.Set(std::min(a, b), field->profileBox.min.y);
    box.max.Set(std::max(a, b), field->profileBox.max.y);
    return box;
}

// ---------------------------------------------------------------- changed axial ranges

void qnvUpdatedRenderable_RotationalFieldInstance::CollectChangedAxialRanges(const qnvSubVolumeMarks& marks,
                                                                            std::int32_t axis,
                                                                            std::vector<RangeF>& ranges)
{
    // Turns the marks into ranges along the turning axis. A slab is the layer of sub-volumes that
    // share one index along the axis, and a single mark anywhere in it makes the whole slab count
    // as changed.
    ranges.clear();
    CheckAxis(axis);
    // The turning axis first, then the two across it.
    const int order[3] = {axis, (axis + 1) % 3, (axis + 2) % 3};
    const SubVolumeAxis& along = marks.axes.Get(order[0]);
    const std::int32_t slabs = along.count;
    const std::int32_t n1 = marks.axes.Get(order[1]).count, n2 = marks.axes.Get(order[2]).count;
    const float k = static_cast<float>(along.edge), s = along.scaling.spacing, o = along.scaling.origin;
    bool all = true;
    for (std::int32_t i = 0; i < slabs; ++i)
    {
        bool changed = false;
        for (std::int32_t u = 0; u < n1 && !changed; ++u)
            for (std::int32_t v = 0; v < n2 && !changed; ++v)
            {
                // The loops run in the order axis, then across; c puts the indices back into x, y,
                // z order for the lookup.
                std::int32_t c[3];
                c[order[0]] = i;
                c[order[1]] = u;
                c[order[2]] = v;
                changed = marks(c[0], c[1], c[2]) != 0;
            }
        all = all && changed;
        if (changed)
        {
            // The margin of 1.1 spacings reaches past the neighbouring nail on either side. With
            // origin 0, spacing 0.5 and edge 16, slab 2 gives 15.45 to 24.55 and slab 3 starts at
            // 23.45, so adjoining slabs overlap and are merged.
            const float fi = static_cast<float>(i);
            AddAxialRange(ranges, o + fi * k * s - 1.1f * s, o + (fi * k + k) * s + 1.1f * s);
        }
    }
    // With every slab changed, the sentinel replaces the merged range, so that nothing beyond the
    // grid's ends is left out. A grid without slabs is treated the same.
    if (all || slabs <= 0)
    {
        ranges.clear();
        ranges.push_back(RangeF(-kWholeAxis, kWholeAxis));
    }
}

// Relies on ranges arriving in ascending order, since it compares with the last one only. Touching
// ranges are joined, and a range with min above max is dropped.
void qnvUpdatedRenderable_RotationalFieldInstance::AddAxialRange(std::vector<RangeF>& ranges, float min, float max)
{
    if (min > max)
        return;
    if (!ranges.empty() && min <= ranges.back().end)
    {
        ranges.back().begin = std::min(ranges.back().begin, min);
        ranges.back().end = std::max(ranges.back().end, max);
        return;
    }
    ranges.push_back(RangeF(min, max));
}

void qnvUpdatedRenderable_RotationalFieldInstance::DrawConversionRanges(const std::vector<RangeF>& ranges,
                                                                       std::int32_t axis,
                                                                       const cadcam::qn3dBoundingBox<float>& stockBox)
{
    if (!EngineSettings().m_RotationalConversionView.value)
        return;
    if (axis < 0 || axis > 2)
        throw qncadcamException(2250);
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"Conv", 0);
    // The group is emptied first, so it shows the ranges of the latest conversion and not a pile
    // of earlier ones.
    group.Clear();
    group.SetColor(1.0f, 1.0f, 0.0f).SetAlpha(1.0f);
    const auto point = [axis](float t)
    {
        cadcam::qnTPoint3d<float> p(0.0f, 0.0f, 0.0f);
        (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = t;
        return p;
    };
    const auto component = [axis](const cadcam::qnTPoint3d<float>& p)
    { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
    // The sentinel ends are far too large to draw, so the line runs over the stock's extent along
    // the axis instead.
    if (!ranges.empty() && ranges.front().begin == -kWholeAxis && ranges.front().end == kWholeAxis)
    {
        group.AddLine(point(component(stockBox.min)), point(component(stockBox.max)));
        return;
    }
    for (const RangeF& r : ranges)
        group.AddLine(point(r.begin), point(r.end));
}

// ---------------------------------------------------------------- sub-volume marks

const qnvSubVolumeMarks& qnvUpdatedRenderable_RotationalFieldInstance::GetSubVolumeMarks()
{
    // Gives the marks for the stock's present grid and builds them anew when the scaling or the
    // sub-volume size has changed. The lock is released on return, so those who read or write
    // elements through the members take it again.
    Scaling s[3];
    stock->GetFieldScaling(s[0], s[1], s[2]);
    const std::int32_t edge = stock->GetRenderManager().GetSubVolumeSize();
    const std::lock_guard<std::mutex> hold(marksLock);
    // A sub-volume size below 1 is compared as 1.
    if (subVolumeMarks == nullptr || subVolumeMarks->axes.Get(0).edge != std::max(edge, 1) ||
        !(subVolumeMarks->fieldScalings.Get(0) == s[0]) || !(subVolumeMarks->fieldScalings.Get(1) == s[1]) ||
        !(subVolumeMarks->fieldScalings.Get(2) == s[2]))
        // A new grid: nothing is known of what changed.
        subVolumeMarks = std::make_unique<qnvSubVolumeMarks>(s[0], s[1], s[2], edge, edge, edge, std::uint8_t(1));
    return *subVolumeMarks;
}

// Records where the stock was changed, for the next conversion. It sets marks but not needsUpdate,
// so marking alone does not start an update.
void qnvUpdatedRenderable_RotationalFieldInstance::MarkSubVolumesInBox(const cadcam::qn3dBoundingBox<float>& box)
{
    // A stock not set up has no grid to mark.
    if (!box.IsInitialized() || !stock->IsInitialized())
        return;
    GetSubVolumeMarks();
    const std::lock_guard<std::mutex> hold(marksLock);
    const SubVolumeRange r = subVolumeMarks->GetSubVolumeRangeForBox(box.min, box.max);
    // The upper bounds are exclusive. Marks already set stay set, so several boxes add up until a
    // transfer clears them.
    for (std::int32_t z = r.lo[2]; z < r.hi[2]; ++z)
        for (std::int32_t y = r.lo[1]; y < r.hi[1]; ++y)
            for (std::int32_t x = r.lo[0]; x < r.hi[0]; ++x)
                (*subVolumeMarks)(x, y, z) = 1;
}

// True makes the next full conversion cover the whole axis, false says that stock and field agree.
// Without a grid there is nothing to set.
void qnvUpdatedRenderable_RotationalFieldInstance::SetAllSubVolumeMarks(bool value)
{
    if (!stock->IsInitialized())
        return;
    GetSubVolumeMarks();
    const std::lock_guard<std::mutex> hold(marksLock);
    std::fill(subVolumeMarks->elements.begin(), subVolumeMarks->elements.end(), std::uint8_t(value ? 1 : 0));
}

// ---------------------------------------------------------------- rendering

void qnvUpdatedRenderable_RotationalFieldInstance::NotifyRendererOfChange(
    const cadcam::qn2dBoundingBox<float>& profileBox)
{
    if (renderer != nullptr)
        renderer->InvalidateBox(profileBox);
}

void qnvUpdatedRenderable_RotationalFieldInstance::InvalidateRenderer()
{
    if (renderer != nullptr)
        renderer->InvalidateAll();
}

// With a target the groups are deleted at once, without one they are queued for later. The next
// Render builds a new renderer.
void qnvUpdatedRenderable_RotationalFieldInstance::ReleaseRenderer(ArdevalUtil::qnvAbstractRendererBase* target)
{
    if (renderer == nullptr)
        return;
    if (target != nullptr)
        renderer->DeleteGroups(*target);
    else
        QueueRendererGroups();
    renderer.reset();
}

// Queued as visibility changes in the group list. Without a renderer the request is dropped and
// not kept for one built later.
void qnvUpdatedRenderable_RotationalFieldInstance::SetRenderGroupsVisible(bool visible)
{
    if (renderer != nullptr && !renderGroupList.IsNull())
        renderer->SetGroupsVisible(renderGroupList->visibilityChanges, visible);
}

// Converts first, so that what is drawn matches the stock, pending cuts included if the field was
// out of date. The renderer is built on first use and kept until the field or the edge threshold
// changes.
void qnvUpdatedRenderable_RotationalFieldInstance::Render(qnvVertexDataVisualizer* visualiser, float edgeValue,
                                                          ArdevalUtil::qnvAbstractRendererBase* target,
                                                          const RenderOptions::RenderOptions* options)
{
    qnvRotationalField& f = GetOrCreateField();
    if (needsUpdate)
        UpdateField(f, true);
    // GL immediate mode: only where a context is current.
    if (EngineSettings().m_RotationalDebugView.value && GL::HasCurrentContext())
    {
        GL::ScopedLock lock;
        qnvRotationalFieldDebugView(f, turningAxis).Draw();
    }
    // The threshold is fixed when a renderer is constructed, so a new value needs a new renderer;
    // differences up to 1e-6 are ignored.
    if (renderer != nullptr && std::fabs(edgeValue - renderer->GetEdgeThreshold()) > 1e-6f)
        ReleaseRenderer(target);
    if (renderer == nullptr)
    {
        // Crosswise again: there is one radial nail for each axial position, so their number is
        // the axial resolution. 2400 by 300 nails give max(240, 1, 30) = 240, and a field of 8 by
        // 5 gives the lower limit 1.
        const std::int32_t axial = f.radialNails->GetCount(), radial = f.axialNails->GetCount();
        renderer = std::make_unique<qnvRotationalFieldRenderer>(
            f, std::max(std::max(axial / 10, 1), radial / 10), turningAxis, edgeValue,
            static_cast<ArdevalUtil::qnGLResourceManager*>(renderContext), 48);
    }
    // Set on each call and not at construction, so a changed flag takes effect without a new
    // renderer.
    renderer->packedColors = renderFlag;
    const RenderOptions::RenderOptions none;
    if (visualiser != nullptr)
        renderer->Render(*visualiser, target, options != nullptr ? *options : none);
    else
        renderer->Render(target, options != nullptr ? *options : none);
    if (EngineSettings().m_RotationalConversionView.value)
        DrawConversionPoints();
}

void qnvUpdatedRenderable_RotationalFieldInstance::DrawConversionPoints() const
{
    // Immediate mode needs a current context, and the spacings used below come from the field.
    if (!GL::HasCurrentContext() || field == nullptr)
        return;
    GL::ScopedLock lock;
    // Matrix and attributes are saved here and restored in reverse order at the end, as the
    // rotation and the line and point settings must not leak into later drawing.
    GL::glPushMatrix();
    // Lighting, point and line state.
    GL::glPushAttrib(0x46);
    qnvTurningTransformations::GLTransform_To_TurningAxisIsXSystem(turningAxis);
    GL::glDisable(GL::GL_LIGHTING);
    GL::glPointSize(4.0f);
    GL::glColor3f(1.0f, 1.0f, 0.0f);
    GL::glBegin(GL::GL_POINTS);
    for (const qnvCollectedPoint& p : conversionPoints)
        GL::glVertex3f(p.x, p.r, 0.0f);
    GL::glEnd();
    // The finer of the two spacings sets the size of the symbols, so that they stay smaller than a
    // grid cell.
    const float l = std::min(field->radialNails->scaling.spacing, field->axialNails->scaling.spacing);
    GL::glLineWidth(1.0f);
    for (const qnvCollectedPoint& p : conversionPoints)
    {
        const float n2 = p.normal[0] * p.normal[0] + p.normal[1] * p.normal[1];
        if (n2 != 0.0f)
        {
            // Scales the normal to 0.3 of a spacing whatever its length: normal (3, 4) with l =
            // 0.5 gives f = 0.03 and an offset of (0.09, 0.12), which is 0.15 long.
            const float f = 0.3f * l / std::sqrt(n2);
            GL::glBegin(GL::GL_LINES);
            GL::glVertex3f(p.x, p.r, 0.0f);
            GL::glVertex3f(p.x + f * p.normal[0], p.r + f * p.normal[1], 0.0f);
            GL::glEnd();
            continue;
        }
        // A point without a normal has no direction to show. It gets a thick line across the
        // profile plane in another colour, after which width and colour are set back for the next
        // point.
        GL::glColor3f(0.0f, 1.0f, 1.0f);
        // Line width may not be changed between glBegin and glEnd, which is why these lines get a
        // pair of their own.
        GL::glLineWidth(5.0f);
        GL::glBegin(GL::GL_LINES);
        GL::glVertex3f(p.x, p.r, -l);
        GL::glVertex3f(p.x, p.r, l);
        GL::glEnd();
        GL::glLineWidth(1.0f);
        GL::glColor3f(1.0f, 1.0f, 0.0f);
    }
    if (views != nullptr)
    {
        const qnvDexelFieldView& p = views->parallelView;
        GL::glColor3f(0.0f, 0.5f, 0.0f);
        GL::glBegin(GL::GL_LINES);
        for (int j = 0; j < p.second.count; ++j)
            for (int i = 0; i < p.first.count; ++i)
            {
                const float u = p.first.origin + float(i) * p.first.spacing;
                const float v = p.second.origin + float(j) * p.second.spacing;
                // Each stock nail along the axis is drawn in the profile plane at its distance
                // from the axis: u = 3 and v = 4 land at radius 5. Nails at equal distance fall on
                // one another.
                const float radius = std::sqrt(u * u + v * v);
                const qnvSurfaceElementList& nail = qnvDexelFieldView::GetDexelListOrThrow(p, i, j);
                // One line for each interval of material, from its first surface to its second.
                for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
                {
                    GL::glVertex3f(p.baseOffset + nail[k].height, radius, 0.0f);
                    GL::glVertex3f(p.baseOffset + nail[k + 1].height, radius, 0.0f);
                }
            }
        GL::glEnd();
    }
    GL::glPopAttrib();
    GL::glPopMatrix();
}
} // namespace Ardeval
