#pragma once
// The engine's visual parameters: the settings the public interface exposes
// one by one (precision, tolerances and safety distances, visibility, tool
// and target colours, the draw-mode state, tool behaviour, turning options,
// report limits, experimental settings), the vertex-data visualiser with its
// colour schemes and the colour-scheme views the public interface hands out.
//
// The parameters take no lock of their own. The tolerances, safety distances,
// cutting tolerance and cut-history flag are set without the engine lock
// while the refinement reads them on its own thread: they are relaxed atomics.
//
// Effective values: an engine setting wins over the stored value, which wins
// over a default scaled by the stock's field size. 3e38 is unset.
#include <qnArdevalCore/diagnostics/qnvDebugStatistics.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/rendering/qnvColorScheme.h>

#include <qnArdevalMath/Quaternion.h>

#include <qnArdevalUtil/qnRenderOptions.h>

#include <misc/qnAutoPointer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ArdevalUtil
{
class qnvChunkDetectionHandler;

struct qnvCollisionColorMode
{
    bool collisionColoring = true;
    bool projectedCollisionColor = false;
    bool markCollidingElementsOnly = false;
};

class qnvExperimentalSettings
{
public:
    std::int32_t m_subVolumeSize = 32;
    bool m_eliminateTVertices = false;
    // Degrees: the largest turn of the tool axis between two stamps.
    float m_solidStampingMaxAngle5x = 1.0f;
    // With the tool's largest element radius r, the step angle is also at most this over r.
    float m_solidStampingMaxError = 3e38f;
    bool m_disable2dHoleOptimization = false;
    float m_decimationQuality = 0.0f;
    bool m_targetsFinal = false;
    bool m_fastMeshDecimation = true;
    std::int32_t m_refineFactorParallelNails = 1;
    bool m_suppressRedrawOnWorkpieceDrawModeChange = false;
    bool m_useSweepDist = true;
    std::int32_t m_sweepDistMoveRange = 0;
    bool m_correctStampingRotation = false;
    bool m_contourPointsMustLieOnWorkpieceGrid = false;
    bool m_disableParallelTriangulation = false;
    bool m_enableSharpEdges = true;
    bool m_useTurningToolOctree = false;
};
} // namespace ArdevalUtil

namespace Ardeval
{
class qnvWorkpiece;
class qnvTool;
class qnvVertexDataVisualizer;

struct EffectiveTolerances
{
    float flute;
    float shaft;
    float arbor;
    float holder;
    float rapid;
    float rapidAcceleration;
    // 1e-5 times the stock's field magnitude; 1 without a stock.
    float stock;
};

struct SafetyDistances
{
    float flute;
    float shaft;
    float arbor;
    float holder;
};

struct qnvDisplayToolEntry
{
    misc::qnAutoPointer<qnvTool> tool;
    std::int32_t index = 0;
    MATH::Frame<float> position;
};

// A float read and written without ordering: one aligned load or store.
class qnvRelaxedFloat
{
public:
    qnvRelaxedFloat(float value = 0.0f) : m_value(value) {}
    qnvRelaxedFloat(const qnvRelaxedFloat& other) : m_value(other.Get()) {}
    qnvRelaxedFloat& operator=(const qnvRelaxedFloat& other)
    {
        Set(other.Get());
        return *this;
    }
    qnvRelaxedFloat& operator=(float value)
    {
        Set(value);
        return *this;
    }
    operator float() const { return Get(); }
    float Get() const { return m_value.load(std::memory_order_relaxed); }
    void Set(float value) { m_value.store(value, std::memory_order_relaxed); }

private:
    std::atomic<float> m_value;
};

class qnvParameters
{
public:
    static constexpr float kUnset = 3e38f;
    static constexpr int kTargetFlagCount = 64;
    static constexpr int kViewCount = 11;

    qnvParameters();
    ~qnvParameters();
    qnvParameters(const qnvParameters&) = delete;
    qnvParameters& operator=(const qnvParameters&) = delete;

    // 1
    misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler> incrementalChunkDetectionHandler;
    // 2 to 6
    ArdevalUtil::qnvCollisionColorMode collisionColorMode;
    std::uint8_t geometryOption = 0;
    std::uint8_t meshOption = 0;
    bool checkStock = false;
    ArdevalUtil::qnvToolBehavior toolBehavior;
    // 7: whether the scene draws the collision meshes.
    bool drawCollisionMeshes = false;
    // 8 to 14
    bool collidingChunksEnabled = false;
    bool redrawOption = false;
    bool moveModes[4] = {true, false, false, false};
    bool cuttingPart[4] = {true, false, false, false};
    std::int32_t turningRotaryAxis = 0;
    std::int32_t turningSpindleMode = 2;
    ArdevalUtil::qnvExperimentalSettings experimentalSettings;
    // 15: the stored render options, returned to callers.
    RenderOptions::RenderOptions renderOptions;
    // 16
    float precision = 1.0f;
    // The scene draws the measurement markers, points and distances.
    bool showMeasurements = true;
    // 17 to 30
    qnvRelaxedFloat collisionTolerance{kUnset};
    qnvRelaxedFloat fluteCollisionTolerance{kUnset};
    qnvRelaxedFloat shaftCollisionTolerance{kUnset};
    qnvRelaxedFloat arborCollisionTolerance{kUnset};
    qnvRelaxedFloat holderCollisionTolerance{kUnset};
    qnvRelaxedFloat rapidCollisionTolerance{kUnset};
    qnvRelaxedFloat rapidAccelerationTolerance{kUnset};
    qnvRelaxedFloat cuttingTolerance{0.0f};
    qnvRelaxedFloat initialStockTolerance{kUnset};
    qnvRelaxedFloat safetyDistance{0.0f};
    qnvRelaxedFloat fluteSafetyDistance{0.0f};
    qnvRelaxedFloat shaftSafetyDistance{0.0f};
    qnvRelaxedFloat arborSafetyDistance{0.0f};
    qnvRelaxedFloat holderSafetyDistance{0.0f};
    // 31 to 45
    bool targetsShown = false;
    bool targetVisibility[kTargetFlagCount];
    bool toolShown = false;
    bool workpieceShown = true;
    bool meshDisplayOption = true;
    qnvColorData targetColor{255, 128, 128, 255};
    qnvColorData secondColor{255, 255, 255, 255};
    qnvColorData cuttingEdgeColor{227, 200, 127, 255};
    qnvColorData arborColor{227, 227, 227, 255};
    qnvColorData holderColor{0, 51, 153, 255};
    qnvColorData nonCuttingEdgeColor{111, 111, 111, 255};
    std::uint8_t drawOption = 0;
    MATH::Frame<float> toolDisplayFrame;
    misc::qnAutoPointer<qnvTool> displayTool;
    std::unique_ptr<std::vector<qnvDisplayToolEntry>> displayTools;
    // 46 to 48
    misc::qnAutoPointer<qnvVertexDataVisualizer> visualizer;
    std::int32_t dataModel = 1;
    qnvDrawModeState drawModeState;
    // 49 to 59, in this order: draw modes 1, 13, 2, 3, 4, 5, 6, 7, 12, 11, 14.
    std::unique_ptr<qnvColorSchemeIface> views[kViewCount];
    // 60 to 68
    bool floatingPointExceptionsRequested = false;
    bool floatingPointExceptionsInForce = false;
    bool zGougeEnabled = false;
    std::int32_t maxGougeExcessReportSize;
    std::int32_t gougeReportMode = 0;
    std::int32_t excessReportMode = 0;
    bool forceCorrectMaterialRemoval = false;
    float wirePlaneInterpolationPoint[3] = {0.0f, 0.0f, 0.0f};
    float wirePlaneInterpolationRange[2] = {0.0f, 0.0f};
    // 69
    std::atomic<bool> cutHistoryDisabled{false};

    // The view of a draw mode; unlisted modes give the tool view.
    qnDravikArdevalColorScheme* GetColorScheme(std::int32_t drawMode);
    // An empty visualiser raises the null-pointer error.
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& GetVertexDataVisualizer() const;
    // Replaces member 46 (tests of the null-pointer paths).
    void SetVertexDataVisualizer(const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer);
    void SetColorSchemeLock(StockRefine* lock);
    void SetColorSchemeRecorder(const std::shared_ptr<qnvBinRecorder>& recorder);
    // The state after the request; unchanged while redraws are suppressed.
    std::uint32_t GetDrawModeState(std::int32_t request);
    void UpdateFloatingPointExceptions();
    void SetPrecision(float value) { precision = value; }
    float GetPrecision() const { return precision; }
    void SetDisplayTool(const misc::qnAutoPointer<qnvTool>& tool);
    void SetDisplayTools(const std::vector<qnvDisplayToolEntry>& tools);
    // Bytes 0 to 2 of the four element blocks from the move-mode and cutting-part flags.
    static void ComposeToolElementBehaviors(const bool moveMode[4], const bool cutting[4],
                                            ArdevalUtil::qnvToolBehavior& behavior);
    // The four blocks of member 6 from members 10 and 11.
    void ComposeToolElementBehaviors();
    void SetWirePlaneInterpolationRange(float a, float b);
    // -1 the targets-shown flag, 0 to 63 a target's flag, 64 the tool-shown
    // flag; any other index changes nothing and reads false.
    void SetVisibilityFlag(std::int32_t index, bool shown);
    bool GetVisibilityFlag(std::int32_t index) const;

    // Effective tolerances and safety distances for a stock (may be null).
    float GetCollisionTolerance(const qnvWorkpiece* stock) const;
    float GetFluteCollisionTolerance(const qnvWorkpiece* stock) const;
    float GetShaftCollisionTolerance(const qnvWorkpiece* stock) const;
    float GetArborCollisionTolerance(const qnvWorkpiece* stock) const;
    float GetHolderCollisionTolerance(const qnvWorkpiece* stock) const;
    float GetRapidCollisionTolerance(const qnvWorkpiece* stock) const;
    float GetRapidAccelerationTolerance(const qnvWorkpiece* stock) const;
    EffectiveTolerances GetEffectiveTolerances(const qnvWorkpiece* stock) const;
    float GetToolMinimalTolerance(const qnvWorkpiece* stock) const;
    float GetSafetyDistance() const;
    float GetFluteSafetyDistance() const;
    float GetShaftSafetyDistance() const;
    float GetArborSafetyDistance() const;
    float GetHolderSafetyDistance() const;
    SafetyDistances GetSafetyDistances() const;
    bool IsCutHistoryDisabled() const;
    bool IsFastMeshDecimation() const;
    bool IsSweepDistUsed() const;
    bool GetDrawCollisionMeshes() const { return drawCollisionMeshes; }
    void SetDrawCollisionMeshes(bool on) { drawCollisionMeshes = on; }
};

std::int32_t GetSettingMoveCachePageSize();
bool IsSettingMoveCacheOn();
// -1 keeps stored, otherwise setting == 1.
bool OverrideTriState(std::int32_t setting, bool stored);
// A setting >= 0 wins, a negative one keeps stored.
std::int32_t OverrideIfSet(std::int32_t setting, std::int32_t stored);
} // namespace Ardeval
