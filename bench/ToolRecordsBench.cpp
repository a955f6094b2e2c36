// Writing and reading a tool list (one tool of every kind, revolved or mesh
// holders and arbors, repeated) and reading 10^5 axis records of 5 axes with
// two attributes each from a memory stream: the tool and axis records that a
// recording or a persisted project carries in bulk.
#include <moves/qnAxisRecord.h>
#include <moves/qnBinCadcamTypes.h>
#include <moves/qnBinTools.h>

#include <misc/qnMemoryIOStream.h>
#include <testsupport/ByteBuilder.h>
#include <testsupport/ToolSamples.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using testsupport::PartSolid;
using Units = measures::qnUnitsFactory::Units;

std::vector<std::unique_ptr<cadcam::qnTool>> ToolList(int repeats, PartSolid solid)
{
    std::vector<std::unique_ptr<cadcam::qnTool>> tools;
    const auto samples = testsupport::AllToolSamples(Units::Millimeters, solid);
    for (int i = 0; i < repeats; ++i)
        for (const auto& sample : samples)
            tools.push_back(sample.make());
    return tools;
}

void WriteList(misc::qnMemoryIOStream& stream, const std::vector<std::unique_ptr<cadcam::qnTool>>& tools)
{
    cadcam::qnBOTools writer(&stream, 0);
    for (const auto& tool : tools)
        writer.WriteTool(*tool);
}

void BM_WriteToolList(benchmark::State& state)
{
    const auto tools = ToolList(static_cast<int>(state.range(0)), static_cast<PartSolid>(state.range(1)));
    // One stream for every round: it grows by fixed steps, which would
    // otherwise dominate the records written.
    misc::qnMemoryIOStream stream;
    WriteList(stream, tools);
    for (auto _ : state)
    {
        stream.SetPosition(0);
        WriteList(stream, tools);
        benchmark::DoNotOptimize(stream.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tools.size()));
}
BENCHMARK(BM_WriteToolList)
    ->Args({1, static_cast<int>(PartSolid::Revolved)})
    ->Args({10, static_cast<int>(PartSolid::Revolved)})
    ->Args({10, static_cast<int>(PartSolid::Mesh)})
    ->Unit(benchmark::kMicrosecond);

void BM_ReadToolList(benchmark::State& state)
{
    const auto tools = ToolList(static_cast<int>(state.range(0)), static_cast<PartSolid>(state.range(1)));
    misc::qnMemoryIOStream stream;
    WriteList(stream, tools);
    std::vector<cadcam::qnLostDataNote> notes;
    for (auto _ : state)
    {
        stream.SetPosition(0);
        cadcam::qnBITools reader(&stream, 882, false, &notes, true, true, 1);
        for (std::size_t i = 0; i < tools.size(); ++i)
        {
            cadcam::qnTool* tool = nullptr;
            reader.ReadTool(tool);
            delete tool;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tools.size()));
}
BENCHMARK(BM_ReadToolList)
    ->Args({1, static_cast<int>(PartSolid::Revolved)})
    ->Args({10, static_cast<int>(PartSolid::Revolved)})
    ->Args({10, static_cast<int>(PartSolid::Mesh)})
    ->Unit(benchmark::kMicrosecond);

// A list of axis records of the current version, each with two customer attributes.
std::vector<std::uint8_t> AxisRecordBytes(std::uint64_t records, int axes)
{
    testsupport::ByteBuilder b;
    b.Size(records);
    for (std::uint64_t r = 0; r < records; ++r)
    {
        b.Size(static_cast<std::uint64_t>(axes));
        for (int a = 0; a < axes; ++a)
            b.Float(static_cast<float>(r) * 0.001f + static_cast<float>(a));
        b.WString(u"X").WString(u"").Bool(r % 2 == 0).Float(1).Float(2).Float(3).Int32(1);
        b.Size(2).Int32(6).Int32(6).Bool(false).Bool(true);
    }
    return b.Get();
}

void BM_ReadAxisRecordList(benchmark::State& state)
{
    const std::uint64_t records = static_cast<std::uint64_t>(state.range(0));
    const std::vector<std::uint8_t> bytes = AxisRecordBytes(records, 5);
    misc::qnMemoryIOStream stream;
    stream.Write(bytes.data(), bytes.size());
    std::vector<cadcam::qnLostDataNote> notes;
    for (auto _ : state)
    {
        stream.SetPosition(0);
        cadcam::qnBICadcamTypes2 reader(&stream, 882, false, &notes, true, true);
        cadcam::qnAxisRecordList list;
        reader.ReadAxisRecordList(list);
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadAxisRecordList)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace
