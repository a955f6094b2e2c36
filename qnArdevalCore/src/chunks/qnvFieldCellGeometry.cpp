/*
 * Limits two rays in a flat cell to where they meet or leave it. The ray directions come from the
 * normals, their crossing gives the first lengths, and the cell sides can then only shorten them.
 * The result is 2 if a side shortened either ray, otherwise 1.
 */
#include <qnArdevalCore/chunks/qnvFieldCellGeometry.h>

#include <cmath>

namespace Ardeval
{
namespace
{
constexpr float kNever = 3e38f;

// Shortens t to where the ray from p along d reaches side k of the cell.
bool ClipToSide(int k, std::int16_t ownSide, const cadcam::qnTPoint2d<float>& p, const cadcam::qnTPoint2d<float>& d,
                const cadcam::qnTPoint2d<float>& lo, const cadcam::qnTPoint2d<float>& hi, float& t)
{
    // The ray starts on this side, which could otherwise cut it to length zero.
    if (k == ownSide)
        return false;
    float along = 0.0f, start = 0.0f, line = 0.0f;
    switch (k)
    {
    case 0:
        if (!(d.y < -1e-6f))
            return false;
        along = d.y, start = p.y, line = lo.y;
        break;
    case 1:
        if (!(d.x > 1e-6f))
            return false;
        along = d.x, start = p.x, line = hi.x;
        break;
    case 2:
        if (!(d.y > 1e-6f))
            return false;
        along = d.y, start = p.y, line = hi.y;
        break;
    default:
        if (!(d.x < -1e-6f))
            return false;
        along = d.x, start = p.x, line = lo.x;
        break;
    }
    const float reach = (line - start) / along;
    if (!(reach < t))
        return false;
    t = reach;
    return true;
}
} // namespace

std::int32_t ClipRayPairInCell(const cadcam::qnTPoint2d<float>& pointA, const cadcam::qnTPoint2d<float>& nA,
                               std::int16_t sideA, const cadcam::qnTPoint2d<float>& pointB,
                               const cadcam::qnTPoint2d<float>& nB, std::int16_t sideB,
                               const cadcam::qnTPoint2d<float>& cellMin, const cadcam::qnTPoint2d<float>& cellMax,
                               float& tA, float& tB)
{
    // The normals are turned a quarter in opposite senses: (0, 1) gives (1, 0) for A and (-1, 0)
    // for B.
    const cadcam::qnTPoint2d<float> dA(nA.y, -nA.x), dB(-nB.y, nB.x);
    const cadcam::qnTPoint2d<float> ab = pointB - pointA;
    const float g = nA.x * nB.y - nA.y * nB.x;
    if (std::fabs(g) <= 1e-5f)
    {
        // Nearly parallel lines have no usable crossing. With opposed normals only the cell limits
        // the rays; otherwise one of them gets length zero.
        if (nA.Dot(nB) < 0.0f)
            tA = tB = kNever;
        else if (nA.Dot(ab) > 0.0f)
            tA = kNever, tB = 0.0f;
        else
            tA = 0.0f, tB = kNever;
    }
    else
    {
        // Solves A + tA dA = B + tB dB; the dot product with nB removes tB, and the one with nA
        // removes tA.
        tA = -ab.Dot(nB) / g;
        tB = ab.Dot(nA) / g;
        if (tA < 0.0f && tB < 0.0f)
            tA = tB = kNever;
        else if (tA < 0.0f)
            tA = 0.0f;
        else if (tB < 0.0f)
            tB = 0.0f;
    }
    std::int32_t result = 1;
    for (int k = 0; k < 4; ++k)
    {
        if (ClipToSide(k, sideA, pointA, dA, cellMin, cellMax, tA))
            result = 2;
        if (ClipToSide(k, sideB, pointB, dB, cellMin, cellMax, tB))
            result = 2;
    }
    return result;
}

float NormalizeVector2d(cadcam::qnTPoint2d<float>& v)
{
    // The length must be taken before Normalize changes the vector.
    const float length = v.GetLength();
    v.Normalize();
    return length;
}
} // namespace Ardeval
