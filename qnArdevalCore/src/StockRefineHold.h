#pragma once
// The engine lock for refinement work, waited for and held for one scope.
// On a refinement thread a stop request surfaces here as the refinement's
// aborting exception, before anything of the stock is read.
#include <qnArdevalCore/engine/StockRefine.h>

namespace Ardeval
{
class StockRefineHold
{
public:
    explicit StockRefineHold(StockRefine& owner) : m_owner(owner), m_held(owner.LockForQuery(true)) {}
    ~StockRefineHold()
    {
        if (m_held)
            m_owner.Unlock();
    }
    StockRefineHold(const StockRefineHold&) = delete;
    StockRefineHold& operator=(const StockRefineHold&) = delete;

private:
    StockRefine& m_owner;
    bool m_held;
};
} // namespace Ardeval
