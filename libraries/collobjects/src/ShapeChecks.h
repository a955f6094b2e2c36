#pragma once
// The dimension check of the shape constructors.
#include <misc/qnException.h>

#include <cmath>

namespace cadcam
{
template <typename T> T CheckedDimension(T value, const wchar_t* what)
{
    if (!(value >= T(0)) || !std::isfinite(value))
        throw misc::qnException(0, misc::qnstring(what) + L" should be finite and not negative");
    return value;
}
} // namespace cadcam
