/*
 * Prepares the values a moving cone check needs again and again, and converts the motion into the
 * form the prof library takes. It extends the common precalculation by the path of the top centre.
 * OffsetCone separately computes the size of a cone grown by a distance.
 */
#include "collprim/motion/qnPreCalcCone.h"

#include <cmath>

namespace cc
{
namespace
{
prof::Bewegung MakeBewegung(const cadcam::qnTPoint3d<double>& S, const cadcam::qnTPoint3d<double>& a0,
                            const cadcam::qnTPoint3d<double>& E, const cadcam::qnTPoint3d<double>& a1)
{
    const double s[3] = {S.x, S.y, S.z};
    const double as[3] = {a0.x, a0.y, a0.z};
    const double e[3] = {E.x, E.y, E.z};
    const double ae[3] = {a1.x, a1.y, a1.z};
    return prof::Bewegung(s, as, e, ae);
}
} // namespace

// The base is built before the members, so S, a0, E and a1 already hold their defaults when
// profMotion reads them. The height must not be zero because slope divides by it.
qnPreCalcCone::qnPreCalcCone(double bottom, double top, double height, const qnCollTolerances& t)
    : qnPreCalcValues(t, 0.0), r1(bottom), r2(top), slope((top - bottom) / height), h(height),
      profMotion(MakeBewegung(S, a0, E, a1))
{
}

void qnPreCalcCone::Update(const qnCollMotion& M, double offset, int steps)
{
    // Has to run first: it sets S, E, a0 and a1, from which profMotion is rebuilt below.
    qnPreCalcValues::Update(M, offset, steps);
    Q0 = M.GetStartAxisPoint(offset + h);
    Q1 = M.GetEndAxisPoint(offset + h);
    DQ = Q1 - Q0;
    profMotion = MakeBewegung(S, a0, E, a1);
}

prof::Bewegung MakeDefaultProfMotion()
{
    return MakeBewegung(cadcam::qnTPoint3d<double>(0, 0, 0), cadcam::qnTPoint3d<double>(0, 0, 1),
                        cadcam::qnTPoint3d<double>(5, 0, 0), cadcam::qnTPoint3d<double>(0, 0, 1));
}

prof::Lage MakeDefaultProfPlacement()
{
    const double origin[3] = {0, 0, 0};
    const double axis[3] = {0, 0, 1};
    return prof::Lage(origin, axis);
}

// Moves the side out by d at right angles and both end faces by d along the axis, which keeps the
// slope. Radii 2 and 5, height 4 and d = 1 give L = 5, radii 2.5 and 7 and height 6. h must not be
// zero.
qnOffsetConeSize OffsetCone(double r1, double r2, double h, double d)
{
    const double delta = r2 - r1;
    const double L = std::sqrt(h * h + delta * delta);
    return {r1 + d * h / L - (d - d * delta / L) * delta / h,
            r2 + d * h / L + (d + d * delta / L) * delta / h, h + 2 * d};
}
} // namespace cc
