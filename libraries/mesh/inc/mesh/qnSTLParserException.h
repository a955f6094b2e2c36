#pragma once
// Parser errors: the general parser exception and the STL catalogue.
#include <misc/qnException.h>
#include <misc/qnMessageCatalogue.h>

#include <cstdint>

namespace misc
{
class qnParserException : public qnException
{
public:
    // 0 "Unknown exception", 6250 "Parser not implemented", 6251 the keyword
    // (when given) with " - " and "Unknown keyword!", others "Unknown exception.".
    qnParserException(std::int32_t code, const qnException* previous = nullptr,
                      const qnstring& keyword = qnstring());
    // Copies message, code and chain of any library exception.
    explicit qnParserException(const qnException& other);
    qnParserException(const qnParserException& other) = default;
    ~qnParserException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnParserException)
};
} // namespace misc

namespace cadcam
{
class qnSTLParserException : public misc::qnParserException
{
public:
    explicit qnSTLParserException(std::int32_t code, const misc::qnException* previous = nullptr);
    explicit qnSTLParserException(const misc::qnException& other);
    qnSTLParserException(const qnSTLParserException& other) = default;
    ~qnSTLParserException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnSTLParserException)

    static const misc::qnMessageCatalogue& Catalogue();
};
} // namespace cadcam
