/*
 * Decides whether cuts are animated smoothly, from fixed settings first and otherwise from the
 * number of cuts per drawing. OnDraw closes one counting period, and Decide weighs both the
 * running period and the last closed one.
 */
#include <qnArdevalCore/simulation/qnvSmoothAnimationHandling.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

namespace Ardeval
{
qnvSmoothAnimationHandling::Settings qnvSmoothAnimationHandling::Settings::FromEngine()
{
    const qnvEngineDebug* debug = qnvEngineDebug::GetInstance();
    Settings settings;
    settings.smoothAnimation = debug->m_SmoothAnimation.value;
    settings.discrete5x = debug->m_Discrete5x.value;
    settings.maxCuts = debug->m_SmoothAnimationMaxCuts.value;
    settings.showDebugMessages = debug->m_ShowDebugMessages.value;
    return settings;
}

bool qnvSmoothAnimationHandling::Decide(qnvWorkpiece& stock, const Settings& settings)
{
    bool decision;
    // A setting of zero or more forces the answer, and only 1 means smooth; a negative one leaves
    // the choice to the tests below.
    if (settings.smoothAnimation >= 0)
        decision = settings.smoothAnimation == 1;
    else if (settings.discrete5x != 0)
        decision = false;
    else if (m_divisor == 0)
        decision = true;
    else
    {
        // Unsigned, as the counts are: a negative maximum admits everything.
        const std::uint64_t maxCuts = static_cast<std::uint64_t>(static_cast<std::int64_t>(settings.maxCuts));
        // With maximum 10 and divisor 2, 25 cuts give 12 and the answer is no.
        decision = m_cutsSinceDrawing / m_divisor <= maxCuts && m_cutsPerDrawing <= maxCuts;
    }
    if (!m_known || decision != m_lastDecision)
    {
        stock.FlushPendingCuts();
        if (settings.showDebugMessages)
            QNV_LOG_LINE(L"SmoothAnimation is " << (decision ? 1 : 0));
    }
    m_known = true;
    m_lastDecision = decision;
    return decision;
}

void qnvSmoothAnimationHandling::OnDraw()
{
    // A redraw without new cuts keeps the last measured load.
    if (m_cutsSinceDrawing == 0)
        return;
    m_cutsPerDrawing = m_divisor != 0 ? m_cutsSinceDrawing / m_divisor : m_cutsSinceDrawing;
    m_cutsSinceDrawing = 0;
}

void qnvSmoothAnimationHandling::Reset()
{
    m_divisor = 1;
    m_cutsSinceDrawing = 0;
    m_cutsPerDrawing = 0;
    // Makes the next Decide flush the stock whatever its answer.
    m_known = false;
}
} // namespace Ardeval
