/*
 * Turns a contour by 180 degrees in its plane, optionally mirroring x first: (2, 3) becomes (-2,
 * -3), or (2, -3) with the mirror.
 */
#include "moves/qnTurnContourOver.h"

#include <cadcam/qnContourTransformation.h>
#include <misc/qnFastTrig.h>

#include <cmath>

namespace cadcam
{
void TurnContourOver(qn2dContour<double>& result, const qn2dContour<double>& source, bool mirror)
{
    const double c = std::cos(180.0 * misc::trig::kDegToRad);
    // Floating-point pi makes this a tiny number rather than exactly zero.
    const double s = std::sin(180.0 * misc::trig::kDegToRad);
    const double m = mirror ? -1.0 : 1.0;
    // The half turn R times the mirror diag(m, 1, 1).
    const qnTMatrix3x3<double> matrix{{c * m, -s, 0.0, s * m, c, 0.0, 0.0, 0.0, 1.0}};
    result = TransformContour(source, matrix);
}
} // namespace cadcam
