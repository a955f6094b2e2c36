/*
 * Works out which parts of a line or arc lie outside a disc around a point. The crossings with the
 * full circle split the geometry, and IsInside then decides for each interval between them.
 * IsApart is a cheap test made before that work, so that geometry well clear of the disc is not
 * visited at all. It does its job for double and answers false for float.
 */
#include "cadcam/qn2dCircleCutter.h"

#include "cadcam/qnIsIntersect.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace intersect
{
template <typename T>
qn2dCircleCutter<T>::qn2dCircleCutter(const cadcam::qnTPoint2d<T>& centerPoint, T distance)
    : radius(distance), center(centerPoint), circle(centerPoint, distance, T(0), T(360))
{
}

template <typename T> qn2dCircleCutter<T>::~qn2dCircleCutter() = default;

template <typename T> void qn2dCircleCutter<T>::CalculateBoundingBox()
{
    this->isBoundingBoxValid = true;
    this->boundingBox.SetFromPoints(center, center);
    this->boundingBox.Inflate(radius, radius);
}

// Angles are ignored: an arc of any extent on this same circle counts as boundary and is kept
// whole. The comparison is exact, so a centre or radius that differs in the last bit goes through
// the crossing search.
template <typename T> bool qn2dCircleCutter<T>::IsOnBoundary(const cadcam::qn2dArc<T>& arc) const
{
    return arc.GetCenter().x == circle.GetCenter().x && arc.GetCenter().y == circle.GetCenter().y &&
           arc.GetRadius() == circle.GetRadius();
}

template <typename T> bool qn2dCircleCutter<T>::IsOnBoundary(const cadcam::qn2dLine<T>&) const
{
    return false;
}

template <typename T> void qn2dCircleCutter<T>::CreateOutline()
{
    misc::qnAutoPointer<cadcam::qn2dContour<T>> outline(new cadcam::qn2dContour<T>());
    outline->AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(new cadcam::qn2dArc<T>(circle)));
    this->boundary = outline;
}

template <typename T>
template <typename G>
std::vector<T> qn2dCircleCutter<T>::CircleParameters(const G& geometry) const
{
    std::vector<T> parameters;
    // Room for both ends and a few crossings: one allocation per visit.
    parameters.reserve(8);
    // A disc of radius 0 is empty; its circle is a point the engine cannot take parameters on.
    if (radius != T(0))
        cadcam::qnIsIntersect::FindIntersection(static_cast<const cadcam::qn2dGeometry<T>&>(geometry),
                                                static_cast<const cadcam::qn2dGeometry<T>&>(circle),
                                                parameters);
    // Without both ends, a geometry that misses the circle would give no interval to test and
    // would vanish from the result.
    parameters.push_back(T(0));
    parameters.push_back(T(1));
    SortUniqueParameters(parameters);
    return parameters;
}

template <typename T>
std::vector<T> qn2dCircleCutter<T>::GetIntersectionParameters(const cadcam::qn2dArc<T>& arc)
{
    return CircleParameters(arc);
}

template <typename T>
std::vector<T> qn2dCircleCutter<T>::GetIntersectionParameters(const cadcam::qn2dLine<T>& line)
{
    return CircleParameters(line);
}

template <typename T> bool qn2dCircleCutter<T>::IsInside(const cadcam::qnTPoint2d<T>& point) const
{
    // Strict and shrunk by a relative band, so points on the circle stay outside.
    const T r2 = radius * radius;
    const T dx = point.x - center.x;
    const T dy = point.y - center.y;
    // For radius 2 the squared distance must stay below 4 minus 5 tolerances. The added 1 keeps
    // the band from shrinking to nothing for tiny radii, and for radius 0 the left side is
    // negative, so no point is inside.
    return r2 - (r2 + T(1)) * cadcam::qn2dTolerance<T>::kTolerance > dx * dx + dy * dy;
}

// A true result skips the visit, so the distance used must not exceed the real one; a false result
// merely costs the full visit.
template <typename T> bool qn2dCircleCutter<T>::IsApart(const cadcam::qn2dGeometry<T>& geometry) const
{
    if constexpr (!std::is_same<T, double>::value)
        return false;
    else
    {
        // A lower bound of the distance from the centre: exact for a line, its box for an arc.
        double dx = 0.0;
        double dy = 0.0;
        if (const auto* line = dynamic_cast<const cadcam::qn2dLine<double>*>(&geometry))
        {
            const cadcam::qnTPoint2d<double>& p = line->GetStartPoint();
            const cadcam::qnTPoint2d<double> v = line->GetEndPoint() - p;
            const double h = v.GetLength2();
            // Projects the centre onto the segment and clamps to its ends. For a line from (0, 0)
            // to (10, 0) and a centre at (4, 5), t is 0.4, dx is 0 and dy is 5. A line without
            // length uses its start point, which avoids dividing by zero.
            const double t = h > 0.0 ? std::min(1.0, std::max(0.0, (center - p).Dot(v) / h)) : 0.0;
            dx = center.x - (p.x + v.x * t);
            dy = center.y - (p.y + v.y * t);
        }
        else if (dynamic_cast<const cadcam::qn2dArc<double>*>(&geometry) != nullptr)
        {
            const cadcam::qn2dBoundingBox<double>& box = geometry.GetBoundingBox();
            // Gap between the centre and the box along x, zero when the centre lies within its
            // span: a box from 2 to 6 and a centre at 9 give 3.
            dx = std::max({box.min.x - center.x, center.x - box.max.x, 0.0});
            dy = std::max({box.min.y - center.y, center.y - box.max.y, 0.0});
        }
        else
            return false;
        const double reach = radius + ApartMargin(center, geometry.GetBoundingBox(), radius);
        return dx * dx + dy * dy > reach * reach;
    }
}

template class qn2dCircleCutter<float>;
template class qn2dCircleCutter<double>;
} // namespace intersect
