#pragma once
// The foundation library's catalogue exceptions; misc::qnmiscCode names the
// codes of the general catalogue, qnMathException::Kind the math kinds.
#include "misc/qnException.h"
#include "misc/qnMessageCatalogue.h"
#include "misc/qnmiscCodes.h"

#include <cstdint>

// General catalogue of the foundation library (streams, conversions, parsing, ...).
class qnmiscException : public misc::qnException
{
public:
    explicit qnmiscException(std::int32_t code, const misc::qnException* previous = nullptr);
    ~qnmiscException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnmiscException)

    static const misc::qnMessageCatalogue& Catalogue();
};

namespace misc
{
// Markers that forbid deriving from a class.
class qnFinalBase
{
};
class qnFinal
{
};

class qnMemoryException : public qnException
{
public:
    explicit qnMemoryException(std::uint64_t requestedSize);
    ~qnMemoryException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnMemoryException)

    std::uint64_t GetRequestedSize() const { return m_requestedSize; }

private:
    std::uint64_t m_requestedSize;
};

class qnMathException final : public qnException, public qnFinal, public qnFinalBase
{
public:
    enum Kind : std::int32_t
    {
#define QN_MATH_KIND(kind, name, prefix, code) name = kind,
        QN_MATH_KINDS(QN_MATH_KIND)
#undef QN_MATH_KIND
    };

    qnMathException(const qnstring& detail, std::int32_t kind);
    ~qnMathException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnMathException)

    std::int32_t GetKind() const { return m_kind; }

private:
    std::int32_t m_kind;
};
} // namespace misc
