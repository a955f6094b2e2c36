#pragma once
// The root of every library error: a wide message, a numeric code (0 for
// ad-hoc errors) and the chain of earlier errors, most recent first.
#include "misc/qnAutoPointer.h"
#include "misc/qnstring.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace misc
{
class qnException
{
public:
    using ChainEntry = std::pair<std::int32_t, qnstring>;

    qnException(std::int32_t code, const qnstring& message, const qnException* previous = nullptr);
    qnException(const qnException& other);
    qnException& operator=(const qnException& other);
    virtual ~qnException();

    // Throws a copy typed as the most-derived class that overrides it.
    [[noreturn]] virtual void Throw() const;
    // A heap copy of the same class, owned by the returned auto pointer.
    virtual qnAutoPointer<qnException> Clone() const;

    std::int32_t GetCode() const { return m_code; }
    void SetCode(std::int32_t code) { m_code = code; }
    const qnstring& GetMessage() const { return m_message; }
    void SetMessage(const qnstring& message);
    const std::vector<ChainEntry>& GetChain() const { return m_chain; }

    // The message, then ":" and each earlier message on its own line,
    // indented one blank deeper per level.
    qnstring GetFullMessage() const;

private:
    qnstring m_message;
    std::int32_t m_code;
    std::vector<ChainEntry> m_chain;
};

// Ad-hoc error texts: "<qualified operation>: <text>".
qnstring MakeErrorMessage(const char* qualifiedOperation, const qnstring& text);
} // namespace misc

// Implements Throw and Clone of a class derived from misc::qnException.
#define QN_EXCEPTION_COPY_OPERATIONS(ClassName)                                                                \
    [[noreturn]] void Throw() const override { throw ClassName(*this); }                                       \
    ::misc::qnAutoPointer<::misc::qnException> Clone() const override                                         \
    {                                                                                                          \
        return ::misc::qnAutoPointer<::misc::qnException>(new ClassName(*this));                               \
    }
