/*
 * Turns a tool's 2D contour, with x as radius and y as height, into sweepers and hands them to an
 * intersector. Create sends a visitor over the contour; lines become cylinders, rings or cones,
 * arcs centred on the axis can become half spheres, and other curves are broken into lines that
 * take the same route. Link puts the sweepers in contour order and decides which end caps stay
 * open between neighbours. They are gathered in a local list and given to the intersector only
 * after the walk, because a later segment can still change the caps of the one before it.
 */
#include "SolidIntersection/Sweepers/qnvToolContourToSISweepers.h"

#include "SolidIntersection/FaceScanning/qnvProfileSegmentKinds.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorTwoSides.h"
#include "SolidIntersection/Sweepers/qnvSISweepersFactory.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qnGeometryPolygonizer.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace Ardeval
{
namespace
{
using Point2 = cadcam::qnTPoint2d<double>;
using SweeperPointer = std::unique_ptr<SI::Solid::qnvSweeper>;

// Two profile points meet within this squared distance.
constexpr double kJoinTolerance2 = 1e-24;

// The two instances differ only in which factory operations they call.
using Factory = qnvSISweepersFactory;

// The intersector's static type picks the overload, so the visitor below is written once and the
// one-view or two-view factory call is settled at compile time.
SweeperPointer MakeCone(const SI::Solid::qnvSIConeParams& p, qnvSolidIntersectorOneSide& si, int type)
{
    return Factory::CreateConeOrRingSweeper(p, si, type);
}
SweeperPointer MakeCone(const SI::Solid::qnvSIConeParams& p, qnvSolidIntersectorTwoSides& si, int type)
{
    return Factory::CreateTwoViewConeOrRingSweeper(p, si, type);
}
SweeperPointer MakeCylinder(const SI::Solid::qnvSICylinderParams& p, qnvSolidIntersectorOneSide& si, int type)
{
    return Factory::CreateCylinderSweeper(p, si, type);
}
SweeperPointer MakeCylinder(const SI::Solid::qnvSICylinderParams& p, qnvSolidIntersectorTwoSides& si,
                            int type)
{
    return Factory::CreateTwoViewCylinderSweeper(p, si, type);
}
SweeperPointer MakeRing(const SI::Solid::qnvSIRingParams& p, qnvSolidIntersectorOneSide& si, int type)
{
    return Factory::CreateRingSweeper(p, si, type);
}
SweeperPointer MakeRing(const SI::Solid::qnvSIRingParams& p, qnvSolidIntersectorTwoSides& si, int type)
{
    return Factory::CreateTwoViewRingSweeper(p, si, type);
}
SweeperPointer MakeHalfSphere(const SI::Solid::qnvSIHalfSphereParams& p, qnvSolidIntersectorOneSide& si)
{
    return Factory::CreateHalfSphereSweeper(p, si);
}
SweeperPointer MakeHalfSphere(const SI::Solid::qnvSIHalfSphereParams& p, qnvSolidIntersectorTwoSides& si)
{
    return Factory::CreateTwoViewHalfSphereSweeper(p, si);
}
// The one-sided road builds no profile filler.
SweeperPointer MakeFiller(const cadcam::qn2dPolyLine<double>&, qnvSolidIntersectorOneSide&, int)
{
    return nullptr;
}
SweeperPointer MakeFiller(const cadcam::qn2dPolyLine<double>& profile, qnvSolidIntersectorTwoSides& si,
                          int type)
{
    return Factory::CreateProfileFiller(profile, si, type);
}

// One creator serves one contour: the profile and the previous-sweeper state build up during the
// walk and are not reset.
template <class Intersector> class SweeperCreator final : public cadcam::qn2dGeometryConstVisitor<double>
{
public:
    // Keeps only the addresses of the intersector and the list, so both must outlive the creator.
    SweeperCreator(double tolerance, int type, Intersector& target, std::vector<SweeperPointer>& sweepers)
        : polygonizationTolerance(tolerance), solidType(type), intersector(&target), output(&sweepers)
    {
    }

    void Visit(const cadcam::qn2dCurve<double>& curve) override { Polygonized(curve); }
    void Visit(const cadcam::qn2dPolyLine<double>& polyLine) override
    {
        const auto& points = polyLine.GetPoints();
        // Writing k + 1 < size() rather than k < size() - 1 keeps an empty polyline from wrapping
        // the unsigned count; zero or one point yields no line.
        for (std::size_t k = 0; k + 1 < points.size(); ++k)
            Visit(cadcam::qn2dLine<double>(points[k], points[k + 1]));
    }
    void Visit(const cadcam::qn2dClosedContour<double>& contour) override
    {
        // The cast selects the plain contour overload; without it this call would recurse into
        // itself.
        Visit(static_cast<const cadcam::qn2dContour<double>&>(contour));
    }
    void Visit(const cadcam::qn2dContour<double>& contour) override
    {
        for (const auto& member : contour.GetGeometries())
            member->AcceptVisitor(*this);
    }
    void Visit(const cadcam::qn2dArc<double>& arc) override;
    void Visit(const cadcam::qn2dLine<double>& line) override;
    void Visit(const cadcam::qn2dPoint<double>&) override {}

    cadcam::qn2dPolyLine<double> profile;

private:
    void Polygonized(const cadcam::qn2dGeometry<double>& geometry);
    void Link(SweeperPointer sweeper, const Point2& start, const Point2& end);

    double polygonizationTolerance;
    int solidType;
    Intersector* intersector;
    std::vector<SweeperPointer>* output;
    // Meaningful only while previousSweeper is set.
    Point2 previousEnd{0.0, 0.0};
    // Not owned. It stays valid as the list grows, since moving a unique_ptr leaves the sweeper
    // where it is.
    SI::Solid::qnvSweeper* previousSweeper = nullptr;
};

template <class Intersector>
void SweeperCreator<Intersector>::Link(SweeperPointer sweeper, const Point2& start, const Point2& end)
{
    SI::Solid::qnvSweeper& s = *sweeper;
    if (previousSweeper != nullptr)
    {
        // Compares squared lengths: 1e-24 stands for a distance of 1e-12, so a gap of 1e-9 gives
        // 1e-18 and counts as open. Skipped segments never reach here, so the gap is measured from
        // the last segment that made a sweeper.
        const double dx = start.x - previousEnd.x, dy = start.y - previousEnd.y;
        const bool joined = dx * dx + dy * dy <= kJoinTolerance2;
        s.SetBottomCapEnabled(!joined);
        previousSweeper->SetTopCapEnabled(!joined);
    }
    else
    {
        s.SetBottomCapEnabled(true);
    }
    // Provisional: the next linked segment switches it off if it joins here, and the last one
    // keeps it.
    s.SetTopCapEnabled(true);
    previousSweeper = &s;
    previousEnd = end;
    output->push_back(std::move(sweeper));
}

template <class Intersector> void SweeperCreator<Intersector>::Visit(const cadcam::qn2dLine<double>& line)
{
    const Point2& S = line.GetStartPoint();
    const Point2& T = line.GetEndPoint();
    // Recorded before the tests below, so the profile also holds lines that make no sweeper.
    if (solidType != 0)
    {
        profile.AddPoint(S);
        profile.AddPoint(T);
    }
    const float y1 = float(S.y), y2 = float(T.y);
    const float bottom = std::min(y1, y2);
    const float h = std::max(y1, y2) - bottom;
    const float r1 = std::max(float(S.x), 0.0f);
    const float r2 = std::max(float(T.x), 0.0f);
    const float t = intersector->GetCoordinateTolerance();
    if (IsNegligibleProfileSegment(h, r1, r2, t))
        return;
    if (IsCylinderLikeProfileSegment(h, r1, r2, t))
    {
        const float R = float(std::fabs(S.x));
        // Written as a negated comparison so that a NaN radius is skipped too.
        if (!(R > 1e-6f))
        {
            QNV_DEBUG_LINE(L"Warning: Cylinder with diameter=0 skipped while creating SI-Solids.");
            return;
        }
        const SI::Solid::qnvSICylinderParams params{R, bottom, h};
        Link(MakeCylinder(params, *intersector, solidType), S, T);
        return;
    }
    if (IsRingLikeProfileSegment(h, r1, r2, t))
    {
        // For other types a flat step makes no sweeper and the caps close it instead. With a step
        // from radius 5 to 8, the next segment starts 3 away from the previous end, 9 exceeds the
        // tolerance, and both caps stay on.
        if (solidType != 1 && solidType != 2)
            return;
        const SI::Solid::qnvSIRingParams params{std::max(r1, r2), bottom, h, r1, r2, t};
        Link(MakeRing(params, *intersector, solidType), S, T);
        return;
    }
    // Orders the radii by height, whichever way the line runs. From (5, 10) to (3, 4), bottom is
    // 4, h is 6, lower is 3 and upper is 5.
    const float lower = y2 >= y1 ? r1 : r2;
    const float upper = y2 >= y1 ? r2 : r1;
    const SI::Solid::qnvSIConeParams params{std::max(lower, upper), bottom, h, lower, upper};
    Link(MakeCone(params, *intersector, solidType), S, T);
}

template <class Intersector> void SweeperCreator<Intersector>::Visit(const cadcam::qn2dArc<double>& arc)
{
    const Point2& C = arc.GetCenter();
    // A circle centred off the axis does not sweep a sphere around it, so it is approximated by
    // lines.
    if (std::fabs(C.x) > 1e-12)
    {
        Polygonized(arc);
        return;
    }
    const Point2& S = arc.GetStartPoint();
    const Point2& T = arc.GetEndPoint();
    const double rho = arc.GetRadius();
    const double sweep = arc.GetSweepAngle();
    const float c = float(C.y), r = float(rho);
    const float lowest = c - r;
    const float y1 = float(S.y), y2 = float(T.y);
    const float bottom = std::min(y1, y2);
    const float ext = std::max(y1, y2) - bottom;
    // An arc from the lowest point past a quarter turn is split at centre height. With centre (0,
    // 5), radius 5 and a sweep of 120, the half sphere covers heights 0 to 5 and ends at (5, 5);
    // the remaining 30 degrees from angle 0 become lines.
    if (std::fabs(y1 - lowest) <= 1e-6f && sweep > 90.000000000001)
    {
        const SI::Solid::qnvSIHalfSphereParams params{r, bottom, r, c};
        Link(MakeHalfSphere(params, *intersector), S, Point2(C.x + rho, C.y));
        Polygonized(cadcam::qn2dArc<double>(C, rho, 0.0, sweep - 90.0));
        return;
    }
    // Takes either direction of travel, but one end must be the lowest point and the other at
    // centre height or the very top.
    if (std::fabs(bottom - lowest) <= 1e-6f &&
        (std::fabs(bottom + ext - c) <= 1e-6f || std::fabs(bottom + ext - (c + r)) <= 1e-6f))
    {
        const SI::Solid::qnvSIHalfSphereParams params{r, bottom, ext, c};
        Link(MakeHalfSphere(params, *intersector), S, T);
        return;
    }
    Polygonized(arc);
}

template <class Intersector>
void SweeperCreator<Intersector>::Polygonized(const cadcam::qn2dGeometry<double>& geometry)
{
    cadcam::qn2dPolyLine<double> polyLine;
    cadcam::Polygonize(geometry, polyLine, polygonizationTolerance);
    if (qnvEngineDebug::GetInstance()->m_DebugIntersectors.value)
        QNV_DEBUG_LINE(L"Polygonized geometry has " << (int(polyLine.size()) - 1)
                                                    << L" lines. Tolerance used: "
                                                    << polygonizationTolerance);
    // Going back through the polyline visit classifies and links each piece like a drawn line.
    Visit(polyLine);
}
} // namespace

template <class Intersector>
void qnvToolPartContourToSISweepers<Intersector>::Create(
    const cadcam::qn2dContour<double>& contour, Intersector& intersector,
    const qnvToolContourToSISweepersParameters& parameters)
{
    std::vector<SweeperPointer> sweepers;
    SweeperCreator<Intersector> creator(parameters.polygonizationTolerance, parameters.solidType, intersector,
                                        sweepers);
    contour.AcceptVisitor(creator);
    const auto& points = creator.profile.GetPoints();
    if (!points.empty() && !(points.front() == points.back()))
        creator.profile.Close();
    // Null for the one-sided intersector, which then gets no filler; otherwise the filler goes in
    // last.
    if (SweeperPointer filler = MakeFiller(creator.profile, intersector, parameters.solidType))
        sweepers.push_back(std::move(filler));
    for (SweeperPointer& sweeper : sweepers)
        intersector.AddSweeper(std::move(sweeper));
}

// The template's body lives in this file, so a further intersector type needs an instantiation
// here and its own set of Make overloads.
template class qnvToolPartContourToSISweepers<qnvSolidIntersectorOneSide>;
template class qnvToolPartContourToSISweepers<qnvSolidIntersectorTwoSides>;
} // namespace Ardeval
