#include "misc/qnmiscException.h"

namespace
{
constexpr misc::qnCatalogueEntry kMiscCatalogue[] = {
    {2018, L"Unexpected end of binary log stream!"},
    {2149, L"Unexpected end of output stream!"},
    {2157, L"Conversion from 64-bit data to 32-bit data failed"},
    {2576, L"Conversion from value to string failed"},
    {2578, L"String too big. It can not be stored"},
    {2579, L"Conversion from string to value failed"},
    {3600, L"The requested message doesn't exist!"},
    {3601, L"The requested file couldn't be loaded!"},
    {3602, L"Failed to unload the resource file!"},
    {3603, L"Failed locking specified resource!"},
    {3604, L"Failed loading specified resource!"},
    {3605, L"The requested resource was not found!"},
    {3606, L"Invalid entry found while parsing custom resource QNMSGMAP!"},
    {3607, L"Resource dll is not initialized!"},
    {5503, L"No container available, insertion failed."},
    {6000, L"USER_BREAK"},
    {6252, L"Parser not implemented!"},
    {6253, L"Unknown keyword!"},
    {7100, L"Undefined MATH EXCEPTION TYPE!!! Please review qnMathException"},
    {7101, L"Division by zero exception"},
    {7103, L"Incompatible vectors"},
    {7104, L"Incompatible matrices"},
    {7105, L"Matrix and vector are incompatible"},
    {7109, L"Incompatible pair of matrices for this operation"},
    {7110, L"Matrix not square"},
    {7111, L"Matrix creation parameters are invalid"},
    {7112, L"Vector creation parameters are invalid"},
    {7113, L"Determinant is zero, cannot find matrix inverse"},
    {8000, L"Unrecognized action string"},
    {8001, L"The given action string is already employed"},
    {8002, L"Given action was not found in action string sheet"},
    {8003, L"No action string found for given file keyword"},
    {8004, L"No keyword found for given action string"},
    {8005, L"A keyword was already assigned for the given action string"},
    {8006, L"Value is out of range"},
    {8007, L"UTF-8 encoding is not supported"},
    {10008, L"Unknown file format."},
    {10009, L"Duplicate message IDs found during string table generation for resource dll."},
    {10011, L"Index out of bounds"},
    {10012, L"Unexpected end of input stream!"},
    {10013, L"Conversion to ascii failed"},
};

struct MathKindRow
{
    const wchar_t* prefix;
    std::int32_t code;
};

constexpr MathKindRow kMathKinds[] = {
    {L"Division by zero: ", 7101},
    {L"Matrix not square: ", 7110},
    {L"Incompatible vectors: ", 7103},
    {L"Incompatible matrices: ", 7104},
    {L"Matrix and vector are incompatible: ", 7105},
    {L"Matrix creation parameters are invalid: ", 7111},
    {L"Vector creation parameters are invalid: ", 7112},
    {L"Determinant is zero, cannot find matrix inverse: ", 7113},
    {L"Incompatible pair of matrices for this operation: ", 7109},
};
constexpr MathKindRow kMathUndefinedKind = {L"Undefined MATH EXCEPTION TYPE!!! Please review qnMathException: ", 7100};
} // namespace

const misc::qnMessageCatalogue& qnmiscException::Catalogue()
{
    static const misc::qnMessageCatalogue catalogue(kMiscCatalogue, sizeof(kMiscCatalogue) / sizeof(kMiscCatalogue[0]));
    return catalogue;
}

qnmiscException::qnmiscException(std::int32_t code, const misc::qnException* previous)
    : misc::qnException(code, misc::qnstring(misc::kUnknownErrorText), previous)
{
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
    const bool known = kind >= 0 && kind < static_cast<std::int32_t>(sizeof(kMathKinds) / sizeof(kMathKinds[0]));
    const MathKindRow& row = known ? kMathKinds[kind] : kMathUndefinedKind;
    SetMessage(qnstring(row.prefix) + detail);
    SetCode(row.code);
}
} // namespace misc
