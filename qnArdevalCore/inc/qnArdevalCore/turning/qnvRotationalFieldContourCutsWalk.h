#pragma once
// The walk of the contour cuts over the classified crossings of one nail
// line (declared in qnvRotationalFieldContourCuts.h): kind 1 toggles inside
// and gives a hit, kind 2 nothing; a stretch along the line (3 toggles
// inside, 4 keeps it) gives its start when the line comes from outside and,
// for 4, its end too, or, for 3 from inside, its end; the walk goes on after
// the stretch. Normals are the region's outward ones in the nail's order
// (across, along). Close pairs whose normals face each other swap them.
#include <qnArdevalCore/engine/qnArdevalException.h>

#include <cmath>
#include <utility>
#include <vector>

namespace Ardeval
{
namespace detail
{
// The outward unit normal of the region at a boundary tangent, in the order
// (across the nail, along it); a zero tangent gives zero.
template <typename T>
void OutwardNailNormal(const cadcam::qnTPoint2d<T>& tangent, int along, bool counterClockwise, double (&normal)[2])
{
    double nx = counterClockwise ? double(tangent.y) : -double(tangent.y);
    double ny = counterClockwise ? -double(tangent.x) : double(tangent.x);
    const double length = std::sqrt(nx * nx + ny * ny);
    if (length != 0.0)
    {
        const double perLength = 1.0 / length;
        nx *= perLength;
        ny *= perLength;
    }
    normal[0] = along == 0 ? ny : nx;
    normal[1] = along == 0 ? nx : ny;
}

template <typename T>
void EmitNailHit(const qnvContourIntersection<T>& record, const cadcam::qnTPoint2d<T>& tangent, int along,
                 bool counterClockwise, std::vector<qnvNailHit>& hits)
{
    qnvNailHit& hit = hits.emplace_back();
    hit.position = double(float(along == 0 ? record.point.x : record.point.y));
    OutwardNailNormal(tangent, along, counterClockwise, hit.normal);
}
} // namespace detail

template <typename T, typename Classify, typename TangentAt>
void WalkClassifiedHits(const std::vector<qnvContourIntersection<T>>& records, const Classify& classify,
                        const TangentAt& tangentAt, int along, bool counterClockwise, double tolerance,
                        std::vector<qnvNailHit>& hits)
{
    using Iterator = typename std::vector<qnvContourIntersection<T>>::const_iterator;
    hits.clear();
    bool inside = false;
    for (Iterator current = records.begin(); current != records.end();)
    {
        cadcam::qnTPoint2d<T> tangent(T(0), T(0)), stretchTangent(T(0), T(0));
        Iterator stretchEnd = records.end();
        const int kind = classify(current, tangent, stretchEnd, stretchTangent);
        switch (kind)
        {
        case 1:
            detail::EmitNailHit(*current, tangent, along, counterClockwise, hits);
            inside = !inside;
            ++current;
            break;
        case 2:
            ++current;
            break;
        case 3:
            if (stretchEnd == records.end())
                throw qnArdevalException(kRevolvedNoEndOfInfiniteOdd);
            if (inside)
                detail::EmitNailHit(*stretchEnd, tangent, along, counterClockwise, hits);
            else
                detail::EmitNailHit(*current, tangentAt(*current), along, counterClockwise, hits);
            inside = !inside;
            current = stretchEnd + 1;
            break;
        case 4:
            if (stretchEnd == records.end())
                throw qnArdevalException(kRevolvedNoEndOfInfiniteEven);
            if (!inside)
            {
                detail::EmitNailHit(*current, tangentAt(*current), along, counterClockwise, hits);
                detail::EmitNailHit(*stretchEnd, tangent, along, counterClockwise, hits);
            }
            current = stretchEnd + 1;
            break;
        default:
            throw qnArdevalException(kRevolvedUnidentifiedIntersection);
        }
    }
    if (inside)
        throw qnArdevalException(kRevolvedOddIntersections);
    for (std::size_t k = 0; k + 1 < hits.size(); k += 2)
    {
        qnvNailHit& a = hits[k];
        qnvNailHit& b = hits[k + 1];
        if (std::fabs(a.position - b.position) <= tolerance && a.normal[1] > 0.0 && b.normal[1] < 0.0)
        {
            std::swap(a.normal[0], b.normal[0]);
            std::swap(a.normal[1], b.normal[1]);
        }
    }
}
} // namespace Ardeval
