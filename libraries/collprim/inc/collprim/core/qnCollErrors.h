#pragma once
// The fixed codes and texts with which the collision core reports failures,
// one table for all raisers. Code 0 texts and 2843/7002 travel as
// misc::qnException, the others as cc::CollCoreException; the raiser decides.
#include <cstdint>

namespace cc
{
#define QN_COLL_ERRORS(X)                                                                                    \
    X(IntervalNotSetCylinder, 7000, L"betw points exception , interval could not be set Cylinder")           \
    X(IntervalNotSetSphere, 7000, L"betw points exception , interval could not be set Sphere")               \
    X(ZeroLengthLine, 7000, L"betw points exception , length of line is 0")                                  \
    X(ProfCollInterval, 7001, L"prof coll interval exception")                                               \
    X(AngleStepTooLarge, 7002, L"Angle step too large for the desired collision tolerance")                  \
    X(SpherePointBetween, 7003, L"cc::Sphere point collision check between points")                          \
    X(AntiparallelOrientations, 2843, L"Encountered antiparallel tool orientations.")                        \
    X(UnknownPrimitive, 0, L"Unknown Primitive")

enum class CollError
{
#define QN_COLL_ERROR_NAME(name, code, text) name,
    QN_COLL_ERRORS(QN_COLL_ERROR_NAME)
#undef QN_COLL_ERROR_NAME
};

std::int32_t GetCollErrorCode(CollError error);
const wchar_t* GetCollErrorText(CollError error);

// "Check for <kind> with a line not implemented yet", the refusal of every kind.
[[noreturn]] void ThrowLineCheckRefused(const wchar_t* kindName);
} // namespace cc
