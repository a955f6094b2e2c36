/*
 * Collects debugger output as text through a sink installed for the object's lifetime, and can
 * first start the debug engine on a settings file in a temporary folder. The sink appends pieces
 * as they arrive, and lines are only split off when asked for. The destructor undoes the setup,
 * sink first, because the sink's lambda holds this object.
 */
#include "DebugMessageCapture.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <platform/DebugSink.h>

#include <misc/qnstring.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace sitest
{
namespace
{
std::string TempRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    return (tmp != nullptr && *tmp != '\0') ? std::string(tmp) : std::string("/tmp");
}
} // namespace

DebugMessageCapture::DebugMessageCapture(bool showDebugMessages, const std::string& moreSettings)
    : m_settings(showDebugMessages)
{
    if (m_settings)
    {
        // The process id and this count keep apart the folders of parallel test runs and of
        // several captures in one run.
        static std::atomic<int> counter{0};
        m_folder = TempRoot() + "/si_debug_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        std::filesystem::create_directories(m_folder);
        const std::string ini = m_folder + "/ArdevalEngine.ini";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the engine gets its path.
        std::ofstream(ini) << "[DebugEngine]\nShowDebugMessages=1\n" << moreSettings;
        Ardeval::qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring(ini));
        Ardeval::qnvEngineDebug::CreateInstance(&m_handler);
    }
    platform::SetDebugCapture(
        [this](const std::string& piece)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_text += piece;
        });
}

DebugMessageCapture::~DebugMessageCapture()
{
    platform::SetDebugCapture(platform::DebugCapture());
    if (!m_settings)
        return;
    Ardeval::qnvEngineDebug::ReleaseInstance(&m_handler);
    Ardeval::qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring());
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(m_folder, ignored);
}

std::vector<std::string> DebugMessageCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text after the last newline is left out: "a\nb" gives only "a" until b's newline arrives.
    for (std::size_t end; (end = m_text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(m_text.substr(start, end - start));
    return lines;
}

void DebugMessageCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text.clear();
}
} // namespace sitest
