#include "qnProfileSteps.h"

#include <cadcam/qn2dArc.h>

namespace cadcam
{
namespace approx
{
GeometryPointer MakeArc(const Point& centre, double radius, double startAngle, double sweepAngle)
{
    return GeometryPointer(new qn2dArc<double>(centre, radius, startAngle, sweepAngle));
}
} // namespace approx
} // namespace cadcam
