#pragma once
// Turns one tool into one mesh of the elements an element mask selects (1
// cutting part, 2 shaft, 4 arbor, 8 holder), each within a chord tolerance
// and moved inward by an offset (negative grows the tool). A tool accepts the
// dispatcher as its branch visitor; the visit makes the creator of the tool's
// family, replacing the one held before only when it succeeds. Wire tools are
// meshed as an end mill (end flag set) or a sphere mill (flag clear) of the
// wire's diameter and length without holder and arbor. The abstract tool
// throws "Abstract class passed in ToolMeshCreator"; CreateMesh before any
// visit throws "Accessing QN_NULL pointer".
#include "toolapprox/qnToolMeshBase.h"

#include <tools/qnToolVisitor.h>

namespace cadcam
{
template <typename T> class qnToolMeshCreator;

template <> class qnToolMeshCreator<double> : public qnToolBranchVisitor
{
public:
    using MeshPointer = qnToolMeshBase<double>::MeshPointer;
    using CreatorPointer = misc::qnAutoPointer<qnToolMeshBase<double>>;

    // The extension lengthens a saw blade; the engine passes 0.
    qnToolMeshCreator(double tolerance, double offset, int elementMask, double extension);
    ~qnToolMeshCreator() override;

    using qnToolBranchVisitor::Visit;
    void Visit(const qnOpticDiamondTool& tool) override;
    void Visit(const qnGenericTool& tool) override;
    void Visit(const qnSawingTool& tool) override;
    void Visit(const qnWireTool& tool) override;
    void Visit(const qnExtrudedTool& tool) override;
    void Visit(const qnRevolvedTool& tool) override;
    void Visit(const qnTool& tool) override;

    MeshPointer CreateMesh(bool reverse);
    // Empty until a tool was visited.
    const CreatorPointer& GetCreator() const { return m_creator; }
    // The held creator's flag; true when none is held.
    bool IsOffsetApplied() const;

private:
    double m_tolerance;
    double m_offset;
    int m_elementMask;
    double m_extension;
    CreatorPointer m_creator;
};
} // namespace cadcam
