#include "misc/qnException.h"

#include <sched.h>

namespace misc
{
qnException::qnException(std::int32_t code, const qnstring& message, const qnException* previous)
    : m_message(message), m_code(code)
{
    if (previous != nullptr)
    {
        m_chain.reserve(previous->m_chain.size() + 1);
        m_chain.emplace_back(previous->m_code, qnstring(previous->m_message));
        for (const ChainEntry& e : previous->m_chain)
            m_chain.emplace_back(e.first, qnstring(e.second));
    }
}

qnException::qnException(const qnException& other)
    : m_message(other.m_message), m_code(other.m_code), m_chain(other.m_chain)
{
}

qnException& qnException::operator=(const qnException& other)
{
    if (this != &other)
    {
        m_message = other.m_message;
        m_code = other.m_code;
        m_chain = other.m_chain;
    }
    return *this;
}

qnException::~qnException() = default;

void qnException::Throw() const { throw qnException(*this); }

qnAutoPointer<qnException> qnException::Clone() const
{
    return qnAutoPointer<qnException>(new qnException(*this));
}

void qnException::SetMessage(const qnstring& message) { m_message = message; }

qnstring qnException::GetFullMessage() const
{
    std::wstring result(m_message);
    if (m_chain.empty())
        return qnstring(std::move(result));
    result += L':';
    for (std::size_t i = 0; i < m_chain.size(); ++i)
    {
        result += L'\n';
        result.append(i + 1, L' ');
        result += m_chain[i].second;
        if (i + 1 < m_chain.size())
            result += L':';
    }
    return qnstring(std::move(result));
}

qnstring MakeErrorMessage(const char* qualifiedOperation, const qnstring& text)
{
    return qnstring(qualifiedOperation) + L": " + text;
}

void ThrowNullPointerAccess() { throw qnException(0, qnstring(L"Accessing QN_NULL pointer")); }

void YieldThread() { ::sched_yield(); }
} // namespace misc
