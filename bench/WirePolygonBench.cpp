// The per-move cost of the wire and polygon intersectors.
// The wire intersector on a 256^3 three-direction stock (spacing 0.25, box
// [0, 64]^3): one infinite wire of radius 0.15 travelling 32 along X while it
// turns about Y by 0, 1, 10 or 90 degrees, cut out of all three nail
// directions with the clip ranges of the move (the first iteration cuts, the
// later ones scan the same move again over the cut nails). Reports the time
// per move and the steps and partitions the move took.
#include <SolidIntersection/FaceScanning/qnvWireIntersector.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// ---------------------------------------------------------------- wire
namespace wirebench
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

constexpr int kNails = 256;
constexpr float kSpacing = 0.25f;
constexpr float kSize = kNails * kSpacing;
constexpr float kWireRadius = 0.15f;
constexpr float kMaxStepLength = 1.0f;

float Coord(const Point& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// World to the frame of the nails of direction d.
Point ToNailFrame(const Point& p, int d, float base)
{
    return Point(Coord(p, (d + 1) % 3), Coord(p, (d + 2) % 3), Coord(p, d) - base);
}

struct WireStock
{
    WireStock()
    {
        const Scaling axis(kNails, kSpacing, kSpacing * float(kNails - 1), 0.5f * kSpacing);
        cadcam::qn3dBoundingBox<float> world;
        workpiece.SetDirectionMode(true);
        workpiece.InitializeWorldFromScaling(axis, axis, axis, world, kSpacing);
        for (int d = 0; d < 3; ++d)
            workpiece.GetSurface(d).SetAllToDefault(0.0f, kSize);
        qnvSolidIntersectorStaticOptions options;
        options.interleaving = FieldInterleaving();
        for (int d = 0; d < 3; ++d)
        {
            qnvListSurface& s = workpiece.GetSurface(d);
            wires[d] = std::make_unique<qnvWireIntersector>(
                s, s.GetIntersectionStructures().Get(FieldInterleaving()).GetFieldPool(), options,
                kWireRadius, 0.0f, true, kMaxStepLength);
        }
    }
    qnvExtFieldWorkpiece workpiece;
    std::unique_ptr<qnvWireIntersector> wires[3];
};

void BM_WireMoveByRotation(benchmark::State& state)
{
    try
    {
        static WireStock stock;
        const float angle = float(state.range(0)) * 3.14159265f / 180.0f;
        const Point p0(16.0f, 31.9f, 32.1f), p1(48.0f, 32.3f, 31.8f);
        const Point a0(0.0f, 0.0f, 1.0f), a1(std::sin(angle), 0.0f, std::cos(angle));
        const qnvWireClipRanges clip =
            ComputeWireClipRanges(2.0f * kWireRadius, qnvRevolvedLinearToolTrace(p0, a0, p1, a1),
                                  Point(0, 0, 0), Point(kSize, kSize, kSize), Point(), 0, 0);
        qnvRevolvedLinearToolTrace local[3];
        for (int d = 0; d < 3; ++d)
        {
            const float base = stock.workpiece.GetSurface(d).GetBaseOffset();
            local[d] = qnvRevolvedLinearToolTrace(ToNailFrame(p0, d, base), ToNailFrame(a0, d, 0.0f),
                                                  ToNailFrame(p1, d, base), ToNailFrame(a1, d, 0.0f));
            stock.wires[d]->clipRanges = clip;
        }
        const qnvWireIntersector& z = *stock.wires[2];
        const qnvSolidPosition s(local[2].GetStoredStartPosition(), local[2].GetStoredStartDirection());
        const qnvSolidPosition e(local[2].GetStoredEndPosition(), local[2].GetStoredEndDirection());
        const qnvWireIntersector::StepCounts counts = z.CountSteps(
            z.WireSegment(s, clip.startLow, clip.startHigh), z.WireSegment(e, clip.endLow, clip.endHigh));
        for (auto _ : state)
        {
            bool changed = false;
            for (int d = 0; d < 3; ++d)
            {
                qnvSolidIntersectResult result;
                stock.wires[d]->Intersect(result, local[d], MoveStampInfo(),
                                          qnvIntersectionRequest(stock.wires[d]->GetOptions()));
                changed = changed || result.nailsChanged;
            }
            benchmark::DoNotOptimize(changed);
        }
        state.counters["steps"] = double(counts.steps);
        state.counters["partitions"] = double(counts.partitions);
    }
    catch (const misc::qnException& e)
    {
        state.SkipWithError(e.GetMessage().ToStdString().c_str());
    }
}
BENCHMARK(BM_WireMoveByRotation)->Arg(0)->Arg(1)->Arg(10)->Arg(90)->Unit(benchmark::kMillisecond);
} // namespace wirebench
// ---------------------------------------------------------------- end of wire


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
