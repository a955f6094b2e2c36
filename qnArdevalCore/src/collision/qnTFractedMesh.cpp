/*
 * Merges the triangles of several meshes into one list, each triangle tagged with its mesh's
 * offset and tag, and grows a single box around them. GetBoundingBox works only once AddMesh has
 * met a mesh whose own box is initialized.
 */
#include <qnArdevalCore/collision/qnTFractedMesh.h>

#include <mesh/qnTMesh.h>

#include <misc/qnException.h>

namespace cadcam
{
template <typename T>
void qnTFractedMesh<T>::AddMesh(const misc::qnAutoPointer<qnTMesh<T>>& mesh, T offset, std::int32_t tag)
{
    const std::int32_t units = static_cast<std::int32_t>(mesh->GetUnits());
    // While no triangle is stored, the incoming mesh sets the unit; after that a mismatch throws
    // before the box or list changes.
    if (m_triangles.empty())
        m_units = units;
    else if (units != m_units)
        throw misc::qnException(0, L"Can`t use meshes with different units type");
    const qn3dBoundingBox<T>& box = mesh->GetBoundingBox();
    if (box.IsInitialized())
    {
        // The box grows by the offset on both sides: 0..10 with offset 2 becomes -2..12.
        m_box.AddPoint(box.max + qnTPoint3d<T>(offset, offset, offset));
        m_box.AddPoint(box.min - qnTPoint3d<T>(offset, offset, offset));
    }
    const auto& points = mesh->GetPoints();
    for (const auto& triangle : mesh->GetTriangles())
    {
        FractedTriangle t;
        // Corners are copied by value, so the triangles do not depend on the mesh afterwards.
        for (int k = 0; k < 3; ++k)
            t.corners[k] = points[triangle.indices[k]];
        t.offset = offset;
        t.tag = tag;
        m_triangles.push_back(t);
    }
}

template <typename T> const qn3dBoundingBox<T>& qnTFractedMesh<T>::GetBoundingBox() const
{
    // Max at -kEmpty together with min at kEmpty marks a box that no point has entered.
    const T e = qn3dBoundingBox<T>::kEmpty;
    if (m_box.max.x == -e && m_box.max.y == -e && m_box.max.z == -e && m_box.min.x == e && m_box.min.y == e &&
        m_box.min.z == e)
        throw misc::qnException(0, L"There are empty input mesh and so bbox is uninitialized");
    return m_box;
}

template class qnTFractedMesh<float>;
} // namespace cadcam
