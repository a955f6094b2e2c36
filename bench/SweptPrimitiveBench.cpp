// Triangle checks of the primitives the swept-profile library decides, along
// a 20 mm move (cone, torus, barrel, and a tube with a hole) against 10^5
// triangles around the path, with the shares of results that carry a
// recorded error; and conversions of tool solids into primitives per second
// for a bull-nose profile and a ten-element one.
#include <collprim/build/Solid2PrimitiveConverter.h>
#include <collprim/build/qnCollPrimitiveList.h>
#include <collprim/hollow/CollisionHollowGeometry.h>
#include <collprim/kinds/qnCollBarrel.h>
#include <collprim/kinds/qnCollCone.h>
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollTorus.h>

#include "PrimitiveBenchTriangles.h"

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <collobjects/objects/qnCollObject.h>
#include <tools/qnRevolvedSolidDefinition.h>

#include <benchmark/benchmark.h>

namespace
{
using benchprim::CheckTriangles;
using benchprim::kTolerance;
using cadcam::qnTPoint3d;

const cc::qnCollMotion kMove(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(20, 5, -3),
                             qnTPoint3d<double>(0, 0, 1));

void BM_ConeTranslation(benchmark::State& state)
{
    cc::qnCollCone cone(0, 0.5, 1.5, 2, kTolerance, 0);
    CheckTriangles(state, cone, kMove);
}
BENCHMARK(BM_ConeTranslation)->Unit(benchmark::kMillisecond);

void BM_TorusTranslation(benchmark::State& state)
{
    cc::qnCollTorus torus(0, 1.5, 0.5, kTolerance);
    CheckTriangles(state, torus, kMove);
}
BENCHMARK(BM_TorusTranslation)->Unit(benchmark::kMillisecond);

void BM_BarrelTranslation(benchmark::State& state)
{
    cc::qnCollBarrel barrel(2, 1, 1.5, 1, 0, kTolerance);
    CheckTriangles(state, barrel, kMove);
}
BENCHMARK(BM_BarrelTranslation)->Unit(benchmark::kMillisecond);

void BM_HollowTranslation(benchmark::State& state)
{
    cc::CollisionHollowGeometry tube(cc::qnCollCylinder(0, 1.5, 2, 0, kTolerance),
                                     std::make_unique<cc::CollisionInteriorCylinder>(0.8, 2));
    CheckTriangles(state, tube, kMove);
}
BENCHMARK(BM_HollowTranslation)->Unit(benchmark::kMillisecond);

using P2 = cadcam::qnTPoint2d<double>;

void Add(cadcam::qn2dContour<double>& c, cadcam::qn2dGeometry<double>* g)
{
    c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(g));
}

cadcam::qn2dContour<double> BullNose()
{
    cadcam::qn2dContour<double> c;
    Add(c, new cadcam::qn2dLine<double>(P2(0, 0), P2(3, 0)));
    Add(c, new cadcam::qn2dArc<double>(P2(3, 1), P2(3, 0), P2(4, 1), false));
    Add(c, new cadcam::qn2dLine<double>(P2(4, 1), P2(4, 10)));
    return c;
}

// A corner, a taper, a neck with a hole above it, a second corner and a shank.
cadcam::qn2dContour<double> TenElements()
{
    cadcam::qn2dContour<double> c;
    Add(c, new cadcam::qn2dLine<double>(P2(0, 0), P2(2, 0)));
    Add(c, new cadcam::qn2dArc<double>(P2(2, 1), P2(2, 0), P2(3, 1), false));
    Add(c, new cadcam::qn2dLine<double>(P2(3, 1), P2(3, 4)));
    Add(c, new cadcam::qn2dLine<double>(P2(3, 4), P2(4, 6)));
    Add(c, new cadcam::qn2dLine<double>(P2(4, 6), P2(4, 9)));
    Add(c, new cadcam::qn2dLine<double>(P2(4, 9), P2(3.5, 9)));
    Add(c, new cadcam::qn2dArc<double>(P2(3.5, 10), P2(3.5, 9), P2(4.5, 10), false));
    Add(c, new cadcam::qn2dLine<double>(P2(4.5, 10), P2(4.5, 20)));
    Add(c, new cadcam::qn2dLine<double>(P2(4.5, 20), P2(4.5, 25)));
    Add(c, new cadcam::qn2dLine<double>(P2(4.5, 25), P2(0, 25)));
    return c;
}

void Convert(benchmark::State& state, const cadcam::qn2dContour<double>& profile)
{
    const cadcam::qnRevolvedSolidDefinition<double> solid(profile, measures::qnUnitsFactory::Millimeters);
    misc::qnAutoPointer<collision::qnCollObject<double>> partner;
    long calls = 0, primitives = 0;
    for (auto _ : state)
    {
        cc::Solid2PrimitiveConverter converter(cc::qnTolerance(measures::qnUnitsFactory::Millimeters, 0.01f),
                                               0, partner);
        solid.AcceptVisitor(converter);
        primitives += converter.GetPrimitiveList()->GetCount();
        ++calls;
    }
    state.SetItemsProcessed(calls);
    state.counters["primitives"] = static_cast<double>(primitives) / static_cast<double>(calls);
}

void BM_ConvertBullNose(benchmark::State& state)
{
    Convert(state, BullNose());
}
BENCHMARK(BM_ConvertBullNose);

void BM_ConvertTenElements(benchmark::State& state)
{
    Convert(state, TenElements());
}
BENCHMARK(BM_ConvertTenElements);
} // namespace
