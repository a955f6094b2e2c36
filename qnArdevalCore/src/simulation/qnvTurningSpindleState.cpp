#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <misc/qnException.h>

namespace Ardeval
{
bool qnvTurningSpindleState::IsOn() const
{
    const int setting = qnvEngineDebug::GetInstance()->m_TurningSpindle.value;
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
} // namespace Ardeval
