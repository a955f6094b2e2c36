/*
 * Keeps the engine's error codes, their names and their texts in one macro list and declares the
 * exception type that is thrown with such a code. The enumeration is produced by expanding that
 * list, so a new row adds its enumerator without a second edit. The constructor takes the code as
 * a plain integer, and the static accessor hands out the message catalogue by reference, without
 * needing an exception object.
 */
#pragma once
// The engine's catalogue exception: built from a code, it carries the fixed
// text of that code (revolved-stock contour checks and conversion, the
// inside/outside test of points against a polyline); a code without a row
// gives "Unknown error.".
#include <misc/qnException.h>
#include <misc/qnMessageCatalogue.h>

#include <cstdint>

// X(code, name, text), sorted by code.
#define QN_ARDEVAL_CATALOGUE(X)                                                                              \
    X(3310, kRevolvedContourInvalidElement, L"2d contour for revolved stock contains invalid element.")      \
    X(3311, kRevolvedContourMixedSubcontours, L"Contour with mix of arcs/lines and subcontours found.")      \
    X(3312, kRevolvedContourNotContinuous, L"2d contour for revolved stock is not continuous.")              \
    X(3313, kRevolvedContourSelfIntersecting, L"2d contour for revolved stock has self-intersections.")      \
    X(3314, kRevolvedContourBelowAxis, L"2d contour for revolved stock must satisfy y>=0.")                  \
    X(3315, kRevolvedContourOpenOffAxis, L"2d contour for revolved stock may only be open at y=0.")          \
    X(3316, kRevolvedNoEndOfInfiniteOdd,                                                                     \
      L"found no end of infinite intersections (odd) when converting contour into revolved stock.")          \
    X(3317, kRevolvedNoEndOfInfiniteEven,                                                                    \
      L"found no end of infinite intersections (even) when converting contour into revolved stock.")         \
    X(3318, kRevolvedUnidentifiedIntersection,                                                               \
      L"unidentified intersection type when converting contour into revolved stock.")                        \
    X(3319, kRevolvedOddIntersections,                                                                       \
      L"Odd number of intersections when converting contour into revolved stock.")                           \
    X(3320, kRevolvedIntersectionMultiplicity, L"Could not determine intersection multiplicity.")            \
    X(3321, kRevolvedEmptyContour, L"SetStockRevolved: Could not process empty contour.")                    \
    X(3323, kOpenPolylineInsideTest,                                                                         \
      L"Found an open polyline. Cannot check if points are inside / outside of this polyline.")

namespace Ardeval
{
// Unscoped with a fixed underlying type, so an enumerator such as kRevolvedEmptyContour (3321)
// converts to the constructor's std::int32_t without a cast.
enum qnArdevalCode : std::int32_t
{
    // Each row passes its code, name and text to the enumerator macro. The numbers come from the
    // rows, not from their position, so the gap at 3322 shifts nothing: kOpenPolylineInsideTest
    // stays 3323.
    QN_ARDEVAL_CATALOGUE(QN_CATALOGUE_ENUMERATOR)
};

class qnArdevalException : public misc::qnException
{
public:
    // Explicit, so an integer never turns into an exception silently. Any 32-bit value compiles
    // here, including 3322, which has no row.
    explicit qnArdevalException(std::int32_t code, const misc::qnException* previous = nullptr);
    ~qnArdevalException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnArdevalException)

    static const misc::qnMessageCatalogue& Catalogue();
};
} // namespace Ardeval
