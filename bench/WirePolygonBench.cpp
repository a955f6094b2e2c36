// The per-move cost of the wire and polygon intersectors.
#include <benchmark/benchmark.h>

// --- polygon intersector ---
// One move of 1, 4 or 16 hexagon contours of an extruded tool sweeping
// across a 128 x 128 list surface of full nails, written into the nails at
// the end of every move; with 1 and with 4 interleavings, each interleaving's
// intersector on its own thread.
#include <SolidIntersection/FaceScanning/qnvPolygonIntersector.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <testsupport/ExtrudedSolidBuilders.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace Ardeval;

constexpr int kPolygonNails = 128;
constexpr float kPolygonSpacing = 0.1f;

cadcam::qnExtrudedSolidDefinition<double> HexagonTool(int polygons)
{
    std::vector<std::vector<cadcam::qnTPoint2d<double>>> contours;
    for (int p = 0; p < polygons; ++p)
    {
        // A row of hexagons along the tool's x, stacked in rows of four.
        const double cx = -4.5 + 3.0 * (p % 4), cy = 3.0 + 1.5 * (p / 4);
        std::vector<cadcam::qnTPoint2d<double>> hexagon;
        for (int k = 0; k < 6; ++k)
        {
            const double a = (10.0 + 60.0 * k) * 3.14159265358979323846 / 180.0;
            hexagon.emplace_back(cx + 0.7 * std::cos(a), cy + 0.7 * std::sin(a));
        }
        contours.push_back(hexagon);
    }
    return geometry_test::ExtrudedPolygonSolid(contours);
}

void BM_PolygonIntersectorMove(benchmark::State& state)
{
    const int polygons = int(state.range(0));
    const int interleavings = int(state.range(1));
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    qnvListSurface surface{qnvCoordinateSelector(2u)};
    const Scaling axis(kPolygonNails, kPolygonSpacing, kPolygonSpacing * (kPolygonNails - 1), 0.0f);
    surface.Initialize(axis, axis, 0.0f, 20.0f);
    surface.SetAllToDefault(0.0f, 10.0f);
    const auto solid = HexagonTool(polygons);
    surface.GetIntersectionStructures().Resize(std::uint64_t(interleavings));
    std::vector<std::unique_ptr<qnvPolygonIntersector>> intersectors;
    for (int k = 0; k < interleavings; ++k)
    {
        qnvPolygonIntersectorParameters p;
        p.solid = &solid;
        p.surface = &surface;
        p.options.interleaving =
            interleavings == 1 ? FieldInterleaving() : FieldInterleaving(interleavings, k);
        intersectors.emplace_back(new qnvPolygonIntersector(p));
    }
    // Tilted about x, facing mostly +x, travelling along x and a little up.
    const MATH::Quaternion<float> q = MATH::Quaternion<float>::MultiplyNormalized(
        MATH::Quaternion<float>::FromAxisAngle(20.0f, 1.0f, 0.0f, 0.0f),
        MATH::Quaternion<float>::FromAxisAngle(-90.0f, 0.0f, 0.0f, 1.0f));
    qnvIntersectionRequest request;
    request.options.useSharedBuffer = true;
    float x = 1.0f;
    for (auto _ : state)
    {
        const float next = x + 0.5f > 11.0f ? 1.0f : x + 0.5f;
        const qnvGeneralLinearToolTrace trace(MATH::Frame<float>({x, 6.4f, 0.0f}, q),
                                              MATH::Frame<float>({next, 6.4f, 0.1f}, q));
        x = next;
        bool failed = false;
#pragma omp parallel for num_threads(interleavings) schedule(static, 1) reduction(|| : failed)
        for (int k = 0; k < interleavings; ++k)
        {
            // Nothing may leave the parallel region.
            try
            {
                benchmark::DoNotOptimize(
                    intersectors[std::size_t(k)]->IntersectMove(trace, MoveStampInfo(), request));
            }
            catch (...)
            {
                failed = true;
            }
        }
        if (failed)
        {
            state.SkipWithError("the polygon intersector threw");
            break;
        }
    }
    state.counters["polygons"] = polygons;
}
BENCHMARK(BM_PolygonIntersectorMove)
    ->ArgsProduct({{1, 4, 16}, {1, 4}})
    ->ArgNames({"polygons", "interleavings"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
} // namespace
// --- end of polygon intersector ---
