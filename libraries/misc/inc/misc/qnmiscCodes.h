/*
 * Keeps the error data in two list macros that produce nothing by themselves: a user passes a
 * macro as X, and it is applied to each row. The enum below is one such expansion of the general
 * list, so a new row there gains its enumerator without a second edit. The math list refers to
 * general rows by enumerator name, so a name used there has to exist in the general list, and its
 * expansion needs those names in scope. Rows are joined by backslashes into one logical line, so a
 * line comment after a row would swallow all rows that follow.
 */
#pragma once
// The foundation library's error catalogues. QN_MISC_CATALOGUE is the
// general one of qnmiscException: X(code, name, text), sorted by code;
// misc::qnmiscCode names every code after its text. QN_MATH_KINDS is the
// table of misc::qnMathException: X(kind, name, prefix, code), one row per
// kind in kind order, the prefix put before the detail text and the code
// one of the general catalogue. Codes, kinds and texts never change.
#include "misc/qnMessageCatalogue.h"

#include <cstdint>

// clang-format off
#define QN_MISC_CATALOGUE(X) \
    X(2018, kUnexpectedEndOfBinaryLogStream, L"Unexpected end of binary log stream!") \
    X(2149, kUnexpectedEndOfOutputStream, L"Unexpected end of output stream!") \
    X(2157, kConversionFrom64BitDataTo32BitDataFailed, L"Conversion from 64-bit data to 32-bit data failed") \
    X(2576, kConversionFromValueToStringFailed, L"Conversion from value to string failed") \
    X(2578, kStringTooBig, L"String too big. It can not be stored") \
    X(2579, kConversionFromStringToValueFailed, L"Conversion from string to value failed") \
    X(3600, kRequestedMessageDoesntExist, L"The requested message doesn't exist!") \
    X(3601, kRequestedFileCouldntBeLoaded, L"The requested file couldn't be loaded!") \
    X(3602, kFailedToUnloadResourceFile, L"Failed to unload the resource file!") \
    X(3603, kFailedLockingSpecifiedResource, L"Failed locking specified resource!") \
    X(3604, kFailedLoadingSpecifiedResource, L"Failed loading specified resource!") \
    X(3605, kRequestedResourceWasNotFound, L"The requested resource was not found!") \
    X(3606, kInvalidEntryFoundWhileParsingCustomResourceQnmsgmap, L"Invalid entry found while parsing custom resource QNMSGMAP!") \
    X(3607, kResourceDllIsNotInitialized, L"Resource dll is not initialized!") \
    X(5503, kNoContainerAvailableInsertionFailed, L"No container available, insertion failed.") \
    X(6000, kUserBreak, L"USER_BREAK") \
    X(6252, kParserNotImplemented, L"Parser not implemented!") \
    X(6253, kUnknownKeyword, L"Unknown keyword!") \
    X(7100, kUndefinedMathExceptionType, L"Undefined MATH EXCEPTION TYPE!!! Please review qnMathException") \
    X(7101, kDivisionByZeroException, L"Division by zero exception") \
    X(7103, kIncompatibleVectors, L"Incompatible vectors") \
    X(7104, kIncompatibleMatrices, L"Incompatible matrices") \
    X(7105, kMatrixAndVectorAreIncompatible, L"Matrix and vector are incompatible") \
    X(7109, kIncompatiblePairOfMatricesForThisOperation, L"Incompatible pair of matrices for this operation") \
    X(7110, kMatrixNotSquare, L"Matrix not square") \
    X(7111, kMatrixCreationParametersAreInvalid, L"Matrix creation parameters are invalid") \
    X(7112, kVectorCreationParametersAreInvalid, L"Vector creation parameters are invalid") \
    X(7113, kDeterminantIsZeroCannotFindMatrixInverse, L"Determinant is zero, cannot find matrix inverse") \
    X(8000, kUnrecognizedActionString, L"Unrecognized action string") \
    X(8001, kGivenActionStringIsAlreadyEmployed, L"The given action string is already employed") \
    X(8002, kGivenActionWasNotFoundInActionStringSheet, L"Given action was not found in action string sheet") \
    X(8003, kNoActionStringFoundForGivenFileKeyword, L"No action string found for given file keyword") \
    X(8004, kNoKeywordFoundForGivenActionString, L"No keyword found for given action string") \
    X(8005, kKeywordWasAlreadyAssignedForGivenActionString, L"A keyword was already assigned for the given action string") \
    X(8006, kValueIsOutOfRange, L"Value is out of range") \
    X(8007, kUTF8EncodingIsNotSupported, L"UTF-8 encoding is not supported") \
    X(10008, kUnknownFileFormat, L"Unknown file format.") \
    X(10009, kDuplicateMessageIDsFoundDuringStringTableGenerationForResourceDll, L"Duplicate message IDs found during string table generation for resource dll.") \
    X(10011, kIndexOutOfBounds, L"Index out of bounds") \
    X(10012, kUnexpectedEndOfInputStream, L"Unexpected end of input stream!") \
    X(10013, kConversionToAsciiFailed, L"Conversion to ascii failed")

// Kinds run from 0 to 8 without gaps, but the codes do not follow that order: kind 1 maps to
// kMatrixNotSquare (7110), while kind 2 maps to kIncompatibleVectors (7103). A code therefore
// can't be computed from a kind and has to be taken from its row. Each prefix is a literal of its
// own, ending in a colon and a space so the detail can follow directly; changing a catalogue text
// leaves it as it was. Code 7100, for an undefined type, has no row here.
#define QN_MATH_KINDS(X) \
    X(0, DivisionByZero, L"Division by zero: ", kDivisionByZeroException) \
    X(1, MatrixNotSquare, L"Matrix not square: ", kMatrixNotSquare) \
    X(2, IncompatibleVectors, L"Incompatible vectors: ", kIncompatibleVectors) \
    X(3, IncompatibleMatrices, L"Incompatible matrices: ", kIncompatibleMatrices) \
    X(4, MatrixVectorIncompatible, L"Matrix and vector are incompatible: ", kMatrixAndVectorAreIncompatible) \
    X(5, InvalidMatrixParameters, L"Matrix creation parameters are invalid: ", kMatrixCreationParametersAreInvalid) \
    X(6, InvalidVectorParameters, L"Vector creation parameters are invalid: ", kVectorCreationParametersAreInvalid) \
    X(7, SingularMatrix, L"Determinant is zero, cannot find matrix inverse: ", kDeterminantIsZeroCannotFindMatrixInverse) \
    X(8, IncompatibleMatrixPair, L"Incompatible pair of matrices for this operation: ", kIncompatiblePairOfMatricesForThisOperation)
// clang-format on

namespace misc
{
// Unscoped, so the names are visible directly in misc and convert to std::int32_t without a cast.
// The fixed underlying type lets the enum hold any 32-bit number, even one without a row. The
// compiler rejects a repeated name but accepts a repeated code, and it doesn't check the sorting,
// so both rest on whoever edits the list.
enum qnmiscCode : std::int32_t
{
    // Row X(6000, kUserBreak, ...) gives kUserBreak the value 6000; the text plays no part in the
    // enum. The list puts no commas between rows, so the macro passed in has to supply the
    // separator.
    QN_MISC_CATALOGUE(QN_CATALOGUE_ENUMERATOR)
};
} // namespace misc
