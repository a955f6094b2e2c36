/*
 * Writes log lines to a given stream, or to one shared default stream when the handle is null, and
 * sends debug lines to the platform's debug output. The default stream is created on first use.
 */
#include <qnArdevalUtil/qnvLogStream.h>

#include <qnArdevalUtil/qnvDefaultOutputStream.h>

#include <platform/DebugSink.h>

#include <cstring>
#include <mutex>
#include <ostream>
#include <sstream>

namespace ArdevalUtil
{
namespace
{
// Engines share the default stream and log from worker threads; one lock
// keeps a line and its flush together.
std::mutex& WriteMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

LogStreamHandle GetDefaultOutputStream()
{
    static DefaultOutputStream<wchar_t> stream;
    return &stream.Stream();
}

std::wostream& WriteLogLine(LogStreamHandle& stream, const wchar_t* text)
{
    std::wostream& out = stream != nullptr ? *stream : *GetDefaultOutputStream();
    // Held until return, so the text and the flush by endl form one unit. The mutex is not
    // recursive: code run by the output must not log through here.
    std::lock_guard<std::mutex> lock(WriteMutex());
    out << (text != nullptr ? text : L"") << std::endl;
    return out;
}

std::wostream& WriteLogLine(LogStreamHandle& stream, const char* text)
{
    std::wostream& out = stream != nullptr ? *stream : *GetDefaultOutputStream();
    std::lock_guard<std::mutex> lock(WriteMutex());
    out << (text != nullptr ? text : "") << std::endl;
    return out;
}

std::string GetSourceFileName(const char* sourcePath)
{
    if (sourcePath == nullptr)
        return std::string();
    const char* name = sourcePath;
    // Both separators count on every platform: "a\\b/c.cpp" gives "c.cpp", and a path without
    // separators comes back whole.
    for (const char* p = sourcePath; *p != '\0'; ++p)
    {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    return std::string(name);
}

void WriteUtilDebugLine(const char* sourcePath, int line, const std::wstring& message, const std::wstring& value)
{
    std::wostringstream text;
    text << L"QNVUtil: " << GetSourceFileName(sourcePath).c_str() << L" (" << line << L"):\t " << message << value
         << L"\n";
    platform::DebugOutput(text.str());
}
} // namespace ArdevalUtil
