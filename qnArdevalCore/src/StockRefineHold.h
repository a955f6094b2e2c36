#pragma once
// The engine lock for refinement work, waited for and held for one scope.
// On a refinement thread a stop request surfaces here as
// StockRefine::AbortingException, before anything of the stock is read.
#include <qnArdevalCore/engine/StockRefine.h>

namespace Ardeval
{
class StockRefineHold
{
public:
    explicit StockRefineHold(StockRefine& owner) : m_lock(owner.LockForRefinement(true)) {}

private:
    StockRefine::ScopedLock m_lock;
};
} // namespace Ardeval
