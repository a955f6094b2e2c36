#pragma once
// The re-simulation behind a refinement pass and the refined results it
// keeps for drawing, as the stock refinement's worker and lock use it.
//
// A thread counts as a refinement thread by identity, not by where it runs:
// the refinement's workers and the threads of the parallel regions the
// refinement opens itself carry a thread-local mark (RefinementThreadMark).
// A caller's own OpenMP threads do not, so their lock requests are never
// treated as refinement work.
#include <qnArdevalCore/simulation/StockRefinedBox.h>

#include <functional>
#include <vector>

namespace ArdevalUtil
{
class RefineNotifier;
}

namespace Ardeval
{
class StockRefine;
class qnvExtFieldWorkpiece;
class qnPrimitivesHandler;

class StockRefineResimulator
{
public:
    using Pass = std::function<void(const std::vector<StockRefinedBox>&, ArdevalUtil::RefineNotifier*)>;

    // Marks the calling thread as a refinement thread while it lives; nests.
    class RefinementThreadMark
    {
    public:
        RefinementThreadMark();
        ~RefinementThreadMark();
        RefinementThreadMark(const RefinementThreadMark&) = delete;
        RefinementThreadMark& operator=(const RefinementThreadMark&) = delete;
    };

    explicit StockRefineResimulator(StockRefine* owner);
    ~StockRefineResimulator();
    StockRefineResimulator(const StockRefineResimulator&) = delete;
    StockRefineResimulator& operator=(const StockRefineResimulator&) = delete;

    // One pass over the boxes; unwinds with StockRefine::AbortingException
    // when it gives way to an engine call. notifier may be null.
    void Resimulate(const std::vector<StockRefinedBox>& boxes, ArdevalUtil::RefineNotifier* notifier);
    void DiscardRefinedResults();
    bool HasRefinedResults() const;
    // Hands the refined triangles to the renderer; true when it did.
    bool ApplyRefinedResults(qnvExtFieldWorkpiece& stock, qnPrimitivesHandler& renderer);

    static bool IsRefinementThread();

    // Resimulate runs this instead of the real pass while it is set.
    void SetPassForTesting(Pass pass) { m_testPass = std::move(pass); }

    StockRefine* GetOwner() const { return m_owner; }

private:
    StockRefine* m_owner;
    Pass m_testPass;
};
} // namespace Ardeval
