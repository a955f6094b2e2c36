#pragma once
// A triangle soup in which every triangle carries its own offset: the input
// of the mesh offsetter and the payload of the offsetted-mesh stock. The box
// holds every triangle grown by its offset; it is empty until a mesh is
// added, and reading it then throws misc::qnException "There are empty input
// mesh and so bbox is uninitialized". All meshes added share one unit
// system; another throws "Can`t use meshes with different units type".
#include <cadcam/qnBoundingBox.h>
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
template <typename T> class qnTMesh;

struct qnGeometryRecords;

template <typename T> class qnTFractedMesh
{
    friend struct qnGeometryRecords;

public:
    struct FractedTriangle
    {
        qnTPoint3d<T> corners[3];
        T offset;
        std::int32_t tag;
    };

    void AddMesh(const misc::qnAutoPointer<qnTMesh<T>>& mesh, T offset, std::int32_t tag);
    const qn3dBoundingBox<T>& GetBoundingBox() const;

    const std::vector<FractedTriangle>& GetTriangles() const { return m_triangles; }
    T GetPrecision() const { return m_precision; }
    void SetPrecision(T precision) { m_precision = precision; }
    std::int32_t GetUnits() const { return m_units; }

private:
    std::vector<FractedTriangle> m_triangles;
    qn3dBoundingBox<T> m_box;
    T m_precision = T(0);
    T m_reserved = T(0);
    std::int32_t m_units = 1;
};

extern template class qnTFractedMesh<float>;
} // namespace cadcam
