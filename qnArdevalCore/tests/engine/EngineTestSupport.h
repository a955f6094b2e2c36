#pragma once
// Engines under test: a settings file of the test's own, probes of the
// engine lock, and callbacks that count what the engine tells them.
#include "SettingsTestSupport.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace enginetest
{
// Starts the refinement worker without letting it refine (automatic
// refinement whose idle delay never passes), so every lock form really locks.
inline void StartIdleWorker(Ardeval::StockRefine& refine)
{
    refine.StartAutoRefine(1 << 30);
}

// Whether some other thread holds the engine lock right now.
inline bool IsEngineLockHeldElsewhere(Ardeval::StockRefine& refine)
{
    bool held = false;
    std::thread probe(
        [&]
        {
            Ardeval::StockRefine::ScopedLock lock = refine.LockForRefinement(false);
            held = !lock.TryLockFor(0);
        });
    probe.join();
    return held;
}

// Another thread (a refinement's place) takes the engine lock and holds it
// for a while; made once it holds it. Released() tells whether it has let
// go (it says so just before the lock goes).
class EngineLockHolder
{
public:
    EngineLockHolder(Ardeval::StockRefine& refine, std::chrono::milliseconds hold)
        : m_thread(
              [this, &refine, hold]
              {
                  Ardeval::StockRefine::ScopedLock lock = refine.LockForEngineCall();
                  {
                      std::lock_guard<std::mutex> guard(m_mutex);
                      m_held = true;
                  }
                  m_changed.notify_all();
                  std::this_thread::sleep_for(hold);
                  std::lock_guard<std::mutex> guard(m_mutex);
                  m_released = true;
              })
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait(guard, [&] { return m_held; });
    }
    ~EngineLockHolder() { m_thread.join(); }
    EngineLockHolder(const EngineLockHolder&) = delete;
    EngineLockHolder& operator=(const EngineLockHolder&) = delete;
    bool Released()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_released;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false, m_released = false;
    std::thread m_thread;
};

// A pending request that no pass takes up (its idle delay never passes).
inline void RequestIdleRefine(Ardeval::StockRefine& refine)
{
    Ardeval::StockRefinedBox box;
    box.box[3] = box.box[4] = box.box[5] = 1.0f;
    refine.StartRefine({box}, 1 << 30);
}

class CountingObserver : public qnDravikArdevalObserver
{
public:
    void OnEngineReset() override
    {
        ++resets;
        if (onReset)
            onReset();
    }
    void OnEngineDestroyed() override
    {
        ++destroyed;
        if (onDestroyed)
            onDestroyed();
    }
    int resets = 0;
    int destroyed = 0;
    std::function<void()> onReset;
    std::function<void()> onDestroyed;
};

class CountingListener : public qnDravikArdevalListener
{
public:
    void OnSimulationFinished() override {}
    void OnEngineDestroyed() override
    {
        ++destroyed;
        if (onDestroyed)
            onDestroyed();
    }
    int destroyed = 0;
    std::function<void()> onDestroyed;
};

class EngineTest : public settingstest::SettingsTest
{
protected:
    void SetUp() override
    {
        settingstest::SettingsTest::SetUp();
        WriteIni("[DebugEngine]\n");
    }
};
} // namespace enginetest
