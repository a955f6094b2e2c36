// The re-simulator without its refinement pass: a pass refines nothing and
// no refined results are ever kept, so the coarse display stays. The
// refinement-thread mark is the real one.
#include <qnArdevalCore/engine/StockRefineResimulator.h>

namespace Ardeval
{
namespace
{
thread_local int t_refinementDepth = 0;
} // namespace

StockRefineResimulator::RefinementThreadMark::RefinementThreadMark()
{
    ++t_refinementDepth;
}

StockRefineResimulator::RefinementThreadMark::~RefinementThreadMark()
{
    --t_refinementDepth;
}

bool StockRefineResimulator::IsRefinementThread()
{
    return t_refinementDepth > 0;
}

StockRefineResimulator::StockRefineResimulator(StockRefine* owner)
    : m_refinedResults(
          SubVolumeLayout(MakeSubVolumeLayout(SubVolumeAxis(), SubVolumeAxis(), SubVolumeAxis()))),
      m_owner(owner)
{
}

StockRefineResimulator::~StockRefineResimulator() = default;

void StockRefineResimulator::Resimulate(const std::vector<StockRefinedBox>& boxes,
                                        ArdevalUtil::RefineNotifier* notifier)
{
    if (m_testPass)
        m_testPass(boxes, notifier);
}

void StockRefineResimulator::DiscardRefinedResults() {}

bool StockRefineResimulator::HasRefinedResults() const
{
    return false;
}
} // namespace Ardeval
