#pragma once
// The dynamic type of an object named by an expression with side effects (a
// call, a smart pointer's dereference): typeid would evaluate it where a
// reader takes it for an unevaluated operand.
#include <typeinfo>

namespace testsupport
{
template <typename T> const std::type_info& DynamicType(const T& object)
{
    return typeid(object);
}
} // namespace testsupport
