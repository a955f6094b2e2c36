/*
 * Turns turning tools with typed insert shapes into a generic tool made of two extruded solids, a
 * cutting part and a holder. ConvertToGenericExtrudedTool sends a visitor through the tool; the
 * overload for the concrete type fills m_result, and GetResult hands it on. The typed overloads
 * share ConvertTypedExtrudedTool, while a tool that is already generic is copied and a type that
 * ends up in Default raises an exception.
 */
#include "tools/qnTypedToGenericExtrudedConverter.h"

#include "tools/qnExtrudedSolidDefinition.h"
#include "tools/qnInsertCuttingContour.h"
#include "tools/qnInsertHolderContour.h"
#include "tools/qnTurningSolidDefinition.h"
#include "tools/qnTypedExtrudedTools.h"

#include <cadcam/qnContourTransformation.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <cmath>

namespace cadcam
{
namespace
{
constexpr double kHolderProfileOffset = 0.005;

// Rotation by 180 degrees about z after a mirror in x for any hand but 0.
qnTMatrix3x3<double> Orientation(int hand)
{
    // The cosine is -1 and the sine is 0 up to rounding, so a point (3, 2) goes to (-3, -2) for
    // hand 0 and to (3, -2) for any other hand. The second matrix has determinant -1 and therefore
    // reverses the sense in which a contour turns.
    const double c = std::cos(180.0 * misc::kDegToRad);
    const double s = std::sin(180.0 * misc::kDegToRad);
    const double mirror = hand != 0 ? -1.0 : 1.0;
    return qnTMatrix3x3<double>{{c * mirror, -s, 0.0, s * mirror, c, 0.0, 0.0, 0.0, 1.0}};
}

qn3dPoint<double> Vector(double x, double y, double z)
{
    return qn3dPoint<double>(qnTPoint3d<double>(x, y, z));
}
} // namespace

TypedToGenericExtrudedConverter::~TypedToGenericExtrudedConverter() = default;

void TypedToGenericExtrudedConverter::Visit(const qnDiamondTurningTool& tool)
{
    m_result = ConvertTypedExtrudedTool(tool);
}
void TypedToGenericExtrudedConverter::Visit(const qnGrooveTurningTool& tool)
{
    m_result = ConvertTypedExtrudedTool(tool);
}
void TypedToGenericExtrudedConverter::Visit(const qnHexagonalTurningTool& tool)
{
    m_result = ConvertTypedExtrudedTool(tool);
}
void TypedToGenericExtrudedConverter::Visit(const qnOctagonalTurningTool& tool)
{
    m_result = ConvertTypedExtrudedTool(tool);
}
void TypedToGenericExtrudedConverter::Visit(const qnRoundTurningTool& tool)
{
    m_result = ConvertTypedExtrudedTool(tool);
}
void TypedToGenericExtrudedConverter::Visit(const qnPentagonalTurningTool& tool)
{
    m_result = ConvertTypedExtrudedTool(tool);
}
void TypedToGenericExtrudedConverter::Visit(const qnSquareTurningTool& tool)
{
    m_result = ConvertTypedExtrudedTool(tool);
}
void TypedToGenericExtrudedConverter::Visit(const qnParallelogramTurningTool& tool)
{
    m_result = ConvertTypedExtrudedTool(tool);
}
void TypedToGenericExtrudedConverter::Visit(const qnTriangleTurningTool& tool)
{
    m_result = ConvertTypedExtrudedTool(tool);
}

void TypedToGenericExtrudedConverter::Visit(const qnGenericExtrudedTool& tool)
{
    // A copy, so the result has its own lifetime, apart from the tool that was visited.
    m_result = ResultPointer(new qnGenericExtrudedTool(tool));
}

void TypedToGenericExtrudedConverter::Default(const qnTool&)
{
    throw misc::qnException(0, misc::MakeErrorMessage("cadcam::TypedToGenericExtrudedConverter::Default",
                                                      misc::qnstring("Unsupported tool type.")));
}

misc::qnAutoPointer<qnGenericExtrudedTool> ConvertToGenericExtrudedTool(const qnTool& tool)
{
    TypedToGenericExtrudedConverter converter;
    tool.AcceptVisitor(converter);
    return converter.GetResult();
}

misc::qnAutoPointer<qnGenericExtrudedTool> ConvertTypedExtrudedTool(const qnTypedExtrudedTool& tool)
{
    const qn2dContour<double> cutting = BuildInsertCuttingContour(tool, false);
    const qn2dContour<double> holderOutline = BuildInsertHolderContour(tool);

    // Hand, height and units are read from the turning type, which the visitor recovers from the
    // general solid definition. The reference below may point into extractor, so extractor has to
    // outlive it.
    qnTurningSolidDefinitionExtractor<double> extractor;
    tool.GetHolder().GetSolidDefinition().AcceptVisitor(extractor);
    const qnTurningSolidDefinition<double>& holder = extractor.GetResult();

    // One matrix serves both contours; turning or mirroring only one of them would move the insert
    // out of its place in the holder.
    const qnTMatrix3x3<double> orientation = Orientation(holder.GetHand());

    qnPlanarProfile cuttingProfile;
    cuttingProfile.contours.push_back(TransformContour(cutting, orientation));
    cuttingProfile.offset = 0.0;
    // The extrusion runs towards negative z, as it does for the holder: a thickness of 4 gives the
    // vector (0, 0, -4).
    const qnCuttingPartDefinition<double> cuttingPart(qnExtrudedSolidDefinition<double>(
        cuttingProfile, Vector(0, 0, -tool.GetThickness()), tool.GetUnits()));

    qnPlanarProfile holderProfile;
    holderProfile.contours.push_back(TransformContour(holderOutline, orientation));
    holderProfile.offset = -kHolderProfileOffset;
    // Height and units both come from the holder definition, so they stay a matching pair even if
    // the tool uses other units; nothing is converted here.
    const qnHolderDefinition<double> holderPart(qnExtrudedSolidDefinition<double>(
        holderProfile, Vector(0, 0, -holder.GetHeight()), holder.GetUnits()));

    return misc::qnAutoPointer<qnGenericExtrudedTool>(
        new qnGenericExtrudedTool(cuttingPart, holderPart, tool.GetUnits()));
}
} // namespace cadcam
