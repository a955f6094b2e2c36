// Corner normals with a crease threshold, on two triangles folded about
// their shared edge, and the triangle records read back.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshcut/qnvCornerNormals.h>

#include <gtest/gtest.h>

#include <cmath>

namespace CornerNormalsTest
{
using namespace Ardeval;

// Two triangles over the edge (0,0,0)-(1,0,0): one in z = 0 towards -y,
// the other towards +y, turned up about the edge so that their normals
// differ by the angle.
qnvOpenMesh Fold(float degrees)
{
    qnvOpenMesh mesh;
    const float a = degrees * 3.14159265f / 180.0f;
    const auto v0 = mesh.add_vertex(qnvOpenMesh::Point(0, 0, 0)), v1 = mesh.add_vertex(qnvOpenMesh::Point(1, 0, 0));
    const auto v2 = mesh.add_vertex(qnvOpenMesh::Point(0, -1, 0));
    const auto v3 = mesh.add_vertex(qnvOpenMesh::Point(0, std::cos(a), std::sin(a)));
    mesh.add_face(v0, v2, v1);
    mesh.add_face(v0, v1, v3);
    return mesh;
}

TEST(CornerNormals, CreaseThreshold)
{
    const struct
    {
        const char* name;
        float degrees;
        bool averaged;
    } cases[] = {{"a box edge uses its own side", 90.0f, false}, {"a 30 degree fold uses both", 30.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvOpenMesh mesh = Fold(c.degrees);
        UpdateCornerNormals(mesh, 0.5f);
        const TriangleWithNormals first = GetTriangleWithNormals(mesh, 0), second = GetTriangleWithNormals(mesh, 1);
        const qnvOpenMesh::Normal n0(first.faceNormal[0], first.faceNormal[1], first.faceNormal[2]);
        const qnvOpenMesh::Normal n1(second.faceNormal[0], second.faceNormal[1], second.faceNormal[2]);
        qnvOpenMesh::Normal both = n0 + n1;
        both.normalize();
        for (int corner = 0; corner < 3; ++corner)
        {
            const qnvOpenMesh::Point p(first.corners[corner][0], first.corners[corner][1], first.corners[corner][2]);
            const qnvOpenMesh::Normal n(first.normals[corner][0], first.normals[corner][1], first.normals[corner][2]);
            // Corners on the shared edge see both faces; the far corner only its own.
            const bool shared = p[1] == 0.0f && p[2] == 0.0f;
            const qnvOpenMesh::Normal expected = shared && c.averaged ? both : n0;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(expected[k], n[k], 1e-5f) << corner;
        }
        EXPECT_NEAR(0.0f, n0[0], 1e-6f);
        EXPECT_NEAR(1.0f, n0[2], 1e-6f);
    }
}
} // namespace CornerNormalsTest
