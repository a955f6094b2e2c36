#pragma once
// Mesh comparisons, copies and placements used when tool meshes are made,
// written and merged. Copies give the target the source's units and replace
// its points and triangles; no coordinate is scaled and the target keeps its
// own precision.
#include "tools/qnHomogeneousMatrix.h"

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

// In place: every point by the matrix (divided by its fourth component when
// that is not 1), every normal that is not exactly zero by the matrix's
// normal matrix and back to unit length.
void TransformMesh(qnContainerMeshD& mesh, const qnHomogeneousMatrix<double>& matrix);
// Normals of a triangle range by a normal matrix, renormalised; zero normals stay zero.
void TransformNormals(qnContainerMeshD::TriangleVector::iterator first,
                      qnContainerMeshD::TriangleVector::iterator last,
                      const qnHomogeneousMatrix<double>& normalMatrix);

// Points and normals narrowed to float, indices copied.
void ConvertMeshToFloat(const qnContainerMeshD& source, qnContainerMeshF& target);
void CopyMesh(const qnContainerMeshD& source, qnContainerMeshD& target);
} // namespace cadcam
