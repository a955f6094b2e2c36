#include "tools/qnRevolvedSolidDefinition.h"

#include <cadcam/qn2dContourSplit.h>
#include <cadcam/qn2dGeometryVisitorParam.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qnContourTransformation.h>
#include <cadcam/qnGeometryCopy.h>
#include <cadcam/qnGeometryPolygonizer.h>
#include <cadcam/qnPolygonNesting.h>
#include <cadcam/qncadcamException.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace cadcam
{
namespace
{
constexpr double kAxisTolerance = 1e-12;
// Products of two coordinates (the orientation's area, the split's segment
// intersection) stay finite up to this size.
constexpr double kLargestCoordinate = 1e150;

// Refuses a value that is not finite or too large, in any element, nested
// ones included: a NaN that reaches the split's segment intersection stops
// the process there, and a product that overflows orients or splits wrongly.
template <typename T> class FiniteProfileCheck : public qn2dGeometryConstVisitorParam<T>
{
public:
    FiniteProfileCheck()
        : qn2dGeometryConstVisitorParam<T>(
              [](const qn2dGeometry<T>& g)
              {
                  CheckPoint(g.GetStartPoint());
                  CheckPoint(g.GetEndPoint());
              })
    {
    }

    using qn2dGeometryConstVisitorParam<T>::Visit;
    void Visit(const qn2dContour<T>& contour) override { VisitMembers(contour); }
    void Visit(const qn2dClosedContour<T>& contour) override { VisitMembers(contour); }
    void Visit(const qn2dPolyLine<T>& polyLine) override
    {
        for (const qnTPoint2d<T>& p : polyLine.GetPoints())
            CheckPoint(p);
    }
    void Visit(const qn2dPoint<T>& point) override { CheckPoint(point.GetPosition()); }
    void Visit(const qn2dArc<T>& arc) override
    {
        CheckPoint(arc.GetCenter());
        CheckRadius(arc.GetRadius());
        this->Default(arc);
    }

private:
    void VisitMembers(const qn2dContour<T>& contour)
    {
        for (const typename qn2dContour<T>::GeometryPointer& member : contour)
            member->AcceptVisitor(*this);
    }
    static bool InRange(T value) { return std::fabs(value) <= static_cast<T>(kLargestCoordinate); }
    static void CheckRadius(T value)
    {
        if (!InRange(value))
            throw qncadcamException(kInvalidRadiusInProfile);
    }
    static void CheckPoint(const qnTPoint2d<T>& p)
    {
        CheckRadius(p.x);
        if (!InRange(p.y))
            throw qncadcamException(kInvalidHeightInProfile);
    }
};

// The tolerance of the contours' own orientation test.
constexpr double kOrientationTolerance = 0.01;
// Twice the area, relative to the square of the extent, below which a
// profile has no clear turn.
constexpr double kNoTurn = 1e-9;

// Adds `a` to the expansion `e` (components of increasing magnitude that do
// not overlap), exactly: each step keeps the rounding error of its sum.
void GrowExpansion(std::vector<double>& e, double a)
{
    std::size_t kept = 0;
    for (const double component : e)
    {
        const double sum = a + component;
        const double bVirtual = sum - a;
        const double error = (a - (sum - bVirtual)) + (component - bVirtual);
        if (error != 0)
            e[kept++] = error;
        a = sum;
    }
    e.resize(kept);
    if (a != 0)
        e.push_back(a);
}

// Whether the contour, polygonised as the contours' own test does, clearly
// turns clockwise: its area, summed exactly, is negative and more than
// rounding can make of the box it spans. A profile of no clear turn (a spike
// of 5.5e19 beside a rectangle of 30, slivers of denormal width) is kept as
// it is either way round; a rounded sum, or one over the points that survive
// polygonising in one direction, decided such a profile both ways round, and
// a profile set twice was reversed twice.
template <typename T> bool TurnsClockwise(const qn2dContour<T>& contour)
{
    qn2dPolyLine<T> polyLine;
    Polygonize(contour, polyLine, static_cast<T>(kOrientationTolerance));
    const auto& points = polyLine.GetPoints();
    std::vector<double> area;
    double extent = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const qnTPoint2d<T>& p = points[i];
        const qnTPoint2d<T>& q = points[(i + 1) % points.size()];
        extent = std::max({extent, std::fabs(static_cast<double>(p.x - points[0].x)),
                           std::fabs(static_cast<double>(p.y - points[0].y))});
        for (const double sign : {1.0, -1.0})
        {
            const double x = static_cast<double>(sign > 0 ? p.x : q.x);
            const double y = static_cast<double>(sign > 0 ? q.y : p.y);
            const double product = x * y;
            GrowExpansion(area, sign * product);
            GrowExpansion(area, sign * std::fma(x, y, -product));
        }
    }
    double twiceArea = 0;
    for (const double component : area)
        twiceArea += component;
    return twiceArea < -kNoTurn * extent * extent;
}

// Turns an open profile from axis to axis counter-clockwise as if it were
// closed along the axis, and a closed one counter-clockwise; any other open
// profile is left as it is.
template <typename T> void Orient(qn2dContour<T>& work)
{
    const qnTPoint2d<T> start = work.GetStartPoint();
    const qnTPoint2d<T> end = work.GetEndPoint();
    if (work.IsContinuous(T(0)) && start == end)
    {
        OrientContour(work, false);
    }
    else if (std::fabs(start.x) <= kAxisTolerance && std::fabs(end.x) <= kAxisTolerance)
    {
        // Close along the axis only to learn the orientation, then drop the closing line.
        work.AddGeometry(typename qn2dContour<T>::GeometryPointer(new qn2dLine<T>(end, start)));
        if (!TurnsClockwise(work))
        {
            work.RemoveGeometry(std::prev(work.end()));
        }
        else
        {
            work.Reverse();
            work.RemoveGeometry(work.begin());
        }
    }
}
} // namespace

template <typename T>
qnRevolvedSolidDefinition<T>::qnRevolvedSolidDefinition(Units units) : qnSolidDefinition<T>(units)
{
}

template <typename T>
qnRevolvedSolidDefinition<T>::qnRevolvedSolidDefinition(const qn2dContour<T>& profile, Units units)
    : qnSolidDefinition<T>(units)
{
    SetProfile(profile);
}

template <typename T>
qnRevolvedSolidDefinition<T>::qnRevolvedSolidDefinition(const qn2dPolyLine<T>& profile, Units units)
    : qnSolidDefinition<T>(units)
{
    SetProfile(profile);
}

template <typename T> void qnRevolvedSolidDefinition<T>::Scale(const Units&, const double& factor)
{
    const T f = static_cast<T>(factor);
    const qnTMatrix3x3<T> matrix{{f, T(0), T(0), T(0), f, T(0), T(0), T(0), T(1)}};
    m_profile = TransformContour(m_profile, matrix);
}

template <typename T> qn2dPolyLine<T> qnRevolvedSolidDefinition<T>::GetPolyline(T tolerance) const
{
    qn2dPolyLine<T> polyLine;
    qn2dGeometryPolygonizer<T> polygonizer(polyLine, tolerance);
    m_profile.AcceptVisitor(polygonizer);
    return polyLine;
}

template <typename T> qn2dPolyLine<T> qnRevolvedSolidDefinition<T>::GetPolyline() const
{
    return GetPolyline(kDefaultTolerance);
}

template <typename T> T qnRevolvedSolidDefinition<T>::GetHeight() const
{
    const qn2dPolyLine<T> polyLine = GetPolyline(kDefaultTolerance);
    if (polyLine.empty())
        return T(0);
    const qn2dBoundingBox<T>& box = polyLine.GetBoundingBox();
    box.CheckInitialized();
    return box.max.y - box.min.y;
}

template <typename T> qn2dBoundingBox<T> qnRevolvedSolidDefinition<T>::GetPlanarBoundingBox() const
{
    return GetPolyline(kDefaultTolerance).GetBoundingBox();
}

template <typename T> T qnRevolvedSolidDefinition<T>::GetMaxRadius() const
{
    T radius = T(0);
    for (const qnTPoint2d<T>& p : GetPolyline(kDefaultTolerance))
        radius = std::max(radius, p.x);
    return radius;
}

template <typename T> T qnRevolvedSolidDefinition<T>::GetMinY() const
{
    const qn2dPolyLine<T> polyLine = GetPolyline(kDefaultTolerance);
    if (polyLine.empty())
        return T(0);
    T minY = polyLine.GetPoints().front().y;
    for (const qnTPoint2d<T>& p : polyLine)
        minY = std::min(minY, p.y);
    return minY;
}

template <typename T> qn3dBoundingBox<T> qnRevolvedSolidDefinition<T>::GetBoundingBox3d() const
{
    const T r = std::fabs(GetMaxRadius());
    const T y0 = GetMinY();
    const T h = GetHeight();
    return qn3dBoundingBox<T>(qnTPoint3d<T>(-r, -r, std::min(y0, y0 + h)), qnTPoint3d<T>(r, r, std::max(y0, y0 + h)));
}

template <typename T> void qnRevolvedSolidDefinition<T>::SetProfile(const qn2dPolyLine<T>& profile)
{
    qn2dContour<T> contour;
    if (profile.size() >= 2)
    {
        const typename qn2dPolyLine<T>::LineIterator end = profile.GetLinesEnd();
        for (typename qn2dPolyLine<T>::LineIterator it = profile.GetLinesBegin(); it != end; ++it)
            contour.AddGeometry(typename qn2dContour<T>::GeometryPointer(new qn2dLine<T>(*it)));
    }
    SetProfile(contour);
}

template <typename T> void CheckProfileValues(const qn2dContour<T>& profile)
{
    FiniteProfileCheck<T> finite;
    profile.AcceptVisitor(finite);
}

template <typename T> void CheckProfileHeight(T y)
{
    if (!(std::fabs(y) <= static_cast<T>(kLargestCoordinate)))
        throw qncadcamException(kInvalidHeightInProfile);
}

template <typename T> void qnRevolvedSolidDefinition<T>::SetProfile(const qn2dContour<T>& profile)
{
    // A refused profile leaves the stored one as it was.
    CheckProfileValues(profile);
    m_profile.Clear();
    // Orienting reverses geometries in place: work on copies of them so that the
    // caller's contour (and every contour sharing its geometries) stays intact.
    qn2dContour<T> work = qnGeometryCopy::CopyContour(profile);
    if (work.empty())
        return;

    Orient(work);

    const qn2dBoundingBox<T>& box = work.GetBoundingBox();
    const qn2dLine<T> axis(qnTPoint2d<T>(T(0), box.min.y - T(1)), qnTPoint2d<T>(T(0), box.max.y + T(1)));
    qn2dContour<T> leftOfAxis;
    // A piece lying on the axis cannot be split and stays with the right half.
    intersect::qn2dContourSplit<T> splitter(&leftOfAxis, &m_profile, axis, intersect::ImpossibleSplitToSecond);
    work.AcceptVisitor(splitter);
    // The orientation was decided with what lay left of the axis; the part
    // kept is oriented again on its own, so that setting it once more keeps
    // it as it is. Its pieces are the split's own, shared with no caller.
    if (!leftOfAxis.empty() && !m_profile.empty())
        Orient(m_profile);
}

template class qnRevolvedSolidDefinition<double>;
template void CheckProfileValues(const qn2dContour<double>&);
template void CheckProfileHeight(double);
} // namespace cadcam
