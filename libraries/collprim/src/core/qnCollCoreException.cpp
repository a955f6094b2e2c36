/*
 * Builds the library's exception from a code and message, from another exception, or from a
 * CollError whose code and text are looked up in the error table.
 */
#include "collprim/core/qnCollCoreException.h"

namespace cc
{
CollCoreException::CollCoreException(std::int32_t code, const misc::qnstring& message,
                                     const misc::qnException* previous)
    : misc::qnException(code, message, previous)
{
}

CollCoreException::CollCoreException(const misc::qnException& source) : misc::qnException(source) {}

CollCoreException::CollCoreException(CollError error)
    : misc::qnException(GetCollErrorCode(error), misc::qnstring(GetCollErrorText(error)))
{
}

CollCoreException::~CollCoreException() = default;
} // namespace cc
