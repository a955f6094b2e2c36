#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <climits>

namespace ArdevalUtil
{
std::int32_t qnFieldCoordinateScaling::GetFloorIndex(float coordinate, float spacing, float base)
{
    const float quotient = (coordinate - base) / spacing;
    if (!(quotient > -2.0e9f))
        return INT_MIN;
    if (!(quotient < 2.0e9f))
        return INT_MAX;
    std::int32_t index = static_cast<std::int32_t>(quotient);
    // The division rounds; the node itself decides.
    if (base + static_cast<float>(index) * spacing > coordinate)
        --index;
    else if (base + static_cast<float>(index + 1) * spacing <= coordinate)
        ++index;
    return index;
}
} // namespace ArdevalUtil
