/*
 * Supplies tables of tools for tests, each row pairing a factory with the limits or the outcome to
 * expect from approximating the tool it makes. Rows hold factories instead of tools, so a table
 * can be copied freely and a tool exists only once a test calls make. The limits in the revolved
 * table are multiples of the offset t, which lets one row serve several values of t. Two gap
 * predicates describe joints that may stay open for t above zero, and ExpectVertexCases is the one
 * routine here that runs approximations itself. A second table covers the tool visitor's kinds,
 * including those that yield no approximation.
 */
#pragma once
// The revolved tools the approximation tests run over: the default tool of
// every kind and the dimensioned tools of the kinds' special cases, each with
// what the profile oracle must allow for it.
#include "ApproximationTestSupport.h"

#include <toolapprox/qnToolApproximations.h>
#include <toolapprox/qnTypedToolKinds.h>

#include <tools/qnArcProfileMills.h>
#include <tools/qnChainSawTool.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnGenericSawingTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnOpticDiamondTool.h>
#include <tools/qnToolShaft.h>
#include <tools/qnToolVisitor.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireTool.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace approxtest
{
using ToolPointer = misc::qnAutoPointer<cadcam::qnTool>;
using CornerType = cadcam::qnTypedRevolvedTool::CornerRadiusType;
constexpr CornerType kNoCorner = cadcam::qnTypedRevolvedTool::NoCornerRadius;
constexpr CornerType kCorner = cadcam::qnTypedRevolvedTool::CornerRadius;

struct ToolCase
{
    // Left non-explicit with two defaults so that a braced name, factory and optional factors
    // convert straight to a case. The remaining fields have no parameter here and must be set on a
    // named object afterwards.
    ToolCase(std::string caseName, std::function<ToolPointer()> maker, double distance = 1.0,
             double outside = 0.0)
        : name(std::move(caseName)), make(std::move(maker)), distanceFactor(distance), outsideFactor(outside)
    {
    }

    std::string name;
    // Builds a new tool on every call, so tests that run the same case share no tool state.
    std::function<ToolPointer()> make;
    // The largest distance of profile(t) from profile(0), in units of t.
    double distanceFactor;
    // How far, in units of t, profile(t) may lie outside profile(0).
    double outsideFactor;
    // A joint gap the kind's construction leaves for t > 0.
    std::function<bool(const Geometry& before, const Geometry& after, double t)> gapAllowed;
    // Where the cutting and the non-cutting contours meet, below the flute length.
    double meetBelowFluteLength = 0.0;
    // Stays true for tools of the typed kinds; the generic revolved tool is the one case below
    // that clears it.
    bool typed = true;
};

// Gives every factory lambda the same return type whatever concrete tool it creates. Pass only a
// pointer fresh from new that nothing else owns.
template <typename Tool> ToolPointer Own(Tool* tool)
{
    return ToolPointer(tool);
}

// Null when the geometry is not an arc, which the gap predicates use as their test. The pointer
// refers into g and must not outlive it.
inline const cadcam::qn2dArc<double>* AsArc(const Geometry& g)
{
    return dynamic_cast<const cadcam::qn2dArc<double>*>(&g);
}

// Barrel mills: the bottom line runs t above the corner arc's lowest point,
// and the profile arc ends on its circle in the direction of the upper point.
inline bool BarrelGap(const Geometry& before, const Geometry& after, double t)
{
    const Ends b = EndsOf(before);
    const Ends a = EndsOf(after);
    // Line followed by arc: the joint must be vertical and exactly t high, the line on top. With t
    // = 0.1, a line ending at (3, 0.1) before an arc starting at (3, 0) passes; the same gap with
    // the arc on top fails, because the difference is signed.
    if (!AsArc(before) && AsArc(after))
        return std::fabs(b.end.x - a.start.x) <= 1e-9 && std::fabs(b.end.y - a.start.y - t) <= 1e-9;
    if (const cadcam::qn2dArc<double>* arc = AsArc(before))
    {
        // Arc followed by anything: both vectors start at the arc's centre, so the test is about
        // direction and leaves the width of the gap free.
        const P2 toEnd = b.end - arc->GetCenter();
        const P2 toNext = a.start - arc->GetCenter();
        // The cross product divided by the length of toNext is the distance of the arc's end from
        // the line through the centre and the next start, so the bound is 1e-9 in length whatever
        // the radius. The dot product rejects the opposite side: from centre (0, 0), an end at (3,
        // 0) accepts a next start at (5, 0) but not at (-5, 0), where the cross product is zero as
        // well.
        return std::fabs(toEnd.Cross(toNext)) <= 1e-9 * toNext.GetLength() && toEnd.Dot(toNext) > 0.0;
    }
    // Two lines in a row have no permitted gap.
    return false;
}

// Convex-tip mills at their validation bound: the tip arc ends level with its
// centre, short of the corner arc on the same height.
inline bool ConvexTipGap(const Geometry& before, const Geometry& after, double)
{
    const cadcam::qn2dArc<double>* arc = AsArc(before);
    const Ends b = EndsOf(before);
    const Ends a = EndsOf(after);
    // The null test comes first because the centre is read right after it. The strict comparison
    // of x demands that the next piece start farther from the axis, so an overlap is refused. The
    // offset plays no part, but the parameter has to stay to match the signature of gapAllowed.
    return arc && std::fabs(b.end.y - arc->GetCenter().y) <= 1e-9 && std::fabs(a.start.y - b.end.y) <= 1e-9 &&
           a.start.x > b.end.x;
}

inline cadcam::qnGenericRevolvedTool MakeGenericRevolved(Units units = kMm)
{
    // The cutting part is a cylinder of radius 5 and height 20, the non-cutting one of radius 3
    // and height 10. Each outline starts and ends at x = 0, so it closes on the axis of
    // revolution.
    cadcam::qnToolShaft::PartList parts;
    parts.emplace_back(new cadcam::qnCuttingPartDefinition<double>(
        cadcam::qnRevolvedSolidDefinition<double>(LinesThrough({{0, 0}, {5, 0}, {5, 20}, {0, 20}}), units)));
    parts.emplace_back(new cadcam::qnNonCuttingPartDefinition<double>(
        cadcam::qnRevolvedSolidDefinition<double>(LinesThrough({{0, 0}, {3, 0}, {3, 10}, {0, 10}}), units)));
    return cadcam::qnGenericRevolvedTool(CylinderHolder(40, 40, units), CylinderArbor(10, 50, units), parts,
                                         units);
}

// Takes its dimensions in another order than the mill's constructor, so check the position when
// changing a call: (10, 4, 1, 4, 2) means diameter 10, profile radius 4, axial distance 1, flute
// length 4 and corner 2. The extender gets the same diameter as the mill.
inline cadcam::qnBarrelAdvancedMill MakeAdvancedBarrel(double maxDiameter, double profileRadius,
                                                       double axialDistance, double fluteLength,
                                                       double corner)
{
    using Mill = cadcam::qnBarrelAdvancedMill;
    return Mill(Mill::FluteHeightDefinition(1, fluteLength, kMm),
                Mill::AxialPositionDefinition(0, axialDistance, kMm),
                Mill::RadialPositionDefinition(1, maxDiameter, kMm), kCorner, corner, 30.0, profileRadius,
                Holder(), Arbor(), Extender(maxDiameter, 30.0, kMm), kMm);
}

// A tool's expected profile: the vertices of both contours, read by the oracle.
struct VertexCase
{
    // Only the pointer is kept, so the text must outlive the case, as a string literal does.
    const char* name;
    std::function<ToolPointer()> make;
    double t;
    std::vector<P2> cutting;
    std::vector<P2> nonCutting;
};

// Checks both contours of every case against its listed vertices, with one tolerance for all of
// them. It has to return void because ASSERT_TRUE leaves the function with a plain return.
inline void ExpectVertexCases(const std::vector<VertexCase>& cases, double tolerance)
{
    for (const VertexCase& c : cases)
    {
        // Adds the case name to any failure reported in this pass of the loop, since the checks
        // below do not name the tool themselves.
        SCOPED_TRACE(c.name);
        // The tool pointer is a temporary that lasts until the end of this statement; the checks
        // that follow work on the approximation alone.
        const ApproximationPointer approximation = Approximate(*c.make(), 0.01, c.t);
        // A null approximation ends the whole loop here, so the cases after it are not checked;
        // going on would dereference null.
        ASSERT_TRUE(approximation);
        ExpectVertices(approximation->GetCuttingPartContour(), c.cutting, tolerance);
        ExpectVertices(approximation->GetNonCuttingPartContour(), c.nonCutting, tolerance);
    }
}

inline std::vector<ToolCase> RevolvedToolCases()
{
    using namespace cadcam;
    // These helpers take degrees and hide the standard functions of the same name inside this
    // function; the sines below have no helper and convert with Deg themselves.
    const auto tan = [](double degrees) { return std::tan(Deg(degrees)); };
    const auto cos = [](double degrees) { return std::cos(Deg(degrees)); };
    std::vector<ToolCase> cases;
    // Takes the case by value, so passing a named case stores a copy and leaves the original free
    // to be altered and added again, as the slot and barrel cases are.
    const auto add = [&cases](ToolCase c) { cases.push_back(std::move(c)); };

    add({"end mill default", [] { return Own(new qnEndMill()); }});
    add({"end mill D10 L20 S30", [] { return Own(new qnEndMill(10, Holder(), 30, 20, Arbor(), kMm)); }});
    add({"end mill with shoulder",
         [] { return Own(new qnEndMill(10, Holder(), 40, 20, Arbor(), Extender(8, 25, kMm), kMm)); }});
    add({"bull-nose mill default", [] { return Own(new qnBullMill()); }});
    add({"bull-nose mill full radius",
         [] { return Own(new qnBullMill(10, Holder(), 30, 15, Arbor(), 5, Extender(10, 15, kMm), kMm)); }});
    add({"bull-nose mill small corner", []
         { return Own(new qnBullMill(10, Holder(), 30, 15, Arbor(), 0.05, Extender(10, 15, kMm), kMm)); }});
    add({"lollipop mill default", [] { return Own(new qnLolMill()); }, 1.5});
    add({"lollipop mill Do = D", [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 10, kMm)); },
         1.5});
    // With Do only a millionth above D, any step in the construction that depends on their
    // difference meets a tiny value that is not zero, unlike in the case before.
    add({"lollipop mill Do = D + 1e-6",
         [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 10 + 1e-6, kMm)); }, 1.5});
    add({"lollipop mill with shoulder",
         [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 6, Extender(8, 20, kMm), kMm)); },
         1.5});
    // A line tilted by an angle a and shifted by t along its normal moves t / cos a along the axis
    // it is tilted from, slightly more than t. For 1 degree the factor is about 1.0002, for the 10
    // degree taper of the next case about 1.0154.
    add({"bore bar default", [] { return Own(new qnBoreBar()); }, 1.0 / cos(1.0)});
    add({"bore bar D10 c1 taper 10",
         [] {
             return Own(
                 new qnBoreBar(10, Holder(), 30, 20, Arbor(), 1, 10, kCorner, Extender(10, 20, kMm), kMm));
         },
         1.0 / cos(10.0)});
    // Here the tangent is added to the reciprocal cosine: 1.0154 + 0.1763 gives a factor of about
    // 1.192 at 10 degrees. Both terms must follow the taper angle if a case changes it.
    add({"dovetail mill default", [] { return Own(new qnDoveMill()); }, 1.0 / cos(10.0) + tan(10.0)});
    add({"dovetail mill D10 c1 taper 10",
         [] { return Own(new qnDoveMill(10, Holder(), 30, 20, Arbor(), 1, 10, kCorner, kMm)); },
         1.0 / cos(10.0) + tan(10.0)});
    // The factor is about 1.707, from the sine of 45 degrees, the taper that the dimensioned face
    // mill below passes explicitly.
    add({"face mill default", [] { return Own(new qnFaceMill()); }, 1.0 + std::sin(Deg(45.0))});
    add({"face mill D10 c1 Do14 taper 45",
         []
         {
             return Own(new qnFaceMill(10, Holder(), 30, 20, Arbor(), 1, 14, 45, kCorner,
                                       Extender(10, 20, kMm), kMm));
         },
         1.0 + std::sin(Deg(45.0))});
    add({"chamfer mill default", [] { return Own(new qnChamferMill()); }, 1.5});
    add({"chamfer mill corner 1",
         [] { return Own(new qnChamferMill(5, Holder(), 30, 12, Arbor(), 1, 45, 10, kCorner, kMm)); }, 1.5});
    add({"drill default", [] { return Own(new qnDrill()); }});
    add({"drill 180", [] { return Own(new qnDrill(10, Holder(), 30, 15, Arbor(), 180, kMm)); }});
    add({"countersink default", [] { return Own(new qnCSink()); }});
    add({"countersink corner 1", [] {
             return Own(
                 new qnCSink(10, Holder(), 30, 15, Arbor(), 1, kCorner, 90, Extender(10, 15, kMm), kMm));
         }});
    add({"centre drill default", [] { return Own(new qnCtrDrill()); }});
    add({"centre drill D10 dp4 lp6 120/90", [] {
             return Own(
                 new qnCtrDrill(10, Holder(), 30, 15, Arbor(), 120, 90, 4, 6, Extender(10, 15, kMm), kMm));
         }});
    // The shoulder face of a flat shoulder drops by t (1 - tan u).
    add({"centre drill 118/180",
         [] {
             // Here u is 90 - 118 / 2 = 31 degrees, whose tangent is about 0.601, so the outside
             // factor is about 0.399: at t = 0.1 the profile may leave the original by 0.04. A
             // change of the 118 degree angle must be carried over to the 31 below.
             return Own(
                 new qnCtrDrill(10, Holder(), 30, 15, Arbor(), 118, 180, 4, 6, Extender(10, 15, kMm), kMm));
         },
         1.0, 1.0 - tan(31.0)});
    add({"counterbore default", [] { return Own(new qnCntrBore()); }});
    add({"radius mill default", [] { return Own(new qnRadMill()); }, 2.0});
    add({"spherical mill default", [] { return Own(new qnSpherMill()); }});
    add({"convex-tip mill default", [] { return Own(new qnConvexTipMill()); }, 1.5});
    add({"convex-tip mill flatness 0",
         [] {
             return Own(
                 new qnConvexTipMill(10, Holder(), 30, 15, Arbor(), 1, 6, 0, Extender(10, 15, kMm), kMm));
         },
         1.5});
    ToolCase bound{"convex-tip mill at its bound",
                   [] {
                       return Own(new qnConvexTipMill(10, Holder(), 30, 15, Arbor(), 1, 3, 2,
                                                      Extender(10, 15, kMm), kMm));
                   },
                   1.5};
    // The other cases without a predicate keep an empty std::function, which throws
    // std::bad_function_call when called, so test it before use.
    bound.gapAllowed = ConvexTipGap;
    add(bound);
    add({"reamer default", [] { return Own(new qnReamer()); }, 1.5});
    add({"reamer factor 0",
         [] { return Own(new qnReamer(10, Holder(), 30, 15, Arbor(), Extender(10, 15, kMm), kMm, 0.0)); },
         1.5});
    add({"spot drill default", [] { return Own(new qnSpotDrill()); }});
    add({"spot drill 180", []
         { return Own(new qnSpotDrill(10, Holder(), 30, 15, Arbor(), 180, Extender(10, 15, kMm), kMm)); }});
    add({"right-hand tap default", [] { return Own(new qnTapRH()); }});
    add({"left-hand tap corner 1", [] {
             return Own(
                 new qnTapLH(10, Holder(), 30, 15, Arbor(), 1, kCorner, 118, 1, Extender(10, 15, kMm), kMm));
         }});
    add({"taper mill default", [] { return Own(new qnTaperMill()); }, 1.5});
    add({"taper mill corner 1 with shoulder",
         [] {
             return Own(
                 new qnTaperMill(10, Holder(), 40, 15, Arbor(), 1, 5, kCorner, Extender(8, 25, kMm), kMm));
         },
         1.5});
    ToolCase slot{"slot mill default", [] { return Own(new qnSlotMill()); }, 3.0};
    // Set before the first add, so both slot mill cases carry it.
    slot.meetBelowFluteLength = 1.0;
    add(slot);
    // Only the name and the factory are replaced from here; the distance factor 3 and the meeting
    // depth carry over to the second slot mill.
    slot.name = "slot mill with neck";
    slot.make = []
    { return Own(new qnSlotMill(20, Holder(), 5, Arbor(), 1, kCorner, 30, Extender(10, 15, kMm), kMm)); };
    add(slot);
    ToolCase barrel{"barrel mill default", [] { return Own(new qnBarrelMill()); }, 1.5};
    // All three barrel cases inherit this predicate and the distance factor 1.5, as they are
    // copies of one object.
    barrel.gapAllowed = BarrelGap;
    add(barrel);
    barrel.name = "advanced barrel mill default";
    barrel.make = [] { return Own(new qnBarrelAdvancedMill()); };
    add(barrel);
    // The profile arc's centre lies below the corner radius: the corner centre
    // moves out by k t while its radius shrinks by t, so the corner moves
    // outward by up to (sqrt(1 + k^2) - 1) t.
    barrel.name = "advanced barrel mill D10 c2 Rp4 axial 1";
    barrel.make = [] { return Own(new qnBarrelAdvancedMill(MakeAdvancedBarrel(10, 4, 1, 4, 2))); };
    // The numbers repeat the arguments above: corner radius 2, axial distance 1, profile radius 4.
    // The centres lie 4 - 2 = 2 apart and 2 - 1 = 1 apart in height, hence sqrt(3) across, and k
    // is 1 / sqrt(3), about 0.577. The root needs the first distance to exceed the second.
    const double k = (2.0 - 1.0) / std::sqrt((4.0 - 2.0) * (4.0 - 2.0) - (2.0 - 1.0) * (2.0 - 1.0));
    // About 0.155, so t = 0.1 allows 0.0155 outside. It is assigned after the other two barrel
    // cases were added, which therefore keep the factor 0.
    barrel.outsideFactor = std::sqrt(1.0 + k * k) - 1.0;
    add(barrel);
    ToolCase generic{"generic revolved tool",
                     [] { return Own(new qnGenericRevolvedTool(MakeGenericRevolved())); }};
    generic.typed = false;
    add(generic);
    return cases;
}

// A tool that visitors see only as a qnTool.
class AbstractTool : public cadcam::qnTool
{
public:
    // The tool, its holder and its arbor are all set up in the same units.
    AbstractTool() : cadcam::qnTool(kMm), m_holder(kMm), m_arbor(kMm) {}
    // Does nothing, so the fixed lengths below hold after any scaling.
    void Scale(const Units&, const double&) override {}
    const cadcam::qnHolderDefinition<double>& GetHolder() const override { return m_holder; }
    const cadcam::qnArborDefinition<double>& GetArbor() const override { return m_arbor; }
    // Equal to the overall length and twice the flute length, so the three values are consistent
    // with each other.
    double GetShoulderLength() const override { return 30.0; }
    double GetOverallLength() const override { return 30.0; }
    double GetFluteLength() const override { return 15.0; }
    void AcceptBranchVisitor(cadcam::qnToolBranchVisitor& visitor) const override { visitor.Visit(*this); }
    void AcceptVisitor(cadcam::qnToolVisitor& visitor) const override
    {
        // The static type of the argument selects the Visit overload, and the cast names the one
        // for the base class outright.
        visitor.Visit(static_cast<const cadcam::qnTool&>(*this));
    }

private:
    // The getters return references to these members, so such a reference is valid only as long as
    // the tool.
    cadcam::qnHolderDefinition<double> m_holder;
    cadcam::qnArborDefinition<double> m_arbor;
};

// What the approximation creator makes of a tool kind.
enum class Outcome
{
    Kind,      // the kind's own approximation class
    Laser,     // the end mill approximation of a substitute end mill
    Nothing,   // no approximation
    NotVisited // qncadcamException 2020
};

// An aggregate without a constructor: the table fills it by position, so its members must keep
// this order.
struct ToolKindCase
{
    std::string name;
    std::function<ToolPointer()> make;
    // Tells a test whether isKindClass may be called: the rows for Kind and Laser supply it, while
    // those for Nothing and NotVisited leave it empty.
    Outcome outcome;
    // For Outcome::Kind: whether the approximation is of the kind's class.
    std::function<bool(const cadcam::qnRevolvedToolApproximation<double>&)> isKindClass;
};

// One tool of every kind of the tool visitor, in slot order.
inline std::vector<ToolKindCase> AllToolKinds()
{
    using namespace cadcam;
    // The wire and laser rows differ only in the last constructor argument, which decides between
    // no approximation and an end mill one. The typed kinds come from the shared list macro, which
    // applies the local macro to tool and approximation names; its text ends in a comma so that
    // the expansions join into the list. The class checks use dynamic_cast, so an approximation
    // derived from the expected class passes too.
    std::vector<ToolKindCase> cases = {
        {"optic diamond tool", [] { return Own(new qnOpticDiamondTool()); }, Outcome::NotVisited, {}},
        {"generic tool", [] { return Own(new qnGenericTool()); }, Outcome::NotVisited, {}},
        {"diamond turning tool", [] { return Own(new qnDiamondTurningTool()); }, Outcome::NotVisited, {}},
        {"groove turning tool", [] { return Own(new qnGrooveTurningTool()); }, Outcome::NotVisited, {}},
        {"hexagonal turning tool", [] { return Own(new qnHexagonalTurningTool()); }, Outcome::NotVisited, {}},
        {"octagonal turning tool", [] { return Own(new qnOctagonalTurningTool()); }, Outcome::NotVisited, {}},
        {"round turning tool", [] { return Own(new qnRoundTurningTool()); }, Outcome::NotVisited, {}},
        {"pentagonal turning tool",
         [] { return Own(new qnPentagonalTurningTool()); },
         Outcome::NotVisited,
         {}},
        {"square turning tool", [] { return Own(new qnSquareTurningTool()); }, Outcome::NotVisited, {}},
        {"parallelogram turning tool",
         [] { return Own(new qnParallelogramTurningTool()); },
         Outcome::NotVisited,
         {}},
        {"triangle turning tool", [] { return Own(new qnTriangleTurningTool()); }, Outcome::NotVisited, {}},
        {"chain saw", [] { return Own(new qnChainSawTool()); }, Outcome::Nothing, {}},
        {"generic sawing tool", [] { return Own(new qnGenericSawingTool()); }, Outcome::Nothing, {}},
        {"wire", [] { return Own(new qnWireTool(6.0f, 40.0f, kMm, true)); }, Outcome::Nothing, {}},
        {"laser", [] { return Own(new qnWireTool(6.0f, 40.0f, kMm, false)); }, Outcome::Laser,
         [](const qnRevolvedToolApproximation<double>& a)
         { return dynamic_cast<const qnEndMillApproximation<double>*>(&a) != nullptr; }},
        {"generic extruded tool", [] { return Own(new qnGenericExtrudedTool()); }, Outcome::Nothing, {}},
        {"generic revolved tool", [] { return Own(new qnGenericRevolvedTool(MakeGenericRevolved())); },
         Outcome::Kind,
         [](const qnRevolvedToolApproximation<double>& a)
         { return dynamic_cast<const qnGenericRevolvedApproximation<double>*>(&a) != nullptr; }},
#define QN_TYPED_KIND_CASE(Tool, Approximation)                                                              \
    {#Tool, [] { return Own(new Tool()); }, Outcome::Kind,                                                   \
     [](const qnRevolvedToolApproximation<double>& a)                                                        \
     { return dynamic_cast<const Approximation<double>*>(&a) != nullptr; }},
        QN_TYPED_REVOLVED_TOOL_KINDS(QN_TYPED_KIND_CASE)
#undef QN_TYPED_KIND_CASE
            {"abstract tool", [] { return Own(new AbstractTool()); }, Outcome::Nothing, {}},
    };
    return cases;
}
} // namespace approxtest
