#pragma once
// The shape-building buffer of one thread: the points DT_Vertex collected,
// the collected vertex indices, the pieces made for the open complex shape,
// and what is open. The lists keep their capacity between shapes; a thread
// that ends with a shape open frees the lists and the pieces made so far.
#include "collision/api/CollisionTypes.h"
#include "collision/shapes/Basics.h"

#include <cstdint>
#include <memory>
#include <vector>

class DT_Complex;
class DT_Convex;
class DT_Polyhedron;
class DT_VertexBase;

struct DT_C_StaticData
{
    std::vector<DT_Vec3> points;
    std::vector<std::uint32_t> indices;
    std::vector<std::unique_ptr<DT_Convex>> pieces;
    DT_Complex* complex = nullptr;
    DT_Polyhedron* polyhedron = nullptr;
    DT_VertexBase* base = nullptr;

    DT_C_StaticData();
    ~DT_C_StaticData();
};
