#include <qnArdevalCore/simulation/qnvMoveList.h>

#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <misc/qnException.h>

#include <memory>

namespace Ardeval
{
qnvMoveList::~qnvMoveList()
{
    for (qnvToolMove* move : m_moves)
        if (move != nullptr)
            move->ReleaseReference();
}

qnvToolMove& qnvMoveList::AppendMove(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& parameters)
{
    m_moves.reserve(m_moves.size() + 1);
    qnvToolMove* move = new qnvToolMove(trace, parameters, 0);
    move->AddReference();
    m_moves.push_back(move);
    return *move;
}

void qnvMoveList::ReleaseSlot(int index)
{
    qnvToolMove*& slot = m_moves.at(static_cast<std::size_t>(index));
    if (slot != nullptr)
        slot->ReleaseReference();
    slot = nullptr;
}

int qnvLocalMoveList::ConvertToMoveIndex(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_moves->size()))
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvLocalMoveList::ConvertToMoveIndex",
                                                          L"Cannot convert invalid move index!"));
    return index;
}
} // namespace Ardeval
