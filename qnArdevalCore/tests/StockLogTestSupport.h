#pragma once
// A fixture for tests of stock log lines: settings read from a file of the
// test's own (ShowDebugMessages, and PrintMemorySizes when asked) and the
// debugger output captured, as the texts of its debug lines.
#include "DiagnosticsTestSupport.h"
#include "SettingsTestSupport.h"

#include <string>
#include <vector>

namespace stocktest
{
class StockLogTest : public settingstest::SettingsTest
{
protected:
    // Further "key=value" lines of the settings section may follow.
    void ShowDebugMessages(bool memorySizes = false, const std::string& more = std::string())
    {
        WriteIni("[DebugEngine]\nShowDebugMessages=1\n" + std::string(memorySizes ? "PrintMemorySizes=1\n" : "") +
                 more);
        Register(&m_handler);
        m_capture.Clear();
    }
    std::vector<std::string> LogLines() const { return diagtest::DebugLineTexts(m_capture.Text()); }
    void ClearLog() { m_capture.Clear(); }

private:
    settingstest::DebugCapture m_capture;
    settingstest::CountingHandler m_handler;
};
} // namespace stocktest
