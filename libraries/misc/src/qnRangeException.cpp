/*
 * Composes the message and kind of a range exception by comparing the value with both limits, and
 * instantiates the exception templates for the types in use.
 */
#include "misc/qnRangeException.h"

namespace misc
{
namespace
{
qnstring ToText(const float& v, std::uint16_t precision) { return FloatToString(v, precision); }
qnstring ToText(const double& v, std::uint16_t precision) { return DoubleToString(v, precision); }
} // namespace

template <typename T>
qnRangeException<T>::qnRangeException(const T& minimum, const T& maximum, const T& value, std::uint16_t precision)
    : m_min(minimum), m_max(maximum), m_value(value)
{
    const qnstring v = ToText(value, precision);
    if (value < minimum)
    {
        SetRangeKind(BelowMinimum);
        SetMessage(qnstring(L"Given value (") + v + L") is less than allowed min value (" +
                   ToText(minimum, precision) + L")");
    }
    else if (value > maximum)
    {
        SetRangeKind(AboveMaximum);
        SetMessage(qnstring(L"Given value (") + v + L") is greater than allowed max value (" +
                   ToText(maximum, precision) + L")");
    }
    else
    {
        // Reached when neither comparison holds: the value lies within the limits, or it is NaN,
        // which compares false with everything.
        SetRangeKind(OutOfRange);
        SetMessage(qnstring(L"Given value (") + v + L") is out of range (" + ToText(minimum, precision) + L" , " +
                   ToText(maximum, precision) + L")");
    }
}

template class qnIdxRangeException<std::size_t>;
// The constructor body is visible only here, so another type needs its own line and a matching
// ToText overload, or it will not link.
template class qnRangeException<float>;
template class qnRangeException<double>;
} // namespace misc
