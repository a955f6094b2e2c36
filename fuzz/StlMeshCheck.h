#pragma once
// What every STL read must leave behind: each corner of each triangle is a
// point of the mesh (AddressSanitizer watches the look-up).
#include "FuzzSupport.h"

#include <mesh/qnContainerMesh.h>
#include <mesh/qnTMesh.h>

namespace qnfuzz
{
template <typename T> void CheckMesh(const cadcam::qnContainerMesh<T, cadcam::qnTPoint3d<T>, cadcam::qnTPoint3d<T>>& mesh)
{
    double sum = 0;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
        for (std::size_t c = 0; c < 3; ++c)
        {
            cadcam::qnTPoint3d<T> p;
            mesh.GetTriangleVertex(t, c, p);
            sum += static_cast<double>(p.x);
        }
    volatile double sink = sum;
    (void)sink;
}
template <typename T> cadcam::qnTMesh<T> EmptyMesh()
{
    return cadcam::qnTMesh<T>(measures::qnUnitsFactory::Millimeters);
}
} // namespace qnfuzz
