/*
 * Progress handlers for tests: some ignore what they are told, some record it, and some raise an
 * abort flag at a chosen moment. The aborting variants share the position, step count and flag of
 * SampleProgressHandler and differ in the condition that calls SetAborted. The code under test
 * sees the abort when it polls IsAborted; nothing here interrupts it.
 */
#include <qnvProgressTestHandlers.h>

#include <algorithm>

void MinimalProgressHandler::SetTitle(const misc::qnstring&) {}
void MinimalProgressHandler::SetMessage(const misc::qnstring&) {}
void MinimalProgressHandler::Show() {}
void MinimalProgressHandler::Hide() {}
void MinimalProgressHandler::SetParentWindow(void*) {}
void MinimalProgressHandler::EnableCancel(bool) {}

bool SampleProgressHandler::IsAborted()
{
    return m_aborted;
}

void SampleProgressHandler::SetAborted(bool aborted)
{
    m_aborted = aborted;
}

// A new step count restarts the position but leaves the abort flag as it is; Reset clears that
// too.
void SampleProgressHandler::SetStepCount(std::uint32_t count)
{
    m_stepCount = count;
    m_pos = 0;
}

std::uint32_t SampleProgressHandler::SetPos(std::uint32_t position)
{
    m_pos = position;
    return 0;
}

std::uint32_t SampleProgressHandler::Step(std::uint32_t count)
{
    // The sum is formed in 64 bits so that it cannot wrap before it is capped. With 100 steps,
    // position 90 and a step of 20, the position becomes 100.
    const std::uint64_t reached = std::uint64_t{m_pos} + count;
    SetPos(static_cast<std::uint32_t>(std::min<std::uint64_t>(reached, m_stepCount)));
    return 0;
}

void SampleProgressHandler::Reset()
{
    m_pos = 0;
    m_stepCount = 0;
    m_aborted = false;
}

void SampleProgressHandler::SetJobType(std::int32_t jobType)
{
    m_currentJobType = jobType;
}

std::uint32_t AbortingProgressHandler::SetPos(std::uint32_t position)
{
    m_pos = position;
    // A step count of zero gives fraction 0 and avoids the division. With 200 steps and a limit of
    // 0.5, position 100 is the first to abort.
    const double fraction =
        m_stepCount == 0 ? 0.0 : static_cast<double>(position) / static_cast<double>(m_stepCount);
    if (fraction >= m_abortAtFraction)
        SetAborted(true);
    return 0;
}

void AbortingProgressHandlerAfterNumCalls::AbortAtLimit()
{
    // A limit of 0 switches the abort off. The callers raise the counter first, so the call that
    // reaches the limit already sets the flag.
    if (m_abortAfterNumCalls != 0 && m_numCalls >= m_abortAfterNumCalls)
        SetAborted(true);
}

void AbortingProgressHandlerAfterNumCalls::SetStepCount(std::uint32_t count)
{
    ++m_numCalls;
    SampleProgressHandler::SetStepCount(count);
    AbortAtLimit();
}

std::uint32_t AbortingProgressHandlerAfterNumCalls::SetPos(std::uint32_t position)
{
    ++m_numCalls;
    SampleProgressHandler::SetPos(position);
    AbortAtLimit();
    return 0;
}

std::uint32_t AbortingProgressHandlerAfterNumCalls::Step(std::uint32_t count)
{
    SampleProgressHandler::Step(count);
    ++m_numCalls;
    AbortAtLimit();
    return 0;
}

void ProgressHandlerAbortingAtJobTypeAndStep::SetJobType(std::int32_t jobType)
{
    m_inJob = jobType == m_jobType;
}

std::uint32_t ProgressHandlerAbortingAtJobTypeAndStep::SetPos(std::uint32_t position)
{
    m_pos = position;
    // Only an exact match inside the chosen job aborts; a position that jumps past the step does
    // not.
    if (m_inJob && position == m_abortAtStep)
        SetAborted(true);
    return 0;
}

std::uint32_t MemorizingProgressHandler::SetPos(std::uint32_t position)
{
    m_pos = position;
    m_memorizedPos.push_back(position);
    return 0;
}

void MinimalAbstractRenderer::SetGroupVisibility(std::int32_t, bool) {}
void MinimalAbstractRenderer::DeleteGroup(std::int32_t) {}
void MinimalAbstractRenderer::SetTriangles(std::int32_t, const ArdevalUtil::qnvRenderTriangle*, std::size_t,
                                           const ArdevalUtil::qnvTriangleAttributes*)
{
}
void MinimalAbstractRenderer::SetTriangles(std::int32_t, const ArdevalUtil::qnvRenderTriangle*, std::size_t)
{
}
void MinimalAbstractRenderer::SetLines(std::int32_t, const ArdevalUtil::qnvRenderLine*, std::size_t) {}
