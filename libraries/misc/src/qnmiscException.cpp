/*
 * Gives the library's exceptions their codes and texts. The general exception looks its code up in
 * a catalogue built from a macro list, the memory exception spells out the requested size, and the
 * math exception takes a prefix and a code from a table row chosen by kind.
 */
#include "misc/qnmiscException.h"

namespace
{
constexpr misc::qnCatalogueEntry kMiscCatalogue[] = {QN_MISC_CATALOGUE(QN_CATALOGUE_ENTRY)};

struct MathKindRow
{
    const wchar_t* prefix;
    std::int32_t code;
};

// Indexed by kind.
constexpr MathKindRow kMathKinds[] = {
#define QN_MATH_KIND_ROW(kind, name, prefix, code) {prefix, misc::code},
    QN_MATH_KINDS(QN_MATH_KIND_ROW)
#undef QN_MATH_KIND_ROW
};
constexpr MathKindRow kMathUndefinedKind = {
    L"Undefined MATH EXCEPTION TYPE!!! Please review qnMathException: ", misc::kUndefinedMathExceptionType};
} // namespace

const misc::qnMessageCatalogue& qnmiscException::Catalogue()
{
    // Built on first use, so an exception raised during start-up still finds it.
    static const misc::qnMessageCatalogue catalogue(kMiscCatalogue, sizeof(kMiscCatalogue) / sizeof(kMiscCatalogue[0]));
    return catalogue;
}

qnmiscException::qnmiscException(std::int32_t code, const misc::qnException* previous)
    : misc::qnException(code, misc::qnstring(misc::kUnknownErrorText), previous)
{
    // A code the catalogue does not list keeps the unknown-error text given to the base.
    if (const wchar_t* text = Catalogue().Find(code))
        SetMessage(misc::qnstring(text));
}

namespace misc
{
qnMemoryException::qnMemoryException(std::uint64_t requestedSize)
    : qnException(0, qnstring()), m_requestedSize(requestedSize)
{
    SetMessage(qnstring(L"Allocation of ") + UInt64ToString(requestedSize) + L" bytes failed.");
}

qnMathException::qnMathException(const qnstring& detail, std::int32_t kind) : qnException(0, qnstring()), m_kind(kind)
{
    // Must be settled before the table is indexed: a negative kind, or one past the last row,
    // takes the undefined row instead.
    const bool known = kind >= 0 && kind < static_cast<std::int32_t>(sizeof(kMathKinds) / sizeof(kMathKinds[0]));
    const MathKindRow& row = known ? kMathKinds[kind] : kMathUndefinedKind;
    SetMessage(qnstring(row.prefix) + detail);
    SetCode(row.code);
}
} // namespace misc
