#pragma once
// A region reader bound to the move list of a simulation list: what a task
// on one part of the stock (one sub-volume) holds to read the moves that
// reach there, locking them in from the move cache on first need.
#include <qnArdevalCore/simulation/qnvMoveList.h>

namespace Ardeval
{
class qnvSimulationList;

class qnvMoveListView
{
public:
    qnvMoveListView(qnvSimulationList& simulationList, const qnvLocalMoveList::Region& region);
    qnvMoveListView(const qnvMoveListView&) = delete;
    qnvMoveListView& operator=(const qnvMoveListView&) = delete;

    qnvSimulationList& GetSimulationList() const { return *m_simulationList; }
    qnvLocalMoveList& GetLocal() { return m_local; }
    qnvToolMove& GetMoveCached(std::int32_t index) { return m_local.GetMoveCached(index); }

private:
    qnvSimulationList* m_simulationList;
    qnvLocalMoveList m_local;
};
} // namespace Ardeval
