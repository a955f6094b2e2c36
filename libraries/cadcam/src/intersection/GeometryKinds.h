#pragma once
// A geometry as a line or an arc, told by its exact type before any cast.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"

#include <typeinfo>

namespace cadcam
{
namespace detail
{
// Whether the geometry is of exactly kind K, told by the identity of the type's
// record alone: a type whose records differ (across shared objects) is not
// recognised and takes the caller's general route.
template <typename K, typename T> bool IsExactly(const qn2dGeometry<T>& geometry)
{
    return &typeid(geometry) == &typeid(K);
}

// The dynamic casts to both kinds. Neither kind derives from the other, so a
// geometry of exactly one kind is none of the other.
template <typename T>
void CastToLineOrArc(const qn2dGeometry<T>& geometry, const qn2dLine<T>*& line, const qn2dArc<T>*& arc)
{
    if (IsExactly<qn2dLine<T>>(geometry))
    {
        line = static_cast<const qn2dLine<T>*>(&geometry);
        arc = nullptr;
        return;
    }
    if (IsExactly<qn2dArc<T>>(geometry))
    {
        line = nullptr;
        arc = static_cast<const qn2dArc<T>*>(&geometry);
        return;
    }
    const std::type_info& type = typeid(geometry);
    if (type == typeid(qn2dLine<T>))
    {
        line = static_cast<const qn2dLine<T>*>(&geometry);
        arc = nullptr;
        return;
    }
    if (type == typeid(qn2dArc<T>))
    {
        line = nullptr;
        arc = static_cast<const qn2dArc<T>*>(&geometry);
        return;
    }
    line = dynamic_cast<const qn2dLine<T>*>(&geometry);
    arc = dynamic_cast<const qn2dArc<T>*>(&geometry);
}
} // namespace detail
} // namespace cadcam
