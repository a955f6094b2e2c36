#pragma once
// Corner normals of a triangle mesh with a crease threshold: each corner of
// a face averages the normals of the faces around its vertex that lie within
// the threshold of the face's own normal (dot product at least the
// threshold; the callers pass 0.5), so that smooth regions shade smoothly
// and sharp edges stay sharp. The normals live on the halfedges (the corner
// at a halfedge's target vertex).
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>

namespace Ardeval
{
struct TriangleWithNormals
{
    float corners[3][3];
    float normals[3][3];
    float faceNormal[3];
};

// Requests the mesh's face and halfedge normals, computes the face normals
// from the positions and fills every halfedge's corner normal, the faces
// split over `threads` threads (one inside a parallel region).
void UpdateCornerNormals(qnvOpenMesh& mesh, float threshold, int threads = 1);
// The face normal; then per halfedge of the face, in order, the position of
// its target vertex and its corner normal.
TriangleWithNormals GetTriangleWithNormals(const qnvOpenMesh& mesh, int face);
} // namespace Ardeval
