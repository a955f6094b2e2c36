#pragma once
// The lowest layer of the library's text output: the process-wide stream
// whose text goes to the debugger output, the one-line writer every log
// path ends in, and the file-name part of a log line's prefix.
#include <iosfwd>
#include <string>

namespace ArdevalUtil
{
// A non-owning handle of a wide output stream.
using LogStreamHandle = std::wostream*;

// The process-wide debugger-output stream, built on first use; the same
// handle on every call.
LogStreamHandle GetDefaultOutputStream();

// Writes the text and std::endl (newline and flush). A null handle writes to
// the default stream. Calls are serialised process-wide, so lines of
// different threads sharing one stream never interleave.
std::wostream& WriteLogLine(LogStreamHandle& stream, const wchar_t* text);
std::wostream& WriteLogLine(LogStreamHandle& stream, const char* text);

// The part of a source path after its last separator ('\' or '/'); the whole
// text without one; empty when the path ends in a separator.
std::string GetSourceFileName(const char* sourcePath);

// The utility library's own debug lines, sent straight to the debugger
// output: "QNVUtil: <file> (<line>):\t <message><value>\n".
void WriteUtilDebugLine(const char* sourcePath, int line, const std::wstring& message, const std::wstring& value);
} // namespace ArdevalUtil
