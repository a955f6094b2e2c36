/*
 * Builds the closed 2D outline of a turning tool's holder and converts it to a contour. The tool
 * dispatches to a Visit overload, which derives edge lengths or extents from the insert's
 * dimensions where the profile needs them. These go with the holder's lettered parameters to a
 * profile builder, where the holder type number picks the point list. Profiles are drawn from (0,
 * 0) and back to it, and some are then shifted as a whole. The letters change role from type to
 * type, so read a parameter together with its case. Unknown type numbers throw.
 */
#include "tools/qnInsertHolderContour.h"

#include "tools/qnInsertCuttingContour.h"
#include "tools/qnTurningSolidDefinition.h"
#include "tools/qnTypedExtrudedTools.h"

#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qn2dTranslator.h>
#include <cadcam/qnPolyLineHelpers.h>
#include <misc/qnConstants.h>
#include <misc/qnFastTrig.h>

#include <misc/qnException.h>

#include <initializer_list>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;
using PolyLine = qn2dPolyLine<double>;
using Holder = qnTurningSolidDefinition<double>;

// Angles are in degrees throughout the profile code, while the fast trig functions take radians;
// these three wrappers hold the conversion.
double SinHolder(double degrees)
{
    return misc::FastSin(degrees * misc::kDegToRad);
}
double CosHolder(double degrees)
{
    return misc::FastCos(degrees * misc::kDegToRad);
}
double TanHolder(double degrees)
{
    return misc::FastTan(degrees * misc::kDegToRad);
}

// Being noreturn, this lets the builders end their default branch here without a return value or a
// break.
[[noreturn]] void FailHolder(const char* method, const char* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(method, misc::qnstring(text)));
}

// The solid definition is reached through its base interface, so a visitor is needed to get at the
// turning type with its parameters A to I.
Holder HolderOf(const qnTypedExtrudedTool& tool)
{
    qnTurningSolidDefinitionExtractor<double> extractor;
    tool.GetHolder().GetSolidDefinition().AcceptVisitor(extractor);
    return extractor.GetResult();
}

// Skips a point that coincides with the last one. The limit applies to the squared distance, so
// 1e-24 means 1e-12 in length. Earlier points are not compared, which is why the closing (0, 0)
// still gets in.
void AppendDistinctPoint(PolyLine& outline, const Point& point)
{
    if (outline.empty() || (point - outline.GetPoints().back()).GetLength2() > 1e-24)
        outline.PushBackPoint(point);
}

void Append(PolyLine& outline, std::initializer_list<Point> points)
{
    for (const Point& p : points)
        AppendDistinctPoint(outline, p);
}

// (0, 0), the points, (0, 0).
PolyLine Outline(std::initializer_list<Point> points)
{
    PolyLine outline;
    AppendDistinctPoint(outline, Point(0, 0));
    Append(outline, points);
    AppendDistinctPoint(outline, Point(0, 0));
    return outline;
}

// Holds no state, so a profile depends only on the arguments. The parallelogram builder also
// serves diamond and square inserts, and the round builder serves polygonal ones.
class TypedExtrudedToolHolderSolidDefinitionConverter
{
public:
    // The seat follows the insert side while the angle sum stays below 90 degrees.
    static void AppendSeatPoints(PolyLine& outline, double p, double b, double s, double g)
    {
        // p is the tilt of one insert edge below the horizontal and g the angle between the edges,
        // so p + g is the slope of the seat edge leaving the origin.
        const double w = (p + g) * misc::kDegToRad;
        // Below 90 degrees the seat line is followed down to depth b. With p = 5, g = 55 and b =
        // 10 the point is (tan 30 * 10, -10), about (5.77, -10).
        if (w < misc::kHalfPi - 1e-12)
            AppendDistinctPoint(outline, Point(TanHolder(90.0 - (p + g)) * b, -b));
        else
        {
            // From 90 degrees on, f is zero or negative and the seat leans to negative x. It is
            // followed only for the edge length s, then drops straight to depth b. With p = 10, g
            // = 110 and s = 10, f is -30 and the points are (-5, -8.66) and (-5, -b).
            const double f = 90.0 - (g + p);
            AppendDistinctPoint(outline, Point(s * SinHolder(f), -s * CosHolder(f)));
            AppendDistinctPoint(outline, Point(s * SinHolder(f), -b));
        }
    }

    // s1 and s2 are the lengths of the two insert edges meeting at the origin, without the rounded
    // corners, and g is the angle between them in degrees. Only type 10 uses s2.
    static PolyLine ParallelogramHolderProfile(const Holder& holder, double s1, double s2, double g)
    {
        const double A = holder.GetParameterA(), B = holder.GetParameterB(), C = holder.GetParameterC();
        const double D = holder.GetParameterD(), E = holder.GetParameterE(), F = holder.GetParameterF();
        const double G = holder.GetParameterG();
        const double h = g / 2.0;
        PolyLine outline;
        AppendDistinctPoint(outline, Point(0, 0));
        switch (holder.GetType())
        {
        case 0:
            // The last point puts the closing edge at angle E from the vertical: with D = 20 and E
            // = 60 it is (20, -11.55).
            Append(outline, {{0, -B}, {D - C, -B}, {D - C, -A}, {D, -A}, {D, -D / TanHolder(E)}});
            break;
        case 1:
            Append(outline, {{0, -B}, {D - C, -B}, {D - C, -A}, {D, -A}, {D, -E}, {D - F, 0}});
            break;
        case 2:
            AppendSeatPoints(outline, F, B, s1, g);
            Append(outline, {{D - C, -B}, {D - C, -A}, {D, -A}, {D, -D / TanHolder(E)}});
            break;
        case 3:
        {
            // Drop at x = D - F of a line leaving the origin G degrees below the horizontal. The
            // closing edge therefore runs along the same insert edge that the seat angle is
            // measured from.
            const double m3 = TanHolder(G) * (D - F);
            AppendSeatPoints(outline, G, B, s1, g);
            Append(outline, {{D - C, -B}, {D - C, -A}, {D, -A}, {D, -m3 - E}, {D - F, -m3}});
            break;
        }
        case 4:
        {
            // Depth at which a V of full angle g, with its tip at the origin, is C wide. For C =
            // 10 and g = 90 it is 5.
            const double z4 = (C / 2.0) / TanHolder(g / 2.0);
            Append(outline,
                   {{-C / 2, -z4}, {-C / 2, -B}, {-C / 2, -A}, {C / 2, -A}, {C / 2, -B}, {C / 2, -z4}});
            break;
        }
        case 5:
        {
            // Same V as in type 4, but D gives the half angle directly and the insert angle is not
            // used.
            const double z5 = (C / 2.0) * CosHolder(D) / SinHolder(D);
            Append(outline,
                   {{-C / 2, -z5}, {-C / 2, -B}, {-C / 2, -A}, {C / 2, -A}, {C / 2, -B}, {C / 2, -z5}});
            break;
        }
        case 6:
        {
            // (-u, -v) is the far end of an edge of length s1 when the insert hangs symmetrically
            // below the origin, h to each side of the vertical.
            const double u = s1 * SinHolder(h);
            const double v = s1 * CosHolder(h);
            // Keeps the overall width at D although the left side starts at -u. With s1 = 10, h =
            // 30 and D = 20, u is 5 and the right side lies at 15.
            const double X = D - u;
            Append(outline, {{-u, -v}, {-u, -B}, {X - C, -B}, {X - C, -A}, {X, -A}, {X, -X / TanHolder(E)}});
            break;
        }
        case 8:
        {
            AppendSeatPoints(outline, D, B, s1, g);
            // Has to be read straight after the seat is added, while the last point is still the
            // lower end of the seat; the shank is then placed relative to it.
            const double Q = outline.GetPoints().back().x;
            // Puts (C + Q - F, -m8) on the line D degrees below the horizontal. With D = 5, C =
            // 25, Q = 5 and F = 10 the point is about (20, -1.75).
            const double m8 = TanHolder(D) * (C + Q - F);
            Append(outline, {{Q, -A}, {C + Q, -A}, {C + Q, -m8 - E}, {C + Q - F, -m8}});
            break;
        }
        case 9:
            Append(outline, {{0, D - C - B}, {D - C, -B}, {D - C, -A}, {D, -A}, {D, -E}, {D - F, 0}});
            break;
        case 10:
        {
            // Here the insert lies symmetrically about the x axis, its edges ending at s1 * (ch,
            // -sh) and s2 * (ch, sh). The shank is measured from the first of these ends, and the
            // last point given is the second.
            const double ch = CosHolder(h), sh = SinHolder(h);
            Append(outline, {{s1 * ch, -s1 * sh},
                             {D + s1 * ch - C, s1 * sh - B},
                             {D + s1 * ch - C, s1 * sh - A},
                             {D + s1 * ch, s1 * sh - A},
                             {D + s1 * ch, s1 * sh - E},
                             {D + s2 * ch - F, s2 * sh},
                             {s2 * ch, s2 * sh}});
            break;
        }
        default:
            FailHolder("TypedExtrudedToolHolderSolidDefinitionConverter::ParallelogramHolderProfile",
                 "Unexpected parallelogram insert solid definition type.");
        }
        // Closes the outline for all types, so the cases leave out the final (0, 0).
        AppendDistinctPoint(outline, Point(0, 0));
        return outline;
    }

    // x0 and y0 are the insert's extents from its centre along x and y. They matter only for type
    // 8; types 0 and 1 are centred by their own width D.
    static PolyLine RoundHolderProfile(const Holder& holder, double x0, double y0)
    {
        const double A = holder.GetParameterA(), B = holder.GetParameterB(), C = holder.GetParameterC();
        const double D = holder.GetParameterD(), E = holder.GetParameterE(), F = holder.GetParameterF();
        const double G = holder.GetParameterG(), H = holder.GetParameterH(), I = holder.GetParameterI();
        // Overhang on each side where a neck of width D widens to C, and the height that the slope
        // at angle E needs for it. With C = 20, D = 12 and E = 45 both are 4.
        const double k0 = (C - D) / 2.0;
        const double l0 = k0 / TanHolder(E);
        switch (holder.GetType())
        {
        case 0:
            // Drawn with the neck from 0 to D, then moved left by half of D. For C = 20 and D = 12
            // the body spans -4 to 16 before the move and -10 to 10 after it.
            return Moved(
                Outline(
                    {{0, -B}, {-k0, -B - l0}, {-k0, -A}, {C - k0, -A}, {C - k0, -B - l0}, {D, -B}, {D, 0}}),
                Point(-D / 2.0, 0));
        case 1:
        {
            // m1 is the height of the right slope and m1 - j1 the start of the left one, which
            // makes both slopes parallel. With C = 20, D = 12, F = 16 and E = 45, m1 is 8 and j1
            // is 4, so the left one runs from (0, -B - 4) to (4, -B - 8).
            const double m1 = (C - D) / TanHolder(E);
            const double j1 = (C - F) / TanHolder(E);
            return Moved(Outline({{0, -B},
                                  {0, -B - (m1 - j1)},
                                  {C - F, -B - m1},
                                  {C - F, -A},
                                  {C, -A},
                                  {C, -B - m1},
                                  {D, -B},
                                  {D, 0}}),
                         Point(-D / 2.0, 0));
        }
        case 8:
            return Moved(Outline({{0, (D - C) / TanHolder(I) - (A - B)},
                                  {D - C, -(A - B)},
                                  {D - C, -A},
                                  {D, -A},
                                  {D, -E},
                                  {D - F, 0}}),
                         Point(H - x0, y0 - G));
        default:
            FailHolder("TypedExtrudedToolHolderSolidDefinitionConverter::RoundHolderProfile",
                 "Unexpected round insert solid definition type.");
        }
    }

    static PolyLine Convert(const qnTriangleTurningTool& tool)
    {
        const Holder holder = HolderOf(tool);
        const double A = holder.GetParameterA(), B = holder.GetParameterB(), C = holder.GetParameterC();
        const double D = holder.GetParameterD(), E = holder.GetParameterE(), F = holder.GetParameterF();
        const double G = holder.GetParameterG();
        // Side of the triangle left after moving each edge inwards by the corner radius. An
        // inscribed diameter of 10 and a radius of 1 give 2 * 4 * 1.732 = 13.86.
        const double s = 2.0 * (tool.GetInscribedCircleDiameter() / 2.0 - tool.GetCornerRadius()) * TanHolder(60.0);
        const Point P(s * CosHolder(240.0), s * SinHolder(240.0));
        // P is the lower left corner of that triangle, at (-6.93, -12) for the side above. Adding
        // P.x to D keeps the holder D wide when it starts at P.x instead of 0.
        const double Y = D + P.x;
        switch (holder.GetType())
        {
        case 0:
            return Outline({{0, -B}, {D - C, -B}, {D - C, -A}, {D, -A}, {D, -E}, {D - F, 0}});
        case 1:
            return Outline({P, {P.x, -B}, {Y - C, -B}, {Y - C, -A}, {Y, -A}, {Y, -Y / TanHolder(E)}});
        case 2:
            return Outline({{-C / 2, -B}, {-C / 2, -A}, {C / 2, -A}, {C / 2, -B}});
        case 3:
            return Outline({{0, -B}, {D - C, -B}, {D - C, -A}, {D, -A}, {D, -D / TanHolder(E)}});
        case 8:
            return Outline({{0, -G}, {D - C, -(A - B)}, {D - C, -A}, {D, -A}, {D, -E}, {D - F, 0}});
        default:
            FailHolder("TypedExtrudedToolHolderSolidDefinitionConverter::Convert",
                 "Unexpected triangle insert solid definition type.");
        }
    }

    // Draws the profile at the origin and shifts it last, since the offset depends on both the
    // groove form and the holder type.
    static PolyLine Convert(const qnGrooveTurningTool& tool)
    {
        const Holder holder = HolderOf(tool);
        const double A = holder.GetParameterA(), B = holder.GetParameterB(), C = holder.GetParameterC();
        const double D = holder.GetParameterD(), E = holder.GetParameterE();
        const double k0 = (C - D) / 2.0;
        const double l0 = k0 / TanHolder(E);
        PolyLine outline;
        switch (holder.GetType())
        {
        case 0:
            outline = Outline(
                {{0, -B}, {-k0, -B - l0}, {-k0, -A}, {C - k0, -A}, {C - k0, -B - l0}, {D, -B}, {D, 0}});
            break;
        case 1:
            outline = Outline({{0, -A}, {C, -A}, {C, -B - (C - D) / TanHolder(E)}, {D, -B}, {D, 0}});
            break;
        case 2:
            // This type is drawn sideways, along positive y, which is why its translation is
            // turned by 90 degrees as well.
            outline = Outline({{B, 0}, {B, D - A}, {B + C, D - A}, {B + C, D}, {0, D}});
            break;
        default:
            FailHolder("TypedExtrudedToolHolderSolidDefinitionConverter::Convert",
                 "Unexpected groove insert solid definition type.");
        }
        return Moved(outline, GetGrooveHolderTranslation(tool, holder));
    }

private:
    static PolyLine Moved(const PolyLine& outline, const Point& v)
    {
        return *qn2dTranslator::TranslatePolyLine(outline, v);
    }

    // Starts from the helper's translate point and adds the holder's own offset. Centred groove
    // types split the width difference: a D size of 6 and a holder D of 4 add 1 in x.
    static Point GetGrooveHolderTranslation(const qnGrooveTurningTool& tool, const Holder& holder)
    {
        Point p = qnTypedExtrudedToolConverterHelper::GetTranslatePoint(tool);
        const int grooveType = tool.GetGrooveType();
        const bool centred = grooveType == 1 || grooveType == 3 || grooveType == 4;
        p += Point(centred ? (tool.GetDSize() - holder.GetParameterD()) / 2.0 : 0.0,
                   centred ? tool.GetCSize() : tool.GetASize() - tool.GetCSize());
        // Rotates the finished offset, not the outline, so it must follow the addition above. (3,
        // 2) becomes (-2, 3).
        if (holder.GetType() == 2)
            p = Point(p.x * CosHolder(90.0) - p.y * SinHolder(90.0), p.y * CosHolder(90.0) + p.x * SinHolder(90.0));
        return p;
    }
};

using Converter = TypedExtrudedToolHolderSolidDefinitionConverter;

// Carries the outline out of the visit, as Visit returns nothing. The using declaration keeps the
// base overloads visible, which the overrides would otherwise hide; kinds without an override go
// to the base class.
class TypedExtrudedToolHolderConverter : public qnToolVisitor
{
public:
    TypedExtrudedToolHolderConverter() = default;
    ~TypedExtrudedToolHolderConverter() override = default;

    using qnToolVisitor::Visit;

    void Visit(const qnDiamondTurningTool& tool) override
    {
        const double a = tool.GetFormAngle();
        // Side of the rhombus around a circle of radius r minus the corner radius. An inscribed
        // diameter of 10, a radius of 1 and an angle of 90 give 4 / 0.5 = 8. All sides are equal,
        // so s is passed twice.
        const double s = (tool.GetInscribedCircleDiameter() / 2.0 - tool.GetCornerRadius()) /
                         (CosHolder(a / 2.0) * SinHolder(a / 2.0));
        m_outline = Converter::ParallelogramHolderProfile(HolderOf(tool), s, s, a);
    }

    void Visit(const qnGrooveTurningTool& tool) override { m_outline = Converter::Convert(tool); }

    void Visit(const qnHexagonalTurningTool& tool) override
    {
        const double r = tool.GetInscribedCircleDiameter() / 2.0;
        const double radius = tool.GetCornerRadius();
        // Half the distance across flats serves as x0. y0 is the distance to a corner, less what
        // the rounding cuts off: r = 10 and radius = 1 give 11.547 - 0.155 = 11.392.
        m_outline = Converter::RoundHolderProfile(HolderOf(tool), r,
                                                  r / CosHolder(30.0) - (radius / SinHolder(60.0) - radius));
    }

    void Visit(const qnOctagonalTurningTool& tool) override
    {
        const double r = tool.GetInscribedCircleDiameter() / 2.0;
        const double radius = tool.GetCornerRadius();
        // The distance to a rounded corner is used for both axes. r = 10 and radius = 1 give about
        // 10.74.
        const double e = r / CosHolder(22.5) - (radius / SinHolder(67.5) - radius);
        m_outline = Converter::RoundHolderProfile(HolderOf(tool), e, e);
    }

    void Visit(const qnRoundTurningTool& tool) override
    {
        const double r = tool.GetDiameter() / 2.0;
        m_outline = Converter::RoundHolderProfile(HolderOf(tool), r, r);
    }

    void Visit(const qnPentagonalTurningTool& tool) override
    {
        const double r = tool.GetInscribedCircleDiameter() / 2.0;
        const double radius = tool.GetCornerRadius();
        // x0 reaches the side corner, 18 degrees off the x axis: the corner arc's centre plus its
        // radius. With r = 10 and radius = 1, x0 is about 11.58 and y0 about 12.12.
        m_outline =
            Converter::RoundHolderProfile(HolderOf(tool), radius + CosHolder(18.0) * (r - radius) / CosHolder(36.0),
                                          r / CosHolder(36.0) - (radius / SinHolder(54.0) - radius));
    }

    void Visit(const qnSquareTurningTool& tool) override
    {
        const double s = tool.GetInscribedCircleDiameter() - 2.0 * tool.GetCornerRadius();
        m_outline = Converter::ParallelogramHolderProfile(HolderOf(tool), s, s, 90.0);
    }

    void Visit(const qnParallelogramTurningTool& tool) override
    {
        const double a = tool.GetFormAngle();
        const double radius = tool.GetCornerRadius();
        // Length that the two roundings take off one edge, at the corner of angle a and at its
        // supplement. For a = 90 it is twice the radius, for a = 60 about 2.31 times.
        const double j = radius / TanHolder(a / 2.0) + radius / TanHolder((180.0 - a) / 2.0);
        // Width is measured across the insert, so dividing by sin(a) gives the length of the
        // slanted edge before j is taken off.
        m_outline = Converter::ParallelogramHolderProfile(
            HolderOf(tool), tool.GetCuttingEdgeDistance() - j, tool.GetWidth() / SinHolder(a) - j, a);
    }

    void Visit(const qnTriangleTurningTool& tool) override { m_outline = Converter::Convert(tool); }

    // Empty until a Visit override has run.
    const PolyLine& GetOutline() const { return m_outline; }

private:
    PolyLine m_outline;
};
} // namespace

// The outline is read only after AcceptVisitor returns, as the visit fills it. An exception from a
// builder passes through to the caller.
qn2dContour<double> BuildInsertHolderContour(const qnTool& tool)
{
    TypedExtrudedToolHolderConverter converter;
    tool.AcceptVisitor(converter);
    return ConvertPolyLineToContour(converter.GetOutline());
}
} // namespace cadcam
