#include <qnArdevalCore/rendering/qnvParameters.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
constexpr float kUnset = qnvParameters::kUnset;
// The per-unit defaults derived from the stock size.
constexpr float kCollisionPerSize = 1e-4f;
constexpr float kRapidPerSize = 1e-6f;
constexpr float kScalePerCoordinate = 1e-5f;

bool IsSet(float value)
{
    return value != kUnset;
}

float FirstSet(float setting, float stored, float fallback)
{
    if (IsSet(setting))
        return setting;
    if (IsSet(stored))
        return stored;
    return fallback;
}

const qnvSetting<float>& ElementToleranceSetting(qnvCollisionElement element)
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    switch (element)
    {
    case qnvCollisionElement::Flute:
        return settings->m_FluteCollisionTolerance;
    case qnvCollisionElement::Shaft:
        return settings->m_ShaftCollisionTolerance;
    case qnvCollisionElement::Arbor:
        return settings->m_ArborCollisionTolerance;
    case qnvCollisionElement::Holder:
    default:
        return settings->m_HolderCollisionTolerance;
    }
}

const qnvSetting<float>& ElementSafetySetting(qnvCollisionElement element)
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    switch (element)
    {
    case qnvCollisionElement::Flute:
        return settings->m_FluteSafetyDistance;
    case qnvCollisionElement::Shaft:
        return settings->m_ShaftSafetyDistance;
    case qnvCollisionElement::Arbor:
        return settings->m_ArborSafetyDistance;
    case qnvCollisionElement::Holder:
    default:
        return settings->m_HolderSafetyDistance;
    }
}
} // namespace

qnvParameters::qnvParameters() : m_visualizer(new qnvVertexDataVisualizer()) {}

qnvParameters::~qnvParameters() = default;

bool qnvParameters::IsFastMeshDecimation() const
{
    const std::int32_t setting = qnvEngineDebug::GetInstance()->m_FastMeshDecimation.value;
    return setting == -1 ? m_fastMeshDecimation : setting == 1;
}

void qnvParameters::SetVertexDataVisualizer(const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer)
{
    m_visualizer = visualizer;
}

float qnvParameters::GetStockSize(const qnvWorkpiece* stock)
{
    if (stock == nullptr)
        return 1.0f;
    const qnvWorkpiece::Box& field = stock->GetFieldBox();
    return std::max({1.0f, field.max.x - field.min.x, field.max.y - field.min.y, field.max.z - field.min.z});
}

float qnvParameters::GetEffectiveCollisionTolerance(const qnvWorkpiece* stock) const
{
    return FirstSet(qnvEngineDebug::GetInstance()->m_CollisionTolerance.value, collisionTolerance,
                    kCollisionPerSize * GetStockSize(stock));
}

float qnvParameters::GetEffectiveCollisionTolerance(qnvCollisionElement element,
                                                    const qnvWorkpiece* stock) const
{
    const float setting = ElementToleranceSetting(element).value;
    const float stored = elementCollisionTolerance[static_cast<int>(element)];
    if (IsSet(setting) || IsSet(stored))
        return FirstSet(setting, stored, kUnset);
    return GetEffectiveCollisionTolerance(stock);
}

float qnvParameters::GetEffectiveRapidCollisionTolerance(const qnvWorkpiece* stock) const
{
    return FirstSet(qnvEngineDebug::GetInstance()->m_RapidCollisionTolerance.value, rapidCollisionTolerance,
                    kRapidPerSize * GetStockSize(stock));
}

float qnvParameters::GetEffectiveRapidAccelerationTolerance(const qnvWorkpiece* stock) const
{
    const float setting = qnvEngineDebug::GetInstance()->m_RapidAccelerationTolerance.value;
    if (IsSet(setting) || IsSet(rapidAccelerationTolerance))
        return FirstSet(setting, rapidAccelerationTolerance, kUnset);
    return std::max(GetEffectiveCollisionTolerance(stock), kCollisionPerSize * GetStockSize(stock));
}

float qnvParameters::GetEffectiveSafetyDistance() const
{
    return FirstSet(qnvEngineDebug::GetInstance()->m_SafetyDistance.value, safetyDistance, safetyDistance);
}

float qnvParameters::GetEffectiveSafetyDistance(qnvCollisionElement element) const
{
    const float setting = ElementSafetySetting(element).value;
    const float stored = elementSafetyDistance[static_cast<int>(element)];
    if (IsSet(setting) || IsSet(stored))
        return FirstSet(setting, stored, kUnset);
    return GetEffectiveSafetyDistance();
}

qnvCollisionTolerances qnvParameters::GetEffectiveTolerances(const qnvWorkpiece* stock) const
{
    qnvCollisionTolerances tolerances;
    for (int k = 0; k < 4; ++k)
        tolerances.element[k] = GetEffectiveCollisionTolerance(static_cast<qnvCollisionElement>(k), stock);
    tolerances.rapid = GetEffectiveRapidCollisionTolerance(stock);
    tolerances.rapidAcceleration = GetEffectiveRapidAccelerationTolerance(stock);
    tolerances.scale = 1.0f;
    if (stock != nullptr)
    {
        const qnvWorkpiece::Box& field = stock->GetFieldBox();
        const float largest =
            std::max({std::fabs(field.min.x), std::fabs(field.min.y), std::fabs(field.min.z),
                      std::fabs(field.max.x), std::fabs(field.max.y), std::fabs(field.max.z)});
        tolerances.scale = kScalePerCoordinate * largest;
    }
    return tolerances;
}

qnvSafetyDistances qnvParameters::GetEffectiveSafetyDistances() const
{
    qnvSafetyDistances distances;
    for (int k = 0; k < 4; ++k)
        distances.element[k] = GetEffectiveSafetyDistance(static_cast<qnvCollisionElement>(k));
    return distances;
}

std::int32_t qnvParameters::GetDrawModeState(std::int32_t request)
{
    m_lastDrawModeRequest = request;
    ++m_drawModeRequestCount;
    if (m_drawModeStateFixed)
        return m_drawModeState;
    if (request == 0)
        m_drawModeState = 1;
    else if (request == 1)
        m_drawModeState = m_drawModeState == 3 ? 3 : 2;
    else if (request == 2)
        m_drawModeState = 3;
    return m_drawModeState;
}
} // namespace Ardeval
