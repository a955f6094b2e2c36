/*
 * Finds where two infinite lines cross, each given by two points, so the crossing may lie outside
 * both pairs; the float and double overloads for lines and for points share one template.
 */
#include "cadcam/qnLineIntersection.h"

namespace cadcam
{
namespace qnIsIntersect
{
namespace
{
template <typename T>
bool LinesIntersection(const qnTPoint2d<T>& p, const qnTPoint2d<T>& q, const qnTPoint2d<T>& r,
                       const qnTPoint2d<T>& s, qnTPoint2d<T>& out)
{
    const qnTPoint2d<T> sr = s - r;
    const qnTPoint2d<T> qp = q - p;
    const T e = sr.Cross(qp);
    if (e != T(0))
    {
        // With p = (0, 0), q = (4, 0), r = (1, -1) and s = (1, 1), e is -8 and t is 0.25, which
        // puts the crossing at (1, 0).
        const T t = -sr.Cross(p - r) / e;
        out = p + qp * t;
        return true;
    }
    // For parallel lines, r off the first line means no crossing. If both lines are the same, they
    // share all their points and p is returned.
    if (qp.Cross(r - p) != T(0))
        return false;
    out = p;
    return true;
}

} // namespace

bool GetLinesIntersection(const qn2dLine<float>& first, const qn2dLine<float>& second, qnTPoint2d<float>& point)
{
    return LinesIntersection(first.GetStartPoint(), first.GetEndPoint(), second.GetStartPoint(),
                             second.GetEndPoint(), point);
}
bool GetLinesIntersection(const qn2dLine<double>& first, const qn2dLine<double>& second, qnTPoint2d<double>& point)
{
    return LinesIntersection(first.GetStartPoint(), first.GetEndPoint(), second.GetStartPoint(),
                             second.GetEndPoint(), point);
}
bool GetLinesIntersection(const qnTPoint2d<float>& p, const qnTPoint2d<float>& q, const qnTPoint2d<float>& r,
                          const qnTPoint2d<float>& s, qnTPoint2d<float>& point)
{
    return LinesIntersection(p, q, r, s, point);
}
bool GetLinesIntersection(const qnTPoint2d<double>& p, const qnTPoint2d<double>& q,
                          const qnTPoint2d<double>& r, const qnTPoint2d<double>& s, qnTPoint2d<double>& point)
{
    return LinesIntersection(p, q, r, s, point);
}
} // namespace qnIsIntersect
} // namespace cadcam
