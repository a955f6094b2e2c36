#pragma once
// The mesh of an extruded (turning) tool: the cutting part, the arbor and the
// holder of the generic extruded tool, each meshed by the part mesh creator
// in its solid's own frame and units and merged as it comes (a part in other
// units than the tool fails at the merge). A typed turning insert is meshed
// as the generic extruded tool it converts to. There is no shaft. The tool is
// visited when CreateMesh runs; any other kind throws misc::qnException
// "cadcam::qnExtrudedToolMeshCreator<double>::Default: qnExtrudedToolMeshCreator: unexpected tool".
#include "toolapprox/qnToolMeshBase.h"
#include "toolapprox/qnTypedToolKinds.h"

#include <tools/qnToolVisitor.h>

namespace cadcam
{
template <typename T> class qnToolPartDefinition;

template <typename T> class qnExtrudedToolMeshCreator;

template <> class qnExtrudedToolMeshCreator<double> : public qnToolVisitor, public qnToolMeshBase<double>
{
public:
    qnExtrudedToolMeshCreator(const qnExtrudedTool& tool, double tolerance, double offset, int elementMask,
                              const qnToolMeshAuxiliaryPointer& auxiliary);
    ~qnExtrudedToolMeshCreator() override;

    using qnToolVisitor::Visit;
#define QN_DECLARE_TURNING_VISIT(Tool) void Visit(const Tool& tool) override;
    QN_TURNING_TOOL_KINDS(QN_DECLARE_TURNING_VISIT)
#undef QN_DECLARE_TURNING_VISIT
    void Visit(const qnGenericExtrudedTool& tool) override;
    void Default(const qnTool& tool) override;

    // The flag is not used.
    MeshPointer CreateMesh(bool reverse) override;

private:
    void MeshPart(const qnToolPartDefinition<double>& part);

    double m_offset;
    double m_tolerance;
    const qnExtrudedTool& m_tool;
    MeshPointer m_result;
    int m_elementMask;
    qnToolMeshAuxiliaryPointer m_auxiliary;
};
} // namespace cadcam
