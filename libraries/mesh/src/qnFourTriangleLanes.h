#pragma once
// Four triangles in the lanes of SSE registers: coordinate a of corner j of
// triangle l in lane l of v[3 * j + a]; their edges and their unnormalised
// normal (e01 x e02), as the single-triangle code forms them.
#include "mesh/qnTriangleBspTree.h"

#include <cstddef>

#include <emmintrin.h>

namespace distTool
{
namespace detail
{
struct FourTriangleLanes
{
    __m128 v[9];
    __m128 e01[3], e02[3], e12[3], n[3];

    // Loads the corners, corner[l][j] of triangle l; `each(l, corners)` sees
    // each triangle's corners as they are read.
    void Load(const qnPoint3f* const corner[4][3])
    {
        Load(corner, [](std::size_t, const qnPoint3f* const*) {});
    }

    template <typename Each> void Load(const qnPoint3f* const corner[4][3], Each&& each)
    {
        alignas(16) float in[9][4];
        for (std::size_t l = 0; l < 4; ++l)
        {
            each(l, corner[l]);
            for (std::size_t j = 0; j < 3; ++j)
            {
                in[3 * j][l] = corner[l][j]->x;
                in[3 * j + 1][l] = corner[l][j]->y;
                in[3 * j + 2][l] = corner[l][j]->z;
            }
        }
        for (std::size_t a = 0; a < 9; ++a)
            v[a] = _mm_load_ps(in[a]);
        for (std::size_t a = 0; a < 3; ++a)
        {
            e01[a] = _mm_sub_ps(v[3 + a], v[a]);
            e02[a] = _mm_sub_ps(v[6 + a], v[a]);
            e12[a] = _mm_sub_ps(v[6 + a], v[3 + a]);
        }
        n[0] = _mm_sub_ps(_mm_mul_ps(e01[1], e02[2]), _mm_mul_ps(e01[2], e02[1]));
        n[1] = _mm_sub_ps(_mm_mul_ps(e01[2], e02[0]), _mm_mul_ps(e01[0], e02[2]));
        n[2] = _mm_sub_ps(_mm_mul_ps(e01[0], e02[1]), _mm_mul_ps(e01[1], e02[0]));
    }
};
} // namespace detail
} // namespace distTool
