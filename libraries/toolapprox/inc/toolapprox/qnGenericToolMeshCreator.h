#pragma once
// The mesh of a generic tool: every placed part of the selected lists (arbor,
// holder, cutting, then shaft parts, each in list order) meshed by the part
// mesh creator, moved by its placement matrix and merged in its solid's
// units. An empty part or matrix pointer throws "Accessing QN_NULL pointer".
// The offset flag is that of the last part meshed (false with none). The
// tool is visited when CreateMesh runs; other kinds throw qncadcamException 2020.
#include "toolapprox/qnToolMeshBase.h"

#include <tools/qnGenericTool.h>
#include <tools/qnToolVisitor.h>

namespace cadcam
{
template <typename T> class qnGenericToolMeshCreator;

template <> class qnGenericToolMeshCreator<double> : public qnToolVisitor, public qnToolMeshBase<double>
{
public:
    qnGenericToolMeshCreator(const qnGenericTool& tool, double tolerance, double offset, int elementMask,
                             const qnToolMeshAuxiliaryPointer& auxiliary);
    ~qnGenericToolMeshCreator() override;

    using qnToolVisitor::Visit;
    void Visit(const qnGenericTool& tool) override;

    // The flag is not used.
    MeshPointer CreateMesh(bool reverse) override;

private:
    void MeshParts(const qnGenericTool::PartsList& parts);

    double m_offset;
    double m_tolerance;
    const qnGenericTool& m_tool;
    MeshPointer m_result;
    int m_elementMask;
    qnToolMeshAuxiliaryPointer m_auxiliary;
};
} // namespace cadcam
