#pragma once
// Small meshes for tests: an axis-aligned box as twelve triangles (outward
// normals), in millimetres unless told, shared through an auto pointer.
#include <mesh/qnTMesh.h>

#include <misc/qnAutoPointer.h>

namespace mesh_test
{
using MeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;

template <typename T>
misc::qnAutoPointer<cadcam::qnTMesh<T>>
BoxMeshOf(const cadcam::qnTPoint3d<T>& lo, const cadcam::qnTPoint3d<T>& hi,
          measures::qnUnitsFactory::Units units = measures::qnUnitsFactory::Units(1))
{
    using P = cadcam::qnTPoint3d<T>;
    misc::qnAutoPointer<cadcam::qnTMesh<T>> mesh(new cadcam::qnTMesh<T>(units));
    auto& points = mesh->GetPoints();
    for (int k = 0; k < 8; ++k)
        points.push_back(P((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z));
    // Two triangles per face, corners counter-clockwise seen from outside.
    const std::uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const P normals[6] = {P(0, 0, -1), P(0, 0, 1), P(0, -1, 0), P(0, 1, 0), P(-1, 0, 0), P(1, 0, 0)};
    auto& triangles = mesh->GetTriangles();
    for (int f = 0; f < 6; ++f)
    {
        triangles.emplace_back(faces[f][0], faces[f][1], faces[f][2], normals[f]);
        triangles.emplace_back(faces[f][0], faces[f][2], faces[f][3], normals[f]);
    }
    return mesh;
}

inline MeshPointer BoxMesh(const cadcam::qnTPoint3d<float>& lo, const cadcam::qnTPoint3d<float>& hi)
{
    return BoxMeshOf<float>(lo, hi);
}
} // namespace mesh_test
