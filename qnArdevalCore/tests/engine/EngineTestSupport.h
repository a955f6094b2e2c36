#pragma once
// Engines under test: a settings file of the test's own, a lock double for
// the engine lock, and callbacks that count what the engine tells them.
#include "SettingsTestSupport.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <functional>
#include <mutex>

namespace enginetest
{
// A real recursive lock behind every lock form, counting what was taken.
class LockDouble : public Ardeval::StockRefine
{
public:
    explicit LockDouble(Ardeval::qnvEngine* engine) : Ardeval::StockRefine(engine) {}
    bool LockForEngineCall() override { return Take(); }
    bool StopAndLock() override
    {
        ++stops;
        return Take();
    }
    void StopRefine() override { ++stops; }
    bool LockForQuery(bool) override
    {
        ++queries;
        return Take();
    }
    void Unlock() override
    {
        --depth;
        m_mutex.unlock();
    }

    int depth = 0;
    int taken = 0;
    int stops = 0;
    int queries = 0;

private:
    bool Take()
    {
        m_mutex.lock();
        ++depth;
        ++taken;
        return true;
    }
    std::recursive_mutex m_mutex;
};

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
