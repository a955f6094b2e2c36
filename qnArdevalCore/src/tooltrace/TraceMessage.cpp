#include <qnArdevalCore/tooltrace/TraceMessage.h>

#include <cstdarg>
#include <cwchar>

namespace Ardeval
{
namespace
{
thread_local bool t_tracing = false;
thread_local TraceMessageCapture* t_capture = nullptr;

class TracingFlag
{
public:
    TracingFlag() { t_tracing = true; }
    ~TracingFlag() { t_tracing = false; }
    TracingFlag(const TracingFlag&) = delete;
    TracingFlag& operator=(const TracingFlag&) = delete;
};
} // namespace

void TraceMessage(const wchar_t* format, ...)
{
    if (format == nullptr || t_tracing)
        return;
    const TracingFlag flag;
    wchar_t buffer[kTraceMessageBufferSize];
    std::va_list arguments;
    va_start(arguments, format);
    const int written = std::vswprintf(buffer, kTraceMessageBufferSize, format, arguments);
    va_end(arguments);
    // A text too long for the buffer is kept as far as it fits.
    if (written < 0)
        buffer[kTraceMessageBufferSize - 1] = L'\0';
    if (t_capture != nullptr)
    {
        try
        {
            t_capture->m_texts.emplace_back(buffer);
        }
        catch (...)
        {
            // A trace never stops the computation that sends it.
        }
    }
}

TraceMessageCapture::TraceMessageCapture() : m_outer(t_capture)
{
    t_capture = this;
}

TraceMessageCapture::~TraceMessageCapture()
{
    t_capture = m_outer;
}
} // namespace Ardeval
