#include "cadcam/qnLineIntersection.h"

namespace cadcam
{
namespace qnIsIntersect
{
namespace
{
template <typename T> bool LinesIntersection(const qn2dLine<T>& first, const qn2dLine<T>& second, qnTPoint2d<T>& out)
{
    const qnTPoint2d<T>& p = first.GetStartPoint();
    const qnTPoint2d<T>& q = first.GetEndPoint();
    const qnTPoint2d<T>& r = second.GetStartPoint();
    const qnTPoint2d<T>& s = second.GetEndPoint();
    const qnTPoint2d<T> sr = s - r;
    const qnTPoint2d<T> qp = q - p;
    const T e = sr.Cross(qp);
    if (e != T(0))
    {
        const T t = -sr.Cross(p - r) / e;
        out = p + qp * t;
        return true;
    }
    if (qp.Cross(r - p) != T(0))
        return false;
    out = p;
    return true;
}

} // namespace

bool GetLinesIntersection(const qn2dLine<float>& first, const qn2dLine<float>& second, qnTPoint2d<float>& point)
{
    return LinesIntersection(first, second, point);
}
bool GetLinesIntersection(const qn2dLine<double>& first, const qn2dLine<double>& second, qnTPoint2d<double>& point)
{
    return LinesIntersection(first, second, point);
}
} // namespace qnIsIntersect
} // namespace cadcam
