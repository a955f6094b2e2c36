#pragma once
// Exact equality of two meshes of one precision by what they describe: the
// same object is equal to itself; a mesh with data (points or triangles)
// never equals one without; two meshes with data are equal when they have
// as many triangles, triangle by triangle the same corner positions (looked
// up through the indices) and normals, compared exactly, and the same
// precision. The point arrays as such are not compared, so unused points and
// point order do not matter. A triangle index outside its mesh's points makes
// the mesh unequal to every other mesh.
//
// MeshContentHash is consistent with it: equal meshes hash alike (a negative
// zero hashes as zero), so a hash lookup can stand in for a linear search.
#include "mesh/qnTMesh.h"

#include <cstdint>

namespace cadcam
{
template <typename T> bool IsMeshEqual(const qnTMesh<T>& a, const qnTMesh<T>& b);
template <typename T> std::uint64_t MeshContentHash(const qnTMesh<T>& mesh);

extern template bool IsMeshEqual<float>(const qnTMesh<float>&, const qnTMesh<float>&);
extern template bool IsMeshEqual<double>(const qnTMesh<double>&, const qnTMesh<double>&);
extern template std::uint64_t MeshContentHash<float>(const qnTMesh<float>&);
extern template std::uint64_t MeshContentHash<double>(const qnTMesh<double>&);
} // namespace cadcam
