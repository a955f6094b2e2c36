/*
 * Wraps a triangle mesh as a solid definition, answering size questions from the mesh's bounding
 * box. Units are handed to the base class at construction.
 */
#include "tools/qnMeshSolidDefinition.h"

namespace cadcam
{
template <typename T>
qnMeshSolidDefinition<T>::qnMeshSolidDefinition(const qnTMesh<T>& mesh)
    : qnSolidDefinition<T>(mesh.GetUnits()), m_mesh(new qnTMesh<T>(mesh))
{
}

// The pointer is dereferenced for the units before anything is stored, so it has to refer to a
// mesh.
template <typename T>
qnMeshSolidDefinition<T>::qnMeshSolidDefinition(const MeshPointer& mesh)
    : qnSolidDefinition<T>((*mesh).GetUnits()), m_mesh(mesh)
{
}

template <typename T>
qnMeshSolidDefinition<T>::qnMeshSolidDefinition(Units units)
    : qnSolidDefinition<T>(units), m_mesh(new qnTMesh<T>(units))
{
}

template <typename T> void qnMeshSolidDefinition<T>::Scale(const Units& newUnits, const double& factor)
{
    // The factor itself is not passed on, only whether it is exactly 1.0: 25.4 gives false.
    m_mesh->ChangeUnits(newUnits, factor == 1.0);
}

template <typename T> T qnMeshSolidDefinition<T>::GetHeight() const
{
    // The height is the z extent, so the box must be initialised before subtracting.
    const qn3dBoundingBox<T>& box = m_mesh->GetBoundingBox();
    box.CheckInitialized();
    return box.max.z - box.min.z;
}

template <typename T> qn2dBoundingBox<T> qnMeshSolidDefinition<T>::GetPlanarBoundingBox() const
{
    const qn3dBoundingBox<T>& box = m_mesh->GetBoundingBox();
    // Corner-wise construction would turn the empty sentinel box into the whole plane.
    if (!box.IsInitialized())
        return qn2dBoundingBox<T>();
    // Projects along y: corners (0, 0, 0) and (10, 20, 30) give (0, 0) and (10, 30).
    return qn2dBoundingBox<T>(qnTPoint2d<T>(box.min.x, box.min.z), qnTPoint2d<T>(box.max.x, box.max.z));
}

template <typename T> qn3dBoundingBox<T> qnMeshSolidDefinition<T>::GetBoundingBox3d() const
{
    return m_mesh->GetBoundingBox();
}

template class qnMeshSolidDefinition<double>;
} // namespace cadcam
