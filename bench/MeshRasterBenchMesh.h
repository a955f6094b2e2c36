#pragma once
// The closed tool mesh of the mesh-raster benches: a torus of 40 mm outer
// diameter (tube 10 mm) under a sphere-capped cylinder of 20 mm diameter and
// 60 mm length, 20,000 triangles with face and averaged vertex normals,
// tilted a little inside an 80 mm cube of 0.1 mm nails.
#include "meshcut/ClosedToolMeshes.h"

#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <qnArdevalMath/Quaternion.h>

#include <array>
#include <cmath>
#include <vector>

namespace meshrasterbench
{
// 801 nails from 0 to 80 mm along every axis.
inline ArdevalUtil::qnFieldCoordinateScaling Axis()
{
    return ArdevalUtil::qnFieldCoordinateScaling(801, 0.1f, 80.0f, 0.0f);
}

inline const Ardeval::qnvOpenMesh& ToolMesh()
{
    static const Ardeval::qnvOpenMesh mesh = [] {
        Ardeval::qnvOpenMesh m;
        closedmeshes::AddTorus(m, 15.0, 5.0, 125, 40, {0.0, 0.0, -25.0});
        closedmeshes::AddCapsule(m, 10.0, 40.0, 100, 25, false, {0.0, 0.0, -8.0});
        closedmeshes::Finish(m);
        return m;
    }();
    return mesh;
}

// About (1, 1, 0) by 0.1 rad, centred in the cube.
inline MATH::Frame<float> Placement()
{
    const float s = std::sin(0.05f) / std::sqrt(2.0f);
    return MATH::Frame<float>(cadcam::qnTPoint3d<float>(40.1f, 39.93f, 38.07f),
                              MATH::Quaternion<float>(std::cos(0.05f), s, s, 0.0f));
}

// The placed triangles of the tool mesh (bench/MeshRasterBench.cpp).
const std::vector<std::array<cadcam::qnTPoint3d<float>, 3>>& PlacedTriangles();
} // namespace meshrasterbench
