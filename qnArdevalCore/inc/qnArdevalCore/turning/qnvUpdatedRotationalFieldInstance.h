#pragma once
// The rotational (turning) model of a three-direction stock, kept in step
// with its three list surfaces. Every such stock holds one instance. The
// field is built on demand for the turning spindle's rotary axis, filled
// from the whole milling model; afterwards the two models are reconciled
// lazily:
//   - a milling change (the stock's InvalidateRegion) sets needsUpdate; the
//     next turning use converts the milling model into the field
//     (UpdateField: the central-plane copy or the unification of the ortho
//     nails and the reconstruction of the parallel ones over the changed
//     axial ranges);
//   - a turning cut sets changed-nail bits and, after the move,
//     rotationalChangesPending; before milling code reads the stock the
//     turning changes are written back into the three list surfaces
//     (ApplyRotationalChangesTo3d).
// The axis is followed lazily too: the next use after the rotary axis
// changed applies what is pending with the old axis' adapters, then builds a
// field for the new axis.
//
// The instance also keeps, per render sub-volume of the stock (the grid of
// the render manager: "SubVolumeSize" or 32 nails), whether milling changed
// it since the last transfer; the full conversion reconstructs the parallel
// nails only over the axial slabs of marked sub-volumes.
//
// Engine thread only, under the engine lock; the conversions fork their own
// parallel regions. Errors are misc::qnException.
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/turning/qnvConvert3dToRotational.h>
#include <qnArdevalCore/turning/qnvUpdatebleTurningField.h>

#include <qnArdevalGeom/RangeF.h>

#include <misc/qnAutoPointer.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ArdevalUtil
{
class qnvAbstractRendererBase;
}
namespace RenderOptions
{
struct RenderOptions;
}

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvRotationalField;
class qnvRotationalFieldRenderer;
class qnvVertexDataVisualizer;
struct qnvDeferredRenderOperations;

// One changed mark per render sub-volume (x fastest).
using qnvSubVolumeMarks = qnvFieldSubVolumes<std::uint8_t>;

class qnvUpdatedRenderable_RotationalFieldInstance final : public qnvUpdatebleTurningField
{
public:
    explicit qnvUpdatedRenderable_RotationalFieldInstance(qnvExtFieldWorkpiece* stock);
    ~qnvUpdatedRenderable_RotationalFieldInstance() override;
    qnvUpdatedRenderable_RotationalFieldInstance(const qnvUpdatedRenderable_RotationalFieldInstance&) = delete;
    qnvUpdatedRenderable_RotationalFieldInstance& operator=(const qnvUpdatedRenderable_RotationalFieldInstance&) =
        delete;

    // A field exists, no update is due and it was built for the axis.
    bool IsUpToDate(std::int32_t turningAxis) override;
    // Released first when the spindle's axis differs; created when missing.
    qnvRotationalField& GetOrCreateField() override;
    std::int32_t GetTurningAxis() const override { return turningAxis; }
    qnvRotationalField& GetUpdatedField() override { return GetUpdatedField(true); }
    qnvRotationalField& GetUpdatedField(bool flushPendingCuts);
    std::vector<bool>& GetChangedOrthoNails() override { return changedOrthoNails; }
    std::vector<bool>& GetChangedParallelNails() override { return changedParallelNails; }

    // Without a field: misc::qnException "Ardeval::qnvUpdatedRenderable_
    // RotationalFieldInstance::GetField: Cannot return non-existing
    // turning-field!" (GetFieldUnsafe naming itself).
    qnvRotationalField& GetField();
    qnvRotationalField& GetFieldUnsafe();
    bool HasField() const { return field != nullptr; }

    // A stock without all three nail directions throws "Cannot create
    // rotational field for 5x-legacy model in qnvUpdatedRenderable_
    // RotationalFieldInstance::CreateField!" and keeps its field.
    void CreateField(std::int32_t axis);
    // The six views and the two slice-flag vectors of the axis; every slice
    // flag along the axis set. Another axis throws "Unknown turning-axis in
    // qnvTurningTransformations::Transform_To_TurningAxisIsX_System!".
    void InitializeFieldAdapters(std::int32_t axis);
    void ReleaseField();
    // Pending turning changes into the milling model; true when a nail of
    // the stock changed. Without a field false, nothing created.
    bool SyncRotationalChangesTo3d();
    // The two transfers.
    bool ApplyRotationalChangesTo3d(qnvRotationalField& target);
    void UpdateField(qnvRotationalField& target, bool flushPendingCuts);
    // The axial range of the first to the last changed radial nail and the
    // field's radial extent; the empty box without a changed bit.
    cadcam::qn2dBoundingBox<float> GetChangedProfileBox() const;

    // Every changed-nail bit set and turning changes pending (after a
    // wholesale change of the field).
    void MarkAllChanged();
    // After nails of the field were edited in place: every group of both
    // 1-D fields stale, every changed-nail bit set and the changes pending
    // for the milling model. Without a field nothing happens.
    void MarkWholeFieldChanged();
    void SetAllNailsChanged(bool value);
    void SetNeedsUpdate() { needsUpdate = true; }
    void SetRotationalChangesPending() { rotationalChangesPending = true; }
    bool NeedsUpdate() const { return needsUpdate; }
    bool AreRotationalChangesPending() const { return rotationalChangesPending; }
    std::int32_t GetRefineFactor() const { return refineFactor; }
    // A factor > 0 divides the radial grid of every field created from now
    // on, whatever the setting asks: a scratch stock's field then lies on
    // the radial lines of the field it is mapped onto. 0 chooses anew.
    void SetFixedRefineFactor(std::int32_t factor) { fixedRefineFactor = factor; }
    qnvExtFieldWorkpiece& GetStock() const { return *stock; }

    // The views of the current axis; null before InitializeFieldAdapters and after ReleaseField.
    const qnvRotationalConversionViews* GetViews() const { return views.get(); }
    // The two slice-flag vectors along the turning axis as (direction of
    // the surface, its grid axis 0 or 1), or (-1, -1) without adapters.
    struct SliceFlagSource
    {
        int direction = -1;
        int gridAxis = -1;
    };
    SliceFlagSource GetOrthoFirstSliceFlags() const { return orthoFirstSliceFlags; }
    SliceFlagSource GetOrthoSecondSliceFlags() const { return orthoSecondSliceFlags; }

    // The changed marks of the stock's render sub-volumes (the grid is laid
    // anew, all marked, when the stock's grid or the edge changed).
    void MarkSubVolumesInBox(const cadcam::qn3dBoundingBox<float>& box);
    void SetAllSubVolumeMarks(bool value);
    const qnvSubVolumeMarks& GetSubVolumeMarks();

    // Rendering of the field while the spindle is on.
    void NotifyRendererOfChange(const cadcam::qn2dBoundingBox<float>& profileBox);
    void InvalidateRenderer();
    void ReleaseRenderer(ArdevalUtil::qnvAbstractRendererBase* target);
    // The renderer is made on first use (edge max(max(axial / 10, 1),
    // radial / 10) nails, 48 angle steps) and anew when the edge value moved
    // by more than 1e-6; without a target it draws into its own GL target.
    // Null options are the defaults.
    void Render(qnvVertexDataVisualizer* visualiser, float edgeValue, ArdevalUtil::qnvAbstractRendererBase* target,
                const RenderOptions::RenderOptions* options);
    void SetRenderGroupList(const misc::qnAutoPointer<qnvDeferredRenderOperations>& list) { renderGroupList = list; }
    void SetRenderGroupsVisible(bool visible);
    void SetRenderFlag(bool flag) { renderFlag = flag; }
    void SetRenderContext(void* context) { renderContext = context; }
    bool HasRenderer() const { return renderer != nullptr; }
    const qnvRotationalFieldRenderer* GetRenderer() const { return renderer.get(); }
    // Points, normals and the parallel nails' intervals of the last
    // reconstruction, immediate-mode GL in the turning plane.
    void DrawConversionPoints() const;
    const std::vector<qnvCollectedPoint>& GetConversionPoints() const { return conversionPoints; }

    // What a saved stock keeps of the instance beside its field, its two
    // change masks and the spindle state.
    struct SavedState
    {
        bool needsUpdate = false;
        bool rotationalChangesPending = false;
        // The axis the field was built for.
        std::int32_t turningAxis = 0;
        // The sub-volume marks, x fastest; empty when the stock has no grid.
        std::vector<std::uint8_t> subVolumeMarks;
    };
    SavedState GetSavedState();
    // Takes a loaded field (may be null) over with the adapters of the
    // state's axis, no renderer and the refine factor a new field would get.
    // Masks whose sizes differ from the field's nail counts, or marks whose
    // count differs from the stock's grid, throw misc::qnException before
    // anything changes (marks of another count are refused, not guessed).
    void RestoreSavedState(std::unique_ptr<qnvRotationalField> loaded, const SavedState& state,
                           std::vector<bool> orthoMask, std::vector<bool> parallelMask);

    qnvTurningSpindleState spindleState;

    // The changed axial ranges of the full conversion: per slab of sub-volumes
    // along the axis with a marked one, its nail range widened by 1.1
    // spacings on each side, merged; every slab (or none) marked gives the
    // whole axis (-3.4028235e38, 3.4028235e38).
    static void CollectChangedAxialRanges(const qnvSubVolumeMarks& marks, std::int32_t axis,
                                          std::vector<RangeF>& ranges);
    // Ignores min > max; merges with the last range when they overlap or touch.
    static void AddAxialRange(std::vector<RangeF>& ranges, float min, float max);
    // With "RotationalConversionView": the ranges as lines on the axis in
    // the debug-draw group "Conv", yellow. An axis above 2 throws
    // qncadcamException 2250.
    static void DrawConversionRanges(const std::vector<RangeF>& ranges, std::int32_t axis,
                                     const cadcam::qn3dBoundingBox<float>& stockBox);

private:
    void CreateRotationalField();
    void QueueRendererGroups();
    void ReportChangedSpace(const cadcam::qn3dBoundingBox<float>& box, const cadcam::qn2dBoundingBox<float>& profile,
                            std::int32_t axis);
    void SetSliceFlags(bool value);

    std::unique_ptr<qnvRotationalConversionViews> views;
    SliceFlagSource orthoSecondSliceFlags;
    SliceFlagSource orthoFirstSliceFlags;
    std::unique_ptr<qnvRotationalField> field;
    std::unique_ptr<qnvRotationalFieldRenderer> renderer;
    bool needsUpdate = false;
    bool rotationalChangesPending = false;
    std::int32_t turningAxis = 0;
    std::vector<bool> changedOrthoNails;
    std::vector<bool> changedParallelNails;
    std::vector<qnvCollectedPoint> conversionPoints;
    qnvExtFieldWorkpiece* stock = nullptr;
    misc::qnAutoPointer<qnvDeferredRenderOperations> renderGroupList;
    qnvCollectedPointMap reconstructionStore;
    std::int32_t refineFactor = 1;
    std::int32_t fixedRefineFactor = 0;
    bool renderFlag = false;
    void* renderContext = nullptr;
    std::unique_ptr<qnvSubVolumeMarks> subVolumeMarks;
    std::mutex marksLock;
    bool inTransfer = false;
};
} // namespace Ardeval
