#pragma once
// Receives closed loops of points one at a time and builds one triangle mesh
// of all of them. Each point comes with the indices of the cut planes it lies
// on (one per plane family, kNoPlane where it lies on none), which a
// triangulator may use when it chooses its diagonals.
#include <cadcam/qnTPoint.h>
#include <mesh/qnTMesh.h>

#include <misc/qnAutoPointer.h>

namespace meshtools
{
class qnLoopTriangulator
{
public:
    using Point = cadcam::qnTPoint3d<double>;
    using Mesh = cadcam::qnTMesh<double>;
    using Units = Mesh::Units;
    static constexpr unsigned kNoPlane = 0xFFFFFFFFu;

    virtual ~qnLoopTriangulator() = default;
    virtual void BeginLoop() = 0;
    virtual void AddPointToCurrentLoop(const Point& point, const unsigned planeIds[3]) = 0;
    virtual void EndLoop() = 0;
    // The mesh of all loops ended so far.
    virtual misc::qnAutoPointer<Mesh> CreateMesh(Units units) = 0;
};
} // namespace meshtools
