#pragma once
// A curve of a kind no visitor knows, and the message of the library
// exception a call throws (empty when it throws none).
#include "SolidIntersection/FaceScanning/qnvQuadricScanning.h"

#include <misc/qnException.h>

#include <functional>
#include <string>

namespace sitest
{
struct ForeignCurve : Ardeval::qnvCurve3d
{
    void Accept(Ardeval::qnvCurve3dVisitor& v) const override
    {
        v.Visit(static_cast<const Ardeval::qnvCurve3d&>(*this));
    }
};

inline std::wstring MessageOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage();
    }
    return L"";
}
} // namespace sitest
