/*
 * Meshes a generic tool made of lists of placed parts: the visit picks the lists by the element
 * mask, and every part in them is meshed, moved by its own matrix and merged into m_result.
 * CreateMesh sets up m_result before the visit, because the parts are added to it during the
 * visit.
 */
#include "toolapprox/qnGenericToolMeshCreator.h"

#include "toolapprox/qnToolPartMeshCreator.h"

#include <tools/qnToolMeshHelpers.h>

namespace cadcam
{
qnGenericToolMeshCreator<double>::qnGenericToolMeshCreator(const qnGenericTool& tool, double tolerance,
                                                           double offset, int elementMask,
                                                           const qnToolMeshAuxiliaryPointer& auxiliary)
    : m_offset(offset), m_tolerance(tolerance), m_tool(tool), m_elementMask(elementMask),
      m_auxiliary(auxiliary)
{
}

qnGenericToolMeshCreator<double>::~qnGenericToolMeshCreator() = default;

qnGenericToolMeshCreator<double>::MeshPointer qnGenericToolMeshCreator<double>::CreateMesh(bool)
{
    m_result = MeshPointer(new qnTMesh<double>(m_tool.GetUnits()));
    m_tool.AcceptVisitor(*this);
    return m_result;
}

void qnGenericToolMeshCreator<double>::Visit(const qnGenericTool& tool)
{
    // The lists are numbered, not named: first is the holder, second the arbor, third the shaft
    // and fourth the cutting part.
    if ((m_elementMask & qnMeshArbor) != 0)
        MeshParts(tool.GetSecondPartsList());
    if ((m_elementMask & qnMeshHolder) != 0)
        MeshParts(tool.GetFirstPartsList());
    if ((m_elementMask & qnMeshCuttingPart) != 0)
        MeshParts(tool.GetFourthPartsList());
    if ((m_elementMask & qnMeshShaft) != 0)
        MeshParts(tool.GetThirdPartsList());
}

void qnGenericToolMeshCreator<double>::MeshParts(const qnGenericTool::PartsList& parts)
{
    for (const qnGenericTool::PartElement& placed : parts)
    {
        const qnToolPartDefinition<double>& part = *placed.first;
        const qnHomogeneousMatrix<double>& placement = *placed.second;
        bool offsetApplied = false;
        const MeshPointer mesh =
            MeshToolPartSolid(part.GetSolidDefinition(), m_offset, m_tolerance, m_auxiliary, offsetApplied);
        // The part is meshed in its own coordinates, so it has to be moved before the merge;
        // afterwards its triangles are mixed with those of other parts.
        TransformMesh(*mesh, placement);
        if (mesh->GetNumberOfTriangles() > 0)
            m_result->Merge(*mesh);
        SetOffsetApplied(offsetApplied);
    }
}
} // namespace cadcam
