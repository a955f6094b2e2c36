#pragma once
// The engine log: every diagnostic line of the library goes through LogLine,
// composed as "VELMOR: <source file> (<line>):\t <text>".
//     QNV_LOG_LINE(L"spent " << seconds << L" s");
//     QNV_DEBUG_LINE(...)   // only while ShowDebugMessages is on
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <qnArdevalUtil/qnvLogStream.h>

#include <misc/qnstring.h>

#include <sstream>
#include <string>

class qnDravikArdeval;

namespace Ardeval
{
using ArdevalUtil::GetSourceFileName;

// Starts a log line in the stream: precision 8 and the prefix.
std::wostringstream& BeginLogLine(std::wostringstream& line, const char* sourceFile, int sourceLine);

// Writes a composed line: timed into the settings singleton's log file when
// one is open, else to the calling thread's engine log stream. Never throws.
void LogLine(const std::wostringstream& line) noexcept;
void LogLine(const std::wstring& composedLine) noexcept;

// "<LogFilesLocation>/<name>.vlb": a recording kept in the log folder.
misc::qnstring GetRecordPathInLogFolder(const misc::qnstring& name);
// Renames a recording of the log folder; throws boost::filesystem's error.
void RenameRecordInLogFolder(const misc::qnstring& oldName, const misc::qnstring& newName);
// Resets the engine, then records its calls into GetRecordPathInLogFolder(name).
void StartRecordInLogFolder(qnDravikArdeval& engine, const misc::qnstring& name);
// Ends the recording, so that the file replays.
void StopRecordInLogFolder(qnDravikArdeval& engine);
} // namespace Ardeval

#define QNV_LOG_LINE(expr)                                                                                    \
    do                                                                                                         \
    {                                                                                                          \
        std::wostringstream qnvLogLine_;                                                                       \
        ::Ardeval::BeginLogLine(qnvLogLine_, __FILE__, __LINE__) << expr;                                      \
        ::Ardeval::LogLine(qnvLogLine_);                                                                       \
    } while (0)

#define QNV_DEBUG_LINE(expr)                                                                                  \
    do                                                                                                         \
    {                                                                                                          \
        if (::Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)                               \
            QNV_LOG_LINE(expr);                                                                                \
    } while (0)
