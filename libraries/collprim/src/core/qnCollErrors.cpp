/*
 * Expands one macro list into a table that gives the code and the text for a CollError.
 */
#include "collprim/core/qnCollErrors.h"

#include <misc/qnException.h>

namespace cc
{
namespace
{
struct ErrorEntry
{
    std::int32_t code;
    const wchar_t* text;
};

const ErrorEntry kErrors[] = {
#define QN_COLL_ERROR_ENTRY(name, code, text) {code, text},
    QN_COLL_ERRORS(QN_COLL_ERROR_ENTRY)
#undef QN_COLL_ERROR_ENTRY
};
} // namespace

// The enumerator's value is the table index, so the enumeration must keep the order of
// QN_COLL_ERRORS.
std::int32_t GetCollErrorCode(CollError error)
{
    return kErrors[static_cast<int>(error)].code;
}

const wchar_t* GetCollErrorText(CollError error)
{
    return kErrors[static_cast<int>(error)].text;
}

void ThrowLineCheckRefused(const wchar_t* kindName)
{
    throw misc::qnException(0,
                            misc::qnstring(L"Check for ") + kindName + L" with a line not implemented yet");
}
} // namespace cc
