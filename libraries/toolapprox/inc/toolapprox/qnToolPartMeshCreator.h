#pragma once
// Meshes the solid of one tool part in the part's own frame: a solid
// definition accepts the creator, which then holds the mesh.
// - revolved and wire solids: the profile (a wire's flat or ball-ended
//   profile) moved inward by the offset (OffsetProfile), polygonised within
//   the tolerance and revolved about z; an open profile gets caps where its
//   ends lie off the axis;
// - extruded solids: each closed profile offset inward, extruded between its
//   offset heights and capped; axis type by the extrusion direction, compared
//   exactly: (0, 0, 1) type 0, (1, 0, 0) type 2, any other type 1;
// - mesh solids: copied unchanged, the offset not applied (IsOffsetApplied
//   false);
// - turning solids qncadcamException 2030, any other kind 2177.
// Meshes are in the solid's units. A second visit replaces the mesh.
#include "toolapprox/qnToolMeshBase.h"

#include <cadcam/qn2dContour.h>
#include <mesh/qnContainerMesh.h>
#include <mesh/qnTMesh.h>
#include <tools/qnSolidDefinition.h>

#include <misc/qnAutoPointer.h>

namespace cadcam
{
template <typename T> class qnToolPartMeshCreator;

template <> class qnToolPartMeshCreator<double> : public qnSolidDefinitionVisitorGetter<double>
{
public:
    using Units = measures::qnUnitsFactory::Units;
    using MeshPointer = misc::qnAutoPointer<qnContainerMeshD>;

    // A negative offset grows the part.
    qnToolPartMeshCreator(double offset, double tolerance, const qnToolMeshAuxiliaryPointer& auxiliary);
    ~qnToolPartMeshCreator() override;

    void Visit(const qnWireSolidDefinition<double>& solid) override;
    void Visit(const qnTurningSolidDefinition<double>& solid) override;
    void Visit(const qnMeshSolidDefinition<double>& solid) override;
    void Visit(const qnExtrudedSolidDefinition<double>& solid) override;
    void Visit(const qnRevolvedSolidDefinition<double>& solid) override;
    void Visit(const qnSolidDefinition<double>& solid) override;

    // Empty, in millimetres, until a solid was visited.
    const qnTMesh<double>& GetMesh() const { return m_mesh; }
    bool IsOffsetApplied() const { return m_offsetApplied; }

    // The contour polygonised within the tolerance and revolved about z into
    // 10 to 360 sectors (the revolve service); open profiles are capped at
    // both ends, closed ones are not. A profile of at most one point gives
    // an empty mesh. The axis index places the caps' centres.
    static MeshPointer RevolveProfile(Units units, const qn2dContour<double>& contour, double tolerance,
                                      int axis);
    // Every closed profile offset by the signed distance (positive outward),
    // extruded and capped; the pieces merged in the solid's units.
    static MeshPointer ExtrudeProfiles(const qnExtrudedSolidDefinition<double>& solid, double distance,
                                       double tolerance, int axisType);

private:
    void MeshRevolvedProfile(Units units, const qn2dContour<double>& profile);

    qnTMesh<double> m_mesh;
    double m_offset;
    double m_tolerance;
    bool m_offsetApplied = true;
    qnToolMeshAuxiliaryPointer m_auxiliary;
};

// The solid meshed by a part creator, copied into a new mesh (CopyMesh: the
// solid's units); `offsetApplied` receives the creator's flag.
misc::qnAutoPointer<qnTMesh<double>> MeshToolPartSolid(const qnSolidDefinition<double>& solid, double offset,
                                                       double tolerance,
                                                       const qnToolMeshAuxiliaryPointer& auxiliary,
                                                       bool& offsetApplied);
} // namespace cadcam
