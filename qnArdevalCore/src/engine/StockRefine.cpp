#include <qnArdevalCore/engine/StockRefine.h>

namespace Ardeval
{
bool StockRefine::LockForEngineCall()
{
    m_lastEngineCall = std::chrono::steady_clock::now();
    return false;
}

bool StockRefine::StopAndLock()
{
    StopRefine();
    return false;
}

void StockRefine::StopRefine() {}

bool StockRefine::LockForQuery(bool)
{
    return false;
}

void StockRefine::Unlock() {}
} // namespace Ardeval
