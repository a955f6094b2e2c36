#pragma once
// Shared pieces of the editable-mesh and mesh-fixer cases: the fixture with
// an edge mesh, order-free comparisons of half-edge and vertex lists, the
// permutations of a handle list, and the failure-message form of a half-edge.
#include <ArdevalTesting/MeshCreationWithNamedVertices.h>

#include <qnArdevalUtil/qnvSimpleChangeableMesh.h>

#include <misc/qnAutoPointer.h>

#include <ostream>
#include <vector>

namespace Ardeval
{
namespace SimpleChangeableMesh
{
// "(from, to)"; found by googletest through the half-edge's namespace.
void PrintTo(const HalfEdge& halfEdge, std::ostream* os);
} // namespace SimpleChangeableMesh
} // namespace Ardeval

namespace ArdevalMeshTesting
{
class SimpleChangeableMeshTest : public qnvTestingMeshCreationHelper
{
protected:
    misc::qnAutoPointer<Ardeval::SimpleChangeableMesh::qnvSimpleChangeableMeshWithEdges<float>> edgeMesh;
};

// Same length and every element of second found in first; multiplicities
// are not compared.
bool ContainsSameEdges(const std::vector<Ardeval::SimpleChangeableMesh::HalfEdge>& first,
                       const std::vector<Ardeval::SimpleChangeableMesh::HalfEdge>& second);
bool ContainsSameElements(const std::vector<Ardeval::SimpleChangeableMesh::VertexHandle>& first,
                          const std::vector<Ardeval::SimpleChangeableMesh::VertexHandle>& second);

// The sorted input and every following lexicographic permutation of it;
// nothing for an empty input.
std::vector<std::vector<Ardeval::SimpleChangeableMesh::TriangleHandle>>
GetAllPermutations(const std::vector<Ardeval::SimpleChangeableMesh::TriangleHandle>& triangles);
} // namespace ArdevalMeshTesting
