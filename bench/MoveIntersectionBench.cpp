// The revolved road of the move intersection on the 3-axis stock: a 10 mm
// ball end mill over a 1000 x 1000 nail stock along 10,000 short linear
// moves, through the road (skip test, cache lookup, intersect) and through
// the cached intersector called directly. Counters: moves per second and the
// cache hit rate of the road.
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvIntersectionRequest.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
constexpr int kNails = 1000;
constexpr float kSpacing = 0.1f;
constexpr int kMoves = 10000;

class QuietCallback final : public qnvAbstractNailCallback
{
public:
    void OnNail(std::int32_t, std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*,
                std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*, std::int32_t) override
    {
    }
    void OnStartMoves(std::uint64_t) override {}
    void OnNewMove(const qnvToolMove&) override {}
    void SetNailDirection(const qnvCoordinateSelector&) override {}
};

cadcam::qnRevolvedSolidDefinition<double> BallEnd(double r, double h)
{
    using P2 = cadcam::qnTPoint2d<double>;
    using C = cadcam::qn2dContour<double>;
    C c;
    c.AddGeometry(C::GeometryPointer(new cadcam::qn2dArc<double>(P2(0, r), r, 270, 90)));
    c.AddGeometry(C::GeometryPointer(new cadcam::qn2dLine<double>(P2(r, r), P2(r, h))));
    return cadcam::qnRevolvedSolidDefinition<double>(c, enginetooltest::kMm);
}

MATH::Frame<float> At(const Point& p)
{
    MATH::Frame<float> f;
    f.position = p;
    return f;
}

struct Setup
{
    Setup() : tool(enginetooltest::ToolPointer(MakeTool()), 7, 20)
    {
        using P = qnvFieldWorkpiece::Point;
        const float size = kSpacing * float(kNails - 1);
        stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(size, size, 50)), 0.0f,
                                     qnvFieldWorkpiece::Box(), kSpacing, qnvFieldWorkpiece::Box());
        stock.SetSingleThreaded(true);
        data.PrecomputeNewTool(tool);
        data.SetToolBehavior(0, tool.uniqueId, ArdevalUtil::qnvToolBehavior());
        parameters.workpiece = &stock;
        parameters.additionalToolData = &data;
        parameters.nailCallback = &callback;
        parameters.toolElement = &tool.GetElements()[0];
        parameters.solid = parameters.toolElement->GetSolid();
        parameters.approximationTolerance = 0.01f;
        // A zigzag of 1 mm moves descending 0.5 mm per pass.
        Point p(5, 5, 49);
        for (int k = 0; k < kMoves; ++k)
        {
            const int pass = k / 90, step = k % 90;
            const Point q(pass % 2 == 0 ? 5.0f + float(step + 1) : 95.0f - float(step + 1),
                          5.0f + float(pass % 90), 49.0f - 0.5f * float(pass / 90));
            traces.emplace_back(At(p), At(q));
            p = q;
        }
    }
    static enginetooltest::GenericPointer MakeTool()
    {
        using namespace enginetooltest;
        PartsList lists[4];
        lists[0].emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(BallEnd(5.0, 30.0)),
                              Translation(0, 0, 0));
        return GenericPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], kMm));
    }

    qnvTool tool;
    qnvAdditionalToolData data;
    qnvFieldWorkpiece stock;
    QuietCallback callback;
    mi::Parameters parameters;
    std::vector<qnvGeneralLinearToolTrace> traces;
};

void BM_RevolvedRoad3Axis(benchmark::State& state)
{
    auto setup = std::make_unique<Setup>();
    const mi::ThreeAxisCreators real = mi::DefaultThreeAxisCreators(setup->parameters, setup->stock);
    std::int64_t builds = 0;
    mi::ThreeAxisCreators creators = real;
    creators.primitive = [&](const qnvSolidIntersectorStaticOptions& o)
    {
        ++builds;
        return real.primitive(o);
    };
    std::size_t k = 0;
    std::int64_t moves = 0;
    for (auto _ : state)
    {
        setup->parameters.stamp.moveIndex = std::int32_t(k);
        const mi::LinearizedToolTraceSegment piece{&setup->traces[k], 0.001f};
        benchmark::DoNotOptimize(
            mi::IntersectMove_Revolved_3axisModel(piece, setup->stock, setup->parameters, creators));
        k = (k + 1) % setup->traces.size();
        ++moves;
    }
    setup->stock.FlushPendingCuts();
    state.counters["moves/s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
    state.counters["hit rate"] = moves > 0 ? 1.0 - double(builds) / double(moves) : 0.0;
}
BENCHMARK(BM_RevolvedRoad3Axis)->Iterations(kMoves)->Unit(benchmark::kMicrosecond);

void BM_CachedIntersectorDirect(benchmark::State& state)
{
    auto setup = std::make_unique<Setup>();
    qnvSolidIntersectorStaticOptions options;
    options.radialOffset = 0.001f;
    options.cutValue = 0.01f;
    options.verticalAxis = true;
    options.use3AxisIntersectors = true;
    const mi::ThreeAxisCreators real = mi::DefaultThreeAxisCreators(setup->parameters, setup->stock);
    misc::qnAutoPointer<qnvSolidIntersectorInterface> intersector = real.primitive(options);
    qnvIntersectionRequest request(options);
    request.caller = qnvNailCallbackCaller(&setup->callback);
    std::vector<qnvRevolvedLinearToolTrace> revolved(setup->traces.size());
    for (std::size_t i = 0; i < revolved.size(); ++i)
        setup->traces[i].ToRevolvedLinearTrace(revolved[i]);
    std::size_t k = 0;
    std::int64_t moves = 0;
    for (auto _ : state)
    {
        MoveStampInfo stamp;
        stamp.move = std::int32_t(k);
        qnvSolidIntersectResult result;
        intersector->Intersect(result, revolved[k], stamp, request);
        benchmark::DoNotOptimize(result);
        k = (k + 1) % revolved.size();
        ++moves;
    }
    bool changed = false;
    intersector->Finish(changed);
    state.counters["moves/s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CachedIntersectorDirect)->Iterations(kMoves)->Unit(benchmark::kMicrosecond);
} // namespace
