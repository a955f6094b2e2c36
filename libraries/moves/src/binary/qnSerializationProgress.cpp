/*
 * Converts progress within sections of work into whole steps for a progress handler. A section is
 * opened with BeginSection, moved on by Advance and closed by EndSection; Report turns the
 * position into steps and passes on only the difference to what was reported before. An optional
 * total limit caps the sum over all sections, and the destructor reports what is left of it.
 */
#include "moves/qnSerializationProgress.h"

#include <misc/qnException.h>

#include <limits>

namespace misc
{
namespace SerializationProgress
{
namespace
{
// Splits counts beyond 32 bits: 4294967300 steps become calls with 4294967295 and 5. The loop runs
// at least once, so a count of 0 still calls the handler.
void StepHandler(qnIProgressHandlerBase* handler, std::uint64_t steps)
{
    constexpr std::uint64_t kMaxStep = std::numeric_limits<std::uint32_t>::max();
    do
    {
        const std::uint64_t step = steps < kMaxStep ? steps : kMaxStep;
        handler->Step(static_cast<std::uint32_t>(step));
        steps -= step;
    } while (steps != 0);
}
} // namespace

// A limit of zero or below means no limit.
qnMultiSectionProgressWrapper::qnMultiSectionProgressWrapper(qnIProgressHandlerBase* handler,
                                                             std::int64_t limit)
    : m_handler(handler), m_totalLimit(limit < 0 ? 0 : static_cast<std::uint64_t>(limit))
{
}

qnMultiSectionProgressWrapper::~qnMultiSectionProgressWrapper()
{
    if (m_handler == nullptr)
        return;
    const std::uint64_t rest = m_totalLimit == 0 ? 0 : m_totalLimit - m_totalReported;
    try
    {
        StepHandler(m_handler, rest);
    }
    catch (...)
    {
        // A destructor must not throw; the handler's failure has nowhere to go.
    }
}

void qnMultiSectionProgressWrapper::BeginSection(std::uint64_t size, std::uint64_t steps)
{
    if (m_inSection)
        throw qnException(
            0, qnstring(L"misc::SerializationProgress::qnMultiSectionProgressWrapper::BeginSection: "
                        L"Can not start new section - already in section"));
    m_position = 0;
    m_reportedInSection = 0;
    m_sectionSize = size;
    // An empty section gets no steps, so even EndSection reports nothing for it.
    m_sectionSteps = size == 0 ? 0 : steps;
    m_inSection = true;
}

void qnMultiSectionProgressWrapper::Advance(std::uint64_t units)
{
    if (m_handler == nullptr || m_sectionSize == 0)
        return;
    // Comparing with the remainder instead of adding first avoids overflow and stops at the
    // section's end.
    const std::uint64_t left = m_sectionSize - m_position;
    m_position += units < left ? units : left;
    Report();
}

void qnMultiSectionProgressWrapper::EndSection()
{
    if (m_handler != nullptr)
    {
        m_position = m_sectionSize;
        Report();
    }
    m_position = 0;
    m_sectionSize = 0;
    m_sectionSteps = 0;
    m_reportedInSection = 0;
    m_inSection = false;
}

void qnMultiSectionProgressWrapper::Report()
{
    if (m_sectionSteps == 0)
        return;
    // Exact in 128 bits, so large sections cannot wrap the target below what was reported.
    const std::uint64_t target = m_sectionSize == 0
                                     ? m_sectionSteps
                                     : static_cast<std::uint64_t>(static_cast<unsigned __int128>(m_position) *
                                                                  m_sectionSteps / m_sectionSize);
    // With size 3 and 10 steps, advancing one unit at a time gives targets 3, 6 and 10, hence
    // steps of 3, 3 and 4. The rounding loss is made up by the end.
    std::uint64_t delta = target - m_reportedInSection;
    if (m_totalLimit != 0)
    {
        const std::uint64_t room = m_totalLimit - m_totalReported;
        if (delta > room)
            delta = room;
        m_totalReported += delta;
    }
    if (delta == 0)
        return;
    if (m_handler != nullptr)
        StepHandler(m_handler, delta);
    m_reportedInSection += delta;
}
} // namespace SerializationProgress
} // namespace misc
