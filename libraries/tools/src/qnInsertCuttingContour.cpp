/*
 * Builds the 2D outline of a turning insert. BuildInsertCuttingContour sends a visitor to the
 * tool; the matching Visit computes the shape from the insert's sizes and leaves it in m_contour,
 * which is then copied out. Diamond, square, triangle and parallelogram inserts start as sharp
 * polygons, shifted so that the centre of the cutting corner's arc lies at the origin, oriented by
 * holder type and then rounded. Groove inserts are shifted and turned likewise, but some are
 * assembled directly from lines and arcs. Hexagonal, octagonal, pentagonal and round inserts stay
 * centred on the origin and ignore the holder.
 */
#include "tools/qnInsertCuttingContour.h"

#include "tools/qnHomogeneousMatrix.h"
#include "tools/qnPolyline2dCornerSmoother.h"
#include "tools/qnTurningSolidDefinition.h"
#include "tools/qnTypedExtrudedTools.h"

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qn2dTranslator.h>
#include <cadcam/qnContourTransformation.h>
#include <cadcam/qnPolyLineRotation.h>
#include <misc/qnConstants.h>
#include <misc/qnFastTrig.h>

#include <misc/qnException.h>

#include <cmath>
#include <cstdint>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;
using PolyLine = qn2dPolyLine<double>;
using Contour = qn2dContour<double>;
using Selection = Polyline2dCornerSmoother::Selection;

// Length tolerance that must match the 1e-24 squared distance in AddDistinct; the corner indices
// for groove type 0 depend on it.
constexpr double kCuttingEps = 1e-12;

// These three helpers take degrees, whereas the misc::Fast functions called directly elsewhere
// here take radians.
double Sin(double degrees)
{
    return misc::FastSin(degrees * misc::kDegToRad);
}
double Cos(double degrees)
{
    return misc::FastCos(degrees * misc::kDegToRad);
}
double Tan(double degrees)
{
    return misc::FastTan(degrees * misc::kDegToRad);
}

[[noreturn]] void Fail(const char* method, const char* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(method, misc::qnstring(text)));
}

qnTurningSolidDefinition<double> HolderSolid(const qnTypedExtrudedTool& tool)
{
    qnTurningSolidDefinitionExtractor<double> extractor;
    tool.GetHolder().GetSolidDefinition().AcceptVisitor(extractor);
    return extractor.GetResult();
}

// Skips a point within 1e-12 of the last one added.
void AddDistinct(PolyLine& polyLine, const Point& point)
{
    if (polyLine.empty() || (point - polyLine.GetPoints().back()).GetLength2() > 1e-24)
        polyLine.PushBackPoint(point);
}

PolyLine Translated(const PolyLine& polyLine, const Point& v)
{
    return *qn2dTranslator::TranslatePolyLine(polyLine, v);
}

PolyLine Rotated(PolyLine polyLine, double degrees)
{
    RotatePolyLinePoints(polyLine, degrees);
    return polyLine;
}

// Generates polygons given by their inscribed circle, with vertex 0 at startAngle, in radians.
class RegularPolygonCalculator
{
public:
    RegularPolygonCalculator(double cx, double cy, double inradius, double startAngle, std::uint64_t sides)
        : m_cx(cx), m_cy(cy), m_inradius(inradius), m_startAngle(startAngle), m_sides(sides)
    {
    }

    void Validate(std::uint64_t i) const
    {
        if (i >= m_sides)
            Fail("`anonymous-namespace'::RegularPolygonCalculator::Validate",
                 "The vertex / edge must be less than number of sides");
    }

    Point GetVertex(std::uint64_t i) const
    {
        Validate(i);
        const double n = static_cast<double>(m_sides);
        // Corners lie further out than the edge midpoints: a hexagon with inradius 5 has its
        // corners at 5 / cos(30) = 5.77.
        const double rho = m_inradius / misc::FastCos(misc::kPi / n);
        const double w = 2.0 * misc::kPi * static_cast<double>(i) / n + m_startAngle;
        return Point(m_cx + rho * misc::FastCos(w), m_cy + rho * misc::FastSin(w));
    }

    PolyLine GetPolyLine() const
    {
        PolyLine polyLine;
        for (std::uint64_t i = 0; i < m_sides; ++i)
            AddDistinct(polyLine, GetVertex(i));
        polyLine.Close();
        return polyLine;
    }

private:
    double m_cx;
    double m_cy;
    double m_inradius;
    double m_startAngle;
    std::uint64_t m_sides;
};

qnTMatrix3x3<double> ToContourMatrix(const qnMatrix3x3<double>& m)
{
    return qnTMatrix3x3<double>{
        {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2)}};
}

class TypeExtrudedToolCuttingPartDefinitionGetter : public qnToolVisitor
{
public:
    explicit TypeExtrudedToolCuttingPartDefinitionGetter(bool headOnly) : m_headOnly(headOnly) {}
    ~TypeExtrudedToolCuttingPartDefinitionGetter() override = default;

    using qnToolVisitor::Visit;

    void Visit(const qnDiamondTurningTool& tool) override
    {
        // g is the distance from tip to centre and e the half width. For a form angle of 60 and r
        // = 5, g is 10 and e is 5.77. The tip starts at the origin, with the insert hanging along
        // -y.
        const double h = tool.GetFormAngle() / 2.0 * misc::kDegToRad;
        const double r = tool.GetInscribedCircleDiameter() / 2.0;
        const double radius = tool.GetCornerRadius();
        const double g = r / misc::FastSin(h);
        const double e = r / misc::FastCos(h);
        PolyLine polygon;
        for (const Point& p : {Point(0, 0), Point(-e, -g), Point(0, -2.0 * g), Point(e, -g), Point(0, 0)})
            AddDistinct(polygon, p);
        // The corner arc's centre sits radius / sin(h) below the tip, and this shift brings it to
        // the origin. It must precede the rotation, as it runs along the unrotated y axis.
        polygon = Translated(polygon, Point(0, radius / misc::FastSin(h)));
        polygon = Rotated(polygon, GetRotatedAngle(HolderSolid(tool), tool.GetFormAngle()));
        m_contour = BuildRoundedContour(polygon, radius, Selection());
    }

    void Visit(const qnGrooveTurningTool& tool) override { m_contour = BuildGrooveInsertContour(tool); }

    void Visit(const qnHexagonalTurningTool& tool) override
    {
        Polygon(6, 90.0, tool.GetInscribedCircleDiameter(), tool.GetCornerRadius());
    }

    void Visit(const qnOctagonalTurningTool& tool) override
    {
        Polygon(8, 45.0, tool.GetInscribedCircleDiameter(), tool.GetCornerRadius());
    }

    void Visit(const qnRoundTurningTool& tool) override
    {
        m_contour.AddGeometry(
            Contour::GeometryPointer(new qn2dArc<double>(Point(0, 0), tool.GetDiameter() / 2.0, 0.0, 360.0)));
    }

    void Visit(const qnPentagonalTurningTool& tool) override
    {
        Polygon(5, 90.0, tool.GetInscribedCircleDiameter(), tool.GetCornerRadius());
    }

    void Visit(const qnSquareTurningTool& tool) override
    {
        const double r = tool.GetInscribedCircleDiameter() / 2.0;
        const double radius = tool.GetCornerRadius();
        PolyLine polygon = RegularPolygonCalculator(0, 0, r, 90.0 * misc::kDegToRad, 4).GetPolyLine();
        // The corner arc's centre lies (r - radius) / cos(45) from the middle. With r = 5 and
        // radius 1 the corner at 7.07 moves back by 5.66, leaving it 1.41 from the origin.
        const double f = (r - radius) / Cos(45.0);
        polygon = Translated(polygon, Point(-f * Cos(90.0), -f * Sin(90.0)));
        polygon = Rotated(polygon, GetRotatedAngle(HolderSolid(tool), 90.0));
        m_contour = BuildRoundedContour(polygon, radius, Selection());
    }

    void Visit(const qnParallelogramTurningTool& tool) override
    {
        const double a = tool.GetFormAngle();
        const double w = tool.GetWidth();
        const double l = tool.GetCuttingEdgeDistance();
        const double radius = tool.GetCornerRadius();
        // c is the drop of the slanted sides across the width, which makes the corner at the
        // origin a degrees wide. With w = 10 and a = 60, c is 5.77.
        const double c = w * Tan(90.0 - a);
        PolyLine polygon;
        for (const Point& p : {Point(0, 0), Point(0, -l), Point(w, -l - c), Point(w, -c), Point(0, 0)})
            AddDistinct(polygon, p);
        // The corner arc's centre is radius away from the x = 0 edge and radius / tan(a / 2) down
        // it; it goes to the origin here.
        polygon = Translated(polygon, Point(-radius, radius / Tan(a / 2.0)));
        polygon = Rotated(polygon, GetParallelogramRotatedAngle(HolderSolid(tool), a));
        m_contour = BuildRoundedContour(polygon, radius, Selection());
    }

    void Visit(const qnTriangleTurningTool& tool) override
    {
        const double r = tool.GetInscribedCircleDiameter() / 2.0;
        const double radius = tool.GetCornerRadius();
        // The start angle already holds the holder's orientation, so no rotation follows; the
        // shift runs back along the direction of vertex 0. With r = 5 and radius 1 that vertex
        // moves from 10 to 2 from the origin.
        const double s = GetStartAngle(HolderSolid(tool));
        PolyLine polygon = RegularPolygonCalculator(0, 0, r, s, 3).GetPolyLine();
        const double e = (r - radius) / Cos(60.0);
        polygon = Translated(polygon, Point(-e * misc::FastCos(s), -e * misc::FastSin(s)));
        m_contour = BuildRoundedContour(polygon, radius, Selection());
    }

    void Default(const qnTool&) override
    {
        Fail("`anonymous-namespace'::TypeExtrudedToolCuttingPartDefinitionGetter::Default",
             "Unsupported qnTypedExtrudedTool tool");
    }

    const Contour& GetContour() const { return m_contour; }

private:
    static constexpr const char* kRotatedAngle =
        "`anonymous-namespace'::TypeExtrudedToolCuttingPartDefinitionGetter::GetRotatedAngle";

    void Polygon(std::uint64_t sides, double startAngle, double diameter, double radius)
    {
        const PolyLine polygon =
            RegularPolygonCalculator(0, 0, diameter / 2.0, startAngle * misc::kDegToRad, sides).GetPolyLine();
        m_contour = BuildRoundedContour(polygon, radius, Selection());
    }

    // Diamond and square inserts; x is the insert angle in degrees.
    static double GetRotatedAngle(const qnTurningSolidDefinition<double>& holder, double x)
    {
        // A turn of 90 - x / 2 brings one edge of the corner parallel to the x axis; the holder
        // parameter then reduces that turn. For x = 80 and a parameter of 5 the result is 45
        // degrees.
        switch (holder.GetType())
        {
        case 0:
        case 2:
            return 90.0 - x / 2.0 - holder.GetParameterF();
        case 1:
        case 3:
        case 9:
            return 90.0 - x / 2.0 - holder.GetParameterG();
        case 4:
        case 5:
        case 6:
            return 0.0;
        case 8:
            return 90.0 - x / 2.0 - holder.GetParameterD();
        case 10:
            return 90.0;
        default:
            Fail(kRotatedAngle, "Unexpected square insert holder type tool.");
        }
    }

    // Results are a / 2 below those of GetRotatedAngle, because this insert starts with an edge
    // parallel to the y axis while the diamond and square start symmetric about it. For a = 80 and
    // a parameter of 5 this gives 5 instead of 45.
    static double GetParallelogramRotatedAngle(const qnTurningSolidDefinition<double>& holder, double a)
    {
        switch (holder.GetType())
        {
        case 0:
        case 2:
            return 90.0 - a - holder.GetParameterF();
        case 1:
        case 3:
        case 9:
            return 90.0 - a - holder.GetParameterG();
        case 4:
        case 5:
        case 6:
            return -a / 2.0;
        case 8:
            return 90.0 - a - holder.GetParameterD();
        case 10:
            return 90.0 - a / 2.0;
        default:
            Fail(kRotatedAngle, "Unexpected parallelogam insert holder type tool.");
        }
    }

    // In radians.
    static double GetStartAngle(const qnTurningSolidDefinition<double>& holder)
    {
        switch (holder.GetType())
        {
        case 0:
        case 8:
            return 150.0 * misc::kDegToRad;
        case 1:
        case 2:
            return 90.0 * misc::kDegToRad;
        case 3:
            return (150.0 - holder.GetParameterF()) * misc::kDegToRad;
        default:
            Fail("`anonymous-namespace'::TypeExtrudedToolCuttingPartDefinitionGetter::GetStartAngle",
                 "Unexpected triangle insert holder type tool.");
        }
    }

    static double GetGrooveHolderAngle(const qnGrooveTurningTool& tool)
    {
        return HolderSolid(tool).GetType() == 2 ? 90.0 : 0.0;
    }

    Contour BuildGrooveInsertContour(const qnGrooveTurningTool& tool) const;

    // Replaced on most visits, but the round insert appends to it, so a visitor serves one tool.
    Contour m_contour;
    // Affects groove inserts only: true leaves out the shank below the cutting head.
    bool m_headOnly;
};

void AddLine(Contour& contour, const Point& from, const Point& to)
{
    contour.AddGeometry(Contour::GeometryPointer(new qn2dLine<double>(from, to)));
}

void AddArc(Contour& contour, const Point& centre, const Point& from, const Point& to)
{
    contour.AddGeometry(Contour::GeometryPointer(new qn2dArc<double>(centre, from, to, false)));
}

Contour
TypeExtrudedToolCuttingPartDefinitionGetter::BuildGrooveInsertContour(const qnGrooveTurningTool& tool) const
{
    const double radius = tool.GetCornerRadius();
    const double a = tool.GetASize();
    const double b = tool.GetBSize();
    const double c = tool.GetCSize();
    const double d = tool.GetDSize();
    const double e = tool.GetAngleE() * misc::kDegToRad;
    // Distance from the head's right side at which the slanted top edge of types 2 and 4, extended
    // past the rounded corner, would reach height a. It lets the edge's left end be found as a -
    // tanE * (b - k) while the edge stays tangent to the corner arc. With radius 1 and e of 30
    // degrees, k = 1 + 0.155 * 1.732 = 1.27.
    const double k = radius + (radius / misc::FastCos(e) - radius) * misc::FastTan(misc::kPi / 2.0 - e);
    const double tanE = misc::FastTan(e);
    const Point p = qnTypedExtrudedToolConverterHelper::GetTranslatePoint(tool);
    const int type = tool.GetGrooveType();

    if (type == 0 || type == 1)
    {
        PolyLine polygon;
        // Zero-based positions of the two tip corners to be rounded. They must be updated whenever
        // points before them are added or dropped.
        Selection corners;
        if (type == 0)
        {
            if (!m_headOnly)
            {
                AddDistinct(polygon, Point(0, 0));
                AddDistinct(polygon, Point(d, 0));
                AddDistinct(polygon, Point(d, a - c));
            }
            else
                AddDistinct(polygon, Point(0, a - c));
            AddDistinct(polygon, Point(b, a - c));
            AddDistinct(polygon, Point(b, a));
            AddDistinct(polygon, Point(0, a));
            // If d equals b, (b, a - c) falls on (d, a - c) and AddDistinct drops it, which moves
            // the tip corners from 4 and 5 to 3 and 4.
            if (m_headOnly)
                corners = {2, 3};
            else if (std::fabs(d - b) <= kCuttingEps)
                corners = {3, 4};
            else
                corners = {4, 5};
        }
        else
        {
            // Widening of each flank from the tip to y = c. With a = 10, c = 6, b = 3 and 5
            // degrees, u is 0.35, so the head is 3.7 wide at c.
            const double u = tanE * (a - c);
            if (!m_headOnly)
            {
                AddDistinct(polygon, Point(0, 0));
                AddDistinct(polygon, Point(d, 0));
                AddDistinct(polygon, Point(d, c));
            }
            AddDistinct(polygon, Point(d / 2.0 + b / 2.0 + u, c));
            AddDistinct(polygon, Point(d / 2.0 + b / 2.0, a));
            AddDistinct(polygon, Point(d / 2.0 - b / 2.0, a));
            AddDistinct(polygon, Point(d / 2.0 - b / 2.0 - u, c));
            if (!m_headOnly)
                AddDistinct(polygon, Point(0, c));
            corners = m_headOnly ? Selection{1, 2} : Selection{4, 5};
        }
        AddDistinct(polygon, polygon.GetPoints().front());
        polygon = Rotated(Translated(polygon, p), GetGrooveHolderAngle(tool));
        return BuildRoundedContour(polygon, radius, corners);
    }

    Contour contour;
    if (type == 2)
    {
        // Types 0 and 2 measure c back from the tip, so the head starts at a - c; types 1, 3 and 4
        // measure it up from the base.
        const double y0 = m_headOnly ? a - c : 0.0;
        if (!m_headOnly)
        {
            AddLine(contour, Point(0, 0), Point(d, 0));
            AddLine(contour, Point(d, 0), Point(d, a - c));
            AddLine(contour, Point(d, a - c), Point(b, a - c));
        }
        else
            AddLine(contour, Point(0, a - c), Point(b, a - c));
        AddLine(contour, Point(b, a - c), Point(b, a - radius));
        // The point on the arc whose radius is perpendicular to the slanted edge, so line and arc
        // meet without a kink.
        const Point t(b - radius - radius * misc::FastSin(e), a - radius + radius * misc::FastCos(e));
        AddArc(contour, Point(b - radius, a - radius), Point(b, a - radius), t);
        const Point top(0, a - tanE * (b - k));
        AddLine(contour, t, top);
        AddLine(contour, top, Point(0, y0));
    }
    else if (type == 3 || type == 4)
    {
        // Slope of the flank from the shank corner (d, c) out to the head corner: a = 10, c = 6, b
        // = 12, d = 4 give 45 degrees. (sinQ, -cosQ) is its outward normal on the right, and s1
        // and s2 are the arc ends in the normal directions.
        const double q = std::atan((a - c) / ((b - d) / 2.0));
        const double sinQ = misc::FastSin(q);
        const double cosQ = misc::FastCos(q);
        const Point c1(d / 2.0 + b / 2.0 - radius, a - radius);
        if (!m_headOnly)
        {
            AddLine(contour, Point(0, 0), Point(d, 0));
            AddLine(contour, Point(d, 0), Point(d, c));
        }
        else
            AddLine(contour, Point(0, c), Point(d, c));
        const Point s1 = c1 + Point(sinQ, -cosQ) * radius;
        AddLine(contour, Point(d, c), s1);
        if (type == 3)
        {
            const Point c2(d / 2.0 - b / 2.0 + radius, a - radius);
            AddArc(contour, c1, s1, Point(c1.x, a));
            AddLine(contour, Point(c1.x, a), Point(c2.x, a));
            const Point s2 = c2 + Point(-sinQ, -cosQ) * radius;
            AddArc(contour, c2, Point(c2.x, a), s2);
            AddLine(contour, s2, Point(0, c));
        }
        else
        {
            const Point t = c1 + Point(-misc::FastSin(e), misc::FastCos(e)) * radius;
            AddArc(contour, c1, s1, t);
            const Point top(d / 2.0 - b / 2.0, a - tanE * (b - k));
            AddLine(contour, t, top);
            AddLine(contour, top, Point(0, c));
        }
        // For the head alone the base line from (0, c) to (d, c) was added first and already
        // closes the loop.
        if (!m_headOnly)
            AddLine(contour, Point(0, c), Point(0, 0));
    }
    else
        Fail("`anonymous-namespace'::TypeExtrudedToolCuttingPartDefinitionGetter::BuildGrooveInsertContour",
             "Unexpected groove tool insert type.");

    const Contour moved = *qn2dTranslator::TranslateContour(contour, p);
    return TransformContour(moved, ToContourMatrix(RotationAboutZ(GetGrooveHolderAngle(tool))));
}
} // namespace

qn2dContour<double> BuildInsertCuttingContour(const qnTool& tool, bool headOnly)
{
    TypeExtrudedToolCuttingPartDefinitionGetter getter(headOnly);
    tool.AcceptVisitor(getter);
    // Returned by value, since the getter and the contour it refers to end with this function.
    return getter.GetContour();
}

// Finds the offset that brings the insert's reference point to the origin: the middle of the tip
// edge for types 0, 1 and 3, the centre of the corner arc for types 2 and 4. Type 2 with b = 4, a
// = 20 and radius 0.2 gives (-3.8, -19.8).
qnTPoint2d<double> qnTypedExtrudedToolConverterHelper::GetTranslatePoint(const qnGrooveTurningTool& tool)
{
    const double radius = tool.GetCornerRadius();
    const double a = tool.GetASize();
    const double b = tool.GetBSize();
    const double d = tool.GetDSize();
    switch (tool.GetGrooveType())
    {
    case 0:
        return Point(-b / 2.0, -a);
    case 1:
    case 3:
        return Point(-d / 2.0, -a);
    case 2:
        return Point(radius - b, radius - a);
    case 4:
        return Point(radius - (d / 2.0 + b / 2.0), radius - a);
    default:
        Fail("cadcam::qnTypedExtrudedToolConverterHelper::GetTranslatePoint",
             "Unexpected groove turning tool type.");
    }
}
} // namespace cadcam
