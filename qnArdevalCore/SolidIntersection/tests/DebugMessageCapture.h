#pragma once
// For its lifetime: the debugger output, where log lines end while no log
// file is open, collected line by line; with `showDebugMessages` also the
// engine settings read from a file of our own that switches
// ShowDebugMessages on, followed by the given further "Key=value" lines.
#include <qnArdevalCore/diagnostics/qnvEngineParamsHandler.h>

#include <mutex>
#include <string>
#include <vector>

namespace sitest
{
class DebugMessageCapture
{
public:
    explicit DebugMessageCapture(bool showDebugMessages, const std::string& moreSettings = std::string());
    ~DebugMessageCapture();
    DebugMessageCapture(const DebugMessageCapture&) = delete;
    DebugMessageCapture& operator=(const DebugMessageCapture&) = delete;

    std::vector<std::string> Lines() const;
    void Clear();

private:
    class Handler : public Ardeval::qnvEngineParamsHandler
    {
    public:
        void ParamsChanged() override {}
    };

    bool m_settings;
    std::string m_folder;
    Handler m_handler;
    mutable std::mutex m_mutex;
    std::string m_text;
};
} // namespace sitest
