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
    ToolCase(std::string caseName, std::function<ToolPointer()> maker, double distance = 1.0,
             double outside = 0.0)
        : name(std::move(caseName)), make(std::move(maker)), distanceFactor(distance), outsideFactor(outside)
    {
    }

    std::string name;
    std::function<ToolPointer()> make;
    // The largest distance of profile(t) from profile(0), in units of t.
    double distanceFactor;
    // How far, in units of t, profile(t) may lie outside profile(0).
    double outsideFactor;
    // A joint gap the kind's construction leaves for t > 0.
    std::function<bool(const Geometry& before, const Geometry& after, double t)> gapAllowed;
    // Where the cutting and the non-cutting contours meet, below the flute length.
    double meetBelowFluteLength = 0.0;
    bool typed = true;
};

template <typename Tool> ToolPointer Own(Tool* tool)
{
    return ToolPointer(tool);
}

inline const cadcam::qn2dArc<double>* AsArc(const Geometry& g)
{
    return dynamic_cast<const cadcam::qn2dArc<double>*>(&g);
}

inline cadcam::qnGenericRevolvedTool MakeGenericRevolved(Units units = kMm)
{
    cadcam::qnToolShaft::PartList parts;
    parts.emplace_back(new cadcam::qnCuttingPartDefinition<double>(
        cadcam::qnRevolvedSolidDefinition<double>(LinesThrough({{0, 0}, {5, 0}, {5, 20}, {0, 20}}), units)));
    parts.emplace_back(new cadcam::qnNonCuttingPartDefinition<double>(
        cadcam::qnRevolvedSolidDefinition<double>(LinesThrough({{0, 0}, {3, 0}, {3, 10}, {0, 10}}), units)));
    return cadcam::qnGenericRevolvedTool(CylinderHolder(40, 40, units), CylinderArbor(10, 50, units), parts,
                                         units);
}

// A tool's expected profile: the vertices of both contours, read by the oracle.
struct VertexCase
{
    const char* name;
    std::function<ToolPointer()> make;
    double t;
    std::vector<P2> cutting;
    std::vector<P2> nonCutting;
};

inline void ExpectVertexCases(const std::vector<VertexCase>& cases, double tolerance)
{
    for (const VertexCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ApproximationPointer approximation = Approximate(*c.make(), 0.01, c.t);
        ASSERT_TRUE(approximation);
        ExpectVertices(approximation->GetCuttingPartContour(), c.cutting, tolerance);
        ExpectVertices(approximation->GetNonCuttingPartContour(), c.nonCutting, tolerance);
    }
}

inline std::vector<ToolCase> RevolvedToolCases()
{
    using namespace cadcam;
    std::vector<ToolCase> cases;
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
    add({"lollipop mill Do = D + 1e-6",
         [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 10 + 1e-6, kMm)); }, 1.5});
    add({"lollipop mill with shoulder",
         [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 6, Extender(8, 20, kMm), kMm)); },
         1.5});
    return cases;
}

// A tool that visitors see only as a qnTool.
class AbstractTool : public cadcam::qnTool
{
public:
    AbstractTool() : cadcam::qnTool(kMm), m_holder(kMm), m_arbor(kMm) {}
    void Scale(const Units&, const double&) override {}
    const cadcam::qnHolderDefinition<double>& GetHolder() const override { return m_holder; }
    const cadcam::qnArborDefinition<double>& GetArbor() const override { return m_arbor; }
    double GetShoulderLength() const override { return 30.0; }
    double GetOverallLength() const override { return 30.0; }
    double GetFluteLength() const override { return 15.0; }
    void AcceptBranchVisitor(cadcam::qnToolBranchVisitor& visitor) const override { visitor.Visit(*this); }
    void AcceptVisitor(cadcam::qnToolVisitor& visitor) const override
    {
        visitor.Visit(static_cast<const cadcam::qnTool&>(*this));
    }

private:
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

struct ToolKindCase
{
    std::string name;
    std::function<ToolPointer()> make;
    Outcome outcome;
    // For Outcome::Kind: whether the approximation is of the kind's class.
    std::function<bool(const cadcam::qnRevolvedToolApproximation<double>&)> isKindClass;
};

// One tool of every kind of the tool visitor, in slot order.
inline std::vector<ToolKindCase> AllToolKinds()
{
    using namespace cadcam;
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
        {"generic revolved tool",
         [] { return Own(new qnGenericRevolvedTool(MakeGenericRevolved())); },
         Outcome::NotVisited,
         {}},
#define QN_TYPED_KIND_CASE(Tool, Approximation)                                                              \
    {#Tool, [] { return Own(new Tool()); }, Outcome::NotVisited, {}},
        QN_TYPED_REVOLVED_TOOL_KINDS(QN_TYPED_KIND_CASE)
#undef QN_TYPED_KIND_CASE
            {"abstract tool", [] { return Own(new AbstractTool()); }, Outcome::Nothing, {}},
    };
    const auto built =
        [&cases](const char* name, std::function<bool(const qnRevolvedToolApproximation<double>&)> is)
    {
        for (ToolKindCase& c : cases)
            if (c.name == name)
            {
                c.outcome = Outcome::Kind;
                c.isKindClass = is;
            }
    };
    built("qnEndMill", [](const qnRevolvedToolApproximation<double>& a)
          { return dynamic_cast<const qnEndMillApproximation<double>*>(&a) != nullptr; });
    built("qnBullMill", [](const qnRevolvedToolApproximation<double>& a)
          { return dynamic_cast<const qnBullMillApproximation<double>*>(&a) != nullptr; });
    built("qnLolMill", [](const qnRevolvedToolApproximation<double>& a)
          { return dynamic_cast<const qnLolMillApproximation<double>*>(&a) != nullptr; });
    return cases;
}
} // namespace approxtest
