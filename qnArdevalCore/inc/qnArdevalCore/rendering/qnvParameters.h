#pragma once
// The engine's visual parameters as far as the engine-wide settings and the
// collision tolerances reach them: the stored collision tolerances and safety
// distances with their effective values, the collision colouring options,
// the experimental settings, the geometry and mesh option bytes and the draw-mode
// state.
//
// Effective values: a setting of the settings file wins over the stored
// value, which wins over a value derived from the stock size S (the largest
// of 1 and the nail field's three extents; 1 without a stock). 3e38 is unset.
//
// This form holds only those members; the scene output's parameters replace
// it and keep the same operations.
#include <misc/qnAutoPointer.h>

#include <qnArdevalUtil/qnRenderOptions.h>

#include <cstdint>

namespace ArdevalUtil
{
struct qnvCollisionColorMode
{
    bool collisionColoring = true;
    bool projectedCollisionColor = false;
    bool markCollidingElementsOnly = false;
};
} // namespace ArdevalUtil

namespace Ardeval
{
class qnvWorkpiece;
class qnvVertexDataVisualizer;

class qnvExperimentalSettings
{
public:
    // SubVolumeSize replaces it when that setting is set.
    std::int32_t subVolumeSize = 32;
    bool renderManagerSwitch1 = false;
    // Degrees: the largest turn of the tool axis between two stamps of a
    // move whose orientation changes.
    float m_solidStampingMaxAngle5x = 1.0f;
    // With the tool's largest element radius r, the step angle is also at
    // most this over r.
    float m_solidStampingMaxError = 3e38f;
    bool flag0 = false;
    std::int32_t int0 = 0;
    bool flag1 = false;
    bool flag2 = true;
    std::int32_t int1 = 1;
    bool flag3 = false;
    bool flag4 = true;
    std::int32_t int2 = 0;
    bool flag5 = false;
    bool flag6 = false;
    bool renderManagerSwitch2 = false;
    bool renderManagerSwitch3 = true;
    bool flag7 = false;
};

// The element order of every per-element table: flute, shaft, arbor, holder.
enum class qnvCollisionElement : std::int32_t
{
    Flute = 0,
    Shaft = 1,
    Arbor = 2,
    Holder = 3,
};

struct qnvCollisionTolerances
{
    float element[4];
    float rapid;
    float rapidAcceleration;
    // 1e-5 times the largest absolute world coordinate of the stock's field.
    float scale;
};

struct qnvSafetyDistances
{
    float element[4];
};

class qnvParameters
{
public:
    static constexpr float kUnset = 3e38f;

    qnvParameters();
    ~qnvParameters();
    qnvParameters(const qnvParameters&) = delete;
    qnvParameters& operator=(const qnvParameters&) = delete;

    // Stored values.
    float collisionTolerance = kUnset;
    float elementCollisionTolerance[4] = {kUnset, kUnset, kUnset, kUnset};
    float rapidCollisionTolerance = kUnset;
    float rapidAccelerationTolerance = kUnset;
    float safetyDistance = 0.0f;
    float elementSafetyDistance[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    ArdevalUtil::qnvCollisionColorMode collisionColorMode;
    qnvExperimentalSettings experimentalSettings;
    std::uint8_t geometryOption = 0;
    std::uint8_t meshOption = 0;
    std::uint8_t extractionOption = 0;

    // Effective values for a stock (may be null).
    float GetEffectiveCollisionTolerance(const qnvWorkpiece* stock) const;
    float GetEffectiveCollisionTolerance(qnvCollisionElement element, const qnvWorkpiece* stock) const;
    float GetEffectiveRapidCollisionTolerance(const qnvWorkpiece* stock) const;
    float GetEffectiveRapidAccelerationTolerance(const qnvWorkpiece* stock) const;
    float GetEffectiveSafetyDistance() const;
    float GetEffectiveSafetyDistance(qnvCollisionElement element) const;
    // The records handed to the move simulation.
    qnvCollisionTolerances GetEffectiveTolerances(const qnvWorkpiece* stock) const;
    qnvSafetyDistances GetEffectiveSafetyDistances() const;

    // The draw-mode state: 0 nothing drawn yet, 1 drawn, 2 changed, 3 full
    // redraw due. Request 0 (drawn) gives 1, request 1 (changed) gives 2 and
    // keeps 3, request 2 (full redraw) gives 3; a fixed state stays. Returns
    // the state.
    std::int32_t GetDrawModeState(std::int32_t request);
    std::int32_t GetDrawModeStateValue() const { return m_drawModeState; }
    std::int32_t GetLastDrawModeRequest() const { return m_lastDrawModeRequest; }
    // How many requests the state has received.
    std::uint64_t GetDrawModeRequestCount() const { return m_drawModeRequestCount; }
    void SetDrawModeStateFixed(bool fixed) { m_drawModeStateFixed = fixed; }

    // The stored render options, returned to callers and persisted.
    RenderOptions::RenderOptions renderOptions;
    // Above 0 the rendered stock is decimated to this error bound.
    float decimationQuality = 0.0f;

    // The visualiser shared with the stock; empty when the parameters hold none.
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& GetVertexDataVisualizer() const
    {
        return m_visualizer;
    }
    void SetVertexDataVisualizer(const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer);

    // The effective fast-mesh-decimation switch: the setting
    // "FastMeshDecimation" when it is not -1 (1 on), else the own switch.
    bool IsFastMeshDecimation() const;
    void SetFastMeshDecimation(bool on) { m_fastMeshDecimation = on; }

    // Whether the scene draws the collision meshes.
    bool GetDrawCollisionMeshes() const { return m_drawCollisionMeshes; }
    void SetDrawCollisionMeshes(bool on) { m_drawCollisionMeshes = on; }

    // The stock size S of the derived defaults.
    static float GetStockSize(const qnvWorkpiece* stock);

private:
    bool m_drawCollisionMeshes = false;
    std::int32_t m_drawModeState = 0;
    std::int32_t m_lastDrawModeRequest = 0;
    std::uint64_t m_drawModeRequestCount = 0;
    bool m_drawModeStateFixed = false;
    misc::qnAutoPointer<qnvVertexDataVisualizer> m_visualizer;
    bool m_fastMeshDecimation = false;
};
} // namespace Ardeval
