/*
 * Assembles a tool from four lists of placed parts: holder, arbor, non-cutting and cutting. The
 * constructor rejects a placement that is not isometric, which lets the length queries add part
 * heights to z positions unscaled. Lengths are measured as spans along z, and Scale rewrites parts
 * and placements together so that they stay in proportion. There is no single holder or arbor, so
 * those two getters throw.
 */
#include "tools/qnGenericTool.h"

#include <misc/qnException.h>

#include <algorithm>
#include <initializer_list>

namespace cadcam
{
namespace
{
using PartsList = qnGenericTool::PartsList;

void CheckPlacements(const PartsList& parts)
{
    for (const qnGenericTool::PartElement& element : parts)
        if (!IsIsometric(*element.second))
            throw misc::qnException(0, "Non isometric matrix passed to qnGenericTool");
}

// Span along z of the placed parts, 0 when there are none.
double AxialExtent(std::initializer_list<const PartsList*> lists)
{
    double low = 1e308;
    double high = -1e308;
    bool any = false;
    for (const PartsList* parts : lists)
        for (const qnGenericTool::PartElement& element : *parts)
        {
            // A part reaches from its z translation up by its height; rotation is not considered.
            // Parts at z = 0 with height 30 and z = 25 with height 20 span 0 to 45, so the overlap
            // is not counted twice.
            const double z = (*element.second)(2, 3);
            const double h = element.first->GetSolidDefinition().GetHeight();
            low = std::min(low, z);
            high = std::max(high, z + h);
            any = true;
        }
    return any ? high - low : 0.0;
}

void ScaleParts(PartsList& parts, const measures::qnUnitsFactory::Units& newUnits, double factor)
{
    for (qnGenericTool::PartElement& element : parts)
    {
        element.first->ChangeUnits(newUnits, factor == 1.0);
        // Placements may be shared within and across tools: each element gets
        // its own moved copy, and the rotation stays a rotation.
        qnHomogeneousMatrix<double> matrix = *element.second;
        // With a factor of 25.4 an offset of 2 along z becomes 50.8. Only the translation is
        // multiplied; scaling the rotation entries would make the matrix fail IsIsometric.
        SetTranslation(matrix, GetTranslation(matrix) * factor);
        element.second = qnGenericTool::MatrixPointer(new qnHomogeneousMatrix<double>(matrix));
    }
}
} // namespace

qnGenericTool::qnGenericTool() : qnTool(measures::qnUnitsFactory::Millimeters) {}

qnGenericTool::qnGenericTool(const PartsList& holderParts, const PartsList& arborParts,
                             const PartsList& nonCuttingParts, const PartsList& cuttingParts, Units units)
    : qnTool(units), m_holderParts(holderParts), m_arborParts(arborParts), m_nonCuttingParts(nonCuttingParts),
      m_cuttingParts(cuttingParts)
{
    CheckPlacements(m_arborParts);
    CheckPlacements(m_holderParts);
    CheckPlacements(m_cuttingParts);
    CheckPlacements(m_nonCuttingParts);
}

qnGenericTool::~qnGenericTool() = default;

void qnGenericTool::Scale(const Units& newUnits, const double& factor)
{
    ScaleParts(m_arborParts, newUnits, factor);
    ScaleParts(m_holderParts, newUnits, factor);
    ScaleParts(m_cuttingParts, newUnits, factor);
    ScaleParts(m_nonCuttingParts, newUnits, factor);
}

const qnHolderDefinition<double>& qnGenericTool::GetHolder() const
{
    throw misc::qnException(0, "GetHolder's result is undefined for a GenericTool.");
}

const qnArborDefinition<double>& qnGenericTool::GetArbor() const
{
    throw misc::qnException(0, "GetArbor's result is undefined for a GenericTool.");
}

double qnGenericTool::GetOverallLength() const
{
    // Holder parts are left out; GetHolderLength measures them by themselves.
    return AxialExtent({&m_arborParts, &m_cuttingParts, &m_nonCuttingParts});
}

double qnGenericTool::GetHolderLength() const
{
    return AxialExtent({&m_holderParts});
}

void qnGenericTool::AcceptBranchVisitor(qnToolBranchVisitor& visitor) const
{
    visitor.Visit(*this);
}

void qnGenericTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}
} // namespace cadcam
