#pragma once
// Mesh comparisons used when tool meshes are written and merged.
#include <mesh/qnContainerMesh.h>

#include <cadcam/qnTPoint.h>

namespace cadcam
{
// Same triangles (corner positions and normals exactly, in order) and the same
// precision; units are not compared.
bool IsSameMesh(const qnContainerMeshF& first, const qnContainerMeshF& second);
bool IsSameMesh(const qnContainerMeshD& first, const qnContainerMeshD& second);

// Lexicographic x, y, z order in which coordinates within the tolerance count
// as equal; points equal in all three are not less.
bool IsLessWithTolerance(const qnTPoint3d<double>& first, const qnTPoint3d<double>& second, double tolerance);
} // namespace cadcam
