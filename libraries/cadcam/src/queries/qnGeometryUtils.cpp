/*
 * Answers questions about 2D geometries: whether one is an arc, whether its end points span its
 * box, how many chords an arc needs, which circle passes through three points and which way a
 * profile runs. It also does arithmetic on 3D points. The arc test sends a visitor to the
 * geometry, while the box and profile tests compare coordinates. Segment counts are derived from
 * the step angle, so both follow the same limits.
 */
#include "cadcam/qnGeometryUtils.h"

#include "cadcam/qn2dGeometryVisitorParam.h"

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace cadcam
{
namespace qnGeometryUtils
{
// Records whether the geometry that accepts it is of type Kind. The flag is set but never reset,
// so each question needs a fresh visitor. The callback given to the base does nothing and leaves
// the answer as it is.
template <typename Kind, typename Base> class qnIsGeometryVisitor : public Base
{
public:
    using T = typename Kind::value_type;

    qnIsGeometryVisitor() : Base([](const qn2dGeometry<T>&) {}) {}
    ~qnIsGeometryVisitor() override = default;

    using Base::Visit;
    void Visit(const Kind&) override { m_is = true; }

    bool GetResult() const { return m_is; }

private:
    bool m_is = false;
};

namespace
{
template <typename T> bool IsArcKind(const qn2dGeometry<T>& geometry)
{
    qnIsGeometryVisitor<qn2dArc<T>, qn2dGeometryConstVisitorParam<T>> visitor;
    geometry.AcceptVisitor(visitor);
    return visitor.GetResult();
}
} // namespace

bool IsArc(const qn2dGeometry<float>& geometry)
{
    return IsArcKind(geometry);
}
bool IsArc(const qn2dGeometry<double>& geometry)
{
    return IsArcKind(geometry);
}

bool ContainsArc(const qn2dContour<double>& contour)
{
    for (const qn2dContour<double>::GeometryPointer& member : contour)
        if (IsArc(*member))
            return true;
    return false;
}
} // namespace qnGeometryUtils

namespace
{
double LargestBoxCoordinate(const qn2dBoundingBox<double>& box)
{
    return std::max(std::max(std::fabs(box.min.x), std::fabs(box.min.y)),
                    std::max(std::fabs(box.max.x), std::fabs(box.max.y)));
}

template <typename Holder> bool AllSpanned(const std::vector<Holder>& geometries)
{
    // An empty list counts as spanned.
    for (const Holder& geometry : geometries)
        if (!IsBoxSpannedByEndPoints(*geometry))
            return false;
    return true;
}

template <typename T> std::int32_t SegmentsCount(T tolerance, T radius, T sweep)
{
    // The sweep is in degrees and the step angle in radians. With tolerance 0.01 and radius 1 the
    // step is about 0.283, so 90 degrees (1.571) gives 5.55, rounded up to 6.
    const double n = std::fabs(std::ceil(static_cast<double>(sweep) * misc::kDegToRad /
                                         static_cast<double>(GetArcStepAngle(tolerance, radius))));
    // A tolerance far below the radius gives the minimum step; the count is
    // refused only where it leaves the 32-bit range.
    if (!(n <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        throw misc::qnException(0, misc::MakeErrorMessage("cadcam::GetArcSegmentsCount",
                                                          L"Tolerance too small for the arc radius."));
    // The cast is defined because NaN and values above the 32-bit range were refused above. A zero
    // sweep gives 0, which is raised to 1 so that callers can divide by the count.
    const std::int32_t count = static_cast<std::int32_t>(n);
    return count == 0 ? 1 : count;
}
} // namespace

// A quarter arc from (1, 0) to (0, 1) about the origin passes, since its box is the unit square. A
// half circle from (1, 0) to (-1, 0) fails, because it bulges out by 1 in y while its ends stay at
// 0.
bool IsBoxSpannedByEndPoints(const qn2dGeometry<double>& geometry)
{
    const qn2dBoundingBox<double>& box = geometry.GetBoundingBox();
    const qn2dBoundingBox<double> ends(geometry.GetStartPoint(), geometry.GetEndPoint());
    const double limit = std::max(LargestBoxCoordinate(box), LargestBoxCoordinate(ends)) * 1e-12;
    return std::fabs(box.min.x - ends.min.x) <= limit && std::fabs(box.min.y - ends.min.y) <= limit &&
           std::fabs(box.max.x - ends.max.x) <= limit && std::fabs(box.max.y - ends.max.y) <= limit;
}

bool AllBoxesSpannedByEndPoints(const std::vector<misc::qnAutoPointer<qn2dGeometry<double>>>& geometries)
{
    return AllSpanned(geometries);
}
bool AllBoxesSpannedByEndPoints(const std::vector<boost::shared_ptr<qn2dGeometry<double>>>& geometries)
{
    return AllSpanned(geometries);
}

// A chord over the angle s leaves the arc by radius * (1 - cos(s / 2)) at its middle; setting that
// to the tolerance gives s = 2 * acos(1 - tolerance / radius). A tolerance above the radius is
// clamped to q = 1, a step of half a turn. The lower limit keeps the step from becoming zero, as
// SegmentsCount divides by it.
double GetArcStepAngle(double tolerance, double radius)
{
    double q = tolerance / radius;
    q = q < 0.0 ? 0.0 : (q > 1.0 ? 1.0 : q);
    const double c = 1.0 - q;
    const double half = std::fabs(c - 1.0) <= 1e-10 ? 0.0 : std::acos(c);
    const double step = 2.0 * half;
    return std::fabs(step) < 1e-12 ? 1e-12 : step;
}

float GetArcStepAngle(float tolerance, float radius)
{
    float q = tolerance / radius;
    q = q < 0.0f ? 0.0f : (q > 1.0f ? 1.0f : q);
    const double c = 1.0 - static_cast<double>(q);
    const double half = std::fabs(c - 1.0) <= 1e-10 ? 0.0 : std::acos(c);
    const float step = static_cast<float>(2.0 * half);
    return std::fabs(step) < 1e-6f ? 1e-6f : step;
}

std::int32_t GetArcSegmentsCount(double tolerance, double radius, double sweep)
{
    return SegmentsCount(tolerance, radius, sweep);
}
std::int32_t GetArcSegmentsCount(float tolerance, float radius, float sweep)
{
    return SegmentsCount(tolerance, radius, sweep);
}

// The centre is a weighted sum of the three points. For (1, 0), (0, 1) and (-1, 0), h is -8, m is
// 0.5 and o is 0, so the centre is (0, 0) and the radius 1.
bool CircleFromThreePoints(const qnTPoint2d<double>& P1, const qnTPoint2d<double>& P2, const qnTPoint2d<double>& P3,
                           qnTPoint2d<double>& center, double& radius)
{
    const qnTPoint2d<double> u = P3 - P2;
    const qnTPoint2d<double> v = P1 - P3;
    const double e = u.GetLength2();
    const double f = v.GetLength2();
    const double g = u.Dot(v);
    const double h = -2.0 * (e * f - g * g);
    // h is -2 times the squared cross product of two sides, so it is zero for collinear or
    // repeated points; center and radius then keep their old values.
    if (h == 0.0)
        return false;
    const qnTPoint2d<double> w = P2 - P1;
    const double m = w.Dot(v) * e / h;
    const double o = w.Dot(u) * f / h;
    center = P3 * (1.0 - m - o) + P2 * o + P1 * m;
    radius = (P1 - center).GetLength();
    return true;
}

bool RunsDownwardAtMidHeight(const qn2dPolyLine<double>& polyLine)
{
    const qn2dBoundingBox<double> box = polyLine.GetBoundingBox();
    const double middle = (box.min.y + box.max.y) * 0.5;
    double best = -1.0;
    const qnTPoint2d<double>* start = nullptr;
    const qnTPoint2d<double>* end = nullptr;
    const qn2dPolyLine<double>::Points& points = polyLine.GetPoints();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const qnTPoint2d<double>& S = points[i];
        const qnTPoint2d<double>& E = points[i + 1];
        // A positive product means that both ends lie on the same side of the middle. An end
        // exactly on it gives 0, and the segment counts.
        if ((S.y - middle) * (E.y - middle) > 0.0)
            continue;
        const double x = std::min(S.x, E.x);
        // The segment whose smaller x is largest decides; on a tie the earlier one stays.
        if (x > best + 1e-12)
        {
            best = x;
            start = &S;
            end = &E;
        }
    }
    if (start == nullptr)
        throw misc::qnException(0, misc::MakeErrorMessage("cadcam::RunsDownwardAtMidHeight",
                                                          L"No profile segment reaches the middle height."));
    return start->y - 1e-12 > end->y;
}

qn3dPoint<double> operator*(double s, const qn3dPoint<double>& p)
{
    return qn3dPoint<double>(p.GetPosition() * s);
}
qn3dPoint<double> operator-(const qn3dPoint<double>& a, const qn3dPoint<double>& b)
{
    return qn3dPoint<double>(a.GetPosition() - b.GetPosition());
}
qn3dPoint<double> operator+(const qn3dPoint<double>& a, const qn3dPoint<double>& b)
{
    return qn3dPoint<double>(a.GetPosition() + b.GetPosition());
}
qn3dPoint<double> CrossProduct(const qn3dPoint<double>& a, const qn3dPoint<double>& b)
{
    const qnTPoint3d<double>& u = a.GetPosition();
    const qnTPoint3d<double>& v = b.GetPosition();
    return qn3dPoint<double>(qnTPoint3d<double>(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x));
}
} // namespace cadcam
