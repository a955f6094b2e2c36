#pragma once
// The engine's refinement object as the engine lock. No refinement worker
// exists yet, so no form of the lock blocks: a lock form that reports true
// has taken a lock the caller releases with Unlock.
#include <chrono>
#include <cstdint>

namespace Ardeval
{
class qnvEngine;

class StockRefine
{
public:
    explicit StockRefine(qnvEngine* engine) : m_engine(engine) {}
    virtual ~StockRefine() = default;
    StockRefine(const StockRefine&) = delete;
    StockRefine& operator=(const StockRefine&) = delete;

    // Pauses a running refinement and locks; without one only notes the
    // time of the call (automatic refinement measures its idle delay from it).
    virtual bool LockForEngineCall();
    // Stops a running refinement, then locks.
    virtual bool StopAndLock();
    // Stops a running refinement (run flag cleared, worker woken and joined).
    virtual void StopRefine();
    // The query form: nothing is locked without an active refinement.
    virtual bool LockForQuery(bool wait);
    virtual void Unlock();

    virtual bool IsActive() const { return false; }
    std::chrono::steady_clock::time_point GetLastEngineCallTime() const { return m_lastEngineCall; }
    qnvEngine* GetEngine() const { return m_engine; }

private:
    qnvEngine* m_engine;
    std::chrono::steady_clock::time_point m_lastEngineCall{};
};
} // namespace Ardeval
