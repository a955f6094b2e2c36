/*
 * Assembles the half profile of a revolved tool from its flute, shaft, arbor and holder. The
 * constructor builds the arbor and holder contours once; flute and shaft come from the part
 * getters at each request. GetToolContour joins the requested parts at their heights in the tool,
 * through AppendPart, or lowers them one by one when stacked. The remaining methods are building
 * blocks for the outline between tip and shoulder and for the profiles of single solid parts.
 */
#include "toolapprox/qnRevolvedToolApproximation.h"

#include "qnApproximationConstants.h"
#include "toolapprox/qnCasting2TypedRevolvedChecker.h"
#include "toolapprox/qnProfileContourHelpers.h"
#include "toolapprox/qnSolidDefMeshVisitorGetter.h"

#include <cadcam/qn2dLine.h>
#include <cadcam/qnGeometryPolygonizer.h>
#include <cadcam/qncadcamException.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnSolidDefinitionCloner.h>
#include <tools/qnTypedRevolvedTool.h>

#include <misc/qnException.h>

#include <cmath>
#include <string>

namespace cadcam
{
namespace
{
using Approximation = qnRevolvedToolApproximation<double>;

// Generic revolved tools may start their shaft below the tip: the arbor and
// the holder move with it. Typed tools start at 0.
class ShaftBottomGetter : public qnToolVisitor
{
public:
    using qnToolVisitor::Visit;
    void Visit(const qnGenericRevolvedTool& tool) override { m_bottom = tool.GetShaftBottom(); }
    void Default(const qnTool&) override {}

    double GetBottom() const { return m_bottom; }

private:
    double m_bottom = 0.0;
};

qnToolElementFlags Only(bool qnToolElementFlags::*flag)
{
    qnToolElementFlags flags;
    flags.*flag = true;
    return flags;
}
} // namespace

Approximation::qnRevolvedToolApproximation(const qnRevolvedTool& tool, double chordTolerance,
                                           double profileTolerance)
    : m_tool(tool), m_chordTolerance(chordTolerance), m_profileTolerance(profileTolerance)
{
    // The derived part of the object does not exist yet, so only the base members set above may be
    // used here.
    BuildArborAndHolderContours();
}

Approximation::~qnRevolvedToolApproximation() = default;

void Approximation::BuildArborAndHolderContours()
{
    ShaftBottomGetter shaft;
    m_tool.AcceptVisitor(shaft);
    // The arbor starts at the shoulder length and the holder at the overall length: a shoulder
    // length of 40 with a shaft bottom of -5 puts the arbor at 35.
    m_arborContour = GetSolidPartProfile(m_tool.GetArbor(), m_tool.GetShoulderLength() + shaft.GetBottom());
    m_holderContour = GetSolidPartProfile(m_tool.GetHolder(), m_tool.GetOverallLength() + shaft.GetBottom());
}

Approximation::Contour Approximation::GetSolidPartProfile(const qnToolPartDefinition<double>& part,
                                                          double height) const
{
    // A mesh gives an empty contour, which AppendPart later skips, so the revolved extraction is
    // not asked to handle one from here.
    qnSolidDefMeshVisitorGetter<double> meshGetter;
    part.GetSolidDefinition().AcceptVisitor(meshGetter);
    if (meshGetter.IsMesh())
        return Contour();
    return GetPartProfile(part, height);
}

void Approximation::AppendElementContours(Contour& target, const qnToolElementFlags& flags) const
{
    // The order from tip to holder matters, since AppendPart joins each part to the end of what is
    // already in target.
    if (flags.flute)
        AppendPart(target, GetCuttingPartContour());
    if (flags.shaft)
        AppendPart(target, GetNonCuttingPartContour());
    if (flags.arbor)
        AppendPart(target, m_arborContour);
    if (flags.holder)
        AppendPart(target, m_holderContour);
}

Approximation::Contour Approximation::GetToolContour(const qnToolElementFlags& flags, bool stacked) const
{
    Contour result;
    if (!stacked)
    {
        AppendElementContours(result, flags);
        return result;
    }
    // The flute keeps its heights; each later element is lowered by the top of the one below it,
    // even if that one was not requested. With a flute ending at 20, a shaft from 20 to 50 lands
    // at 0 to 30, and an arbor from 50 to 60 at 0 to 10.
    if (flags.flute)
        AppendElementContours(result, Only(&qnToolElementFlags::flute));
    if (flags.shaft)
        AppendStackedPart(result, Only(&qnToolElementFlags::flute), Only(&qnToolElementFlags::shaft));
    if (flags.arbor)
        AppendStackedPart(result, Only(&qnToolElementFlags::shaft), Only(&qnToolElementFlags::arbor));
    if (flags.holder)
        AppendStackedPart(result, Only(&qnToolElementFlags::arbor), Only(&qnToolElementFlags::holder));
    return result;
}

void Approximation::AppendStackedPart(Contour& result, const qnToolElementFlags& lower,
                                      const qnToolElementFlags& upper) const
{
    Contour below;
    AppendElementContours(below, lower);
    Contour part;
    AppendElementContours(part, upper);
    if (part.empty())
        return;
    // With nothing below, there is no top to measure from and the part keeps its height in the
    // tool.
    if (!below.empty())
        part = TranslateAlongAxis(part, -below.GetBoundingBox().max.y);
    AppendMembers(result, part);
}

qn2dPolyLine<double> Approximation::GetToolPolyLine(const qnToolElementFlags& flags,
                                                    double chordTolerance) const
{
    qn2dPolyLine<double> polyLine;
    Polygonize(GetToolContour(flags, false), polyLine, chordTolerance);
    return polyLine;
}

Approximation::Point Approximation::BuildFluteSide(Contour& contour, const Point& start,
                                                   const qnTypedRevolvedTool& tool) const
{
    const Point top(start.x, tool.GetFluteLength());
    AppendIfPresent(contour, MakeLine(start, top));
    return top;
}

// An empty pointer stands for a line too short to keep; AppendIfPresent drops it, so callers need
// no check of their own.
Approximation::GeometryPointer Approximation::MakeLine(const Point& p, const Point& q)
{
    if ((q - p).GetLength() <= approx::kGeometryEpsilon)
        return GeometryPointer();
    return GeometryPointer(new qn2dLine<double>(p, q));
}

void Approximation::AppendIfPresent(Contour& contour, const GeometryPointer& geometry)
{
    if (geometry)
        contour.AddGeometry(geometry);
}

void Approximation::AppendMembers(Contour& contour, const Contour& part)
{
    for (const GeometryPointer& geometry : part)
        contour.AddGeometry(geometry);
}

void Approximation::NormalizeAngle(double& angle)
{
    // Adds one turn at most: -90 becomes 270, but -400 becomes -40, so the result is non-negative
    // only for inputs from -360 upwards.
    if (angle < 0.0)
        angle += 360.0;
}

void Approximation::AddLineToShoulderLength(Contour& contour, double x, const qnTypedRevolvedTool& tool,
                                            const Point& p) const
{
    AppendIfPresent(contour, MakeLine(p, Point(x, tool.GetShoulderLength())));
}

Approximation::Point Approximation::AddLineToShoulderBase(Contour& contour, double x,
                                                          const qnTypedRevolvedTool& tool,
                                                          const Point& p) const
{
    const double baseLength = tool.GetShoulderDefinitionExtender().GetShoulderBaseLength();
    // At or above the shoulder base nothing is added; below it, p = (5, 20) with x = 8 and a base
    // of 25 gives the slanted line to (8, 25).
    if (!(p.y < baseLength))
        return p;
    const Point q(x, baseLength);
    AppendIfPresent(contour, MakeLine(p, q));
    return q;
}

// Traces the outline upwards from e. With e = (5, 2), flute length 20, shoulder diameter 16, base
// 25, shoulder length 40 and no tolerance, an extended shoulder gives (5, 2), (5, 20), (8, 25),
// (8, 40); a base of 20 or less turns the third point into (8, 20). Without an extended shoulder a
// single line goes from e to (5, 40).
Approximation::Contour Approximation::BuildUpperProfile(const Point& e, const qnTool& tool) const
{
    qnToolCaster::qnCasting2TypedRevolvedChecker checker;
    tool.AcceptVisitor(checker);
    // The checker returned, so the tool is one of the typed revolved kinds.
    const qnTypedRevolvedTool& typed = static_cast<const qnTypedRevolvedTool&>(tool);

    Contour result;
    if (!typed.HasExtendedShoulder())
    {
        AppendIfPresent(result, MakeLine(e, Point(e.x, typed.GetShoulderLength())));
        return result;
    }
    const Point p1 = BuildFluteSide(result, e, typed);
    // Only the shoulder radius is reduced by the tolerance here; e is used as it comes in.
    const double d = typed.GetShoulderDefinitionExtender().GetShoulderDiameter() * 0.5 - m_profileTolerance;
    const Point p2 = AddLineToShoulderBase(result, d, typed, p1);
    // A shoulder base at or below p1's height still gets a cylindrical neck of
    // the shoulder radius from there up, not a cone to the shoulder length.
    const Point neck(d, p2.y);
    AppendIfPresent(result, MakeLine(p2, neck));
    AddLineToShoulderLength(result, d, typed, neck);
    return result;
}

void Approximation::CloseToAxis(Contour& contour)
{
    if (contour.empty())
        return;
    const Point end = contour.GetEndPoint();
    if (end.x > approx::kGeometryEpsilon)
        contour.AddGeometry(GeometryPointer(new qn2dLine<double>(end, Point(0.0, end.y))));
}

void Approximation::OpenFromAxis(Contour& contour)
{
    if (contour.empty())
        return;
    const Point start = contour.GetStartPoint();
    if (start.x > approx::kGeometryEpsilon)
        contour.InsertGeometry(contour.begin(),
                               GeometryPointer(new qn2dLine<double>(Point(0.0, start.y), start)));
}

void Approximation::AppendPart(Contour& target, const Contour& part) const
{
    if (part.empty())
        return;
    // A closed part is added as it stands while the tolerance is negligible; otherwise it goes
    // through the joining below like an open one.
    const bool open = part.GetStartPoint() != part.GetEndPoint();
    if (!(m_profileTolerance > approx::kGeometryEpsilon || open))
    {
        AppendMembers(target, part);
        return;
    }
    // Takes the inserted lines, because part may be one of the kept contours, which must stay
    // unchanged for the next request.
    Contour copy(part);
    if (!target.empty())
    {
        const Point end = target.GetEndPoint();
        const Point start = copy.GetStartPoint();
        if (end == start)
        {
            AppendMembers(target, copy);
            return;
        }
        // Equal heights are bridged directly: an end at (5, 20) and a start at (8, 20) stay one
        // outline. The heights must match exactly.
        if ((*copy.begin())->GetStartPoint().x > approx::kGeometryEpsilon && end.y == start.y)
        {
            const GeometryPointer bridge = MakeLine(end, start);
            if (bridge)
                copy.InsertGeometry(copy.begin(), bridge);
            AppendMembers(target, copy);
            return;
        }
    }
    // Otherwise both sides go by way of the axis: an end at (5, 20) before a start at (8, 25) adds
    // a line to (0, 20) and one from (0, 25), with nothing drawn along the axis between them. An
    // empty target stays empty and the part just starts from the axis.
    CloseToAxis(target);
    OpenFromAxis(copy);
    AppendMembers(target, copy);
}

qnRevolvedSolidDefinition<double>
Approximation::ExtractRevolvedSolidDefinition(const qnToolPartDefinition<double>& part)
{
    qnRevolvedSolidExtractor<double> extractor;
    part.GetSolidDefinition().AcceptVisitor(extractor);
    return extractor.GetResult();
}

Approximation::Contour Approximation::GetPartProfile(const qnToolPartDefinition<double>& part,
                                                     double height) const
{
    const qnRevolvedSolidDefinition<double> solid = ExtractRevolvedSolidDefinition(part);
    Contour profile = OffsetProfile(solid.GetProfile(), m_chordTolerance, m_profileTolerance);
    if (std::fabs(height) > approx::kGeometryEpsilon)
        profile = TranslateAlongAxis(profile, height);
    return profile;
}

Approximation::Contour Approximation::ConnectPassedContours(const qnToolShaft::PartsWithPositions& parts,
                                                            const misc::qnstring& name) const
{
    Contour result;
    int index = 1;
    try
    {
        for (const qnToolShaft::PartWithPosition& entry : parts)
        {
            AppendPart(result, GetPartProfile(*entry.first, entry.second));
            // Counted after the part is joined, so on a failure index is the one-based number of
            // the part that failed.
            ++index;
        }
    }
    catch (const qncadcamException& e)
    {
        // Only this code gets the new text with name and part number; other failures pass on
        // unchanged.
        if (e.GetCode() != kCouldNotConnectPassedContours)
            throw;
        std::wstring message(L"Could not connect passed contours ( ");
        message += name;
        message += L": ";
        message += std::to_wstring(index);
        message += L" ) ";
        throw misc::qnException(0, misc::qnstring(message));
    }
    return result;
}
} // namespace cadcam
