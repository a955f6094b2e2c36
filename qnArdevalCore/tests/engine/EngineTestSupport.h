#pragma once
// Engines under test: a settings file of the test's own, probes of the
// engine lock, and callbacks that count what the engine tells them.
#include "SettingsTestSupport.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <functional>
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
