#pragma once
// The trace channel of the cube topology's error paths: a wide printf-style
// format and its arguments are formatted into a local buffer of 8096 wide
// characters (longer texts are cut there) and written nowhere. A null format
// and a call made while the same thread is already formatting one do
// nothing. While a TraceMessageCapture lives on a thread, the texts formatted
// on that thread are also appended to it, so that tests can read them.
#include <string>
#include <vector>

namespace Ardeval
{
// Wide characters a trace text holds, its terminator included.
constexpr int kTraceMessageBufferSize = 8096;

void TraceMessage(const wchar_t* format, ...);

// Collects the traces of the constructing thread until it is destroyed;
// captures on one thread nest, the innermost receiving.
class TraceMessageCapture
{
public:
    TraceMessageCapture();
    ~TraceMessageCapture();
    TraceMessageCapture(const TraceMessageCapture&) = delete;
    TraceMessageCapture& operator=(const TraceMessageCapture&) = delete;

    const std::vector<std::wstring>& Texts() const { return m_texts; }
    void Clear() { m_texts.clear(); }

private:
    friend void TraceMessage(const wchar_t* format, ...);

    TraceMessageCapture* m_outer;
    std::vector<std::wstring> m_texts;
};
} // namespace Ardeval
