#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceCloner.h>

namespace Ardeval
{
qnvToolMove::qnvToolMove() = default;

qnvToolMove::qnvToolMove(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& parameters,
                         std::uint32_t flags)
    : m_trace(qnvToolTraceCloner::CloneUnsafe(trace)), m_parameters(parameters), m_flags(flags)
{
}

qnvToolMove::~qnvToolMove() = default;

void qnvToolMove::SetTrace(std::unique_ptr<qnvToolTrace> trace)
{
    m_trace = std::move(trace);
}

bool qnvToolMove::MarkUsed()
{
    if ((m_flags.load() & (kUsedMark | kKeptMark)) != 0)
        return false;
    m_flags.fetch_or(kUsedMark);
    return true;
}

std::uint32_t ToolMoveFlagsFromResult(std::uint32_t r)
{
    const auto bit = [r](int from, int to) { return ((r >> from) & 1u) << to; };
    return bit(1, 1) | bit(2, 0) | bit(3, 2) | bit(4, 8) | bit(5, 9) | bit(6, 16) | bit(7, 17) | bit(8, 18);
}
} // namespace Ardeval
