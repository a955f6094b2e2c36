/*
 * Chooses the mesh creator that fits a tool's kind and forwards the work to it. A tool is first
 * passed through its visitor interface, where the matching Visit stores a new creator in
 * m_creator; CreateMesh and IsOffsetApplied then delegate to that object. A visit must therefore
 * come before CreateMesh, which does not test for an empty pointer. A later visit replaces the
 * earlier creator.
 */
#include "toolapprox/qnToolMeshCreator.h"

#include "toolapprox/qnExtrudedToolMeshCreator.h"
#include "toolapprox/qnGenericToolMeshCreator.h"
#include "toolapprox/qnOpticDiamondToolMeshCreator.h"
#include "toolapprox/qnRevolvedToolMeshCreator.h"
#include "toolapprox/qnSawingToolMeshCreator.h"

#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireTool.h>

#include <misc/qnException.h>

namespace cadcam
{
qnToolMeshCreator<double>::qnToolMeshCreator(double tolerance, double offset, int elementMask,
                                             double extension)
    : m_tolerance(tolerance), m_offset(offset), m_elementMask(elementMask), m_extension(extension)
{
}

qnToolMeshCreator<double>::~qnToolMeshCreator()
{
    m_creator.Reset();
}

void qnToolMeshCreator<double>::Visit(const qnOpticDiamondTool& tool)
{
    m_creator =
        CreatorPointer(new qnOpticDiamondToolMeshCreator<double>(tool, m_tolerance, m_offset, m_elementMask));
}

void qnToolMeshCreator<double>::Visit(const qnGenericTool& tool)
{
    m_creator = CreatorPointer(new qnGenericToolMeshCreator<double>(
        tool, m_tolerance, m_offset, m_elementMask, qnToolMeshAuxiliaryPointer()));
}

void qnToolMeshCreator<double>::Visit(const qnSawingTool& tool)
{
    // The extension reaches only this creator; the other kinds are built without it.
    m_creator = CreatorPointer(new qnSawingToolMeshCreator<double>(
        tool, m_tolerance, m_offset, m_elementMask, m_extension, qnToolMeshAuxiliaryPointer()));
}

void qnToolMeshCreator<double>::Visit(const qnWireTool& tool)
{
    // A wire has no creator of its own and is meshed as a revolved tool of the same diameter, an
    // end mill or a spher mill depending on IsWire. The wire length serves for both length
    // arguments.
    const double diameter = tool.GetWireDiameter();
    const double length = tool.GetWireLength();
    const measures::qnUnitsFactory::Units units = tool.GetUnits();
    const qnHolderDefinition<double> holder(units);
    const qnArborDefinition<double> arbor(units);
    // The cast selects the qnRevolvedTool overload, which stores the creator.
    if (tool.IsWire())
        Visit(static_cast<const qnRevolvedTool&>(qnEndMill(diameter, holder, length, length, arbor, units)));
    else
        Visit(
            static_cast<const qnRevolvedTool&>(qnSpherMill(diameter, holder, length, length, arbor, units)));
}

void qnToolMeshCreator<double>::Visit(const qnExtrudedTool& tool)
{
    m_creator = CreatorPointer(new qnExtrudedToolMeshCreator<double>(
        tool, m_tolerance, m_offset, m_elementMask, qnToolMeshAuxiliaryPointer()));
}

void qnToolMeshCreator<double>::Visit(const qnRevolvedTool& tool)
{
    m_creator = CreatorPointer(new qnRevolvedToolMeshCreator<double>(
        tool, m_tolerance, m_offset, m_elementMask, qnToolMeshAuxiliaryPointer()));
}

// Reached by tools that match no other overload.
void qnToolMeshCreator<double>::Visit(const qnTool&)
{
    throw misc::qnException(0, misc::qnstring(L"Abstract class passed in ToolMeshCreator"));
}

qnToolMeshCreator<double>::MeshPointer qnToolMeshCreator<double>::CreateMesh(bool reverse)
{
    return m_creator->CreateMesh(reverse);
}

bool qnToolMeshCreator<double>::IsOffsetApplied() const
{
    // Before any visit there is no creator to ask, and the answer is true.
    return m_creator.IsNull() || m_creator->IsOffsetApplied();
}
} // namespace cadcam
