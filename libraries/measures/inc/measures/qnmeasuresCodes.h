#pragma once
// The units' error catalogue: X(code, name, text), sorted by code.
// qnmeasuresException turns a code into its text, measures::qnmeasuresCode
// names every code after its text; codes and texts never change.
#include <misc/qnMessageCatalogue.h>

#include <cstdint>

// clang-format off
#define QN_MEASURES_CATALOGUE(X) \
    X(2141, kUnknownUnits, L"Unknown Units") \
    X(2146, kUndefinedScaleFactor, L"Undefined ScaleFactor")
// clang-format on

namespace measures
{
enum qnmeasuresCode : std::int32_t
{
    QN_MEASURES_CATALOGUE(QN_CATALOGUE_ENUMERATOR)
};
} // namespace measures
