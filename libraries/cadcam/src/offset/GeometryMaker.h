#pragma once
// New and copied lines and arcs for the offsetter's pointers: a shared pointer
// holds its object and its count in one heap block.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qnGeometryCopy.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <typeinfo>
#include <utility>

namespace cadcam
{
namespace detail
{
template <typename Pointer> struct GeometryMaker
{
    template <typename Kind, typename... Args> static Pointer Make(Args&&... args)
    {
        return Pointer(new Kind(std::forward<Args>(args)...));
    }
};

template <typename Base> struct GeometryMaker<boost::shared_ptr<Base>>
{
    template <typename Kind, typename... Args> static boost::shared_ptr<Base> Make(Args&&... args)
    {
        return boost::make_shared<Kind>(std::forward<Args>(args)...);
    }
};

// Pointer(new Kind(args...)).
template <typename Pointer, typename Kind, typename... Args> Pointer MakeGeometry(Args&&... args)
{
    return GeometryMaker<Pointer>::template Make<Kind>(std::forward<Args>(args)...);
}

// qnGeometryCopy::Copy<Pointer>(geometry): the same copy constructors.
template <typename Pointer> Pointer CopyGeometry(const qn2dGeometry<double>& geometry)
{
    if (typeid(geometry) == typeid(qn2dLine<double>))
        return MakeGeometry<Pointer, qn2dLine<double>>(static_cast<const qn2dLine<double>&>(geometry));
    if (typeid(geometry) == typeid(qn2dArc<double>))
        return MakeGeometry<Pointer, qn2dArc<double>>(static_cast<const qn2dArc<double>&>(geometry));
    return qnGeometryCopy::Copy<Pointer>(geometry);
}
} // namespace detail
} // namespace cadcam
