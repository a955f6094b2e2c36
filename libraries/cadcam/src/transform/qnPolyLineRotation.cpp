/*
 * Rotates a polyline's points in place about the origin by an angle in degrees, counter-clockwise
 * when positive.
 */
#include "cadcam/qnPolyLineRotation.h"

#include "misc/qnConstants.h"
#include "misc/qnFastTrig.h"

#include <cmath>

namespace cadcam
{
void RotatePolyLinePoints(qn2dPolyLine<double>& polyLine, double angle)
{
    if (std::fabs(angle) <= 1e-12 || polyLine.empty())
        return;
    const double r = angle * misc::kPi / 180.0;
    const double c = misc::FastCos(r);
    const double s = misc::FastSin(r);
    // Both arguments are computed from the old p before Set runs.
    for (qnTPoint2d<double>& p : polyLine)
        p.Set(p.x * c - p.y * s, p.y * c + p.x * s);
}
} // namespace cadcam
