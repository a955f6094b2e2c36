/*
 * Finds where two rays leaving the border of a rectangle meet, or where they stop if they don't.
 * IntersectBorderRays derives a ray direction from each normal, solves for the parameters t1 and
 * t2 and replaces negative ones, then CutBack shortens both to the rectangle. The result is 2 when
 * a side cut at least one ray, otherwise 1.
 */
#include <qnArdevalCore/chunks/qnvBorderRays.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using Point2 = cadcam::qnTPoint2d<float>;

constexpr float kParallel = 1e-5f;
constexpr float kHeading = 1e-6f;

// Shortens t to the first side (not `own`) the ray p + t d reaches; whether it did.
bool CutBack(float& t, const Point2& p, const Point2& d, int own, const Point2& lo, const Point2& hi)
{
    bool cut = false;
    // Sides count 0 = low y, 1 = high x, 2 = high y, 3 = low x. The side `own` is skipped because
    // a start lying on it gives a parameter near zero, which would collapse the ray.
    const auto limit = [&](int side, float parameter)
    {
        if (side != own && parameter < t)
        {
            t = parameter;
            cut = true;
        }
    };
    if (d.y < -kHeading)
        limit(0, (lo.y - p.y) / d.y);
    if (d.x > kHeading)
        limit(1, (hi.x - p.x) / d.x);
    if (d.y > kHeading)
        limit(2, (hi.y - p.y) / d.y);
    if (d.x < -kHeading)
        limit(3, (lo.x - p.x) / d.x);
    return cut;
}
} // namespace

qnvBorderRayMeeting IntersectBorderRays(const Point2& p1, const Point2& n1, int side1, const Point2& p2,
                                        const Point2& n2, int side2, const Point2& rectangleMin,
                                        const Point2& rectangleMax)
{
    qnvBorderRayMeeting m;
    const float cross = n1.x * n2.y - n1.y * n2.x;
    const Point2 between(p2.x - p1.x, p2.y - p1.y);
    // Near-parallel rays have no usable crossing, and dividing by so small a cross would give huge
    // parameters.
    if (std::fabs(cross) <= kParallel)
    {
        if (n1.x * n2.x + n1.y * n2.y < 0.0f)
        {
            m.t1 = kNoMeeting;
            m.t2 = kNoMeeting;
        }
        else if (n1.x * between.x + n1.y * between.y > 0.0f)
        {
            m.t1 = kNoMeeting;
            m.t2 = 0.0f;
        }
        else
        {
            m.t1 = 0.0f;
            m.t2 = kNoMeeting;
        }
    }
    else
    {
        // With p1 = (0, 0), n1 = (0, 1), p2 = (3, -2), n2 = (1, 0), cross is -1, so t1 = 3 and t2
        // = 2: both rays reach (3, 0).
        m.t1 = -(between.x * n2.x + between.y * n2.y) / cross;
        m.t2 = (between.x * n1.x + between.y * n1.y) / cross;
        if (m.t1 < 0.0f)
        {
            if (m.t2 < 0.0f)
            {
                m.t1 = kNoMeeting;
                m.t2 = kNoMeeting;
            }
            else
                m.t1 = 0.0f;
        }
        else if (m.t2 < 0.0f)
            m.t2 = 0.0f;
    }
    const Point2 d1(n1.y, -n1.x);
    const Point2 d2(-n2.y, n2.x);
    const bool cut1 = CutBack(m.t1, p1, d1, side1, rectangleMin, rectangleMax);
    const bool cut2 = CutBack(m.t2, p2, d2, side2, rectangleMin, rectangleMax);
    m.result = cut1 || cut2 ? 2 : 1;
    return m;
}
} // namespace Ardeval
