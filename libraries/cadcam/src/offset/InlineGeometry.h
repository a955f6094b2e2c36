#pragma once
// A line or an arc held by value, for the offsetter's pieces that never leave
// it: made in place by the same constructors as a heap object would be, read
// through the same geometry interface, copied by the kinds' own copies.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"
#include "offset/GeometryMaker.h"

#include <utility>
#include <variant>

namespace cadcam
{
namespace detail
{
class InlineGeometry
{
public:
    InlineGeometry() = default;

    template <typename Kind, typename... Args> static InlineGeometry Make(Args&&... args)
    {
        InlineGeometry result;
        result.m_value.template emplace<Kind>(std::forward<Args>(args)...);
        return result;
    }

    explicit operator bool() const noexcept { return m_value.index() != 0; }
    qn2dGeometry<double>* operator->() const { return Get(); }
    qn2dGeometry<double>& operator*() const { return *Get(); }
    // Null for an empty one.
    qn2dGeometry<double>* Get() const
    {
        if (auto* line = std::get_if<qn2dLine<double>>(&m_value))
            return line;
        if (auto* arc = std::get_if<qn2dArc<double>>(&m_value))
            return arc;
        return nullptr;
    }

private:
    // Mutable as a pointer's object is: the holder is const, the geometry not.
    mutable std::variant<std::monostate, qn2dLine<double>, qn2dArc<double>> m_value;
};

template <> struct GeometryMaker<InlineGeometry>
{
    template <typename Kind, typename... Args> static InlineGeometry Make(Args&&... args)
    {
        return InlineGeometry::Make<Kind>(std::forward<Args>(args)...);
    }
};
} // namespace detail
} // namespace cadcam
