#pragma once
// A long operation stopped because the caller's progress handler asked for
// it: the general catalogue's "USER_BREAK" (code 6000), as its own type so
// that callers can tell a cancel from a failure.
#include <misc/qnmiscException.h>

namespace Ardeval
{
class qnAbortedOperationException : public qnmiscException
{
public:
    explicit qnAbortedOperationException(const misc::qnException* previous = nullptr)
        : qnmiscException(misc::kUserBreak, previous)
    {
    }
    ~qnAbortedOperationException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnAbortedOperationException)
};
} // namespace Ardeval
