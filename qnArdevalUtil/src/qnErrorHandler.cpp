/*
 * Sends an error text where the handler's policy says: 1 writes it to the log stream, 2 throws it
 * as misc::qnException, and with any other value the report is dropped. A caller must therefore be
 * ready for Report to return as well as to throw.
 */
#include <qnArdevalUtil/qnErrorHandler.h>

#include <qnArdevalUtil/qnvLogStream.h>

#include <misc/qnException.h>

namespace ArdevalUtil
{
namespace
{
constexpr std::int32_t kLogPolicy = 1;
constexpr std::int32_t kThrowPolicy = 2;
} // namespace

qnErrorHandler GlobalErrorHandler;

void qnErrorHandler::Report(const misc::qnstring& text, std::int32_t code)
{
    Report(text.c_str(), code);
}

void qnErrorHandler::Report(const wchar_t* text, std::int32_t code)
{
    // The policy is read once, so a change made by another thread cannot fall between the two
    // tests below.
    const std::int32_t policy = m_policy.load(std::memory_order_relaxed);
    if (policy == kLogPolicy)
    {
        LogStreamHandle stream = &GetOutputStream();
        WriteLogLine(stream, text);
    }
    else if (policy == kThrowPolicy)
    {
        // A null text is thrown as an empty message.
        Throw(misc::qnstring(text != nullptr ? text : L""), code);
    }
}

void qnErrorHandler::Report(const char* text, std::int32_t code)
{
    const std::int32_t policy = m_policy.load(std::memory_order_relaxed);
    if (policy == kLogPolicy)
    {
        LogStreamHandle stream = &GetOutputStream();
        WriteLogLine(stream, text);
    }
    else if (policy == kThrowPolicy)
    {
        Throw(misc::qnstring(text != nullptr ? text : ""), code);
    }
}

void qnErrorHandler::Throw(const misc::qnstring& text, std::int32_t code)
{
    throw misc::qnException(code, text);
}

std::wostream& qnErrorHandler::GetOutputStream() const
{
    // The stream is looked up at each logged report; the default one serves while none is set.
    return m_stream != nullptr ? *m_stream : *GetDefaultOutputStream();
}
} // namespace ArdevalUtil
