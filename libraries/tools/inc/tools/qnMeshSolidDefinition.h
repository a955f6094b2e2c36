#pragma once
// A tool part body given as a triangle mesh. Copies share the mesh (and the
// optional planar contour) instead of duplicating it.
#include "tools/qnSolidDefinition.h"

#include <mesh/qnTMesh.h>

#include <misc/qnAutoPointer.h>

namespace cadcam
{
template <typename T> class qnMeshSolidDefinition : public qnSolidDefinition<T>
{
public:
    using typename qnSolidDefinition<T>::ContourPointer;
    using typename qnSolidDefinition<T>::Units;
    using MeshPointer = misc::qnAutoPointer<qnTMesh<T>>;

    // Owns a copy of the mesh; units from the mesh.
    explicit qnMeshSolidDefinition(const qnTMesh<T>& mesh);
    // Shares the mesh; an empty pointer throws the null-pointer error.
    explicit qnMeshSolidDefinition(const MeshPointer& mesh);
    // A new empty mesh in these units.
    explicit qnMeshSolidDefinition(Units units);
    qnMeshSolidDefinition(const qnMeshSolidDefinition& other) = default;
    qnMeshSolidDefinition& operator=(const qnMeshSolidDefinition& other) = default;
    ~qnMeshSolidDefinition() override = default;

    // Shares the given mesh.
    void SetMesh(const MeshPointer& mesh) { m_mesh = mesh; }
    const MeshPointer& GetMesh() const { return m_mesh; }

    void Scale(const Units& newUnits, const double& factor) override;
    // "Uninitialized bounding box used" for a mesh without triangles.
    T GetHeight() const override;
    // X across the mesh's X extent, Y across its Z extent; empty for an empty mesh.
    qn2dBoundingBox<T> GetPlanarBoundingBox() const override;
    qn3dBoundingBox<T> GetBoundingBox3d() const override;
    ContourPointer GetPlanarContour() const override { return m_planarContour; }
    void AcceptVisitor(qnSolidDefinitionVisitorGetter<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qnSolidDefinitionVisitorGetter<T>& visitor) const override { visitor.Visit(*this); }

protected:
    // For derived solids that know their outline.
    void SetPlanarContour(const ContourPointer& contour) { m_planarContour = contour; }

private:
    // Declared in this order so that the contour is released before the mesh.
    MeshPointer m_mesh;
    ContourPointer m_planarContour;
};

extern template class qnMeshSolidDefinition<double>;
} // namespace cadcam
