#include <qnArdevalCore/simulation/qnvMoveListView.h>

#include <qnArdevalCore/simulation/qnvSimulationList.h>

namespace Ardeval
{
qnvMoveListView::qnvMoveListView(qnvSimulationList& simulationList, const qnvLocalMoveList::Region& region)
    : m_simulationList(&simulationList), m_local(simulationList.moveList, region)
{
}
} // namespace Ardeval
