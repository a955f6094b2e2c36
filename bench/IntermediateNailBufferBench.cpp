// The intermediate nail buffer on the Z nails of a three-direction box stock
// of 400 x 250 nails (10^5 touched nails): one step of a closed tool mesh of
// 10^4 triangles whose two faces (top and bottom, 5000 triangles each) cross
// every nail once (the crossings a rasteriser reports: 2 x 10^5 points), with
// the block pool warm (blocks recycled from the previous step) and cold (pool
// emptied first, so the step allocates its 7 blocks and every point vector);
// a second step merged into the settled intervals of the first; the Flush of
// those 10^5 nails into the stock. Then segment access: GetNail over a
// 300 x 300 list-surface segment and GetNailForWrite on every cell.
#include <qnArdevalCore/stock/IntermediateNailBuffer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Ardeval::FieldInterleaving;
using Ardeval::IntermediateNailBuffer;
using Ardeval::qnvExtFieldWorkpiece;
using P = qnvExtFieldWorkpiece::Point;

constexpr float kUp[3] = {0.0f, 0.0f, 1.0f};
constexpr float kDown[3] = {0.0f, 0.0f, -1.0f};

qnvExtFieldWorkpiece& Stock()
{
    static std::unique_ptr<qnvExtFieldWorkpiece> stock;
    if (!stock)
    {
        stock = std::make_unique<qnvExtFieldWorkpiece>();
        stock->SetDirectionMode(true);
        // 0.05 spacing: 400 x 250 Z nails over 19.95 x 12.45.
        stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(19.95f, 12.45f, 2.0f)), 0.0f,
                                      qnvExtFieldWorkpiece::Box(), 0.05f, qnvExtFieldWorkpiece::Box());
    }
    return *stock;
}

// The tool's bottom face dips into the stock top by a wavy depth; its top
// face lies above the stock. Heights are computed once per shift, outside
// the timed loops, as a rasteriser hands them over.
const std::vector<float>& Depths(int width, int rows, float shift)
{
    static std::vector<float> depths[2];
    std::vector<float>& d = depths[shift == 0.0f ? 0 : 1];
    if (d.empty())
        for (int row = 0; row < rows; ++row)
            for (int i = 0; i < width; ++i)
                d.push_back(0.3f + 0.1f * std::sin(0.05f * static_cast<float>(i) + shift) *
                                       std::cos(0.07f * static_cast<float>(row)));
    return d;
}

void FeedStep(IntermediateNailBuffer& buffer, float top, float shift)
{
    const int width = buffer.GetWidth(), rows = buffer.GetRows();
    const std::vector<float>& depths = Depths(width, rows, shift);
    std::size_t k = 0;
    for (int row = 0; row < rows; ++row)
        for (int i = 0; i < width; ++i)
        {
            buffer.AddNailPoint(i, row, top - depths[k++], kDown, -0.9f);
            buffer.AddNailPoint(i, row, top + 0.5f, kUp, 0.9f);
        }
}

float StockTop()
{
    const Ardeval::qnvSurfaceElementList* nail = Stock().GetSurface(2).GetNail(10, 10);
    return nail->back().height;
}

void Step(benchmark::State& state, bool warm)
{
    qnvExtFieldWorkpiece& stock = Stock();
    const float top = StockTop();
    const auto& pool = IntermediateNailBuffer::CommonNailPool::GetInstance();
    Depths(stock.GetSurface(2).GetCountU(), stock.GetSurface(2).GetCountV(), 0.0f);
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!warm)
            pool->FreeBlocks();
        {
            auto buffer = std::make_unique<IntermediateNailBuffer>(stock, 2, FieldInterleaving());
            state.ResumeTiming();
            FeedStep(*buffer, top, 0.0f);
            buffer->ProcessTouchedNails();
            buffer->FinishStep();
            benchmark::DoNotOptimize(buffer->GetGeneration());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_StepWarmPool(benchmark::State& state)
{
    Step(state, true);
}
BENCHMARK(BM_StepWarmPool)->Unit(benchmark::kMillisecond);

void BM_StepColdPool(benchmark::State& state)
{
    Step(state, false);
}
BENCHMARK(BM_StepColdPool)->Unit(benchmark::kMillisecond);

// The second step of a move: every nail unites its step with the first one's interval.
void BM_SecondStepMerge(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock();
    const float top = StockTop();
    Depths(stock.GetSurface(2).GetCountU(), stock.GetSurface(2).GetCountV(), 1.0f);
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            auto buffer = std::make_unique<IntermediateNailBuffer>(stock, 2, FieldInterleaving());
            FeedStep(*buffer, top, 0.0f);
            buffer->ProcessTouchedNails();
            buffer->FinishStep();
            state.ResumeTiming();
            FeedStep(*buffer, top, 1.0f);
            buffer->ProcessTouchedNails();
            buffer->FinishStep();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_SecondStepMerge)->Unit(benchmark::kMillisecond);

void BM_Flush(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock();
    Ardeval::qnvListSurface& surface = stock.GetSurface(2);
    const float top = StockTop();
    std::vector<Ardeval::qnvSurfaceElementList> saved;
    for (int j = 0; j < surface.GetCountV(); ++j)
        for (int i = 0; i < surface.GetCountU(); ++i)
            saved.push_back(*surface.GetNail(i, j));
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            auto buffer = std::make_unique<IntermediateNailBuffer>(stock, 2, FieldInterleaving());
            buffer->SetStampRecord({3, 1, 0, 0, 0});
            FeedStep(*buffer, top, 0.0f);
            buffer->ProcessTouchedNails();
            buffer->FinishStep();
            state.ResumeTiming();
            const IntermediateNailBuffer::FlushResult result =
                buffer->Flush(Ardeval::qnvExtFieldRenderUpdateProxy());
            benchmark::DoNotOptimize(result.changed);
            state.PauseTiming();
        }
        std::size_t k = 0;
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
                *surface.GetNailForWrite(i, j) = saved[k++];
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Flush)->Unit(benchmark::kMillisecond);

std::unique_ptr<Ardeval::qnvListSurfaceSegment> MakeSegment()
{
    const ArdevalUtil::qnFieldCoordinateScaling axis(1001, 0.1f, 100.0f, 0.0f);
    const ArdevalUtil::qnFieldCoordinateScaling scalings[3] = {axis, axis, axis};
    // 297 nails of box plus the margin: 300 x 300 cells.
    return std::make_unique<Ardeval::qnvListSurfaceSegment>(
        scalings, cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(10.05f, 20.05f, 0.0f),
                                                 cadcam::qnTPoint3d<float>(39.65f, 49.65f, 5.0f)));
}

void BM_SegmentGetNail(benchmark::State& state)
{
    const std::unique_ptr<Ardeval::qnvListSurfaceSegment> owned = MakeSegment();
    const Ardeval::qnvListSurfaceSegment& segment = *owned;
    const int i0 = segment.GetIOffset(), j0 = segment.GetJOffset();
    const int nu = segment.GetCountU(), nv = segment.GetCountV();
    for (auto _ : state)
    {
        std::size_t total = 0;
        for (int j = j0; j < j0 + nv; ++j)
            for (int i = i0; i < i0 + nu; ++i)
                total += segment.GetNail(i, j)->size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * nu * nv);
}
BENCHMARK(BM_SegmentGetNail)->Unit(benchmark::kMicrosecond);

void BM_SegmentGetNailForWrite(benchmark::State& state)
{
    int cells = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Ardeval::qnvListSurfaceSegment> segment = MakeSegment();
        state.ResumeTiming();
        const int i0 = segment->GetIOffset(), j0 = segment->GetJOffset();
        cells = segment->GetCountU() * segment->GetCountV();
        for (int j = j0; j < j0 + segment->GetCountV(); ++j)
            for (int i = i0; i < i0 + segment->GetCountU(); ++i)
                benchmark::DoNotOptimize(segment->GetNailForWrite(i, j));
        state.PauseTiming();
        segment.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_SegmentGetNailForWrite)->Unit(benchmark::kMicrosecond);
} // namespace
