#pragma once
// The one place debugger output goes: silent unless QN_DEBUG_OUTPUT=1 sends it
// to stderr; a test can install a capture to read it.
#include <functional>
#include <string>

namespace platform
{
void DebugOutput(const std::string& text);
void DebugOutput(const std::wstring& text);

using DebugCapture = std::function<void(const std::string&)>;
// Installs a capture that receives every text (in place of stderr); an empty
// function removes it. Returns the capture that was installed before.
DebugCapture SetDebugCapture(DebugCapture capture);
} // namespace platform
