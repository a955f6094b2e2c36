#pragma once
// The mesh of an optic diamond tool, from the creator's own copy of the tool:
// a polyhedron cut by ten planes (the tip frame and face planes of
// qnOpticTipGeometry.h) with a conical nose between the two flanks, made of
// 14 corner vertices and one rake and one back point per inner nose angle.
// The rake face (mask bit 1) is the cutting part, the rest of the body (bit 2)
// the shaft; both together close the diamond. Normals are the unit right-hand
// normals of the corner order, all outward. The diamond is in millimetres,
// whatever the tool's units, and neither tolerance nor offset applies to it.
// A holder (bit 8) or arbor (bit 4) given as a mesh solid is placed on top of
// the diamond at the back plane; other solids are not meshed, and the offset
// flag stays false. Planes without one common point, and a nose generator
// parallel to the rake or back plane, throw
// "intersect::qnPlaneIntersector<double>::IntersectThreePlanes: failed".
#include "toolapprox/qnToolMeshBase.h"

#include <tools/qnOpticDiamondTool.h>
#include <tools/qnToolVisitor.h>

#include <vector>

namespace cadcam
{
template <typename T> struct qnHomogeneousMatrix;

template <typename T> class qnOpticDiamondToolMeshCreator;

template <> class qnOpticDiamondToolMeshCreator<double> : public qnToolVisitor, public qnToolMeshBase<double>
{
public:
    qnOpticDiamondToolMeshCreator(const qnOpticDiamondTool& tool, double tolerance, double offset,
                                  int elementMask);
    ~qnOpticDiamondToolMeshCreator() override;

    // The flag is not used.
    MeshPointer CreateMesh(bool reverse) override;

    // The diamond with the triangles of the selected groups.
    MeshPointer CreateDiamondMesh() const;
    // Nose angles in radians, from -a to +a; an odd count of at least 3.
    static std::vector<double> GetNoseAngles(double noseHalfAngleDegrees);

private:
    void PlacePart(const qnToolPartDefinition<double>& part, const qnHomogeneousMatrix<double>& placement,
                   qnTMesh<double>& result) const;

    qnOpticDiamondTool m_tool;
    double m_tolerance;
    double m_offset;
    int m_elementMask;
};
} // namespace cadcam
