/*
 * Answers queries for tolerances, safety distances and switches by layering values: one set in
 * qnvEngineDebug wins, then the one stored in qnvParameters, then a fallback. Tool elements
 * without a value of their own fall back to the shared collision tolerance or safety distance, and
 * the default tolerances grow with the stock's field box. The getters read the debug settings at
 * call time, while the gouge report size is copied once at construction and the floating point
 * flag changes only on request. The constructor also creates the visualizer, fills its default
 * colour schemes and wraps them in views that GetColorScheme looks up by draw mode.
 */
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
constexpr float kUnset = qnvParameters::kUnset;

// Exact comparison with the sentinel: a value counts as unset only when it is kUnset itself, so
// zero counts as set as long as the sentinel is not zero.
bool IsSet(float value)
{
    return value != kUnset;
}

// Picks by priority: debug setting, stored value, fallback. The fallback is an argument and so is
// computed before the call even when it is not used; the element tolerance getters test IsSet
// first to avoid that cost.
float FirstSet(float setting, float stored, float fallback)
{
    if (IsSet(setting))
        return setting;
    if (IsSet(stored))
        return stored;
    return fallback;
}

// Dereferences the instance without a null test, so GetInstance has to return a valid object
// before a qnvParameters is constructed or queried.
const qnvEngineDebug& Settings()
{
    return *qnvEngineDebug::GetInstance();
}

// f times the largest of 1 and the field's extents; f without a stock.
float Scaled(float f, const qnvWorkpiece* stock)
{
    if (stock == nullptr)
        return f;
    // The 1.0f in the list keeps the factor from shrinking for small stocks: extents 200, 100 and
    // 50 turn 1e-4 into 0.02, while extents below 1 leave it at 1e-4.
    const qnvWorkpiece::Box& field = stock->GetFieldBox();
    return f * std::max({1.0f, field.max.x - field.min.x, field.max.y - field.min.y, field.max.z - field.min.z});
}

// Largest absolute coordinate of the field box, so it depends on where the stock lies and not just
// on its size. A box from 1000 to 1010 on each axis gives 1010, although its extents are 10. This
// suits limits tied to float precision, which gets coarser away from the origin.
float FieldMagnitude(const qnvWorkpiece& stock)
{
    const qnvWorkpiece::Box& field = stock.GetFieldBox();
    return std::max({std::fabs(field.min.x), std::fabs(field.min.y), std::fabs(field.min.z), std::fabs(field.max.x),
                     std::fabs(field.max.y), std::fabs(field.max.z)});
}

using Palette = qnvColorData[8];
constexpr Palette kPalette = {{247, 202, 98},  {98, 247, 127}, {98, 143, 247}, {247, 98, 218},
                              {179, 247, 98},  {98, 247, 240}, {165, 98, 247}, {247, 98, 105}};

void Append(qnvColorScheme& scheme, float value, const qnvColorData& color)
{
    scheme.GetEntries().emplace_back(value, color);
}

struct Entry
{
    float value;
    qnvColorData color;
};

// N is deduced from the array, so a table can gain or lose rows without a separate count to
// maintain.
template <std::size_t N> void AppendAll(qnvColorScheme& scheme, const Entry (&entries)[N])
{
    for (const Entry& e : entries)
        Append(scheme, e.value, e.color);
}

// Appends to the schemes without clearing them, so it should run once on a fresh visualizer; a
// second run would add the entries twice. The tables list their values in ascending order, and
// those that use kOpenEnd put it last.
void FillDefaultSchemes(qnvVertexDataVisualizer& v)
{
    using namespace WorkpieceDrawModes;
    const float open = qnvColorScheme::kOpenEnd;
    const Entry deviation[] = {{-8, {128, 0, 0}},   {-4, {255, 0, 0}},   {-2, {255, 128, 0}},
                               {-1, {255, 255, 0}}, {1, {0, 128, 0}},    {2, {0, 255, 255}},
                               {4, {0, 128, 255}},  {8, {0, 0, 255}},    {open, {0, 0, 128}}};
    AppendAll(v.GetSchemeForDrawMode(WDM_DEVIATION), deviation);
    AppendAll(v.GetSchemeForDrawMode(WDM_DEVIATION_OFFSETED), deviation);
    // Tools 0 to 47 cycle through the eight palette colours: tool 8 has the colour of tool 0.
    for (int k = 0; k <= 47; ++k)
        Append(v.GetSchemeForDrawMode(WDM_TOOL), float(k), kPalette[k % 8]);
    // Operations start at 1, hence k - 1: operation 1 takes palette entry 0 and operation 24 entry
    // 7. From 25 on the cycle is shifted: 25 takes (25 - 22) % 8 = 3 and 37 takes 15 % 8 = 7.
    for (int k = 1; k <= 37; ++k)
        Append(v.GetSchemeForDrawMode(WDM_OPERATION), float(k), kPalette[k <= 24 ? (k - 1) % 8 : (k - 22) % 8]);
    const Entry toolPath[] = {{0, {255, 26, 26}},    {0.1f, {255, 51, 26}},  {0.2f, {255, 102, 26}},
                              {0.3f, {255, 153, 26}}, {0.4f, {255, 204, 26}}, {0.5f, {255, 255, 26}},
                              {0.6f, {204, 204, 51}}, {0.7f, {153, 153, 102}}, {0.8f, {102, 102, 153}},
                              {0.9f, {51, 51, 204}},  {1, {26, 26, 255}},     {open, {0, 26, 255}}};
    AppendAll(v.GetSchemeForDrawMode(WDM_TOOL_PATH_SEGMENT_LENGTH), toolPath);
    const Entry height[] = {{-1, {153, 26, 26}},     {-0.8f, {153, 51, 51}},  {-0.6f, {153, 76, 76}},
                            {-0.4f, {153, 102, 102}}, {-0.2f, {153, 128, 128}}, {0, {153, 153, 153}},
                            {0.2f, {128, 128, 153}},  {0.4f, {102, 102, 153}}, {0.6f, {76, 76, 153}},
                            {0.8f, {51, 51, 153}},    {1, {26, 26, 153}},       {open, {0, 26, 153}}};
    AppendAll(v.GetSchemeForDrawMode(WDM_HEIGHT_CHANGE), height);
    const Entry orientation[] = {{0, {0, 128, 255}},      {0.1f, {26, 128, 230}}, {0.2f, {51, 128, 204}},
                                 {0.3f, {76, 128, 178}},  {0.4f, {102, 128, 153}}, {0.5f, {128, 128, 128}},
                                 {0.6f, {153, 128, 102}}, {0.7f, {178, 128, 76}}, {0.8f, {204, 128, 51}},
                                 {0.9f, {230, 128, 26}},  {1, {255, 128, 26}},     {open, {255, 0, 0}}};
    AppendAll(v.GetSchemeForDrawMode(WDM_ORIENTATION_CHANGE), orientation);
    const Entry chunks[] = {{1, {255, 0, 128}},   {2, {255, 128, 0}},   {3, {0, 255, 128}},   {4, {0, 128, 26}},
                            {5, {128, 0, 255}},   {6, {128, 255, 0}},   {7, {128, 0, 0}},     {8, {128, 128, 0}},
                            {9, {255, 128, 255}}, {10, {128, 0, 128}},  {11, {0, 255, 0}},    {12, {0, 128, 128}},
                            {13, {0, 0, 128}},    {14, {128, 255, 255}}, {15, {255, 255, 0}}, {16, {128, 255, 128}},
                            {17, {128, 128, 255}}, {18, {0, 128, 128}}, {19, {255, 255, 128}}, {20, {255, 0, 0}}};
    AppendAll(v.GetSchemeForDrawMode(WDM_CHUNKS), chunks);
    Append(v.GetSchemeForDrawMode(WDM_CUT_MARKER), 1, {0, 255, 0});
    const Entry tolerance[] = {{-1, {128, 0, 0}}, {0, {51, 51, 51}}, {1, {0, 0, 128}}};
    AppendAll(v.GetSchemeForDrawMode(WDM_TOLERANCE), tolerance);
    const Entry moveFlags[] = {{0, kPalette[0]}, {1, {247, 143, 98}}, {2, {179, 98, 247}},
                               {3, kPalette[2]}, {4, kPalette[4]},    {5, {230, 247, 247}}};
    AppendAll(v.GetSchemeForDrawMode(WDM_MOVE_FLAGS), moveFlags);
}

// The views' draw modes in member order.
constexpr std::int32_t kViewModes[qnvParameters::kViewCount] = {1, 13, 2, 3, 4, 5, 6, 7, 12, 11, 14};
} // namespace

// The report limit is copied from the debug settings here, so a later change of that setting does
// not reach an existing object.
qnvParameters::qnvParameters() : maxGougeExcessReportSize(Settings().m_MaxNumberOfGougesToReport.value)
{
    toolBehavior.Flute.RemovesMaterial = true;
    std::fill(std::begin(targetVisibility), std::end(targetVisibility), true);
    // The visualizer has to exist before the views are built, because each view receives the
    // address of a scheme inside it.
    visualizer = misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer());
    qnvVertexDataVisualizer& v = *visualizer;
    v.SetDefaultColor(cuttingEdgeColor);
    v.SetSharpEdgeColor(qnvColorData(0, 0, 0, 255));
    v.SetShowColorEdges(true);
    v.SetMeshQuality(1);
    v.SetColoringMode(1);
    // Filled while no view exists yet, so the default entries do not pass through the views' lock
    // or recorder.
    FillDefaultSchemes(v);
    for (int k = 0; k < kViewCount; ++k)
        views[k].reset(new qnvColorSchemeIface(this, &v.GetSchemeForDrawMode(kViewModes[k]), kViewModes[k]));
}

qnvParameters::~qnvParameters() = default;

// Linear search over kViewModes, whose positions match those of the views. An unknown draw mode
// does not fail: it yields view 2, the one for draw mode 2.
qnDravikArdevalColorScheme* qnvParameters::GetColorScheme(std::int32_t drawMode)
{
    for (int k = 0; k < kViewCount; ++k)
        if (kViewModes[k] == drawMode)
            return views[k].get();
    return views[2].get();
}

const misc::qnAutoPointer<qnvVertexDataVisualizer>& qnvParameters::GetVertexDataVisualizer() const
{
    // A null pointer can be stored through SetVertexDataVisualizer; it is reported here rather
    // than handed to the caller.
    if (visualizer.IsNull())
        misc::ThrowNullPointerAccess();
    return visualizer;
}

void qnvParameters::SetVertexDataVisualizer(const misc::qnAutoPointer<qnvVertexDataVisualizer>& replacement)
{
    visualizer = replacement;
}

void qnvParameters::SetColorSchemeLock(StockRefine* lock)
{
    for (const auto& view : views)
        view->SetLock(lock);
}

void qnvParameters::SetColorSchemeRecorder(const std::shared_ptr<qnvBinRecorder>& recorder)
{
    for (const auto& view : views)
        view->SetRecorder(recorder);
}

// With redraw suppression on, the request is dropped and the state from earlier calls comes back
// unchanged, so a caller that compares states sees no change.
std::uint32_t qnvParameters::GetDrawModeState(std::int32_t request)
{
    if (!experimentalSettings.m_suppressRedrawOnWorkpieceDrawModeChange)
        drawModeState.Advance(request);
    return drawModeState.Get();
}

// Resolves the flag in force from the requested one. A setting of -1 keeps the request, 1 forces
// the exceptions on and other values force them off: a request of true with setting 0 ends as
// false. Changes to the request or the setting take effect only when this runs again.
void qnvParameters::UpdateFloatingPointExceptions()
{
    floatingPointExceptionsInForce = floatingPointExceptionsRequested;
    const std::int32_t setting = Settings().m_EnableFPE.value;
    if (setting != -1)
        floatingPointExceptionsInForce = setting == 1;
}

void qnvParameters::SetDisplayTool(const misc::qnAutoPointer<qnvTool>& tool)
{
    displayTool = tool;
}

// The list is allocated on the first call and reused afterwards. An empty input therefore leaves
// an existing, empty list, which differs from the null state before the first call.
void qnvParameters::SetDisplayTools(const std::vector<qnvDisplayToolEntry>& tools)
{
    if (!displayTools)
        displayTools.reset(new std::vector<qnvDisplayToolEntry>());
    displayTools->clear();
    for (const qnvDisplayToolEntry& entry : tools)
        displayTools->push_back(entry);
}

// Derives three flags per tool element from two inputs; both arrays are indexed flute, shaft,
// arbor, holder. Move mode alone gives material removal with collision checks, cutting alone gives
// removal with rapid collision reports suppressed, both together give plain removal, and neither
// clears all three flags. Existing values of these flags are overwritten, including the flute
// removal set in the constructor.
void qnvParameters::ComposeToolElementBehaviors(const bool moveMode[4], const bool cutting[4],
                                                ArdevalUtil::qnvToolBehavior& behavior)
{
    ArdevalUtil::qnvToolElementBehavior* const blocks[4] = {&behavior.Flute, &behavior.Shaft, &behavior.Arbor,
                                                            &behavior.Holder};
    for (int k = 0; k < 4; ++k)
    {
        blocks[k]->RemovesMaterial = moveMode[k] || cutting[k];
        blocks[k]->IsCollisionChecked = moveMode[k] && !cutting[k];
        blocks[k]->RapidCollisionReportSuppressed = cutting[k] && !moveMode[k];
    }
}

void qnvParameters::ComposeToolElementBehaviors()
{
    ComposeToolElementBehaviors(moveModes, cuttingPart, toolBehavior);
}

// Stores the bounds in ascending order whichever way they are passed: (5, 2) is kept as 2 and 5.
void qnvParameters::SetWirePlaneInterpolationRange(float a, float b)
{
    wirePlaneInterpolationRange[0] = a > b ? b : a;
    wirePlaneInterpolationRange[1] = a > b ? a : b;
}

// Index -1 is the switch for the targets as a whole, 0 to kTargetFlagCount - 1 are single targets,
// and kTargetFlagCount itself is the tool. Other indices are ignored here and read as false in
// GetVisibilityFlag.
void qnvParameters::SetVisibilityFlag(std::int32_t index, bool shown)
{
    if (index == -1)
        targetsShown = shown;
    else if (index >= 0 && index < kTargetFlagCount)
        targetVisibility[index] = shown;
    else if (index == kTargetFlagCount)
        toolShown = shown;
}

bool qnvParameters::GetVisibilityFlag(std::int32_t index) const
{
    if (index == -1)
        return targetsShown;
    // Returns the target's own flag without combining it with targetsShown, so a target can report
    // true while the targets as a whole are switched off.
    if (index >= 0 && index < kTargetFlagCount)
        return targetVisibility[index];
    return index == kTargetFlagCount && toolShown;
}

float qnvParameters::GetCollisionTolerance(const qnvWorkpiece* stock) const
{
    return FirstSet(Settings().m_CollisionTolerance.value, collisionTolerance, Scaled(1e-4f, stock));
}

// The shared tolerance is used only when neither flute value is set. A stored flute value thus
// beats a debug setting for the shared tolerance: 0.01 stored here wins over 0.05 there. The
// kUnset passed to FirstSet is never returned, since one of the two values is known to be set.
float qnvParameters::GetFluteCollisionTolerance(const qnvWorkpiece* stock) const
{
    const float setting = Settings().m_FluteCollisionTolerance.value, stored = fluteCollisionTolerance;
    return IsSet(setting) || IsSet(stored) ? FirstSet(setting, stored, kUnset) : GetCollisionTolerance(stock);
}

float qnvParameters::GetShaftCollisionTolerance(const qnvWorkpiece* stock) const
{
    const float setting = Settings().m_ShaftCollisionTolerance.value, stored = shaftCollisionTolerance;
    return IsSet(setting) || IsSet(stored) ? FirstSet(setting, stored, kUnset) : GetCollisionTolerance(stock);
}

float qnvParameters::GetArborCollisionTolerance(const qnvWorkpiece* stock) const
{
    const float setting = Settings().m_ArborCollisionTolerance.value, stored = arborCollisionTolerance;
    return IsSet(setting) || IsSet(stored) ? FirstSet(setting, stored, kUnset) : GetCollisionTolerance(stock);
}

float qnvParameters::GetHolderCollisionTolerance(const qnvWorkpiece* stock) const
{
    const float setting = Settings().m_HolderCollisionTolerance.value, stored = holderCollisionTolerance;
    return IsSet(setting) || IsSet(stored) ? FirstSet(setting, stored, kUnset) : GetCollisionTolerance(stock);
}

// Does not fall back to the shared collision tolerance; its own default is a hundred times finer
// than that one's.
float qnvParameters::GetRapidCollisionTolerance(const qnvWorkpiece* stock) const
{
    return FirstSet(Settings().m_RapidCollisionTolerance.value, rapidCollisionTolerance, Scaled(1e-6f, stock));
}

float qnvParameters::GetRapidAccelerationTolerance(const qnvWorkpiece* stock) const
{
    const float setting = Settings().m_RapidAccelerationTolerance.value, stored = rapidAccelerationTolerance;
    if (IsSet(setting) || IsSet(stored))
        return FirstSet(setting, stored, kUnset);
    // Without an explicit value the result is at least the default size, even if the collision
    // tolerance is tighter. With a largest extent of 200 and a collision tolerance of 0.001 it is
    // max(0.001, 0.02) = 0.02.
    return std::max(GetCollisionTolerance(stock), Scaled(1e-4f, stock));
}

EffectiveTolerances qnvParameters::GetEffectiveTolerances(const qnvWorkpiece* stock) const
{
    EffectiveTolerances t;
    t.flute = GetFluteCollisionTolerance(stock);
    t.shaft = GetShaftCollisionTolerance(stock);
    t.arbor = GetArborCollisionTolerance(stock);
    t.holder = GetHolderCollisionTolerance(stock);
    t.rapid = GetRapidCollisionTolerance(stock);
    t.rapidAcceleration = GetRapidAccelerationTolerance(stock);
    // Scales with the largest coordinate, not the extents: coordinates up to 300 give 0.003.
    // Without a stock it is 1.0, not the bare factor.
    t.stock = stock != nullptr ? 1e-5f * FieldMagnitude(*stock) : 1.0f;
    return t;
}

// Unlike Scaled, this has no lower bound of 1 on the magnitude, so a field close to the origin
// yields less than 1e-6.
float qnvParameters::GetToolMinimalTolerance(const qnvWorkpiece* stock) const
{
    return stock != nullptr ? 1e-6f * FieldMagnitude(*stock) : 1e-6f;
}

float qnvParameters::GetSafetyDistance() const
{
    const float setting = Settings().m_SafetyDistance.value;
    // The stored distance is returned without an IsSet test; it is the end of the chain for the
    // element distances too.
    return IsSet(setting) ? setting : safetyDistance.Get();
}

float qnvParameters::GetFluteSafetyDistance() const
{
    return FirstSet(Settings().m_FluteSafetyDistance.value, fluteSafetyDistance, GetSafetyDistance());
}

float qnvParameters::GetShaftSafetyDistance() const
{
    return FirstSet(Settings().m_ShaftSafetyDistance.value, shaftSafetyDistance, GetSafetyDistance());
}

float qnvParameters::GetArborSafetyDistance() const
{
    return FirstSet(Settings().m_ArborSafetyDistance.value, arborSafetyDistance, GetSafetyDistance());
}

float qnvParameters::GetHolderSafetyDistance() const
{
    return FirstSet(Settings().m_HolderSafetyDistance.value, holderSafetyDistance, GetSafetyDistance());
}

SafetyDistances qnvParameters::GetSafetyDistances() const
{
    // As the four getters, with one read of the settings and the shared distance: every cut asks.
    const qnvEngineDebug& settings = Settings();
    const float shared = GetSafetyDistance();
    // The values must stay in the member order of SafetyDistances: flute, shaft, arbor, holder.
    return {FirstSet(settings.m_FluteSafetyDistance.value, fluteSafetyDistance, shared),
            FirstSet(settings.m_ShaftSafetyDistance.value, shaftSafetyDistance, shared),
            FirstSet(settings.m_ArborSafetyDistance.value, arborSafetyDistance, shared),
            FirstSet(settings.m_HolderSafetyDistance.value, holderSafetyDistance, shared)};
}

bool qnvParameters::IsCutHistoryDisabled() const
{
    const std::int32_t setting = Settings().m_NoCutHistory.value;
    // A negative setting defers to the stored flag, 0 keeps the history and a positive one
    // disables it. The relaxed load makes reading the flag atomic but orders no other memory, so
    // it must not be used to publish other data.
    return setting < 0 ? cutHistoryDisabled.load(std::memory_order_relaxed) : setting > 0;
}

bool qnvParameters::IsFastMeshDecimation() const
{
    return OverrideTriState(Settings().m_FastMeshDecimation.value, experimentalSettings.m_fastMeshDecimation);
}

bool qnvParameters::IsSweepDistUsed() const
{
    return OverrideTriState(Settings().m_UseSweepDist.value, experimentalSettings.m_useSweepDist);
}

std::int32_t GetSettingMoveCachePageSize()
{
    return Settings().m_MoveCachePageSize.value;
}

bool IsSettingMoveCacheOn()
{
    return Settings().m_MoveCache.value;
}

// Only -1 defers to the stored value, and only 1 means true: a setting of 2 gives false even when
// the stored value is true.
bool OverrideTriState(std::int32_t setting, bool stored)
{
    return setting == -1 ? stored : setting == 1;
}

// Zero is a real override here; only negative settings leave the stored value in place.
std::int32_t OverrideIfSet(std::int32_t setting, std::int32_t stored)
{
    return setting >= 0 ? setting : stored;
}
} // namespace Ardeval
