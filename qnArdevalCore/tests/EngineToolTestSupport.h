/*
 * Builds small tools of known size from rectangles, arcs and plain numbers, so that a test can
 * work out the expected geometry by hand. The builders stack: the profile functions give a solid,
 * PartOf turns a solid into a part of a chosen kind, and the tool makers combine parts or holders
 * and arbors into a tool behind a base-class pointer. Nothing is shared between calls, so they may
 * run in any order. Numbers are never converted between units; a unit argument only says how to
 * read them.
 */
#pragma once
// Shared pieces of the engine-tool tests: holders, arbors and revolved parts
// from rectangles, placements, generic tools of given parts, one tool of
// every family of the tool library, and the error text of a call.
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <testsupport/GeometryBuilders.h>

#include <tools/qnChainSawTool.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnGenericSawingTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnOpticDiamondTool.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnToolPartBuilders.h>
#include <tools/qnToolShaft.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnTypedToGenericExtrudedConverter.h>
#include <tools/qnWireSolidDefinition.h>
#include <tools/qnWireTool.h>

#include <mesh/qnTMesh.h>

#include <misc/qnException.h>

#include <functional>
#include <string>
#include <vector>

namespace enginetooltest
{
using Units = measures::qnUnitsFactory::Units;
constexpr Units kMm = measures::qnUnitsFactory::Millimeters;
constexpr Units kInch = measures::qnUnitsFactory::Inches;
using ToolPointer = misc::qnAutoPointer<cadcam::qnTool>;
using GenericPointer = misc::qnAutoPointer<cadcam::qnGenericTool>;
using PartsList = cadcam::qnGenericTool::PartsList;
using PartPointer = cadcam::qnGenericTool::PartPointer;
using MatrixPointer = cadcam::qnGenericTool::MatrixPointer;
using Matrix = cadcam::qnHomogeneousMatrix<double>;

// The message of the misc::qnException the call throws; "" when it returns.
template <typename F> std::string ErrorText(F&& call)
{
    // Only misc::qnException is caught here; an exception of another type passes through to the
    // test.
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage().ToStdString();
    }
    // An exception whose own message is empty gives this same result, so the two cases can't be
    // told apart.
    return std::string();
}

// Takes a diameter, where Cylinder and BallEnd take a radius. The default sizes are plain numbers,
// so Holder(40, 40, kInch) asks for 40 inches.
inline cadcam::qnHolderDefinition<double> Holder(double diameter = 40.0, double height = 40.0,
                                                 Units units = kMm)
{
    cadcam::qnHolderDefinition<double> holder(units);
    cadcam::MakeCylinderHolder(holder, diameter, height, units);
    return holder;
}

inline cadcam::qnArborDefinition<double> Arbor(double diameter = 10.0, double height = 50.0,
                                               Units units = kMm)
{
    cadcam::qnArborDefinition<double> arbor(units);
    cadcam::MakeCylinderArbor(arbor, diameter, height, units);
    return arbor;
}

// The solid of revolution of the rectangle [0, radius] x [bottom, top].
inline cadcam::qnRevolvedSolidDefinition<double> Cylinder(double radius, double bottom, double top,
                                                          Units units = kMm)
{
    // Points are (distance from the axis, height). Cylinder(5, 0, 20) passes (0, 0), (5, 0), (5,
    // 20), (0, 20), so the profile starts and ends on the axis.
    return cadcam::qnRevolvedSolidDefinition<double>(
        geometry_test::LinesThrough({{0, bottom}, {radius, bottom}, {radius, top}, {0, top}}), units);
}

// Part appears only in the body, so it can't be deduced and the caller has to name it. It must be
// constructible from a plain solid definition.
template <typename Part> PartPointer PartOf(const cadcam::qnSolidDefinition<double>& solid)
{
    return PartPointer(new Part(solid));
}

// A ball end of the given radius with its tip at 0, straight up to height.
inline cadcam::qnRevolvedSolidDefinition<double> BallEnd(double radius, double height, Units units = kMm)
{
    cadcam::qn2dContour<double> c;
    // The arc is centred at (0, radius) and starts at 270 degrees, which is the tip (0, 0). A
    // quarter turn takes it to (radius, radius), where the line below begins. With radius 5 and
    // height 20 the contour runs (0, 0), (5, 5), (5, 20).
    c.AddGeometry(geometry_test::MakeArc<double>(0, radius, radius, 270, 90));
    // Height has to be greater than radius, or this line shrinks to a point or runs downwards.
    c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new cadcam::qn2dLine<double>(
        cadcam::qnTPoint2d<double>(radius, radius), cadcam::qnTPoint2d<double>(radius, height))));
    return cadcam::qnRevolvedSolidDefinition<double>(c, units);
}

inline MatrixPointer Translation(double x, double y, double z)
{
    // Only the last column is written; the other entries stay as the default constructor sets
    // them.
    MatrixPointer m(new Matrix());
    (*m)(0, 3) = x;
    (*m)(1, 3) = y;
    (*m)(2, 3) = z;
    return m;
}

// A generic tool with the given numbers of parts of each kind, each a
// cylinder of radius 1 + its index, 10 high, at z = 10 x its element index.
inline GenericPointer MakeGeneric(int flutes, int shafts, int arbors, int holders, Units units = kMm)
{
    // Both arrays use the index order flutes, shafts, arbors, holders, which the choice of part
    // class below depends on.
    PartsList lists[4];
    const int counts[4] = {flutes, shafts, arbors, holders};
    // Runs on across the kinds and is not reset, so each part has its own radius and place.
    // MakeGeneric(2, 1, 0, 1) gives flutes of radius 1 and 2 at z = 0 and 10, a shaft of radius 3
    // at 20 and a holder of radius 4 at 30.
    int element = 0;
    for (int type = 0; type < 4; ++type)
        for (int i = 0; i < counts[type]; ++i, ++element)
        {
            const cadcam::qnRevolvedSolidDefinition<double> solid = Cylinder(1.0 + element, 0.0, 10.0, units);
            PartPointer part = type == 0   ? PartOf<cadcam::qnCuttingPartDefinition<double>>(solid)
                               : type == 1 ? PartOf<cadcam::qnNonCuttingPartDefinition<double>>(solid)
                               : type == 2 ? PartOf<cadcam::qnArborDefinition<double>>(solid)
                                           : PartOf<cadcam::qnHolderDefinition<double>>(solid);
            lists[type].emplace_back(part, Translation(0, 0, 10.0 * element));
        }
    // The constructor takes the lists in the reverse of the index order, holders first and flutes
    // last.
    return GenericPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], units));
}

inline ToolPointer EndMill(Units units = kMm)
{
    // The same unit goes to the holder, the arbor and the mill, so the three agree.
    return ToolPointer(new cadcam::qnEndMill(10, Holder(40, 40, units), 30, 20, Arbor(10, 50, units), units));
}

inline ToolPointer BullMill()
{
    // The extender's 10 and 15 repeat the mill's own first and fourth arguments.
    return ToolPointer(
        new cadcam::qnBullMill(10, Holder(), 30, 15, Arbor(), 2,
                               cadcam::qnTypedRevolvedTool::qnShoulderDefinitionExtender(10, 15, kMm), kMm));
}

inline ToolPointer GenericRevolved()
{
    cadcam::qnToolShaft::PartList parts;
    // These parts carry no placement matrix, unlike those of MakeGeneric, and both profiles start
    // at height 0. The list order, cutting part first, is the only arrangement given.
    parts.emplace_back(new cadcam::qnCuttingPartDefinition<double>(Cylinder(5, 0, 20)));
    parts.emplace_back(new cadcam::qnNonCuttingPartDefinition<double>(Cylinder(3, 0, 10)));
    return ToolPointer(new cadcam::qnGenericRevolvedTool(Holder(), Arbor(), parts, kMm));
}

inline ToolPointer GenericExtruded()
{
    const misc::qnAutoPointer<cadcam::qnGenericExtrudedTool> converted =
        cadcam::ConvertTypedExtrudedTool(cadcam::qnTriangleTurningTool());
    // The returned pointer gets a copy of its own, separate from the converted tool, which is
    // local to this function.
    return ToolPointer(new cadcam::qnGenericExtrudedTool(*converted));
}

struct ToolMaker
{
    std::string name;
    // Builds a new tool on each call, so tests that use the same entry don't share one.
    std::function<ToolPointer()> make;
};

// The nine turning inserts, default-built.
inline std::vector<ToolMaker> TurningInserts()
{
    using namespace cadcam;
    // The lambdas capture nothing, so the list can outlive this call, and no insert is built until
    // its make is called.
    return {
        {"diamond", [] { return ToolPointer(new qnDiamondTurningTool()); }},
        {"groove", [] { return ToolPointer(new qnGrooveTurningTool()); }},
        {"hexagonal", [] { return ToolPointer(new qnHexagonalTurningTool()); }},
        {"octagonal", [] { return ToolPointer(new qnOctagonalTurningTool()); }},
        {"round", [] { return ToolPointer(new qnRoundTurningTool()); }},
        {"pentagonal", [] { return ToolPointer(new qnPentagonalTurningTool()); }},
        {"square", [] { return ToolPointer(new qnSquareTurningTool()); }},
        {"parallelogram", [] { return ToolPointer(new qnParallelogramTurningTool()); }},
        {"triangle", [] { return ToolPointer(new qnTriangleTurningTool()); }},
    };
}
} // namespace enginetooltest

namespace enginetooltest
{
// A mesh of two triangles spanning the box [0, x] x [0, y] x [0, z].
inline misc::qnAutoPointer<cadcam::qnTMesh<double>> BoxMeshOf(double x, double y, double z)
{
    // The origin and one point on each axis are enough to reach every extent. BoxMeshOf(2, 3, 4)
    // has one triangle in the plane z = 0 and one in y = 0, sharing the edge from (0, 0, 0) to (2,
    // 0, 0); the surface is not closed.
    cadcam::qnTMesh<double>::PointVector points{{0, 0, 0}, {x, 0, 0}, {0, y, 0}, {0, 0, z}};
    cadcam::qnTMesh<double>::TriangleVector triangles{{0, 1, 2, {0, 0, -1}}, {0, 1, 3, {0, -1, 0}}};
    return misc::qnAutoPointer<cadcam::qnTMesh<double>>(new cadcam::qnTMesh<double>(points, triangles, kMm));
}
} // namespace enginetooltest

namespace enginetooltest
{
// A tool seen only at the abstract level: both visitors reach their
// any-other-tool slot.
class AbstractTool : public cadcam::qnTool
{
public:
    // Holder and arbor get a unit but no geometry.
    AbstractTool() : cadcam::qnTool(kMm), m_holder(kMm), m_arbor(kMm) {}
    // Does nothing, so the unit and the zero lengths stay the same whatever factor is passed.
    void Scale(const Units&, const double&) override {}
    const cadcam::qnHolderDefinition<double>& GetHolder() const override { return m_holder; }
    const cadcam::qnArborDefinition<double>& GetArbor() const override { return m_arbor; }
    double GetShoulderLength() const override { return 0.0; }
    double GetOverallLength() const override { return 0.0; }
    double GetFluteLength() const override { return 0.0; }
    void AcceptBranchVisitor(cadcam::qnToolBranchVisitor& visitor) const override
    {
        // The cast names the overload for a plain qnTool, so the choice doesn't rest on this
        // class's own type.
        visitor.Visit(static_cast<const cadcam::qnTool&>(*this));
    }
    void AcceptVisitor(cadcam::qnToolVisitor& visitor) const override
    {
        visitor.Visit(static_cast<const cadcam::qnTool&>(*this));
    }

private:
    // Kept as members because the getters return references, which stay valid as long as the tool
    // lives.
    cadcam::qnHolderDefinition<double> m_holder;
    cadcam::qnArborDefinition<double> m_arbor;
};
} // namespace enginetooltest
