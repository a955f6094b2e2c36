#pragma once
// The mesh of a revolved tool (the 22 typed kinds and the generic revolved
// tool): the kind's approximation, built with (tolerance, offset) as (chord
// tolerance, profile tolerance), gives the half profile of the selected
// elements; an open profile is closed onto the axis at both ends, revolved
// about z into 10 to 360 meridians and stitched into one surface. Holders and
// arbors given as mesh solids are no part of the profile: they are copied
// unchanged (the offset flag becomes false) and stood on the axis, the arbor
// at the shoulder length (plus the generic tool's shaft bottom), the holder on
// top of the arbor mesh or, without one, of the arbor's solid height.
// Everything but the arbor height is taken from the tool in the constructor;
// CreateMesh is called once. Non-revolved kinds are refused: the generic
// extruded tool with qntoolapproximationException 2176, every other kind
// with "qnRevolvedToolMeshCreator: Not implemented!".
#include "toolapprox/qnToolElementFlags.h"
#include "toolapprox/qnToolMeshBase.h"
#include "toolapprox/qnTypedToolKinds.h"

#include <cadcam/qn3dPolyLine.h>
#include <tools/qnRevolveProfileSrv.h>
#include <tools/qnToolVisitor.h>

namespace cadcam
{
class qnRevolvedTool;
template <typename T> class qnToolPartDefinition;

template <typename T> class qnRevolvedToolMeshCreator;

template <> class qnRevolvedToolMeshCreator<double> : public qnToolVisitor, public qnToolMeshBase<double>
{
public:
    qnRevolvedToolMeshCreator(const qnRevolvedTool& tool, double tolerance, double offset, int elementMask,
                              const qnToolMeshAuxiliaryPointer& auxiliary);
    ~qnRevolvedToolMeshCreator() override;

    using qnToolVisitor::Visit;
    void Visit(const qnGenericExtrudedTool& tool) override;
    void Visit(const qnGenericRevolvedTool& tool) override;
#define QN_DECLARE_TYPED_VISIT(Tool, Approximation) void Visit(const Tool& tool) override;
    QN_TYPED_REVOLVED_TOOL_KINDS(QN_DECLARE_TYPED_VISIT)
#undef QN_DECLARE_TYPED_VISIT
    void Default(const qnTool& tool) override;

    // `reverse` turns the winding of the revolved surface only.
    MeshPointer CreateMesh(bool reverse) override;

    // The half profile in the x-z plane, closed onto the axis.
    const qn3dPolyLine<double>& GetProfile() const
    {
        return *m_profile;
    }
    double GetArborBaseHeight() const
    {
        return m_arborBaseHeight;
    }

private:
    template <typename Approximation, typename Tool> void VisitKind(const Tool& tool);
    MeshPointer MeshPartSolid(const qnToolPartDefinition<double>& part);

    misc::qnAutoPointer<qn3dPolyLine<double>> m_profile;
    const qnRevolvedTool& m_tool;
    double m_offset;
    double m_tolerance;
    qnRevolveProfileSrv<double> m_revolveService;
    qnRevolveProfileSrv<double>::PolyLineList m_meridians;
    // As given; the flags made from it are what the creator reads.
    [[maybe_unused]] int m_elementMask;
    qnToolElementFlags m_flags;
    measures::qnUnitsFactory::Units m_units;
    MeshPointer m_holderMesh;
    MeshPointer m_arborMesh;
    double m_shaftShift = 0.0;
    double m_arborBaseHeight = 0.0;
    qnToolMeshAuxiliaryPointer m_auxiliary;
};
} // namespace cadcam
