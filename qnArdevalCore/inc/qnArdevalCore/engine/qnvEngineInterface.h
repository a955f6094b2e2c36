#pragma once
// The engine as the library's other parts see it: its members and a few
// services, reached without the public call frame. The operations keep
// their declaration order; other parts refer to them by position.
#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <map>
#include <vector>

class qnDravikArdeval;
class qnDravikArdevalProgressHandler;
class qnDravikArdevalColorScheme;

namespace cadcam
{
template <typename T> class qnTMesh;
template <typename T> class qnTPoint3d;
} // namespace cadcam

namespace RenderOptions
{
struct RenderOptions;
}

// Cutting-result registration: the field scalings the engine writes back.
namespace ArdevalUtil
{
struct qnFieldCoordinateScaling;
}

namespace ArdevalUtil
{
class qnvExperimentalSettings;
}

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
class qnvInitStockGeometry;
class qnvBinRecorder;
class StockRefine;
class qnvSimulationList;
class qnvMoveListView;
class qnvSimulationPlayer;
class qnvMeshCollisionChecker;
class qnvTargetComparisonHandler;
struct qnvTargetSurface;
class qnvParameters;
struct NailCallbackSet;
class qnvStockCallbacks;
class qnvZooming;
class qnvSimulationBookkeeping;
class qnv3DOutput;
struct qnvCuttingResult;
class qnvSimulationData;
struct qnvStockChangeRegion;
struct StockRefinedBox;

// A consumer of stock-derived results recomputes when the counter moved
// past the value it last saw.
struct qnvChangeTracker
{
    std::uint64_t lastSeen = 0;
    const std::uint64_t* counter = nullptr;

    bool IsStale() const { return counter != nullptr && *counter != lastSeen; }
    void MarkSeen()
    {
        if (counter != nullptr)
            lastSeen = *counter;
    }
};

class qnvEngineInterface
{
public:
    using WorkpieceHolder = misc::qnAutoPointer<qnvWorkpiece>;
    using MeshHolder = misc::qnAutoPointer<cadcam::qnTMesh<float>>;

    virtual qnDravikArdeval* GetPublicInterface() = 0;
    virtual const WorkpieceHolder& GetStockHolder() const = 0;
    virtual WorkpieceHolder& GetStockHolder() = 0;
    // Throw "Accessing QN_NULL pointer" without a target comparison handler.
    virtual const std::map<std::int32_t, qnvTargetSurface>& GetTargetSettings() const = 0;
    virtual std::map<std::int32_t, qnvTargetSurface>& GetTargetSettings() = 0;
    virtual const qnvSimulationList* GetSimulationList() const = 0;
    virtual qnvSimulationList* GetSimulationList() = 0;
    virtual const qnvSimulationPlayer* GetSimulationPlayer() const = 0;
    virtual qnvSimulationPlayer* GetSimulationPlayer() = 0;
    virtual const qnvMeshCollisionChecker* GetMeshCollisionChecker() const = 0;
    virtual qnvMeshCollisionChecker* GetMeshCollisionChecker() = 0;
    virtual const misc::qnAutoPointer<qnvTargetComparisonHandler>& GetTargetComparisonHandler() const = 0;
    virtual misc::qnAutoPointer<qnvTargetComparisonHandler>& GetTargetComparisonHandler() = 0;
    virtual const qnvParameters* GetParameters() const = 0;
    virtual qnvParameters* GetParameters() = 0;
    virtual void GetRenderOptions(RenderOptions::RenderOptions& options) = 0;
    // The public SetTarget.
    virtual std::int32_t SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>> target, bool tryToCloseBorders) = 0;
    virtual qnDravikArdevalColorScheme* GetColorScheme(std::int32_t drawMode) = 0;
    virtual void SetMoveID(double moveId) = 0;
    virtual void SetDrawMode(std::int32_t mode) = 0;
    virtual void SetMeshColor(float r, float g, float b, float a) = 0;
    // Forwards to the public operation and returns its answer (0).
    virtual std::int32_t ForceDataModel(std::int32_t model) = 0;
    virtual void OnStockModified(const qnvStockChangeRegion& region, bool notify) = 0;
    virtual bool IsRecording() const = 0;
    // Throws "Accessing QN_NULL pointer" when no recorder is attached.
    virtual qnvBinRecorder* GetRecorder() = 0;
    virtual void GetExperimentalSettings(ArdevalUtil::qnvExperimentalSettings& settings) = 0;
    virtual void SetExperimentalSettings(const ArdevalUtil::qnvExperimentalSettings& settings) = 0;
    virtual void SetProgressHandler(qnDravikArdevalProgressHandler* handler) = 0;
    virtual void SetRenderOptionFlag(bool on) = 0;
    // The geometry is cloned; the corners span the additive workspace (an
    // empty or flat box means none).
    virtual void SetStock(const qnvInitStockGeometry& geometry, float tolerance,
                          const cadcam::qnTPoint3d<float>& additiveFirst,
                          const cadcam::qnTPoint3d<float>& additiveSecond) = 0;
    virtual void AttachWorkpiece(const WorkpieceHolder& stock) = 0;
    virtual MeshHolder& GetMesh(MeshHolder& out, const misc::qnstring& fileName, float tolerance) = 0;
    virtual void SetPrecision(float precision) = 0;
    // No caller is known; kept as a do-nothing slot.
    virtual void ReservedOperation33() = 0;
    virtual bool HasWorkpiece() const = 0;
    // Throws "Velmor: Active workpiece is not initialized!" without a stock.
    virtual qnvWorkpiece* GetWorkpiece() = 0;
    // The stock when it is a three-direction dexel stock, else null.
    virtual qnvExtFieldWorkpiece* GetExtFieldWorkpiece() = 0;
    virtual NailCallbackSet* GetCuttingNailCallback() = 0;
    virtual bool BindWorkpiece(qnvWorkpiece& stock, const qnvStockCallbacks& callbacks) = 0;
    virtual void RefreshWorkpieceLocked(qnvWorkpiece& stock, const qnvStockCallbacks& callbacks) = 0;
    virtual void RefreshWorkpiece(qnvWorkpiece& stock, const qnvStockCallbacks& callbacks) = 0;
    virtual void UpdateAfterStockSet(qnvWorkpiece& stock, const qnvStockCallbacks& callbacks) = 0;
    virtual qnvZooming* GetZooming() = 0;
    virtual qnvChangeTracker* GetChunkChangeTracker() = 0;
    virtual qnvSimulationBookkeeping* GetSimulationBookkeeping() = 0;
    // No caller is known; kept as a do-nothing slot.
    virtual void ReservedOperation45() = 0;
    virtual bool HasWorkpieceBackup() const = 0;
    // On: the constrain area spans the corners; off: it becomes empty.
    // Returns the min corner of the constrain area.
    virtual const float* SetConstrainBox(bool on, const float minCorner[3], const float maxCorner[3]) = 0;
    virtual std::uint64_t* GetStockChangeCounter() = 0;
    virtual WorkpieceHolder& GetWorkpieceBackupHolder() = 0;
    virtual misc::qnAutoPointer<qnv3DOutput>& GetSceneOutputHolder() = 0;
    virtual void CreateWorkpieceBackup() = 0;
    virtual void RestoreWorkpieceBackup() = 0;
    virtual void DropWorkpieceBackup() = 0;
    virtual void ReinitializeStock() = 0;
    virtual std::int32_t GetSelectionMode() = 0;
    virtual std::int32_t GetDrawMode() = 0;
    // Every move again into the current stock; false when the progress handler aborted.
    virtual bool ResimulateAllMoves() = 0;
    virtual float GetCuttingTolerance() = 0;
    // Writes the stock's field scalings (X, Y, Z) and makes the lists (Z, Y, X;
    // each may be null) the destinations of the cutting results of the
    // behaviours whose flag byte (one per byte of flags) is set.
    virtual void SetCuttingResultCallback_And_GetTransformationInfo(
        ArdevalUtil::qnFieldCoordinateScaling* scalings, std::int32_t flags,
        std::vector<qnvCuttingResult>* zResults, std::vector<qnvCuttingResult>* yResults,
        std::vector<qnvCuttingResult>* xResults) = 0;
    virtual StockRefine* GetStockRefine() = 0;
    virtual void PrepareSimulation() = 0;
    virtual void FinishSimulation() = 0;
    virtual void SimulateMoveSimulationList(qnvSimulationData& data) = 0;
    // The public StartAutoRefine and UpdateAutoRefineLayout run through these.
    virtual void StartAutoRefineImpl(std::int32_t delay, const std::vector<StockRefinedBox>& regions) = 0;
    virtual void SetAutoRefineLayout(const std::vector<StockRefinedBox>& regions) = 0;
    // Constant slots; what the value stands for is not settled.
    virtual std::int32_t GetConstant66() const = 0;
    virtual std::int32_t GetConstant67() const = 0;
    virtual qnDravikArdevalColorScheme* GetPrimaryColorScheme() = 0;
    virtual qnDravikArdevalColorScheme* GetDefaultColorScheme() = 0;
    // The exact normal of a cut stock point from the tool swept by its move;
    // the stock's OpenMP threads call it at once. The normal comes in and
    // goes out at unit length: a result >= 0 replaced it, -6 (no hit) and
    // -42 (failed, logged) left it.
    virtual std::int32_t GetEnhancedNormal(qnvMoveListView& moves, std::int32_t moveIndex,
                                           const float (&position)[3], float (&normal)[3]) = 0;

protected:
    ~qnvEngineInterface() = default;
};
} // namespace Ardeval
