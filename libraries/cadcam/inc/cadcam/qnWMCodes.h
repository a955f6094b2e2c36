#pragma once
// The catalogue of the Wild Magic adapters' exception qnWMException:
// X(code, name, text), sorted by code. cadcam::qnWMCode names every code
// after its text; codes and texts never change.
#include <misc/qnMessageCatalogue.h>

#include <cstdint>

// clang-format off
#define QN_WM_CATALOGUE(X) \
    X(0, kUnknownException, L"Unknown exception.") \
    X(1, kIndexOutOfRangeInWMAdapter, L"Index out of range in WMAdapter") \
    X(2, kNegativePolynomDegree, L"Negative Polynom degree") \
    X(7051, kDivisionByZeroInPolynom, L"Division by zero in polynom") \
    X(7052, kDifferentDimmensionsOfInputDataInApprox, L"Different dimmensions of input data in Approx") \
    X(7053, kContourTriangulationError, L"Contour triangulation error")
// clang-format on

namespace cadcam
{
enum qnWMCode : std::int32_t
{
    QN_WM_CATALOGUE(QN_CATALOGUE_ENUMERATOR)
};
} // namespace cadcam
