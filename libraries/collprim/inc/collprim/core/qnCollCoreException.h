#pragma once
// The collision core's exception. It travels inside check results as their
// error and is thrown when a kernel fails outright. A copy made from any
// library exception keeps its code, message and chain but is always a
// CollCoreException.
#include "collprim/core/qnCollErrors.h"

#include <misc/qnException.h>

namespace cc
{
class CollCoreException : public misc::qnException
{
public:
    CollCoreException(std::int32_t code, const misc::qnstring& message,
                      const misc::qnException* previous = nullptr);
    explicit CollCoreException(const misc::qnException& source);
    explicit CollCoreException(CollError error);
    CollCoreException(const CollCoreException& other) = default;
    CollCoreException& operator=(const CollCoreException& other) = default;
    ~CollCoreException() override;
    QN_EXCEPTION_COPY_OPERATIONS(CollCoreException)
};
} // namespace cc
