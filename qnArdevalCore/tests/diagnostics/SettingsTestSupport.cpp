/*
 * Keeps the settings singleton away from real settings files and gives a test its own folder,
 * captured debug output and handlers that count their notifications. The default path points at a
 * missing file from static initialisation on. SetUp moves it to a file in the test's folder, and
 * TearDown gives up the registrations and points it away again, so a usage count of zero is
 * expected on both sides of a test. Notifications and debug text may arrive on another thread,
 * which is why the recorded state sits behind mutexes.
 */
#include "SettingsTestSupport.h"

#include <platform/DebugSink.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace settingstest
{
namespace
{
std::string TempRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    return (tmp != nullptr && *tmp != '\0') ? std::string(tmp) : std::string("/tmp");
}

// No test may read a settings file beside the test binary: by default the
// singleton reads a file that never exists.
const bool g_pointedAway = [] {
    Ardeval::qnvEngineDebug::SetDefaultSettingsFilePath(
        misc::qnstring(TempRoot() + "/qnArdevalCore-tests-no-such-folder/ArdevalEngine.ini"));
    return true;
}();
} // namespace

TempFolder::TempFolder()
{
    // The process id separates test binaries running side by side and the counter separates
    // folders within one process; the test name is there for the reader.
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    for (char& c : name)
    {
        // Parameterised tests have slashes in their names, which would create nested folders:
        // Cases/Suite.Name/open becomes Cases_Suite.Name_open.
        if (c == '/')
            c = '_';
    }
    m_path = TempRoot() + "/qnvSettings_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + name;
    // Process ids are reused, so a folder left by an earlier run could otherwise hand its files to
    // this test.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder()
{
    // This overload reports failure through the code instead of throwing, and an exception leaving
    // a destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::wstring TempFolder::WPath() const { return misc::qnstring(m_path); }

void WriteFile(const std::string& path, const std::string& content)
{
    // Writing aside and renaming means that a watcher reading path at any moment finds the
    // complete old or the complete new content, not a half-written file.
    const std::string aside = path + ".writing";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << content;
    }
    // The block above has closed and so flushed the stream; renaming earlier could publish a
    // truncated file.
    std::filesystem::rename(aside, path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

DebugCapture::DebugCapture()
{
    platform::SetDebugCapture([this](const std::string& piece) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pieces.push_back(piece);
    });
}

// The installed callback holds this object's address, so it is replaced by an empty one before the
// members go.
DebugCapture::~DebugCapture() { platform::SetDebugCapture(platform::DebugCapture()); }

std::string DebugCapture::Text() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string text;
    for (const std::string& piece : m_pieces)
        text += piece;
    return text;
}

std::vector<std::string> DebugCapture::Pieces() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pieces;
}

void DebugCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pieces.clear();
}

void CountingHandler::ParamsChanged()
{
    {
        // The lock ends before onChange runs, so the callback may itself ask for LastThread
        // without deadlocking.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastThread = std::this_thread::get_id();
    }
    if (onChange)
        onChange();
    // Counted last, so a test that has waited for the count knows that onChange has returned.
    ++m_calls;
}

std::thread::id CountingHandler::LastThread() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastThread;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        // The deadline is looked at only after the condition has failed, so the condition is tried
        // at least once even with a zero timeout.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void SettingsTest::SetUp()
{
    m_iniPath = m_folder.File("ArdevalEngine.ini");
    Ardeval::qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring(m_iniPath));
    ASSERT_EQ(0, Ardeval::qnvEngineDebug::GetUsageCount());
}

void SettingsTest::TearDown()
{
    for (Ardeval::qnvEngineParamsHandler* handler : m_registered)
        Ardeval::qnvEngineDebug::ReleaseInstance(handler);
    m_registered.clear();
    Ardeval::qnvEngineDebug::SetDefaultSettingsFilePath(
        misc::qnstring(TempRoot() + "/qnArdevalCore-tests-no-such-folder/ArdevalEngine.ini"));
    EXPECT_EQ(0, Ardeval::qnvEngineDebug::GetUsageCount());
    EXPECT_TRUE(Ardeval::qnvEngineDebug::GetInstance()->IsDefaults());
}

void SettingsTest::Register(Ardeval::qnvEngineParamsHandler* handler)
{
    Ardeval::qnvEngineDebug::CreateInstance(handler);
    m_registered.push_back(handler);
}

void SettingsTest::Release(Ardeval::qnvEngineParamsHandler* handler)
{
    for (auto it = m_registered.begin(); it != m_registered.end(); ++it)
    {
        if (*it == handler)
        {
            // Removes one entry only: a handler registered twice keeps its second entry for
            // TearDown. The loop must stop here because erase invalidates the iterator.
            m_registered.erase(it);
            break;
        }
    }
    Ardeval::qnvEngineDebug::ReleaseInstance(handler);
}
} // namespace settingstest
