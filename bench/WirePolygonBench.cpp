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
