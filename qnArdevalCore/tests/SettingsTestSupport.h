#pragma once
// Shared pieces of the settings, log and timer tests: a private temp folder
// per test, settings files written atomically, captured debugger output and
// a counting parameter handler.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineParamsHandler.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace settingstest
{
// A fresh folder under TMPDIR (or /tmp), removed with the object.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return m_path; }
    std::wstring WPath() const;
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Replaces the file by a complete new one (write aside, then rename), so a
// watcher never reads half of it.
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

// Everything sent to the debugger output while it lives.
class DebugCapture
{
public:
    DebugCapture();
    ~DebugCapture();
    std::string Text() const;
    std::vector<std::string> Pieces() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_pieces;
};

class CountingHandler : public Ardeval::qnvEngineParamsHandler
{
public:
    void ParamsChanged() override;
    int Calls() const { return m_calls.load(); }
    std::thread::id LastThread() const;
    std::function<void()> onChange;

private:
    std::atomic<int> m_calls{0};
    mutable std::mutex m_mutex;
    std::thread::id m_lastThread;
};

// Polls until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A temp folder with the settings file the singleton reads; every handler
// registered through Register is released at the end.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void WriteIni(const std::string& content) { WriteFile(m_iniPath, content); }
    void Register(Ardeval::qnvEngineParamsHandler* handler);
    void Release(Ardeval::qnvEngineParamsHandler* handler);
    static Ardeval::qnvEngineDebug* Settings() { return Ardeval::qnvEngineDebug::GetInstance(); }

    TempFolder m_folder;
    std::string m_iniPath;
    std::vector<Ardeval::qnvEngineParamsHandler*> m_registered;
};
} // namespace settingstest
