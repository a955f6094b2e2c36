#include "cadcam/qnWildMagicAdapters.h"

#include "cadcam/qncadcamException.h"

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <Wm5Box3.h>
#include <Wm5ConvexHull2.h>
#include <Wm5ConvexHull3.h>
#include <Wm5DistPoint3Triangle3.h>
#include <Wm5DistSegment3Box3.h>
#include <Wm5DistSegment3Triangle3.h>
#include <Wm5IntrTriangle3Box3.h>
#include <Wm5IntrSegment2Segment2.h>
#include <Wm5IntrSegment2Triangle2.h>
#include <Wm5Segment2.h>
#include <Wm5Segment3.h>
#include <Wm5Triangle2.h>
#include <Wm5Triangle3.h>

#include <climits>
#include <cmath>
#include <initializer_list>

namespace cadcam
{
namespace
{
// The parallelism bound of the Wild Magic segment intersection.
constexpr double kDotThreshold = 1e-8;
// Segment coordinates up to this size keep every product of the
// intersection finite.
constexpr double kLargestSegmentCoordinate = 1e150;

// Wild Magic asserts on a NaN under a square root and stops the process
// there; nothing that is not finite is handed to it.
void RefuseNotFinite(const char* operation)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, L"Coordinates must be finite."));
}

template <typename T> bool IsFinite(const qnTPoint2d<T>& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

template <typename T> bool IsFinite(const qnTPoint3d<T>& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

template <typename Point> void CheckFinite(const std::vector<Point>& points, const char* operation)
{
    for (const Point& p : points)
        if (!IsFinite(p))
            RefuseNotFinite(operation);
}

template <typename Point> void CheckFinite(std::initializer_list<const Point*> points, const char* operation)
{
    for (const Point* p : points)
        if (!IsFinite(*p))
            RefuseNotFinite(operation);
}

bool WithinSegmentRange(const qnTPoint2d<double>& p)
{
    return std::fabs(p.x) <= kLargestSegmentCoordinate && std::fabs(p.y) <= kLargestSegmentCoordinate;
}

Wm5::Vector2<double> ToWm(const qnTPoint2d<double>& p)
{
    return Wm5::Vector2<double>(p.x, p.y);
}

Wm5::Vector2<float> ToWm(const qnTPoint2d<float>& p)
{
    return Wm5::Vector2<float>(p.x, p.y);
}

Wm5::Vector3<float> ToWm(const qnTPoint3d<float>& p)
{
    return Wm5::Vector3<float>(p.x, p.y, p.z);
}

qnTPoint3d<float> FromWm(const Wm5::Vector3<double>& v)
{
    return qnTPoint3d<float>(float(v.X()), float(v.Y()), float(v.Z()));
}

// Directions shorter than the threshold become the zero vector with zero extent.
Wm5::Segment3<float> MakeSegment3(const qnTPoint3d<float>& a, const qnTPoint3d<float>& b, float threshold)
{
    const Wm5::Vector3<float> p0 = ToWm(a);
    const Wm5::Vector3<float> p1 = ToWm(b);
    Wm5::Vector3<float> direction = p1 - p0;
    const float length = direction.Normalize(threshold);
    return Wm5::Segment3<float>(0.5f * (p0 + p1), direction, 0.5f * length);
}

qnTPoint2d<double> NormalizedOrZero(const qnTPoint2d<double>& v)
{
    const double length = v.GetLength();
    if (length <= 1e-12)
        return qnTPoint2d<double>(0.0, 0.0);
    return qnTPoint2d<double>(v.x / length, v.y / length);
}

// Both segments on one line: parallel unit directions, and the unit vector
// between the midpoints (zero when they nearly coincide) parallel to them.
bool OnCommonLine(const Wm5::Segment2<double>& s0, const Wm5::Segment2<double>& s1)
{
    if (std::fabs(s0.Direction.DotPerp(s1.Direction)) > kDotThreshold)
        return false;
    Wm5::Vector2<double> diff = s1.Center - s0.Center;
    diff.Normalize(kDotThreshold);
    return std::fabs(diff.DotPerp(s1.Direction)) <= kDotThreshold;
}
} // namespace

void ComputeConvexHull2d(const std::vector<qnTPoint2d<double>>& points, qn2dPolyLine<double>& hull, double epsilon)
{
    CheckFinite(points, "cadcam::ComputeConvexHull2d");
    if (!std::isfinite(epsilon))
        RefuseNotFinite("cadcam::ComputeConvexHull2d");
    std::vector<Wm5::Vector2<double>> vertices;
    vertices.reserve(points.size());
    for (const qnTPoint2d<double>& p : points)
        vertices.push_back(ToWm(p));

    hull.Clear();
    if (vertices.empty())
        return;
    Wm5::ConvexHull2<double> wmHull(static_cast<int>(vertices.size()), vertices.data(), epsilon, false,
                                    Wm5::Query::QT_RATIONAL);
    if (wmHull.GetDimension() > 2)
        throw misc::qnException(0, misc::qnstring(L"Convex hull of 2d-points has 3d-result."));
    if (wmHull.GetDimension() != 2)
        return;

    const int count = wmHull.GetNumSimplices();
    const int* indices = wmHull.GetIndices();
    hull.Reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i)
    {
        const int previous = indices[i == 0 ? count - 1 : i - 1];
        // AddPoint skips a point within 1e-12 of the last one, so shared corners appear once.
        hull.AddPoint(points[static_cast<std::size_t>(previous)]);
        hull.AddPoint(points[static_cast<std::size_t>(indices[i])]);
    }
}

void ComputeConvexHullTriangles(const std::vector<qnTPoint3d<float>>& points,
                                std::vector<qnTPoint3d<float>>& triangles, float epsilon, bool exact)
{
    CheckFinite(points, "cadcam::ComputeConvexHullTriangles");
    if (!std::isfinite(epsilon))
        RefuseNotFinite("cadcam::ComputeConvexHullTriangles");
    std::vector<Wm5::Vector3<float>> vertices;
    vertices.reserve(points.size());
    for (const qnTPoint3d<float>& p : points)
        vertices.push_back(ToWm(p));

    triangles.clear();
    if (vertices.empty())
        return;
    Wm5::ConvexHull3<float> wmHull(static_cast<int>(vertices.size()), vertices.data(), epsilon, false,
                                   exact ? Wm5::Query::QT_RATIONAL : Wm5::Query::QT_INT64);
    if (wmHull.GetDimension() != 3)
        return;
    const int count = wmHull.GetNumSimplices();
    const int* indices = wmHull.GetIndices();
    triangles.reserve(static_cast<std::size_t>(count) * 3);
    for (int i = 0; i < 3 * count; ++i)
        triangles.push_back(points[static_cast<std::size_t>(indices[i])]);
}

bool IntersectLineSegments(const qn2dLine<double>& first, const qn2dLine<double>& second,
                           std::vector<qnTPoint2d<double>>& points)
{
    for (const qnTPoint2d<double>* p :
         {&first.GetStartPoint(), &first.GetEndPoint(), &second.GetStartPoint(), &second.GetEndPoint()})
        if (!WithinSegmentRange(*p))
            throw misc::qnException(0, misc::MakeErrorMessage("cadcam::IntersectLineSegments",
                                                              L"Coordinates must be finite and at most 1e150."));
    const Wm5::Segment2<double> s0(ToWm(first.GetStartPoint()), ToWm(first.GetEndPoint()));
    const Wm5::Segment2<double> s1(ToWm(second.GetStartPoint()), ToWm(second.GetEndPoint()));
    // Collinear segments are reported as such even when they are apart or
    // only touch, so that callers treat every case of one common line alike.
    if (OnCommonLine(s0, s1))
    {
        points.push_back(first.GetStartPoint());
        points.push_back(first.GetEndPoint());
        return false;
    }
    Wm5::IntrSegment2Segment2<double> intersection(s0, s1);
    intersection.SetIntervalThreshold(0.0);
    intersection.SetDotThreshold(kDotThreshold);
    if (!intersection.Find())
        return false;
    const int quantity = intersection.GetQuantity();
    if (quantity == 1)
    {
        const Wm5::Vector2<double>& p = intersection.GetPoint(0);
        points.push_back(qnTPoint2d<double>(p.X(), p.Y()));
        return true;
    }
    if (quantity == 2 || quantity == INT_MAX)
    {
        points.push_back(first.GetStartPoint());
        points.push_back(first.GetEndPoint());
    }
    return false;
}

bool TestSegmentTriangle2d(qnTPoint2d<float> p0, qnTPoint2d<float> p1, qnTPoint2d<float> p2, qnTPoint2d<float> q0,
                           qnTPoint2d<float> q1, float tolerance)
{
    // The tolerance scales the points and bounds the triangle's thickness; zero,
    // negative or NaN would divide by zero or accept degenerate triangles.
    if (!(tolerance > 0.0f))
        throw misc::qnException(
            0, misc::MakeErrorMessage("cadcam::TestSegmentTriangle2d", L"Tolerance must be positive."));
    CheckFinite<qnTPoint2d<float>>({&p0, &p1, &p2, &q0, &q1}, "cadcam::TestSegmentTriangle2d");

    const float tol2 = tolerance * tolerance;
    if (tol2 > (p1 - p0).GetLength2() || tol2 > (p2 - p1).GetLength2() || tol2 > (p0 - p2).GetLength2())
        return false;

    const qnTPoint2d<float> base = p1 - p0;
    if (base.x == 0.0f && base.y == 0.0f)
        throw qncadcamException(kCantNormalizeNullVector);
    // Signed height of P2 over the directed line P0 P1.
    const float height = base.Cross(p2 - p0) / base.GetLength();
    if (height < tolerance)
        return false;

    if ((q1 - q0).GetLength2() >= 2.0f * tol2)
    {
        // Scaled so that the tolerance meets Wild Magic's own zero tolerance.
        const float s = 1e-6f / tolerance;
        const Wm5::Segment2<float> segment(ToWm(q0 * s), ToWm(q1 * s));
        const Wm5::Triangle2<float> triangle(ToWm(p0 * s), ToWm(p1 * s), ToWm(p2 * s));
        Wm5::IntrSegment2Triangle2<float> intersection(segment, triangle);
        return intersection.Test();
    }

    const qnTPoint2d<float> a = p0 - q0;
    const qnTPoint2d<float> b = p1 - q0;
    const qnTPoint2d<float> c = p2 - q0;
    const bool c0 = b.Cross(c - b) > 0.0f;
    const bool c1 = a.Cross(b - a) > 0.0f;
    const bool c2 = c.Cross(a - c) > 0.0f;
    return c0 == c1 && c1 == c2;
}

float GetBoxTriangleSquaredDistance(const qn3dBoundingBox<float>& box, const qnTPoint3d<float>& t0,
                                    const qnTPoint3d<float>& t1, const qnTPoint3d<float>& t2)
{
    CheckFinite<qnTPoint3d<float>>({&box.min, &box.max, &t0, &t1, &t2}, "cadcam::GetBoxTriangleSquaredDistance");
    const Wm5::Vector3<float> center = ToWm((box.min + box.max) * 0.5f);
    const qnTPoint3d<float> extents = (box.max - box.min) * 0.5f;
    const Wm5::Box3<float> wmBox(center, Wm5::Vector3<float>::UNIT_X, Wm5::Vector3<float>::UNIT_Y,
                                 Wm5::Vector3<float>::UNIT_Z, extents.x, extents.y, extents.z);
    float best = 3.4028235e38f;

    const qnTPoint3d<float>* edges[3][2] = {{&t2, &t0}, {&t0, &t1}, {&t1, &t2}};
    for (const auto& edge : edges)
    {
        const Wm5::Segment3<float> segment = MakeSegment3(*edge[0], *edge[1], 1e-6f);
        Wm5::DistSegment3Box3<float> distance(segment, wmBox);
        const float d = distance.GetSquared();
        if (d < best)
        {
            if (d == 0.0f)
                return 0.0f;
            best = d;
        }
    }

    const Wm5::Triangle3<float> triangle(ToWm(t0), ToWm(t1), ToWm(t2));
    const float xs[2] = {box.min.x, box.max.x};
    const float ys[2] = {box.min.y, box.max.y};
    const float zs[2] = {box.min.z, box.max.z};
    for (float x : xs)
        for (float y : ys)
            for (float z : zs)
            {
                Wm5::DistPoint3Triangle3<float> distance(Wm5::Vector3<float>(x, y, z), triangle);
                const float d = distance.GetSquared();
                if (d < best)
                {
                    if (d == 0.0f)
                        return 0.0f;
                    best = d;
                }
            }
    // A face through the box with its edges outside and the corners off it
    // leaves every partial distance positive although the two overlap.
    if (Wm5::IntrTriangle3Box3<float>(triangle, wmBox).Test())
        return 0.0f;
    return best;
}

float GetSegmentTriangleSquaredDistance(const qnTPoint3d<float>& s0, const qnTPoint3d<float>& s1,
                                        const qnTPoint3d<float>& t0, const qnTPoint3d<float>& t1,
                                        const qnTPoint3d<float>& t2)
{
    qnTPoint3d<float> unused;
    return GetSegmentTriangleSquaredDistance(s0, s1, t0, t1, t2, unused);
}

float GetSegmentTriangleSquaredDistance(const qnTPoint3d<float>& s0, const qnTPoint3d<float>& s1,
                                        const qnTPoint3d<float>& t0, const qnTPoint3d<float>& t1,
                                        const qnTPoint3d<float>& t2, qnTPoint3d<float>& closestPoint)
{
    CheckFinite<qnTPoint3d<float>>({&s0, &s1, &t0, &t1, &t2}, "cadcam::GetSegmentTriangleSquaredDistance");
    // In double: the float query's closest-point solve cancels on a long
    // segment beside a small triangle (a nail passing 0.5 micrometres beside
    // a 0.1 mm triangle came out as touching, and the same two in another
    // axis order as 1.4 micrometres apart).
    const auto toDouble = [](const qnTPoint3d<float>& p) { return Wm5::Vector3<double>(p.x, p.y, p.z); };
    const Wm5::Vector3<double> p0 = toDouble(s0), p1 = toDouble(s1);
    Wm5::Vector3<double> direction = p1 - p0;
    const double length = direction.Normalize(1e-6);
    const Wm5::Triangle3<double> triangle(toDouble(t0), toDouble(t1), toDouble(t2));
    // The segment query needs a direction; a segment without one is its start point.
    if (length == 0.0)
    {
        Wm5::DistPoint3Triangle3<double> distance(p0, triangle);
        const float d = float(distance.GetSquared());
        closestPoint = s0;
        return d;
    }
    Wm5::DistSegment3Triangle3<double> distance(Wm5::Segment3<double>(0.5 * (p0 + p1), direction, 0.5 * length),
                                                triangle);
    const float d = float(distance.GetSquared());
    closestPoint = FromWm(distance.GetClosestPoint0());
    return d;
}

double GetClockwiseAngle(const qnTPoint2d<double>& u, const qnTPoint2d<double>& v)
{
    const qnTPoint2d<double> a = NormalizedOrZero(u);
    const qnTPoint2d<double> b = NormalizedOrZero(v);
    const double x = a.Dot(b);
    if (std::fabs(x - 1.0) <= 1e-12)
        return 0.0;
    double angle;
    if (x > 1.0 + 1e-12 || std::fabs(x - 1.0) <= 1e-10)
        angle = 0.0;
    else if (x < -1.0 - 1e-12 || std::fabs(x + 1.0) <= 1e-10)
        angle = misc::kPi;
    else
        angle = std::acos(x);
    // v counter-clockwise of u: the clockwise way round is the long one.
    return a.Cross(b) > 0.0 ? misc::kTwoPi - angle : angle;
}
} // namespace cadcam
