/*
 * Keeps the rotary axis and decides whether the turning spindle counts as on, from an engine
 * setting, the mode, or a test of the stock's shape. The test result is cached in
 * stockIsRotational, so it has to be refreshed when the stock changes.
 */
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvConvert3dToRotational.h>

#include <misc/qnException.h>

namespace Ardeval
{
namespace
{
// Only a three-direction stock can be a body of revolution for turning.
bool IsStockRotational(qnvWorkpiece& stock, std::int32_t axis)
{
    // The order of the tests matters: the shape is examined only on an initialized stock of the
    // right type.
    auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
    return three != nullptr && three->IsAllDirections() && three->IsInitialized() && IsRotational(*three, axis);
}
} // namespace

// The methods below call the test through this pointer, so replacing it changes the test for every
// state object.
qnvTurningSpindleState::RotationalTest qnvTurningSpindleState::isRotational = &IsStockRotational;

bool qnvTurningSpindleState::IsOn() const
{
    const int setting = qnvEngineDebug::GetInstance()->m_TurningSpindle.value;
    // Settings 0 to 2 override the mode. The unsigned cast turns -1 into a huge number, so
    // negative settings fall back to the mode.
    const std::int32_t effective = static_cast<unsigned>(setting) <= 2u ? setting : mode;
    switch (effective)
    {
    case 0:
        return false;
    case 1:
        return true;
    case 2:
        return turningDetected || stockIsRotational;
    default:
        throw misc::qnException(0, L"Unknown turning mode in qnvTurningSpindleState::IsOn!");
    }
}

void qnvTurningSpindleState::UpdateRotaryAxis(std::int32_t axis, qnvWorkpiece& stock)
{
    // The same axis again does not repeat the test, even if the stock was cut meanwhile;
    // RefreshStockIsRotational does that.
    if (axis == rotaryAxis)
        return;
    rotaryAxis = axis;
    stockIsRotational = isRotational(stock, axis);
}

void qnvTurningSpindleState::DetectRotaryAxis(qnvWorkpiece& stock)
{
    // Z is tried first, then X, then Y, and the first match wins. Without a match the state stays
    // as it was.
    static const std::int32_t order[3] = {2, 0, 1};
    static const wchar_t* const names[3] = {L"detected X_AXIS", L"detected Y_AXIS", L"detected Z_AXIS"};
    for (std::int32_t axis : order)
    {
        if (!isRotational(stock, axis))
            continue;
        rotaryAxis = axis;
        stockIsRotational = true;
        if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
            LogLine(std::wstring(names[axis]));
        return;
    }
}

void qnvTurningSpindleState::RefreshStockIsRotational(qnvWorkpiece& stock)
{
    // Pending cuts must reach the stock first, or the test would judge its old shape.
    stock.FlushPendingCuts();
    stockIsRotational = isRotational(stock, rotaryAxis);
}

std::int32_t GetTurningRotaryAxis(const qnvWorkpiece& stock, const qnvTurningSpindleState* state)
{
    return dynamic_cast<const qnvExtFieldWorkpiece*>(&stock) != nullptr && state != nullptr
               ? state->rotaryAxis
               : 0;
}

bool IsTurningSpindleOn(const qnvWorkpiece& stock, const qnvTurningSpindleState* state)
{
    return dynamic_cast<const qnvExtFieldWorkpiece*>(&stock) != nullptr && state != nullptr && state->IsOn();
}
} // namespace Ardeval
