#pragma once
// The triangle input of the primitive benchmarks and the timed loop over it:
// 10^5 triangles about the tool along its motion, the shares of collisions,
// of results that carry a recorded error and of checks that threw.
#include <collprim/core/qnDynamicPosVector.h>
#include <collprim/model/qnCollPrimitiveGeo.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace benchprim
{
using cadcam::qnTPoint3d;

inline qnTPoint3d<double> Unit(std::mt19937& rng)
{
    std::normal_distribution<double> n;
    for (;;)
    {
        const qnTPoint3d<double> v(n(rng), n(rng), n(rng));
        if (v.GetLength() > 1e-3)
            return v * (1.0 / v.GetLength());
    }
}

// 10^5 triangles with edges up to 3 whose centre lies within 3 of a point on
// the axis (at heights -1 to 3) of the tool posed somewhere along the motion.
struct Triangles
{
    std::vector<std::array<double, 9>> vertices;
    std::vector<cc::CollTriangle> triangles;

    Triangles(const cc::qnCollMotion& motion, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0, 1);
        const int count = 100000;
        vertices.reserve(count);
        triangles.reserve(count);
        while (static_cast<int>(vertices.size()) < count)
        {
            const cc::qnCollPosition p = motion.GetPositionAt(u(rng) * 1.2 - 0.1);
            const qnTPoint3d<double> centre = p.point + p.axis * (4 * u(rng) - 1) + Unit(rng) * (3 * u(rng));
            std::array<double, 9> v;
            for (int k = 0; k < 3; ++k)
            {
                const qnTPoint3d<double> corner = centre + Unit(rng) * (1.5 * u(rng));
                v[3 * k] = corner.x;
                v[3 * k + 1] = corner.y;
                v[3 * k + 2] = corner.z;
            }
            const qnTPoint3d<double> a(v[0], v[1], v[2]), b(v[3], v[4], v[5]), c(v[6], v[7], v[8]);
            if ((b - a).Cross(c - a).GetLength() < 1e-6)
                continue;
            vertices.push_back(v);
        }
        for (const std::array<double, 9>& v : vertices)
            triangles.emplace_back(&v[0], &v[3], &v[6]);
    }
};

const cc::qnTolerance kTolerance(measures::qnUnitsFactory::Millimeters, 0.04);

inline void CheckTriangles(benchmark::State& state, cc::qnCollPrimitiveGeo& primitive,
                           const cc::qnCollMotion& motion)
{
    const Triangles input(motion, 7);
    primitive.SetMotion(motion);
    long checks = 0, collisions = 0, errors = 0, thrown = 0;
    for (auto _ : state)
    {
        for (const cc::CollTriangle& t : input.triangles)
        {
            try
            {
                const cc::qnCheckRes r = primitive.CheckMain(t);
                collisions += r.collides;
                errors += r.HasException();
            }
            catch (...)
            {
                ++thrown;
            }
        }
        checks += static_cast<long>(input.triangles.size());
    }
    state.SetItemsProcessed(checks);
    state.counters["collision_share"] = static_cast<double>(collisions) / static_cast<double>(checks);
    state.counters["error_share"] = static_cast<double>(errors) / static_cast<double>(checks);
    state.counters["thrown_share"] = static_cast<double>(thrown) / static_cast<double>(checks);
    state.counters["sub_motions"] = primitive.UpdatePreCalc(0) ? primitive.GetPreCalc().GetSize() : 1;
}

} // namespace benchprim
