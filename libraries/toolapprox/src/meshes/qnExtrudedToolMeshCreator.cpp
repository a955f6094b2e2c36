/*
 * Meshes an extruded tool by visiting it and merging the solids of the parts chosen by the element
 * mask into one mesh. CreateMesh starts an empty m_result and lets the tool call back the matching
 * Visit; typed tools are converted to the generic form first, so a single overload does the
 * meshing. Parts are merged as they come, without a placement matrix.
 */
#include "toolapprox/qnExtrudedToolMeshCreator.h"

#include "toolapprox/qnToolPartMeshCreator.h"

#include <tools/qnExtrudedTool.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedToGenericExtrudedConverter.h>

#include <misc/qnException.h>

namespace cadcam
{
qnExtrudedToolMeshCreator<double>::qnExtrudedToolMeshCreator(const qnExtrudedTool& tool, double tolerance,
                                                             double offset, int elementMask,
                                                             const qnToolMeshAuxiliaryPointer& auxiliary)
    : m_offset(offset), m_tolerance(tolerance), m_tool(tool), m_elementMask(elementMask),
      m_auxiliary(auxiliary)
{
}

qnExtrudedToolMeshCreator<double>::~qnExtrudedToolMeshCreator() = default;

qnExtrudedToolMeshCreator<double>::MeshPointer qnExtrudedToolMeshCreator<double>::CreateMesh(bool)
{
    // Set before the visit, since MeshPart merges into it; a new mesh each time keeps the result
    // of an earlier call apart.
    m_result = MeshPointer(new qnTMesh<double>(m_tool.GetUnits()));
    m_tool.AcceptVisitor(*this);
    return m_result;
}

// The converted tool is needed only for the length of the inner call, because MeshPart merges its
// results into m_result.
#define QN_DEFINE_TURNING_VISIT(Tool)                                                                        \
    void qnExtrudedToolMeshCreator<double>::Visit(const Tool& tool)                                          \
    {                                                                                                        \
        Visit(*ConvertToGenericExtrudedTool(tool));                                                          \
    }
QN_TURNING_TOOL_KINDS(QN_DEFINE_TURNING_VISIT)
#undef QN_DEFINE_TURNING_VISIT

void qnExtrudedToolMeshCreator<double>::Visit(const qnGenericExtrudedTool& tool)
{
    if ((m_elementMask & qnMeshCuttingPart) != 0)
        MeshPart(tool.GetCuttingPart());
    if ((m_elementMask & qnMeshArbor) != 0)
        MeshPart(tool.GetArbor());
    if ((m_elementMask & qnMeshHolder) != 0)
        MeshPart(tool.GetHolder());
}

void qnExtrudedToolMeshCreator<double>::Default(const qnTool&)
{
    throw misc::qnException(
        0, misc::MakeErrorMessage("cadcam::qnExtrudedToolMeshCreator<double>::Default",
                                  misc::qnstring(L"qnExtrudedToolMeshCreator: unexpected tool")));
}

void qnExtrudedToolMeshCreator<double>::MeshPart(const qnToolPartDefinition<double>& part)
{
    // Starts as false for each part; the flag is passed on even when the part gave no triangles
    // and was not merged.
    bool offsetApplied = false;
    const MeshPointer mesh =
        MeshToolPartSolid(part.GetSolidDefinition(), m_offset, m_tolerance, m_auxiliary, offsetApplied);
    if (mesh->GetNumberOfTriangles() > 0)
        m_result->Merge(*mesh);
    SetOffsetApplied(offsetApplied);
}
} // namespace cadcam
