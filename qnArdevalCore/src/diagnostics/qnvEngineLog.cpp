/*
 * Composes log lines, writes them to a sink and manages named record files in the log folder. A
 * line starts with its source position, is filled by the caller and then goes to LogLine, which
 * tries the debug settings' timed output first and the current global data's stream second.
 * Starting and renaming a record build their paths with the same function, so both agree on where
 * a name lives.
 */
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <qnArdevalCore/engine/qnArdevalGlobalData.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>

#include <platform/Paths.h>

#include <boost/filesystem/operations.hpp>

namespace Ardeval
{
std::wostringstream& BeginLogLine(std::wostringstream& line, const char* sourceFile, int sourceLine)
{
    line.precision(8);
    line << L"VELMOR: " << GetSourceFileName(sourceFile).c_str() << L" (" << sourceLine << L"):\t ";
    return line;
}

void LogLine(const std::wostringstream& line) noexcept
{
    // str() copies the text and can throw; an exception leaving a noexcept function would end the
    // process.
    try
    {
        LogLine(line.str());
    }
    catch (...)
    {
    }
}

void LogLine(const std::wstring& composedLine) noexcept
{
    try
    {
        // True ends the call here, so the global stream gets only the lines that the timed output
        // did not take.
        if (qnvEngineDebug::WriteTimedLine(composedLine))
            return;
        ArdevalUtil::WriteLogLine(qnArdevalGlobalData::GetCurrent()->GetLogStream(), composedLine.c_str());
    }
    catch (...)
    {
        // Logging never takes the caller down.
    }
}

misc::qnstring GetRecordPathInLogFolder(const misc::qnstring& name)
{
    misc::qnstring path = qnvEngineDebug::GetInstance()->GetLogDirectory();
    // A separator is added only where one is missing: "logs" and "logs/" both give
    // "logs/name.vlb", and an empty directory leaves a relative path.
    if (!path.empty() && path.back() != L'/' && path.back() != L'\\')
        path += L'/';
    path += name;
    path += L".vlb";
    return path;
}

void RenameRecordInLogFolder(const misc::qnstring& oldName, const misc::qnstring& newName)
{
    boost::filesystem::rename(platform::NativePath(GetRecordPathInLogFolder(oldName)),
                              platform::NativePath(GetRecordPathInLogFolder(newName)));
}

void StartRecordInLogFolder(qnDravikArdeval& engine, const misc::qnstring& name)
{
    engine.Reset();
    engine.StartRecord(GetRecordPathInLogFolder(name));
}

void StopRecordInLogFolder(qnDravikArdeval& engine)
{
    engine.StopRecord();
}
} // namespace Ardeval
