/*
 * Checks a moving primitive by sampling: the motion is cut into evenly spaced positions, and the
 * static check runs at each. The result spans the first unbroken run of colliding samples, so its
 * limits are as coarse as the step. The primitive is left at the last position tested.
 */
#include "collprim/motion/qnStaticPosVector.h"

#include "collprim/model/qnCollPrimitiveGeo.h"

#include <algorithm>

namespace cc
{
using cadcam::qnTPoint3d;

qnStaticPosVector::~qnStaticPosVector() = default;

void qnStaticPosVector::Add(const qnTPoint3d<double>& point, const qnTPoint3d<double>& direction)
{
    m_positions.push_back(std::unique_ptr<qnCollPosition>(new qnCollPosition(point, direction)));
}

const qnCollPosition* qnStaticPosVector::Get(int index) const
{
    if (index < 0 || index >= GetSize())
        return nullptr;
    return m_positions[static_cast<std::size_t>(index)].get();
}

// Rounds down and adds one, so the spacing stays below step: length 10 and step 3 give 4 steps of
// 2.5. A turn on the spot gives 1, which tests just the two ends.
int CountMotionSteps(const qnCollMotion& motion, double step)
{
    return static_cast<int>((motion.endPoint - motion.startPoint).GetLength() / step) + 1;
}

qnCheckRes CheckMainByPositions(qnCollPrimitiveGeo& primitive, const CollTriangle& triangle,
                                const qnCollMotion& motion, double step)
{
    const int n = CountMotionSteps(motion, step);
    const double dt = 1.0 / n;
    qnStaticPosVector positions;
    double t = 0;
    for (int i = 0; i <= n; ++i)
    {
        positions.Add(motion.startPoint + (motion.endPoint - motion.startPoint) * t,
                      motion.startAxis + (motion.endAxis - motion.startAxis) * t);
        t += dt;
    }
    // This reversed interval means that nothing has been hit yet.
    double tMin = 1, tMax = 0;
    t = 0;
    for (int i = 0; i < positions.GetSize(); ++i)
    {
        primitive.SetPosition(*positions.Get(i));
        const bool colliding = primitive.CheckMain(triangle).collides;
        if (colliding)
        {
            tMin = std::min(tMin, t);
            tMax = std::max(tMax, t);
        }
        else if (tMin != 1)
        {
            // The first colliding run has ended.
            return qnCheckRes(true, tMin, tMax);
        }
        t += dt;
    }
    // Both limits are compared because a hit at the last sample alone may leave tMin at 1, while
    // tMax has moved off 0.
    return qnCheckRes(tMin != 1 || tMax != 0, tMin, tMax);
}
} // namespace cc
