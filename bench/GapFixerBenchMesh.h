#pragma once
// The gap fixer bench's input: a geodesic sphere of radius 50 mm with
// 200,000 triangles and 20 holes of 2 mm diameter, as a double mesh, built
// once outside the timed regions; and its result's open edges.
#include <testsupport/SphereMeshes.h>

namespace gapfixerbench
{
inline const sphere_test::Mesh& HoledSphere()
{
    static const sphere_test::MeshPointer mesh =
        sphere_test::CutHoles(*sphere_test::GeodesicSphere(50.0, 100), 50.0, 20, 2.0);
    return *mesh;
}

constexpr double kMaximumGap = 3.0;
} // namespace gapfixerbench
