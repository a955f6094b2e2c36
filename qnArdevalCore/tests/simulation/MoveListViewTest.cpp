// The view of a simulation list's moves for one region: it reads that
// list's moves and locks its region in from the list's cache once.
#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <memory>

namespace move_list_view_test
{
using namespace Ardeval;
using namespace tracetest;

// The order of the checks matters: building the view must not lock anything, the first read does,
// and the reads after it reuse that lock.
TEST(MoveListView, ReadsTheSimulationListsMovesAndLocksItsRegionOnce)
{
    qnvSimulationList simulation;
    for (int i = 0; i < 3; ++i)
        simulation.moveList.AppendMove(qnvGeneralLinearToolTrace(At(0, 0, 0), At(float(i), 0, 0)),
                                       qnvAdditionalMoveParameters());
    // The cache is attached after the moves are appended and before the view reads, so its counter
    // starts from zero and covers the view's reads alone.
    const auto cache = std::make_shared<MoveCache>();
    simulation.moveList.SetMoveCache(cache);
    qnvLocalMoveList::Region region;
    region.min = cadcam::qnTPoint3d<float>(0, 0, 0);
    region.max = cadcam::qnTPoint3d<float>(1, 1, 1);

    qnvMoveListView view(simulation, region);
    EXPECT_EQ(&view.GetSimulationList(), &simulation);
    EXPECT_EQ(&view.GetLocal().GetMoveList(), &simulation.moveList);
    EXPECT_EQ(view.GetLocal().GetRegion().max.x, 1.0f);
    EXPECT_FALSE(view.GetLocal().IsRegionLocked());
    // Addresses are compared, not contents, so the view has to return the very move objects held
    // by the simulation's list and not equal copies.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(&view.GetMoveCached(i), simulation.moveList.GetMoves()[std::size_t(i)]);
    EXPECT_TRUE(view.GetLocal().IsRegionLocked());
    // Three reads, one call: only the first read found the region unlocked.
    EXPECT_EQ(cache->GetLockCallCount(), 1u);
}
} // namespace move_list_view_test
