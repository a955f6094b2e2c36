#pragma once
// The small three-direction stock the triangle check tests run on, and its
// seeded cut form.
#include "ExtFieldTestSupport.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/collision/qnvTriangleCollisionChecker.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <random>

namespace triangle_check_test_support
{
using P = cadcam::qnTPoint3d<float>;

inline Ardeval::qnvTriangleCollisionChecker::Triangle Tri(const P& a, const P& b, const P& c)
{
    return Ardeval::qnvTriangleCollisionChecker::Triangle{{a, b, c}};
}

// A stock of [0, 10] x [0, 10] x [0, 2] at 0.1: 101 x 101 x 21 nails.
struct Stock
{
    Ardeval::qnvExtFieldWorkpiece stock;
    // All three nail directions (data model 3), or Z nails only (data model 2).
    explicit Stock(bool allDirections = true)
    {
        stock.SetDirectionMode(allDirections);
        stock.InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(10, 10, 2)), 0.0f,
                                     Ardeval::qnvExtFieldWorkpiece::Box(), 0.1f,
                                     Ardeval::qnvExtFieldWorkpiece::Box());
    }
};

// Twelve seeded boxes cut out of the stock, every third through its top.
inline void CutRandomBoxes(Ardeval::qnvExtFieldWorkpiece& stock, std::mt19937& rng)
{
    std::uniform_real_distribution<float> x(0.0f, 10.0f), z(0.0f, 2.0f), size(0.5f, 4.0f);
    for (int k = 0; k < 12; ++k)
    {
        const P lo(x(rng), x(rng), z(rng));
        const P hi(lo.x + size(rng), lo.y + size(rng), k % 3 == 0 ? 3.0f : lo.z + 0.6f);
        stocktest::CutBox(stock, lo, hi);
    }
}
} // namespace triangle_check_test_support
