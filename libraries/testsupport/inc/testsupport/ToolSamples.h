/*
 * The code builds a table of named factories, each producing one sample tool on demand. A chosen
 * solid kind and units pass through a part template that yields one holder and one arbor, and the
 * table function makes these first because most factories reuse them. Each factory is a lambda
 * that captures by value, so the table stays usable after the function that filled it has
 * returned. Typed tools read their dimensions from a default-constructed object of the same kind
 * and pass them to the full constructor, while the generic families use literal sizes. Units are
 * only attached to the numbers, which are never converted.
 */
#pragma once
// One tool of every concrete kind, built with the validating constructors in
// the given units around a holder and an arbor of a chosen solid kind, for
// the tests and benches of the tool records. Dimensions are the kinds'
// defaults, so each sample is a valid tool in millimetres and in inches.
#include <cadcam/qnTPoint.h>
#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>
#include <tools/qnArcProfileMills.h>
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
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireTool.h>

#include "testsupport/GeometryBuilders.h"
#include "testsupport/MeshTestSupport.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport
{
using ToolUnits = measures::qnUnitsFactory::Units;

// Picks the solid for the shared holder and arbor. The choice reaches every sample that receives
// either of them, including the extruded, sawing, generic and optic diamond tools; the turning
// inserts and the wire tool do not depend on it.
enum class PartSolid
{
    Revolved,
    Mesh,
    // Uses one fixed shape, so the requested diameter and height have no effect for this kind.
    Extruded
};

// Two closed square contours in the plane y = 1, extruded by (0.5, 0.25, 6).
inline cadcam::qnExtrudedSolidDefinition<double> TwoSquareExtrusion(ToolUnits units)
{
    cadcam::qnPlanarProfile profile;
    profile.contours.push_back(geometry_test::SquareContour(0, 0, 4));
    profile.contours.push_back(geometry_test::SquareContour(6, 0, 2));
    profile.offset = 1.0;
    profile.normal = cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0.0, 0.0, 1.0));
    // The extrusion vector leans by 0.5 in x and 0.25 in y over a rise of 6 in z, so it is not a
    // plain upright prism. The same numbers are used for millimetres and inches.
    return cadcam::qnExtrudedSolidDefinition<double>(
        profile, cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0.5, 0.25, 6.0)), units);
}

// Part must be constructible from all three solid definitions, because every case is compiled for
// each Part whichever solid is requested at run time.
template <typename Part> Part MakeSamplePart(PartSolid solid, double diameter, double height, ToolUnits units)
{
    switch (solid)
    {
    case PartSolid::Mesh:
        // The box is centred on the z axis and stands on z = 0. Diameter 40 and height 40 give
        // corners (-20, -20, 0) and (20, 20, 40), so its vertical edges lie about 28.3 from the
        // axis, further out than the revolved part of the same diameter.
        return Part(cadcam::qnMeshSolidDefinition<double>(mesh_test::BoxMeshOf<double>(
            {-diameter / 2, -diameter / 2, 0}, {diameter / 2, diameter / 2, height}, units)));
    case PartSolid::Extruded:
        // Diameter and height are ignored here, so the holder and the arbor get the same solid.
        return Part(TwoSquareExtrusion(units));
    case PartSolid::Revolved:
    // Sharing the revolved case with default means a part is returned even for a value outside the
    // enumerators.
    default:
        // The profile is a half section with the radius first and the height second, starting and
        // ending on the axis. Diameter 10 and height 50 give (0, 0), (5, 0), (5, 50), (0, 50).
        return Part(cadcam::qnRevolvedSolidDefinition<double>(
            geometry_test::LinesThrough<double>(
                {{0, 0}, {diameter / 2, 0}, {diameter / 2, height}, {0, height}}),
            units));
    }
}

inline cadcam::qnHolderDefinition<double> SampleHolder(PartSolid solid, ToolUnits units)
{
    return MakeSamplePart<cadcam::qnHolderDefinition<double>>(solid, 40, 40, units);
}

inline cadcam::qnArborDefinition<double> SampleArbor(PartSolid solid, ToolUnits units)
{
    return MakeSamplePart<cadcam::qnArborDefinition<double>>(solid, 10, 50, units);
}

// Pairs a label with a deferred construction. Nothing is validated until make is called, so an
// exception from a tool's constructor appears there and not while the list is being built. Each
// call builds a new tool that the caller owns.
struct ToolSample
{
    std::string name;
    std::function<std::unique_ptr<cadcam::qnTool>()> make;
};

// Every concrete kind: the 22 typed revolved tools and the generic revolved
// tool around the chosen holder and arbor, then the nine turning inserts and
// the other families (whose parts are fixed by their kinds).
inline std::vector<ToolSample> AllToolSamples(ToolUnits units, PartSolid solid)
{
    using namespace cadcam;
    using Ext = qnTypedRevolvedTool::qnShoulderDefinitionExtender;
    // The holder and arbor are built at once, unlike the tools, so a failure in either one
    // prevents the whole list from being made.
    const qnHolderDefinition<double> h = SampleHolder(solid, units);
    const qnArborDefinition<double> a = SampleArbor(solid, units);
    // Rebuilds the default tool's shoulder extender with the requested units, keeping its diameter
    // and base length as plain numbers. Passing the default extender straight through would leave
    // the sample's units out of it.
    const auto ext = [units](const qnTypedRevolvedTool& t)
    {
        const Ext& e = t.GetShoulderDefinitionExtender();
        return Ext(e.GetShoulderDiameter(), e.GetShoulderBaseLength(), units);
    };
    std::vector<ToolSample> s;
    // This helper refers to the local vector, so it must only be used before the function returns.
    // Factories must not capture it.
    const auto add = [&s](std::string name, std::function<std::unique_ptr<qnTool>()> make) {
        s.push_back({std::move(name), std::move(make)});
    };
// Expands to the five leading constructor arguments shared by most typed tools, in the order the
// constructors take them. It names h and a directly, so it only works where both are in scope, and
// [=] captures them through the expansion. It is undefined after the last typed mill so that it
// does not leak into including files.
#define QN_SAMPLE_BASE(t) t.GetToolDiameter(), h, t.GetShoulderLength(), t.GetFluteLength(), a
    add("centre drill",
        [=]
        {
            const qnCtrDrill d;
            // The pilot sizes are scaled away from the defaults, by 0.9 and 1.1, so a check on
            // this sample can tell a value that was carried through from one that fell back to its
            // default.
            return std::make_unique<qnCtrDrill>(QN_SAMPLE_BASE(d), d.GetTipAngle(), d.GetShoulderAngle(),
                                                d.GetPilotDiameter() * 0.9, d.GetPilotLength() * 1.1, ext(d),
                                                units);
        });
    add("spot drill",
        [=]
        {
            const qnSpotDrill d;
            return std::make_unique<qnSpotDrill>(QN_SAMPLE_BASE(d), d.GetTipAngle(), ext(d), units);
        });
    add("drill",
        [=]
        {
            const qnDrill d;
            return std::make_unique<qnDrill>(QN_SAMPLE_BASE(d), d.GetTipAngle(), ext(d), units);
        });
    add("right-hand tap",
        [=]
        {
            const qnTapRH d;
            // One thread more than this kind's default, while the left-hand tap adds two to its
            // own.
            return std::make_unique<qnTapRH>(QN_SAMPLE_BASE(d), d.GetCornerRadius(), d.GetCornerRadiusType(),
                                             d.GetTipAngle(), d.GetThreadsNumber() + 1, ext(d), units);
        });
    add("left-hand tap",
        [=]
        {
            const qnTapLH d;
            return std::make_unique<qnTapLH>(QN_SAMPLE_BASE(d), d.GetCornerRadius(), d.GetCornerRadiusType(),
                                             d.GetTipAngle(), d.GetThreadsNumber() + 2, ext(d), units);
        });
    add("reamer",
        [=]
        {
            const qnReamer d;
            return std::make_unique<qnReamer>(QN_SAMPLE_BASE(d), ext(d), units, 0.25);
        });
    add("bore bar",
        [=]
        {
            const qnBoreBar d;
            return std::make_unique<qnBoreBar>(QN_SAMPLE_BASE(d), d.GetCornerRadius(), d.GetTaperAngle(),
                                               d.GetCornerRadiusType(), ext(d), units);
        });
    add("counterbore",
        [=]
        {
            const qnCntrBore d;
            return std::make_unique<qnCntrBore>(QN_SAMPLE_BASE(d), ext(d), units);
        });
    add("countersink",
        [=]
        {
            const qnCSink d;
            return std::make_unique<qnCSink>(QN_SAMPLE_BASE(d), d.GetCornerRadius(), d.GetCornerRadiusType(),
                                             d.GetTipAngle(), ext(d), units);
        });
    add("end mill",
        [=]
        {
            const qnEndMill d;
            return std::make_unique<qnEndMill>(QN_SAMPLE_BASE(d), ext(d), units);
        });
    add("spherical mill",
        [=]
        {
            const qnSpherMill d;
            return std::make_unique<qnSpherMill>(QN_SAMPLE_BASE(d), ext(d), units);
        });
    add("chamfer mill",
        [=]
        {
            const qnChamferMill d;
            return std::make_unique<qnChamferMill>(QN_SAMPLE_BASE(d), d.GetCornerRadius(), d.GetTaperAngle(),
                                                   d.GetOutsideDiameter(), d.GetCornerRadiusType(), ext(d),
                                                   units);
        });
    add("face mill",
        [=]
        {
            const qnFaceMill d;
            // The outside diameter comes before the taper angle, the reverse of the chamfer mill,
            // so argument lists cannot be copied between the two.
            return std::make_unique<qnFaceMill>(QN_SAMPLE_BASE(d), d.GetCornerRadius(),
                                                d.GetOutsideDiameter(), d.GetTaperAngle(),
                                                d.GetCornerRadiusType(), ext(d), units);
        });
    add("slot mill",
        [=]
        {
            const qnSlotMill d;
            // The macro does not fit here, because this constructor takes the shoulder length
            // after the corner radius type instead of before the flute length.
            return std::make_unique<qnSlotMill>(d.GetToolDiameter(), h, d.GetFluteLength(), a,
                                                d.GetCornerRadius(), d.GetCornerRadiusType(),
                                                d.GetShoulderLength(), ext(d), units);
        });
    add("radius mill",
        [=]
        {
            const qnRadMill d;
            return std::make_unique<qnRadMill>(QN_SAMPLE_BASE(d), d.GetCornerRadius(), ext(d), units);
        });
    add("dovetail mill",
        [=]
        {
            const qnDoveMill d;
            return std::make_unique<qnDoveMill>(QN_SAMPLE_BASE(d), d.GetCornerRadius(), d.GetTaperAngle(),
                                                d.GetCornerRadiusType(), ext(d), units);
        });
    add("taper mill",
        [=]
        {
            const qnTaperMill d;
            return std::make_unique<qnTaperMill>(QN_SAMPLE_BASE(d), d.GetCornerRadius(), d.GetTaperAngle(),
                                                 d.GetCornerRadiusType(), ext(d), units);
        });
    add("lollipop mill",
        [=]
        {
            const qnLolMill d;
            return std::make_unique<qnLolMill>(QN_SAMPLE_BASE(d), d.GetOutsideDiameter(), ext(d), units);
        });
    add("bull-nose mill",
        [=]
        {
            const qnBullMill d;
            return std::make_unique<qnBullMill>(QN_SAMPLE_BASE(d), d.GetCornerRadius(), ext(d), units);
        });
    add("barrel mill",
        [=]
        {
            const qnBarrelMill d;
            // The upper diameter goes in front of the shared base arguments.
            return std::make_unique<qnBarrelMill>(d.GetUpperDiameter(), QN_SAMPLE_BASE(d),
                                                  d.GetCornerRadius(), d.GetProfileRadius(), ext(d), units);
        });
    add("convex-tip mill",
        [=]
        {
            const qnConvexTipMill d;
            return std::make_unique<qnConvexTipMill>(QN_SAMPLE_BASE(d), d.GetCornerRadius(),
                                                     d.GetConvexTipRadius(), d.GetFlatnessRadius(), ext(d),
                                                     units);
        });
    add("advanced barrel mill",
        [=]
        {
            using Mill = qnBarrelAdvancedMill;
            const Mill d;
            const auto flute = d.GetFluteHeightDefinition();
            const auto axial = d.GetAxialPositionDefinition();
            const auto radial = d.GetRadialPositionDefinition();
            // Each of the three definitions is rebuilt from its type and value so that it carries
            // the requested units. The holder and arbor come late in this list and no tool
            // diameter is passed, so the macro cannot be used.
            return std::make_unique<Mill>(
                Mill::FluteHeightDefinition(flute.GetType(), flute.GetValue(), units),
                Mill::AxialPositionDefinition(axial.GetType(), axial.GetValue(), units),
                Mill::RadialPositionDefinition(radial.GetType(), radial.GetValue(), units),
                d.GetCornerRadiusType(), d.GetCornerRadius(), d.GetShoulderLength(), d.GetProfileRadius(), h,
                a, ext(d), units);
        });
#undef QN_SAMPLE_BASE
    add("generic revolved tool",
        [=]
        {
            qnToolShaft::PartList parts;
            // The cutting part has radius 5 and height 20, the non-cutting one radius 3 and height
            // 10. Both profiles start at height 0 in their own coordinates, and no placement is
            // given, unlike the generic tool below.
            parts.emplace_back(new qnCuttingPartDefinition<double>(qnRevolvedSolidDefinition<double>(
                geometry_test::LinesThrough<double>({{0, 0}, {5, 0}, {5, 20}, {0, 20}}), units)));
            parts.emplace_back(new qnNonCuttingPartDefinition<double>(qnRevolvedSolidDefinition<double>(
                geometry_test::LinesThrough<double>({{0, 0}, {3, 0}, {3, 10}, {0, 10}}), units)));
            return std::make_unique<qnGenericRevolvedTool>(h, a, parts, units);
        });

    // The insert type is a bare int, so the compiler cannot catch a mismatch between holder and
    // insert; the samples below pass 0 to 8 in order. The insert constructors take no units
    // argument, so the requested units enter only through this holder.
    const auto turningHolder = [units](int insertType) { return MakeTurningHolder(insertType, units); };
    add("triangle insert",
        [=]
        {
            const qnTriangleTurningTool d;
            // The thickness is 1.5 times the default, the only insert dimension here that departs
            // from it.
            return std::make_unique<qnTriangleTurningTool>(turningHolder(0), d.GetThickness() * 1.5,
                                                           d.GetClearanceAngle(), d.GetCornerRadius(),
                                                           d.GetInscribedCircleDiameter());
        });
    add("diamond insert",
        [=]
        {
            const qnDiamondTurningTool d;
            return std::make_unique<qnDiamondTurningTool>(turningHolder(1), d.GetThickness(),
                                                          d.GetClearanceAngle(), d.GetCornerRadius(),
                                                          d.GetInscribedCircleDiameter(), d.GetFormAngle());
        });
    add("parallelogram insert",
        [=]
        {
            const qnParallelogramTurningTool d;
            return std::make_unique<qnParallelogramTurningTool>(
                turningHolder(2), d.GetThickness(), d.GetClearanceAngle(), d.GetCornerRadius(),
                d.GetFormAngle(), d.GetWidth(), d.GetCuttingEdgeDistance());
        });
    add("square insert",
        [=]
        {
            const qnSquareTurningTool d;
            return std::make_unique<qnSquareTurningTool>(turningHolder(3), d.GetThickness(),
                                                         d.GetClearanceAngle(), d.GetCornerRadius(),
                                                         d.GetInscribedCircleDiameter());
        });
    add("octagonal insert",
        [=]
        {
            const qnOctagonalTurningTool d;
            return std::make_unique<qnOctagonalTurningTool>(turningHolder(4), d.GetThickness(),
                                                            d.GetClearanceAngle(), d.GetCornerRadius(),
                                                            d.GetInscribedCircleDiameter());
        });
    add("pentagonal insert",
        [=]
        {
            const qnPentagonalTurningTool d;
            return std::make_unique<qnPentagonalTurningTool>(turningHolder(5), d.GetThickness(),
                                                             d.GetClearanceAngle(), d.GetCornerRadius(),
                                                             d.GetInscribedCircleDiameter());
        });
    add("round insert",
        [=]
        {
            const qnRoundTurningTool d;
            return std::make_unique<qnRoundTurningTool>(turningHolder(6), d.GetThickness(),
                                                        d.GetClearanceAngle(), d.GetDiameter());
        });
    add("hexagonal insert",
        [=]
        {
            const qnHexagonalTurningTool d;
            return std::make_unique<qnHexagonalTurningTool>(turningHolder(7), d.GetThickness(),
                                                            d.GetClearanceAngle(), d.GetCornerRadius(),
                                                            d.GetInscribedCircleDiameter());
        });
    add("groove insert",
        [=]
        {
            const qnGrooveTurningTool d;
            return std::make_unique<qnGrooveTurningTool>(
                turningHolder(8), d.GetThickness(), d.GetGrooveType(), d.GetCornerRadius(), d.GetASize(),
                d.GetBSize(), d.GetCSize(), d.GetDSize(), d.GetAngleE());
        });
    add("generic extruded tool",
        [=]
        {
            // The arbor comes before the holder here, the reverse of the generic revolved tool.
            // The cutting part is the two-square extrusion whatever solid was chosen.
            return std::make_unique<qnGenericExtrudedTool>(
                qnCuttingPartDefinition<double>(TwoSquareExtrusion(units)), a, h, units);
        });
    // Both float literals are exact in binary, so widening them to double for a comparison adds no
    // rounding error.
    add("wire tool", [=] { return std::make_unique<qnWireTool>(0.25f, 120.5f, units, false); });
    add("generic sawing tool", [=] { return std::make_unique<qnGenericSawingTool>(h, 3.5, units); });
    add("chain saw", [=]
        { return std::make_unique<qnChainSawTool>(h, 15.0, 1, 0, 90.0, 4.0, 450.0, 250.0, 70.0, units); });
    add("generic tool",
        [=]
        {
            using Parts = qnGenericTool::PartsList;
            // Wraps a newly allocated part together with its own matrix, so moving one part leaves
            // the others where they are.
            const auto placed = [](qnToolPartDefinition<double>* part, double dz)
            {
                // Only element (2, 3), the shift along z, is set; the other elements stay as the
                // default constructor leaves them.
                qnGenericTool::MatrixPointer matrix(new qnHomogeneousMatrix<double>());
                (*matrix)(2, 3) = dz;
                return qnGenericTool::PartElement(qnGenericTool::PartPointer(part), matrix);
            };
            // Takes a diameter, not a radius: cylinder(8, 10) gives a profile of radius 4 and
            // height 10.
            const auto cylinder = [units](double d, double height)
            {
                return qnRevolvedSolidDefinition<double>(
                    geometry_test::LinesThrough<double>({{0, 0}, {d / 2, 0}, {d / 2, height}, {0, height}}),
                    units);
            };
            // With the revolved or mesh solids the arbor spans z from 30 to 80 and the holder
            // starts at 70, so the arbor reaches 10 into it. The extruded solid has a fixed height
            // of its own, so these spans do not apply to it.
            Parts holders{placed(new qnHolderDefinition<double>(h), 70)};
            Parts arbors{placed(new qnArborDefinition<double>(a), 30)};
            // The two cutting parts stack without a gap, from 0 to 10 and from 10 to 15, and the
            // non-cutting part continues from 15 to 30, where the arbor begins.
            Parts cutting{placed(new qnCuttingPartDefinition<double>(cylinder(8, 10)), 0),
                          placed(new qnCuttingPartDefinition<double>(cylinder(6, 5)), 10)};
            Parts nonCutting{placed(new qnNonCuttingPartDefinition<double>(cylinder(4, 15)), 15)};
            // The non-cutting list goes before the cutting one, opposite to their declarations
            // above. All four lists have the same type, so a swap would still compile.
            return std::make_unique<qnGenericTool>(holders, arbors, nonCutting, cutting, units);
        });
    add("optic diamond tool",
        [=] {
            return std::make_unique<qnOpticDiamondTool>(h, a, 0.4, 55.0, 1, 20.0, -10.0, 1, 5.0, 2.5, 1.5,
                                                        units);
        });
    return s;
}
} // namespace testsupport
